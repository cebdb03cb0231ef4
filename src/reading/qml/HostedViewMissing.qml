import QtQuick
import Velisto.Shell

// Stands where a hosted view is not part of this build yet.
Item {
    id: root
    objectName: "hostedViewMissing"

    property string what

    VText {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 400)
        text: root.what
        styleKey: "p2"
        align: Text.AlignHCenter
    }
}
