import QtQuick
import Velisto.Shell
import Velisto.Reading

// The author row of the reader and the vertical card (uiAuthor).
Item {
    id: root

    property var post
    property bool tapDisabled: false
    property bool trimLongName: false
    property int alignment: Qt.AlignLeft
    property real margin: 0
    property real paddingLeft: 0
    property real paddingRight: 0
    property real paddingTop: 0
    property real paddingBottom: 0
    // Made from the post unless a card hands it ready.
    property postAuthorView view: PostViews.author(post, tapDisabled, trimLongName)

    implicitWidth: view.hidden ? 0 : ink.implicitWidth
    implicitHeight: view.hidden ? 2 * view.hiddenPadding : ink.implicitHeight

    AppInk {
        id: ink
        objectName: "authorRow"
        visible: !root.view.hidden
        width: root.width
        margin: root.margin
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
            x: root.alignment === Qt.AlignHCenter ? (parent.width - width) / 2
             : root.alignment === Qt.AlignRight ? parent.width - width : 0

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "person"
                font.family: StaticWidget.iconFamily
                Accessible.ignored: true
                font.pixelSize: 15 * ThemeProvider.iconScale
                color: ThemeProvider.palette.text
            }
            VText {
                id: authorNameText
                objectName: "authorName"
                anchors.verticalCenter: parent.verticalCenter
                text: root.view.name
                styleKey: "p3"
                useSelectableText: true
                // The text takes the press to select; a click without a drag
                // still opens what the row opens.
                TapHandler {
                    // On the text item itself: it sees the press before the
                    // text takes it for a selection. Never null: a handler
                    // once given no parent stays off the text (the reader).
                    parent: authorNameText.textItem ? authorNameText.textItem : authorNameText
                    enabled: ink.tappable
                    gesturePolicy: TapHandler.DragThreshold
                    onTapped: ink.activate()
                }
            }
        }
    }
}
