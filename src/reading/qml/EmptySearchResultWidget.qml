import QtQuick
import Velisto.Shell

// Shown where a search found nothing.
Item {
    id: root

    property string message: ""

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        width: root.width > 0 ? root.width : implicitWidth
        spacing: 8

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "search_off"
            font.family: StaticWidget.iconFamily
            Accessible.ignored: true
            font.pixelSize: 60 * ThemeProvider.iconScale
            color: ThemeProvider.palette.accent
        }
        VText {
            objectName: "emptyMessage"
            width: column.width
            text: root.message
            styleKey: "p2"
            color: ThemeProvider.palette.text
            fontWeight: 400
            align: Text.AlignHCenter
        }
    }
}
