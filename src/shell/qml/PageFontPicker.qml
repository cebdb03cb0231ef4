import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velisto.Shell

// The font picker: font, size, line height, brightness, justify, preview.
LoadingScaffold {
    id: page
    objectName: "pageFontPicker"
    keyScrolling: true

    readonly property PageFontPickerState pageState: fontState

    title: "Font"
    isLoading: !ThemeProvider.isLoaded

    PageFontPickerState {
        id: fontState
        objectName: "pageFontPickerState"
    }

    Component.onCompleted: fontState.build()

    component SliderRow: Column {
        id: sliderRow
        property string iconName
        property string title
        property string valueText
        property real minimum
        property real maximum
        property real value
        signal moved(real value)

        spacing: 2
        // A list row's own padding above and below.
        topPadding: 8
        bottomPadding: 8
        Item {
            width: sliderRow.width
            height: Math.max(titleRow.implicitHeight, valueLabel.implicitHeight)
            Row {
                id: titleRow
                spacing: 12
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    Accessible.ignored: true
                    anchors.verticalCenter: parent.verticalCenter
                    text: sliderRow.iconName
                    font.family: StaticWidget.iconFamily
                    font.pixelSize: 24
                    color: ThemeProvider.palette.text
                }
                VText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: sliderRow.title
                    styleKey: "p2"
                }
            }
            VText {
                id: valueLabel
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: sliderRow.valueText
                styleKey: "p"
                align: Text.AlignRight
            }
        }
        AppSlider {
            id: slider
            objectName: "slider_" + sliderRow.title
            // The thumb's disc overhangs the track's ends: keep it on the page.
            x: thumbRadius
            width: sliderRow.width - 2 * thumbRadius
            min: sliderRow.minimum
            max: sliderRow.maximum
            stateValue: sliderRow.value
            label: sliderRow.valueText
            trackHeight: 2
            thumbRadius: 10
            showLabel: true
            // The value is said by the slider itself: once, not in its name too.
            Accessible.name: sliderRow.title
            onChanged: (v) => sliderRow.moved(v)
        }
    }

    body: Component {
        Flickable {
            id: flick
            readonly property sizeGrid space: XSize.grid(page.width, false)
            contentWidth: width
            contentHeight: column.implicitHeight + 24
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: column
                x: (flick.width - width) / 2
                y: 12
                width: Math.min(flick.space.width, flick.width) - 16
                // The gaps are the spacer items themselves.
                spacing: 0

                Flow {
                    id: fontSelector
                    objectName: "fontSelector"
                    width: column.width
                    spacing: 10
                    // Each font has line metrics of its own: every box takes
                    // the tallest one's height.
                    readonly property real optionHeight: {
                        let tallest = 0
                        for (let i = 0; i < fontOptions.count; ++i) {
                            const option = fontOptions.itemAt(i)
                            if (option)
                                tallest = Math.max(tallest, option.implicitHeight)
                        }
                        return tallest
                    }
                    // One of five: a named group; Tab stops at the marked
                    // font, the arrows move and choose.
                    Accessible.role: Accessible.Grouping
                    Accessible.name: "Font"
                    readonly property int markedIndex: fontState.fonts.indexOf(ThemeProvider.contentFont)
                    Repeater {
                        id: fontOptions
                        model: fontState.fonts
                        delegate: RadioButton {
                            id: fontOption
                            required property string modelData
                            required property int index
                            objectName: "font_" + modelData
                            readonly property bool marked: modelData === ThemeProvider.contentFont
                            height: Math.max(implicitHeight, fontSelector.optionHeight)
                            // One stop for Tab (the focus policy sets it); the arrows move inside.
                            // The focused one keeps its stop until the focus has moved
                            // on (Qt refuses to take it from the focused item).
                            focusPolicy: (index === ChoiceKeys.tabStop(fontSelector.markedIndex, fontOptions.count)
                                          || activeFocus) ? Qt.StrongFocus : Qt.ClickFocus
                            padding: 10
                            // The marked one is the state's; a tap's own flip
                            // agrees with it as the state follows at once.
                            autoExclusive: true
                            indicator: null
                            checked: marked
                            Accessible.name: fontState.displayName(modelData)
                            // A toggle too: unanswered, Qt flips checked past the state.
                            Accessible.onPressAction: fontState.chooseFont(modelData)
                            Accessible.onToggleAction: fontState.chooseFont(modelData)
                            Keys.onReturnPressed: fontState.chooseFont(modelData)
                            Keys.onEnterPressed: fontState.chooseFont(modelData)
                            Keys.onPressed: event => {
                                const next = ChoiceKeys.step(fontOption.index, fontOptions.count, event.key)
                                if (next < 0)
                                    return
                                event.accepted = true
                                // Chosen before the focus lands, so the landing says "selected".
                                fontState.chooseFont(fontState.fonts[next])
                                const target = fontOptions.itemAt(next)
                                if (target)
                                    target.forceActiveFocus(Qt.TabFocusReason)
                            }
                            onClicked: fontState.chooseFont(modelData)
                            background: Rectangle {
                                radius: 10
                                color: "transparent"
                                border.width: fontOption.visualFocus ? 2 : 1
                                border.color: fontOption.visualFocus ? ThemeProvider.palette.accent
                                                                     : ThemeProvider.palette.shadow
                            }
                            contentItem: Row {
                                spacing: 5
                                Text {
                                    Accessible.ignored: true
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: fontOption.marked ? "radio_button_checked" : "radio_button_unchecked"
                                    font.family: StaticWidget.iconFamily
                                    font.pixelSize: 20
                                    color: fontOption.marked ? ThemeProvider.palette.accent : ThemeProvider.palette.shadow
                                }
                                VText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: fontState.displayName(fontOption.modelData)
                                    styleKey: "p"
                                    fontFamily: fontOption.modelData
                                }
                            }
                        }
                    }
                }

                Item { width: 1; height: 10 }

                SliderRow {
                    width: column.width
                    iconName: "foundation"
                    title: "Font Size"
                    minimum: 12
                    maximum: 30
                    value: ThemeProvider.fontSize
                    valueText: fontState.fontSizeText
                    onMoved: (v) => fontState.setFontSize(v)
                }
                SliderRow {
                    width: column.width
                    iconName: "height"
                    title: "Line Height"
                    minimum: 1.2
                    maximum: 3
                    value: ThemeProvider.lineHeight
                    valueText: fontState.lineHeightText
                    onMoved: (v) => fontState.setLineHeight(v)
                }
                SliderRow {
                    width: column.width
                    iconName: "opacity"
                    title: "Text Brightness"
                    minimum: 50
                    maximum: 255
                    value: ThemeProvider.textAlpha
                    valueText: fontState.textAlphaText
                    onMoved: (v) => fontState.setTextAlpha(v)
                }

                Item { width: 1; height: 10 }

                SettingsCardRow {
                    objectName: "justifyRow"
                    width: column.width
                    elevation: 0
                    outlined: false
                    iconName: "format_align_justify"
                    titleText: "Justify Content"
                    titleStyle: "p2"
                    markable: true
                    marked: ThemeProvider.justifyContent
                    onClicked: fontState.setJustify(!ThemeProvider.justifyContent)
                    trailing: Component {
                        Switch {
                            objectName: "justifySwitch"
                            // The row around it is the check box screen readers see.
                            Accessible.ignored: true
                            checked: ThemeProvider.justifyContent
                            focusPolicy: Qt.NoFocus
                            Material.accent: ThemeProvider.palette.accent
                            onToggled: fontState.setJustify(checked)
                        }
                    }
                }

                PostPreview {
                    objectName: "fontPreview"
                    visible: fontState.hasSamplePost
                    width: column.width
                    post: fontState.samplePost
                    postTitle: fontState.sampleTitle
                    bodyUrl: fontState.postBodyUrl
                }
            }
        }
    }
}
