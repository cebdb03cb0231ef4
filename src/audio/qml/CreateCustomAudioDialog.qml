import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velisto.Shell
import Velisto.Audio

// The playlist import dialog's body; its host closes the pop-up on
// finished(). Hiding or destroying it abandons a running import.
Item {
    id: root

    signal finished()

    readonly property alias importState: dialogState
    readonly property alias linkField: field

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 40

    onVisibleChanged: if (!visible) dialogState.abandon()
    Component.onDestruction: dialogState.abandon()
    Keys.onEscapePressed: root.finished()

    CreateCustomAudioDialogState {
        id: dialogState
        onFinished: root.finished()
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
        }
        VText {
            Layout.fillWidth: true
            text: "You can create a album from any youtube playlist"
            styleKey: "p2"
        }
        VText {
            text: "URL"
            styleKey: "p2"
            fontWeight: Font.Bold
            color: "#9e9e9e"
        }
        TextField {
            id: field
            objectName: "playlistUrlField"
            Layout.fillWidth: true
            focus: true
            color: ThemeProvider.palette.text
            padding: 10
            inputMethodHints: Qt.ImhUrlCharactersOnly
            placeholderText: dialogState.hintText
            placeholderTextColor: "#9e9e9e"
            Accessible.name: "Playlist URL"
            onAccepted: dialogState.create(text)
            background: Rectangle {
                color: ThemeProvider.palette.background
                radius: 8
                border.width: field.activeFocus ? 2 : 1.5
                border.color: dialogState.errorText.length > 0 ? ThemeProvider.palette.danger
                                                              : (field.activeFocus ? ThemeProvider.palette.accent
                                                                                   : ThemeProvider.palette.border)
            }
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
        Button {
            id: createButton
            objectName: "createPlaylistButton"
            Layout.alignment: Qt.AlignLeft
            enabled: !dialogState.isLoading
            Material.background: ThemeProvider.palette.accent
            Material.elevation: 2
            Accessible.name: "Create"
            Accessible.onPressAction: dialogState.create(field.text)
            Keys.onReturnPressed: dialogState.create(field.text)
            onClicked: dialogState.create(field.text)
            contentItem: RowLayout {
                spacing: 10
                BusyIndicator {
                    objectName: "createPlaylistBusy"
                    visible: dialogState.isLoading
                    running: visible
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    padding: 0
                    Material.accent: "white"
                }
                VText {
                    text: "Create"
                    styleKey: "p2"
                    color: ThemeProvider.palette.onAccent
                }
            }
        }
    }
}
