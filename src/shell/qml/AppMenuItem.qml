import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell

// A menu entry that screen readers name and press like a click, with an
// optional glyph of the icon font in front.
MenuItem {
    id: entry

    property string iconName: ""

    Accessible.role: Accessible.MenuItem
    Accessible.name: entry.text
    Accessible.onPressAction: BackNavigation.pressControl(entry)

    contentItem: Row {
        spacing: 12
        Text {
            Accessible.ignored: true
            anchors.verticalCenter: parent.verticalCenter
            visible: entry.iconName !== ""
            text: entry.iconName
            font.family: StaticWidget.iconFamily
            font.pixelSize: 20 * ThemeProvider.iconScale
            color: entry.enabled ? entry.Material.foreground : entry.Material.hintTextColor
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: entry.text
            font: entry.font
            color: entry.enabled ? entry.Material.foreground : entry.Material.hintTextColor
        }
    }
}
