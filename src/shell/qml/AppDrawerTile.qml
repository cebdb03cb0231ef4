import QtQuick
import Velisto.Shell

// One drawer entry: square corners, an optional leading icon, the label in
// style "p"; the current entry carries a left accent border.
Rectangle {
    id: tile
    objectName: "appDrawerTile"

    property string text
    property string icon
    property bool isCurrent: false
    signal tapped()

    // Reachable with Tab and pressed with Enter or by a screen reader.
    activeFocusOnTab: true
    Accessible.role: Accessible.MenuItem
    Accessible.name: tile.text
    Accessible.focusable: true
    Accessible.onPressAction: tile.tapped()
    Keys.onReturnPressed: tile.tapped()
    Keys.onEnterPressed: tile.tapped()
    border.width: activeFocus ? 2 : 0
    border.color: ThemeProvider.palette.accent

    implicitHeight: Math.max(48, label.implicitHeight + 24)
    color: mouse.containsMouse ? ThemeProvider.palette.hoverCard : ThemeProvider.palette.background
    Behavior on color { ColorAnimation { duration: 200 } }

    Rectangle {
        objectName: "appDrawerTileBorder"
        width: 5
        height: parent.height
        color: ThemeProvider.palette.accent
        visible: tile.isCurrent
    }

    // The leading view: the icon centred in a 40-wide slot.
    Item {
        id: leading
        x: 16
        width: tile.icon.length > 0 ? 40 : 0
        height: parent.height
        visible: tile.icon.length > 0
        Text {
            Accessible.ignored: true
            anchors.centerIn: parent
            text: tile.icon
            font.family: StaticWidget.iconFamily
            font.pixelSize: 24 * ThemeProvider.iconScale
            font.capitalization: Font.MixedCase
            color: ThemeProvider.palette.text
        }
    }

    VText {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        x: leading.x + leading.width + (tile.icon.length > 0 ? 16 : 0)
        width: tile.width - x - 16
        text: tile.text
        styleKey: "p"
        color: ThemeProvider.palette.text
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.tapped()
    }
}
