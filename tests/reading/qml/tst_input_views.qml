import QtQuick
import QtTest
import Velisto.Reading

Item {
    id: root
    width: 500
    height: 400

    Component {
        id: inputBox
        InputBox1 {
            width: 300
            label: "Search"
            property var events: []
            onChanged: text => events.push("changed:" + text)
            onSubmitted: text => events.push("submitted:" + text)
            onClear: events.push("clear")
        }
    }
    Component {
        id: urlField
        CustomTextField {
            width: 400
        }
    }
    Component {
        id: namedUrlField
        CustomTextField {
            width: 400
            accessibleName: "Playlist URL"
            hint: "https://example.invalid/playlist?list=PL"
            property var accepted_: []
            onAccepted: text => accepted_.push(text)
        }
    }

    TestCase {
        name: "InputViews"
        when: windowShown

        function cleanup() {
            compare(testHelper.takeWarnings().join("\n"), "")
        }

        function test_clearButtonAndOrder() {
            const box = createTemporaryObject(inputBox, root)
            verify(box)
            const clear = findChild(box, "clearButton")
            verify(!clear.visible)
            box.textField.forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            compare(box.text, "ab")
            compare(box.events, ["changed:a", "changed:ab"])
            verify(clear.visible)
            box.events = []
            mouseClick(clear)
            compare(box.text, "")
            compare(box.events, ["changed:", "clear"])
            // The keys stay in the box, so typing goes on there.
            verify(box.textField.activeFocus)
            verify(!clear.visible)
            keyClick(Qt.Key_C)
            compare(box.text, "c")
        }

        // Enter on the focused clear button clears and hands the keys back to
        // the box, not to the button that has just gone.
        function test_clearWithEnter() {
            const box = createTemporaryObject(inputBox, root)
            box.textField.forceActiveFocus()
            keyClick(Qt.Key_A)
            const clear = findChild(box, "clearButton")
            clear.forceActiveFocus(Qt.TabFocusReason)
            verify(clear.activeFocus)
            keyClick(Qt.Key_Return)
            compare(box.text, "")
            verify(box.textField.activeFocus)
            verify(!clear.activeFocus)
        }

        // One label, never a placeholder beside it: in the box while it is
        // empty, on the outline once it has focus or text.
        function test_labelShownOnce() {
            const box = createTemporaryObject(inputBox, root)
            const label = findChild(box, "inputLabel")
            compare(box.textField.placeholderText, "")
            verify(label.visible)
            verify(!box.labelFloats)
            verify(label.y > box.textField.y)
            box.textField.forceActiveFocus()
            verify(box.labelFloats)
            verify(label.y < box.textField.y)
            compare(box.textField.Accessible.name, "Search")
        }

        function test_contentInsets() {
            const box = createTemporaryObject(inputBox, root)
            const field = box.textField
            // 10 above too: with none, the field cuts the head strokes of
            // Bengali letters and the tops of Latin capitals.
            compare([field.leftPadding, field.topPadding, field.bottomPadding], [10, 10, 10])
            // The clear button takes the right inset's place once there is text.
            compare(field.rightPadding, 10)
        }

        function test_submit() {
            const box = createTemporaryObject(inputBox, root)
            box.textField.forceActiveFocus()
            keyClick(Qt.Key_X)
            box.events = []
            keyClick(Qt.Key_Return)
            compare(box.events, ["submitted:x"])
            verify(!box.textField.activeFocus)
        }

        function test_disabledBox() {
            const box = createTemporaryObject(inputBox, root, { text: "kept", enabled: false })
            verify(!box.textField.enabled)
            // A disabled box refuses a clear, so it offers none.
            const clear = findChild(box, "clearButton")
            verify(!clear.visible)
            compare(box.text, "kept")
        }

        // What the playlist dialog needs of it: its own name and hint, the
        // keys on focus, Return reported, an error outline.
        function test_urlFieldOptions() {
            const field = createTemporaryObject(namedUrlField, root)
            compare(field.textField.Accessible.name, "Playlist URL")
            // The hint is drawn beside the field, not as its placeholder,
            // which screen readers read as the value.
            const hint = findChild(field, "urlHint")
            compare(hint.text, "https://example.invalid/playlist?list=PL")
            compare(field.textField.placeholderText, "")
            verify(hint.visible)
            field.forceActiveFocus()
            verify(field.textField.activeFocus)
            keyClick(Qt.Key_X)
            verify(!hint.visible)
            keyClick(Qt.Key_Return)
            compare(field.accepted_, ["x"])
            const outline = field.textField.background
            const plain = String(outline.border.color)
            field.hasError = true
            verify(String(outline.border.color) !== plain)
        }

        function test_urlField() {
            const field = createTemporaryObject(urlField, root)
            verify(findChild(field, "urlHint").text.indexOf("/playlist?list=") > 0)
            verify(!field.isPlaylistUrl)
            field.text = "https://www.youtube.com/playlist?list=PL1"
            verify(field.isPlaylistUrl)
        }
    }
}
