import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell

// "Change Blog": the seven sites, their status, switch and download.
LoadingScaffold {
    id: page
    objectName: "pageSwitchSite"
    keyScrolling: true

    readonly property PageSwitchSiteState pageState: siteState

    title: "Change Blog"
    isLoading: siteState.isEmpty
    actions: Component { BtnSettings {} }

    PageSwitchSiteState {
        id: siteState
        objectName: "pageSwitchSiteState"
    }

    Component.onCompleted: siteState.build()

    body: Component {
        Flickable {
            id: flick
            readonly property sizeGrid space: XSize.grid(page.width, false)
            contentWidth: width
            contentHeight: column.implicitHeight + 20
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: column
                x: (flick.width - width) / 2
                width: Math.min(flick.space.width, flick.width)
                spacing: 10
                topPadding: 20
                leftPadding: 20
                rightPadding: 20

                Repeater {
                    model: siteState.tiles
                    delegate: SettingsCardRow {
                        id: tileRow
                        required property siteTile modelData
                        objectName: "siteTile_" + modelData.name
                        width: column.width - 40
                        titleText: modelData.title
                        subtitleText: modelData.status
                        leadingItem: Component {
                            CircleImage {
                                width: 35
                                height: 35
                                source: tileRow.modelData.logoUrl
                                fallbackText: tileRow.modelData.title
                            }
                        }
                        trailing: Component {
                            Text {
                                Accessible.ignored: true
                                visible: text !== ""
                                text: tileRow.modelData.trailingIcon
                                font.family: StaticWidget.iconFamily
                                font.pixelSize: 24
                                color: tileRow.modelData.trailingIcon === "check" ? ThemeProvider.palette.accent
                                                                                   : ThemeProvider.palette.link
                            }
                        }
                        onClicked: siteState.tap(modelData.name)
                    }
                }

                // The list's bottom padding and the gap before the sync box.
                Item { width: 1; height: 20 }

                // The sync box.
                Item {
                    width: column.width - 40
                    height: syncBox.height
                Rectangle {
                    id: syncBox
                    x: 5
                    width: parent.width - 10
                    height: syncRow.implicitHeight
                    radius: 10
                    color: "transparent"
                    border.color: ThemeProvider.palette.border
                    border.width: ThemeProvider.palette.isDark ? 0.25 : 1
                    SettingsCardRow {
                        id: syncRow
                        objectName: "syncTile"
                        anchors.fill: parent
                        elevation: 0
                        outlined: false
                        sidePadding: 20
                        iconName: "sync"
                        titleText: "Sync Latest Contents"
                        subtitleText: "This runs automatically at app start"
                        onClicked: siteState.sync()
                    }
                }
                }
            }
        }
    }

    // The full-screen loading layer.
    AppPopup {
        objectName: "loadingLayer"
        anchors.centerIn: parent
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        closePolicy: Popup.NoAutoClose
        visible: siteState.loadingLayerShown
        background: Item {}
        contentItem: Item {
            // Escape leaves a sync's layer; the sync runs on and ends with its toast.
            focus: true
            Keys.onEscapePressed: siteState.leaveLoadingLayer()
            BusyIndicator { anchors.centerIn: parent; running: true }
        }
    }

    AppPopup {
        id: downloadDialog
        objectName: "siteDownloadDialog"
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 40 : 360, 420)
        closePolicy: Popup.NoAutoClose
        initialFocusItem: cancelButton
        dialogTitle: siteState.downloadDialogTitle
        visible: siteState.downloadDialogOpen
        // Escape, Alt+Left and the mouse's back button do what Cancel does
        // (it does not close by itself: a tap outside leaves it open).
        signal backPressed()
        onBackPressed: siteState.cancelDownload()
        padding: 24
        background: Rectangle {
            color: ThemeProvider.palette.background
            radius: 12
            border.width: ThemeProvider.palette.isDark ? 0.5 : 0
            border.color: ThemeProvider.palette.border
        }
        Column {
            width: parent.width
            spacing: 20
            VText {
                width: parent.width
                text: siteState.downloadDialogTitle
                styleKey: "p"
            }
            ProgressBar {
                width: parent.width
                indeterminate: true
                Material.accent: ThemeProvider.palette.accent
                background: Rectangle {
                    implicitHeight: 6
                    radius: 10
                    color: ThemeProvider.palette.text
                }
            }
            Button {
                id: cancelButton
                objectName: "cancelSiteDownload"
                anchors.right: parent.right
                text: "Cancel"
                flat: true
                font.capitalization: Font.MixedCase
                Material.foreground: ThemeProvider.palette.accent
                Accessible.name: "Cancel download"
                Accessible.onPressAction: siteState.cancelDownload()
                onClicked: siteState.cancelDownload()
            }
        }
    }
}
