import QtQuick
import Velisto.Shell

// The home page's bar: its title changes only through the controller.
AppBarView {
    id: root
    objectName: "customAppBar"

    property alias controller: barState.controller
    property alias title: barState.title
    readonly property string shownTitle: barState.shownTitle

    implicitHeight: barState.preferredHeight
    barData: barState.appBar

    CustomAppBarState {
        id: barState
    }

    Component.onCompleted: barState.start()
}
