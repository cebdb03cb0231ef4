import QtQuick
import Velisto.Shell
import Velisto.Reading

// The back button of a pushed page's bar (also Escape / Alt+Left).
IconToolButton {
    objectName: "pageBackButton"
    iconName: "arrow_back"
    tip: "Back"
    onClicked: AppRouter.back()
}
