import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Reading

// "/author": the current site's authors, 40 a page, with page buttons.
LoadingScaffold {
    id: page
    objectName: "pageAuthorList"

    readonly property PageAuthorListState pageState: authorState
    readonly property var grid: XSize.grid(page.width, true)

    title: "লেখকগণ"

    PageAuthorListState {
        id: authorState
        Component.onCompleted: authorState.build()
    }

    body: Component {
        Flickable {
            objectName: "authorList"
            contentWidth: width
            contentHeight: column.implicitHeight + 20
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: column
                x: page.grid.sidePadding
                y: 10
                width: page.grid.width
                spacing: 8

                InputBox1 {
                    objectName: "filterBox"
                    width: column.width
                    label: "Filter"
                    text: authorState.boxText
                    textField.Accessible.name: "Filter"
                    onChanged: (text) => authorState.filterEdited(text)
                }

                EmptySearchResultWidget {
                    objectName: "noAuthor"
                    width: column.width
                    visible: authorState.showEmpty
                    message: "No Author Found"
                }

                LoadingCenter {
                    objectName: "authorsLoading"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: authorState.isLoading
                }

                Repeater {
                    objectName: "authorRows"
                    model: authorState.isLoading ? [] : authorState.authors
                    delegate: Item {
                        id: card
                        required property var modelData
                        required property int index
                        objectName: "authorRow"
                        width: column.width
                        height: tile.implicitHeight
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: card.modelData.displayName
                        Accessible.onPressAction: authorState.openAuthor(card.index)
                        Keys.onReturnPressed: authorState.openAuthor(card.index)
                        Keys.onEnterPressed: authorState.openAuthor(card.index)
                        Keys.onSpacePressed: authorState.openAuthor(card.index)
                        Rectangle {
                            x: 1; y: 2
                            width: parent.width; height: parent.height
                            radius: 5
                            color: ThemeProvider.palette.shadow2
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: 5
                            color: ThemeProvider.palette.background
                        }
                        XTile {
                            id: tile
                            anchors.fill: parent
                            leading: Component { LeadingCenteredIcon { icon: "person" } }
                            title: Component { VText { text: card.modelData.displayName; styleKey: "p"; maxLines: 1 } }
                            tapCallback: function() { authorState.openAuthor(card.index) }
                        }
                        FocusRing {}
                    }
                }

                BasicPagination {
                    objectName: "authorPages"
                    width: column.width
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
