import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell
import Velisto.Audio

// The sleep-timer sheet: every opening starts at 20 minutes; only "Set"
// keeps the choice.
AppPopup {
    id: root
    objectName: "sleepTimerPicker"

    // A bottom sheet across the window's width.
    preferredWidth: parent ? parent.width : 400
    preferredHeight: implicitHeight
    x: 0
    y: parent ? parent.height - height : 0
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    initialFocusItem: (root.contentItem as SleepTimerPanel)?.slider ?? null
    onAboutToShow: timerState.opened()

    SleepTimerPickerState {
        id: timerState
    }

    background: Rectangle {
        color: ThemeProvider.palette.background
        radius: 24
        // Only the two top corners are round.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    // Its own file, so the ids inside do not stop the deferred assignment.
    contentItem: SleepTimerPanel {
        pickerState: timerState
        onDone: root.close()
    }
}
