import QtQuick
import QtQuick.Shapes
import Velisto.Shell

// A network picture drawn in a circle: the corners outside the circle are
// painted in the colour behind it. A picture that fails shows a letter.
Item {
    id: root

    property url source
    property color cornerColor: ThemeProvider.palette.background
    property string fallbackText: ""
    readonly property bool failed: picture.status === Image.Error || String(root.source) === ""

    implicitWidth: 35
    implicitHeight: 35

    Image {
        id: picture
        anchors.fill: parent
        source: root.source
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: root.width * 2
        sourceSize.height: root.height * 2
        asynchronous: true
        visible: !root.failed
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        visible: root.failed
        color: ThemeProvider.palette.placeholder
        Text {
            anchors.centerIn: parent
            text: root.fallbackText.length > 0 ? root.fallbackText.charAt(0).toUpperCase() : ""
            color: ThemeProvider.palette.text
            font.pixelSize: parent.height * 0.5
            font.bold: true
        }
    }

    Shape {
        anchors.fill: parent
        visible: !root.failed
        antialiasing: true
        ShapePath {
            fillColor: root.cornerColor
            strokeColor: "transparent"
            fillRule: ShapePath.OddEvenFill
            startX: 0; startY: 0
            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: 0 }
            PathMove { x: root.width / 2; y: 0 }
            PathArc { x: root.width / 2; y: root.height; radiusX: root.width / 2; radiusY: root.height / 2 }
            PathArc { x: root.width / 2; y: 0; radiusX: root.width / 2; radiusY: root.height / 2 }
        }
    }
}
