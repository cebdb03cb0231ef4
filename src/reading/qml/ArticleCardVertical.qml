import QtQuick
import Velisto.Shell
import Velisto.Reading

// A post in a list as a tall card: the title over a full-width picture, the
// author, the excerpt and the date. A tap opens the reader.
Item {
    id: root
    objectName: "articleCardVertical"

    property var post
    property var mediaContent: null
    property string pageKind: "ArchivePage.post"
    // The host whose onReadChanged() the reader calls.
    property QtObject readTarget: null

    readonly property bool showPicture: root.post ? root.post.thumbnailUrl !== "" : false
    readonly property bool isRead: ArticleCards.isRead(post)
    readonly property bool hasMedia: ArticleCards.hasMedia(mediaContent)

    function open() { ArticleCards.open(root.post, "", root.readTarget) }

    implicitHeight: card.height + 20
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: ArticleCards.accessibleName(post)
    Accessible.description: "Article"
    Accessible.focusable: true
    Accessible.onPressAction: root.open()
    Keys.onReturnPressed: root.open()
    Keys.onEnterPressed: root.open()
    Keys.onSpacePressed: root.open()

    Rectangle {
        objectName: "cardShadow"
        x: card.x + ThemeProvider.palette.cardShadow.offset.x
        y: card.y + ThemeProvider.palette.cardShadow.offset.y
        width: card.width
        height: card.height
        radius: 10
        color: ThemeProvider.palette.cardShadow.color
    }

    Rectangle {
        id: card
        objectName: "cardFrame"
        x: 16
        width: Math.max(0, root.width - 32)
        height: column.implicitHeight
        radius: 10
        color: ThemeProvider.palette.background
        clip: true

        Rectangle {
            anchors.fill: parent
            radius: 10
            visible: tapArea.containsMouse || tapArea.pressed
            color: ThemeProvider.palette.hoverCard
            opacity: 0.6
        }

        MouseArea {
            id: tapArea
            objectName: "cardTapArea"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.open()
        }

        Column {
            id: column
            width: card.width

            Item {
                width: column.width
                height: Math.max(title.implicitHeight + 20, readBadge.visible ? readBadge.height + 22.5 : 0)
                VText {
                    id: title
                    objectName: "cardTitle"
                    x: 20
                    y: 20
                    width: parent.width - 40 - (readBadge.visible ? readBadge.width + 10 : 0)
                    text: ArticleCards.title(root.post)
                    styleKey: "h4"
                    fontFamily: ThemeProvider.contentFont
                    fontSize: ArticleCards.verticalTitleSize(ThemeProvider.fontSize)
                    fontWeight: 700
                }
                HasReadBadge {
                    id: readBadge
                    objectName: "readBadge"
                    visible: root.isRead
                    y: 22.5
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                }
            }

            Item { width: 1; height: root.showPicture ? 15 : 0 }

            PostCardImage {
                width: column.width
                post: root.post
                horizontal: false
                hide: !root.showPicture
            }

            PostCardAuthor {
                width: column.width
                post: root.post
                trimLongName: true
                tapDisabled: ArticleCards.authorTapOff(root.pageKind)
                margin: 0
                paddingLeft: 20
                paddingRight: 20
                paddingTop: 5 + (root.showPicture ? 15 : 5)
                paddingBottom: 5
            }

            PostCardExcerpt {
                width: column.width
                post: root.post
            }

            Flow {
                x: 20
                width: column.width - 40
                PostCardDate { post: root.post }
                Item { width: 10; height: 25 }
                PostCardEstimated { post: root.post }
            }

            Item { width: 1; height: 10 }

            Item { visible: root.hasMedia; width: 1; height: 10 }

            Item {
                visible: root.hasMedia
                width: column.width
                height: visible ? play.implicitHeight + 20 : 0
                AppInk {
                    id: play
                    objectName: "cardPlayButton"
                    x: 20
                    color: "transparent"
                    borderColor: ThemeProvider.palette.accent
                    paddingLeft: 20
                    paddingRight: 20
                    paddingTop: 2.5
                    paddingBottom: 2.5
                    accessibleName: "Play"
                    tapCallback: function() { ArticleCards.openMedia(root.mediaContent) }
                    Row {
                        spacing: 5
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "play_arrow"
                            font.family: StaticWidget.iconFamily
                            font.pixelSize: 16 * ThemeProvider.iconScale
                            color: ThemeProvider.palette.text
                        }
                        VText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Play"
                            styleKey: "p2"
                        }
                    }
                }
            }
        }

        Rectangle {
            objectName: "cardFocusRing"
            anchors.fill: parent
            radius: 10
            visible: root.activeFocus
            color: "transparent"
            border.width: 2
            border.color: ThemeProvider.palette.accent
        }
    }
}
