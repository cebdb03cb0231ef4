// The audio views load without QML warnings and follow the player state.
#include "qml_warnings.h"
#include "test_env.h"

#include "audio/provider/media_provider_audioplayers.h"
#include "store/helper/user_pref.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <memory>

// Registers the statically linked QML plugins, so the inline import in playPauseButton resolves
// without loading a plugin from disk.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_AudioPlugin)

class TestAudioViews : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    // The style has to be set before any QML engine loads Controls, so it is set here, before the
    // first test builds an engine.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    UserPref::resetForTest();
    // Preferences are reset and loaded up front, so the views read known values instead of
    // leftovers from an earlier run.
    QCoro::waitFor(UserPref::shared().initFromMain());
    // From here on, messages go to collectQmlWarnings, which fills g_qmlWarnings; the previous
    // handler is kept in g_previousHandler.
    g_previousHandler = qInstallMessageHandler(collectQmlWarnings);
  }

  // Runs after each test function, so a QML warning fails the test that caused it, with every
  // collected warning in the message, one per line.
  void cleanup() { QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join(QLatin1Char('\n')))); }

  void playPauseButton() {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import Velisto.Audio\nPlayPauseButton {}", QUrl(QStringLiteral("qrc:/test/Host.qml")));
    // root is declared after engine, so it is destroyed first and the item never outlives its
    // engine.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *button = qobject_cast<QQuickItem *>(root.get());
    QVERIFY(button);
    // Nothing requested yet: the control is idle and shows "play".
    QCOMPARE(button->property("text").toString(), QStringLiteral("play_arrow"));
    QVERIFY(!button->isEnabled());
    // The busy indicator is found by its objectName, and it stays hidden while nothing has been
    // requested.
    auto *busy = button->findChild<QQuickItem *>(QStringLiteral("playPauseBusy"));
    QVERIFY(busy);
    QVERIFY(!busy->isVisible());
  }
};

QTEST_MAIN(TestAudioViews)
#include "tst_audio_views.moc"
