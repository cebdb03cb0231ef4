import QtQuick
import QtQuick.Controls
import Velisto.Shell

// Toasts and snack bars raised from C++; they float above every page.
Item {
    id: overlay

    property alias overlayState: toastState

    ToastOverlayState {
        id: toastState
    }

    Popup {
        id: toast
        objectName: "toastPopup"
        parent: Overlay.overlay
        visible: toastState.toastVisible
        closePolicy: Popup.NoAutoClose
        modal: false
        focus: false
        padding: 0
        width: Math.min(toastLabel.implicitWidth, (parent ? parent.width : 400) - 48)
        height: toastLabel.implicitHeight
        x: ((parent ? parent.width : 0) - width) / 2
        y: toastState.alignedY(parent ? parent.height : 0, height)

        background: Rectangle {
            color: toastState.toastColor
            radius: height / 2
        }
        contentItem: Label {
            id: toastLabel
            objectName: "toastLabel"
            text: toastState.toastText
            // Read out by screen readers as it appears.
            Accessible.role: Accessible.AlertMessage
            Accessible.name: toastState.toastText
            color: "white"
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            leftPadding: 20
            rightPadding: 20
            topPadding: 10
            bottomPadding: 10
        }
    }

    Popup {
        id: snack
        objectName: "snackPopup"
        parent: Overlay.overlay
        visible: toastState.snackVisible
        closePolicy: Popup.NoAutoClose
        modal: false
        focus: false
        padding: 0
        width: Math.min(snackContent.implicitWidth, (parent ? parent.width : 600) - 24)
        height: snackContent.implicitHeight
        x: ((parent ? parent.width : 0) - width) / 2
        y: (parent ? parent.height : 0) - height - 12

        background: Rectangle {
            color: toastState.snackColor
            radius: 4
        }
        contentItem: Item {
            id: snackContent
            implicitWidth: snackLabel.implicitWidth + 32
            implicitHeight: snackLabel.implicitHeight + 28
            VText {
                id: snackLabel
                objectName: "snackLabel"
                Accessible.role: Accessible.AlertMessage
                Accessible.name: toastState.snackText
                x: 16
                y: 14
                width: Math.min(implicitWidth, parent.width - 32)
                text: toastState.snackText
                styleKey: toastState.snackStyleKey
                color: toastState.snackTextColor
            }
        }
    }
}
