import QtQuick
import Velisto.Shell

// A push-pin turned by 45 degrees: filled in the accent colour when pinned,
// else only its outline in the text colour (the icon font has no outlined pin).
Text {
    id: glyph

    property bool pinned: false
    property real glyphSize: 20

    text: "push_pin"
    rotation: 45
    font.family: StaticWidget.iconFamily
    font.pixelSize: glyph.glyphSize * ThemeProvider.iconScale
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    color: glyph.pinned ? ThemeProvider.palette.accent : "transparent"
    style: glyph.pinned ? Text.Normal : Text.Outline
    styleColor: ThemeProvider.palette.text
}
