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

    // Material marks the keyboard focus with a faint tint only: an accent
    // ring around the button's face, a child of the button itself (its
    // background is drawn through a layer, which would cut a ring outside it).
    component FocusRing: Rectangle {
        required property Button target
        objectName: target.objectName + "FocusRing"
        parent: target
        x: target.leftInset - 3
        y: target.topInset - 3
        width: target.width - target.leftInset - target.rightInset + 6
        height: target.height - target.topInset - target.bottomInset + 6
        z: 2
        radius: 7
        color: "transparent"
        border.width: 2
        border.color: ThemeProvider.palette.accent
        visible: target.visualFocus
    }

    // A dialog to a screen reader, named by its heading.
    Accessible.role: Accessible.Dialog
    Accessible.name: "Sleep timer"

    spacing: 12

    VText {
        Layout.fillWidth: true
        text: "Sleep timer"
        styleKey: "h4"
        fontWeight: 700
        Accessible.role: Accessible.Heading
        Accessible.name: "Sleep timer"
    }
    VText {
        Layout.fillWidth: true
        text: "Set the timer to stop playing after a certain time"
        styleKey: "p2"
        Accessible.role: Accessible.StaticText
        Accessible.name: "Set the timer to stop playing after a certain time"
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
                Accessible.role: Accessible.StaticText
                Accessible.name: panel.pickerState.selectedMinutes + " min"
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
                stateValue: panel.pickerState.selectedMinutes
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
            Accessible.name: "Reset"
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
            Accessible.name: "Set"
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
