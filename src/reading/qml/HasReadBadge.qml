import QtQuick
import Velisto.Shell
import Velisto.Reading

// The "Read" pill of cards.
Rectangle {
    id: root

    implicitWidth: row.implicitWidth + 15
    implicitHeight: row.implicitHeight + 5
    radius: 5
    color: ThemeProvider.palette.accent

    Row {
        id: row
        x: 7.5
        y: 2.5
        spacing: 2.5
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "check_circle"
            font.family: StaticWidget.iconFamily
            font.pixelSize: 14 * ThemeProvider.iconScale
            color: ThemeProvider.palette.onAccent
        }
        VText {
            objectName: "readLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: SharedViews.readLabel
            styleKey: "p3"
            color: ThemeProvider.palette.onAccent
        }
    }
}
