// Storage under faults: a process killed in the middle of a sync batch, a
// merge of a downloaded database or a bookmark import, a file-size limit
// that fills the "disk", and a content database that cannot be written.
// Afterwards each database passes integrity_check, holds the old state or
// the new one (never half of it), and opens again as the next start would.
//
// The faulty runs are this program started again as a child (VELISTO_FAULT_OP)
// and killed, or limited, by the parent.

#include "test_await.h"
#include "test_content_db.h"
#include "test_env.h"

#include "reading/bookmark/bookmark_provider.h"
#include "reading/bookmark/page_create_folder_state.h"
#include "reading/bookmark/page_folder_single_state.h"
#include "reading/bookmark/page_folders_state.h"
#include "reading/bookmark_user_db.h"
#include "shell/app_router.h"
#include "stdout_capture.h"
#include "store/helper/global.h"
#include "store/file_util/file_util.h"
#include "store/helper/methods_db_upgrades.h"
#include "store/helper/net.h"
#include "store/helper/user_pref.h"
#include "store/model/v2_all_resp.h"
#include "store/repo/repo.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

constexpr int kFeedPosts = 4000;    // one batch large enough to be cut in the middle
constexpr int kImportFolders = 30;
constexpr qint64 kFirstFaultId = 800000;
const QString kMarker = QStringLiteral("fault-run");

QString contentPath(const QString &dir) { return dir + QStringLiteral("/content.db"); }
QString userPath(const QString &dir) { return dir + QStringLiteral("/user.db"); }
QString downloadedPath(const QString &dir) { return dir + QStringLiteral("/downloaded.db"); }

void say(const char *line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// ---------------------------------------------------------------- the child's side

std::optional<QString> openDatabases(const QString &dir, bool contentReadOnly) {
  const DBOrErr main = QCoro::waitFor(Repo::shared().getDBFromPath(contentPath(dir), DatabaseKey::main, contentReadOnly));
  if (!main.db) return main.err.value_or(QStringLiteral("content database did not open"));
  Repo::shared().dbMain = main.db;
  const DBOrErr user = QCoro::waitFor(Repo::shared().getDBFromPath(userPath(dir), DatabaseKey::secondary, false));
  if (!user.db) return user.err.value_or(QStringLiteral("user-data database did not open"));
  Repo::shared().dbSecondary = user.db;
  return std::nullopt;
}

V2AllResp faultFeed() {
  V2AllResp answer;
  const QDateTime when = QDateTime::fromString(QStringLiteral("2026-11-01T10:00:00Z"), Qt::ISODate);
  const QString body = QStringLiteral("<p>") + QString(2000, QChar(0x0995)) + QStringLiteral("</p>");
  QList<Post_V2AllResp> posts;
  for (int i = 0; i < kFeedPosts; ++i) {
    Post_V2AllResp post;
    post.id = kFirstFaultId + i;
    post.uuid = QStringLiteral("fault-%1").arg(i);
    post.postDate = post.postModified = when;
    post.postTitle = kMarker;
    post.postType = QStringLiteral("post");
    post.postAuthor = 1;
    post.postContent = body;
    post.postName = QStringLiteral("fault-%1").arg(i);
    posts.append(post);
  }
  answer.posts.insert(QStringLiteral("qz"), posts);
  return answer;
}

// 30 folders, each holding every main-site post of the sample database.
QString importText() {
  const DbResult<DbRows> posts =
      await(Repo::shared().dbMain->rawQuery(QStringLiteral("SELECT ID FROM posts WHERE site = 'velisto' ORDER BY ID")));
  nlohmann::ordered_json folders = nlohmann::ordered_json::array();
  for (int f = 0; f < kImportFolders; ++f) {
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const DbRow &post : posts.value)
      items.push_back({{"site", "velisto"}, {"post_id", post.first().toLongLong()}});
    folders.push_back({{"name", (kMarker + QString::number(f)).toStdString()}, {"color_hex", "ff2196f3"}, {"items", items}});
  }
  return QString::fromStdString(folders.dump());
}

// Runs one operation; prints "ready" just before it starts writing and
// "ok" or "failed" at its end.
int runChild(const QString &op, const QString &dir) {
  if (const char *limit = std::getenv("VELISTO_FAULT_FSIZE")) {
    std::signal(SIGXFSZ, SIG_IGN); // writes past the limit fail with EFBIG instead of killing us
    const rlim_t bytes = std::strtoull(limit, nullptr, 10);
    const rlimit lim{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  QCoro::waitFor(UserPref::shared().initFromMain());
  if (QCoro::waitFor(FileUtil::shared().initFromMain())) return 3;
  if (const auto error = openDatabases(dir, op == u"sync-readonly")) {
    std::fprintf(stderr, "%s\n", qPrintable(*error));
    return 3;
  }
  bool ok = false;
  if (op == u"sync" || op == u"sync-readonly") {
    const V2AllResp feed = faultFeed();
    say("ready");
    const Result<QDateTime> r = QCoro::waitFor(Net::shared()._syncUpdatesToMainDB(feed, false, {QStringLiteral("qz")}));
    ok = !r.isError();
  } else if (op == u"merge") {
    say("ready");
    ok = !QCoro::waitFor(MethodsDBUpgrades::shared().copyDownloadedDBToMainDB(downloadedPath(dir))).has_value();
  } else if (op == u"import") {
    const QString text = importText();
    say("ready");
    ok = QCoro::waitFor(BookmarkProvider::shared().importFolders(text));
  }
  say(ok ? "ok" : "failed");
  return 0;
}

// ---------------------------------------------------------------- the parent's side

struct Child {
  QString outcome; // "ok", "failed", "killed" or "crashed"
};

Child runFaulty(const QString &op, const QString &dir, int killAfterMs, const QByteArray &fileSizeLimit = {}) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VELISTO_FAULT_OP"), op);
  env.insert(QStringLiteral("VELISTO_FAULT_DIR"), dir);
  if (!fileSizeLimit.isEmpty()) env.insert(QStringLiteral("VELISTO_FAULT_FSIZE"), QString::fromLatin1(fileSizeLimit));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), {});
  if (!child.waitForStarted(10000)) return {QStringLiteral("crashed")};
  QByteArray out;
  QElapsedTimer clock;
  clock.start();
  while (!out.contains("ready\n") && child.state() == QProcess::Running && clock.elapsed() < 60000) {
    child.waitForReadyRead(100);
    out += child.readAllStandardOutput();
  }
  if (killAfterMs >= 0 && child.state() == QProcess::Running) {
    QThread::msleep(ulong(killAfterMs));
    child.kill(); // SIGKILL: no handler, no clean-up, as a power cut would leave it
    child.waitForFinished(10000);
    out += child.readAllStandardOutput();
    if (!out.contains("ok\n") && !out.contains("failed\n")) return {QStringLiteral("killed")};
  }
  child.waitForFinished(120000);
  out += child.readAllStandardOutput();
  if (out.contains("ok\n")) return {QStringLiteral("ok")};
  if (out.contains("failed\n")) return {QStringLiteral("failed")};
  return {QStringLiteral("crashed")};
}

Database openFile(const QString &path, DatabaseKey key) {
  const DBOrErr opened = QCoro::waitFor(Repo::shared().getDBFromPath(path, key, false));
  if (!opened.db) qFatal("%s did not open again: %s", qPrintable(path), qPrintable(opened.err.value_or(QString())));
  return *opened.db;
}

QVariant scalar(Database db, const QString &sql) {
  const DbResult<DbRows> r = await(db.rawQuery(sql));
  if (!r.ok() || r.value.isEmpty()) qFatal("query failed: %s", qPrintable(sql));
  return r.value.first().first();
}

void copyFile(const QString &from, const QString &to) {
  QFile::remove(to);
  if (!QFile::copy(from, to)) qFatal("copy %s failed", qPrintable(from));
  QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

class TestStorageFaults : public QObject {
  Q_OBJECT

  QTemporaryDir m_root;
  int m_run = 0;

  // A fresh pair of databases: the sample content and a migrated user store.
  QString freshDir() {
    const QString dir = m_root.filePath(QString::number(++m_run));
    QDir().mkpath(dir);
    copyFile(generatedContentDbPath(), contentPath(dir));
    Database user = openFile(userPath(dir), DatabaseKey::secondary);
    await(user.close());
    return dir;
  }

  // After the fault: intact files that open again, with all or nothing of the change.
  void checkAllOrNothing(const QString &dir, const QString &table, const QString &where, qint64 whole,
                         const QString &outcome) {
    const bool content = table == u"posts";
    Database db = openFile(content ? contentPath(dir) : userPath(dir),
                           content ? DatabaseKey::main : DatabaseKey::secondary);
    QCOMPARE(scalar(db, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    const qint64 count = scalar(db, QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") + where).toLongLong();
    QVERIFY2(count == 0 || count == whole,
             qPrintable(QStringLiteral("%1 of %2 rows after the run (%3)").arg(count).arg(whole).arg(outcome)));
    if (outcome == u"ok") QCOMPARE(count, whole);
    if (outcome == u"failed") QCOMPARE(count, 0);
    await(db.close());
    // The other database, too, is intact and opens as the next start would.
    Database other = openFile(content ? userPath(dir) : contentPath(dir),
                              content ? DatabaseKey::secondary : DatabaseKey::main);
    QCOMPARE(scalar(other, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    await(other.close());
  }

private slots:
  void initTestCase() {
    QVERIFY(m_root.isValid());
    QVERIFY2(QFile::exists(generatedContentDbPath()), "build the content_db target first");
  }

  void killedMidway_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("killAfterMs");
    // -1: not killed, the run finishes (the new state); the others cut it at
    // different points of its write.
    for (const char *op : {"sync", "merge", "import"})
      for (int ms : {-1, 0, 15, 60, 250})
        QTest::newRow(qPrintable(QStringLiteral("%1 killed after %2 ms").arg(QLatin1String(op)).arg(ms)))
            << QString::fromLatin1(op) << ms;
  }
  void killedMidway() {
    QFETCH(QString, op);
    QFETCH(int, killAfterMs);
    const QString dir = freshDir();
    if (op == u"merge") prepareDownloaded(dir);
    const Child child = runFaulty(op, dir, killAfterMs);
    qInfo("%s: %s", qPrintable(op), qPrintable(child.outcome));
    QVERIFY2(child.outcome != u"crashed", qPrintable(op));
    if (killAfterMs < 0) QCOMPARE(child.outcome, QStringLiteral("ok"));
    checkOutcome(op, dir, child.outcome);
  }

  // The file-size limit stops every write that grows a file past it: the
  // run reports a failure and the databases keep their old state.
  void diskFull_data() {
    QTest::addColumn<QString>("op");
    QTest::newRow("sync") << QStringLiteral("sync");
    QTest::newRow("merge") << QStringLiteral("merge");
    QTest::newRow("import") << QStringLiteral("import");
  }
  void diskFull() {
    QFETCH(QString, op);
    const QString dir = freshDir();
    if (op == u"merge") prepareDownloaded(dir);
    // Every file may hold 64 KiB (the WAL index needs 32): far less than any of the changes.
    const Child child = runFaulty(op, dir, -1, QByteArray::number(64 * 1024));
    QCOMPARE(child.outcome, QStringLiteral("failed"));
    checkOutcome(op, dir, child.outcome);
  }

  // A content database that cannot be written: the sync fails, nothing changes.
  void readOnlyContentDatabase() {
    const QString dir = freshDir();
    const Child child = runFaulty(QStringLiteral("sync-readonly"), dir, -1);
    QCOMPARE(child.outcome, QStringLiteral("failed"));
    checkOutcome(QStringLiteral("sync"), dir, child.outcome);
  }

private:
  // A downloaded database in which every post has a new title: the merge
  // rewrites every post.
  void prepareDownloaded(const QString &dir) {
    copyFile(generatedContentDbPath(), downloadedPath(dir));
    Database db = openFile(downloadedPath(dir), DatabaseKey::main);
    QVERIFY(await(db.execute(QStringLiteral("UPDATE posts SET post_title = ?, post_modified = '2026-11-01T10:00:00.000Z'"),
                             {kMarker}))
                .ok());
    await(db.close());
  }

  void checkOutcome(const QString &op, const QString &dir, const QString &outcome) {
    if (op == u"sync") {
      checkAllOrNothing(dir, QStringLiteral("posts"), QStringLiteral("post_title = '") + kMarker + QLatin1Char('\''),
                        kFeedPosts, outcome);
    } else if (op == u"merge") {
      Database source = openFile(downloadedPath(dir), DatabaseKey::main);
      const qint64 whole = scalar(source, QStringLiteral("SELECT COUNT(*) FROM posts")).toLongLong();
      await(source.close());
      QVERIFY(whole > 0);
      checkAllOrNothing(dir, QStringLiteral("posts"), QStringLiteral("post_title = '") + kMarker + QLatin1Char('\''),
                        whole, outcome);
    } else {
      checkAllOrNothing(dir, QStringLiteral("folders_v2"), QStringLiteral("name LIKE '") + kMarker + QStringLiteral("%'"),
                        kImportFolders, outcome);
    }
  }
};

// A store that refuses one kind of write, or one read, while the rest works:
// every screen that asked for it says so and shows what is really stored.
class TestStoreRefusals : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  int m_userDbCounter = 0;

  static QStringList toastsDuring(const std::function<void()> &action) {
    QSignalSpy spy(&ToastService::shared(), &ToastService::toastRequested);
    action();
    QStringList out;
    for (const QList<QVariant> &args : spy) out << args.first().toString();
    return out;
  }

  // The store refuses every `event` (INSERT, UPDATE, DELETE) on the table.
  static void refuse(const QString &event, const QString &table) {
    BookmarkUserDb::exec(BookmarkUserDb::userDb(),
                         QStringLiteral("CREATE TRIGGER refuse_%1_%2 BEFORE %1 ON %2 BEGIN "
                                        "SELECT RAISE(ABORT, 'the disk is gone'); END")
                             .arg(event, table));
  }

  static Folder storedFolder(qint64 id) {
    return QCoro::waitFor(BookmarkProvider::shared().getAllFolders(false, QList<qint64>{id})).value.first();
  }

private slots:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    const auto error = useSampleDatabases(m_dir, true);
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
  }

  void init() {
    BOOKMARK_FRESH_USER_DB(m_dir, m_userDbCounter);
    AppRouter::resetForTest();
  }

  // The row of a post the store did not let go comes back where it was.
  void refusedItemRemoval() {
    using namespace BookmarkUserDb;
    const qint64 f = newFolder(QStringLiteral("F"));
    QVERIFY(QCoro::waitFor(BookmarkProvider::shared().insertPostInFolder(f, contentPost(1001))).ok());
    QVERIFY(QCoro::waitFor(BookmarkProvider::shared().insertPostInFolder(f, contentPost(1002))).ok());
    PageFolderSingleState page;
    page.start(storedFolder(f));
    QTRY_VERIFY(page.loaded());
    const QString first = page.items()->items().at(0).postTitle;
    const QString second = page.items()->items().at(1).postTitle;
    refuse(QStringLiteral("DELETE"), QStringLiteral("items_v2"));

    const QStringList toasts = toastsDuring([&] { QCoro::waitFor(page.removeItem(1)); });
    QCOMPARE(toasts, QStringList{PageFolderSingleState::removeFailedMessage(second, QStringLiteral("F"))});
    QCOMPARE(page.items()->rowCount(), 2);
    QCOMPARE(page.items()->items().at(0).postTitle, first);
    QCOMPARE(page.items()->items().at(1).postTitle, second);
    QVERIFY(!page.showEmpty());
  }

  // A folder whose items cannot be read is not shown as an empty folder.
  void unreadableFolderPage() {
    using namespace BookmarkUserDb;
    const qint64 f = newFolder(QStringLiteral("F"));
    const Folder folder = storedFolder(f);
    exec(userDb(), QStringLiteral("ALTER TABLE items_v2 RENAME TO items_elsewhere"));
    PageFolderSingleState page;
    page.start(folder);
    QTRY_VERIFY(page.loaded());
    QVERIFY(!page.showEmpty());
    QCOMPARE(page.loadError(), PageFolderSingleState::kLoadFailed);
  }

  // The editor stays open, with the user's input, when its write is refused;
  // it closes once the store takes the write.
  void refusedEditorWrite_data() {
    QTest::addColumn<bool>("editing");
    QTest::newRow("create") << false;
    QTest::newRow("update") << true;
  }
  void refusedEditorWrite() {
    QFETCH(bool, editing);
    using namespace BookmarkUserDb;
    PageCreateFolderState editor;
    const QString event = editing ? QStringLiteral("UPDATE") : QStringLiteral("INSERT");
    if (editing) editor.setFolder(QVariant::fromValue(storedFolder(newFolder(QStringLiteral("Old")))));
    editor.setName(QStringLiteral("New name"));
    refuse(event, QStringLiteral("folders_v2"));
    QSignalSpy finished(&editor, &PageCreateFolderState::finished);

    const QStringList toasts = toastsDuring([&] { QCoro::waitFor(editor.submit()); });
    QCOMPARE(toasts, QStringList{PageCreateFolderState::kSaveFailed});
    QCOMPARE(finished.count(), 0);
    QVERIFY(!editor.busy());
    QCOMPARE(editor.name(), QStringLiteral("New name"));
    QVERIFY(rows(QStringLiteral("SELECT id FROM folders_v2 WHERE name = 'New name'")).isEmpty());

    exec(userDb(), QStringLiteral("DROP TRIGGER refuse_%1_folders_v2").arg(event));
    QCoro::waitFor(editor.submit());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(rows(QStringLiteral("SELECT id FROM folders_v2 WHERE name = 'New name'")).size(), 1);
  }

  // Folders that cannot be read are not "no folders to export".
  void unreadableExport() {
    using namespace BookmarkUserDb;
    newFolder(QStringLiteral("A"));
    QCoro::waitFor(BookmarkProvider::shared().load());
    PageFoldersState page;
    QCoro::waitFor(page.enterExportMode());
    page.tapFolder(0);
    QCOMPARE(page.selectedIds().size(), 1);
    exec(userDb(), QStringLiteral("ALTER TABLE items_v2 RENAME TO items_elsewhere"));
    QSignalSpy exports(&page, &PageFoldersState::exportRequested);

    const QStringList toasts = toastsDuring([&] { QCoro::waitFor(page.startExport()); });
    QCOMPARE(toasts, QStringList{PageFoldersState::kExportReadFailed});
    QCOMPARE(exports.count(), 0);
    QVERIFY(page.exportMode());
  }

  // Export mode is not entered on a list that could not be read: it says so.
  void unreadableFoldersOnEnteringExport() {
    using namespace BookmarkUserDb;
    newFolder(QStringLiteral("A"));
    QCoro::waitFor(BookmarkProvider::shared().load());
    PageFoldersState page;
    exec(userDb(), QStringLiteral("ALTER TABLE folders_v2 RENAME TO folders_elsewhere"));
    const QStringList toasts = toastsDuring([&] { QCoro::waitFor(page.enterExportMode()); });
    QCOMPARE(toasts, QStringList{PageFoldersState::kExportReadFailed});
    QVERIFY(!page.exportMode());
    QVERIFY(!page.busy());
    exec(userDb(), QStringLiteral("ALTER TABLE folders_elsewhere RENAME TO folders_v2"));
    QCoro::waitFor(page.enterExportMode());
    QVERIFY(page.exportMode());
  }

  void refusedFolderDelete() {
    using namespace BookmarkUserDb;
    const qint64 a = newFolder(QStringLiteral("A"));
    QCoro::waitFor(BookmarkProvider::shared().load());
    PageFoldersState page;
    page.menuSelected(1, QStringLiteral("delete")); // the history folder is first
    QVERIFY(page.confirmOpen());
    refuse(QStringLiteral("DELETE"), QStringLiteral("folders_v2"));

    const QStringList toasts = toastsDuring([&] { QCoro::waitFor(page.confirmDelete()); });
    QCOMPARE(toasts, QStringList{PageFoldersState::kDeleteFailed});
    QCOMPARE(rows(QStringLiteral("SELECT id FROM folders_v2 WHERE id = ?"), {a}).size(), 1);
    QVERIFY(BookmarkProvider::shared().hasActualFolder());
  }

  // The demo folders come only when the store says the user has none: a
  // check that fails adds nothing to the user's own folders, even though
  // the inserts would go through.
  void failedDemoCheck() {
    using namespace BookmarkUserDb;
    newFolder(QStringLiteral("Mine"));
    // `folders_v2` becomes a view whose folder_type cannot be read (so the
    // check fails), while inserts still reach the table behind it.
    exec(userDb(), QStringLiteral("ALTER TABLE folders_v2 RENAME TO folders_behind"));
    exec(userDb(), QStringLiteral("CREATE VIEW folders_v2 AS SELECT id, name, color_hex, created_at, "
                                  "json_extract(name, '$') AS folder_type FROM folders_behind"));
    exec(userDb(), QStringLiteral("CREATE TRIGGER folders_v2_insert INSTEAD OF INSERT ON folders_v2 BEGIN "
                                  "INSERT INTO folders_behind (name, color_hex, created_at, folder_type) "
                                  "VALUES (NEW.name, NEW.color_hex, NEW.created_at, NEW.folder_type); END"));
    const QStringList toasts = toastsDuring([] {
      StdoutCapture quiet;
      QCoro::waitFor(BookmarkProvider::shared().loadOnce(QStringLiteral("en")));
    });
    exec(userDb(), QStringLiteral("DROP VIEW folders_v2"));
    exec(userDb(), QStringLiteral("ALTER TABLE folders_behind RENAME TO folders_v2"));
    const DbRows mine = rows(QStringLiteral("SELECT name FROM folders_v2 WHERE folder_type = 'multiple'"));
    QCOMPARE(mine.size(), 1);
    QCOMPARE(mine.first().value(QStringLiteral("name")).toString(), QStringLiteral("Mine"));
    QVERIFY(toasts.filter(QStringLiteral("Error inserting demo folder")).isEmpty());

    // With the store answering again, a user with folders still gets no demo.
    BookmarkProvider::resetForTest();
    QCoro::waitFor(BookmarkProvider::shared().loadOnce(QStringLiteral("en")));
    QCOMPARE(rows(QStringLiteral("SELECT id FROM folders_v2 WHERE folder_type = 'multiple'")).size(), 1);
  }
};

int main(int argc, char **argv) {
  const QString op = qEnvironmentVariable("VELISTO_FAULT_OP");
  if (!op.isEmpty()) {
    QCoreApplication app(argc, argv);
    return runChild(op, qEnvironmentVariable("VELISTO_FAULT_DIR"));
  }
  QGuiApplication app(argc, argv);
  TestStorageFaults test;
  int failed = QTest::qExec(&test, argc, argv);
  TestStoreRefusals refusals;
  failed += QTest::qExec(&refusals, argc, argv);
  return failed;
}

#include "tst_storage_faults.moc"
