import QtQuick

// VText's plain form. The width is read through a property of its own: the
// bar titles follow it, and a direct read of implicitWidth there reports a
// binding loop.
Text {
    readonly property real naturalWidth: implicitWidth
}
