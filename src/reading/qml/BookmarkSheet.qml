import QtQuick
import QtQuick.Controls
import Velisto.Shell

// A modal bottom sheet over the host item; Escape or a tap outside close it.
// The sheet's body is made each time it opens.
Popup {
    id: root

    property Item host: null
    property Component sheet: null
    readonly property Item body: loader.item

    parent: host
    modal: true
    focus: true
    padding: 0
    width: host ? host.width : 400
    height: Math.min(loader.implicitHeight, host ? host.height * 0.9 : 600)
    y: host ? host.height - height : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        color: ThemeProvider.palette.background
        radius: 10
    }
    contentItem: Loader {
        id: loader
        active: root.visible
        focus: true
        sourceComponent: root.sheet
    }
}
