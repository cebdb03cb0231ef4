// The local stand-in servers, spoken to over HTTP the way the application does.
#include "dev_server.h"

#include <sqlite3.h>
#include <zip.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <set>

using devserver::DevServer;
using devserver::MediaTable;
using devserver::ojson;
using devserver::Role;

namespace {

// The outcome of one blocking request, with the error, the HTTP status, the body and three raw
// response headers. A header the reply lacks is left as an empty array, and a reply with no HTTP
// status leaves status at 0.
struct Answer {
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  int status = 0;
  QByteArray body;
  QByteArray contentType;
  QByteArray contentLength;
  QByteArray contentRange;
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Runs one query read-only and returns the first column of its first row as a 64-bit integer, or
// -1 when the file cannot be opened, the SQL does not prepare, or no row comes back. Each argument
// is bound as text to the placeholders in order, so the first element fills the first "?".
qlonglong scalar(const QString &dbPath, const QString &sql, const QStringList &args = {}) {
  sqlite3 *db = nullptr;
  qlonglong value = -1;
  if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
      for (int i = 0; i < args.size(); ++i) {
        const QByteArray a = args[i].toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because the UTF-8 buffer is
        // destroyed at the end of each loop pass, before the statement runs.
        sqlite3_bind_text(st, i + 1, a.constData(), int(a.size()), SQLITE_TRANSIENT);
      }
      // Only the first row is read. A count(*) query always yields exactly one row, and a NULL
      // result reads as 0 rather than -1.
      if (sqlite3_step(st) == SQLITE_ROW) value = sqlite3_column_int64(st, 0);
    }
    // Finalizing a null statement is a no-op in SQLite, so this is also fine when prepare failed
    // and st is still null.
    sqlite3_finalize(st);
  }
  // The handle is closed even when the open failed, because sqlite3_open_v2 can hand back a handle
  // on failure, and closing a null one does nothing.
  sqlite3_close(db);
  return value;
}

// The rows of a query on a database file, every column as text (null: a null QVariant).
QList<QVariantMap> rowsOf(const QString &dbPath, const QString &sql) {
  // Stays empty when the file does not open or the SQL does not prepare, so callers that iterate
  // simply see no rows.
  QList<QVariantMap> out;
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) {
        QVariantMap row;
        // Column names become the map keys, so two result columns with the same name leave only
        // the last one's value.
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
          const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
          // sqlite3_column_text turns numbers into their text form and returns null for SQL NULL.
          // The map therefore holds QString values, and callers convert them with toLongLong where
          // they need numbers.
          row.insert(QString::fromUtf8(sqlite3_column_name(st, c)), text ? QVariant(QString::fromUtf8(text)) : QVariant());
        }
        out << row;
      }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

} // namespace

// One server instance is shared by every test function: initTestCase starts it and cleanupTestCase
// stops it. Faults and the request log are reset before each test and each data row, but feed
// changes persist, so tests that read the feed reseed it or clear it first.
class TstDevServer : public QObject {
  Q_OBJECT

  std::unique_ptr<DevServer> m_server;
  // A single network manager serves all requests. Its keep-alive connections are dropped in
  // cleanupTestCase before the server stops.
  QNetworkAccessManager m_nam;

  // The path is given without a leading slash because the format already supplies one, so "health"
  // becomes "/health" on the role's port.
  QString url(Role role, const QString &path) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server->port(role)).arg(path);
  }

  // Blocks until the reply finishes by spinning a local event loop. A verb of "POST" sends the
  // body, and any other verb becomes a GET. A timeout of 0 leaves the transfer timeout unset, so
  // only hanging-server tests pass one.
  Answer send(QNetworkRequest request, const QByteArray &verb, const QByteArray &body = {}, int timeoutMs = 0) {
    if (timeoutMs > 0) request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = verb == "POST" ? m_nam.post(request, body) : m_nam.get(request);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the reply already finished before the connection was made, its finished signal has been
    // missed, so the loop would wait forever. The loop runs only when the reply is still pending.
    if (!reply->isFinished()) loop.exec();
    Answer a;
    a.error = reply->error();
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body is read only from an open reply. For failed or cancelled replies the body stays
    // empty.
    if (reply->isOpen()) a.body = reply->readAll();
    a.contentType = reply->rawHeader("Content-Type");
    a.contentLength = reply->rawHeader("Content-Length");
    a.contentRange = reply->rawHeader("Content-Range");
    // The reply is released through deleteLater rather than deleted at once, since it was
    // delivered from the event loop. It goes away the next time events are processed.
    reply->deleteLater();
    return a;
  }

  // A GET to a full address with optional extra headers and an optional transfer timeout in
  // milliseconds.
  Answer get(const QString &address, const Headers &headers = {}, int timeoutMs = 0) {
    QNetworkRequest request{QUrl(address)};
    for (const auto &[name, value] : headers) request.setRawHeader(name, value);
    return send(request, "GET", {}, timeoutMs);
  }

  // POSTs a JSON body to the chosen mirror's v1/download-prepare path. A null token sends no
  // Authorization header at all, which is how the "none" row of mirrorRefusesWrongToken is
  // produced. Any other token is sent as raw text with no scheme prefix.
  Answer prepare(int mirror, const QByteArray &body, const QByteArray &token) {
    QNetworkRequest request{QUrl(url(devserver::mirrorRole(mirror), QStringLiteral("v1/download-prepare")))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setRawHeader("Accept", "application/json");
    if (!token.isNull()) request.setRawHeader("Authorization", token);
    return send(request, "POST", body);
  }

  // Always asks for audio, with is_video false and video_format given as the integer 360.
  // prepareRejectsBadBody shows the mirror rejects the other values for these two keys.
  static QByteArray prepareBody(const std::string &videoUrl) {
    ojson body = ojson::object();
    body["url"] = videoUrl;
    body["is_video"] = false;
    body["video_format"] = 360;
    return QByteArray::fromStdString(body.dump());
  }

  // The video link is percent-encoded before it goes into the query, so its own "&" and "=" stay
  // inside the url value instead of splitting into extra keys. The mirror's request log shows the
  // link decoded back to its original text.
  QString downloadUrl(int mirror, const QString &videoUrl) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("url"), QString::fromLatin1(QUrl::toPercentEncoding(videoUrl)));
    query.addQueryItem(QStringLiteral("is_video"), QStringLiteral("false"));
    query.addQueryItem(QStringLiteral("video_format"), QStringLiteral("360"));
    return url(devserver::mirrorRole(mirror), QStringLiteral("v1/download?")) + query.toString(QUrl::FullyEncoded);
  }

  // The token the server expects, read back from the running instance rather than fixed in the
  // test.
  QByteArray token() const { return QByteArray::fromStdString(m_server->mirrorToken()); }

  // The shipped content database next to the build output. It serves as the reference for expected
  // row counts and album tracks.
  static QString contentDb() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../assets/velisto.db");
  }

  // Asks the content role's v2/app/all for changes. It returns a null value when the status is not
  // 200, and a discarded value when the body is not JSON, because parsing runs with exceptions
  // off. Callers detect both cases with is_object().
  ojson feed(const QString &sites, const QString &updatedAt, const QString &years) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("sites"), sites);
    query.addQueryItem(QStringLiteral("updated_at"), updatedAt);
    query.addQueryItem(QStringLiteral("brenmoss_magazine_years"), years);
    QUrl address(url(Role::Content, QStringLiteral("v2/app/all")));
    address.setQuery(query);
    const Answer a = get(address.toString());
    if (a.status != 200) return ojson();
    return ojson::parse(a.body.toStdString(), nullptr, false);
  }

  // Collects the given key of each row in order, so comparisons check both which rows came back
  // and their order.
  static QList<long long> ids(const ojson &rows, const char *key) {
    QList<long long> out;
    for (const auto &row : rows) out << row[key].get<long long>();
    return out;
  }

  // Replaces every change with a fixed set chosen to exercise the filters. Post 1 is modified at
  // 2024-05-01T10:00+06:00, which is 04:00Z. Post 2 is deleted at 2024-06-01, and pelun post 3 is
  // from 2024-03-01. The brenmoss posts 4 and 5 differ only in post year. Media holds one content
  // change from 2024-02-01 and one album deletion from 2024-07-01.
  void seedFeed() {
    m_server->clearChanges();
    m_server->addPostChange("velisto", DevServer::makePost(1, "প্রথম", "2024-05-01T10:00:00+06:00"));
    m_server->addPostDeletion("velisto", DevServer::makePost(2, "দ্বিতীয়", "2024-01-01T00:00:00Z"),
                              "2024-06-01T00:00:00Z");
    m_server->addPostChange("pelun", DevServer::makePost(3, "পেলুন", "2024-03-01T00:00:00Z"));
    ojson magazine2021 = DevServer::makePost(4, "2021", "2024-04-01T00:00:00Z");
    // The post_date year, not the change time, decides the brenmoss year filter. A device holding
    // "2021,2020" therefore receives post 4 but not post 5, whose year is 2019.
    magazine2021["post_date"] = "2021-03-01T10:00:00+06:00";
    m_server->addPostChange("brenmoss", magazine2021);
    ojson magazine2019 = DevServer::makePost(5, "2019", "2024-04-01T00:00:00Z");
    magazine2019["post_date"] = "2019-03-01T10:00:00+06:00";
    m_server->addPostChange("brenmoss", magazine2019);
    m_server->addAuthorChange("velisto", DevServer::makeAuthor(7, "lekhok", "লেখক"), "2024-02-01T00:00:00Z");
    m_server->addCategoryChange("velisto", DevServer::makeCategory(8, "golpo", "গল্প", {1, 2}),
                                "2024-02-01T00:00:00Z");
    m_server->addMediaChange(MediaTable::Contents,
                             DevServer::makeMediaContent(50, 60, "অডিও", "http://x/media/a/b.mp3", "2024-02-01T00:00:00Z"));
    m_server->addMediaDeletion(MediaTable::Albums, DevServer::makeMediaAlbum(60, "অ্যালবাম", "album", "2023-01-01T00:00:00Z"),
                               "2024-07-01T00:00:00Z");
  }

private slots:
  // With prepareRounds set to 2, the first two prepare calls for a video answer "downloading" and
  // the third answers "ready", as prepareThenDownload traces. The port checks require every role
  // to listen on its own non-zero port.
  void initTestCase() {
    devserver::DevServerOptions options;
    options.prepareRounds = 2;
    m_server = std::make_unique<DevServer>(options);
    std::string error;
    QVERIFY2(m_server->start(&error), error.c_str());
    QSet<int> ports;
    for (int r = 0; r < devserver::kRoleCount; ++r) ports.insert(m_server->port(Role(r)));
    QCOMPARE(ports.size(), devserver::kRoleCount);
    QVERIFY(!ports.contains(0));
  }

  // Cached keep-alive connections are dropped before the server stops, so no open socket outlives
  // it.
  void cleanupTestCase() {
    m_nam.clearConnectionCache();
    m_server->stop();
    QVERIFY(!m_server->isRunning());
  }

  // Runs before every test function and every data row, so fault and request-log assertions see
  // only the current case.
  void init() {
    m_server->clearFaults();
    m_server->clearRequests();
  }

  // The preferences the application reads must point at this server's ports. The content base URL
  // ends with a slash, while the thumbnail host does not.
  void preferencesPointHere() {
    const ojson prefs = m_server->preferences();
    const devserver::BaseUrls urls = m_server->baseUrls();
    QCOMPARE(prefs["content_api_base_url"].get<std::string>(),
             "http://127.0.0.1:" + std::to_string(m_server->port(Role::Content)) + "/");
    QCOMPARE(prefs["media_storage_base_url"].get<std::string>(), urls.mediaStorage);
    QCOMPARE(prefs["quran_archive_base_url"].get<std::string>(), urls.quranArchive);
    // The app reads the mirror list as JSON text.
    const ojson mirrors = ojson::parse(prefs["download_mirror_urls"].get<std::string>());
    // The mirror list is JSON text inside a JSON string, so it is parsed a second time before it
    // is counted.
    QCOMPARE(int(mirrors.size()), devserver::kMirrorCount);
    QCOMPARE(mirrors[3].get<std::string>(), urls.mirrors[3]);
    QCOMPARE(prefs["download_mirror_token"].get<std::string>(), m_server->mirrorToken());
    QCOMPARE(prefs["playlist_service_url"].get<std::string>(), m_server->playlistServiceUrl());
    QCOMPARE(prefs["video_service_thumbnail_host"].get<std::string>(),
             "http://127.0.0.1:" + std::to_string(m_server->port(Role::Media)));
  }

  // The playlist stand-in answers the demo playlist's link (or bare id) in
  // the playlist program's JSON shape, and nothing else.
  void playlistService_data() {
    // One column holds the link or bare id sent to the playlist service, and the other the HTTP
    // status it must answer.
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("status");
    const QString id = QString::fromLatin1(DevServer::demoPlaylistId());
    QTest::newRow("page link") << QStringLiteral("https://www.youtube.com/playlist?list=") + id << 200;
    QTest::newRow("link with more keys") << QStringLiteral("https://m.youtube.com/playlist?list=") + id + "&si=x" << 200;
    QTest::newRow("bare id") << id << 200;
    // An id with one extra character must not match by prefix, so it is refused with 404.
    QTest::newRow("longer id") << QStringLiteral("https://www.youtube.com/playlist?list=") + id + "X" << 404;
    QTest::newRow("another playlist") << QStringLiteral("https://www.youtube.com/playlist?list=PLother") << 404;
    // An empty link leaves out the url query item entirely, which the service answers with 400
    // rather than 404.
    QTest::newRow("no link") << QString() << 400;
  }
  void playlistService() {
    QFETCH(QString, link);
    QFETCH(int, status);
    QUrlQuery query;
    // The link is percent-encoded so the "&si=x" of the second row stays part of the url value.
    if (!link.isEmpty()) query.addQueryItem(QStringLiteral("url"), QString::fromLatin1(QUrl::toPercentEncoding(link)));
    const Answer a = get(QString::fromStdString(m_server->playlistServiceUrl()) + QStringLiteral("/v1/playlist?") +
                         query.toString(QUrl::FullyEncoded));
    QCOMPARE(a.status, status);
    if (status != 200) return;
    const ojson body = ojson::parse(a.body.toStdString());
    QCOMPARE(body["id"].get<std::string>(), std::string(DevServer::demoPlaylistId()));
    QCOMPARE(int(body["entries"].size()), 3);
    const ojson first = body["entries"][0];
    QCOMPARE(first["id"].get<std::string>(), std::string("vdDemo00001"));
    QCOMPARE(first["title"].get<std::string>(), std::string("ডেমো পর্ব ১"));
    // Its still is served here too.
    const Answer still = get(QString::fromStdString(first["thumbnails"][0]["url"].get<std::string>()));
    QCOMPARE(still.status, 200);
    // Only the PNG signature is checked here. demoSeedIsServedHere checks the size and ending of
    // such pictures.
    QVERIFY(still.body.startsWith("\x89PNG"));
  }

  // The entry count follows the setting both ways, and the test finishes at 3, the count
  // playlistService expects.
  void demoPlaylistGrows() {
    m_server->setDemoPlaylistVideos(5);
    QCOMPARE(int(m_server->demoPlaylist()["entries"].size()), 5);
    m_server->setDemoPlaylistVideos(3);
    QCOMPARE(int(m_server->demoPlaylist()["entries"].size()), 3);
  }

  // The key comparison is order-sensitive, so the server's key order in the response is part of
  // what is checked.
  void feedShape() {
    seedFeed();
    const ojson body = feed(QStringLiteral("velisto,pelun"), QStringLiteral("2020-01-01T00:00:00.000Z"), {});
    QVERIFY(body.is_object());
    std::vector<std::string> keys;
    for (const auto &[key, value] : body.items()) keys.push_back(key);
    QCOMPARE(keys, (std::vector<std::string>{"posts", "post_authors", "post_categories", "media_contents",
                                             "media_albums", "media_authors"}));
    QVERIFY(body["posts"]["velisto"].is_array());
    QVERIFY(body["media_authors"].is_array());
    // Changes come back in the order they were added. Post 1 was added before the deletion of post
    // 2, so index 1 is that deletion.
    const ojson &deleted = body["posts"]["velisto"][1];
    QCOMPARE(deleted["ID"].get<long long>(), 2LL);
    QCOMPARE(deleted["deleted_at"].get<std::string>(), std::string("2024-06-01T00:00:00Z"));
    // A deletion reports its deletion time as post_modified too.
    QCOMPARE(deleted["post_modified"].get<std::string>(), std::string("2024-06-01T00:00:00Z"));
    QVERIFY(deleted["post_author"].is_number_integer());
    QVERIFY(body["media_albums"][0]["deleted_at"].is_string());
    // A category's post ids travel as JSON text, so ids {1, 2} arrive as the string "[1,2]".
    QCOMPARE(body["post_categories"]["velisto"][0]["post_ids_json"].get<std::string>(), std::string("[1,2]"));
  }

  // Each row gives the query's sites, updated_at and brenmoss years, then the expected post ids
  // per site, the combined count of media rows, and whether a pelun key must be present.
  void feedFilters_data() {
    QTest::addColumn<QString>("sites");
    QTest::addColumn<QString>("updatedAt");
    QTest::addColumn<QString>("years");
    QTest::addColumn<QList<long long>>("velisto");
    QTest::addColumn<QList<long long>>("pelun");
    QTest::addColumn<QList<long long>>("brenmoss");
    QTest::addColumn<int>("media");
    QTest::addColumn<bool>("hasPelunKey");

    using L = QList<long long>;
    // Everything in the seed is newer than 2020. Brenmoss is not among the requested sites, so it
    // stays empty, and both media rows are counted.
    QTest::newRow("everything since 2020") << "velisto,pelun" << "2020-01-01T00:00:00.000Z" << "" << L{1, 2} << L{3}
                                           << L{} << 2 << true;
    QTest::newRow("empty time means all") << "velisto,pelun" << "" << "" << L{1, 2} << L{3} << L{} << 2 << true;
    // 10:00+06:00 is 04:00Z: the same instant is not newer.
    QTest::newRow("offset compared as instant") << "velisto" << "2024-05-01T04:00:00.000Z" << "" << L{2} << L{} << L{}
                                                << 1 << false;
    // After 2024-05-15 only post 2's deletion and the July album deletion remain, giving velisto
    // {2} and a media count of 1.
    QTest::newRow("only newer") << "velisto,pelun" << "2024-05-15T00:00:00.000Z" << "" << L{2} << L{} << L{} << 1
                                << true;
    QTest::newRow("nothing newer") << "velisto,pelun" << "2025-01-01T00:00:00.000Z" << "" << L{} << L{} << L{} << 0
                                   << true;
    // Only post 4's 2021 post_date is among the device's years, so post 5 from 2019 is left out.
    // Media is not filtered by site, so both media rows still count.
    QTest::newRow("magazine years on the device") << "brenmoss" << "2020-01-01T00:00:00.000Z" << "2021,2020" << L{}
                                                  << L{} << L{4} << 2 << false;
    // Without years, the magazine site sends no posts at all, yet its key may still appear. Only
    // the pelun key's presence is checked.
    QTest::newRow("magazine without years") << "brenmoss" << "2020-01-01T00:00:00.000Z" << "" << L{} << L{} << L{}
                                            << 2 << false;
  }

  void feedFilters() {
    QFETCH(QString, sites);
    QFETCH(QString, updatedAt);
    QFETCH(QString, years);
    QFETCH(QList<long long>, velisto);
    QFETCH(QList<long long>, pelun);
    QFETCH(QList<long long>, brenmoss);
    QFETCH(int, media);
    QFETCH(bool, hasPelunKey);
    seedFeed();
    const ojson body = feed(sites, updatedAt, years);
    QVERIFY(body.is_object());
    const ojson &posts = body["posts"];
    // A missing site key reads as an empty array, so absent and empty compare alike here. Whether
    // pelun's key exists is checked separately below.
    QCOMPARE(ids(posts.value("velisto", ojson::array()), "ID"), velisto);
    QCOMPARE(ids(posts.value("pelun", ojson::array()), "ID"), pelun);
    QCOMPARE(ids(posts.value("brenmoss", ojson::array()), "ID"), brenmoss);
    QCOMPARE(posts.contains("pelun"), hasPelunKey);
    // Media contents and albums are counted together, matching the single media column of the
    // table.
    QCOMPARE(int(body["media_contents"].size() + body["media_albums"].size()), media);
  }

  // Re-adding a change for post 1 replaces the earlier one and moves it after post 2's deletion,
  // so the order becomes {2, 1}. The new title proves the later record won.
  void feedUpdatesReplaceEarlierChange() {
    seedFeed();
    m_server->addPostChange("velisto", DevServer::makePost(1, "নতুন শিরোনাম", "2024-08-01T00:00:00Z"));
    const ojson body = feed(QStringLiteral("velisto"), {}, {});
    QCOMPARE(ids(body["posts"]["velisto"], "ID"), (QList<long long>{2, 1}));
    QCOMPARE(body["posts"]["velisto"][1]["post_title"].get<std::string>(), std::string("নতুন শিরোনাম"));
  }

  // Each row is a raw query and the parameter name the error object must name. A malformed time
  // and a missing sites both give 400.
  void feedRejectsBadQuery_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("errorName");
    QTest::newRow("time") << "sites=velisto&updated_at=yesterday&brenmoss_magazine_years=" << "updated_at";
    QTest::newRow("no sites") << "updated_at=&brenmoss_magazine_years=" << "sites";
  }

  void feedRejectsBadQuery() {
    QFETCH(QString, query);
    QFETCH(QString, errorName);
    const Answer a = get(url(Role::Content, QStringLiteral("v2/app/all?")) + query);
    QCOMPARE(a.status, 400);
    const ojson body = ojson::parse(a.body.toStdString(), nullptr, false);
    // Errors come back as an object keyed by the offending parameter, with a text message for
    // each.
    QVERIFY(body["errors"][errorName.toStdString()].is_string());
  }

  // Loading either succeeds whole or keeps nothing. In the last row a valid post sits beside a
  // media album with no updated_at, and still no velisto post is served afterwards.
  void loadChanges_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("velistoPosts");
    const std::string post = DevServer::makePost(11, "t", "2024-01-01T00:00:00Z").dump();
    QTest::newRow("feed shape") << QByteArray::fromStdString("{\"posts\": {\"velisto\": [" + post +
                                                             "]}, \"media_contents\": []}")
                                << true << 1;
    QTest::newRow("post without time") << QByteArray("{\"posts\": {\"velisto\": [{\"ID\": 12}]}}") << false << 0;
    QTest::newRow("truncated") << QByteArray("{\"posts\": {") << false << 0;
    QTest::newRow("media without updated_at")
        << QByteArray::fromStdString("{\"posts\": {\"velisto\": [" + post + "]}, \"media_albums\": [{\"id\": 1}]}")
        << false << 0;
  }

  void loadChanges() {
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(int, velistoPosts);
    m_server->clearChanges();
    std::string error;
    // A failed load must also fill the error text, and a successful one must leave it empty.
    QCOMPARE(m_server->loadChanges(text.toStdString(), &error), ok);
    QCOMPARE(error.empty(), ok);
    const ojson body = feed(QStringLiteral("velisto"), {}, {});
    QCOMPARE(int(body["posts"]["velisto"].size()), velistoPosts);
  }

  // The single entry's name is the site plus ".db". For brenmoss, the years are appended with
  // underscores in the order given, and for other sites they are ignored.
  void siteDatabaseZip_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("years");
    QTest::addColumn<QString>("entry");
    QTest::newRow("main site") << "velisto" << "" << "velisto.db";
    QTest::newRow("other site, years ignored") << "pelun" << "2021" << "pelun.db";
    QTest::newRow("magazine years in given order") << "brenmoss" << "2021,2020" << "brenmoss_2021_2020.db";
    QTest::newRow("magazine one year") << "brenmoss" << "2019" << "brenmoss_2019.db";
  }

  void siteDatabaseZip() {
    QFETCH(QString, site);
    QFETCH(QString, years);
    QFETCH(QString, entry);
    // Years go into the query as given, commas included, so "2021,2020" reaches the server as one
    // value.
    const Answer a = get(url(Role::Content, QStringLiteral("v1/app/get_database?site=%1&brenmoss_magazine_years=%2")
                                                .arg(site, years)));
    QCOMPARE(a.status, 200);
    QCOMPARE(a.contentType, QByteArray("application/zip"));

    // The body is written to a temporary file because zip_open reads from a path. The file scope
    // closes and flushes it before the archive is opened.
    QTemporaryDir dir;
    const QString zipPath = dir.filePath(QStringLiteral("db.zip"));
    {
      QFile f(zipPath);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(a.body);
    }
    int code = 0;
    zip_t *archive = zip_open(zipPath.toUtf8().constData(), ZIP_RDONLY, &code);
    QVERIFY(archive);
    // The archive must hold exactly one entry, the site database, and its name is checked next.
    QCOMPARE(zip_get_num_entries(archive, 0), zip_int64_t(1));
    QCOMPARE(QString::fromUtf8(zip_get_name(archive, 0, 0)), entry);
    zip_stat_t st;
    zip_stat_index(archive, 0, 0, &st);
    // The buffer is sized from the entry's uncompressed size, and one read must fill it
    // completely.
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    zip_file_t *file = zip_fopen_index(archive, 0, 0);
    QVERIFY(file);
    QCOMPARE(zip_fread(file, bytes.data(), st.size), zip_int64_t(st.size));
    zip_fclose(file);
    zip_close(archive);
    // The extracted database is written under its entry name so scalar can open it.
    const QString dbPath = dir.filePath(entry);
    {
      QFile f(dbPath);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }

    // Builds a JSON array for json_each from the years, for example "2021,2020" becomes
    // ["2021","2020"]. Each post's year is the first four characters of post_date.
    const QStringList yearList = years.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString yearsJson = QStringLiteral("[\"") + yearList.join(QStringLiteral("\",\"")) + QStringLiteral("\"]");
    const bool magazine = site == QStringLiteral("brenmoss");
    const qlonglong expected =
        magazine ? scalar(contentDb(),
                          QStringLiteral("SELECT count(*) FROM posts WHERE site = ? "
                                         "AND substr(post_date, 1, 4) IN (SELECT value FROM json_each(?))"),
                          {site, yearsJson})
                 : scalar(contentDb(), QStringLiteral("SELECT count(*) FROM posts WHERE site = ?"), {site});
    // The reference count must be positive, so an empty reference cannot make the count comparison
    // pass trivially.
    QVERIFY(expected > 0);
    QCOMPARE(scalar(dbPath, QStringLiteral("SELECT count(*) FROM posts")), expected);
    // The extracted database must hold no posts or users of any other site.
    QCOMPARE(scalar(dbPath, QStringLiteral("SELECT count(*) FROM posts WHERE site <> ?"), {site}), 0LL);
    QCOMPARE(scalar(dbPath, QStringLiteral("SELECT count(*) FROM users WHERE site <> ?"), {site}), 0LL);
    QVERIFY(scalar(dbPath, QStringLiteral("SELECT count(*) FROM users")) > 0);
    QCOMPARE(scalar(dbPath, QStringLiteral("SELECT count(*) FROM categories")),
             scalar(contentDb(), QStringLiteral("SELECT count(*) FROM categories WHERE site = ?"), {site}));
    // Exactly one api72x_properties row must have name table_type and value fts5.
    QCOMPARE(scalar(dbPath, QStringLiteral("SELECT count(*) FROM api72x_properties "
                                           "WHERE name = 'table_type' AND value = 'fts5'")),
             1LL);
    // Still full-text tables: a MATCH works.
    QVERIFY(scalar(dbPath, QStringLiteral("SELECT count(*) FROM posts WHERE posts MATCH ?"), {site}) >= 0);
  }

  // An unknown or missing site gives 404, and brenmoss with empty or non-numeric years gives 400.
  // Every error body carries an errors object.
  void siteDatabaseErrors_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown site") << "site=nowhere&brenmoss_magazine_years=" << 404;
    QTest::newRow("no site") << "brenmoss_magazine_years=" << 404;
    QTest::newRow("magazine without years") << "site=brenmoss&brenmoss_magazine_years=" << 400;
    QTest::newRow("magazine bad year") << "site=brenmoss&brenmoss_magazine_years=20x1" << 400;
  }

  void siteDatabaseErrors() {
    QFETCH(QString, query);
    QFETCH(int, status);
    const Answer a = get(url(Role::Content, QStringLiteral("v1/app/get_database?")) + query);
    QCOMPARE(a.status, status);
    QVERIFY(ojson::parse(a.body.toStdString(), nullptr, false)["errors"].is_object());
  }

  // The id in the path must be numeric and the site known. Otherwise the answer is 404.
  void pdf_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("post of a site") << "v1/pdf/55?site=pelun" << 200;
    QTest::newRow("unknown site") << "v1/pdf/55?site=nowhere" << 404;
    QTest::newRow("not an id") << "v1/pdf/abc?site=pelun" << 404;
  }

  void pdf() {
    QFETCH(QString, path);
    QFETCH(int, status);
    const Answer a = get(url(Role::Content, path));
    QCOMPARE(a.status, status);
    if (status == 200) {
      QCOMPARE(a.contentType, QByteArray("application/pdf"));
      // A served PDF starts with the PDF signature and names the post id and the site in its text.
      QVERIFY(a.body.startsWith("%PDF-"));
      QVERIFY(a.body.contains("Post 55 of pelun"));
    }
  }

  // Each row gives the role to ask, the path, the extension whose reference bytes the body must
  // equal, the Range header (empty for none), the status, and the expected start and length. The
  // ext column is unused for 404 rows.
  void audioRanges_data() {
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("length"); // -1: to the end

    const int media = int(Role::Media), quran = int(Role::Quran);
    QTest::newRow("stream url whole") << media << "media/boi-porar-golpo/boi-porar-obhyas.mp3" << "mp3" << QByteArray()
                                      << 200 << 0 << -1;
    QTest::newRow("first bytes") << media << "media/a/b.mp3" << "mp3" << QByteArray("bytes=0-99") << 206 << 0 << 100;
    QTest::newRow("from an offset") << media << "media/a/b.mp3" << "mp3" << QByteArray("bytes=100-") << 206 << 100
                                    << -1;
    QTest::newRow("opus") << media << "media/boi-porar-golpo/shobdo-o-nirobota.opus" << "opus"
                          << QByteArray("bytes=10-19") << 206 << 10 << 10;
    // The path ends in .m4a, yet the bytes served are the mp3 reference bytes.
    QTest::newRow("m4a carries mp3") << media << "media/boi-porar-golpo/boi-mela.m4a" << "mp3" << QByteArray() << 200
                                     << 0 << -1;
    QTest::newRow("wav") << media << "media/104/on-gratitude.wav" << "wav" << QByteArray() << 200 << 0 << -1;
    QTest::newRow("reciter storage opus") << media << "media/quran/tarvel-ommund-keshar/001.opus" << "opus"
                                          << QByteArray() << 200 << 0 << -1;
    // The archive serves nested paths, and "bytes=0-0" asks for exactly one byte.
    QTest::newRow("archive nested path") << quran << "quran/yusuf_brannoch/murattal/114.mp3" << "mp3"
                                         << QByteArray("bytes=0-0") << 206 << 0 << 1;
    // On the archive, file 000 and file 115 are refused while 114 above is served.
    QTest::newRow("archive surah 0") << quran << "quran/amin_quillard/000.mp3" << "" << QByteArray() << 404 << 0
                                     << 0;
    QTest::newRow("archive surah 115") << quran << "quran/amin_quillard/115.mp3" << "" << QByteArray() << 404 << 0
                                       << 0;
    QTest::newRow("unknown extension") << media << "media/a/b.txt" << "" << QByteArray() << 404 << 0 << 0;
  }

  void audioRanges() {
    QFETCH(int, role);
    QFETCH(QString, path);
    QFETCH(QString, ext);
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(int, from);
    QFETCH(int, length);
    // Identity encoding keeps the network manager from asking for compressed bodies, so the body
    // and Content-Length can be compared byte for byte with the reference.
    Headers headers = {{"Accept-Encoding", "identity"}};
    if (!range.isEmpty()) headers.append({"Range", range});
    const Answer a = get(url(Role(role), path), headers);
    QCOMPARE(a.status, status);
    // Refused requests end here after the status check, so their bodies are not compared.
    if (status >= 400) return;
    const QByteArray file = QByteArray::fromStdString(m_server->audioBytes(ext.toStdString()));
    // The reference file must be longer than 1000 bytes, so ranges such as 0-99 and 100- cut a
    // real span instead of running past the end.
    QVERIFY(file.size() > 1000);
    // A length of -1 takes everything from the start offset to the end. For example, "bytes=10-19"
    // expects mid(10, 10).
    const QByteArray expected = file.mid(from, length);
    QCOMPARE(a.body.size(), expected.size());
    QVERIFY(a.body == expected);
    QCOMPARE(a.contentLength.toLongLong(), qlonglong(expected.size()));
    if (status == 206) {
      // For a 206 the Content-Range names the inclusive last byte and the whole size. For
      // "bytes=10-19" on an N-byte file that is "bytes 10-19/N".
      QCOMPARE(a.contentRange, QStringLiteral("bytes %1-%2/%3")
                                   .arg(from)
                                   .arg(from + expected.size() - 1)
                                   .arg(file.size())
                                   .toLatin1());
    }
  }

  // Every mirror must answer health with status 200 and the exact body "ok".
  void mirrorHealth() {
    for (int m = 0; m < devserver::kMirrorCount; ++m) {
      const Answer a = get(url(devserver::mirrorRole(m), QStringLiteral("health")));
      QCOMPARE(a.status, 200);
      QCOMPARE(a.body, QByteArray("ok"));
    }
  }

  // Traces the prepare sequence with prepareRounds 2. Calls 1 and 2 for this video on mirror 0 say
  // "downloading", while the other video and mirror 1 keep separate counts and do not advance it.
  // Call 3 says "ready", and so does call 4.
  void prepareThenDownload() {
    const std::string video = "https://www.youtube.com/watch?v=prep1&list=PL1";
    const QByteArray body = prepareBody(video);
    // Not prepared yet: nothing to download.
    QCOMPARE(get(downloadUrl(0, QString::fromStdString(video)), {{"Authorization", token()}}).status, 409);
    // The first two prepare calls on mirror 0 use up the two rounds set in initTestCase.
    QCOMPARE(prepare(0, body, token()).body, QByteArray("downloading"));
    QCOMPARE(prepare(0, body, token()).body, QByteArray("downloading"));
    // Each video and each mirror keeps its own sequence.
    QCOMPARE(prepare(0, prepareBody("https://www.youtube.com/watch?v=other"), token()).body, QByteArray("downloading"));
    QCOMPARE(prepare(1, body, token()).body, QByteArray("downloading"));
    const Answer ready = prepare(0, body, token());
    QCOMPARE(ready.status, 200);
    QCOMPARE(ready.body, QByteArray("ready"));
    QCOMPARE(prepare(0, body, token()).body, QByteArray("ready"));
    // Only the four prepare calls for this video on mirror 0 are counted. The earlier 409 download
    // is not.
    QCOMPARE(m_server->prepareCalls(0, video), 4);

    const Answer audio =
        get(downloadUrl(0, QString::fromStdString(video)), {{"Authorization", token()}, {"Accept-Encoding", "identity"}});
    QCOMPARE(audio.status, 200);
    const QByteArray mp3 = QByteArray::fromStdString(m_server->audioBytes("mp3"));
    QVERIFY(audio.body == mp3);
    QCOMPARE(audio.contentLength.toLongLong(), qlonglong(mp3.size()));
    // The other mirror did not prepare it.
    QCOMPARE(get(downloadUrl(1, QString::fromStdString(video)), {{"Authorization", token()}}).status, 409);

    // The log holds what the mirror was sent, the query decoded.
    const auto log = m_server->requests(Role::Mirror1);
    QVERIFY(!log.empty());
    QCOMPARE(log.front().params.find("url")->second, video);
    QCOMPARE(log[1].body, body.toStdString());
    QCOMPARE(log[1].authorization, m_server->mirrorToken());
  }

  // The token must match exactly. Sending none, a wrong value, or the right value behind a "Bearer
  // " prefix are all refused.
  void mirrorRefusesWrongToken_data() {
    QTest::addColumn<QByteArray>("authorization");
    QTest::newRow("none") << QByteArray();
    QTest::newRow("wrong") << QByteArray("not-the-token");
    QTest::newRow("bearer form") << QByteArray("Bearer ") + QByteArray::fromStdString(m_server->mirrorToken());
  }

  void mirrorRefusesWrongToken() {
    QFETCH(QByteArray, authorization);
    const std::string video = "https://www.youtube.com/watch?v=auth";
    // Mirror 2 is used so this test's refused calls do not touch the counts of the mirrors other
    // tests use.
    const Answer p = prepare(2, prepareBody(video), authorization);
    QCOMPARE(p.status, 401);
    QVERIFY(ojson::parse(p.body.toStdString(), nullptr, false)["errors"].is_object());
    Headers headers;
    // The header is sent only for a non-null value, the same way prepare handles it, so the "none"
    // row sends no Authorization at all.
    if (!authorization.isNull()) headers.append({"Authorization", authorization});
    QCOMPARE(get(downloadUrl(2, QString::fromStdString(video)), headers).status, 401);
    // Refused prepare calls are not counted.
    QCOMPARE(m_server->prepareCalls(2, video), 0);
  }

  // Each row is a raw body and the field name its error must be reported under. Mirror 3 is used,
  // with a valid token, so only the body is at fault.
  void prepareRejectsBadBody_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("errorName");
    QTest::newRow("not json") << QByteArray("url=x") << "body";
    QTest::newRow("no url") << QByteArray("{\"is_video\": false, \"video_format\": 360}") << "url";
    QTest::newRow("empty url") << QByteArray("{\"url\": \"\", \"is_video\": false, \"video_format\": 360}") << "url";
    QTest::newRow("video asked") << QByteArray("{\"url\": \"u\", \"is_video\": true, \"video_format\": 360}")
                                 << "is_video";
    QTest::newRow("format as text") << QByteArray("{\"url\": \"u\", \"is_video\": false, \"video_format\": \"360\"}")
                                    << "video_format";
  }

  void prepareRejectsBadBody() {
    QFETCH(QByteArray, body);
    QFETCH(QString, errorName);
    const Answer a = prepare(3, body, token());
    QCOMPARE(a.status, 400);
    const ojson errors = ojson::parse(a.body.toStdString(), nullptr, false)["errors"];
    QVERIFY(errors[errorName.toStdString()].is_string());
    // A missing or empty url is reported with the fixed message "invalid url".
    if (errorName == QStringLiteral("url")) QCOMPARE(errors["url"].get<std::string>(), std::string("invalid url"));
  }

  // An unhealthy mirror fails health with 503 but still handles other paths, which is why a
  // download without a token gets the normal 401 JSON. A garbage mirror answers 200 text/html
  // whatever the path.
  void faults_data() {
    QTest::addColumn<int>("mirror");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::newRow("unhealthy") << 1 << "unhealthy" << "health" << 503 << QByteArray("text/plain");
    QTest::newRow("unhealthy still serves") << 1 << "unhealthy" << "v1/download?url=x&is_video=false&video_format=360"
                                            << 401 << QByteArray("application/json; charset=utf-8");
    QTest::newRow("garbage health") << 2 << "garbage" << "health" << 200 << QByteArray("text/html");
    QTest::newRow("garbage download") << 2 << "garbage" << "v1/download?url=x" << 200 << QByteArray("text/html");
  }

  void faults() {
    QFETCH(int, mirror);
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    if (kind == QStringLiteral("unhealthy")) m_server->setMirrorUnhealthy(mirror);
    else m_server->setMirrorGarbage(mirror);
    const Answer a = get(url(devserver::mirrorRole(mirror), path));
    QCOMPARE(a.status, status);
    QCOMPARE(a.contentType, contentType);
    // Clearing faults immediately restores the mirror's health answer, without waiting for the
    // next init.
    m_server->clearFaults();
    QCOMPARE(get(url(devserver::mirrorRole(mirror), QStringLiteral("health"))).body, QByteArray("ok"));
  }

  // A fault is bound to one role and one path. The feed path returns cut-off JSON while the PDF
  // path on the same role keeps working, and the fault stays until the next init.
  void contentFaultOverridesOnePath() {
    m_server->addFault(Role::Content,
                       devserver::Fault::respond("/v2/app/all", 200, "application/json", "{\"posts\": {"));
    QCOMPARE(get(url(Role::Content, QStringLiteral("v2/app/all?sites=velisto"))).body, QByteArray("{\"posts\": {"));
    QCOMPARE(get(url(Role::Content, QStringLiteral("v1/pdf/1?site=velisto"))).status, 200);
  }

  // Checks that every address in the demo feed points back at this server and is answered there.
  void demoSeedIsServedHere() {
    m_server->clearChanges();
    m_server->seedDemo();
    const ojson body = feed(QStringLiteral("velisto,pelun"), QStringLiteral("2020-01-01T00:00:00.000Z"), {});
    QVERIFY(body.is_object());
    QVERIFY(body["posts"]["velisto"].size() >= 1);
    QVERIFY(body["posts"]["pelun"].size() >= 1);
    const std::string media = m_server->baseUrls().mediaStorage;
    QVERIFY(body["media_contents"].size() > 1);
    // Every stream of the demo feed is an address this server answers.
    for (const auto &row : body["media_contents"]) {
      const std::string stream = row["stream_url"].get<std::string>();
      // Every stream address starts with the media storage base URL.
      QCOMPARE(stream.substr(0, media.size()), media);
      // A 16-byte range request must get 206, so each stream supports partial reads.
      const Answer a = get(QString::fromStdString(stream), {{"Range", "bytes=0-15"}});
      QVERIFY2(a.status == 206, stream.c_str());
    }
    // Every post and album of the demo feed has a picture this server makes:
    // a whole 320 x 200 PNG, its own for each name.
    std::set<QByteArray> pictures;
    // Checks that a row's thumbnail starts with the media base URL and is served as a complete
    // PNG, comparing the eight bytes at offset 16 and the file's last twelve bytes with fixed
    // values.
    const auto servesPicture = [&](const ojson &row) {
      const std::string picture = row["thumbnail_url"].get<std::string>();
      QCOMPARE(picture.substr(0, media.size()), media);
      const Answer a = get(QString::fromStdString(picture));
      QCOMPARE(a.status, 200);
      QVERIFY(a.body.startsWith("\x89PNG\r\n\x1a\n"));
      QCOMPARE(a.body.mid(16, 8), QByteArray::fromHex("00000140000000c8"));
      QVERIFY(a.body.endsWith(QByteArray::fromHex("0000000049454e44ae426082")));
      // Bodies are collected in a set so that distinct pictures can be counted afterwards.
      pictures.insert(a.body);
    };
    for (const auto &site : {"velisto", "pelun"})
      for (const auto &row : body["posts"][site]) servesPicture(row);
    // The pictures inside the posts' bodies are this server's too.
    int bodyPictures = 0;
    // Captures the double-quoted src of each img tag in a post's HTML. Single-quoted or unquoted
    // sources are not matched.
    const QRegularExpression source(QStringLiteral("<img[^>]*\\ssrc=\"([^\"]+)\""));
    for (const auto &site : {"velisto", "pelun"})
      for (const auto &row : body["posts"][site]) {
        // Rows without post_content are skipped, so only posts that carry HTML are searched.
        if (!row.contains("post_content")) continue;
        const QString html = QString::fromStdString(row["post_content"].get<std::string>());
        for (auto it = source.globalMatch(html); it.hasNext();) {
          const QString picture = it.next().captured(1);
          QVERIFY2(picture.startsWith(QString::fromStdString(media)), qPrintable(picture));
          const Answer a = get(picture);
          QCOMPARE(a.status, 200);
          QVERIFY(a.body.startsWith("\x89PNG\r\n\x1a\n"));
          ++bodyPictures;
        }
      }
    // At least one body picture must exist, so the loop above cannot pass by finding none.
    QVERIFY(bodyPictures >= 1);
    QVERIFY(body["media_albums"].size() >= 2);
    for (const auto &row : body["media_albums"]) servesPicture(row);
    // One distinct body per post and album row means no two rows share a picture.
    QCOMPARE(pictures.size(), body["posts"]["velisto"].size() + body["posts"]["pelun"].size() +
                                  body["media_albums"].size());
    // The same name yields the same bytes on every call.
    QCOMPARE(QByteArray::fromStdString(devserver::DevServer::pictureBytes("album-1")),
             QByteArray::fromStdString(devserver::DevServer::pictureBytes("album-1")));
    // Leaves no demo changes behind for the tests that follow.
    m_server->clearChanges();
  }

  // Every track of every shipped album, as the application holds it after
  // the demo's sync (the feed's record replaces the shipped row of its id),
  // answers bytes of the published checksum and size.
  void shippedAlbumsServeWhatTheyPublish_data() {
    // One data row per album in the shipped database, named by its title. At least four albums
    // must exist.
    QTest::addColumn<qlonglong>("album");
    const auto albums = rowsOf(contentDb(), QStringLiteral("SELECT id, title FROM media_albums ORDER BY id"));
    QVERIFY(albums.size() >= 4);
    for (const QVariantMap &album : albums)
      QTest::newRow(album.value("title").toString().toUtf8().constData()) << album.value("id").toLongLong();
  }

  // For each shipped track of the album, the feed must resend a record with the same id. Its
  // stream must serve exactly the size and SHA-256 that record states, taken from the feed rather
  // than the shipped row.
  void shippedAlbumsServeWhatTheyPublish() {
    QFETCH(qlonglong, album);
    m_server->clearChanges();
    m_server->seedDemo();
    const ojson body = feed(QStringLiteral("velisto"), QStringLiteral("2020-01-01T00:00:00.000Z"), {});
    QVERIFY(body.is_object());
    QMap<qlonglong, ojson> sent;
    // Feed records are keyed by id, so a later record for the same id replaces an earlier one, as
    // the application's sync does.
    for (const auto &row : body["media_contents"]) sent.insert(row["id"].get<long long>(), row);
    int tracks = 0;
    for (const QVariantMap &track : rowsOf(contentDb(), QStringLiteral("SELECT * FROM media_contents ORDER BY id"))) {
      if (track.value("album_id").toLongLong() != album) continue;
      ++tracks;
      const qlonglong id = track.value("id").toLongLong();
      QVERIFY2(sent.contains(id), qPrintable(track.value("title").toString() + QStringLiteral(" is not re-sent")));
      const ojson &told = sent[id];
      const QString stream = QString::fromStdString(told["stream_url"].get<std::string>());
      const Answer a = get(stream);
      QCOMPARE(a.status, 200);
      QVERIFY(!a.body.isEmpty());
      // The served length must equal the size the feed record states.
      QCOMPARE(qlonglong(a.body.size()), qlonglong(told["size"].get<long long>()));
      // A 64-digit checksum is the one the application checks as SHA-256.
      QCOMPARE(QString::fromStdString(told["sha"].get<std::string>()),
               QString::fromLatin1(QCryptographicHash::hash(a.body, QCryptographicHash::Sha256).toHex()));
    }
    // An album with no tracks in the shipped database fails here instead of passing with nothing
    // checked.
    QVERIFY(tracks > 0);
    m_server->clearChanges();
  }

  // Runs the built program with a fixed port base and token, then checks that it merges its
  // addresses into an existing preferences file while keeping the unrelated "theme" key.
  void programWritesPreferences() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velisto/preferences.json"));
    // The preferences file sits in a subdirectory, which must exist before the file can be
    // written.
    QDir().mkpath(dir.filePath(QStringLiteral("velisto")));
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("{\"theme\": \"dark\"}");
    }
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/dev_server/velisto_dev_server");
    QVERIFY2(QFile::exists(program), qPrintable(program + QStringLiteral(" missing: build velisto_dev_server")));
    QProcess run;
    run.start(program, {QStringLiteral("--port-base"), QStringLiteral("20470"), QStringLiteral("--token"),
                        QStringLiteral("t0k"), QStringLiteral("--write-prefs"), path});
    // waitForFinished uses Qt's default limit of 30 seconds.
    QVERIFY(run.waitForFinished());
    QCOMPARE(run.exitCode(), 0);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const ojson prefs = ojson::parse(f.readAll().toStdString(), nullptr, false);
    QCOMPARE(prefs["theme"].get<std::string>(), std::string("dark"));
    // The roles take consecutive ports from the base: content on 20470, media on 20471, the
    // archive on 20472, and the first mirror on 20473.
    QCOMPARE(prefs["content_api_base_url"].get<std::string>(), std::string("http://127.0.0.1:20470/"));
    QCOMPARE(prefs["media_storage_base_url"].get<std::string>(), std::string("http://127.0.0.1:20471/"));
    QCOMPARE(prefs["quran_archive_base_url"].get<std::string>(), std::string("http://127.0.0.1:20472/"));
    QCOMPARE(ojson::parse(prefs["download_mirror_urls"].get<std::string>())[0].get<std::string>(),
             std::string("http://127.0.0.1:20473"));
    QCOMPARE(prefs["download_mirror_token"].get<std::string>(), std::string("t0k"));
    // The token never reaches the output.
    QVERIFY(!run.readAllStandardOutput().contains("t0k"));
  }

  // With an unparsable preferences file, the program must exit non-zero and leave the file byte
  // for byte as it was. No --token is passed in this run.
  void programKeepsUnreadablePreferences() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("{not json");
    }
    QProcess run;
    run.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/dev_server/velisto_dev_server"),
              {QStringLiteral("--port-base"), QStringLiteral("20470"), QStringLiteral("--write-prefs"), path});
    QVERIFY(run.waitForFinished());
    QVERIFY(run.exitCode() != 0);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("{not json"));
  }

  // Mirror index 3 is made to hang. The client's 300 ms transfer timeout ends the wait, and Qt
  // reports that as OperationCanceledError.
  void hangingServerNeedsClientTimeout() {
    m_server->setMirrorHanging(3);
    const Answer a = get(url(devserver::mirrorRole(3), QStringLiteral("health")), {}, 300);
    QCOMPARE(a.error, QNetworkReply::OperationCanceledError);
    // Exactly one logged request shows the server received the call and never answered.
    QCOMPARE(m_server->requests(Role::Mirror4).size(), size_t(1));
  }
};

// Runs the tests under a QCoreApplication with no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(TstDevServer)
#include "tst_dev_server.moc"
