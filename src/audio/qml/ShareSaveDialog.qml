import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Velisto.Shell
import Velisto.Audio

// Share's save dialog: SaveFileChooser asks, C++ copies and reports. One
// lives in the frame's player bar, so Share finds it from every page.
Item {
    id: host

    FileDialog {
        id: dialog
        objectName: "shareSaveDialog"
        fileMode: FileDialog.SaveFile
        acceptLabel: "Save"
        title: SaveFileChooser.title
        nameFilters: SaveFileChooser.nameFilters
        defaultSuffix: SaveFileChooser.defaultSuffix
        currentFolder: SaveFileChooser.currentFolder
        selectedFile: SaveFileChooser.selectedFile
        onAccepted: SaveFileChooser.accept(dialog.selectedFile)
        onRejected: SaveFileChooser.reject()
        // Its file name box is named for screen readers once it is built, and
        // it grows with the zoom so its size and date columns stay apart;
        // hidden without Save or Cancel, the question still gets its answer.
        onVisibleChanged: {
            if (dialog.visible) {
                MediaPlayerSheet.holdSaveDialog(dialog)
                MediaPlayerSheet.nameSaveDialogFields(dialog)
                QuickDialogFit.fit(dialog)
            } else {
                SaveFileChooser.dialogClosed()
            }
        }
        Component.onCompleted: SaveFileChooser.attachView()
        Component.onDestruction: SaveFileChooser.detachView()
    }

    // Asked before an existing file is replaced; closed without "Replace",
    // the save dialog comes back to choose again.
    Dialog {
        id: replaceQuestion
        objectName: "shareReplaceQuestion"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, parent ? parent.width - 40 : 420)
        modal: true
        title: "Replace file?"
        // Read with its title as one modal dialog; the focus stays inside.
        property string dialogText: SaveFileChooser.replaceQuestion
        Component.onCompleted: ModalPopups.watch(replaceQuestion)
        onClosed: SaveFileChooser.declineReplace()
        contentItem: Label {
            text: SaveFileChooser.replaceQuestion
            wrapMode: Text.Wrap
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            spacing: 8
            padding: 12
            Button {
                objectName: "shareReplaceButton"
                Accessible.onPressAction: clicked()
                text: "Replace"
                onClicked: {
                    SaveFileChooser.confirmReplace()
                    replaceQuestion.close()
                }
            }
            Button {
                objectName: "shareKeepButton"
                Accessible.onPressAction: clicked()
                text: "Cancel"
                onClicked: replaceQuestion.close()
            }
        }
    }

    Connections {
        target: SaveFileChooser
        function onOpenRequested() {
            dialog.open()
            if (!dialog.visible) {
                SaveFileChooser.openFailed()
            } else {
                SaveFileChooser.dialogShown(dialog)
                SaveFileChooser.answerDialogPresses(dialog)
            }
        }
        function onReplaceRequested() {
            replaceQuestion.open()
        }
        function onCloseRequested() {
            dialog.close()
        }
    }
}
