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

    isLoading: postTypeState.isLoading
    title: postTypeState.title
    actions: backAction
    onTitleTapped: postTypeState.tapTitle()
    body: Component {
        Item {
            ComponentArchive {
                anchors.fill: parent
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

    Component {
        id: backAction
        ArchivePageBack {}
    }
}
