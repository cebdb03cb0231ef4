import QtQuick
import QtQuick.Controls
import Velisto.Shell

// The home page's side drawer: the site's logo, title and description, the
// version, Search and Settings, the site's menu and the fixed entries.
Item {
    id: root
    objectName: "appDrawer"

    property string activePostType: "post"
    // What the home entry ("/") does; the home page switches to its Blog tab.
    signal home()

    readonly property alias drawerState: drawerState
    readonly property alias drawer: drawer
    readonly property bool opened: drawer.opened
    function open() { drawer.open() }
    function close() { drawer.close() }

    AppDrawerState {
        id: drawerState
        activePostType: root.activePostType
        onCloseRequested: drawer.close()
        onHomeRequested: root.home()
    }

    Drawer {
        id: drawer
        objectName: "appDrawerPopup"
        parent: Overlay.overlay
        width: Math.min(304, (parent ? parent.width : 304) * 0.85)
        height: parent ? parent.height : 0
        edge: Qt.LeftEdge
        padding: 0
        focus: true
        property Item returnFocusItem: null
        // A screen reader meets it as what it is, not as its first text.
        property string dialogTitle: "Navigation menu"
        Overlay.modal: Rectangle { color: StaticWidget.modalDimColor(ThemeProvider.palette.isDark) }
        onAboutToShow: {
            drawer.returnFocusItem = BackNavigation.activeFocusItemOf(root)
            // Opened again, it starts at its top, the logo in full.
            drawerList.contentY = drawerList.originY
        }
        onOpened: BackNavigation.focusFirstIn(drawer.contentItem)
        onClosed: BackNavigation.returnFocus(drawer.returnFocusItem)
        background: Rectangle { color: ThemeProvider.palette.background }

        Flickable {
            id: drawerList
            objectName: "appDrawerList"
            anchors.fill: parent
            contentHeight: list.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: list
                width: parent.width

                Rectangle {
                    objectName: "appDrawerHeader"
                    width: parent.width
                    height: header.implicitHeight + 40
                    color: ThemeProvider.palette.hoverCard

                    Column {
                        id: header
                        x: 20
                        y: 20
                        width: parent.width - 40

                        Image {
                            id: logo
                            objectName: "appDrawerLogo"
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 50
                            height: 50
                            sourceSize.width: 100
                            sourceSize.height: 100
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                            // The site's logo, the round logo once it failed to load.
                            property string failedSource
                            readonly property string wanted: String(drawerState.logoUrl)
                            source: failedSource === wanted ? drawerState.fallbackLogoUrl : drawerState.logoUrl
                            onStatusChanged: if (status === Image.Error && String(source) === wanted) failedSource = wanted
                            opacity: status === Image.Ready ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: 300 } }
                        }
                        SiteFooter {
                            width: parent.width
                            marginTop: 0
                            marginBottom: 5
                        }
                        VText {
                            objectName: "appDrawerVersion"
                            width: parent.width
                            text: drawerState.versionText
                            styleKey: "p2"
                            align: Text.AlignHCenter
                            color: drawerState.versionColor(ThemeProvider.palette.text)
                        }
                    }
                }

                Repeater {
                    model: drawerState.rows
                    delegate: Loader {
                        required property drawerRow modelData
                        required property int index
                        width: list.width
                        sourceComponent: modelData.isDivider ? dividerLine : entryTile
                        onLoaded: {
                            item.row = modelData
                            item.rowIndex = index
                        }
                    }
                }
            }
        }
    }

    Component {
        id: dividerLine
        Item {
            id: dividerItem
            property drawerRow row
            property int rowIndex
            implicitHeight: line.height
            Divider {
                id: line
                objectName: "appDrawerDivider"
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width - (dividerItem.row.centred ? 32 : 0)
            }
        }
    }

    Component {
        id: entryTile
        AppDrawerTile {
            property drawerRow row
            property int rowIndex
            objectName: "appDrawerEntry_" + row.kind + "_" + row.index
            text: row.text
            icon: row.icon
            isCurrent: row.isCurrent
            onTapped: drawerState.activate(rowIndex)
        }
    }
}
