import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Reading

// "/lists": every post of one post type of the current site, numbered.
LoadingScaffold {
    id: page
    objectName: "pageLists"

    readonly property PageListsState pageState: listsState
    readonly property var grid: XSize.grid(page.width, true)

    title: "তালিকাসমুহ"

    PageListsState {
        id: listsState
        Component.onCompleted: listsState.build()
    }

    body: Component {
        Flickable {
            objectName: "listsList"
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
                spacing: 10

                InputBox1 {
                    objectName: "filterBox"
                    width: column.width
                    label: "Filter"
                    textField.Accessible.name: "Filter"
                    onChanged: (text) => listsState.filterEdited(text)
                }

                // One chip per post type (none when the site has one).
                Flow {
                    objectName: "typeChips"
                    width: column.width
                    spacing: 5
                    visible: listsState.chips.length > 0
                    Repeater {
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

                LoadingCenter {
                    objectName: "listsLoading"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: listsState.isLoading
                }

                Repeater {
                    objectName: "listRows"
                    model: listsState.isLoading ? [] : listsState.rows
                    delegate: XTile {
                        id: row
                        required property var modelData
                        required property int index
                        objectName: "listRow"
                        width: column.width
                        titleText: row.modelData.title
                        subtitle: Component {
                            VText { text: row.modelData.subtitle; styleKey: "p2"; color: ThemeProvider.palette.link }
                        }
                        trailing: Component {
                            ShortLinkWithIcon { site: SettingsProvider.site; postId: row.modelData.id }
                        }
                        tapCallback: function() { listsState.openRow(row.index) }
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: row.modelData.title
                        Accessible.onPressAction: listsState.openRow(row.index)
                        Keys.onReturnPressed: listsState.openRow(row.index)
                        Keys.onEnterPressed: listsState.openRow(row.index)
                        Keys.onSpacePressed: listsState.openRow(row.index)
                        FocusRing {}
                    }
                }
            }
        }
    }
}
