import QtQuick
import Velisto.Shell

// A horizontal line, one pixel high, in the palette's shadow colour.
Rectangle {
    implicitHeight: 1
    height: 1
    color: ThemeProvider.palette.shadow
}
