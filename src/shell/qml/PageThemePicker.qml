import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell

// The theme picker with a live preview.
LoadingScaffold {
    id: page
    objectName: "pageThemePicker"
    keyScrolling: true

    readonly property PageThemePickerState pageState: pickerState

    title: "Theme"
    isLoading: !ThemeProvider.isLoaded

    PageThemePickerState {
        id: pickerState
        objectName: "pageThemePickerState"
    }

    // Every change of the theme state is a build: a new desktop brightness takes effect here.
    Connections {
        target: ThemeProvider
        function onChanged() { pickerState.build() }
    }

    Component.onCompleted: pickerState.build()

    body: Component {
        Flickable {
            id: flick
            readonly property sizeGrid space: XSize.grid(page.width, false)
            contentWidth: width
            contentHeight: column.implicitHeight + 24
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: column
                x: (flick.width - width) / 2
                y: 12
                width: Math.min(flick.space.width, flick.width) - 16
                spacing: 14

                SettingsCardRow {
                    id: syncRow
                    objectName: "syncWithDeviceRow"
                    width: column.width
                    iconName: "brightness_6"
                    titleText: "Sync with Device"
                    markable: true
                    marked: pickerState.isSyncWithDevice
                    onClicked: pickerState.setSyncWithDevice(!pickerState.isSyncWithDevice)
                    trailing: Component {
                        Switch {
                            objectName: "syncWithDeviceSwitch"
                            // The row around it is the check box screen readers see.
                            Accessible.ignored: true
                            checked: pickerState.isSyncWithDevice
                            focusPolicy: Qt.NoFocus
                            Material.accent: ThemeProvider.palette.accent
                            onToggled: pickerState.setSyncWithDevice(checked)
                        }
                    }
                }

                PaletteChoiceList {
                    picker: pickerState
                    objectName: "directList"
                    visible: !pickerState.isSyncWithDevice
                    width: column.width
                    names: pickerState.directList
                    groupName: "Theme"
                    selected: pickerState.directTheme
                    onChosen: (name) => pickerState.chooseDirect(name)
                }

                VText {
                    visible: pickerState.isSyncWithDevice
                    width: column.width
                    text: "Preffered Light Theme"
                    styleKey: "p2"
                }
                PaletteChoiceList {
                    picker: pickerState
                    objectName: "lightList"
                    visible: pickerState.isSyncWithDevice
                    width: column.width
                    names: pickerState.lightList
                    groupName: "Preffered Light Theme"
                    selected: pickerState.lightTheme
                    onChosen: (name) => pickerState.chooseLight(name)
                }
                VText {
                    visible: pickerState.isSyncWithDevice
                    width: column.width
                    text: "Preffered Dark Theme"
                    styleKey: "p2"
                }
                PaletteChoiceList {
                    picker: pickerState
                    objectName: "darkList"
                    visible: pickerState.isSyncWithDevice
                    width: column.width
                    names: pickerState.darkList
                    groupName: "Preffered Dark Theme"
                    selected: pickerState.darkTheme
                    onChosen: (name) => pickerState.chooseDark(name)
                }

                PostPreview {
                    objectName: "themePreview"
                    visible: pickerState.hasSamplePost
                    width: column.width
                    post: pickerState.samplePost
                    postTitle: pickerState.sampleTitle
                    bodyUrl: pickerState.postBodyUrl
                }
            }
        }
    }
}
