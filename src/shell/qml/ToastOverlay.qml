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

    // Read out by screen readers as they appear. Outside the popups: Orca
    // says a notification's named ancestors first (the popup as "dialog",
    // the label with the same text).
    SpokenNoteItem {
        anchors.fill: parent
        text: toastState.toastNote.text
        showing: toastState.toastNote.showing
    }
    SpokenNoteItem {
        anchors.fill: parent
        text: toastState.snackNote.text
        showing: toastState.snackNote.showing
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
        width: Math.min(toast.implicitContentWidth, (parent ? parent.width : 400) - 48)
        height: toast.implicitContentHeight
        x: ((parent ? parent.width : 0) - width) / 2
        y: toastState.alignedY(parent ? parent.height : 0, height)

        background: Rectangle {
            color: toastState.toastColor
            radius: height / 2
        }
        contentItem: Label {
            objectName: "toastLabel"
            text: toastState.toastText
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
        width: Math.min(snack.implicitWidth, (parent ? parent.width : 600) - 24)
        x: ((parent ? parent.width : 0) - width) / 2
        y: (parent ? parent.height : 0) - height - 12
        leftPadding: 16
        rightPadding: 16
        topPadding: 14
        bottomPadding: 14

        background: Rectangle {
            color: toastState.snackColor
            radius: 4
        }
        contentItem: VText {
            objectName: "snackLabel"
            text: toastState.snackText
            styleKey: toastState.snackStyleKey
            color: toastState.snackTextColor
        }
    }
}
