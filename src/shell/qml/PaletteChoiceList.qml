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
    // What a screen reader says on entering the group.
    property string groupName
    signal chosen(string name)

    readonly property int markedIndex: list.names.indexOf(list.selected)

    spacing: 10
    Accessible.role: Accessible.Grouping
    Accessible.name: list.groupName

    Repeater {
        id: options
        model: list.names
        delegate: RadioButton {
            id: option
            required property string modelData
            required property int index
            objectName: "palette_" + modelData
            readonly property bool marked: modelData === list.selected
            // One stop for Tab (the focus policy sets it); the arrows move inside.
            // The one that holds the focus keeps its stop until the focus has
            // moved on: Qt refuses to take it from the focused item, which
            // then stayed a second stop.
            focusPolicy: (index === ChoiceKeys.tabStop(list.markedIndex, options.count) || activeFocus)
                         ? Qt.StrongFocus : Qt.ClickFocus
            padding: 10
            // The marked one is the state's; a tap's own flip agrees with it
            // as the state follows at once, so the new state is said once.
            autoExclusive: true
            indicator: null
            checked: marked
            Accessible.name: list.picker.displayName(modelData)
            // A toggle too: unanswered, Qt flips checked past the state.
            Accessible.onPressAction: list.chosen(modelData)
            Accessible.onToggleAction: list.chosen(modelData)
            Keys.onReturnPressed: list.chosen(modelData)
            Keys.onEnterPressed: list.chosen(modelData)
            Keys.onPressed: event => {
                const next = ChoiceKeys.step(option.index, options.count, event.key)
                if (next < 0)
                    return
                event.accepted = true
                // Chosen before the focus lands, so the landing says "selected".
                list.chosen(list.names[next])
                const target = options.itemAt(next)
                if (target)
                    target.forceActiveFocus(Qt.TabFocusReason)
            }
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
