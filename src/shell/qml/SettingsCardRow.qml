import QtQuick
import QtQuick.Controls
import Velisto.Shell

// A card row of the settings and site pages: leading icon (or item), title,
// subtitle, trailing item; reachable with Tab, pressed with Enter or Space.
AbstractButton {
    id: row

    property string iconName
    property Component leadingItem: null
    property string titleText
    property string subtitleText
    property string titleStyle: "p"
    property string subtitleStyle: "p3"
    property Component trailing: null
    property Component below: null
    property real elevation: 1
    // A card's thin outline; a plain list row has none.
    property bool outlined: true
    property real sidePadding: 16
    leftPadding: sidePadding
    rightPadding: sidePadding
    topPadding: 12
    bottomPadding: 12
    property bool tappable: true
    // The icon grows with the zoom, as the text beside it does.
    readonly property real iconSize: 24 * ThemeProvider.appZoomRatio

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    implicitHeight: Math.max(56, content.implicitHeight + topPadding + bottomPadding)
    // A row that stands for a switch or a choice: screen readers see a check
    // box, checked while `marked` (Qt 6.4's controls take their role from
    // their type, not from Accessible.role).
    property bool markable: false
    property bool marked: false
    checkable: row.markable
    checked: row.marked
    // A tap flips checked by itself and the state behind `marked` follows at
    // once, so the binding stays and the new state is said once; a state
    // that refused is put back after the tap.
    onClicked: markedCheck.restart()
    Timer {
        id: markedCheck
        interval: 0
        onTriggered: {
            if (row.checked !== row.marked)
                row.checked = Qt.binding(function() { return row.marked })
        }
    }
    Accessible.role: Accessible.Button
    Accessible.name: row.subtitleText !== "" ? row.titleText + ", " + row.subtitleText : row.titleText
    // One tap for a screen reader's press or toggle: with a handler here Qt
    // runs only the handler (without one it would flip `checked` silently).
    // The focus comes along, as with a click, so a sheet the row opens gives
    // it back to the row.
    Accessible.onPressAction: row.screenReaderTap()
    Accessible.onToggleAction: row.screenReaderTap()
    function screenReaderTap() {
        if (!row.tappable)
            return
        row.forceActiveFocus(Qt.OtherFocusReason)
        row.clicked()
    }
    Keys.onReturnPressed: if (row.tappable) row.clicked()
    Keys.onEnterPressed: if (row.tappable) row.clicked()

    background: Item {
        Rectangle {
            x: 0
            y: Math.min(row.elevation, 8) * 0.75
            width: parent.width
            height: parent.height
            radius: 12
            color: ThemeProvider.palette.shadow2
            visible: row.elevation > 0
            opacity: 0.6
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: row.hovered && row.tappable ? ThemeProvider.palette.hoverCard : ThemeProvider.palette.background
            border.width: row.visualFocus ? 2 : (!row.outlined || ThemeProvider.palette.isDark ? 0 : 0.5)
            border.color: row.visualFocus ? ThemeProvider.palette.accent : ThemeProvider.palette.shadow2
        }
    }

    // Declared beside the row, not inside contentItem: its parts carry ids.
    contentItem: content
    Item {
        id: content
        implicitHeight: Math.max(texts.implicitHeight, leading.implicitHeight, trailingLoader.implicitHeight)

        Item {
            id: leading
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: row.leadingItem ? leadingLoader.implicitWidth : (row.iconName !== "" ? row.iconSize : 0)
            implicitHeight: row.leadingItem ? leadingLoader.implicitHeight : row.iconSize
            width: implicitWidth
            height: implicitHeight
            Text {
                objectName: "rowIcon"
                Accessible.ignored: true
                visible: row.leadingItem === null && row.iconName !== ""
                anchors.centerIn: parent
                text: row.iconName
                font.family: StaticWidget.iconFamily
                font.pixelSize: row.iconSize
                color: ThemeProvider.palette.text
            }
            Loader {
                id: leadingLoader
                anchors.centerIn: parent
                sourceComponent: row.leadingItem
            }
        }

        Column {
            id: texts
            anchors.left: leading.right
            anchors.leftMargin: leading.width > 0 ? 16 : 0
            anchors.right: trailingLoader.left
            anchors.rightMargin: trailingLoader.width > 0 ? 8 : 0
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            VText {
                width: parent.width
                text: row.titleText
                styleKey: row.titleStyle
            }
            VText {
                width: parent.width
                visible: row.subtitleText !== ""
                text: row.subtitleText
                styleKey: row.subtitleStyle
            }
            Loader {
                width: parent.width
                active: row.below !== null
                sourceComponent: row.below
            }
        }

        Loader {
            id: trailingLoader
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: row.trailing
        }
    }
}
