pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velisto.Shell
import Velisto.Reading

// The reader's add-to-folder sheet: a tick per folder, and a new folder.
FocusScope {
    id: root
    objectName: "componentAddBookmark"

    // Set by the reader.
    property var post: null
    readonly property ComponentAddBookmarkState sheetState: sheet
    signal finished()

    implicitWidth: 400
    implicitHeight: sheet.ready ? column.implicitHeight + 40 : 120
    focus: true
    Accessible.role: Accessible.Dialog
    Accessible.name: "Bookmark: " + sheet.title
    Keys.onEscapePressed: root.finished()
    // The sheet takes the keys from the reader behind it as soon as it
    // shows, and its first row takes them once the rows are there; the
    // popup that hosts it gives them back when it closes.
    Component.onCompleted: {
        root.forceActiveFocus(Qt.PopupFocusReason);
        if (sheet.ready)
            focusFirstLater.restart();
    }
    readonly property bool rowsShown: sheet.ready
    onRowsShownChanged: if (rowsShown) focusFirstLater.restart()
    // Once the rows are laid out, after the current event.
    Timer {
        id: focusFirstLater
        interval: 0
        onTriggered: root.focusFirst()
    }
    function focusFirst() {
        const target = rowRepeater.count > 0 ? rowRepeater.itemAt(0) : newFolderButton as Item;
        if (target && root.activeFocus && !root.rowHadFocus)
            target.forceActiveFocus(Qt.TabFocusReason);
    }
    // The rows are made again when the folders change: the focused one keeps the keys.
    property int focusedRow: 0
    property bool rowHadFocus: false

    ComponentAddBookmarkState {
        id: sheet
        post: root.post
    }

    LoadingCenter {
        objectName: "addBookmarkLoading"
        anchors.centerIn: parent
        visible: !sheet.ready
    }

    // Scrolls when the sheet is taller than the window lets it be; the
    // focused control is scrolled into view.
    Flickable {
        id: scroller
        objectName: "sheetScroll"
        anchors.fill: parent
        visible: sheet.ready
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 20
            y: 20
            width: scroller.width - 40
            spacing: 0

            VText {
                objectName: "sheetTitle"
                Layout.fillWidth: true
                text: sheet.title
                styleKey: "h4"
                fontWeight: Font.Bold
                align: Text.AlignHCenter
            }
            Item { implicitHeight: 10 }
            // A row per folder, kept while the folders stay the same: a row
            // made again after a tap takes the focus anew, and a screen reader
            // reads it out again after the new state.
            Repeater {
                id: rowRepeater
                model: sheet.rowsModel
                delegate: BookmarkTap {
                    id: row
                    required property int index
                    // The row's own values, changed in place: a tick touches
                    // its row only (every row reading the whole list made one
                    // tick cost every row the list).
                    required property string folderName
                    required property color folderColor
                    required property bool inFolder
                    objectName: "addBookmarkRow"
                    Layout.fillWidth: true
                    radius: 5
                    accessibleName: row.folderName
                    // A check box on the bus, checked while the post is in the
                    // folder (Qt 6.4's controls take their role and state from
                    // checkable and checked, not from Accessible). A tap's own
                    // flip is the new state, said once; the reload agrees.
                    checkable: true
                    checked: row.inFolder
                    // The store's answer to a tap on this row: where it was
                    // refused, the flipped box goes back and follows again.
                    Connections {
                        target: sheet
                        function onTickSettled(tapped: int) {
                            if (tapped === row.index && row.checked !== row.inFolder)
                                row.checked = Qt.binding(function() { return row.inFolder })
                        }
                    }
                    Accessible.role: Accessible.CheckBox
                    Accessible.onToggleAction: sheet.tap(row.index)
                    onClicked: sheet.tap(row.index)
                    onActiveFocusChanged: if (activeFocus) {
                        root.focusedRow = row.index;
                        root.rowHadFocus = true;
                    }
                    // With its frame when the keyboard brought it there.
                    Component.onCompleted: if (root.rowHadFocus && row.index === root.focusedRow)
                        row.forceActiveFocus(BackNavigation.keyboardInput ? Qt.TabFocusReason : Qt.OtherFocusReason)
                    contentItem: RowLayout {
                        spacing: 16
                        Text {
                            objectName: "tickBox"
                            text: row.inFolder ? "check_box" : "check_box_outline_blank"
                            font.family: StaticWidget.iconFamily
                            Accessible.ignored: true
                            font.pixelSize: 24 * ThemeProvider.iconScale
                            color: row.folderColor
                        }
                        VText { Layout.fillWidth: true; text: row.folderName; styleKey: "p"; maxLines: 1 }
                    }
                }
            }
            Item { implicitHeight: 10 }
            // A card at elevation 1: its shadow is drawn by hand so it also
            // shows on the software renderer.
            Item {
                Layout.fillWidth: true
                implicitHeight: newFolderButton.implicitHeight
                Rectangle {
                    objectName: "newFolderShadow"
                    y: 0.75
                    width: parent.width
                    height: parent.height
                    radius: 5
                    color: ThemeProvider.palette.shadow2
                    opacity: 0.6
                }
                BookmarkTap {
                    id: newFolderButton
                    objectName: "newFolderButton"
                    anchors.fill: parent
                    accessibleName: "+ New folder"
                    borderColor: ThemeProvider.palette.shadow2
                    borderWidth: ThemeProvider.palette.isDark ? 0 : 0.5
                    padding: 12
                    contentItem: VText { text: "+ New folder"; styleKey: "p" }
                    onClicked: newFolderPopup.open()
                    onActiveFocusChanged: if (activeFocus) root.rowHadFocus = false
                }
            }
        }
    }

    AppPopup {
        id: newFolderPopup
        objectName: "newFolderPopup"
        anchors.centerIn: parent
        padding: 0
        preferredWidth: newFolderPopup.contentItem ? newFolderPopup.contentItem.implicitWidth : 0
        preferredHeight: newFolderPopup.contentItem ? newFolderPopup.contentItem.implicitHeight : 0
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Item {}
        // Made from its file, so this file's components stay bound to it.
        contentItem: Loader {
            active: newFolderPopup.visible
            focus: true
            source: "PageCreateFolder.qml"
            onLoaded: (item as PageCreateFolder).isDialog = true
        }
        Connections {
            target: ((newFolderPopup.contentItem as Loader)?.item ?? null) as PageCreateFolder
            function onFinished() {
                newFolderPopup.close();
                sheet.newFolderDone();
            }
        }
    }
}
