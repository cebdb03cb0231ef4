import QtQuick
import Velisto.Shell

// The stand-in of an album or track picture while it loads or when it fails.
Rectangle {
    property real noteSize: 32
    color: ThemeProvider.palette.border
    Text {
        anchors.centerIn: parent
        text: "music_note"
        font.family: StaticWidget.iconFamily
        font.pixelSize: parent.noteSize
        color: "grey"
    }
}
