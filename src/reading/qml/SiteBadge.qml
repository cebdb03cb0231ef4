import QtQuick
import Velisto.Shell
import Velisto.Reading

// A pill with the site's title in the site's colour.
Rectangle {
    id: root

    property string site

    implicitWidth: label.implicitWidth + 15
    implicitHeight: label.implicitHeight + 5
    radius: 5
    color: SharedViews.siteColor(site)

    VText {
        id: label
        objectName: "siteLabel"
        x: 7.5
        y: 2.5
        text: SharedViews.siteTitle(root.site)
        styleKey: "p3"
        color: ThemeProvider.palette.onAccent
    }
}
