import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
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
    initialFocusItem: minutesSlider
    onAboutToShow: pickerState.opened()

    // Material draws no ring for the keyboard focus: one around the button's face.
    component FocusRing: Rectangle {
        required property Button target
        parent: target.background
        anchors.fill: parent
        anchors.margins: -3
        radius: 6
        color: "transparent"
        border.width: 2
        border.color: ThemeProvider.palette.text
        visible: target.visualFocus
    }

    SleepTimerPickerState {
        id: pickerState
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

    contentItem: ColumnLayout {
        spacing: 12

        VText {
            Layout.fillWidth: true
            text: "Sleep timer"
            styleKey: "h4"
            fontWeight: 700
        }
        VText {
            Layout.fillWidth: true
            text: "Set the timer to stop playing after a certain time"
            styleKey: "p2"
            color: Qt.rgba(ThemeProvider.palette.text.r, ThemeProvider.palette.text.g, ThemeProvider.palette.text.b, 0.7)
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: panelColumn.implicitHeight + 24
            radius: 16
            color: ThemeProvider.palette.panelColor
            ColumnLayout {
                id: panelColumn
                anchors.fill: parent
                anchors.margins: 12
                VText {
                    objectName: "sleepTimerMinutes"
                    Layout.alignment: Qt.AlignRight
                    text: pickerState.selectedMinutes + " min"
                    styleKey: "h4"
                    fontWeight: 700
                    color: ThemeProvider.palette.accent
                }
                AppSlider {
                    id: minutesSlider
                    objectName: "sleepTimerSlider"
                    Layout.fillWidth: true
                    Layout.topMargin: 24
                    min: pickerState.minMinutes
                    max: pickerState.maxMinutes
                    value: pickerState.selectedMinutes
                    trackHeight: 5
                    thumbRadius: 12
                    showLabel: true
                    isDuration: false
                    Accessible.name: "Minutes"
                    onChanged: (v) => pickerState.select(v)
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 10
            Button {
                id: resetButton
                objectName: "sleepTimerReset"
                text: "Reset"
                Material.background: ThemeProvider.palette.hoverCard
                Material.foreground: ThemeProvider.palette.text
                font.capitalization: Font.MixedCase
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: {
                    pickerState.reset()
                    root.close()
                }
                contentItem: IconLabelRow { icon: "refresh"; label: "Reset"; iconSize: 18; iconSpacing: 6 }
                FocusRing { target: resetButton }
            }
            Button {
                id: setButton
                objectName: "sleepTimerSet"
                text: "Set"
                Material.background: ThemeProvider.palette.accent
                font.capitalization: Font.MixedCase
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: {
                    pickerState.apply()
                    root.close()
                }
                contentItem: IconLabelRow { icon: "check"; label: "Set"; iconSize: 18; iconSpacing: 6 }
                FocusRing { target: setButton }
            }
        }
    }
}
