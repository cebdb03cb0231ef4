import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Reading

// "/author": the current site's authors, 40 a page, with page buttons.
LoadingScaffold {
    id: page
    objectName: "pageAuthorList"

    readonly property PageAuthorListState pageState: authorState
    // No card style: the grid narrows to 600 or 800 on middle-sized windows.
    readonly property var grid: XSize.grid(page.width, false)

    title: "লেখকগণ"

    PageAuthorListState {
        id: authorState
        Component.onCompleted: authorState.build()
    }

    // One style for every row, resolved once instead of once per row.
    readonly property var rowStyle: {
        void ThemeProvider.appZoomRatio;
        return ThemeProvider.textStyle("p", undefined, "", NaN, 0, 0);
    }

    // The keys scroll the page's list, as in the reader.
    Keys.onPressed: (event) => { event.accepted = KeyScroll.scroll(page.bodyItem, event.key, event.modifiers) }
    Component.onCompleted: ScrollKeys.focusPage(page)
    StackView.onActivated: ScrollKeys.focusPage(page)

    body: Component {
        // Rows are delegates of a list view: only those on screen are built.
        ListView {
            id: list
            objectName: "authorList"
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            topMargin: 10
            bottomMargin: 10
            spacing: 8
            model: authorState.authorModel

            header: Column {
                id: head
                x: page.grid.sidePadding
                width: page.grid.width
                spacing: 8
                bottomPadding: 8

                InputBox1 {
                    objectName: "filterBox"
                    width: head.width
                    label: "Filter"
                    text: authorState.boxText
                    textField.Accessible.name: "Filter"
                    onChanged: (text) => authorState.filterEdited(text)
                }

                EmptySearchResultWidget {
                    objectName: "noAuthor"
                    width: head.width
                    visible: authorState.showEmpty
                    message: "No Author Found"
                }

                LoadingCenter {
                    objectName: "authorsLoading"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: authorState.isLoading
                }
            }

            delegate: Item {
                id: card
                required property string displayName
                required property int index
                objectName: "authorRow"
                x: page.grid.sidePadding
                width: page.grid.width
                height: 48
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: card.displayName
                Accessible.onPressAction: authorState.openAuthor(card.index)
                Keys.onReturnPressed: authorState.openAuthor(card.index)
                Keys.onEnterPressed: authorState.openAuthor(card.index)
                Rectangle {
                    x: 1; y: 2
                    width: parent.width; height: parent.height
                    radius: 5
                    color: ThemeProvider.palette.shadow2
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 5
                    color: mouse.containsMouse || mouse.pressed ? ThemeProvider.palette.hoverCard
                                                                : ThemeProvider.palette.background
                }
                MouseArea {
                    id: mouse
                    objectName: "tileArea"
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: authorState.openAuthor(card.index)
                }
                Text {
                    id: icon
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: "person"
                    font.family: StaticWidget.iconFamily
                    Accessible.ignored: true
                    font.pixelSize: 24 * ThemeProvider.iconScale
                    color: ThemeProvider.palette.text
                }
                Text {
                    anchors.left: icon.right
                    anchors.leftMargin: 16
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.displayName
                    textFormat: Text.PlainText
                    color: page.rowStyle.color
                    font.family: page.rowStyle.family
                    font.pixelSize: page.rowStyle.pixelSize
                    font.weight: page.rowStyle.weight
                    lineHeight: page.rowStyle.lineHeight
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                FocusRing {}
            }

            footer: Item {
                x: page.grid.sidePadding
                width: page.grid.width
                height: pages.height + 8
                BasicPagination {
                    id: pages
                    objectName: "authorPages"
                    y: 8
                    width: parent.width
                    visible: authorState.showPageButtons
                    height: visible ? implicitHeight : 0
                    pageCount: authorState.showPageButtons ? authorState.totalPages : 0
                    currentPage: authorState.page
                    onPageTapped: (page) => authorState.choosePage(page)
                }
            }
        }
    }
}
