import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Reading

// Every page from 1 to the last as buttons in a scrolling grid; the grid
// makes only the buttons in view, so thousands of pages open at once.
AppPopup {
    id: root
    objectName: "pageJumpDialog"

    property int maxPage: 1
    property int currentPage: 1
    signal pageChosen(int page)

    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    preferredWidth: parent ? Math.min(parent.width - 40, 520) : 300
    preferredHeight: parent ? Math.min(parent.height - 80, grid.contentHeight + 2 * padding + 2) : 300
    initialFocusItem: grid
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0

    background: Rectangle {
        color: ThemeProvider.palette.background
        radius: 5
    }

    TextMetrics {
        id: widest
        font.family: ThemeProvider.textStyle("p", undefined, "", NaN, 0, 0).family
        font.pixelSize: ThemeProvider.textStyle("p", undefined, "", NaN, 0, 0).pixelSize
        text: String(root.maxPage)
    }

    GridView {
        id: grid
        objectName: "pageJumpGrid"
        anchors.fill: parent
        clip: true
        model: root.maxPage
        cellWidth: Math.ceil(widest.advanceWidth) + 30 + 10
        cellHeight: 45
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: true
        activeFocusOnTab: true
        focus: true
        currentIndex: Math.max(0, root.currentPage - 1)
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: "Pages"

        delegate: PageButtonBox {
            required property int index
            objectName: "pageJumpButton"
            width: (GridView.view as GridView).cellWidth
            pageNumber: index + 1
            currentPage: root.currentPage
            focus: GridView.isCurrentItem
            onClicked: {
                root.pageChosen(pageNumber)
                root.close()
            }
        }
    }

    onOpened: grid.positionViewAtIndex(Math.max(0, root.currentPage - 1), GridView.Center)
}
