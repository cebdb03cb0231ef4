import QtQuick
import Velisto.Shell

// The leading icon of list rows, centred on the vertical axis.
Item {
    id: root

    property string icon
    property real iconSize: 24
    // The palette's text colour unless a row asks for another.
    property color color: ThemeProvider.palette.text

    implicitWidth: glyph.implicitWidth
    implicitHeight: glyph.implicitHeight

    Text {
        id: glyph
        anchors.verticalCenter: parent.verticalCenter
        text: root.icon
        font.family: StaticWidget.iconFamily
        Accessible.ignored: true
        font.pixelSize: root.iconSize * ThemeProvider.iconScale
        color: root.color
    }
}
