import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Reading

// One tab of the home screen: its icon and label; the top style marks the
// selected tab with an accent indicator, the bottom style with a line of 4.
// A TabButton, so screen readers meet a page tab (an AbstractButton's role is
// put back to Button); the home state, not the button, keeps the selection.
TabButton {
    id: root

    property var tabKey: ({})
    property bool selected: false
    property bool bottomStyle: false
    // Left (-1) or Right (+1) on the focused tab: the bar moves to its neighbour.
    signal arrowed(int step)

    objectName: "homeTab_" + (tabKey.key || "")
    focusPolicy: Qt.StrongFocus
    checkable: false
    padding: 0
    spacing: 0
    Accessible.name: tabKey.label || ""
    Accessible.selected: selected
    Accessible.onPressAction: root.clicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    Keys.onLeftPressed: root.arrowed(-1)
    Keys.onRightPressed: root.arrowed(1)

    readonly property color labelColor: selected ? ThemeProvider.palette.text
        : bottomStyle ? "grey" : Qt.rgba(ThemeProvider.palette.text.r, ThemeProvider.palette.text.g,
                                         ThemeProvider.palette.text.b, 0.5)

    background: Rectangle {
        color: root.hovered ? ThemeProvider.palette.hoverCard : "transparent"
        border.width: root.visualFocus ? 2 : 0
        border.color: ThemeProvider.palette.accent
        Rectangle {
            objectName: "tabIndicator"
            visible: root.selected
            anchors.bottom: parent.bottom
            width: parent.width
            height: root.bottomStyle ? 4 : 2
            color: ThemeProvider.palette.accent
        }
    }

    contentItem: Item {
        // The icon and label with room for the indicator: the bar that holds
        // the tabs grows from this with the text zoom.
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight + 8
        Column {
            anchors.centerIn: parent
            spacing: 2
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.tabKey.icon || ""
                font.family: StaticWidget.iconFamily
                Accessible.ignored: true
                font.pixelSize: (root.bottomStyle ? 20 : 24) * ThemeProvider.iconScale
                color: root.labelColor
            }
            VText {
                objectName: "tabLabel"
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.tabKey.label || ""
                styleKey: root.bottomStyle ? "p3" : "p"
                color: root.labelColor
            }
        }
    }
}
