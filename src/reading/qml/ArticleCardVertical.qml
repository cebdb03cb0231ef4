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
    // The texts shown, worked out in C++ once per post; list models hand
    // them ready-made, a card given only a post makes its own.
    property articleCardView view: ArticleCards.view(post, mediaContent, pageKind, "")

    readonly property bool showPicture: view.hasThumbnail
    readonly property bool isRead: view.isRead
    readonly property bool hasMedia: view.hasMedia

    function open() { ArticleCards.open(root.post, "", root.readTarget) }

    implicitHeight: card.height + 20
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: view.accessibleName
    Accessible.description: view.verticalDescription
    Accessible.focusable: true
    Accessible.onPressAction: root.open()
    Keys.onReturnPressed: root.open()
    Keys.onEnterPressed: root.open()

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
                height: Math.max(title.implicitHeight + 20, readBadge.active ? readBadge.height + 22.5 : 0)
                VText {
                    id: title
                    objectName: "cardTitle"
                    x: 20
                    y: 20
                    width: parent.width - 40 - (readBadge.active ? readBadge.width + 10 : 0)
                    text: root.view.title
                    styleKey: "h4"
                    fontFamily: ThemeProvider.contentFont
                    fontSize: ArticleCards.verticalTitleSize(ThemeProvider.fontSize)
                    fontWeight: 700
                }
                Loader {
                    id: readBadge
                    active: root.isRead
                    visible: active
                    y: 22.5
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    sourceComponent: HasReadBadge { objectName: "readBadge" }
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
                view: root.view.author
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
                shown: root.view.excerptShown
                text: root.view.excerpt
            }

            Flow {
                objectName: "cardDateRow"
                x: 20
                width: column.width - 40
                topPadding: 5
                PostCardDate { textStr: root.view.date; tappable: true; onTapped: root.open() }
                Item { width: 10; height: 25 }
                PostCardEstimated { label: root.view.estimated; tappable: true; onTapped: root.open() }
            }

            Item { width: 1; height: 10 }

            Item { visible: root.hasMedia; width: 1; height: 10 }

            // Made only for posts with narration.
            Loader {
                active: root.hasMedia
                visible: active
                width: column.width
                sourceComponent: Item {
                    implicitHeight: play.implicitHeight + 20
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
                        // Named after its post: a page of cards has many.
                        accessibleName: "Play " + root.view.fullTitle
                        tapCallback: function() { ArticleCards.openMedia(root.view.mediaContent) }
                        Row {
                            spacing: 5
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "play_arrow"
                                font.family: StaticWidget.iconFamily
                                Accessible.ignored: true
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
