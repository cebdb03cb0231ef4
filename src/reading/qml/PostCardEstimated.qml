import QtQuick
import Velisto.Shell
import Velisto.Reading

// The reading-time line (uiEstimated), empty where the site shows none.
Item {
    id: root

    property var post
    // Made from the post unless a card hands it ready.
    property string label: PostViews.estimated(post, SettingsProvider.siteData)
    property var tapCallback: null

    visible: label !== ""
    implicitWidth: label === "" ? 0 : line.implicitWidth
    implicitHeight: label === "" ? 0 : line.implicitHeight

    IconLabelWrap {
        id: line
        objectName: "estimatedLine"
        visible: root.label !== ""
        icon: "timer"
        textStr: root.label
        // Selectable; a click without a drag opens what the card opens.
        text: Component {
            VText {
                id: estimatedLabel
                text: root.label
                styleKey: "p3"
                color: line.shownColor
                useSelectableText: true
                TapHandler {
                    // On the text item itself: it sees the press before the
                    // text takes it for a selection.
                    parent: estimatedLabel.textItem
                    enabled: typeof root.tapCallback === "function"
                    gesturePolicy: TapHandler.DragThreshold
                    onTapped: root.tapCallback()
                }
            }
        }
    }
}
