import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell

// Advanced settings: test notification, persistent log, the log itself.
LoadingScaffold {
    id: page
    objectName: "pageAdvanceSettings"
    keyScrolling: true

    readonly property PageAdvanceSettingsState pageState: advState

    title: ""
    accessibleTitle: "Advanced"

    PageAdvanceSettingsState {
        id: advState
        objectName: "pageAdvanceSettingsState"
    }


    body: Component {
        Flickable {
            id: flick
            contentWidth: width
            contentHeight: column.implicitHeight + 24
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: column
                x: (flick.width - width) / 2
                y: 12
                width: Math.min(flick.width - 16, 800)
                // The gaps are the items below: a card row's own margin is 4
                // above and below, so two rows stand 8 apart.
                spacing: 0

                SettingsCardRow {
                    objectName: "testNotificationRow"
                    width: column.width
                    iconName: "notifications"
                    titleText: "Test Notification"
                    onClicked: advState.testNotification()
                }
                Item { width: 1; height: 8 }
                SettingsCardRow {
                    objectName: "fileLogRow"
                    width: column.width
                    iconName: "receipt_long"
                    titleText: "Enable Persistent Logging"
                    subtitleText: "Only active session (restarting the app will clear previous data)"
                    subtitleStyle: "p2"
                    markable: true
                    marked: advState.isFileLogEnabled
                    onClicked: advState.setFileLogEnabled(!advState.isFileLogEnabled)
                    trailing: Component {
                        Switch {
                            objectName: "fileLogSwitch"
                            // The row around it is the check box screen readers see.
                            Accessible.ignored: true
                            checked: advState.isFileLogEnabled
                            focusPolicy: Qt.NoFocus
                            Material.accent: ThemeProvider.palette.accent
                            onToggled: advState.setFileLogEnabled(checked)
                        }
                    }
                }
                Item { width: 1; height: 8; visible: advState.isFileLogEnabled }
                SettingsCardRow {
                    objectName: "refreshLogRow"
                    visible: advState.isFileLogEnabled
                    width: column.width
                    iconName: "refresh"
                    titleText: "Refresh Log Content"
                    onClicked: advState.refreshLog()
                }
                // A gap of 20 after the row's margin.
                Item { width: 1; height: 4 + 20 }
                Rectangle {
                    id: logBox
                    objectName: "logBox"
                    visible: advState.isFileLogEnabled
                    width: column.width
                    // One line at least, so the list has room to make its first piece.
                    height: Math.min(Math.max(logList.contentHeight, logLine.height), logLine.height * 20) + 36
                    radius: 6
                    color: "transparent"
                    border.color: ThemeProvider.palette.accent
                    border.width: 1
                    // Read as VText reads it, so palette and zoom changes reach it.
                    readonly property var logStyle: {
                        void ThemeProvider.appZoomRatio;
                        return ThemeProvider.textStyle("p2", "grey", "", NaN, 0, 0);
                    }
                    VText {
                        x: 12
                        y: 4
                        text: "Log Content"
                        styleKey: "p2"
                        color: ThemeProvider.palette.accent
                    }
                    Text {
                        id: logLine
                        visible: false
                        text: "X"
                        font.family: logBox.logStyle.family
                        font.pixelSize: logBox.logStyle.pixelSize
                    }
                    // Pieces of the log, laid out only while on screen.
                    ListView {
                        id: logList
                        objectName: "logList"
                        x: 12
                        y: 28
                        width: parent.width - 24
                        height: parent.height - 36
                        clip: true
                        activeFocusOnTab: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: advState.logModel
                        ScrollBar.vertical: ScrollBar {}
                        Accessible.role: Accessible.List
                        Accessible.name: "Log Content"
                        Keys.onPressed: (event) => event.accepted = KeyScroll.scroll(logList, event.key, event.modifiers)
                        delegate: TextEdit {
                            required property string display
                            objectName: "logText"
                            width: ListView.view.width
                            readOnly: true
                            selectByMouse: true
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            text: display
                            color: logBox.logStyle.color
                            font.family: logBox.logStyle.family
                            font.pixelSize: logBox.logStyle.pixelSize
                            font.weight: logBox.logStyle.weight
                            Accessible.role: Accessible.StaticText
                            Accessible.name: display
                        }
                    }
                }
                // A gap of 10 before the row's margin.
                Item { width: 1; height: 10 + 4 }
                SettingsCardRow {
                    objectName: "copyLogRow"
                    visible: advState.isFileLogEnabled
                    width: column.width
                    iconName: "content_copy"
                    titleText: "Copy Log Content to Clipboard"
                    onClicked: advState.copyLog()
                }
                Item { width: 1; height: 4 + 20 }
            }
        }
    }
}
