import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell

// An icon-only button: the icon font's ligature, a tooltip, and the same
// text as its accessible name; Enter presses it.
ToolButton {
    id: root

    property string iconName
    property string tip
    property color iconColor: ThemeProvider.palette.text
    property real iconSize: 24

    text: iconName
    font.family: StaticWidget.iconFamily
    font.pixelSize: (iconSize) * ThemeProvider.iconScale
    // Material upper-cases button texts, which would break the ligature.
    font.capitalization: Font.MixedCase
    Material.foreground: iconColor
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: tip
    Accessible.onPressAction: root.clicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    // A press puts the tooltip away until the pointer leaves or the focus
    // moves on to another control. Neither counts while the menu or sheet the
    // press opened is up: the focus went there, and the pointer's hover is
    // stale under it; so the tip never stands over it nor comes back when it
    // closes.
    property bool tipDismissed: false
    // The pointer left: the tip goes with it, even from a focused button,
    // until the focus comes to the button anew.
    property bool pointerLeft: false
    onPressed: tipDismissed = true
    onClicked: tipDismissed = true
    onHoveredChanged: {
        pointerLeft = !hovered
        if (!hovered && !TipRules.popupOpenAround(root)) tipDismissed = false
    }
    onActiveFocusChanged: {
        pointerLeft = false
        if (!activeFocus && !TipRules.popupOpenAround(root)) tipDismissed = false
    }
    ToolTip.visible: tip !== "" && !tipDismissed && (hovered || (visualFocus && !pointerLeft))
    ToolTip.text: tip
    ToolTip.delay: 500

    IconFocusRing {}
}
