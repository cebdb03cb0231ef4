import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell

// The app bar of the settings and site pages: a back button, the centred
// title (tappable where the page asks for it) and the page's actions.
ToolBar {
    id: bar

    property string title
    property bool titleTappable: false
    property Component actions: null
    signal backRequested()
    signal titleTapped()

    readonly property var barData: Util.defaultAppBar(ThemeProvider.palette, bar.title)

    implicitHeight: 56
    Material.foreground: ThemeProvider.palette.text
    background: Rectangle {
        color: ThemeProvider.palette.background
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: bar.barData.borderWidth || 0
            color: bar.barData.borderColor || "transparent"
            antialiasing: true
        }
    }

    ToolButton {
        id: backButton
        objectName: "backButton"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: "arrow_back"
        font.family: StaticWidget.iconFamily
        font.pixelSize: 24
        font.capitalization: Font.MixedCase
        Accessible.name: "Back"
        Accessible.onPressAction: bar.backRequested()
        onClicked: bar.backRequested()
    }

    Loader {
        id: actionsLoader
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: bar.actions
    }

    AbstractButton {
        id: titleButton
        objectName: "barTitle"
        anchors.centerIn: parent
        width: Math.min(titleText.implicitWidth + 16, bar.width - 2 * Math.max(actionsLoader.width, backButton.width) - 16)
        height: titleText.implicitHeight + 8
        enabled: bar.titleTappable
        focusPolicy: bar.titleTappable ? Qt.StrongFocus : Qt.NoFocus
        Accessible.role: Accessible.Heading
        Accessible.name: bar.title
        Accessible.onPressAction: bar.titleTapped()
        onClicked: bar.titleTapped()
        background: Rectangle {
            radius: 8
            color: titleButton.pressed ? Qt.rgba(0, 0, 0, 0.08) : "transparent"
            border.width: titleButton.visualFocus ? 1 : 0
            border.color: ThemeProvider.palette.accent
        }
        contentItem: VText {
            id: titleText
            text: bar.title
            styleKey: "h4"
            maxLines: 1
            align: Text.AlignHCenter
            topPadding: 4
        }
    }
}
