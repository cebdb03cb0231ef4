import QtQuick
import QtQuick.Controls
import Velisto.Shell

// A wrapping row of palette options; the marked one has an accent border
// and a filled radio mark.
Flow {
    id: list

    required property PageThemePickerState picker
    property list<string> names
    property string selected
    signal chosen(string name)

    spacing: 10

    Repeater {
        model: list.names
        delegate: RadioButton {
            id: option
            required property string modelData
            objectName: "palette_" + modelData
            readonly property bool marked: modelData === list.selected
            focusPolicy: Qt.StrongFocus
            padding: 10
            // A radio button, so the bus reads the choice; the marked one is
            // the state's, whatever a tap did to checked.
            autoExclusive: false
            indicator: null
            onToggled: option.checked = Qt.binding(function() { return option.marked })
            checked: marked
            Accessible.name: list.picker.displayName(modelData)
            Accessible.description: list.picker.colourDescription(modelData)
            // A toggle too: unanswered, Qt flips checked past the state.
            Accessible.onPressAction: list.chosen(modelData)
            Accessible.onToggleAction: list.chosen(modelData)
            Keys.onReturnPressed: list.chosen(modelData)
            Keys.onEnterPressed: list.chosen(modelData)
            onClicked: list.chosen(modelData)
            background: Rectangle {
                radius: 10
                color: "transparent"
                border.width: option.visualFocus ? 2 : 1
                border.color: option.marked || option.visualFocus ? ThemeProvider.palette.accent
                                                                  : ThemeProvider.palette.border
            }
            contentItem: Row {
                spacing: 5
                Text {
                    Accessible.ignored: true
                    anchors.verticalCenter: parent.verticalCenter
                    text: option.marked ? "radio_button_checked" : "radio_button_unchecked"
                    font.family: StaticWidget.iconFamily
                    font.pixelSize: 20
                    color: ThemeProvider.palette.accent
                }
                VText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: list.picker.displayName(option.modelData)
                    styleKey: "p"
                    fontFamily: ThemeProvider.contentFont
                    fontSize: 0.8 * ThemeProvider.fontSize
                    fontWeight: 700
                }
            }
        }
    }
}
