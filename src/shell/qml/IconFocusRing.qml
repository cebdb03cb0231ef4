import QtQuick
import QtQuick.Templates as T
import Velisto.Shell

// The keyboard focus of a round icon button: the accent ring every other
// control shows, not the pale disc of hovering. Place it inside the button.
Rectangle {
    id: ring

    property T.Control control: ring.parent as T.Control

    objectName: "focusRing"
    anchors.centerIn: parent
    width: ring.control ? Math.min(ring.control.width, ring.control.height) - 4 : 0
    height: width
    radius: width / 2
    color: "transparent"
    border.width: 2
    border.color: ThemeProvider.palette.accent
    visible: ring.control !== null && ring.control.visualFocus
}
