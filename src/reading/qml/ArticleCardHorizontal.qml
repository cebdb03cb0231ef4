import QtQuick
import Velisto.Shell
import Velisto.Reading

// A post in a list as a compact row: the small thumbnail beside the title,
// author, excerpt and date. A tap opens the reader (or runs tapCallback).
Item {
    id: root
    objectName: "articleCardHorizontal"

    property var post
    property var mediaContent: null
    // The archive's page kind, e.g. "ArchivePage.latest".
    property string pageKind: "ArchivePage.post"
    property string highlightText: ""
    property bool showSiteBadge: false
    property bool isStickedToEdge: true
    // Replaces the opening of the reader when set.
    property var tapCallback: null
    property real marginLeft: 0
    property real marginTop: 0
    property real marginRight: 0
    property real marginBottom: 15
    // The host whose onReadChanged() the reader calls.
    property QtObject readTarget: null
    // The texts shown, worked out in C++ once per post; list models hand
    // them ready-made, a card given only a post makes its own.
    property articleCardView view: ArticleCards.view(post, mediaContent, pageKind, highlightText)

    readonly property horizontalCardFrame frame: ArticleCards.frameFor(view.hasThumbnail, isStickedToEdge, ThemeProvider.palette.isDark)
    readonly property bool isRead: view.isRead
    readonly property bool hasMedia: view.hasMedia
    readonly property color boxColor: showSiteBadge && view.valid ? view.siteColor : "transparent"

    function open() {
        const callback = root.tapCallback
        if (typeof callback === "function") callback()
        else ArticleCards.open(root.post, root.highlightText, root.readTarget)
    }

    implicitHeight: card.height + marginTop + marginBottom
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: view.accessibleName
    Accessible.description: view.accessibleDescription
    Accessible.focusable: true
    Accessible.onPressAction: root.open()
    Keys.onReturnPressed: root.open()
    Keys.onEnterPressed: root.open()

    Rectangle {
        objectName: "cardShadow"
        visible: root.frame.hasShadow
        x: card.x + ThemeProvider.palette.cardShadow.offset.x
        y: card.y + ThemeProvider.palette.cardShadow.offset.y
        width: card.width
        height: card.height
        color: ThemeProvider.palette.cardShadow.color
    }

    Rectangle {
        id: card
        objectName: "cardFrame"
        x: root.marginLeft
        y: root.marginTop
        width: Math.max(0, root.width - root.marginLeft - root.marginRight)
        height: content.implicitHeight + 20
        radius: root.frame.radius
        color: ThemeProvider.palette.background
        border.width: root.frame.borderWidth
        border.color: ThemeProvider.palette.border

        Rectangle {
            visible: root.showSiteBadge
            anchors.fill: parent
            anchors.margins: card.border.width
            radius: card.radius
            color: root.boxColor
        }
        Rectangle {
            id: hoverShade
            anchors.fill: parent
            radius: card.radius
            visible: tapArea.containsMouse || tapArea.pressed
            color: ThemeProvider.palette.hoverCard
            opacity: 0.6
        }
        Rectangle {
            objectName: "cardFocusRing"
            anchors.fill: parent
            radius: card.radius
            visible: root.activeFocus
            color: "transparent"
            border.width: 2
            border.color: ThemeProvider.palette.accent
        }

        MouseArea {
            id: tapArea
            objectName: "cardTapArea"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.open()
        }

        Row {
            id: content
            x: 20
            y: 10
            width: card.width - 40

            PostCardImage {
                id: thumb
                anchors.verticalCenter: parent.verticalCenter
                post: root.post
                horizontal: true
                hide: !root.frame.showThumbnail
                // The card's own colour behind the rounded corners, hover
                // shade included: a plain ring would frame the picture.
                cornerColor: {
                    const base = root.showSiteBadge && root.view.valid
                               ? CardTexts.over(ThemeProvider.palette.background, root.view.siteColor)
                               : ThemeProvider.palette.background
                    return hoverShade.visible ? CardTexts.over(base, CardTexts.faded(hoverShade.color, hoverShade.opacity))
                                              : base
                }
            }

            Item {
                width: root.frame.textStart
                height: 1
            }

            Column {
                id: column
                anchors.verticalCenter: parent.verticalCenter
                width: content.width - thumb.implicitWidth - root.frame.textStart
                topPadding: root.frame.columnPadding
                bottomPadding: root.frame.columnPadding

                Item {
                    width: column.width
                    height: Math.max(titleBox.height, badges.height)

                    Item {
                        id: titleBox
                        width: column.width - badges.width
                        height: root.view.highlighting ? highlighted.implicitHeight : plainTitle.implicitHeight
                        VText {
                            id: plainTitle
                            objectName: "cardTitle"
                            visible: !root.view.highlighting
                            width: parent.width
                            text: root.view.highlighting ? "" : root.view.title
                            styleKey: "p"
                            fontFamily: ThemeProvider.contentFont
                            fontWeight: 700
                            maxLines: 2
                        }
                        // The highlighted title (search): rich text made once in C++.
                        Loader {
                            id: highlighted
                            active: root.view.highlighting
                            width: parent.width
                            sourceComponent: HighlightedText {
                                objectName: "cardHighlightedTitle"
                                styleKey: "p"
                                font.family: ThemeProvider.contentFont
                                font.weight: 700
                                maxLines: 2
                                highlightColor: "#ffff00"
                            }
                            Binding { target: highlighted.item; property: "query"; value: root.highlightText }
                            Binding { target: highlighted.item; property: "sourceText"; value: root.view.fullTitle }
                        }
                    }
                    Row {
                        id: badges
                        anchors.right: parent.right
                        spacing: 5
                        leftPadding: root.showSiteBadge || root.isRead ? 5 : 0
                        Loader {
                            id: siteBadge
                            active: root.showSiteBadge
                            visible: active
                            sourceComponent: SiteBadge {}
                            Binding { target: siteBadge.item; property: "site"; value: root.view.site }
                        }
                        Loader {
                            active: root.isRead
                            visible: active
                            sourceComponent: HasReadBadge { objectName: "readBadge" }
                        }
                    }
                }

                PostCardAuthorArchive {
                    width: column.width
                    post: root.post
                    view: root.view.archiveAuthor
                    tapDisabled: ArticleCards.authorTapOff(root.pageKind)
                    paddingTop: 5
                    paddingBottom: 5
                }

                Item { width: 1; height: 5 }

                PostCardExcerpt {
                    width: column.width
                    shown: root.view.excerptShown
                    text: root.view.shortExcerpt
                    maxLines: 2
                    marginLeft: 0
                    marginTop: 0
                    marginRight: 10
                    marginBottom: 0
                }

                Item { width: 1; height: 10 }

                // The relative age, left-aligned.
                Row {
                    objectName: "cardTimeAgo"
                    visible: root.view.showsTimeAgo
                    spacing: 5
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "date_range"
                        font.family: StaticWidget.iconFamily
                        Accessible.ignored: true
                        font.pixelSize: 14 * ThemeProvider.iconScale
                        color: ThemeProvider.palette.text
                    }
                    VText {
                        objectName: "timeAgoText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.view.timeAgo
                        styleKey: "p2"
                    }
                }

                Flow {
                    visible: !root.view.showsTimeAgo
                    width: column.width
                    spacing: 10
                    PostCardDate { textStr: root.view.date; tappable: true; onTapped: root.open() }
                    PostCardEstimated { label: root.view.estimated; tappable: true; onTapped: root.open() }
                }

                Item { visible: root.hasMedia; width: 1; height: 10 }

                // Made only for posts with narration.
                Loader {
                    active: root.hasMedia
                    visible: active
                    sourceComponent: AppInk {
                        objectName: "cardPlayButton"
                        color: "transparent"
                        borderColor: ThemeProvider.palette.border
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
    }
}
