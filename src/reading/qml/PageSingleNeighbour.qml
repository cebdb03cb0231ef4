import QtQuick
import Velisto.Shell
import Velisto.Reading

// The previous (arrow, title, thumbnail) or next (thumbnail, title, arrow)
// post link of the reader.
Item {
    id: root

    property bool next: false
    property string postTitle
    property url thumbnail
    signal activated()
    readonly property bool hasThumbnail: String(thumbnail) !== ""

    function activate() { root.activated() }

    activeFocusOnTab: visible
    Accessible.role: Accessible.Link
    Accessible.name: (root.next ? "Next" : "Previous") + (root.postTitle !== "" ? ": " + root.postTitle : "")
    Accessible.focusable: true
    Accessible.onPressAction: root.activate()
    Keys.onReturnPressed: root.activate()
    Keys.onEnterPressed: root.activate()
    Keys.onSpacePressed: root.activate()

    Rectangle {
        z: 2
        anchors.fill: tile
        radius: 12
        color: "transparent"
        visible: root.activeFocus
        border.width: 2
        border.color: ThemeProvider.palette.accent
    }

    implicitHeight: visible ? tile.implicitHeight : 0
    height: implicitHeight

    Component {
        id: arrow
        // Filled to the row's height by its loader, so the arrow sits centred.
        Item {
            implicitWidth: 24
            implicitHeight: 24
            Text {
                anchors.centerIn: parent
                text: root.next ? "arrow_forward" : "arrow_back"
                font.family: StaticWidget.iconFamily
                font.pixelSize: 24 * ThemeProvider.iconScale
                color: ThemeProvider.palette.text
            }
        }
    }
    Component {
        id: picture
        // A network picture from the image cache, cropped into the circle.
        PostBodyImage {
            objectName: "neighbourThumbnail"
            // The row lays its loaders out by their implicit size.
            implicitWidth: 40
            width: 40
            height: 40
            boxHeight: 40
            radius: 20
            placeholderHeight: 40
            errorSide: 40
            fillMode: Image.PreserveAspectCrop
            source: root.thumbnail
        }
    }

    XCardTile {
        id: tile
        x: 20
        width: parent.width - 40
        elevation: 1
        tapCallback: root.activate
        leading: root.next ? (root.hasThumbnail ? picture : null) : arrow
        trailing: root.next ? arrow : (root.hasThumbnail ? picture : null)
        title: Component {
            VText {
                id: titleView
                objectName: "neighbourTitle"
                text: root.postTitle
                styleKey: "p"
                maxLines: 1
                align: root.next ? Text.AlignLeft : Text.AlignRight
                useSelectableText: !root.next

                // A click on the selectable title opens the post as the
                // tile does; a drag selects.
                MouseArea {
                    id: titleMouse
                    objectName: "neighbourTitleTap"
                    z: 1
                    anchors.fill: parent
                    enabled: titleView.useSelectableText
                    cursorShape: Qt.IBeamCursor
                    property real pressX: 0
                    property real pressY: 0
                    property bool dragging: false
                    readonly property TextEdit edit: titleView.textItem as TextEdit
                    function positionAt(x, y) {
                        const p = mapToItem(edit, x, y)
                        return edit.positionAt(p.x, p.y)
                    }
                    onPressed: (mouse) => {
                        pressX = mouse.x
                        pressY = mouse.y
                        dragging = false
                    }
                    onPositionChanged: (mouse) => {
                        if (!dragging && Math.abs(mouse.x - pressX) < Qt.styleHints.startDragDistance
                            && Math.abs(mouse.y - pressY) < Qt.styleHints.startDragDistance) return
                        dragging = true
                        edit.select(positionAt(pressX, pressY), positionAt(mouse.x, mouse.y))
                    }
                    onClicked: {
                        if (dragging) return
                        edit.deselect()
                        root.activate()
                    }
                }
            }
        }
        subtitle: Component {
            VText {
                text: root.next ? "Next" : "Previous"
                styleKey: "p3"
                align: root.next ? Text.AlignLeft : Text.AlignRight
            }
        }
    }
}
