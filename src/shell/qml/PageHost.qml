import QtQuick
import QtQuick.Controls
import Velisto.Shell

// The one navigator: the StackView that AppRouter drives, the window-wide
// desktop keys (back keys, Enter, focus scrolling) and the page BackNavigation
// asks before leaving. The application, its tests and tools all host pages
// with it.
StackView {
    id: host
    objectName: "navigator"

    // Tests, tools and benches push without transitions.
    property bool immediate: false

    focus: true
    initialItem: String(AppRouter.initialRouteUrl)
    Component.onCompleted: AppRouter.reportInitialRoute()

    Binding {
        target: BackNavigation
        property: "page"
        value: host.currentItem
    }
    onCurrentItemChanged: {
        BackNavigation.focusPageIfLost(host, host.currentItem)
        BackNavigation.releaseViewsWhenLeft(host.currentItem)
    }

    WindowNavigation {
        window: host.Window.window
    }

    // Pages read their route from the router through StackView.index.
    Connections {
        target: AppRouter
        function onPushRequested(url) {
            host.push(url.toString(), {}, host.immediate ? StackView.Immediate : StackView.PushTransition)
        }
        function onReplaceRequested(url) {
            host.replace(url.toString(), {}, host.immediate ? StackView.Immediate : StackView.ReplaceTransition)
        }
        // A page left while a transition still runs goes at once: popped
        // mid-slide with a transition of its own, its QML contexts were
        // never freed.
        function onPopRequested(depth) {
            const below = host.get(depth - 1, StackView.DontLoad)
            if (below)
                host.pop(below, host.immediate || host.busy ? StackView.Immediate : StackView.PopTransition)
        }
    }
}
