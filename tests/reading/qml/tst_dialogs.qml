import QtQuick
import QtQuick.Controls
import QtTest
import Velisto.Reading

Item {
    id: root
    width: 600
    height: 500

    Component {
        id: confirmDialog
        DialogConfirm {
            title: "Delete folder?"
            content: "This cannot be undone."
            property int confirms: 0
            property int cancels: 0
            onConfirm: confirms++
            onCancel: cancels++
        }
    }

    TestCase {
        name: "Dialogs"
        when: windowShown

        function cleanup() {
            compare(testHelper.takeWarnings().join("\n"), "")
        }

        function test_confirmStaysOpen() {
            const dialog = createTemporaryObject(confirmDialog, root)
            dialog.open()
            tryCompare(dialog, "opened", true)
            const confirm = findChild(dialog.contentItem, "confirmButton")
            const cancel = findChild(dialog.contentItem, "cancelButton")
            mouseClick(confirm)
            compare(dialog.confirms, 1)
            verify(dialog.visible)
            mouseClick(cancel)
            compare(dialog.cancels, 1)
            verify(dialog.visible)
            dialog.close()
        }

        // The dialog holds the keys: Confirm has them at once, Enter presses
        // the focused button, Escape is Cancel, and it stays open throughout.
        function test_confirmByKeys() {
            const dialog = createTemporaryObject(confirmDialog, root)
            dialog.open()
            tryCompare(dialog, "opened", true)
            const confirm = findChild(dialog.contentItem, "confirmButton")
            const cancel = findChild(dialog.contentItem, "cancelButton")
            tryVerify(() => confirm.activeFocus)
            compare(confirm.Accessible.name, "Confirm")
            compare(cancel.Accessible.name, "Cancel")
            keyClick(Qt.Key_Return)
            compare(dialog.confirms, 1)
            keyClick(Qt.Key_Tab)
            verify(cancel.activeFocus)
            keyClick(Qt.Key_Enter)
            compare(dialog.cancels, 1)
            keyClick(Qt.Key_Escape)
            compare(dialog.cancels, 2)
            verify(dialog.visible)
            dialog.close()
        }

        function test_titleStyle() {
            const dialog = createTemporaryObject(confirmDialog, root, { titleStyleKey: "p" })
            dialog.open()
            tryCompare(dialog, "opened", true)
            compare(findChild(dialog.contentItem, "confirmTitle").styleKey, "p")
            dialog.close()
        }

        function test_serviceConfirm() {
            testHelper.attachDialogs(root)
            const host = testHelper.dialogHost()
            verify(host)
            const dialog = findChild(host, "serviceConfirm")
            testHelper.askConfirm("Remove playlist?", "Its items go too.")
            tryCompare(dialog, "opened", true)
            compare(findChild(dialog.contentItem, "confirmTitle").text, "Remove playlist?")
            mouseClick(findChild(dialog.contentItem, "cancelButton"))
            compare(testHelper.cancelCount(), 1)
            verify(dialog.visible)
            mouseClick(findChild(dialog.contentItem, "confirmButton"))
            compare(testHelper.confirmCount(), 1)
            tryCompare(dialog, "visible", false)
        }

        // Each of the service's dialogs is one named modal dialog on the bus
        // while it is open, and holds the focus; closed, none is there.
        function test_serviceDialogsOnTheBus_data() {
            return [
                { tag: "confirm", popup: "serviceConfirm", name: "Remove playlist?", description: "Its items go too." }
            ]
        }
        function test_serviceDialogsOnTheBus(data) {
            testHelper.attachDialogs(root)
            const popup = findChild(testHelper.dialogHost(), data.popup)
            compare(testHelper.busDialogs(root), [])
            testHelper.askConfirm(data.name, data.description)
            tryCompare(popup, "opened", true)
            compare(testHelper.busDialogs(root), [data.name + "|" + data.description + "|modal"])
            tryVerify(() => testHelper.focusInside(popup))
            DialogService.closeConfirm()
            tryCompare(popup, "visible", false)
            compare(testHelper.busDialogs(root), [])
        }
    }
}
