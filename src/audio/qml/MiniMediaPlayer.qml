import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Shapes
import Velisto.Shell
import Velisto.Audio

// The player bar docked at the bottom of every page while an item is current
// and the full sheet is closed. It also hosts the full sheet's pop-up and
// Share's save dialog, so both open from anywhere once the frame has loaded
// this view.
Item {
    id: root

    property real barHeight: 76
    readonly property bool shown: MediaPlayerSheet.miniPlayerShown
    readonly property var content: MediaProviderAudioplayers.currentContent
    readonly property real windowHeight: root.Window.height > 0 ? root.Window.height : 760

    PlayerTimeTexts {
        id: times
    }

    Component.onCompleted: MediaPlayerSheet.attachHost()
    Component.onDestruction: MediaPlayerSheet.detachHost()

    Connections {
        target: MediaPlayerSheet
        function onOpenRequested() { sheet.open() }
        function onCloseRequested() { sheet.close() }
    }

    // Share's one save dialog, for the album pages and the full player alike.
    ShareSaveDialog {
        id: saveDialog
    }

    Rectangle {
        id: card
        objectName: "miniPlayerCard"
        visible: root.shown
        x: 10
        width: Math.max(0, root.width - 20)
        height: root.barHeight
        // 16 from the window's bottom edge.
        y: root.height - 16 - height
        radius: 12
        color: ThemeProvider.palette.background

        // The card stands out by its shadow, not by a border.
        CardShadow {
            objectName: "miniPlayerShadow"
            radius: card.radius
        }

        // A tap outside the buttons opens the full player.
        MouseArea {
            anchors.fill: parent
            onClicked: MediaPlayerSheet.showMediaPlayer()
        }

        Row {
            id: left
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            width: parent.width - 16 - controls.width - 8

            Item {
                id: art
                readonly property real side: PlayerRules.miniArtSize(root.windowHeight)
                width: side
                height: side
                anchors.verticalCenter: parent.verticalCenter

                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    // Beneath the picture: shown while it loads, when it fails
                    // and through a picture of transparent pixels.
                    objectName: "miniPlayerArtPlaceholder"
                    color: ThemeProvider.palette.hoverCard
                    Text {
                        anchors.centerIn: parent
                        text: "music_note"
                        font.family: StaticWidget.iconFamily
                        font.pixelSize: parent.width * 0.6
                        color: "grey"
                    }
                }
                Image {
                    id: artImage
                    objectName: "miniPlayerArt"
                    anchors.fill: parent
                    source: root.shown ? PlayerRules.artUrl(root.content) : ""
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    sourceSize.width: 120
                    sourceSize.height: 120
                    visible: status === Image.Ready
                }
            }

            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - art.width - parent.spacing
                spacing: 2

                AbstractButton {
                    id: titleButton
                    objectName: "miniPlayerTitle"
                    width: parent.width
                    implicitHeight: contentItem ? contentItem.implicitHeight : 0
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: PlayerRules.titleText(root.content) + ", open the player"
                    Accessible.onPressAction: MediaPlayerSheet.showMediaPlayer()
                    Keys.onReturnPressed: MediaPlayerSheet.showMediaPlayer()
                    Keys.onEnterPressed: MediaPlayerSheet.showMediaPlayer()
                    onClicked: MediaPlayerSheet.showMediaPlayer()
                    contentItem: VText {
                        text: PlayerRules.titleText(root.content)
                        styleKey: "p"
                        fontWeight: 500
                        maxLines: 1
                    }
                    background: Rectangle {
                        color: "transparent"
                        border.width: titleButton.visualFocus ? 1 : 0
                        border.color: ThemeProvider.palette.accent
                    }
                }

                Flickable {
                    width: parent.width
                    height: timeRow.height
                    contentWidth: timeRow.width
                    // Only a row that overflows scrolls; otherwise a tap
                    // falls through to the card.
                    interactive: contentWidth > width
                    clip: true
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds

                    Row {
                        id: timeRow
                        spacing: 6
                        VText {
                            objectName: "miniPlayerRemaining"
                            anchors.verticalCenter: parent.verticalCenter
                            text: times.remainingText
                            styleKey: "p2"
                            color: "grey"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: times.remainingName
                        }
                        PlayerIconButton {
                            objectName: "miniPlayerOpenAlbum"
                            glyph: "library_music"
                            iconSize: 16
                            discSize: iconSize * ThemeProvider.iconScale + 8
                            iconColor: ThemeProvider.palette.accent
                            discColor: Qt.rgba(ThemeProvider.palette.accent.r, ThemeProvider.palette.accent.g,
                                               ThemeProvider.palette.accent.b, 0.1)
                            discRadius: 4
                            accessibleName: "Open album"
                            onClicked: MediaPlayerSheet.openAlbum()
                        }
                        PlayerIconButton {
                            objectName: "miniPlayerExpand"
                            glyph: "open_in_full"
                            iconSize: 16
                            discSize: iconSize * ThemeProvider.iconScale + 8
                            iconColor: ThemeProvider.palette.accent
                            discColor: Qt.rgba(ThemeProvider.palette.accent.r, ThemeProvider.palette.accent.g,
                                               ThemeProvider.palette.accent.b, 0.1)
                            discRadius: 4
                            accessibleName: "Open the full player"
                            onClicked: MediaPlayerSheet.showMediaPlayer()
                        }
                    }
                }
            }
        }

        Row {
            id: controls
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            PlayerIconButton {
                objectName: "miniPlayerPrev"
                anchors.verticalCenter: parent.verticalCenter
                glyph: "skip_previous"
                iconSize: 18
                iconColor: MediaProviderAudioplayers.hasPrevContent ? ThemeProvider.palette.accent
                                                                     : ThemeProvider.palette.shadow
                accessibleName: "Previous track"
                unavailableText: MediaProviderAudioplayers.hasPrevContent ? "" : "No previous track"
                onClicked: MediaProviderAudioplayers.requestPlayPrev()
            }

            Item {
                width: 52
                height: 52
                anchors.verticalCenter: parent.verticalCenter

                // The soft accent glow around the play button: two faint rims.
                Repeater {
                    model: [{ spread: 6, alpha: 0.12 }, { spread: 3, alpha: 0.22 }]
                    delegate: Rectangle {
                        id: glowRim
                        required property var modelData
                        objectName: "miniPlayerGlow"
                        visible: !MediaProviderAudioplayers.isLoading
                        anchors.centerIn: parent
                        width: 52 + 2 * glowRim.modelData.spread
                        height: width
                        radius: width / 2
                        color: Qt.alpha(ThemeProvider.palette.accent, glowRim.modelData.alpha)
                    }
                }

                LoadingCenter {
                    objectName: "miniPlayerLoading"
                    anchors.centerIn: parent
                    width: 30
                    height: 30
                    visible: MediaProviderAudioplayers.isLoading
                }

                // Drawn empty and busy (no hover, no click) over the loading indicator
                // rather than hidden: a hidden control would hand the keyboard focus on
                // as a track starts.
                PlayerIconButton {
                    id: playButton
                    objectName: "miniPlayerPlayPause"
                    anchors.fill: parent
                    glyph: MediaProviderAudioplayers.isPlaying ? "pause" : "play_arrow"
                    iconSize: 23
                    iconColor: MediaProviderAudioplayers.isLoading ? "transparent" : ThemeProvider.palette.onAccent
                    discColor: MediaProviderAudioplayers.isLoading ? "transparent" : ThemeProvider.palette.accent
                    accessibleName: "Play"
                    toggle: true
                    on: MediaProviderAudioplayers.isPlaying
                    busy: MediaProviderAudioplayers.isLoading
                    onClicked: MediaProviderAudioplayers.togglePlayPause()
                    // While loading only the spinner is there: a tap on it is
                    // a tap on the card.
                    onTappedWhileBusy: MediaPlayerSheet.showMediaPlayer()

                    Shape {
                        id: ring
                        objectName: "miniPlayerRing"
                        readonly property real progress: times.progress
                        visible: !MediaProviderAudioplayers.isLoading
                        anchors.fill: parent
                        anchors.margins: 4
                        antialiasing: true
                        ShapePath {
                            strokeColor: ThemeProvider.palette.shadow
                            strokeWidth: 4
                            fillColor: "transparent"
                            PathAngleArc {
                                centerX: ring.width / 2
                                centerY: ring.height / 2
                                radiusX: ring.width / 2 - 2
                                radiusY: ring.height / 2 - 2
                                startAngle: 0
                                sweepAngle: 360
                            }
                        }
                        ShapePath {
                            strokeColor: ThemeProvider.palette.onAccent
                            strokeWidth: 4
                            fillColor: "transparent"
                            capStyle: ShapePath.RoundCap
                            PathAngleArc {
                                centerX: ring.width / 2
                                centerY: ring.height / 2
                                radiusX: ring.width / 2 - 2
                                radiusY: ring.height / 2 - 2
                                startAngle: -90
                                sweepAngle: 360 * ring.progress
                            }
                        }
                    }
                }
            }

            PlayerIconButton {
                objectName: "miniPlayerNext"
                anchors.verticalCenter: parent.verticalCenter
                glyph: "skip_next"
                iconSize: 18
                iconColor: MediaProviderAudioplayers.hasNextContent ? ThemeProvider.palette.accent
                                                                     : ThemeProvider.palette.shadow
                accessibleName: "Next track"
                unavailableText: MediaProviderAudioplayers.hasNextContent ? "" : "No next track"
                onClicked: MediaProviderAudioplayers.requestPlayNext()
            }
        }
    }

    // What the open sheet says (a seek's time, Loop's and Speed's new value),
    // said beside its pop-up: inside the dialog Orca says the dialog and its
    // title first. Gone with the sheet, so a closed sheet says nothing.
    SpokenNoteItem {
        readonly property MediaPlayer player: (sheet.contentItem as Loader)?.item as MediaPlayer
        objectName: "mediaPlayerNote"
        anchors.fill: parent
        text: player ? player.viewState.note.text : ""
        showing: player ? sheet.visible && player.viewState.note.showing : false
    }

    AppPopup {
        id: sheet
        objectName: "mediaPlayerSheet"
        x: 0
        y: 0
        preferredWidth: parent ? parent.width : 0
        preferredHeight: parent ? parent.height : 0
        padding: 0
        closePolicy: Popup.CloseOnEscape
        background: Rectangle { color: ThemeProvider.palette.background }
        // However it closes; the bar shows again before the popup hands the
        // focus back, so the control that opened the sheet can take it.
        onAboutToHide: MediaPlayerSheet.reportClosed()
        onOpened: if (MediaPlayerSheet.opener) sheet.returnFocusItem = MediaPlayerSheet.opener

        contentItem: Loader {
            active: sheet.visible
            sourceComponent: MediaPlayer {
                onCloseRequested: MediaPlayerSheet.requestClose()
            }
        }
    }
}
