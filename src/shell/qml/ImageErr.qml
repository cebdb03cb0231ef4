import QtQuick
import Velisto.Shell

// Where an image failed to load.
Rectangle {
    property real side: 100

    width: side
    height: side
    radius: 10
    color: Qt.rgba(ThemeProvider.palette.background.r, ThemeProvider.palette.background.g,
                   ThemeProvider.palette.background.b, 0.5)
    border.color: ThemeProvider.palette.cardShadow.color
    border.width: 1

    Text {
        anchors.centerIn: parent
        text: "error_outline"
        font.family: StaticWidget.iconFamily
        font.pixelSize: 24
        color: ThemeProvider.palette.text
    }
}
