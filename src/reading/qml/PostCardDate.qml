import QtQuick
import Velisto.Shell
import Velisto.Reading

// The date line (uiDate): an icon and the selectable date. A click without
// a drag reports tapped(), so it opens what the card around it opens; a
// drag selects.
Item {
    id: root

    property var post
    property string textStr: PostViews.date(post)
    // A click on the text (not a drag) reports tapped().
    property bool tappable: false
    signal tapped()

    objectName: "dateLine"
    implicitWidth: line.implicitWidth
    implicitHeight: line.implicitHeight

    Row {
        id: line
        spacing: 5
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "date_range"
            font.family: StaticWidget.iconFamily
            Accessible.ignored: true
            font.pixelSize: 14 * ThemeProvider.iconScale
            color: ThemeProvider.palette.text
        }
        VText {
            id: label
            objectName: "dateText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.textStr
            styleKey: "p3"
            useSelectableText: true
        }
    }

    // On the text item itself: it sees the press before the text takes it
    // for a selection.
    TapHandler {
        // Never null: a handler once given no parent stays off the text.
        parent: label.textItem ? label.textItem : label
        enabled: root.tappable
        gesturePolicy: TapHandler.DragThreshold
        onTapped: root.tapped()
    }
}
