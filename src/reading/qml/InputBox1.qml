import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Reading

// The outlined text box with a clear button.
Item {
    id: root

    property string label: ""
    // What a screen reader calls the box; the label when unset.
    property string accessibleName: root.label
    property alias text: boxState.text
    property alias radius: boxState.radius
    // Only a box whose page keeps its text offers the clear button.
    property alias hasController: boxState.hasController
    property alias keepsFocusOnSubmit: boxState.keepsFocusOnSubmit
    readonly property alias showClearButton: boxState.showClearButton
    readonly property alias textField: field
    // The label sits on the outline while the box has text or focus, and
    // inside the box otherwise; it is never shown twice.
    readonly property bool labelFloats: field.activeFocus || field.text !== ""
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
        onFocusRequested: field.forceActiveFocus(Qt.OtherFocusReason)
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
        Accessible.name: root.accessibleName
        onTextEdited: boxState.edit(text)
        onAccepted: boxState.submit()

        background: Rectangle {
            color: "transparent"
            radius: boxState.radius
            border.width: 1
            border.color: ThemeProvider.palette.accent
        }
    }

    Rectangle {
        objectName: "inputLabel"
        x: root.labelFloats ? 8 : field.leftPadding - 2
        y: root.labelFloats ? field.y - height / 2 : field.y + (field.height - height) / 2
        visible: root.label !== ""
        width: labelText.implicitWidth + 4
        height: labelText.implicitHeight
        color: root.labelFloats ? ThemeProvider.palette.background : "transparent"
        Text {
            id: labelText
            x: 2
            text: root.label
            color: root.labelStyle.color
            font.family: root.labelStyle.family
            font.pixelSize: root.labelStyle.pixelSize
            Accessible.ignored: true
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
        contentItem: Text {
            text: clearButton.text
            font: clearButton.font
            color: ThemeProvider.palette.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
        Accessible.name: root.accessibleName !== "" ? "Clear " + root.accessibleName : "Clear"
        Accessible.onPressAction: boxState.clear()
        Keys.onReturnPressed: boxState.clear()
        Keys.onEnterPressed: boxState.clear()
        onClicked: boxState.clear()
        IconFocusRing {}
    }
}
