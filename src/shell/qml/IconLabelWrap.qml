import QtQuick
import Velisto.Shell

// A turned icon and a small selectable text, wrapping when narrow.
Flow {
    id: root

    property string icon
    property var col: undefined
    property real iconRotateAngle: 0 // radians
    property string textStr
    readonly property color shownColor: col === undefined ? ThemeProvider.palette.text : col

    spacing: 5

    Text {
        text: root.icon
        font.family: StaticWidget.iconFamily
        font.pixelSize: 14
        color: root.shownColor
        rotation: StaticWidget.radiansToDegrees(root.iconRotateAngle)
    }
    VText {
        text: root.textStr
        styleKey: "p3"
        color: root.shownColor
        useSelectableText: true
    }
}
