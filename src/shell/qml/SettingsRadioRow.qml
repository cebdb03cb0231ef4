import QtQuick
import QtQuick.Controls
import Velisto.Shell

// A card row that is one option of a group (a radio button on the bus): the
// title and, while `marked`, a check mark in the accent colour.
RadioButton {
    id: row

    property string titleText
    property bool marked: false

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    autoExclusive: true
    indicator: null
    // A tap's own flip agrees with the state, which follows at once.
    checked: row.marked
    leftPadding: 16
    rightPadding: 16
    topPadding: 12
    bottomPadding: 12
    implicitHeight: Math.max(56, implicitContentHeight + topPadding + bottomPadding)
    Accessible.name: row.titleText
    // One tap for a screen reader's press or toggle (unanswered, Qt would
    // flip checked silently).
    Accessible.onPressAction: row.clicked()
    Accessible.onToggleAction: row.clicked()

    background: Item {
        Rectangle {
            y: 0.75
            width: parent.width
            height: parent.height
            radius: 12
            color: ThemeProvider.palette.shadow2
            opacity: 0.6
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: row.hovered ? ThemeProvider.palette.hoverCard : ThemeProvider.palette.background
            border.width: row.visualFocus ? 2 : (ThemeProvider.palette.isDark ? 0 : 0.5)
            border.color: row.visualFocus ? ThemeProvider.palette.accent : ThemeProvider.palette.shadow2
        }
    }
    // Declared beside the row, not inside contentItem: its parts carry ids.
    contentItem: content
    Item {
        id: content
        implicitHeight: Math.max(title.implicitHeight, mark.implicitHeight)
        VText {
            id: title
            anchors.left: parent.left
            anchors.right: mark.left
            anchors.verticalCenter: parent.verticalCenter
            text: row.titleText
            styleKey: "p"
        }
        Text {
            id: mark
            Accessible.ignored: true
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: row.marked
            text: "check"
            font.family: StaticWidget.iconFamily
            font.pixelSize: 24
            color: ThemeProvider.palette.accent
        }
    }
}
