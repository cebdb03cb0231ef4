import QtQuick
import Velisto.Shell

// Where an image failed to load.
Rectangle {
    id: root

    property real side: 100

    width: side
    height: side
    radius: 10
    color: Qt.rgba(ThemeProvider.palette.background.r, ThemeProvider.palette.background.g,
                   ThemeProvider.palette.background.b, 0.5)

    CardShadow {
        objectName: "cardShadow"
        radius: root.radius
    }

    Text {
        Accessible.ignored: true
        anchors.centerIn: parent
        text: "error_outline"
        font.family: StaticWidget.iconFamily
        font.pixelSize: 24 * ThemeProvider.iconScale
        color: ThemeProvider.palette.text
    }
}
