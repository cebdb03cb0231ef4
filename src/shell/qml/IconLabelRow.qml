import QtQuick
import Velisto.Shell

// An icon and a label in a row, placed along the width by mainAlign
// (Qt.AlignLeft: start, Qt.AlignHCenter: centre, Qt.AlignRight: end).
Item {
    id: root

    property string icon
    property string styleKey: "p"
    property string label
    property real iconBottomMargin: 0
    property real iconSize: 16
    property real iconSpacing: 2.5
    property int mainAlign: Qt.AlignLeft

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        objectName: "iconLabelRowContent"
        x: root.mainAlign === Qt.AlignHCenter ? (root.width - width) / 2
         : root.mainAlign === Qt.AlignRight ? root.width - width
         : 0
        anchors.verticalCenter: parent.verticalCenter
        spacing: root.iconSpacing

        Text {
            Accessible.ignored: true
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -root.iconBottomMargin / 2
            text: root.icon
            font.family: StaticWidget.iconFamily
            font.pixelSize: root.iconSize * ThemeProvider.iconScale
            color: ThemeProvider.palette.text
        }
        VText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            styleKey: root.styleKey
        }
    }
}
