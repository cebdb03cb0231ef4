import QtQuick
import Velisto.Shell

// The pull-to-refresh indicator of a list: an arc that grows with the pull
// beyond the list's top, then turns while the refresh runs. A child of the
// flickable, it stays at the view's top.
Rectangle {
    id: root

    required property Flickable flickable
    property bool refreshing: false
    // The pull that starts the refresh when the drag ends.
    property real threshold: 70

    readonly property real pull: Math.max(0, root.flickable.originY - root.flickable.contentY)
    readonly property real progress: Math.min(1, root.pull / root.threshold)

    visible: root.refreshing || root.pull > 0
    z: 2
    width: 40
    height: 40
    radius: 20
    x: (root.flickable.width - width) / 2
    y: root.flickable.contentY + (root.refreshing ? 20 : Math.min(root.pull, 90) / 1.5 - height)
    color: ThemeProvider.palette.background
    border.width: 1
    border.color: ThemeProvider.palette.border
    Accessible.role: Accessible.Indicator
    Accessible.name: root.refreshing ? "Refreshing" : "Pull to refresh"

    Item {
        anchors.centerIn: parent
        width: 26
        height: 26
        RotationAnimator on rotation {
            running: root.refreshing && root.visible
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
        }
        Canvas {
            id: arc
            anchors.fill: parent
            readonly property real sweep: root.refreshing ? 0.75 : 0.75 * root.progress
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
            rotation: root.refreshing ? 0 : 360 * root.progress
        }
    }
}
