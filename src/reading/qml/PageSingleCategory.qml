import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Reading

// The posts of one category, page by page.
Page {
    id: page
    objectName: "pageSingleCategory"

    property int routeIndex: StackView.index
    readonly property PageSingleCategoryState pageState: categoryState

    // The page is announced by its title; the bar's title is drawn text only.
    title: categoryState.title
    background: Rectangle { color: ThemeProvider.palette.background }

    PageSingleCategoryState {
        id: categoryState
        routeIndex: page.routeIndex
    }

    // The keys scroll the page's list, as in the reader.
    Keys.onPressed: (event) => { event.accepted = KeyScroll.scroll(page.contentItem, event.key, event.modifiers) }
    Component.onCompleted: ScrollKeys.focusPage(page)
    StackView.onActivated: ScrollKeys.focusPage(page)

    // The shared Back control at the leading edge, as on every pushed page.
    header: AppBarView {
        barData: Util.defaultAppBar(ThemeProvider.palette, categoryState.title)
        showBack: page.StackView.index > 0
    }

    BusyIndicator {
        objectName: "categoryLoading"
        anchors.centerIn: parent
        visible: categoryState.isLoading
        running: visible
    }

    ComponentArchive {
        anchors.fill: parent
        visible: !categoryState.isLoading && categoryState.hasArchive
        archive: categoryState.archive
        onPageChange: (page) => categoryState.choosePage(page)
        onReadChanged: categoryState.onReadChanged()
    }
}
