/*
 * Checks the reading module's archive rules with Qt Test: page button labels and page lists, card
 * frames, texts and accessible names, the card model's in-place updates, and the home state's
 * titles, loads and retries. initTestCase copies the sample databases read-only into m_dir and
 * loads settings and theme as onboarding leaves them. init gives each case a fresh router and the
 * velisto site. Cases that must control when a page arrives swap the home's query for HeldQueries,
 * whose promises stay open until the test answers them. Other cases query the shipped sample
 * database through Methods and push routes on the shared AppRouter.
 */
#include "stdout_capture.h"
#include "test_content_db.h"
#include "test_env.h"

#include "reading/archive/archive_host_state.h"
#include "reading/archive/archive_pages_state.h"
#include "reading/archive/component_archive_state.h"
#include "reading/article/article_cards.h"
#include "reading/article/card_texts.h"
#include "reading/home/my_home_page_state.h"
#include "shell/app_router.h"
#include "shell/components/custom_app_bar.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/helper/methods_db.h"
#include "store/helper/user_pref.h"

#include <algorithm>

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

// Builds an in-memory post archive with ids counting up from 100 and titles made of the site plus
// the index. For example, pageOf("pelun", 2, 2, 11) gives pelun0 and pelun1 as page 2 of 11. A
// negative total means the total equals posts, so a call with one count gives a complete single
// page.
Archive pageOf(const QString &site, int posts, int currentPage = 1, int total = -1) {
  QList<Post> list;
  for (int i = 0; i < posts; ++i) {
    Post post;
    post.id = 100 + i;
    post.site = site;
    post.postType = QStringLiteral("post");
    post.postTitle = site + QString::number(i);
    list.append(post);
  }
  ArchiveOptions options;
  options.postType = QStringLiteral("post");
  return Archive(ArchivePage::post, list, currentPage, posts, total < 0 ? posts : total, {}, options);
}

// Answers each listing request only when the test says so.
struct HeldQueries {
  // One pending request: the site and page asked for, and the promise whose future the coroutine
  // awaits.
  struct Held {
    QString site;
    int page = 0;
    std::shared_ptr<QPromise<DbResult<Archive>>> promise;
  };
  QList<Held> held;
  // Requests whose coroutine is still suspended; maxRunning keeps the highest count seen, so a
  // test can prove that loads never overlapped.
  int running = 0;
  int maxRunning = 0;

  // Returns a page query that records each call in held and suspends on a started promise until
  // answer fills it. The lambda captures this, so the HeldQueries must outlive every state that
  // uses the query. The bool argument is ignored.
  MyHomePageState::PageQuery query() {
    return [this](QString site, int page, bool) -> QCoro::Task<DbResult<Archive>> {
      auto promise = std::make_shared<QPromise<DbResult<Archive>>>();
      // Started before its future is taken, so the future reports running until answer finishes
      // it; drain in emptyRetriesPerSiteAndNoDuplicateLoad relies on that to find unanswered
      // requests.
      promise->start();
      held.append({site, page, promise});
      // Counted on entry, before the suspension, so two overlapping requests would raise
      // maxRunning to 2.
      maxRunning = std::max(maxRunning, ++running);
      QFuture<DbResult<Archive>> future = promise->future();
      // Resumes here after answer; the result reaches the home as if the database had returned it.
      DbResult<Archive> result = co_await future;
      --running;
      co_return result;
    };
  }
  // Adds the result and finishes the promise, which resumes the awaiting coroutine. The index is
  // the request's position in held, which follows call order.
  void answer(int index, DbResult<Archive> result) {
    held[index].promise->addResult(std::move(result));
    held[index].promise->finish();
  }
};

} // namespace

// The rules of the home screen, the paged archive, the page buttons, the
// cards and the archive pages.
class TestArchiveRules : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void pageButtonLabels_data();
  void pageButtonLabels();
  void archiveRows_data();
  void archiveRows();
  void cardRules_data();
  void cardRules();
  void cardViewTexts_data();
  void cardViewTexts();
  void cardNames_data();
  void cardNames();
  void cardDescriptions_data();
  void cardDescriptions();
  void cardModelUpdatesInPlace();
  void cardRebindsWhatChanged_data();
  void cardRebindsWhatChanged();
  void homeTitles_data();
  void homeTitles();
  void bottomBarTitleFollowsTabsAndLoads();
  void newestRequestWins();
  void busyShowsOnlyForSlowLoads();
  void emptyRetriesPerSiteAndNoDuplicateLoad();
  void failingQueryGivesEmptyPage_data();
  void failingQueryGivesEmptyPage();
  void menuFollowsHiddenSwitch();
  void archivePageTitles();
  void archivePagesLoadFromRoutes();
  void hostedViewUrls();
  void siteSwitchSyncReloadsShownPage();
  void pullToRefreshSyncsThenReloads();

private:
  // Switches the shared settings to site and fails the calling test on an error; the provider's
  // log output is captured so it stays out of the test output.
  void switchSite(const QString &site) {
    StdoutCapture quiet;
    QVERIFY(!QCoro::waitFor(SettingsProvider::shared().switchSite(site)).has_value());
  }
  // Holds the sample databases for the whole run and must live as long as the test object, because
  // the databases are opened from it.
  QTemporaryDir m_dir;
};

// Runs once before all cases, in this order: preferences, then the sample databases opened
// read-only from m_dir, then settings and theme. An error from loading settings fails the run.
void TestArchiveRules::initTestCase() {
  QVERIFY(m_dir.isValid());
  QCoro::waitFor(UserPref::shared().initFromMain());
  const std::optional<QString> error = useSampleDatabases(m_dir, true);
  QVERIFY2(!error, qPrintable(error.value_or(QString())));
  StdoutCapture quiet;
  QVERIFY(!QCoro::waitFor(SettingsProvider::shared().loadFromOnboarding()).has_value());
  QCoro::waitFor(ThemeProvider::shared().loadFromOnboarding());
}

// Runs before each case, so every case starts on a fresh router with its initial route reported
// and the velisto site selected, whatever the previous case switched to or pushed.
void TestArchiveRules::init() {
  AppRouter::resetForTest();
  AppRouter::shared().reportInitialRoute();
  switchSite(QStringLiteral("velisto"));
}

// Page -1 stands for a gap, 0 for the shuffle entry and positive numbers for pages; only the
// shuffle entry gets the style key p3.
void TestArchiveRules::pageButtonLabels_data() {
  QTest::addColumn<int>("page");
  QTest::addColumn<int>("current");
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("style");
  QTest::addColumn<QString>("spoken");
  QTest::newRow("gap") << -1 << 3 << "..." << "p" << "More pages";
  QTest::newRow("shuffle, shown") << 0 << 0 << "Shuffle" << "p3" << "Shuffle, current";
  QTest::newRow("page") << 7 << 3 << "7" << "p" << "Page 7";
  QTest::newRow("current page") << 3 << 3 << "3" << "p" << "Page 3, current";
}

void TestArchiveRules::pageButtonLabels() {
  QFETCH(int, page);
  QFETCH(int, current);
  QTEST(Pagination::label(page), "label");
  QTEST(Pagination::styleKey(page), "style");
  QTEST(Pagination::accessibleName(page, current), "spoken");
  // Only the shuffle entry has a line height, 2.0; every other entry reports 0.
  QCOMPARE(Pagination::lineHeight(page), page == 0 ? 2.0 : 0.0);
}

// The totals imply nine posts a page: 9 posts give one page, 10 give two, 27 give three and 90
// give ten. With no posts there are no buttons, no footer and no pages.
void TestArchiveRules::archiveRows_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("total");
  QTest::addColumn<int>("current");
  QTest::addColumn<bool>("buttons");
  QTest::addColumn<bool>("footer");
  QTest::addColumn<QList<int>>("pages");
  const int post = int(ArchivePage::post), author = int(ArchivePage::author);
  QTest::newRow("nothing") << post << 0 << 1 << false << false << QList<int>{};
  QTest::newRow("one page of 9") << post << 9 << 1 << false << true << QList<int>{0, 1};
  QTest::newRow("10 posts") << post << 10 << 1 << true << true << QList<int>{0, 1, 2};
  QTest::newRow("3 pages, post type") << post << 27 << 1 << true << true << QList<int>{0, 1, 2, 3};
  // The author archive gets the same pages as the post-type one, without the shuffle entry 0.
  QTest::newRow("3 pages, author") << author << 27 << 1 << true << true << QList<int>{1, 2, 3};
  // With ten pages and page 5 shown, the list keeps 0 and 1, a gap, pages 3 to 7 around the
  // current page, another gap and the last page, 10.
  QTest::newRow("10 pages at 5") << post << 90 << 5 << true << true << QList<int>{0, 1, -1, 3, 4, 5, 6, 7, -1, 10};
  // On the shuffled page (current 0), the list shows 0, 1, 2, a gap and the last page, 10.
  QTest::newRow("shuffled page") << post << 90 << 0 << true << true << QList<int>{0, 1, 2, -1, 10};
}

void TestArchiveRules::archiveRows() {
  QFETCH(int, kind);
  QFETCH(int, total);
  QFETCH(int, current);
  ArchiveOptions options;
  // The option follows the kind: an author for author archives, the post type otherwise.
  if (ArchivePage(kind) == ArchivePage::author) options.author = Author();
  else options.postType = QStringLiteral("post");
  ComponentArchiveState state;
  // The archive carries no posts, only a total; the buttons, footer and page list come from the
  // total, the current page and the kind.
  state.setArchive(Archive(ArchivePage(kind), {}, current, 0, total, {}, options));
  QTEST(state.showPageButtons(), "buttons");
  QTEST(state.showFooter(), "footer");
  QVariantList expected;
  QFETCH(QList<int>, pages);
  for (int page : pages) expected.append(page);
  QCOMPARE(state.pages(), expected);
}

// Sticked cards are bands with no radius and a border of 1, with a thumbnail and shadow only when
// a thumbnail URL exists. Framed cards have a radius of 10 and a border of 0.5, and never show the
// thumbnail.
void TestArchiveRules::cardRules_data() {
  QTest::addColumn<QString>("thumbnail");
  QTest::addColumn<bool>("sticked");
  QTest::addColumn<bool>("dark");
  QTest::addColumn<bool>("showThumbnail");
  QTest::addColumn<bool>("shadow");
  QTest::addColumn<double>("radius");
  QTest::addColumn<double>("border");
  QTest::newRow("band with thumbnail") << "http://x/a.png" << true << false << true << true << 0.0 << 1.0;
  QTest::newRow("band without thumbnail") << "" << true << false << false << false << 0.0 << 1.0;
  QTest::newRow("framed, thumbnail never shown") << "http://x/a.png" << false << true << false << false << 10.0 << 0.5;
}

void TestArchiveRules::cardRules() {
  QFETCH(QString, thumbnail);
  QFETCH(bool, sticked);
  QFETCH(bool, dark);
  Post post;
  post.thumbnailUrl = thumbnail;
  const HorizontalCardFrame frame = ArticleCards::horizontalFrame(post, sticked, dark);
  QTEST(frame.showThumbnail, "showThumbnail");
  QTEST(frame.hasShadow, "shadow");
  QTEST(frame.radius, "radius");
  QTEST(frame.borderWidth, "border");
  // The text starts 15 in from the edge when the thumbnail shows, and at 0 otherwise.
  QCOMPARE(frame.textStart, frame.showThumbnail ? 15.0 : 0.0);

  // Titles, page kinds and the relative age hold for every row.
  post.postTitle = QString(60, QChar(0x0995));
  // A 60-character title is cut to 50 characters plus three dots; a title of exactly 50 stays
  // whole, so the cut applies only above 50.
  QCOMPARE(ArticleCards::cardTitle(post), QString(50, QChar(0x0995)) + QStringLiteral("..."));
  post.postTitle = QString(50, QLatin1Char('a'));
  QCOMPARE(ArticleCards::cardTitle(post), post.postTitle);
  QCOMPARE(ArticleCards::pageKindOf(QStringLiteral("ArchivePage.author")), ArchivePage::author);
  QCOMPARE(ArticleCards::pageKindOf(QStringLiteral("latest")), ArchivePage::latest);
  // An unknown page name falls back to the post page.
  QCOMPARE(ArticleCards::pageKindOf(QStringLiteral("nonsense")), ArchivePage::post);
  QVERIFY(ArticleCards::authorTapDisabled(ArchivePage::author));
  QVERIFY(!ArticleCards::authorTapDisabled(ArchivePage::category));
  QVERIFY(ArticleCards::showsTimeAgo(ArchivePage::latest));
  post.postDate = QStringLiteral("2025-12-23T10:00:00");
  // Three days and one second after the post date reads as 3 days ago; the fixed now keeps this
  // the same on every run.
  QCOMPARE(ArticleCards::timeAgo(post, QDateTime::fromString(QStringLiteral("2025-12-26T10:00:01"), Qt::ISODate)),
           QStringLiteral("3 days ago"));
  post.postDate = QStringLiteral("not a date");
  // A date that does not parse gives an empty age.
  QCOMPARE(ArticleCards::timeAgo(post), QString());
}

// What a card shows is made once from the post, with bad input kept in bounds.
void TestArchiveRules::cardViewTexts_data() {
  // kind is a page name for pageKindOf; change is bare, huge or markup, or empty for the full
  // post.
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("change");
  QTest::newRow("post page") << "post" << "";
  QTest::newRow("author page: no author tap") << "author" << "";
  QTest::newRow("latest page: relative age") << "latest" << "";
  QTest::newRow("search page: highlighted title") << "search" << "";
  QTest::newRow("no author, no thumbnail, empty body") << "post" << "bare";
  QTest::newRow("10,000-character body") << "post" << "huge";
  QTest::newRow("markup title") << "search" << "markup";
}

void TestArchiveRules::cardViewTexts() {
  QFETCH(QString, kind);
  QFETCH(QString, change);
  Post post;
  post.id = 7;
  post.site = QStringLiteral("velisto");
  post.postType = QStringLiteral("post");
  // The title runs past the 50-character cut, so the card's title and fullTitle differ.
  post.postTitle = QStringLiteral("ভোরের আলো ") + QString(60, QChar(0x0995));
  post.postDate = QStringLiteral("2025-12-23T10:00:00");
  post.postContent = QStringLiteral("<p>নদীর ধারে</p>");
  post.thumbnailUrl = QStringLiteral("https://media.velisto.example/t.png");
  post.author = Author{3, QStringLiteral("রহিম"), QStringLiteral("rahim")};
  if (change == u"bare") {
    post.author.reset();
    post.thumbnailUrl.clear();
    post.postContent.clear();
  }
  if (change == u"huge") post.postContent = QStringLiteral("<p>") + QString(10000, QChar(0x0995)) + QStringLiteral("</p>");
  if (change == u"markup") post.postTitle = QStringLiteral("<b>ভোর</b> &amp; আলো");
  const ArchivePage page = ArticleCards::pageKindOf(kind);
  // Only the search page gets a highlight term, so the rows cover highlighting both on and off.
  const QString highlight = page == ArchivePage::search ? QStringLiteral("ভোর") : QString();
  const QDateTime now = QDateTime::fromString(QStringLiteral("2025-12-26T10:00:01"), Qt::ISODate);
  // now is fixed, so the age and the date come out the same on every run.
  const ArticleCardView view = ArticleCardView::of(post, std::nullopt, page, highlight, std::nullopt, now);

  QVERIFY(view.valid);
  QCOMPARE(view.title, ArticleCards::cardTitle(post));
  QCOMPARE(view.fullTitle, post.postTitle);
  QCOMPARE(view.highlighting, !highlight.isEmpty());
  if (view.highlighting) {
    QVERIFY(view.highlightedTitle.contains(QStringLiteral("background-color")));
    // Markup of the title is shown as text, never read as tags.
    QVERIFY(!view.highlightedTitle.contains(QStringLiteral("<b>")));
  }
  // Without an author, the card shows PostViews::kNoAuthorName; the author can be tapped only when
  // there is one and the page is not the author's own.
  QCOMPARE(view.archiveAuthor.name, post.author ? QStringLiteral("রহিম") : PostViews::kNoAuthorName);
  QCOMPARE(view.archiveAuthor.tappable, post.author.has_value() && page != ArchivePage::author);
  QCOMPARE(view.hasThumbnail, !post.thumbnailUrl.isEmpty());
  QCOMPARE(view.showsTimeAgo, page == ArchivePage::latest);
  QCOMPARE(view.timeAgo, page == ArchivePage::latest ? QStringLiteral("3 days ago") : QString());
  QCOMPARE(view.date, page == ArchivePage::latest ? QString() : QStringLiteral("December 23, 2025"));
  // Excerpts are cut to what the cards show, however long the body.
  QVERIFY(view.shortExcerpt.size() <= ArticleCards::kHorizontalExcerptLength + 3);
  QVERIFY(view.excerpt.size() <= ArticleCardView::kLongExcerptLength + 3);
  // The exact value shows where the cut falls: 100 characters of the body's single repeated
  // character, then three dots.
  if (change == u"huge") QCOMPARE(view.shortExcerpt, QString(100, QChar(0x0995)) + QStringLiteral("..."));
  // The name carries the date (the age on the latest page) after the title.
  QCOMPARE(view.accessibleName,
           post.postTitle + (page == ArchivePage::latest ? QStringLiteral(", 3 days ago") : QStringLiteral(", December 23, 2025")));
  // The card's other texts are its description: a screen reader says them
  // as the card takes the focus, and not on their own.
  const QString by = QStringLiteral(" by ") + view.archiveAuthor.name;
  // The bare post has an empty short excerpt, so the colon part is left off, while " by " and the
  // no-author name remain.
  QCOMPARE(view.accessibleDescription,
           QStringLiteral("Article") + by + (view.shortExcerpt.isEmpty() ? QString() : QStringLiteral(": ") + view.shortExcerpt));
  QVERIFY(view.verticalDescription.startsWith(QStringLiteral("Article")));
  // The vertical description holds " by " exactly when its author is not hidden, and always ends
  // with the long excerpt.
  QCOMPARE(view.verticalDescription.contains(QStringLiteral(" by ")), !view.author.hidden);
  if (!view.author.hidden) QVERIFY(view.verticalDescription.contains(QStringLiteral(" by ") + view.author.name));
  QVERIFY(view.verticalDescription.endsWith(view.excerpt));
  // No media map was passed, so the card has no narration.
  QVERIFY(!view.hasMedia());
}

// Each empty part drops together with its joiner: no author drops " by ", no excerpt drops ": ",
// no estimate drops ", ". With all three empty, only Article remains.
void TestArchiveRules::cardDescriptions_data() {
  QTest::addColumn<QString>("author");
  QTest::addColumn<QString>("excerpt");
  QTest::addColumn<QString>("estimated");
  QTest::addColumn<QString>("description");
  QTest::newRow("all") << "রহিম" << "নদীর ধারে..." << "3 min read" << "Article by রহিম: নদীর ধারে..., 3 min read";
  QTest::newRow("no author") << "" << "নদীর ধারে" << "" << "Article: নদীর ধারে";
  QTest::newRow("no excerpt") << "রহিম" << "" << "1 min read" << "Article by রহিম, 1 min read";
  QTest::newRow("nothing") << "" << "" << "" << "Article";
}

void TestArchiveRules::cardDescriptions() {
  QFETCH(QString, author);
  QFETCH(QString, excerpt);
  QFETCH(QString, estimated);
  QTEST(CardTexts::accessibleDescription(author, excerpt, estimated), "description");
}

// The date wins over the excerpt, the excerpt fills in only when there is no date, and Read comes
// last for a read post.
void TestArchiveRules::cardNames_data() {
  QTest::addColumn<QString>("date");
  QTest::addColumn<QString>("excerpt");
  QTest::addColumn<bool>("read");
  QTest::addColumn<QString>("name");
  QTest::newRow("date") << "December 23, 2025" << "নদীর ধারে" << false << "ভোর, December 23, 2025";
  QTest::newRow("age") << "3 days ago" << "" << false << "ভোর, 3 days ago";
  QTest::newRow("no date: the excerpt") << "" << "নদীর ধারে..." << false << "ভোর, নদীর ধারে...";
  QTest::newRow("neither") << "" << "" << false << "ভোর";
  QTest::newRow("read, last") << "December 23, 2025" << "" << true << "ভোর, December 23, 2025, Read";
}

void TestArchiveRules::cardNames() {
  QFETCH(QString, date);
  QFETCH(QString, excerpt);
  QFETCH(bool, read);
  QTEST(CardTexts::accessibleName(QStringLiteral("ভোর"), date, excerpt, read), "name");
}

// A new page or a read mark changes the rows in place: no row is removed,
// and only rows that changed are reported.
void TestArchiveRules::cardModelUpdatesInPlace() {
  ArticleCardModel model;
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changedRows(&model, &QAbstractItemModel::dataChanged);
  Archive first = pageOf(QStringLiteral("velisto"), 9);
  model.setCards(ArticleCardModel::viewsOf(first));
  QCOMPARE(model.count(), 9);
  QCOMPARE(model.rowCount(), 9);
  // Filling the empty model is the only insertion the test expects; later calls must reuse these
  // nine rows.
  QCOMPARE(inserted.size(), 1);

  // One read mark: one row.
  QList<Post> posts = first.posts();
  posts[4].isRead = true;
  // copyWith keeps the page and replaces only the posts, so the one difference is row 4's read
  // mark, and dataChanged spans row 4 to row 4.
  model.setCards(ArticleCardModel::viewsOf(first.copyWith(posts)));
  QCOMPARE(changedRows.size(), 1);
  QCOMPARE(changedRows.first().at(0).value<QModelIndex>().row(), 4);
  QCOMPARE(changedRows.first().at(1).value<QModelIndex>().row(), 4);
  QVERIFY(model.data(model.index(4), ArticleCardModel::ViewRole).value<ArticleCardView>().isRead);

  // A shorter page keeps hidden rows; the full page comes back into them.
  model.setCards(ArticleCardModel::viewsOf(pageOf(QStringLiteral("pelun"), 2, 2, 11)));
  QCOMPARE(model.count(), 2);
  QCOMPARE(model.rowCount(), 9);
  QVERIFY(!model.data(model.index(5), ArticleCardModel::ViewRole).value<ArticleCardView>().valid);
  QCOMPARE(model.data(model.index(1), ArticleCardModel::PostRole).value<Post>().site, QStringLiteral("pelun"));
  // Setting the first page again refills the hidden rows: inserted stays at the single first
  // insertion and removed at 0.
  model.setCards(ArticleCardModel::viewsOf(first));
  QCOMPARE(model.count(), 9);
  QCOMPARE(inserted.size(), 1);
  QCOMPARE(removed.size(), 0);
  // QML delegates reach the card view through the role name view.
  QCOMPARE(model.roleNames().value(ArticleCardModel::ViewRole), QByteArray("view"));
}

// A refresh (a sync, a read mark) binds a card again exactly when what it
// shows or opens changed; "Play" opens the narration the row now holds.
void TestArchiveRules::cardRebindsWhatChanged_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<bool>("rebinds");
  QTest::newRow("nothing") << "none" << false;
  QTest::newRow("narration moved to another album") << "album" << true;
  QTest::newRow("narration added") << "added" << true;
  QTest::newRow("narration removed") << "removed" << true;
  QTest::newRow("title edited, same modified time") << "title" << true;
  QTest::newRow("body edited, same modified time") << "body" << true;
  QTest::newRow("picture changed") << "picture" << true;
  QTest::newRow("read mark") << "read" << true;
}

void TestArchiveRules::cardRebindsWhatChanged() {
  QFETCH(QString, change);
  QFETCH(bool, rebinds);
  Archive before = pageOf(QStringLiteral("velisto"), 3);
  QList<Post> posts = before.posts();
  // Row 1 gets a body and a modified time, so the title and body cases can change content while
  // the modified time stays the same.
  posts[1].postContent = QStringLiteral("<p>নদীর ধারে</p>");
  posts[1].postModified = QStringLiteral("2025-12-20T10:00:00");
  MediaContent narration;
  narration.id = 77;
  narration.albumId = 5;
  narration.title = QStringLiteral("পাঠ");
  // The narration is stored under the post's media key, which attaches it to row 1.
  const QString key = posts[1].mediaKey();
  ArchiveOptions options;
  options.postType = QStringLiteral("post");
  auto archive = [&options](const QList<Post> &list, const QMap<QString, MediaContent> &media) {
    return Archive(ArchivePage::post, list, 1, int(list.size()), int(list.size()), media, options);
  };
  QMap<QString, MediaContent> media;
  // Every case except added starts with the narration present; added starts without it and inserts
  // it afterwards.
  if (change != u"added") media.insert(key, narration);
  ArticleCardModel model;
  model.setCards(ArticleCardModel::viewsOf(archive(posts, media)));

  if (change == u"album") media[key].albumId = 6;
  if (change == u"added") media.insert(key, narration);
  if (change == u"removed") media.clear();
  if (change == u"title") posts[1].postTitle = QStringLiteral("নতুন শিরোনাম");
  if (change == u"body") posts[1].postContent = QStringLiteral("<p>অন্য কথা</p>");
  if (change == u"picture") posts[1].thumbnailUrl = QStringLiteral("https://media.velisto.example/new.png");
  if (change == u"read") posts[1].isRead = true;
  // Made after the first setCards, so the spy counts only the refresh's changes.
  QSignalSpy changedRows(&model, &QAbstractItemModel::dataChanged);
  model.setCards(ArticleCardModel::viewsOf(archive(posts, media)));
  QCOMPARE(changedRows.size(), rebinds ? 1 : 0);
  if (rebinds) {
    QCOMPARE(changedRows.first().at(0).value<QModelIndex>().row(), 1);
    QCOMPARE(changedRows.first().at(1).value<QModelIndex>().row(), 1);
  }
  const QVariant shown = model.data(model.index(1), ArticleCardModel::MediaRole);
  // MediaRole is valid exactly when the map still holds the narration; after the album change it
  // carries album 6, the one Play would now open.
  QCOMPARE(shown.isValid(), media.contains(key));
  if (change == u"album") QCOMPARE(shown.value<MediaContent>().albumId, qint64(6));
}

// A choose of -1 keeps the first page the home loads; a positive value picks that page after the
// first load.
void TestArchiveRules::homeTitles_data() {
  QTest::addColumn<QString>("site");
  QTest::addColumn<int>("tab");
  QTest::addColumn<int>("choose"); // -1: the first page only
  QTest::addColumn<QString>("title");
  QTest::newRow("audio") << "velisto" << 0 << -1 << "Audio";
  QTest::newRow("bookmark") << "velisto" << 2 << -1 << "Bookmark";
  QTest::newRow("main site, shuffled") << "velisto" << 1 << -1 << "Blog";
  QTest::newRow("main site, page 2") << "velisto" << 1 << 2 << "Page 2";
  QTest::newRow("other site, first page") << "pelun" << 1 << -1 << "Page 1";
}

void TestArchiveRules::homeTitles() {
  QFETCH(QString, site);
  QFETCH(int, tab);
  QFETCH(int, choose);
  switchSite(site);
  MyHomePageState home;
  // A new home state starts on the audio tab.
  QCOMPARE(home.tabIndex(), MyHomePageState::kAudioTab);
  home.onTabChange(tab);
  // Before start loads anything, the blog tab's title is velisto, even in the row that switched to
  // pelun.
  if (tab == MyHomePageState::kBlogTab) QCOMPARE(home.title(), QStringLiteral("velisto"));
  home.start();
  QTRY_VERIFY(home.hasArchive() && !home.loadRunning());
  QVERIFY(!home.isLoading());
  // The main site opens on the shuffled page 0, any other site on page 1.
  QCOMPARE(home.archive()->currentPage(), site == u"velisto" ? 0 : 1);
  if (choose > 0) {
    home.choosePage(choose);
    // A quick database can answer before choosePage returns.
    QVERIFY(home.isLoading() || home.archive()->currentPage() == choose);
    QTRY_VERIFY(!home.isLoading());
    QCOMPARE(home.archive()->currentPage(), choose);
  }
  QTEST(home.title(), "title");
  // The add-folder action shows only on the bookmark tab.
  QCOMPARE(home.showAddFolder(), tab == MyHomePageState::kBookmarkTab);
}

void TestArchiveRules::bottomBarTitleFollowsTabsAndLoads() {
  // With the tab bar at the bottom, the home sets its title through the controller's setter, and
  // shown records the last title set.
  QCoro::waitFor(ThemeProvider::shared().changeTabBarPosition(QStringLiteral("bottom"), true));
  QString shown;
  CustomAppBarController controller;
  controller.installSetTitle([&shown](const QString &title) { shown = title; });
  MyHomePageState home;
  home.setTitleController(&controller);
  home.start();
  home.onTabChange(MyHomePageState::kBlogTab);
  // Waited for, since the Blog title only arrives once the first load has run.
  QTRY_COMPARE(shown, QStringLiteral("Blog"));
  home.onTabChange(MyHomePageState::kBookmarkTab);
  QCOMPARE(shown, QStringLiteral("Bookmark"));
  QCoro::waitFor(ThemeProvider::shared().changeTabBarPosition(QStringLiteral("top"), true));
  home.onTabChange(MyHomePageState::kAudioTab);
  // With the tab bar back on top, a tab change no longer sets the title, so shown keeps Bookmark.
  QCOMPARE(shown, QStringLiteral("Bookmark"));
}

// A site switch while the old site's page still loads: the old answer,
// arriving last, does not replace the new site's page.
void TestArchiveRules::newestRequestWins() {
  HeldQueries queries;
  MyHomePageState home;
  home.setPageQueryForTest(queries.query());
  home.start();
  // start issues exactly one request, for velisto, and it stays unanswered.
  QCOMPARE(queries.held.size(), 1);
  switchSite(QStringLiteral("pelun"));
  // The site switch reaches the home only after a delay, so the test waits for the second request,
  // which must be for pelun.
  QTRY_COMPARE(queries.held.size(), 2);
  QCOMPARE(queries.held.at(1).site, QStringLiteral("pelun"));
  // pelun is answered first; the earlier velisto request is answered after it and must be ignored.
  queries.answer(1, {std::nullopt, pageOf(QStringLiteral("pelun"), 9)});
  QTRY_VERIFY(home.hasArchive());
  queries.answer(0, {std::nullopt, pageOf(QStringLiteral("velisto"), 9, 0)});
  // Waiting until no coroutine is suspended ensures the stale answer has been handled before the
  // site is checked.
  QTRY_COMPARE(queries.running, 0);
  QCOMPARE(home.archive()->posts().first().site, QStringLiteral("pelun"));
  // Still on the audio tab, the title is Audio; on the blog tab it becomes Page 1, from pelun's
  // page.
  QCOMPARE(home.title(), QStringLiteral("Audio"));
  home.onTabChange(MyHomePageState::kBlogTab);
  QCOMPARE(home.title(), QStringLiteral("Page 1"));
  // A read-mark refresh that a newer page load overtakes is dropped too.
  home.onReadChanged();
  home.choosePage(2);
  // After choosePage(2), exactly three requests are held, the third for page 2; the 50 ms wait
  // lets any later answer land before page 2 is checked again.
  QCOMPARE(queries.held.size(), 3);
  queries.answer(2, {std::nullopt, pageOf(QStringLiteral("pelun"), 3, 2, 12)});
  QTRY_COMPARE(home.archive()->currentPage(), 2);
  QTest::qWait(50);
  QCOMPARE(home.archive()->currentPage(), 2);
}

// A quick answer never draws the busy state; a slow one does until it lands.
void TestArchiveRules::busyShowsOnlyForSlowLoads() {
  HeldQueries queries;
  MyHomePageState home;
  home.setPageQueryForTest(queries.query());
  home.start();
  queries.answer(0, {std::nullopt, pageOf(QStringLiteral("velisto"), 9, 0, 20)});
  QTRY_VERIFY(home.hasArchive() && !home.isLoading());
  home.choosePage(2);
  // isLoading turns on at once, but showBusy waits for kBusyDelayMs, so an answer that arrives
  // before the delay never shows busy.
  QVERIFY(home.isLoading());
  QVERIFY(!home.showBusy());
  queries.answer(1, {std::nullopt, pageOf(QStringLiteral("velisto"), 9, 2, 20)});
  QTRY_VERIFY(!home.isLoading());
  QVERIFY(!home.showBusy());
  home.choosePage(3);
  // Left unanswered, the page-3 load must show busy within ten times the delay, and busy ends with
  // the answer.
  QTRY_VERIFY_WITH_TIMEOUT(home.showBusy(), ArchiveHostState::kBusyDelayMs * 10);
  QVERIFY(home.isLoading());
  queries.answer(2, {std::nullopt, pageOf(QStringLiteral("velisto"), 2, 3, 20)});
  QTRY_VERIFY(!home.isLoading());
  QVERIFY(!home.showBusy());
}

void TestArchiveRules::emptyRetriesPerSiteAndNoDuplicateLoad() {
  HeldQueries queries;
  MyHomePageState home;
  home.setPageQueryForTest(queries.query());
  home.start();
  // Answer every request empty, one at a time, while builds keep coming.
  auto drain = [&](int until) {
    // Runs at most 200 rounds, stopping once more than until requests exist. Each round answers
    // every running request with an empty page for the loaded site, emits the theme's changed to
    // provoke another build, then waits 5 ms.
    for (int i = 0; i < 200 && queries.held.size() <= until; ++i) {
      for (int k = 0; k < queries.held.size(); ++k)
        if (queries.held[k].promise->future().isRunning()) queries.answer(k, {std::nullopt, pageOf(home.loadedSite(), 0)});
      ThemeProvider::shared().changed();
      QTest::qWait(5);
    }
  };
  drain(20);
  // However many rounds pass, one site gets only kMaxEmptyLoads requests for its empty pages, and
  // a maxRunning of 1 shows no load started while another was pending.
  QCOMPARE(queries.held.size(), MyHomePageState::kMaxEmptyLoads);
  QCOMPARE(queries.maxRunning, 1);
  // A new site starts its own count.
  switchSite(QStringLiteral("tolk"));
  drain(40);
  // The new site gets its own kMaxEmptyLoads requests, so the total doubles, and the last one is
  // for tolk.
  QCOMPARE(queries.held.size(), 2 * MyHomePageState::kMaxEmptyLoads);
  QCOMPARE(queries.held.last().site, QStringLiteral("tolk"));
  QCOMPARE(queries.maxRunning, 1);
}

void TestArchiveRules::failingQueryGivesEmptyPage_data() {
  QTest::addColumn<bool>("throws");
  QTest::newRow("error result") << false;
  QTest::newRow("exception") << true;
}

void TestArchiveRules::failingQueryGivesEmptyPage() {
  QFETCH(bool, throws);
  int calls = 0;
  MyHomePageState home;
  // Every call fails, either as an error result or by throwing before any suspension; calls counts
  // the attempts.
  home.setPageQueryForTest([throws, &calls](QString, int, bool) -> QCoro::Task<DbResult<Archive>> {
    ++calls;
    if (throws) throw std::runtime_error("disk I/O error");
    co_return DbResult<Archive>{QStringLiteral("no such table: posts"), {}};
  });
  StdoutCapture quiet;
  home.start();
  // Either way, the home ends up with an empty archive, lastLoadFailed set and no loading state.
  QTRY_VERIFY(home.hasArchive());
  QVERIFY(home.lastLoadFailed());
  QVERIFY(!home.isLoading());
  QVERIFY(home.archive()->posts().isEmpty());
  // A failure counts like an empty page, so the home keeps trying until kMaxEmptyLoads calls have
  // been made.
  QTRY_COMPARE(calls, MyHomePageState::kMaxEmptyLoads);
}

void TestArchiveRules::menuFollowsHiddenSwitch() {
  auto values = [] {
    QStringList list;
    for (const QVariant &item : MyHomePageState::menuItems()) list << item.toMap().value(QStringLiteral("value")).toString();
    return list;
  };
  // The unlocked flag is saved here and restored below, so later cases see the run's own value.
  const bool before = UserPref::shared().isFeaturesUnlocked();
  QCoro::waitFor(UserPref::shared().prefs()->setBool(QStringLiteral("is_features_unlocked"), false));
  // Locked, the menu offers only search and settings; unlocked, add_youtube_playlist comes last.
  QCOMPARE(values(), (QStringList{QStringLiteral("search"), QStringLiteral("settings")}));
  QCoro::waitFor(UserPref::shared().prefs()->setBool(QStringLiteral("is_features_unlocked"), true));
  QCOMPARE(values().last(), QStringLiteral("add_youtube_playlist"));
  ComponentArchiveState home;
  home.setIsHomePage(true);
  // Only an archive marked as the home page shows the site switch.
  QVERIFY(home.showSiteSwitch());
  ComponentArchiveState other;
  QVERIFY(!other.showSiteSwitch());
  QCoro::waitFor(UserPref::shared().prefs()->setBool(QStringLiteral("is_features_unlocked"), before));
  MyHomePageState state;
  // Choosing search pushes the PageSearch route on the shared router.
  state.selectMenu(QStringLiteral("search"));
  QCOMPARE(AppRouter::shared().top()->pageName, QStringLiteral("PageSearch"));
}

void TestArchiveRules::archivePageTitles() {
  Author author;
  author.displayName = QStringLiteral("রহিম");
  // Page 1 of an author archive has no page prefix and later pages add one, while the category
  // title keeps Page 1 even on the first page.
  QCOMPARE(PageSingleAuthorState::titleFor(1, author), QStringLiteral("লেখক - রহিম"));
  QCOMPARE(PageSingleAuthorState::titleFor(3, author), QStringLiteral("পৃষ্ঠা 3, লেখক - রহিম"));
  Category category;
  category.name = QStringLiteral("গল্প");
  QCOMPARE(PageSingleCategoryState::titleFor(1, category), QStringLiteral("Page 1, ক্যাটাগরি - গল্প"));
  QVERIFY(PageSinglePostTypeState::titleFor(1, QStringLiteral("post"), QStringLiteral("velisto"))
              .startsWith(QStringLiteral("Page 1, ")));
  // An unknown post type shows three dots in place of its name.
  QCOMPARE(PageSinglePostTypeState::titleFor(2, QStringLiteral("no-such-type"), QStringLiteral("velisto")),
           QStringLiteral("Page 2, ..."));
}

// Each page reads its arguments from its route and shows page 1 without a
// shuffle button; the author page keeps the plain name until it arrives.
void TestArchiveRules::archivePagesLoadFromRoutes() {
  const DbResult<Archive> first =
      QCoro::waitFor(Methods::getArchiveOfPostType(QStringLiteral("post"), true, 1, QStringLiteral("velisto")));
  QVERIFY(first.ok() && !first.value.posts().isEmpty());
  // A post of the shipped database with an author and categories, so both pages below are opened.
  const QList<Post> posts = first.value.posts();
  const auto withBoth =
      std::find_if(posts.cbegin(), posts.cend(), [](const Post &p) { return p.author && !p.categories.isEmpty(); });
  QVERIFY2(withBoth != posts.cend(), "no post with an author and categories on the first page");
  const Post post = *withBoth;

  AppRouter::shared().push(QString(), QStringLiteral("PageSinglePostType"), {{QStringLiteral("postType"), QStringLiteral("post")}});
  PageSinglePostTypeState postType;
  // The state reads its arguments from the route at this index, the one just pushed.
  postType.setRouteIndex(AppRouter::shared().depth() - 1);
  QTRY_VERIFY(postType.hasArchive() && !postType.isLoading());
  QCOMPARE(postType.archive()->currentPage(), 1);
  // The page lists of these routed pages never contain the shuffle entry 0.
  QVERIFY(!postType.archive()->pages().contains(0));

  // Pushes the author's route for the post's site; the state below reads it from the top of the
  // stack.
  AppRouter::author(*post.author, post.site);
  PageSingleAuthorState author;
  author.setRouteIndex(AppRouter::shared().depth() - 1);
  // The plain name while loading, unless the answer was already there.
  if (!author.hasArchive()) QCOMPARE(author.title(), post.author->displayName);
  QTRY_VERIFY(author.hasArchive());
  QCOMPARE(author.title(), PageSingleAuthorState::titleFor(1, *post.author));
  QVERIFY(!author.archive()->pages().contains(0));

  AppRouter::category(post.categories.first());
  PageSingleCategoryState category;
  category.setRouteIndex(AppRouter::shared().depth() - 1);
  // Loading, unless the answer was already there when the page awaited it.
  QVERIFY(category.isLoading() || category.hasArchive());
  QTRY_VERIFY(!category.isLoading());
  QVERIFY(category.hasArchive());
  // Once loaded, the category page takes its title from titleFor with page 1.
  QCOMPARE(category.title(), PageSingleCategoryState::titleFor(1, post.categories.first()));
}

// The views other pages host are found in their modules, or not at all.
void TestArchiveRules::hostedViewUrls() {
  const QUrl home(QStringLiteral("qrc:/Velisto/Reading/qml/MyHomePage.qml"));
  QCOMPARE(AppRouter::viewUrl(QStringLiteral("MyHomePage")), home);
  // The root route resolves to the same home view.
  QCOMPARE(AppRouter::routeUrl(QStringLiteral("/")), home);
  // An unknown view name gives an empty URL.
  QCOMPARE(AppRouter::viewUrl(QStringLiteral("NoSuchView")), QUrl());
  for (const char *name : {"PageAudio", "CreateCustomAudioDialog", "MiniMediaPlayer"}) {
    const QUrl url = AppRouter::viewUrl(QString::fromLatin1(name));
    // Each audio view resolves either to an empty URL or to one under the Audio module's qrc path.
    QVERIFY2(url.isEmpty() || url.toString().startsWith(QLatin1String("qrc:/Velisto/Audio/qml/")), name);
  }
}

// Generates main, which runs every private slot in declaration order under a core application
// without a GUI.
QTEST_GUILESS_MAIN(TestArchiveRules)
// The site-switching page calls back after its own sync: the archive asks
// for the page it shows again; a callback that outlives the archive does nothing.
void TestArchiveRules::siteSwitchSyncReloadsShownPage() {
  const DbResult<Archive> second =
      QCoro::waitFor(Methods::getArchiveOfPostType(QStringLiteral("post"), true, 2, QStringLiteral("velisto")));
  QVERIFY(second.ok());
  // The sample database has a second page, the page the callback must ask for again.
  QCOMPARE(second.value.currentPage(), 2);
  ReadChangedCallback onSynced;
  {
    ComponentArchiveState archive;
    archive.setArchive(second.value);
    QSignalSpy asked(&archive, &ComponentArchiveState::pageChange);
    // openSiteSwitch pushes PageSwitchSite with an onReadChanged callback; nothing is asked for
    // until that callback runs.
    archive.openSiteSwitch();
    const AppRouter::Route *route = AppRouter::shared().top();
    QVERIFY(route);
    QCOMPARE(route->pageName, QStringLiteral("PageSwitchSite"));
    QVERIFY(route->onReadChanged);
    QCOMPARE(asked.count(), 0);
    onSynced = route->onReadChanged;
    onSynced();
    QCOMPARE(asked.count(), 1);
    // The signal carries the page the archive shows, 2.
    QCOMPARE(asked.first().first().toInt(), 2);
  }
  // The archive has been destroyed by now; the case passes if this copy of the callback returns
  // without effect.
  onSynced();
}

// Pull to refresh: busy while the sync runs (here it fails at once against a
// closed loopback port), then the shown page is asked for again; a second
// pull while busy starts nothing.
void TestArchiveRules::pullToRefreshSyncsThenReloads() {
  // The process's own preferences, in its temporary home; no test after this one reads them.
  PrefStore *prefs = UserPref::shared().prefs();
  QVERIFY(prefs);
  // Both service addresses point at the same loopback port, so the sync fails quickly without
  // reaching another host.
  QCoro::waitFor(prefs->setString(QStringLiteral("content_api_base_url"), QStringLiteral("http://127.0.0.1:9/")));
  QCoro::waitFor(prefs->setString(QStringLiteral("media_storage_base_url"), QStringLiteral("http://127.0.0.1:9/")));
  const DbResult<Archive> first =
      QCoro::waitFor(Methods::getArchiveOfPostType(QStringLiteral("post"), true, 1, QStringLiteral("velisto")));
  QVERIFY(first.ok());
  ComponentArchiveState archive;
  archive.setArchive(first.value);
  QSignalSpy asked(&archive, &ComponentArchiveState::pageChange);
  StdoutCapture quiet;
  archive.refresh();
  // refreshing turns on within the first call.
  QVERIFY(archive.refreshing());
  // This pull comes while refreshing is on, so it starts nothing, and the reload below is asked
  // for only once.
  archive.refresh();
  // Allows up to 30 seconds for the failed sync to finish.
  QTRY_VERIFY_WITH_TIMEOUT(!archive.refreshing(), 30000);
  QCOMPARE(asked.count(), 1);
  // The reload asks for the page the archive shows, 1.
  QCOMPARE(asked.first().first().toInt(), 1);
}

#include "tst_archive_rules.moc"
