import QtQuick
import QtQuick.Controls
import QtTest
import Velisto.Shell
import Velisto.Reading

Item {
    id: root
    width: 600
    height: 600

    Component {
        id: ink
        AppInk {
            property int taps: 0
            width: 120
            height: 40
            Text { text: "tap me" }
        }
    }
    Component {
        id: loadingButton
        LoadingButton {
            property int presses: 0
            onPressed: presses++
            Text { text: "Create" }
        }
    }
    Component {
        id: textLoadingButton
        LoadingButton {
            property int presses: 0
            text: "Create"
            onPressed: presses++
        }
    }
    Component {
        id: alert
        XAlert {
            width: 400
            property int closes: 0
            message: "This page contains recent contents from all blogs."
            onClose: closes++
        }
    }
    Component {
        id: section
        ExpandedSection {
            width: 200
            Rectangle { width: 200; height: 80; color: "red" }
        }
    }
    Component {
        id: highlighted
        HighlightedText { width: 300 }
    }
    Component {
        id: tile
        XTile {
            width: 300
            property int taps: 0
            titleText: "Title"
            subtitleText: "Sub"
            tapCallback: () => taps++
            leading: Component { Item { implicitWidth: 24; implicitHeight: 24 } }
        }
    }
    Component {
        id: cardTile
        XCardTile {
            width: 300
            property int taps: 0
            titleText: "Card"
            tapCallback: () => taps++
        }
    }
    Component {
        id: iconButton
        // Hover is off by default where the platform has no pointer.
        IconToolButton { x: 100; y: 100; hoverEnabled: true; iconName: "more_vert"; tip: "Menu" }
    }
    Component { id: siteBadge; SiteBadge {} }
    Component { id: readBadge; HasReadBadge {} }
    Component { id: placeholder; PlaceHolderImage { width: 60; height: 40 } }
    Component { id: empty; EmptySearchResultWidget { width: 300; height: 200; message: "কিছু পাওয়া যায়নি" } }

    TestCase {
        name: "SmallViews"
        when: windowShown

        function cleanup() {
            compare(testHelper.takeWarnings().join("\n"), "")
        }

        // A button given only its text shows it, is named by it, and takes
        // Return and a screen reader's press; while loading it takes neither.
        function test_loadingButtonText() {
            const button = createTemporaryObject(textLoadingButton, root)
            const label = findChild(button, "loadingButtonText")
            verify(label.visible)
            compare(label.text, "Create")
            compare(button.control.Accessible.name, "Create")
            button.forceActiveFocus()
            verify(button.control.activeFocus)
            keyClick(Qt.Key_Return)
            compare(button.presses, 1)
            button.isLoading = true
            keyClick(Qt.Key_Return)
            compare(button.presses, 1)
        }

        function test_appInkTaps() {
            const box = createTemporaryObject(ink, root)
            const area = findChild(box, "inkArea")
            verify(!area.enabled)
            mouseClick(box)
            box.tapCallback = () => box.taps++
            verify(area.enabled)
            mouseClick(box)
            compare(box.taps, 1)
        }

        // A press puts the tooltip away (it would stay over the menu the
        // press opens) until the pointer leaves and comes back.
        function test_iconButtonTipLeavesOnPress() {
            const button = createTemporaryObject(iconButton, root)
            // The attached tooltips share one popup.
            const tip = ToolTip.toolTip
            mouseMove(button)
            tryVerify(() => tip.visible && tip.text === "Menu")
            mousePress(button)
            tryVerify(() => !tip.visible)
            mouseRelease(button)
            verify(!tip.visible)
            mouseMove(root, 5, 5)
            mouseMove(button)
            tryVerify(() => tip.visible)
        }

        function test_appInkBorder_data() {
            return [
                { tag: "no colour", props: { borderWidth: 3 }, width: 0 },
                { tag: "colour", props: { borderColor: "red" }, width: ThemeProvider.palette.isDark ? 0.5 : 1 },
                { tag: "colour and width", props: { borderColor: "red", borderWidth: 2 }, width: 2 },
            ]
        }
        function test_appInkBorder(data) {
            const box = createTemporaryObject(ink, root, data.props)
            compare(findChild(box, "inkBox").border.width, data.width)
        }

        function test_loadingButton() {
            const button = createTemporaryObject(loadingButton, root, { isLoading: true })
            const indicator = findChild(button, "loadingIndicator")
            verify(indicator.visible)
            mouseClick(button)
            compare(button.presses, 0)
            compare(findChild(button, "loadingButtonBackground").color, Qt.color("#9e9e9e"))
            button.isLoading = false
            verify(!indicator.visible)
            mouseClick(button)
            compare(button.presses, 1)
        }

        function test_alert_data() {
            return [
                { tag: "info", background: "#d1ecf1", border: "#bee5eb" },
                { tag: "success", background: "#d4edda", border: "#c3e6cb" },
                { tag: "warning", background: "#fff3cd", border: "#ffeeba" },
                { tag: "danger", background: "#f8d7da", border: "#f5c6cb" },
            ]
        }
        function test_alert(data) {
            const box = createTemporaryObject(alert, root, { type: data.tag })
            compare(box.color, Qt.color(data.background))
            compare(box.border.color, Qt.color(data.border))
            mouseClick(findChild(box, "alertClose"))
            compare(box.closes, 1)
        }

        function test_expandedSection() {
            const opened = createTemporaryObject(section, root, { expand: true })
            verify(opened.running)
            tryCompare(opened, "running", false, 5000)
            compare(opened.progress, 1)
            compare(opened.height, 80)
            opened.expand = false
            verify(opened.running)
            tryCompare(opened, "running", false, 5000)
            compare(opened.progress, 0)
            verify(!opened.visible)

            const closed = createTemporaryObject(section, root, { expand: false })
            verify(!closed.running)
            compare(closed.height, 0)
        }

        function test_highlightedText() {
            const text = createTemporaryObject(highlighted, root, { sourceText: "Hello hello", query: "HELLO" })
            compare(text.textFormat, Text.RichText)
            compare(text.maximumLineCount, 2)
            verify(text.text.indexOf("background-color") >= 0)
            text.query = ""
            compare(text.textFormat, Text.PlainText)
            compare(text.text, "Hello hello")
            verify(text.maximumLineCount > 1000)
        }

        function test_tiles() {
            const row = createTemporaryObject(tile, root)
            mouseClick(row)
            compare(row.taps, 1)
            const card = createTemporaryObject(cardTile, root)
            mouseClick(card)
            compare(card.taps, 1)
            compare(findChild(card, "cardBox").radius, 12)
        }

        function test_badges() {
            const site = createTemporaryObject(siteBadge, root, { site: "brenmoss" })
            compare(findChild(site, "siteLabel").text, "Brenmoss Magazine")
            compare(site.color, SharedViews.siteColor("brenmoss"))
            site.site = "unknown_key"
            compare(findChild(site, "siteLabel").text, "unknown_key")
            const read = createTemporaryObject(readBadge, root)
            compare(findChild(read, "readLabel").text, "Read")
            compare(read.color, ThemeProvider.palette.accent)
        }

        function test_placeholderAndEmpty() {
            const image = createTemporaryObject(placeholder, root)
            compare(image.width, 60)
            const view = createTemporaryObject(empty, root)
            compare(findChild(view, "emptyMessage").text, "কিছু পাওয়া যায়নি")
        }
    }
}
