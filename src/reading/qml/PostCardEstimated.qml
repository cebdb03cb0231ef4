import QtQuick
import Velisto.Shell
import Velisto.Reading

// The reading-time line (uiEstimated), empty where the site shows none. The
// time is selectable; a click without a drag reports tapped().
Item {
    id: root

    property var post
    // Made from the post unless a card hands it ready.
    property string label: PostViews.estimated(post, SettingsProvider.siteData)
    // A click on the text (not a drag) reports tapped().
    property bool tappable: false
    signal tapped()

    visible: label !== ""
    implicitWidth: label === "" ? 0 : line.implicitWidth
    implicitHeight: label === "" ? 0 : line.implicitHeight

    Row {
        id: line
        objectName: "estimatedLine"
        readonly property string textStr: root.label
        spacing: 5
        visible: root.label !== ""
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "timer"
            font.family: StaticWidget.iconFamily
            Accessible.ignored: true
            font.pixelSize: 14 * ThemeProvider.iconScale
            color: ThemeProvider.palette.text
        }
        VText {
            id: labelText
            objectName: "estimatedText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            styleKey: "p3"
            useSelectableText: true
        }
    }

    TapHandler {
        // Never null: a handler once given no parent stays off the text.
        parent: labelText.textItem ? labelText.textItem : labelText
        enabled: root.tappable
        gesturePolicy: TapHandler.DragThreshold
        onTapped: root.tapped()
    }
}
