import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velisto.Shell

// The loading layer: a tap outside does not dismiss it.
// Escape and the back keys leave it (and the page under it) alone.
AppPopup {
    id: root

    // What a screen reader announces while the layer is up.
    property string accessibleName: "Loading"

    closePolicy: Popup.NoAutoClose
    dialogTitle: root.accessibleName
    anchors.centerIn: parent
    preferredWidth: Math.min(280, parent ? parent.width - 80 : 280)
    preferredHeight: parent ? parent.height - 48 : 400
    padding: 0

    background: Rectangle {
        color: ThemeProvider.palette.background
        radius: 4
    }

    contentItem: ColumnLayout {
        spacing: 0
        Item { Layout.preferredHeight: 20 }
        Item { Layout.fillHeight: true }
        // Drawn like LoadingCenter, whose ring binds its size in a loop.
        BusyIndicator {
            objectName: "fullScreenLoadingIndicator"
            Layout.alignment: Qt.AlignHCenter
            running: root.visible
            Material.accent: ThemeProvider.palette.onAccent
            background: Rectangle {
                implicitWidth: 48
                implicitHeight: 48
                radius: width / 2
                color: "transparent"
                border.color: ThemeProvider.palette.link
                border.width: 4
            }
        }
        Item { Layout.fillHeight: true }
        Item { Layout.preferredHeight: 20 }
    }
}
