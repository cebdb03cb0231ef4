import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell
import Velisto.Audio

// The audio home: resume card, segments, album grids or the latest contents.
// It fills whatever hosts it (the home's Audio tab, or a page of its own).
// A focus scope: a focused card scrolled away and released hands the focus
// back here, so the keys keep scrolling.
FocusScope {
    id: page
    objectName: "pageAudio"

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0

    readonly property PageAudioState pageState: audioState
    readonly property Flickable flickable: scroller
    readonly property var gridSize: XSize.grid(page.width, false)

    PageAudioState {
        id: audioState
        screenWidth: page.width
    }

    Keys.onPressed: (event) => keyScroll.handle(event)
    KeyScroll {
        id: keyScroll
        view: scroller
    }

    Rectangle {
        anchors.fill: parent
        color: ThemeProvider.palette.background
    }

    BusyIndicator {
        objectName: "audioLoading"
        anchors.centerIn: parent
        visible: !audioState.loaded
        running: visible
        Material.accent: ThemeProvider.palette.accent
    }

    // One list for everything below the app bar: only the rows on screen
    // (and a buffer) are built, whatever the number of albums.
    ListView {
        id: scroller
        objectName: "audioScroller"
        anchors.fill: parent
        visible: audioState.loaded
        clip: true
        spacing: 12
        cacheBuffer: 600
        currentIndex: -1
        keyNavigationEnabled: false
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}
        // Pull to refresh.
        onDragEnded: if (scroller.verticalOvershoot < -70) audioState.refresh()

        // The header grows after the first layout (the resume card, the
        // refresh indicator) and the list keeps its offset: a list at its
        // top stays at its top, so the resume card is never half hidden.
        property bool pinnedToTop: true
        onContentYChanged: scroller.pinnedToTop = scroller.contentY <= scroller.originY + 1
        onOriginYChanged: if (scroller.pinnedToTop && !scroller.moving) scroller.contentY = scroller.originY

        readonly property real gridWidth: page.gridSize.width
        readonly property real gridX: (scroller.width - scroller.gridWidth) / 2

        model: audioState.rows

        // A row built when scrolling back up is appended to the list's
        // children: put it before its neighbour, so that Tab and
        // Shift+Tab follow the order on screen.
        function restackRow(i) {
            const item = scroller.itemAtIndex(i);
            if (!item) return;
            const next = scroller.itemAtIndex(i + 1);
            if (next) {
                audioState.stackBefore(item, next);
                return;
            }
            const previous = scroller.itemAtIndex(i - 1);
            if (previous) audioState.stackAfter(item, previous);
        }

        header: Column {
            id: header
            x: scroller.gridX
            width: scroller.gridWidth
            // While refreshing, the indicator takes the top.
            topPadding: audioState.refreshing ? 4 : 12
            bottomPadding: 12
            spacing: 12

            BusyIndicator {
                objectName: "audioRefreshing"
                x: (header.width - width) / 2
                width: 36
                height: 36
                visible: audioState.refreshing
                running: visible
                Material.accent: ThemeProvider.palette.accent
            }

                // --- resume card ---
                AbstractButton {
                    id: resumeCard
                    objectName: "resumeCard"
                    visible: audioState.hasResumeCard
                    x: 10
                    width: header.width - 20
                    height: visible ? 76 : 0
                    activeFocusOnTab: visible
                    Accessible.role: Accessible.Button
                    // Hidden without a track to resume: then nothing to name or press.
                    Accessible.ignored: !visible
                    Accessible.name: audioState.hasResumeCard ? audioState.resumeLabel + ": " + audioState.resumeTitle : ""
                    Accessible.onPressAction: audioState.resumeTapped()
                    Keys.onReturnPressed: audioState.resumeTapped()
                    Keys.onEnterPressed: audioState.resumeTapped()
                    onClicked: audioState.resumeTapped()
                    background: Rectangle {
                        radius: 10
                        color: resumeCard.hovered ? ThemeProvider.palette.hoverCard : ThemeProvider.palette.background
                        // The card shadow sets it off; a border only marks the keyboard focus.
                        border.width: resumeCard.visualFocus ? 2 : 0
                        border.color: ThemeProvider.palette.accent
                        CardShadow {
                            radius: 10
                        }
                    }
                    // Declared beside, not inside, the deferred assignment: it holds ids.
                    contentItem: resumeContent
                    Item {
                        id: resumeContent
                        // Beneath the picture, so a missing or transparent one leaves the note.
                        MusicNoteBox {
                            anchors.fill: resumeArt
                            noteSize: 24
                        }
                        Image {
                            id: resumeArt
                            x: 10
                            anchors.verticalCenter: parent.verticalCenter
                            width: 56
                            height: 56
                            source: audioState.resumeThumbnail
                            fillMode: Image.PreserveAspectCrop
                            sourceSize.width: 112
                            asynchronous: true
                        }
                        Column {
                            anchors.left: resumeArt.right
                            anchors.leftMargin: 12
                            anchors.right: resumeIcon.left
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            AudioLabel {
                                objectName: "resumeLabel"
                                width: parent.width
                                text: audioState.resumeLabel
                                styleKey: "p3"
                                styleColor: "grey"
                                maxLines: 1
                            }
                            AudioLabel {
                                objectName: "resumeTitle"
                                width: parent.width
                                text: audioState.resumeTitle
                                styleWeight: 600
                                maxLines: 1
                            }
                        }
                        Rectangle {
                            id: resumeIcon
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            width: 40
                            height: 40
                            radius: 20
                            color: Qt.alpha(ThemeProvider.palette.accent, 0.1)
                            Text {
                                anchors.centerIn: parent
                                text: audioState.resumePlaying ? "pause" : "play_arrow"
                                font.family: StaticWidget.iconFamily
                                font.pixelSize: 24 * ThemeProvider.iconScale
                                color: ThemeProvider.palette.accent
                            }
                        }
                    }
                }

                // --- segments ---
                Rectangle {
                    id: segmentBar
                    objectName: "segments"
                    readonly property real segmentWidth: (segmentBar.width - 6) / audioState.segments.length
                    readonly property int selectedIndex: audioState.segments.indexOf(audioState.selectedSegment)
                    x: 10
                    width: header.width - 20
                    height: 40
                    radius: 10
                    color: ThemeProvider.palette.background
                    // Raised by the card shadow, not outlined.
                    CardShadow {
                        radius: segmentBar.radius
                    }
                    // The accent thumb slides to the chosen segment.
                    Rectangle {
                        objectName: "segmentThumb"
                        visible: segmentBar.selectedIndex >= 0
                        x: 3 + Math.max(0, segmentBar.selectedIndex) * segmentBar.segmentWidth
                        y: 3
                        width: segmentBar.segmentWidth
                        height: segmentBar.height - 6
                        radius: 8
                        color: ThemeProvider.palette.accent
                        Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                    }
                    Row {
                        anchors.fill: parent
                        anchors.margins: 3
                        Repeater {
                            model: audioState.segments.length
                            delegate: AbstractButton {
                                id: segment
                                required property int index
                                readonly property string value: audioState.segments[segment.index]
                                readonly property bool selected: audioState.selectedSegment === segment.value
                                objectName: "segment_" + segment.value
                                width: segmentBar.segmentWidth
                                height: parent.height
                                // Checked as the bus reads it, one of the group: a tap
                                // on the chosen one leaves it chosen.
                                checkable: true
                                autoExclusive: true
                                checked: segment.selected
                                activeFocusOnTab: true
                                // A button, so that pressing is its first (default) action.
                                Accessible.role: Accessible.Button
                                Accessible.name: audioState.segmentLabels[segment.index]
                                Accessible.onPressAction: audioState.selectSegment(segment.value)
                                Accessible.onToggleAction: audioState.selectSegment(segment.value)
                            Keys.onTabPressed: (event) => {
                                scroller.restackRow(0);
                                event.accepted = false;
                            }
                                Keys.onReturnPressed: audioState.selectSegment(segment.value)
                                Keys.onEnterPressed: audioState.selectSegment(segment.value)
                                onClicked: audioState.selectSegment(segment.value)
                                background: Rectangle {
                                    radius: 8
                                    color: "transparent"
                                    border.width: segment.visualFocus ? 2 : 0
                                    border.color: ThemeProvider.palette.text
                                }
                                contentItem: AudioLabel {
                                    text: audioState.segmentLabels[segment.index]
                                    styleKey: "p2"
                                    styleColor: segment.selected ? ThemeProvider.palette.onAccent : ThemeProvider.palette.text
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    maxLines: 1
                                }
                            }
                        }
                    }
                }
        }

        footer: Item { height: 40 }

        delegate: Item {
            id: row
            required property int index
            required property string kind
            required property var cells
            required property bool single
            required property int span
            required property var latest

            width: scroller.width
            // A Loader without a size of its own takes its item's.
            height: rowLoader.height

            function bringIntoView() { scroller.positionViewAtIndex(row.index, ListView.Contain) }
            // Rows beyond the view are built only after a pause; the row that
            // Tab moves to must exist before the focus chain is walked.
            function buildNeighbour(forward) {
                const next = row.index + (forward ? 1 : -1);
                if (next < 0 || next >= scroller.count) return;
                scroller.positionViewAtIndex(next, ListView.Contain);
                scroller.restackRow(next);
            }

            Loader {
                id: rowLoader
                sourceComponent: row.kind === "albums" ? albumRow
                               : row.kind === "latest" ? latestRow
                               : row.kind === "latestHeading" ? latestHeading
                               : noteRow
            }

            Component {
                id: albumRow
                Row {
                    readonly property real spanWidth: row.span * audioState.cardWidth + (row.span - 1) * spacing
                    // One album sits at the start, more are centred.
                    x: scroller.gridX + (row.single ? 10 : (scroller.gridWidth - spanWidth) / 2)
                    spacing: 10
                    Repeater {
                        model: row.cells
                        delegate: AlbumCard {
                            required property var modelData
                            required property int index
                            cell: modelData
                            pageState: audioState
                            cardWidth: audioState.cardWidth
                            firstInRow: index === 0
                            lastInRow: index === row.cells.length - 1
                            onFocused: row.bringIntoView()
                            onLeaving: (forward) => row.buildNeighbour(forward)
                        }
                    }
                }
            }

            Component {
                id: latestRow
                LatestContentCard {
                    x: scroller.gridX + 10
                    width: scroller.gridWidth - 20
                    entry: row.latest
                    pageState: audioState
                    onFocused: row.bringIntoView()
                    onLeaving: (forward) => row.buildNeighbour(forward)
                }
            }

            Component {
                id: latestHeading
                Row {
                    objectName: "latestHeading"
                    x: scroller.gridX + 10
                    spacing: 8
                    Text {
                        text: "new_releases"
                        font.family: StaticWidget.iconFamily
                        font.pixelSize: 22 * ThemeProvider.iconScale
                        color: ThemeProvider.palette.accent
                    }
                    AudioLabel {
                        text: "Latest Contents"
                        styleWeight: 600
                    }
                }
            }

            Component {
                id: noteRow
                AudioLabel {
                    objectName: row.kind
                    x: scroller.gridX
                    width: scroller.gridWidth
                    topPadding: 30 - scroller.spacing
                    horizontalAlignment: Text.AlignHCenter
                    text: row.kind === "noContents" ? "No contents found" : "No albums found"
                }
            }
        }
    }
}
