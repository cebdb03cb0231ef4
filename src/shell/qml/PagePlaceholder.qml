import QtQuick
import QtQuick.Controls
import Velisto.Shell

// Stands for a page that is not written yet: names its route and lists what
// it was opened with.
Page {
    id: page
    objectName: "pagePlaceholder"

    readonly property int routeIndex: StackView.index
    readonly property string routeTitle: AppRouter.titleAt(routeIndex)
    readonly property string routeSummary: AppRouter.argumentsSummaryAt(routeIndex)

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 550)
        spacing: 12

        Label {
            objectName: "placeholderTitle"
            width: parent.width
            text: page.routeTitle
            font.pixelSize: 22
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }

        Label {
            objectName: "placeholderSummary"
            width: parent.width
            text: page.routeSummary
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        // Stands in for a page's own Back (the reader's leaves all its readers).
        Button {
            objectName: "placeholderBack"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Back"
            visible: AppRouter.depth > 1
            onClicked: AppRouter.back()
        }
    }
}
