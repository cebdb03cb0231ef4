import QtQuick
import Velisto.Shell

// Where an image is still loading.
Rectangle {
    id: root

    property real borderRadius: 0

    radius: borderRadius
    color: Qt.rgba(ThemeProvider.palette.background.r, ThemeProvider.palette.background.g,
                   ThemeProvider.palette.background.b, 0.5)

    CardShadow {
        objectName: "cardShadow"
        radius: root.radius
    }

    LoadingCenter {
        anchors.fill: parent
    }
}
