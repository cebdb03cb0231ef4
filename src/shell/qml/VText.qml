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
    // What a screen reader says instead of the text (a value with its label).
    property string accessibleName: ""
    // A heading, say, where the text is one.
    property int accessibleRole: Accessible.StaticText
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
    readonly property VTextPlain plainItem: loader.item as VTextPlain
    readonly property VTextSelectable selectableItem: loader.item as VTextSelectable

    implicitWidth: plainItem ? plainItem.naturalWidth : selectableItem ? selectableItem.naturalWidth : 0
    implicitHeight: plainItem ? plainItem.implicitHeight : selectableItem ? selectableItem.cappedHeight : 0

    Loader {
        id: loader
        width: root.width
        sourceComponent: root.useSelectableText ? selectableText : plainText
    }

    Component {
        id: plainText
        VTextPlain {
            text: root.text
            Accessible.role: root.accessibleRole
            Accessible.name: root.accessibleName !== "" ? root.accessibleName : root.text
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
        VTextSelectable {
            id: edit
            maxLines: root.maxLines
            documentLineHeight: root.resolved.hasLineHeight ? root.resolved.lineHeight : 0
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
            height: edit.cappedHeight
            leftPadding: root.leftPadding
            rightPadding: root.rightPadding
            topPadding: root.topPadding
            bottomPadding: root.bottomPadding
        }
    }
}
