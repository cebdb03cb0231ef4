import QtQuick
import Velisto.Shell

// Where an image is still loading.
Rectangle {
    property real borderRadius: 0

    radius: borderRadius
    color: Qt.rgba(ThemeProvider.palette.background.r, ThemeProvider.palette.background.g,
                   ThemeProvider.palette.background.b, 0.5)
    border.color: ThemeProvider.palette.cardShadow.color
    border.width: 1

    LoadingCenter {
        anchors.fill: parent
    }
}
