import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell

// The standard busy body of list and album pages: the track in the palette's
// link colour, the turning arc in its onAccent colour.
Item {
    implicitWidth: indicator.implicitWidth
    implicitHeight: indicator.implicitHeight

    BusyIndicator {
        id: indicator
        objectName: "loadingCenterIndicator"
        anchors.centerIn: parent
        running: visible
        Material.accent: ThemeProvider.palette.onAccent
        // Under the arc; no implicit size of its own, so the indicator's
        // implicit size never depends on it.
        background: Rectangle {
            objectName: "loadingCenterTrack"
            x: indicator.leftPadding
            y: indicator.topPadding
            width: indicator.availableWidth
            height: indicator.availableHeight
            radius: width / 2
            antialiasing: true
            color: "transparent"
            border.color: ThemeProvider.palette.link
            border.width: 4
        }
    }
}
