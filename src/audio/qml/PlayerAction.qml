import QtQuick
import QtQuick.Controls
import Velisto.Shell

// One tappable box of the sheet's action row: an icon and a label. Tab
// reaches it; Enter, Return, a tap and a screen reader's press activate it.
// A button to a screen reader; one that steps through values (Loop, Speed)
// has its new value said by the sheet.
Item {
    id: control

    property string iconName
    property string label
    property real iconSize: 18
    property bool highlighted: false
    // The label, or a fuller name where the label alone says too little.
    property string accessibleName: label
    readonly property bool pressed: tap.pressed

    signal activated()

    implicitWidth: face.implicitWidth + 12
    implicitHeight: face.implicitHeight + 12
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: control.accessibleName
    Accessible.focusable: true
    Accessible.onPressAction: control.activated()
    Keys.onReturnPressed: control.activated()
    Keys.onEnterPressed: control.activated()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: control.pressed ? Qt.rgba(ThemeProvider.palette.text.r, ThemeProvider.palette.text.g,
                                         ThemeProvider.palette.text.b, 0.1) : "transparent"
        border.width: control.activeFocus ? 2 : 0
        border.color: ThemeProvider.palette.accent
    }

    Row {
        id: face
        anchors.centerIn: parent
        spacing: 6
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.iconName
            font.family: StaticWidget.iconFamily
            font.pixelSize: (control.iconSize) * ThemeProvider.iconScale
            color: control.highlighted ? ThemeProvider.palette.accent : ThemeProvider.palette.text
            Accessible.ignored: true
        }
        VText {
            anchors.verticalCenter: parent.verticalCenter
            text: control.label
            styleKey: "p"
            Accessible.ignored: true
        }
    }

    MouseArea {
        id: tap
        anchors.fill: parent
        onClicked: control.activated()
    }
}
