import QtQuick
import Velisto.Shell

// The keyboard focus mark of a row or card that has no focus look of its own.
Rectangle {
    property Item target: parent
    anchors.fill: parent
    color: "transparent"
    radius: 5
    visible: target ? target.activeFocus : false
    border.width: 2
    border.color: ThemeProvider.palette.accent
}
