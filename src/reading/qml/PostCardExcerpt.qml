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
    // Both made from the post unless a card hands them ready.
    property bool shown: PostViews.hasExcerpt(post)
    property string text: PostViews.excerpt(post, length)

    implicitHeight: shown ? label.implicitHeight + marginTop + marginBottom : 0
    visible: shown

    VText {
        id: label
        objectName: "excerpt"
        x: root.marginLeft
        y: root.marginTop
        width: Math.max(0, root.width - root.marginLeft - root.marginRight)
        text: root.text
        styleKey: "p2"
        fontFamily: ThemeProvider.contentFont
        maxLines: root.maxLines
    }
}
