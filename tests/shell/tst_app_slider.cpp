/*
 * Tests an application slider on two levels: the pure rules in AppSliderRules (divisions, step
 * size, label text, key results) are checked against data tables, and a real QML AppSlider in a
 * Material-styled window is driven by mouse, keys and the accessibility interfaces. Each view test
 * builds a fresh window through makeWindow, finds the slider by its objectName and watches its
 * changed and changeEnd signals. Several tests bind stateValue to a local source property and
 * write finished values back in onChangeEnd, so the thumb shows what the state holds. initTestCase
 * must run first, since it creates the shared engine and installs the handler that collects QML
 * warnings. init empties the collected warnings and cleanup fails any test that left one.
 */
#include "qml_warnings.h"
#include "test_env.h"

#include "shell/components/app_slider_rules.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <memory>

// Links the statically built shell QML module so the "import Velisto.Shell" lines inside the
// generated QML resolve.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)

class TestAppSlider : public QObject {
  Q_OBJECT

  QQmlEngine *m_engine = nullptr;

  // A window holding one AppSlider (objectName "slider") with the given
  // properties.
  std::unique_ptr<QObject> makeWindow(const QString &sliderProps) {
    // The component uses the one engine created in initTestCase, so makeWindow may only be called
    // after it; each call builds a new window.
    QQmlComponent component(m_engine);
    // The slider spans window x 50 to 349 over a 300 px track, which is why tests click at 50 and
    // 349 for its ends and at 200 for its middle. sliderProps lands inside the AppSlider braces,
    // so it may declare extra properties such as source and handlers such as onChangeEnd.
    const QString qml = QStringLiteral("import QtQuick\nimport Velisto.Shell\n"
                                       "Window { width: 400; height: 100; visible: true\n"
                                       "  AppSlider { objectName: \"slider\"; x: 50; y: 30; width: 300; ") +
                        sliderProps + QStringLiteral(" }\n}\n");
    // An empty URL gives the component no base location; its imports resolve through the engine's
    // import paths only.
    component.setData(qml.toUtf8(), QUrl());
    std::unique_ptr<QObject> root(component.create());
    // A failed create returns null, so the caller's QVERIFY(window) stops the test; the
    // component's error text is printed first to say why.
    if (!root) qWarning("%s", qPrintable(component.errorString()));
    return root;
  }

private slots:
  void initTestCase() {
    // The style has to be chosen before any QtQuick.Controls type is loaded by the engine; a later
    // call has no effect.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // From here on, messages pass through collectQmlWarnings into g_qmlWarnings; the handler that
    // was installed before is kept in g_previousHandler.
    g_previousHandler = qInstallMessageHandler(collectQmlWarnings);
    // Parented to the test object, the engine lives for the whole run and is shared by every
    // window the tests make.
    m_engine = new QQmlEngine(this);
    // Adds the resource root to the import paths so QML modules compiled into resources are found.
    m_engine->addImportPath(QStringLiteral("qrc:/"));
  }
  // Reset before each test, so a warning is blamed on the test that produced it.
  void init() { g_qmlWarnings.clear(); }
  // Any QML warning collected during the test fails it, with all warnings joined as the failure
  // message.
  void cleanup() { QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join(u'\n'))); }

  // given is a divisions count passed by the caller; 0 lets the rule choose. A range up to 10 gets
  // ten stops per unit (0..5 gives 50, 0..10 gives 100), a wider one one per unit (0..30 gives 30,
  // 1..60 gives 59); fractions are truncated (2.55 × 10 = 25.5 gives 25, 12.7 gives 12); an empty
  // or inverted range gives 0.
  void divisions_data() {
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("expected");
    QTest::newRow("small range: ten per unit") << 0.0 << 5.0 << 0 << 50;
    QTest::newRow("range of exactly 10") << 0.0 << 10.0 << 0 << 100;
    QTest::newRow("range above 10: one per unit") << 0.0 << 30.0 << 0 << 30;
    QTest::newRow("timer minutes 1..60") << 1.0 << 60.0 << 0 << 59;
    QTest::newRow("volume 0..100") << 0.0 << 100.0 << 0 << 100;
    QTest::newRow("fractional range truncated") << 0.0 << 2.55 << 0 << 25;
    QTest::newRow("fractional large range truncated") << 0.0 << 12.7 << 0 << 12;
    // A given count overrides the automatic one: 0..3600 would get 3600 stops, 100 are asked for
    // and kept.
    QTest::newRow("given wins") << 0.0 << 3600.0 << 100 << 100;
    QTest::newRow("empty range before a duration") << 0.0 << 0.0 << 0 << 0;
    QTest::newRow("inverted range") << 5.0 << 1.0 << 0 << 0;
  }
  void divisions() {
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, given);
    QFETCH(int, expected);
    QCOMPARE(AppSliderRules::divisions(min, max, given), expected);
    // The step follows from the divisions: the range over the count, as 59 / 59 = 1 for the timer
    // row, and 0 when there are no divisions, which also keeps the expectation from dividing by
    // zero.
    const double step = AppSliderRules::stepSize(min, max, given);
    if (expected == 0)
      QCOMPARE(step, 0.0);
    else
      QCOMPARE(step, (max - min) / expected);
  }

  // Plain labels keep the integer part only, so 20.9 reads 20. Durations read hours, minutes and
  // whole seconds in two digits each: 3725 is 1 h 2 min 5 s, 01:02:05, and 59.99 still reads 59 s.
  // A non-empty given label replaces the computed one.
  void labels_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("isDuration");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::newRow("integer part") << 20.9 << false << QString() << QStringLiteral("20");
    QTest::newRow("zero") << 0.0 << false << QString() << QStringLiteral("0");
    QTest::newRow("duration: whole seconds") << 59.99 << true << QString() << QStringLiteral("00:00:59");
    QTest::newRow("duration over an hour") << 3725.0 << true << QString() << QStringLiteral("01:02:05");
    QTest::newRow("given label wins") << 3.0 << true << QStringLiteral("3 min") << QStringLiteral("3 min");
  }
  void labels() {
    QFETCH(double, value);
    QFETCH(bool, isDuration);
    QFETCH(QString, given);
    QFETCH(QString, expected);
    QCOMPARE(AppSliderRules::label(value, isDuration, given), expected);
  }

  // The view applies the rule: steps, snapping and the bubble text.
  void viewUsesRules() {
    // min 1 and max 60 give the 59 divisions of the timer row above, hence a step of 1.
    auto window = makeWindow(QStringLiteral("min: 1; max: 60; stateValue: 20"));
    QVERIFY(window);
    auto *slider = window->findChild<QObject *>(QStringLiteral("slider"));
    QVERIFY(slider);
    QCOMPARE(slider->property("effectiveDivisions").toInt(), 59);
    QCOMPARE(slider->property("stepSize").toDouble(), 1.0);
    QCOMPARE(slider->property("shownLabel").toString(), QStringLiteral("20"));
    // shownLabel is re-evaluated when isDuration changes: the same value 20 now reads as 00:00:20.
    slider->setProperty("isDuration", true);
    QCOMPARE(slider->property("shownLabel").toString(), QStringLiteral("00:00:20"));
  }

  // A drag reports every move and exactly one end, at the release; the value
  // snaps to the divisions.
  void dragEndsOnce() {
    // divisions 10 on 0..100 puts a stop every 10, so the released value has to be a multiple of
    // 10.
    auto window = makeWindow(QStringLiteral("min: 0; max: 100; stateValue: 0; divisions: 10"));
    QVERIFY(window);
    auto *quickWindow = qobject_cast<QQuickWindow *>(window.get());
    QVERIFY(QTest::qWaitForWindowExposed(quickWindow));
    auto *slider = window->findChild<QQuickItem *>(QStringLiteral("slider"));
    QSignalSpy changed(slider, SIGNAL(changed(double)));
    QSignalSpy ends(slider, SIGNAL(changeEnd(double)));
    // Vertical centre of the slider in window coordinates, used for every mouse event of the drag.
    const int y = int(slider->y() + slider->height() / 2);
    // The press lands 10 px into the track; the moves run at x 80, 110, 140, 170, 200 and 230, and
    // the release at 230 is 180 px in.
    QTest::mousePress(quickWindow, Qt::LeftButton, {}, QPoint(60, y));
    for (int x = 80; x <= 230; x += 30) QTest::mouseMove(quickWindow, QPoint(x, y));
    QTest::mouseRelease(quickWindow, Qt::LeftButton, {}, QPoint(230, y));
    // Moves may be merged, so at least one changed is required, while changeEnd must fire exactly
    // once, at the release.
    QVERIFY(changed.count() >= 1);
    QCOMPARE(ends.count(), 1);
    // 180 of 300 px is 60 %.
    QCOMPARE(ends.first().first().toDouble(), 60.0);
    // The slider's own value agrees with the reported end, so nothing is snapped again after the
    // release.
    QCOMPARE(slider->property("value").toDouble(), 60.0);
  }

  // Arrow keys move by one step; each press counts as a finished change.
  void arrowKeys() {
    // stateValue is bound to a local source and onChangeEnd writes each finished value back into
    // it. 0..100 without divisions gives 100 stops, a step of 1.
    auto window = makeWindow(QStringLiteral("property real source: 50; min: 0; max: 100; stateValue: source; "
                                            "onChangeEnd: (v) => source = v"));
    QVERIFY(window);
    auto *quickWindow = qobject_cast<QQuickWindow *>(window.get());
    QVERIFY(QTest::qWaitForWindowExposed(quickWindow));
    auto *slider = window->findChild<QQuickItem *>(QStringLiteral("slider"));
    // Key events only reach the item that has active focus.
    slider->forceActiveFocus(Qt::TabFocusReason);
    QSignalSpy changed(slider, SIGNAL(changed(double)));
    QSignalSpy ends(slider, SIGNAL(changeEnd(double)));
    QTest::keyClick(quickWindow, Qt::Key_Right);
    QTest::keyClick(quickWindow, Qt::Key_Right);
    QTest::keyClick(quickWindow, Qt::Key_Left);
    // Right, Right, Left go 51, 52, 51; each press emits one changed and one changeEnd, three of
    // each.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(ends.count(), 3);
    QCOMPARE(ends.last().first().toDouble(), 51.0);
  }

  // Every key a desktop slider takes, within the range and on its stops.
  void keyValues_data() {
    // keyValue takes the key, the current value, the range and the step, and returns the value the
    // key leads to.
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("expected");
    QTest::newRow("Up: a step up") << int(Qt::Key_Up) << 18.0 << 12.0 << 30.0 << 1.0 << 19.0;
    QTest::newRow("Down: a step down") << int(Qt::Key_Down) << 18.0 << 12.0 << 30.0 << 1.0 << 17.0;
    QTest::newRow("Right at the end stays") << int(Qt::Key_Right) << 30.0 << 12.0 << 30.0 << 1.0 << 30.0;
    QTest::newRow("Left at the start stays") << int(Qt::Key_Left) << 12.0 << 12.0 << 30.0 << 1.0 << 12.0;
    // Home and End jump to the ends of the range, whatever the step.
    QTest::newRow("Home: the minimum") << int(Qt::Key_Home) << 100.0 << 50.0 << 255.0 << 1.0 << 50.0;
    QTest::newRow("End: the maximum") << int(Qt::Key_End) << 100.0 << 50.0 << 255.0 << 1.0 << 255.0;
    // A page is a tenth of the range: 205 / 10 = 20.5, and 100 + 20.5 lands on the whole stop 121.
    QTest::newRow("Page Up: a tenth, on a stop") << int(Qt::Key_PageUp) << 100.0 << 50.0 << 255.0 << 1.0 << 121.0;
    // 55 − 20.5 falls below the start, so the result is clamped to 50.
    QTest::newRow("Page Down past the start") << int(Qt::Key_PageDown) << 55.0 << 50.0 << 255.0 << 1.0 << 50.0;
    // With a 0.1 step on 1.2..3.0, 1.5 plus a tenth of the 1.8 range is 1.68, and the expected
    // result is the stop 1.7.
    QTest::newRow("Page on a short range: one step") << int(Qt::Key_PageUp) << 1.5 << 1.2 << 3.0 << 0.1 << 1.7;
    // A step of 0 means no stops: the arrow keys then move by a hundredth of the range, 200 / 100
    // = 2.
    QTest::newRow("continuous: a hundredth") << int(Qt::Key_Up) << 0.0 << 0.0 << 200.0 << 0.0 << 2.0;
    // An empty range has a single value, which every key returns.
    QTest::newRow("empty range") << int(Qt::Key_End) << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
  }
  void keyValues() {
    QFETCH(int, key);
    QFETCH(double, value);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, step);
    QFETCH(double, expected);
    QCOMPARE(AppSliderRules::keyValue(key, value, from, to, step), expected);
    // A key the slider does not take returns NaN instead of a value, so callers can tell an
    // unhandled key from a move.
    QVERIFY(std::isnan(AppSliderRules::keyValue(Qt::Key_A, value, from, to, step)));
  }

  // The view takes those keys, each as a finished change; the bus reads the
  // real range and value.
  void keysAndAccessibleRange() {
    // 50..255 spans more than 10, so the step is 1; a page is 20.5, as in the keyValues rows.
    auto window = makeWindow(QStringLiteral("property real source: 100; min: 50; max: 255; stateValue: source; "
                                            "onChangeEnd: (v) => source = v"));
    QVERIFY(window);
    auto *quickWindow = qobject_cast<QQuickWindow *>(window.get());
    QVERIFY(QTest::qWaitForWindowExposed(quickWindow));
    auto *slider = window->findChild<QQuickItem *>(QStringLiteral("slider"));
    slider->forceActiveFocus(Qt::TabFocusReason);
    QSignalSpy ends(slider, SIGNAL(changeEnd(double)));
    // Traced: Up 100→101, End →255, Page Down 255 − 20.5 = 234.5 shown as 235, Home →50, Down at
    // 50 stays 50.
    const QList<std::pair<Qt::Key, double>> presses{
        {Qt::Key_Up, 101}, {Qt::Key_End, 255}, {Qt::Key_PageDown, 235}, {Qt::Key_Home, 50}, {Qt::Key_Down, 50}};
    for (const auto &[key, expected] : presses) {
      QTest::keyClick(quickWindow, key);
      QCOMPARE(slider->property("value").toDouble(), expected);
    }
    // Only four of the five presses move the value, so only four changeEnd signals arrive.
    QCOMPARE(ends.count(), 4); // Down at the start moves nothing
    // The accessible interface must report the slider's real range and value, not a normalised
    // one.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(slider);
    QVERIFY(face && face->valueInterface());
    QCOMPARE(face->role(), QAccessible::Slider);
    QCOMPARE(face->valueInterface()->minimumValue().toDouble(), 50.0);
    QCOMPARE(face->valueInterface()->maximumValue().toDouble(), 255.0);
    QCOMPARE(face->valueInterface()->currentValue().toDouble(), 50.0);
    // Keys move it as C++ does: the outside binding still holds.
    slider->setProperty("source", 120.0);
    QCOMPARE(slider->property("value").toDouble(), 120.0);
  }

  // A click on the first or last pixel reaches the end, also where the
  // stops are finer than the pixels.
  void clickAtTheEnds_data() {
    // props goes into the slider; x is a window coordinate, where 50 is the track's first pixel
    // and 349 its last.
    QTest::addColumn<QString>("props");
    QTest::addColumn<int>("x");
    QTest::addColumn<double>("expected");
    // Pixel 349 is 299 px into the 300 px track; in plain proportion that is 50 + 205 × 299 / 300
    // ≈ 254.3, yet the expected value is the end, 255.
    QTest::newRow("brightness, last pixel") << QStringLiteral("min: 50; max: 255; stateValue: 100") << 349 << 255.0;
    QTest::newRow("brightness, first pixel") << QStringLiteral("min: 50; max: 255; stateValue: 100") << 50 << 50.0;
    // With 100 divisions on 0..3600 the stops are 36 apart; 3600 × 299 / 300 = 3588 must still
    // give 3600.
    QTest::newRow("seek, last pixel") << QStringLiteral("min: 0; max: 3600; divisions: 100; stateValue: 0") << 349
                                      << 3600.0;
    // 12 + 18 × 299 / 300 ≈ 29.94 must give the end value 30.
    QTest::newRow("font size, last pixel") << QStringLiteral("min: 12; max: 30; stateValue: 18") << 349 << 30.0;
  }
  void clickAtTheEnds() {
    QFETCH(QString, props);
    QFETCH(int, x);
    QFETCH(double, expected);
    auto window = makeWindow(props);
    QVERIFY(window);
    auto *quickWindow = qobject_cast<QQuickWindow *>(window.get());
    QVERIFY(QTest::qWaitForWindowExposed(quickWindow));
    auto *slider = window->findChild<QQuickItem *>(QStringLiteral("slider"));
    const int y = int(slider->y() + slider->height() / 2);
    QTest::mouseClick(quickWindow, Qt::LeftButton, {}, QPoint(x, y));
    QCOMPARE(slider->property("value").toDouble(), expected);
  }

  // A duration steps by whole seconds at least: a 3-second track's keys
  // would otherwise move its thumb by 0.03 s and seek nowhere.
  void durationStepsBySeconds_data() {
    // stepSize gets 0..max with 100 divisions; isDuration puts a floor of one second under the
    // step.
    QTest::addColumn<double>("max");
    QTest::addColumn<bool>("isDuration");
    QTest::addColumn<double>("step");
    // 3 / 100 = 0.03 s is raised to 1 s.
    QTest::newRow("short track") << 3.0 << true << 1.0;
    // 3600 / 100 = 36 s is above a second already and stays.
    QTest::newRow("long track: a hundredth") << 3600.0 << true << 36.0;
    // No duration yet means an empty range, whose step stays 0 rather than becoming 1.
    QTest::newRow("no duration yet") << 0.0 << true << 0.0;
    // Without isDuration the 0.03 step is kept.
    QTest::newRow("not a duration") << 3.0 << false << 0.03;
  }
  void durationStepsBySeconds() {
    QFETCH(double, max);
    QFETCH(bool, isDuration);
    QFETCH(double, step);
    QCOMPARE(AppSliderRules::stepSize(0, max, 100, isDuration), step);
  }

  // What a screen reader does to a slider is a finished change by the user,
  // taken as the nearest stop; the thumb then shows what the state holds.
  // The state here takes every value but the refused one (77).
  void readerChangesAreUsed_data() {
    // setTo is read only by the "set" rows; reported is what changeEnd carries and shown is the
    // value once the state has answered.
    QTest::addColumn<QString>("action"); // "set" or an action name
    QTest::addColumn<double>("setTo");
    QTest::addColumn<double>("reported");
    QTest::addColumn<double>("shown");
    QTest::newRow("value set") << QStringLiteral("set") << 30.0 << 30.0 << 30.0;
    // 30.4 goes to the nearest stop of 1, 30.
    QTest::newRow("value set between stops") << QStringLiteral("set") << 30.4 << 30.0 << 30.0;
    // 500 is clamped to the top of the range, 100.
    QTest::newRow("value set past the end") << QStringLiteral("set") << 500.0 << 100.0 << 100.0;
    // 77 is reported but the handler does not store it, so the slider goes back to the state's 50.
    QTest::newRow("value the state refuses") << QStringLiteral("set") << 77.0 << 77.0 << 50.0;
    // The increase and decrease actions move one step from 50.
    QTest::newRow("increase") << QAccessibleActionInterface::increaseAction() << 0.0 << 51.0 << 51.0;
    QTest::newRow("decrease") << QAccessibleActionInterface::decreaseAction() << 0.0 << 49.0 << 49.0;
  }
  void readerChangesAreUsed() {
    QFETCH(QString, action);
    QFETCH(double, setTo);
    QFETCH(double, reported);
    QFETCH(double, shown);
    // The handler stores every value except 77 into source, which stateValue follows.
    auto window = makeWindow(QStringLiteral("property real source: 50; min: 0; max: 100; stateValue: source; "
                                            "onChangeEnd: (v) => { if (v !== 77) source = v }"));
    QVERIFY(window);
    auto *quickWindow = qobject_cast<QQuickWindow *>(window.get());
    QVERIFY(QTest::qWaitForWindowExposed(quickWindow));
    auto *slider = window->findChild<QQuickItem *>(QStringLiteral("slider"));
    QSignalSpy changed(slider, SIGNAL(changed(double)));
    QSignalSpy ends(slider, SIGNAL(changeEnd(double)));
    // Accessibility is switched on for the accessible value and action interfaces to be queried,
    // and switched off again at the end.
    QAccessible::setActive(true);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(slider);
    QVERIFY(face && face->valueInterface() && face->actionInterface());
    if (action == u"set")
      face->valueInterface()->setCurrentValue(setTo);
    else
      face->actionInterface()->doAction(action);
    QCOMPARE(ends.count(), 1);
    QCOMPARE(ends.first().first().toDouble(), reported);
    QCOMPARE(changed.count(), 1);
    // QTRY, since the thumb may settle on the state's value only after the signal, as in the
    // refused row.
    QTRY_COMPARE(slider->property("value").toDouble(), shown);
    QCOMPARE(face->valueInterface()->currentValue().toDouble(), shown);
    // A new value of the state is no change by the user.
    slider->setProperty("source", 20.0);
    QCOMPARE(slider->property("value").toDouble(), 20.0);
    // Lets any queued signal arrive before counting, so a delayed changeEnd would be seen.
    QTest::qWait(0);
    QCOMPARE(ends.count(), 1);
    QAccessible::setActive(false);
  }

  // A value bound from outside keeps following its source after a drag.
  void bindingSurvivesInteraction() {
    // No onChangeEnd here: a click changes value inside the slider only, while source stays 10.
    auto window = makeWindow(QStringLiteral("property real source: 10; min: 0; max: 100; stateValue: source"));
    QVERIFY(window);
    auto *quickWindow = qobject_cast<QQuickWindow *>(window.get());
    QVERIFY(QTest::qWaitForWindowExposed(quickWindow));
    auto *slider = window->findChild<QQuickItem *>(QStringLiteral("slider"));
    const int y = int(slider->y() + slider->height() / 2);
    // x 200 is 150 px into the 300 px track, the middle of 0..100, 50.
    QTest::mouseClick(quickWindow, Qt::LeftButton, {}, QPoint(200, y));
    QCOMPARE(slider->property("value").toDouble(), 50.0);
    // The click must not have replaced the binding: a new source still reaches value.
    slider->setProperty("source", 70.0);
    QCOMPARE(slider->property("value").toDouble(), 70.0);
  }
};

// Creates the application object the QML windows need and runs each private slot in order, with
// init and cleanup around each test.
QTEST_MAIN(TestAppSlider)
#include "tst_app_slider.moc"
