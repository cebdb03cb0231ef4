import QtQuick
import Velisto.Shell

// VText's selectable form. A wrapping TextEdit's implicit width follows its
// width; the unwrapped width comes from a hidden Text. At least one line and
// at most maxLines are shown: the rest is cut off.
TextEdit {
    id: selectable
    property int maxLines: 0
    // 0 keeps the document's own line height.
    property real documentLineHeight: 0
    readonly property real naturalWidth: measure.implicitWidth
    readonly property int shownLines: maxLines > 0 ? Math.max(1, Math.min(lineCount, maxLines))
                                                   : Math.max(1, lineCount)
    readonly property real lineStep: lineCount > 0 ? contentHeight / lineCount : contentHeight
    readonly property real cappedHeight: topPadding + lineStep * shownLines + bottomPadding

    // The document is rebuilt with every new text.
    function applyLineHeight() {
        StaticWidget.applyLineHeight(selectable.textDocument, selectable.documentLineHeight)
    }
    onTextChanged: applyLineHeight()
    onDocumentLineHeightChanged: applyLineHeight()
    Component.onCompleted: applyLineHeight()

    Text {
        id: measure
        visible: false
        text: selectable.text
        font: selectable.font
        leftPadding: selectable.leftPadding
        rightPadding: selectable.rightPadding
    }
}
