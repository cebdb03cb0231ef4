// Post lookups, neighbours, latest stacks, thumbnails and read marks, on the
// generated sample database and on small fixture databases.
#include "store/constants/const.h"
#include "store/helper/methods_db.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

#include "test_await.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Tokenizer options appended to every fixture table: unicode61 keeps letters, numbers, private-use
// characters and combining marks (the M* category) inside tokens, and the two escaped characters
// also count as token characters, so Bengali words are not split at vowel signs or joiners.
const QString kTokenize = QStringLiteral(
    "tokenize=\"unicode61 categories 'L* N* Co M*' tokenchars '\u200D\u200C'\"");

// A content database with the shipped layout, filled from test rows.
Database makeContentDb(const QString &path) {
  const DbOpenResult opened = await(Database::open(path, {.createIfMissing = true}));
  const Database db = opened.db;
  // The tables are FTS5 virtual tables whose columns declare no types, so a fixture row can store
  // text where the reader expects a number; badRowIsAnError relies on this.
  await(db.execute(QStringLiteral("CREATE VIRTUAL TABLE posts USING fts5(ID, site, post_date, post_title, "
                                  "post_modified, post_type, post_author, post_estimated, thumbnail_url, "
                                  "original_content_link, post_content, post_name, has_pdf, uuid, ") + kTokenize + ')'));
  await(db.execute(QStringLiteral("CREATE VIRTUAL TABLE users USING fts5(ID, site, display_name, user_nicename, uuid, ") +
                   kTokenize + ')'));
  await(db.execute(QStringLiteral("CREATE VIRTUAL TABLE categories USING fts5(ID, site, slug, name, post_ids_json, uuid, ") +
                   kTokenize + ')'));
  // The handle is returned unopened by any repo; useFixture is what installs it as the main
  // database.
  return db;
}

void addPost(const Database &db, qint64 id, const QString &site, const QString &date, const QString &type = "post",
             QVariant estimated = qint64(3)) {
  const QVariantMap row{{"ID", id},
                        {"site", site},
                        {"post_date", date},
                        {"post_title", QStringLiteral("শিরোনাম %1").arg(id)},
                        {"post_modified", date},
                        {"post_type", type},
                        {"post_author", qint64(1)},
                        {"post_estimated", estimated},
                        {"thumbnail_url", QStringLiteral("https://img.example/%1.jpg").arg(id)},
                        {"original_content_link", QStringLiteral("https://%1.example/p%2/").arg(site).arg(id)},
                        {"post_content", QStringLiteral("<p>লেখা</p>")},
                        {"post_name", QStringLiteral("p%1").arg(id)},
                        {"has_pdf", qint64(0)},
                        {"uuid", QStringLiteral("u-%1-%2").arg(site).arg(id)}};
  // A failed insert is recorded as a test failure but only returns from this helper; the calling
  // test goes on.
  QVERIFY(await(db.insert("posts", row)).ok());
}

// The day is zero-padded, so day(5) is "2024-01-05T10:00:00+06:00". With a fixed time and offset,
// string order matches time order.
QString day(int n) { return QStringLiteral("2024-01-%1T10:00:00+06:00").arg(n, 2, 10, QLatin1Char('0')); }

// On error it logs the message and still returns result.value, so the assertion that follows fails
// on that value.
template <class T> T ok(const DbResult<T> &result) {
  if (!result.ok()) qWarning() << "unexpected error:" << *result.error;
  return result.value;
}

} // namespace

// Every test reads through Repo::shared().dbMain, which points either at the copied sample
// database or at a fresh fixture. init() resets it before each test.
class TstPostQueries : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  // Copy of the sample content database; init() puts it back as the main database before every
  // test.
  Database m_sample;
  // Counts fixtures so each call gets a new empty file (fixture1.db, fixture2.db, …) in the
  // temporary directory.
  int m_fixtures = 0;

  // A fresh fixture database as the content database.
  Database useFixture() {
    const Database db = makeContentDb(m_dir.filePath(QStringLiteral("fixture%1.db").arg(++m_fixtures)));
    // Replaces the shared main database, so the Methods calls in the test read only the fixture's
    // rows.
    Repo::shared().dbMain = db;
    return db;
  }

  void setSwitch(bool on) {
    // Writes the "is_features_unlocked" preference. With it on, latestStacks sees stacks from
    // several sites; with it off, a single main-site stack.
    QVERIFY(QCoro::waitFor(UserPref::shared().prefs()->setBool("is_features_unlocked", on)));
  }

private slots:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    // The sample database is expected next to the test binary, one directory up under assets; the
    // copy keeps the original untouched.
    const QString source = QCoreApplication::applicationDirPath() + QStringLiteral("/../assets/velisto.db");
    const QString copy = m_dir.filePath("content.db");
    QVERIFY2(QFile::copy(source, copy), "build the content_db target first");
    // The copy may keep the source file's permissions, so it is made owner-writable before it is
    // opened.
    QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const DBOrErr main = QCoro::waitFor(Repo::shared().getDBFromPath(copy, DatabaseKey::main, false));
    QVERIFY(main.db);
    m_sample = *main.db;
    // A per-run user database in the temporary directory serves as the secondary store that holds
    // read marks in post_activities.
    const DBOrErr user = QCoro::waitFor(Repo::shared().getDBFromPath(m_dir.filePath("user.db"), DatabaseKey::secondary, false));
    QVERIFY(user.db);
    Repo::shared().dbSecondary = user.db;
    // Preferences are initialised only after both databases are in place.
    QCoro::waitFor(UserPref::shared().initFromMain());
  }

  void init() {
    Repo::shared().dbMain = m_sample;
    // Restoring the sample and turning the switch off keeps one test's fixture or preference from
    // leaking into the next.
    setSwitch(false);
  }

  void singleLookups() {
    const auto byId = ok(QCoro::waitFor(Methods::getSingleByID(1001, "velisto")));
    QVERIFY(byId);
    QCOMPARE(byId->site, QString("velisto"));
    QVERIFY(byId->author.has_value());
    QStringList names;
    for (const Category &c : byId->categories) names << c.name;
    names.sort();
    // Sorted first, because the order in which categories come back is not part of the contract.
    QCOMPARE(names, (QStringList{"জীবন ও সমাজ", "সাহিত্য"}));

    // The lookup by type, site and slug must resolve to the same post as the lookup by ID.
    const auto bySlug = ok(QCoro::waitFor(Methods::getSingle(byId->postType, "velisto", byId->postName)));
    QVERIFY(bySlug);
    QCOMPARE(bySlug->id, qint64(1001));
    // The same ID on another site is another post.
    const auto other = ok(QCoro::waitFor(Methods::getSingleByID(1001, "brenmoss")));
    QVERIFY(other);
    QCOMPARE(other->site, QString("brenmoss"));

    // An unknown ID, slug or site gives an empty value with no error; an error would also log a
    // warning through ok().
    QVERIFY(!ok(QCoro::waitFor(Methods::getSingleByID(424242, "velisto"))));
    QVERIFY(!ok(QCoro::waitFor(Methods::getSingle("post", "velisto", "no-such-slug"))));
    QVERIFY(!ok(QCoro::waitFor(Methods::getSingleByID(1001, "nosuchsite"))));
  }

  void categoriesMatchWholeElements_data() {
    QTest::addColumn<QString>("postIdsJson");
    QTest::addColumn<bool>("holds");
    // Each row is the post_ids_json of category 12 and whether post 12 counts as a member.
    QTest::newRow("alone") << "[12]" << true;
    QTest::newRow("first") << "[12,5]" << true;
    QTest::newRow("middle") << "[5,12,7]" << true;
    QTest::newRow("last") << "[5,12]" << true;
    // Each number contains "12" as text, but none equals 12, so membership must compare whole
    // array elements.
    QTest::newRow("longer number") << "[112,120,1212]" << false;
    QTest::newRow("empty") << "[]" << false;
  }
  void categoriesMatchWholeElements() {
    QFETCH(QString, postIdsJson);
    QFETCH(bool, holds);
    const Database db = useFixture();
    // The category's own ID equals the post ID: it must not count.
    QVERIFY(await(db.insert("categories", {{"ID", qint64(12)}, {"site", "velisto"}, {"slug", "s12"}, {"name", "বিভাগ"},
                                            {"post_ids_json", postIdsJson}, {"uuid", "c"}})).ok());
    // This category lists post 12 but belongs to another site, so it must not be counted for
    // velisto.
    QVERIFY(await(db.insert("categories", {{"ID", qint64(99)}, {"site", "pelun"}, {"slug", "o"}, {"name", "অন্য"},
                                            {"post_ids_json", "[12]"}, {"uuid", "d"}})).ok());
    const auto categories = ok(QCoro::waitFor(Methods::getCategoriesOfAPost(12, "velisto")));
    QCOMPARE(categories.size(), holds ? 1 : 0);
  }

  // The fixture has no users or categories, so the post still loads, with no author and an empty
  // category list.
  void authorAndCategoryMayBeMissing() {
    const Database db = useFixture();
    addPost(db, 7, "velisto", day(1));
    const auto post = ok(QCoro::waitFor(Methods::getSingleByID(7, "velisto")));
    QVERIFY(post);
    QVERIFY(!post->author);
    QVERIFY(post->categories.isEmpty());
  }

  void badRowIsAnError() {
    const Database db = useFixture();
    // post_estimated is stored as the text "three"; reading the row must give an error result
    // rather than a post.
    addPost(db, 7, "velisto", day(1), "post", QString("three"));
    const auto result = QCoro::waitFor(Methods::getSingleByID(7, "velisto"));
    QVERIFY(!result.ok());
  }

  void directQueriesReportFailure() {
    Repo::shared().dbMain = Database(); // not open: every statement fails
    Post post;
    post.site = "velisto";
    post.postType = "post";
    post.postDate = day(1);
    // Neighbour and category queries pass the database failure on as an error result.
    QVERIFY(!QCoro::waitFor(Methods::nextPost(post)).ok());
    QVERIFY(!QCoro::waitFor(Methods::prevPost(post)).ok());
    QVERIFY(!QCoro::waitFor(Methods::getCategoriesOfAPost(1, "velisto")).ok());
    // Guarded lookups read the failure as nothing.
    const auto single = QCoro::waitFor(Methods::getSingleByID(1, "velisto"));
    // getSingleByID reports success with an empty value when its query fails, and getAuthor gives
    // a false value.
    QVERIFY(single.ok() && !single.value);
    QVERIFY(!QCoro::waitFor(Methods::getAuthor(1, "velisto")));
  }

  // Neighbours stay within the same site and type and are ordered by post_date. Post 2 (another
  // site) and post 3 (another type) are never returned.
  void neighbours() {
    const Database db = useFixture();
    addPost(db, 1, "velisto", day(1));
    addPost(db, 2, "brenmoss", day(2)); // another site in between
    addPost(db, 3, "velisto", day(2), "history"); // another type in between
    addPost(db, 4, "velisto", day(3));
    addPost(db, 5, "velisto", day(3)); // the very same date
    addPost(db, 6, "velisto", day(5));
    auto post = [](qint64 id) { return *ok(QCoro::waitFor(Methods::getSingleByID(id, "velisto"))); };

    const auto next1 = ok(QCoro::waitFor(Methods::nextPost(post(1))));
    QVERIFY(next1);
    // Posts 4 and 5 share the next date, so either may come back.
    QVERIFY(next1->id == 4 || next1->id == 5);
    const auto next4 = ok(QCoro::waitFor(Methods::nextPost(post(4))));
    QCOMPARE(next4->id, qint64(6)); // 5 shares 4's date: not next
    const auto prev6 = ok(QCoro::waitFor(Methods::prevPost(post(6))));
    QVERIFY(prev6->id == 4 || prev6->id == 5);
    const auto prev4 = ok(QCoro::waitFor(Methods::prevPost(post(4))));
    // Post 5 shares 4's date and post 3 has another type, so the previous post is 1.
    QCOMPARE(prev4->id, qint64(1));
    // The newest post has no next and the oldest has no previous: both give an empty value, not an
    // error.
    QVERIFY(!ok(QCoro::waitFor(Methods::nextPost(post(6)))));
    QVERIFY(!ok(QCoro::waitFor(Methods::prevPost(post(1)))));
  }

  void randomPost() {
    // Repeated a few times because the pick is random; every pick must be a main-site post of type
    // "post".
    for (int i = 0; i < 5; ++i) {
      const auto post = ok(QCoro::waitFor(Methods::getSingleByRandom()));
      QVERIFY(post);
      QCOMPARE(post->site, Const::MAIN_SITE);
      QCOMPARE(post->postType, QString("post"));
    }
    const Database db = useFixture();
    addPost(db, 1, "velisto", day(1), "history");
    addPost(db, 2, "pelun", day(1), "post");
    // The test expects neither fixture row to qualify, so the result is empty and not an error.
    QVERIFY(!ok(QCoro::waitFor(Methods::getSingleByRandom())));
  }

  void latestStacks_data() {
    QTest::addColumn<QString>("sites"); // newest first, one letter a post
    QTest::addColumn<QStringList>("expected"); // per stack: site letter and post count
    // Trace: A,A,A make a stack of three. The fourth A is skipped because a stack is full at
    // three. B starts stack two, and the final A starts stack three.
    QTest::newRow("run beyond three") << "AAAABA" << QStringList{"A3", "B1", "A1"};
    QTest::newRow("single site") << "AA" << QStringList{"A2"};
    QStringList fifteen;
    QString alternating;
    // Twenty alternating posts would make twenty one-post stacks; only the first fifteen are kept.
    for (int i = 0; i < 20; ++i) alternating += i % 2 ? 'B' : 'A';
    for (int i = 0; i < 15; ++i) fifteen << (i % 2 ? "B1" : "A1");
    QTest::newRow("at most fifteen") << alternating << fifteen;
    // The walk stops before every row once fifteen stacks exist: the
    // fifteenth keeps its first post even when its run goes on.
    QStringList lastCut = fifteen.mid(0, 14);
    lastCut << "A1";
    // Fourteen alternating posts end on B. The next A opens stack fifteen, and the walk stops
    // before the following two A's and the B.
    QTest::newRow("fifteenth stack holds one") << alternating.left(14) + "AAAB" << lastCut;
  }
  void latestStacks() {
    QFETCH(QString, sites);
    QFETCH(QStringList, expected);
    const Database db = useFixture();
    const QMap<QChar, QString> key{{'A', "velisto"}, {'B', "pelun"}};
    for (int i = 0; i < sites.size(); ++i)
      addPost(db, 100 + i, key[sites[i]], QStringLiteral("2024-02-01T10:%1:00+06:00").arg(59 - i, 2, 10, QLatin1Char('0')));
    // A page with a far-future date would lead every stack if page were a listed type.
    addPost(db, 99, "velisto", "2030-01-01T00:00:00+06:00", "page"); // not a listed type
    setSwitch(true);
    const QList<LatestPostStack> stacks = QCoro::waitFor(Methods::getLatestPostStacks());
    QStringList got;
    for (int i = 0; i < stacks.size(); ++i) {
      // Stack indexes are 1-based and follow list order.
      QCOMPARE(stacks[i].index, i + 1);
      got << key.key(stacks[i].site) + QString::number(stacks[i].posts.size());
    }
    QCOMPARE(got, expected);
    QCOMPARE(stacks.first().posts.first().id, qint64(100));
  }

  void latestStackWithSwitchOff() {
    const QList<LatestPostStack> stacks = QCoro::waitFor(Methods::getLatestPostStacks());
    QCOMPARE(stacks.size(), 1);
    QCOMPARE(stacks[0].index, 1);
    QCOMPARE(stacks[0].site, Const::MAIN_SITE);
    // With the switch off, the sample yields one main-site stack holding all 42 listed posts,
    // ordered newest first by date string.
    QCOMPARE(stacks[0].posts.size(), 42); // every listed post of the sample's main site
    for (const Post &p : stacks[0].posts) QCOMPARE(p.site, Const::MAIN_SITE);
    for (int i = 1; i < stacks[0].posts.size(); ++i)
      QVERIFY(stacks[0].posts[i - 1].postDate >= stacks[0].posts[i].postDate);
  }

  void thumbnails() {
    const auto urls = ok(QCoro::waitFor(Methods::getAllThumbnailUrls("velisto")));
    // Counted straight from the table, so the method must return one URL per velisto row with a
    // non-empty thumbnail.
    const qint64 withThumb = await(m_sample.rawQuery(
        "SELECT COUNT(*) AS n FROM posts WHERE site = 'velisto' AND thumbnail_url != ''")).value.first()["n"].toLongLong();
    QVERIFY(withThumb > 0);
    QCOMPARE(urls.size(), withThumb);
    QVERIFY(ok(QCoro::waitFor(Methods::getAllThumbnailUrls("nosuchsite"))).isEmpty());
  }

  // The image download takes each thumbnail as the cards load it: one rule,
  // so what is downloaded for offline use is what the cards show.
  void thumbnailsAreWhatTheCardsLoad_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("loaded"); // "" for none
    // The site's configured origin, which site-relative paths resolve against.
    const QString origin = Const::SITES_URL().value("velisto");
    QTest::newRow("absolute") << "https://img.example/a.jpg" << "https://img.example/a.jpg";
    QTest::newRow("surrounding blanks") << "  https://img.example/a.jpg\n" << "https://img.example/a.jpg";
    // The address is trimmed, scheme-relative addresses get https, site paths are joined to the
    // origin, and non-ASCII characters and spaces are percent-encoded. Non-web schemes, unparsable
    // hosts and blanks give no address.
    QTest::newRow("no scheme") << "//img.example/a.jpg" << "https://img.example/a.jpg";
    QTest::newRow("the site's own path") << "/wp-content/a.jpg" << origin + "/wp-content/a.jpg";
    QTest::newRow("Bengali file name") << "https://img.example/ছবি.jpg" << "https://img.example/%E0%A6%9B%E0%A6%AC%E0%A6%BF.jpg";
    QTest::newRow("a blank in the path") << "https://img.example/my photo.jpg" << "https://img.example/my%20photo.jpg";
    QTest::newRow("not a web address") << "ftp://img.example/a.jpg" << "";
    QTest::newRow("broken host") << "http://[::1/a.jpg" << "";
    QTest::newRow("blank") << "   " << "";
  }
  void thumbnailsAreWhatTheCardsLoad() {
    QFETCH(QString, stored);
    QFETCH(QString, loaded);
    const Database db = useFixture();
    addPost(db, 1, "velisto", day(1));
    // addPost always sets a URL, so the stored value is overwritten here with the row under test.
    QVERIFY(await(db.execute("UPDATE posts SET thumbnail_url = ? WHERE ID = 1", {stored})).ok());
    const auto post = ok(QCoro::waitFor(Methods::getSingleByID(1, "velisto")));
    QVERIFY(post);
    QCOMPARE(post->thumbnailSource().value_or(QUrl()), QUrl(loaded));
    QCOMPARE(post->hasThumbnail(), !loaded.isEmpty());
    const QStringList urls = ok(QCoro::waitFor(Methods::getAllThumbnailUrls("velisto")));
    // The bulk list applies the same rule: a rejected address is left out instead of appearing as
    // an empty string.
    QCOMPARE(urls, loaded.isEmpty() ? QStringList{} : QStringList{loaded});
    // The download asks the cache for the very address the card loads.
    if (!loaded.isEmpty()) QCOMPARE(QUrl(urls.first()), *post->thumbnailSource());
  }

  void readMarkRoundTrip() {
    Post post = *ok(QCoro::waitFor(Methods::getSingleByID(1001, "velisto")));
    QVERIFY(!post.isRead);
    // Marking twice must still leave a single row for this site, ID and type.
    QCoro::waitFor(Methods::markArticleAsRead(post));
    QCoro::waitFor(Methods::markArticleAsRead(post));
    const DbRows rows = await(Repo::shared().dbSecondary->rawQuery(
        "SELECT * FROM post_activities WHERE site = 'velisto' AND post_id = 1001")).value;
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]["has_read"].toLongLong(), 1);
    QCOMPARE(rows[0]["post_type"].toString(), post.postType);
    // A fresh lookup reports the mark through isRead.
    QVERIFY(ok(QCoro::waitFor(Methods::getSingleByID(1001, "velisto")))->isRead);

    // Per site, ID and type.
    Post other = *ok(QCoro::waitFor(Methods::getSingleByID(1001, "brenmoss")));
    QVERIFY(!other.isRead);
    Post otherType = post;
    otherType.postType = "poem";
    // Read marks are keyed by site, ID and type, so changing only the type reads as unread.
    QVERIFY(!QCoro::waitFor(Methods::hasPostMarkedAsRead(otherType)));

    // A second matching row is inserted directly, so unmarking must remove every matching row, as
    // the empty table check shows.
    await(Repo::shared().dbSecondary->insert("post_activities", {{"site", "velisto"}, {"post_id", qint64(1001)},
                                                                 {"post_type", post.postType}, {"has_read", 1}}));
    QCoro::waitFor(Methods::markArticleAsUnread(post));
    QVERIFY(!QCoro::waitFor(Methods::hasPostMarkedAsRead(post)));
    QCOMPARE(await(Repo::shared().dbSecondary->rawQuery("SELECT * FROM post_activities")).value.size(), 0);
  }
};

// Runs with a QCoreApplication and no GUI; initTestCase needs it for applicationDirPath().
QTEST_GUILESS_MAIN(TstPostQueries)
#include "tst_post_queries.moc"
