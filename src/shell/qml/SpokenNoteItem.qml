import QtQuick

// Says `text` through a screen reader each time `showing` turns true: a
// notification inside a status bar, which Orca 43 speaks as it starts showing
// and without naming a role. It draws nothing; the text on screen is drawn
// beside it. States that speak hold a SpokenNote and bind its two fields.
Item {
    id: spoken

    property string text
    property bool showing

    Accessible.role: Accessible.StatusBar
    Accessible.name: ""

    Item {
        objectName: "spokenNote"
        anchors.fill: parent
        visible: spoken.showing
        Accessible.role: Accessible.Notification
        Accessible.name: spoken.text
    }
}
