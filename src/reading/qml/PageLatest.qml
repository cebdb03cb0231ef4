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
            // turns while the sync runs. It stays at the view's top.
            Rectangle {
                id: pullIndicator
                objectName: "latestRefreshIndicator"
                readonly property real pull: Math.max(0, list.originY - list.contentY)
                readonly property real progress: Math.min(1, pull / 70)
                readonly property bool refreshing: latestState.refreshing
                visible: refreshing || pull > 0
                z: 2
                width: 40
                height: 40
                radius: 20
                x: (list.width - width) / 2
                y: list.contentY + (pullIndicator.refreshing ? 20 : Math.min(pull, 90) / 1.5 - height)
                color: ThemeProvider.palette.background
                border.width: 1
                border.color: ThemeProvider.palette.border
                Accessible.role: Accessible.Indicator
                Accessible.name: pullIndicator.refreshing ? "Refreshing" : "Pull to refresh"

                Item {
                    id: spinner
                    anchors.centerIn: parent
                    width: 26
                    height: 26
                    RotationAnimator on rotation {
                        running: pullIndicator.refreshing && pullIndicator.visible
                        from: 0
                        to: 360
                        duration: 900
                        loops: Animation.Infinite
                    }
                    Canvas {
                        id: arc
                        anchors.fill: parent
                        readonly property real sweep: pullIndicator.refreshing ? 0.75 : 0.75 * pullIndicator.progress
                        readonly property color stroke: ThemeProvider.palette.accent
                        onSweepChanged: requestPaint()
                        onStrokeChanged: requestPaint()
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            ctx.lineWidth = 2.5
                            ctx.lineCap = "round"
                            ctx.strokeStyle = arc.stroke
                            ctx.beginPath()
                            ctx.arc(width / 2, height / 2, width / 2 - 2, -Math.PI / 2,
                                    -Math.PI / 2 + 2 * Math.PI * Math.max(0.02, arc.sweep))
                            ctx.stroke()
                        }
                        rotation: pullIndicator.refreshing ? 0 : 360 * pullIndicator.progress
                    }
                }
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
            spacing: 20
            VText {
                width: infoDialog.availableWidth
                text: "Latest"
                styleKey: "h4"
            }
            VText {
                width: infoDialog.availableWidth
                text: latestState.infoText
                styleKey: "p"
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
