import QtQuick
import QtQuick.Dialogs
import Velisto.Audio

// Share's save dialog: SaveFileChooser asks, C++ copies and reports. One
// lives in the frame's player bar, so Share finds it from every page.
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
    Component.onCompleted: SaveFileChooser.attachView()
    Component.onDestruction: SaveFileChooser.detachView()

    readonly property Connections requests: Connections {
        target: SaveFileChooser
        function onOpenRequested() {
            dialog.open()
            if (!dialog.visible)
                SaveFileChooser.openFailed()
            else
                SaveFileChooser.answerDialogPresses(dialog)
        }
    }
}
