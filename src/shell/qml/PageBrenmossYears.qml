import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell

// The magazine's years: download (five at once), delete, and no leaving
// while a download runs.
LoadingScaffold {
    id: page
    objectName: "pageBrenmossYears"
    keyScrolling: true

    readonly property PageBrenmossYearsState pageState: yearsState

    title: "BrenMoss Magazines"
    isLoading: yearsState.loading
    canLeave: yearsState.canLeave
    leaveRefusedMessage: yearsState.leaveRefusedMessage
    onLeaving: yearsState.leaving()

    PageBrenmossYearsState {
        id: yearsState
        objectName: "pageBrenmossYearsState"
    }

    Component.onCompleted: yearsState.build()

    body: Component {
        ListView {
            id: list
            objectName: "yearList"
            readonly property sizeSingle space: XSize.single(page.width)
            clip: true
            spacing: 8
            topMargin: 12
            bottomMargin: 12
            model: yearsState.tileModel
            keyNavigationEnabled: true
            ScrollBar.vertical: ScrollBar {}
            delegate: Item {
                id: yearItem
                required property yearTile tile
                width: list.width
                height: yearRow.height

                SettingsCardRow {
                    id: yearRow
                    objectName: "year_" + yearItem.tile.year
                    x: (list.width - width) / 2
                    width: Math.min(list.space.width, list.width) - 16
                    elevation: 0.5
                    titleText: String(yearItem.tile.year)
                    subtitleText: yearItem.tile.status
                    tappable: !yearItem.tile.isActive && !yearItem.tile.isDownloading
                    leadingItem: Component {
                        Item {
                            implicitWidth: 24
                            implicitHeight: 24
                            BusyIndicator {
                                anchors.centerIn: parent
                                width: 20
                                height: 20
                                padding: 0
                                visible: yearItem.tile.isDownloading
                                running: visible
                            }
                            Text {
                                Accessible.ignored: true
                                anchors.centerIn: parent
                                visible: !yearItem.tile.isDownloading
                                text: yearItem.tile.isActive ? "check" : "download"
                                font.family: StaticWidget.iconFamily
                                font.pixelSize: 24
                                color: ThemeProvider.palette.text
                            }
                        }
                    }
                    trailing: Component {
                        ToolButton {
                            objectName: yearItem.tile.isDownloading ? "cancelYear" : "deleteYear"
                            visible: yearItem.tile.canDelete || yearItem.tile.isDownloading
                            text: yearItem.tile.isDownloading ? "close" : "delete"
                            font.family: StaticWidget.iconFamily
                            font.pixelSize: 20
                            font.capitalization: Font.MixedCase
                            Material.foreground: yearItem.tile.isDownloading ? ThemeProvider.palette.text
                                                                                  : ThemeProvider.palette.danger
                            Accessible.name: yearItem.tile.isDownloading
                                             ? "Cancel download of " + yearItem.tile.year
                                             : "Delete " + yearItem.tile.year
                            Accessible.onPressAction: clicked()
                            onClicked: yearItem.tile.isDownloading ? yearsState.cancelYear(yearItem.tile.year)
                                                                        : yearsState.askDelete(yearItem.tile.year)
                            IconFocusRing {}
                        }
                    }
                    onClicked: yearsState.tapYear(yearItem.tile.year)
                }
            }
        }
    }

    AppPopup {
        id: confirmDialog
        objectName: "deleteYearDialog"
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 40 : 360, 400)
        visible: yearsState.confirmYear !== 0
        padding: 24
        initialFocusItem: cancelButton
        dialogTitle: "Delete?"
        dialogText: yearsState.confirmText
        onClosed: if (yearsState.confirmYear !== 0) yearsState.cancelDelete()
        Column {
            width: parent.width
            spacing: 16
            VText { width: parent.width; text: "Delete?"; styleKey: "p" }
            VText { width: parent.width; text: yearsState.confirmText; styleKey: "p3" }
            // Confirm in the link colour first, as every confirmation.
            Row {
                anchors.right: parent.right
                padding: 20
                spacing: 8
                Button {
                    objectName: "deleteConfirm"
                    text: "Confirm"
                    Accessible.name: text
                    flat: true
                    contentItem: VText { text: "Confirm"; styleKey: "p"; color: ThemeProvider.palette.link }
                    Accessible.onPressAction: yearsState.confirmDelete()
                    onClicked: yearsState.confirmDelete()
                }
                // Focused first: Enter on an opened dialog deletes nothing.
                Button {
                    id: cancelButton
                    objectName: "deleteCancel"
                    text: "Cancel"
                    Accessible.name: text
                    flat: true
                    contentItem: VText { text: "Cancel"; styleKey: "p" }
                    Accessible.onPressAction: yearsState.cancelDelete()
                    onClicked: yearsState.cancelDelete()
                }
            }
        }
    }
}
