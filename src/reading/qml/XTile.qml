import QtQuick
import QtQuick.Layouts
import Velisto.Shell

// The plain list row: leading, title, subtitle and trailing views.
Item {
    id: root

    property Component leading: null
    property Component title: null
    property Component subtitle: null
    property Component trailing: null
    property string titleText: ""
    property string subtitleText: ""
    property var tapCallback: null
    property real borderRadius: 5
    property int visualDensity: 0
    property real contentPaddingLeft: 16
    property real contentPaddingRight: 16
    property real contentPaddingTop: 0
    property real contentPaddingBottom: 0
    readonly property bool tappable: typeof tapCallback === "function"
    readonly property bool hasSubtitle: subtitle !== null || subtitleText !== ""

    implicitWidth: row.implicitWidth + contentPaddingLeft + contentPaddingRight
    implicitHeight: Math.max((hasSubtitle ? 64 : 48) + 4 * visualDensity,
                             row.implicitHeight + contentPaddingTop + contentPaddingBottom + 8)

    Rectangle {
        anchors.fill: parent
        radius: root.borderRadius
        color: ThemeProvider.palette.hoverCard
        visible: root.tappable && (mouse.containsMouse || mouse.pressed)
    }

    MouseArea {
        id: mouse
        objectName: "tileArea"
        anchors.fill: parent
        enabled: root.tappable
        hoverEnabled: true
        cursorShape: root.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: {
            const callback = root.tapCallback
            if (typeof callback === "function") callback()
        }
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: root.contentPaddingLeft
        anchors.rightMargin: root.contentPaddingRight
        anchors.topMargin: root.contentPaddingTop
        anchors.bottomMargin: root.contentPaddingBottom
        spacing: 16

        Loader {
            sourceComponent: root.leading
            active: root.leading !== null
            visible: active
            Layout.fillHeight: true
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Loader {
                Layout.fillWidth: true
                active: root.title !== null
                visible: active
                sourceComponent: root.title
            }
            VText {
                Layout.fillWidth: true
                visible: root.title === null
                text: root.titleText
                styleKey: "p"
            }
            Loader {
                Layout.fillWidth: true
                active: root.subtitle !== null
                visible: active
                sourceComponent: root.subtitle
            }
            VText {
                Layout.fillWidth: true
                visible: root.subtitle === null && root.subtitleText !== ""
                text: root.subtitleText
                styleKey: "p3"
            }
        }
        Loader {
            sourceComponent: root.trailing
            active: root.trailing !== null
            visible: active
        }
    }
}
