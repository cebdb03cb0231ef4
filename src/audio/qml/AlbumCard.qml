import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Audio

// One album of the audio home: art, pin badge, download progress, title.
// Its texts come worked out from the home's row model.
AbstractButton {
    id: card

    required property var cell
    required property PageAudioState pageState
    property real cardWidth: 100
    property bool firstInRow: true
    property bool lastInRow: true
    // Emitted when the card takes the keyboard focus, so the list can bring it into view.
    signal focused()
    // Tab is about to leave the row: the list builds the neighbouring row first.
    signal leaving(bool forward)

    readonly property var albumId: card.cell.id
    objectName: "albumCard_" + card.albumId
    width: cardWidth
    padding: 0
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: card.cell.name
    Accessible.onPressAction: card.clicked()
    Keys.onReturnPressed: card.clicked()
    Keys.onEnterPressed: card.clicked()
    onClicked: pageState.openAlbum(card.cell.album)
    onActiveFocusChanged: if (activeFocus) card.focused()
    Keys.onTabPressed: (event) => {
        if (card.lastInRow) card.leaving(true);
        event.accepted = false;
    }
    Keys.onBacktabPressed: (event) => {
        if (card.firstInRow) card.leaving(false);
        event.accepted = false;
    }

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
            // Beneath the picture: it shows while the picture loads, when it
            // fails, and through a picture that is only transparent pixels.
            MusicNoteBox {
                anchors.fill: parent
            }
            Image {
                anchors.fill: parent
                source: card.cell.thumbnail
                fillMode: Image.PreserveAspectCrop
                // One decoded size whatever the card's width: the cache serves every card.
                sourceSize.width: 400
                sourceSize.height: 400
                asynchronous: true
                clip: true
            }
            Rectangle {
                anchors.fill: parent
                color: "transparent"
                border.width: 1
                border.color: ThemeProvider.palette.border
            }
            Loader {
                active: card.cell.pinned
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 4
                sourceComponent: Rectangle {
                    objectName: "pinBadge"
                    width: 22 * ThemeProvider.iconScale
                    height: 22 * ThemeProvider.iconScale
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
                return card.pageState.albumProgressVisible(card.albumId);
            }
            visible: active
            sourceComponent: AlbumProgressBar {
                shown: true
                percent: {
                    void card.pageState.downloadsRevision;
                    return card.pageState.albumPercent(card.albumId);
                }
                countText: {
                    void card.pageState.downloadsRevision;
                    return card.pageState.albumCountText(card.albumId);
                }
                barWidth: Math.min(card.cardWidth, card.pageState.progressBarWidth)
            }
        }
        AudioLabel {
            width: card.cardWidth
            text: card.cell.title
            styleKey: "p2"
            styleWeight: 500
            maxLines: 2
        }
    }
}
