import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velisto.Shell

// The confirmation dialog. It never closes itself: the handlers decide.
// It holds the keys while open (Confirm first), Escape is its Cancel unless
// the opener lets Escape close it, and the keys go back on closing (AppPopup).
AppPopup {
    id: root

    property string title
    property string content
    // The title's text style; the folder delete dialog uses "p".
    property string titleStyleKey: "h5"
    // For an opener that gives the first focus to Cancel (initialFocusItem).
    readonly property Item confirmButton: confirmControl
    readonly property Item cancelButton: cancelControl
    signal confirm()
    signal cancel()

    closePolicy: Popup.NoAutoClose
    // A screen reader announces the question with its text, not only the buttons.
    dialogTitle: root.title
    dialogText: root.content
    anchors.centerIn: parent
    preferredWidth: Math.max(0, Math.min(420, (parent ? parent.width : 420) - 48))
    padding: 24
    // Confirm, the first button, takes the keys on opening unless the opener
    // names another one.

    background: Rectangle {
        color: ThemeProvider.palette.background
        radius: 8
        border.width: ThemeProvider.palette.isDark ? 1 : 0
        border.color: ThemeProvider.palette.border
    }

    // The popup's one child, sized to its content (ids inside a contentItem
    // would stop its deferred creation).
    ColumnLayout {
        objectName: "confirmBody"
        width: parent ? parent.width : implicitWidth
        spacing: 16
        Keys.onEscapePressed: event => {
            if (root.closePolicy & Popup.CloseOnEscape) {
                event.accepted = false;
            } else {
                root.cancel();
            }
        }
        VText {
            objectName: "confirmTitle"
            Layout.fillWidth: true
            text: root.title
            styleKey: root.titleStyleKey
        }
        VText {
            objectName: "confirmContent"
            Layout.fillWidth: true
            text: root.content
            styleKey: "p"
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.margins: 20
            spacing: 8
            Button {
                id: confirmControl
                objectName: "confirmButton"
                Accessible.onPressAction: clicked()
                flat: true
                text: "Confirm"
                Accessible.name: text
                Keys.onReturnPressed: root.confirm()
                Keys.onEnterPressed: root.confirm()
                contentItem: VText {
                    text: "Confirm"
                    styleKey: "p"
                    color: ThemeProvider.palette.link
                }
                onClicked: root.confirm()
            }
            Button {
                id: cancelControl
                objectName: "cancelButton"
                Accessible.onPressAction: clicked()
                flat: true
                text: "Cancel"
                Accessible.name: text
                Keys.onReturnPressed: root.cancel()
                Keys.onEnterPressed: root.cancel()
                contentItem: VText {
                    text: "Cancel"
                    styleKey: "p"
                }
                onClicked: root.cancel()
            }
        }
    }
}
