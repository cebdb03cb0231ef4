import QtQuick
import QtQuick.Controls
import Velisto.Shell

// An app bar drawn from an AppBarData: centred tappable title, actions at
// the end, a bottom border.
ToolBar {
    id: bar

    property var barData: ({})
    property Component actions: null
    signal titleTapped()

    implicitHeight: bar.barData.toolbarHeight || 56
    background: Rectangle {
        color: bar.barData.backgroundColor || "transparent"
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: bar.barData.borderWidth || 0
            color: bar.barData.borderColor || "transparent"
            // Lines thinner than a pixel (0.5, 0.25) would vanish without it.
            antialiasing: true
        }
    }

    Loader {
        id: actionsLoader
        objectName: "appBarActions"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: bar.actions
    }

    Rectangle {
        id: titleBox
        objectName: "appBarTitle"
        anchors.centerIn: parent
        width: Math.min(titleText.implicitWidth, bar.width - 2 * actionsLoader.width - 16)
        height: titleText.implicitHeight
        radius: bar.barData.titleRadius || 0
        color: titleArea.pressed ? bar.barData.titleSplashColor
             : titleArea.containsMouse ? bar.barData.titleHoverColor : "transparent"

        VText {
            id: titleText
            width: parent.width
            text: bar.barData.title || ""
            styleKey: bar.barData.titleStyle || "h4"
            maxLines: 1
            align: Text.AlignHCenter
            leftPadding: bar.barData.titlePaddingH || 0
            rightPadding: bar.barData.titlePaddingH || 0
            topPadding: bar.barData.titlePaddingV || 0
            bottomPadding: bar.barData.titlePaddingV || 0
        }

        MouseArea {
            id: titleArea
            anchors.fill: parent
            enabled: bar.barData.titleTappable === true
            hoverEnabled: true
            onClicked: bar.titleTapped()
        }
    }
}
