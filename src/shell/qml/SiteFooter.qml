import QtQuick
import Velisto.Shell

// The current site's title (opens the site in the browser) and description.
Item {
    id: root
    objectName: "siteFooter"

    property real marginTop: 10
    property real marginBottom: 30
    readonly property siteData site: SettingsProvider.siteData
    readonly property string host: site.frontend.host

    implicitHeight: column.implicitHeight + marginTop + marginBottom

    Column {
        id: column
        x: 20
        y: root.marginTop
        width: root.width - 40
        spacing: 0

        Item {
            id: titleLink
            objectName: "siteFooterLink"
            width: parent.width
            height: titleText.implicitHeight
            activeFocusOnTab: true
            Accessible.role: Accessible.Link
            Accessible.name: root.site.title
            Accessible.focusable: true
            Accessible.onPressAction: StaticWidget.openSiteHome(root.host)
            Keys.onReturnPressed: StaticWidget.openSiteHome(root.host)
            Keys.onEnterPressed: StaticWidget.openSiteHome(root.host)
            Rectangle {
                x: -4
                y: -2
                width: Math.min(titleText.implicitWidth, parent.width) + 8
                height: parent.height + 4
                visible: titleLink.activeFocus
                color: "transparent"
                radius: 4
                border.width: 2
                border.color: ThemeProvider.palette.accent
            }
            VText {
                id: titleText
                objectName: "siteFooterTitle"
                width: parent.width
                text: root.site.title
                styleKey: "p"
                color: ThemeProvider.palette.accent
                fontWeight: Font.Bold
                useSelectableText: true
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                acceptedButtons: Qt.LeftButton
                onClicked: StaticWidget.openSiteHome(root.host)
            }
        }
        TextWidget {
            objectName: "siteFooterDesc"
            width: parent.width
            text: root.site.frontend.desc
            styleKey: "p2"
        }
    }
}
