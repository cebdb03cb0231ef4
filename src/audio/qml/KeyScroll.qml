import QtQuick
import Velisto.Audio

// Arrows, Page Up/Down, Home and End scroll a page's view wherever the
// focus is on the page, as they scroll the reader. The page hands its key
// presses to handle().
QtObject {
    id: scroll

    property Flickable view: null

    function target(event: KeyEvent): real {
        const flick = scroll.view
        return PlayerRules.keyScrollTarget(event.key, event.modifiers, flick.contentY,
                                           flick.originY - flick.topMargin,
                                           flick.contentHeight + flick.topMargin + flick.bottomMargin,
                                           flick.height)
    }

    function handle(event: KeyEvent) {
        const flick = scroll.view
        if (!flick || !flick.visible || isNaN(scroll.target(event)))
            return
        flick.cancelFlick()
        // A list builds its rows as they come into view and its length is an
        // estimate until then: at either end it first finds the real end.
        const list = flick as ListView
        if (list && event.key === Qt.Key_End)
            list.positionViewAtEnd()
        else if (list && event.key === Qt.Key_Home)
            list.positionViewAtBeginning()
        flick.contentY = scroll.target(event)
        event.accepted = true
    }
}
