import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell
import Velisto.Reading

// The newest posts of every site in per-site stacks that open and close.
// The stacks are GenericProvider's; PageLatestState holds what is open.
LoadingScaffold {
    id: page
    objectName: "pageLatest"

    readonly property PageLatestState pageState: latestState
    // No card style: the grid narrows to 600 or 800 on middle-sized windows.
    readonly property var grid: XSize.grid(page.width, false)

    PageLatestState {
        id: latestState
        Component.onCompleted: latestState.build()
    }

    // The keys scroll the stacks, as in the reader.
    Keys.onPressed: (event) => { event.accepted = KeyScroll.scroll(page.bodyItem, event.key, event.modifiers) }
    Component.onCompleted: ScrollKeys.focusPage(page)
    StackView.onActivated: ScrollKeys.focusPage(page)

    // Until the stacks are read in this run the page is a plain spinner
    // without the frame's bar; the way back keys still work meanwhile.
    useAppBar: latestState.stacksLoaded
    title: "Latest"
    isLoading: latestState.stacksLoaded && latestState.isLoading

    BusyIndicator {
        objectName: "latestFirstLoad"
        anchors.centerIn: parent
        visible: !latestState.stacksLoaded
        running: visible
        Material.accent: ThemeProvider.palette.accent
    }

    actions: Component {
        IconToolButton {
            objectName: "latestInfoButton"
            iconName: "info_outline"
            tip: "About this page"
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

            // The pull's indicator: an arc that grows with the pull, then
            // turns while the sync runs.
            PullRefreshIndicator {
                objectName: "latestRefreshIndicator"
                flickable: list
                refreshing: latestState.refreshing
            }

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

    // The information dialog: a title, the text and "OK".
    AppPopup {
        id: infoDialog
        objectName: "latestInfoDialog"
        anchors.centerIn: parent
        preferredWidth: Math.min(page.width - 40, 400)
        contentItem: Column {
            objectName: "latestInfoContent"
            spacing: 20
            // Read as a dialog with its title and its text.
            Accessible.role: Accessible.Dialog
            Accessible.name: "Latest"
            Accessible.description: latestState.infoText
            VText {
                width: infoDialog.availableWidth
                text: "Latest"
                styleKey: "h4"
                Accessible.role: Accessible.Heading
                Accessible.name: "Latest"
            }
            VText {
                width: infoDialog.availableWidth
                text: latestState.infoText
                styleKey: "p"
                Accessible.role: Accessible.StaticText
                Accessible.name: latestState.infoText
            }
            Button {
                objectName: "latestInfoOk"
                anchors.right: parent.right
                flat: true
                contentItem: VText { text: "OK"; styleKey: "p" }
                Accessible.name: "OK"
                Accessible.onPressAction: infoDialog.close()
                onClicked: infoDialog.close()
            }
        }
    }
}
