// The audio download manager against the in-process stand-in servers: plain
// downloads from the media storage, playlist videos through the mirrors, and a
// small scripted server for bodies that stall, stop short or carry no length.
#include "fake_audio_player.h"
#include "dev_server.h"
#include "stdout_capture.h"
#include "test_content_db.h"
#include "test_env.h"

#include "audio/download/media_download_provider.h"
#include "audio/pages/page_album_contents_state.h"
#include "audio/pages/page_audio_state.h"
#include "audio/player/audio_player.h"
#include "audio/player/create_custom_audio_dialog_state.h"
#include "shell/app_router.h"
#include "store/helper/yt_playlist_client.h"
#include "store/model/custom_playlist.h"
#include "audio/provider/media_provider_audioplayers.h"
#include "store/file_util/file_util.h"
#include "store/file_util/file_util_media.h"
#include "store/helper/extensions.h"
#include "store/helper/global.h"
#include "store/helper/methods_db_media.h"
#include "store/helper/net.h"
#include "store/helper/user_pref.h"
#include "store/repo/database.h"
#include "store/repo/repo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTask>

#include <future>

using devserver::DevServer;
using devserver::Fault;
using devserver::Role;
using namespace std::chrono_literals;

// Answers every GET on loopback as told per path: the announced length (-1:
// none), how many bytes of the body to send, and whether to hold the
// connection open afterwards instead of closing it; a silent path gets no
// answer at all while its connection is held.
class ScriptedServer : public QObject {
  Q_OBJECT
public:
  struct Script {
    qint64 announced = 1000;
    qint64 send = 1000;
    bool hold = false;
    bool silent = false;
  };
  // Requests per path, answered or not.
  QHash<QString, int> requestCount;
  QMap<QString, Script> scripts;
  QList<QPointer<QTcpSocket>> held;
  QHash<QString, QPointer<QTcpSocket>> heldByPath;

  bool start() {
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedServer::onConnection);
    return m_server.listen(QHostAddress::LocalHost, 0);
  }
  QString url(const QString &path) const {
    return QStringLiteral("http://127.0.0.1:") + QString::number(m_server.serverPort()) + path;
  }
  void closeHeld() {
    for (const auto &socket : held)
      if (socket) socket->abort();
    held.clear();
    heldByPath.clear();
  }
  bool isHeld(const QString &path) const { return heldByPath.value(path) != nullptr; }
  // Sends the rest of a held body and closes: that download completes.
  void finishHeld(const QString &path) {
    const QPointer<QTcpSocket> socket = heldByPath.take(path);
    if (!socket) return;
    const Script script = scripts.value(path);
    socket->write(QByteArray(std::max<qint64>(0, script.announced - script.send), 'a'));
    socket->flush();
    socket->disconnectFromHost();
  }
  // Cuts a held body short: that download fails.
  void failHeld(const QString &path) {
    const QPointer<QTcpSocket> socket = heldByPath.take(path);
    if (socket) socket->abort();
  }

private:
  void onConnection() {
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        m_buffers[socket] += socket->readAll();
        const QByteArray &request = m_buffers[socket];
        if (!request.contains("\r\n\r\n")) return;
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        // A later socket may reuse this address: its request starts afresh.
        m_buffers.remove(socket);
        ++requestCount[path];
        if (scripts.value(path).silent) {
          held << socket;
          heldByPath[path] = socket;
          return;
        }
        answer(socket, scripts.value(path, Script{-1, 0, false}), scripts.contains(path));
        if (held.contains(socket)) heldByPath[path] = socket;
      });
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  }
  void answer(QTcpSocket *socket, const Script &script, bool known) {
    QByteArray head = known ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
    head += "Content-Type: audio/mpeg\r\nConnection: close\r\n";
    if (script.announced >= 0) head += "Content-Length: " + QByteArray::number(script.announced) + "\r\n";
    socket->write(head + "\r\n" + QByteArray(script.send, 'a'));
    socket->flush();
    if (script.hold) {
      held << socket;
      return;
    }
    socket->disconnectFromHost();
  }

  QTcpServer m_server;
  QHash<QTcpSocket *, QByteArray> m_buffers;
};

// Holds a connectivity check open until the test lets it answer.
class Gate : public QObject {
  Q_OBJECT
signals:
  void opened();
};

namespace {

constexpr qint64 kAlbum = 950;   // items on the dev server's media storage
constexpr qint64 kScripted = 951; // items on the scripted server
constexpr qint64 kScripted2 = 952; // a second album there

PrefStore &prefs() { return *UserPref::shared().prefs(); }

QStringList filesBelow(const QString &root) {
  QStringList out;
  QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
  out.sort();
  return out;
}

QString iso(int minute) { return QStringLiteral("2026-01-01T00:%1:00.000Z").arg(minute, 2, 10, QLatin1Char('0')); }

} // namespace

class TestAudioDownloads : public QObject {
  Q_OBJECT

  QTemporaryDir m_dbDir;
  std::unique_ptr<DevServer> m_server;
  ScriptedServer m_scripted;
  MediaDownloadProvider *m_downloads = nullptr;
  MediaProviderAudioplayers *m_player = nullptr;
  QStringList m_toasts;
  int m_sheetOpened = 0;
  int m_maxRunning = 0;

  static QString mediaRoot() { return FileUtilMedia::shared().rootMediaDirPath(); }

  void insertAlbum(qint64 id, const QString &english, int items, const std::function<QString(int)> &streamUrl) {
    QVariantMap album{{QStringLiteral("id"), id},
                      {QStringLiteral("title"), QStringLiteral("ডাউনলোড অ্যালবাম ") + QString::number(id)},
                      {QStringLiteral("english"), english},
                      {QStringLiteral("album_type"), QStringLiteral("audiobook")},
                      {QStringLiteral("language"), QStringLiteral("bn")},
                      {QStringLiteral("author_id"), 1},
                      {QStringLiteral("status"), QStringLiteral("published")},
                      {QStringLiteral("created_at"), iso(0)},
                      {QStringLiteral("updated_at"), iso(0)}};
    QVERIFY(QCoro::waitFor(DatabaseMethods::tryInsert(*Repo::shared().dbMain, QStringLiteral("media_albums"), album)) >
            0);
    for (int n = 1; n <= items; ++n) {
      QVariantMap row{{QStringLiteral("id"), id * 100 + n},
                      {QStringLiteral("title"), QStringLiteral("পর্ব ") + QString::number(n)},
                      {QStringLiteral("english"), QStringLiteral("item-") + QString::number(n)},
                      {QStringLiteral("content_type"), QStringLiteral("audio")},
                      {QStringLiteral("album_id"), id},
                      {QStringLiteral("stream_url"), streamUrl(n)},
                      {QStringLiteral("file_extension"), QStringLiteral("mp3")},
                      {QStringLiteral("duration"), 60},
                      {QStringLiteral("status"), QStringLiteral("published")},
                      {QStringLiteral("created_at"), iso(n)},
                      {QStringLiteral("updated_at"), iso(n)}};
      QVERIFY(QCoro::waitFor(
                  DatabaseMethods::tryInsert(*Repo::shared().dbMain, QStringLiteral("media_contents"), row)) > 0);
    }
  }

  QList<MediaContent> contents(qint64 albumId) {
    const auto album = QCoro::waitFor(Methods::getMediaAlbum(albumId));
    if (!album) return {};
    return QCoro::waitFor(Methods::getContents(*album));
  }

  void start(const MediaContent &item, bool downloadAll = false) {
    QCoro::waitFor(m_downloads->downloadContent(item, downloadAll, m_player));
  }

  void storeAnyProgress() {
    MediaContent other;
    other.id = 1;
    other.albumId = 1;
    QCoro::waitFor(Methods::getOrCreateMediaActivity(other));
  }

private slots:
  void initTestCase() {
    QVERIFY(!QCoro::waitFor(FileUtil::shared().initFromMain()));
    QCoro::waitFor(FileUtilMedia::shared().initFromMain());
    devserver::DevServerOptions options;
    options.prepareRounds = 0;
    m_server = std::make_unique<DevServer>(options);
    std::string error;
    QVERIFY2(m_server->start(&error), error.c_str());
    QVERIFY(m_scripted.start());

    UserPref::resetForTest();
    QCoro::waitFor(UserPref::shared().initFromMain());
    const devserver::ojson serverPrefs = m_server->preferences();
    for (const auto &[key, value] : serverPrefs.items())
      QCoro::waitFor(prefs().setString(QString::fromStdString(key), QString::fromStdString(value.get<std::string>())));
    Net::resetForTest();

    QVERIFY(m_dbDir.isValid());
    const std::optional<QString> dbError = useSampleDatabases(m_dbDir, false);
    QVERIFY2(!dbError, qPrintable(dbError.value_or(QString())));
    const QString media = QString::fromStdString(m_server->baseUrls().mediaStorage);
    insertAlbum(kAlbum, QStringLiteral("dl-album"), 12,
                [media](int n) { return media + QStringLiteral("media/dl-album/item-") + QString::number(n) + ".mp3"; });
    insertAlbum(kScripted, QStringLiteral("scripted"), 7, [this](int n) {
      return m_scripted.url(QStringLiteral("/s/") + QString::number(n) + QStringLiteral(".mp3"));
    });

    insertAlbum(kScripted2, QStringLiteral("scripted-two"), 2, [this](int n) {
      return m_scripted.url(QStringLiteral("/t/") + QString::number(n) + QStringLiteral(".mp3"));
    });

    connect(&ToastService::shared(), &ToastService::toastRequested, this,
            [this](const QString &text, int) { m_toasts << text; });
  }

  void init() {
    QDir(mediaRoot()).removeRecursively();
    QDir().mkpath(mediaRoot());
    QCoro::waitFor(DatabaseMethods::tryExecute(*Repo::shared().dbSecondary, QStringLiteral("DELETE FROM media_activities")));
    storeAnyProgress();
    QCoro::waitFor(DatabaseMethods::tryExecute(*Repo::shared().dbSecondary, QStringLiteral("DELETE FROM custom_playlist_items")));
    QCoro::waitFor(DatabaseMethods::tryExecute(*Repo::shared().dbSecondary, QStringLiteral("DELETE FROM custom_playlists")));
    m_server->clearFaults();
    m_server->clearRequests();
    m_server->setPrepareRounds(0);
    m_scripted.scripts.clear();
    m_scripted.requestCount.clear();
    m_toasts.clear();
    m_sheetOpened = 0;
    m_maxRunning = 0;

    m_player = new MediaProviderAudioplayers(nullptr, [] { return std::make_unique<FakeAudioPlayer>(); });
    m_player->setMpvProgram(QStringLiteral("/bin/true"));
    m_downloads = new MediaDownloadProvider(nullptr);
    m_downloads->setConnectivityCheck([]() -> QCoro::Task<bool> { co_return true; });
    m_downloads->setShowMediaPlayer([this] { ++m_sheetOpened; });
    m_downloads->setMirrorRetryInterval(5ms);
    connect(m_downloads, &MediaDownloadProvider::changed, this,
            [this] { m_maxRunning = std::max(m_maxRunning, m_downloads->activeDownloadsCount()); });
  }

  void cleanup() {
    delete m_downloads;
    m_downloads = nullptr;
    m_scripted.closeHeld();
    QCoreApplication::processEvents();
    delete m_player;
    m_player = nullptr;
  }

  void cleanupTestCase() {
    Net::shared().nam().clearConnectionCache();
    m_server->stop();
  }

  // ------------------------------------------------------------ one download

  void oneDownload() {
    const MediaContent item = contents(kAlbum).at(2);
    const QString key = item.toKey();
    start(item);
    QTRY_VERIFY(m_downloads->contentDownloaded().value(key));
    QVERIFY(m_downloads->activeDownloads().isEmpty());
    QCOMPARE(m_downloads->clientCount(), 0);
    QCOMPARE(m_downloads->subscriptionCount(), 0);
    QVERIFY(m_toasts.contains(QStringLiteral("Downloaded: পর্ব 3")));

    // Only the final file, with the served bytes; no temporary left beside it.
    QCOMPARE(filesBelow(mediaRoot()), QStringList{QStringLiteral("dl-album/item-3.mp3")});
    QFile file(item.getLocalContentPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray::fromStdString(m_server->audioBytes("mp3")));

    const auto requests = m_server->requests(Role::Media);
    QCOMPARE(int(requests.size()), 1);
    QCOMPARE(requests.front().acceptEncoding, std::string("identity"));
    // Another progress row exists: nothing starts playing.
    QCOMPARE(m_sheetOpened, 0);
    QVERIFY(!m_player->isPlaying());
  }

  void refusedRequests_data() {
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("withLink");
    QTest::addColumn<QString>("expected");
    QTest::newRow("offline") << false << true << "No internet connection";
    QTest::newRow("no link") << true << false << "No download link found!";
  }
  void refusedRequests() {
    QFETCH(bool, online);
    QFETCH(bool, withLink);
    QFETCH(QString, expected);
    MediaContent item = contents(kAlbum).at(0);
    if (!withLink) item.streamUrl.reset();
    m_downloads->setConnectivityCheck([online]() -> QCoro::Task<bool> { co_return online; });
    start(item);
    QCOMPARE(m_toasts, QStringList{expected});
    QVERIFY(m_downloads->activeDownloads().isEmpty());
    QCOMPARE(filesBelow(mediaRoot()), QStringList());
  }

  void serverError_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("404") << 404;
    QTest::newRow("500") << 500;
  }
  void serverError() {
    QFETCH(int, status);
    m_server->addFault(Role::Media, Fault::respond("/media/dl-album/item-1", status, "text/plain", "nope"));
    start(contents(kAlbum).at(0));
    QTRY_VERIFY(m_downloads->activeDownloads().isEmpty());
    QCOMPARE(m_toasts, QStringList{QStringLiteral("request failed with status code: ") + QString::number(status)});
    QCOMPARE(filesBelow(mediaRoot()), QStringList());
    QCOMPARE(m_downloads->clientCount(), 0);
  }

  // A body that ends short of, or beyond, its announced length is thrown away;
  // one without a length is taken whatever its size.
  void bodyLength_data() {
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<bool>("kept");
    QTest::newRow("1000 announced, 600 sent") << qint64(1000) << qint64(600) << false;
    QTest::newRow("1000 announced, none sent") << qint64(1000) << qint64(0) << false;
    QTest::newRow("exact") << qint64(1000) << qint64(1000) << true;
    QTest::newRow("no length") << qint64(-1) << qint64(700) << true;
  }
  void bodyLength() {
    QFETCH(qint64, announced);
    QFETCH(qint64, sent);
    QFETCH(bool, kept);
    m_scripted.scripts[QStringLiteral("/s/1.mp3")] = {announced, sent, false};
    const MediaContent item = contents(kScripted).at(0);
    QList<int> percents;
    connect(m_downloads, &MediaDownloadProvider::changed, this, [&] {
      const int p = m_downloads->downloadPercent(item.toKey());
      if (p > 0) percents << p;
    });
    StdoutCapture out;
    start(item);
    QTRY_VERIFY(m_downloads->activeDownloads().isEmpty());
    const QString log = out.text();
    out.restore();
    if (kept) {
      QTRY_VERIFY(m_downloads->contentDownloaded().value(item.toKey()));
      QCOMPARE(filesBelow(mediaRoot()), QStringList{QStringLiteral("scripted/item-1.mp3")});
      QCOMPARE(QFileInfo(item.getLocalContentPath()).size(), sent);
      // No progress for a body of unannounced length.
      QCOMPARE(percents.isEmpty(), announced < 0);
    } else {
      QCOMPARE(m_toasts, QStringList{QStringLiteral("Incomplete download")});
      QVERIFY2(log.contains(QStringLiteral("Incomplete download, expected 1000 bytes, but received ") +
                            QString::number(sent) + QStringLiteral(" bytes")),
               qPrintable(log));
      QCOMPARE(filesBelow(mediaRoot()), QStringList());
      QVERIFY(!m_downloads->contentDownloaded().value(item.toKey()));
    }
  }

  // A finished download takes the place of a file already at its path in
  // one step: when the move fails the older file is still there.
  void finishedDownloadReplacesTheOldFile_data() {
    QTest::addColumn<bool>("moveFails");
    QTest::newRow("moved") << false;
    QTest::newRow("move fails") << true;
  }
  void finishedDownloadReplacesTheOldFile() {
    QFETCH(bool, moveFails);
    // No length and no body yet: a temporary file gone missing still passes
    // the size check, so the move itself fails.
    m_scripted.scripts[QStringLiteral("/s/1.mp3")] = {-1, 0, true};
    const MediaContent item = contents(kScripted).at(0);
    const QString finalPath = item.getLocalContentPath();
    QVERIFY(QDir().mkpath(QFileInfo(finalPath).absolutePath()));
    QFile old(finalPath);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("older file");
    old.close();
    m_downloads->downloadContent(item, false, m_player);
    QTRY_VERIFY(m_scripted.isHeld(QStringLiteral("/s/1.mp3")));
    QTRY_COMPARE(filesBelow(mediaRoot()).size(), 2);
    const QString tempPath = mediaRoot() + QLatin1Char('/') + filesBelow(mediaRoot()).constLast();
    QVERIFY2(tempPath.endsWith(QStringLiteral("/scripted/item-1.mp3-") + tempPath.right(6)), qPrintable(tempPath));
    if (moveFails) QVERIFY(QFile::remove(tempPath));
    m_scripted.finishHeld(QStringLiteral("/s/1.mp3"));
    QTRY_VERIFY(m_downloads->activeDownloads().isEmpty());
    QCOMPARE(filesBelow(mediaRoot()), QStringList{QStringLiteral("scripted/item-1.mp3")});
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), moveFails ? QByteArray("older file") : QByteArray());
    QCOMPARE(m_downloads->contentDownloaded().value(item.toKey()), !moveFails);
    if (moveFails) QCOMPARE(m_toasts, QStringList{QStringLiteral("error: could not move the downloaded file into place")});
  }

  // A cancel while the connection is checked holds: the download does not go
  // on afterwards, and its freed place is not taken twice.
  void cancelDuringTheConnectionCheck() {
    Gate gate;
    m_downloads->setConnectivityCheck([&gate]() -> QCoro::Task<bool> {
      co_await qCoro(&gate, &Gate::opened);
      co_return true;
    });
    const QList<MediaContent> items = contents(kScripted);
    for (int n = 1; n <= 7; ++n) m_scripted.scripts[QStringLiteral("/s/%1.mp3").arg(n)] = {1000, 100, true};
    m_downloads->downloadContent(items.at(0), false, m_player);
    QCOMPARE(m_downloads->activeDownloadsCount(), 1);
    m_downloads->stopDownload(items.at(0));
    QCOMPARE(m_downloads->activeDownloadsCount(), 0);
    for (int n = 1; n <= 5; ++n) m_downloads->downloadContent(items.at(n), false, m_player);
    QCOMPARE(m_downloads->activeDownloadsCount(), 5);
    emit gate.opened();
    for (int n = 2; n <= 6; ++n) QTRY_VERIFY(m_scripted.isHeld(QStringLiteral("/s/%1.mp3").arg(n)));
    QCOMPARE(m_downloads->activeDownloadsCount(), 5);
    QCOMPARE(m_maxRunning, 5);
    QVERIFY(!m_downloads->activeDownloads().contains(items.at(0).toKey()));
    QCOMPARE(m_downloads->clientCount(), 5);
    QCOMPARE(m_scripted.requestCount.value(QStringLiteral("/s/1.mp3")), 0);
    QCOMPARE(m_toasts, QStringList{QStringLiteral("Download cancelled")});

    // Cancelled, asked again and then woken: the new request alone runs.
    m_downloads->stopDownloads();
    m_toasts.clear();
    m_downloads->downloadContent(items.at(6), false, m_player);
    m_downloads->stopDownload(items.at(6));
    m_downloads->downloadContent(items.at(6), false, m_player);
    emit gate.opened();
    QTRY_VERIFY(m_scripted.isHeld(QStringLiteral("/s/7.mp3")));
    QTRY_COMPARE(m_downloads->downloadPercent(items.at(6).toKey()), 10);
    QCOMPARE(m_scripted.requestCount.value(QStringLiteral("/s/7.mp3")), 1);
    QCOMPARE(m_downloads->clientCount(), 1);
    QCOMPARE(m_toasts, QStringList());
  }

  // A portal or error page answered with 200 is not audio: nothing is kept.
  void webPageNotKept() {
    m_server->addFault(Role::Media, Fault::respond("/media/dl-album/item-1", 200, "text/html; charset=utf-8",
                                                   "<html><body>login</body></html>"));
    start(contents(kAlbum).at(0));
    QTRY_VERIFY(m_downloads->activeDownloads().isEmpty());
    QCOMPARE(m_toasts, QStringList{QStringLiteral("error: the server sent a web page instead of audio")});
    QCOMPARE(filesBelow(mediaRoot()), QStringList());
    QVERIFY(!m_downloads->contentDownloaded().value(contents(kAlbum).at(0).toKey()));
  }

  // A server item's published checksum: a file that does not hash to it is
  // not kept; no checksum, or one of unknown form, checks nothing.
  void checksum_data() {
    const QByteArray served = QByteArray::fromStdString(m_server->audioBytes("mp3"));
    const QString sha256 = QString::fromLatin1(QCryptographicHash::hash(served, QCryptographicHash::Sha256).toHex());
    const QString sha1 = QString::fromLatin1(QCryptographicHash::hash(served, QCryptographicHash::Sha1).toHex());
    QTest::addColumn<QString>("sha");
    QTest::addColumn<bool>("kept");
    QTest::newRow("sha-256 matches") << sha256 << true;
    QTest::newRow("sha-1 matches, upper case") << sha1.toUpper() << true;
    QTest::newRow("sha-256 differs") << QString(64, QLatin1Char('0')) << false;
    QTest::newRow("sha-1 differs") << (sha1.startsWith(QLatin1Char('f')) ? QStringLiteral("e") : QStringLiteral("f")) + sha1.mid(1) << false;
    QTest::newRow("none") << QString() << true;
    QTest::newRow("unknown form") << QStringLiteral("abc") << true;
  }
  void checksum() {
    QFETCH(QString, sha);
    QFETCH(bool, kept);
    const MediaContent item = contents(kAlbum).at(1);
    QCoro::waitFor(DatabaseMethods::tryExecute(*Repo::shared().dbMain,
                                               QStringLiteral("UPDATE media_contents SET sha = ? WHERE id = ?"),
                                               {sha, item.id}));
    start(item);
    QTRY_VERIFY(m_downloads->activeDownloads().isEmpty());
    QCoro::waitFor(DatabaseMethods::tryExecute(*Repo::shared().dbMain,
                                               QStringLiteral("UPDATE media_contents SET sha = '' WHERE id = ?"),
                                               {item.id}));
    if (kept) {
      QTRY_VERIFY(m_downloads->contentDownloaded().value(item.toKey()));
      QCOMPARE(filesBelow(mediaRoot()), QStringList{QStringLiteral("dl-album/item-2.mp3")});
    } else {
      QCOMPARE(m_toasts, QStringList{QStringLiteral("error: the downloaded file does not match its checksum")});
      QCOMPARE(filesBelow(mediaRoot()), QStringList());
      QVERIFY(!m_downloads->contentDownloaded().value(item.toKey()));
    }
  }

  void onlyWebAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("file") << QStringLiteral("file:///etc/hostname");
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/a.mp3");
    QTest::newRow("no host") << QStringLiteral("http:///a.mp3");
  }
  void onlyWebAddresses() {
    QFETCH(QString, address);
    MediaContent item = contents(kAlbum).at(0);
    item.streamUrl = QUrl(address);
    start(item);
    QCOMPARE(m_toasts, QStringList{QStringLiteral("Only http and https links can be downloaded")});
    QVERIFY(m_downloads->activeDownloads().isEmpty());
    QCOMPARE(filesBelow(mediaRoot()), QStringList());
  }

  // The automatic retry asks for a place like any request; with the other
  // four places taken it still ends without an entry of its own.
  void retryFreesItsSlot() {
    const QList<MediaContent> held = contents(kScripted);
    for (int n = 1; n <= 4; ++n) {
      m_scripted.scripts[QStringLiteral("/s/%1.mp3").arg(n)] = {1000, 100, true};
      start(held.at(n - 1));
    }
    QCOMPARE(m_downloads->activeDownloadsCount(), 4);
    MediaContent bad = contents(kAlbum).at(1);
    bad.english = QStringLiteral("../escape");
    start(bad);
    QVERIFY(!m_downloads->activeDownloads().contains(bad.toKey()));
    QCOMPARE(m_downloads->activeDownloadsCount(), 4);
    m_downloads->stopDownloads();
  }

  // A download-all whose only running download fails has nothing left to run.
  void downloadAllFlagClearsOnLastFailure() {
    const QList<MediaContent> items = contents(kScripted); // no scripts: every path answers 404
    m_downloads->setAlbumDownloadingStatus(kScripted, true);
    m_downloads->setAlbumDownloadCancellationStatus(kScripted, false);
    start(items.at(0), true);
    QTRY_VERIFY(m_downloads->activeDownloads().isEmpty());
    // The chain tries every item once before it ends.
    QTRY_COMPARE(m_downloads->albumDownloadingStatus().value(kScripted, true), false);
    QCOMPARE(m_toasts.count(QStringLiteral("request failed with status code: 404")), items.size());
    QCOMPARE(filesBelow(mediaRoot()), QStringList());
  }

  // A name from the data that would leave the album folder is a failure of
  // preparing the file: retried once, then reported.
  void unsafeNameRetriedOnce() {
    MediaContent item = contents(kAlbum).at(0);
    item.english = QStringLiteral("../../escape");
    StdoutCapture out;
    start(item);
    const QString log = out.text();
    out.restore();
    QCOMPARE(log.count(QStringLiteral("auto retry downloading পর্ব 1")), 1);
    QCOMPARE(m_toasts, QStringList{QStringLiteral("error: the file name is not usable")});
    QVERIFY(m_downloads->activeDownloads().isEmpty());
    QCOMPARE(m_downloads->failedAttempts().value(item.streamUrl->toString()), 2);
    QVERIFY(m_server->requests(Role::Media).empty());
    QVERIFY(!QFileInfo::exists(mediaRoot() + QStringLiteral("/../escape.mp3")));
  }

  // ------------------------------------------------------------ limit and cancel

  void fiveAtATime() {
    const QList<MediaContent> items = contents(kScripted);
    for (int n = 1; n <= 7; ++n)
      m_scripted.scripts[QStringLiteral("/s/%1.mp3").arg(n)] = {1000, 100, true};
    for (const MediaContent &item : items) start(item);
    QCOMPARE(m_downloads->activeDownloadsCount(), 5);
    QCOMPARE(m_toasts.count(QStringLiteral("Wait for other downloads to finish")), 2);
    QVERIFY(!m_downloads->activeDownloads().contains(items.at(5).toKey()));
    QVERIFY(!m_downloads->activeDownloads().contains(items.at(6).toKey()));
    // Each running one has written its first tenth into its temporary file.
    for (int n = 0; n < 5; ++n) QTRY_COMPARE(m_downloads->downloadPercent(items.at(n).toKey()), 10);
    QCOMPARE(filesBelow(mediaRoot()).size(), 5);
    for (const QString &name : filesBelow(mediaRoot())) QVERIFY2(!name.endsWith(QStringLiteral(".mp3")), qPrintable(name));

    // Cancelling one frees its place and removes its partial file.
    m_toasts.clear();
    m_downloads->stopDownload(items.at(0));
    QCOMPARE(m_downloads->activeDownloadsCount(), 4);
    QVERIFY(m_downloads->contentCancelled().value(items.at(0).toKey()));
    QTRY_COMPARE(filesBelow(mediaRoot()).size(), 4);
    QCOMPARE(m_downloads->clientCount(), 4);
    start(items.at(5));
    QCOMPARE(m_downloads->activeDownloadsCount(), 5);
    QTRY_COMPARE(m_downloads->downloadPercent(items.at(5).toKey()), 10);

    // Cancelling everything stops every stream and leaves no partial file.
    m_downloads->stopDownloads();
    m_downloads->clearActiveDownloads();
    QCOMPARE(m_downloads->clientCount(), 0);
    QCOMPARE(m_downloads->subscriptionCount(), 0);
    QTRY_COMPARE(filesBelow(mediaRoot()), QStringList());
    QCOMPARE(m_downloads->activeDownloadsCount(), 0);
    QVERIFY(!m_downloads->contentDownloaded().value(items.at(1).toKey()));
  }

  // ------------------------------------------------------------ download-all

  void downloadAll() {
    const QList<MediaContent> items = contents(kAlbum);
    QCOMPARE(items.size(), 12);
    m_downloads->setAlbumContentsCount(kAlbum, 12);
    m_downloads->setAlbumDownloadingStatus(kAlbum, true);
    m_downloads->setAlbumDownloadCancellationStatus(kAlbum, false);
    start(items.at(0), true);
    QTRY_VERIFY_WITH_TIMEOUT(m_downloads->albumDownloaded().value(kAlbum), 30000);
    QTRY_VERIFY(!m_downloads->albumDownloadingStatus().value(kAlbum, true));
    QVERIFY(m_downloads->activeDownloads().isEmpty());
    QVERIFY(m_maxRunning >= 1 && m_maxRunning <= 5);
    QCOMPARE(filesBelow(mediaRoot()).size(), 12);
    for (const MediaContent &item : items) QVERIFY(m_downloads->contentDownloaded().value(item.toKey()));
    QCOMPARE(int(m_server->requests(Role::Media).size()), 12);
    QCOMPARE(m_downloads->albumDownloadedCount().value(kAlbum), 12);
    QCOMPARE(m_downloads->albumProgress().value(kAlbum), 100);
  }

  // The chain passes items that are already downloading: whenever one of
  // the five ends, done or failed, the next waiting item starts at once.
  void downloadAllKeepsFiveRunning_data() {
    QTest::addColumn<int>("ending");  // 1-based item whose download ends first
    QTest::addColumn<bool>("fails");
    QTest::newRow("first completes") << 1 << false;
    QTest::newRow("last of the five completes") << 5 << false;
    QTest::newRow("last of the five fails") << 5 << true;
    QTest::newRow("first fails") << 1 << true;
  }
  void downloadAllKeepsFiveRunning() {
    QFETCH(int, ending);
    QFETCH(bool, fails);
    Net::shared().setRequestTimeout(std::chrono::minutes(10));
    const auto restore = qScopeGuard([] { Net::shared().setRequestTimeout(Net::kDefaultTimeout); });
    const QList<MediaContent> items = contents(kScripted);
    auto path = [](int n) { return QStringLiteral("/s/%1.mp3").arg(n); };
    for (int n = 1; n <= 7; ++n) m_scripted.scripts[path(n)] = {1000, 100, true};
    m_downloads->setAlbumDownloadingStatus(kScripted, true);
    m_downloads->setAlbumDownloadCancellationStatus(kScripted, false);
    start(items.at(0), true);
    QTRY_COMPARE_WITH_TIMEOUT(m_downloads->activeDownloadsCount(), 5, 20000);
    for (int n = 1; n <= 5; ++n) QTRY_VERIFY(m_scripted.isHeld(path(n)));
    QVERIFY(!m_downloads->activeDownloads().contains(items.at(5).toKey()));

    if (fails) m_scripted.failHeld(path(ending));
    else m_scripted.finishHeld(path(ending));
    QTRY_VERIFY(!m_downloads->activeDownloads().contains(items.at(ending - 1).toKey()));
    QTRY_VERIFY(m_downloads->activeDownloads().contains(items.at(5).toKey()));
    QCOMPARE(m_downloads->activeDownloadsCount(), 5);
    QCOMPARE(m_downloads->contentDownloaded().value(items.at(ending - 1).toKey()), !fails);

    // The rest completes; the failed item is not tried again by the chain.
    for (int round = 0; round < 3; ++round)
      for (int n = 1; n <= 7; ++n) {
        QTRY_VERIFY(m_scripted.isHeld(path(n)) || !m_downloads->activeDownloads().contains(items.at(n - 1).toKey()));
        m_scripted.finishHeld(path(n));
      }
    QTRY_VERIFY_WITH_TIMEOUT(m_downloads->activeDownloads().isEmpty(), 20000);
    QTRY_VERIFY(!m_downloads->albumDownloadingStatus().value(kScripted, true));
    for (int n = 1; n <= 7; ++n)
      QCOMPARE(m_downloads->contentDownloaded().value(items.at(n - 1).toKey()), !(fails && n == ending));
    QVERIFY(m_maxRunning <= 5);
  }

  // One album's download-all ends with its last failure even while another
  // album's download still runs.
  void downloadAllFlagIsPerAlbum() {
    Net::shared().setRequestTimeout(std::chrono::minutes(10));
    const auto restore = qScopeGuard([] { Net::shared().setRequestTimeout(Net::kDefaultTimeout); });
    const QList<MediaContent> other = contents(kScripted2);
    m_scripted.scripts[QStringLiteral("/t/1.mp3")] = {1000, 100, true};
    m_scripted.scripts[QStringLiteral("/t/2.mp3")] = {1000, 100, true};
    m_downloads->setAlbumDownloadingStatus(kScripted2, true);
    start(other.at(0), true);
    QTRY_VERIFY(m_scripted.isHeld(QStringLiteral("/t/1.mp3")));
    QTRY_VERIFY(m_scripted.isHeld(QStringLiteral("/t/2.mp3")));

    const QList<MediaContent> items = contents(kScripted); // no scripts: every path answers 404
    m_downloads->setAlbumDownloadingStatus(kScripted, true);
    m_downloads->setAlbumDownloadCancellationStatus(kScripted, false);
    start(items.at(0), true);
    QTRY_VERIFY(!m_downloads->albumDownloadingStatus().value(kScripted, true));
    QCOMPARE(m_downloads->activeDownloadsCount(), 2);
    QVERIFY(m_downloads->albumDownloadingStatus().value(kScripted2));
    // Every item of the failing album was tried once, none twice.
    QCOMPARE(m_toasts.count(QStringLiteral("request failed with status code: 404")), items.size());
    m_downloads->stopDownloads();
  }

  // Offline, a download-all ends at its first item instead of toasting each.
  void downloadAllOffline() {
    m_downloads->setConnectivityCheck([]() -> QCoro::Task<bool> { co_return false; });
    m_downloads->setAlbumDownloadingStatus(kAlbum, true);
    start(contents(kAlbum).at(0), true);
    QCOMPARE(m_toasts, QStringList{QStringLiteral("No internet connection")});
    QVERIFY(!m_downloads->albumDownloadingStatus().value(kAlbum, true));
    QVERIFY(m_downloads->activeDownloads().isEmpty());
  }

  void downloadAllCancelled() {
    // The stalled transfers must outlast the waits below, however slow the machine.
    Net::shared().setRequestTimeout(std::chrono::minutes(10));
    const auto restore = qScopeGuard([] { Net::shared().setRequestTimeout(Net::kDefaultTimeout); });
    const QList<MediaContent> items = contents(kScripted);
    // The first two finish at once; the others stall mid-body.
    m_scripted.scripts[QStringLiteral("/s/1.mp3")] = {1000, 1000, false};
    m_scripted.scripts[QStringLiteral("/s/2.mp3")] = {1000, 1000, false};
    for (int n = 3; n <= 7; ++n) m_scripted.scripts[QStringLiteral("/s/%1.mp3").arg(n)] = {1000, 100, true};
    m_downloads->setAlbumDownloadingStatus(kScripted, true);
    m_downloads->setAlbumDownloadCancellationStatus(kScripted, false);
    start(items.at(0), true);
    // Under a loaded machine the first two and the fifth stalled download can take a while.
    QTRY_VERIFY_WITH_TIMEOUT(m_downloads->contentDownloaded().value(items.at(1).toKey()), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_downloads->activeDownloadsCount(), 5, 20000);
    QVERIFY(m_downloads->albumDownloadingStatus().value(kScripted));

    // The album page's cancel.
    m_downloads->setAlbumDownloadStatus(kScripted, false);
    m_downloads->setAlbumDownloadingStatus(kScripted, false);
    m_downloads->setAlbumDownloadCancellationStatus(kScripted, true);
    m_downloads->stopDownloads();
    m_downloads->clearActiveDownloads();
    m_downloads->clearAlbumProgress();
    QCOMPARE(m_downloads->clientCount(), 0);
    QCOMPARE(m_downloads->subscriptionCount(), 0);
    QTRY_COMPARE(filesBelow(mediaRoot()),
                 (QStringList{QStringLiteral("scripted/item-1.mp3"), QStringLiteral("scripted/item-2.mp3")}));
    QTest::qWait(100);
    QCOMPARE(m_downloads->activeDownloadsCount(), 0);
    QVERIFY(!m_downloads->albumDownloadingStatus().value(kScripted));
    QVERIFY(m_downloads->contentDownloaded().value(items.at(0).toKey()));
  }

private:
  static QString scriptedPath(int n) { return QStringLiteral("/s/%1.mp3").arg(n); }
  // Seven scripted tracks held at their start: the first started on its
  // own, then the album page's "Download all audio", until five run.
  void downloadAllBesideItsFirstItem(const QList<MediaContent> &items) {
    for (int n = 1; n <= 7; ++n) m_scripted.scripts[scriptedPath(n)] = {1000, 100, true};
    start(items.at(0));
    QTRY_VERIFY(m_scripted.isHeld(scriptedPath(1)));
    m_downloads->setAlbumDownloadingStatus(kScripted, true);
    m_downloads->setAlbumDownloadCancellationStatus(kScripted, false);
    start(items.at(0), true);
    QTRY_COMPARE_WITH_TIMEOUT(m_downloads->activeDownloadsCount(), 5, 20000);
  }

private slots:
  // A download-all whose first missing item already runs on its own goes on
  // past it; the running one continues the chain when it ends.
  void downloadAllPastARunningItem() {
    Net::shared().setRequestTimeout(std::chrono::minutes(10));
    const auto restore = qScopeGuard([] { Net::shared().setRequestTimeout(Net::kDefaultTimeout); });
    const QList<MediaContent> items = contents(kScripted);
    downloadAllBesideItsFirstItem(items);
    if (QTest::currentTestFailed()) return;
    auto path = [](int n) { return scriptedPath(n); };
    QVERIFY(m_downloads->albumDownloadingStatus().value(kScripted));
    // The item started on its own ends first; the sixth takes its place.
    m_scripted.finishHeld(path(1));
    QTRY_VERIFY(m_downloads->activeDownloads().contains(items.at(5).toKey()));
    for (int round = 0; round < 3; ++round)
      for (int n = 2; n <= 7; ++n) {
        QTRY_VERIFY(m_scripted.isHeld(path(n)) || !m_downloads->activeDownloads().contains(items.at(n - 1).toKey()));
        m_scripted.finishHeld(path(n));
      }
    QTRY_VERIFY_WITH_TIMEOUT(m_downloads->activeDownloads().isEmpty(), 20000);
    for (const MediaContent &item : items) QVERIFY(m_downloads->contentDownloaded().value(item.toKey()));
    QTRY_VERIFY(!m_downloads->albumDownloadingStatus().value(kScripted, true));
    QCOMPARE(m_scripted.requestCount.value(path(1)), 1);
  }

  // The end of a download-all's download (here one started on its own
  // before it), completed or failed, hands its slot to the album's next
  // missing item at once: by the next turn of the event loop five of the
  // album run again. A gap there is a slot another download could take, and
  // an album that can look done.
  void downloadAllHandsTheFreedSlotOn_data() {
    QTest::addColumn<bool>("completes");
    QTest::newRow("completed") << true;
    QTest::newRow("failed") << false;
  }
  void downloadAllHandsTheFreedSlotOn() {
    QFETCH(bool, completes);
    Net::shared().setRequestTimeout(std::chrono::minutes(10));
    const auto restore = qScopeGuard([] { Net::shared().setRequestTimeout(Net::kDefaultTimeout); });
    const QList<MediaContent> items = contents(kScripted);
    downloadAllBesideItsFirstItem(items);
    if (QTest::currentTestFailed()) return;
    auto path = [](int n) { return scriptedPath(n); };
    int runningAfter = -1;
    const QString first = items.at(0).toKey();
    const QMetaObject::Connection watching = connect(m_downloads, &MediaDownloadProvider::changed, this, [&] {
      if (runningAfter != -1 || m_downloads->activeDownloads().contains(first)) return;
      runningAfter = -2;
      QTimer::singleShot(0, this, [&] { runningAfter = m_downloads->activeDownloadsCount(); });
    });
    const auto unwatch = qScopeGuard([watching] { disconnect(watching); });
    if (completes) m_scripted.finishHeld(path(1));
    else m_scripted.failHeld(path(1));
    QTRY_VERIFY(runningAfter >= 0);
    QCOMPARE(runningAfter, 5);
    QVERIFY(m_downloads->activeDownloads().contains(items.at(5).toKey()));
    QCOMPARE(m_downloads->contentDownloaded().value(first), completes);
    m_downloads->stopDownloads();
  }

  // Refused because five run already: the album's download-all has nothing
  // running and says so.
  void downloadAllRefusedAtTheLimit() {
    Net::shared().setRequestTimeout(std::chrono::minutes(10));
    const auto restore = qScopeGuard([] { Net::shared().setRequestTimeout(Net::kDefaultTimeout); });
    const QList<MediaContent> held = contents(kScripted);
    for (int n = 1; n <= 5; ++n) {
      m_scripted.scripts[QStringLiteral("/s/%1.mp3").arg(n)] = {1000, 100, true};
      start(held.at(n - 1));
    }
    QCOMPARE(m_downloads->activeDownloadsCount(), 5);
    m_downloads->setAlbumDownloadingStatus(kAlbum, true);
    m_downloads->setAlbumDownloadCancellationStatus(kAlbum, false);
    start(contents(kAlbum).at(0), true);
    QCOMPARE(m_toasts, QStringList{QStringLiteral("Wait for other downloads to finish")});
    QCOMPARE(m_downloads->albumDownloadingStatus().value(kAlbum, true), false);
    QCOMPARE(m_downloads->activeDownloadsCount(), 5);
    m_downloads->stopDownloads();
  }

  // When the chain looks for its next item, downloads of another album hold
  // all five slots and none of this album's runs: the download-all says so,
  // stays on, and goes on as soon as one of them ends.
  void downloadAllWaitsForAFreeSlot() {
    Net::shared().setRequestTimeout(std::chrono::minutes(10));
    const auto restore = qScopeGuard([] { Net::shared().setRequestTimeout(Net::kDefaultTimeout); });
    const QList<MediaContent> others = contents(kScripted);
    const QList<MediaContent> mine = contents(kScripted2);
    auto path = [](int n) { return QStringLiteral("/s/%1.mp3").arg(n); };
    for (int n = 1; n <= 5; ++n) m_scripted.scripts[path(n)] = {1000, 100, true};
    for (int n = 1; n <= 2; ++n) m_scripted.scripts[QStringLiteral("/t/%1.mp3").arg(n)] = {1000, 1000, false};
    for (int n = 1; n <= 4; ++n) start(others.at(n - 1));
    QCOMPARE(m_downloads->activeDownloadsCount(), 4);
    // The fifth other download takes the slot the album's first item frees.
    bool taken = false;
    const QString first = mine.at(0).toKey();
    const QMetaObject::Connection taking = connect(m_downloads, &MediaDownloadProvider::changed, this, [&] {
      if (taken || !m_downloads->contentDownloaded().value(first) || m_downloads->activeDownloads().contains(first))
        return;
      taken = true;
      m_downloads->downloadContent(others.at(4), false, m_player);
    });
    const auto untake = qScopeGuard([taking] { disconnect(taking); });
    m_downloads->setAlbumDownloadingStatus(kScripted2, true);
    m_downloads->setAlbumDownloadCancellationStatus(kScripted2, false);
    start(mine.at(0), true);
    QTRY_VERIFY(taken);
    QTRY_VERIFY(m_toasts.contains(QStringLiteral("Wait for other downloads to finish")));
    QTRY_COMPARE(m_downloads->activeDownloadsCount(), 5);
    QTest::qWait(50);
    QVERIFY(m_downloads->albumDownloadingStatus().value(kScripted2));
    QVERIFY(!m_downloads->activeDownloads().contains(mine.at(1).toKey()));

    QTRY_VERIFY(m_scripted.isHeld(path(1)));
    m_scripted.finishHeld(path(1));
    QTRY_VERIFY(m_downloads->contentDownloaded().value(mine.at(1).toKey()));
    QTRY_VERIFY(!m_downloads->albumDownloadingStatus().value(kScripted2, true));
    QCOMPARE(m_toasts.count(QStringLiteral("Wait for other downloads to finish")), 1);
    QVERIFY(m_maxRunning <= 5);
    m_downloads->stopDownloads();
  }

  // A download-all that waits for a slot and loses the freed one to another
  // download waits again without a second word.
  void downloadAllLosingAFreedSlotSaysSoOnce() {
    Net::shared().setRequestTimeout(std::chrono::minutes(10));
    const auto restore = qScopeGuard([] { Net::shared().setRequestTimeout(Net::kDefaultTimeout); });
    const QList<MediaContent> others = contents(kScripted);
    const QList<MediaContent> mine = contents(kScripted2);
    auto path = [](int n) { return QStringLiteral("/s/%1.mp3").arg(n); };
    for (int n = 1; n <= 7; ++n) m_scripted.scripts[path(n)] = {1000, 100, true};
    for (int n = 1; n <= 2; ++n) m_scripted.scripts[QStringLiteral("/t/%1.mp3").arg(n)] = {1000, 1000, false};
    for (int n = 1; n <= 4; ++n) start(others.at(n - 1));
    // Twice a download of the other album takes a freed slot: the one the
    // album's first item frees, and the next one while the waiting
    // download-all looks for its next item (the database is held meanwhile,
    // so that the look cannot end first).
    int taken = 4;
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> open = gate->get_future().share();
    const auto release = qScopeGuard([gate] {
      try { gate->set_value(); } catch (const std::future_error &) {}
    });
    const QMetaObject::Connection taking = connect(m_downloads, &MediaDownloadProvider::changed, this, [&] {
      const QString ended = taken == 4 ? mine.at(0).toKey() : others.at(0).toKey();
      if (taken > 5 || !m_downloads->contentDownloaded().value(ended) || m_downloads->activeDownloads().contains(ended))
        return;
      const MediaContent next = others.at(taken++);
      if (taken == 5) {
        m_downloads->downloadContent(next, false, m_player);
        return;
      }
      DbDetail::post([open] { open.wait(); });
      QTimer::singleShot(0, this, [this, next, gate] {
        m_downloads->downloadContent(next, false, m_player);
        try { gate->set_value(); } catch (const std::future_error &) {}
      });
    });
    const auto untake = qScopeGuard([taking] { disconnect(taking); });
    m_downloads->setAlbumDownloadingStatus(kScripted2, true);
    m_downloads->setAlbumDownloadCancellationStatus(kScripted2, false);
    start(mine.at(0), true);
    QTRY_VERIFY(m_toasts.contains(QStringLiteral("Wait for other downloads to finish")));
    QTRY_COMPARE(m_downloads->activeDownloadsCount(), 5);

    QTRY_VERIFY(m_scripted.isHeld(path(1)));
    m_scripted.finishHeld(path(1));
    QTRY_COMPARE(taken, 6);
    QTRY_VERIFY(m_downloads->activeDownloads().contains(others.at(5).toKey()));
    QTRY_COMPARE(m_downloads->activeDownloadsCount(), 5);
    QVERIFY(!m_downloads->activeDownloads().contains(mine.at(1).toKey()));
    QVERIFY(m_downloads->albumDownloadingStatus().value(kScripted2));

    // The next freed slot is its own.
    QTRY_VERIFY(m_scripted.isHeld(path(2)));
    m_scripted.finishHeld(path(2));
    QTRY_VERIFY(m_downloads->contentDownloaded().value(mine.at(1).toKey()));
    QCOMPARE(m_toasts.count(QStringLiteral("Wait for other downloads to finish")), 1);
    m_downloads->stopDownloads();
  }

  // "Download all" while five of the album's own downloads run: nothing new
  // can start, which it says, and it goes on when one of them ends.
  void downloadAllBehindItsOwnRunningSaysSo() {
    Net::shared().setRequestTimeout(std::chrono::minutes(10));
    const auto restore = qScopeGuard([] { Net::shared().setRequestTimeout(Net::kDefaultTimeout); });
    const QList<MediaContent> items = contents(kScripted);
    auto path = [](int n) { return QStringLiteral("/s/%1.mp3").arg(n); };
    for (int n = 1; n <= 7; ++n) m_scripted.scripts[path(n)] = {1000, 100, true};
    for (int n = 1; n <= 5; ++n) start(items.at(n - 1));
    m_downloads->setAlbumDownloadingStatus(kScripted, true);
    m_downloads->setAlbumDownloadCancellationStatus(kScripted, false);
    start(items.at(0), true);
    QCOMPARE(m_toasts.count(QStringLiteral("Wait for other downloads to finish")), 1);
    QTRY_VERIFY(m_scripted.isHeld(path(1)));
    m_scripted.finishHeld(path(1));
    QTRY_VERIFY(m_downloads->activeDownloads().contains(items.at(5).toKey()));
    QCOMPARE(m_toasts.count(QStringLiteral("Wait for other downloads to finish")), 1);
    m_downloads->stopDownloads();
  }

  // The bar under an album counts the files that exist: a count left from
  // an earlier download goes with files removed since, whether the album
  // page was opened again or stayed open.
  void albumCountFollowsTheFiles_data() {
    QTest::addColumn<bool>("reopened");
    QTest::newRow("page opened again") << true;
    QTest::newRow("page stayed open") << false;
  }
  void albumCountFollowsTheFiles() {
    QFETCH(bool, reopened);
    Net::shared().setRequestTimeout(std::chrono::minutes(10));
    const auto restore = qScopeGuard([] { Net::shared().setRequestTimeout(Net::kDefaultTimeout); });
    const QList<MediaContent> items = contents(kScripted2);
    const auto album = QCoro::waitFor(Methods::getMediaAlbum(kScripted2));
    QVERIFY(album);
    m_scripted.scripts[QStringLiteral("/t/1.mp3")] = {1000, 1000, false};
    start(items.at(0));
    QTRY_VERIFY(m_downloads->contentDownloaded().value(items.at(0).toKey()));
    QCOMPARE(m_downloads->albumDownloadedCount().value(kScripted2), 1);

    std::unique_ptr<PageAlbumContentsState> page;
    auto open = [&] {
      page = std::make_unique<PageAlbumContentsState>();
      page->useServices(m_downloads, m_player);
      page->setAlbum(*album);
      QCoro::waitFor(page->initialLoad());
    };
    if (!reopened) open();
    QVERIFY(QFile::remove(items.at(0).getLocalContentPath()));
    if (reopened) open();
    // The first item is fetched again and hangs there.
    m_scripted.scripts[QStringLiteral("/t/1.mp3")] = {1000, 100, true};
    m_scripted.scripts[QStringLiteral("/t/2.mp3")] = {1000, 100, true};
    page->downloadAll();
    QTRY_VERIFY(m_scripted.isHeld(QStringLiteral("/t/1.mp3")));
    // What the reciter list's and the audio home's bars read.
    QTRY_VERIFY(PageAudioState::showsAlbumProgress(*m_downloads, kScripted2));
    QCOMPARE(m_downloads->albumDownloadedCount().value(kScripted2), 0);
    QCOMPARE(m_downloads->albumContentsCount().value(kScripted2), 2);
    QCOMPARE(m_downloads->albumProgress().value(kScripted2), 0);
    m_downloads->stopDownloads();
  }

  // stopDownloads (the Cancel of one album, the deletion of a playlist) ends
  // every download of every album in whatever state: no entry, ring, slot or
  // download-all flag stays, nothing is retried, no file is left.
  void stopDownloadsEndsEveryState_data() {
    QTest::addColumn<bool>("silent"); // awaiting an answer, or receiving
    QTest::newRow("receiving") << false;
    QTest::newRow("awaiting an answer") << true;
  }
  void stopDownloadsEndsEveryState() {
    QFETCH(bool, silent);
    Net::shared().setRequestTimeout(std::chrono::minutes(10));
    const auto restore = qScopeGuard([] { Net::shared().setRequestTimeout(Net::kDefaultTimeout); });
    const QList<MediaContent> other = contents(kScripted2);
    for (int n = 1; n <= 2; ++n) {
      ScriptedServer::Script script{1000, 100, true};
      script.silent = silent;
      m_scripted.scripts[QStringLiteral("/t/%1.mp3").arg(n)] = script;
    }
    m_downloads->setAlbumDownloadingStatus(kScripted2, true);
    m_downloads->setAlbumDownloadCancellationStatus(kScripted2, false);
    // Not awaited: a download without an answer waits until it is stopped.
    m_downloads->downloadContent(other.at(0), true, m_player);
    m_downloads->downloadContent(other.at(1), false, m_player);
    QTRY_VERIFY(m_scripted.isHeld(QStringLiteral("/t/1.mp3")) && m_scripted.isHeld(QStringLiteral("/t/2.mp3")));
    QTRY_COMPARE(m_downloads->activeDownloadsCount(), 2);
    m_toasts.clear();

    m_downloads->stopDownloads();
    QCOMPARE(m_downloads->activeDownloadsCount(), 0);
    QVERIFY(!m_downloads->albumDownloadingStatus().value(kScripted2, true));
    QCOMPARE(m_downloads->clientCount(), 0);
    QCOMPARE(m_downloads->subscriptionCount(), 0);
    // The cut transfers end out of sight: nothing starts again or stays.
    QTest::qWait(300);
    QCOMPARE(m_downloads->activeDownloadsCount(), 0);
    QVERIFY(!m_downloads->albumDownloadingStatus().value(kScripted2, true));
    QCOMPARE(m_scripted.requestCount.value(QStringLiteral("/t/1.mp3")), 1);
    QCOMPARE(m_scripted.requestCount.value(QStringLiteral("/t/2.mp3")), 1);
    QTRY_COMPARE(filesBelow(mediaRoot()), QStringList());
    QCOMPARE(m_toasts, QStringList());
  }

  // ------------------------------------------------------------ mirrors

  void mirrorDownload_data() {
    QTest::addColumn<int>("prepareRounds");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("ready at once") << 0 << true;
    QTest::newRow("downloading twice, then ready") << 2 << true;
    QTest::newRow("downloading for ever") << 1000 << false;
  }
  void mirrorDownload() {
    QFETCH(int, prepareRounds);
    QFETCH(bool, succeeds);
    m_server->setPrepareRounds(prepareRounds);
    YTExplodePlaylist fetched;
    fetched.playlist = {QStringLiteral("PLdl"), QStringLiteral("ভিডিও তালিকা"), QStringLiteral("কেউ"), QString()};
    // A video of its own per row: the mirrors count preparations per video.
    fetched.videos << YTVideo{QStringLiteral("vid") + QString::number(prepareRounds), QStringLiteral("প্রথম ভিডিও"), QStringLiteral("কেউ"), 90s, {}};
    QCoro::waitFor(Methods::syncYoutubePlaylist(fetched));
    const auto playlist = QCoro::waitFor(Methods::getMediaAlbumFromYtPlaylist(fetched));
    QVERIFY(playlist);
    const QList<MediaContent> videos = QCoro::waitFor(Methods::getContents(*playlist));
    QCOMPARE(videos.size(), 1);
    const MediaContent video = videos.at(0);
    QVERIFY(video.isYoutubeItem);

    StdoutCapture out;
    start(video);
    QTRY_VERIFY_WITH_TIMEOUT(m_downloads->activeDownloads().isEmpty(), 20000);
    const QString log = out.text();
    out.restore();
    int prepares = 0;
    for (int m = 0; m < devserver::kMirrorCount; ++m) prepares += m_server->prepareCalls(m, video.youtubeUrl->toStdString());
    if (succeeds) {
      QTRY_VERIFY(m_downloads->contentDownloaded().value(video.toKey()));
      QFile file(video.getLocalContentPath());
      QVERIFY(file.open(QIODevice::ReadOnly));
      QCOMPARE(file.readAll(), QByteArray::fromStdString(m_server->audioBytes("mp3")));
      QCOMPARE(prepares, prepareRounds + 1);
      QCOMPARE(log.count(QStringLiteral("preparation status: downloading, retrying...")), prepareRounds);
      QCOMPARE(filesBelow(mediaRoot()).size(), 1);
    } else {
      QCOMPARE(prepares, MediaDownloadProvider::kMirrorAttempts);
      QCOMPARE(m_toasts, QStringList{QStringLiteral("failed to download youtube audio something went wrong while "
                                                    "downloading প্রথম ভিডিও")});
      QCOMPARE(filesBelow(mediaRoot()), QStringList());
      QCOMPARE(m_downloads->clientCount(), 0);
    }
  }

  // Delete Playlist while a video is still being prepared on a mirror: the
  // preparation ends with the playlist, no folder comes back, no file is left.
  void deletePlaylistWhileAMirrorPrepares() {
    m_server->setPrepareRounds(1000);
    YTExplodePlaylist fetched;
    fetched.playlist = {QStringLiteral("PLdel"), QStringLiteral("মুছে ফেলা তালিকা"), QStringLiteral("কেউ"), QString()};
    fetched.videos << YTVideo{QStringLiteral("viddel"), QStringLiteral("প্রস্তুত হচ্ছে"), QStringLiteral("কেউ"), 90s, {}};
    QCoro::waitFor(Methods::syncYoutubePlaylist(fetched));
    const auto playlist = QCoro::waitFor(Methods::getMediaAlbumFromYtPlaylist(fetched));
    QVERIFY(playlist);
    const QList<MediaContent> videos = QCoro::waitFor(Methods::getContents(*playlist));
    QCOMPARE(videos.size(), 1);
    const MediaContent video = videos.at(0);
    auto prepares = [&] {
      int calls = 0;
      for (int m = 0; m < devserver::kMirrorCount; ++m) calls += m_server->prepareCalls(m, video.youtubeUrl->toStdString());
      return calls;
    };
    const QString folder = video.getLocalAlbumPath();

    m_downloads->downloadContent(video, false, m_player);
    QTRY_VERIFY(prepares() >= 1);
    QVERIFY(QDir(folder).exists());
    PageAlbumContentsState page;
    page.useServices(m_downloads, m_player);
    page.setAlbum(*playlist);
    QCoro::waitFor(page.deletePlaylist());
    QVERIFY(!QDir(folder).exists());
    QCOMPARE(m_downloads->activeDownloadsCount(), 0);

    // The mirror would be ready now: nobody asks it any more.
    m_server->setPrepareRounds(0);
    const int asked = prepares();
    QTest::qWait(300);
    QCOMPARE(prepares(), asked);
    QVERIFY(!QDir(folder).exists());
    QCOMPARE(filesBelow(mediaRoot()), QStringList());
    QCOMPARE(m_downloads->activeDownloadsCount(), 0);
  }

  // ------------------------------------------------------------ playlist import

  // The import of the stand-in's demo playlist, as the demo runs it: the
  // playlist service setting sends the fetch to the stand-in, never to the
  // program. The album is stored and opened; a second import refreshes it.
  void importDemoPlaylist() {
    const QString program = YtPlaylistClient::program();
    YtPlaylistClient::setProgram(QStringLiteral("/nonexistent/yt-dlp"));
    const auto restore = qScopeGuard([program, this] {
      YtPlaylistClient::setProgram(program);
      m_server->setDemoPlaylistVideos(3);
    });
    QCOMPARE(YtPlaylistClient::serviceUrl(), QString::fromStdString(m_server->playlistServiceUrl()));
    const QString link = YTUrls::playlistPageUrl(QString::fromLatin1(devserver::DevServer::demoPlaylistId()));
    auto userRows = [](const QString &sql) {
      return QCoro::waitFor(DatabaseMethods::tryRawQuery(*Repo::shared().dbSecondary, sql, {}));
    };
    for (int videos : {3, 4}) {
      m_server->setDemoPlaylistVideos(videos);
      CreateCustomAudioDialogState dialog;
      QSignalSpy finished(&dialog, &CreateCustomAudioDialogState::finished);
      QSignalSpy pushed(&AppRouter::shared(), &AppRouter::pushRequested);
      QCoro::waitFor(dialog.createTask(link));
      QVERIFY2(dialog.errorText().isEmpty(), qPrintable(dialog.errorText()));
      QCOMPARE(finished.count(), 1);
      QCOMPARE(pushed.count(), 1);
      const MediaAlbum opened =
          AppRouter::shared().argumentsAt(AppRouter::shared().depth() - 1).value(QStringLiteral("album")).value<MediaAlbum>();
      QCOMPARE(opened.title, QStringLiteral("ভেলিস্তো ডেমো প্লেলিস্ট"));
      QVERIFY(opened.isCustom);

      const DbRows playlists = userRows(QStringLiteral("SELECT uuid, url FROM custom_playlists"));
      QCOMPARE(playlists.size(), 1);
      QCOMPARE(playlists.first().value("url").toString(), link);
      QCOMPARE(opened.customPlaylistUuid, std::optional<QString>(playlists.first().value("uuid").toString()));
      const QList<MediaContent> items = QCoro::waitFor(Methods::getContents(opened));
      QCOMPARE(items.size(), videos);
      QCOMPARE(items.first().title, QStringLiteral("ডেমো পর্ব ১"));
      QVERIFY(items.first().isYoutubeItem);
    }
    // Another playlist is not on the stand-in: one plain sentence, nothing stored.
    CreateCustomAudioDialogState dialog;
    QCoro::waitFor(dialog.createTask(YTUrls::playlistPageUrl(QStringLiteral("PLnotThere"))));
    QCOMPARE(dialog.errorText(), YtPlaylistClient::kNotFound);
    QCOMPARE(userRows(QStringLiteral("SELECT uuid FROM custom_playlists")).size(), 1);
  }

private:
  // The demo playlist (three videos) imported: its album page is on top of
  // the router and loaded into `page`.
  void openImportedDemoAlbum(PageAlbumContentsState &page, int &albumIndex, int &albumRoute) {
    AppRouter::resetForTest();
    AppRouter::shared().reportInitialRoute();
    m_server->setDemoPlaylistVideos(3);
    CreateCustomAudioDialogState dialog;
    QCoro::waitFor(dialog.createTask(YTUrls::playlistPageUrl(QString::fromLatin1(devserver::DevServer::demoPlaylistId()))));
    QVERIFY2(dialog.errorText().isEmpty(), qPrintable(dialog.errorText()));
    AppRouter &router = AppRouter::shared();
    albumIndex = router.depth() - 1;
    QCOMPARE(router.titleAt(albumIndex), QStringLiteral("PageAlbumContents"));
    albumRoute = router.routeAt(albumIndex)->id;
    page.useServices(m_downloads, m_player);
    page.setRouteIndex(albumIndex);
    QCoro::waitFor(page.initialLoad());
    QCOMPARE(page.contents().size(), 3);
  }

private slots:
  // A refresh waits for its fetch; then it replaces only its own page. A
  // page opened meanwhile stays on top, and the album page under it shows
  // the refreshed album in place.
  void playlistRefreshClosesOnlyItsPage_data() {
    QTest::addColumn<bool>("openAnother");
    QTest::newRow("album page on top") << false;
    QTest::newRow("another page opened during the fetch") << true;
  }
  void playlistRefreshClosesOnlyItsPage() {
    QFETCH(bool, openAnother);
    const QString program = YtPlaylistClient::program();
    YtPlaylistClient::setProgram(QStringLiteral("/nonexistent/yt-dlp"));
    const auto restore = qScopeGuard([program, this] {
      YtPlaylistClient::setProgram(program);
      m_server->setDemoPlaylistVideos(3);
    });
    PageAlbumContentsState page;
    int albumIndex = -1;
    int albumRoute = -1;
    openImportedDemoAlbum(page, albumIndex, albumRoute);
    if (QTest::currentTestFailed()) return;
    AppRouter &router = AppRouter::shared();
    m_server->setDemoPlaylistVideos(4);
    QCoro::Task<> refreshing = page.refreshYtPlaylist();
    QVERIFY(page.isRefreshing()); // waiting for the fetch
    if (openAnother) AppRouter::pushQariList();
    QCoro::waitFor(std::move(refreshing));
    QVERIFY(m_toasts.contains(QStringLiteral("Playlist refreshed")));
    QVERIFY(!page.isRefreshing());
    if (openAnother) {
      QCOMPARE(router.stack().size(), albumIndex + 2);
      QCOMPARE(router.titleAt(albumIndex + 1), QStringLiteral("PageQariList"));
      QCOMPARE(router.routeAt(albumIndex)->id, albumRoute);
      QTRY_COMPARE(page.contents().size(), 4);
    } else {
      // The stale page went; a new one of the same album took its place.
      QCOMPARE(router.depth(), albumIndex + 1);
      QCOMPARE(router.titleAt(albumIndex), QStringLiteral("PageAlbumContents"));
      QVERIFY(router.routeAt(albumIndex)->id != albumRoute);
      const MediaAlbum opened = router.argumentsAt(albumIndex).value(QStringLiteral("album")).value<MediaAlbum>();
      QCOMPARE(opened.id, page.album().id);
      QCOMPARE(QCoro::waitFor(Methods::getContents(opened)).size(), 4);
    }
  }

  // Delete Playlist waits for the database, then closes only its own page:
  // a page opened meanwhile stays on top, and the deleted playlist's page
  // under it goes as soon as it is shown again. The player stops, whatever
  // album it plays.
  void deletePlaylistClosesOnlyItsPage_data() {
    QTest::addColumn<bool>("openAnother");
    QTest::newRow("album page on top") << false;
    QTest::newRow("another page opened during the delete") << true;
  }
  void deletePlaylistClosesOnlyItsPage() {
    QFETCH(bool, openAnother);
    const QString program = YtPlaylistClient::program();
    YtPlaylistClient::setProgram(QStringLiteral("/nonexistent/yt-dlp"));
    const auto restore = qScopeGuard([program] { YtPlaylistClient::setProgram(program); });
    PageAlbumContentsState page;
    int albumIndex = -1;
    int albumRoute = -1;
    openImportedDemoAlbum(page, albumIndex, albumRoute);
    if (QTest::currentTestFailed()) return;
    AppRouter &router = AppRouter::shared();

    const QList<MediaContent> other = contents(kAlbum).mid(0, 1);
    QDir().mkpath(QFileInfo(other.at(0).getLocalContentPath()).absolutePath());
    QFile track(other.at(0).getLocalContentPath());
    QVERIFY(track.open(QIODevice::WriteOnly));
    track.close();
    const std::optional<QString> playError = QCoro::waitFor(m_player->playPauseResumeFromList(other.at(0), other));
    QVERIFY2(!playError, qPrintable(playError.value_or(QString())));
    QVERIFY(m_player->isPlaying());

    QCoro::Task<> deleting = page.deletePlaylist();
    if (openAnother) AppRouter::pushQariList();
    QCoro::waitFor(std::move(deleting));
    QVERIFY(!m_player->isPlaying());
    if (openAnother) {
      QCOMPARE(router.depth(), albumIndex + 2);
      QCOMPARE(router.titleAt(albumIndex + 1), QStringLiteral("PageQariList"));
      QCOMPARE(router.routeAt(albumIndex)->id, albumRoute);
      QVERIFY(router.pop()); // back to the deleted playlist's page
    }
    QTRY_COMPARE(router.depth(), albumIndex);
    QVERIFY(router.routeAt(albumIndex - 1)->id != albumRoute);
  }

  // ------------------------------------------------------------ playback

  void firstCompletedStartsPlaying_data() {
    QTest::addColumn<bool>("hadProgress");
    QTest::newRow("fresh installation") << false;
    QTest::newRow("progress stored") << true;
  }
  void firstCompletedStartsPlaying() {
    QFETCH(bool, hadProgress);
    if (!hadProgress)
      QCoro::waitFor(DatabaseMethods::tryExecute(*Repo::shared().dbSecondary, QStringLiteral("DELETE FROM media_activities")));
    const QList<MediaContent> items = contents(kAlbum);
    start(items.at(0));
    QTRY_VERIFY(m_downloads->contentDownloaded().value(items.at(0).toKey()));
    if (!hadProgress) {
      QTRY_VERIFY(m_player->isPlaying());
      QCOMPARE(m_player->currentContentKey(), std::optional<QString>(items.at(0).toKey()));
      QCOMPARE(m_sheetOpened, 1);
      QCOMPARE(m_player->currentContents().size(), 1);

      // A later download of the playing album joins the play list; playback stays.
      start(items.at(1));
      QTRY_COMPARE(m_player->currentContents().size(), 2);
      QCOMPARE(m_player->currentContentKey(), std::optional<QString>(items.at(0).toKey()));
      QCOMPARE(m_sheetOpened, 1);
    } else {
      QTest::qWait(100);
      QVERIFY(!m_player->isPlaying());
      QCOMPARE(m_sheetOpened, 0);
    }
  }
};

QTEST_GUILESS_MAIN(TestAudioDownloads)
#include "tst_audio_downloads.moc"
