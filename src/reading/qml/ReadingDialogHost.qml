import QtQuick
import Velisto.Reading

// The popups DialogService opens; it puts this host into the window.
Item {
    anchors.fill: parent

    DialogConfirm {
        objectName: "serviceConfirm"
        visible: DialogService.confirmOpen
        title: DialogService.confirmTitle
        content: DialogService.confirmContent
        onConfirm: DialogService.pressConfirm()
        onCancel: DialogService.pressCancel()
    }
}
