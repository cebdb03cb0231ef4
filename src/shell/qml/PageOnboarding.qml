import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell

// The start-up page: a dark screen with the progress of the first work.
Page {
    id: page
    objectName: "pageOnboarding"

    readonly property var views: pageState.bodyViews

    background: Rectangle { color: "#FF121417" }

    PageOnboardingState {
        id: pageState
        objectName: "pageOnboardingState"
    }

    Component.onCompleted: pageState.build()

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, body.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: body
            width: Math.min(parent.width - 48, 720)
            anchors.centerIn: parent
            spacing: 0

            Text {
                objectName: "onboardingPercentage"
                width: parent.width
                visible: page.views.includes("percentage")
                text: pageState.percentageText
                color: "white"
                font.family: "Poppins"
                font.pixelSize: 20
                horizontalAlignment: Text.AlignHCenter
            }
            Item { width: 1; height: 20 }
            Text {
                objectName: "onboardingError"
                width: parent.width
                visible: page.views.includes("error")
                text: pageState.errorText
                color: "white"
                font.family: "Poppins"
                font.pixelSize: 14
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            BusyIndicator {
                objectName: "onboardingSpinner"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: page.views.includes("spinner")
                running: visible
                Material.accent: "#FF33AF7F"
            }
            Item { width: 1; height: 20; visible: page.views.includes("spinner") }
            Text {
                objectName: "onboardingStatus"
                width: parent.width
                visible: page.views.includes("status")
                text: pageState.statusText
                color: "white"
                font.family: "Poppins"
                font.pixelSize: 22
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}
