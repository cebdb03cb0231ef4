import QtQuick
import Velisto.Shell
import Velisto.Reading

// The date line (uiDate).
IconLabelWrap {
    property var post

    objectName: "dateLine"
    icon: "date_range"
    textStr: PostViews.date(post)
}
