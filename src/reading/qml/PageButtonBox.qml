import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Reading

// The look of one page button: 35 high in a margin of 5, framed in the
// accent colour and filled with it for the current page.
AbstractButton {
    id: root

    property int pageNumber: 1
    property int currentPage: 1
    readonly property bool isCurrent: Pagination.isCurrent(pageNumber, currentPage)

    padding: 5
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: Pagination.accessibleName(pageNumber, currentPage)
    Accessible.onPressAction: root.clicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    contentItem: Item {
        implicitWidth: children[0].implicitWidth + 20
        implicitHeight: 35
        VText {
            objectName: "pageButtonLabel"
            anchors.centerIn: parent
            // A tall line height puts its extra room below the glyphs: move
            // the label down by half of it, so the word sits in the middle.
            anchors.verticalCenterOffset: lineHeight > 1 ? height * (1 - 1 / lineHeight) / 2 : 0
            text: Pagination.label(root.pageNumber)
            styleKey: Pagination.styleKey(root.pageNumber)
            lineHeight: Pagination.lineHeight(root.pageNumber)
            align: Text.AlignHCenter
            color: root.isCurrent ? ThemeProvider.palette.onAccent : ThemeProvider.palette.text
        }
    }

    background: Rectangle {
        x: root.leftPadding
        y: root.topPadding
        width: root.availableWidth
        height: root.availableHeight
        radius: 5
        color: root.isCurrent ? ThemeProvider.palette.accent
             : root.hovered ? ThemeProvider.palette.hoverCard : ThemeProvider.palette.background
        border.width: root.visualFocus || root.activeFocus ? 2 : 1
        border.color: root.activeFocus ? ThemeProvider.palette.text : ThemeProvider.palette.accent
    }
}
