import QtQuick
import Velisto.Shell

// The post's ID with a link icon; a tap copies the post's share text.
Rectangle {
    id: root

    property string site
    property int postId

    implicitWidth: wrap.implicitWidth + 8
    implicitHeight: wrap.implicitHeight + 4
    radius: 10
    color: area.containsMouse ? ThemeProvider.palette.hoverCard : "transparent"

    IconLabelWrap {
        id: wrap
        anchors.centerIn: parent
        icon: "link"
        iconRotateAngle: StaticWidget.shortLinkIconAngleRadians
        textStr: String(root.postId)
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: StaticWidget.requestCopyShortLink(root.site, root.postId)
    }
}
