// The shipped content database: first copy, version test, merge, the
// old-layout replacement, sync writes, downloaded merges and the category index.
// Fixtures are copies of the generated asset changed with a few statements.
#include "stdout_capture.h"
#include "test_await.h"
#include "test_env.h"

#include "store/file_util/file_util.h"
#include "store/helper/assets.h"
#include "store/helper/extensions.h"
#include "store/helper/methods_db_rows.h"
#include "store/helper/methods_db_upgrades.h"
#include "store/helper/net.h"
#include "store/helper/user_pref.h"
#include "store/model/media/row_value.h"
#include "store/model/property.h"
#include "store/repo/repo.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The version text recorded for the generated asset; tests compare UserPref's dbVersionMain
// against it after a first copy or a merge has run to completion.
const QString kVersion = QStringLiteral("2025-12-26T15:12:24+06:00");

// The generated content database is found one directory above the test binary, under assets;
// initTestCase stops the whole run when this file does not exist.
QString generatedAsset() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../assets/velisto.db"); }

// Every fixture starts from these bytes and then applies its own statements to a copy, so no test
// ever changes the generated file that later tests read.
QByteArray assetBytes() {
  QFile f(generatedAsset());
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// Replaces whatever is at path with bytes, creating the parent directories first so fixture roots
// and the databases directory need not exist yet.
void writeFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  // Owner read and write are restored before the removal, so a file that an earlier step made
  // read-only (as the first-copy test does to the asset) is replaced too.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  // Removing the old file before writing with Truncate leaves no bytes of it behind, which the
  // truncated fixtures (half or two thirds of the asset) depend on.
  QFile::remove(path);
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(bytes);
}

// Runs statements on a database file and closes it again.
void applySql(const QString &path, const QStringList &statements) {
  // An empty list returns before anything is opened, so no file is created for it; otherwise
  // createIfMissing turns a missing path, or an empty file written by writeFile, into a new
  // database.
  if (statements.isEmpty()) return;
  DbOpenOptions options;
  options.createIfMissing = true;
  const DbOpenResult opened = await(Database::open(path, options));
  // A failed QVERIFY2 here returns only from this helper; QTest records the failure and the
  // calling test goes on, so the message must carry the open error text.
  QVERIFY2(opened.ok(), qPrintable(opened.error.value_or(QString())));
  for (const QString &sql : statements) {
    // Statements run one by one in the order given, so a DROP can come before the CREATE that
    // replaces the table; the failing statement is appended to the message.
    const DbStatus status = await(opened.db.execute(sql));
    QVERIFY2(status.ok(), qPrintable(status.error.value_or(QString()) + QStringLiteral(" in ") + sql));
  }
  // Closing here releases the file before the code under test opens it, so no connection of the
  // helper stays on a file that is later renamed or removed.
  await(opened.db.close());
}

// A failed query only logs a warning and hands back the result's value as it stands, so the
// caller's comparison reports the mismatch instead of this helper aborting the test.
DbRows rowsOf(const Database &db, const QString &sql, QVariantList args = {}) {
  const DbResult<DbRows> r = await(db.rawQuery(sql, args));
  if (!r.ok()) qWarning("query failed: %s", qPrintable(*r.error));
  return r.value;
}

// Gives the first column of the first row, or an invalid QVariant when there are no rows; e.g. a
// qz title asked for after a merge without qz files is invalid, and its toString() is an empty
// QString.
QVariant valueOf(const Database &db, const QString &sql, QVariantList args = {}) {
  const DbRows r = rowsOf(db, sql, args);
  return r.isEmpty() || r.first().isEmpty() ? QVariant() : r.first().first();
}

// Opens a file read-only for one value and closes it again, so shipped, generated or downloaded
// files are read without a connection left on them; a failed open yields an invalid QVariant.
QVariant fileValue(const QString &path, const QString &sql, QVariantList args = {}) {
  DbOpenOptions options;
  options.readOnly = true;
  const DbOpenResult opened = await(Database::open(path, options));
  if (!opened.ok()) return {};
  const QVariant v = valueOf(opened.db, sql, args);
  await(opened.db.close());
  return v;
}

QStringList databaseFiles() {
  // Only regular files, sorted by name, so tests can compare the whole directory against one list,
  // e.g. {"bundle_notes.txt", "pelun_1766500000000.db", "velisto.db"}.
  return QDir(FileUtil::shared().dirDatabasesPath()).entryList(QDir::Files, QDir::Name);
}

PrefStore *prefs() { return UserPref::shared().prefs(); }

// Normalises ISO text to UTC with milliseconds, the form the code stores:
// "2025-12-20T13:46:43+06:00" minus six hours becomes "2025-12-20T07:46:43.000Z".
QString utc(const QString &isoText) {
  return QDateTime::fromString(isoText, Qt::ISODateWithMs).toUTC().toString(Qt::ISODateWithMs);
}

// The posts table of the old layout (no site column), and one row of it.
const QString postColumns =
    QStringLiteral("(ID INTEGER, post_date TEXT, post_title TEXT, post_modified TEXT, post_type TEXT, post_author INTEGER, "
                   "post_estimated INTEGER, thumbnail_url TEXT, original_content_link TEXT, post_content TEXT, post_name TEXT)");
// Builds an INSERT for the old-layout posts table; the title and modified texts are placed inside
// single quotes as they are, so they must hold no quote of their own, and id also names the slug,
// e.g. 1001 gives 'slug-1001'.
QString post(int id, const QString &title, const QString &modified) {
  return QStringLiteral("INSERT INTO posts VALUES (%1, '2023-01-01T00:00:00+06:00', '%2', '%3', 'post', 1, 3, '', '', "
                        "'<p>x</p>', 'slug-%1')").arg(QString::number(id), title, modified);
}

// The three ways to an upsert: a count query per row, the feed's key cache,
// and a cache that never noted the keys (falls back to the count query).
enum class Lookup { perRow, cached, notNoted };
// Shared data for the two upsert tests: each runs once per Lookup value, stored as an int column
// and turned back with Lookup(lookup).
void lookups() {
  QTest::addColumn<int>("lookup");
  QTest::newRow("count per row") << int(Lookup::perRow);
  QTest::newRow("key cache") << int(Lookup::cached);
  QTest::newRow("key cache, keys not noted") << int(Lookup::notNoted);
}

} // namespace

// Runs each private slot as one test, with init() before every one: init closes Repo's main
// connection, deletes every file in the databases directory, resets preferences and installs an
// unchanged shipped asset, so no test sees another's files or stored times.
class TestDbUpgrades : public QObject {
  Q_OBJECT

  int m_counter = 0;

  // A shipped asset of the test's own: the generated one changed by the statements.
  void useShipped(const QStringList &statements = {}) {
    // Writing the asset, applying the statements and only then pointing Assets at root means the
    // code under test never sees a half-changed asset; Assets::path("assets/velisto.db") then
    // resolves to this copy.
    const QString root = TestEnv::root() + QStringLiteral("/shipped-") + QString::number(++m_counter);
    const QString path = root + QStringLiteral("/assets/velisto.db");
    writeFile(path, assetBytes());
    applySql(path, statements);
    Assets::setRootForTest(root);
  }
  // Installs raw bytes as the shipped asset without opening them, for assets that are not valid
  // SQLite; tests that also need statements apply them afterwards through Assets::path.
  void useShippedBytes(const QByteArray &bytes) {
    const QString root = TestEnv::root() + QStringLiteral("/shipped-") + QString::number(++m_counter);
    writeFile(root + QStringLiteral("/assets/velisto.db"), bytes);
    Assets::setRootForTest(root);
  }

  // The user's content database: the generated asset changed by the statements, opened as Repo.dbMain.
  Database useMain(const QStringList &statements = {}, bool fromAsset = true) {
    const QString path = FileUtil::shared().mainDBPath();
    // With fromAsset false the file is left as init() left it (removed), so the statements build
    // the content database from nothing, as the old-layout and category tests need.
    if (fromAsset) writeFile(path, assetBytes());
    applySql(path, statements);
    // setMainDBConnection opens the file as Repo's dbMain and the returned handle is that same
    // connection, so queries through it see what the code under test writes; an error is only
    // logged.
    const auto error = QCoro::waitFor(Repo::shared().setMainDBConnection());
    if (error) qWarning("main: %s", qPrintable(*error));
    return *Repo::shared().dbMain;
  }

  // The user's content database in the old layout, with rows newer than the
  // shipped ones, opened as Repo.dbMain.
  void useOldLayoutMain() {
    // The shipped change time of velisto post 1002 is read first so that the old row 1002 carries
    // the very same text and forms the equal-time case.
    const QString shipped = Assets::path(QStringLiteral("assets/velisto.db"));
    const QString shippedModified =
        fileValue(shipped, QStringLiteral("SELECT post_modified FROM posts WHERE site = 'velisto' AND ID = 1002")).toString();
    // The old layout: posts, users and categories without a site column, post 1001 with a later
    // time than shipped, 77777 only here, author 9001, and album 777 found only in this file.
    Database oldMain = useMain(
        {QStringLiteral("CREATE TABLE posts ") + postColumns,
         post(1001, QStringLiteral("old newer"), QStringLiteral("2026-03-01T00:00:00Z")),
         post(1002, QStringLiteral("old equal"), shippedModified),
         post(77777, QStringLiteral("old only"), QStringLiteral("2026-03-02T00:00:00Z")),
         QStringLiteral("CREATE TABLE users (ID INTEGER, display_name TEXT, user_nicename TEXT)"),
         QStringLiteral("INSERT INTO users VALUES (9001, 'old author', 'old-author')"),
         QStringLiteral("CREATE TABLE categories (ID INTEGER, slug TEXT, name TEXT, post_ids_json TEXT)"),
         QStringLiteral("CREATE TABLE media_albums (id INTEGER PRIMARY KEY, title TEXT, english TEXT, \"desc\" TEXT, "
                        "thumbnail_url TEXT, r2_base_url TEXT, album_type TEXT, language TEXT, author_id INTEGER, "
                        "status TEXT, created_at TEXT, updated_at TEXT, deleted_at TEXT)"),
         QStringLiteral("INSERT INTO media_albums (id, title, updated_at) VALUES (777, 'old album', '2026-03-01T00:00:00Z')")},
        false);
    // Only Repo's connection to the old-layout file matters to the callers; the returned handle is
    // not used.
    Q_UNUSED(oldMain);
  }

  // Waits for the write to finish, so the code run next reads the new value.
  static void setPref(const QString &key, const QString &value) { QCoro::waitFor(prefs()->setString(key, value)); }

  // Runs the default-database upgrade to completion on this thread and gives its error text, or
  // nullopt on success; every progress value is appended to reports when a list is given.
  static std::optional<QString> runUpgrade(QList<int> *reports = nullptr) {
    return QCoro::waitFor(FileUtil::shared().upgradeDefaultDatabase([reports](int p) {
      if (reports) reports->append(p);
    }));
  }

private slots:
  void initTestCase() {
    // Without the generated asset every fixture would be empty bytes, so the run stops here with a
    // clear message.
    QVERIFY2(QFileInfo::exists(generatedAsset()), "the generated content database is missing");
    // FileUtil's initFromMain must report no error before any test uses its database paths.
    QVERIFY(!QCoro::waitFor(FileUtil::shared().initFromMain()));
  }

  void init() {
    // The connection is closed before its file is deleted and Repo is reset, so the next test
    // opens the main database afresh.
    if (Repo::shared().dbMain) await(Repo::shared().dbMain->close());
    Repo::resetForTest();
    QDir databases(FileUtil::shared().dirDatabasesPath());
    for (const QString &name : databases.entryList(QDir::Files)) QFile::remove(databases.filePath(name));
    // Removing the preference file and reloading leaves dbVersionMain and last_fetched_time unset
    // at the start of each test.
    QFile::remove(UserPref::storeFilePath());
    UserPref::resetForTest();
    QCoro::waitFor(UserPref::shared().initFromMain());
    // Each test starts with an unchanged shipped asset in a new root; tests that need a different
    // one call useShipped or useShippedBytes again.
    useShipped();
  }

  void cleanupTestCase() {
    // Closes the last connection and clears the asset root, so nothing of this run points at the
    // fixture directories afterwards.
    if (Repo::shared().dbMain) await(Repo::shared().dbMain->close());
    Repo::resetForTest();
    Assets::setRootForTest(QString());
  }

  // ---------------------------------------------------------------- first copy

  void firstStartCopiesShippedDatabase() {
    // A read-only asset still gives a writable content database.
    QFile::setPermissions(Assets::path(QStringLiteral("assets/velisto.db")), QFile::ReadOwner | QFile::ReadGroup);
    // Captures what the copy prints, so the "[ensure]" log line can be checked.
    StdoutCapture out;
    // nullopt means the copy succeeded.
    QCOMPARE(QCoro::waitFor(FileUtil::shared().ensureDefaultDatabaseIsCopied()), std::nullopt);
    QVERIFY(out.text().contains(QStringLiteral("[ensure]")));
    // Only velisto.db remains: the copy leaves no temporary file beside it.
    QCOMPARE(databaseFiles(), QStringList{QStringLiteral("velisto.db")});
    // The copy is writable although the asset was made read-only, so the asset's permissions do
    // not carry over.
    QVERIFY(QFileInfo(FileUtil::shared().mainDBPath()).isWritable());
    QCOMPARE(UserPref::shared().dbVersionMain(), kVersion);
    // Equal post counts in the copy and the generated asset show the whole table arrived.
    QCOMPARE(fileValue(FileUtil::shared().mainDBPath(), QStringLiteral("SELECT COUNT(*) FROM posts")),
             fileValue(generatedAsset(), QStringLiteral("SELECT COUNT(*) FROM posts")));

    // Present: nothing is copied again, a changed row stays.
    applySql(FileUtil::shared().mainDBPath(), {QStringLiteral("DELETE FROM users")});
    // A second call with velisto.db present copies nothing, so the emptied users table stays
    // empty.
    QCOMPARE(QCoro::waitFor(FileUtil::shared().ensureDefaultDatabaseIsCopied()), std::nullopt);
    QCOMPARE(fileValue(FileUtil::shared().mainDBPath(), QStringLiteral("SELECT COUNT(*) FROM users")).toLongLong(), 0);
  }

  void firstStartRefusesBadAsset_data() {
    // Four assets the copy must refuse: plain text, the first half of the asset, the asset with
    // its api72x_properties rows deleted, and a posts table without a site column.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("statements");
    const QByteArray whole = assetBytes();
    QTest::newRow("not SQLite") << QByteArray("this is not a database, only text\n").repeated(200) << QStringList();
    QTest::newRow("truncated") << whole.left(whole.size() / 2) << QStringList();
    QTest::newRow("no layout marker") << whole << QStringList{QStringLiteral("DELETE FROM api72x_properties")};
    QTest::newRow("posts without site")
        << whole << QStringList{QStringLiteral("DROP TABLE posts"), QStringLiteral("CREATE TABLE posts (ID INTEGER, post_modified TEXT)")};
  }
  void firstStartRefusesBadAsset() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, statements);
    // The rows with no statements leave the bytes as written, since applySql returns before
    // opening them.
    useShippedBytes(bytes);
    applySql(Assets::path(QStringLiteral("assets/velisto.db")), statements);
    const auto error = QCoro::waitFor(FileUtil::shared().ensureDefaultDatabaseIsCopied());
    // The refusal comes back as non-empty error text, not as an exception or crash.
    QVERIFY(error.has_value());
    QVERIFY(!error->isEmpty());
    QCOMPARE(databaseFiles(), QStringList()); // neither a content database nor the temporary copy
    // No version is recorded for a refused asset.
    QCOMPARE(UserPref::shared().dbVersionMain(), std::nullopt);
  }

  // The shipped database comes through a pipe that only this thread feeds:
  // the first copy must leave it free to do so while the copy runs. (A copy
  // made on this thread would wait on the pipe; the watchdog then feeds it,
  // so that the test fails instead of hanging.)
  void firstCopyLeavesTheUiThreadFree() {
    // A named pipe takes the place of the asset: opening it for reading waits until a writer opens
    // it, so a read on this thread would block the thread that must write.
    const QString root = TestEnv::root() + QStringLiteral("/shipped-pipe-") + QString::number(++m_counter);
    QDir().mkpath(root + QStringLiteral("/assets"));
    const QString pipe = root + QStringLiteral("/assets/velisto.db");
    // mkfifo returns 0 on success; 0600 gives the owner read and write.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    Assets::setRootForTest(root);
    const QByteArray bytes = assetBytes();
    // Opens the pipe for writing, which waits until the copy opens it for reading, then writes the
    // whole asset; true only if every byte was written.
    auto feed = [pipe, bytes] {
      QFile writer(pipe);
      if (!writer.open(QIODevice::WriteOnly)) return false;
      return writer.write(bytes) == bytes.size();
    };
    std::mutex mutex;
    std::condition_variable fedCondition;
    bool fed = false;
    std::atomic<bool> fedByWatchdog{false};
    // Waits up to 20 seconds for fed; when the time passes without it, the watchdog feeds the pipe
    // itself so that a copy blocked on this thread can finish, and records that in fedByWatchdog.
    std::thread watchdog([&] {
      std::unique_lock lock(mutex);
      if (fedCondition.wait_for(lock, std::chrono::seconds(20), [&] { return fed; })) return;
      fedByWatchdog = feed();
    });
    // The guard sets fed and joins the watchdog on every exit, including a failed QVERIFY, since
    // destroying a std::thread that is still joinable calls std::terminate.
    const auto join = qScopeGuard([&] {
      {
        std::lock_guard lock(mutex);
        fed = true;
      }
      fedCondition.notify_all();
      watchdog.join();
    });

    // Creating the task starts the copy at once; if it read the pipe on this thread, this line
    // would block until the watchdog fed the pipe after 20 seconds.
    QCoro::Task<std::optional<QString>> copying = FileUtil::shared().ensureDefaultDatabaseIsCopied();
    // A watchdog feed means the copy held this thread until the timeout.
    QVERIFY2(!fedByWatchdog, "the copy held the UI thread");
    // Feeding from this thread can only succeed if the copy reads the pipe on another thread,
    // since feed waits for a reader to open it.
    QVERIFY(feed());
    {
      // The watchdog is released once the pipe has been fed, so it returns at once instead of
      // waiting out its 20 seconds.
      std::lock_guard lock(mutex);
      fed = true;
    }
    fedCondition.notify_all();
    // Waiting on the task now lets the copy finish with the bytes it received.
    QCOMPARE(QCoro::waitFor(std::move(copying)), std::nullopt);
    QCOMPARE(databaseFiles(), QStringList{QStringLiteral("velisto.db")});
    QCOMPARE(fileValue(FileUtil::shared().mainDBPath(), QStringLiteral("SELECT COUNT(*) FROM posts")),
             fileValue(generatedAsset(), QStringLiteral("SELECT COUNT(*) FROM posts")));
  }

  // A first start or an upgrade cut off half-way leaves its copy of the
  // shipped database; the next start removes it, and only it.
  void leftoverCopiesRemovedAtTheNextStart_data() {
    // With mainPresent true a content database already exists, as after an upgrade cut off
    // part-way; false is a first start that never finished.
    QTest::addColumn<bool>("mainPresent");
    QTest::newRow("first start cut off") << false;
    QTest::newRow("upgrade cut off") << true;
  }
  void leftoverCopiesRemovedAtTheNextStart() {
    QFETCH(bool, mainPresent);
    if (mainPresent) writeFile(FileUtil::shared().mainDBPath(), assetBytes());
    const QString dir = FileUtil::shared().dirDatabasesPath() + QLatin1Char('/');
    // The two bundle_<digits>_velisto.db files and the journal of one of them must go, while
    // pelun_1766500000000.db and bundle_notes.txt must stay, so removal follows the full name and
    // not the bundle_ prefix alone.
    for (const char *name : {"bundle_1766500000000_velisto.db", "bundle_1766500000001_velisto.db",
                             "bundle_1766500000001_velisto.db-journal", "pelun_1766500000000.db", "bundle_notes.txt"})
      writeFile(dir + QString::fromLatin1(name), "x");
    QCOMPARE(QCoro::waitFor(FileUtil::shared().ensureDefaultDatabaseIsCopied()), std::nullopt);
    // In both rows velisto.db ends up present: copied on the first start, or kept when it was
    // there already.
    QCOMPARE(databaseFiles(), (QStringList{QStringLiteral("bundle_notes.txt"), QStringLiteral("pelun_1766500000000.db"),
                                           QStringLiteral("velisto.db")}));
  }

  // ---------------------------------------------------------------- version test and merge

  void equalVersionDoesNothing() {
    // A local title that a merge with the shipped rows would overwrite.
    useMain({QStringLiteral("UPDATE posts SET post_title = 'local' WHERE site = 'velisto' AND ID = 1001")});
    // The stored version already equals the shipped one.
    setPref(QStringLiteral("database_version_str"), kVersion);
    StdoutCapture out;
    QCOMPARE(runUpgrade(), std::nullopt);
    // The upgrade only logs that the database is synced.
    QVERIFY(out.text().contains(QStringLiteral("[upgrade] DB is already synced")));
    // No forced copy is logged either.
    QVERIFY(!out.text().contains(QStringLiteral("Force copying")));
    // No copy of the shipped database is left in the directory.
    QCOMPARE(databaseFiles(), QStringList{QStringLiteral("velisto.db")});
  }

  void mergeRules() {
    // Shipped: one new post twice. Main: older, equal and newer copies of
    // shipped posts, a changed author, category and album, and rows the
    // shipped database adds.
    useShipped({QStringLiteral("INSERT INTO posts SELECT * FROM posts WHERE site = 'pelun' AND "
                               "ID = (SELECT MIN(ID) FROM posts WHERE site = 'pelun')")});
    // Main after these: post 1001 older with its own uuid, 1002 equal in time but retitled, 998
    // newer, the lowest pelun post missing, the first user and category renamed, album 101 older,
    // and media content 5001 deleted.
    Database main = useMain({
        QStringLiteral("UPDATE posts SET post_title = 'older', post_modified = '2024-01-01T00:00:00+06:00', uuid = 'u-older' "
                       "WHERE site = 'velisto' AND ID = 1001"),
        QStringLiteral("UPDATE posts SET post_title = 'equal' WHERE site = 'velisto' AND ID = 1002"),
        QStringLiteral("UPDATE posts SET post_title = 'newer', post_modified = '2026-06-01T00:00:00Z' "
                       "WHERE site = 'velisto' AND ID = 998"),
        QStringLiteral("DELETE FROM posts WHERE site = 'pelun' AND ID = (SELECT MIN(ID) FROM posts WHERE site = 'pelun')"),
        QStringLiteral("UPDATE users SET display_name = 'local name' WHERE rowid = (SELECT MIN(rowid) FROM users)"),
        QStringLiteral("UPDATE categories SET name = 'local category' WHERE rowid = (SELECT MIN(rowid) FROM categories)"),
        QStringLiteral("UPDATE media_albums SET title = 'old album', updated_at = '2020-06-01T00:00:00Z' WHERE id = 101"),
        QStringLiteral("DELETE FROM media_contents WHERE id = 5001"),
    });
    // A stored version different from kVersion is what starts the merge; last_fetched_time is set
    // far back.
    setPref(QStringLiteral("database_version_str"), QStringLiteral("2024-01-01T00:00:00+06:00"));
    setPref(QStringLiteral("last_fetched_time"), QStringLiteral("2020-01-01T00:00:00.000Z"));
    const QString shipped = Assets::path(QStringLiteral("assets/velisto.db"));
    const QString pelunFirst = QStringLiteral("SELECT MIN(ID) FROM posts WHERE site = 'pelun'");

    // The merge succeeds, records the shipped version and leaves only velisto.db.
    QCOMPARE(runUpgrade(), std::nullopt);
    QCOMPARE(UserPref::shared().dbVersionMain(), kVersion);
    QCOMPARE(databaseFiles(), QStringList{QStringLiteral("velisto.db")});

    const QString titleOf = QStringLiteral("SELECT post_title FROM posts WHERE site = 'velisto' AND ID = ?");
    // Post 1001 takes the shipped title, because its stored change time is older than the shipped
    // one.
    QCOMPARE(valueOf(main, titleOf, {1001}), fileValue(shipped, titleOf, {1001}));
    QCOMPARE(valueOf(main, QStringLiteral("SELECT uuid FROM posts WHERE site = 'velisto' AND ID = 1001")).toString(),
             QStringLiteral("u-older")); // an update keeps the stored uuid
    // The written change time is UTC text.
    QVERIFY(valueOf(main, QStringLiteral("SELECT post_modified FROM posts WHERE site = 'velisto' AND ID = 1001"))
                .toString().endsWith(QLatin1Char('Z')));
    // An equal change time keeps the local title.
    QCOMPARE(valueOf(main, titleOf, {1002}).toString(), QStringLiteral("equal"));
    // A newer stored change time keeps the local row.
    QCOMPARE(valueOf(main, titleOf, {998}).toString(), QStringLiteral("newer"));

    const qint64 pelunId = fileValue(shipped, pelunFirst).toLongLong();
    // The pelun post given twice by the shipped side is inserted once, with the shipped uuid.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT COUNT(*) FROM posts WHERE site = 'pelun' AND ID = ?"), {pelunId}).toLongLong(), 1);
    QCOMPARE(valueOf(main, QStringLiteral("SELECT uuid FROM posts WHERE site = 'pelun' AND ID = ?"), {pelunId}),
             fileValue(shipped, QStringLiteral("SELECT uuid FROM posts WHERE site = 'pelun' AND ID = ?"), {pelunId}));
    // Authors already stored keep their local values.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT display_name FROM users WHERE rowid = (SELECT MIN(rowid) FROM users)")).toString(),
             QStringLiteral("local name"));
    // Categories are overwritten: no local name survives and the count equals the shipped count.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT COUNT(*) FROM categories WHERE name = 'local category'")).toLongLong(), 0);
    QCOMPARE(valueOf(main, QStringLiteral("SELECT COUNT(*) FROM categories")),
             fileValue(shipped, QStringLiteral("SELECT COUNT(*) FROM categories")));
    // The older stored album takes the shipped title.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT title FROM media_albums WHERE id = 101")),
             fileValue(shipped, QStringLiteral("SELECT title FROM media_albums WHERE id = 101")));
    // The deleted media content row is inserted again.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT COUNT(*) FROM media_contents WHERE id = 5001")).toLongLong(), 1);
    // Every key once, also after a second merge.
    const QString keys = QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT site, ID FROM posts)");
    QCOMPARE(valueOf(main, QStringLiteral("SELECT COUNT(*) FROM posts")), fileValue(shipped, keys));
    // Any stored version other than kVersion, here "again", forces a second merge over the same
    // shipped rows, which must not add rows.
    setPref(QStringLiteral("database_version_str"), QStringLiteral("again"));
    QCOMPARE(runUpgrade(), std::nullopt);
    QCOMPARE(valueOf(main, QStringLiteral("SELECT COUNT(*) FROM posts")), fileValue(shipped, keys));
    QCOMPARE(valueOf(main, QStringLiteral("SELECT COUNT(*) FROM users")), fileValue(shipped, QStringLiteral("SELECT COUNT(*) FROM users")));
  }

  void changedAfterComparesUtc_data() {
    QTest::addColumn<QString>("since");
    QTest::addColumn<qint64>("count");
    // Rows: 10:00+06:00 (04:00Z), 05:00Z, 2025-01-02T01:00+06:00 (01-01 19:00Z), "garbage".
    QTest::newRow("between offset forms") << QStringLiteral("2025-01-01T04:30:00.000Z") << qint64(2);
    // Every readable row is after the last day of 2024, giving 3 of the 4 rows.
    QTest::newRow("before all") << QStringLiteral("2024-12-31T00:00:00.000Z") << qint64(3);
    // Row 3 is exactly 19:00Z, and equal is not after, so the count is 0.
    QTest::newRow("equal is not after") << QStringLiteral("2025-01-01T19:00:00.000Z") << qint64(0);
    // 10:30+06:00 is the same instant as 04:30Z, so the count matches the first row.
    QTest::newRow("offset since") << QStringLiteral("2025-01-01T10:30:00+06:00") << qint64(2);
  }
  void changedAfterComparesUtc() {
    QFETCH(QString, since);
    QFETCH(qint64, count);
    // An in-memory database holds the four rows, so no file is involved.
    const DbOpenResult db = await(Database::open(QStringLiteral(":memory:")));
    QVERIFY(db.ok());
    QVERIFY(await(db.db.execute(QStringLiteral("CREATE TABLE t (id INTEGER, updated_at TEXT)"))).ok());
    QVERIFY(await(db.db.execute(QStringLiteral("INSERT INTO t VALUES (1, '2025-01-01T10:00:00+06:00'), "
                                                "(2, '2025-01-01T05:00:00Z'), (3, '2025-01-02T01:00:00+06:00'), "
                                                "(4, 'garbage')"))).ok());
    const QDateTime time = QDateTime::fromString(since, Qt::ISODateWithMs);
    // getTableRowsCount counts the rows of table t whose updated_at lies after time.
    QCOMPARE(QCoro::waitFor(MethodsDBUpgrades::shared().getTableRowsCount(time, db.db, QStringLiteral("t"))), count);
    // As text "garbage" sorts after every date and "2025-01-02T01:00:00+06:00" after the Z rows,
    // so the 19:00Z answer shows the newest is found by instant, with unreadable text left out.
    const auto newest = QCoro::waitFor(MethodsDBUpgrades::shared().getMaxUpdatedAt(db.db, QStringLiteral("t")));
    QVERIFY(newest);
    QCOMPARE(MethodsDBUpgrades::utcText(*newest), QStringLiteral("2025-01-01T19:00:00.000Z"));
    await(db.db.close());
  }

  void progressReportsEachPercentOnce() {
    // The shipped asset loses every user and category and 200 posts get a new title and a later
    // change time, so the merge has work on posts only.
    useShipped({QStringLiteral("DELETE FROM users"), QStringLiteral("DELETE FROM categories"),
                QStringLiteral("UPDATE posts SET post_title = 'changed', post_modified = '2026-02-01T00:00:00+06:00' "
                               "WHERE rowid IN (SELECT rowid FROM posts ORDER BY rowid LIMIT 200)")});
    Database main = useMain();
    // The stored fetch time precedes the changed posts.
    setPref(QStringLiteral("last_fetched_time"), QStringLiteral("2026-01-01T00:00:00.000Z"));
    QList<int> reports;
    QCOMPARE(runUpgrade(&reports), std::nullopt);
    QList<int> expected;
    for (int i = 1; i <= 100; ++i) expected << i;
    // Progress values come exactly once each, 1 to 100 in order, with no repeats and no gaps.
    QCOMPARE(reports, expected);
    // All 200 changed posts were merged.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT COUNT(*) FROM posts WHERE post_title = 'changed'")).toLongLong(), 200);
    // Main's users stay as they were, although the shipped users table is empty: an empty shipped
    // table deletes nothing.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT COUNT(*) FROM users")),
             fileValue(generatedAsset(), QStringLiteral("SELECT COUNT(*) FROM users"))); // kept
  }

  void newSiteCopiedWhole_data() {
    QTest::addColumn<QString>("storedFetched");
    QTest::addColumn<QString>("expectedFetched");
    // tolk's newest shipped post: 2025-12-20T13:46:43+06:00.
    QTest::newRow("later stored time is lowered") << QStringLiteral("2025-12-25T00:00:00.000Z")
                                                  << utc(QStringLiteral("2025-12-20T13:46:43+06:00"));
    // A stored time already before that post stays as it was.
    QTest::newRow("earlier stored time stays") << QStringLiteral("2025-01-01T00:00:00.000Z")
                                               << QStringLiteral("2025-01-01T00:00:00.000Z");
  }
  void newSiteCopiedWhole() {
    QFETCH(QString, storedFetched);
    QFETCH(QString, expectedFetched);
    // Removing every tolk row from main makes tolk a site the content database does not have.
    Database main = useMain({QStringLiteral("DELETE FROM posts WHERE site = 'tolk'"),
                             QStringLiteral("DELETE FROM users WHERE site = 'tolk'"),
                             QStringLiteral("DELETE FROM categories WHERE site = 'tolk'")});
    setPref(QStringLiteral("last_fetched_time"), storedFetched);
    StdoutCapture out;
    QCOMPARE(runUpgrade(), std::nullopt);
    const QString log = out.text();
    // The upgrade logs tolk as a new site.
    QVERIFY(log.contains(QStringLiteral("new site: tolk")));
    // The new site's own merges come first, posts before users and categories.
    QStringList merged;
    // Captures the table name after FROM in each merge query logged from the new-site line on; the
    // first three must be posts, users and categories in that order.
    static const QRegularExpression query(QStringLiteral("_copyOrMergeSiteTableToMainDB, query: .*?FROM\\W*(\\w+)"));
    auto it = query.globalMatch(log.mid(log.indexOf(QStringLiteral("new site: tolk"))));
    while (it.hasNext() && merged.size() < 3) merged << it.next().captured(1);
    QCOMPARE(merged, (QStringList{QStringLiteral("posts"), QStringLiteral("users"), QStringLiteral("categories")}));
    // Every tolk row of the three tables arrives, equal in count to the generated asset.
    for (const QString &table : {QStringLiteral("posts"), QStringLiteral("users"), QStringLiteral("categories")}) {
      const QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE site = 'tolk'");
      QCOMPARE(valueOf(main, sql), fileValue(generatedAsset(), sql));
    }
    // The stored fetch time is compared after the merge, lowered or kept as the row expects.
    QCOMPARE(prefs()->getString(QStringLiteral("last_fetched_time")), expectedFetched);
  }

  // A table whose rows the content database cannot take is logged; the
  // other tables merge, the version is recorded and the start goes on.
  void failedTableIsLoggedAndTheStartGoesOn_data() {
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("failedTable");
    // The albums table reduced to three columns cannot take the shipped rows.
    QTest::newRow("media table of another shape")
        << QStringList{QStringLiteral("DROP TABLE media_albums"),
                       QStringLiteral("CREATE TABLE media_albums (id INTEGER PRIMARY KEY, title TEXT, updated_at TEXT)")}
        << QStringLiteral("media_albums");
    // An fts5 table with three columns in place of posts cannot take them either.
    QTest::newRow("posts of another shape")
        << QStringList{QStringLiteral("DROP TABLE posts"),
                       QStringLiteral("CREATE VIRTUAL TABLE posts USING fts5(ID, site, post_modified)")}
        << QStringLiteral("posts");
  }
  void failedTableIsLoggedAndTheStartGoesOn() {
    QFETCH(QStringList, statements);
    QFETCH(QString, failedTable);
    // Every category gets a local name, so a later count of zero shows categories still merged.
    Database main = useMain(statements + QStringList{QStringLiteral("UPDATE categories SET name = 'local category'")});
    setPref(QStringLiteral("last_fetched_time"), QStringLiteral("2020-01-01T00:00:00.000Z"));
    StdoutCapture out;
    const auto error = runUpgrade();
    const QString log = out.text();
    // Capture ends before the checks, so their own output is not captured.
    out.restore();
    QCOMPARE(error, std::nullopt);
    // The failing table is named in the log with its exception text.
    QVERIFY2(log.contains(QStringLiteral("Failed to update table: ") + failedTable + QStringLiteral(", Exception: ")),
             qPrintable(log.right(2000)));
    // The version is recorded despite the failed table, and the temporary copy is gone.
    QCOMPARE(UserPref::shared().dbVersionMain(), kVersion);
    QCOMPARE(databaseFiles(), QStringList{QStringLiteral("velisto.db")});
    // The other tables still merged.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT COUNT(*) FROM categories WHERE name = 'local category'")).toLongLong(), 0);
    // The next start does not merge again.
    StdoutCapture again;
    // The recorded version makes the next start report synced instead of merging again.
    QCOMPARE(runUpgrade(), std::nullopt);
    QVERIFY(again.text().contains(QStringLiteral("[upgrade] DB is already synced")));
  }

  void badShippedCopyLeavesContentAsItWas_data() {
    // Shipped assets that must not be merged: 4096 bytes of 'x', two thirds of the asset, the
    // asset without its last three 4096-byte blocks, and the asset without api72x_properties or
    // without media_contents.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("statements");
    const QByteArray whole = assetBytes();
    QTest::newRow("not SQLite") << QByteArray(4096, 'x') << QStringList();
    QTest::newRow("truncated") << whole.left(whole.size() * 2 / 3) << QStringList();
    QTest::newRow("last pages cut") << whole.left(whole.size() - 3 * 4096) << QStringList();
    QTest::newRow("no layout marker") << whole << QStringList{QStringLiteral("DROP TABLE api72x_properties")};
    QTest::newRow("media table missing") << whole << QStringList{QStringLiteral("DROP TABLE media_contents")};
  }
  void badShippedCopyLeavesContentAsItWas() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, statements);
    // The local title and the missing qz posts would both change under any merge, so unchanged
    // values show nothing was written.
    Database main = useMain({QStringLiteral("UPDATE posts SET post_title = 'local' WHERE site = 'velisto' AND ID = 1001"),
                             QStringLiteral("DELETE FROM posts WHERE site = 'qz'")});
    useShippedBytes(bytes);
    applySql(Assets::path(QStringLiteral("assets/velisto.db")), statements);
    const QVariant before = valueOf(main, QStringLiteral("SELECT COUNT(*) FROM posts"));
    const auto error = runUpgrade();
    QVERIFY(error.has_value());
    // The refusal begins with "failed to open db from ".
    QVERIFY2(error->startsWith(QStringLiteral("failed to open db from ")), qPrintable(*error));
    // No version is recorded for the refused copy.
    QCOMPARE(UserPref::shared().dbVersionMain(), std::nullopt);
    QCOMPARE(databaseFiles(), QStringList{QStringLiteral("velisto.db")});
    // The post count and the local title are as they were before the attempt.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT COUNT(*) FROM posts")), before);
    QCOMPARE(valueOf(main, QStringLiteral("SELECT post_title FROM posts WHERE site = 'velisto' AND ID = 1001")).toString(),
             QStringLiteral("local"));
  }

  // ---------------------------------------------------------------- old layout

  void oldLayoutReplacedByShipped_data() {
    // Runs the replacement once with an old per-site qz.db file and once without any.
    QTest::addColumn<bool>("withSiteFiles");
    QTest::newRow("with per-site files") << true;
    QTest::newRow("without per-site files") << false;
  }
  void oldLayoutReplacedByShipped() {
    QFETCH(bool, withSiteFiles);
    const QString shipped = Assets::path(QStringLiteral("assets/velisto.db"));
    useOldLayoutMain();
    const QString qzFile = FileUtil::shared().dirDatabasesPath() + QStringLiteral("/qz.db");
    // The optional per-site file holds qz post 88888 in the old layout.
    if (withSiteFiles)
      applySql(qzFile, {QStringLiteral("CREATE TABLE posts ") + postColumns,
                        post(88888, QStringLiteral("qz old"), QStringLiteral("2026-03-03T00:00:00Z"))});
    // A stored version that differs from kVersion starts the upgrade; the old layout then makes it
    // a replacement.
    setPref(QStringLiteral("database_version_str"), QStringLiteral("old"));

    StdoutCapture out;
    QList<int> reports;
    QCOMPARE(runUpgrade(&reports), std::nullopt);
    const QString log = out.text();
    out.restore();
    // The log shows the replacement path was taken.
    QVERIFY(log.contains(QStringLiteral("<= doing for replacing main db from asset")));
    // A per-site file that does not exist, ulvo.db here, is logged and skipped.
    QVERIFY(log.contains(QStringLiteral("old site db not found: ") + FileUtil::shared().dirDatabasesPath() +
                         QStringLiteral("/ulvo.db, skipping...")));
    // qz.db is reported as found only in the row that created it.
    QCOMPARE(log.contains(QStringLiteral("old site db found: ") + qzFile), withSiteFiles);
    QCOMPARE(UserPref::shared().dbVersionMain(), kVersion);
    // Old per-site files and the shipped copy are removed, leaving only velisto.db.
    QCOMPARE(databaseFiles(), QStringList{QStringLiteral("velisto.db")}); // old files and the copy are gone
    QVERIFY(!reports.isEmpty());
    // The last progress value is 100.
    QCOMPARE(reports.last(), 100);

    const Database main = *Repo::shared().dbMain;
    // The replaced database has the new layout: posts with a site column and the fts5 table type
    // recorded in its properties.
    QVERIFY(QCoro::waitFor(Repo::hasColumn(main, QStringLiteral("posts"), QStringLiteral("site"))));
    QCOMPARE(QCoro::waitFor(Property::tableType(main)), Property{QStringLiteral("fts5")});
    const QString titleOf = QStringLiteral("SELECT post_title FROM posts WHERE site = ? AND ID = ?");
    // The old row newer than the shipped one keeps its title.
    QCOMPARE(valueOf(main, titleOf, {QStringLiteral("velisto"), 1001}).toString(), QStringLiteral("old newer"));
    // The old row with the equal change time takes the shipped title.
    QCOMPARE(valueOf(main, titleOf, {QStringLiteral("velisto"), 1002}), fileValue(shipped, titleOf, {QStringLiteral("velisto"), 1002}));
    // A post found only in the old file is kept under velisto.
    QCOMPARE(valueOf(main, titleOf, {QStringLiteral("velisto"), 77777}).toString(), QStringLiteral("old only"));
    // It gets a uuid of 36 characters, the length of canonical UUID text with hyphens.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT length(uuid) FROM posts WHERE ID = 77777")).toLongLong(), 36);
    // The qz post arrives only when qz.db existed; otherwise the missing row reads as an empty
    // QString.
    QCOMPARE(valueOf(main, titleOf, {QStringLiteral("qz"), 88888}).toString(),
             withSiteFiles ? QStringLiteral("qz old") : QString());
    // An author from the old users table is stored with site velisto.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT site FROM users WHERE ID = 9001")).toString(), QStringLiteral("velisto"));
    // Album 777, found only in the old file, is kept.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT title FROM media_albums WHERE id = 777")).toString(), QStringLiteral("old album"));

    // The earliest of the sites' newest posts.
    QString earliest;
    // strftime rewrites each post_modified as UTC "YYYY-MM-DDTHH:MM:SS.SSSZ", so comparing the
    // texts compares instants; the smallest of the seven sites' newest posts must be the stored
    // fetch time.
    for (const QString &site : {QStringLiteral("velisto"), QStringLiteral("brenmoss"), QStringLiteral("quorvaldenspire"),
                                QStringLiteral("pelun"), QStringLiteral("ulvo"), QStringLiteral("qz"), QStringLiteral("tolk")}) {
      const QString newest = valueOf(main, QStringLiteral("SELECT MAX(strftime('%Y-%m-%dT%H:%M:%fZ', post_modified)) FROM posts WHERE site = ?"),
                                     {site}).toString();
      if (earliest.isEmpty() || newest < earliest) earliest = newest;
    }
    QCOMPARE(prefs()->getString(QStringLiteral("last_fetched_time")), earliest);
  }

  // A process that ended part-way through a replacement: the next start puts
  // the previous database back and replaces it again, so its rows arrive.
  void cutOffReplacementRedoneAtTheNextStart_data() {
    QTest::addColumn<QString>("cutAt");
    // "moves" is a process ended between moving main aside and moving the shipped copy in; "merge"
    // is one ended while old rows were being copied into the moved-in copy.
    QTest::newRow("between the two moves") << u"moves"_qs;
    QTest::newRow("while the rows were copied") << u"merge"_qs;
  }
  void cutOffReplacementRedoneAtTheNextStart() {
    QFETCH(QString, cutAt);
    useOldLayoutMain();
    setPref(QStringLiteral("database_version_str"), QStringLiteral("old"));
    // The connection is closed and dropped, so the files can be renamed as they would be found at
    // a fresh start.
    await(Repo::shared().dbMain->close());
    Repo::shared().dbMain.reset();
    // What the cut-off replacement left on disk.
    const QString dir = FileUtil::shared().dirDatabasesPath() + QLatin1Char('/');
    const QString moved = u"velisto_1766500000000.db"_qs;
    // The old-layout main is moved to the name the note records.
    QVERIFY(QFile::rename(FileUtil::shared().mainDBPath(), dir + moved));
    // The replacing note holds the moved file's name, as the cut-off replacement would have left
    // it.
    writeFile(dir + MethodsDBUpgrades::kReplacingNote, moved.toUtf8());
    // Cut between moves: the shipped copy still has its bundle name and velisto.db does not exist;
    // cut during the merge: the shipped copy is already velisto.db.
    if (cutAt == u"moves") writeFile(dir + u"bundle_1766500000000_velisto.db"_qs, assetBytes());
    else writeFile(FileUtil::shared().mainDBPath(), assetBytes()); // the shipped copy, moved in

    StdoutCapture out;
    // The start has to move the previous database back and remove the rest, then reconnect; the
    // stored version is still "old", so the upgrade replaces the database again.
    QCOMPARE(QCoro::waitFor(FileUtil::shared().ensureDefaultDatabaseIsCopied()), std::nullopt);
    QCOMPARE(QCoro::waitFor(Repo::shared().setMainDBConnection()), std::nullopt);
    QCOMPARE(runUpgrade(), std::nullopt);
    const QString log = out.text();
    out.restore();
    QVERIFY(log.contains(QStringLiteral("<= doing for replacing main db from asset")));
    // The note, the moved file and the bundle copy are all gone.
    QCOMPARE(databaseFiles(), QStringList{QStringLiteral("velisto.db")});
    QCOMPARE(UserPref::shared().dbVersionMain(), kVersion);
    const Database main = *Repo::shared().dbMain;
    const QString titleOf = QStringLiteral("SELECT post_title FROM posts WHERE site = ? AND ID = ?");
    // Rows found only in the previous database arrive: post 77777, the newer post 1001 and album
    // 777.
    QCOMPARE(valueOf(main, titleOf, {QStringLiteral("velisto"), 77777}).toString(), QStringLiteral("old only"));
    QCOMPARE(valueOf(main, titleOf, {QStringLiteral("velisto"), 1001}).toString(), QStringLiteral("old newer"));
    QCOMPARE(valueOf(main, QStringLiteral("SELECT title FROM media_albums WHERE id = 777")).toString(), QStringLiteral("old album"));
  }

  // A note whose replacement had already brought every row over (or that
  // names no file of its own) is only removed.
  void staleReplacingNoteOnlyRemoved_data() {
    // Notes naming a file that does not exist, a path leading out of the directory, or nothing at
    // all.
    QTest::addColumn<QByteArray>("note");
    QTest::newRow("its file already deleted") << QByteArray("velisto_1766500000000.db");
    QTest::newRow("a name outside the directory") << QByteArray("../secondary.db");
    QTest::newRow("empty") << QByteArray();
  }
  void staleReplacingNoteOnlyRemoved() {
    QFETCH(QByteArray, note);
    // A local title that must survive the start.
    useMain({QStringLiteral("UPDATE posts SET post_title = 'mine' WHERE site = 'velisto' AND ID = 1001")});
    // Closing and dropping the connection lets the start run as it would with no open database.
    await(Repo::shared().dbMain->close());
    Repo::shared().dbMain.reset();
    writeFile(FileUtil::shared().dirDatabasesPath() + QLatin1Char('/') + MethodsDBUpgrades::kReplacingNote, note);
    // The start succeeds, removes the note and leaves velisto.db with the local title.
    QCOMPARE(QCoro::waitFor(FileUtil::shared().ensureDefaultDatabaseIsCopied()), std::nullopt);
    QCOMPARE(databaseFiles(), QStringList{QStringLiteral("velisto.db")});
    QCOMPARE(fileValue(FileUtil::shared().mainDBPath(),
                       QStringLiteral("SELECT post_title FROM posts WHERE site = 'velisto' AND ID = 1001")).toString(),
             QStringLiteral("mine"));
  }

  void replacementFetchedTimeNeverPassesNow_data() {
    // One newest-post time per site, with "" for a site without posts; expected "" means no time.
    QTest::addColumn<QStringList>("newest"); // per site; "" is a site without posts
    QTest::addColumn<QString>("expected");   // "" is none
    const QString now = QStringLiteral("2026-06-01T00:00:00.000Z");
    // Of 2026-05-01 and 2026-04-01 the earlier wins.
    QTest::newRow("earliest site wins") << QStringList{QStringLiteral("2026-05-01T00:00:00.000Z"),
                                                       QStringLiteral("2026-04-01T00:00:00.000Z")}
                                        << QStringLiteral("2026-04-01T00:00:00.000Z");
    QTest::newRow("sites without posts do not count") << QStringList{QString(), QStringLiteral("2026-05-01T00:00:00.000Z")}
                                                      << QStringLiteral("2026-05-01T00:00:00.000Z");
    // A newest post after now, 2027 against 2026-06-01, gives now.
    QTest::newRow("a future post stays at now") << QStringList{QStringLiteral("2027-01-01T00:00:00.000Z")} << now;
    // A future and a past site give the past one, 2025-01-01, not now.
    QTest::newRow("future and past: the past one") << QStringList{QStringLiteral("2030-01-01T00:00:00.000Z"),
                                                                  QStringLiteral("2025-01-01T00:00:00.000Z")}
                                                   << QStringLiteral("2025-01-01T00:00:00.000Z");
    // When no site has posts there is no time at all.
    QTest::newRow("no site has posts") << QStringList{QString(), QString()} << QString();
  }
  void replacementFetchedTimeNeverPassesNow() {
    QFETCH(QStringList, newest);
    QFETCH(QString, expected);
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-06-01T00:00:00.000Z"), Qt::ISODateWithMs);
    QList<std::optional<QDateTime>> times;
    for (const QString &text : newest)
      times << (text.isEmpty() ? std::nullopt : std::optional(QDateTime::fromString(text, Qt::ISODateWithMs)));
    const std::optional<QDateTime> result = MethodsDBUpgrades::replacementFetchedTime(times, now);
    // A missing result compares as an empty QString, matching the "" rows.
    QCOMPARE(result ? MethodsDBUpgrades::utcText(*result) : QString(), expected);
  }

  // ---------------------------------------------------------------- the merge decision

  // Both site merge paths (row copy and row by row), the media merge and the
  // old-layout copy decide through this one rule.
  void mergeActionRules_data() {
    QTest::addColumn<bool>("oldLayout");
    QTest::addColumn<QString>("table");
    // An invalid QVariant means the key is not stored; any valid one, even an empty text, means it
    // is.
    QTest::addColumn<QVariant>("stored"); // invalid: the key is not stored
    QTest::addColumn<QVariant>("source");
    // insertedBefore means an earlier row of this same merge already inserted the key.
    QTest::addColumn<bool>("insertedBefore");
    QTest::addColumn<QString>("expected");
    const QVariant none;
    const QVariant early = QStringLiteral("2024-06-01T00:00:00+06:00");
    const QVariant late = QStringLiteral("2025-06-01T00:00:00+06:00");
    const QString posts = QStringLiteral("posts"), users = QStringLiteral("users");
    const QString categories = QStringLiteral("categories"), albums = QStringLiteral("media_albums");
    QTest::newRow("new post") << false << posts << none << late << false << "insert";
    // A key the same merge already inserted is kept, so the first of the two source rows stays.
    QTest::newRow("new key given twice") << false << posts << none << late << true << "keep";
    QTest::newRow("new author") << false << users << none << none << false << "insert";
    QTest::newRow("new album") << false << albums << none << late << false << "insert";
    QTest::newRow("older stored post") << false << posts << early << late << false << "update";
    QTest::newRow("equal post") << false << posts << late << late << false << "keep";
    QTest::newRow("newer stored post") << false << posts << late << early << false << "keep";
    // 2025-06-01T00:00+06:00 is 2025-05-31T18:00Z, the very same instant, so nothing changes.
    QTest::newRow("same instant, other offset") << false << posts << late << QVariant(QStringLiteral("2025-05-31T18:00:00.000Z"))
                                                << false << "keep";
    // Stored 05:00+06:00 is 2025-05-31T23:00Z; the source's 23:30Z is half an hour later, so the
    // row updates although the stored text sorts after it.
    QTest::newRow("earlier by its offset") << false << posts << QVariant(QStringLiteral("2025-06-01T05:00:00+06:00"))
                                           << QVariant(QStringLiteral("2025-05-31T23:30:00.000Z")) << false << "update";
    // A stored time that cannot be read keeps the row.
    QTest::newRow("stored time unreadable") << false << posts << QVariant(QStringLiteral("yesterday")) << late << false
                                            << "keep";
    // So does an empty source time.
    QTest::newRow("source time unreadable") << false << posts << early << QVariant(QStringLiteral("")) << false << "keep";
    // Authors already stored are kept; categories are overwritten in the current layout.
    QTest::newRow("stored author stays") << false << users << QVariant(QString()) << none << false << "keep";
    QTest::newRow("stored category overwritten") << false << categories << QVariant(QString()) << none << false << "update";
    QTest::newRow("older stored album") << false << albums << early << late << false << "update";
    QTest::newRow("newer stored album") << false << albums << late << early << false << "keep";
    QTest::newRow("old layout: older post") << true << posts << early << late << false << "update";
    QTest::newRow("old layout: newer post") << true << posts << late << early << false << "keep";
    // In the old layout a stored category is kept instead.
    QTest::newRow("old layout: stored category stays") << true << categories << QVariant(QString()) << none << false
                                                       << "keep";
    QTest::newRow("old layout: new category") << true << categories << none << none << false << "insert";
    QTest::newRow("old layout: key given twice") << true << users << none << none << true << "keep";
  }
  void mergeActionRules() {
    QFETCH(bool, oldLayout);
    QFETCH(QString, table);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, source);
    QFETCH(bool, insertedBefore);
    QFETCH(QString, expected);
    // The merge source, the table and the two times pick one action; nullopt stands for an absent
    // key.
    const auto action = DbWrite::mergeAction(oldLayout ? DbWrite::MergeSource::oldLayout : DbWrite::MergeSource::current,
                                             table, stored.isValid() ? std::optional<QVariant>(stored) : std::nullopt,
                                             source, insertedBefore);
    // Indexed by the enum's integer value, so these names follow the enum's order: insert, update,
    // keep.
    const QString names[] = {QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("keep")};
    QCOMPARE(names[int(action)], expected);
  }

  // ---------------------------------------------------------------- sync writes

  void saveSiteStuffUpserts_data() { lookups(); }
  void saveSiteStuffUpserts() {
    QFETCH(int, lookup);
    Database main = useMain();
    const QString uuidOf = QStringLiteral("SELECT uuid FROM posts WHERE site = 'velisto' AND ID = 1001");
    // The stored uuid of post 1001, which the update must keep.
    const QString storedUuid = valueOf(main, uuidOf).toString();
    // Each saved row carries a +06:00 change time, 10:00+06:00, which must be written as
    // 04:00:00.000Z.
    auto row = [](qint64 id, const QString &title, const QString &uuid) {
      return QVariantMap{{QStringLiteral("ID"), id},
                         {QStringLiteral("site"), QStringLiteral("velisto")},
                         {QStringLiteral("post_title"), title},
                         {QStringLiteral("post_modified"), QStringLiteral("2025-12-27T10:00:00+06:00")},
                         {QStringLiteral("uuid"), uuid}};
    };
    const QString posts = QStringLiteral("posts");
    const QString id = QStringLiteral("ID");
    const QString velisto = QStringLiteral("velisto");
    SyncKeys keys;
    // In cached mode want notes keys 1001 and 555555 before read loads which of them are stored;
    // in the other two modes read runs with no key noted.
    if (Lookup(lookup) == Lookup::cached)
      for (qint64 key : {1001, 555555}) keys.want(posts, id, velisto, key);
    // read reports an error as text, and nullopt is success.
    QCOMPARE(QCoro::waitFor(keys.read(main)), std::nullopt);

    DbBatch batch;
    MethodsDBUpgrades &m = MethodsDBUpgrades::shared();
    auto save = [&](const QVariantMap &values) {
      // The count-per-row overload takes no key cache; the other two pass keys, and with nothing
      // noted the save falls back to counting the key's rows.
      if (Lookup(lookup) == Lookup::perRow) QCoro::waitFor(m.saveSiteStuff(&batch, velisto, posts, id, values));
      else QCoro::waitFor(m.saveSiteStuff(&batch, &keys, velisto, posts, id, values));
    };
    // An existing key, then a new key twice: one update, one insert with the later values.
    save(row(1001, QStringLiteral("synced"), QStringLiteral("feed-1")));
    // Saving the new key twice in one batch must produce one insert, which the second save then
    // changes.
    save(row(555555, QStringLiteral("first"), QStringLiteral("feed-2")));
    save(row(555555, QStringLiteral("second"), QStringLiteral("feed-3")));
    // Nothing is written until the batch is committed.
    const DbResult<QVariantList> committed = await(main.commit(batch));
    QVERIFY2(committed.ok(), qPrintable(committed.error.value_or(QString())));

    // Post 1001 is still stored once, with the synced title.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT COUNT(*) FROM posts WHERE site = 'velisto' AND ID = 1001")).toLongLong(), 1);
    QCOMPARE(valueOf(main, QStringLiteral("SELECT post_title FROM posts WHERE site = 'velisto' AND ID = 1001")).toString(),
             QStringLiteral("synced"));
    // Its stored uuid stays, the feed's feed-1 is not written.
    QCOMPARE(valueOf(main, uuidOf).toString(), storedUuid);
    // The +06:00 time is written in UTC with milliseconds.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT post_modified FROM posts WHERE site = 'velisto' AND ID = 1001")).toString(),
             QStringLiteral("2025-12-27T04:00:00.000Z"));
    const DbRows added = rowsOf(main, QStringLiteral("SELECT post_title, uuid FROM posts WHERE site = 'velisto' AND ID = 555555"));
    QCOMPARE(added.size(), 1);
    // The new post carries the later title, "second".
    QCOMPARE(added.first().value(QStringLiteral("post_title")).toString(), QStringLiteral("second"));
    // and the uuid of the first save, feed-2: a later save of a key inserted in this batch does
    // not replace its uuid.
    QCOMPARE(added.first().value(QStringLiteral("uuid")).toString(), QStringLiteral("feed-2"));
  }

  void saveMediaStuffUpserts_data() { lookups(); }
  void saveMediaStuffUpserts() {
    QFETCH(int, lookup);
    Database main = useMain();
    auto row = [](qint64 id, const QString &title) {
      return QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("title"), title},
                         {QStringLiteral("updated_at"), QStringLiteral("2025-12-27T10:00:00+06:00")}};
    };
    const QString table = QStringLiteral("media_albums");
    SyncKeys keys;
    if (Lookup(lookup) == Lookup::cached)
      for (qint64 key : {101, 9999}) keys.want(table, QStringLiteral("id"), {}, key);
    QCOMPARE(QCoro::waitFor(keys.read(main)), std::nullopt);
    DbBatch batch;
    MethodsDBUpgrades &m = MethodsDBUpgrades::shared();
    auto save = [&](const QVariantMap &values) {
      if (Lookup(lookup) == Lookup::perRow) QCoro::waitFor(m.saveMediaStuff(&batch, table, values));
      else QCoro::waitFor(m.saveMediaStuff(&batch, &keys, table, values));
    };
    save(row(101, QStringLiteral("synced")));
    save(row(9999, QStringLiteral("first")));
    save(row(9999, QStringLiteral("second")));
    const DbResult<QVariantList> committed = await(main.commit(batch));
    QVERIFY2(committed.ok(), qPrintable(committed.error.value_or(QString())));
    // Album 101 updated to the synced title with its time in UTC.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT title FROM media_albums WHERE id = 101")).toString(), QStringLiteral("synced"));
    QCOMPARE(valueOf(main, QStringLiteral("SELECT updated_at FROM media_albums WHERE id = 101")).toString(),
             QStringLiteral("2025-12-27T04:00:00.000Z"));
    // New album 9999 is stored once, with the later title.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT COUNT(*) FROM media_albums WHERE id = 9999")).toLongLong(), 1);
    QCOMPARE(valueOf(main, QStringLiteral("SELECT title FROM media_albums WHERE id = 9999")).toString(), QStringLiteral("second"));
  }

  // Deletions and saves of one key in one feed: the later record wins.
  void feedDeletionsFollowTheFeedOrder_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("title");
    const QString posts = QStringLiteral("posts");
    const QString albums = QStringLiteral("media_albums");
    for (const QString &table : {posts, albums}) {
      const QByteArray t = table.toUtf8();
      // Each table gets four orders of deleting and saving one key inside one batch.
      QTest::newRow(t + ": stored, deleted") << table << QStringList{QStringLiteral("delete stored")} << false << QString();
      QTest::newRow(t + ": stored, deleted, saved again")
          << table << QStringList{QStringLiteral("delete stored"), QStringLiteral("save stored")} << true
          << QStringLiteral("again");
      QTest::newRow(t + ": new, saved, deleted")
          << table << QStringList{QStringLiteral("save new"), QStringLiteral("delete new")} << false << QString();
      QTest::newRow(t + ": new, deleted, saved")
          << table << QStringList{QStringLiteral("delete new"), QStringLiteral("save new")} << true << QStringLiteral("again");
    }
  }
  void feedDeletionsFollowTheFeedOrder() {
    QFETCH(QString, table);
    QFETCH(QStringList, steps);
    QFETCH(bool, present);
    QFETCH(QString, title);
    Database main = useMain();
    // Posts are keyed by site and ID, albums by id alone with an empty site.
    const bool isPosts = table == QLatin1String("posts");
    const QString keyColumn = isPosts ? QStringLiteral("ID") : QStringLiteral("id");
    const QString site = isPosts ? QStringLiteral("velisto") : QString();
    const qint64 stored = isPosts ? 1001 : 101;
    const qint64 fresh = 777777;
    // Every step of a row names the same key, so the last step's ending picks between stored key
    // 1001 or 101 and new key 777777.
    const qint64 key = steps.last().endsWith(QLatin1String("stored")) ? stored : fresh;
    SyncKeys keys;
    // Both keys are noted and read, so the deletes and saves know whether the key is stored.
    for (qint64 k : {stored, fresh}) keys.want(table, keyColumn, site, k);
    QCOMPARE(QCoro::waitFor(keys.read(main)), std::nullopt);

    DbBatch batch;
    MethodsDBUpgrades &m = MethodsDBUpgrades::shared();
    for (const QString &step : steps) {
      if (step.startsWith(QLatin1String("delete"))) {
        // Deletes go into the same batch as the saves, so their order against the saves is what
        // the commit applies.
        if (isPosts) MethodsDBUpgrades::deleteSiteStuff(&batch, &keys, site, table, keyColumn, key);
        else MethodsDBUpgrades::deleteMediaStuff(&batch, &keys, table, key);
        continue;
      }
      const QString titleColumn = isPosts ? QStringLiteral("post_title") : QStringLiteral("title");
      QVariantMap row{{keyColumn, key}, {titleColumn, QStringLiteral("again")}, {QStringLiteral("uuid"), QStringLiteral("feed")}};
      if (isPosts) {
        row.insert(QStringLiteral("site"), site);
        QCoro::waitFor(m.saveSiteStuff(&batch, &keys, site, table, keyColumn, row));
      } else {
        // Album rows are saved without the uuid field.
        row.remove(QStringLiteral("uuid"));
        QCoro::waitFor(m.saveMediaStuff(&batch, &keys, table, row));
      }
    }
    // The whole order of steps is committed at once.
    const DbResult<QVariantList> committed = await(main.commit(batch));
    QVERIFY2(committed.ok(), qPrintable(committed.error.value_or(QString())));

    const QString where = isPosts ? QStringLiteral(" WHERE site = 'velisto' AND ID = ?") : QStringLiteral(" WHERE id = ?");
    const QString titleColumn = isPosts ? QStringLiteral("post_title") : QStringLiteral("title");
    const DbRows rows = rowsOf(main, QStringLiteral("SELECT ") + titleColumn + QStringLiteral(" FROM ") + table + where, {key});
    // The key is present only when a save came last, and then with the saved title, "again".
    QCOMPARE(rows.size(), present ? 1 : 0);
    if (present) QCOMPARE(rows.first().value(titleColumn).toString(), title);
  }

  // ---------------------------------------------------------------- downloaded databases

  void downloadedDatabaseMerges_data() {
    QTest::addColumn<QString>("storedFetched");
    // Runs the merge with the stored fetch time before and after the downloaded changes.
    QTest::newRow("downloaded newer than last fetch") << QStringLiteral("2025-06-01T00:00:00.000Z");
    QTest::newRow("downloaded older than last fetch") << QStringLiteral("2026-12-01T00:00:00.000Z");
  }
  void downloadedDatabaseMerges() {
    QFETCH(QString, storedFetched);
    Database main = useMain();
    setPref(QStringLiteral("last_fetched_time"), storedFetched);
    const QString path = TestEnv::root() + QStringLiteral("/downloaded-") + QString::number(++m_counter) + QStringLiteral(".db");
    writeFile(path, assetBytes());
    // The downloaded file keeps only pelun posts, changes the lowest-rowid one with a later time,
    // adds post 424242, and renames every user and every category.
    applySql(path, {QStringLiteral("DELETE FROM posts WHERE site != 'pelun'"),
                    QStringLiteral("UPDATE posts SET post_title = 'downloaded', post_modified = '2026-01-05T00:00:00Z' "
                                   "WHERE rowid = (SELECT MIN(rowid) FROM posts)"),
                    QStringLiteral("INSERT INTO posts (ID, site, post_title, post_modified, uuid) "
                                   "VALUES (424242, 'pelun', 'new', '2025-12-01T00:00:00+06:00', 'dl-uuid')"),
                    QStringLiteral("UPDATE users SET display_name = 'downloaded name'"),
                    QStringLiteral("UPDATE categories SET name = 'downloaded category'")});
    // The ID of the changed post, read from the downloaded file.
    const QVariant changedId = fileValue(path, QStringLiteral("SELECT ID FROM posts WHERE post_title = 'downloaded'"));

    QCOMPARE(QCoro::waitFor(MethodsDBUpgrades::shared().copyDownloadedDBToMainDB(path)), std::nullopt);
    // The changed post's title arrives.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT post_title FROM posts WHERE site = 'pelun' AND ID = ?"), {changedId}).toString(),
             QStringLiteral("downloaded"));
    // The new post keeps the uuid it had in the downloaded file.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT uuid FROM posts WHERE ID = 424242")).toString(), QStringLiteral("dl-uuid"));
    // No author takes the downloaded name: stored authors are kept.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT COUNT(*) FROM users WHERE display_name = 'downloaded name'")).toLongLong(), 0);
    // Every category takes the downloaded name: categories are overwritten.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT COUNT(*) FROM categories WHERE name != 'downloaded category'")).toLongLong(), 0);
    // Never moved past changes of other sites still to be fetched.
    QCOMPARE(prefs()->getString(QStringLiteral("last_fetched_time")), storedFetched);
  }

  // A sync committing while a downloaded database merges: whenever it comes
  // (swept over the merge's steps), every post is stored once. The content
  // tables' writers take turns; a sync started while a merge holds the turn
  // writes only after it.
  void syncDuringADownloadedMergeStoresEachPostOnce_data() {
    QTest::addColumn<int>("steps");
    // 41 rows, letting the merge run 0 to 40 event-loop turns before the sync starts.
    for (int steps = 0; steps <= 40; ++steps)
      QTest::newRow(qPrintable(QStringLiteral("sync after %1 steps").arg(steps))) << steps;
  }
  void syncDuringADownloadedMergeStoresEachPostOnce() {
    QFETCH(int, steps);
    // 40 pelun posts, IDs 424000 to 424039, are in both the downloaded file and the feed.
    constexpr int kShared = 40, kFirst = 424000;
    Database main = useMain();
    const QString path = TestEnv::root() + QStringLiteral("/downloaded-") + QString::number(++m_counter) + QStringLiteral(".db");
    writeFile(path, assetBytes());
    // The recursive query counts i from 0 and stops adding once i reaches kShared - 1, i.e. 39, so
    // it inserts 40 rows with IDs kFirst + i and uuids dl-0 to dl-39.
    applySql(path, {QStringLiteral("DELETE FROM posts WHERE site != 'pelun'"),
                    QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                   "INSERT INTO posts (ID, site, post_title, post_modified, post_date, uuid) "
                                   "SELECT %2 + i, 'pelun', 'downloaded', '2025-12-01T00:00:00Z', '2025-12-01T00:00:00Z', "
                                   "'dl-' || i FROM n").arg(kShared - 1).arg(kFirst)});
    // The feed gives the same 40 posts, changed 2026-11-01, later than the downloaded 2025-12-01,
    // and titled "synced".
    V2AllResp feed;
    QList<Post_V2AllResp> posts;
    for (int i = 0; i < kShared; ++i) {
      Post_V2AllResp post;
      post.id = kFirst + i;
      post.uuid = QStringLiteral("feed-%1").arg(i);
      post.postDate = post.postModified = QDateTime::fromString(QStringLiteral("2026-11-01T10:00:00Z"), Qt::ISODate);
      post.postTitle = QStringLiteral("synced");
      post.postType = QStringLiteral("post");
      post.postName = QStringLiteral("feed-%1").arg(i);
      posts.append(post);
    }
    feed.posts.insert(QStringLiteral("pelun"), posts);

    // Keeps the merge's and the sync's log lines out of the test output.
    StdoutCapture quiet;
    bool merged = false;
    // Sets merged once the merge has finished, so the loop below stops turning the event loop
    // early.
    auto merging = [&merged](QString file) -> QCoro::Task<std::optional<QString>> {
      const std::optional<QString> error = co_await MethodsDBUpgrades::shared().copyDownloadedDBToMainDB(file);
      merged = true;
      co_return error;
    };
    // The merge starts at once and runs until it first waits.
    QCoro::Task<std::optional<QString>> merge = merging(path);
    // Each turn with WaitForMoreEvents lets the merge take one more step, unless it has already
    // finished.
    for (int i = 0; i < steps && !merged; ++i) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The sync is started at this point of the merge and awaited to its end.
    QCoro::Task<Result<QDateTime>> sync = Net::shared()._syncUpdatesToMainDB(feed, false, {QStringLiteral("pelun")});
    const Result<QDateTime> synced = QCoro::waitFor(std::move(sync));
    QVERIFY(!synced.isError());
    QCOMPARE(QCoro::waitFor(std::move(merge)), std::nullopt);
    // Once both have finished, the turn for content writes is free again.
    QVERIFY(!MethodsDBUpgrades::contentWriteHeld());

    // Exactly 40 rows for the 40 IDs: none stored twice.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT COUNT(*) FROM posts WHERE site = 'pelun' AND ID >= ? AND ID < ?"),
                     {kFirst, kFirst + kShared}).toLongLong(),
             qint64(kShared));
    // The one that wrote last decided each row: the feed's post is newer, so
    // it stays whichever came first.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT COUNT(*) FROM posts WHERE site = 'pelun' AND ID >= ? AND ID < ? "
                                          "AND post_title = 'synced'"),
                     {kFirst, kFirst + kShared}).toLongLong(),
             qint64(kShared));
  }

  // The rows a merge writes are the converted rows: has_pdf as 0 or 1, times
  // in UTC, columns the source lacks as null, and a stored row keeps its row
  // id and uuid. A source table without row ids takes the row-by-row path
  // and must write the same.
  void downloadedRowsWrittenAsConverted_data() {
    // has_pdf, post_date, the expected has_pdf and whether the source table has no row ids.
    QTest::addColumn<QString>("hasPdf");
    QTest::addColumn<QString>("postDate");
    QTest::addColumn<qint64>("expectedHasPdf");
    QTest::addColumn<bool>("withoutRowids");
    // Only integer 1 becomes 1; text '1', real 1.0 and NULL all become 0.
    QTest::newRow("integer 1, offset date") << "1" << "2025-01-01T03:00:00+06:00" << qint64(1) << false;
    // A time already in written form stays as it is.
    QTest::newRow("text 1, written form") << "'1'" << "2025-12-27T04:00:00.000Z" << qint64(0) << false;
    // Text that is not a time is written unchanged.
    QTest::newRow("real 1.0, not a time") << "1.0" << "yesterday" << qint64(0) << false;
    QTest::newRow("null, blank separator") << "NULL" << "2025-03-01 10:00:00+06:00" << qint64(0) << false;
    // A WITHOUT ROWID table forces the row-by-row path; its -05:30 date is 2024-12-31T20:30:15.250
    // plus 5:30, written as 2025-01-01T02:00:15.250Z.
    QTest::newRow("without row ids") << "1" << "2024-12-31T20:30:15.250-05:30" << qint64(1) << true;
  }
  void downloadedRowsWrittenAsConverted() {
    QFETCH(QString, hasPdf);
    QFETCH(QString, postDate);
    QFETCH(qint64, expectedHasPdf);
    QFETCH(bool, withoutRowids);
    Database main = useMain();
    const QString firstPelun = QStringLiteral("(SELECT MIN(ID) FROM posts WHERE site = 'pelun')");
    // The lowest pelun ID, with its row id and uuid, must still be the same after the merge.
    const qint64 storedId = valueOf(main, QStringLiteral("SELECT ") + firstPelun).toLongLong();
    const QString storedOf = QStringLiteral(" FROM posts WHERE site = 'pelun' AND ID = ") + QString::number(storedId);
    const QVariant storedRowid = valueOf(main, QStringLiteral("SELECT rowid") + storedOf);
    const QVariant storedUuid = valueOf(main, QStringLiteral("SELECT uuid") + storedOf);

    // No thumbnail_url column.
    const QString columns = QStringLiteral("ID, site, post_date, post_title, post_modified, post_type, post_author, "
                                           "post_estimated, original_content_link, post_content, post_name, has_pdf, uuid");
    const QString path = TestEnv::root() + QStringLiteral("/converted-") + QString::number(++m_counter) + QStringLiteral(".db");
    const QString values = QStringLiteral("'pelun', '") + postDate + QStringLiteral("', 'copied', '2027-01-01T00:00:00Z', "
                                                                                   "'post', 1, 3, '', '<p>x</p>', 'slug', ") +
                           hasPdf;
    // posts is either an fts5 table, which has row ids, or a WITHOUT ROWID table keyed by site and
    // ID; users and categories stay empty.
    applySql(path, {withoutRowids ? QStringLiteral("CREATE TABLE posts (") + columns +
                                        QStringLiteral(", PRIMARY KEY (site, ID)) WITHOUT ROWID")
                                  : QStringLiteral("CREATE VIRTUAL TABLE posts USING fts5(") + columns + QLatin1Char(')'),
                    QStringLiteral("CREATE TABLE users (ID, site, display_name, user_nicename, uuid)"),
                    QStringLiteral("CREATE TABLE categories (ID, site, slug, name, post_ids_json, uuid)"),
                    QStringLiteral("INSERT INTO posts (") + columns + QStringLiteral(") VALUES (515151, ") + values +
                        QStringLiteral(", 'new-uuid')"),
                    QStringLiteral("INSERT INTO posts (") + columns + QStringLiteral(") VALUES (") +
                        QString::number(storedId) + QStringLiteral(", ") + values + QStringLiteral(", 'other-uuid')")});

    QCOMPARE(QCoro::waitFor(MethodsDBUpgrades::shared().copyDownloadedDBToMainDB(path)), std::nullopt);
    // The expected date follows IsoTime::parse: UTC text when it parses, the source text
    // otherwise.
    const auto parsed = IsoTime::parse(postDate);
    const QString expectedDate = parsed ? MethodsDBUpgrades::utcText(*parsed) : postDate;
    for (const QString &row : {QStringLiteral(" FROM posts WHERE site = 'pelun' AND ID = 515151"), storedOf}) {
      QCOMPARE(valueOf(main, QStringLiteral("SELECT COUNT(*)") + row).toLongLong(), qint64(1));
      QCOMPARE(valueOf(main, QStringLiteral("SELECT post_title") + row).toString(), QStringLiteral("copied"));
      QCOMPARE(valueOf(main, QStringLiteral("SELECT has_pdf") + row), QVariant(expectedHasPdf));
      QCOMPARE(valueOf(main, QStringLiteral("SELECT post_date") + row).toString(), expectedDate);
      // Both rows hold a null thumbnail_url, as the source lacks the column; for the stored post
      // that replaces its earlier value.
      QVERIFY(valueOf(main, QStringLiteral("SELECT thumbnail_url") + row).isNull());
    }
    QCOMPARE(valueOf(main, QStringLiteral("SELECT uuid FROM posts WHERE ID = 515151")).toString(), QStringLiteral("new-uuid"));
    // The stored post keeps its uuid, not other-uuid, and its row id, so the update happens in
    // place.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT uuid") + storedOf), storedUuid);
    QCOMPARE(valueOf(main, QStringLiteral("SELECT rowid") + storedOf), storedRowid);
  }

  void badDownloadedDatabase_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("statements");
    const QByteArray whole = assetBytes();
    // Refused files: 8192 bytes of 'z', an empty file turned into a database with only table
    // other, and the asset with posts reduced to two columns and no users or categories.
    QTest::newRow("not SQLite") << QByteArray(8192, 'z') << QStringList();
    QTest::newRow("SQLite without a site table") << QByteArray() << QStringList{QStringLiteral("CREATE TABLE other (x)")};
    QTest::newRow("no usable site table")
        << whole
        << QStringList{QStringLiteral("DROP TABLE posts"), QStringLiteral("CREATE TABLE posts (ID INTEGER, post_modified TEXT)"),
                       QStringLiteral("DROP TABLE users"), QStringLiteral("DROP TABLE categories")};
  }
  void badDownloadedDatabase() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, statements);
    // Deleting qz posts makes the count differ from the asset, so any merge would show in it.
    Database main = useMain({QStringLiteral("DELETE FROM posts WHERE site = 'qz'")});
    const QString path = TestEnv::root() + QStringLiteral("/bad-") + QString::number(++m_counter) + QStringLiteral(".db");
    writeFile(path, bytes);
    applySql(path, statements);
    const QVariant before = valueOf(main, QStringLiteral("SELECT COUNT(*) FROM posts"));
    const auto error = QCoro::waitFor(MethodsDBUpgrades::shared().copyDownloadedDBToMainDB(path));
    QVERIFY(error.has_value());
    // The error names the path and then the exception text.
    QVERIFY2(error->startsWith(QStringLiteral("Failed to open db from path: ") + path + QStringLiteral(", Exception: ")),
             qPrintable(*error));
    // The downloaded file is deleted after the failure.
    QVERIFY(!QFileInfo::exists(path));
    // Main's post count is as it was before the attempt.
    QCOMPARE(valueOf(main, QStringLiteral("SELECT COUNT(*) FROM posts")), before);
  }

  // A downloaded database that lacks a table, has one without its key
  // columns, or fails the quick check merges the tables it can; the rest is
  // logged and skipped.
  void partlyUsableDownloadedDatabaseMerges_data() {
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<QStringList>("skipped");
    QTest::addColumn<QString>("logged");
    // Each row says which tables are skipped and what the log must contain; the damaged row skips
    // none.
    QTest::newRow("no users table") << QStringList{QStringLiteral("DROP TABLE users")} << false
                                    << QStringList{QStringLiteral("users")}
                                    << QStringLiteral("Failed to copy table: users, Exception: missing table: users");
    QTest::newRow("no categories table")
        << QStringList{QStringLiteral("DROP TABLE categories")} << false << QStringList{QStringLiteral("categories")}
        << QStringLiteral("Failed to copy table: categories, Exception: missing table: categories");
    QTest::newRow("users without site")
        << QStringList{QStringLiteral("DROP TABLE users"), QStringLiteral("CREATE TABLE users (ID INTEGER, display_name TEXT)")}
        << false << QStringList{QStringLiteral("users")}
        << QStringLiteral("Failed to copy table: users, Exception: table users has no column site");
    QTest::newRow("posts without site")
        << QStringList{QStringLiteral("DROP TABLE posts"), QStringLiteral("CREATE TABLE posts (ID INTEGER, post_modified TEXT)")}
        << false << QStringList{QStringLiteral("posts")}
        << QStringLiteral("Failed to copy table: posts, Exception: table posts has no column site");
    QTest::newRow("fails the quick check") << QStringList() << true << QStringList()
                                           << QStringLiteral("damaged database, merging what can be read: ");
  }
  void partlyUsableDownloadedDatabaseMerges() {
    QFETCH(QStringList, statements);
    QFETCH(bool, damaged);
    QFETCH(QStringList, skipped);
    QFETCH(QString, logged);
    const QStringList tables{QStringLiteral("posts"), QStringLiteral("users"), QStringLiteral("categories")};
    QStringList notPelun, onlyPelun;
    for (const QString &table : tables) {
      notPelun << QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE site != 'pelun'");
      onlyPelun << QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE site = 'pelun'");
    }
    // Main loses every pelun row, so after the merge each table's pelun count must equal what the
    // file holds.
    Database main = useMain(onlyPelun);
    const QString path = TestEnv::root() + QStringLiteral("/partly-") + QString::number(++m_counter) + QStringLiteral(".db");
    writeFile(path, assetBytes());
    // Pelun counts are taken from the unchanged asset, before any table is dropped from the file.
    QMap<QString, qint64> expected;
    for (const QString &table : tables)
      expected[table] = fileValue(path, QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE site = 'pelun'"))
                            .toLongLong();
    // Each table must have pelun rows, or the equal counts below would show nothing.
    QVERIFY(expected.value(QStringLiteral("posts")) > 0 && expected.value(QStringLiteral("users")) > 0 &&
            expected.value(QStringLiteral("categories")) > 0);
    // The file keeps only pelun rows, then the row's statements drop or reshape tables.
    applySql(path, notPelun + statements);
    if (damaged) {
      // A page of a table no merge reads is overwritten: the quick check
      // fails, the site tables still read.
      applySql(path, {QStringLiteral("CREATE TABLE extra (x)"), QStringLiteral("CREATE INDEX extra_x ON extra (x)"),
                      QStringLiteral("INSERT INTO extra VALUES ('a'), ('b')")});
      // The index's root page; pages are numbered from 1, so its file offset is (page - 1) *
      // pageSize.
      const qint64 page = fileValue(path, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'extra_x'")).toLongLong();
      const qint64 pageSize = fileValue(path, QStringLiteral("PRAGMA page_size")).toLongLong();
      QVERIFY(page > 1 && pageSize > 0);
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadWrite));
      QVERIFY(file.seek((page - 1) * pageSize));
      // That whole page is overwritten with 0xff bytes, enough for the quick check to fail while
      // the site tables still read.
      QCOMPARE(file.write(QByteArray(int(pageSize), '\xff')), pageSize);
      file.close();
    }

    StdoutCapture out;
    const auto error = QCoro::waitFor(MethodsDBUpgrades::shared().copyDownloadedDBToMainDB(path));
    const QString log = out.text();
    out.restore();
    // A partly usable file still merges without error.
    QCOMPARE(error, std::nullopt);
    QVERIFY2(log.contains(logged), qPrintable(log.right(2000)));
    for (const QString &table : tables) {
      const qint64 merged =
          valueOf(main, QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE site = 'pelun'")).toLongLong();
      // Skipped tables get no pelun rows; the others get all of them.
      QCOMPARE(merged, skipped.contains(table) ? 0 : expected.value(table));
    }
  }

  // Written times: offsets become UTC "…Z" with milliseconds; what does not
  // parse stays as it was. The expected texts come from the general parser.
  void writtenTimesAreUtc_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("already written form") << QStringLiteral("2025-12-27T04:00:00.000Z");
    QTest::newRow("Z without milliseconds") << QStringLiteral("2025-12-27T04:00:00Z");
    // 03:00+06:00 is 21:00Z on the day before, 2024-12-31T21:00:00.000Z.
    QTest::newRow("positive offset, previous day") << QStringLiteral("2025-01-01T03:00:00+06:00");
    QTest::newRow("negative offset, next year") << QStringLiteral("2024-12-31T20:30:15.250-05:30");
    QTest::newRow("leap day") << QStringLiteral("2024-02-29T23:59:59.999-00:01");
    QTest::newRow("one digit of fraction") << QStringLiteral("2025-03-01T10:00:00.5+06:00");
    // The expected results of these rows come from IsoTime::parse, so the space separator, a local
    // time and a day that does not exist are handled as that parser handles them.
    QTest::newRow("blank separator") << QStringLiteral("2025-03-01 10:00:00+06:00");
    QTest::newRow("local time") << QStringLiteral("2025-03-01T10:00:00");
    QTest::newRow("no such day") << QStringLiteral("2025-02-30T10:00:00Z");
    QTest::newRow("not a time") << QStringLiteral("yesterday");
  }
  void writtenTimesAreUtc() {
    QFETCH(QString, text);
    const auto parsed = IsoTime::parse(text);
    // Parsed text becomes utcText; text that does not parse is expected back unchanged.
    const QString expected = parsed ? MethodsDBUpgrades::utcText(*parsed) : text;
    const QVariantMap row{{QStringLiteral("post_modified"), text}, {QStringLiteral("post_title"), text}};
    // withUtcTimes converts post_modified but must leave post_title as it is, though both hold the
    // same text.
    const QVariantMap written = MethodsDBUpgrades::withUtcTimes(row);
    QCOMPARE(written.value(QStringLiteral("post_modified")).toString(), expected);
    QCOMPARE(written.value(QStringLiteral("post_title")).toString(), text);
  }

  void emptyContentDatabaseNewestIs2020() {
    // No asset and no statements, so the main connection has no tables at all.
    useMain({}, false);
    StdoutCapture out;
    // Without any table to read, the newest time falls back to 2020-01-01 at local midnight and
    // the failure is logged.
    const QDateTime newest = QCoro::waitFor(MethodsDBUpgrades::shared().getMaxUpdatedAtByAllTable());
    QCOMPARE(newest, QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::LocalTime));
    QVERIFY(out.text().contains(QStringLiteral("failed to get actual maxUpdatedAt")));
  }

  // ---------------------------------------------------------------- category index

  void categorySearchIndex() {
    // An fts5 categories table with two rows, one listing posts 3 and 5 and one listing none.
    Database main = useMain({QStringLiteral("CREATE VIRTUAL TABLE categories USING fts5(ID, site, slug, name, post_ids_json, uuid)"),
                             QStringLiteral("INSERT INTO categories VALUES (1, 'pelun', 'a', 'ক', '[3,5]', 'u1')"),
                             QStringLiteral("INSERT INTO categories VALUES (2, 'pelun', 'b', 'খ', '[]', 'u2')")},
                            false);
    MethodsDBUpgrades &m = MethodsDBUpgrades::shared();
    QCoro::waitFor(m.seedCategorySearchTable(false));
    // The index holds one row per listed post: [3,5] gives two rows in list order and [] gives
    // none.
    const DbRows index = rowsOf(main, QStringLiteral("SELECT site, slug, post_id FROM categories_search ORDER BY rowid"));
    QCOMPARE(index.size(), 2);
    QCOMPARE(index[0], (DbRow{{QStringLiteral("site"), QStringLiteral("pelun")}, {QStringLiteral("slug"), QStringLiteral("a")},
                              {QStringLiteral("post_id"), qint64(3)}}));
    QCOMPARE(index[1].value(QStringLiteral("post_id")), QVariant(qint64(5)));
    // A successful seeding records that it was done.
    QVERIFY(UserPref::shared().didSeedCategoriesSearchTable());

    {
      StdoutCapture out;
      // Once recorded, a later call with false only logs that the table is already seeded.
      QCoro::waitFor(m.seedCategorySearchTable(false));
      QVERIFY(out.text().contains(QStringLiteral("categories_search table already seeded")));
    }

    // A list that is not all integers fails the whole seeding; the index keeps its rows.
    QVERIFY(await(main.execute(QStringLiteral("INSERT INTO categories VALUES (3, 'qz', 'c', 'গ', '[1,\"x\"]', 'u3')"))).ok());
    // Clearing the flag lets the next call seed again, this time with true.
    QCoro::waitFor(prefs()->setBool(QStringLiteral("did_seed_categories_search_table"), false));
    StdoutCapture out;
    QCoro::waitFor(m.seedCategorySearchTable(true));
    QVERIFY(out.text().contains(QStringLiteral("Failed to seed data to categories_search table, Exception: ")));
    // The failed seeding keeps the two earlier rows and leaves the flag false.
    QCOMPARE(rowsOf(main, QStringLiteral("SELECT * FROM categories_search")).size(), 2);
    QVERIFY(!UserPref::shared().didSeedCategoriesSearchTable());
  }

  // Every list must be a JSON array of integers, else nothing is seeded and
  // the offending text is logged.
  void categorySearchIndexRefusesOtherLists_data() {
    QTest::addColumn<QString>("list");
    // Six lists to refuse: broken JSON, an object, a fraction, a text id, a nested list and a bare
    // number.
    QTest::newRow("not JSON") << QStringLiteral("[1,");
    QTest::newRow("an object") << QStringLiteral("{\"a\": 1}");
    QTest::newRow("a fraction") << QStringLiteral("[1.5]");
    QTest::newRow("a text id") << QStringLiteral("[\"1\"]");
    QTest::newRow("a nested list") << QStringLiteral("[[1]]");
    QTest::newRow("a number alone") << QStringLiteral("7");
  }
  void categorySearchIndexRefusesOtherLists() {
    QFETCH(QString, list);
    // One valid category row, so a refusal cannot come from it.
    Database main = useMain({QStringLiteral("CREATE VIRTUAL TABLE categories USING fts5(ID, site, slug, name, post_ids_json, uuid)"),
                             QStringLiteral("INSERT INTO categories VALUES (1, 'pelun', 'a', 'ক', '[3,5]', 'u1')")},
                            false);
    // The list is bound as a parameter, so its quotes and brackets need no escaping in the SQL.
    QVERIFY(await(main.execute(QStringLiteral("INSERT INTO categories VALUES (2, 'pelun', 'b', 'খ', ?, 'u2')"), {list})).ok());
    StdoutCapture out;
    QCoro::waitFor(MethodsDBUpgrades::shared().seedCategorySearchTable(true));
    // The refused text is logged as it was stored.
    QVERIFY2(out.text().contains(QStringLiteral("post_ids_json is not a JSON array of integers: ") + list),
             qPrintable(out.text()));
    // No categories_search table is created at all.
    QCOMPARE(rowsOf(main, QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'categories_search'")).size(), 0);
  }
};

// QTEST_GUILESS_MAIN creates the QCoreApplication that applicationDirPath and the event loop above
// rely on, without any GUI.
QTEST_GUILESS_MAIN(TestDbUpgrades)
#include "tst_db_upgrades.moc"
