import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velisto.Shell
import Velisto.Audio

// One album: header, download all, search, and its tracks.
LoadingScaffold {
    id: page
    objectName: "pageAlbumContents"

    property int routeIndex: StackView.index
    readonly property PageAlbumContentsState pageState: albumState
    readonly property var gridSize: XSize.grid(page.width, false)

    title: albumState.title
    isLoading: albumState.isLoading
    // The track list, once built: the keys scroll it from anywhere on the page.
    property Flickable scrollView: null
    Keys.onPressed: (event) => keyScroll.handle(event)

    KeyScroll {
        id: keyScroll
        view: page.scrollView
    }
    actions: appBarActions
    body: bodyComponent

    PageAlbumContentsState {
        id: albumState
        routeIndex: page.routeIndex
        onConfirmDeleteRequested: text => {
            confirmDialog.message = text
            confirmDialog.open()
        }
        onCloseRequested: confirmDialog.close()
    }

    Component {
        id: appBarActions
        Row {
            ToolButton {
                id: pinButton
                objectName: "pinButton"
                visible: albumState.showPin
                // Grows with the glyph, which a fixed box would cut.
                width: visible ? 40 * ThemeProvider.iconScale : 0
                padding: 0
                contentItem: PinGlyph {
                    pinned: albumState.isPinned
                    glyphSize: 22
                }
                // A toggle: the bus reads pinned as checked.
                checkable: true
                checked: albumState.isPinned
                Accessible.name: "Pin Album"
                Accessible.onToggleAction: albumState.togglePin()
                Accessible.onPressAction: albumState.togglePin()
                Keys.onReturnPressed: albumState.togglePin()
                Keys.onEnterPressed: albumState.togglePin()
                onClicked: albumState.togglePin()
                // Below the button, never over it: an app bar has no room above,
                // and a tip pushed over the button would take its clicks.
                ToolTip {
                    objectName: "pinToolTip"
                    parent: pinButton
                    visible: pinButton.hovered || pinButton.visualFocus
                    text: albumState.isPinned ? "Unpin Album" : "Pin Album"
                    x: (pinButton.width - width) / 2
                    y: pinButton.height + 4
                }
                IconFocusRing {}
            }
            ToolButton {
                id: albumMenuButton
                objectName: "albumMenuButton"
                text: "more_vert"
                font.family: StaticWidget.iconFamily
                font.pixelSize: 22 * ThemeProvider.iconScale
                font.capitalization: Font.MixedCase
                Material.foreground: ThemeProvider.palette.text
                Accessible.name: "Album menu"
                Accessible.onPressAction: albumMenu.popup(albumMenuButton, 0, albumMenuButton.height)
                onClicked: albumMenu.popup(albumMenuButton, 0, albumMenuButton.height)
                IconFocusRing {}
            }
        }
    }

    component EntryMenu: AppMenu {
        Material.foreground: ThemeProvider.palette.text
        background: Rectangle {
            implicitWidth: 240
            color: ThemeProvider.palette.hoverCard
            radius: 6
        }
    }

    EntryMenu {
        id: albumMenu
        objectName: "albumMenu"
        Repeater {
            model: albumState.albumMenuItems
            delegate: AppMenuItem {
                id: albumEntry
                required property var modelData
                objectName: "albumMenu_" + albumEntry.modelData.value
                text: albumEntry.modelData.label
                iconName: albumEntry.modelData.icon
                font.pixelSize: ThemeProvider.textStyle("p2", undefined, "", NaN, 0, 0).pixelSize
                onTriggered: albumState.albumMenuSelected(albumEntry.modelData.value)
            }
        }
    }

    EntryMenu {
        id: trackMenu
        objectName: "trackMenu"
        property int row: -1
        property var entries: []
        Repeater {
            model: trackMenu.entries
            delegate: AppMenuItem {
                id: trackEntry
                required property var modelData
                objectName: "trackMenu_" + trackEntry.modelData.value
                text: trackEntry.modelData.label
                iconName: trackEntry.modelData.icon
                font.pixelSize: ThemeProvider.textStyle("p2", undefined, "", NaN, 0, 0).pixelSize
                onTriggered: albumState.menuSelected(trackMenu.row, trackEntry.modelData.value)
            }
        }
    }

    AppPopup {
        id: confirmDialog
        objectName: "deleteConfirm"
        property string message: ""
        anchors.centerIn: parent
        preferredWidth: Math.min(360, page.width - 40)
        // A screen reader hears the question and what it will delete.
        dialogTitle: "Delete?"
        dialogText: confirmDialog.message
        background: Rectangle {
            color: ThemeProvider.palette.background
            radius: 10
        }
        contentItem: Column {
            width: confirmDialog.availableWidth
            spacing: 12
            AudioLabel {
                width: parent.width
                text: "Delete?"
                Accessible.role: Accessible.StaticText
                Accessible.name: "Delete?"
            }
            AudioLabel {
                width: parent.width
                text: confirmDialog.message
                styleKey: "p3"
                Accessible.role: Accessible.StaticText
                Accessible.name: confirmDialog.message
            }
            // The shared confirmation's order: Confirm in the link colour, then Cancel.
            Row {
                anchors.right: parent.right
                spacing: 8
                Button {
                    objectName: "deleteConfirmButton"
                    Accessible.onPressAction: clicked()
                    flat: true
                    Accessible.name: "Confirm"
                    contentItem: AudioLabel {
                        text: "Confirm"
                        styleColor: ThemeProvider.palette.link
                    }
                    onClicked: {
                        confirmDialog.close()
                        albumState.confirmDeletePlaylist()
                    }
                }
                Button {
                    objectName: "deleteCancel"
                    // A destructive question starts on Cancel (a stray Enter
                    // keeps the playlist), and from the popup's first focus on,
                    // so Confirm never holds it on the way.
                    focus: true
                    Component.onCompleted: confirmDialog.initialFocusItem = this
                    Accessible.onPressAction: clicked()
                    flat: true
                    Accessible.name: "Cancel"
                    contentItem: AudioLabel {
                        text: "Cancel"
                    }
                    onClicked: confirmDialog.close()
                }
            }
        }
    }

    Component {
        id: bodyComponent
        ListView {
            id: list
            objectName: "trackList"
            clip: true
            model: albumState.tracks
            spacing: 10 * ThemeProvider.appZoomRatio
            bottomMargin: 20
            leftMargin: Math.max(20, (width - page.gridSize.width) / 2 + 20)
            rightMargin: leftMargin
            // The list keeps its horizontal offset when the margin changes:
            // follow the window both ways, or the rows sit off-centre.
            onLeftMarginChanged: list.contentX = -list.leftMargin
            reuseItems: true
            currentIndex: -1
            keyNavigationEnabled: false
            ScrollBar.vertical: ScrollBar {}
            Component.onCompleted: {
                albumState.listReady = true
                page.scrollView = list
            }

            // Tab from a row's last button goes to the next row, Shift+Tab from
            // a row to the previous row's last button; the row is built first.
            function moveRowFocus(from, forward) {
                const to = from + (forward ? 1 : -1)
                list.positionViewAtIndex(to, ListView.Contain)
                const target = list.itemAtIndex(to) as AlbumTrackRow
                if (!target)
                    return
                if (forward)
                    target.forceActiveFocus(Qt.TabFocusReason)
                else
                    target.focusLastControl()
            }
            Component.onDestruction: albumState.listReady = false

            NumberAnimation {
                id: scrollAnimation
                target: list
                property: "contentY"
                duration: 200
                easing.type: Easing.InOutQuad
                onFinished: albumState.scrollFinished()
            }
            Connections {
                target: albumState
                function onScrollRequested(index) {
                    const from = list.contentY
                    list.positionViewAtIndex(index, ListView.Beginning)
                    const to = list.contentY
                    list.contentY = from
                    scrollAnimation.from = from
                    scrollAnimation.to = to
                    scrollAnimation.restart()
                }
            }

            header: Column {
                width: list.width - list.leftMargin - list.rightMargin
                spacing: 10
                topPadding: 16
                bottomPadding: albumState.showNotificationNotice ? 20 : 10

                // --- header ---
                RowLayout {
                    width: parent.width
                    spacing: 12
                    Column {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        spacing: 4
                        // Selectable, as the title of the full player is.
                        VText {
                            objectName: "albumTitle"
                            width: parent.width
                            text: albumState.title
                            styleKey: "h4"
                            fontWeight: 700
                            useSelectableText: true
                            Accessible.role: Accessible.Heading
                            Accessible.name: albumState.title
                        }
                        Repeater {
                            model: albumState.headerLines
                            delegate: AudioLabel {
                                id: headerLine
                                required property string modelData
                                required property int index
                                objectName: "albumFact_" + headerLine.index
                                width: parent.width
                                text: headerLine.modelData
                                styleKey: "p2"
                                Accessible.role: Accessible.StaticText
                                Accessible.name: headerLine.modelData
                            }
                        }
                    }
                    Item {
                        Layout.preferredWidth: 100
                        Layout.preferredHeight: 100
                        Layout.alignment: Qt.AlignTop
                        // Set off by the card shadow, beneath the clipped picture.
                        CardShadow {
                            objectName: "albumArtShadow"
                            radius: 8
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: 8
                            color: ThemeProvider.palette.border
                            clip: true
                            // Beneath the picture, so a missing or transparent one leaves the note.
                            MusicNoteBox {
                                objectName: "albumArtPlaceholder"
                                anchors.fill: parent
                            }
                            Image {
                                id: albumArt
                                anchors.fill: parent
                                source: albumState.thumbnail
                                fillMode: Image.PreserveAspectCrop
                                sourceSize.width: 200
                                asynchronous: true
                            }
                        }
                    }
                }

                // --- download all and cancel ---
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 10
                    AbstractButton {
                        id: downloadAllButton
                        objectName: "downloadAll"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: albumState.showDownloadAll
                        height: 36
                        padding: 8
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: albumState.downloadAllText
                        Accessible.onPressAction: albumState.downloadAll()
                        Keys.onReturnPressed: albumState.downloadAll()
                        Keys.onEnterPressed: albumState.downloadAll()
                        onClicked: albumState.downloadAll()
                        background: Rectangle {
                            radius: 6
                            color: downloadAllButton.hovered ? ThemeProvider.palette.hoverCard : "transparent"
                            border.width: downloadAllButton.visualFocus ? 2 : 0
                            border.color: ThemeProvider.palette.accent
                        }
                        contentItem: AudioLabel {
                            text: albumState.downloadAllText
                            styleKey: "p2"
                            styleWeight: 700
                            styleColor: albumState.downloadAllIsLink ? ThemeProvider.palette.link : ThemeProvider.palette.text
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                    Button {
                        objectName: "cancelAll"
                        Accessible.onPressAction: clicked()
                        anchors.verticalCenter: parent.verticalCenter
                        visible: albumState.showCancel
                        text: "Cancel"
                        flat: true
                        font.capitalization: Font.MixedCase
                        height: Math.max(34, implicitHeight)
                        Material.foreground: ThemeProvider.palette.accent
                        background: Rectangle {
                            radius: 6
                            color: "transparent"
                            border.width: 1
                            border.color: ThemeProvider.palette.accent
                        }
                        onClicked: albumState.cancelAll()
                    }
                }

                // --- search ---
                Rectangle {
                    objectName: "albumSearchBox"
                    width: parent.width
                    // The box grows with the text (zoom, tall fonts), never cuts it.
                    height: Math.max(42, searchField.contentHeight + searchField.topPadding + searchField.bottomPadding)
                    radius: 21
                    color: ThemeProvider.palette.hoverCard
                    border.width: searchField.activeFocus ? 2 : 1
                    border.color: searchField.activeFocus ? ThemeProvider.palette.accent : ThemeProvider.palette.border
                    Text {
                        id: searchIcon
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: "search"
                        font.family: StaticWidget.iconFamily
                        font.pixelSize: 20 * ThemeProvider.iconScale
                        color: ThemeProvider.palette.text
                    }
                    TextField {
                        id: searchField
                        objectName: "albumSearch"
                        anchors.left: searchIcon.right
                        anchors.leftMargin: 6
                        anchors.right: clearButton.left
                        anchors.top: parent.top
                        anchors.bottom: parent.bottom
                        // Even room above and below the line: Bengali head strokes
                        // and Latin capitals reach above the font's ascent.
                        topPadding: 10
                        bottomPadding: 10
                        verticalAlignment: TextInput.AlignVCenter
                        placeholderText: "Search your album"
                        color: ThemeProvider.palette.text
                        placeholderTextColor: "grey"
                        background: Item {}
                        text: albumState.searchText
                        Accessible.name: "Search your album"
                        onTextEdited: {
                            albumState.search(text)
                            // The list hands focus to its first row when its rows change.
                            searchField.forceActiveFocus()
                        }
                    }
                    ToolButton {
                        id: clearButton
                        objectName: "clearSearch"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: albumState.searchText !== ""
                        width: visible ? 40 * ThemeProvider.iconScale : 8
                        padding: 0
                        text: "close"
                        font.family: StaticWidget.iconFamily
                        font.pixelSize: 20 * ThemeProvider.iconScale
                        font.capitalization: Font.MixedCase
                        Material.foreground: ThemeProvider.palette.text
                        Accessible.name: "Clear search"
                        Accessible.onPressAction: { albumState.clearSearch(); searchField.focus = false }
                        onClicked: { albumState.clearSearch(); searchField.focus = false }
                        IconFocusRing {}
                    }
                }

                ShowNotificationPermissionInfo {
                    visible: albumState.showNotificationNotice
                }

                // --- playlist refresh ---
                AbstractButton {
                    id: refreshButton
                    objectName: "refreshPlaylist"
                    visible: albumState.isCustom
                    anchors.right: parent.right
                    height: 34
                    padding: 8
                    activeFocusOnTab: visible
                    // Beside the button on its left, where the row is empty: above
                    // it the tip would cover the end of the search box.
                    ToolTip {
                        objectName: "refreshToolTip"
                        parent: refreshButton
                        visible: refreshButton.hovered || refreshButton.visualFocus
                        text: "Refresh Youtube Playlist"
                        x: -width - 8
                        y: (refreshButton.height - height) / 2
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Refresh Youtube Playlist"
                    Accessible.onPressAction: albumState.refreshPlaylist()
                    Keys.onReturnPressed: albumState.refreshPlaylist()
                    Keys.onEnterPressed: albumState.refreshPlaylist()
                    onClicked: albumState.refreshPlaylist()
                    background: Rectangle {
                        radius: 6
                        color: "transparent"
                        border.width: refreshButton.visualFocus ? 2 : 1
                        border.color: refreshButton.visualFocus ? ThemeProvider.palette.accent : ThemeProvider.palette.border
                    }
                    contentItem: Row {
                        spacing: 6
                        BusyIndicator {
                            visible: albumState.isRefreshing
                            running: visible
                            width: 18
                            height: 18
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            visible: !albumState.isRefreshing
                            anchors.verticalCenter: parent.verticalCenter
                            text: "refresh"
                            font.family: StaticWidget.iconFamily
                            font.pixelSize: 18 * ThemeProvider.iconScale
                            color: ThemeProvider.palette.text
                        }
                        AudioLabel {
                            anchors.verticalCenter: parent.verticalCenter
                            text: albumState.isRefreshing ? "Refreshing..." : "Refresh"
                            styleKey: "p2"
                        }
                    }
                }

                // The shared empty-search look: the search-off icon above the message.
                Column {
                    objectName: "noContentFound"
                    visible: albumState.showNoContent
                    width: parent.width
                    topPadding: 20
                    spacing: 8
                    Text {
                        objectName: "noContentIcon"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "search_off"
                        font.family: StaticWidget.iconFamily
                        font.pixelSize: 60 * ThemeProvider.iconScale
                        color: ThemeProvider.palette.accent
                    }
                    AudioLabel {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: "No Content Found"
                        styleKey: "p2"
                    }
                }
            }

            delegate: AlbumTrackRow {
                id: trackRow
                width: list.width - list.leftMargin - list.rightMargin
                onFocusStepRequested: (forward) => list.moveRowFocus(trackRow.index, forward)
                pageState: albumState
                onMenuRequested: (row, anchor) => {
                    trackMenu.row = row
                    trackMenu.entries = albumState.menuItemsFor(row)
                    trackMenu.popup(anchor, 0, anchor.height)
                }
            }
        }
    }
}
