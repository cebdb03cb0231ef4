import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell
import Velisto.Reading

// The newest posts of every site in per-site stacks that open and close.
// The stacks are GenericProvider's; PageLatestState holds what is open.
Item {
    id: page
    objectName: "pageLatest"

    readonly property PageLatestState pageState: latestState
    // No card style: the grid narrows to 600 or 800 on middle-sized windows.
    readonly property var grid: XSize.grid(page.width, false)

    PageLatestState {
        id: latestState
        Component.onCompleted: latestState.build()
    }

    // Until the stacks are read in this run: a plain spinner, no frame.
    BusyIndicator {
        objectName: "latestFirstLoad"
        anchors.centerIn: parent
        visible: !latestState.stacksLoaded
        running: visible
        Material.accent: ThemeProvider.palette.accent
    }

    LoadingScaffold {
        id: frame
        anchors.fill: parent
        visible: latestState.stacksLoaded
        title: "Latest"
        isLoading: latestState.isLoading
        actions: Component {
            ToolButton {
                objectName: "latestInfoButton"
                text: "info_outline"
                font.family: StaticWidget.iconFamily
                font.pixelSize: 24 * ThemeProvider.iconScale
                font.capitalization: Font.MixedCase
                Material.foreground: ThemeProvider.palette.text
                Accessible.name: "About this page"
                onClicked: infoDialog.open()
            }
        }
        body: Component {
            Flickable {
                id: list
                objectName: "latestList"
                contentWidth: width
                contentHeight: column.implicitHeight + 20
                boundsBehavior: Flickable.DragOverBounds
                clip: true
                ScrollBar.vertical: ScrollBar {}
                // Pull-to-refresh: a drag beyond the top by 70 starts the sync.
                onDragEnded: if (contentY - originY < -70) latestState.pullToRefresh()

                Column {
                    id: column
                    x: page.grid.sidePadding
                    y: 10
                    width: page.grid.width
                    spacing: 0

                    XAlert {
                        objectName: "latestInfoAlert"
                        visible: latestState.showAlert
                        width: column.width
                        height: visible ? implicitHeight + 15 : 0
                        message: latestState.infoText
                        onClose: latestState.closeInfo()
                    }

                    Repeater {
                        objectName: "latestStacks"
                        model: latestState.stacks
                        delegate: LatestStack {
                            width: column.width
                            pageState: latestState
                        }
                    }
                }
            }
        }
    }

    Dialog {
        id: infoDialog
        objectName: "latestInfoDialog"
        anchors.centerIn: parent
        modal: true
        width: Math.min(page.width - 40, 400)
        background: Rectangle { color: ThemeProvider.palette.background; radius: 8 }
        title: "Latest"
        header: Item {
            implicitHeight: dialogTitle.implicitHeight + 20
            VText {
                id: dialogTitle
                x: 20
                y: 20
                width: infoDialog.width - 40
                text: infoDialog.title
                styleKey: "h4"
            }
        }
        contentItem: Item {
            implicitHeight: dialogText.implicitHeight
            VText {
                id: dialogText
                width: infoDialog.availableWidth
                text: latestState.infoText
                styleKey: "p"
            }
        }
        footer: DialogButtonBox {
            background: null
            Button {
                objectName: "latestInfoOk"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                contentItem: VText { text: "OK"; styleKey: "p" }
                Accessible.name: "OK"
            }
        }
    }
}
