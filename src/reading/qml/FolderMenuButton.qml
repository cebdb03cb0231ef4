pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velisto.Shell

// The "more" button of a folder or item row and its pop-up menu. Each entry
// is {value, label, icon}; choosing one emits selected(value).
ToolButton {
    id: root

    property var entries: []
    property string accessibleName: "Folder menu"
    signal selected(string value)

    text: "more_vert"
    font.family: StaticWidget.iconFamily
    font.pixelSize: 22 * ThemeProvider.iconScale
    font.capitalization: Font.MixedCase
    contentItem: Text {
        text: root.text
        font: root.font
        Accessible.ignored: true
        color: ThemeProvider.palette.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    focusPolicy: Qt.StrongFocus
    Accessible.name: root.accessibleName
    Accessible.onPressAction: BackNavigation.pressControl(root)
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    onClicked: menu.open()

    // The choice is acted on once the menu has closed and handed the keys
    // back, so a dialog it opens keeps them.
    property string pendingValue: ""
    function actOnChoice() {
        const value = root.pendingValue;
        root.pendingValue = "";
        if (value !== "")
            root.selected(value);
    }

    Timer {
        id: choiceAfterClose
        interval: 0
        onTriggered: root.actOnChoice()
    }

    AppMenu {
        id: menu
        objectName: "folderMenu"
        onClosed: choiceAfterClose.restart()
        y: root.height
        padding: 8
        background: Rectangle {
            implicitWidth: 160
            color: ThemeProvider.palette.hoverCard
            radius: 10
        }

        Repeater {
            model: root.entries
            delegate: AppMenuItem {
                id: entry
                required property var modelData
                objectName: "menuEntry_" + entry.modelData.value
                text: entry.modelData.label
                iconName: entry.modelData.icon
                Keys.onReturnPressed: entry.triggered()
                Keys.onEnterPressed: entry.triggered()
                // The entry's own look: a danger-coloured icon and the label in style p.
                contentItem: Row {
                    spacing: 10
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.iconName
                        font.family: StaticWidget.iconFamily
                        Accessible.ignored: true
                        font.pixelSize: 20 * ThemeProvider.iconScale
                        color: ThemeProvider.palette.danger
                    }
                    VText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.text
                        styleKey: "p"
                        lineHeight: 1.25
                    }
                }
                background: Rectangle {
                    radius: 6
                    color: entry.highlighted ? ThemeProvider.palette.background : "transparent"
                }
                onTriggered: root.pendingValue = entry.modelData.value
            }
        }
    }
    IconFocusRing {}
}
