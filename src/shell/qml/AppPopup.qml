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
    // What a screen reader says of the dialog or sheet: its title as the
    // name of the content (a Popup itself takes no attached Accessible) and
    // its text as the description.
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

    // The content item may be replaced by the user of the popup: the
    // bindings follow whichever item it is, once shown. They are kept out of
    // the popup's children: a child makes the popup build its default content
    // item at once, and the content item its user declares is then dropped.
    readonly property list<QtObject> accessibilityBindings: [
        Binding {
            target: popup.visible ? popup.contentItem : null
            property: "Accessible.role"
            value: Accessible.Dialog
            when: popup.dialogTitle !== "" && popup.visible && popup.contentItem !== null
        },
        Binding {
            target: popup.visible ? popup.contentItem : null
            property: "Accessible.name"
            value: popup.dialogTitle
            when: popup.dialogTitle !== "" && popup.visible && popup.contentItem !== null
        },
        Binding {
            target: popup.visible ? popup.contentItem : null
            property: "Accessible.description"
            value: popup.dialogText
            when: popup.dialogText !== "" && popup.visible && popup.contentItem !== null
        }
    ]

    onAboutToShow: popup.returnFocusItem = BackNavigation.activeFocusItemOf(popup.parent)
    onOpened: {
        if (popup.initialFocusItem)
            popup.initialFocusItem.forceActiveFocus(Qt.TabFocusReason)
        else
            BackNavigation.focusFirstIn(popup.contentItem)
    }
    onClosed: BackNavigation.returnFocus(popup.returnFocusItem)
}
