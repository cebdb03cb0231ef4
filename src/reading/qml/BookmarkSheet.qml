import QtQuick
import QtQuick.Controls
import Velisto.Shell

// A modal bottom sheet across the window; Escape or a tap outside close it.
// It holds the keys while open and hands them back on closing (AppPopup).
// The sheet's body is made each time it opens.
AppPopup {
    id: root

    property Component sheet: null
    readonly property Item body: (root.contentItem as Loader)?.item ?? null

    padding: 0
    preferredWidth: parent ? parent.width : 400
    // At most nine tenths of the window, so the page behind still shows.
    preferredHeight: Math.min(root.contentItem ? root.contentItem.implicitHeight : 0, parent ? parent.height * 0.9 : 600)
    x: 0
    y: parent ? parent.height - height : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        color: ThemeProvider.palette.background
        radius: 10
    }
    contentItem: Loader {
        active: root.visible
        focus: true
        sourceComponent: root.sheet
    }
}
