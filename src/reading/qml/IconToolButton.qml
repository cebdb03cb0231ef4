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
    // A press puts the tooltip away until the pointer or the focus leaves, so
    // it never stays over the menu or sheet the press opened.
    property bool tipDismissed: false
    onPressed: tipDismissed = true
    onClicked: tipDismissed = true
    onHoveredChanged: if (!hovered) tipDismissed = false
    onActiveFocusChanged: if (!activeFocus) tipDismissed = false
    ToolTip.visible: tip !== "" && !tipDismissed && (hovered || visualFocus)
    ToolTip.text: tip
    ToolTip.delay: 500
}
