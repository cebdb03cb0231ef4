import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Reading

// One stack of the latest posts page: a single card, or the newest card with
// the edges of the hidden ones until it is opened, then all of its cards.
Column {
    id: root
    objectName: "latestStack_" + root.modelData.index

    required property var modelData
    required property PageLatestState pageState
    // Read from the open map, not the row: opening a stack leaves the
    // stacks' model, and so every card, as it is.
    readonly property bool open: root.pageState.openStacks[String(root.modelData.index)] === true
    readonly property var posts: root.modelData.posts

    spacing: 0

    // "Show Less" while open.
    Item {
        visible: root.open && root.modelData.count > 1
        width: root.width
        height: visible ? showLess.implicitHeight + 10 : 0
        AbstractButton {
            id: showLess
            objectName: "showLess"
            anchors.right: parent.right
            activeFocusOnTab: true
            implicitWidth: implicitContentWidth + 24
            implicitHeight: implicitContentHeight + 10
            Accessible.role: Accessible.Button
            Accessible.name: "Show Less"
            Accessible.onPressAction: root.pageState.setOpen(root.modelData.index, false)
            Keys.onReturnPressed: root.pageState.setOpen(root.modelData.index, false)
            Keys.onEnterPressed: root.pageState.setOpen(root.modelData.index, false)
            onClicked: root.pageState.setOpen(root.modelData.index, false)
            background: Rectangle {
                radius: height / 2
                color: root.modelData.chipColor
                border.width: showLess.activeFocus ? 2 : 1
                border.color: showLess.activeFocus ? ThemeProvider.palette.text : ThemeProvider.palette.border
            }
            contentItem: Item {
                implicitWidth: children[0].implicitWidth
                implicitHeight: children[0].implicitHeight
                VText {
                    anchors.centerIn: parent
                    text: "Show Less"
                    styleKey: "p2"
                }
            }
        }
    }

    // The newest card: while a stack of several is closed, a tap opens the stack.
    ArticleCardHorizontal {
        objectName: "stackFirstCard"
        width: root.width
        post: root.posts[0]
        mediaContent: root.pageState.mediaContentOf(root.posts[0])
        pageKind: "ArchivePage.latest"
        showSiteBadge: true
        isStickedToEdge: true
        marginBottom: 0
        readTarget: root.pageState
        tapCallback: root.modelData.count > 1 && !root.open ? function() { root.pageState.setOpen(root.modelData.index, true) } : null
    }

    // The edges of the hidden cards, narrowing step by step.
    Repeater {
        model: root.open ? 0 : root.modelData.bars
        delegate: Item {
            id: bar
            required property int index
            readonly property real inset: (bar.index + 1) * 6
            objectName: "stackBar"
            width: root.width
            height: 6
            Rectangle {
                x: bar.inset
                width: parent.width - 2 * bar.inset
                height: parent.height
                color: root.modelData.barColor
            }
            Rectangle { x: bar.inset; width: 1; height: parent.height; color: ThemeProvider.palette.border }
            Rectangle { x: parent.width - bar.inset - 1; width: 1; height: parent.height; color: ThemeProvider.palette.border }
            Rectangle { x: bar.inset; y: parent.height - 1; width: parent.width - 2 * bar.inset; height: 1; color: ThemeProvider.palette.border }
        }
    }

    Item { width: 1; height: 15 }

    // The other cards; built only while open or animating.
    ExpandedSection {
        id: section
        width: root.width
        expand: root.open
        Loader {
            width: section.width
            active: root.modelData.count > 1 && (root.open || section.running)
            sourceComponent: Column {
                Repeater {
                    model: root.posts.length - 1
                    delegate: ArticleCardHorizontal {
                        required property int index
                        objectName: "stackCard"
                        width: section.width
                        post: root.posts[index + 1]
                        mediaContent: root.pageState.mediaContentOf(root.posts[index + 1])
                        pageKind: "ArchivePage.latest"
                        showSiteBadge: true
                        isStickedToEdge: true
                        marginBottom: 15
                        readTarget: root.pageState
                    }
                }
            }
        }
    }
}
