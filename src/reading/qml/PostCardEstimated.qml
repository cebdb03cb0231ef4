import QtQuick
import Velisto.Shell
import Velisto.Reading

// The reading-time line (uiEstimated), empty where the site shows none.
Item {
    id: root

    property var post
    // Made from the post unless a card hands it ready.
    property string label: PostViews.estimated(post, SettingsProvider.siteData)

    visible: label !== ""
    implicitWidth: label === "" ? 0 : line.implicitWidth
    implicitHeight: label === "" ? 0 : line.implicitHeight

    IconLabelWrap {
        id: line
        objectName: "estimatedLine"
        visible: root.label !== ""
        icon: "timer"
        textStr: root.label
    }
}
