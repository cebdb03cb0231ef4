import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velisto.Shell
import Velisto.Reading

// One folder of the folder list: a raised card with the folder's icon (a
// box to tick in export mode), its name and, for user folders, the menu.
FocusScope {
    id: root

    property folder folder
    property bool exportMode: false
    property bool selected: false
    signal tapped()
    // The keys to this row, with its frame when they came from the keyboard.
    function focusRow() {
        card.forceActiveFocus(BackNavigation.keyboardInput ? Qt.TabFocusReason : Qt.OtherFocusReason);
    }
    signal menuSelected(string value)

    implicitHeight: card.implicitHeight + 8

    BookmarkTap {
        id: card
        objectName: "folderRow"
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        radius: 12
        padding: 0
        leftPadding: 16
        rightPadding: 4
        implicitHeight: 52
        borderColor: ThemeProvider.palette.shadow2
        borderWidth: ThemeProvider.palette.isDark ? 0 : 0.5
        accessibleName: root.folder.name
        // In export mode a check box on the bus, checked while selected (Qt
        // 6.4's controls take their role and state from checkable and checked).
        // A tap's own flip is the new state, said once; the state agrees.
        checkable: root.exportMode
        checked: root.exportMode && root.selected
        Accessible.role: root.exportMode ? Accessible.CheckBox : Accessible.Button
        Accessible.onToggleAction: root.tapped()
        onClicked: root.tapped()

        contentItem: RowLayout {
            spacing: 16
            Text {
                objectName: "folderIcon"
                text: root.exportMode ? (root.selected ? "check_box" : "check_box_outline_blank") : "folder"
                font.family: StaticWidget.iconFamily
                Accessible.ignored: true
                font.pixelSize: 24 * ThemeProvider.iconScale
                color: root.folder.color
            }
            VText {
                objectName: "folderName"
                Layout.fillWidth: true
                text: root.folder.name
                styleKey: "p"
                fontWeight: Font.Medium
                maxLines: 1
            }
            FolderMenuButton {
                objectName: "folderMenuButton"
                visible: !root.folder.isLastRead
                accessibleName: "Folder menu of " + root.folder.name
                entries: [
                    { value: "edit", label: "Edit", icon: "edit" },
                    { value: "delete", label: "Delete", icon: "delete" }
                ]
                onSelected: value => root.menuSelected(value)
            }
            Item { visible: root.folder.isLastRead; implicitWidth: 44; implicitHeight: 44 }
        }
    }

    // The card's shadow, drawn by hand so it shows on every renderer.
    Rectangle {
        z: -1
        x: card.x
        y: card.y + 1
        width: card.width
        height: card.height
        radius: 12
        color: ThemeProvider.palette.shadow2
        opacity: 0.6
    }
}
