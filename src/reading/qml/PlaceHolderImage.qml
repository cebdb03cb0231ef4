import QtQuick
import Velisto.Shell
import Velisto.Reading

// The placeholder thumbnail, scaled to cover and clipped to round corners.
Item {
    id: root

    implicitWidth: 60
    implicitHeight: 40

    // Shown where the asset is missing.
    Rectangle {
        anchors.fill: parent
        radius: 5
        color: ThemeProvider.palette.placeholder
        visible: !image.loaded
    }

    RoundedImageItem {
        id: image
        objectName: "placeholderImage"
        anchors.fill: parent
        radius: 5
        source: SharedViews.placeholderImageSource
    }
}
