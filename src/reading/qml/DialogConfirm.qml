import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velisto.Shell

// The confirmation dialog. It never closes itself: the handlers decide.
Popup {
    id: root

    property string title
    property string content
    signal confirm()
    signal cancel()

    parent: Overlay.overlay
    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: Math.min(420, (parent ? parent.width : 420) - 48)
    padding: 24

    background: Rectangle {
        color: ThemeProvider.palette.background
        radius: 8
        border.width: ThemeProvider.palette.isDark ? 1 : 0
        border.color: ThemeProvider.palette.border
    }

    contentItem: ColumnLayout {
        spacing: 16
        VText {
            objectName: "confirmTitle"
            Layout.fillWidth: true
            text: root.title
            styleKey: "h5"
        }
        VText {
            objectName: "confirmContent"
            Layout.fillWidth: true
            text: root.content
            styleKey: "p"
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.margins: 20
            spacing: 8
            Button {
                objectName: "confirmButton"
                flat: true
                contentItem: VText {
                    text: "Confirm"
                    styleKey: "p"
                    color: ThemeProvider.palette.link
                }
                onClicked: root.confirm()
            }
            Button {
                objectName: "cancelButton"
                flat: true
                contentItem: VText {
                    text: "Cancel"
                    styleKey: "p"
                }
                onClicked: root.cancel()
            }
        }
    }
}
