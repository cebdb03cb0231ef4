import QtQuick
import QtQuick.Controls
import QtQml.Models
import Velisto.Shell
import Velisto.Reading

// The article reader. Everything it decides lives in PageSingleState.
Page {
    id: page
    objectName: "pageSingle"

    property int routeIndex: StackView.index
    readonly property PageSingleState pageState: readerState
    readonly property Flickable flickable: scroller
    // The text column keeps a small margin at the window's sides.
    readonly property real textWidth: readerState.textWidth(page.width)
    property bool sheetAfterMenu: false

    // Opened from the menu: the sheet waits until the menu has closed and
    // given the focus back, so the sheet keeps it.
    function openBookmarkSheet() {
        if (readerMenu.visible) page.sheetAfterMenu = true
        else bookmarkSheet.open()
    }

    background: Rectangle { color: ThemeProvider.palette.background }
    Component.onCompleted: reading.forceActiveFocus()
    // Shown (pushed, or uncovered again): the article takes the keys unless
    // the focus is already somewhere on this page.
    StackView.onActivated: if (!page.activeFocus) reading.forceActiveFocus()

    // Arrows, Page Up/Down, Home and End scroll the article wherever the
    // focus is on the page (a link, the menu button a menu gave it back to).
    Keys.onPressed: (event) => { event.accepted = KeyScroll.scroll(scroller, event.key, event.modifiers) }

    // The page is named after its post on the accessibility bus.
    Accessible.name: readerState.title

    // A control of the bar that takes the focus brings the whole bar in.
    readonly property bool barHasFocus: ScrollKeys.isWithin(page.Window.activeFocusItem, appBar)
    onBarHasFocusChanged: if (page.barHasFocus) appBar.barShift = 0

    PageSingleState {
        id: readerState
        routeIndex: page.routeIndex
        onBookmarkSheetRequested: if (String(readerState.addBookmarkSheetUrl) !== "") page.openBookmarkSheet()
    }

    // The article as one text for screen readers, over the title and the
    // body; Up and Down move its caret by a line and the view with it. It
    // comes first in the Tab order, then the app bar's controls, then the
    // article's.
    PostReadingDocument {
        id: reading
        objectName: "readerDocument"
        view: scroller
        x: column.x
        y: scroller.originY - scroller.contentY
        width: column.width
        height: body.y + body.height
        model: body.bodyModel
        headerItem: readerTitle
        blocksItem: body
        // The bar over the view hides the lines under it.
        viewTopInset: Math.max(0, appBar.y + appBar.height)
        barHeight: appBar.height
        endItem: readBannerPlace
        onEndReached: readerState.readToEnd()
        // While say-all reads, the view it moves marks nothing; where it
        // stopped, the scroll counts again.
        onSayAllActiveChanged: if (!reading.sayAllActive) page.reportScroll()
        header: [readerState.title, authorRow.view.hidden ? "" : authorRow.view.name,
                 readerState.dateLine(dateLine.textStr, estimatedLine.label)]
        headerItems: [readerTitle, authorRow, dateRow]
    }

    // The scrolling app bar: it slides away on the way down and back on the way up.
    AppBarView {
        id: appBar
        objectName: "readerAppBar"
        z: 2
        width: page.width
        y: Math.min(0, Math.max(-height, barShift))
        property real barShift: 0
        property real lastY: 0
        barData: Util.defaultSliverAppBar(ThemeProvider.palette, readerState.title)
        actions: appBarActions
        // The reader is always pushed: the shared arrow pops this one reader.
        showBack: true
    }

    Connections {
        target: scroller
        function onContentYChanged() {
            const y = scroller.contentY - scroller.originY
            appBar.barShift = page.barHasFocus ? 0 : readerState.barShiftAfter(appBar.barShift, appBar.height, y, appBar.lastY)
            appBar.lastY = y
            page.reportScroll()
        }
    }

    // The read mark waits for the whole body: until its last block is
    // built the list is shorter than the article.
    function reportScroll() {
        if (!body.bodyModel.complete || reading.sayAllActive) return
        readerState.scrolled(scroller.contentY - scroller.originY, Math.max(0, scroller.contentHeight - scroller.height))
    }
    Connections {
        target: body.bodyModel
        function onCompleteChanged() { if (scroller.contentY > scroller.originY) page.reportScroll() }
    }

    Component {
        id: appBarActions
        Row {
            IconToolButton {
                objectName: "playButton"
                visible: readerState.showPlayButton
                width: visible ? implicitWidth : 0
                iconName: "play_arrow"
                tip: "Play"
                onClicked: readerState.play()
            }
            IconToolButton {
                id: menuButton
                objectName: "menuButton"
                iconName: "more_vert"
                tip: "More options"
                onClicked: readerMenu.popup(menuButton, 0, menuButton.height)
            }
        }
    }

    AppMenu {
        id: readerMenu
        objectName: "readerMenu"
        onClosed: if (page.sheetAfterMenu) { page.sheetAfterMenu = false; bookmarkSheet.open() }
        background: Rectangle {
            implicitWidth: 220
            color: ThemeProvider.palette.hoverCard
            radius: 4
        }
    }

    // The items follow the read flag ("Mark as Read" or "Mark as Unread").
    Instantiator {
        model: readerState.menuItems
        onObjectAdded: (index, object) => readerMenu.insertItem(index, object)
        onObjectRemoved: (index, object) => readerMenu.removeItem(object)
        delegate: AppMenuItem {
            id: entry
            required property var modelData
            objectName: "menu_" + entry.modelData.value
            text: entry.modelData.label
            iconName: entry.modelData.icon
            onTriggered: {
                // Pressed over the accessibility bus the menu stays open by itself.
                readerMenu.close()
                readerState.selectMenu(entry.modelData.value)
            }
            contentItem: Row {
                spacing: 10
                Text {
                    objectName: "menuIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.iconName
                    font.family: StaticWidget.iconFamily
                    font.pixelSize: 20 * ThemeProvider.iconScale
                    color: ThemeProvider.palette.text
                }
                VText {
                    objectName: "menuLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.text
                    styleKey: "p1"
                }
            }
        }
    }

    AppPopup {
        id: bookmarkSheet
        objectName: "bookmarkSheet"
        padding: 12
        preferredWidth: parent ? parent.width : page.width
        // Anchored to the bottom, so the sheet grows upwards when its content arrives after opening.
        x: 0
        y: (parent ? parent.height : page.height) - height
        background: Rectangle { color: ThemeProvider.palette.background; radius: 10 }
        contentItem: Loader {
            active: bookmarkSheet.visible
            source: readerState.addBookmarkSheetUrl
            onLoaded: if (item.hasOwnProperty("post")) item.post = readerState.post
        }
        Connections {
            target: (bookmarkSheet.contentItem as Loader)?.item ?? null
            ignoreUnknownSignals: true
            function onFinished() { bookmarkSheet.close() }
        }
    }

    Flickable {
        id: scroller
        objectName: "readerScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        focus: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: (page.width - page.textWidth) / 2
            width: page.textWidth
            spacing: 0

            Item { width: 1; height: appBar.height + reading.restGap }

            VText {
                id: readerTitle
                objectName: "readerTitle"
                width: parent.width
                text: readerState.title
                styleKey: "h2"
                fontFamily: ThemeProvider.contentFont
                fontSize: readerState.titleFontSize
                fontWeight: 700
                align: Text.AlignHCenter
                useSelectableText: true
                Accessible.role: Accessible.Heading
                Accessible.name: readerState.title
            }

            PostCardAuthor {
                id: authorRow
                width: parent.width
                post: readerState.post
                alignment: Qt.AlignHCenter
            }

            Row {
                id: dateRow
                anchors.horizontalCenter: parent.horizontalCenter
                Item { width: 10; height: 1 }
                PostCardDate {
                    id: dateLine
                    post: readerState.post
                    Accessible.role: Accessible.StaticText
                    Accessible.name: dateLine.textStr
                }
                Item { width: 10; height: 1 }
                PostCardEstimated {
                    id: estimatedLine
                    post: readerState.post
                    Accessible.role: Accessible.StaticText
                    Accessible.name: estimatedLine.label
                }
            }

            Item {
                width: parent.width
                height: chips.height + 10
                Flow {
                    id: chips
                    objectName: "readerChips"
                    y: 5
                    spacing: 5
                    anchors.horizontalCenter: parent.horizontalCenter
                    readonly property real lineWidth: {
                        let sum = badge.implicitWidth
                        for (let i = 0; i < chipRepeater.count; ++i) {
                            const chip = chipRepeater.itemAt(i)
                            if (chip) sum += spacing + chip.implicitWidth
                        }
                        return sum
                    }
                    width: Math.min(parent.width, lineWidth)

                    SiteBadge {
                        id: badge
                        site: readerState.site
                    }
                    Repeater {
                        id: chipRepeater
                        model: readerState.categoryNames
                        delegate: AppInk {
                            id: chip
                            required property int index
                            required property string modelData
                            objectName: "categoryChip"
                            paddingLeft: 5
                            paddingRight: 5
                            paddingTop: 2
                            paddingBottom: 2
                            accessibleName: chip.modelData
                            tapCallback: function() { readerState.openCategory(chip.index) }
                            Row {
                                spacing: 5
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "local_offer"
                                    font.family: StaticWidget.iconFamily
                                    font.pixelSize: 14 * ThemeProvider.iconScale
                                    color: ThemeProvider.palette.text
                                    rotation: StaticWidget.radiansToDegrees(40)
                                }
                                VText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: chip.modelData
                                    styleKey: "p2"
                                }
                            }
                        }
                    }
                }
            }

            PostCardImage {
                width: parent.width
                post: readerState.post
                horizontal: false
                hide: !readerState.showThumbnail
                // Set from script: "onTap:" would read as a signal handler.
                Component.onCompleted: {
                    onTap = function() { readerState.tapThumbnail() }
                    onLongPress = function() { readerState.longPressThumbnail() }
                }
            }

            PostBody {
                id: body
                objectName: "readerBody"
                width: parent.width
                post: readerState.post
                highlightText: readerState.highlightText
                routeIndex: readerState.routeIndex
            }

            Item {
                id: readBannerPlace
                objectName: "readBannerPlace"
                visible: readerState.showReadBanner
                Accessible.role: Accessible.StaticText
                Accessible.name: readerState.markedNow ? "Article marked as read" : ""
                width: parent.width
                height: visible ? banner.implicitHeight : 0
                SpokenNoteItem {
                    anchors.fill: parent
                    text: "Article marked as read"
                    showing: readerState.markedNow
                }
                XCardTile {
                    id: banner
                    objectName: "readBanner"
                    width: parent.width
                    // Its place is kept while unread; the banner itself (and
                    // its Undo) is shown, and on the bus, only once marked.
                    visible: readerState.markedNow
                    color: ThemeProvider.palette.accent
                    opacity: readerState.markedNow ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 500 } }
                    title: Component {
                        VText {
                            text: "Article marked as read"
                            styleKey: "p2"
                            color: ThemeProvider.palette.onAccent
                            useSelectableText: true
                        }
                    }
                    trailing: Component {
                        AppInk {
                            objectName: "undoButton"
                            color: "transparent"
                            // The banner goes: the focus moves to the article first.
                            tapCallback: readerState.markedNow ? function() { reading.forceActiveFocus(); readerState.tapUndo() } : null
                            accessibleName: "Undo"
                            VText {
                                objectName: "undoText"
                                text: "Undo"
                                styleKey: "p2"
                                align: Text.AlignHCenter
                            }
                        }
                    }
                }
            }

            Item { width: 1; height: 10 }

            PageSingleAuthorBox {
                visible: readerState.showAuthorBox
                width: parent.width
                pageState: readerState
            }

            Item { width: 1; height: 10 }

            PageSingleNeighbour {
                objectName: "prevLink"
                visible: readerState.showNeighbours && readerState.hasPrev
                width: parent.width
                next: false
                postTitle: readerState.prevTitle
                thumbnail: readerState.prevThumbnail
                onActivated: readerState.openPrev()
            }

            PageSingleNeighbour {
                objectName: "nextLink"
                visible: readerState.showNeighbours && readerState.hasNext
                width: parent.width
                next: true
                postTitle: readerState.nextTitle
                thumbnail: readerState.nextThumbnail
                onActivated: readerState.openNext()
            }

            Item { width: 1; height: 20 }

            AppInk {
                objectName: "backButton"
                anchors.horizontalCenter: parent.horizontalCenter
                borderColor: ThemeProvider.palette.border
                borderWidth: 1
                paddingLeft: 15
                paddingRight: 15
                accessibleName: "Back"
                tapCallback: function() { readerState.back() }
                Row {
                    spacing: 5
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "arrow_back"
                        font.family: StaticWidget.iconFamily
                        font.pixelSize: 16 * ThemeProvider.iconScale
                        color: ThemeProvider.palette.text
                    }
                    VText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Back"
                        styleKey: "p2"
                    }
                }
            }

            SiteFooter {
                width: parent.width
            }
        }
    }
}
