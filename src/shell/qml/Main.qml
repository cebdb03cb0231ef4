import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell

// The application window: the frame around the one navigator, the docked
// mini player's slot, the Space key and the global toast overlay.
ApplicationWindow {
    id: appWindow

    // Used until a remembered geometry is restored.
    width: 1100
    height: 760
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    color: appFrame.backgroundColor
    Material.theme: Material.Light
    Material.accent: "#FF33AF7F"
    font.pixelSize: 14 * appFrame.textScale

    AppFrame {
        id: appFrame
        objectName: "appFrame"
        window: appWindow
    }

    KeyboardShortcutWidget {
        window: appWindow
    }

    Rectangle {
        id: surface
        anchors.fill: parent
        color: appFrame.backgroundColor

        StackView {
            id: navigator
            objectName: "navigator"
            anchors.fill: parent
            anchors.bottomMargin: appFrame.bottomPadding
            initialItem: AppRouter.initialRouteUrl.toString()
            Component.onCompleted: AppRouter.reportInitialRoute()

            Connections {
                target: AppRouter
                function onPushRequested(url, properties) { navigator.push(url.toString(), properties) }
                function onPopRequested() { navigator.pop() }
            }
        }

        Label {
            objectName: "navigatorFallback"
            anchors.centerIn: parent
            visible: navigator.currentItem === null
            text: ":|\nsomething went wrong\nplease restart the app"
            horizontalAlignment: Text.AlignHCenter
            color: appFrame.dangerColor
            font.pixelSize: 20 * appFrame.textScale
        }

        // The docked mini player goes here; it decides itself when to show.
        Item {
            id: miniPlayerSlot
            objectName: "miniPlayerSlot"
            width: parent.width
            height: appFrame.miniPlayerHeight
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }

    ToastOverlay {
        objectName: "toastOverlay"
        anchors.fill: parent
    }
}
