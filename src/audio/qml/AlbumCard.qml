import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Audio

// One album of the audio home: art, pin badge, download progress, title.
AbstractButton {
    id: card

    required property var album
    required property PageAudioState pageState
    property real cardWidth: 100

    readonly property bool pinned: pageState.isPinned(card.album.id)
    objectName: "albumCard_" + card.album.id
    width: cardWidth
    padding: 0
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: card.album.title
    Accessible.onPressAction: card.clicked()
    Keys.onReturnPressed: card.clicked()
    Keys.onEnterPressed: card.clicked()
    onClicked: pageState.openAlbum(card.album)

    background: Rectangle {
        radius: 8
        color: card.hovered || card.visualFocus ? ThemeProvider.palette.hoverCard : "transparent"
        border.width: card.visualFocus ? 2 : 0
        border.color: ThemeProvider.palette.accent
    }

    contentItem: Column {
        spacing: 5
        Item {
            width: card.cardWidth
            height: card.cardWidth
            Image {
                id: art
                anchors.fill: parent
                source: card.album.thumbnail
                fillMode: Image.PreserveAspectCrop
                sourceSize.width: 400
                asynchronous: true
                clip: true
            }
            Loader {
                anchors.fill: parent
                active: art.status !== Image.Ready
                sourceComponent: MusicNoteBox {}
            }
            Rectangle {
                anchors.fill: parent
                color: "transparent"
                border.width: 1
                border.color: ThemeProvider.palette.border
            }
            Loader {
                active: card.pinned
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 4
                sourceComponent: Rectangle {
                    objectName: "pinBadge"
                    width: 22
                    height: 22
                    radius: 4
                    color: ThemeProvider.palette.accent
                    Text {
                        anchors.centerIn: parent
                        text: "push_pin"
                        rotation: 45
                        font.family: StaticWidget.iconFamily
                        font.pixelSize: 14 * ThemeProvider.iconScale
                        color: ThemeProvider.palette.onAccent
                    }
                }
            }
        }
        // Built only while a download-all of this album runs.
        Loader {
            active: {
                void card.pageState.downloadsRevision;
                return card.pageState.albumProgressVisible(card.album.id);
            }
            visible: active
            sourceComponent: AlbumProgressBar {
                shown: true
                percent: {
                    void card.pageState.downloadsRevision;
                    return card.pageState.albumPercent(card.album.id);
                }
                countText: {
                    void card.pageState.downloadsRevision;
                    return card.pageState.albumCountText(card.album.id);
                }
                barWidth: Math.min(card.cardWidth, card.pageState.progressBarWidth)
            }
        }
        AudioLabel {
            width: card.cardWidth
            text: card.album.title
            styleKey: "p2"
            styleWeight: 500
            maxLines: 2
        }
    }
}
