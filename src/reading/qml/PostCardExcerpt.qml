import QtQuick
import Velisto.Shell
import Velisto.Reading

// The excerpt (uiExcerpt): none for a poster.
Item {
    id: root

    property var post
    property int length: 200
    property int maxLines: 0
    property real marginLeft: 20
    property real marginTop: 5
    property real marginRight: 20
    property real marginBottom: 10
    readonly property bool shown: PostViews.hasExcerpt(post)

    implicitHeight: shown ? label.implicitHeight + marginTop + marginBottom : 0
    visible: shown

    VText {
        id: label
        objectName: "excerpt"
        x: root.marginLeft
        y: root.marginTop
        width: Math.max(0, root.width - root.marginLeft - root.marginRight)
        text: PostViews.excerpt(root.post, root.length)
        styleKey: "p2"
        fontFamily: ThemeProvider.contentFont
        maxLines: root.maxLines
    }
}
