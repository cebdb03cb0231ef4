pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velisto.Shell
import Velisto.Reading

// The folder editor: a dialog body, or the "/create-folder" page.
FocusScope {
    id: root
    objectName: "pageCreateFolder"

    property bool isDialog: false
    // The folder to edit; null creates one.
    property var folder: null
    readonly property PageCreateFolderState editorState: editor
    signal finished()

    // The box's width comes from the window alone (the same from every
    // opener); a host that sets a narrower width gets a box that fits it.
    implicitWidth: editor.boxWidth(root.Window.window ? root.Window.width : 600, root.isDialog)
    implicitHeight: box.implicitHeight
    focus: true
    // A screen reader announces the editor by its title.
    Accessible.role: root.isDialog ? Accessible.Dialog : Accessible.Pane
    Accessible.name: editor.title

    PageCreateFolderState {
        id: editor
        folder: root.folder
        onFinished: {
            root.finished();
            if (!root.isDialog)
                AppRouter.pop();
        }
    }

    Component.onDestruction: editor.closed()
    // The window's back keys leave the page; only a host without them (a test) needs this.
    Keys.onEscapePressed: event => {
        if (root.isDialog) {
            event.accepted = false;
        } else {
            BackNavigation.goBack();
        }
    }

    // The page's background behind the box when it is a route of its own.
    Rectangle {
        anchors.fill: parent
        visible: !root.isDialog
        color: ThemeProvider.palette.background
    }

    // As a route of its own: the shared Back control at the bar's left.
    AppBarView {
        objectName: "editorAppBar"
        visible: !root.isDialog
        width: root.width
        barData: Util.defaultAppBar(ThemeProvider.palette, "")
        showBack: !root.isDialog && root.StackView.index > 0
    }

    Rectangle {
        id: box
        objectName: "editorBox"
        // As wide as the editor asks, never wider than its host made it.
        anchors.centerIn: parent
        width: root.width > 0 ? Math.min(root.implicitWidth, root.width) : root.implicitWidth
        implicitHeight: column.implicitHeight + 40
        height: implicitHeight
        radius: 10
        color: ThemeProvider.palette.background
        border.width: ThemeProvider.palette.isDark ? 1 : 0
        border.color: ThemeProvider.palette.border

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 20
            spacing: 0

            VText { objectName: "editorTitle"; Layout.fillWidth: true; text: editor.title; styleKey: "p" }
            Item { implicitHeight: 20 }
            InputBox1 {
                id: nameBox
                objectName: "nameBox"
                Layout.fillWidth: true
                label: "Name"
                accessibleName: "Folder name"
                text: editor.name
                focus: true
                onChanged: text => editor.name = text
                // "Enter a folder name!" is said; the next keys still go here.
                keepsFocusOnSubmit: !editor.nameAccepted
                onSubmitted: editor.press()
                Component.onCompleted: nameBox.textField.forceActiveFocus()
            }
            Item { implicitHeight: 20 }
            VText { Layout.fillWidth: true; text: "Folder color"; styleKey: "p" }
            Item { implicitHeight: 10 }
            Flow {
                objectName: "swatches"
                Layout.fillWidth: true
                spacing: 10
                // One of seven: a named group; Tab stops at the chosen colour
                // (the first while none is), the arrows move and choose.
                Accessible.role: Accessible.Grouping
                Accessible.name: "Folder color"
                Repeater {
                    id: swatchRepeater
                    model: editor.swatches
                    // Radio buttons, so the bus reads which colour is chosen (Qt 6.4's
                    // controls take their role and state from their type).
                    delegate: RadioButton {
                        id: swatch
                        required property color modelData
                        required property int index
                        readonly property bool chosen: editor.selectedSwatch === swatch.index
                        objectName: "swatch_" + index
                        implicitWidth: 44
                        implicitHeight: 44
                        text: "folder"
                        font.family: StaticWidget.iconFamily
                        font.pixelSize: 24 * ThemeProvider.iconScale
                        font.capitalization: Font.MixedCase
                        contentItem: Text {
                            text: swatch.text
                            font: swatch.font
                            Accessible.ignored: true
                            color: swatch.modelData
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        // One stop for Tab (the focus policy sets it); the arrows move inside.
                        // The focused one keeps its stop until the focus has moved
                        // on: Qt refuses to take it from the focused item, and a
                        // binding that asked too early would never ask again.
                        focusPolicy: (swatch.index === ChoiceKeys.tabStop(editor.selectedSwatch, swatchRepeater.count)
                                      || swatch.activeFocus) ? Qt.StrongFocus : Qt.ClickFocus
                        padding: 0
                        indicator: null
                        autoExclusive: true
                        // The chosen one is the state's; a tap's own flip agrees
                        // with it as the state follows at once.
                        checked: swatch.chosen
                        Accessible.name: editor.colorName(swatch.modelData)
                        // A toggle too: unanswered, Qt flips checked past the state.
                        Accessible.onPressAction: editor.selectedColor = swatch.modelData
                        Accessible.onToggleAction: editor.selectedColor = swatch.modelData
                        Keys.onReturnPressed: editor.selectedColor = swatch.modelData
                        Keys.onEnterPressed: editor.selectedColor = swatch.modelData
                        Keys.onPressed: event => {
                            const next = ChoiceKeys.step(swatch.index, swatchRepeater.count, event.key)
                            const target = next < 0 ? null : swatchRepeater.itemAt(next)
                            if (!target)
                                return
                            event.accepted = true
                            // Chosen before the focus lands, so the landing says "selected".
                            editor.selectedColor = editor.swatches[next]
                            target.forceActiveFocus(Qt.TabFocusReason)
                        }
                        onClicked: editor.selectedColor = swatch.modelData
                        background: Rectangle {
                            radius: width / 2
                            color: swatch.chosen ? "#9e9e9e" : "transparent"
                            border.width: swatch.visualFocus ? 2 : 0
                            border.color: ThemeProvider.palette.link
                        }
                    }
                }
            }
            Item { implicitHeight: 50 }
            // The action card at elevation 1: its shadow is drawn by hand so
            // it also shows on the software renderer.
            Item {
                Layout.fillWidth: true
                implicitHeight: actionCard.implicitHeight
                Rectangle {
                    objectName: "editorActionShadow"
                    y: 0.75
                    width: parent.width
                    height: parent.height
                    radius: 12
                    color: ThemeProvider.palette.shadow2
                    opacity: 0.6
                }
                BookmarkTap {
                    id: actionCard
                    objectName: "editorAction"
                    anchors.fill: parent
                    accessibleName: editor.buttonText
                    enabled: !editor.busy
                    radius: 12
                    fill: ThemeProvider.palette.accent
                    padding: 14
                    contentItem: VText {
                        text: editor.buttonText
                        styleKey: "h4"
                        align: Text.AlignHCenter
                        color: ThemeProvider.palette.onAccent
                    }
                    onClicked: editor.press()
                }
            }
        }
    }
}
