pragma ComponentBehavior: Bound
import QtQuick
import Velisto.Shell
import Velisto.Reading

// The rendered article body (uiPostContent) as a column of blocks. A page
// with its own list view can use bodyModel and PostBodyBlock directly.
Column {
    id: root

    property var post
    property string highlightText: ""
    property int routeIndex: -1
    // False: link taps do nothing (the pickers' previews).
    property bool linksEnabled: true
    readonly property PostContentModel bodyModel: contentModel

    PostContentModel {
        id: contentModel
        post: root.post
        highlightText: root.highlightText
        routeIndex: root.routeIndex
        linksEnabled: root.linksEnabled
    }

    Repeater {
        model: contentModel
        delegate: PostBodyBlock {
            width: root.width
            bodyModel: contentModel
        }
    }
}
