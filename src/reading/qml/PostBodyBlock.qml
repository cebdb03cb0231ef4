import QtQuick
import Velisto.Shell
import Velisto.Reading

// One block of an article body (a delegate of PostContentModel).
Item {
    id: root

    required property int index
    required property string kind
    required property string richText
    required property string src
    required property url imageUrl
    required property bool inQuote
    required property bool justify
    required property real topMargin
    required property string plainText
    required property bool heading
    required property string spoken
    // Built once its row is shown (a long article builds in steps).
    required property bool shown
    property PostContentModel bodyModel: null

    implicitHeight: (loader.item as Item)?.implicitHeight ?? 0
    height: implicitHeight

    Loader {
        id: loader
        width: root.width
        active: root.shown
        sourceComponent: root.kind === "text" ? textBlock
                       : root.kind === "image" ? imageBlock
                       : root.kind === "sep" ? sepBlock
                       : root.kind === "video" ? videoBlock
                       : root.kind === "frame" ? frameBlock
                       : emptyBlock
    }

    // Rich text draws no border beside a quotation.
    Rectangle {
        objectName: "quoteBar"
        visible: root.inQuote
        width: 1
        height: root.height
        color: ThemeProvider.palette.accent
    }

    Component {
        id: textBlock
        TextEdit {
            id: edit
            objectName: "postText"
            // Read by screen readers as text, in the article's order.
            Accessible.role: root.heading ? Accessible.Heading : Accessible.Paragraph
            Accessible.name: root.plainText
            textFormat: TextEdit.RichText
            text: root.richText
            topPadding: root.topMargin
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: ThemeProvider.palette.text
            selectionColor: ThemeProvider.palette.accent
            selectedTextColor: ThemeProvider.palette.onAccent
            horizontalAlignment: root.justify ? TextEdit.AlignJustify : TextEdit.AlignLeft
            onLinkActivated: (link) => root.bodyModel.openLink(link)

            HoverHandler {
                cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
            }

            // The links, found again after every restyle; kept while they
            // stay the same, so a focused link keeps its focus.
            property var links: []
            function findLinks() {
                const found = root.bodyModel ? root.bodyModel.linkRanges(edit.textDocument) : []
                if (JSON.stringify(found) !== JSON.stringify(edit.links)) edit.links = found
            }
            onTextChanged: findLinks()
            Component.onCompleted: findLinks()

            // Tab stops over the links: Enter or a screen reader's press opens one.
            Repeater {
                model: edit.links
                delegate: Item {
                    id: link
                    required property var modelData
                    objectName: "postLink"
                    readonly property rect first: { void edit.contentHeight; void edit.width; return edit.positionToRectangle(link.modelData.start) }
                    readonly property rect last: { void edit.contentHeight; void edit.width; return edit.positionToRectangle(link.modelData.end) }
                    x: first.x
                    y: first.y
                    width: last.y === first.y ? Math.max(1, last.x - first.x) : Math.max(1, edit.width - edit.rightPadding - first.x)
                    height: first.height
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Link
                    Accessible.name: link.modelData.text
                    Accessible.focusable: true
                    Accessible.onPressAction: link.open()
                    Keys.onReturnPressed: link.open()
                    Keys.onEnterPressed: link.open()
                    function open() { if (root.bodyModel) root.bodyModel.openLink(link.modelData.href) }

                    Rectangle {
                        objectName: "postLinkFocus"
                        anchors.fill: parent
                        anchors.margins: -2
                        radius: 3
                        color: "transparent"
                        visible: link.activeFocus
                        border.width: 2
                        border.color: ThemeProvider.palette.accent
                    }
                }
            }
        }
    }

    Component {
        id: imageBlock
        AppInk {
            objectName: "postImageBox"
            // Its description, as the article's text reads it.
            accessibleName: root.spoken
            paddingLeft: 5
            paddingRight: 5
            paddingTop: 5
            paddingBottom: 5
            tapCallback: String(root.imageUrl) === "" ? null : function() { root.bodyModel.openImage(root.index) }

            PostBodyImage {
                id: bodyPicture
                width: parent.width
                source: root.imageUrl
                // The sync that ends next may have moved the post's pictures.
                onFailedChanged: if (bodyPicture.failed && root.bodyModel) PictureRetry.notePost(root.bodyModel.post)
            }
        }
    }

    Component {
        id: sepBlock
        VText {
            objectName: "postSeparator"
            text: root.bodyModel ? root.bodyModel.separatorText : ""
            styleKey: "h3"
            align: Text.AlignHCenter
            topPadding: 20
        }
    }

    Component {
        id: videoBlock
        AppInk {
            objectName: "postVideo"
            accessibleName: root.spoken
            tapCallback: function() { root.bodyModel.openFrame(root.index) }

            PostBodyImage {
                id: still
                width: parent.width
                source: root.imageUrl

                Text {
                    objectName: "postVideoPlay"
                    anchors.centerIn: parent
                    text: "play_circle_outline"
                    font.family: StaticWidget.iconFamily
                    font.pixelSize: 50 * ThemeProvider.iconScale
                    color: ThemeProvider.palette.text
                }
            }
        }
    }

    Component {
        id: frameBlock
        AppInk {
            objectName: "postFrame"
            accessibleName: root.src
            tapCallback: function() { root.bodyModel.openFrame(root.index) }

            VText {
                width: parent.width
                text: root.src
                styleKey: "p"
                align: Text.AlignHCenter
            }
        }
    }

    Component {
        id: emptyBlock
        Item {
            objectName: "postEmpty"
        }
    }
}
