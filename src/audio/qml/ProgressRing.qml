import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell

// A download's ring: running without a value under 2 %, else filled to it.
Item {
    id: ring

    property int percent: 0
    property bool indeterminate: true
    property real stroke: 3
    property string accessibleName: "Download progress"

    implicitWidth: 20
    implicitHeight: 20

    // A progress bar to a screen reader: its name and the per cent, which
    // Qt reads from these three properties.
    readonly property real value: ring.percent
    readonly property real minimumValue: 0
    readonly property real maximumValue: 100
    Accessible.role: Accessible.ProgressBar
    Accessible.name: ring.accessibleName

    BusyIndicator {
        objectName: "ringIndeterminate"
        anchors.centerIn: parent
        width: ring.width + 8
        height: ring.height + 8
        visible: ring.indeterminate
        running: visible
        Accessible.ignored: true
        Material.accent: ThemeProvider.palette.text
    }

    Canvas {
        id: canvas
        objectName: "ringDeterminate"
        anchors.fill: parent
        visible: !ring.indeterminate
        property real fraction: ring.percent / 100
        property color track: ThemeProvider.palette.border
        property color fill: ThemeProvider.palette.text
        onFractionChanged: requestPaint()
        onTrackChanged: requestPaint()
        onFillChanged: requestPaint()
        onVisibleChanged: if (visible) requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = Math.min(width, height) / 2 - ring.stroke / 2
            ctx.lineWidth = ring.stroke
            ctx.strokeStyle = canvas.track
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
            ctx.stroke()
            ctx.strokeStyle = canvas.fill
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * canvas.fraction)
            ctx.stroke()
        }
    }
}
