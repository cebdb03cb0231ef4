import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velisto.Shell
import Velisto.Reading

// The alert box of four kinds: "info", "success", "warning", "danger".
Rectangle {
    id: root

    property string message
    property string type: "info"
    readonly property var colors: XAlertStyle.colorOf(type)
    signal close()

    Accessible.role: Accessible.AlertMessage
    Accessible.name: root.message

    implicitWidth: row.implicitWidth + 40
    implicitHeight: row.implicitHeight + 20
    radius: 5
    color: colors.background
    border.width: 1
    border.color: colors.border

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 10

        Text {
            Layout.alignment: Qt.AlignVCenter
            text: XAlertStyle.iconOf(root.type)
            font.family: StaticWidget.iconFamily
            Accessible.ignored: true
            font.pixelSize: 24 * ThemeProvider.iconScale
            color: root.colors.text
        }
        VText {
            objectName: "alertMessage"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: root.message
            styleKey: "p2"
            color: root.colors.text
        }
        AbstractButton {
            id: closeButton
            objectName: "alertClose"
            Layout.alignment: Qt.AlignVCenter
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: "Close"
            Accessible.onPressAction: root.close()
            Keys.onReturnPressed: root.close()
            Keys.onEnterPressed: root.close()
            onClicked: root.close()
            contentItem: Text {
                text: "close"
                font.family: StaticWidget.iconFamily
                Accessible.ignored: true
                font.pixelSize: 24 * ThemeProvider.iconScale
                color: root.colors.text
            }
            background: Rectangle {
                radius: 4
                color: "transparent"
                border.width: closeButton.visualFocus ? 2 : 0
                border.color: root.colors.text
            }
        }
    }
}
