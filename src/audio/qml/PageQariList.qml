import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velisto.Shell
import Velisto.Audio

// The Quran reciters: section chips, search, pinned reciters, the rest.
LoadingScaffold {
    id: page
    objectName: "pageQariList"

    readonly property PageQariListState pageState: qariState
    readonly property var gridSize: XSize.grid(page.width, false)

    title: "Quran Audio"
    isLoading: false
    // The list, once built: the keys scroll it from anywhere on the page.
    property Flickable scrollView: null
    Keys.onPressed: (event) => keyScroll.handle(event)

    KeyScroll {
        id: keyScroll
        view: page.scrollView
    }
    actions: appBarActions
    body: bodyComponent

    PageQariListState {
        id: qariState
    }

    Component {
        id: appBarActions
        ToolButton {
            objectName: "qariInfoButton"
            text: "info"
            font.family: StaticWidget.iconFamily
            font.pixelSize: 20 * ThemeProvider.iconScale
            font.capitalization: Font.MixedCase
            Material.foreground: ThemeProvider.palette.text
            Accessible.name: "About Quran Audio"
            Accessible.onPressAction: infoDialog.open()
            onClicked: infoDialog.open()
            IconFocusRing {}
        }
    }

    AppPopup {
        id: infoDialog
        objectName: "qariInfoDialog"
        anchors.centerIn: parent
        preferredWidth: Math.min(400, page.width - 40)
        background: Rectangle {
            color: ThemeProvider.palette.background
            radius: 10
        }
        contentItem: Column {
            width: infoDialog.availableWidth
            spacing: 10
            Accessible.role: Accessible.Dialog
            Accessible.name: "Quran Audio"
            AudioLabel {
                width: parent.width
                text: "Quran Audio"
                styleKey: "h1"
                Accessible.role: Accessible.Heading
                Accessible.name: "Quran Audio"
            }
            AudioLabel {
                width: parent.width
                text: "Audio files are collected from " + qariState.archiveSiteName
                Accessible.role: Accessible.StaticText
                Accessible.name: "Audio files are collected from " + qariState.archiveSiteName
            }
            AudioLabel {
                width: parent.width
                text: "Please visit their website for more information."
                Accessible.role: Accessible.StaticText
                Accessible.name: "Please visit their website for more information."
            }
            Button {
                objectName: "qariInfoClose"
                Accessible.onPressAction: clicked()
                anchors.right: parent.right
                text: "Close"
                flat: true
                onClicked: infoDialog.close()
            }
        }
    }

    component QariCard: Column {
        id: qariCard
        required property var modelData
        width: parent ? parent.width : 0
        spacing: 2

        AbstractButton {
            id: tile
            objectName: "qariCard_" + qariCard.modelData.qariId
            width: parent.width
            height: Math.max(56, tile.implicitContentHeight + 20)
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: qariCard.modelData.title + (qariCard.modelData.subtitle !== "" ? ", " + qariCard.modelData.subtitle : "")
            Accessible.onPressAction: qariState.openQari(qariCard.modelData.qariId)
            Keys.onReturnPressed: qariState.openQari(qariCard.modelData.qariId)
            Keys.onEnterPressed: qariState.openQari(qariCard.modelData.qariId)
            onClicked: qariState.openQari(qariCard.modelData.qariId)
            // A raised card (elevation 1): its shadow sets it off; the accent
            // border marks the keyboard focus.
            background: Rectangle {
                radius: 12
                color: tile.hovered ? ThemeProvider.palette.hoverCard : ThemeProvider.palette.background
                border.width: tile.visualFocus ? 2 : 0
                border.color: ThemeProvider.palette.accent
                Rectangle {
                    objectName: "qariCardShadow"
                    z: -1
                    anchors.fill: parent
                    anchors.topMargin: 0.75
                    anchors.bottomMargin: -0.75
                    radius: parent.radius
                    color: ThemeProvider.palette.shadow2
                    opacity: 0.6
                }
            }
            contentItem: RowLayout {
                spacing: 8
                Column {
                    Layout.fillWidth: true
                    Layout.leftMargin: 12
                    spacing: 5
                    Text {
                        objectName: "qariTitle"
                        width: parent.width
                        readonly property var resolved: ThemeProvider.textStyle("p", undefined, "", NaN, 0, 0)
                        textFormat: qariState.searchText !== "" ? Text.RichText : Text.PlainText
                        text: qariState.searchText !== ""
                              ? qariState.highlight(qariCard.modelData.title, qariState.searchText)
                              : qariCard.modelData.title
                        color: resolved.color
                        font.family: resolved.family
                        font.pixelSize: resolved.pixelSize
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    Text {
                        visible: qariCard.modelData.subtitle !== ""
                        width: parent.width
                        readonly property var resolved: ThemeProvider.textStyle("p2", "grey", "", NaN, 0, 0)
                        textFormat: qariState.searchText !== "" ? Text.RichText : Text.PlainText
                        text: qariState.searchText !== ""
                              ? qariState.highlight(qariCard.modelData.subtitle, qariState.searchText)
                              : qariCard.modelData.subtitle
                        color: resolved.color
                        font.family: resolved.family
                        font.pixelSize: resolved.pixelSize
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
                ToolButton {
                    objectName: "qariPin_" + qariCard.modelData.qariId
                    Layout.rightMargin: 4
                    contentItem: PinGlyph {
                        pinned: qariCard.modelData.pinned
                        glyphSize: 20
                    }
                    Accessible.name: (qariCard.modelData.pinned ? "Unpin " : "Pin ") + qariCard.modelData.title
                    Accessible.onPressAction: qariState.togglePin(qariCard.modelData.qariId)
                    Keys.onReturnPressed: qariState.togglePin(qariCard.modelData.qariId)
                    Keys.onEnterPressed: qariState.togglePin(qariCard.modelData.qariId)
                    onClicked: qariState.togglePin(qariCard.modelData.qariId)
                    IconFocusRing {}
                }
            }
        }
        RowLayout {
            width: parent.width
            visible: {
                void qariState.downloadsRevision;
                return qariState.albumProgressVisible(qariCard.modelData.albumId);
            }
            ProgressBar {
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                from: 0
                to: 100
                value: {
                    void qariState.downloadsRevision;
                    return Math.max(0, qariState.albumPercent(qariCard.modelData.albumId));
                }
                indeterminate: {
                    void qariState.downloadsRevision;
                    return qariState.albumPercent(qariCard.modelData.albumId) < 0;
                }
                Material.accent: ThemeProvider.palette.text
            }
            AudioLabel {
                text: {
                    void qariState.downloadsRevision;
                    return qariState.albumCountText(qariCard.modelData.albumId);
                }
                styleKey: "p4"
                maxLines: 1
            }
        }
    }

    Component {
        id: bodyComponent
        Flickable {
            id: scroller
            objectName: "qariScroller"
            clip: true
            contentWidth: width
            contentHeight: column.height + 40
            ScrollBar.vertical: ScrollBar {}
            Component.onCompleted: page.scrollView = scroller

            Column {
                id: column
                y: 20
                width: page.gridSize.width
                x: (scroller.width - width) / 2
                spacing: 0

                Flow {
                    id: chips
                    objectName: "sectionChips"
                    x: 10
                    width: parent.width - 20
                    spacing: 5
                    // Flow packs its rows to the left: shift each row by half its free width.
                    onPositioningComplete: {
                        const rows = {};
                        const items = chips.children;
                        for (let i = 0; i < items.length; ++i) {
                            const child = items[i];
                            if (!child.visible || child.rowShift === undefined) continue;
                            rows[child.y] = Math.max(rows[child.y] || 0, child.x + child.width);
                        }
                        for (let i = 0; i < items.length; ++i) {
                            const child = items[i];
                            if (child.rowShift === undefined) continue;
                            child.rowShift = Math.max(0, (chips.width - (rows[child.y] || chips.width)) / 2);
                        }
                    }
                    Repeater {
                        model: qariState.sections
                        delegate: AbstractButton {
                            id: chip
                            required property var modelData
                            property real rowShift: 0
                            objectName: "section_" + chip.modelData.id
                            transform: Translate { x: chip.rowShift }
                            height: 34
                            padding: 10
                            activeFocusOnTab: true
                            // Checked as the bus reads it, one of the group: a tap
                            // on the chosen one leaves it chosen.
                            checkable: true
                            autoExclusive: true
                            checked: chip.modelData.selected
                            // A button, so that pressing is its first (default) action.
                            Accessible.role: Accessible.Button
                            Accessible.name: chip.modelData.name
                            Accessible.onPressAction: qariState.selectSection(chip.modelData.id)
                            Accessible.onToggleAction: qariState.selectSection(chip.modelData.id)
                            Keys.onReturnPressed: qariState.selectSection(chip.modelData.id)
                            Keys.onEnterPressed: qariState.selectSection(chip.modelData.id)
                            onClicked: qariState.selectSection(chip.modelData.id)
                            background: Rectangle {
                                radius: 10
                                color: chip.modelData.selected ? ThemeProvider.palette.accent : ThemeProvider.palette.background
                                border.width: chip.visualFocus ? 2 : 1
                                border.color: chip.visualFocus ? ThemeProvider.palette.text : ThemeProvider.palette.border
                            }
                            contentItem: AudioLabel {
                                text: chip.modelData.name
                                styleKey: "p2"
                                styleColor: chip.modelData.selected ? ThemeProvider.palette.onAccent : ThemeProvider.palette.text
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                maxLines: 1
                            }
                        }
                    }
                }

                Item { width: 1; height: 10 }

                Rectangle {
                    x: 20
                    objectName: "qariSearchBox"
                    width: parent.width - 40
                    // The box grows with the text (zoom, tall fonts), never cuts it.
                    height: Math.max(45, qariSearch.contentHeight + qariSearch.topPadding + qariSearch.bottomPadding)
                    radius: 10
                    color: ThemeProvider.palette.hoverCard
                    border.width: qariSearch.activeFocus ? 2 : 1
                    border.color: qariSearch.activeFocus ? ThemeProvider.palette.accent : ThemeProvider.palette.border
                    TextField {
                        id: qariSearch
                        objectName: "qariSearch"
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.right: qariClear.left
                        anchors.top: parent.top
                        anchors.bottom: parent.bottom
                        // Even room above and below the line: Bengali head strokes
                        // and Latin capitals reach above the font's ascent.
                        topPadding: 10
                        bottomPadding: 10
                        verticalAlignment: TextInput.AlignVCenter
                        placeholderText: "Search"
                        color: ThemeProvider.palette.text
                        placeholderTextColor: "grey"
                        background: Item {}
                        Accessible.name: "Search"
                        onTextEdited: qariState.searchChanged(text)
                        onAccepted: qariState.searchSubmitted(text)
                    }
                    ToolButton {
                        id: qariClear
                        objectName: "qariClear"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: qariSearch.text !== ""
                        width: visible ? 40 * ThemeProvider.iconScale : 8
                        padding: 0
                        text: "close"
                        font.family: StaticWidget.iconFamily
                        font.pixelSize: 20 * ThemeProvider.iconScale
                        font.capitalization: Font.MixedCase
                        Material.foreground: ThemeProvider.palette.text
                        Accessible.name: "Clear search"
                        Accessible.onPressAction: { qariSearch.clear(); qariState.clearSearch() }
                        onClicked: { qariSearch.clear(); qariState.clearSearch() }
                        IconFocusRing {}
                    }
                }

                Item { width: 1; height: 10 }

                Column {
                    objectName: "pinnedQaris"
                    x: 20
                    width: parent.width - 40
                    spacing: 8
                    Repeater {
                        model: qariState.pinnedCards
                        delegate: QariCard {}
                    }
                }

                Item { width: 1; height: qariState.pinnedCards.length > 0 ? 16 : 0 }

                Column {
                    objectName: "mainQaris"
                    x: 20
                    width: parent.width - 40
                    spacing: 8
                    Repeater {
                        model: qariState.mainCards
                        delegate: QariCard {}
                    }
                }

                AudioLabel {
                    objectName: "noResults"
                    visible: qariState.noResults
                    width: parent.width
                    topPadding: 10
                    horizontalAlignment: Text.AlignHCenter
                    text: "No results found"
                }
            }
        }
    }
}
