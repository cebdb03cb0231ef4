import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velisto.Shell
import Velisto.Reading
import Velisto.Audio

// The playlist import dialog's body; its host closes the pop-up on
// finished(). Hiding or destroying it abandons a running import.
FocusScope {
    id: root

    signal finished()

    readonly property alias importState: dialogState
    readonly property TextField linkField: urlField.textField

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 40
    focus: true

    onVisibleChanged: if (!visible) dialogState.abandon()
    Component.onDestruction: dialogState.abandon()
    Keys.onEscapePressed: root.finished()
    // The caret starts in the link field, whoever had the focus.
    Component.onCompleted: root.linkField.forceActiveFocus(Qt.PopupFocusReason)

    // A dialog to a screen reader, named by its heading.
    Accessible.role: Accessible.Dialog
    Accessible.name: "Create custom album"
    Accessible.description: "You can create a album from any youtube playlist"

    CreateCustomAudioDialogState {
        id: dialogState
        onFinished: root.finished()
    }

    // While the dialog shows, the keys stay in it: a menu that closes after
    // the dialog opened gives the focus back to the page behind, where a
    // typed space would pause playback.
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            if (dialogState.focusLeftForPage(root, root.Window.activeFocusItem))
                root.linkField.forceActiveFocus(Qt.PopupFocusReason)
        }
    }

    ColumnLayout {
        id: column
        x: 20
        y: 20
        width: root.width - 40
        spacing: 12

        VText {
            Layout.fillWidth: true
            text: "Create custom album"
            styleKey: "h4"
            Accessible.role: Accessible.Heading
            Accessible.name: "Create custom album"
        }
        VText {
            Layout.fillWidth: true
            text: "You can create a album from any youtube playlist"
            styleKey: "p2"
            Accessible.role: Accessible.StaticText
            Accessible.name: "You can create a album from any youtube playlist"
        }
        CustomTextField {
            id: urlField
            objectName: "playlistUrl"
            Layout.fillWidth: true
            accessibleName: "Playlist URL"
            hint: dialogState.hintText
            hasError: dialogState.errorText.length > 0
            // An inline error is the field's description on the bus.
            accessibleDescription: dialogState.errorText
            onAccepted: dialogState.create(urlField.text)
            onTextChanged: dialogState.edited(urlField.text)
        }
        // A paste is capped: a huge text would stall the field.
        Binding {
            target: root.linkField
            property: "maximumLength"
            value: dialogState.fieldLength
        }

        Text {
            objectName: "playlistError"
            Layout.fillWidth: true
            visible: dialogState.errorText.length > 0
            text: dialogState.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: ThemeProvider.palette.danger
            font.pixelSize: 13
        }
        LoadingButton {
            objectName: "createPlaylistButton"
            Layout.alignment: Qt.AlignLeft
            isLoading: dialogState.isLoading
            color: ThemeProvider.palette.accent
            accessibleName: "Create"
            onPressed: dialogState.create(urlField.text)
            VText {
                text: "Create"
                styleKey: "p2"
                color: ThemeProvider.palette.onAccent
            }
        }
    }
}
