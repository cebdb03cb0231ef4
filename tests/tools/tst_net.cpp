// The network client against the in-process stand-in servers: the change feed
// and its one-batch write, site database downloads, the download mirrors, and
// the sync state holder's once-flags.
#include "dev_server.h"
#include "stdout_capture.h"
#include "test_await.h"
#include "test_env.h"

#include "store/file_util/file_util.h"
#include "store/helper/global.h"
#include "store/helper/methods_db_upgrades.h"
#include "store/helper/net.h"
#include "store/helper/user_pref.h"
#include "store/model/api.h"
#include "store/model/v2_all_resp.h"
#include "store/provider/generic_provider.h"
#include "store/repo/repo.h"

#include <zip.h>
#include <sys/resource.h>
#include <csignal>

#include <vector>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QtEndian>

using devserver::DevServer;
using devserver::Fault;
using devserver::MediaTable;
using devserver::ojson;
using devserver::Role;

namespace {

// Resolves the generated content database relative to the test executable's folder, so the test
// finds it whatever the working directory; initTestCase fails at once when the file is not there.
QString generatedAsset() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../assets/velisto.db"); }

// Every preference read or written by these tests goes through the shared store that init()
// rebuilds before each test.
PrefStore *prefs() { return UserPref::shared().prefs(); }

// Runs a query on the main database and returns the first column of the first row. When there is
// no row, the result is a null QVariant, which count() turns into 0. A failed query is only warned
// about, so callers see the same empty answer as for no rows.
QVariant scalar(const QString &sql, QVariantList args = {}) {
  const DbResult<DbRows> r = await(Repo::shared().dbMain->rawQuery(sql, args));
  if (!r.ok()) qWarning("query failed: %s", qPrintable(*r.error));
  // The inner isEmpty guards a row with no columns, so first() is never called on an empty row.
  return r.value.isEmpty() || r.value.first().isEmpty() ? QVariant() : r.value.first().first();
}

// Meant for COUNT(*) queries; a null or missing value becomes 0 through toLongLong.
qint64 count(const QString &sql, QVariantList args = {}) { return scalar(sql, args).toLongLong(); }

// Every table's row count, to show that a failed operation changed nothing.
QString fingerprint() {
  // The string has six row counts and one title, joined by '|', for example "1200|40|...|title".
  // Comparing two such strings shows both a change in row counts and an in-place rewrite of
  // velisto post 1001, which a count alone would miss.
  QStringList parts;
  for (const char *table : {"posts", "users", "categories", "media_contents", "media_albums", "media_authors"})
    parts << QString::number(count(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table)));
  // group_concat yields NULL when the post is absent, so the last part is then empty rather than a
  // failed query.
  parts << scalar(QStringLiteral("SELECT group_concat(post_title) FROM posts WHERE site = 'velisto' AND ID = 1001"))
               .toString();
  return parts.join(QLatin1Char('|'));
}

// Lists only plain files in the temporary folder whose names start with the site, such as
// "pelun*.zip". initTestCase points that folder at this test's own directory, so comparing lists
// taken before and after a download shows whether an archive was left behind.
QStringList tempZips(const QString &site) {
  return QDir(QDir::tempPath()).entryList({site + QStringLiteral("*.zip")}, QDir::Files);
}

// A zip holding the given entries.
void writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries) {
  // Removing first, on top of ZIP_TRUNCATE, makes sure no entry of an older archive at the same
  // path survives.
  QFile::remove(path);
  int error = 0;
  zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  // QTest macros return from the current function on failure, so a failed check here ends only
  // this helper; the test is still marked failed.
  QVERIFY(archive);
  QList<QByteArray> keep; // the buffers must live until zip_close
  for (const auto &[name, bytes] : entries) {
    keep << bytes;
    // With the last argument 0 libzip neither copies nor frees the buffer, which is why the bytes
    // are held in keep until zip_close writes the archive.
    zip_source_t *source = zip_source_buffer(archive, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
    // ZIP_FL_OVERWRITE lets a second entry of the same name replace the first instead of failing.
    QVERIFY(zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE) >= 0);
  }
  // libzip writes the whole archive only in zip_close, so a nonzero result means no usable file.
  QCOMPARE(zip_close(archive), 0);
}

// Rewrites the uncompressed size the only entry's local header and central
// directory state, as a crafted archive would.
void claimUncompressedSize(const QString &path, quint32 size) {
  // The whole archive is read into memory, patched and written back at the same length, so the
  // file size does not change.
  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadWrite));
  QByteArray bytes = f.readAll();
  // The local file header starts with the signature PK\x03\x04 and each central directory header
  // with PK\x01\x02; the check demands an archive that begins with a local header and has a
  // central directory after it.
  const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
  QVERIFY(bytes.startsWith(QByteArray("PK\x03\x04", 4)) && central > 0);
  // In the zip format the uncompressed size sits at byte 22 of the local header and at byte 24 of
  // the central directory header. Only the first of each is patched, which covers a one-entry
  // archive.
  qToLittleEndian(size, bytes.data() + 22);
  qToLittleEndian(size, bytes.data() + central + 24);
  QVERIFY(f.seek(0));
  QCOMPARE(f.write(bytes), bytes.size());
}

// Files this process writes stop at the given size while it lives.
class FileSizeLimit {
public:
  // The hard limit is kept as it was, so only the soft limit changes and the destructor can raise
  // it back.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    // Without this, writing past the limit raises SIGXFSZ, whose default action ends the process;
    // ignored, the write fails with EFBIG and the code under test sees an ordinary write error.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // EFBIG instead of a kill
    const rlimit lim{bytes, m_old.rlim_max};
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  // Restores the old limit before the old handler, so no write is limited while the signal is
  // still ignored.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }
  // Copying is removed because two copies would each restore the saved limit and handler on
  // destruction.
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
  // The limit in force before construction, read by getrlimit and written back by the destructor.
  rlimit m_old{};
  // The SIGXFSZ handler that std::signal returned, put back by the destructor.
  void (*m_oldHandler)(int) = nullptr;
};

} // namespace

class TestNet : public QObject {
  Q_OBJECT

  std::unique_ptr<DevServer> m_server;
  // Collects the text of every toast requested through the connection made in initTestCase; init()
  // clears it, so each test sees only its own toasts.
  QStringList m_toasts;

  // Blocks until the preference is stored, so a following call reads the new value.
  void setPref(const QString &key, const QString &value) { QCoro::waitFor(prefs()->setString(key, value)); }
  // Returns an empty string when no time has been stored yet.
  QString lastFetched() const { return prefs()->getString(QStringLiteral("last_fetched_time")).value_or(QString()); }
  // Runs a full sync to the end and returns its result; the tests treat true as "rows were brought
  // and written" and false as "nothing new or a failure".
  bool sync(bool showToast = true) { return QCoro::waitFor(Net::shared().syncAllAppData(showToast)); }

  // The user's content database: the generated one without the site pelun.
  void freshMain() {
    // The open connection is closed before its file is replaced, so the new connection does not
    // share state with the removed file.
    if (Repo::shared().dbMain) await(Repo::shared().dbMain->close());
    const QString path = FileUtil::shared().mainDBPath();
    QFile::remove(path);
    QVERIFY(QFile::copy(generatedAsset(), path));
    // Owner read and write are set so the copy can be written whatever the permissions of the
    // generated asset are.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(!QCoro::waitFor(Repo::shared().setMainDBConnection()));
    // Removing pelun lets the download tests show its rows arriving and the feed test show that a
    // site not on the device is ignored.
    QVERIFY(await(Repo::shared().dbMain->execute(QStringLiteral("DELETE FROM posts WHERE site = 'pelun'"))).ok());
  }

  void seedFeed() {
    // velisto: one new post, one update; qz: a deletion; pelun (not on the device): ignored.
    m_server->addPostChange("velisto", DevServer::makePost(5001, "নতুন লেখা", "2026-02-01T10:00:00+06:00"));
    m_server->addPostChange("velisto", DevServer::makePost(1001, "বদলানো শিরোনাম", "2026-02-02T00:00:00Z"));
    // The deleted post 1001 of qz exists in the generated database, so its deletion is visible as
    // a removed row.
    m_server->addPostDeletion("qz", DevServer::makePost(1001, "মুছে ফেলা", "2025-01-01T00:00:00Z"),
                              "2026-02-03T00:00:00Z");
    // pelun was removed by freshMain and is not among the requested sites; the server is set to
    // send unrequested sites, so this change must be dropped by the client.
    m_server->addPostChange("pelun", DevServer::makePost(7001, "অন্য সাইট", "2026-02-04T00:00:00Z"));
    m_server->addCategoryChange("velisto", DevServer::makeCategory(1, "poribar", "পরিবার নতুন", {5001}),
                                "2026-02-01T00:00:00Z");
    m_server->addAuthorChange("velisto", DevServer::makeAuthor(9001, "notun", "নতুন লেখক"), "2026-02-01T00:00:00Z");
    m_server->addMediaChange(MediaTable::Albums,
                             DevServer::makeMediaAlbum(900, "নতুন অ্যালবাম", "new-album", "2026-02-01T00:00:00Z"));
    // This media item carries the newest time of the whole feed, 12:30:00.250Z, which the last
    // fetched time is derived from.
    m_server->addMediaChange(MediaTable::Contents, DevServer::makeMediaContent(900001, 900, "নতুন অডিও",
                                                                               "http://x/media/a/b.mp3",
                                                                               "2026-02-05T12:30:00.250Z"));
    // Album 101 is expected in the generated database; its deletion must remove it.
    m_server->addMediaDeletion(MediaTable::Albums, DevServer::makeMediaAlbum(101, "পুরনো", "old", "2025-01-01T00:00:00Z"),
                               "2026-02-01T00:00:00Z");
  }

private slots:
  void initTestCase() {
    // Downloaded archives land in a temporary folder of this test's own, so
    // what another test run leaves or makes there meanwhile is not counted.
    const QString tmp = TestEnv::root() + QStringLiteral("/tmp");
    // TMPDIR has to be set before Qt first asks for the temporary path, and the QCOMPARE confirms
    // Qt picked it up.
    QVERIFY(QDir().mkpath(tmp));
    qputenv("TMPDIR", QFile::encodeName(tmp));
    QCOMPARE(QDir::tempPath(), tmp);
    QVERIFY2(QFileInfo::exists(generatedAsset()), "the generated content database is missing");
    devserver::DevServerOptions options;
    // Lets the server send changes for sites the client did not ask for, so the feed test can
    // check that they are ignored.
    options.sendUnrequestedSites = true;
    // With one round, the first download preparation answers "DOWNLOADING" and the next one is
    // ready, as downloadRequestBuilt relies on.
    options.prepareRounds = 1;
    m_server = std::make_unique<DevServer>(options);
    std::string error;
    QVERIFY2(m_server->start(&error), error.c_str());
    QVERIFY(!QCoro::waitFor(FileUtil::shared().initFromMain()));
    // The connection lives for the whole run; only the list is cleared between tests.
    connect(&ToastService::shared(), &ToastService::toastRequested, this,
            [this](const QString &text, int) { m_toasts << text; });
  }

  void init() {
    // Deleting the store file before the reset makes the rebuilt store start empty rather than
    // load the previous test's values.
    QFile::remove(UserPref::storeFilePath());
    UserPref::resetForTest();
    QCoro::waitFor(UserPref::shared().initFromMain());
    const ojson serverPrefs = m_server->preferences();
    for (const auto &[key, value] : serverPrefs.items())
      setPref(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    // Every change seeded by the tests is dated after this time, so the first sync of a test
    // always fetches them.
    setPref(QStringLiteral("last_fetched_time"), QStringLiteral("2026-01-01T00:00:00.000Z"));
    // Reset after the preferences are in place, since insecureMirrorGetsNoToken shows that a
    // changed mirror list only takes effect after a reset.
    Net::resetForTest();
    freshMain();
    m_server->clearChanges();
    m_server->clearFaults();
    m_server->clearRequests();
    // Restores the default in case a test changed the number of preparation rounds.
    m_server->setPrepareRounds(1);
    m_toasts.clear();
  }

  void cleanupTestCase() {
    // Dropping pooled connections before the server stops keeps the client from holding sockets to
    // a server that is gone.
    Net::shared().nam().clearConnectionCache();
    m_server->stop();
    if (Repo::shared().dbMain) await(Repo::shared().dbMain->close());
  }

  // ---------------------------------------------------------------- change feed

  void feedAppliedOnce() {
    // Counts are taken after seeding but before the sync, since seeding only changes the server.
    seedFeed();
    const qint64 posts = count(QStringLiteral("SELECT COUNT(*) FROM posts"));
    const qint64 categories = count(QStringLiteral("SELECT COUNT(*) FROM categories"));
    StdoutCapture out;
    QVERIFY(sync());
    const QString log = out.text();
    // Output goes back to the console before the checks, so QTest's own messages are not swallowed
    // by the capture.
    out.restore();

    // One new, one deleted: the count is back where it was; pelun stays absent.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM posts")), posts);
    QCOMPARE(scalar(QStringLiteral("SELECT post_title FROM posts WHERE site = 'velisto' AND ID = 5001")).toString(),
             QStringLiteral("নতুন লেখা"));
    QCOMPARE(scalar(QStringLiteral("SELECT post_date FROM posts WHERE site = 'velisto' AND ID = 5001")).toString(),
             QStringLiteral("2026-02-01T04:00:00.000Z"));
    QCOMPARE(scalar(QStringLiteral("SELECT post_title FROM posts WHERE site = 'velisto' AND ID = 1001")).toString(),
             QStringLiteral("বদলানো শিরোনাম"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM posts WHERE site = 'velisto' AND ID = 1001")), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM posts WHERE site = 'qz' AND ID = 1001")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM posts WHERE site = 'pelun'")), 0);
    // The category with a known slug is updated in place; the author is new.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM categories")), categories);
    QCOMPARE(scalar(QStringLiteral("SELECT name FROM categories WHERE site = 'velisto' AND slug = 'poribar'")).toString(),
             QStringLiteral("পরিবার নতুন"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM users WHERE site = 'velisto' AND ID = 9001")), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM media_albums WHERE id = 900")), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM media_albums WHERE id = 101")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM media_contents WHERE id = 900001")), 1);

    // The newest change (a media item's updated_at) plus one second, in UTC.
    QCOMPARE(lastFetched(), QStringLiteral("2026-02-05T12:30:01.250Z"));
    QVERIFY(log.contains(QStringLiteral("deleted post: মুছে ফেলা, qz, 1001")));
    QVERIFY(log.contains(QStringLiteral("saved post: নতুন লেখা, velisto, 5001")));
    QVERIFY(!log.contains(QStringLiteral("অন্য সাইট")));
    // Three post changes are for sites on the device: two velisto saves and the qz deletion;
    // pelun's is not counted.
    QCOMPARE(m_toasts, QStringList{QStringLiteral("Synced 3 posts")});

    // The feed now has nothing newer: no write, no advance.
    m_toasts.clear();
    const QString before = fingerprint();
    // With nothing newer the sync returns false, writes nothing and keeps the last fetched time as
    // it was.
    QVERIFY(!sync());
    QCOMPARE(fingerprint(), before);
    QCOMPARE(lastFetched(), QStringLiteral("2026-02-05T12:30:01.250Z"));
    QCOMPARE(m_toasts, QStringList{QStringLiteral("Already up to date!")});
    // The request carried the active sites and the last fetched time in UTC.
    const auto requests = m_server->requests(Role::Content);
    QVERIFY(!requests.empty());
    const auto &params = requests.back().params;
    // The second request sent the time stored by the first sync, so the feed is asked only for
    // changes after it.
    QCOMPARE(QString::fromStdString(params.find("updated_at")->second), QStringLiteral("2026-02-05T12:30:01.250Z"));
    // Only sites present on the device are requested, and pelun was removed by freshMain.
    QVERIFY(!QString::fromStdString(params.find("sites")->second).contains(QStringLiteral("pelun")));
  }

  // A sync that brought only media reports its media lines (with the feature
  // switch on), and still saves the rows either way.
  void mediaOnlySyncToasts_data() {
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<QStringList>("toasts");
    // The toast is "Synced " followed by the summary; with no posts the summary starts with a line
    // break, which yields "Synced \n1 media album\n2 media contents".
    QTest::newRow("switch on") << true << QStringList{QStringLiteral("Synced \n1 media album\n2 media contents")};
    // With the switch off the summary of a media-only sync is empty, and the toast falls back to
    // "Already up to date!".
    QTest::newRow("switch off") << false << QStringList{QStringLiteral("Already up to date!")};
  }
  void mediaOnlySyncToasts() {
    QFETCH(bool, unlocked);
    QFETCH(QStringList, toasts);
    QCoro::waitFor(prefs()->setBool(QStringLiteral("is_features_unlocked"), unlocked));
    QCOMPARE(UserPref::shared().isFeaturesUnlocked(), unlocked);
    m_server->addMediaChange(MediaTable::Albums,
                             DevServer::makeMediaAlbum(900, "নতুন অ্যালবাম", "new-album", "2026-02-01T00:00:00Z"));
    // Two contents with the same time are both written; the check below counts them by album.
    for (const long long id : {900001LL, 900002LL})
      m_server->addMediaChange(MediaTable::Contents, DevServer::makeMediaContent(id, 900, "নতুন অডিও",
                                                                                 "http://x/media/a/b.mp3",
                                                                                 "2026-02-05T12:30:00.250Z"));
    // The sync reports success in both rows, since rows were written even when the summary is
    // empty.
    QVERIFY(sync());
    QCOMPARE(m_toasts, toasts);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM media_contents WHERE album_id = 900")), 2);
  }

  void summaryTexts_data() {
    QTest::addColumn<int>("posts");
    QTest::addColumn<int>("albums");
    QTest::addColumn<int>("contents");
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<QString>("expected");
    // Nouns are singular for 1 and plural otherwise; media lines appear only with the switch on,
    // and each part after the first, or any media part after no posts, begins with a line break.
    QTest::newRow("nothing") << 0 << 0 << 0 << true << QString();
    QTest::newRow("media only, switch on") << 0 << 2 << 1 << true << QStringLiteral("\n2 media albums\n1 media content");
    QTest::newRow("media only, switch off") << 0 << 2 << 1 << false << QString();
    QTest::newRow("one post, switch off") << 1 << 2 << 0 << false << QStringLiteral("1 post");
    // Traced: "1 post", then "\n2 media albums"; contents are 0, so no third line appears.
    QTest::newRow("one post, switch on") << 1 << 2 << 0 << true << QStringLiteral("1 post\n2 media albums");
    QTest::newRow("all") << 2 << 1 << 3 << true << QStringLiteral("2 posts\n1 media album\n3 media contents");
  }
  void summaryTexts() {
    QFETCH(int, posts);
    QFETCH(int, albums);
    QFETCH(int, contents);
    QFETCH(bool, unlocked);
    QFETCH(QString, expected);
    QCOMPARE(Net::syncSummary(posts, albums, contents, unlocked), expected);
  }

  void secondSyncEndsAtOnce() {
    seedFeed();
    StdoutCapture out;
    // The task is started but not awaited; syncing() is already true, so the flag is set before
    // the first suspension of the sync.
    QCoro::Task<bool> first = Net::shared().syncAllAppData(false);
    QVERIFY(Net::shared().syncing());
    // The second call returns false at once and only logs "already syncing"; it does not wait for
    // the first.
    QVERIFY(!QCoro::waitFor(Net::shared().syncAllAppData(false)));
    QVERIFY(out.text().contains(QStringLiteral("already syncing")));
    // Awaiting the first task afterwards shows that the refused second call did not disturb it.
    QVERIFY(QCoro::waitFor(std::move(first)));
    QVERIFY(!Net::shared().syncing());
  }

  void badFeedChangesNothing_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QByteArray>("body");
    const QByteArray good = QByteArrayLiteral("{\"posts\":{\"velisto\":[{\"ID\":5002}]},\"post_authors\":{},"
                                              "\"post_categories\":{},\"media_contents\":[],\"media_albums\":[],"
                                              "\"media_authors\":[]}");
    // Cutting the valid answer in half leaves JSON that cannot be parsed.
    QTest::newRow("truncated JSON") << 200 << "application/json" << good.left(good.size() / 2);
    QByteArray wrongType = good;
    // media_albums must be an array; an object there makes the whole answer fail, unlike a single
    // bad record.
    wrongType.replace("\"media_albums\":[]", "\"media_albums\":{}");
    QTest::newRow("wrong field type") << 200 << "application/json" << wrongType;
    QTest::newRow("HTML page with 200") << 200 << "text/html" << QByteArray("<html><body>Maintenance</body></html>");
    QTest::newRow("server error") << 500 << "text/plain" << QByteArray("boom");
  }
  void badFeedChangesNothing() {
    QFETCH(int, status);
    QFETCH(QString, contentType);
    QFETCH(QByteArray, body);
    // The fault replaces the feed endpoint's answer for this test only; init() clears faults.
    m_server->addFault(Role::Content, Fault::respond("/v2/app/all", status, contentType.toStdString(), body.toStdString()));
    const QString before = fingerprint();
    StdoutCapture out;
    QVERIFY(!sync());
    QVERIFY(out.text().contains(QStringLiteral("Error in getAllAppData")));
    QCOMPARE(fingerprint(), before);
    // The last fetched time keeps the value init() set, so a later sync asks again from the same
    // point.
    QCOMPARE(lastFetched(), QStringLiteral("2026-01-01T00:00:00.000Z"));
    QVERIFY(!Net::shared().syncing());
    QCOMPARE(m_toasts.size(), 1);
    // The toast's tail after the opening parenthesis differs per failure, so only its start is
    // compared.
    QVERIFY(m_toasts.first().startsWith(QStringLiteral("Error in fetching data, please try again (")));
  }

  void hungServerEndsTheSync() {
    m_server->addFault(Role::Content, Fault::hang("/v2/app/all"));
    // A short time-out makes the hung request end in well under a second instead of waiting for
    // the default.
    Net::shared().setRequestTimeout(std::chrono::milliseconds(300));
    QVERIFY(!sync(false));
    QVERIFY(!Net::shared().syncing());
    // The default is restored before the next sync, which must then run normally and show that the
    // failed one left no state behind.
    Net::shared().setRequestTimeout(Net::kDefaultTimeout);
    m_server->clearFaults();
    seedFeed();
    QVERIFY(sync(false)); // the next sync runs normally
  }

  // A record that does not read is left out and noted; an answer of another
  // shape fails whole.
  void feedRecordsParseStrictly_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("authors");
    // %1 and %2 are replaced per row with updated_at and deleted_at; deleted_at may be null or a
    // time string.
    const QByteArray media = QByteArrayLiteral(
        "{\"id\":1,\"name\":\"n\",\"source_url\":\"\",\"thumbnail_url\":\"\",\"created_at\":\"2024-01-01T00:00:00Z\","
        "\"updated_at\":\"%1\",\"deleted_at\":%2}");
    auto answer = [](const QByteArray &author) {
      return QByteArrayLiteral("{\"posts\":{},\"post_authors\":{},\"post_categories\":{},\"media_contents\":[],"
                               "\"media_albums\":[],\"media_authors\":[") + author + "]}";
    };
    // A +06:00 time is accepted and, as the end of the test checks, turned into UTC.
    QTest::newRow("valid, not deleted") << answer(QByteArray(media).replace("%1", "2024-01-01T00:00:00+06:00").replace("%2", "null")) << true << 1;
    QTest::newRow("valid, deleted") << answer(QByteArray(media).replace("%1", "2024-01-01T00:00:00Z").replace("%2", "\"2024-02-01T00:00:00Z\"")) << true << 1;
    // A bad field inside one record leaves that record out but keeps the answer valid.
    QTest::newRow("time not a time") << answer(QByteArray(media).replace("%1", "yesterday").replace("%2", "null")) << true << 0;
    QTest::newRow("id as text") << answer(QByteArray(media).replace("\"id\":1", "\"id\":\"1\"").replace("%1", "2024-01-01T00:00:00Z").replace("%2", "null")) << true << 0;
    // A missing top-level key or a non-object answer fails the whole parse with a message.
    QTest::newRow("key missing") << QByteArrayLiteral("{\"posts\":{},\"post_authors\":{},\"post_categories\":{}}") << false << 0;
    QTest::newRow("not an object") << QByteArrayLiteral("[1,2]") << false << 0;
  }
  void feedRecordsParseStrictly() {
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(int, authors);
    const Result<V2AllResp> parsed = V2AllResp::fromRawJson(json);
    QCOMPARE(!parsed.isError(), ok);
    if (!ok) {
      QVERIFY(!parsed.errMsg().isEmpty());
      return;
    }
    QCOMPARE(parsed.data->mediaAuthors.size(), authors);
    // One record per row: either it is read and nothing is skipped, or it is skipped with one note
    // and none is read.
    QCOMPARE(parsed.data->skipped.size(), 1 - authors);
    if (authors == 0) {
      // The note names the group and index of the record, here the first media author.
      QVERIFY2(parsed.data->skipped.first().startsWith(QStringLiteral("media_authors[0]: ")),
               qPrintable(parsed.data->skipped.first()));
      return;
    }
    const QDateTime updated = parsed.data->mediaAuthors.first().updatedAt;
    QCOMPARE(updated.timeSpec(), Qt::UTC);
  }

  // One record that cannot be read among good ones: it is logged and left
  // out, the rest is written, and the last fetched time moves past the good
  // records, so the next sync does not stop on the same record again.
  void unreadableRecordSkipped_data() {
    QTest::addColumn<QString>("group"); // where the bad record goes
    QTest::addColumn<QByteArray>("bad");
    QTest::addColumn<QString>("noted");
    auto post = [](const char *key, const ojson &value) {
      ojson bad = DevServer::makePost(6009, "ভাঙা লেখা", "2026-03-01T00:00:00Z");
      // A discarded value means "remove the key", so one helper covers both a wrong value and a
      // missing field.
      if (value.is_discarded()) bad.erase(key);
      else bad[key] = value;
      return QByteArray::fromStdString(bad.dump());
    };
    const ojson erase(ojson::value_t::discarded);
    QTest::newRow("a date without a time of day")
        << "posts" << post("post_modified", "2026-03-01") << "posts.velisto[1]: \"post_modified\" must be an ISO-8601 date-time";
    QTest::newRow("ID as text") << "posts" << post("ID", "6009") << "posts.velisto[1]: \"ID\" must be an integer";
    QTest::newRow("title missing") << "posts" << post("post_title", erase) << "posts.velisto[1]: \"post_title\" must be present";
    QTest::newRow("has_pdf as a number") << "posts" << post("has_pdf", 1) << "posts.velisto[1]: \"has_pdf\" must be a boolean";
    // A bare number stands where a post object is expected.
    QTest::newRow("not an object") << "posts" << QByteArray("42") << "posts.velisto[1]: a record must be an object";
    ojson category = DevServer::makeCategory(77, "bhanga", "ভাঙা", {6001});
    // post_ids_json must be text holding a JSON array; text holding an object is refused.
    category["post_ids_json"] = "{\"6001\":true}";
    QTest::newRow("post_ids_json not an array")
        << "post_categories" << QByteArray::fromStdString(category.dump())
        << "post_categories.velisto[1]: \"post_ids_json\" must be a JSON array as text";
    ojson content = DevServer::makeMediaContent(900009, 900, "ভাঙা অডিও", "http://x/media/a/c.mp3", "2026-03-01T00:00:00Z");
    content["updated_at"] = "2026-03-01";
    QTest::newRow("media time without a time of day")
        << "media_contents" << QByteArray::fromStdString(content.dump())
        << "media_contents[1]: \"updated_at\" must be an ISO-8601 date-time";
  }
  void unreadableRecordSkipped() {
    QFETCH(QString, group);
    QFETCH(QByteArray, bad);
    QFETCH(QString, noted);
    const ojson broken = ojson::parse(bad.toStdString());
    ojson posts = ojson::array({DevServer::makePost(6001, "প্রথম", "2026-02-01T00:00:00Z"),
                                DevServer::makePost(6002, "দ্বিতীয়", "2026-02-02T00:00:00Z")});
    ojson categories = ojson::array({DevServer::makeCategory(71, "bhalo", "ভালো", {6001}),
                                     DevServer::makeCategory(72, "aro", "আরো", {6002})});
    ojson contents = ojson::array({DevServer::makeMediaContent(900001, 900, "অডিও", "http://x/media/a/b.mp3",
                                                               "2026-01-15T00:00:00Z"),
                                   DevServer::makeMediaContent(900002, 900, "আরো অডিও", "http://x/media/a/d.mp3",
                                                               "2026-01-16T00:00:00Z")});
    ojson &into = group == QLatin1String("posts") ? posts : group == QLatin1String("post_categories") ? categories : contents;
    // The bad record goes at index 1, between the two good ones, which is why every expected note
    // names [1].
    into.insert(into.begin() + 1, broken);
    ojson feed = ojson::object();
    feed["posts"] = {{"velisto", posts}};
    feed["post_authors"] = ojson::object();
    feed["post_categories"] = {{"velisto", categories}};
    feed["media_contents"] = contents;
    // The album the contents point to, dated before every other record.
    feed["media_albums"] = {DevServer::makeMediaAlbum(900, "অ্যালবাম", "album", "2026-01-10T00:00:00Z")};
    feed["media_authors"] = ojson::array();
    m_server->addFault(Role::Content, Fault::respond("/v2/app/all", 200, "application/json", feed.dump()));

    StdoutCapture out;
    QVERIFY(sync());
    const QString log = out.text();
    out.restore();
    // Only the last part of the log is printed on failure, to keep the message short.
    QVERIFY2(log.contains(QStringLiteral("Skipped unreadable records of v2/all:\n") + noted), qPrintable(log.right(1500)));
    QVERIFY(!log.contains(QStringLiteral("Error in getAllAppData")));
    for (const qint64 id : {6001, 6002})
      QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM posts WHERE site = 'velisto' AND ID = ?"), {id}), qint64(1));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM posts WHERE ID = 6009")), qint64(0));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM categories WHERE site = 'velisto' AND slug IN ('bhalo', 'aro')")),
             qint64(2));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM categories WHERE slug = 'bhanga'")), qint64(0));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM media_contents WHERE id IN (900001, 900002)")), qint64(2));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM media_contents WHERE id = 900009")), qint64(0));
    // The newest good record plus one second.
    QCOMPARE(lastFetched(), QStringLiteral("2026-02-02T00:00:01.000Z"));
    QCOMPARE(m_toasts, QStringList{QStringLiteral("Synced 2 posts")});
  }

  void bodyWithoutCharsetIsUtf8_data() {
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("none declared") << "application/json" << QStringLiteral("বাংলা").toUtf8();
    QTest::newRow("utf-8") << "application/json; charset=utf-8" << QStringLiteral("বাংলা").toUtf8();
    // An unknown charset falls back to UTF-8 as well, like a missing one.
    QTest::newRow("unknown charset") << "text/plain; charset=x-nonsense" << QStringLiteral("বাংলা").toUtf8();
  }
  void bodyWithoutCharsetIsUtf8() {
    QFETCH(QString, contentType);
    QFETCH(QByteArray, body);
    QCOMPARE(Net::decodeText(body, contentType), QStringLiteral("বাংলা"));
    // A declared charset is honoured: byte 0xE9 in ISO-8859-1 decodes to é, which UTF-8 would not
    // give.
    QCOMPARE(Net::decodeText(QByteArray("caf\xe9"), QStringLiteral("text/plain; charset=ISO-8859-1")),
             QStringLiteral("café"));
  }

  // ---------------------------------------------------------------- site databases

  void siteDatabaseDownloadMerged() {
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM posts WHERE site = 'pelun'")), 0);
    QStringList steps;
    const QStringList zipsBefore = tempZips(QStringLiteral("pelun"));
    // An empty year list asks for the whole site database; the callback records each progress step
    // in order.
    const bool merged = QCoro::waitFor(Net::shared().downloadDatabase({}, [&steps](const QString &s) { steps << s; },
                                                                      QStringLiteral("pelun")));
    QVERIFY(merged);
    QCOMPARE(steps, (QStringList{QStringLiteral("Unzipping"), QStringLiteral("Copying")}));
    QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM posts WHERE site = 'pelun'")) > 0);
    QCOMPARE(m_toasts.last(), QStringLiteral("Downloaded database"));
    // Neither the extracted database nor the downloaded archive is left behind.
    QCOMPARE(QDir(FileUtil::shared().dirDatabasesPath()).entryList({QStringLiteral("pelun_*")}, QDir::Files),
             QStringList());
    QCOMPARE(tempZips(QStringLiteral("pelun")), zipsBefore);
  }

  void refusedArchiveIsNotLeftBehind_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a zip") << QByteArray("<html>Not found</html>")
                               << QStringLiteral("Download Failed, Exception: The downloaded file is not a zip archive");
    QByteArray fake;
    {
      // The archive is built on disk and read back whole, so the server can serve exactly these
      // bytes.
      const QString zip = TestEnv::root() + QStringLiteral("/served-fake.zip");
      // A valid zip holding the expected entry name but not an SQLite file, so it passes the
      // archive checks and fails at the merge.
      writeZip(zip, {{QStringLiteral("pelun.db"), QByteArray("not sqlite at all").repeated(100)}});
      QFile f(zip);
      QVERIFY(f.open(QIODevice::ReadOnly));
      fake = f.readAll();
    }
    // The merge refuses it: the archive was whole, and still goes.
    QTest::newRow("entry not a database") << fake << QStringLiteral("Failed to open db");
  }
  void refusedArchiveIsNotLeftBehind() {
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    m_server->addFault(Role::Content,
                       Fault::respond("/v1/app/get_database", 200, "application/zip", body.toStdString()));
    const QStringList zipsBefore = tempZips(QStringLiteral("pelun"));
    // No progress callback is given, so an empty one must be accepted.
    QVERIFY(!QCoro::waitFor(Net::shared().downloadDatabase({}, {}, QStringLiteral("pelun"))));
    QVERIFY2(!m_toasts.isEmpty() && m_toasts.last().startsWith(message), qPrintable(m_toasts.join(QLatin1Char('|'))));
    QCOMPARE(tempZips(QStringLiteral("pelun")), zipsBefore);
  }

  // Several magazine years start in one go (the years page): each writes its
  // own archive, none damages another's, and every one is merged.
  void yearsDownloadedTogetherEachMerge() {
    const QStringList zipsBefore = tempZips(QStringLiteral("brenmoss"));
    int merged = 0, finished = 0;
    // Each run owns a copy of its year, since the coroutine outlives the loop variable that
    // produced it.
    auto run = [&](QString year) -> QCoro::Task<> {
      const QStringList years{year};
      QCoro::Task<bool> downloading = Net::shared().downloadDatabase(years, {}, QStringLiteral("brenmoss"));
      if (co_await std::move(downloading)) ++merged;
      ++finished;
    };
    std::vector<QCoro::Task<>> runs;
    for (const char *year : {"2022", "2023", "2024"}) runs.push_back(run(QString::fromLatin1(year)));
    // Spins the event loop for up to 60 seconds until all three coroutines have ended, which lets
    // them progress together.
    QTRY_COMPARE_WITH_TIMEOUT(finished, 3, 60000);
    QCOMPARE(merged, 3);
    QCOMPARE(tempZips(QStringLiteral("brenmoss")), zipsBefore);
    // Every task is awaited before the vector goes away, so no coroutine is destroyed unfinished.
    for (QCoro::Task<> &task : runs) QCoro::waitFor(std::move(task));
  }

  void cancelAbortsAHungTransfer() {
    m_server->addFault(Role::Content, Fault::hang("/v1/app/get_database"));
    const QStringList years{QStringLiteral("2024")};
    const QStringList zipsBefore = tempZips(QStringLiteral("brenmoss"));
    // merged starts true so that the later check proves the download reported false.
    bool finished = false, merged = true;
    auto run = [&]() -> QCoro::Task<> {
      QCoro::Task<bool> downloading = Net::shared().downloadDatabase(years, {}, QStringLiteral("brenmoss"));
      merged = co_await std::move(downloading);
      finished = true;
    };
    QCoro::Task<> running = run();
    auto asked = [this] {
      for (const devserver::RequestRecord &r : m_server->requests())
        if (r.path == "/v1/app/get_database") return true;
      return false;
    };
    // Waits until the server has seen the request, so the cancel hits a transfer in flight rather
    // than one not yet started.
    QTRY_VERIFY(asked());
    QVERIFY(!finished);
    // The same site and year list identify the download to cancel.
    Net::shared().cancelDatabaseDownload(QStringLiteral("brenmoss"), years);
    // The transfer ends by the abort, long before its 30 s time-out: silently.
    QTRY_VERIFY(finished);
    QVERIFY(!merged);
    // A cancel is not an error for the user: no toast at all.
    QVERIFY2(m_toasts.isEmpty(), qPrintable(m_toasts.join(QLatin1Char('|'))));
    QCOMPARE(tempZips(QStringLiteral("brenmoss")), zipsBefore);
    QCoro::waitFor(std::move(running));
  }

  void badArchiveIsRefusedAndDeleted_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a zip") << "garbage" << QStringLiteral("Download Failed, Exception: The downloaded file is not a zip archive");
    QTest::newRow("no expected entry") << "other" << QStringLiteral("Download Failed, Exception: The archive holds no pelun.db");
    QTest::newRow("entry in a folder") << "nested" << QStringLiteral("Download Failed, Exception: The archive holds no pelun.db");
    QTest::newRow("entry not a database") << "fake" << QStringLiteral("Failed to open db");
    QTest::newRow("entry inflates past its stated size")
        << "inflates" << QStringLiteral("Download Failed, Exception: The archive entry pelun.db is damaged");
  }
  void badArchiveIsRefusedAndDeleted() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    const QString zip = TestEnv::root() + QStringLiteral("/download-") + kind + QStringLiteral(".zip");
    if (kind == QStringLiteral("garbage")) {
      QFile f(zip);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write("<html>Not found</html>");
    } else if (kind == QStringLiteral("other")) {
      writeZip(zip, {{QStringLiteral("velisto.db"), QByteArray("x")}});
    } else if (kind == QStringLiteral("nested")) {
      // Neither a path that climbs out of the folder nor one in a subfolder counts as the expected
      // pelun.db; only the top-level name does.
      writeZip(zip, {{QStringLiteral("../pelun.db"), QByteArray("x")}, {QStringLiteral("sub/pelun.db"), QByteArray("x")}});
    } else if (kind == QStringLiteral("inflates")) {
      // 4 MiB of one repeated byte compresses to very little, while the patched headers claim 16
      // bytes.
      writeZip(zip, {{QStringLiteral("pelun.db"), QByteArray(4 * 1024 * 1024, 'A')}});
      claimUncompressedSize(zip, 16);
    } else {
      writeZip(zip, {{QStringLiteral("pelun.db"), QByteArray("not sqlite at all").repeated(100)}});
    }
    const QString before = fingerprint();
    {
      // A write past 1 MiB fails: copying on after the stated size would show as a write error.
      std::optional<FileSizeLimit> limit;
      // The limit is set only for the inflating archive and ends with the inner block, before the
      // checks below touch the database.
      if (kind == QStringLiteral("inflates")) limit.emplace(1024 * 1024);
      // The archive is unpacked straight from the given path, without a download.
      QVERIFY(!QCoro::waitFor(Net::shared().unzipAndCopyDB({}, {}, QStringLiteral("pelun"), zip)));
    }
    QVERIFY2(!m_toasts.isEmpty() && m_toasts.last().startsWith(message), qPrintable(m_toasts.join(QLatin1Char('|'))));
    QCOMPARE(fingerprint(), before);
    QCOMPARE(QDir(FileUtil::shared().dirDatabasesPath()).entryList({QStringLiteral("pelun_*")}, QDir::Files),
             QStringList());
    // Every refused archive but the "fake" one must have been deleted; the remove afterwards
    // cleans up in any case.
    if (kind != QStringLiteral("fake")) QVERIFY(!QFileInfo::exists(zip));
    QFile::remove(zip);
  }

  void downloadErrors_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");
    QTest::newRow("status 404") << "pelun" << 404 << QStringLiteral("Failed to fetch database, StatusCode: 404");
    // A status of 0 installs no fault, since the client refuses this site name itself.
    QTest::newRow("unknown site") << "../etc" << 0 << QStringLiteral("Exception: Unknown site or magazine year");
  }
  void downloadErrors() {
    QFETCH(QString, site);
    QFETCH(int, status);
    QFETCH(QString, expected);
    if (status) m_server->addFault(Role::Content, Fault::respond("/v1/app/get_database", status, "text/plain", "no"));
    QVERIFY(!QCoro::waitFor(Net::shared().downloadDatabase({}, {}, site)));
    QCOMPARE(m_toasts.last(), expected);
  }

  // The archive is written as it arrives: a disk that fills up ends the
  // download with the write error and leaves no partial archive.
  void fullDiskEndsTheDownload() {
    // The 3 MiB body is larger than the 1 MiB file limit below, so writing the archive must fail
    // midway.
    m_server->addFault(Role::Content, Fault::respond("/v1/app/get_database", 200, "application/zip",
                                                     std::string(3 * 1024 * 1024, 'z')));
    const QStringList zipsBefore = tempZips(QStringLiteral("pelun"));
    {
      // Held only for the download, so the checks after it run without a limit.
      const FileSizeLimit limit(1024 * 1024);
      QVERIFY(!QCoro::waitFor(Net::shared().downloadDatabase({}, {}, QStringLiteral("pelun"))));
    }
    QVERIFY2(!m_toasts.isEmpty() && m_toasts.last().startsWith(QStringLiteral("Exception: Could not write ")),
             qPrintable(m_toasts.join(QLatin1Char('|'))));
    QCOMPARE(tempZips(QStringLiteral("pelun")), zipsBefore);
  }

  void expectedEntryNames() {
    // Years are joined with underscores in the order given; with no years the name is just the
    // site, as the next line shows.
    QCOMPARE(Net::expectedEntryName({QStringLiteral("2021"), QStringLiteral("2020")}, QStringLiteral("brenmoss")),
             QStringLiteral("brenmoss_2021_2020.db"));
    QCOMPARE(Net::expectedEntryName({}, QStringLiteral("qz")), QStringLiteral("qz.db"));
    // The PDF address is the content API base followed by v1/pdf/<id> and the site as a query
    // item.
    QCOMPARE(Net::pdfUrl(55, QStringLiteral("pelun")).toString(),
             QString::fromStdString(m_server->baseUrls().contentApi) + QStringLiteral("v1/pdf/55?site=pelun"));
  }

  void internetAndFeatureSwitch() {
    QVERIFY(QCoro::waitFor(Net::shared().hasInternet(true)));
    // The .invalid top-level name never resolves, which makes the check fail as if offline.
    setPref(QStringLiteral("media_storage_base_url"), QStringLiteral("https://no-such-host.invalid/"));
    QVERIFY(!QCoro::waitFor(Net::shared().hasInternet(true)));
    QCOMPARE(m_toasts, QStringList{QStringLiteral("No internet connection!")});
    // With the check failing the sync stops before it sends any request, which the empty request
    // list confirms.
    QVERIFY(!sync(false)); // no connection: no request at all
    QVERIFY(m_server->requests(Role::Content).empty());

    QVERIFY(!UserPref::shared().isFeaturesUnlocked());
    StdoutCapture out;
    QCoro::waitFor(Net::shared().tryFeatureUnlock());
    QVERIFY(UserPref::shared().isFeaturesUnlocked());
    // The second unlock is only logged; the state stays unlocked.
    QCoro::waitFor(Net::shared().tryFeatureUnlock());
    QVERIFY(out.text().contains(QStringLiteral("feature is already unlocked")));
  }

  // ---------------------------------------------------------------- download mirrors

  void errorModel() {
    // The first letter of a message is made upper case.
    QCOMPARE(ErrRespModel::fromString(QStringLiteral("invalid url")).joined(), QStringLiteral("Invalid url"));
    // An empty string still yields one error, filed under "general".
    QCOMPARE(ErrRespModel::fromString(QString()).errors.first().first, QStringLiteral("general"));
    const HttpResponse generated = ErrRespModel::generateErrResp(QStringLiteral("no internet connection"));
    QCOMPARE(generated.status, 400);
    QCOMPARE(generated.body, QByteArray("{\"errors\":{\"general\":\"No internet connection\"}}"));
    QCOMPARE(Result<int>::ok(3).errMsg(), QString());
    QVERIFY(!Result<int>::ok(3).isError());
    const auto twoErrors = ErrRespModel::tryParseFromResponse(
        {422, QByteArray("{\"errors\":{\"url\":\"invalid url\",\"is_video\":\"bad\"}}"), {}});
    // Messages of several fields are joined with line breaks.
    QCOMPARE(Result<int>::err(*twoErrors).errMsg(), QStringLiteral("Invalid url\nBad"));
  }

  void mirrorChoice_data() {
    QTest::addColumn<QList<int>>("unhealthy");
    QTest::addColumn<int>("expected");
    // Mirrors are tried in order and the first healthy one wins.
    QTest::newRow("first healthy") << QList<int>{} << 0;
    QTest::newRow("first two down") << QList<int>{0, 1} << 2;
    // When none is healthy, the first mirror is used anyway.
    QTest::newRow("all down: the first") << QList<int>{0, 1, 2, 3} << 0;
  }
  void mirrorChoice() {
    QFETCH(QList<int>, unhealthy);
    QFETCH(int, expected);
    for (int m : unhealthy) m_server->setMirrorUnhealthy(m);
    const QString chosen = QCoro::waitFor(Net::shared().getActiveApiUrl(Net::shared().mirrors()));
    QCOMPARE(chosen, QString::fromStdString(m_server->baseUrls().mirrors[size_t(expected)]));
  }

  void mirrorChoiceEdges() {
    // A blank, OK and a line break counts as healthy; a hung or garbage mirror is skipped.
    m_server->setMirrorHanging(0);
    m_server->setMirrorGarbage(1);
    // The body carries a leading space and a line break; it still counts as healthy, so mirror 2
    // is chosen after the hung and the garbage ones.
    m_server->addFault(devserver::mirrorRole(2), Fault::respond("/health", 200, "text/plain", " OK\n"));
    QCOMPARE(QCoro::waitFor(Net::shared().getActiveApiUrl(Net::shared().mirrors())),
             QString::fromStdString(m_server->baseUrls().mirrors[2]));
  }

  void preparationErrors_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("404") << 404 << "text/plain" << QByteArray("nope") << QStringLiteral("The requested resource was not found (404)");
    // An HTML body cannot be read as an error object, hence the generic message.
    QTest::newRow("500 HTML") << 500 << "text/html" << QByteArray("<html>oops</html>") << QStringLiteral("Failed to parse error response");
    QTest::newRow("errors object") << 400 << "application/json" << QByteArray("{\"errors\":{\"url\":\"invalid url\"}}")
                                   << QStringLiteral("Invalid url");
    // An error object whose only message is empty is treated like an unreadable one.
    QTest::newRow("empty message") << 400 << "application/json" << QByteArray("{\"errors\":{\"url\":\"\"}}")
                                   << QStringLiteral("Failed to parse error response");
  }
  void preparationErrors() {
    QFETCH(int, status);
    QFETCH(QString, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    // The same answer on every mirror means the result does not depend on which mirror was chosen.
    for (int m = 0; m < devserver::kMirrorCount; ++m)
      m_server->addFault(devserver::mirrorRole(m),
                         Fault::respond("/v1/download-prepare", status, contentType.toStdString(), body.toStdString()));
    const YTVideoDownloadStatus result =
        QCoro::waitFor(Net::shared().prepareSingleVideoDownload(QStringLiteral("https://www.youtube.com/watch?v=a")));
    QCOMPARE(result.status, QStringLiteral("server_error"));
    QVERIFY(result.error);
    QCOMPARE(result.error->joined(), expected);
  }

  void downloadRequestBuilt() {
    MediaContent item;
    item.title = QStringLiteral("গান");
    const QString video = QStringLiteral("https://www.youtube.com/watch?v=abc&list=PL1");
    item.youtubeUrl = video;
    item.isYoutubeItem = true;

    // Not ready yet: the wording the downloads poll on.
    const Result<QNetworkRequest> early = QCoro::waitFor(Net::shared().buildYoutubeAudioDownloadRequest(item));
    // The first call gets DOWNLOADING because init() set one preparation round; the second call
    // below is ready.
    QCOMPARE(early.errMsg(), QStringLiteral("Preparation Status: DOWNLOADING for `গান`, Please try again."));
    QVERIFY(early.errMsg().toLower().contains(QStringLiteral("preparation status: downloading")));

    const Result<QNetworkRequest> ready = QCoro::waitFor(Net::shared().buildYoutubeAudioDownloadRequest(item));
    QVERIFY2(!ready.isError(), qPrintable(ready.errMsg()));
    // The video URL comes back whole, &list=PL1 included, so it was percent-encoded inside the
    // query rather than split into two items.
    QCOMPARE(QUrlQuery(ready.data->url()).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), video);
    QCOMPARE(ready.data->rawHeader("Authorization"), QByteArray::fromStdString(m_server->mirrorToken()));

    // The mirror serves the audio for that request.
    QNetworkReply *reply = Net::shared().nam().get(*ready.data);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->readAll(), QByteArray::fromStdString(m_server->audioBytes("mp3")));
    reply->deleteLater();

    // The token went only to the chosen mirror.
    for (int m = 1; m < devserver::kMirrorCount; ++m)
      for (const auto &request : m_server->requests(devserver::mirrorRole(m))) QVERIFY(!request.hasAuthorization);
  }

  void requestsWithoutMirror() {
    MediaContent item;
    item.title = QStringLiteral("সাধারণ");
    const Result<QNetworkRequest> r = QCoro::waitFor(Net::shared().buildYoutubeAudioDownloadRequest(item));
    // A content that is not a YouTube item is refused before any request, as the empty request
    // list shows.
    QCOMPARE(r.errMsg(), QStringLiteral("Content is not a youtube item, সাধারণ"));
    QVERIFY(m_server->requests().empty());

    setPref(QStringLiteral("media_storage_base_url"), QStringLiteral("https://no-such-host.invalid/"));
    const YTVideoDownloadStatus offline =
        QCoro::waitFor(Net::shared().prepareSingleVideoDownload(QStringLiteral("https://www.youtube.com/watch?v=a")));
    QCOMPARE(offline.status, QStringLiteral("server_error"));
    // Preparation checks the connection first and reports being offline as a server error.
    QCOMPARE(offline.error->joined(), QStringLiteral("No internet connection"));
  }

  void tokenOnlyOverSafeLinks_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://mirror.example/v1/download-prepare" << true;
    // Plain http is allowed only for loopback addresses and localhost.
    QTest::newRow("loopback v4") << "http://127.0.0.1:8080/x" << true;
    QTest::newRow("loopback v6") << "http://[::1]:8080/x" << true;
    QTest::newRow("localhost") << "http://localhost/x" << true;
    QTest::newRow("plain http") << "http://mirror.example/x" << false;
    QTest::newRow("lan http") << "http://192.168.1.5/x" << false;
    QTest::newRow("ftp") << "ftp://mirror.example/x" << false;
  }
  void tokenOnlyOverSafeLinks() {
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(Net::mayCarryToken(QUrl(url)), allowed);
  }

  void insecureMirrorGetsNoToken() {
    setPref(QStringLiteral("download_mirror_urls"), QStringLiteral("[\"http://192.0.2.1\"]"));
    // The reset makes the client read the new mirror list.
    Net::resetForTest();
    m_server->clearRequests();
    const YTVideoDownloadStatus status =
        QCoro::waitFor(Net::shared().prepareSingleVideoDownload(QStringLiteral("https://www.youtube.com/watch?v=a")));
    QCOMPARE(status.status, QStringLiteral("server_error"));
    // The insecure mirror is refused with a message; no token is sent to it.
    QCOMPARE(status.error->joined(), QStringLiteral("The download mirror must use https"));
  }

  // ---------------------------------------------------------------- sync state holder

  void providerOnceFlags() {
    GenericProvider provider(this);
    QSignalSpy changed(&provider, &GenericProvider::changed);
    // The second call does nothing, so changed fires only once for the albums.
    QCoro::waitFor(provider.onceLoadAlbumData());
    QCoro::waitFor(provider.onceLoadAlbumData());
    QVERIFY(provider.albumsLoaded());
    QCOMPARE(changed.count(), 1);
    QVERIFY(!provider.albums().isEmpty() || !provider.latestMediaContents().isEmpty());

    // The latest posts have their own flag: one more notification, and a repeat adds none.
    QCoro::waitFor(provider.onceLoadLatestPosts());
    QCoro::waitFor(provider.onceLoadLatestPosts());
    QVERIFY(provider.latestPostsLoaded());
    QCOMPARE(changed.count(), 2);
    QVERIFY(!provider.latestStacks().isEmpty());
  }

  void providerSync() {
    GenericProvider provider(this);
    QSignalSpy changed(&provider, &GenericProvider::changed);

    // The start-of-app sync: no "Syncing new contents" toast; nothing new, so nothing reloaded.
    QCoro::waitFor(provider.onceSyncLatestContents());
    QVERIFY(provider.synced());
    QVERIFY(!m_toasts.contains(QStringLiteral("Syncing new contents")));
    QCOMPARE(changed.count(), 1);
    QVERIFY(provider.latestStacks().isEmpty());
    // The once-variant does nothing after the first run.
    QCoro::waitFor(provider.onceSyncLatestContents());
    QCOMPARE(changed.count(), 1);

    // A sync that brings nothing does not notify.
    QCoro::waitFor(provider.syncLatestContents());
    QCOMPARE(m_toasts.first(), QStringLiteral("Syncing new contents"));
    QCOMPARE(changed.count(), 1);

    // One that brings rows reloads everything and notifies once.
    m_server->addPostChange("velisto", DevServer::makePost(5003, "সদ্য", "2030-01-01T00:00:00Z"));
    // false here suppresses the toast, whose effect this part does not check.
    QCoro::waitFor(provider.syncLatestContents(false));
    QCOMPARE(changed.count(), 2);
    QVERIFY(!provider.latestStacks().isEmpty());
    QCOMPARE(provider.latestStacks().first().posts.first().id, 5003);
    QVERIFY(!provider.albums().isEmpty() || !provider.latestMediaContents().isEmpty());
  }
};

// A QCoreApplication without GUI is enough; its applicationDirPath is used by generatedAsset.
QTEST_GUILESS_MAIN(TestNet)
#include "tst_net.moc"
