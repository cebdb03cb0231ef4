import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell

// A round icon button of the player views: an icon-font glyph on an
// optional disc. Tab reaches it; Enter, Return and Space press it.
AbstractButton {
    id: control

    property string glyph
    // Before the zoom: the glyph is scaled once, here.
    property real iconSize: 24
    property color iconColor: ThemeProvider.palette.text
    property color discColor: "transparent"
    property real discSize: iconSize * ThemeProvider.iconScale + 16
    property real discRadius: Math.min(width, height) / 2
    property string accessibleName

    implicitWidth: discSize
    implicitHeight: discSize
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: control.clicked()
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    background: Rectangle {
        radius: control.discRadius
        color: control.discColor
        border.width: control.visualFocus ? 2 : 0
        border.color: ThemeProvider.palette.accent

        Rectangle {
            anchors.fill: parent
            radius: control.discRadius
            color: ThemeProvider.palette.text
            opacity: control.pressed ? 0.12 : (control.hovered ? 0.06 : 0)
        }
    }

    contentItem: Text {
        text: control.glyph
        textFormat: Text.PlainText
        font.family: StaticWidget.iconFamily
        font.pixelSize: control.iconSize * ThemeProvider.iconScale
        color: control.iconColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
