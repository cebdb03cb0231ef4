/*
 * Tests the single-post reader's state object, PageSingleState, without any QML, along with the
 * pure helpers it uses for scroll keys, the floating bar and text width. initTestCase prepares the
 * whole run once: user preferences, sample databases, settings and bookmarks. init and cleanup
 * keep the rows of a data-driven test apart from each other. Each test builds a started state
 * through open(), whose read-change callback increments m_readChanged, so the number of read-state
 * changes a page reports can be compared exactly. Tests that mark a stored post as read set it
 * back to unread at the end, so later tests still find it unread.
 */
#include "stdout_capture.h"
#include "test_content_db.h"
#include "test_env.h"

#include "reading/bookmark/bookmark_provider.h"
#include "reading/single/page_single_state.h"
#include "reading/single/scroll_keys.h"
#include "shell/app_router.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/constants/const.h"
#include "store/helper/global.h"
#include "store/helper/methods_db.h"
#include "store/helper/user_pref.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <memory>

namespace {

// Blocks on the coroutine lookup by ID and site. A missing post comes back as a
// default-constructed Post rather than an error, which is why neighbours() checks the returned ID.
Post stored(qint64 id, const QString &site) {
  const DbResult<std::optional<Post>> found = QCoro::waitFor(Methods::getSingleByID(id, site));
  return found.value.value_or(Post());
}

// Reads the read flag as persisted in the database, independent of what the state object believes.
bool markStored(const Post &post) { return QCoro::waitFor(Methods::hasPostMarkedAsRead(post)); }

// Keeps the menu's order, so a comparison with an expected list checks both which entries are
// present and where they sit.
QStringList values(const QVariantList &items) {
  QStringList list;
  for (const QVariant &item : items) list << item.toMap().value(QStringLiteral("value")).toString();
  return list;
}

// Returns the label of the first entry whose "value" matches, or an empty string when no entry
// matches.
QString labelOf(const QVariantList &items, const QString &value) {
  for (const QVariant &item : items)
    if (item.toMap().value(QStringLiteral("value")) == value) return item.toMap().value(QStringLiteral("label")).toString();
  return QString();
}

} // namespace

class TestPageSingle : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void cleanup();

  void autoMarkAtEightyPercent_data();
  void autoMarkAtEightyPercent();
  void autoMarkOncePerPage();
  void readToEndMarksAsScrollingDoes();
  void alreadyReadPost();
  void undoStopsMarking();
  void manualMark_data();
  void manualMark();
  void menuItems_data();
  void menuItems();
  void neighbours_data();
  void neighbours();
  void historyRecordedAtEveryBuild();
  void clipboardTexts_data();
  void clipboardTexts();
  void narration_data();
  void narration();
  void authorBox_data();
  void authorBox();
  void routeArgumentsAndBack();
  void scrollKeys_data();
  void scrollKeys();
  void floatingBar_data();
  void floatingBar();
  void textKeepsSideMargin_data();
  void textKeepsSideMargin();

private:
  // A started state with a counter of read-change calls.
  std::unique_ptr<PageSingleState> open(Post post, std::optional<MediaContent> content = std::nullopt,
                                        bool fromMedia = false);

  // Holds the sample databases for the whole run, so it has to outlive every test.
  QTemporaryDir m_dir;
  // Counts calls to the onReadChanged callback that open() installs. init() resets it for each
  // test and data row.
  int m_readChanged = 0;
};

void TestPageSingle::initTestCase() {
  QVERIFY(m_dir.isValid());
  QCoro::waitFor(UserPref::shared().initFromMain());
  const std::optional<QString> error = useSampleDatabases(m_dir, true);
  QVERIFY2(!error, qPrintable(error.value_or(QString())));
  // Captures what settings and bookmark loading print until the end of this function, keeping that
  // output out of the test log.
  StdoutCapture quiet;
  // An empty optional means loading succeeded; a value would be an error.
  QVERIFY(!QCoro::waitFor(SettingsProvider::shared().loadFromOnboarding()).has_value());
  // The history folder is in the cache once the bookmarks have loaded.
  QCoro::waitFor(BookmarkProvider::shared().loadOnce(UserPref::shared().interfaceLanguage()));
}

void TestPageSingle::init() {
  m_readChanged = 0;
  // Starts each test from a fresh route stack, so route depths and currentRoute() comparisons are
  // not affected by earlier tests.
  AppRouter::resetForTest();
}

void TestPageSingle::cleanup() {
  // Waits for pending bookmark writes so the next test's reads, such as the last-read folder, do
  // not race with them. qWait(0) then runs any queued events before the next test begins.
  QCoro::waitFor(BookmarkProvider::shared().waitForPendingWrites());
  QTest::qWait(0);
}

std::unique_ptr<PageSingleState> TestPageSingle::open(Post post, std::optional<MediaContent> content,
                                                      bool fromMedia) {
  auto state = std::make_unique<PageSingleState>();
  PageSingle args;
  args.post = std::move(post);
  args.mediaContent = std::move(content);
  args.openedFromMediaContent = fromMedia;
  // The lambda captures this, so the state must not outlive the test object. Every read-state
  // change the page reports lands in m_readChanged.
  args.onReadChanged = [this] { ++m_readChanged; };
  state->start(std::move(args));
  return state;
}

// The threshold is inclusive at 80 % of maxExtent: 790/1000 does not mark, while 800/1000 and
// 1000/1000 do. Content that cannot scroll (0 of 0) never marks, even though the offset equals the
// extent.
void TestPageSingle::autoMarkAtEightyPercent_data() {
  QTest::addColumn<double>("offset");
  QTest::addColumn<double>("maxExtent");
  QTest::addColumn<bool>("marks");
  QTest::newRow("79 %") << 790.0 << 1000.0 << false;
  QTest::newRow("80 %") << 800.0 << 1000.0 << true;
  QTest::newRow("end") << 1000.0 << 1000.0 << true;
  QTest::newRow("content does not scroll") << 0.0 << 0.0 << false;
}

void TestPageSingle::autoMarkAtEightyPercent() {
  QFETCH(double, offset);
  QFETCH(double, maxExtent);
  QFETCH(bool, marks);
  Post post = stored(1026, QStringLiteral("velisto"));
  // The database and the local copy are both set to unread, because the state reads isRead from
  // the post it is given.
  QCoro::waitFor(Methods::markArticleAsUnread(post));
  post.isRead = false;
  StdoutCapture out;
  auto state = open(post);
  QVERIFY(state->showReadBanner());
  QVERIFY(!state->markedNow());
  QCoro::waitFor(state->onScrolled(offset, maxExtent));
  QCOMPARE(state->markedNow(), marks);
  QCOMPARE(state->isRead(), marks);
  // Automatic marking switches itself off once it has marked, so it stays enabled exactly in the
  // rows that do not mark.
  QCOMPARE(state->autoMarkEnabled(), !marks);
  QCOMPARE(m_readChanged, marks ? 1 : 0);
  QCOMPARE(markStored(post), marks);
  QCOMPARE(out.text().contains(QStringLiteral("Marked as read automatically")), marks);
  QCOMPARE(out.text().contains(QStringLiteral("Scrolled to 80% of the page")), marks);
  // The banner keeps its place after the mark.
  QVERIFY(state->showReadBanner());
  // Restores the unread flag so that other rows and tests start from the same state.
  QCoro::waitFor(Methods::markArticleAsUnread(post));
}

void TestPageSingle::autoMarkOncePerPage() {
  Post post = stored(1029, QStringLiteral("velisto"));
  QCoro::waitFor(Methods::markArticleAsUnread(post));
  post.isRead = false;
  auto state = open(post);
  // Events arriving while the mark is written start nothing further.
  QCoro::Task<> first = state->onScrolled(900, 1000);
  QCoro::Task<> second = state->onScrolled(950, 1000);
  QCoro::waitFor(std::move(first));
  QCoro::waitFor(std::move(second));
  QCOMPARE(m_readChanged, 1);
  QVERIFY(state->markedNow());
  StdoutCapture out;
  // A third event after the mark changes nothing and logs nothing.
  QCoro::waitFor(state->onScrolled(1000, 1000));
  QCOMPARE(m_readChanged, 1);
  QVERIFY(!out.text().contains(QStringLiteral("Scrolled to 80%")));
  const QVariantList args{post.id, post.site};
  // Queries the activity table directly: a single row for this post and site shows that the
  // overlapping events wrote no duplicate.
  const DbRows rows = QCoro::waitFor(DatabaseMethods::tryRawQuery(
      *Repo::shared().dbSecondary, QStringLiteral("SELECT * FROM post_activities WHERE post_id = ? AND site = ?"),
      args));
  QCOMPARE(rows.size(), 1);
  QCoro::waitFor(Methods::markArticleAsUnread(post));
}

// The last block read aloud (or reached by the keys) marks the post as 80 %
// of the scroll does: once a page, with the banner, never after "Undo".
void TestPageSingle::readToEndMarksAsScrollingDoes() {
  Post post = stored(1031, QStringLiteral("velisto"));
  QCoro::waitFor(Methods::markArticleAsUnread(post));
  post.isRead = false;
  auto state = open(post);
  StdoutCapture out;
  // Read-to-end and a scroll to the end race here, as the two scroll events did above; together
  // they still give a single change.
  QCoro::Task<> first = state->onReadToEnd();
  QCoro::Task<> scrolled = state->onScrolled(1000, 1000);
  QCoro::waitFor(std::move(first));
  QCoro::waitFor(std::move(scrolled));
  QVERIFY(state->markedNow());
  QVERIFY(state->isRead());
  QVERIFY(markStored(post));
  QCOMPARE(m_readChanged, 1);
  QVERIFY(out.text().contains(QStringLiteral("Read to the end of the article")));
  // A second read-to-end on the same page is ignored.
  QCoro::waitFor(state->onReadToEnd());
  QCOMPARE(m_readChanged, 1);
  // Undo is reported as a change of its own, which brings the count to 2.
  QCoro::waitFor(state->undo());
  QCOMPARE(m_readChanged, 2);
  // After Undo, reaching the end no longer marks the post, either in the state or in the database.
  QCoro::waitFor(state->onReadToEnd());
  QVERIFY(!state->isRead());
  QVERIFY(!markStored(post));
  QCOMPARE(m_readChanged, 2);
}

void TestPageSingle::alreadyReadPost() {
  Post post = stored(1053, QStringLiteral("velisto"));
  QCoro::waitFor(Methods::markArticleAsRead(post));
  // Fetched again so that isRead comes from the database rather than being set by hand.
  post = stored(1053, QStringLiteral("velisto"));
  QVERIFY(post.isRead);
  auto state = open(post);
  QVERIFY(!state->showReadBanner());
  QCOMPARE(labelOf(state->menuItems(), QStringLiteral("markAsRead")), QStringLiteral("Mark as Unread"));
  // An already read post neither marks itself again nor calls the callback.
  QCoro::waitFor(state->onScrolled(1000, 1000));
  QVERIFY(!state->markedNow());
  QCOMPARE(m_readChanged, 0);
  QCoro::waitFor(Methods::markArticleAsUnread(post));
}

void TestPageSingle::undoStopsMarking() {
  Post post = stored(1056, QStringLiteral("velisto"));
  // Only the local copy is set to unread. The automatic mark and the Undo below decide what the
  // database holds.
  post.isRead = false;
  auto state = open(post);
  QCoro::waitFor(state->onScrolled(900, 1000));
  QVERIFY(state->markedNow());
  QCoro::waitFor(state->undo());
  // One change for the automatic mark and one for Undo.
  QCOMPARE(m_readChanged, 2);
  QVERIFY(!state->isRead());
  QVERIFY(!state->markedNow());
  QVERIFY(!state->showReadBanner());
  QVERIFY(!markStored(post));
  StdoutCapture out;
  QCoro::waitFor(state->onScrolled(1000, 1000));
  QVERIFY(!state->isRead());
  QVERIFY(!markStored(post));
  QVERIFY(!out.text().contains(QStringLiteral("Scrolled to 80%")));
  QCOMPARE(m_readChanged, 2);
}

void TestPageSingle::manualMark_data() {
  QTest::addColumn<bool>("readBefore");
  QTest::newRow("unread to read") << false;
  QTest::newRow("read to unread") << true;
}

void TestPageSingle::manualMark() {
  QFETCH(bool, readBefore);
  Post post = stored(1080, QStringLiteral("velisto"));
  if (readBefore)
    QCoro::waitFor(Methods::markArticleAsRead(post));
  else
    QCoro::waitFor(Methods::markArticleAsUnread(post));
  post.isRead = readBefore;
  auto state = open(post);
  // The menu's "markAsRead" entry toggles the flag in either direction. Each toggle is one
  // reported change, and it hides the banner and ends automatic marking.
  QCoro::waitFor(state->onMenuSelected(QStringLiteral("markAsRead")));
  QCOMPARE(state->isRead(), !readBefore);
  QCOMPARE(markStored(post), !readBefore);
  QCOMPARE(m_readChanged, 1);
  QVERIFY(!state->showReadBanner());
  QVERIFY(!state->autoMarkEnabled());
  QCOMPARE(labelOf(state->menuItems(), QStringLiteral("markAsRead")),
           readBefore ? QStringLiteral("Mark as Read") : QStringLiteral("Mark as Unread"));
  // After a manual change the page never marks by itself.
  if (readBefore) {
    // Only the row that ends unread can show that a scroll to the end no longer marks. In the
    // other row the post is already read.
    QCoro::waitFor(state->onScrolled(1000, 1000));
    QVERIFY(!state->isRead());
    QVERIFY(!markStored(post));
  }
  QCoro::waitFor(Methods::markArticleAsUnread(post));
}

// The "pdf" entry appears only when hasPdf is set, between "markAsRead" and "openInBrowser". The
// rest of the order does not change.
void TestPageSingle::menuItems_data() {
  QTest::addColumn<bool>("hasPdf");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("with pdf") << true
                            << QStringList{"bookmark", "markAsRead", "pdf", "openInBrowser", "share", "copy", "settings"};
  QTest::newRow("without pdf") << false
                               << QStringList{"bookmark", "markAsRead", "openInBrowser", "share", "copy", "settings"};
}

void TestPageSingle::menuItems() {
  QFETCH(bool, hasPdf);
  QFETCH(QStringList, expected);
  Post post = stored(1002, QStringLiteral("velisto"));
  // The flags are set on the local copy only; the menu is built from the post handed to start().
  post.hasPdf = hasPdf;
  post.isRead = false;
  auto state = open(post);
  QCOMPARE(values(state->menuItems()), expected);
  QCOMPARE(labelOf(state->menuItems(), QStringLiteral("markAsRead")), QStringLiteral("Mark as Read"));
  QCOMPARE(labelOf(state->menuItems(), QStringLiteral("copy")), QStringLiteral("Copy Full Article"));
}

void TestPageSingle::neighbours_data() {
  QTest::addColumn<QString>("site");
  QTest::addColumn<qint64>("id");
  QTest::addColumn<bool>("shown");
  // Neighbours are looked up within the post's own site and type.
  QTest::addColumn<qint64>("prevId"); // 0: none
  QTest::addColumn<qint64>("nextId");
  // velisto 1001 shares its ID with a brenmoss post of an earlier date.
  QTest::newRow("first of its type") << "velisto" << qint64(1001) << true << qint64(0) << qint64(1002);
  QTest::newRow("in the middle") << "velisto" << qint64(1002) << true << qint64(1001) << qint64(1026);
  QTest::newRow("another site") << "pelun" << qint64(505) << true << qint64(501) << qint64(509);
  QTest::newRow("magazine site") << "brenmoss" << qint64(1003) << false << qint64(0) << qint64(0);
}

void TestPageSingle::neighbours() {
  QFETCH(QString, site);
  QFETCH(qint64, id);
  QFETCH(bool, shown);
  QFETCH(qint64, prevId);
  QFETCH(qint64, nextId);
  const Post post = stored(id, site);
  // Guards against a missing sample post, which stored() would return as a default Post.
  QCOMPARE(post.id, id);
  auto state = open(post);
  // A narrated post rebuilds once its narration is found: the last query's answer counts.
  QCoro::waitFor(state->loadNeighbours());
  QCOMPARE(state->showNeighbours(), shown);
  QTRY_COMPARE(state->prevPost() ? state->prevPost()->id : 0, prevId);
  QTRY_COMPARE(state->nextPost() ? state->nextPost()->id : 0, nextId);
  // Each neighbour must come from the same site as the post that was opened.
  if (state->prevPost()) QCOMPARE(state->prevPost()->site, site);
  if (state->nextPost()) QCOMPARE(state->nextPost()->site, site);
}

void TestPageSingle::historyRecordedAtEveryBuild() {
  // Returns the post IDs held in the last-read folder, in the folder's order, or an empty list
  // when the folder is not found.
  auto lastReadIds = [] {
    const DbResult<std::optional<Folder>> folder =
        QCoro::waitFor(BookmarkProvider::shared().getLastReadFolderWithItems());
    QList<qint64> ids;
    if (folder.value)
      for (const FolderItem &item : folder.value->items) ids << item.postId;
    return ids;
  };
  auto first = open(stored(1107, QStringLiteral("velisto")));
  QCoro::waitFor(BookmarkProvider::shared().waitForPendingWrites());
  auto second = open(stored(1110, QStringLiteral("velisto")));
  QCoro::waitFor(BookmarkProvider::shared().waitForPendingWrites());
  // Each opened page records its post, with the most recent first: 1110, then 1107.
  QCOMPARE(lastReadIds().mid(0, 2), (QList<qint64>{1110, 1107}));
  // Only the first reader is left open, so only it can be rebuilt and recorded again.
  second.reset();
  // A theme change rebuilds the open reader, which records its post again.
  const int builds = first->buildCount();
  StdoutCapture out;
  // Changing the font size makes the open reader rebuild. The size is set back at the end of the
  // test.
  QCoro::waitFor(ThemeProvider::shared().changeFontSize(ThemeProvider::shared().fontSize() + 1, true));
  QTRY_VERIFY(first->buildCount() > builds);
  QCoro::waitFor(BookmarkProvider::shared().waitForPendingWrites());
  QVERIFY(out.text().contains(QStringLiteral("build() PageSingle")));
  QVERIFY(out.text().contains(QStringLiteral("PageSingle()\n")));
  // The rebuild records 1107 again, which moves it ahead of 1110.
  QCOMPARE(lastReadIds().mid(0, 2), (QList<qint64>{1107, 1110}));
  QCoro::waitFor(ThemeProvider::shared().changeFontSize(ThemeProvider::shared().fontSize() - 1, true));
}

void TestPageSingle::clipboardTexts_data() {
  QTest::addColumn<QString>("site");
  QTest::addColumn<QString>("menu");
  QTest::addColumn<QString>("expectedText");
  QTest::addColumn<QString>("expectedSnack");
  // The site's base address comes from the constant site map. The velisto rows build links as that
  // origin, then "/id/", then the post ID (77).
  const QString origin = Const::SITES_URL().value(QStringLiteral("velisto"));
  QTest::newRow("share")
      << "velisto" << "share" << QStringLiteral("নদীর ধারে ভোর by রহিম উদ্দিন\n\n") + origin + "/id/77"
      << "URL copied in clipboard!";
  // On the magazine site, the shared link is the post's originalContentLink rather than an ID
  // link.
  QTest::newRow("share on the magazine site")
      << "brenmoss" << "share" << QStringLiteral("নদীর ধারে ভোর by রহিম উদ্দিন\n\nhttps://brenmoss.example/2019/nodi/")
      << "URL copied in clipboard!";
  // The full copy holds the title, a blank line, and then the body with its tags removed. The
  // separator becomes "***" and the &nbsp; entity stays as written. The title, a "By" line with
  // the author and the link follow.
  QTest::newRow("copy") << "velisto" << "copy"
                        << QStringLiteral("নদীর ধারে ভোর\n\nভোরবেলা নদী\n***দুই&nbsp;তীর\n\nনদীর ধারে ভোর\nBy রহিম উদ্দিন\n") +
                               origin + "/id/77"
                        << "Full content copied!";
}

void TestPageSingle::clipboardTexts() {
  QFETCH(QString, site);
  QFETCH(QString, menu);
  QFETCH(QString, expectedText);
  QFETCH(QString, expectedSnack);
  // Built by hand instead of read from the database, so the clipboard text depends only on the
  // fields set here.
  Post post;
  post.id = 77;
  post.site = site;
  post.postType = QStringLiteral("post");
  post.postTitle = QStringLiteral("নদীর ধারে ভোর");
  post.postDate = QStringLiteral("2019-01-15T04:00:00.000Z");
  post.author = Author{3, QStringLiteral("রহিম উদ্দিন"), QStringLiteral("rahim")};
  post.originalContentLink = QStringLiteral("https://brenmoss.example/2019/nodi/");
  post.postContent = QStringLiteral("<p>ভোরবেলা <b>নদী</b></p>\n<sep></sep><p>দুই&nbsp;তীর</p>");
  auto state = open(post);
  // The first argument of snackRequested is the message shown to the user.
  QSignalSpy snacks(&ToastService::shared(), &ToastService::snackRequested);
  QCoro::waitFor(state->onMenuSelected(menu));
  QCOMPARE(QGuiApplication::clipboard()->text(), expectedText);
  QCOMPARE(snacks.size(), 1);
  QCOMPARE(snacks.first().first().toString(), expectedSnack);
}

void TestPageSingle::narration_data() {
  QTest::addColumn<qint64>("id");
  QTest::addColumn<bool>("given");
  QTest::addColumn<bool>("fromMedia");
  QTest::addColumn<bool>("playButton");
  // A play button shows for a post with its own narration or with content handed over. It does not
  // show when the page was opened from that narration, or when there is no narration at all.
  QTest::newRow("narrated post") << qint64(1001) << false << false << true;
  QTest::newRow("opened from the narration") << qint64(1001) << false << true << false;
  QTest::newRow("content handed over") << qint64(1002) << true << false << true;
  QTest::newRow("no narration") << qint64(1002) << false << false << false;
}

void TestPageSingle::narration() {
  QFETCH(qint64, id);
  QFETCH(bool, given);
  QFETCH(bool, fromMedia);
  QFETCH(bool, playButton);
  std::optional<MediaContent> content;
  if (given) {
    // A distinctive ID lets the last check confirm that the handed-over content is kept and not
    // replaced by a lookup.
    content = MediaContent();
    content->id = 999;
  }
  auto state = open(stored(id, QStringLiteral("velisto")), content, fromMedia);
  QVERIFY(state->didLoad());
  QCoro::waitFor(state->_load()); // a second lookup does nothing
  QTRY_COMPARE(state->showPlayButton(), playButton);
  // Waits and checks a second time, so a lookup that finishes late cannot flip the button after
  // the first match.
  QTest::qWait(50);
  QCOMPARE(state->showPlayButton(), playButton);
  if (given) QCOMPARE(state->mediaContent()->id, qint64(999));
}

void TestPageSingle::authorBox_data() {
  QTest::addColumn<QString>("nicename"); // empty: no author
  QTest::addColumn<QString>("link");
  QTest::addColumn<bool>("box");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("originalLink");
  // An author whose nicename is "not-found" hides the box, but the name is still returned. With no
  // author, the box shows "..." as its name. Of the last two rows, the one with the two-character
  // link "ab" and no author shows no original link, while "abc" with an author does.
  QTest::newRow("author") << "rahim" << "https://velisto.example/a/" << true << "রহিম" << true;
  QTest::newRow("not-found author") << "not-found" << "https://velisto.example/a/" << false << "রহিম" << true;
  QTest::newRow("no author") << "" << "ab" << true << "..." << false;
  QTest::newRow("three characters") << "admin" << "abc" << true << "রহিম" << true;
}

void TestPageSingle::authorBox() {
  QFETCH(QString, nicename);
  QFETCH(QString, link);
  QFETCH(bool, box);
  QFETCH(QString, name);
  QFETCH(bool, originalLink);
  Post post;
  post.id = 9;
  post.site = QStringLiteral("velisto");
  post.originalContentLink = link;
  if (!nicename.isEmpty()) post.author = Author{4, QStringLiteral("রহিম"), nicename};
  auto state = open(post);
  QCOMPARE(state->showAuthorBox(), box);
  QCOMPARE(state->authorBoxName(), name);
  QCOMPARE(state->showOriginalLink(), originalLink);
  StdoutCapture out;
  // With an author, opening pushes the "/single-author" route. Without one, it only logs the
  // message, and the router's current route stays empty after init's reset.
  state->openAuthor();
  QCOMPARE(out.text().contains(QStringLiteral("Author is null. Can't navigate to author page")), nicename.isEmpty());
  QCOMPARE(AppRouter::shared().currentRoute(),
           nicename.isEmpty() ? QString() : QStringLiteral("/single-author"));
}

void TestPageSingle::routeArgumentsAndBack() {
  AppRouter &router = AppRouter::shared();
  router.reportInitialRoute();
  // The initial report leaves "/onboarding" on the stack. "/" then sits above it, as the final
  // stack comparison shows.
  router.pushNamed(QStringLiteral("/"));
  const Post post = stored(1002, QStringLiteral("velisto"));
  // The highlight text, the flag and the callback travel in the route's arguments. setRouteIndex
  // then reads them back from that index.
  AppRouter::pushSingle(QStringLiteral("নদী"), false, [this] { ++m_readChanged; }, post);
  PageSingleState first;
  first.setRouteIndex(router.depth() - 1);
  QVERIFY(first.hasPost());
  QCOMPARE(first.post().id, qint64(1002));
  QCOMPARE(first.highlightText(), QStringLiteral("নদী"));
  QCoro::waitFor(first.loadNeighbours());
  QVERIFY(first.hasNext());
  // The next link opens a second reader that reports to the same list.
  first.openNext();
  // A depth of 4 means the initial route, "/", and the two reader routes.
  QTRY_COMPARE(router.depth(), 4);
  PageSingleState second;
  second.setRouteIndex(router.depth() - 1);
  QCOMPARE(second.post().id, qint64(1026));
  // The second reader was opened through openNext and still calls the callback passed with the
  // first route, so the counter reaches 1.
  QCoro::waitFor(second.onMenuSelected(QStringLiteral("markAsRead")));
  QCOMPARE(m_readChanged, 1);
  // Going back from the second reader removes both reader routes. Only the two routes that were
  // there before the first push remain.
  QCOMPARE(second.back(), 2);
  QCOMPARE(router.stack(), (QStringList{QStringLiteral("/onboarding"), QStringLiteral("/")}));
  QCoro::waitFor(Methods::markArticleAsUnread(second.post()));
}

// A view 500 high over 2000 of content, at 600 (origin 0).
void TestPageSingle::scrollKeys_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<double>("from");
  QTest::addColumn<double>("to"); // -1: the key is not taken
  // A line step is 40 (600 to 640). A page step is 450 (600 to 1050). The end is content minus
  // view, 2000 - 500 = 1500. Results are clamped to [0, 1500], so 1400 + 450 stops at 1500 and 10
  // - 40 stops at 0.
  QTest::newRow("down a line") << int(Qt::Key_Down) << 0 << 600.0 << 640.0;
  QTest::newRow("up a line") << int(Qt::Key_Up) << 0 << 600.0 << 560.0;
  QTest::newRow("page down") << int(Qt::Key_PageDown) << 0 << 600.0 << 1050.0;
  QTest::newRow("page up") << int(Qt::Key_PageUp) << 0 << 600.0 << 150.0;
  QTest::newRow("home") << int(Qt::Key_Home) << 0 << 600.0 << 0.0;
  QTest::newRow("end") << int(Qt::Key_End) << 0 << 600.0 << 1500.0;
  QTest::newRow("page down stops at the end") << int(Qt::Key_PageDown) << 0 << 1400.0 << 1500.0;
  QTest::newRow("up stops at the top") << int(Qt::Key_Up) << 0 << 10.0 << 0.0;
  // Letters, Space and Ctrl or Alt combinations give no target, which leaves those keys to other
  // handlers. Shift+Page Down still pages, from 0 to 450.
  QTest::newRow("letters do not scroll") << int(Qt::Key_A) << 0 << 600.0 << -1.0;
  QTest::newRow("space is the controls'") << int(Qt::Key_Space) << 0 << 600.0 << -1.0;
  QTest::newRow("ctrl+end is a shortcut") << int(Qt::Key_End) << int(Qt::ControlModifier) << 600.0 << -1.0;
  QTest::newRow("alt+up is a shortcut") << int(Qt::Key_Up) << int(Qt::AltModifier) << 600.0 << -1.0;
  QTest::newRow("shift+page down still pages") << int(Qt::Key_PageDown) << int(Qt::ShiftModifier) << 0.0 << 450.0;
}

void TestPageSingle::scrollKeys() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(double, from);
  QFETCH(double, to);
  const std::optional<double> y = ScrollKeys::target(key, Qt::KeyboardModifiers(modifiers), from, 0, 2000, 500);
  QCOMPARE(y.has_value(), to >= 0);
  if (y) QCOMPARE(*y, to);
  // A list with a header above its first row (origin below 0) keeps its ends.
  const std::optional<double> shifted = ScrollKeys::target(key, Qt::KeyboardModifiers(modifiers), from - 100, -100, 2000, 500);
  if (y) QCOMPARE(*shifted, to - 100);
  // Content shorter than the view does not move.
  const std::optional<double> shortList = ScrollKeys::target(key, Qt::KeyboardModifiers(modifiers), 0, 0, 300, 500);
  if (y) QCOMPARE(*shortList, 0.0);
}

// The 56 high floating bar: it follows the text out on the way down and is
// whole again at any move up (no key leaves it half shown) and at the top.
void TestPageSingle::floatingBar_data() {
  QTest::addColumn<double>("shift");
  QTest::addColumn<double>("lastY");
  QTest::addColumn<double>("y");
  QTest::addColumn<double>("after");
  // Moving down 40 from fully shown gives -40. Another 40 would give -80, which is clamped to -56,
  // the bar's height. Any upward move, even one pixel, gives 0, and so does reaching or
  // overscrolling past the top. No move keeps the current shift.
  QTest::newRow("down 40 from shown") << 0.0 << 300.0 << 340.0 << -40.0;
  QTest::newRow("down past the bar") << -40.0 << 340.0 << 380.0 << -56.0;
  QTest::newRow("one line up from hidden") << -56.0 << 800.0 << 760.0 << 0.0;
  QTest::newRow("a pixel up from half shown") << -28.0 << 800.0 << 799.0 << 0.0;
  QTest::newRow("at the top") << -56.0 << 40.0 << 0.0 << 0.0;
  QTest::newRow("no move keeps it") << -20.0 << 500.0 << 500.0 << -20.0;
  QTest::newRow("overscroll above the top") << -10.0 << 5.0 << -30.0 << 0.0;
}

void TestPageSingle::floatingBar() {
  QFETCH(double, shift);
  QFETCH(double, lastY);
  QFETCH(double, y);
  QFETCH(double, after);
  // The arguments go in the order shift, height, new y, last y, which differs from the order of
  // the data columns.
  QCOMPARE(PageSingleState::barShiftAfter(shift, 56, y, lastY), after);
}

void TestPageSingle::textKeepsSideMargin_data() {
  QTest::addColumn<double>("window");
  QTest::addColumn<double>("width");
  // Narrow windows lose 12 on each side (420 to 396, 560 to 536). A wide window is capped: 1100
  // gives 550, leaving 275 on each side. A 10-pixel window gives 0.
  QTest::newRow("narrow window") << 420.0 << 396.0;
  QTest::newRow("just wider than the text") << 560.0 << 536.0;
  QTest::newRow("wide window") << 1100.0 << 550.0;
  QTest::newRow("tiny window") << 10.0 << 0.0;
}

void TestPageSingle::textKeepsSideMargin() {
  QFETCH(double, window);
  QFETCH(double, width);
  QCOMPARE(PageSingleState::textWidth(window), width);
  // Each side keeps at least kMinSideMargin, or half the window when the window is narrower than
  // that: a 10-pixel window gives a margin of 5.
  QVERIFY((window - PageSingleState::textWidth(window)) / 2 >= std::min(window / 2, PageSingleState::kMinSideMargin));
}

// Supplies main() with a Qt application object, which the clipboard test needs.
QTEST_MAIN(TestPageSingle)
#include "tst_page_single.moc"
