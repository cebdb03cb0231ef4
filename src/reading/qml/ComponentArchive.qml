import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Reading

// The paged archive: tool row, cards of the page, page buttons and the
// site footer; pull down to sync and reload the shown page.
Item {
    id: root
    objectName: "componentArchive"

    property alias archive: archiveState.archive
    property alias isHomePage: archiveState.isHomePage
    // Inside a host's own scrolling list: no scrolling of its own.
    property bool hasParentListView: false
    // The host's counter; each change sends the list back to its top.
    property int scrollTopRequests: 0
    signal pageChange(int page)
    signal readChanged()

    readonly property ComponentArchiveState archiveState: archiveState
    readonly property Flickable flickable: list
    readonly property var grid: XSize.grid(root.width, !archiveState.vertical)

    implicitHeight: hasParentListView ? column.implicitHeight : 0

    // A card's place in the list, holding the row the card shows.
    component CardSlot: Loader {
        required property int index
        required property articleCardView view
        required property var post
        required property var media
    }

    ComponentArchiveState {
        id: archiveState
        onPageChange: (page) => root.pageChange(page)
        onReadChanged: root.readChanged()
    }

    onScrollTopRequestsChanged: scrollTop.restart()

    ScrollTopAnimation {
        id: scrollTop
        flickable: list
    }

    Flickable {
        id: list
        objectName: "archiveList"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        interactive: !root.hasParentListView
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        ScrollBar.vertical: ScrollBar { visible: !root.hasParentListView }

        // Pull-to-refresh: a drag beyond the top by 70 starts the sync.
        onDragEnded: if (contentY - originY < -70) archiveState.refresh()

        // A focused card hands its arrows and page keys on to the list.
        Keys.onPressed: (event) => { event.accepted = KeyScroll.scroll(list, event.key, event.modifiers) }

        // Shown while pulled, as on the latest page, and while the sync runs.
        PullRefreshIndicator {
            objectName: "archiveRefreshIndicator"
            flickable: list
            refreshing: archiveState.refreshing
        }

        Column {
            id: column
            x: root.grid.sidePadding
            width: root.grid.width

            Item { width: 1; height: 10 }

            // The tool row.
            Item {
                width: column.width
                height: Math.max(latestButton.implicitHeight, switcher.implicitHeight)
                visible: archiveState.showViewAllLatest || archiveState.showStyleSwitcher

                AppInk {
                    id: latestButton
                    objectName: "viewAllLatest"
                    visible: archiveState.showViewAllLatest
                    x: archiveState.spreadTools ? 15 : column.width - width - (archiveState.showStyleSwitcher ? switcher.width + 20 : 15)
                    anchors.verticalCenter: parent.verticalCenter
                    color: "transparent"
                    borderColor: ThemeProvider.palette.border
                    borderWidth: 1
                    borderRadius: 5
                    accessibleName: "View All Latest"
                    tapCallback: function() { archiveState.openLatest() }
                    VText {
                        text: "View All Latest"
                        styleKey: "p3"
                    }
                }

                Row {
                    id: switcher
                    objectName: "cardStyleSwitcher"
                    visible: archiveState.showStyleSwitcher
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    topPadding: 10
                    Repeater {
                        model: [
                            { icon: "view_stream", vertical: false, name: "Horizontal cards" },
                            { icon: "rectangle", vertical: true, name: "Vertical cards" }
                        ]
                        delegate: IconToolButton {
                            required property var modelData
                            objectName: modelData.vertical ? "styleVertical" : "styleHorizontal"
                            padding: 0
                            implicitWidth: 40
                            implicitHeight: 40
                            iconName: modelData.icon
                            tip: modelData.name
                            iconColor: archiveState.vertical === modelData.vertical ? ThemeProvider.palette.accent : "grey"
                            // One of two, checked as the bus reads it.
                            checkable: true
                            autoExclusive: true
                            checked: archiveState.vertical === modelData.vertical
                            Accessible.onToggleAction: archiveState.changeCardStyle(modelData.vertical)
                            onClicked: archiveState.changeCardStyle(modelData.vertical)
                        }
                    }
                }
            }

            Item { width: 1; height: archiveState.vertical ? 10 : 5 }

            // The site-switch button (home, hidden feature switch on).
            Item {
                visible: archiveState.showSiteSwitch
                width: column.width
                height: visible ? siteSwitch.height + (archiveState.vertical ? 15 : 20) : 0
                Rectangle {
                    x: siteSwitch.x + ThemeProvider.palette.cardShadow.offset.x
                    y: siteSwitch.y + ThemeProvider.palette.cardShadow.offset.y
                    width: siteSwitch.width
                    height: siteSwitch.height
                    radius: siteSwitch.borderRadius
                    color: ThemeProvider.palette.cardShadow.color
                }
                AppInk {
                    id: siteSwitch
                    objectName: "siteSwitchButton"
                    x: archiveState.vertical ? 15 : 0
                    width: parent.width - 2 * x
                    borderRadius: archiveState.vertical ? 10 : 0
                    paddingLeft: 16
                    paddingRight: 16
                    paddingTop: 8
                    paddingBottom: 8
                    accessibleName: "Change Blog, " + archiveState.siteTitle
                    tapCallback: function() { archiveState.openSiteSwitch() }
                    Item {
                        width: siteSwitch.width - 32
                        height: switchText.implicitHeight
                        Column {
                            id: switchText
                            x: 5
                            VText { text: "Change Blog"; styleKey: "p3" }
                            VText { objectName: "siteSwitchTitle"; text: archiveState.siteTitle; styleKey: "p" }
                        }
                        Text {
                            anchors.right: parent.right
                            anchors.rightMargin: 5
                            anchors.verticalCenter: parent.verticalCenter
                            text: "menu_open"
                            font.family: StaticWidget.iconFamily
                            Accessible.ignored: true
                            font.pixelSize: 20 * ThemeProvider.iconScale
                            color: ThemeProvider.palette.text
                        }
                    }
                }
            }

            // The cards of the page: the model changes its rows in place, so
            // a new page or read mark rebinds the cards instead of making them.
            Repeater {
                id: cards
                objectName: "archiveCards"
                model: archiveState.cards
                delegate: CardSlot {
                    id: slot
                    // An empty row a longer page left: kept hidden for reuse.
                    visible: view.valid
                    width: parent ? parent.width : 0
                    sourceComponent: archiveState.vertical ? verticalCard : horizontalCard
                    // The row reaches whichever card is loaded.
                    Binding { target: slot.item; property: "width"; value: slot.width }
                    Binding { target: slot.item; property: "post"; value: slot.post }
                    Binding { target: slot.item; property: "mediaContent"; value: slot.media }
                    Binding { target: slot.item; property: "view"; value: slot.view }
                }
            }

            // The page buttons.
            Item {
                visible: archiveState.showPageButtons
                width: column.width
                height: visible ? pageRow.implicitHeight + 20 : 0
                Flow {
                    id: pageRow
                    objectName: "pageButtons"
                    x: 20
                    width: parent.width - 40
                    Repeater {
                        model: archiveState.pages
                        delegate: PaginationButton {
                            required property int modelData
                            pageNumber: modelData
                            currentPage: archiveState.currentPage
                            maxPage: archiveState.maxPage
                            onPageTapped: (page) => {
                                scrollTop.restart()
                                archiveState.choosePage(page)
                            }
                        }
                    }
                }
            }

            SiteFooter {
                visible: archiveState.showFooter
                width: column.width
            }
        }
    }

    Component {
        id: horizontalCard
        ArticleCardHorizontal {
            pageKind: archiveState.pageKind
            readTarget: archiveState
        }
    }

    Component {
        id: verticalCard
        ArticleCardVertical {
            pageKind: archiveState.pageKind
            readTarget: archiveState
        }
    }
}
