import QtQuick
import QtQuick.Controls
import Velisto.Shell

// The post's ID with a link icon; a tap copies the post's share text.
AbstractButton {
    id: root

    property string site
    property int postId

    text: String(root.postId)
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 4
    rightPadding: 4
    topPadding: 2
    bottomPadding: 2
    Accessible.name: root.text
    Accessible.onPressAction: StaticWidget.requestCopyShortLink(root.site, root.postId)
    onClicked: StaticWidget.requestCopyShortLink(root.site, root.postId)

    background: Rectangle {
        radius: 10
        color: root.hovered ? ThemeProvider.palette.hoverCard : "transparent"
        border.width: root.visualFocus ? 1 : 0
        border.color: ThemeProvider.palette.accent
    }
    contentItem: IconLabelWrap {
        // Its selectable label would take the taps meant for the button.
        enabled: false
        icon: "link"
        iconRotateAngle: StaticWidget.shortLinkIconAngleRadians
        textStr: root.text
    }
}
