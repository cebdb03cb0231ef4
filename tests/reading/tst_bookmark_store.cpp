/*
 * Tests the bookmark store against sample content databases and a fresh user database for each
 * test. Folder and item state is read back with plain SQL, so the checks cover what was actually
 * stored and not only what the provider returns. BookmarkProvider::shared() is a single object
 * whose cache, loaded-once flag and pending writes survive from one test to the next. Tests
 * therefore load it or wait for pending writes before they inspect anything. initTestCase runs
 * once and adds the extra posts that the demo folders refer to.
 */
#include "qml_warnings.h"
#include "stdout_capture.h"
#include "test_await.h"
#include "test_content_db.h"
#include "test_env.h"
#include "reading/bookmark_user_db.h"

#include "reading/bookmark/bookmark_provider.h"
#include "reading/bookmark/bookmark_sheets_state.h"
#include "store/helper/assets.h"
#include "store/helper/migrator.h"
#include "store/helper/global.h"
#include "store/helper/methods_db.h"
#include "store/repo/repo.h"

#include <QCoroTask>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>
#include <vector>
#include <QTemporaryDir>
#include <QTest>

// Static QML plugins have to be imported explicitly, or the module import in qmlBindings cannot
// resolve.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_ReadingPlugin)

namespace {
using namespace BookmarkUserDb;

// Returns the named column of every row as strings, in row order, so that a query result can be
// compared directly with a QStringList.
QStringList column(const DbRows &rs, const QString &name) {
  QStringList out;
  for (const DbRow &r : rs) out << r.value(name).toString();
  return out;
}

// A post as the reader hands it over; the history needs no content row.
Post makePost(qint64 id, const QString &site = QStringLiteral("velisto")) {
  // Fills only the ID, site and title. The title carries both, so makePost(7) on the default site
  // and makePost(7, u"pelun"_qs) get different titles, and qmlBindings can match a bound title
  // against makePost(7).postTitle.
  Post p;
  p.id = id;
  p.site = site;
  p.postTitle = QStringLiteral("title %1 %2").arg(site).arg(id);
  return p;
}

// Needs the history folder row that a fresh user database already holds, because first() on an
// empty result is not valid.
qint64 lastReadId() {
  return rows(QStringLiteral("SELECT id FROM folders_v2 WHERE folder_type = 'last_read'")).first().value(u"id"_qs).toLongLong();
}

// The history rows as "site:id", newest first.
QStringList historyRows() {
  QStringList out;
  // The ID is the tiebreaker: two reads stored with the same created_at still come out with the
  // later insert first.
  for (const DbRow &r : rows(QStringLiteral("SELECT site, post_id FROM items_v2 WHERE folder_id = ? "
                                            "ORDER BY created_at DESC, id DESC"),
                             {lastReadId()}))
    out << r.value(u"site"_qs).toString() + u":"_qs + r.value(u"post_id"_qs).toString();
  return out;
}

QStringList cachedHistory() {
  QStringList out;
  // Reads the provider's in-memory history rather than the table, so comparing it with historyRows
  // checks that the cache and the store agree. It is empty when no history folder is cached.
  const auto folder = BookmarkProvider::shared().getLastReadFolderFromCache();
  if (!folder) return out;
  for (const FolderItem &item : folder->items) out << item.site + u":"_qs + QString::number(item.postId);
  return out;
}

void read(const Post &post) {
  // The second wait lets any deferred write finish, so a query that follows sees the row.
  QCoro::waitFor(BookmarkProvider::shared().insertNewPostToLastRead(post));
  QCoro::waitFor(BookmarkProvider::shared().waitForPendingWrites());
}
} // namespace

// m_dir holds the sample databases and each test's user database for the whole run.
class TestBookmarkStore : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  // Passed with m_dir to BOOKMARK_FRESH_USER_DB on every init, so each test gets its own user
  // database.
  int m_userDbCounter = 0;

private slots:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    // The result holds an error message only on failure, and QVERIFY2 prints it.
    const auto error = useSampleDatabases(m_dir, false);
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    // Two of the demo folders' main-site posts, copied from a sample post.
    for (qint64 id : {182, 231, 4154}) {
      // Each copy takes every column of post 1001 and replaces only the ID, title and slug. For
      // example, ID 231 gets the title 'demo 231' and the name 'demo-231'. The ID is bound three
      // times because each ? takes its own value.
      exec(*Repo::shared().dbMain,
           QStringLiteral("INSERT INTO posts (ID, site, post_date, post_title, post_modified, post_type, post_author, "
                          "post_estimated, thumbnail_url, original_content_link, post_content, post_name, has_pdf, uuid) "
                          "SELECT ?, site, post_date, 'demo ' || ?, post_modified, post_type, post_author, "
                          "post_estimated, thumbnail_url, original_content_link, post_content, 'demo-' || ?, has_pdf, "
                          "uuid FROM posts WHERE site = 'velisto' AND ID = 1001"),
           {id, id, id});
    }
  }

  // Every test starts on a fresh, migrated user-data database.
  void init() {
    BOOKMARK_FRESH_USER_DB(m_dir, m_userDbCounter);
  }

  void uniqueNameOnInsert_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    // A name nobody has is stored unchanged.
    QTest::newRow("free") << QStringList() << u"Books"_qs << u"Books"_qs;
    QTest::newRow("taken") << QStringList{u"Books"_qs} << u"Books"_qs << u"Books (1)"_qs;
    // With both the plain name and its (1) copy taken, the counter goes on to (2).
    QTest::newRow("taken twice") << QStringList{u"Books"_qs, u"Books (1)"_qs} << u"Books"_qs << u"Books (2)"_qs;
    // A name that already ends in a number has that number raised, rather than gaining a second
    // suffix.
    QTest::newRow("number grows") << QStringList{u"Notes (2)"_qs} << u"Notes (2)"_qs << u"Notes (3)"_qs;
    // The spacing is kept as written: no blank is added before the parenthesis.
    QTest::newRow("no blank") << QStringList{u"X(3)"_qs} << u"X(3)"_qs << u"X(4)"_qs;
    // Every parenthesised number in the name is raised, not just the last one.
    QTest::newRow("every copy") << QStringList{u"A (1) B (1)"_qs} << u"A (1) B (1)"_qs << u"A (2) B (2)"_qs;
    // The fresh database's history folder already uses this name, as foldersListRenameAndDelete
    // checks, so a user folder given the same name gets a suffix.
    QTest::newRow("history folder's name") << QStringList() << u"সর্বশেষ পঠিত"_qs << u"সর্বশেষ পঠিত (1)"_qs;
    // The precomposed U+09DC and its decomposed spelling are different names.
    QTest::newRow("code points exact") << QStringList{u"\u09B6\u09C7\u0995\u09DC"_qs} << u"\u09B6\u09C7\u0995\u09A1\u09BC"_qs
                                       << u"\u09B6\u09C7\u0995\u09A1\u09BC"_qs;
    // Quotes, semicolons and comment dashes have to come back verbatim, with the suffix added as
    // for any other name.
    QTest::newRow("quote is data") << QStringList{u"it's \"x\"; --"_qs} << u"it's \"x\"; --"_qs
                                   << u"it's \"x\"; -- (1)"_qs;
  }
  void uniqueNameOnInsert() {
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(QString, stored);
    for (const QString &n : existing) newFolder(n);
    const qint64 id = newFolder(name);
    const DbRows r = rows(QStringLiteral("SELECT name, color_hex, folder_type FROM folders_v2 WHERE id = ?"), {id});
    QCOMPARE(r.first().value(u"name"_qs).toString(), stored);
    // A folder made from a name alone is expected to have this default colour and the 'multiple'
    // type, with the colour stored as #AARRGGBB text.
    QCOMPARE(r.first().value(u"color_hex"_qs).toString(), u"#ff3f51b5"_qs);
    QCOMPARE(r.first().value(u"folder_type"_qs).toString(), u"multiple"_qs);
  }

  void foldersListRenameAndDelete() {
    BookmarkProvider &p = BookmarkProvider::shared();
    const qint64 a = newFolder(u"A"_qs);
    // The colour's alpha is not opaque, so the check further down shows that alpha survives the
    // round trip.
    const qint64 b = newFolder(u"B 📚"_qs, QColor::fromRgba(0x80102030));

    // Newest first, the history folder ahead only when asked for.
    auto all = QCoro::waitFor(p.getAllFolders(false, std::nullopt, true));
    QVERIFY(all.ok());
    // Three folders: the history folder, then B, then A.
    QCOMPARE(all.value.size(), 3);
    QVERIFY(all.value[0].isLastRead());
    QCOMPARE(all.value[0].name, u"সর্বশেষ পঠিত"_qs);
    // B was created after A, so it comes first.
    QCOMPARE(all.value[1].id, std::optional<qint64>(b));
    QCOMPARE(all.value[1].name, u"B 📚"_qs);
    QCOMPARE(all.value[1].color.rgba(), 0x80102030u);
    QCOMPARE(all.value[2].id, std::optional<qint64>(a));
    // Passing an ID list limits the result to those folders. The history folder is left out here
    // because the third argument is not set.
    const auto some = QCoro::waitFor(p.getAllFolders(false, QList<qint64>{a}));
    QCOMPARE(some.value.size(), 1);
    QCOMPARE(some.value[0].id, std::optional<qint64>(a));

    // A rename keeps the name as given, even one another folder has.
    QVERIFY(QCoro::waitFor(p.updateFolder(a, u"B 📚"_qs, QColor::fromRgba(0xff00ff00))));
    // Two rows now share the name: renaming does not add the suffix that inserting does.
    QCOMPARE(column(rows(QStringLiteral("SELECT name FROM folders_v2 WHERE name = ?"), {u"B 📚"_qs}), u"name"_qs).size(), 2);
    QCOMPARE(rows(QStringLiteral("SELECT color_hex FROM folders_v2 WHERE id = ?"), {a}).first().value(u"color_hex"_qs),
             QVariant(u"#ff00ff00"_qs));

    // Deleting takes the folder's items with it; a later folder starts empty.
    QVERIFY(QCoro::waitFor(p.insertPostInFolder(a, contentPost(1001))).ok());
    QVERIFY(QCoro::waitFor(p.deleteFolder(a)).ok());
    QVERIFY(rows(QStringLiteral("SELECT id FROM folders_v2 WHERE id = ?"), {a}).isEmpty());
    QVERIFY(rows(QStringLiteral("SELECT id FROM items_v2 WHERE folder_id = ?"), {a}).isEmpty());
    const qint64 c = newFolder(u"C"_qs);
    // A deleted folder's ID is not reused, so a stale reference cannot point at the new folder.
    QVERIFY(c != a);
    Folder fc;
    fc.id = c;
    QVERIFY(QCoro::waitFor(p.getFolderItems(fc)).value.isEmpty());

    // load fills the cache and notifies unless told not to.
    QSignalSpy changed(&p, &BookmarkProvider::changed);
    // The provider reports loading until its first load finishes.
    QVERIFY(p.isLoading());
    // Passing false suppresses the changed signal but still fills the cache.
    QVERIFY(QCoro::waitFor(p.load(false)).ok());
    QCOMPARE(changed.count(), 0);
    QVERIFY(!p.isLoading());
    QVERIFY(QCoro::waitFor(p.load()).ok());
    QCOMPARE(changed.count(), 1);
    // B, C and the history folder, with the history folder ahead.
    QCOMPARE(p.folders().size(), 3); // history, C, B
    QVERIFY(p.hasActualFolder());
    // The second argument set to false is the export mode: the history folder is neither listed
    // nor cached.
    QVERIFY(QCoro::waitFor(p.load(true, false)).ok());
    QCOMPARE(p.folders().size(), 2);
    QVERIFY(!p.getLastReadFolderFromCache());
  }

  void postsInFolder() {
    BookmarkProvider &p = BookmarkProvider::shared();
    const qint64 f = newFolder(u"F"_qs);
    const Post first = contentPost(1001);
    // A content post from another site. It tests that items are keyed by site as well as by ID.
    const Post second = contentPost(499, u"pelun"_qs);
    // This ID is not in the content database, so the item can only carry what the Post object
    // itself holds.
    Post missing = makePost(777777);
    Author author;
    author.displayName = u"নাম"_qs;
    missing.author = author;

    QVERIFY(QCoro::waitFor(p.insertPostInFolder(f, first)).ok());
    // A second insert of the same post still succeeds, but the count below shows that it adds no
    // row.
    QVERIFY(QCoro::waitFor(p.insertPostInFolder(f, first)).ok()); // no second row
    QVERIFY(QCoro::waitFor(p.insertPostInFolder(f, second)).ok());
    QVERIFY(QCoro::waitFor(p.insertPostInFolder(f, missing)).ok());
    // The same ID on another site is another post.
    QVERIFY(!QCoro::waitFor(p.doesPostExitInFolder(f, makePost(1001, u"pelun"_qs))).value);

    Folder folder;
    folder.id = f;
    // The second argument asks for the content post to be attached to each item where one exists.
    const auto items = QCoro::waitFor(p.getFolderItems(folder, true));
    QVERIFY(items.ok());
    // Three rows: first, second and missing. The repeated insert added nothing.
    QCOMPARE(items.value.size(), 3);
    QCOMPARE(items.value[0].postId, qint64(777777)); // newest first
    QCOMPARE(items.value[0].authorName, std::optional<QString>(u"নাম"_qs));
    QVERIFY(!items.value[0].post); // not in the content database
    QCOMPARE(items.value[1].site, u"pelun"_qs);
    QVERIFY(items.value[1].post);
    // The title and author name are copied from the content post when it is stored.
    QCOMPARE(items.value[2].postTitle, first.postTitle);
    QCOMPARE(items.value[2].authorName, std::optional<QString>(first.author->displayName));
    QVERIFY(items.value[2].createdAt);

    // Without an author the column is null.
    const qint64 g = newFolder(u"G"_qs);
    QVERIFY(QCoro::waitFor(p.insertPostInFolder(g, makePost(5))).ok());
    QVERIFY(rows(QStringLiteral("SELECT author_name FROM items_v2 WHERE folder_id = ?"), {g}).first().value(u"author_name"_qs).isNull());

    // Toggling twice leaves the folder as it was; no folder changes nothing.
    const DbRows before = rows(QStringLiteral("SELECT post_id FROM items_v2 ORDER BY id"));
    QVERIFY(QCoro::waitFor(p.togglePostInFolder(std::nullopt, first)).ok());
    QCOMPARE(rows(QStringLiteral("SELECT post_id FROM items_v2 ORDER BY id")), before);
    // first is already in f, so this toggle removes it and the next one adds it back as a new row.
    QVERIFY(QCoro::waitFor(p.togglePostInFolder(f, first)).ok());
    QVERIFY(!QCoro::waitFor(p.doesPostExitInFolder(f, first)).value);
    QVERIFY(QCoro::waitFor(p.togglePostInFolder(f, first)).ok());
    QVERIFY(QCoro::waitFor(p.doesPostExitInFolder(f, first)).value);
    QCOMPARE(rows(QStringLiteral("SELECT id FROM items_v2 WHERE folder_id = ?"), {f}).size(), 3);

    // A folder not yet stored has no items.
    StdoutCapture out;
    // The default-initialised folder has no ID. The call is expected to log, succeed and return
    // nothing rather than fail.
    const auto none = QCoro::waitFor(p.getFolderItems(Folder::defaultInit(Qt::red, u"new"_qs), true));
    QVERIFY(none.ok() && none.value.isEmpty());
    QVERIFY(out.text().contains(u"[getFolderItems] folder.id is null"_qs));
  }

  void addBookmarkData() {
    BookmarkProvider &p = BookmarkProvider::shared();
    const qint64 a = newFolder(u"A"_qs);
    const qint64 b = newFolder(u"B"_qs);
    const Post post = contentPost(1002);
    QVERIFY(QCoro::waitFor(p.insertPostInFolder(a, post)).ok());
    // The post is also put into the history folder, which the sheet data must ignore.
    QVERIFY(QCoro::waitFor(p.insertPostInFolder(lastReadId(), post)).ok());

    QSignalSpy changed(&p, &BookmarkProvider::changed);
    // Loading the sheet data is expected to emit changed exactly once.
    QVERIFY(QCoro::waitFor(p.loadAddBookmarkData(post)).ok());
    QCOMPARE(changed.count(), 1);
    const AddBookmarkData data = *p.addBookmarkData();
    QCOMPARE(data.folders.size(), 2); // never the history folder
    QCOMPARE(data.folders[0].id, std::optional<qint64>(b));
    // inFolder runs parallel to folders: B (first) does not hold the post and A does.
    QCOMPARE(data.inFolder, (QList<bool>{false, true}));
    // Only membership is loaded for the sheet; folder items are not fetched.
    QVERIFY(data.folders[0].items.isEmpty());
  }

  void readingHistory() {
    BookmarkProvider &p = BookmarkProvider::shared();
    const qint64 user = newFolder(u"Mine"_qs);
    // Post 2 also goes into a user folder, and its time is kept to prove that history reads do not
    // touch other folders.
    QVERIFY(QCoro::waitFor(p.insertPostInFolder(user, makePost(2))).ok());
    const QVariant userTime = rows(QStringLiteral("SELECT created_at FROM items_v2 WHERE folder_id = ?"), {user})
                                  .first().value(u"created_at"_qs);
    // Loading first caches the history folder, without which reads are not recorded (see
    // readingHistoryNeedsTheCachedFolder).
    QVERIFY(QCoro::waitFor(p.load()).ok());

    QSignalSpy changed(&p, &BookmarkProvider::changed);
    read(makePost(1));
    read(makePost(2));
    read(makePost(3, u"pelun"_qs));
    // Each recorded read emits changed once.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(historyRows(), (QStringList{u"pelun:3"_qs, u"velisto:2"_qs, u"velisto:1"_qs}));

    // Reading again moves the post up, without a second row or cached item.
    read(makePost(1));
    QCOMPARE(historyRows(), (QStringList{u"velisto:1"_qs, u"pelun:3"_qs, u"velisto:2"_qs}));
    QCOMPARE(cachedHistory(), historyRows());
    // The same post in a user folder keeps its time.
    QCOMPARE(rows(QStringLiteral("SELECT created_at FROM items_v2 WHERE folder_id = ?"), {user}).first().value(u"created_at"_qs),
             userTime);
    // A load reads the same order back.
    QVERIFY(QCoro::waitFor(p.load()).ok());
    QCOMPARE(cachedHistory(), historyRows());
  }

  void readingHistoryKeepsNewest15_data() {
    QTest::addColumn<QStringList>("sites");
    // Twenty reads of one site is more than the limit.
    QTest::newRow("one site") << QStringList(20, u"velisto"_qs);
    // The oldest rows go whatever their site, so a newly read post of a new site never pushes out a recent one.
    QStringList mixed(15, u"velisto"_qs);
    // Fifteen reads of one site, then three of others, for eighteen in all. The three oldest
    // default-site rows must go.
    mixed << u"pelun"_qs << u"pelun"_qs << u"qz"_qs;
    QTest::newRow("mixed sites") << mixed;
  }
  void readingHistoryKeepsNewest15() {
    QFETCH(QStringList, sites);
    BookmarkProvider &p = BookmarkProvider::shared();
    QVERIFY(QCoro::waitFor(p.load()).ok());
    QStringList expected;
    // prepend builds the expected list newest first. With twenty reads and a limit of 15, it keeps
    // site:119 down to site:105 and drops 100 to 104.
    for (qsizetype i = 0; i < sites.size(); ++i) {
      read(makePost(100 + i, sites[i]));
      expected.prepend(sites[i] + u":"_qs + QString::number(100 + i));
    }
    expected = expected.mid(0, BookmarkProvider::kLastReadLimit);
    QCOMPARE(historyRows(), expected);
    QCOMPARE(cachedHistory(), expected);

    // A post pushed out earlier counts as new again.
    const Post oldest = makePost(100, sites[0]);
    read(oldest);
    QCOMPARE(historyRows().size(), BookmarkProvider::kLastReadLimit);
    QCOMPARE(historyRows().first(), sites[0] + u":100"_qs);
    QCOMPARE(cachedHistory(), historyRows());
  }

  void readingHistoryNeedsTheCachedFolder() {
    BookmarkProvider &p = BookmarkProvider::shared();
    // Nothing is loaded, so the history folder is not cached and this read is expected to be lost.
    read(makePost(1)); // nothing loaded yet
    QVERIFY(QCoro::waitFor(p.load(true, false)).ok()); // export mode leaves the history out
    // Export mode cached no history folder, so this read is lost as well.
    read(makePost(2));
    QVERIFY(historyRows().isEmpty());
  }

  // The reader starts the first load and records its post in the same build:
  // the post must reach the history although the folders were not loaded yet.
  void firstReaderPageIsRecorded() {
    BookmarkProvider &p = BookmarkProvider::shared();
    QVERIFY(!p.loadedOnce());
    // Only silences whatever the first load prints.
    StdoutCapture quiet;
    QCoro::Task<> load = p.loadOnce(u"en"_qs);
    // Started before the load finishes, so the write has to wait for the history folder to be
    // cached instead of being dropped.
    QCoro::Task<> record = p.insertNewPostToLastRead(makePost(42));
    QCoro::waitFor(std::move(load));
    QCoro::waitFor(std::move(record));
    QCoro::waitFor(p.waitForPendingWrites());
    QCOMPARE(historyRows(), QStringList{u"velisto:42"_qs});
    QCOMPARE(cachedHistory(), QStringList{u"velisto:42"_qs});
  }

  // Taps faster than the store: every toggle flips the post, none stores it twice.
  void fastTogglesNeverDuplicate_data() {
    QTest::addColumn<int>("taps");
    QTest::newRow("two") << 2;
    QTest::newRow("three") << 3;
    QTest::newRow("eight") << 8;
  }
  void fastTogglesNeverDuplicate() {
    QFETCH(int, taps);
    BookmarkProvider &p = BookmarkProvider::shared();
    const qint64 f = newFolder(u"F"_qs);
    const Post post = contentPost(1001);
    std::vector<QCoro::Task<DbStatus>> running;
    // Every toggle is started before any is awaited, so they overlap the way quick taps do.
    for (int i = 0; i < taps; ++i) running.push_back(p.togglePostInFolder(f, post));
    for (QCoro::Task<DbStatus> &task : running) QVERIFY(QCoro::waitFor(std::move(task)).ok());
    const DbRows stored = rows(QStringLiteral("SELECT id FROM items_v2 WHERE folder_id = ?"), {f});
    // Each toggle flips membership, so an odd number of taps leaves one row and an even number
    // none. For example, 3 taps leave 1 row and 8 leave 0.
    QCOMPARE(stored.size(), taps % 2);
  }

  // The store itself refuses a second row of one post in one folder.
  void uniqueIndexRefusesDuplicates() {
    const qint64 f = newFolder(u"F"_qs);
    const QString insert = QStringLiteral(
        "INSERT INTO items_v2 (site, folder_id, post_title, post_id, created_at) VALUES ('velisto', ?, 't', 7, 1)");
    // exec expects success. The repeat below goes through execute and checks that the status
    // reports a failure instead.
    exec(userDb(), insert, {f});
    QVERIFY(!await(userDb().execute(insert, {f})).ok());
    // The same post in another folder, and another site's post of that ID, are fine.
    const qint64 g = newFolder(u"G"_qs);
    exec(userDb(), insert, {g});
    exec(userDb(), QStringLiteral("INSERT INTO items_v2 (site, folder_id, post_title, post_id, created_at) "
                                  "VALUES ('pelun', ?, 't', 7, 1)"),
         {f});
  }

  // The migration that adds the index first clears what an older version left.
  void migrationRemovesDuplicatesAndOrphans() {
    const qint64 f = newFolder(u"F"_qs);
    // Dropping the index recreates a database from before the migration, in which duplicates could
    // be stored.
    exec(userDb(), QStringLiteral("DROP INDEX idx_items_v2_post"));
    const QString insert = QStringLiteral(
        "INSERT INTO items_v2 (site, folder_id, post_title, post_id, created_at) VALUES (?, ?, ?, ?, ?)");
    // Three rows of one post in one folder, with times 100, 300 and 200. Only the newest, 'new',
    // should be left.
    exec(userDb(), insert, {u"velisto"_qs, f, u"old"_qs, 7, 100});
    exec(userDb(), insert, {u"velisto"_qs, f, u"new"_qs, 7, 300});
    exec(userDb(), insert, {u"velisto"_qs, f, u"middle"_qs, 7, 200});
    exec(userDb(), insert, {u"pelun"_qs, f, u"other site"_qs, 7, 100});
    // No folder has this ID, so the row is an orphan the migration must remove.
    exec(userDb(), insert, {u"velisto"_qs, f + 1000, u"orphan"_qs, 7, 100});
    const std::optional<QByteArray> script = Assets::read(u"assets/migrations/secondary/3.sql"_qs);
    QVERIFY(script);
    // The script is split and run one statement at a time, the same way the migrator runs it.
    for (const QString &statement : Migrator::splitStatements(QString::fromUtf8(*script))) exec(userDb(), statement);
    // Ordered by site descending, so the surviving default-site row comes before the other site's
    // row that the migration kept.
    QCOMPARE(column(rows(QStringLiteral("SELECT post_title FROM items_v2 ORDER BY site DESC, post_title")), u"post_title"_qs),
             (QStringList{u"new"_qs, u"other site"_qs}));
    // The recreated index refuses another row of the same post in the same folder.
    QVERIFY(!await(userDb().execute(insert, {u"velisto"_qs, f, u"again"_qs, 7, 400})).ok());
  }

  // The sheet's data belongs to the post asked for last, whatever order the answers come in.
  void addBookmarkDataFollowsTheLastPost() {
    BookmarkProvider &p = BookmarkProvider::shared();
    const qint64 a = newFolder(u"A"_qs);
    const Post first = contentPost(1001);
    const Post second = contentPost(1002);
    QVERIFY(QCoro::waitFor(p.insertPostInFolder(a, first)).ok());
    // The provider now holds data for first, which is in A.
    QVERIFY(QCoro::waitFor(p.loadAddBookmarkData(first)).ok());

    // A sheet of the first post while the provider holds the second post's data
    // shows no rows: never another post's ticks.
    ComponentAddBookmarkState stale;
    // The provider already holds this post's data, so the sheet is ready at once.
    stale.setPost(QVariant::fromValue(first));
    QVERIFY(stale.ready());
    QVERIFY(QCoro::waitFor(p.loadAddBookmarkData(second)).ok());
    QVERIFY(!stale.ready());
    QVERIFY(stale.rows().isEmpty());

    // A new sheet asks for its post's data and shows it once there.
    QVERIFY(QCoro::waitFor(p.loadAddBookmarkData(first)).ok());
    ComponentAddBookmarkState sheet;
    sheet.setPost(QVariant::fromValue(second));
    // The sheet may not be ready yet. If it is, the data must already belong to second.
    QVERIFY(!sheet.ready() || p.addBookmarkData()->isFor(second));
    // Spins the event loop until the sheet's own request has landed.
    QTRY_VERIFY(sheet.ready());
    // second was never put into A.
    QCOMPARE(sheet.rows().first().toMap().value(u"inFolder"_qs).toBool(), false);

    // Two requests in flight: the later one wins even if the earlier answers last.
    QCoro::Task<DbStatus> one = p.loadAddBookmarkData(second);
    QCoro::Task<DbStatus> two = p.loadAddBookmarkData(first);
    QCoro::waitFor(std::move(one));
    QCoro::waitFor(std::move(two));
    QVERIFY(p.addBookmarkData()->isFor(first));
    // A is the only user folder and holds first, so its flag is set.
    QVERIFY(p.addBookmarkData()->inFolder.first());

    // A tap takes the post out, then the ticks follow.
    ComponentAddBookmarkState firstSheet;
    firstSheet.setPost(QVariant::fromValue(first));
    QVERIFY(firstSheet.ready());
    // Row 0 is folder A. The toggle both changes the store and refreshes the sheet's ticks.
    QCoro::waitFor(firstSheet.toggle(0));
    QVERIFY(!QCoro::waitFor(p.doesPostExitInFolder(a, first)).value);
    QCOMPARE(firstSheet.rows().first().toMap().value(u"inFolder"_qs).toBool(), false);
    QCoro::waitFor(firstSheet.toggle(0));
    QCOMPARE(firstSheet.rows().first().toMap().value(u"inFolder"_qs).toBool(), true);
  }

  void demoFolders_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("en") << u"en"_qs
                        << QStringList{u"Favorite Articles"_qs, u"The Conundrum of Love"_qs, u"Fundamental"_qs};
    QTest::newRow("bn") << u"bn"_qs
                        << QStringList{u"\u09AA\u09CD\u09B0\u09BF\u09DF \u09B2\u09C7\u0996\u09BE\u09B8\u09AE\u09C1\u09B9"_qs,
                                       u"ভালোবাসা বিভ্রাট"_qs, u"\u09B6\u09C7\u0995\u09DC"_qs};
  }
  void demoFolders() {
    QFETCH(QString, language);
    QFETCH(QStringList, names);
    BookmarkProvider &p = BookmarkProvider::shared();
    QSignalSpy changed(&p, &BookmarkProvider::changed);
    // A second call while the first runs does nothing of its own.
    QCoro::Task<> first = p.loadOnce(language);
    QCoro::waitFor(p.loadOnce(language));
    QCoro::waitFor(std::move(first));
    QVERIFY(p.loadedOnce());
    QCOMPARE(changed.count(), 1);

    // Newest folder first, so the names list runs in reverse order of creation.
    const DbRows folders = rows(QStringLiteral("SELECT * FROM folders_v2 WHERE folder_type = 'multiple' ORDER BY id DESC"));
    QCOMPARE(column(folders, u"name"_qs), names);
    QCOMPARE(column(folders, u"color_hex"_qs), (QStringList{u"#ff009688"_qs, u"#ff9c27b0"_qs, u"#fff44336"_qs}));
    // Posts missing from the content database leave a folder shorter; the first ID is the newest item.
    const auto items = [&](int i) {
      return column(rows(QStringLiteral("SELECT post_id FROM items_v2 WHERE folder_id = ? ORDER BY created_at DESC, id DESC"),
                         {folders[i].value(u"id"_qs)}),
                    u"post_id"_qs);
    };
    // The oldest demo folder holds the two extra posts, newest item first.
    QCOMPARE(items(2), (QStringList{u"182"_qs, u"231"_qs}));
    // None of this folder's posts are in the content database, so it is left empty.
    QCOMPARE(items(1), QStringList());
    QCOMPARE(items(0), QStringList{u"4154"_qs});
    // The three demo folders plus the history folder, which comes first.
    QCOMPARE(p.folders().size(), 4);
    QVERIFY(p.folders().first().isLastRead());

    // Later calls of the run and a later run with folders present create nothing.
    QCoro::waitFor(p.loadOnce(language));
    // Clears the loaded-once state, so that the next loadOnce runs in full and must find the
    // folders already present.
    BookmarkProvider::resetForTest();
    QCoro::waitFor(p.loadOnce(language));
    // Four rows: the history folder and the three demo folders. Nothing was added.
    QCOMPARE(rows(QStringLiteral("SELECT id FROM folders_v2")).size(), 4);
  }

  void demoFoldersComeBackOnlyWhenNoUserFolderIsLeft() {
    BookmarkProvider &p = BookmarkProvider::shared();
    const qint64 own = newFolder(u"Own"_qs);
    // A user folder exists, so no demo folder is added. The two rows are the history folder and
    // Own.
    QCoro::waitFor(p.insertDemoFolderIfNotAlready(u"en"_qs));
    QCOMPARE(rows(QStringLiteral("SELECT id FROM folders_v2")).size(), 2);
    QVERIFY(QCoro::waitFor(p.deleteFolder(own)).ok());
    // No user folder is left, so the demo folders are inserted again.
    QCoro::waitFor(p.insertDemoFolderIfNotAlready(u"en"_qs));
    QCOMPARE(rows(QStringLiteral("SELECT id FROM folders_v2 WHERE folder_type = 'multiple'")).size(), 3);
  }

  void demoFolderInsertFailureIsToasted() {
    // With the table gone, every demo folder insert fails.
    exec(userDb(), QStringLiteral("DROP TABLE folders_v2"));
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    QCoro::waitFor(BookmarkProvider::shared().insertDemoFolders(u"en"_qs));
    // One toast for each demo folder, in creation order, so the last one created is the last
    // toast.
    QCOMPARE(toasts.count(), 3);
    QCOMPARE(toasts.at(0).at(0).toString(), u"Error inserting demo folder: Fundamental"_qs);
    QCOMPARE(toasts.at(2).at(0).toString(), u"Error inserting demo folder: Favorite Articles"_qs);
  }

  // What a screen binds to reads without a QML warning.
  void qmlBindings() {
    BookmarkProvider &p = BookmarkProvider::shared();
    newFolder(u"বই"_qs, QColor::fromRgba(0xff33af7f));
    QVERIFY(QCoro::waitFor(p.load()).ok());
    // Recorded after the load, so the cached history holds one item for the bindings to read.
    read(makePost(7));
    // Post 7 is not in the user folder, so the first inFolder flag bound below is false.
    QVERIFY(QCoro::waitFor(p.loadAddBookmarkData(makePost(7))).ok());

    g_qmlWarnings.clear();
    // Warnings are collected only while the component is created. The previous handler is restored
    // straight after.
    g_previousHandler = qInstallMessageHandler(collectQmlWarnings);
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_qs);
    QQmlComponent component(&engine);
    // folders[0] is the history folder and folders[1] is the only user folder. Each property reads
    // one binding that a screen uses.
    component.setData("import QtQml\nimport Velisto.Reading\nQtObject {\n"
                      "  property bool loading: BookmarkProvider.isLoading\n"
                      "  property int count: BookmarkProvider.folders.length\n"
                      "  property bool history: BookmarkProvider.folders[0].isLastRead\n"
                      "  property int historyItems: BookmarkProvider.folders[0].items.length\n"
                      "  property string itemTitle: BookmarkProvider.folders[0].items[0].postTitle\n"
                      "  property string name: BookmarkProvider.folders[1].name\n"
                      "  property var color: BookmarkProvider.folders[1].color\n"
                      "  property bool actual: BookmarkProvider.hasActualFolder\n"
                      "  property bool inFolder: BookmarkProvider.addBookmarkData.inFolder[0]\n"
                      "}\n",
                      QUrl(u"qrc:/bookmark_bindings.qml"_qs));
    // The object is owned here and destroyed at the end of the test, before the engine.
    std::unique_ptr<QObject> object(component.create());
    qInstallMessageHandler(g_previousHandler);
    QVERIFY2(object, qPrintable(component.errorString()));
    QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join(u'\n')));
    QCOMPARE(object->property("loading").toBool(), false);
    // The history folder plus the one user folder.
    QCOMPARE(object->property("count").toInt(), 2);
    QCOMPARE(object->property("history").toBool(), true);
    QCOMPARE(object->property("historyItems").toInt(), 1);
    QCOMPARE(object->property("itemTitle").toString(), makePost(7).postTitle);
    QCOMPARE(object->property("name").toString(), u"বই"_qs);
    QCOMPARE(object->property("color").value<QColor>().rgba(), 0xff33af7fu);
    QCOMPARE(object->property("actual").toBool(), true);
    QCOMPARE(object->property("inFolder").toBool(), false);
  }

  void itemDate() {
    FolderItem item;
    // An item with no createdAt formats to an empty string.
    QCOMPARE(item.dateFormatted(), QString());
    // 2025-12-26 09:04:05 UTC is 15:04:05 in Dhaka (the tests' time zone).
    item.createdAt = QDateTime(QDate(2025, 12, 26), QTime(9, 4, 5), Qt::UTC).toMSecsSinceEpoch();
    // The expected text has a narrow no-break space before PM, not an ordinary space.
    QCOMPARE(item.dateFormatted(), u"December 26, 2025 3:04:05\u202FPM"_qs);
  }
};

// Runs the test slots in declaration order within one process, so the shared provider's state
// carries from one test to the next.
QTEST_MAIN(TestBookmarkStore)
#include "tst_bookmark_store.moc"
