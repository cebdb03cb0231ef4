import QtQuick
import QtQuick.Controls
import Velisto.Shell

// The application's slider: accent thumb and active track, shadow-coloured
// rest of the track, curved ends, no hover overlay. The track spans the whole
// width; the thumb's centre sits on it (the handle item is 0 wide so the
// control maps the pointer onto the full track but for a few pixels at
// each end, where a press reaches the end itself).
//
// changed() follows every move by the user (pointer or keys), changeEnd()
// the release; a key press is a move and a release at once, and so is a
// value a screen reader sets (its value set, Increase and Decrease).
//
// The state's value goes in `stateValue`, not `value`: the thumb follows it,
// and any other value the slider takes (keys, a reader's set) is the user's.
Slider {
    id: root

    property real stateValue: 0
    property real min: 0
    property real max: 1
    // 0: derived from the range (AppSliderRules.divisions).
    property int divisions: 0
    // Empty: the value's integer part, or "hh:mm:ss" when isDuration is set.
    property string label: ""
    property real trackHeight: 4
    property real thumbRadius: 10
    property bool isDuration: false
    property bool showLabel: false
    // The view says what a move means (a time of a length) through a note of
    // its own: the bare number's change events stay off the bus.
    property bool valueSaidElsewhere: false
    Component.onCompleted: if (valueSaidElsewhere) AppSliderRules.keepValueChangesOffTheBus(root)

    readonly property int effectiveDivisions: AppSliderRules.divisions(min, max, divisions)
    readonly property string shownLabel: AppSliderRules.label(value, isDuration, label)

    signal changed(real value)
    signal changeStart(real value)
    signal changeEnd(real value)

    from: min
    to: max
    value: stateValue
    stepSize: AppSliderRules.stepSize(min, max, divisions, isDuration)
    snapMode: stepSize > 0 ? Slider.SnapAlways : Slider.NoSnap
    focusPolicy: Qt.StrongFocus
    padding: 0
    topPadding: 0
    bottomPadding: 0
    implicitWidth: 200
    implicitHeight: Math.max(2 * thumbRadius, trackHeight) + 8
    Accessible.role: Accessible.Slider
    // The range the accessibility bus reads (Qt's slider names it from/to).
    readonly property real minimumValue: root.from
    readonly property real maximumValue: root.to

    // Up/Down, Page Up/Down, Home and End as well as Left/Right.
    Keys.onPressed: function(event) {
        if (event.modifiers === Qt.NoModifier && AppSliderRules.applyKey(root, event.key))
            event.accepted = true
    }

    // A reader's Increase and Decrease move it as the arrow keys do.
    Accessible.onIncreaseAction: AppSliderRules.applyKey(root, Qt.Key_Right)
    Accessible.onDecreaseAction: AppSliderRules.applyKey(root, Qt.Key_Left)

    // The pointer moves it while pressed; its release ends the change.
    onMoved: {
        if (root.pressed)
            root.changed(root.value);
    }
    // Anything else that moves the thumb off the state's value: keys and a
    // reader's set. The thumb then goes back to following the state, which
    // may have taken the value, rounded it or refused it.
    onValueChanged: {
        if (root.pressed || !AppSliderRules.differsFromState(root.value, root.stateValue, root.from, root.to))
            return;
        const taken = AppSliderRules.snapped(root.value, root.from, root.to, root.stepSize);
        root.changed(taken);
        root.changeEnd(taken);
        Qt.callLater(root.followState);
    }
    function followState() {
        if (!root.pressed)
            root.value = Qt.binding(() => root.stateValue);
    }
    onPressedChanged: {
        if (pressed)
            root.changeStart(root.value);
        else
            root.changeEnd(root.value);
    }

    background: Item {
        x: root.leftPadding
        y: root.topPadding + (root.availableHeight - height) / 2
        implicitWidth: 200
        implicitHeight: root.trackHeight
        width: root.availableWidth
        height: root.trackHeight

        Rectangle {
            objectName: "appSliderTrack"
            anchors.fill: parent
            radius: height / 2
            color: ThemeProvider.palette.shadow
        }
        Rectangle {
            objectName: "appSliderActive"
            width: root.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: ThemeProvider.palette.accent
        }
    }

    // The control maps a press through the handle's width: half of it at
    // each end of the track is the end itself. The disc is drawn around the
    // point on the track, which spans the whole width.
    handle: Item {
        x: root.leftPadding + root.visualPosition * root.availableWidth - width / 2
        y: root.topPadding + root.availableHeight / 2
        width: Math.min(root.thumbRadius, root.availableWidth / 4)
        height: 0

        Item {
            x: parent.width / 2
            // Elevation 2: a soft shadow under the disc.
            Rectangle {
                x: -root.thumbRadius
                y: -root.thumbRadius + 1
                width: 2 * root.thumbRadius
                height: width
                radius: width / 2
                color: Qt.rgba(0, 0, 0, 0.25)
            }
            Rectangle {
                objectName: "appSliderThumb"
                x: -root.thumbRadius
                y: -root.thumbRadius
                width: 2 * root.thumbRadius
                height: width
                radius: width / 2
                color: ThemeProvider.palette.accent
                border.width: root.visualFocus ? 2 : 0
                border.color: ThemeProvider.palette.text
            }

            // The value bubble while dragging.
            Rectangle {
                objectName: "appSliderBubble"
                visible: root.showLabel && root.pressed
                x: -width / 2
                y: -root.thumbRadius - height - 6
                width: children[0].implicitWidth + 16
                height: children[0].implicitHeight + 8
                radius: height / 2
                color: ThemeProvider.palette.accent

                Text {
                    anchors.centerIn: parent
                    text: root.shownLabel
                    textFormat: Text.PlainText
                    color: ThemeProvider.palette.onAccent
                    font.pixelSize: 13
                }
            }
        }
    }
}
