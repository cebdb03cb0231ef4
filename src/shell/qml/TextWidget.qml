import QtQuick
import Velisto.Shell

// Selectable text in a style key with insets around it.
VText {
    property real insetLeft: 0
    property real insetTop: 0
    property real insetRight: 0
    property real insetBottom: 0

    useSelectableText: true
    leftPadding: insetLeft
    topPadding: insetTop
    rightPadding: insetRight
    bottomPadding: insetBottom
}
