import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velisto.Shell
import Velisto.Reading

// One folder's posts ("/single-folder"). Its rules live in PageFolderSingleState.
LoadingScaffold {
    id: page
    objectName: "pageFolderSingle"

    property int routeIndex: StackView.index
    readonly property PageFolderSingleState pageState: folderState

    title: folderState.title
    isLoading: folderState.showEmpty && folderState.isLoading
    actions: folderState.showEmpty ? null : settingsAction

    PageFolderSingleState {
        id: folderState
        routeIndex: page.routeIndex
    }

    Component {
        id: settingsAction
        BtnSettings { Accessible.name: "Settings" }
    }

    body: Component {
        Item {
            VText {
                objectName: "emptyFolderText"
                anchors.centerIn: parent
                visible: folderState.showEmpty
                text: "No items in this folder"
                styleKey: "p"
            }

            VText {
                objectName: "folderLoadError"
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 400)
                visible: folderState.loadError !== ""
                text: folderState.loadError
                styleKey: "p"
                align: Text.AlignHCenter
            }

            ListView {
                id: list
                objectName: "folderItems"
                readonly property var size: XSize.grid(parent.width, false)
                visible: !folderState.showEmpty
                anchors.fill: parent
                anchors.leftMargin: size.sidePadding
                anchors.rightMargin: size.sidePadding
                clip: true
                focus: true
                keyNavigationEnabled: false
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                model: folderState.items
                // The scroll keys move the list wherever the focus is in it.
                Keys.onPressed: event => {
                    const y = SharedViews.scrollTarget(event.key, event.modifiers, list.contentY, list.originY,
                                                       list.contentHeight, list.height);
                    if (isNaN(y))
                        return;
                    list.contentY = y;
                    event.accepted = true;
                }

                delegate: BookmarkTap {
                    id: row
                    required property int index
                    required property string postTitle
                    required property string subtitle
                    required property url thumbnail
                    required property bool hasThumbnail
                    objectName: "folderItemRow"
                    width: list.width
                    radius: 0
                    leftPadding: 20
                    rightPadding: 20
                    topPadding: 5
                    bottomPadding: 5
                    accessibleName: row.postTitle
                    onClicked: folderState.open(row.index)

                    contentItem: RowLayout {
                        spacing: 16
                        Item {
                            implicitWidth: 60
                            implicitHeight: 40
                            Layout.alignment: Qt.AlignVCenter
                            clip: true
                            PostBodyImage {
                                objectName: "itemThumbnail"
                                anchors.fill: parent
                                visible: row.hasThumbnail
                                source: row.thumbnail
                                boxHeight: 40
                                placeholderHeight: 40
                                errorSide: 40
                                fillMode: Image.PreserveAspectCrop
                                radius: 5
                                cornerColor: (row.background as Rectangle).color
                            }
                            PlaceHolderImage {
                                anchors.fill: parent
                                visible: !row.hasThumbnail
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignVCenter
                            spacing: 2
                            VText {
                                objectName: "itemTitle"
                                Layout.fillWidth: true
                                text: row.postTitle
                                styleKey: "p"
                                fontWeight: Font.Medium
                            }
                            VText {
                                Layout.fillWidth: true
                                visible: row.subtitle !== ""
                                text: row.subtitle
                                styleKey: "p3"
                                color: Qt.rgba(ThemeProvider.palette.text.r, ThemeProvider.palette.text.g,
                                               ThemeProvider.palette.text.b, 125 / 255)
                            }
                        }
                        FolderMenuButton {
                            objectName: "itemMenuButton"
                            visible: folderState.showItemMenu
                            accessibleName: "Item menu of " + row.postTitle
                            entries: [{ value: "delete", label: "Delete", icon: "delete" }]
                            onSelected: value => {
                                if (value === "delete")
                                    folderState.remove(row.index);
                            }
                        }
                    }
                }
            }
        }
    }
}
