import QtQuick
import Velisto.Shell
import Velisto.Reading

// The reader's author box (AuthorBox in a BoxContainer): "BY", the name
// that opens the author's archive, and the original link when there is one.
Item {
    id: root
    objectName: "authorBox"

    property PageSingleState pageState: null

    implicitHeight: box.height

    // The card shadow, drawn by hand so it also shows on the software renderer.
    Rectangle {
        x: box.x + ThemeProvider.palette.cardShadow.offset.x
        y: box.y + ThemeProvider.palette.cardShadow.offset.y
        width: box.width
        height: box.height
        radius: 10
        color: ThemeProvider.palette.cardShadow.color
    }

    Rectangle {
        id: box
        width: parent.width
        height: content.implicitHeight + 20
        radius: 10
        color: ThemeProvider.palette.background
        border.width: ThemeProvider.palette.isDark ? 0 : 0.5
        border.color: ThemeProvider.palette.border

        Column {
            id: content
            y: 10
            width: parent.width
            spacing: 0

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 5
                // The feather, in the text colour.
                RoundedImageItem {
                    objectName: "authorBoxFeather"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 15
                    height: 15
                    source: root.pageState ? root.pageState.featherImage : ""
                    tint: ThemeProvider.palette.text
                }
                VText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "BY"
                    styleKey: "p"
                    lineHeight: 1.25
                }
            }

            Item { width: 1; height: 10 }

            AppInk {
                objectName: "authorBoxName"
                anchors.horizontalCenter: parent.horizontalCenter
                color: "transparent"
                accessibleName: root.pageState ? root.pageState.authorBoxName : ""
                tapCallback: function() { if (root.pageState) root.pageState.openAuthor() }
                VText {
                    text: root.pageState ? root.pageState.authorBoxName : ""
                    styleKey: "h3"
                    fontWeight: 700
                    align: Text.AlignHCenter
                }
            }

            AppInk {
                objectName: "originalLink"
                visible: root.pageState !== null && root.pageState.showOriginalLink
                height: visible ? implicitHeight : 0
                anchors.horizontalCenter: parent.horizontalCenter
                color: "transparent"
                accessibleName: "Original Content Link"
                tapCallback: function() { root.pageState.openOriginalLink() }
                VText {
                    objectName: "originalLinkText"
                    text: "Original Content Link"
                    styleKey: "p2"
                }
            }
        }
    }
}
