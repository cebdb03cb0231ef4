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
                        // No current piece: it would take the keys (and copy
                        // only its own slice on Ctrl+C).
                        currentIndex: -1
                        model: advState.logModel
                        ScrollBar.vertical: ScrollBar { id: logScroll }
                        Accessible.role: Accessible.List
                        Accessible.name: "Log Content"
                        Accessible.description: advState.logBoxDescription
                        Keys.onPressed: (event) => {
                            if (advState.selectionKey(event.key, event.modifiers)) {
                                event.accepted = true
                                logList.showCursor()
                                return
                            }
                            event.accepted = KeyScroll.scroll(logList, event.key, event.modifiers)
                        }
                        // Scrolls just enough to show the selection's moving end.
                        function showCursor() {
                            let piece = logList.itemAtIndex(advState.cursorPiece) as TextEdit
                            if (!piece) {
                                logList.positionViewAtIndex(advState.cursorPiece, ListView.Beginning)
                                piece = logList.itemAtIndex(advState.cursorPiece) as TextEdit
                                if (!piece) return
                            }
                            const r = piece.positionToRectangle(advState.cursorInPiece())
                            const top = piece.y + r.y
                            if (top < logList.contentY) logList.contentY = top
                            else if (top + r.height > logList.contentY + logList.height)
                                logList.contentY = top + r.height - logList.height
                        }
                        delegate: TextEdit {
                            id: logPiece
                            required property string display
                            required property int index
                            objectName: "logText"
                            width: ListView.view.width
                            readOnly: true
                            // The box's own selection runs across pieces.
                            selectByMouse: false
                            activeFocusOnPress: false
                            persistentSelection: true
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            text: display
                            color: logBox.logStyle.color
                            font.family: logBox.logStyle.family
                            font.pixelSize: logBox.logStyle.pixelSize
                            font.weight: logBox.logStyle.weight
                            Accessible.role: Accessible.StaticText
                            Accessible.name: display
                            function showSlice() { select(advState.sliceStart(index), advState.sliceEnd(index)) }
                            Component.onCompleted: showSlice()
                            Connections {
                                target: advState
                                function onSelectionChanged() { logPiece.showSlice() }
                            }
                        }
                    }
                    // Presses and drags over the pieces, handed to the box's selection.
                    MouseArea {
                        objectName: "logMouse"
                        x: logList.x
                        y: logList.y
                        width: logList.width - logScroll.width
                        height: logList.height
                        cursorShape: Qt.IBeamCursor
                        // A drag is the selection's: the page around must not scroll instead.
                        preventStealing: true
                        function pick(mouse, extend) {
                            // A drag past an edge scrolls the list on.
                            if (extend && (mouse.y < 0 || mouse.y > height)) {
                                const over = mouse.y < 0 ? mouse.y : mouse.y - height
                                logList.contentY = Math.max(logList.originY, Math.min(logList.contentY + over,
                                    logList.originY + logList.contentHeight - logList.height))
                            }
                            const at = pointAt(mouse)
                            if (at.index < 0) return
                            if (extend) advState.selectTo(at.index, at.pos)
                            else advState.selectFrom(at.index, at.pos)
                        }
                        // The piece and the offset in it under the pointer (index -1: none).
                        function pointAt(mouse) {
                            const cx = Math.max(0, Math.min(mouse.x, width - 1))
                            const cy = logList.contentY + Math.max(0, Math.min(mouse.y, height - 1))
                            const index = logList.indexAt(cx, cy)
                            const piece = logList.itemAtIndex(index) as TextEdit
                            if (!piece) return { index: -1, pos: 0 }
                            return { index: index, pos: piece.positionAt(cx - piece.x, cy - piece.y) }
                        }
                        onPressed: (mouse) => {
                            logList.forceActiveFocus()
                            pick(mouse, (mouse.modifiers & Qt.ShiftModifier) !== 0)
                        }
                        onPositionChanged: (mouse) => pick(mouse, true)
                        onDoubleClicked: (mouse) => {
                            const at = pointAt(mouse)
                            if (at.index >= 0) advState.selectWordAt(at.index, at.pos)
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
