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

    // The page is announced by its title; the bar's title is drawn text only.
    title: authorState.title
    background: Rectangle { color: ThemeProvider.palette.background }

    PageSingleAuthorState {
        id: authorState
        routeIndex: page.routeIndex
    }

    // The keys scroll the page's list, as in the reader.
    Keys.onPressed: (event) => { event.accepted = KeyScroll.scroll(page.contentItem, event.key, event.modifiers) }
    Component.onCompleted: ScrollKeys.focusPage(page)
    StackView.onActivated: ScrollKeys.focusPage(page)

    // The shared Back control at the leading edge, as on every pushed page.
    header: AppBarView {
        barData: Util.defaultAppBar(ThemeProvider.palette, authorState.title)
        showBack: page.StackView.index > 0
    }

    ComponentArchive {
        anchors.fill: parent
        visible: authorState.hasArchive
        archive: authorState.archive
        onPageChange: (page) => authorState.choosePage(page)
        onReadChanged: authorState.onReadChanged()
    }
}
