import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell

// The full-window image download: what runs, how far, and Cancel.
Rectangle {
    id: modal
    objectName: "downloadAllImagesModal"

    readonly property DownloadAllImagesModalState modalState: imagesState
    signal closeRequested()

    color: Qt.rgba(ThemeProvider.palette.background.r, ThemeProvider.palette.background.g,
                   ThemeProvider.palette.background.b, 200 / 255)

    DownloadAllImagesModalState {
        id: imagesState
        objectName: "downloadAllImagesState"
        onCloseRequested: modal.closeRequested()
    }

    // The dialog stays open on Escape, which cancels (or, once a run with
    // failures has ended, closes) like its button.
    Keys.onEscapePressed: imagesState.cancel()

    Component.onCompleted: {
        imagesState.build()
        cancelButton.forceActiveFocus()
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 550)
        spacing: 16
        VText {
            width: parent.width
            text: "Downloading Images"
            styleKey: "h1"
            align: Text.AlignHCenter
        }
        VText {
            objectName: "imagesHeading"
            width: parent.width
            text: imagesState.heading
            styleKey: "p"
            align: Text.AlignHCenter
        }
        VText {
            objectName: "imagesProgress"
            width: parent.width
            text: imagesState.progress
            styleKey: "p3"
            align: Text.AlignHCenter
        }
        VText {
            objectName: "imagesWaiting"
            width: parent.width
            visible: imagesState.waitingText !== ""
            text: imagesState.waitingText
            styleKey: "p3"
            align: Text.AlignHCenter
        }
    }

    // Its spoken note is said by the page that hosts the dialog, outside it.

    Button {
        id: cancelButton
        objectName: "imagesCancel"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        anchors.horizontalCenter: parent.horizontalCenter
        text: imagesState.cancelText
        Material.background: ThemeProvider.palette.background
        contentItem: VText {
            text: imagesState.cancelText
            styleKey: "p"
            color: ThemeProvider.palette.accent
            align: Text.AlignHCenter
        }
        Accessible.name: imagesState.cancelText
        Accessible.onPressAction: imagesState.cancel()
        onClicked: imagesState.cancel()
    }
}
