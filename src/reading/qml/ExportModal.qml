import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velisto.Shell
import Velisto.Reading

// The export sheet: the text and its copy button.
FocusScope {
    id: root
    objectName: "exportModal"

    property string json: ""
    readonly property ExportModalState sheetState: exportState
    signal done()

    implicitWidth: 400
    implicitHeight: column.implicitHeight + 40
    Accessible.role: Accessible.Dialog
    Accessible.name: "Export Bookmarks"
    Accessible.description: "Copy and save this whole text somewhere! Don't edit this manually, unless you know what you are doing! :)"

    ExportModalState {
        id: exportState
        json: root.json
        onDone: root.done()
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

            VText { Layout.fillWidth: true; text: "Export Bookmarks"; styleKey: "h4" }
            VText {
                Layout.fillWidth: true
                text: "Copy and save this whole text somewhere! Don't edit this manually, unless you know what you are doing! :)"
                styleKey: "p"
            }
            InputBox1 {
                objectName: "exportText"
                Layout.fillWidth: true
                enabled: false
                accessibleName: "Export text"
                text: exportState.shownText
            }
            BookmarkTap {
                objectName: "copyButton"
                Layout.fillWidth: true
                focus: true
                accessibleName: "Copy"
                borderColor: ThemeProvider.palette.border
                borderWidth: 1
                contentItem: Row {
                    spacing: 8
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "content_copy"
                        font.family: StaticWidget.iconFamily
                        Accessible.ignored: true
                        font.pixelSize: 20 * ThemeProvider.iconScale
                        color: ThemeProvider.palette.text
                    }
                    VText { anchors.verticalCenter: parent.verticalCenter; text: "Copy"; styleKey: "p" }
                }
                onClicked: exportState.copy()
            }
        }
    }
}
