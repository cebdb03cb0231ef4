import QtQuick
import Velisto.Shell

// Every text of the application: the style comes from ThemeProvider.
// Unset arguments: color undefined, fontFamily "", fontSize NaN (-1 is "no
// size"), fontWeight 0, lineHeight 0, maxLines 0.
Item {
    id: root

    property string text
    property string styleKey: "p"
    property var color: undefined
    property string fontFamily: ""
    property real fontSize: NaN
    property int fontWeight: 0
    property real lineHeight: 0
    property int maxLines: 0
    property int align: Text.AlignLeft
    property bool useSelectableText: false
    // Texts from outside (titles, names) never turn into markup.
    property int textFormat: Text.PlainText
    property real padding: 0
    property real leftPadding: padding
    property real rightPadding: padding
    property real topPadding: padding
    property real bottomPadding: padding

    // Reading a property ties the binding to ThemeProvider's changed(), which
    // every palette, alpha and zoom change emits.
    readonly property var resolved: {
        void ThemeProvider.appZoomRatio;
        return ThemeProvider.textStyle(styleKey, color, fontFamily, fontSize, fontWeight, lineHeight);
    }
    readonly property Item textItem: loader.item as Item

    implicitWidth: loader.item ? loader.item.naturalWidth : 0
    implicitHeight: !loader.item ? 0 : root.useSelectableText ? loader.item.cappedHeight : loader.item.implicitHeight

    Loader {
        id: loader
        width: root.width
        sourceComponent: root.useSelectableText ? selectableText : plainText
    }

    Component {
        id: plainText
        Text {
            readonly property real naturalWidth: implicitWidth
            text: root.text
            textFormat: root.textFormat
            color: root.resolved.color
            font.family: root.resolved.family
            font.pixelSize: root.resolved.pixelSize
            font.weight: root.resolved.weight
            lineHeight: root.resolved.lineHeight
            horizontalAlignment: root.align
            wrapMode: Text.Wrap
            maximumLineCount: root.maxLines > 0 ? root.maxLines : 2147483647
            elide: root.maxLines > 0 ? Text.ElideRight : Text.ElideNone
            leftPadding: root.leftPadding
            rightPadding: root.rightPadding
            topPadding: root.topPadding
            bottomPadding: root.bottomPadding
        }
    }

    Component {
        id: selectableText
        TextEdit {
            id: edit
            // A wrapping TextEdit's implicit width follows its width; the
            // unwrapped width comes from a hidden Text.
            readonly property real naturalWidth: measure.implicitWidth
            // At least one line and at most maxLines: the rest is cut off.
            readonly property int shownLines: root.maxLines > 0 ? Math.max(1, Math.min(lineCount, root.maxLines))
                                                                : Math.max(1, lineCount)
            readonly property real lineStep: lineCount > 0 ? contentHeight / lineCount : contentHeight
            readonly property real cappedHeight: topPadding + lineStep * shownLines + bottomPadding
            text: root.text
            textFormat: root.textFormat
            color: root.resolved.color
            font.family: root.resolved.family
            font.pixelSize: root.resolved.pixelSize
            font.weight: root.resolved.weight
            horizontalAlignment: root.align
            wrapMode: TextEdit.Wrap
            readOnly: true
            selectByMouse: true
            clip: root.maxLines > 0
            height: cappedHeight
            leftPadding: root.leftPadding
            rightPadding: root.rightPadding
            topPadding: root.topPadding
            bottomPadding: root.bottomPadding

            // The document is rebuilt with every new text.
            function applyLineHeight() {
                StaticWidget.applyLineHeight(edit.textDocument, root.resolved.hasLineHeight ? root.resolved.lineHeight : 0)
            }
            onTextChanged: applyLineHeight()
            Component.onCompleted: applyLineHeight()
            Connections {
                target: root
                function onResolvedChanged() { edit.applyLineHeight() }
            }

            Text {
                id: measure
                visible: false
                text: root.text
                font: parent.font
                leftPadding: root.leftPadding
                rightPadding: root.rightPadding
            }
        }
    }
}
