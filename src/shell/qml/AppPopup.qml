import QtQuick
import QtQuick.Controls
import Velisto.Shell

// Every sheet and dialog: modal, takes the keyboard focus when it opens and
// keeps it (Tab cycles inside, Enter acts inside), gives it back when it
// closes, is laid out completely inside the window and darkens the page
// behind it in light and dark palettes alike.
Popup {
    id: popup

    // The control that takes the focus on opening; the first one when unset.
    property Item initialFocusItem: null
    // The item that had the focus before opening; it gets it back.
    property Item returnFocusItem: null
    // The size it asks for; it never grows past the window (set these, not
    // width and height, so the cap holds).
    property real preferredWidth: implicitWidth
    property real preferredHeight: implicitHeight
    // What a screen reader says of the dialog or sheet: the popup is one
    // modal dialog on the bus (ModalPopups) with the title as its name and
    // the text as its description.
    property string dialogTitle: ""
    property string dialogText: ""

    parent: Overlay.overlay
    modal: true
    focus: true
    // Non-negative margins keep the popup inside its window.
    margins: 0
    padding: 20
    width: Math.min(popup.preferredWidth, popup.parent ? popup.parent.width : popup.preferredWidth)
    height: Math.min(popup.preferredHeight, popup.parent ? popup.parent.height : popup.preferredHeight)

    Overlay.modal: Rectangle {
        color: StaticWidget.modalDimColor(ThemeProvider.palette.isDark)
    }

    background: Rectangle {
        color: ThemeProvider.palette.background
        radius: 12
    }

    // From now on the focus stays inside while it is open.
    Component.onCompleted: ModalPopups.watch(popup)
    onAboutToShow: popup.returnFocusItem = ModalPopups.focusToReturn(popup.parent)
    onOpened: {
        if (popup.initialFocusItem)
            popup.initialFocusItem.forceActiveFocus(Qt.TabFocusReason)
        else
            BackNavigation.focusFirstIn(popup.contentItem)
    }
    onClosed: BackNavigation.returnFocus(popup.returnFocusItem)
}
