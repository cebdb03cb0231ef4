import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velisto.Shell
import Velisto.Reading

// The import sheet: paste an export text, then import it.
FocusScope {
    id: root
    objectName: "importModal"

    readonly property ImportModalState sheetState: importState
    signal done()
    signal failed()

    implicitWidth: 400
    implicitHeight: column.implicitHeight + 40
    Accessible.role: Accessible.Dialog
    Accessible.name: "Import Bookmarks"
    Accessible.description: "Paste your saved export text, then click Import..."

    ImportModalState {
        id: importState
        onDone: root.done()
        onFailed: root.failed()
    }

    // Scrolls when the sheet is taller than the window lets it be; the
    // focused control is scrolled into view.
    Flickable {
        id: scroller
        objectName: "sheetScroll"
        anchors.fill: parent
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
            spacing: 20

            VText { Layout.fillWidth: true; text: "Import Bookmarks"; styleKey: "h4" }
            VText { Layout.fillWidth: true; text: "Paste your saved export text, then click Import..."; styleKey: "p" }
            InputBox1 {
                objectName: "importText"
                Layout.fillWidth: true
                enabled: false
                accessibleName: "Pasted export text"
                text: importState.shownText
            }
            XAlert {
                objectName: "importError"
                Layout.fillWidth: true
                visible: importState.errorText !== ""
                type: "danger"
                message: importState.errorText
                onClose: importState.dismissError()
            }
            // Paste and Import 10 apart, not the column's 20.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 10
                BookmarkTap {
                    id: pasteButton
                    objectName: "pasteButton"
                    Layout.fillWidth: true
                    focus: true
                    accessibleName: "Paste"
                    borderColor: ThemeProvider.palette.border
                    borderWidth: 1
                    contentItem: VText { text: "Paste"; styleKey: "p"; align: Text.AlignHCenter }
                    onClicked: importState.paste()
                }
                BookmarkTap {
                    objectName: "importConfirm"
                    Layout.fillWidth: true
                    accessibleName: "Import"
                    enabled: !importState.busy
                    borderColor: ThemeProvider.palette.border
                    borderWidth: 1
                    contentItem: Row {
                        spacing: 8
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "download"
                            font.family: StaticWidget.iconFamily
                            Accessible.ignored: true
                            font.pixelSize: 20 * ThemeProvider.iconScale
                            color: ThemeProvider.palette.text
                        }
                        VText { anchors.verticalCenter: parent.verticalCenter; text: "Import"; styleKey: "p" }
                        BusyIndicator {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: importState.busy
                            running: visible
                            implicitWidth: 20
                            implicitHeight: 20
                        }
                    }
                    onClicked: importState.press()
                }
            }
        }
    }
}
