import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velisto.Shell
import Velisto.Audio

// One track of the album page. Every tap goes to the page's state.
AbstractButton {
    id: row

    required property int index
    required property string title
    required property string richTitle
    required property bool searching
    required property bool isYoutube
    required property string videoThumbnail
    required property bool showPlay
    required property bool isPlayingTrack
    required property bool listened
    required property string rowBackground
    required property bool downloading
    required property int percent
    required property bool indeterminate
    required property bool atLimit
    required property PageAlbumContentsState pageState

    signal menuRequested(int row, Item anchor)

    objectName: "trackRow_" + row.index
    height: Math.max(60, row.implicitContentHeight + 12)
    padding: 0
    activeFocusOnTab: true
    // A button, so that pressing is its first (default) action: a screen
    // reader's activation then does what a tap does.
    Accessible.role: Accessible.Button
    Accessible.name: row.title + (row.isPlayingTrack ? ", playing" : "") + (row.listened ? ", listened" : "")
    Accessible.onPressAction: row.pageState.tapRow(row.index)
    Keys.onReturnPressed: row.pageState.tapRow(row.index)
    Keys.onEnterPressed: row.pageState.tapRow(row.index)
    onClicked: row.pageState.tapRow(row.index)
    // The list builds and reuses rows out of order: Tab and Shift+Tab step
    // between rows through the list, not the order the rows were made in.
    Keys.onBacktabPressed: (event) => { event.accepted = row.stepFocus(false) }
    signal focusStepRequested(bool forward)
    function stepFocus(forward) {
        const view = row.ListView.view
        const to = row.index + (forward ? 1 : -1)
        if (!view || to < 0 || to >= view.count)
            return false
        row.focusStepRequested(forward)
        return true
    }
    function focusLastControl() { menuButton.forceActiveFocus(Qt.BacktabFocusReason) }

    background: Item {
        // The playing glow, drawn around the row.
        Rectangle {
            objectName: "playingGlow"
            visible: row.isPlayingTrack
            anchors.fill: parent
            anchors.margins: -3
            radius: 11
            color: "transparent"
            border.width: 3
            border.color: Qt.alpha(ThemeProvider.palette.accent, 0.5)
        }
        // The listened mark: a thin accent line under the row.
        Rectangle {
            objectName: "listenedLine"
            visible: row.listened
            x: 4
            width: parent.width - 8
            y: parent.height
            height: 1
            color: ThemeProvider.palette.accent
        }
        Rectangle {
            objectName: "rowFill"
            anchors.fill: parent
            radius: 8
            border.width: row.visualFocus ? 2 : 1
            border.color: row.visualFocus ? ThemeProvider.palette.accent : ThemeProvider.palette.border
            color: row.rowBackground === "highlight" ? Qt.alpha(ThemeProvider.palette.accent, 0.5)
                 : row.rowBackground === "dimmed" ? Qt.alpha(ThemeProvider.palette.hoverCard, 0.5)
                 : ThemeProvider.palette.background
            Behavior on color { ColorAnimation { duration: 200 } }
        }
    }

    // Declared beside, not inside, the deferred assignment: it holds ids.
    contentItem: rowContent
    RowLayout {
        id: rowContent
        spacing: 0
        Item { Layout.preferredWidth: row.isYoutube ? 5 : 10 }
        Loader {
            active: row.isYoutube && row.videoThumbnail !== ""
            visible: active
            Layout.preferredWidth: 100
            Layout.preferredHeight: 60
            sourceComponent: Image {
                source: row.videoThumbnail
                fillMode: Image.PreserveAspectCrop
                sourceSize.width: 200
                asynchronous: true
                clip: true
            }
        }
        // Play when the file is there (or in stream mode), else download.
        ToolButton {
            objectName: row.showPlay ? "playButton" : "downloadButton"
            visible: row.showPlay || !row.downloading
            // The box grows with the glyph: a fixed one elides it to "…".
            Layout.preferredWidth: 40 * ThemeProvider.iconScale
            Layout.preferredHeight: 40 * ThemeProvider.iconScale
            padding: 0
            text: row.showPlay ? (row.isPlayingTrack ? "pause" : "play_arrow") : "download"
            font.family: StaticWidget.iconFamily
            font.pixelSize: (row.showPlay ? 22 : 20) * ThemeProvider.iconScale
            font.capitalization: Font.MixedCase
            Material.foreground: !row.showPlay && row.atLimit ? ThemeProvider.palette.shadow : ThemeProvider.palette.text
            Accessible.name: (row.showPlay ? (row.isPlayingTrack ? "Pause " : "Play ") : "Download ") + row.title
            Accessible.onPressAction: row.showPlay ? row.pageState.playRow(row.index) : row.pageState.downloadRow(row.index)
            onClicked: row.showPlay ? row.pageState.playRow(row.index) : row.pageState.downloadRow(row.index)
            IconFocusRing {}
        }
        Loader {
            active: !row.showPlay && row.downloading
            visible: active
            Layout.preferredWidth: 40 * ThemeProvider.iconScale
            Layout.preferredHeight: 40 * ThemeProvider.iconScale
            sourceComponent: Item {
                ProgressRing {
                    objectName: "downloadRing"
                    anchors.centerIn: parent
                    width: 20 * ThemeProvider.iconScale
                    height: 20 * ThemeProvider.iconScale
                    percent: row.percent
                    indeterminate: row.indeterminate
                    accessibleName: "Downloading " + row.title
                }
            }
        }
        Text {
            objectName: "trackTitle"
            Layout.fillWidth: true
            Layout.leftMargin: 6
            readonly property var resolved: {
                void ThemeProvider.appZoomRatio;
                return ThemeProvider.textStyle("p", undefined, row.searching ? ThemeProvider.contentFont : "", NaN, 0, 0);
            }
            // Remote titles stay text: the highlighted form is escaped in C++.
            textFormat: row.searching ? Text.RichText : Text.PlainText
            text: row.searching ? row.richTitle : row.title
            color: resolved.color
            font.family: resolved.family
            font.pixelSize: resolved.pixelSize
            font.weight: resolved.weight
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        ToolButton {
            id: menuButton
            objectName: "trackMenuButton"
            Layout.preferredWidth: 40 * ThemeProvider.iconScale
            Layout.preferredHeight: 40 * ThemeProvider.iconScale
            padding: 0
            text: "more_vert"
            font.family: StaticWidget.iconFamily
            font.pixelSize: 22 * ThemeProvider.iconScale
            font.capitalization: Font.MixedCase
            Material.foreground: ThemeProvider.palette.text
            Accessible.name: "Track menu of " + row.title
            Keys.onTabPressed: (event) => { event.accepted = row.stepFocus(true) }
            Accessible.onPressAction: row.menuRequested(row.index, menuButton)
            onClicked: row.menuRequested(row.index, menuButton)
            IconFocusRing {}
        }
    }
}
