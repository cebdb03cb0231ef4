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

    onClicked: {
        if (Pagination.isGap(root.pageNumber)) jumpLoader.active = true
        else root.pageTapped(root.pageNumber)
    }

    // Built only when the gap is tapped.
    Loader {
        id: jumpLoader
        active: false
        sourceComponent: PageJumpDialog {
            maxPage: root.maxPage
            currentPage: root.currentPage
            onPageChosen: (page) => root.pageTapped(page)
            onClosed: jumpLoader.active = false
            Component.onCompleted: open()
        }
    }
}
