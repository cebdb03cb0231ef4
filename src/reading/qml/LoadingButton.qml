import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velisto.Shell
import Velisto.Reading

// A raised button that shows a spinner and ignores presses while busy.
// Its content is the children given, or `text` (style p2, on-accent colour)
// when there are none. Tab reaches it; Enter, Return, Space and a screen
// reader's press act as a click.
FocusScope {
    id: root

    default property alias child: childSlot.data
    property alias isLoading: buttonState.isLoading
    property alias color: buttonState.color
    property color indicatorColor: "white"
    property real borderRadius: 6
    property alias paddingLeft: buttonState.paddingLeft
    property alias paddingRight: buttonState.paddingRight
    property alias paddingTop: buttonState.paddingTop
    property alias paddingBottom: buttonState.paddingBottom
    // Shown when no children are given, and the name a screen reader reads.
    property string text: ""
    property string textStyleKey: "p2"
    property string accessibleName: root.text
    readonly property alias control: button
    signal pressed()

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight
    activeFocusOnTab: false

    LoadingButtonState {
        id: buttonState
        color: ThemeProvider.palette.accent
        paddingLeft: 16
        paddingRight: 16
        paddingTop: 8
        paddingBottom: 8
        onPressed: root.pressed()
    }

    Button {
        id: button
        objectName: "loadingButton"
        anchors.fill: parent
        focus: true
        enabled: root.enabled
        leftPadding: buttonState.shownPaddingLeft
        rightPadding: buttonState.shownPaddingRight
        topPadding: buttonState.shownPaddingTop
        bottomPadding: buttonState.shownPaddingBottom
        topInset: 0
        bottomInset: 0
        Material.elevation: 2
        Accessible.name: root.accessibleName
        Accessible.onPressAction: buttonState.press()
        Keys.onReturnPressed: buttonState.press()
        Keys.onEnterPressed: buttonState.press()
        onClicked: buttonState.press()

        background: Rectangle {
            objectName: "loadingButtonBackground"
            implicitHeight: 36
            radius: root.borderRadius
            color: buttonState.shownColor
            border.width: button.visualFocus ? 2 : 0
            border.color: ThemeProvider.palette.link
        }

        contentItem: buttonContent
    }

    // The button's content: the spinner, then the caller's children.
    RowLayout {
        id: buttonContent
        spacing: 0
        BusyIndicator {
            objectName: "loadingIndicator"
            visible: buttonState.isLoading
            running: buttonState.isLoading
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            Layout.margins: 2.5
            Layout.rightMargin: 2.5 + 10
            Layout.alignment: Qt.AlignVCenter
            padding: 0
            Material.accent: root.indicatorColor
        }
        Item {
            id: childSlot
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            Layout.alignment: Qt.AlignVCenter
            visible: childSlot.children.length > 0
        }
        VText {
            objectName: "loadingButtonText"
            visible: childSlot.children.length === 0 && root.text !== ""
            Layout.alignment: Qt.AlignVCenter
            text: root.text
            styleKey: root.textStyleKey
            color: ThemeProvider.palette.onAccent
        }
    }
}
