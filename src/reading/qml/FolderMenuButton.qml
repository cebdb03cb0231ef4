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
        color: ThemeProvider.palette.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    focusPolicy: Qt.StrongFocus
    Accessible.name: root.accessibleName
    Accessible.onPressAction: root.clicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    onClicked: menu.open()

    Menu {
        id: menu
        objectName: "folderMenu"
        y: root.height
        padding: 8
        background: Rectangle {
            implicitWidth: 160
            color: ThemeProvider.palette.hoverCard
            radius: 10
        }
        // Opened from the keyboard, the first entry takes the keys at once.
        onOpened: {
            if (menu.count > 0) {
                menu.currentIndex = 0;
                menu.itemAt(0).forceActiveFocus(Qt.TabFocusReason);
            }
        }

        Repeater {
            model: root.entries
            delegate: MenuItem {
                id: entry
                required property var modelData
                objectName: "menuEntry_" + entry.modelData.value
                Accessible.name: entry.modelData.label
                Keys.onReturnPressed: entry.triggered()
                Keys.onEnterPressed: entry.triggered()
                contentItem: Row {
                    spacing: 10
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.modelData.icon
                        font.family: StaticWidget.iconFamily
                        font.pixelSize: 20 * ThemeProvider.iconScale
                        color: ThemeProvider.palette.danger
                    }
                    VText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.modelData.label
                        styleKey: "p"
                        lineHeight: 1.25
                    }
                }
                background: Rectangle {
                    radius: 6
                    color: entry.highlighted ? ThemeProvider.palette.background : "transparent"
                }
                onTriggered: root.selected(entry.modelData.value)
            }
        }
    }
}
