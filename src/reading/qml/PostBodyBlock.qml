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
    property PostContentModel bodyModel: null

    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    height: implicitHeight

    Loader {
        id: loader
        width: root.width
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
            objectName: "postText"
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
        }
    }

    Component {
        id: imageBlock
        AppInk {
            objectName: "postImageBox"
            paddingLeft: 5
            paddingRight: 5
            paddingTop: 5
            paddingBottom: 5
            tapCallback: root.imageUrl.toString() === "" ? null : function() { root.bodyModel.openImage(root.index) }

            PostBodyImage {
                width: parent.width
                source: root.imageUrl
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
