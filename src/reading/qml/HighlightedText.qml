import QtQuick
import Velisto.Shell
import Velisto.Reading

// A text with each occurrence of the query marked.
Text {
    id: root

    property string sourceText: ""
    property string query: ""
    property string styleKey: "p"
    property var styleColor: undefined
    property color highlightColor: "#ffff00"
    property bool ignoreCase: true
    property int maxLines: 2
    // The marked text made ahead (in C++); empty: made here from the query.
    property string richText: ""
    readonly property bool highlighting: richText !== "" || SharedViews.hasHighlight(sourceText, query)
    readonly property var resolved: {
        void ThemeProvider.appZoomRatio;
        return ThemeProvider.textStyle(styleKey, styleColor, "", NaN, 0, 0);
    }

    textFormat: highlighting ? Text.RichText : Text.PlainText
    // Rich text keeps to no line limit and draws no ellipsis: the marked
    // text comes cut to its lines.
    text: richText !== "" ? richText
          : !highlighting ? sourceText
          : maxLines > 0 ? CardTexts.fittedHighlight(sourceText, query, ignoreCase, highlightColor, font, width, maxLines)
          : SharedViews.highlightedRichText(sourceText, query, ignoreCase, highlightColor)
    color: resolved.color
    font.family: resolved.family
    font.pixelSize: resolved.pixelSize
    font.weight: resolved.weight
    wrapMode: Text.Wrap
    maximumLineCount: highlighting && maxLines > 0 ? maxLines : 2147483647
    elide: highlighting && maxLines > 0 ? Text.ElideRight : Text.ElideNone
}
