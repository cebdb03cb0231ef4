import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Reading

// The playlist address field: a "URL" label over an outlined text field.
Column {
    id: root

    property alias text: field.text
    readonly property bool isPlaylistUrl: SharedViews.isPlaylistUrl(field.text)
    readonly property alias textField: field
    readonly property var textStyle: ThemeProvider.textStyle("p", undefined, "", NaN, 0, 0)
    // What a screen reader calls the field; the label by default.
    property string accessibleName: SharedViews.urlLabel
    // The grey example in the empty field.
    property string hint: SharedViews.playlistUrlHint
    signal accepted()

    spacing: 5

    VText {
        text: SharedViews.urlLabel
        styleKey: "p2"
        fontWeight: Font.Bold
        color: "#9e9e9e"
    }

    TextField {
        id: field
        objectName: "urlField"
        width: root.width
        color: root.textStyle.color
        font.family: root.textStyle.family
        font.pixelSize: root.textStyle.pixelSize
        padding: 10
        inputMethodHints: Qt.ImhUrlCharactersOnly
        placeholderText: root.hint
        placeholderTextColor: "#9e9e9e"
        Accessible.name: root.accessibleName
        onAccepted: root.accepted()

        background: Rectangle {
            color: ThemeProvider.palette.background
            radius: 8
            border.width: 1.5
            border.color: ThemeProvider.palette.border
        }
    }
}
