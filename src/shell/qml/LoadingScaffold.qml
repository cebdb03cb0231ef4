import QtQuick
import QtQuick.Controls
import Velisto.Shell

// Every page's frame: the splash until the theme and the site state are
// loaded, then the app bar, the body (or a busy indicator), an optional
// drawer and bottom bar on the palette's background.
Page {
    id: scaffold
    objectName: "loadingScaffold"

    property bool isLoading: false
    property Component actions: null
    property Component body: null
    property Component drawer: null
    property Component bottomNavigationBar: null
    property Component customAppBar: null
    property bool useAppBar: true
    // The title takes the keyboard focus (a page whose title tap does something).
    property bool titleFocusable: false
    // What a screen reader calls the page (a panel): its title unless set.
    property string accessibleTitle: title
    // A page that must not close says so; every way back then toasts the message.
    property bool canLeave: true
    property string leaveRefusedMessage: ""
    // The arrows, Page Up/Down, Home and End scroll the body wherever the
    // focus is on the page (a control that takes one of them keeps it).
    property bool keyScrolling: false
    // Every page above the first route carries the Back control.
    readonly property bool isPushedPage: scaffold.StackView.index > 0
    signal titleTapped()
    // Sent by BackNavigation just before the page is popped.
    signal leaving()

    readonly property bool showsSplash: frameState.showSplash

    font.family: frameState.bodyFontFamily
    readonly property Item appBarItem: appBarLoader.item as Item
    readonly property Item bodyItem: bodyLoader.item as Item

    LoadingScaffoldState {
        id: frameState
        isLoading: scaffold.isLoading
        useAppBar: scaffold.useAppBar
        hasCustomAppBar: scaffold.customAppBar !== null
    }

    Keys.onPressed: function(event) {
        if (scaffold.keyScrolling && KeyScroll.scroll(scaffold.bodyItem, event.key, event.modifiers))
            event.accepted = true
    }

    background: Rectangle {
        color: frameState.showSplash ? "transparent" : ThemeProvider.palette.background
    }

    header: Loader {
        id: appBarLoader
        objectName: "scaffoldAppBar"
        active: frameState.appBarKind !== "none"
        sourceComponent: frameState.appBarKind === "custom" ? scaffold.customAppBar : defaultBar
    }

    // Tab goes from the app bar through the body to the bottom bar, in
    // the order they show.
    Component.onCompleted: frameState.orderForTab(appBarLoader, scaffold.contentItem, bottomBarLoader)

    footer: Loader {
        id: bottomBarLoader
        objectName: "scaffoldBottomBar"
        active: !frameState.showSplash && scaffold.bottomNavigationBar !== null
        sourceComponent: scaffold.bottomNavigationBar
    }

    Component {
        id: defaultBar
        AppBarView {
            barData: Util.defaultAppBar(ThemeProvider.palette, scaffold.title)
            actions: scaffold.actions
            showBack: scaffold.isPushedPage
            titleFocusable: scaffold.titleFocusable
            onTitleTapped: scaffold.titleTapped()
        }
    }

    Loader {
        objectName: "scaffoldDrawer"
        active: !frameState.showSplash && scaffold.drawer !== null
        sourceComponent: scaffold.drawer
    }

    // The body under the default text style.
    Item {
        anchors.fill: parent
        visible: !frameState.showSplash

        Loader {
            id: bodyLoader
            objectName: "scaffoldBody"
            anchors.fill: parent
            active: !frameState.showSplash && !frameState.showBusy
            sourceComponent: scaffold.body
        }

        BusyIndicator {
            objectName: "scaffoldBusy"
            anchors.centerIn: parent
            visible: frameState.showBusy
            running: visible
        }
    }

    // White at 10 % over a dark base, so the white address reads on any palette.
    Rectangle {
        id: splash
        objectName: "scaffoldSplash"
        anchors.fill: parent
        visible: frameState.showSplash
        color: "#FF121417"

        Rectangle {
            anchors.fill: parent
            color: frameState.splashBackground
        }

        Column {
            anchors.centerIn: parent
            spacing: 20

            Image {
                objectName: "splashLogo"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 100
                height: 100
                sourceSize.width: 200
                sourceSize.height: 200
                source: frameState.logoUrl
                fillMode: Image.PreserveAspectFit
            }
            Text {
                objectName: "splashAddress"
                anchors.horizontalCenter: parent.horizontalCenter
                text: frameState.splashAddress
                color: "white"
                font.family: "Atma"
                font.pixelSize: 25
                font.letterSpacing: 3
            }
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: splash.visible
            }
        }
    }
}
