import QtQuick
import Velisto.Reading

// Opens and closes its child over 500 ms, the child held at the bottom edge.
Item {
    id: root

    default property alias child: childSlot.data
    property alias expand: sectionState.expand
    readonly property alias progress: sectionState.progress
    readonly property alias running: sectionState.running

    ExpandedSectionState {
        id: sectionState
    }

    implicitWidth: childSlot.implicitWidth
    implicitHeight: childSlot.implicitHeight * sectionState.progress
    clip: true
    visible: sectionState.progress > 0

    Item {
        id: childSlot
        anchors.bottom: parent.bottom
        width: root.width
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
        height: implicitHeight
    }
}
