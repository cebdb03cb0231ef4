import QtQuick
import Velisto.Shell
import Velisto.Reading

// The compact author label of horizontal cards (uiAuthorForArchive).
Item {
    id: root

    property var post
    property bool tapDisabled: false
    property real paddingLeft: 0
    property real paddingRight: 0
    property real paddingTop: 0
    property real paddingBottom: 0
    // Made from the post unless a card hands it ready.
    property postAuthorView view: PostViews.authorForArchive(post, tapDisabled)

    implicitWidth: view.hidden ? 0 : ink.implicitWidth
    implicitHeight: view.hidden ? 0 : ink.implicitHeight

    // Only the label itself takes clicks: the rest of the card's width opens
    // the post.
    AppInk {
        id: ink
        objectName: "authorLabel"
        visible: !root.view.hidden
        width: Math.min(root.width, implicitWidth)
        paddingLeft: root.paddingLeft
        paddingRight: root.paddingRight
        paddingTop: root.paddingTop
        paddingBottom: root.paddingBottom
        color: "transparent"
        borderRadius: 0
        accessibleName: root.view.name
        tapCallback: root.view.tappable ? function() { PostViews.openAuthor(root.post, root.tapDisabled) } : null

        Row {
            spacing: 5

            Text {
                id: personIcon
                anchors.verticalCenter: parent.verticalCenter
                text: "person"
                font.family: StaticWidget.iconFamily
                Accessible.ignored: true
                font.pixelSize: 15 * ThemeProvider.iconScale
                color: ThemeProvider.palette.text
            }
            VText {
                objectName: "authorName"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, Math.max(0, root.width - root.paddingLeft - root.paddingRight
                                                           - personIcon.implicitWidth - 5))
                text: root.view.name
                styleKey: "p3"
            }
        }
    }
}
