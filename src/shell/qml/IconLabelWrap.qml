import QtQuick
import Velisto.Shell

// A turned icon and a label, centred; when the width cannot hold both on one
// line the label moves to a line of its own, centred too. The label is the
// `text` view when given, else textStr as small selectable text.
Item {
    id: root

    property string icon
    property var col: undefined
    property real iconRotateAngle: 0 // radians
    property real spacing: 5
    property Component text: null
    property string textStr
    readonly property color shownColor: col === undefined ? ThemeProvider.palette.text : col
    readonly property real runWidth: iconItem.implicitWidth + spacing + labelItem.implicitWidth
    // With no width of its own the wrap is as wide as one run.
    readonly property bool oneRun: width <= 0 || width >= runWidth

    implicitWidth: runWidth
    implicitHeight: oneRun ? Math.max(iconItem.implicitHeight, labelItem.implicitHeight)
                           : iconItem.implicitHeight + labelItem.height

    Text {
        Accessible.ignored: true
        id: iconItem
        objectName: "iconLabelWrapIcon"
        x: root.oneRun ? Math.max(0, (root.width - root.runWidth) / 2) : (root.width - width) / 2
        y: root.oneRun ? (root.implicitHeight - height) / 2 : 0
        text: root.icon
        font.family: StaticWidget.iconFamily
        font.pixelSize: 14 * ThemeProvider.iconScale
        color: root.shownColor
        rotation: StaticWidget.radiansToDegrees(root.iconRotateAngle)
    }
    Loader {
        id: labelItem
        objectName: "iconLabelWrapLabel"
        x: root.oneRun ? iconItem.x + iconItem.implicitWidth + root.spacing : (root.width - width) / 2
        y: root.oneRun ? (root.implicitHeight - height) / 2 : iconItem.implicitHeight
        width: root.oneRun ? implicitWidth : Math.min(implicitWidth, root.width)
        sourceComponent: root.text !== null ? root.text : labelText
    }
    Component {
        id: labelText
        VText {
            text: root.textStr
            styleKey: "p3"
            color: root.shownColor
            useSelectableText: true
        }
    }
}
