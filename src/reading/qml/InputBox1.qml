import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Reading

// The outlined text box with a clear button.
Item {
    id: root

    property string label: ""
    property alias text: boxState.text
    property alias radius: boxState.radius
    // Only a box whose page keeps its text offers the clear button.
    property alias hasController: boxState.hasController
    readonly property alias showClearButton: boxState.showClearButton
    readonly property alias textField: field
    signal changed(string text)
    signal submitted(string text)
    signal clear()

    implicitWidth: 240
    implicitHeight: field.implicitHeight + 8

    InputBox1State {
        id: boxState
        enabled: root.enabled
        onEdited: text => root.changed(text)
        onSubmitted: text => root.submitted(text)
        onCleared: root.clear()
        onFocusReleased: field.focus = false
    }

    readonly property var textStyle: ThemeProvider.textStyle("p", boxState.enabled ? ThemeProvider.palette.text
                                                                                : ThemeProvider.palette.border,
                                                             "", NaN, 0, 0)
    readonly property var labelStyle: ThemeProvider.textStyle("p3", ThemeProvider.palette.accent, "", NaN, 0, 0)

    TextField {
        id: field
        objectName: "inputField"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        enabled: boxState.enabled
        text: boxState.text
        color: root.textStyle.color
        font.family: root.textStyle.family
        font.pixelSize: root.textStyle.pixelSize
        horizontalAlignment: TextInput.AlignLeft
        inputMethodHints: Qt.ImhNone
        leftPadding: 10
        rightPadding: clearButton.visible ? clearButton.width + 4 : 10
        // Room above the line for Bengali head strokes and Latin capitals:
        // the glyphs reach above the font's ascent in some families.
        topPadding: 10
        bottomPadding: 10
        verticalAlignment: TextInput.AlignVCenter
        placeholderText: root.label
        placeholderTextColor: "#9e9e9e"
        onTextEdited: boxState.edit(text)
        onAccepted: boxState.submit()

        background: Rectangle {
            color: "transparent"
            radius: boxState.radius
            border.width: 1
            border.color: ThemeProvider.palette.accent
        }
    }

    // The label sits on the outline while the box has text or focus.
    Rectangle {
        x: 8
        y: field.y - height / 2
        visible: root.label !== "" && (field.activeFocus || field.text !== "")
        width: labelText.implicitWidth + 4
        height: labelText.implicitHeight
        color: ThemeProvider.palette.background
        Text {
            id: labelText
            x: 2
            text: root.label
            color: root.labelStyle.color
            font.family: root.labelStyle.family
            font.pixelSize: root.labelStyle.pixelSize
        }
    }

    ToolButton {
        id: clearButton
        objectName: "clearButton"
        anchors.right: field.right
        anchors.verticalCenter: field.verticalCenter
        visible: boxState.showClearButton
        enabled: boxState.enabled
        text: "clear"
        font.family: StaticWidget.iconFamily
        font.pixelSize: 20 * ThemeProvider.iconScale
        // The icon is a ligature: Material's upper-casing would break it.
        font.capitalization: Font.MixedCase
        palette.buttonText: ThemeProvider.palette.text
        onClicked: boxState.clear()
    }
}
