import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell

// An add button; the page reacts to pressed().
ToolButton {
    text: "add"
    font.family: StaticWidget.iconFamily
    font.pixelSize: 24 * ThemeProvider.iconScale
    // The icon is a ligature: Material's upper-casing would break it.
    font.capitalization: Font.MixedCase
    Material.foreground: ThemeProvider.palette.text
    Accessible.name: "Add"
    IconFocusRing {}
}
