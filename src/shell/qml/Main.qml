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
    Material.theme: ThemeProvider.palette.isDark ? Material.Dark : Material.Light
    Material.accent: ThemeProvider.palette.accent
    font.pixelSize: 14 * appFrame.textScale

    AppFrame {
        id: appFrame
        objectName: "appFrame"
        window: appWindow
        // The theme reaches the frame through its notification (500 ms after loading).
        backgroundColor: ThemeProvider.palette.background
        dangerColor: ThemeProvider.palette.danger
        textScale: ThemeProvider.appZoomRatio
    }

    KeyboardShortcutWidget {
        window: appWindow
    }

    Rectangle {
        id: surface
        anchors.fill: parent
        color: appFrame.backgroundColor

        PageHost {
            id: navigator
            anchors.fill: parent
            anchors.bottomMargin: appFrame.bottomPadding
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

            // The audio module's bar, by URL: the shell does not import it.
            // Built after the first frame, which shows the start-up page only.
            Loader {
                objectName: "miniPlayerLoader"
                anchors.fill: parent
                active: appFrame.firstFrameShown
                asynchronous: true
                source: appFrame.miniPlayerUrl
            }
        }
    }

    ToastOverlay {
        objectName: "toastOverlay"
        anchors.fill: parent
    }

    // Palette changes blend over 200 ms: the old look, laid over everything
    // (popups too), fades out.
    PaletteFade {
        id: paletteFade
        objectName: "paletteFade"
        parent: Overlay.overlay
        anchors.fill: parent
        z: 1000
        visible: paletteFade.showing
        onCaptured: fadeOut.restart()
        NumberAnimation {
            id: fadeOut
            target: paletteFade
            property: "opacity"
            from: 1
            to: 0
            duration: 200
            easing.type: Easing.OutCubic
            onFinished: paletteFade.clear()
        }
    }
}
