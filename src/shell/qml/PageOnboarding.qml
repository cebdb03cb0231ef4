import QtQuick
import QtQuick.Controls
import Velisto.Shell

// Stand-in start-up page until the real one takes this route.
Page {
    id: page
    objectName: "pageOnboarding"
    background: null

    PageOnboardingState {
        id: pageState
    }

    StackView.onActivated: pageState.shown()

    Column {
        anchors.centerIn: parent
        spacing: 20

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Velisto"
            font.pixelSize: 28 * page.font.pixelSize / 14
            font.letterSpacing: 3
            color: "#FF33AF7F"
        }

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: true
        }
    }
}
