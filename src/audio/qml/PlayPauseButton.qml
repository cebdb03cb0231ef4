import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell
import Velisto.Audio

// The play/pause control of the player views: a busy ring while a track
// loads, else the icon of what a tap does.
ToolButton {
    id: control

    property real iconSize: 32

    enabled: MediaProviderAudioplayers.isInitialized
    text: MediaProviderAudioplayers.isPlaying ? "pause" : "play_arrow"
    font.family: StaticWidget.iconFamily
    font.pixelSize: (control.iconSize) * ThemeProvider.iconScale
    // The icon is a ligature: Material's upper-casing would break it.
    font.capitalization: Font.MixedCase
    Material.foreground: ThemeProvider.palette.text
    // Named by what a press does, not by the icon's ligature.
    Accessible.name: MediaProviderAudioplayers.isPlaying ? "Pause" : "Play"
    // Qt's buttons do not click on a screen reader's press by themselves.
    Accessible.onPressAction: control.clicked()
    onClicked: MediaProviderAudioplayers.togglePlayPause()

    BusyIndicator {
        objectName: "playPauseBusy"
        anchors.centerIn: parent
        width: control.iconSize + 8
        height: width
        visible: MediaProviderAudioplayers.isLoading
        running: visible
        Material.accent: ThemeProvider.palette.accent
    }
}
