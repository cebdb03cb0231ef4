#include "picture_server.h"
#include "qml_warnings.h"
#include "test_env.h"

#include "shell/helper/network_image_cache.h"

#include <QDir>
#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <memory>

Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)

namespace {

// The status an Image reaches for the URL in an engine that loads through the cache.
int loadedStatus(const QString &url) {
  QQmlEngine engine;
  NetworkImageCache::install(engine);
  QQmlComponent component(&engine);
  component.setData(("import QtQuick\nImage { cache: false; source: \"" + url + "\" }").toUtf8(),
                    QUrl(QStringLiteral("qrc:/test/CachedImage.qml")));
  std::unique_ptr<QObject> image(component.create());
  if (!image) return -1;
  if (!QTest::qWaitFor([&] { return image->property("status").toInt() != 2; /* Loading */ }, 10000)) return 2;
  return image->property("status").toInt();
}

qint64 storedFiles() {
  qint64 count = 0;
  QDirIterator it(NetworkImageCache::cacheDirectory(), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    ++count;
  }
  return count;
}

} // namespace

class TestNetworkImageCache : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { g_previousHandler = qInstallMessageHandler(collectQmlWarnings); }
  // The only warnings are the failed loads this test asks for.
  void cleanup() {
    for (const QString &warning : std::as_const(g_qmlWarnings))
      QVERIFY2(warning.contains(QStringLiteral("missing")), qPrintable(warning));
    g_qmlWarnings.clear();
  }

  void cacheLivesBelowTheCacheDirectory() {
    QVERIFY(NetworkImageCache::cacheDirectory().startsWith(TestEnv::root() + QStringLiteral("/cache/")));
  }

  // A picture seen once shows again after its server is gone; a failed one is not kept.
  void pictureViewsFillAndReadTheCache() {
    auto server = std::make_unique<PictureServer>();
    const QString url = server->origin() + QStringLiteral("/wp-content/one.png");
    const QString missing = server->origin() + QStringLiteral("/missing.png");
    QVERIFY(!NetworkImageCache::shared().isCached(QUrl(url)));
    QCOMPARE(loadedStatus(url), 1); // Ready
    QVERIFY(NetworkImageCache::shared().isCached(QUrl(url)));
    QCOMPARE(loadedStatus(missing), 3); // Error
    QVERIFY(!NetworkImageCache::shared().isCached(QUrl(missing)));

    server.reset(); // offline from here on
    QCOMPARE(loadedStatus(url), 1);
    QCOMPARE(loadedStatus(missing), 3);
    // Offline, the picture that was never stored fails at the connection.
    QCOMPARE(g_qmlWarnings.removeIf([](const QString &w) { return w.contains(QStringLiteral("Connection refused")); }),
             1);
  }

  void download_data() {
    QTest::addColumn<QString>("path"); // below the server; a full URL when it has a scheme
    QTest::addColumn<bool>("stored");
    QTest::newRow("picture") << QStringLiteral("/albums/7.png") << true;
    QTest::newRow("not found") << QStringLiteral("/missing/7.png") << false;
    QTest::newRow("not http") << QStringLiteral("file:///etc/hostname") << false;
    QTest::newRow("no URL") << QString() << false;
  }
  void download() {
    QFETCH(QString, path);
    QFETCH(bool, stored);
    PictureServer server;
    const QUrl url(path.contains(QLatin1Char(':')) || path.isEmpty() ? path : server.origin() + path);
    const qint64 before = storedFiles();
    QCOMPARE(QCoro::waitFor(NetworkImageCache::shared().download(url)), stored);
    QCOMPARE(NetworkImageCache::shared().isCached(url), stored);
    QCOMPARE(storedFiles() - before, stored ? 1 : 0);
    // A second run finds it stored and adds nothing.
    if (stored) {
      QVERIFY(QCoro::waitFor(NetworkImageCache::shared().download(url)));
      QCOMPARE(storedFiles() - before, 1);
    }
  }
};

QTEST_MAIN(TestNetworkImageCache)
#include "tst_network_image_cache.moc"
