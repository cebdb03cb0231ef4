import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velisto.Shell
import Velisto.Reading

// The home screen "/": the Audio, Blog and Bookmark tabs, the tab bar at the
// top or the bottom, the app bar's actions and the drawer.
LoadingScaffold {
    id: page
    objectName: "myHomePage"

    readonly property MyHomePageState homeState: homeState
    readonly property bool atBottom: homeState.tabBarAtBottom

    // The page is named after its shown tab on the accessibility bus.
    Accessible.name: homeState.title
    // Only the Blog tab shows the busy state, so the other tabs keep theirs.
    isLoading: false
    // The frame's bar and footer slots stay filled: an emptied slot keeps
    // the height of what it held, so the top layout would start lower and
    // end cut off after the bar moved back up.
    customAppBar: atBottom ? bottomAppBar : noBar
    bottomNavigationBar: atBottom ? bottomTabBar : noBar
    drawer: drawerComponent
    body: bodyComponent

    MyHomePageState {
        id: homeState
        titleController: titleController
        onPlaylistDialogRequested: playlistDialog.open()
        Component.onCompleted: start()
    }

    CustomAppBarController {
        id: titleController
    }

    Component.onDestruction: titleController.dispose()

    // The keys scroll the shown tab's list, as in the reader.
    Keys.onPressed: (event) => { event.accepted = KeyScroll.scroll(page.bodyItem, event.key, event.modifiers) }
    Component.onCompleted: ScrollKeys.focusPage(page)
    StackView.onActivated: ScrollKeys.focusPage(page)
    StackView.onDeactivated: homeState.covered()

    // An arrow on a tab selects the neighbour and takes the focus there.
    function arrowTab(tabs: Repeater, from: int, step: int) {
        const next = homeState.tabByArrow(from, step)
        if (next < 0)
            return
        homeState.onTabChange(next)
        const target = tabs.itemAt(next)
        if (target)
            target.forceActiveFocus(Qt.TabFocusReason)
    }

    Component {
        id: noBar
        Item {
            objectName: "noBar"
        }
    }

    // The drawer lives in the frame's drawer slot.
    function drawerView() {
        for (let i = 0; i < page.contentChildren.length; ++i) {
            const c = page.contentChildren[i]
            if (c.objectName === "scaffoldDrawer") return c.item
        }
        return null
    }
    function openDrawer() {
        const d = page.drawerView()
        if (d) d.open()
    }

    Component {
        id: drawerComponent
        AppDrawer {
            activePostType: "post"
            onHome: homeState.goHome()
        }
    }

    // The actions: sync, add folder (Bookmark tab), the menu.
    Component {
        id: actionsComponent
        Row {
            IconToolButton {
                objectName: "syncButton"
                iconName: "sync"
                tip: "Sync"
                onClicked: homeState.sync()
            }
            IconToolButton {
                objectName: "addFolderButton"
                visible: homeState.showAddFolder
                iconName: "add"
                tip: "Add folder"
                onClicked: folderDialog.open()
            }
            IconToolButton {
                id: menuButton
                objectName: "homeMenuButton"
                iconName: "more_vert"
                tip: "Menu"
                onClicked: {
                    homeMenu.items = homeState.menuItems()
                    homeMenu.popup(menuButton, 0, menuButton.height)
                }
            }
        }
    }

    // Kept inside the window by AppMenu; its entries are named and pressed
    // like clicks by screen readers.
    AppMenu {
        id: homeMenu
        objectName: "homeMenu"
        property var items: []
        padding: 8
        background: Rectangle {
            implicitWidth: 220
            color: ThemeProvider.palette.hoverCard
            radius: 10
        }
        Instantiator {
            model: homeMenu.items
            onObjectAdded: (index, object) => homeMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => homeMenu.removeItem(object)
            delegate: AppMenuItem {
                id: entry
                required property var modelData
                objectName: "homeMenu_" + entry.modelData.value
                text: entry.modelData.label
                iconName: entry.modelData.icon
                onTriggered: homeState.selectMenu(entry.modelData.value)
                contentItem: Row {
                    spacing: 5
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.iconName
                        font.family: StaticWidget.iconFamily
                        Accessible.ignored: true
                        font.pixelSize: 20 * ThemeProvider.iconScale
                        color: ThemeProvider.palette.text
                    }
                    VText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.text
                        styleKey: "p"
                    }
                }
            }
        }
    }

    // The bar of the bottom layout; its title follows the controller.
    Component {
        id: bottomAppBar
        Item {
            implicitHeight: bar.implicitHeight
            // First in the Tab order, drawn over the bar.
            IconToolButton {
                objectName: "drawerButton"
                z: 1
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                iconName: "menu"
                tip: "Open navigation menu"
                onClicked: page.openDrawer()
            }
            CustomAppBar {
                id: bar
                objectName: "homeAppBar"
                anchors.fill: parent
                controller: titleController
                title: homeState.title
                actions: actionsComponent
                titleFocusable: true
                onTitleTapped: homeState.tapTitle()
            }
        }
    }

    Component {
        id: bottomTabBar
        Rectangle {
            objectName: "bottomTabBar"
            // 54 high, taller when the zoomed labels need it.
            implicitHeight: Math.max(54, 4 + tabProbe.implicitHeight)
            color: ThemeProvider.palette.background
            TabKey {
                id: tabProbe
                objectName: "tabProbe"
                visible: false
                enabled: false
                Accessible.ignored: true
                bottomStyle: true
                tabKey: homeState.tabs[0]
            }
            // The bar's shadow in the border colour, blurred by 1: a faint
            // rim above it (its own divider is the background colour).
            Rectangle {
                objectName: "bottomTabBarShadow"
                y: -1
                width: parent.width
                height: 1
                color: Qt.rgba(ThemeProvider.palette.border.r, ThemeProvider.palette.border.g,
                               ThemeProvider.palette.border.b, ThemeProvider.palette.border.a / 2)
            }
            Rectangle {
                width: parent.width
                height: 1
                color: ThemeProvider.palette.border
                opacity: 0.5
            }
            Row {
                y: 4
                width: parent.width
                height: parent.height - 4
                Accessible.role: Accessible.PageTabList
                Accessible.name: "Tabs"
                Repeater {
                    id: bottomTabs
                    model: homeState.tabs
                    delegate: TabKey {
                        required property var modelData
                        required property int index
                        width: parent.width / 3
                        height: parent.height
                        bottomStyle: true
                        tabKey: modelData
                        selected: homeState.tabIndex === index
                        onClicked: homeState.onTabChange(index)
                        onArrowed: step => page.arrowTab(bottomTabs, index, step)
                    }
                }
            }
        }
    }

    Component {
        id: bodyComponent
        ColumnLayout {
            spacing: 0

            // The top layout: the pinned bar and the tab bar over the tabs.
            AppBarView {
                id: topBar
                objectName: "homeTopBar"
                visible: !page.atBottom
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                barData: homeState.topBar
                actions: actionsComponent
                titleFocusable: true
                onTitleTapped: homeState.tapTitle()
                IconToolButton {
                    objectName: "drawerButton"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "menu"
                    tip: "Open navigation menu"
                    onClicked: page.openDrawer()
                }
            }
            Rectangle {
                objectName: "topTabBar"
                visible: !page.atBottom
                Layout.fillWidth: true
                Layout.preferredHeight: 64
                color: ThemeProvider.palette.background
                Row {
                    anchors.fill: parent
                    Accessible.role: Accessible.PageTabList
                    Accessible.name: "Tabs"
                    Repeater {
                        id: topTabs
                        model: homeState.tabs
                        delegate: TabKey {
                            required property var modelData
                            required property int index
                            width: parent.width / 3
                            height: parent.height
                            tabKey: modelData
                            selected: homeState.tabIndex === index
                            onClicked: homeState.onTabChange(index)
                            onArrowed: step => page.arrowTab(topTabs, index, step)
                        }
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 0.5
                    antialiasing: true
                    color: ThemeProvider.palette.border
                }
            }

            StackLayout {
                id: tabs
                objectName: "homeTabs"
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: homeState.tabIndex

                Loader {
                    objectName: "audioTab"
                    source: homeState.audioTabUrl()
                    sourceComponent: String(homeState.audioTabUrl()) === "" ? audioMissing : undefined
                }

                Item {
                    objectName: "blogTab"
                    BusyIndicator {
                        objectName: "blogLoading"
                        anchors.centerIn: parent
                        visible: !homeState.hasArchive || homeState.showBusy
                        running: visible
                        z: 2
                    }
                    ComponentArchive {
                        id: archiveView
                        objectName: "homeArchive"
                        anchors.fill: parent
                        visible: homeState.hasArchive
                        opacity: homeState.showBusy ? 0.4 : 1
                        archive: homeState.archive
                        isHomePage: true
                        scrollTopRequests: homeState.scrollTopRequests
                        onPageChange: (page) => homeState.choosePage(page)
                        onReadChanged: homeState.onReadChanged()
                    }
                }

                Loader {
                    objectName: "bookmarkTab"
                    source: homeState.bookmarkTabUrl()
                    sourceComponent: String(homeState.bookmarkTabUrl()) === "" ? bookmarkMissing : undefined
                    onLoaded: if (item && item.hasOwnProperty("embedded")) item.embedded = true
                }
            }
        }
    }

    // The newly selected tab, said once (Return on a tab is silent otherwise).
    SpokenNoteItem {
        anchors.fill: parent
        text: homeState.tabNote.text
        showing: homeState.tabNote.showing
    }

    Component {
        id: audioMissing
        HostedViewMissing { what: "The audio library comes here." }
    }
    Component {
        id: bookmarkMissing
        HostedViewMissing { what: "The bookmark folders come here." }
    }

    // The folder editor in create mode, on a transparent background.
    AppPopup {
        id: folderDialog
        objectName: "folderDialog"
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        anchors.centerIn: parent
        // The editor knows its width (the same from every opener).
        preferredWidth: contentItem.implicitWidth > 0 ? contentItem.implicitWidth : 400
        padding: 0
        background: Item {}
        contentItem: Loader {
            active: folderDialog.visible
            source: homeState.createFolderUrl()
            sourceComponent: String(homeState.createFolderUrl()) === "" ? folderMissing : undefined
            onLoaded: if (item.hasOwnProperty("isDialog")) item.isDialog = true
        }
        Connections {
            target: (folderDialog.contentItem as Loader)?.item ?? null
            ignoreUnknownSignals: true
            function onFinished() { folderDialog.close() }
        }
    }
    Component {
        id: folderMissing
        Rectangle {
            implicitHeight: 120
            color: ThemeProvider.palette.background
            radius: 10
            HostedViewMissing { anchors.fill: parent; what: "The folder editor comes here." }
        }
    }

    // The playlist import dialog, on the palette's background.
    AppPopup {
        id: playlistDialog
        objectName: "playlistDialog"
        padding: 0
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        anchors.centerIn: parent
        preferredWidth: parent ? Math.min(parent.width - 40, 500) : 400
        Material.elevation: 20
        background: Rectangle {
            color: ThemeProvider.palette.background
            radius: 4
        }
        contentItem: Loader {
            active: playlistDialog.visible
            source: homeState.playlistDialogUrl()
            sourceComponent: String(homeState.playlistDialogUrl()) === "" ? playlistMissing : undefined
        }
        Connections {
            target: (playlistDialog.contentItem as Loader)?.item ?? null
            ignoreUnknownSignals: true
            function onFinished() { playlistDialog.close() }
        }
    }
    Component {
        id: playlistMissing
        HostedViewMissing { implicitHeight: 120; what: "The playlist import comes here." }
    }
}
