import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell

// The settings page.
LoadingScaffold {
    id: page
    objectName: "pageSettings"
    keyScrolling: true

    readonly property PageSettingsState pageState: settingsState

    title: "Settings"
    isLoading: !settingsState.loaded
    titleFocusable: true
    onTitleTapped: settingsState.titleTapped()

    PageSettingsState {
        id: settingsState
        objectName: "pageSettingsState"
        onTabBarSheetCloseRequested: tabBarSheet.close()
        onImageDialogRequested: imageDialog.open()
    }

    Component.onCompleted: settingsState.build()

    body: Component {
        Flickable {
            id: flick
            readonly property sizeSingle space: XSize.single(page.width)
            contentWidth: width
            contentHeight: column.implicitHeight + 24
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: column
                x: (flick.width - width) / 2
                y: 12
                width: Math.min(flick.space.width, flick.width) - 16
                spacing: 10

                SettingsCardRow {
                    objectName: "themeRow"
                    width: column.width
                    iconName: "brush"
                    titleText: "Theme"
                    trailing: Component { VText { text: settingsState.themeDisplayName; styleKey: "p3" } }
                    Accessible.name: "Theme, " + settingsState.themeDisplayName
                    onClicked: settingsState.openThemePicker()
                }
                SettingsCardRow {
                    objectName: "fontRow"
                    width: column.width
                    iconName: "font_download"
                    titleText: "Font"
                    trailing: Component { VText { text: settingsState.fontDisplayName; styleKey: "p3" } }
                    Accessible.name: "Font, " + settingsState.fontDisplayName
                    onClicked: settingsState.openFontPicker()
                }
                SettingsCardRow {
                    objectName: "tabBarRow"
                    width: column.width
                    iconName: "tab"
                    titleText: "Tab-Bar Position"
                    trailing: Component { VText { text: settingsState.tabBarPosition; styleKey: "p3" } }
                    Accessible.name: "Tab-Bar Position, " + settingsState.tabBarPosition
                    onClicked: tabBarSheet.open()
                }
                SettingsCardRow {
                    objectName: "zoomRow"
                    width: column.width
                    iconName: "zoom_in"
                    titleText: "App Zoom"
                    tappable: false
                    focusPolicy: Qt.NoFocus
                    // No button itself: its three buttons stand for it.
                    Accessible.ignored: true
                    below: Component {
                        Item {
                            implicitHeight: resetButton.implicitHeight
                            Button {
                                id: resetButton
                                objectName: "zoomReset"
                                flat: true
                                leftPadding: 0
                                text: "Reset"
                                contentItem: VText {
                                    text: "Reset"
                                    styleKey: "p3"
                                }
                                Accessible.name: "Reset zoom"
                                Accessible.onPressAction: settingsState.zoomReset()
                                onClicked: settingsState.zoomReset()
                            }
                        }
                    }
                    trailing: Component {
                        Row {
                            spacing: 4
                            ToolButton {
                                objectName: "zoomOut"
                                text: "-"
                                contentItem: VText {
                                    text: "-"
                                    styleKey: "h2"
                                    fontWeight: Font.Bold
                                    align: Text.AlignHCenter
                                }
                                Accessible.name: "Zoom out"
                                Accessible.onPressAction: settingsState.zoomOut()
                                onClicked: settingsState.zoomOut()
                                IconFocusRing {}
                            }
                            VText {
                                objectName: "zoomValue"
                                anchors.verticalCenter: parent.verticalCenter
                                text: settingsState.zoomText
                                accessibleName: "App Zoom " + settingsState.zoomText
                                styleKey: "p"
                            }
                            ToolButton {
                                objectName: "zoomIn"
                                text: "+"
                                contentItem: VText {
                                    text: "+"
                                    styleKey: "h2"
                                    fontWeight: Font.Bold
                                    align: Text.AlignHCenter
                                }
                                Accessible.name: "Zoom in"
                                Accessible.onPressAction: settingsState.zoomIn()
                                onClicked: settingsState.zoomIn()
                                IconFocusRing {}
                            }
                        }
                    }
                }
                SettingsCardRow {
                    objectName: "syncRow"
                    width: column.width
                    iconName: "sync"
                    titleText: "Sync Latest Contents"
                    subtitleText: "This runs automatically at app start"
                    onClicked: settingsState.sync()
                }
                SettingsCardRow {
                    objectName: "imagesRow"
                    width: column.width
                    iconName: "image"
                    titleText: "Download Images"
                    subtitleText: "This will download all images for offline use"
                    onClicked: settingsState.downloadImages()
                }
                // A gap of 20 before the row, the column's spacing included.
                Item { width: 1; height: Math.max(0, 20 - 2 * column.spacing); visible: settingsState.showAdvanced }
                SettingsCardRow {
                    objectName: "advancedRow"
                    visible: settingsState.showAdvanced
                    width: column.width
                    iconName: "settings"
                    titleText: "Advanced"
                    onClicked: settingsState.openAdvanced()
                }
            }
        }
    }

    // The full-screen loading layer while "Sync Latest Contents" runs.
    Popup {
        objectName: "syncLoadingLayer"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        modal: true
        focus: true
        closePolicy: Popup.NoAutoClose
        visible: settingsState.loadingLayerShown
        background: Rectangle { color: Qt.rgba(0, 0, 0, 0.35) }
        contentItem: Item {
            // Escape leaves the layer; the sync runs on and ends with its toast.
            focus: true
            Keys.onEscapePressed: settingsState.leaveLoadingLayer()
            BusyIndicator { objectName: "syncBusy"; anchors.centerIn: parent; running: true }
        }
    }

    // The tab bar position sheet, docked at the window's bottom edge.
    AppPopup {
        id: tabBarSheet
        objectName: "tabBarSheet"
        x: 0
        y: parent ? parent.height - height : 0
        width: parent ? parent.width : 0
        height: Math.min(implicitHeight, parent ? parent.height : implicitHeight)
        initialFocusItem: positionRows.itemAt(ThemeProvider.tabBarPosition === "bottom" ? 1 : 0)
        dialogTitle: "Choose Tab-Bar Position"
        dialogText: "(Home Page)"
        background: Rectangle {
            color: ThemeProvider.palette.background
            radius: 16
        }
        Column {
            width: parent.width
            VText {
                width: parent.width
                text: "Choose Tab-Bar Position"
                styleKey: "p"
                fontWeight: 700
                align: Text.AlignHCenter
            }
            VText {
                width: parent.width
                text: "(Home Page)"
                styleKey: "p3"
                align: Text.AlignHCenter
            }
            Item { width: 1; height: 20 }
            // One of two: radio buttons in a named group. The arrows move
            // and choose; a tap, Enter or Space chooses and closes the sheet.
            Column {
                id: positions
                width: parent.width
                spacing: 8
                // Unnamed: the sheet around it is named by the same heading,
                // which a screen reader would say again for the group.
                Accessible.role: Accessible.Grouping
                Repeater {
                    id: positionRows
                    model: [{ key: "top", title: "Top" }, { key: "bottom", title: "Bottom" }]
                    delegate: SettingsRadioRow {
                        id: positionRow
                        required property var modelData
                        required property int index
                        objectName: modelData.key === "top" ? "tabBarTop" : "tabBarBottom"
                        x: (positions.width - width) / 2
                        width: Math.min(positions.width, 550)
                        titleText: modelData.title
                        marked: ThemeProvider.tabBarPosition === modelData.key
                        // One stop for Tab: the marked row (the focused one until the
                        // focus moved on); the arrows move inside.
                        focusPolicy: (index === ChoiceKeys.tabStop(ThemeProvider.tabBarPosition === "bottom" ? 1 : 0,
                                                                   positionRows.count) || activeFocus)
                                     ? Qt.StrongFocus : Qt.ClickFocus
                        onClicked: settingsState.chooseTabBarPosition(modelData.key)
                        Keys.onPressed: event => {
                            const next = ChoiceKeys.step(positionRow.index, positionRows.count, event.key)
                            const target = next < 0 ? null : positionRows.itemAt(next)
                            if (!target)
                                return
                            event.accepted = true
                            // Chosen before the focus lands, so the landing says "selected".
                            settingsState.markTabBarPosition(positionRows.model[next].key)
                            target.forceActiveFocus(Qt.TabFocusReason)
                        }
                    }
                }
            }
        }
    }

    // The new zoom, said once.
    SpokenNoteItem {
        anchors.fill: parent
        text: settingsState.zoomNote.text
        showing: settingsState.zoomNote.showing
    }

    // The image download's progress, said once each: beside its dialog, not
    // inside it (Orca says a note's dialog first, with its title and texts).
    SpokenNoteItem {
        readonly property DownloadAllImagesModal modal: (imageDialog.contentItem as Loader)?.item as DownloadAllImagesModal
        anchors.fill: parent
        text: modal ? modal.modalState.spokenNote.text : ""
        showing: modal ? modal.modalState.spokenNote.showing : false
    }

    // The image download dialog; it owns its state and closes itself.
    AppPopup {
        id: imageDialog
        objectName: "imageDownloadDialog"
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        closePolicy: Popup.NoAutoClose
        padding: 0
        // Its heading and progress lines are static texts inside it.
        dialogTitle: "Downloading Images"
        // Alt+Left and the mouse's back button act as its Escape does.
        signal backPressed()
        onBackPressed: ((imageDialog.contentItem as Loader)?.item as DownloadAllImagesModal)?.modalState.cancel()
        background: Item {}
        contentItem: Loader {
            focus: true
            active: imageDialog.opened || imageDialog.visible
            sourceComponent: DownloadAllImagesModal {
                onCloseRequested: imageDialog.close()
            }
        }
    }
}
