import QtQuick

// Scrolls a Flickable back to the top over 200 ms, easing out; finished()
// is the completion.
NumberAnimation {
    property Flickable flickable
    target: flickable
    property: "contentY"
    to: flickable ? flickable.originY : 0
    duration: 200
    easing.type: Easing.OutCubic
}
