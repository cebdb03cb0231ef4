import QtQuick
import Velisto.Shell
import Velisto.Reading

// The thumbnail (uiImage): 100 x 100 with a frame on horizontal cards, full
// width and 250 high on vertical cards and the reader.
Item {
    id: root

    property var post
    property bool hide: false
    property bool horizontal: true
    property var onTap: null
    property var onLongPress: null
    // The colour behind the card, for the rounded corners of the small thumbnail.
    property color cornerColor: ThemeProvider.palette.background
    readonly property postThumbnailView view: PostViews.image(post, hide, horizontal, ThemeProvider.palette.isDark)

    function run(callback) {
        if (typeof callback === "function") callback()
    }

    visible: !view.hidden
    implicitWidth: view.hidden ? 0 : view.horizontal ? view.width : 0
    implicitHeight: view.hidden ? 0 : view.height

    PostBodyImage {
        id: picture
        objectName: "thumbnail"
        width: root.view.horizontal ? root.view.width : root.width
        anchors.horizontalCenter: parent.horizontalCenter
        source: root.view.source
        boxHeight: root.view.height
        fillMode: Image.PreserveAspectCrop
        placeholderHeight: root.view.placeholderHeight
        errorSide: root.view.errorWidth > 0 ? root.view.errorWidth : 100
        radius: root.view.radius
        cornerColor: root.cornerColor
        // The sync that ends next may have moved the post's pictures.
        onFailedChanged: if (picture.failed && root.post) PictureRetry.notePost(root.post)
    }

    Rectangle {
        objectName: "thumbnailFrame"
        visible: root.view.horizontal
        anchors.fill: picture
        radius: root.view.radius
        color: "transparent"
        border.width: root.view.borderWidth
        border.color: ThemeProvider.palette.border
    }

    MouseArea {
        anchors.fill: parent
        enabled: root.view.tapEnabled && (typeof root.onTap === "function" || typeof root.onLongPress === "function")
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.run(root.onTap)
        onPressAndHold: root.run(root.onLongPress)
    }
}
