import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Reading

// The playlist address field: a "URL" label over an outlined text field.
// The keys given to it go to the field; Return reports accepted().
FocusScope {
    id: root

    property alias text: field.text
    property string label: SharedViews.urlLabel
    property string hint: SharedViews.playlistUrlHint
    // What a screen reader calls the field; the label when unset.
    property string accessibleName: root.label
    // What a screen reader adds to the name: an inline error about the text.
    property string accessibleDescription: ""
    // The opener's message about the text: the outline turns the danger colour.
    property bool hasError: false
    readonly property bool isPlaylistUrl: SharedViews.isPlaylistUrl(field.text)
    readonly property alias textField: field
    readonly property var textStyle: ThemeProvider.textStyle("p", undefined, "", NaN, 0, 0)
    signal accepted(string text)

    implicitWidth: Math.max(labelText.implicitWidth, field.implicitWidth)
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: root.width
        spacing: 5

        VText {
            id: labelText
            text: root.label
            styleKey: "p2"
            fontWeight: Font.Bold
            color: "#9e9e9e"
        }

        TextField {
            id: field
            objectName: "urlField"
            width: root.width
            focus: true
            color: root.textStyle.color
            font.family: root.textStyle.family
            font.pixelSize: root.textStyle.pixelSize
            padding: 10
            inputMethodHints: Qt.ImhUrlCharactersOnly
            Accessible.name: root.accessibleName
            Accessible.description: root.accessibleDescription
            onAccepted: root.accepted(field.text)

            // The grey example address, drawn here rather than as the field's
            // placeholder: screen readers read a placeholder as the value.
            Text {
                objectName: "urlHint"
                Accessible.ignored: true
                x: field.leftPadding
                width: field.width - field.leftPadding - field.rightPadding
                anchors.verticalCenter: parent.verticalCenter
                visible: field.length === 0 && field.preeditText === ""
                text: root.hint
                color: "#9e9e9e"
                font: field.font
                elide: Text.ElideRight
            }

            // One outline colour at rest; the keyboard focus
            // shows as a thicker accent ring, an error in the danger colour.
            background: Rectangle {
                color: ThemeProvider.palette.background
                radius: 8
                border.width: field.activeFocus ? 2 : 1.5
                border.color: root.hasError ? ThemeProvider.palette.danger
                                            : field.activeFocus ? ThemeProvider.palette.accent
                                                                : ThemeProvider.palette.border
            }
        }
    }
}
