import QtQuick
import Velisto.Shell
import Velisto.Reading

// A network image at its own size (never wider than the view): the
// placeholder while it loads, the error box when it fails or may not load.
Item {
    id: root

    property url source
    property real placeholderHeight: 150
    property real errorSide: 100
    property int fillMode: Image.PreserveAspectFit
    // A fixed box (cards); 0: the image's own size, scaled to the width.
    property real boxHeight: 0
    // Round corners of a fixed box; cornerColor paints over the image's
    // square corners (Qt Quick clips only to rectangles).
    property real radius: 0
    property color cornerColor: ThemeProvider.palette.background
    readonly property bool failed: String(source) === "" || image.status === Image.Error
    // Raised for a failed picture when a sync ends (it may have brought it).
    property int attempt: 0
    onSourceChanged: root.attempt = 0
    readonly property bool loading: !failed && image.status !== Image.Ready

    implicitHeight: boxHeight > 0 ? boxHeight
                                  : failed ? errorSide
                                  : loading ? placeholderHeight
                                  : image.paintedHeight

    Connections {
        target: PictureRetry
        function onRetryRequested() { if (image.status === Image.Error) root.attempt += 1 }
    }

    Image {
        id: image
        objectName: "postImage"
        source: PictureRetry.attemptUrl(PictureRetry.current(root.source, PictureRetry.generation), root.attempt)
        asynchronous: true
        cache: true
        // A fixed box decodes the picture at about the box's size (twice
        // for sharp high-density screens), not at its full size.
        sourceSize: root.boxHeight > 0 ? Qt.size(0, root.boxHeight * 2) : undefined
        visible: status === Image.Ready
        // Fades in over the placeholder's place once loaded.
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
        fillMode: root.fillMode
        clip: true
        width: root.boxHeight > 0 ? root.width : Math.min(root.width, implicitWidth)
        height: root.boxHeight > 0 ? root.boxHeight
                                   : (implicitWidth > 0 ? width * implicitHeight / implicitWidth : 0)
        anchors.horizontalCenter: parent.horizontalCenter
    }

    Rectangle {
        objectName: "postImageCorners"
        // Thick enough to reach the image's corners: a corner lies
        // radius × (√2 − 1) beyond the rounded edge (a round thumbnail's
        // tips showed past a thinner ring).
        readonly property real ring: Math.max(6, Math.ceil(root.radius * (Math.SQRT2 - 1)) + 1)
        visible: root.radius > 0 && image.visible
        x: image.x - ring
        y: image.y - ring
        width: image.width + 2 * ring
        height: image.height + 2 * ring
        radius: root.radius + ring
        color: "transparent"
        border.width: ring
        border.color: root.cornerColor
    }

    ImagePlaceholder {
        objectName: "postImagePlaceholder"
        borderRadius: root.radius
        visible: root.loading
        width: root.width
        height: root.placeholderHeight
    }

    ImageErr {
        objectName: "postImageError"
        visible: root.failed
        side: root.errorSide
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
