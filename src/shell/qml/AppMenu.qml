import QtQuick
import QtQuick.Controls
import Velisto.Shell

// Every menu: kept inside the window, its first entry focused when opened
// from the keyboard, the focus given back when it closes.
Menu {
    id: menu

    property Item returnFocusItem: null

    // The same distance from every edge of the window, the right one too.
    margins: 8
    // As wide as its widest entry, which grows with the zoom.
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            menu.widestEntry + leftPadding + rightPadding)
    readonly property real widestEntry: {
        let widest = 0
        for (let i = 0; i < menu.count; ++i) {
            const entry = menu.itemAt(i)
            if (entry && entry.visible)
                widest = Math.max(widest, entry.implicitWidth)
        }
        return widest
    }

    onAboutToShow: {
        menu.returnFocusItem = BackNavigation.activeFocusItemOf(menu.parent)
        MenuKeys.attach(menu)
    }
    onOpened: {
        if (!BackNavigation.keyboardInput)
            return
        for (let i = 0; i < menu.count; ++i) {
            const entry = menu.itemAt(i)
            if (entry && entry.enabled && entry.visible && entry instanceof MenuItem) {
                menu.currentIndex = i
                entry.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
    }
    onClosed: BackNavigation.returnFocus(menu.returnFocusItem)
}
