import QtQuick
import Velisto.Shell
import Velisto.Reading

// The date line (uiDate). The date is selectable; a click without a drag
// runs tapCallback, so it opens what the card around it opens.
IconLabelWrap {
    id: root

    property var post
    property var tapCallback: null

    objectName: "dateLine"
    icon: "date_range"
    textStr: PostViews.date(post)
    text: Component {
        VText {
            id: dateLabel
            objectName: "dateText"
            text: root.textStr
            styleKey: "p3"
            color: root.shownColor
            useSelectableText: true
            TapHandler {
                // On the text item itself: it sees the press before the
                // text takes it for a selection.
                parent: dateLabel.textItem
                enabled: typeof root.tapCallback === "function"
                gesturePolicy: TapHandler.DragThreshold
                onTapped: root.tapCallback()
            }
        }
    }
}
