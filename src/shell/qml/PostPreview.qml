import QtQuick
import Velisto.Shell

// The pickers' preview: the post's title in the article font, and its body
// drawn by the reader's body view, loaded by address; its links do nothing.
Column {
    id: preview

    property var post
    property string postTitle
    property url bodyUrl

    spacing: 12

    VText {
        objectName: "previewTitle"
        width: preview.width
        text: preview.postTitle
        // The post's title, as the reader's: a heading a screen reader finds.
        accessibleRole: Accessible.Heading
        styleKey: "h2"
        fontFamily: ThemeProvider.contentFont
        fontSize: 1.3 * ThemeProvider.fontSize
        fontWeight: 700
        align: Text.AlignHCenter
    }

    Loader {
        id: bodyLoader
        objectName: "previewBody"
        width: preview.width
        active: String(preview.bodyUrl) !== "" && preview.post !== undefined && preview.post !== null
        Component.onCompleted: reload()
        function reload() {
            if (active)
                setSource(preview.bodyUrl, { "post": preview.post, "linksEnabled": false })
        }
        onActiveChanged: reload()
    }
}
