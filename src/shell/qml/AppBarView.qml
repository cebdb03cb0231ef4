import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell

// An app bar drawn from an AppBarData: the Back button at the leading edge
// on pushed pages, the centred tappable title, actions at the end, a bottom
// border.
ToolBar {
    id: bar

    property appBarData barData
    property Component actions: null
    // The shared Back control; LoadingScaffold shows it on every pushed page.
    property bool showBack: false
    // The title takes the keyboard focus only where a tap on it does something.
    property bool titleFocusable: false
    signal titleTapped()

    implicitHeight: bar.barData.toolbarHeight || 56
    Material.foreground: bar.barData.iconColor || ThemeProvider.palette.text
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

    ToolButton {
        id: backButton
        objectName: "appBarBack"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        visible: bar.showBack
        text: "arrow_back"
        font.family: StaticWidget.iconFamily
        font.pixelSize: 24
        font.capitalization: Font.MixedCase
        Accessible.role: Accessible.Button
        Accessible.name: "Back"
        Accessible.onPressAction: BackNavigation.goBack()
        onClicked: BackNavigation.goBack()
        IconFocusRing {}
    }

    // The title's one-line width; the shown text's own implicit width shrinks with it once cut off.
    VText { id: titleMeasure; visible: false; text: bar.barData.title || ""; styleKey: bar.barData.titleStyle || "h4"; fontWeight: bar.barData.titleWeight || 0; leftPadding: bar.barData.titlePaddingH || 0; rightPadding: leftPadding }

    AbstractButton {
        id: titleBox
        objectName: "appBarTitle"
        readonly property real sideRoom: Math.max(actionsLoader.width, bar.showBack ? backButton.width : 0)
        anchors.centerIn: parent
        width: Math.max(0, Math.min(titleMeasure.implicitWidth, bar.width - 2 * titleBox.sideRoom - 16))
        height: titleBox.implicitContentHeight
        // An untitled bar (the advanced settings) exposes no empty heading.
        visible: (bar.barData.title || "") !== ""
        enabled: bar.barData.titleTappable === true
        hoverEnabled: true
        focusPolicy: bar.titleFocusable ? Qt.StrongFocus : Qt.NoFocus
        // Only a title that does something is a button; else its text is the
        // bar's heading (Qt puts a button's own role back, so it leaves the bus).
        Accessible.role: Accessible.Button
        Accessible.ignored: !bar.titleFocusable
        Accessible.name: bar.barData.title || ""
        Accessible.onPressAction: bar.titleTapped()
        onClicked: bar.titleTapped()
        background: Rectangle {
            radius: bar.barData.titleRadius || 0
            color: titleBox.pressed ? bar.barData.titleSplashColor
                 : titleBox.hovered ? bar.barData.titleHoverColor : "transparent"
            border.width: titleBox.visualFocus ? 1 : 0
            border.color: ThemeProvider.palette.accent
        }
        contentItem: VText {
            accessibleRole: bar.titleFocusable ? Accessible.StaticText : Accessible.Heading
            text: bar.barData.title || ""
            styleKey: bar.barData.titleStyle || "h4"
            fontWeight: bar.barData.titleWeight || 0
            maxLines: 1
            align: Text.AlignHCenter
            leftPadding: bar.barData.titlePaddingH || 0
            rightPadding: bar.barData.titlePaddingH || 0
            topPadding: bar.barData.titlePaddingV || 0
            bottomPadding: bar.barData.titlePaddingV || 0
        }
    }

    // After the title: screen readers and Tab go through the bar as it
    // shows, leading edge, title, actions.
    Loader {
        id: actionsLoader
        objectName: "appBarActions"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: bar.actions
    }

    // Controls a page puts into the bar sit at its leading edge (the home
    // page's drawer button): the title and the actions move behind them.
    Component.onCompleted: {
        const host = backButton.parent
        for (const item of [titleMeasure, titleBox, actionsLoader]) {
            item.parent = null
            item.parent = host
        }
    }
}
