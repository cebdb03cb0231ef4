import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell

// A round icon button of the player views: an icon-font glyph on an
// optional disc. Tab reaches it; Enter, Return and Space press it.
AbstractButton {
    id: control

    property string glyph
    // Before the zoom: the glyph is scaled once, here.
    property real iconSize: 24
    property color iconColor: ThemeProvider.palette.text
    property color discColor: "transparent"
    property real discSize: iconSize * ThemeProvider.iconScale + 16
    property real discRadius: Math.min(width, height) / 2
    property real glyphRotation: 0
    property string accessibleName
    // A two-state control (play and pause): checkable to a screen reader,
    // `on` its state. Orca 43 speaks a focused control's new state, never its
    // new name, so the name stays and the state says what changed.
    property bool toggle: false
    property bool on: false
    // The words a reader adds while the control is of no use (no next track).
    property string unavailableText: ""
    // While busy (a track loads) only what is drawn under it is there: no
    // hover, no press, no click. It keeps its place and the keyboard focus.
    property bool busy: false
    // A tap on it while busy: the view decides what a tap there means.
    signal tappedWhileBusy()

    implicitWidth: discSize
    implicitHeight: discSize
    focusPolicy: Qt.StrongFocus
    hoverEnabled: !busy
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.description: unavailableText
    Accessible.onPressAction: if (!control.busy) control.clicked()
    Accessible.onToggleAction: if (!control.busy) control.clicked()
    checkable: toggle
    checked: on
    // A tap flips `checked` before the state hears of it (the player answers
    // a moment later): the state decides, and a change it refused is undone.
    onCheckedChanged: if (checked !== on) follow.restart()
    Timer {
        id: follow
        interval: 1000
        onTriggered: {
            if (control.checked !== control.on)
                control.checked = Qt.binding(() => control.on)
        }
    }
    Keys.onReturnPressed: if (!control.busy) control.clicked()
    Keys.onEnterPressed: if (!control.busy) control.clicked()
    Keys.onSpacePressed: (event) => { event.accepted = control.busy }

    MouseArea {
        anchors.fill: parent
        z: 2
        enabled: control.busy
        acceptedButtons: Qt.AllButtons
        onClicked: (mouse) => { if (mouse.button === Qt.LeftButton) control.tappedWhileBusy() }
    }

    background: Rectangle {
        radius: control.discRadius
        color: control.discColor
        border.width: control.visualFocus ? 2 : 0
        border.color: ThemeProvider.palette.accent

        Rectangle {
            anchors.fill: parent
            radius: control.discRadius
            color: ThemeProvider.palette.text
            opacity: control.busy ? 0 : (control.pressed ? 0.12 : (control.hovered ? 0.06 : 0))
        }
    }

    contentItem: Text {
        text: control.glyph
        textFormat: Text.PlainText
        font.family: StaticWidget.iconFamily
        font.pixelSize: control.iconSize * ThemeProvider.iconScale
        rotation: control.glyphRotation
        color: control.iconColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
