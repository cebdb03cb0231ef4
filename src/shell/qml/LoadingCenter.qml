import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell

// The standard busy body of list and album pages.
Item {
    implicitWidth: indicator.implicitWidth
    implicitHeight: indicator.implicitHeight

    BusyIndicator {
        id: indicator
        anchors.centerIn: parent
        running: visible
        Material.accent: ThemeProvider.palette.onAccent
        background: Rectangle {
            implicitWidth: indicator.implicitWidth
            implicitHeight: indicator.implicitHeight
            radius: width / 2
            color: "transparent"
            border.color: ThemeProvider.palette.link
            border.width: 4
        }
    }
}
