import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velisto.Shell
import Velisto.Reading

// The folder list: the "/folders" page and, embedded, the home screen's
// Bookmark tab. Its rules live in PageFoldersState.
Item {
    id: root
    objectName: "pageFolders"

    // The home screen hosts the list without a frame of its own.
    property bool embedded: false
    readonly property PageFoldersState pageState: foldersState

    PageFoldersState {
        id: foldersState
        onImportRequested: importSheet.open()
        onExportRequested: json => {
            exportSheet.json = json;
            exportSheet.open();
        }
        onEditRequested: folder => {
            editorPopup.folder = folder;
            editorPopup.open();
        }
    }

    Component.onCompleted: foldersState.build()

    // Escape, Alt+Left and the mouse's back button leave export mode first.
    BackMode {
        active: foldersState.exportMode
        onBack: foldersState.leaveExportMode()
    }

    Loader {
        anchors.fill: parent
        sourceComponent: root.embedded ? listBody : framed
    }

    Component {
        id: framed
        LoadingScaffold {
            title: "Bookmarks"
            body: listBody
            // The frame sits inside this page, so the page's own route decides the Back control.
            customAppBar: Component {
                AppBarView {
                    barData: Util.defaultAppBar(ThemeProvider.palette, "Bookmarks")
                    showBack: root.StackView.index > 0
                }
            }
        }
    }

    Component {
        id: listBody
        Item {
            BusyIndicator {
                objectName: "foldersLoading"
                anchors.centerIn: parent
                visible: !foldersState.loadedOnce && foldersState.loadError === ""
                running: visible
                palette.dark: ThemeProvider.palette.accent
            }

            // The first load failed: say so instead of waiting for ever.
            Column {
                objectName: "foldersLoadError"
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 400)
                visible: !foldersState.loadedOnce && foldersState.loadError !== ""
                spacing: 20
                VText {
                    width: parent.width
                    align: Text.AlignHCenter
                    text: foldersState.loadError
                    styleKey: "p"
                }
                BookmarkTap {
                    objectName: "foldersRetry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    accessibleName: "Try again"
                    borderColor: ThemeProvider.palette.border
                    borderWidth: 1
                    contentItem: VText { text: "Try again"; styleKey: "p" }
                    onClicked: foldersState.retry()
                }
            }

            ListView {
                id: list
                objectName: "folderList"
                Component.onCompleted: root.folderList = list
                readonly property var size: XSize.grid(parent.width, false)
                visible: foldersState.loadedOnce
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: exportBar.top
                anchors.leftMargin: size.sidePadding + 20
                anchors.rightMargin: size.sidePadding + 20
                clip: true
                focus: true
                spacing: 0
                keyNavigationEnabled: false
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                model: foldersState.folders
                // The scroll keys move the list wherever the focus is in it.
                Keys.onPressed: event => {
                    const y = SharedViews.scrollTarget(event.key, event.modifiers, list.contentY, list.originY,
                                                       list.contentHeight, list.height);
                    if (isNaN(y))
                        return;
                    list.contentY = y;
                    event.accepted = true;
                }

                header: Column {
                    width: list.width
                    topPadding: 10
                    bottomPadding: 10
                    spacing: 0

                    VText {
                        objectName: "exportHeading"
                        visible: foldersState.exportMode
                        width: parent.width
                        align: Text.AlignHCenter
                        text: foldersState.modeHeading
                        styleKey: "p"
                    }

                    Row {
                        objectName: "exportImportRow"
                        visible: foldersState.showExportImport
                        anchors.right: parent.right
                        spacing: 5

                        BookmarkTap {
                            id: exportButton
                            objectName: "exportButton"
                            Component.onCompleted: root.exportButtonItem = exportButton
                            accessibleName: "Export"
                            borderColor: ThemeProvider.palette.border
                            borderWidth: 1
                            padding: 6
                            enabled: !foldersState.busy
                            contentItem: Row {
                                spacing: 6
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "upload"
                                    font.family: StaticWidget.iconFamily
                                    Accessible.ignored: true
                                    font.pixelSize: 20 * ThemeProvider.iconScale
                                    color: ThemeProvider.palette.link
                                }
                                VText { anchors.verticalCenter: parent.verticalCenter; text: "Export"; styleKey: "p2" }
                            }
                            onClicked: foldersState.requestExportMode()
                        }
                        BookmarkTap {
                            objectName: "importButton"
                            accessibleName: "Import"
                            borderColor: ThemeProvider.palette.border
                            borderWidth: 1
                            padding: 6
                            contentItem: Row {
                                spacing: 6
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "download"
                                    font.family: StaticWidget.iconFamily
                                    Accessible.ignored: true
                                    font.pixelSize: 20 * ThemeProvider.iconScale
                                    color: ThemeProvider.palette.link
                                }
                                VText { anchors.verticalCenter: parent.verticalCenter; text: "Import"; styleKey: "p2" }
                            }
                            onClicked: foldersState.openImport()
                        }
                    }
                }

                delegate: FolderRow {
                    required property folder modelData
                    required property int index
                    width: list.width
                    folder: modelData
                    exportMode: foldersState.exportMode
                    selected: foldersState.exportMode && modelData.hasId
                              && foldersState.selectedIds.indexOf(modelData.id) >= 0
                    onTapped: foldersState.tapFolder(index)
                    onMenuSelected: value => foldersState.menuSelected(index, value)
                }
            }
            // Below the list, not its footer: the keys reach the buttons after
            // the rows drawn above them.
            Item {
                id: exportBar
                anchors.left: list.left
                anchors.right: list.right
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 20
                height: foldersState.exportMode ? footerRow.implicitHeight + 40 : 0
                visible: foldersState.exportMode

                Row {
                    id: footerRow
                    objectName: "exportFooter"
                    anchors.centerIn: parent
                    spacing: 20

                    BookmarkTap {
                        objectName: "exportCancel"
                        accessibleName: "Cancel"
                        borderColor: ThemeProvider.palette.shadow
                        borderWidth: 1
                        contentItem: VText { text: "Cancel"; styleKey: "p" }
                        onClicked: foldersState.leaveExportMode()
                    }
                    BookmarkTap {
                        objectName: "exportConfirm"
                        accessibleName: "Export"
                        fill: ThemeProvider.palette.accent
                        borderColor: ThemeProvider.palette.shadow
                        borderWidth: 1
                        enabled: !foldersState.busy
                        contentItem: VText { text: "Export"; styleKey: "p"; color: ThemeProvider.palette.onAccent }
                        onClicked: foldersState.requestExport()
                    }
                }
            }
        }
    }

    DialogConfirm {
        id: deleteDialog
        objectName: "deleteDialog"
        title: foldersState.confirmTitle
        titleStyleKey: "p"
        content: foldersState.confirmContent
        // Focus brings Escape and Tab to the dialog.
        focus: true
        // A stray Enter keeps the folder.
        initialFocusItem: deleteDialog.cancelButton
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onConfirm: foldersState.pressConfirm()
        onCancel: foldersState.cancelDelete()
        // After the popup's own return of the keys: the deleted row's
        // controls are gone, its successor takes them.
        onClosed: {
            foldersState.cancelDelete();
            rowFocusLater.restart();
        }
    }
    // After the popup's own return of the keys and the list's new rows.
    Timer {
        id: rowFocusLater
        objectName: "rowFocusLater"
        interval: 0
        onTriggered: root.focusRowAfterDelete()
    }
    // The row to take the keys once the list shows the folders left.
    property int rowAfterDelete: -1
    // The list lives inside the page frame's body, out of this scope.
    property ListView folderList: null
    function focusRowAfterDelete() {
        const row = root.rowAfterDelete;
        root.rowAfterDelete = -1;
        if (row < 0)
            return;
        const rows = root.folderList;
        if (!rows)
            return;
        rows.forceLayout();
        rows.positionViewAtIndex(row, ListView.Contain);
        const target = rows.itemAtIndex(row) as FolderRow;
        if (target)
            target.focusRow();
    }

    // The control that starts export mode takes the keys back when it ends
    // (the footer and the sheet that held them are gone), after the popup's
    // own return of the keys.
    property Item exportButtonItem: null
    Timer {
        id: exportFocusLater
        objectName: "exportFocusLater"
        interval: 0
        onTriggered: {
            const button = root.exportButtonItem;
            // The sheet gives them on as it closes.
            if (root.folderList)
                root.folderList.forceLayout();
            if (button && button.visible && !exportSheet.visible)
                button.forceActiveFocus(BackNavigation.keyboardInput ? Qt.TabFocusReason : Qt.OtherFocusReason);
        }
    }

    // The state decides when the dialog shows; Escape or a tap outside close it too.
    Connections {
        target: foldersState
        function onExportModeLeft() { exportFocusLater.restart() }
        function onFocusRowRequested(row) {
            root.rowAfterDelete = row;
            if (!deleteDialog.visible)
                rowFocusLater.restart();
        }
        function onChanged() {
            if (foldersState.confirmOpen && !deleteDialog.visible)
                deleteDialog.open();
            else if (!foldersState.confirmOpen && deleteDialog.visible)
                deleteDialog.close();
        }
    }

    BookmarkSheet {
        id: importSheet
        objectName: "importSheet"
        sheet: Component {
            ImportModal {
                onDone: importSheet.close()
                onFailed: foldersState.reload()
            }
        }
    }

    BookmarkSheet {
        id: exportSheet
        objectName: "exportSheet"
        property string json: ""
        sheet: Component {
            ExportModal {
                json: exportSheet.json
                onDone: exportSheet.close()
            }
        }
        // However the sheet closes, the list goes back to normal mode.
        onClosed: foldersState.leaveExportMode()
    }

    AppPopup {
        id: editorPopup
        objectName: "editorPopup"
        property folder folder
        anchors.centerIn: parent
        padding: 0
        preferredWidth: editorPopup.contentItem ? editorPopup.contentItem.implicitWidth : 0
        preferredHeight: editorPopup.contentItem ? editorPopup.contentItem.implicitHeight : 0
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Item {}
        contentItem: Loader {
            active: editorPopup.visible
            focus: true
            sourceComponent: PageCreateFolder {
                isDialog: true
                folder: editorPopup.folder
                onFinished: editorPopup.close()
            }
        }
        onClosed: foldersState.editorClosed()
    }
}
