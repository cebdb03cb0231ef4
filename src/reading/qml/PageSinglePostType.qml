import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Reading

// All posts of one post type of the current site, page by page.
LoadingScaffold {
    id: page
    objectName: "pageSinglePostType"

    property int routeIndex: StackView.index
    readonly property PageSinglePostTypeState pageState: postTypeState

    // The busy state covers the list instead of replacing it, so a page
    // change does not rebuild the whole list.
    isLoading: false
    title: postTypeState.title
    titleFocusable: true
    onTitleTapped: postTypeState.tapTitle()
    // The keys scroll the page's list, as in the reader.
    Keys.onPressed: (event) => { event.accepted = KeyScroll.scroll(page.bodyItem, event.key, event.modifiers) }
    Component.onCompleted: ScrollKeys.focusPage(page)
    StackView.onActivated: ScrollKeys.focusPage(page)

    body: Component {
        Item {
            BusyIndicator {
                objectName: "postTypeLoading"
                anchors.centerIn: parent
                visible: postTypeState.showBusy
                running: visible
                z: 2
            }
            ComponentArchive {
                anchors.fill: parent
                opacity: postTypeState.showBusy ? 0.4 : 1
                visible: postTypeState.hasArchive
                archive: postTypeState.archive
                onPageChange: (page) => postTypeState.choosePage(page)
                onReadChanged: postTypeState.onReadChanged()
            }
        }
    }

    PageSinglePostTypeState {
        id: postTypeState
        routeIndex: page.routeIndex
    }
}
