import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Reading

// "/category": the current site's categories with their post counts.
LoadingScaffold {
    id: page
    objectName: "pageCategoryList"

    readonly property PageCategoryListState pageState: categoryState
    // No card style: the grid narrows to 600 or 800 on middle-sized windows.
    readonly property var grid: XSize.grid(page.width, false)

    title: "ক্যাটাগরিসমূহ"

    PageCategoryListState {
        id: categoryState
        Component.onCompleted: categoryState.build()
    }

    // The keys scroll the page's list, as in the reader.
    Keys.onPressed: (event) => { event.accepted = KeyScroll.scroll(page.bodyItem, event.key, event.modifiers) }
    Component.onCompleted: ScrollKeys.focusPage(page)
    StackView.onActivated: ScrollKeys.focusPage(page)

    body: Component {
        Flickable {
            objectName: "categoryList"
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
                    hasController: false
                    textField.Accessible.name: "Filter"
                    onChanged: (text) => categoryState.filterEdited(text)
                }

                LoadingCenter {
                    objectName: "categoriesLoading"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: categoryState.isLoading
                }

                Repeater {
                    objectName: "categoryRows"
                    model: categoryState.isLoading ? [] : categoryState.categories
                    delegate: Item {
                        id: card
                        required property var modelData
                        required property int index
                        objectName: "categoryRow"
                        width: column.width
                        height: tile.implicitHeight
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: card.modelData.name + ", " + card.modelData.count
                        Accessible.onPressAction: categoryState.openCategory(card.index)
                        Keys.onReturnPressed: categoryState.openCategory(card.index)
                        Keys.onEnterPressed: categoryState.openCategory(card.index)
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
                            title: Component { VText { text: card.modelData.name; styleKey: "h4" } }
                            trailing: Component {
                                VText { text: String(card.modelData.count); styleKey: "p"; fontWeight: Font.Bold }
                            }
                            tapCallback: function() { categoryState.openCategory(card.index) }
                        }
                        FocusRing {}
                    }
                }
            }
        }
    }
}
