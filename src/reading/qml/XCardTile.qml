import QtQuick
import Velisto.Shell
import Velisto.Reading

// The card list row: a raised card around a list row.
Item {
    id: root

    property var color: undefined
    property alias leading: tile.leading
    property alias title: tile.title
    property alias subtitle: tile.subtitle
    property alias trailing: tile.trailing
    property alias titleText: tile.titleText
    property alias subtitleText: tile.subtitleText
    property real elevation: 1
    property alias contentPaddingLeft: tile.contentPaddingLeft
    property alias contentPaddingRight: tile.contentPaddingRight
    property alias contentPaddingTop: tile.contentPaddingTop
    property alias contentPaddingBottom: tile.contentPaddingBottom
    property alias tapCallback: tile.tapCallback
    readonly property real marginH: 4
    readonly property real marginV: SharedViews.cardTileVerticalMargin(ThemeProvider.appZoomRatio)

    implicitWidth: tile.implicitWidth + 2 * marginH
    implicitHeight: tile.implicitHeight + 2 * marginV

    // The shadow, drawn by hand so it also shows on the software renderer.
    Rectangle {
        x: root.marginH
        y: root.marginV + Math.min(root.elevation, 8) * 0.75
        width: card.width
        height: card.height
        radius: 12
        color: ThemeProvider.palette.shadow2
        visible: root.elevation > 0
        opacity: 0.6
    }

    Rectangle {
        id: card
        objectName: "cardBox"
        anchors.fill: parent
        anchors.leftMargin: root.marginH
        anchors.rightMargin: root.marginH
        anchors.topMargin: root.marginV
        anchors.bottomMargin: root.marginV
        radius: 12
        color: root.color === undefined ? ThemeProvider.palette.background : root.color
        border.width: ThemeProvider.palette.isDark ? 0 : 0.5
        border.color: ThemeProvider.palette.shadow2

        XTile {
            id: tile
            anchors.fill: parent
            borderRadius: 12
        }
    }
}
