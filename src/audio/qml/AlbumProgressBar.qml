import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velisto.Shell

// The progress of an album's download-all: a bar and "downloaded/total".
// Shown only while the owner says so.
Column {
    id: bar

    property bool shown: false
    property int percent: -1
    property string countText: ""
    property real barWidth: 170
    property real barHeight: 6
    property color fillColor: ThemeProvider.palette.accent
    property bool besideText: false

    visible: shown
    spacing: 2

    ProgressBar {
        id: progress
        objectName: "albumProgress"
        width: bar.barWidth
        height: bar.barHeight
        from: 0
        to: 100
        value: Math.max(0, bar.percent)
        indeterminate: bar.percent < 0
        Material.accent: bar.fillColor
        background: Rectangle {
            implicitHeight: bar.barHeight
            radius: bar.barHeight / 2
            color: ThemeProvider.palette.border
        }
    }
    AudioLabel {
        objectName: "albumProgressCount"
        width: bar.barWidth
        text: bar.countText
        styleKey: "p4"
        styleColor: "grey"
        maxLines: 1
    }
}
