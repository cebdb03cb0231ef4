import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Reading

// The posts of one author, page by page; the shown page stays while the
// next one loads.
Page {
    id: page
    objectName: "pageSingleAuthor"

    property int routeIndex: StackView.index
    readonly property PageSingleAuthorState pageState: authorState

    background: Rectangle { color: ThemeProvider.palette.background }

    PageSingleAuthorState {
        id: authorState
        routeIndex: page.routeIndex
    }

    header: AppBarView {
        barData: Util.defaultAppBar(ThemeProvider.palette, authorState.title)
        actions: Component { ArchivePageBack {} }
    }

    ComponentArchive {
        anchors.fill: parent
        visible: authorState.hasArchive
        archive: authorState.archive
        onPageChange: (page) => authorState.choosePage(page)
        onReadChanged: authorState.onReadChanged()
    }
}
