import QtQuick
import Velisto.Shell

// The palette's card shadow under its parent box, drawn by hand so it also
// shows where the renderer has no effects: the spread as a solid box and the
// blur as a fainter rim around it.
Item {
    id: root

    property real radius: 0
    readonly property real spread: ThemeProvider.palette.cardShadow.spreadRadius
    readonly property real blur: ThemeProvider.palette.cardShadow.blurRadius
    readonly property color shade: ThemeProvider.palette.cardShadow.color

    anchors.fill: parent
    // Below the parent's own drawing.
    z: -1

    Rectangle {
        x: ThemeProvider.palette.cardShadow.offset.x - root.spread - root.blur
        y: ThemeProvider.palette.cardShadow.offset.y - root.spread - root.blur
        width: root.width + 2 * (root.spread + root.blur)
        height: root.height + 2 * (root.spread + root.blur)
        radius: root.radius + root.spread + root.blur
        color: Qt.rgba(root.shade.r, root.shade.g, root.shade.b, root.shade.a / 2)
    }
    Rectangle {
        x: ThemeProvider.palette.cardShadow.offset.x - root.spread
        y: ThemeProvider.palette.cardShadow.offset.y - root.spread
        width: root.width + 2 * root.spread
        height: root.height + 2 * root.spread
        radius: root.radius + root.spread
        color: root.shade
    }
}
