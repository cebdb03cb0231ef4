import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velisto.Shell
import Velisto.Audio

// The sleep-timer sheet's face: heading, minutes slider, Reset and Set.
ColumnLayout {
    id: panel

    required property SleepTimerPickerState pickerState
    readonly property Item slider: minutesSlider
    // Reset or Set was pressed: the sheet closes.
    signal done()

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
                text: panel.pickerState.selectedMinutes + " min"
                styleKey: "h4"
                fontWeight: 700
                color: ThemeProvider.palette.accent
            }
            AppSlider {
                id: minutesSlider
                objectName: "sleepTimerSlider"
                Layout.fillWidth: true
                Layout.topMargin: 24
                min: panel.pickerState.minMinutes
                max: panel.pickerState.maxMinutes
                value: panel.pickerState.selectedMinutes
                trackHeight: 5
                thumbRadius: 12
                showLabel: true
                isDuration: false
                Accessible.name: "Minutes"
                onChanged: (v) => panel.pickerState.select(v)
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
                panel.pickerState.reset()
                panel.done()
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
                panel.pickerState.apply()
                panel.done()
            }
            contentItem: IconLabelRow { icon: "check"; label: "Set"; iconSize: 18; iconSpacing: 6 }
            FocusRing { target: setButton }
        }
    }
}
