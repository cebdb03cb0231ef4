import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Reading

// One page button: a page, the shuffled page (0) or a gap (-1), which opens
// the page-jump dialog with every page.
PageButtonBox {
    id: root
    objectName: "paginationButton"

    property int maxPage: 1
    // The tap callback's form: the chosen page.
    signal pageTapped(int page)

    // A page chosen from the keyboard gives the focus to its button once shown.
    onIsCurrentChanged: if (root.isCurrent) Pagination.claimFocus(root)
    Component.onCompleted: if (root.isCurrent) Pagination.claimFocus(root)

    onClicked: {
        Pagination.noteChosen(root)
        if (Pagination.isGap(root.pageNumber))
            jumpLoader.setSource(Qt.resolvedUrl("PageJumpDialog.qml"),
                                 { maxPage: root.maxPage, currentPage: root.currentPage })
        else root.pageTapped(root.pageNumber)
    }

    // Built only when the gap is tapped.
    Loader {
        id: jumpLoader
        onLoaded: (jumpLoader.item as PageJumpDialog).open()
    }
    Connections {
        target: jumpLoader.item as PageJumpDialog
        function onPageChosen(page) { root.pageTapped(page) }
        function onClosed() { jumpLoader.source = "" }
    }
}
