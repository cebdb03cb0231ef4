#include "qml_warnings.h"
#include "test_env.h"

#include "shell/components/app_slider_rules.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)

class TestAppSlider : public QObject {
  Q_OBJECT

  QQmlEngine *m_engine = nullptr;

  // A window holding one AppSlider (objectName "slider") with the given
  // properties.
  std::unique_ptr<QObject> makeWindow(const QString &sliderProps) {
    QQmlComponent component(m_engine);
    const QString qml = QStringLiteral("import QtQuick\nimport Velisto.Shell\n"
                                       "Window { width: 400; height: 100; visible: true\n"
                                       "  AppSlider { objectName: \"slider\"; x: 50; y: 30; width: 300; ") +
                        sliderProps + QStringLiteral(" }\n}\n");
    component.setData(qml.toUtf8(), QUrl());
    std::unique_ptr<QObject> root(component.create());
    if (!root) qWarning("%s", qPrintable(component.errorString()));
    return root;
  }

private slots:
  void initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    g_previousHandler = qInstallMessageHandler(collectQmlWarnings);
    m_engine = new QQmlEngine(this);
    m_engine->addImportPath(QStringLiteral("qrc:/"));
  }
  void init() { g_qmlWarnings.clear(); }
  void cleanup() { QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join(u'\n'))); }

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
    const double step = AppSliderRules::stepSize(min, max, given);
    if (expected == 0)
      QCOMPARE(step, 0.0);
    else
      QCOMPARE(step, (max - min) / expected);
  }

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
    auto window = makeWindow(QStringLiteral("min: 1; max: 60; value: 20"));
    QVERIFY(window);
    auto *slider = window->findChild<QObject *>(QStringLiteral("slider"));
    QVERIFY(slider);
    QCOMPARE(slider->property("effectiveDivisions").toInt(), 59);
    QCOMPARE(slider->property("stepSize").toDouble(), 1.0);
    QCOMPARE(slider->property("shownLabel").toString(), QStringLiteral("20"));
    slider->setProperty("isDuration", true);
    QCOMPARE(slider->property("shownLabel").toString(), QStringLiteral("00:00:20"));
  }

  // A drag reports every move and exactly one end, at the release; the value
  // snaps to the divisions.
  void dragEndsOnce() {
    auto window = makeWindow(QStringLiteral("min: 0; max: 100; value: 0; divisions: 10"));
    QVERIFY(window);
    auto *quickWindow = qobject_cast<QQuickWindow *>(window.get());
    QVERIFY(QTest::qWaitForWindowExposed(quickWindow));
    auto *slider = window->findChild<QQuickItem *>(QStringLiteral("slider"));
    QSignalSpy changed(slider, SIGNAL(changed(double)));
    QSignalSpy ends(slider, SIGNAL(changeEnd(double)));
    const int y = int(slider->y() + slider->height() / 2);
    QTest::mousePress(quickWindow, Qt::LeftButton, {}, QPoint(60, y));
    for (int x = 80; x <= 230; x += 30) QTest::mouseMove(quickWindow, QPoint(x, y));
    QTest::mouseRelease(quickWindow, Qt::LeftButton, {}, QPoint(230, y));
    QVERIFY(changed.count() >= 1);
    QCOMPARE(ends.count(), 1);
    // 180 of 300 px is 60 %.
    QCOMPARE(ends.first().first().toDouble(), 60.0);
    QCOMPARE(slider->property("value").toDouble(), 60.0);
  }

  // Arrow keys move by one step; each press counts as a finished change.
  void arrowKeys() {
    auto window = makeWindow(QStringLiteral("min: 0; max: 100; value: 50"));
    QVERIFY(window);
    auto *quickWindow = qobject_cast<QQuickWindow *>(window.get());
    QVERIFY(QTest::qWaitForWindowExposed(quickWindow));
    auto *slider = window->findChild<QQuickItem *>(QStringLiteral("slider"));
    slider->forceActiveFocus(Qt::TabFocusReason);
    QSignalSpy changed(slider, SIGNAL(changed(double)));
    QSignalSpy ends(slider, SIGNAL(changeEnd(double)));
    QTest::keyClick(quickWindow, Qt::Key_Right);
    QTest::keyClick(quickWindow, Qt::Key_Right);
    QTest::keyClick(quickWindow, Qt::Key_Left);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(ends.count(), 3);
    QCOMPARE(ends.last().first().toDouble(), 51.0);
  }

  // A value bound from outside keeps following its source after a drag.
  void bindingSurvivesInteraction() {
    auto window = makeWindow(QStringLiteral("property real source: 10; min: 0; max: 100; value: source"));
    QVERIFY(window);
    auto *quickWindow = qobject_cast<QQuickWindow *>(window.get());
    QVERIFY(QTest::qWaitForWindowExposed(quickWindow));
    auto *slider = window->findChild<QQuickItem *>(QStringLiteral("slider"));
    const int y = int(slider->y() + slider->height() / 2);
    QTest::mouseClick(quickWindow, Qt::LeftButton, {}, QPoint(200, y));
    QCOMPARE(slider->property("value").toDouble(), 50.0);
    slider->setProperty("source", 70.0);
    QCOMPARE(slider->property("value").toDouble(), 70.0);
  }
};

QTEST_MAIN(TestAppSlider)
#include "tst_app_slider.moc"
