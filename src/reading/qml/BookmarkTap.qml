import QtQuick
import QtQuick.Controls
import Velisto.Shell

// A tappable box of the bookmark screens that the keyboard and screen
// readers reach: Tab focuses it, Enter, Return and Space press it.
AbstractButton {
    id: root

    property color fill: ThemeProvider.palette.background
    property color borderColor: "transparent"
    property real borderWidth: 0
    property real radius: 5
    property string accessibleName: text

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    padding: 10
    Accessible.role: Accessible.Button
    Accessible.name: root.accessibleName
    Accessible.onPressAction: root.clicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    background: Rectangle {
        radius: root.radius
        color: root.down || root.hovered ? ThemeProvider.palette.hoverCard : root.fill
        border.width: root.visualFocus ? 2 : root.borderWidth
        border.color: root.visualFocus ? ThemeProvider.palette.link : root.borderColor
    }
}
