// Paged archives, search, content, author and category lists and the
// magazine years, on the generated sample database and small fixtures.
#include "store/helper/methods_db.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

#include "test_await.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Exercises the paged archives, search, content, author and category lists and the magazine years
// against two kinds of database: a copy of the generated sample, shared by most tests and made the
// main database again before each one, and small fixture files built by makeContentDb and filled
// with addPost and addUser. useFixture points the repository's main database at a new fixture, so
// every Methods call after it reads that file. Calls are run to completion with QCoro::waitFor,
// and their results are unwrapped with ok, which logs an error but still returns the value.
// kTokenize gives every full-text table one tokenizer: letters, numbers, marks and private-use
// characters form words, and the two joiner escapes count as word characters.
const QString kTokenize = QStringLiteral(
    "tokenize=\"unicode61 categories 'L* N* Co M*' tokenchars '\u200D\u200C'\"");

// Creates the three searchable tables as FTS5 tables sharing kTokenize, and the two media tables
// as plain tables, with the columns the listing queries read; createIfMissing lets a new path be
// opened.
Database makeContentDb(const QString &path) {
  const Database db = await(Database::open(path, {.createIfMissing = true})).db;
  await(db.execute(QStringLiteral("CREATE VIRTUAL TABLE posts USING fts5(ID, site, post_date, post_title, "
                                  "post_modified, post_type, post_author, post_estimated, thumbnail_url, "
                                  "original_content_link, post_content, post_name, has_pdf, uuid, ") + kTokenize + ')'));
  await(db.execute(QStringLiteral("CREATE VIRTUAL TABLE users USING fts5(ID, site, display_name, user_nicename, uuid, ") +
                   kTokenize + ')'));
  await(db.execute(QStringLiteral("CREATE VIRTUAL TABLE categories USING fts5(ID, site, slug, name, post_ids_json, uuid, ") +
                   kTokenize + ')'));
  await(db.execute("CREATE TABLE media_albums (id INTEGER PRIMARY KEY, title TEXT, english TEXT, \"desc\" TEXT, "
                   "thumbnail_url TEXT, r2_base_url TEXT, album_type TEXT, language TEXT, author_id INTEGER, "
                   "status TEXT, created_at TEXT, updated_at TEXT, deleted_at TEXT)"));
  await(db.execute("CREATE TABLE media_contents (id INTEGER PRIMARY KEY, title TEXT, english TEXT, \"desc\" "
                   "TEXT, content_type TEXT, album_id INTEGER, thumbnail_url TEXT, stream_url TEXT, site TEXT, "
                   "post_id INTEGER, post_type TEXT, file_extension TEXT, duration INTEGER, size INTEGER, sha "
                   "TEXT, status TEXT, created_at TEXT, updated_at TEXT, deleted_at TEXT)"));
  return db;
}

// The defaults make an ordinary post by author 1, so most tests give only id, site, date and
// title; brace lists fill the fields in declaration order, so a fifth value is the content, a
// sixth the author and a seventh the type.
struct FixturePost {
  qint64 id;
  QString site;
  QString date;
  QString title;
  QString content = QStringLiteral("<p>সাধারণ লেখা</p>");
  qint64 author = 1;
  QString type = QStringLiteral("post");
};

// The link and uuid are built from site and id, so each row is distinct; every link holds https,
// which the search tests rely on not being searched.
void addPost(const Database &db, const FixturePost &p) {
  const QVariantMap row{{"ID", p.id},           {"site", p.site},         {"post_date", p.date},
                        {"post_title", p.title}, {"post_modified", p.date}, {"post_type", p.type},
                        {"post_author", p.author}, {"post_estimated", qint64(2)}, {"thumbnail_url", ""},
                        {"original_content_link", QStringLiteral("https://%1.example/p%2/").arg(p.site).arg(p.id)},
                        {"post_content", p.content}, {"post_name", QStringLiteral("p%1").arg(p.id)},
                        {"has_pdf", qint64(0)},   {"uuid", QStringLiteral("u%1%2").arg(p.site).arg(p.id)}};
  QVERIFY(await(db.insert("posts", row)).ok());
}

void addUser(const Database &db, qint64 id, const QString &site, const QString &name, const QString &nicename) {
  QVERIFY(await(db.insert("users", {{"ID", id}, {"site", site}, {"display_name", name}, {"user_nicename", nicename},
                                    {"uuid", QStringLiteral("user%1%2").arg(site).arg(id)}})).ok());
}

// Builds a timestamp n minutes after midnight of one fixed day at +06:00: minute(75) gives hour 01
// and minute 15. Later minutes sort later, so n decides the order of fixture posts; n must stay
// below 1440 for a valid hour.
QString minute(int n) { return QStringLiteral("2024-03-01T%1:%2:00+06:00").arg(n / 60, 2, 10, QLatin1Char('0')).arg(n % 60, 2, 10, QLatin1Char('0')); }

// On error the message is logged and the default value is still returned, so the test fails at the
// next comparison rather than here.
template <class T> T ok(const DbResult<T> &result) {
  if (!result.ok()) qWarning() << "unexpected error:" << *result.error;
  return result.value;
}

QList<qint64> idsOf(const QList<Post> &posts) {
  QList<qint64> ids;
  for (const Post &p : posts) ids << p.id;
  return ids;
}

} // namespace

class TstListingQueries : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  // The sample copy, opened once in initTestCase; init makes it the main database again before
  // each test.
  Database m_sample;
  // Numbers the fixture files, so each useFixture call opens a file no earlier test wrote.
  int m_fixtures = 0;

  // Replaces the repository's main database for the rest of the test; init restores the sample
  // before the next one.
  Database useFixture() {
    const Database db = makeContentDb(m_dir.filePath(QStringLiteral("fixture%1.db").arg(++m_fixtures)));
    Repo::shared().dbMain = db;
    return db;
  }

  // Reads the first column of the first row, so sql must return at least one row, as COUNT(*)
  // does.
  qint64 count(const QString &sql) { return await(m_sample.rawQuery(sql)).value.first().first().toLongLong(); }

private slots:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    const QString copy = m_dir.filePath("content.db");
    // The temporary directory is new for each run, so the copy succeeds once the content database
    // has been built next to the test binary.
    QVERIFY2(QFile::copy(QCoreApplication::applicationDirPath() + "/../assets/velisto.db", copy),
             "build the content_db target first");
    // The copy keeps the source's permissions; owner write is granted so the tests can add rows.
    QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Opened through the repository under the main key; dereferencing db takes the open to have
    // succeeded.
    m_sample = *QCoro::waitFor(Repo::shared().getDBFromPath(copy, DatabaseKey::main, false)).db;
    Repo::shared().dbSecondary =
        QCoro::waitFor(Repo::shared().getDBFromPath(m_dir.filePath("user.db"), DatabaseKey::secondary, false)).db;
    QCoro::waitFor(UserPref::shared().initFromMain());
  }
  // Each test starts on the sample even if the one before swapped in a fixture or an unopened
  // handle.
  void init() { Repo::shared().dbMain = m_sample; }

  // Nine posts a page, newest first; with the flag off the page list starts with 0, the shuffled
  // page that shuffledPage reads.
  void postTypeArchive() {
    const qint64 total = count("SELECT COUNT(*) FROM posts WHERE site = 'velisto' AND post_type = 'post'");
    const Archive first = ok(QCoro::waitFor(Methods::getArchiveOfPostType("post", false, 1, "velisto")));
    QCOMPARE(first.page(), ArchivePage::post);
    QCOMPARE(first.totalCount(), int(total));
    QCOMPARE(first.currentPage(), 1);
    QCOMPARE(first.posts().size(), 9);
    QCOMPARE(first.countOnPage(), 9);
    QCOMPARE(first.pages().first(), 0);
    for (int i = 1; i < first.posts().size(); ++i) QVERIFY(first.posts()[i - 1].postDate >= first.posts()[i].postDate);
    // No post of the first page is narrated; the sample's post 1001, first on
    // the second page, is narrated by the audio item 5001.
    QVERIFY(first.mediaContents().isEmpty());

    const Archive second = ok(QCoro::waitFor(Methods::getArchiveOfPostType("post", false, 2, "velisto")));
    QCOMPARE(second.currentPage(), 2);
    // No id of page 2 appears on page 1: the pages do not overlap.
    for (qint64 id : idsOf(second.posts())) QVERIFY(!idsOf(first.posts()).contains(id));
    QVERIFY(!second.posts().isEmpty());
    const Post &narrated = second.posts().first();
    QCOMPARE(narrated.id, qint64(1001));
    // mediaContents holds only the narrated post, keyed by its mediaKey.
    QCOMPARE(second.mediaContents().keys(), QStringList{narrated.mediaKey()});
    QCOMPARE(second.mediaContents().value(narrated.mediaKey()).id, qint64(5001));

    // The flag turns page 0 into page 1, newest first.
    const Archive flagged = ok(QCoro::waitFor(Methods::getArchiveOfPostType("post", true, 0, "velisto")));
    QCOMPARE(flagged.currentPage(), 1);
    QCOMPARE(idsOf(flagged.posts()), idsOf(first.posts()));
    // With the flag on, page 0 is not offered at all.
    QVERIFY(!flagged.pages().contains(0));
  }

  // Listings follow the writes of the same handle (sync, merges, deletions)
  // at once: new, moved, retyped and removed posts.
  void archiveFollowsWrites() {
    // Twelve posts at minutes 1 to 12, all of type post on one site.
    const Database db = useFixture();
    for (int i = 1; i <= 12; ++i) addPost(db, {i, "velisto", minute(i), QStringLiteral("লেখা %1").arg(i)});
    auto firstPage = [] { return idsOf(ok(QCoro::waitFor(Methods::getArchiveOfPostType("post", true, 1, "velisto"))).posts()); };
    auto totalOf = [] { return ok(QCoro::waitFor(Methods::getArchiveOfPostType("post", true, 1, "velisto"))).totalCount(); };
    QCOMPARE(firstPage(), QList<qint64>({12, 11, 10, 9, 8, 7, 6, 5, 4}));

    // Post 13 is newest and pushes post 4 off page 1.
    addPost(db, {13, "velisto", minute(13), "নতুন"});
    QCOMPARE(firstPage(), QList<qint64>({13, 12, 11, 10, 9, 8, 7, 6, 5}));
    // Post 2 moves to minute 20 and becomes newest, post 12 becomes a poem and leaves the post
    // archive, and post 11 goes; of 13 posts 11 remain, so page 1 reads 2, 13, 10 down to 4.
    DbBatch sync;
    sync.update("posts", {{"post_date", minute(20)}}, "ID = ?", {qint64(2)});
    sync.update("posts", {{"post_type", "poem"}}, "ID = ?", {qint64(12)});
    sync.deleteRows("posts", "ID = ?", {qint64(11)});
    QVERIFY(await(db.commit(sync)).ok());
    QCOMPARE(firstPage(), QList<qint64>({2, 13, 10, 9, 8, 7, 6, 5, 4}));
    QCOMPARE(totalOf(), 11);
    // Also when another connection wrote the file.
    const Database other = await(Database::open(db.path())).db;
    QVERIFY(await(other.deleteRows("posts", "ID = ?", {qint64(2)})).ok());
    QCOMPARE(firstPage(), QList<qint64>({13, 10, 9, 8, 7, 6, 5, 4, 3}));
    QCOMPARE(totalOf(), 10);
  }

  // Page 0 with the flag off gives nine distinct posts of the site and type, in an order not
  // checked, and reports itself as page 0.
  void shuffledPage() {
    const Archive shuffled = ok(QCoro::waitFor(Methods::getArchiveOfPostType("post", false, 0, "velisto")));
    QCOMPARE(shuffled.currentPage(), 0);
    QCOMPARE(shuffled.posts().size(), 9);
    QCOMPARE(shuffled.pages().first(), 0);
    const QList<qint64> ids = idsOf(shuffled.posts());
    QCOMPARE(QSet<qint64>(ids.begin(), ids.end()).size(), 9);
    for (const Post &p : shuffled.posts()) {
      QCOMPARE(p.site, QString("velisto"));
      QCOMPARE(p.postType, QString("post"));
    }
  }

  // A published audio item pointing at post 1 of the site is found and keyed by site, type and id
  // joined with hyphens.
  void archiveMediaMap() {
    const Database db = useFixture();
    addPost(db, {1, "velisto", minute(1), "ক"});
    QVERIFY(await(db.execute("INSERT INTO media_contents (id, title, english, content_type, album_id, stream_url, site, post_id, "
                             "post_type, file_extension, status, created_at, updated_at) VALUES (5, 'অডিও', 'audio', 'audio', 9, "
                             "'https://media.example/a.mp3', 'velisto', 1, 'post', 'mp3', 'published', "
                             "'2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z')")).ok());
    const Archive archive = ok(QCoro::waitFor(Methods::getArchiveOfPostType("post", false, 1, "velisto")));
    QCOMPARE(archive.posts().size(), 1);
    QVERIFY(archive.mediaContents().contains("velisto-post-1"));
    QCOMPARE(archive.mediaContents().value("velisto-post-1").id, qint64(5));
  }

  // Past the last page and any negative page give an empty page, for archives, search and the
  // author list alike, while the archive still counts all its posts and search still returns a
  // result object.
  void pagesOutsideTheRange_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("beyond the last") << 99;
    QTest::newRow("negative") << -1;
    QTest::newRow("far negative") << -100000;
  }
  void pagesOutsideTheRange() {
    QFETCH(int, page);
    const Archive archive = ok(QCoro::waitFor(Methods::getArchiveOfPostType("post", false, page, "velisto")));
    QVERIFY(archive.posts().isEmpty());
    QVERIFY(archive.totalCount() > 0);
    Author author;
    author.id = 2;
    QVERIFY(ok(QCoro::waitFor(Methods::getArchiveOfAuthor(author, page, "velisto"))).posts().isEmpty());
    const auto found = ok(QCoro::waitFor(Methods::search(page, "brenmoss", "জীবন")));
    QVERIFY(found && found->archive.posts().isEmpty());
    QVERIFY(ok(QCoro::waitFor(Methods::getAuthors(page, "", "velisto"))).authors.isEmpty());
  }

  // A site with no rows gives empty results, not errors: zero counts, no authors or categories,
  // and no category even for a slug another site has.
  void unknownSiteGivesNothing() {
    QVERIFY(ok(QCoro::waitFor(Methods::getArchiveOfPostType("post", false, 1, "nosite"))).posts().isEmpty());
    const auto found = ok(QCoro::waitFor(Methods::search(1, "nosite", "")));
    QVERIFY(found && found->archive.totalCount() == 0);
    QCOMPARE(ok(QCoro::waitFor(Methods::getContentForLists("post", "", "nosite"))).count, 0);
    QVERIFY(ok(QCoro::waitFor(Methods::getAuthors(1, "", "nosite"))).authors.isEmpty());
    QVERIFY(QCoro::waitFor(Methods::getCategories("", "nosite")).isEmpty());
    QVERIFY(!QCoro::waitFor(Methods::getCategory("nosite", "poribar")));
  }

  // A type with no archive kind of its own is reported under the post kind and counts nothing
  // here.
  void typeWithoutPageKind() {
    const Archive archive = ok(QCoro::waitFor(Methods::getArchiveOfPostType("page", false, 1, "velisto")));
    QCOMPARE(archive.page(), ArchivePage::post);
    QCOMPARE(archive.totalCount(), 0);
  }

  void authorArchive() {
    Author author;
    author.id = 2;
    const qint64 total = count("SELECT COUNT(*) FROM posts WHERE site = 'velisto' AND post_author = 2");
    const Archive archive = ok(QCoro::waitFor(Methods::getArchiveOfAuthor(author, 1, "velisto")));
    QCOMPARE(archive.page(), ArchivePage::author);
    QCOMPARE(archive.totalCount(), int(total));
    for (const Post &p : archive.posts()) QCOMPARE(p.author->id, qint64(2));
    // Author archives have no shuffled slot: their page list starts at 1.
    QCOMPARE(archive.pages().first(), 1);
  }

  void categoryArchive() {
    const auto category = QCoro::waitFor(Methods::getCategory("velisto", "poribar"));
    QVERIFY(category);
    const Archive archive = ok(QCoro::waitFor(Methods::getArchiveOfSingleCategory(*category, 2, "velisto")));
    QCOMPARE(archive.page(), ArchivePage::category);
    QCOMPARE(archive.totalCount(), int(category->postIds().size()));
    // Page 2 holds all but the nine of page 1, which holds only when the category has 10 to 18
    // posts.
    QCOMPARE(archive.posts().size(), int(category->postIds().size()) - 9);
    for (const Post &p : archive.posts()) QVERIFY(category->postIds().contains(p.id));

    // An empty id list gives an empty page with total 0 and no error.
    Category empty;
    empty.name = "শূন্য";
    empty.postIdsJson = "[]";
    const Archive none = ok(QCoro::waitFor(Methods::getArchiveOfSingleCategory(empty, 1, "velisto")));
    QVERIFY(none.posts().isEmpty());
    QCOMPARE(none.totalCount(), 0);
  }

  // An unopened handle makes every query fail; each method returns the failure as an error rather
  // than as an empty list.
  void categoryArchiveFailureReachesCaller() {
    Repo::shared().dbMain = Database();
    Category category;
    category.postIdsJson = "[1]";
    QVERIFY(!QCoro::waitFor(Methods::getArchiveOfSingleCategory(category, 1, "velisto")).ok());
    QVERIFY(!QCoro::waitFor(Methods::search(1, "velisto", "x")).ok());
    QVERIFY(!QCoro::waitFor(Methods::getContentForLists("post", "", "velisto")).ok());
    QVERIFY(!QCoro::waitFor(Methods::getAuthors(1, "", "velisto")).ok());
  }

  // FTS5 operators in a search text are words of the phrase, never syntax.
  void searchSyntaxIsWords_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qint64>>("found");
    // In the fixture below, posts 1 to 4 of the searched site hold বই in title or content, post 2
    // only at the start of বইমেলা; results come newest first, so ids descend.
    QTest::newRow("plain") << "বই" << QList<qint64>{4, 3, 2, 1};
    // A word matches as a prefix: বইমে finds only বইমেলা.
    QTest::newRow("prefix") << "বইমে" << QList<qint64>{2};
    QTest::newRow("star") << "বই*" << QList<qint64>{4, 3, 2, 1};
    QTest::newRow("unbalanced quote") << "\"বই" << QList<qint64>{4, 3, 2, 1};
    // Only posts with the two words adjacent and in order: 3 and 1; post 4 has বই followed by সকাল
    // instead.
    QTest::newRow("quoted phrase") << "\"বই পড়া\"" << QList<qint64>{3, 1};
    QTest::newRow("minus") << "-বই" << QList<qint64>{4, 3, 2, 1};
    // NEAR is a word too: only post 3 has NEAR, বই and পড়া in a row.
    QTest::newRow("NEAR") << "NEAR(বই পড়া)" << QList<qint64>{3};
    // Post 4 has বই সকাল, but no post also holds the word NEAR before them.
    QTest::newRow("NEAR of two words") << "NEAR(বই সকাল)" << QList<qint64>{};
    // post_title is searched as a word, and no post holds it.
    QTest::newRow("column colon") << "post_title: বই" << QList<qint64>{};
    QTest::newRow("parentheses") << "(বই)" << QList<qint64>{4, 3, 2, 1};
    // The apostrophe stays inside the word and matches post 4's title.
    QTest::newRow("apostrophe") << "O'Neil" << QList<qint64>{4};
    QTest::newRow("only syntax") << "\"*():-" << QList<qint64>{};
    QTest::newRow("empty") << "" << QList<qint64>{};
    QTest::newRow("only a non-joiner") << QStringLiteral("\u200C") << QList<qint64>{};
    // Every post's link starts with https, yet nothing matches: the link column is not searched.
    QTest::newRow("link text not searched") << "https" << QList<qint64>{};
    // Post 5 matches only through its author রহিমা খাতুন, whose name starts with রহিম.
    QTest::newRow("author name prefix") << "রহিম" << QList<qint64>{5};
  }
  void searchSyntaxIsWords() {
    QFETCH(QString, text);
    QFETCH(QList<qint64>, found);
    const Database db = useFixture();
    addUser(db, 1, "brenmoss", "লেখক", "lekhok");
    addUser(db, 2, "brenmoss", "রহিমা খাতুন", "rahima");
    // User 2 of another site is named with বই; post 5 by user 2 is not found for বই, so authors
    // are looked up within the searched site.
    addUser(db, 2, "pelun", "বই লেখক", "boi");
    addPost(db, {1, "brenmoss", minute(1), "বই পড়া", "<p>সকাল</p>"});
    addPost(db, {2, "brenmoss", minute(2), "বইমেলা", "<p>মেলা</p>", 1, "poem"});
    addPost(db, {3, "brenmoss", minute(3), "NEAR বই পড়া", "<p>কথা</p>"});
    addPost(db, {4, "brenmoss", minute(4), "O'Neil", "<p>বই সকাল</p>"});
    addPost(db, {5, "brenmoss", minute(5), "গান", "<p>সুর</p>", 2});
    // Post 6 holds বই but belongs to another site and is never found.
    addPost(db, {6, "pelun", minute(6), "বই", "<p>বই</p>", 2});
    const auto result = QCoro::waitFor(Methods::search(1, "brenmoss", text));
    QVERIFY2(result.ok(), qPrintable(result.error.value_or("")));
    QVERIFY(result.value);
    QCOMPARE(result.value->archive.page(), ArchivePage::search);
    QCOMPARE(idsOf(result.value->archive.posts()), found);
    QCOMPARE(result.value->archive.totalCount(), int(found.size()));
  }

  void searchOfOtherSites_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qint64>>("found");
    // On this site a search text matches inside a word: মেল is found in বইমেলা.
    QTest::newRow("inside a word") << "মেল" << QList<qint64>{2};
    // User 7 exists on both sites; only the searched site's name, with করিম, finds post 3.
    QTest::newRow("author name only") << "করিম" << QList<qint64>{3};
    QTest::newRow("double quote") << "\"উক্তি\"" << QList<qint64>{4};
    QTest::newRow("apostrophe") << "it's" << QList<qint64>{5};
    QTest::newRow("ascii case") << "IT'S" << QList<qint64>{5};
    // Post 6 is of type page, which this search leaves out.
    QTest::newRow("unlisted type left out") << "পাতা" << QList<qint64>{};
    QTest::newRow("slug") << "p3" << QList<qint64>{3};
    // % and _ match only themselves: post 8 holds both.
    QTest::newRow("percent is a character") << "%" << QList<qint64>{8};
    QTest::newRow("underscore is a character") << "_" << QList<qint64>{8};
    QTest::newRow("percent inside") << "৫০% ছাড়" << QList<qint64>{8};
    // The space between ৫০% and ছাড় is required; % does not stand in for it.
    QTest::newRow("no wildcard between words") << "৫০%ছাড়" << QList<qint64>{};
    // If _ stood for any one character, ৫০_ would match the ৫০% of post 8.
    QTest::newRow("underscore not any letter") << "৫০_" << QList<qint64>{};
    QTest::newRow("backslash is a character") << "C:\\dir" << QList<qint64>{8};
    QTest::newRow("lone backslash") << "\\" << QList<qint64>{8};
    // Joiners alone fold to nothing: nothing is searched.
    QTest::newRow("only joiners") << QStringLiteral("\u200C\u200D") << QList<qint64>{};
  }
  void searchOfOtherSites() {
    QFETCH(QString, text);
    QFETCH(QList<qint64>, found);
    const Database db = useFixture();
    addUser(db, 7, "pelun", "আব্দুল করিম", "karim");
    addUser(db, 7, "velisto", "অন্য", "other");
    addPost(db, {1, "pelun", minute(1), "সকাল", "<p>রোদ</p>"});
    addPost(db, {2, "pelun", minute(2), "বইমেলা", "<p>ভিড়</p>"});
    addPost(db, {3, "pelun", minute(3), "গল্প", "<p>কথা</p>", 7});
    addPost(db, {4, "pelun", minute(4), "বাণী", "<p>তিনি বলেন \"উক্তি\"</p>"});
    addPost(db, {5, "pelun", minute(5), "It's time", "<p>x</p>"});
    addPost(db, {6, "pelun", minute(6), "পাতা", "<p>x</p>", 1, "page"});
    // Post 7 also has the title বইমেলা but is of another site.
    addPost(db, {7, "velisto", minute(7), "বইমেলা", "<p>x</p>"});
    addPost(db, {8, "pelun", minute(8), "৫০% ছাড়", "<p>নাম_এক C:\\dir</p>"});
    const auto result = QCoro::waitFor(Methods::search(1, "pelun", text));
    QVERIFY(result.ok() && result.value);
    QCOMPARE(idsOf(result.value->archive.posts()), found);
  }

  void searchPagesAreStable() {
    const Database db = useFixture();
    // Same dates everywhere: only a total order keeps pages apart.
    for (int i = 1; i <= 22; ++i) addPost(db, {i, "brenmoss", minute(0), QStringLiteral("কবিতা %1").arg(i)});
    QList<qint64> seen;
    for (int page = 1; page <= 3; ++page) {
      const auto result = ok(QCoro::waitFor(Methods::search(page, "brenmoss", "কবিতা")));
      QCOMPARE(result->archive.totalCount(), 22);
      QCOMPARE(result->archive.currentPage(), page);
      // 22 matches at nine a page give 9, 9 and 4.
      QCOMPARE(result->archive.countOnPage(), page < 3 ? 9 : 4);
      seen << idsOf(result->archive.posts());
    }
    // 22 distinct ids over three pages: no post is shown twice or skipped, which needs a tie-break
    // beyond the shared date.
    QCOMPARE(QSet<qint64>(seen.begin(), seen.end()).size(), 22);
    // Page 0 reads the first page too, and the same query gives the same page.
    QCOMPARE(idsOf(ok(QCoro::waitFor(Methods::search(0, "brenmoss", "কবিতা")))->archive.posts()), seen.mid(0, 9));
    QCOMPARE(idsOf(ok(QCoro::waitFor(Methods::search(2, "brenmoss", "কবিতা")))->archive.posts()), seen.mid(9, 9));
  }

  // A search for https must not count every post of the site, as it would if links were searched.
  void httpsDoesNotMatchEveryPost() {
    const qint64 all = count("SELECT COUNT(*) FROM posts WHERE site = 'brenmoss'");
    const auto result = ok(QCoro::waitFor(Methods::search(1, "brenmoss", "https")));
    QVERIFY(result);
    QVERIFY(result->archive.totalCount() < all);
  }

  void ftsEscape_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << "বই" << "বই";
    // Double quotes are doubled, the FTS5 form of a quote inside a quoted string.
    QTest::newRow("quotes doubled") << "a\"b\"" << "a\"\"b\"\"";
    // Apostrophes are left as they are.
    QTest::newRow("apostrophe stays") << "it's" << "it's";
  }
  void ftsEscape() {
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(Methods::ftsEscape(text), escaped);
  }

  void contentLists() {
    const Database db = useFixture();
    addUser(db, 1, "velisto", "লেখক এক", "ek");
    addPost(db, {1, "velisto", minute(1), "পুরনো"});
    addPost(db, {2, "velisto", minute(2), "নতুন", "<p>বিশেষ</p>", 9});
    addPost(db, {3, "velisto", minute(3), "কবিতা", "<p>x</p>", 1, "poem"});
    // Only post-type rows of the site, newest first: post 3 is a poem and left out, so 2 of 3.
    const Content all = ok(QCoro::waitFor(Methods::getContentForLists("post", "", "velisto")));
    QCOMPARE(all.count, 2);
    QCOMPARE(all.items[0].postTitle, QString("নতুন"));
    QCOMPARE(all.items[0].authorName, QString()); // no users row
    QCOMPARE(all.items[1].authorName, QString("লেখক এক"));
    QCOMPARE(all.items[1].id, qint64(1));
    // The filter matches post content: বিশেষ is only in post 2's content.
    const Content filtered = ok(QCoro::waitFor(Methods::getContentForLists("post", "বিশেষ", "velisto")));
    QCOMPARE(filtered.count, 1);
    QCOMPARE(filtered.items[0].id, qint64(2));
  }

  void authorList() {
    const Database db = useFixture();
    for (int i = 1; i <= 41; ++i) {
      addUser(db, i, "velisto", QStringLiteral("লেখক %1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("w%1").arg(i));
      // Each of users 1 to 41 writes one post on the site.
      addPost(db, {i, "velisto", minute(i), "x", "<p>x</p>", i});
    }
    // Users 50 to 52 have posts on the site and user 53 only on another site; the counts and
    // sorted first names below show that all four are left out of the list.
    addUser(db, 50, "velisto", "নেই", "not-found");
    addUser(db, 51, "velisto", "Admin", "admin");
    addUser(db, 52, "velisto", "t9rbQ", "t9rbQ");
    addUser(db, 53, "velisto", "পোস্টহীন", "idle");
    for (int id = 50; id <= 52; ++id) addPost(db, {id, "velisto", minute(id), "x", "<p>x</p>", id});
    addPost(db, {99, "pelun", minute(1), "x", "<p>x</p>", 53}); // a post on another site only

    // 40 authors a page: 41 listed authors make two pages.
    const AuthorListData first = ok(QCoro::waitFor(Methods::getAuthors(1, "", "velisto")));
    QCOMPARE(first.totalPages, 2);
    QCOMPARE(first.authors.size(), 40);
    // Names are padded to two digits, so text order matches number order and লেখক 01 sorts first.
    QCOMPARE(first.authors.first().displayName, QString("লেখক 01"));
    const AuthorListData second = ok(QCoro::waitFor(Methods::getAuthors(2, "", "velisto")));
    QCOMPARE(second.authors.size(), 1);
    QCOMPARE(second.authors.first().displayName, QString("লেখক 41"));

    // The filter matches the nicename: w4 finds w4, w40 and w41, while no display name holds w4.
    const AuthorListData filtered = ok(QCoro::waitFor(Methods::getAuthors(1, "w4", "velisto")));
    QCOMPARE(filtered.authors.size(), 3); // w4, w40, w41
    QCOMPARE(filtered.totalPages, 1);
    // A stray double quote neither fails nor narrows the list: 40 names hold লেখক.
    const auto quoted = QCoro::waitFor(Methods::getAuthors(1, "\"লেখক", "velisto"));
    QVERIFY(quoted.ok());
    QCOMPARE(quoted.value.authors.size(), 40);
    // The site's own name is not matched by the filter.
    QCOMPARE(ok(QCoro::waitFor(Methods::getAuthors(1, "velisto", "velisto"))).authors.size(), 0);
  }

  void categories() {
    const QList<Category> all = QCoro::waitFor(Methods::getCategories("", "velisto"));
    QCOMPARE(all.size(), int(count("SELECT COUNT(*) FROM categories WHERE site = 'velisto'")));
    // Sorted by name.
    for (int i = 1; i < all.size(); ++i) QVERIFY(all[i - 1].name <= all[i].name);
    // itih can only match a slug, since the name found is written in Bengali.
    const QList<Category> bySlug = QCoro::waitFor(Methods::getCategories("itih", "velisto"));
    QCOMPARE(bySlug.size(), 1);
    QCOMPARE(bySlug.first().name, QString("ইতিহাস"));
    // The filter's wildcards are characters: no slug or name holds them.
    QVERIFY(QCoro::waitFor(Methods::getCategories("_", "velisto")).isEmpty());
    QVERIFY(QCoro::waitFor(Methods::getCategories("%", "velisto")).isEmpty());
    // No category on an unknown slug, nor for a slug that belongs to another site.
    QVERIFY(!QCoro::waitFor(Methods::getCategory("velisto", "no-such")));
    QVERIFY(!QCoro::waitFor(Methods::getCategory("pelun", "poribar")));
  }

  // The listings read an index of the posts; a write through the handle
  // shows in the very next read of each of them.
  void writesShowInTheNextRead() {
    // Ten posts at minutes 1 to 10, all by author 1.
    const Database db = useFixture();
    for (int i = 1; i <= 10; ++i) addPost(db, {i, "velisto", minute(i), "ক"});
    auto firstPage = [] { return idsOf(ok(QCoro::waitFor(Methods::getArchiveOfPostType("post", true, 1, "velisto"))).posts()); };
    auto newest = [] {
      const QList<LatestPostStack> stacks = QCoro::waitFor(Methods::getLatestPostStacks());
      return stacks.isEmpty() || stacks.first().posts.isEmpty() ? qint64(-1) : stacks.first().posts.first().id;
    };
    auto post = [](qint64 id) { return *ok(QCoro::waitFor(Methods::getSingleByID(id, "velisto"))); };
    QCOMPARE(firstPage(), (QList<qint64>{10, 9, 8, 7, 6, 5, 4, 3, 2}));
    QCOMPARE(newest(), qint64(10));
    // Post 10 is the newest, so it has no next post.
    QVERIFY(!ok(QCoro::waitFor(Methods::nextPost(post(10)))));

    // Post 11 at minute 20 is newer than all ten.
    addPost(db, {11, "velisto", minute(20), "খ"});
    QCOMPARE(firstPage(), (QList<qint64>{11, 10, 9, 8, 7, 6, 5, 4, 3}));
    QCOMPARE(newest(), qint64(11));
    QCOMPARE(ok(QCoro::waitFor(Methods::nextPost(post(10))))->id, qint64(11));
    // Page 2's total counts 11 as well.
    QCOMPARE(ok(QCoro::waitFor(Methods::getArchiveOfPostType("post", true, 2, "velisto"))).totalCount(), 11);

    // Deleting post 11 brings back the first state in every listing.
    QVERIFY(await(db.deleteRows("posts", "ID = ?", {qint64(11)})).ok());
    QCOMPARE(firstPage(), (QList<qint64>{10, 9, 8, 7, 6, 5, 4, 3, 2}));
    QCOMPARE(newest(), qint64(10));
    QVERIFY(!ok(QCoro::waitFor(Methods::nextPost(post(10)))));

    // The oldest post becomes the newest.
    QVERIFY(await(db.update("posts", {{"post_date", minute(30)}}, "ID = ?", {qint64(1)})).ok());
    QCOMPARE(firstPage(), (QList<qint64>{1, 10, 9, 8, 7, 6, 5, 4, 3}));
    QCOMPARE(newest(), qint64(1));
    // After post 1 moves to minute 30, the post just before it in date order is post 10.
    QCOMPARE(ok(QCoro::waitFor(Methods::prevPost(post(1))))->id, qint64(10));
    Author author;
    author.id = 1;
    QCOMPARE(idsOf(ok(QCoro::waitFor(Methods::getArchiveOfAuthor(author, 1, "velisto"))).posts()).first(), qint64(1));
    // Every fixture post is by author 1, so the author archive and the content list also start
    // with the moved post.
    QCOMPARE(ok(QCoro::waitFor(Methods::getContentForLists("post", "", "velisto"))).items.first().id, qint64(1));
  }

  // Posts of one date come newest stored first, the same on every page.
  void equalDatesKeepOneOrder() {
    const Database db = useFixture();
    for (int i = 1; i <= 12; ++i) addPost(db, {i, "velisto", minute(1), "ক"});
    const Archive first = ok(QCoro::waitFor(Methods::getArchiveOfPostType("post", true, 1, "velisto")));
    const Archive second = ok(QCoro::waitFor(Methods::getArchiveOfPostType("post", true, 2, "velisto")));
    // All twelve share a minute; the two pages together read 12 down to 1, without overlap or gap,
    // the later-stored and here higher id first.
    QCOMPARE(idsOf(first.posts()) + idsOf(second.posts()), (QList<qint64>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  }

  void magazineYears() {
    const Database db = useFixture();
    addPost(db, {1, "brenmoss", "2015-12-31T17:59:59.000Z", "x"});
    addPost(db, {2, "brenmoss", "2015-12-31T18:00:00.000Z", "x"});
    addPost(db, {3, "brenmoss", "2016-05-31T18:00:00.000Z", "x"});
    addPost(db, {4, "velisto", "2010-05-31T18:00:00.000Z", "x"});
    addUser(db, 1, "brenmoss", "লেখক", "l");

    const QList<MagazineYear> status = QCoro::waitFor(Methods::getBrenmossMagazineYearsStatus());
    const int thisYear = QDate::currentDate().year();
    // One entry per year from the current year down to the oldest year the list holds, newest
    // first.
    QCOMPARE(status.size(), thisYear - 2007 + 1);
    QCOMPARE(status.first().year, thisYear);
    QCOMPARE(status.last().year, 2007);
    // Only posts of the magazine's site count: post 4 of another site adds no year.
    QCOMPARE(QCoro::waitFor(Methods::getBrenmossDownloadedMagazineYears()), (QList<int>{2016, 2015}));

    // Two rows remain, posts 1 and 4, so post 2, stored at 18:00 UTC on the year's last day, falls
    // in the later year: years are taken six hours ahead of UTC, and post 1, a second earlier,
    // stays in the earlier one.
    QCoro::waitFor(Methods::deleteBrenmossMagazineYear(2016));
    QCOMPARE(QCoro::waitFor(Methods::getBrenmossDownloadedMagazineYears()), QList<int>{2015});
    QCOMPARE(await(db.rawQuery("SELECT ID FROM posts ORDER BY ID")).value.size(), 2);
    // Users are not touched by deleting a year.
    QCOMPARE(await(db.rawQuery("SELECT * FROM users")).value.size(), 1);
  }
};

QTEST_GUILESS_MAIN(TstListingQueries)
#include "tst_listing_queries.moc"
