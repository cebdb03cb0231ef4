import QtQuick

// A mouse wheel over a row that scrolls sideways scrolls it: most wheels
// turn only up and down. Over a row that does not scroll the wheel goes on
// to the view around it. Clicks pass through.
MouseArea {
    id: wheel

    property Flickable view: null

    anchors.fill: parent
    z: 10
    acceptedButtons: Qt.NoButton
    onWheel: (event) => {
        const flick = wheel.view
        const delta = event.angleDelta.x !== 0 ? event.angleDelta.x : event.angleDelta.y
        const end = flick ? flick.contentWidth - flick.width : 0
        if (!flick || !flick.interactive || end <= 0 || delta === 0) {
            event.accepted = false
            return
        }
        // One notch (120) moves about three lines of text, as a list does.
        flick.contentX = Math.max(0, Math.min(end, flick.contentX - delta / 120 * 60))
        event.accepted = true
    }
}
