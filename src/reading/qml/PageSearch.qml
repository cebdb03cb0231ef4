import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Reading

// The search page: box, site chips, status line, one page of results and
// its page buttons. Everything it decides lives in PageSearchState.
LoadingScaffold {
    id: page
    objectName: "pageSearch"

    readonly property PageSearchState pageState: searchState
    // No card style: the grid narrows to 600 or 800 on middle-sized windows.
    readonly property var grid: XSize.grid(page.width, false)

    title: searchState.title
    actions: Component { BtnSettings { Accessible.name: "Settings" } }

    PageSearchState {
        id: searchState
        Component.onCompleted: searchState.start()
    }

    // Up, Down and the page keys scroll the results, in the box too (it
    // keeps Home, End and the side arrows for its caret).
    Keys.onPressed: (event) => { event.accepted = KeyScroll.scroll(page.bodyItem, event.key, event.modifiers) }
    StackView.onActivated: ScrollKeys.focusPage(page)

    body: Component {
        Flickable {
            id: list
            objectName: "searchList"
            contentWidth: width
            contentHeight: column.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}
            // The page opens with the caret in the box.
            Component.onCompleted: box.textField.forceActiveFocus()

            ScrollTopAnimation {
                id: scrollTop
                flickable: list
            }
            Connections {
                target: searchState
                function onScrollTopRequested() { scrollTop.restart() }
            }

            Column {
                id: column
                x: page.grid.sidePadding
                y: 10
                width: page.grid.width
                spacing: 10

                // The box and its search button.
                Row {
                    width: column.width
                    spacing: 8
                    InputBox1 {
                        id: box
                        objectName: "searchBox"
                        width: parent.width - searchButton.width - parent.spacing
                        label: "Search"
                        text: searchState.query
                        textField.Accessible.name: "Search"
                        // Enter searches and the caret stays for the next words.
                        keepsFocusOnSubmit: true
                        onChanged: (text) => searchState.textEdited(text)
                        onSubmitted: searchState.submit()
                    }
                    ToolButton {
                        id: searchButton
                        objectName: "searchButton"
                        anchors.bottom: box.bottom
                        width: box.textField.height
                        height: width
                        padding: 0
                        Accessible.name: "Search"
                        // The glyph is drawn whole: the button's own label
                        // elides the ligature's letters to "...".
                        contentItem: Text {
                            objectName: "searchIcon"
                            Accessible.ignored: true
                            text: "search"
                            font.family: StaticWidget.iconFamily
                            font.pixelSize: 24 * ThemeProvider.iconScale
                            color: ThemeProvider.palette.onAccent
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            radius: 5
                            color: ThemeProvider.palette.accent
                            border.width: searchButton.activeFocus ? 2 : 0
                            border.color: ThemeProvider.palette.text
                        }
                        onClicked: {
                            box.textField.focus = false
                            searchState.submit()
                        }
                    }
                }

                // One chip per site on the device.
                Flow {
                    objectName: "siteChips"
                    width: column.width
                    spacing: 5
                    layoutDirection: Qt.LeftToRight
                    leftPadding: Math.max(0, (width - chipsWidth) / 2)
                    property real chipsWidth: {
                        let w = 0
                        for (let i = 0; i < chipRepeater.count; ++i) {
                            const item = chipRepeater.itemAt(i)
                            if (item) w += item.width + (i > 0 ? spacing : 0)
                        }
                        return Math.min(w, width)
                    }
                    Repeater {
                        id: chipRepeater
                        model: searchState.siteChips
                        delegate: AbstractButton {
                            id: chip
                            required property var modelData
                            objectName: "siteChip_" + chip.modelData.key
                            activeFocusOnTab: true
                            // Checked as the bus reads it, one of the group: a tap
                            // on the chosen one leaves it chosen.
                            checkable: true
                            autoExclusive: true
                            checked: chip.modelData.selected
                            implicitWidth: implicitContentWidth + 24
                            implicitHeight: implicitContentHeight + 12
                            Accessible.role: Accessible.Button
                            Accessible.name: chip.modelData.label
                            Accessible.onPressAction: searchState.selectSite(chip.modelData.key)
                            Accessible.onToggleAction: searchState.selectSite(chip.modelData.key)
                            Keys.onReturnPressed: searchState.selectSite(chip.modelData.key)
                            Keys.onEnterPressed: searchState.selectSite(chip.modelData.key)
                            onClicked: searchState.selectSite(chip.modelData.key)
                            background: Rectangle {
                                radius: height / 2
                                color: chip.modelData.selected ? ThemeProvider.palette.accent : ThemeProvider.palette.background
                                border.width: chip.activeFocus ? 2 : 1
                                border.color: chip.activeFocus ? ThemeProvider.palette.text : ThemeProvider.palette.border
                            }
                            contentItem: Item {
                                implicitWidth: children[0].implicitWidth
                                implicitHeight: children[0].implicitHeight
                                VText {
                                    anchors.centerIn: parent
                                    text: chip.modelData.label
                                    styleKey: "p2"
                                    color: chip.modelData.selected ? ThemeProvider.palette.onAccent : ThemeProvider.palette.text
                                }
                            }
                        }
                    }
                }

                // The status line, or the spinner while a search runs.
                Item {
                    objectName: "statusPlace"
                    width: column.width
                    Accessible.role: Accessible.StaticText
                    Accessible.name: searchState.isSearching ? "Searching" : searchState.statusText
                    height: searchState.isSearching ? spinner.implicitHeight : statusLine.implicitHeight
                    LoadingCenter {
                        id: spinner
                        objectName: "searchSpinner"
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: searchState.isSearching
                    }
                    VText {
                        id: statusLine
                        objectName: "statusLine"
                        Accessible.ignored: true
                        width: parent.width
                        visible: !searchState.isSearching
                        text: searchState.statusText
                        styleKey: "p"
                        fontWeight: Font.Bold
                    }
                    SpokenNoteItem {
                        anchors.fill: parent
                        text: searchState.statusNote.text
                        showing: searchState.statusNote.showing
                    }
                }

                // The cards of the shown page.
                // The cards change in place: typing does not rebuild them, and
                // their highlighted titles come ready from the state.
                Repeater {
                    id: cards
                    objectName: "resultCards"
                    model: searchState.cards
                    delegate: Item {
                        id: cardRow
                        required property articleCardView view
                        required property var post
                        required property var media
                        required property int index
                        // An empty row a longer page left: kept hidden for reuse.
                        visible: view.valid
                        width: column.width
                        height: visible ? resultCard.implicitHeight : 0
                        ArticleCardHorizontal {
                            id: resultCard
                            width: cardRow.width
                            post: cardRow.post
                            mediaContent: cardRow.media
                            view: cardRow.view
                            pageKind: "ArchivePage.search"
                            highlightText: searchState.lastQuery
                            showSiteBadge: true
                            isStickedToEdge: false
                            readTarget: searchState
                        }
                    }
                }

                // The page buttons (9 matches or more).
                Flow {
                    objectName: "pageButtons"
                    visible: searchState.showPageButtons
                    width: column.width
                    height: visible ? implicitHeight : 0
                    Repeater {
                        model: searchState.pages
                        delegate: PaginationButton {
                            required property int modelData
                            pageNumber: modelData
                            currentPage: searchState.currentPage
                            maxPage: searchState.maxPage
                            onPageTapped: (page) => searchState.choosePage(page)
                        }
                    }
                }
            }
        }
    }
}
