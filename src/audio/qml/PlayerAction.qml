import QtQuick
import QtQuick.Controls
import Velisto.Shell

// One tappable box of the sheet's action row: an icon and a label.
AbstractButton {
    id: control

    property string iconName
    property string label
    property real iconSize: 18
    property bool highlighted: false
    // The label, or a fuller name where the label alone says too little.
    property string accessibleName: label

    signal activated()

    focusPolicy: Qt.StrongFocus
    padding: 6
    Accessible.role: Accessible.Button
    Accessible.name: control.accessibleName
    Accessible.onPressAction: control.activated()
    Keys.onReturnPressed: control.activated()
    Keys.onEnterPressed: control.activated()
    onClicked: control.activated()

    contentItem: Row {
        spacing: 6
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.iconName
            font.family: StaticWidget.iconFamily
            font.pixelSize: (control.iconSize) * ThemeProvider.iconScale
            color: control.highlighted ? ThemeProvider.palette.accent : ThemeProvider.palette.text
        }
        VText {
            anchors.verticalCenter: parent.verticalCenter
            text: control.label
            styleKey: "p"
        }
    }
    background: Rectangle {
        radius: 8
        color: control.pressed ? Qt.rgba(ThemeProvider.palette.text.r, ThemeProvider.palette.text.g,
                                         ThemeProvider.palette.text.b, 0.1) : "transparent"
        border.width: control.visualFocus ? 2 : 0
        border.color: ThemeProvider.palette.accent
    }
}
