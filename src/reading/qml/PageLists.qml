import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Reading

// "/lists": every post of one post type of the current site, numbered.
LoadingScaffold {
    id: page
    objectName: "pageLists"

    readonly property PageListsState pageState: listsState
    // No card style: the grid narrows to 600 or 800 on middle-sized windows.
    readonly property var grid: XSize.grid(page.width, false)

    title: "তালিকাসমুহ"

    PageListsState {
        id: listsState
        Component.onCompleted: listsState.build()
    }

    // The keys scroll the page's list, as in the reader.
    Keys.onPressed: (event) => { event.accepted = KeyScroll.scroll(page.bodyItem, event.key, event.modifiers) }
    Component.onCompleted: ScrollKeys.focusPage(page)
    StackView.onActivated: ScrollKeys.focusPage(page)

    body: Component {
        // Rows are delegates of a list view: only those on screen are built,
        // so a type with thousands of posts opens at once.
        ListView {
            id: list
            objectName: "listsList"
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            topMargin: 10
            bottomMargin: 10
            spacing: 10
            model: listsState.rowModel

            header: Column {
                id: head
                x: page.grid.sidePadding
                width: page.grid.width
                spacing: 10
                bottomPadding: 10

                InputBox1 {
                    objectName: "filterBox"
                    width: head.width
                    label: "Filter"
                    hasController: false
                    textField.Accessible.name: "Filter"
                    onChanged: (text) => listsState.filterEdited(text)
                }

                // One chip per post type (none when the site has one), the
                // wrapping rows centred.
                Item {
                    width: head.width
                    height: chips.height
                    visible: listsState.chips.length > 0
                    Flow {
                        id: chips
                        objectName: "typeChips"
                        readonly property real oneLine: {
                            let sum = 0;
                            for (let i = 0; i < chipRepeater.count; ++i) {
                                const chip = chipRepeater.itemAt(i);
                                if (chip) sum += chip.implicitWidth + (i > 0 ? spacing : 0);
                            }
                            return sum;
                        }
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(parent.width, oneLine)
                        spacing: 5
                        Repeater {
                            id: chipRepeater
                            model: listsState.chips
                            delegate: ListChip {
                                required property var modelData
                                objectName: "typeChip_" + modelData.type
                                label: modelData.label
                                selected: modelData.selected
                                onActivated: listsState.selectPostType(modelData.type)
                            }
                        }
                    }
                }

                LoadingCenter {
                    objectName: "listsLoading"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: listsState.isLoading
                }
            }

            delegate: XTile {
                id: row
                required property string rowTitle
                required property string rowSubtitle
                required property var postId
                required property int index
                objectName: "listRow"
                x: page.grid.sidePadding
                width: page.grid.width
                titleText: row.rowTitle
                subtitle: Component {
                    VText { text: row.rowSubtitle; styleKey: "p2"; color: ThemeProvider.palette.link }
                }
                trailing: Component {
                    ShortLinkWithIcon { site: SettingsProvider.site; postId: row.postId }
                }
                tapCallback: function() { listsState.openRow(row.index) }
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: row.rowTitle
                Accessible.onPressAction: listsState.openRow(row.index)
                Keys.onReturnPressed: listsState.openRow(row.index)
                Keys.onEnterPressed: listsState.openRow(row.index)
                FocusRing {}
            }
        }
    }
}
