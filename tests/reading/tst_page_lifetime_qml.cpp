/*
 * Checks that reader pages opened in a PageHost window are destroyed, along with their QML
 * contexts, once the app navigates back. Each data row builds the window from inline QML and
 * pushes one or two pages through AppRouter with a post read from the database. It then waits a
 * set time, goes back, and polls until every tracked page and context is gone. Any warnings taken
 * from the test host with the kOffHostRefused filter fail the row.
 */
#include "qml_test_host.h"
#include "test_env.h"

#include "reading/bookmark/bookmark_provider.h"
#include "shell/app_router.h"
#include "store/helper/methods_db.h"
#include "store/helper/user_pref.h"

#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <memory>

// These register the statically linked QML modules, so the inline `import Velisto.Shell` can
// resolve.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_ReadingPlugin)

// Pages left in the page host die with their QML contexts, however soon
// after they were opened they are left.
class TestPageLifetimeQml : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void leftPagesAreFreed_data();
  void leftPagesAreFreed();

private:
  QTemporaryDir m_dir;
  QQmlEngine m_engine;
};

void TestPageLifetimeQml::initTestCase() {
  // prepareApp returns an error message on failure and nullopt on success.
  const std::optional<QString> error = QmlTestHost::prepareApp(m_dir, true);
  QVERIFY2(!error, qPrintable(error.value_or(QString())));
  QVERIFY(QmlTestHost::loadSettingsAndTheme());
  QCoro::waitFor(BookmarkProvider::shared().loadOnce(UserPref::shared().interfaceLanguage()));
  QmlTestHost::watchEngine(m_engine);
}

void TestPageLifetimeQml::leftPagesAreFreed_data() {
  QTest::addColumn<int>("readers");
  QTest::addColumn<int>("shownMs");
  // shownMs is how long the pages stay before back(); the row names pair 1000 ms with a finished
  // slide and 120 ms with one still in progress.
  QTest::newRow("left after its slide") << 1 << 1000;
  QTest::newRow("left while it slides in") << 1 << 120;
  QTest::newRow("two left together while sliding") << 2 << 120;
}

void TestPageLifetimeQml::leftPagesAreFreed() {
  QFETCH(int, readers);
  QFETCH(int, shownMs);
  QQmlComponent component(&m_engine);
  component.setData("import QtQuick\nimport QtQuick.Controls\nimport Velisto.Shell\n"
                    "ApplicationWindow { visible: true; width: 600; height: 700\n"
                    "  PageHost { anchors.fill: parent; initialItem: Item {} } }\n",
                    QUrl());
  // create() returns null when the QML fails, so errorString explains the failure; unique_ptr
  // deletes the window at the end of each row.
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
  QVERIFY2(window, qPrintable(component.errorString()));
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  QmlTestHost::resetRouter();
  auto *navigator = window->findChild<QQuickItem *>(QStringLiteral("navigator"));
  QVERIFY(navigator);
  const DbResult<std::optional<Post>> post = QCoro::waitFor(Methods::getSingleByID(1001, QStringLiteral("velisto")));
  QVERIFY(post.value);

  // QPointer becomes null when its object is destroyed, which is how freeing is detected without
  // dangling pointers.
  QList<QPointer<QQuickItem>> pages;
  QList<QPointer<QQmlContext>> contexts;
  for (int i = 0; i < readers; ++i) {
    AppRouter::pushSingle(std::nullopt, false, {}, *post.value);
    auto *page = navigator->property("currentItem").value<QQuickItem *>();
    QVERIFY(page);
    pages.append(page);
    contexts.append(qmlContext(page));
  }
  QTest::qWait(shownMs);
  AppRouter::shared().back();
  // busy stays true during a transition; QTRY_VERIFY retries until it clears or times out.
  QTRY_VERIFY(!navigator->property("busy").toBool());
  // In every row, including two pushes, back() must leave only the initial item.
  QCOMPARE(navigator->property("depth").toInt(), 1);

  auto allFreed = [&] {
    // Deferred deletes are flushed by hand and the JS heap is collected on each retry, since
    // freeing can take several rounds.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_engine.collectGarbage();
    for (const QPointer<QQuickItem> &page : pages)
      if (page) return false;
    for (const QPointer<QQmlContext> &context : contexts)
      if (context) return false;
    return true;
  };
  QTRY_VERIFY(allFreed());
  // Lets pending bookmark writes finish before the warnings are taken.
  QCoro::waitFor(BookmarkProvider::shared().waitForPendingWrites());
  const QStringList warnings = QmlTestHost::takeWarnings(
      [](const QString &w) { return w.contains(TestEnv::kOffHostRefused); });
  QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestPageLifetimeQml)
#include "tst_page_lifetime_qml.moc"
