import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velisto.Shell
import Velisto.Reading

// A raised button that shows a spinner and ignores presses while busy.
Item {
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
    // What a screen reader calls the button (its child is a view, not a text).
    property string accessibleName: ""
    signal pressed()

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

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
        }
    }
}
