// The substring index of the plain-text search: after the writes of syncs,
// a downloaded-database merge and deletions it finds exactly the posts a
// scan of the posts finds, page by page; and it is built on a database that
// lacks it or holds an older form. Search and the list filters find texts
// that look the same in either spelling: ড়, ঢ় and য় as one letter or as
// letter and nukta, ো and ৌ as one sign or two, a hasanta with or without a
// zero-width non-joiner or joiner after it.
#include "store/helper/methods_db.h"
#include "store/helper/methods_db_upgrades.h"
#include "store/helper/net.h"
#include "store/helper/post_order.h"
#include "store/helper/search_index.h"
#include "store/helper/user_pref.h"
#include "store/model/v2_all_resp.h"
#include "store/repo/repo.h"

#include "test_await.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

namespace {

// One post as the sync feed lists it; aggregate initialisation fills the fields in order (id,
// title, content, deleted, site, author), so the feeds below can give only the first three or four
// and keep the site "velisto" and author 1.
struct FeedPost {
  qint64 id;
  QString title;
  QString content;
  bool deleted = false;
  QString site = QStringLiteral("velisto");
  qint64 author = 1;
};

// Builds the raw JSON answer of a sync, grouping posts under "posts" by their site key. The
// post_modified seconds are 10 plus the round, so each later round looks newer than the last: the
// rounds used here run 0 to 4, so round 2 writes "2027-01-01T10:00:12+06:00".
QByteArray feedOf(const QList<FeedPost> &posts, int round) {
  // operator[] on a missing site key yields null, and push_back turns that null into an array, so
  // each site gets its own list without setup.
  nlohmann::json bySite = nlohmann::json::object();
  for (const FeedPost &p : posts) {
    const std::string id = std::to_string(p.id);
    // Only a deleted post carries a deleted_at time; every other post sends null there.
    bySite[p.site.toStdString()].push_back(
        {{"ID", p.id},
         {"uuid", "fixture-" + id},
         {"post_date", "2026-01-01T10:00:00+06:00"},
         {"post_title", p.title.toStdString()},
         {"post_modified", "2027-01-01T10:00:" + std::to_string(10 + round) + "+06:00"},
         {"post_type", "post"},
         {"post_author", p.author},
         {"post_estimated", 4},
         {"thumbnail_url", ""},
         {"original_content_link", ""},
         {"post_content", p.content.toStdString()},
         {"post_name", "fixture-" + id},
         {"deleted_at", p.deleted ? nlohmann::json("2027-01-02T00:00:00+06:00") : nlohmann::json(nullptr)},
         {"has_pdf", false}});
  }
  // The author, category and media sections are present but empty, so only the posts section holds
  // data.
  const nlohmann::json answer = {{"posts", bySite},
                                 {"post_authors", nlohmann::json::object()},
                                 {"post_categories", nlohmann::json::object()},
                                 {"media_contents", nlohmann::json::array()},
                                 {"media_albums", nlohmann::json::array()},
                                 {"media_authors", nlohmann::json::array()}};
  // dump() without an indent gives compact JSON, handed over as bytes.
  return QByteArray::fromStdString(answer.dump());
}

// Parses the built feed the same way a network answer is parsed, then waits on the sync into the
// main database for the three sites. It returns false when parsing gives no data or when the write
// returns an error.
bool sync(const QList<FeedPost> &posts, int round) {
  const Result<V2AllResp> parsed = V2AllResp::fromRawJson(feedOf(posts, round));
  if (!parsed.data) return false;
  const QStringList sites{QStringLiteral("velisto"), QStringLiteral("pelun"), QStringLiteral("brenmoss")};
  const Result<QDateTime> written = QCoro::waitFor(Net::shared()._syncUpdatesToMainDB(*parsed.data, false, sites));
  return !written.isError();
}

// The counts and the first two pages of nine ids that one way of searching gives. A total of -1
// means the count was never read, either because a query failed or because no index statement
// exists for the text.
struct Found {
  qint64 total = -1;
  QList<qint64> firstPage;
  QList<qint64> secondPage;
};

// Reads the "ID" column of each row in row order, so page order is kept for comparison.
QList<qint64> idsOf(const DbRows &rows) {
  QList<qint64> ids;
  for (const DbRow &row : rows) ids << row.value(QStringLiteral("ID")).toLongLong();
  return ids;
}

QList<qint64> idsOf(const QList<Post> &posts) {
  QList<qint64> ids;
  for (const Post &p : posts) ids << p.id;
  return ids;
}

// What the LIKE statement finds, read directly.
Found byScan(const Database &db, const QString &site, const QString &text) {
  // Runs the LIKE statement itself, with no index. The count wraps the statement in a COUNT(*)
  // subquery, and the pages add ORDER BY rowid DESC LIMIT 9 OFFSET page*9. Page 1 therefore uses
  // offset 9 and holds the 10th to 18th newest matching rows.
  const Methods::Statement s = Methods::_getSearchQuery(site, text);
  Found found;
  const DbResult<DbRows> count = await(db.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM (") + s.sql + ')', s.args));
  if (!count.ok() || count.value.isEmpty()) return found;
  found.total = count.value.first().value(QStringLiteral("n")).toLongLong();
  // Only two pages are read, which is enough to check both the order and the page boundary.
  for (int page = 0; page < 2; ++page) {
    QVariantList args = s.args;
    args << qint64(page * 9);
    const DbRows rows = await(db.rawQuery(s.sql + QStringLiteral(" ORDER BY rowid DESC LIMIT 9 OFFSET ?"), args)).value;
    (page == 0 ? found.firstPage : found.secondPage) = idsOf(rows);
  }
  return found;
}

// What the index statements find, read directly.
Found byIndex(const Database &db, const QString &site, const QString &text) {
  Found found;
  // No statement comes back for texts the index cannot serve; found then keeps total -1.
  const std::optional<Methods::IndexedSearch> s = Methods::_getIndexedSearchQuery(site, text);
  if (!s) return found;
  // The count statement names its column "total", not "n" as in the scan.
  const DbResult<DbRows> count = await(db.rawQueryFresh(PostOrder::derived(), s->count.sql, s->count.args));
  if (!count.ok() || count.value.isEmpty()) {
    qWarning() << count.error.value_or(QString());
    return found;
  }
  found.total = count.value.first().value(QStringLiteral("total")).toLongLong();
  for (int page = 0; page < 2; ++page) {
    QVariantList args = s->page.args;
    // The page statement takes the limit and then the offset as its last two arguments, after the
    // statement's own arguments.
    args << qint64(9) << qint64(page * 9);
    const DbRows rows = await(db.rawQueryFresh(PostOrder::derived(), s->page.sql, args)).value;
    (page == 0 ? found.firstPage : found.secondPage) = idsOf(rows);
  }
  return found;
}

// What the app's search answers.
Found bySearch(const QString &site, const QString &text) {
  // The app's pages start at 1, not 0. Any failed or empty page returns a Found with total -1 and
  // empty lists, which then fails against a scan that counted.
  Found found;
  for (int page = 1; page <= 2; ++page) {
    const auto result = QCoro::waitFor(Methods::search(page, site, text));
    if (!result.ok() || !result.value) return {};
    // The total is read again on each page, so the value kept is the one from page 2.
    found.total = result.value->archive.totalCount();
    (page == 1 ? found.firstPage : found.secondPage) = idsOf(result.value->archive.posts());
  }
  return found;
}

// Two spellings that look the same. Digits stand for: 1, 2, 3 ড়, ঢ়, য়
// (single letter; letter + nukta), 4, 5 ো, ৌ (one sign; ে + া, ে + ৗ),
// 6, 7 a hasanta (alone; followed by a zero-width non-joiner, joiner).
QString joined(const char *word) {
  // Swaps each placeholder digit for one precomposed code point. Both 6 and 7 become a bare
  // hasanta, because this spelling has no joiner after it. Digits in a word are only ever
  // placeholders here.
  return QString::fromUtf8(word)
      .replace('1', QChar(0x09DC))
      .replace('2', QChar(0x09DD))
      .replace('3', QChar(0x09DF))
      .replace('4', QChar(0x09CB))
      .replace('5', QChar(0x09CC))
      .replace('6', QChar(0x09CD))
      .replace('7', QChar(0x09CD));
}
// Swaps each placeholder for two code points: the letter with a nukta, ে with the second part of
// the sign, or a hasanta followed by U+200C (6) or U+200D (7). For example, split("ম3") is three
// code points while joined("ম3") is two.
QString split(const char *word) {
  return QString::fromUtf8(word)
      .replace('1', QStringLiteral("\u09A1\u09BC"))
      .replace('2', QStringLiteral("\u09A2\u09BC"))
      .replace('3', QStringLiteral("\u09AF\u09BC"))
      .replace('4', QStringLiteral("\u09C7\u09BE"))
      .replace('5', QStringLiteral("\u09C7\u09D7"))
      .replace('6', QStringLiteral("\u09CD\u200C"))
      .replace('7', QStringLiteral("\u09CD\u200D"));
}

// Made-up words, so the shipped posts hold none of them; 1, 2, 3 stand for
// ড়, ঢ়, য়. Each site gets each word in two posts, once in each spelling,
// and a word with two such letters once split and once mixed.
const char *const kRaWord = "গো1ামলি";
// kOWord holds ো together with a hasanta that takes a non-joiner; kAuWord below holds ৌ together
// with a hasanta that takes a joiner.
const char *const kRhaWord = "দৃ2তাবীণ";
const char *const kYaWord = "সম3পাখি";
const char *const kTwoWord = "পা1া3নীল";
const char *const kOWord = "ত4রঙ6কমালি";
const char *const kAuWord = "ঝ5পর7যানী";

// For each of the five words this makes two posts: one with the joined spelling in its title, and
// one with the split spelling in its content. With base 950000 the ids run from 950001 to 950010.
// Then come 950011 (kTwoWord split, in the title), 950012 (part split and part joined, in the
// content) and 950013 (the Latin post). The brenmoss base 950100 gives 950101 to 950113, clear of
// the author posts 950201 and 950202.
QList<FeedPost> spellingPosts(const QString &site, qint64 base) {
  QList<FeedPost> posts;
  qint64 id = base;
  for (const char *word : {kRaWord, kRhaWord, kYaWord, kOWord, kAuWord}) {
    posts << FeedPost{++id, joined(word), QStringLiteral("<p>এক</p>"), false, site};
    posts << FeedPost{++id, QStringLiteral("দুই"), QStringLiteral("<p>") + split(word) + QStringLiteral("</p>"), false, site};
  }
  posts << FeedPost{++id, split(kTwoWord), QStringLiteral("<p>এক</p>"), false, site};
  posts << FeedPost{++id, QStringLiteral("দুই"),
                    QStringLiteral("<p>") + split("পা1া") + joined("3নীল") + QStringLiteral("</p>"), false, site};
  // Gives the Latin case and accent rows one post per site: an upper-case title and accented
  // content.
  posts << FeedPost{++id, QStringLiteral("Zephyrine Quill"), QStringLiteral("<p>crème brûlée</p>"), false, site};
  return posts;
}

// Authors and categories named in either spelling, with a post each.
const char *const kAuthorWord = "নী1ারব6দ4";
const char *const kCategoryWord = "ঝা3ব4ত7ক";

// Returns the first column of the first row as an integer, or -1 on error or when there are no
// rows. A text value such as "2026" from substr converts to 2026.
qint64 scalar(const Database &db, const QString &sql) {
  const DbResult<DbRows> rows = await(db.rawQuery(sql));
  return rows.ok() && !rows.value.isEmpty() ? rows.value.first().first().toLongLong() : -1;
}

} // namespace

// Holds the main database that initTestCase builds up. Tests that open another copy install it as
// the app's main database, then set Repo::shared().dbMain back to m_main before closing their own
// copy.
class TstSearchIndex : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  Database m_main;
  int m_copies = 0;

  // Each call copies the shipped asset to a new numbered file, content1.db, content2.db and so on,
  // so no test sees another's damage. It returns an empty string when the asset is missing. The
  // permissions are reset so the copy is writable whatever the source's permissions are.
  QString assetCopy() {
    const QString copy = m_dir.filePath(QStringLiteral("content%1.db").arg(++m_copies));
    if (!QFile::copy(QCoreApplication::applicationDirPath() + "/../assets/velisto.db", copy)) return {};
    QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return copy;
  }

  // Opens the file as the main database and makes it Repo::shared().dbMain, so Methods and Net
  // work on it, before the search index is attached to it.
  Database openMain(const QString &path) {
    const Database db = *QCoro::waitFor(Repo::shared().getDBFromPath(path, DatabaseKey::main, false)).db;
    Repo::shared().dbMain = db;
    QCoro::waitFor(SearchIndex::attach(db));
    return db;
  }

private slots:
  // The secondary user database and the user preferences are set up before any main copy is
  // opened. After that come the index checks, then the writes in this order: sync rounds 0 to 2,
  // the downloaded merge, the magazine-year removal, round 3, round 4 with the spelling posts, and
  // last the direct user and category rows.
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    Repo::shared().dbSecondary =
        QCoro::waitFor(Repo::shared().getDBFromPath(m_dir.filePath("user.db"), DatabaseKey::secondary, false)).db;
    QCoro::waitFor(UserPref::shared().initFromMain());
    const QString path = assetCopy();
    QVERIFY2(!path.isEmpty(), "build the content_db target first");
    m_main = openMain(path);
    // The shipped database carries a complete index.
    QVERIFY(SearchIndex::isKept(m_main));
    QVERIFY(QCoro::waitFor(SearchIndex::prepare(m_main)));

    // A sync of new posts, one that changes, deletes and adds (the new post
    // takes the deleted one's row id), a merge that replaces and adds, and
    // the removal of a magazine year.
    QVERIFY(sync({{910004, "দূরের পাহাড়", "<p>নীলাকাশ</p>", false, "pelun"}}, 0));
    // The last post of this sync holds the highest row id.
    QVERIFY(sync({{910001, "নীলাকাশ ও মেঘ", "<p>শুধু নীলাকাশ</p>"},
                  {910002, "ABC বইপড়া", "<p>Café &amp; চা, \"quoted\" NEAR(x) -minus post_title:x * 100% সত্য a_b</p>"},
                  {910003, "অরণ্যের দিনরাত্রি", "<p>পড়ে আছে \u09AA\u09DC আর \u09AA\u09A1\u09BC দুই রূপে 📚</p>"},
                  {910005, "শেষ লেখা", "<p>মুছে যাবে কাশফুল</p>"}},
                 1));
    // Round 2 has a later post_modified than round 1, so its version of 910001 replaces the
    // earlier title and content.
    QVERIFY(sync({{910001, "মেঘ", "<p>এখন মেঘদূত</p>"},
                  {910005, "", "", true},
                  {910006, "নতুন লেখা", "<p>শরৎকাল এলো, কাশফুল</p>"}},
                 2));

    // The downloaded copy is edited before the merge. Three velisto posts get the word কালবৈশাখী
    // appended and a newer modified date, and a new post 920001 holds the same word. After the
    // merge, at least four velisto posts therefore hold it, which is what the "merged in" row
    // expects.
    const QString downloaded = assetCopy();
    {
      const Database source = await(Database::open(downloaded)).db;
      QVERIFY(await(source.execute(QStringLiteral(
                        "UPDATE posts SET post_content = post_content || ' কালবৈশাখী', post_modified = "
                        "'2030-01-01T00:00:00+06:00' WHERE rowid IN (SELECT rowid FROM posts WHERE site = 'velisto' "
                        "LIMIT 3)")))
                  .ok());
      // The values go in by column position. The id, dates, title, content, name "jhor" and uuid
      // "dl-1" are literals, and every other column is copied from one existing velisto post.
      QVERIFY(await(source.execute(QStringLiteral(
                        "INSERT INTO posts SELECT 920001, site, '2030-01-01T00:00:00+06:00', 'ঝড়ের রাত', "
                        "'2030-01-01T00:00:00+06:00', post_type, post_author, post_estimated, thumbnail_url, "
                        "original_content_link, '<p>কালবৈশাখী আসে</p>', 'jhor', has_pdf, 'dl-1' FROM posts WHERE "
                        "site = 'velisto' LIMIT 1")))
                  .ok());
      // The source is closed before copyDownloadedDBToMainDB reads the file.
      await(source.close());
    }
    // A std::nullopt result means the merge reported no error.
    QCOMPARE(QCoro::waitFor(MethodsDBUpgrades::shared().copyDownloadedDBToMainDB(downloaded)), std::nullopt);

    // This is the year of the newest brenmoss post. With no brenmoss posts, max() is NULL and
    // converts to 0, so the guard below skips the removal.
    const qint64 magazineYear =
        scalar(m_main, QStringLiteral("SELECT substr(max(post_date), 1, 4) FROM posts WHERE site = 'brenmoss'"));
    if (magazineYear > 0) QCoro::waitFor(Methods::deleteBrenmossMagazineYear(int(magazineYear)));
    // Round 3 follows the year removal, so posts are still written after rows were deleted.
    QVERIFY(sync({{910007, "আরও এক", "<p>শেষে শরৎকাল</p>"}}, 3));

    // Round 4 adds the spelling posts for two sites, plus two posts by authors 95001 and 95002,
    // whose names only appear in the user rows inserted below.
    QVERIFY(sync(spellingPosts(QStringLiteral("velisto"), 950000) + spellingPosts(QStringLiteral("brenmoss"), 950100) +
                     QList<FeedPost>{{950201, "লেখক এক", "<p>এক</p>", false, "velisto", 95001},
                                     {950202, "লেখক দুই", "<p>দুই</p>", false, "velisto", 95002}},
                 4));
    // Users and categories are written straight into the tables, one row in each spelling, so the
    // list filters and author search have both forms to find.
    const QString users = QStringLiteral(
        "INSERT INTO users (ID, site, display_name, user_nicename, uuid) VALUES (?, 'velisto', ?, ?, ?)");
    QVERIFY(await(m_main.execute(users, {95001, joined(kAuthorWord), "nil-1", "u-95001"})).ok());
    QVERIFY(await(m_main.execute(users, {95002, split(kAuthorWord), "nil-2", "u-95002"})).ok());
    const QString categories = QStringLiteral(
        "INSERT INTO categories (ID, site, slug, name, post_ids_json, uuid) VALUES (?, 'velisto', ?, ?, '[]', ?)");
    QVERIFY(await(m_main.execute(categories, {95001, "jhau-1", joined(kCategoryWord), "c-95001"})).ok());
    QVERIFY(await(m_main.execute(categories, {95002, "jhau-2", split(kCategoryWord), "c-95002"})).ok());
    // The index must still be ready after every kind of write above.
    QVERIFY(SearchIndex::isReady(m_main));
  }

  void agreesWithScan_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("text");
    // atLeast is a lower bound on the scan's count, so each row also proves its text is present
    // when that matters.
    QTest::addColumn<int>("atLeast");
    // 910001 no longer holds this word after round 2, so velisto may find none; pelun still has
    // 910004.
    QTest::newRow("rare word, changed away") << "velisto" << "নীলাকাশ" << 0;
    QTest::newRow("rare word, other site") << "pelun" << "নীলাকাশ" << 1;
    QTest::newRow("word of an update") << "velisto" << "মেঘদূত" << 1;
    QTest::newRow("word of a deleted post") << "velisto" << "মুছে যাবে" << 0;
    // 910006 and 910007 both hold this word, and 910006 took the row id of the deleted 910005.
    QTest::newRow("post on a reused row id") << "velisto" << "শরৎকাল" << 2;
    QTest::newRow("merged in") << "velisto" << "কালবৈশাখী" << 4;
    QTest::newRow("common word") << "velisto" << "ের" << 9;
    QTest::newRow("common syllable") << "velisto" << "কার" << 1;
    QTest::newRow("inside a word") << "velisto" << "াকা" << 0;
    QTest::newRow("mixed Bengali and Latin") << "velisto" << "ABC বই" << 1;
    QTest::newRow("ASCII case") << "velisto" << "abc বইপ" << 1;
    // LIKE folds only ASCII case, so "CAFÉ" need not match "Café".
    QTest::newRow("non-ASCII case stays") << "velisto" << "CAFÉ" << 0;
    QTest::newRow("non-ASCII as typed") << "velisto" << "café" << 1;
    // The next rows hold characters that mean something to LIKE (percent, underscore) or to FTS5
    // queries (quotes, star, NEAR, minus, column filter). Every one must match only as literal
    // text.
    QTest::newRow("percent") << "velisto" << "0% স" << 1;
    QTest::newRow("underscore") << "velisto" << "a_b" << 1;
    QTest::newRow("underscore is no wildcard") << "velisto" << "a_c" << 0;
    // Texts of one or two characters are shorter than a trigram, so agreesWithScan compares only
    // the scan and the search for them.
    QTest::newRow("one character") << "velisto" << "ক" << 1;
    QTest::newRow("two characters") << "velisto" << "বই" << 1;
    QTest::newRow("double quote") << "velisto" << "\"quoted\"" << 1;
    QTest::newRow("lone quote") << "velisto" << "\"" << 1;
    QTest::newRow("star") << "velisto" << "x *" << 1;
    QTest::newRow("NEAR(") << "velisto" << "NEAR(" << 1;
    QTest::newRow("minus") << "velisto" << "-minus" << 1;
    QTest::newRow("column filter") << "velisto" << "post_title:x" << 1;
    QTest::newRow("entity") << "velisto" << "&amp;" << 1;
    // Post 910003 holds this letter in both forms; each form is searched as typed.
    QTest::newRow("precomposed") << "velisto" << QString::fromUtf8("\u09AA\u09DC আর") << 1;
    QTest::newRow("decomposed") << "velisto" << QString::fromUtf8("\u09AA\u09A1\u09BC দুই") << 1;
    QTest::newRow("emoji") << "velisto" << QString::fromUtf8("ে 📚") << 1;
    QTest::newRow("only spaces") << "velisto" << "   " << 0;
    // Five thousand repeats of one letter occur in no post.
    QTest::newRow("5,000 characters") << "velisto" << QString(5000, QChar(0x09AC)) << 0;
    QTest::newRow("long, found") << "velisto" << QStringLiteral("পড়ে আছে \u09AA\u09DC আর \u09AA\u09A1\u09BC দুই রূপে 📚</p>")
                                << 1;
    QTest::newRow("author name") << "velisto" << "author" << 0;
  }
  // Three checks for each row: the scan meets its lower bound, the index matches the scan when the
  // text is long enough, and the app's search always matches the scan in its count, its order and
  // its page split.
  void agreesWithScan() {
    QFETCH(QString, site);
    QFETCH(QString, text);
    QFETCH(int, atLeast);
    const Found scan = byScan(m_main, site, text);
    QVERIFY(scan.total >= atLeast);
    // The length is counted in code points, so "ে 📚" counts as 3 even though it is 4 UTF-16 units;
    // that is enough for the index.
    if (text.toUcs4().size() >= 3) {
      const Found index = byIndex(m_main, site, text);
      QCOMPARE(index.total, scan.total);
      QCOMPARE(index.firstPage, scan.firstPage);
      QCOMPARE(index.secondPage, scan.secondPage);
    }
    const Found search = bySearch(site, text);
    QCOMPARE(search.total, scan.total);
    QCOMPARE(search.firstPage, scan.firstPage);
    QCOMPARE(search.secondPage, scan.secondPage);
  }

  // The same word in both spellings, found by each spelling the same way:
  // search (the index, the scan it stands for, the magazine's words) and
  // the highlight-free list filters.
  void findsEitherSpelling_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("other");
    // Most rows expect 2: each site holds every word once in each spelling.
    QTest::addColumn<int>("expected"); // -1: some
    for (const char *site : {"velisto", "brenmoss"}) {
      const QString s = QString::fromLatin1(site);
      QTest::addRow("%s, ড়, split typed", site) << s << split(kRaWord) << joined(kRaWord) << 2;
      QTest::addRow("%s, ঢ়, split typed", site) << s << split(kRhaWord) << joined(kRhaWord) << 2;
      QTest::addRow("%s, য়, split typed", site) << s << split(kYaWord) << joined(kYaWord) << 2;
      // kTwoWord appears split in one title and in a mixed spelling in another post's content, so
      // each typed form finds both.
      QTest::addRow("%s, two letters, joined typed", site) << s << joined(kTwoWord) << split(kTwoWord) << 2;
      QTest::addRow("%s, two letters, mixed typed", site) << s << joined("পা1া") + split("3নীল") << split(kTwoWord) << 2;
      QTest::addRow("%s, ো and non-joiner, split typed", site) << s << split(kOWord) << joined(kOWord) << 2;
      QTest::addRow("%s, ৌ and joiner, split typed", site) << s << split(kAuWord) << joined(kAuWord) << 2;
      QTest::addRow("%s, ো split, hasanta plain", site) << s << split("ত4রঙ") + joined("6কমা") << joined(kOWord) << 2;
      QTest::addRow("%s, Latin case", site) << s << "ZEPHYRINE" << "zephyrine" << 1;
      QTest::addRow("%s, Latin accent kept", site) << s << QStringLiteral("crème") << QStringLiteral("crème") << 1;
    }
    // The substring search compares accents as typed; the magazine's word
    // index was built folding them, and still does.
    QTest::newRow("velisto, no accent folding") << "velisto" << "creme brulee" << "creme brulee" << 0;
    QTest::newRow("brenmoss, accents folded") << "brenmoss" << "creme brulee" << "creme brulee" << 1;
    // Prefixes and parts of words: short texts scan, longer ones use the index.
    QTest::newRow("velisto, one letter") << "velisto" << split("1") << joined("1") << -1;
    QTest::newRow("velisto, two letters") << "velisto" << split("ম3") << joined("ম3") << -1;
    QTest::newRow("velisto, inside a word") << "velisto" << split("1ামল") << joined("1ামল") << 2;
    QTest::newRow("velisto, across a non-joiner") << "velisto" << split("ঙ6ক") << joined("ঙ6ক") << 2;
    QTest::newRow("velisto, two marks, short") << "velisto" << split("ঝ5") << joined("ঝ5") << -1;
    // The typed text ends in a bare hasanta, while the stored split word has a joiner after it.
    QTest::newRow("brenmoss, prefix ending in a hasanta") << "brenmoss" << split("ঝ5পর") + "\u09CD"
                                                          << joined("ঝ5পর6") << 2;
    // This word is held only in the two user rows, so the two hits are the posts found through
    // their authors.
    QTest::newRow("velisto, author name") << "velisto" << split(kAuthorWord) << joined(kAuthorWord) << 2;
    QTest::newRow("brenmoss, word prefix") << "brenmoss" << split("সম3পা") << joined("সম3পা") << 2;
  }
  // The count is checked first, then the other spelling must give the same count and pages.
  // brenmoss skips the scan and index checks, since its search folds accents and the velisto scan
  // does not. The index is compared only when SearchIndex::matchOf gives a value for the text, and
  // only on the first page.
  void findsEitherSpelling() {
    QFETCH(QString, site);
    QFETCH(QString, typed);
    QFETCH(QString, other);
    QFETCH(int, expected);
    const Found found = bySearch(site, typed);
    if (expected >= 0) QCOMPARE(found.total, expected);
    else QVERIFY(found.total > 0);
    const Found again = bySearch(site, other);
    QCOMPARE(again.total, found.total);
    QCOMPARE(again.firstPage, found.firstPage);
    QCOMPARE(again.secondPage, found.secondPage);
    if (site != QLatin1String("brenmoss"))
      for (const QString &text : {typed, other}) {
        const Found scan = byScan(m_main, site, text);
        QCOMPARE(scan.total, found.total);
        QCOMPARE(scan.firstPage, found.firstPage);
        if (!SearchIndex::matchOf(text)) continue;
        const Found index = byIndex(m_main, site, text);
        QCOMPARE(index.total, found.total);
        QCOMPARE(index.firstPage, found.firstPage);
      }
  }

  void listFiltersFindEitherSpelling_data() {
    // list selects which filter runs: the content list, the author list or the category list, all
    // for velisto.
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("other");
    QTest::addColumn<int>("expected");
    QTest::newRow("content, ড়") << "content" << split(kRaWord) << joined(kRaWord) << 2;
    QTest::newRow("content, য়, part of a word") << "content" << joined("ম3পা") << split("ম3পা") << 2;
    QTest::newRow("content, two letters") << "content" << joined(kTwoWord) << split(kTwoWord) << 2;
    QTest::newRow("content, ো and non-joiner") << "content" << split(kOWord) << joined(kOWord) << 2;
    QTest::newRow("content, ৌ and joiner, part") << "content" << joined("5পর7য") << split("5পর7য") << 2;
    QTest::newRow("content, Latin case") << "content" << "ZEPHYRINE QUILL" << "zephyrine quill" << 1;
    // Whole names and prefixes are both checked, since an author name may be matched from its
    // start.
    QTest::newRow("authors, whole name") << "authors" << split(kAuthorWord) << joined(kAuthorWord) << 2;
    QTest::newRow("authors, prefix") << "authors" << joined("নী1া") << split("নী1া") << 2;
    QTest::newRow("authors, prefix across a non-joiner") << "authors" << split("নী1ারব6দ") << joined("নী1ারব6দ") << 2;
    QTest::newRow("categories, whole name") << "categories" << split(kCategoryWord) << joined(kCategoryWord) << 2;
    QTest::newRow("categories, part") << "categories" << joined("3ব4ত7") << split("3ব4ত7") << 2;
  }
  // Both spellings must give the same ids in the same order. The category filter returns Category
  // values, so names stand in for ids there.
  void listFiltersFindEitherSpelling() {
    QFETCH(QString, list);
    QFETCH(QString, typed);
    QFETCH(QString, other);
    QFETCH(int, expected);
    const QString site = QStringLiteral("velisto");
    // The author filter reads only page 1, and the content filter only "post" items.
    const auto idsFound = [&](const QString &filter) {
      QStringList ids;
      if (list == QLatin1String("content")) {
        const DbResult<Content> content = QCoro::waitFor(Methods::getContentForLists(QStringLiteral("post"), filter, site));
        for (const ContentData &line : content.value.items) ids << QString::number(line.id);
      } else if (list == QLatin1String("authors")) {
        const DbResult<AuthorListData> authors = QCoro::waitFor(Methods::getAuthors(1, filter, site));
        for (const Author &author : authors.value.authors) ids << QString::number(author.id);
      } else {
        for (const Category &category : QCoro::waitFor(Methods::getCategories(filter, site))) ids << category.name;
      }
      return ids;
    };
    const QStringList found = idsFound(typed);
    QCOMPARE(found.size(), expected);
    QCOMPARE(idsFound(other), found);
  }

  // An index missing, of an older form, or out of step after a build
  // without it removed posts: built in steps, with progress, and then
  // answers like a scan.
  void buildsOnExistingDatabase_data() {
    // Each row lists SQL that is run, in order, on a fresh copy before it is opened as the main
    // database.
    QTest::addColumn<QStringList>("damage");
    QTest::newRow("missing") << QStringList{"DROP TABLE posts_search"};
    // Five posts go while their index rows stay, so the index is out of step.
    QTest::newRow("posts removed behind it")
        << QStringList{"DELETE FROM posts WHERE rowid IN (SELECT rowid FROM posts LIMIT 5)"};
    // Post 930001 with হেমন্তকাল is added to posts only; the rebuilt index must find it.
    QTest::newRow("posts added behind it")
        << QStringList{"INSERT INTO posts SELECT 930001, site, post_date, 'x', post_modified, post_type, post_author, "
                       "post_estimated, thumbnail_url, original_content_link, '<p>হেমন্তকাল</p>', 'x', has_pdf, "
                       "'u-930001' FROM posts WHERE site = 'velisto' LIMIT 1"};
    // Complete, but with the texts only lowered: a split spelling stays split there.
    QTest::newRow("older form")
        << QStringList{"UPDATE posts SET post_title = post_title || ' " + split(kYaWord) +
                           "' WHERE rowid = (SELECT max(rowid) FROM posts WHERE site = 'velisto')",
                       "DROP TABLE posts_search",
                       "CREATE VIRTUAL TABLE posts_search USING fts5(post_title, post_content, post_name, "
                       "tokenize='trigram case_sensitive 1')",
                       "INSERT INTO posts_search (rowid, post_title, post_content, post_name) SELECT rowid, CASE WHEN "
                       "site = 'brenmoss' THEN NULL ELSE lower(post_title) END, CASE WHEN site = 'brenmoss' THEN NULL "
                       "ELSE lower(post_content) END, CASE WHEN site = 'brenmoss' THEN NULL ELSE lower(post_name) END "
                       "FROM posts"};
    // Complete, with only the nukta letters joined: ো in two signs and a
    // non-joiner after a hasanta stay there.
    QTest::newRow("form with only the nukta letters joined")
        << QStringList{"UPDATE posts SET post_title = post_title || ' " + split(kOWord) +
                           "' WHERE rowid = (SELECT max(rowid) FROM posts WHERE site = 'velisto')",
                       "DROP TABLE posts_search",
                       "CREATE VIRTUAL TABLE posts_search USING fts5(title_folded, content_folded, name_folded, "
                       "tokenize='trigram case_sensitive 1')",
                       "INSERT INTO posts_search (rowid, title_folded, content_folded, name_folded) SELECT rowid, CASE "
                       "WHEN site = 'brenmoss' THEN NULL ELSE lower(post_title) END, CASE WHEN site = 'brenmoss' THEN "
                       "NULL ELSE lower(post_content) END, CASE WHEN site = 'brenmoss' THEN NULL ELSE lower(post_name) "
                       "END FROM posts"};
  }
  // Each damaged copy must be rebuilt by prepare. The progress callback must have been called and
  // must end at 100. The index must then hold one row per post and answer like the scan for five
  // texts, two of them the joined words whose split forms the damage added.
  void buildsOnExistingDatabase() {
    QFETCH(QStringList, damage);
    const QString path = assetCopy();
    {
      const Database raw = await(Database::open(path)).db;
      for (const QString &sql : damage) QVERIFY2(await(raw.execute(sql)).ok(), qPrintable(sql));
      await(raw.close());
    }
    const Database db = openMain(path);
    // Writes before the build leave an index of an older form alone.
    if (QByteArray(QTest::currentDataTag()).contains("form")) QVERIFY(!SearchIndex::isKept(db));
    QList<int> progress;
    const bool prepared = QCoro::waitFor(SearchIndex::prepare(db, [&progress](int p) { progress << p; }));
    QVERIFY(prepared);
    QVERIFY(SearchIndex::isReady(db));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), 100);
    // Equal counts show that rows removed behind the index were dropped and rows added behind it
    // were indexed.
    QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM posts_search")),
             scalar(db, QStringLiteral("SELECT count(*) FROM posts")));
    for (const QString &text :
         {QStringLiteral("হেমন্তকাল"), QStringLiteral("ের "), QStringLiteral("কার"), joined(kYaWord), joined(kOWord)}) {
      const Found scan = byScan(db, QStringLiteral("velisto"), text);
      const Found index = byIndex(db, QStringLiteral("velisto"), text);
      QCOMPARE(index.total, scan.total);
      QCOMPARE(index.firstPage, scan.firstPage);
    }
    // The main database is restored before this copy closes, so later tests never use a closed
    // database.
    Repo::shared().dbMain = m_main;
    await(db.close());
  }

  // Until the index is ready the search scans, with the same answers.
  void scansWithoutIndex() {
    // The index table is dropped in a fresh copy, and the copy is opened without a prepare, so
    // search has to scan.
    const QString path = assetCopy();
    {
      const Database raw = await(Database::open(path)).db;
      QVERIFY(await(raw.execute(QStringLiteral("DROP TABLE posts_search"))).ok());
      await(raw.close());
    }
    const Database db = openMain(path);
    // Without the table, the index is not kept.
    QVERIFY(!SearchIndex::isKept(db));
    const Found scan = byScan(db, QStringLiteral("velisto"), QStringLiteral("কার"));
    const Found search = bySearch(QStringLiteral("velisto"), QStringLiteral("কার"));
    QCOMPARE(search.total, scan.total);
    QCOMPARE(search.firstPage, scan.firstPage);
    // Writes do not touch a missing index.
    QVERIFY(sync({{940001, "নতুন", "<p>কার্তিক</p>"}}, 4));
    // The count of 1 expects that, in this fresh copy, only post 940001 holds the word, found by
    // scanning.
    QCOMPARE(bySearch(QStringLiteral("velisto"), QStringLiteral("কার্তিক")).total, 1);
    Repo::shared().dbMain = m_main;
    await(db.close());
  }
};

// The GUI-less main runs a QCoreApplication, which assetCopy needs for applicationDirPath.
QTEST_GUILESS_MAIN(TstSearchIndex)
#include "tst_search_index.moc"
