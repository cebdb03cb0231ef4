import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velisto.Shell
import Velisto.Audio

// The full player sheet. Every rule lives in C++: the player state, the
// sheet's view state and PlayerRules.
Item {
    id: root

    signal closeRequested()

    readonly property var content: MediaProviderAudioplayers.currentContent
    readonly property bool isShort: PlayerRules.isShortLayout(height, MediaProviderAudioplayers.showWarning)
    readonly property bool isNarrow: PlayerRules.isNarrowLayout(width)
    readonly property real artSide: PlayerRules.artSize(root.Window.height > 0 ? root.Window.height : height)
    readonly property real actionIcon: PlayerRules.actionIconSize(root.Window.width > 0 ? root.Window.width : width)
    readonly property color panel: ThemeProvider.palette.panelColor
    readonly property color accent: ThemeProvider.palette.accent
    readonly property color textColor: ThemeProvider.palette.text
    // The buttons scale their glyphs by this once; their discs follow.
    readonly property real iconScale: ThemeProvider.iconScale

    function withAlpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    Keys.onEscapePressed: root.closeRequested()
    // The sheet is a dialog to a screen reader, named as what it is.
    Accessible.role: Accessible.Dialog
    Accessible.name: "Player"

    // Its note is said by the sheet's host, beside the pop-up: inside the
    // dialog Orca says the dialog and its title before each value.
    readonly property MediaPlayerSheetState viewState: sheetState
    MediaPlayerSheetState {
        id: sheetState
    }
    PlayerTimeTexts {
        id: times
        sheet: sheetState
    }

    // Asked at builds while playing (the answer may turn the notice on).
    Connections {
        target: MediaProviderAudioplayers
        function onChanged() { if (MediaProviderAudioplayers.isPlaying) MediaPlayerSheet.checkNotificationWarning() }
    }
    Component.onCompleted: MediaPlayerSheet.checkNotificationWarning()

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: root.withAlpha(root.accent, 0.15) }
            GradientStop { position: 0.4; color: root.withAlpha(ThemeProvider.palette.background, 0.95) }
            GradientStop { position: 1.0; color: ThemeProvider.palette.background }
        }
    }

    Flickable {
        id: flick
        objectName: "mediaPlayerScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        interactive: root.isShort
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            width: flick.width
            // Tall: exactly the sheet's height; the gaps and the art stretch or give way.
            height: root.isShort ? implicitHeight : flick.height
            spacing: 0

            // 1. close and the track menu
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 8
                PlayerIconButton {
                    objectName: "mediaPlayerClose"
                    glyph: "close"
                    // The glyph turns, not the button: a turned item reports
                    // its extents from a turned corner.
                    glyphRotation: 90
                    iconSize: 24
                    accessibleName: "Close the player"
                    onClicked: root.closeRequested()
                }
                Item { Layout.fillWidth: true }
                PlayerIconButton {
                    id: menuButton
                    objectName: "mediaPlayerMenu"
                    glyph: "more_vert"
                    iconSize: 24
                    accessibleName: "Track menu"
                    onClicked: trackMenu.open()

                    AppMenu {
                        id: trackMenu
                        objectName: "mediaPlayerTrackMenu"
                        y: menuButton.height
                        Material.foreground: ThemeProvider.palette.text
                        background: Rectangle {
                            implicitWidth: 200
                            color: root.panel
                            radius: 12
                        }
                        AppMenuItem {
                            objectName: "menuOpenArticle"
                            visible: PlayerRules.canOpenArticle(root.content)
                            height: visible ? 48 : 0
                            text: "Open Article"
                            iconName: "article"
                            onTriggered: MediaPlayerSheet.chooseMenuItem("open_article")
                        }
                        AppMenuItem {
                            objectName: "menuOpenAlbum"
                            height: 48
                            text: "Open Album"
                            iconName: "album"
                            onTriggered: MediaPlayerSheet.chooseMenuItem("open_album")
                        }
                    }
                }
            }

            // 2-3. title and album
            VText {
                objectName: "mediaPlayerTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                text: PlayerRules.titleText(root.content)
                styleKey: "h4"
                fontWeight: 700
                useSelectableText: true
                Accessible.role: Accessible.StaticText
                Accessible.name: PlayerRules.titleText(root.content)
            }
            VText {
                objectName: "mediaPlayerAlbum"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                text: PlayerRules.albumText(root.content)
                styleKey: "p"
                color: root.withAlpha(root.textColor, 0.7)
                useSelectableText: true
                Accessible.role: Accessible.StaticText
                Accessible.name: PlayerRules.albumText(root.content)
            }

            // 4. the notification notice
            Item { Layout.preferredHeight: MediaProviderAudioplayers.showWarning ? 16 : 0 }
            ShowNotificationPermissionInfo {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                visible: MediaProviderAudioplayers.showWarning
            }
            Item { Layout.preferredHeight: MediaProviderAudioplayers.showWarning ? 16 : 0 }

            Item {
                Layout.fillHeight: !root.isShort
                Layout.preferredHeight: root.isShort ? 8 : 16
            }

            // 5. the art. In the tall layout it gives up height when the
            // window cannot hold everything at its full size (a large zoom),
            // so the transport row and its halo stay inside the window.
            Item {
                objectName: "mediaPlayerArtBox"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: root.artSide
                Layout.preferredHeight: root.artSide
                Layout.maximumHeight: root.artSide
                Layout.minimumHeight: root.isShort ? root.artSide : Math.min(root.artSide, 96)
                Layout.fillHeight: !root.isShort

                Item {
                    id: artFace
                    anchors.centerIn: parent
                    width: Math.min(parent.width, parent.height)
                    height: width

                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -10
                        radius: 34
                        color: root.withAlpha(root.accent, 0.1)
                    }
                    Rectangle {
                        anchors.fill: parent
                        anchors.topMargin: 8
                        anchors.bottomMargin: -8
                        radius: 24
                        color: root.withAlpha(ThemeProvider.palette.shadow, 0.3)
                    }
                    ImagePlaceholder {
                        anchors.fill: parent
                        visible: artImage.status === Image.Loading
                    }
                    Rectangle {
                        objectName: "mediaPlayerArtError"
                        anchors.fill: parent
                        radius: 24
                        color: ThemeProvider.palette.hoverCard
                        // Beneath a loaded picture too: a transparent one leaves the error box.
                        visible: artImage.status !== Image.Loading
                        Text {
                            anchors.centerIn: parent
                            text: "error"
                            font.family: StaticWidget.iconFamily
                            font.pixelSize: 48 * ThemeProvider.iconScale
                            color: ThemeProvider.palette.shadow
                        }
                    }
                    Image {
                        id: artImage
                        objectName: "mediaPlayerArt"
                        anchors.fill: parent
                        source: PlayerRules.artUrl(root.content)
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        sourceSize.width: 440
                        sourceSize.height: 440
                        visible: status === Image.Ready
                    }
                }
            }

            Item {
                Layout.fillHeight: !root.isShort
                Layout.preferredHeight: 24
            }

            // 6. volume
            Rectangle {
                objectName: "mediaPlayerVolumePanel"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: volumeRow.implicitWidth + 16
                Layout.preferredHeight: volumeRow.implicitHeight + 8
                radius: height / 2
                color: root.withAlpha(root.panel, 0.5)

                RowLayout {
                    id: volumeRow
                    anchors.centerIn: parent
                    AbstractButton {
                        id: volumeToggle
                        objectName: "mediaPlayerVolumeToggle"
                        focusPolicy: Qt.StrongFocus
                        Accessible.role: Accessible.Button
                        Accessible.name: sheetState.isVolumeOpen ? "Close volume" : "Volume"
                        Accessible.onPressAction: sheetState.toggleVolume()
                        Keys.onReturnPressed: sheetState.toggleVolume()
                        Keys.onEnterPressed: sheetState.toggleVolume()
                        onClicked: sheetState.toggleVolume()
                        contentItem: IconLabelRow {
                            icon: MediaProviderAudioplayers.volume <= 0 ? "volume_off" : "volume_up"
                            iconSize: 24
                            label: sheetState.isVolumeOpen ? "" : "Volume"
                        }
                        background: Rectangle {
                            color: "transparent"
                            radius: 6
                            border.width: volumeToggle.visualFocus ? 2 : 0
                            border.color: root.accent
                        }
                    }
                    AppSlider {
                        objectName: "mediaPlayerVolumeSlider"
                        visible: sheetState.isVolumeOpen
                        Layout.preferredWidth: Math.min(220, root.width - 120)
                        min: 0
                        max: 100
                        stateValue: MediaProviderAudioplayers.volume
                        trackHeight: 2
                        thumbRadius: 10
                        isDuration: false
                        showLabel: false
                        Accessible.name: "Volume"
                        onChanged: (v) => MediaProviderAudioplayers.setCurrentVolume(v)
                    }
                }
            }

            Item { Layout.preferredHeight: 12 }

            // 7. actions
            Flickable {
                id: actionsView
                objectName: "mediaPlayerActions"
                // The actions keep their size, labels whole: spread on one line
                // where they fit, else two to a line, and only a row too narrow
                // even for that scrolls sideways.
                readonly property real room: width - 12
                readonly property real oneLineWidth: shareAction.implicitWidth + loopAction.implicitWidth
                    + timerAction.implicitWidth + (speedAction.visible ? speedAction.implicitWidth : 0)
                // Narrow: one line starts at the left, 8 apart.
                readonly property bool oneLine: room >= oneLineWidth + (root.isNarrow ? 8 * 3 : 0)
                readonly property bool spread: oneLine && !root.isNarrow
                readonly property bool scrolls: actionGrid.implicitWidth > room + 0.5
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.preferredHeight: actionGrid.implicitHeight + 12
                contentWidth: actionsView.scrolls ? actionGrid.implicitWidth + 12 : width
                contentHeight: height
                // Narrow, it flicks sideways (nothing moves while it fits).
                interactive: root.isNarrow || actionsView.scrolls
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollIndicator.horizontal: ScrollIndicator { visible: actionsView.scrolls }

                SideWheel { view: actionsView }

                Rectangle {
                    width: actionsView.contentWidth
                    height: parent.height
                    radius: 12
                    color: root.withAlpha(root.panel, 0.6)
                }

                GridLayout {
                    id: actionGrid
                    x: 6
                    y: 6
                    width: actionsView.scrolls ? implicitWidth : actionsView.width - 12
                    // One line: the four actions and the gaps between them.
                    columns: actionsView.oneLine ? 7 : 2
                    rowSpacing: 4
                    columnSpacing: actionsView.spread ? 0 : 8

                    PlayerAction {
                        id: shareAction
                        objectName: "actionShare"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.minimumWidth: implicitWidth
                        // Two to a line: each half of the row, its face centred.
                        Layout.fillWidth: !actionsView.oneLine
                        iconName: "share"
                        label: "Share"
                        iconSize: root.actionIcon
                        onActivated: MediaPlayerSheet.shareCurrent()
                    }
                    Item { Layout.fillWidth: true; visible: actionsView.spread }
                    PlayerAction {
                        id: loopAction
                        objectName: "actionLoop"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.minimumWidth: implicitWidth
                        // Two to a line: each half of the row, its face centred.
                        Layout.fillWidth: !actionsView.oneLine
                        iconName: PlayerRules.loopIcon(MediaProviderAudioplayers.loopMode)
                        highlighted: MediaProviderAudioplayers.loopMode === 2
                        label: PlayerRules.loopLabel(MediaProviderAudioplayers.loopMode)
                        iconSize: root.actionIcon
                        onActivated: sheetState.cycleLoop()
                    }
                    Item { Layout.fillWidth: true; visible: actionsView.spread }
                    PlayerAction {
                        id: timerAction
                        objectName: "actionTimer"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.minimumWidth: implicitWidth
                        // Two to a line: each half of the row, its face centred.
                        Layout.fillWidth: !actionsView.oneLine
                        iconName: "timer"
                        label: PlayerRules.timerLabel(MediaProviderAudioplayers.sleepTimerSecondsLeft)
                        accessibleName: PlayerRules.timerAccessibleName(MediaProviderAudioplayers.sleepTimerSecondsLeft)
                        iconSize: root.actionIcon
                        onActivated: timerPicker.open()
                    }
                    Item { Layout.fillWidth: true; visible: actionsView.spread && speedAction.visible }
                    PlayerAction {
                        id: speedAction
                        objectName: "actionSpeed"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.minimumWidth: implicitWidth
                        // Two to a line: each half of the row, its face centred.
                        Layout.fillWidth: !actionsView.oneLine
                        visible: PlayerRules.showsSpeed(root.content)
                        iconName: "speed"
                        label: PlayerRules.speedLabel(MediaProviderAudioplayers.playbackRate)
                        accessibleName: PlayerRules.speedAccessibleName(MediaProviderAudioplayers.playbackRate)
                        iconSize: root.actionIcon
                        onActivated: sheetState.cycleSpeed()
                    }
                }
            }

            Item { Layout.preferredHeight: 12 }

            // 8. times
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                VText {
                    objectName: "mediaPlayerPosition"
                    text: times.positionText
                    styleKey: "p2"
                    color: root.withAlpha(root.textColor, 0.8)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: times.positionName
                }
                Item { Layout.fillWidth: true }
                VText {
                    objectName: "mediaPlayerRemaining"
                    text: times.remainingText
                    styleKey: "p2"
                    color: root.withAlpha(root.textColor, 0.8)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: times.remainingName
                }
            }

            // 9. seek
            AppSlider {
                id: seekSlider
                objectName: "mediaPlayerSeek"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 6
                min: 0
                max: times.seekMax
                stateValue: times.seekValue
                divisions: 100
                trackHeight: 5
                thumbRadius: 12
                isDuration: true
                showLabel: true
                // Its bare number in seconds means little: the sheet says the time.
                valueSaidElsewhere: true
                Accessible.name: times.seekName
                onChangeStart: sheetState.dragStart()
                onChanged: (v) => sheetState.dragChange(v)
                onChangeEnd: (v) => sheetState.dragEnd(v)
            }

            // 10. transport
            Flickable {
                id: transportView
                objectName: "mediaPlayerTransport"
                Layout.fillWidth: true
                Layout.preferredHeight: transport.implicitHeight + (root.isNarrow ? 40 : 24)
                // The buttons' discs: 48, 52, 88, 52 and 48 at zoom 1. A large
                // zoom in a small window first takes the gaps, then the discs
                // give way down to their size at zoom 1 (the glyphs keep the
                // zoom); only a row narrower still scrolls.
                readonly property real discScale: Math.min(root.iconScale,
                    Math.max(1, (width - 16 - 4 - 4 * 2) / 288))
                contentWidth: Math.max(width, transport.implicitWidth + 16)
                contentHeight: height
                interactive: root.isNarrow || contentWidth > width + 0.5
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollIndicator.horizontal: ScrollIndicator { visible: transportView.contentWidth > transportView.width + 0.5 }

                SideWheel { view: transportView }

                RowLayout {
                    id: transport
                    anchors.centerIn: parent
                    // 4 to spare: the buttons' sizes round up.
                    spacing: Math.max(2, Math.min(12, (transportView.width - 16 - 4 - 288 * transportView.discScale) / 4))

                    PlayerIconButton {
                        objectName: "sheetPrev"
                        glyph: "skip_previous"
                        iconSize: 22
                        discSize: 48 * transportView.discScale
                        iconColor: MediaProviderAudioplayers.hasPrevContent ? root.textColor : ThemeProvider.palette.shadow
                        discColor: MediaProviderAudioplayers.hasPrevContent
                                   ? root.withAlpha(ThemeProvider.palette.hoverCard, 0.5) : "transparent"
                        accessibleName: "Previous track"
                        unavailableText: MediaProviderAudioplayers.hasPrevContent ? "" : "No previous track"
                        onClicked: MediaProviderAudioplayers.requestPlayPrev()
                    }
                    PlayerIconButton {
                        objectName: "sheetRewind"
                        glyph: "fast_rewind"
                        iconSize: 28
                        discSize: 52 * transportView.discScale
                        discColor: root.withAlpha(ThemeProvider.palette.hoverCard, 0.4)
                        accessibleName: "Back 15 seconds"
                        onClicked: MediaProviderAudioplayers.seekLeft()
                    }
                    Item {
                        Layout.preferredWidth: 88 * transportView.discScale
                        Layout.preferredHeight: 88 * transportView.discScale
                        Rectangle {
                            anchors.centerIn: parent
                            width: 72
                            height: 72
                            radius: 36
                            visible: MediaProviderAudioplayers.isLoading
                            color: root.withAlpha(root.accent, 0.1)
                            LoadingCenter { anchors.centerIn: parent }
                        }
                        Rectangle {
                            objectName: "sheetPlayHalo"
                            anchors.centerIn: parent
                            width: parent.width
                            height: parent.height
                            radius: width / 2
                            visible: !MediaProviderAudioplayers.isLoading
                            color: root.withAlpha(root.accent, 0.3)
                            opacity: 0.5
                        }
                        // Drawn empty and busy (no hover, no click) over the loading indicator
                        // rather than hidden: a hidden control would hand the keyboard focus on
                        // as a track starts.
                        PlayerIconButton {
                            objectName: "sheetPlayPause"
                            anchors.centerIn: parent
                            glyph: MediaProviderAudioplayers.isPlaying ? "pause_circle_filled" : "play_circle_filled"
                            iconSize: 72
                            discSize: 80 * transportView.discScale
                            iconColor: MediaProviderAudioplayers.isLoading ? "transparent" : root.accent
                            discColor: MediaProviderAudioplayers.isLoading ? "transparent"
                                                                          : root.withAlpha(root.accent, 0.15)
                            accessibleName: "Play"
                            toggle: true
                            on: MediaProviderAudioplayers.isPlaying
                            busy: MediaProviderAudioplayers.isLoading
                            onClicked: MediaProviderAudioplayers.togglePlayPause()
                        }
                    }
                    PlayerIconButton {
                        objectName: "sheetForward"
                        glyph: "fast_forward"
                        iconSize: 28
                        discSize: 52 * transportView.discScale
                        discColor: root.withAlpha(ThemeProvider.palette.hoverCard, 0.4)
                        accessibleName: "Forward 15 seconds"
                        onClicked: MediaProviderAudioplayers.seekRight()
                    }
                    PlayerIconButton {
                        objectName: "sheetNext"
                        glyph: "skip_next"
                        iconSize: 22
                        discSize: 48 * transportView.discScale
                        iconColor: MediaProviderAudioplayers.hasNextContent ? root.textColor : ThemeProvider.palette.shadow
                        discColor: MediaProviderAudioplayers.hasNextContent
                                   ? root.withAlpha(ThemeProvider.palette.hoverCard, 0.5) : "transparent"
                        accessibleName: "Next track"
                        unavailableText: MediaProviderAudioplayers.hasNextContent ? "" : "No next track"
                        onClicked: MediaProviderAudioplayers.requestPlayNext()
                    }
                }
            }

            // Only the gaps around the art stretch: nothing floats under the transport row.
            Item {
                Layout.preferredHeight: 8
            }
        }
    }

    SleepTimerPicker {
        id: timerPicker
    }
}
