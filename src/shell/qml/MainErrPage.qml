import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velisto.Shell

// The whole application when the start-up could not prepare its directories.
ApplicationWindow {
    id: root

    property string errorText

    width: 800
    height: 600
    visible: true
    color: "black"
    Material.theme: Material.Light

    // Enter presses the focused button here too.
    WindowNavigation {
        window: root
    }

    MainErrPageState {
        id: errState
        errorText: root.errorText
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 20

            Item { Layout.preferredHeight: 4 }

            Label {
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                text: "critical system error"
                color: "red"
                font.pixelSize: 14
            }

            ScrollView {
                id: errorBox
                objectName: "errorBox"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                // At most 20 lines show; the rest scrolls.
                Layout.preferredHeight: Math.min(errorArea.implicitHeight,
                                                 errorMetrics.lineSpacing * 20 + errorArea.topPadding + errorArea.bottomPadding)
                contentWidth: availableWidth
                clip: true

                TextArea {
                    id: errorArea
                    objectName: "errorArea"
                    text: errState.errorText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: "grey"
                    font.italic: true
                    font.pixelSize: 12
                    padding: 12
                    background: Rectangle {
                        color: "transparent"
                        border.color: "#FF555555"
                        radius: 4
                    }
                }
            }

            FontMetrics {
                id: errorMetrics
                font: errorArea.font
            }

            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                text: errState.reportText
                color: "white"
                wrapMode: Text.Wrap
            }

            AbstractButton {
                id: sendButton
                objectName: "sendEmailButton"
                Accessible.onPressAction: clicked()
                Layout.leftMargin: 24
                Layout.preferredWidth: sendButton.implicitContentWidth + 40
                Layout.preferredHeight: sendButton.implicitContentHeight + 24
                focusPolicy: Qt.StrongFocus
                text: "Click Here to Send Email"
                Accessible.role: Accessible.Button
                Accessible.name: sendButton.text
                onClicked: errState.sendEmail()
                background: Rectangle {
                    radius: 6
                    color: sendButton.pressed ? Qt.darker("#FF33AF7F", 1.15) : "#FF33AF7F"
                    border.width: sendButton.visualFocus ? 2 : 0
                    border.color: "white"
                }
                contentItem: Label {
                    text: sendButton.text
                    color: "white"
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
            }

            Item { Layout.preferredHeight: 4 }
        }
    }
}
