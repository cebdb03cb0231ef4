import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell
import Velisto.Audio

// The audio home: resume card, segments, album grids or the latest contents.
// It fills whatever hosts it (the home's Audio tab, or a page of its own).
Item {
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

    Flickable {
        id: scroller
        objectName: "audioScroller"
        anchors.fill: parent
        visible: audioState.loaded
        contentWidth: width
        contentHeight: body.height + 40
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}
        // Pull to refresh.
        onDragEnded: if (scroller.contentY < -70) audioState.refresh()

        BusyIndicator {
            objectName: "audioRefreshing"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 4
            width: 36
            height: 36
            visible: audioState.refreshing
            running: visible
            Material.accent: ThemeProvider.palette.accent
        }

        Column {
            id: body
            width: page.gridSize.width
            x: (page.width - width) / 2
            topPadding: audioState.refreshing ? 48 : 12
            spacing: 12

            // --- resume card ---
            AbstractButton {
                id: resumeCard
                objectName: "resumeCard"
                visible: audioState.hasResumeCard
                x: 10
                width: body.width - 20
                height: visible ? 76 : 0
                activeFocusOnTab: visible
                Accessible.role: Accessible.Button
                Accessible.name: audioState.resumeLabel + ": " + audioState.resumeTitle
                Accessible.onPressAction: audioState.resumeTapped()
                Keys.onReturnPressed: audioState.resumeTapped()
                Keys.onEnterPressed: audioState.resumeTapped()
                onClicked: audioState.resumeTapped()
                background: Rectangle {
                    radius: 10
                    color: resumeCard.hovered ? ThemeProvider.palette.hoverCard : ThemeProvider.palette.background
                    border.width: resumeCard.visualFocus ? 2 : 1
                    border.color: resumeCard.visualFocus ? ThemeProvider.palette.accent : ThemeProvider.palette.border
                }
                contentItem: Item {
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
                    MusicNoteBox {
                        anchors.fill: resumeArt
                        noteSize: 24
                        visible: resumeArt.status !== Image.Ready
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
                objectName: "segments"
                x: 10
                width: body.width - 20
                height: 40
                radius: 10
                color: ThemeProvider.palette.background
                border.width: 1
                border.color: ThemeProvider.palette.border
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
                            width: (parent.width) / audioState.segments.length
                            height: parent.height
                            checkable: false
                            activeFocusOnTab: true
                            Accessible.role: Accessible.PageTab
                            Accessible.name: audioState.segmentLabels[segment.index]
                            Accessible.checked: segment.selected
                            Accessible.onPressAction: audioState.selectSegment(segment.value)
                            Keys.onReturnPressed: audioState.selectSegment(segment.value)
                            Keys.onEnterPressed: audioState.selectSegment(segment.value)
                            onClicked: audioState.selectSegment(segment.value)
                            background: Rectangle {
                                radius: 8
                                color: segment.selected ? ThemeProvider.palette.accent : "transparent"
                                border.width: segment.visualFocus ? 2 : 0
                                border.color: ThemeProvider.palette.text
                                Behavior on color { ColorAnimation { duration: 150 } }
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

            // --- album grids ---
            Grid {
                id: pinnedGrid
                objectName: "pinnedGrid"
                visible: audioState.selectedSegment !== "latest" && audioState.pinnedAlbums.length > 0
                // One album sits at the start, more are centred.
                x: audioState.pinnedAlbums.length === 1 ? 10 : (body.width - width) / 2
                columns: audioState.columns
                columnSpacing: 10
                rowSpacing: 12
                Repeater {
                    model: audioState.pinnedAlbums
                    delegate: AlbumCard {
                        required property var modelData
                        album: modelData
                        pageState: audioState
                        cardWidth: audioState.cardWidth
                    }
                }
            }

            Grid {
                id: albumGrid
                objectName: "albumGrid"
                visible: audioState.selectedSegment !== "latest" && !audioState.noAlbums
                x: audioState.gridAlbums.length === 1 ? 10 : (body.width - width) / 2
                columns: audioState.columns
                columnSpacing: 10
                rowSpacing: 12
                Repeater {
                    model: audioState.gridAlbums
                    delegate: AlbumCard {
                        required property var modelData
                        album: modelData
                        pageState: audioState
                        cardWidth: audioState.cardWidth
                    }
                }
            }

            AudioLabel {
                objectName: "noAlbums"
                visible: audioState.selectedSegment !== "latest" && audioState.noAlbums
                width: body.width
                topPadding: 30
                horizontalAlignment: Text.AlignHCenter
                text: "No albums found"
            }

            // --- latest contents ---
            Row {
                objectName: "latestHeading"
                visible: audioState.selectedSegment === "latest" && audioState.showLatest
                x: 10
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

            Repeater {
                model: audioState.selectedSegment === "latest" && audioState.showLatest ? audioState.latestContents : []
                delegate: AbstractButton {
                    id: latestCard
                    required property var modelData
                    required property int index
                    objectName: "latestCard_" + latestCard.index
                    x: 10
                    width: body.width - 20
                    height: 84
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: latestCard.modelData.title
                    Accessible.onPressAction: audioState.openLatestContent(latestCard.modelData)
                    Keys.onReturnPressed: audioState.openLatestContent(latestCard.modelData)
                    Keys.onEnterPressed: audioState.openLatestContent(latestCard.modelData)
                    onClicked: audioState.openLatestContent(latestCard.modelData)
                    background: Rectangle {
                        radius: 10
                        color: latestCard.hovered ? ThemeProvider.palette.hoverCard : ThemeProvider.palette.background
                        border.width: latestCard.visualFocus ? 2 : 1
                        border.color: latestCard.visualFocus ? ThemeProvider.palette.accent : ThemeProvider.palette.border
                    }
                    contentItem: Item {
                        Image {
                            id: latestArt
                            x: 10
                            anchors.verticalCenter: parent.verticalCenter
                            width: 64
                            height: 64
                            source: latestCard.modelData.thumbnail
                            fillMode: Image.PreserveAspectCrop
                            sourceSize.width: 128
                            asynchronous: true
                        }
                        MusicNoteBox {
                            anchors.fill: latestArt
                            noteSize: 24
                            visible: latestArt.status !== Image.Ready
                        }
                        Column {
                            anchors.left: latestArt.right
                            anchors.leftMargin: 12
                            anchors.right: chevron.left
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            AudioLabel {
                                width: parent.width
                                text: latestCard.modelData.title
                                styleWeight: 600
                                maxLines: 2
                            }
                            AudioLabel {
                                width: parent.width
                                text: latestCard.modelData.albumTitle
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
                                    text: audioState.timeAgo(latestCard.modelData)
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
            }

            AudioLabel {
                objectName: "noContents"
                visible: audioState.selectedSegment === "latest" && !audioState.showLatest
                width: body.width
                topPadding: 30
                horizontalAlignment: Text.AlignHCenter
                text: "No contents found"
            }
        }
    }
}
