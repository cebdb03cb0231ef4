import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Reading

// The standard tappable box. Without tapCallback it does not react to taps.
Item {
    id: root

    default property alias child: content.data
    property var tapCallback: null
    property var longPressCallback: null
    property real margin: 0
    property real paddingLeft: 10
    property real paddingRight: 10
    property real paddingTop: 5
    property real paddingBottom: 5
    property var color: undefined
    property var borderColor: undefined
    property real borderRadius: 5
    property var borderWidth: undefined
    property var hoverColor: undefined
    property string tooltip: ""
    // What a screen reader says; the tooltip when empty.
    property string accessibleName: ""
    readonly property bool tappable: typeof tapCallback === "function" || typeof longPressCallback === "function"
    readonly property real shownBorderWidth: SharedViews.appInkBorderWidth(borderColor, borderWidth, ThemeProvider.palette.isDark)
    readonly property alias hovered: hover.hovered

    // A tappable box is a button for the keyboard and screen readers.
    activeFocusOnTab: tappable
    Accessible.role: tappable ? Accessible.Button : Accessible.NoRole
    Accessible.name: accessibleName !== "" ? accessibleName : tooltip
    Accessible.focusable: tappable
    Accessible.onPressAction: root.activate()
    Keys.onReturnPressed: root.activate()
    Keys.onEnterPressed: root.activate()

    function activate() {
        const callback = root.tapCallback
        if (typeof callback === "function") callback()
    }
    function longPress() {
        const callback = root.longPressCallback
        if (typeof callback === "function") callback()
    }

    implicitWidth: content.implicitWidth + paddingLeft + paddingRight + 2 * margin
    implicitHeight: content.implicitHeight + paddingTop + paddingBottom + 2 * margin

    Rectangle {
        id: box
        objectName: "inkBox"
        anchors.fill: parent
        anchors.margins: root.margin
        radius: root.borderRadius
        color: root.color === undefined ? ThemeProvider.palette.background : root.color
        border.width: root.shownBorderWidth
        border.color: root.shownBorderWidth > 0 ? root.borderColor : "transparent"

        Rectangle {
            anchors.fill: parent
            radius: root.borderRadius
            visible: root.tappable && (mouse.containsMouse || mouse.pressed)
            color: mouse.pressed || root.hoverColor === undefined ? ThemeProvider.palette.hoverCard : root.hoverColor
        }

        MouseArea {
            id: mouse
            objectName: "inkArea"
            anchors.fill: parent
            enabled: root.tappable
            hoverEnabled: true
            cursorShape: root.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: root.activate()
            onPressAndHold: root.longPress()
        }

        Rectangle {
            objectName: "inkFocusRing"
            anchors.fill: parent
            radius: root.borderRadius
            color: "transparent"
            visible: root.activeFocus
            border.width: 2
            border.color: ThemeProvider.palette.accent
        }

        Item {
            id: content
            x: root.paddingLeft
            y: root.paddingTop
            width: Math.max(0, box.width - root.paddingLeft - root.paddingRight)
            height: Math.max(0, box.height - root.paddingTop - root.paddingBottom)
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }

    HoverHandler {
        id: hover
    }

    ToolTip.visible: tooltip !== "" && hover.hovered
    ToolTip.text: tooltip
}
