import QtQuick
import QtQuick.Controls
import Velisto.Shell

// A post-type chip of the content list: the marked one in the link colour,
// the others in the accent colour, both with on-accent text.
AbstractButton {
    id: root

    property string label
    property bool selected: false
    signal activated()

    activeFocusOnTab: true
    // Checked as the bus reads it, one of the group: a tap on the chosen one
    // leaves it chosen.
    checkable: true
    autoExclusive: true
    checked: root.selected
    implicitWidth: implicitContentWidth + 24
    implicitHeight: implicitContentHeight + 12
    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Accessible.onPressAction: root.activated()
    Accessible.onToggleAction: root.activated()
    Keys.onReturnPressed: root.activated()
    Keys.onEnterPressed: root.activated()
    onClicked: root.activated()

    background: Rectangle {
        radius: 5
        color: root.selected ? ThemeProvider.palette.link : ThemeProvider.palette.accent
        border.width: root.activeFocus ? 2 : 0
        border.color: ThemeProvider.palette.text
        Behavior on color { ColorAnimation { duration: 200 } }
    }
    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight
        VText {
            anchors.centerIn: parent
            text: root.label
            styleKey: "p"
            color: ThemeProvider.palette.onAccent
        }
    }
}
