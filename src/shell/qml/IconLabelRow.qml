import QtQuick
import Velisto.Shell

// An icon and a label in a row.
Row {
    id: root

    property string icon
    property string styleKey: "p"
    property string label
    property real iconBottomMargin: 0
    property real iconSize: 16
    property real iconSpacing: 2.5

    spacing: iconSpacing

    Text {
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -root.iconBottomMargin / 2
        text: root.icon
        font.family: StaticWidget.iconFamily
        font.pixelSize: root.iconSize
        color: ThemeProvider.palette.text
    }
    VText {
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        styleKey: root.styleKey
    }
}
