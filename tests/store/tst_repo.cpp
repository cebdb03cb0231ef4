/*
 * Checks the database layer: the migration runner that applies numbered SQL files to the secondary
 * database, the hook that repairs older secondary databases, site and row-count queries on the
 * content database, and how failed opens are reported. Helpers open fresh SQLite files, run raw
 * queries to completion, and read the table list and the highest recorded migration version. Tests
 * that need their own migrations write N.sql files under a per-test folder and point Assets at it,
 * while init clears that root before each test so the others read the shipped files. Tests
 * touching the Repo, UserPref or FileUtil singletons reset them first, and activeSitesAndCounts
 * and initFromMainOpensBoth reset Repo again when done.
 */
#include "stdout_capture.h"
#include "test_await.h"
#include "test_env.h"

#include "store/file_util/file_util.h"
#include "store/helper/assets.h"
#include "store/helper/extensions.h"
#include "store/helper/logger.h"
#include "store/helper/migrator.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Creates any missing parent folders and replaces earlier content, so a test can overwrite a
// migration file in place.
void writeFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(bytes);
}

// Opens or creates a database file; a failure aborts the whole test run through qFatal, since the
// later checks need a handle.
Database openFresh(const QString &path) {
  DbOpenOptions options;
  options.createIfMissing = true;
  const DbOpenResult r = await(Database::open(path, options));
  if (!r.ok()) qFatal("open failed: %s", qPrintable(*r.error));
  return r.db;
}

// Runs a raw query to completion and returns its rows.
DbRows rows(const Database &db, const QString &sql, QVariantList args = {}) {
  return QCoro::waitFor(DatabaseMethods::tryRawQuery(db, sql, args));
}

// Names of all tables, read from sqlite_master in name order.
QStringList tables(const Database &db) {
  QStringList names;
  for (const DbRow &r : rows(db, u"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"_qs))
    names << r.value(u"name"_qs).toString();
  return names;
}

// Highest version in the migrations table, or -1 when the query returns no row at all.
qint64 recordedVersion(const Database &db) {
  const DbRows r = rows(db, u"SELECT MAX(version) AS v FROM migrations"_qs);
  return r.isEmpty() ? -1 : r.first().value(u"v"_qs).toLongLong();
}
} // namespace

class TestRepo : public QObject {
  Q_OBJECT

  QString m_fixtureRoot;
  // One counter numbers both database files and fixture folders, so no two in a run share a path.
  int m_dbCounter = 0;

  QString newDbPath() { return TestEnv::root() + u"/db-"_qs + QString::number(++m_dbCounter) + u".db"_qs; }

  // A migrations folder of the test's own.
  void useMigrations(const QMap<int, QByteArray> &files) {
    // Each file lands at assets/migrations/secondary/key.sql under a fresh root, e.g. key 2
    // becomes 2.sql; Assets reads from that root until init clears it.
    m_fixtureRoot = TestEnv::root() + u"/fixture-"_qs + QString::number(++m_dbCounter);
    for (auto it = files.begin(); it != files.end(); ++it)
      writeFile(m_fixtureRoot + u"/assets/migrations/secondary/"_qs + QString::number(it.key()) + u".sql"_qs,
                it.value());
    Assets::setRootForTest(m_fixtureRoot);
  }

private slots:
  // An empty root makes Assets read the shipped files again, so one test's fixture folder does not
  // carry into the next.
  void init() { Assets::setRootForTest(QString()); }

  // Text is split at semicolons; pieces that are only whitespace are dropped and the rest keep
  // their spacing, so "A;\n B ;" gives "A" and "\n B ".
  void splitStatements_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("trailing blank piece") << u"CREATE TABLE a (x);\n\n"_qs << QStringList{u"CREATE TABLE a (x)"_qs};
    QTest::newRow("kept untrimmed") << u"A;\n B ;"_qs << QStringList{u"A"_qs, u"\n B "_qs};
    QTest::newRow("only blanks") << u" ; \n;"_qs << QStringList();
  }
  void splitStatements() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(Migrator::splitStatements(text), expected);
  }

  // A new database starts at version 0 and gets both shipped files in one run; the migrations
  // table then holds a single row for that run with version 2, and a second run finds nothing new
  // and adds no row.
  void shippedMigrationsRunOnceAndGiveTheTables() {
    const QString path = newDbPath();
    Database db = openFresh(path);
    {
      StdoutCapture out;
      QCoro::waitFor(Migrator::Run(db));
      const QString text = out.text();
      QVERIFY(text.contains(u"Running migrations, \n      currentMaxVersion: 0, \n      directory: assets/migrations/secondary,\n      db: "_qs +
                            QFileInfo(path).fileName() + u"\n      new migration files: 2\n      "_qs));
      QVERIFY(text.contains(u"Running migration: assets/migrations/secondary/1.sql"_qs));
      QVERIFY(text.contains(u"Updated migration table, new max version: 2, db: "_qs + QFileInfo(path).fileName() +
                            u", directory: assets/migrations/secondary"_qs));
    }
    QCOMPARE(rows(db, u"SELECT COUNT(*) AS n FROM migrations"_qs).first().value(u"n"_qs).toLongLong(), 1);
    QCOMPARE(recordedVersion(db), 2);
    // Every table the shipped migrations must create, the migrations table included.
    for (const char *t : {"post_activities", "media_activities", "custom_playlists", "custom_playlist_items",
                          "folders_v2", "items_v2", "migrations"})
      QVERIFY2(tables(db).contains(QString::fromLatin1(t)), t);
    // The columns the queries use, with the keyword column quoted.
    QVERIFY(QCoro::waitFor(Repo::hasColumn(db, u"media_activities"_qs, u"current_time"_qs)));
    QVERIFY(QCoro::waitFor(Repo::hasColumn(db, u"media_activities"_qs, u"custom_playlist_item_uuid"_qs)));
    QVERIFY(QCoro::waitFor(Repo::hasColumn(db, u"custom_playlist_items"_qs, u"is_deleted_from_upstream"_qs)));
    QVERIFY(!QCoro::waitFor(Repo::hasColumn(db, u"media_activities"_qs, u"nope"_qs)));

    StdoutCapture again;
    QCoro::waitFor(Migrator::Run(db));
    QVERIFY(again.text().contains(u"No new migration files found for assets/migrations/secondary"_qs));
    QCOMPARE(rows(db, u"SELECT COUNT(*) AS n FROM migrations"_qs).first().value(u"n"_qs).toLongLong(), 1);
  }

  // Files 1 and 3 with no 2: file 1 applies, the gap is reported as a SoftError, file 3 never
  // runs, and the recorded version stays 1.
  void gapStopsTheRun() {
    useMigrations({{1, "CREATE TABLE one (x INTEGER);"}, {3, "CREATE TABLE three (x INTEGER);"}});
    Database db = openFresh(newDbPath());
    StdoutCapture out;
    QCoro::waitFor(Migrator::Run(db));
    QVERIFY(out.text().contains(u"SoftError: "_qs));
    QVERIFY(tables(db).contains(u"one"_qs));
    QVERIFY(!tables(db).contains(u"three"_qs));
    QCOMPARE(recordedVersion(db), 1);
  }

  // File 2 fails on its second statement and its first statement's table is absent afterwards, so
  // a file's statements take effect together or not at all, and file 3 after it does not run.
  void failingFileLeavesNothingAndRunsAgain() {
    useMigrations({{1, "CREATE TABLE one (x INTEGER);"},
                   {2, "CREATE TABLE two (x INTEGER);\nINSERT INTO missing_table VALUES (1);"},
                   {3, "CREATE TABLE three (x INTEGER);"}});
    const QString path = newDbPath();
    Database db = openFresh(path);
    {
      StdoutCapture out;
      QCoro::waitFor(Migrator::Run(db));
      QVERIFY(out.text().contains(u"Error executing migration: `"_qs));
    }
    // Nothing of the failed file stays, and nothing after it ran.
    QVERIFY(tables(db).contains(u"one"_qs));
    QVERIFY(!tables(db).contains(u"two"_qs));
    QVERIFY(!tables(db).contains(u"three"_qs));
    QCOMPARE(recordedVersion(db), 1);

    // Mended: the failed file runs again, whole, and the rest follows.
    writeFile(m_fixtureRoot + u"/assets/migrations/secondary/2.sql"_qs,
              "CREATE TABLE two (x INTEGER);\nCREATE TABLE two_b (x INTEGER);");
    // The run resumes after the last recorded version 1, so the rewritten file 2 and then file 3
    // apply and the version becomes 3.
    QCoro::waitFor(Migrator::Run(db));
    QVERIFY(tables(db).contains(u"two"_qs));
    QVERIFY(tables(db).contains(u"two_b"_qs));
    QVERIFY(tables(db).contains(u"three"_qs));
    QCOMPARE(recordedVersion(db), 3);
  }

  void secondaryHookAddsHistoryFolderAndRepairsColumn() {
    // An older database: media_activities without the playlist column.
    const QString path = newDbPath();
    {
      // The old file is created and closed before Repo opens it, so the hook meets a table made
      // outside the migrations.
      Database old = openFresh(path);
      QVERIFY(await(old.execute(
          u"CREATE TABLE media_activities (id INTEGER PRIMARY KEY, album_id INTEGER, content_id INTEGER)"_qs)).ok());
      await(old.close());
    }
    // A one-file migration set that only creates folders_v2, so the last-read folder row must come
    // from the hook rather than from SQL.
    useMigrations({{1, "CREATE TABLE folders_v2 (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, color_hex TEXT, "
                       "created_at INTEGER, folder_type TEXT);"}});
    StdoutCapture out;
    // Opening with the secondary key runs the fixture migration and the secondary hook, which adds
    // the missing column and inserts the last-read folder.
    const DBOrErr opened = QCoro::waitFor(Repo::shared().getDBFromPath(path, DatabaseKey::secondary, false));
    QVERIFY(opened.db && !opened.err);
    QVERIFY(out.text().contains(u"creating column custom_playlist_item_uuid in table media_activities"_qs));
    QVERIFY(QCoro::waitFor(Repo::hasColumn(*opened.db, u"media_activities"_qs, u"custom_playlist_item_uuid"_qs)));
    const DbRows folders = rows(*opened.db, u"SELECT * FROM folders_v2"_qs);
    QCOMPARE(folders.size(), 1);
    QCOMPARE(folders.first().value(u"name"_qs).toString(), u"সর্বশেষ পঠিত"_qs);
    QCOMPARE(folders.first().value(u"color_hex"_qs).toString(), u"#ff33af7f"_qs);
    QCOMPARE(folders.first().value(u"folder_type"_qs).toString(), u"last_read"_qs);
    // created_at is stored as an integer, not as text.
    QCOMPARE(folders.first().value(u"created_at"_qs).typeId(), QMetaType::LongLong);

    // Run the hook again: no second folder, column reported as present.
    StdoutCapture again;
    QCoro::waitFor(Repo::insertLastReadFolder(*opened.db));
    QCoro::waitFor(Repo::createColumnIfNotExists(*opened.db));
    QCOMPARE(rows(*opened.db, u"SELECT * FROM folders_v2"_qs).size(), 1);
    QVERIFY(again.text().contains(u"column custom_playlist_item_uuid already exists in table media_activities"_qs));
  }

  // Repo's main connection is replaced by a bare full-text posts table, so the site queries run
  // against known rows.
  void activeSitesAndCounts() {
    Repo::resetForTest();
    Database content = openFresh(newDbPath());
    QVERIFY(await(content.execute(u"CREATE VIRTUAL TABLE posts USING fts5(ID, site, post_title)"_qs)).ok());
    Repo::shared().dbMain = content;
    // An empty content database still has the main site.
    QVERIFY(QCoro::waitFor(Repo::shared().hasSite(u"velisto"_qs)));
    QCOMPARE(QCoro::waitFor(Repo::shared().activeSites()), QStringList{u"velisto"_qs});

    for (const auto &[id, site] : std::initializer_list<std::pair<int, const char *>>{
             {1, "qz"}, {2, "pelun"}, {3, "qz"}, {4, "qz"}}) {
      const QVariantList args{id, QString::fromLatin1(site), u"শিরোনাম"_qs};
      QVERIFY(await(content.execute(u"INSERT INTO posts (ID, site, post_title) VALUES (?, ?, ?)"_qs, args)).ok());
    }
    // The main site comes first and every other site appears once, though qz has three posts.
    QCOMPARE(QCoro::waitFor(Repo::shared().activeSites()), (QStringList{u"velisto"_qs, u"pelun"_qs, u"qz"_qs}));
    QVERIFY(!QCoro::waitFor(Repo::shared().hasSite(u"tolk"_qs)));
    // The limit applies to the result row: the count is the full count.
    QCOMPARE(QCoro::waitFor(Repo::getRowCountWithDB(content, u"posts"_qs, u"site = ?"_qs, 1, {u"qz"_qs})), 3);
    QCOMPARE(QCoro::waitFor(Repo::getRowCountWithDB(content, u"posts"_qs, QString())), 4);
    // A missing table counts 0 (and is only logged).
    QCOMPARE(QCoro::waitFor(Repo::getRowCountWithDB(content, u"nope"_qs, QString())), 0);
    // Drops the injected connection so later tests start with no main database.
    Repo::resetForTest();
  }

  // Prepares preferences and file paths as start-up does, then blocks the main database path with
  // a folder, so the connection fails and its user-facing error text can be checked.
  void mainConnectionFailureText() {
    Repo::resetForTest();
    UserPref::resetForTest();
    QCoro::waitFor(UserPref::shared().initFromMain());
    FileUtil::resetForTest();
    QVERIFY(!QCoro::waitFor(FileUtil::shared().initFromMain()));
    // A directory where the content database should be cannot be opened.
    QDir().mkpath(FileUtil::shared().mainDBPath());
    const auto error = QCoro::waitFor(Repo::shared().setMainDBConnection());
    QVERIFY(error.has_value());
    QVERIFY2(error->startsWith(u"failed to load default site db\n\nPlease make sure you have installed libsqlite3-dev"
                               u"\n\nsudo apt install libsqlite3-dev\n\nThen restart the app\n\nException: "_qs),
             qPrintable(*error));
    // A failed connection leaves no main handle behind.
    QVERIFY(!Repo::shared().dbMain);
    // The folder is removed so later tests, such as initFromMainOpensBoth, can create a real
    // database at the same path.
    QDir(FileUtil::shared().mainDBPath()).removeRecursively();
  }

  // Every key and mode reports a failed open in the log and gives no handle.
  void openFailureIsLogged_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("main read-write") << int(DatabaseKey::main) << false;
    QTest::newRow("downloaded read-only") << int(DatabaseKey::downloaded) << true;
    QTest::newRow("secondary read-write") << int(DatabaseKey::secondary) << false;
  }
  void openFailureIsLogged() {
    QFETCH(int, key);
    QFETCH(bool, readOnly);
    QTemporaryDir dir;
    // A directory stands where the database file should be.
    const QString path = dir.filePath(u"not_a_db"_qs);
    QVERIFY(QDir().mkpath(path));
    StdoutCapture out;
    const DBOrErr opened = QCoro::waitFor(Repo::shared().getDBFromPath(path, DatabaseKey(key), readOnly));
    const QString log = out.text();
    QVERIFY(opened.err.has_value());
    QVERIFY(!opened.db);
    // The logged line carries the same message that is returned in err.
    QVERIFY2(log.contains(u"Error opening database: "_qs + *opened.err), qPrintable(log));
  }

  // Runs the full start-up open after creating a content database with a posts table at the main
  // path; the progress callback only records the values it gets.
  void initFromMainOpensBoth() {
    Repo::resetForTest();
    UserPref::resetForTest();
    QCoro::waitFor(UserPref::shared().initFromMain());
    FileUtil::resetForTest();
    QVERIFY(!QCoro::waitFor(FileUtil::shared().initFromMain()));
    {
      Database content = openFresh(FileUtil::shared().mainDBPath());
      QVERIFY(await(content.execute(u"CREATE VIRTUAL TABLE posts USING fts5(ID, site)"_qs)).ok());
      await(content.close());
    }
    QList<int> seen;
    const auto error = QCoro::waitFor(Repo::shared().initFromMain([&](int p) { seen << p; }));
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QVERIFY(Repo::shared().dbMain && Repo::shared().dbMain->isOpen());
    QVERIFY(Repo::shared().dbSecondary && Repo::shared().dbSecondary->isOpen());
    // The secondary database gets the shipped migrations, which end at version 2 as in
    // shippedMigrationsRunOnceAndGiveTheTables.
    QCOMPARE(recordedVersion(*Repo::shared().dbSecondary), 2);
    Repo::resetForTest();
  }

  // Each key prints as "DatabaseKey." followed by its enumerator name.
  void keyTexts() {
    QCOMPARE(toString(DatabaseKey::main), u"DatabaseKey.main"_qs);
    QCOMPARE(toString(DatabaseKey::secondary), u"DatabaseKey.secondary"_qs);
    QCOMPARE(toString(DatabaseKey::downloaded), u"DatabaseKey.downloaded"_qs);
  }
};

// Creates a QCoreApplication without GUI and runs every slot of TestRepo.
QTEST_GUILESS_MAIN(TestRepo)
#include "tst_repo.moc"
