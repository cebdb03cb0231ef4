import QtQuick
import QtQuick.Controls
import Velisto.Shell
import Velisto.Audio

// One of the latest contents of the audio home: art, titles, age, chevron.
AbstractButton {
    id: latestCard

    required property var entry
    required property PageAudioState pageState
    signal focused()
    // Tab is about to leave the card: the list builds the neighbouring row first.
    signal leaving(bool forward)

    objectName: "latestCard_" + latestCard.entry.index
    height: 84
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: latestCard.entry.name
    Accessible.onPressAction: latestCard.clicked()
    Keys.onReturnPressed: latestCard.clicked()
    Keys.onEnterPressed: latestCard.clicked()
    onClicked: latestCard.pageState.openLatestContent(latestCard.entry.content)
    onActiveFocusChanged: if (activeFocus) latestCard.focused()
    Keys.onTabPressed: (event) => {
        latestCard.leaving(true);
        event.accepted = false;
    }
    Keys.onBacktabPressed: (event) => {
        latestCard.leaving(false);
        event.accepted = false;
    }

    background: Rectangle {
        radius: 10
        color: latestCard.hovered ? ThemeProvider.palette.hoverCard : ThemeProvider.palette.background
        // The card shadow sets it off; a border only marks the keyboard focus.
        border.width: latestCard.visualFocus ? 2 : 0
        border.color: ThemeProvider.palette.accent
        CardShadow {
            radius: 10
        }
    }
    // Declared beside, not inside, the deferred assignment: it holds ids.
    contentItem: cardContent
    Item {
        id: cardContent
        // Beneath the picture, so a missing or transparent one leaves the note.
        MusicNoteBox {
            anchors.fill: latestArt
            noteSize: 24
        }
        Image {
            id: latestArt
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 64
            height: 64
            source: latestCard.entry.thumbnail
            fillMode: Image.PreserveAspectCrop
            sourceSize.width: 128
            sourceSize.height: 128
            asynchronous: true
        }
        Column {
            anchors.left: latestArt.right
            anchors.leftMargin: 12
            anchors.right: chevron.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            AudioLabel {
                width: parent.width
                text: latestCard.entry.title
                styleWeight: 600
                maxLines: 2
            }
            AudioLabel {
                width: parent.width
                text: latestCard.entry.albumTitle
                styleKey: "p2"
                styleColor: "grey"
                maxLines: 1
            }
            Row {
                spacing: 4
                Text {
                    text: "schedule"
                    font.family: StaticWidget.iconFamily
                    font.pixelSize: 14 * ThemeProvider.iconScale
                    color: "grey"
                }
                AudioLabel {
                    text: latestCard.entry.timeAgo
                    styleKey: "p3"
                    styleColor: "grey"
                    maxLines: 1
                }
            }
        }
        Text {
            id: chevron
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: "chevron_right"
            font.family: StaticWidget.iconFamily
            font.pixelSize: 24 * ThemeProvider.iconScale
            color: "grey"
        }
    }
}
