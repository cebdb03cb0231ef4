import QtQuick
import Velisto.Shell

// A text of the audio screens. Titles come from servers and playlists, so
// they are always drawn as plain text.
Text {
    id: label

    property string styleKey: "p"
    property var styleColor: undefined
    property int styleWeight: 0
    property int maxLines: 0
    readonly property var resolved: {
        void ThemeProvider.appZoomRatio;
        return ThemeProvider.textStyle(label.styleKey, label.styleColor, "", NaN, label.styleWeight, 0);
    }

    textFormat: Text.PlainText
    color: resolved.color
    font.family: resolved.family
    font.pixelSize: resolved.pixelSize
    font.weight: resolved.weight
    wrapMode: Text.Wrap
    maximumLineCount: maxLines > 0 ? maxLines : 2147483647
    elide: maxLines > 0 ? Text.ElideRight : Text.ElideNone
}
