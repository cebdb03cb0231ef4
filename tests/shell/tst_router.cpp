/*
 * Tests the shared AppRouter: its route table, every kind of push, the lookups that load a post or
 * album from the sample database before pushing, read-change callbacks, pops and back, replacement
 * and the futures that pushes return, and the real window showing placeholder pages. Every test
 * uses the same singleton: init() resets it and reports the start route, so each test begins with
 * the stack {"/onboarding"} at depth 1. Pushes and pops are watched through ROUTE_OBSERVER's
 * signals and the router's own request signals, which tell the StackView what to do. QML warnings
 * are collected for the whole run and checked once the window has run through its pages.
 */
#include "test_content_db.h"
#include "qml_warnings.h"
#include "test_await.h"
#include "test_env.h"
#include "stdout_capture.h"

#include "shell/app_router.h"
#include "shell/shell_qml.h"
#include "store/constants/const.h"
#include "store/helper/global.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

#include <QCoreApplication>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

// Registers the statically linked shell QML plugin so placeholderPagesInTheWindow can load
// Main.qml and its imports.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)

namespace {


// Only site, id, type and title are set, which is all the argument summaries print, e.g. "post:
// velisto post 1001 \"শিরোনাম\"" for samplePost("velisto", 1001).
Post samplePost(const QString &site, qint64 id) {
  Post post;
  post.site = site;
  post.id = id;
  post.postType = QStringLiteral("post");
  post.postTitle = QStringLiteral("শিরোনাম");
  return post;
}

// The sample item that narrates the main site's post 1001 (album 101).
MediaContent narration() {
  // site, postType and postId tie the content to its post; lookupOperations clears all three to
  // stand for a recitation with no post, or rewrites postId to point at a missing post.
  MediaContent content;
  content.id = 5001;
  content.title = QStringLiteral("পাঠ");
  content.albumId = 101;
  content.site = QStringLiteral("velisto");
  content.postType = QStringLiteral("post");
  content.postId = 1001;
  return content;
}

// Display title of a site, used to build the expected toast text; QMap::value gives an empty
// string for an unknown key.
QString title(const QString &site) { return Const::SITES_TITLE().value(site); }

} // namespace

// Every slot works on the shared router, so the order of calls within a test decides the stack
// each assertion sees.
class TestRouter : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  // Taken once when the test object is built and used by every test after init() has reset the
  // router.
  AppRouter &router = AppRouter::shared();

private slots:
  void initTestCase();
  void init();

  void routeTable();
  void pushOperations_data();
  void pushOperations();
  void lookupOperations_data();
  void lookupOperations();
  void readChangeCallbackReachesTheOpener();

  void readerBack_data();
  void readerBack();
  void popsReportToTheObserver();
  void replacementAndCompletion();

  void placeholderPagesInTheWindow();
};

// Runs once before all tests: user preferences must be initialised before the sample databases are
// put in place in m_dir.
void TestRouter::initTestCase() {
  QQuickStyle::setStyle(QStringLiteral("Material"));
  // The previous handler is kept in g_previousHandler; warnings collected from here on are checked
  // at the end of placeholderPagesInTheWindow.
  g_previousHandler = qInstallMessageHandler(collectQmlWarnings);
  QVERIFY(m_dir.isValid());
  QCoro::waitFor(UserPref::shared().initFromMain());

  const std::optional<QString> error = useSampleDatabases(m_dir, false);
  QVERIFY2(!error, qPrintable(error.value_or(QString())));

  // The sample has no page posts: one "about" page on the main site.
  const DbStatus inserted = await(Repo::shared().dbMain->execute(
      QStringLiteral("INSERT INTO posts SELECT 7000, site, post_date, post_title, post_modified, 'page', post_author, "
                     "post_estimated, thumbnail_url, original_content_link, post_content, 'about', has_pdf, 'u-7000' "
                     "FROM posts WHERE site = ? AND ID = 1001"),
      {QStringLiteral("velisto")}));
  // The inserted row copies post 1001 of the main site as post type 'page' with the name 'about'
  // and ID 7000; the "page by slug, found" lookup depends on it, since the sample holds no pages.
  QVERIFY2(inserted.ok(), qPrintable(inserted.error.value_or(QString())));
}

// resetForTest alone leaves no start route; reportInitialRoute puts "/onboarding" at the bottom,
// which every test's expected stack begins with.
void TestRouter::init() {
  AppRouter::resetForTest();
  router.reportInitialRoute();
  g_qmlWarnings.clear();
}

// The names must match in this exact order, and each must resolve to a QML file compiled into the
// resources.
void TestRouter::routeTable() {
  const QStringList names = {"/",        "/onboarding",    "/single-author", "/single-category", "/author",
                             "/category", "/lists",        "/search",        "/folders",         "/single-folder",
                             "/create-folder", "/font-picker", "/theme-picker"};
  QCOMPARE(AppRouter::routeNames(), names);
  for (const QString &name : names) {
    const QUrl url = AppRouter::routeUrl(name);
    // The page's own file name, e.g. "/" gives "MyHomePage.qml".
    const QString own = AppRouter::routePageName(name) + QStringLiteral(".qml");
    // Either the page itself or, until it is written, the placeholder.
    QVERIFY2(url.path().endsWith(u'/' + own) || url == AppRouter::placeholderUrl(), qPrintable(name));
    // The resource path is checked by prefixing ":" to the URL's path.
    QVERIFY2(QFile::exists(QStringLiteral(":") + url.path()), qPrintable(url.toString()));
  }
  QCOMPARE(AppRouter::routeUrl(QStringLiteral("/onboarding")), ShellQml::url(QStringLiteral("PageOnboarding.qml")));
  QCOMPARE(AppRouter::routePageName(QStringLiteral("/")), QStringLiteral("MyHomePage"));
  // The reader is pushed by name but is not in the table.
  QVERIFY(AppRouter::routeUrl(AppRouter::singleRouteName()).isEmpty());
  QVERIFY(AppRouter::routeUrl(QStringLiteral("/nowhere")).isEmpty());
  // An unknown name is refused outright: pushNamed returns false, the future from pushNamedRoute
  // is already finished, and the stack stays at depth 1.
  QVERIFY(!router.pushNamed(QStringLiteral("/nowhere")));
  QVERIFY(router.pushNamedRoute(QStringLiteral("/nowhere")).isFinished());
  QCOMPARE(router.depth(), 1);
}

// Each row names a push operation and what it should leave at index 1: the route name (empty for
// pages pushed without one), the page name and the text of argumentsSummaryAt. The rows' summaries
// list one key per line in alphabetical order, with "none" for an absent value.
void TestRouter::pushOperations_data() {
  QTest::addColumn<QString>("operation");
  QTest::addColumn<QString>("routeName");
  QTest::addColumn<QString>("pageName");
  QTest::addColumn<QString>("summary");

  QTest::newRow("author") << "author" << "/single-author" << "PageSingleAuthor"
                          << "author: 4 \"লেখক\"\nsite: brenmoss";
  QTest::newRow("category") << "category" << "/single-category" << "PageSingleCategory" << "category: \"গল্প\"";
  QTest::newRow("reader from a card")
      << "pushSingle" << "/single" << "PageSingle"
      << "highlightText: none\nmediaContent: none\nopenedFromMediaContent: false\npost: velisto post 1001 \"শিরোনাম\"";
  QTest::newRow("reader from a search, highlighted")
      << "pushSingleHighlight" << "/single" << "PageSingle"
      << "highlightText: নদী\nmediaContent: none\nopenedFromMediaContent: false\npost: velisto post 1001 \"শিরোনাম\"";
  QTest::newRow("reader from the player")
      << "pushSingleMedia" << "/single" << "PageSingle"
      << "highlightText: none\nmediaContent: 5001 \"পাঠ\"\nopenedFromMediaContent: true\npost: velisto post 1001 \"শিরোনাম\"";
  QTest::newRow("album") << "pushSingleAlbum" << "" << "PageAlbumContents" << "album: 101 \"অ্যালবাম\"";
  QTest::newRow("reciters") << "pushQariList" << "" << "PageQariList" << "";
  QTest::newRow("settings") << "pushSettings" << "" << "PageSettings" << "";
  QTest::newRow("search") << "pushSearch" << "" << "PageSearch" << "";
  QTest::newRow("named route with arguments") << "pushNamed" << "/single-folder" << "PageFolderSingle"
                                              << "folder: 3";
}

// The fixtures are built for every row; only the one named by operation is pushed.
void TestRouter::pushOperations() {
  QFETCH(QString, operation);
  QFETCH(QString, routeName);
  QFETCH(QString, pageName);
  QFETCH(QString, summary);

  QSignalSpy pushed(&ROUTE_OBSERVER, &RouteObserver::didPush);
  QSignalSpy requests(&router, &AppRouter::pushRequested);
  Author author;
  author.id = 4;
  author.displayName = QStringLiteral("লেখক");
  Category category;
  category.name = QStringLiteral("গল্প");
  MediaAlbum album;
  album.id = 101;
  album.title = QStringLiteral("অ্যালবাম");
  const Post post = samplePost(QStringLiteral("velisto"), 1001);

  if (operation == u"author") AppRouter::author(author, QStringLiteral("brenmoss"));
  else if (operation == u"category") AppRouter::category(category);
  else if (operation == u"pushSingle") AppRouter::pushSingle(std::nullopt, false, {}, post);
  else if (operation == u"pushSingleHighlight") AppRouter::pushSingle(QStringLiteral("নদী"), false, {}, post);
  else if (operation == u"pushSingleMedia") AppRouter::pushSingle(std::nullopt, true, {}, post, narration());
  else if (operation == u"pushSingleAlbum") AppRouter::pushSingleAlbum(album);
  else if (operation == u"pushQariList") AppRouter::pushQariList();
  else if (operation == u"pushSettings") AppRouter::pushSettings();
  else if (operation == u"pushSearch") AppRouter::pushSearch();
  else if (operation == u"pushNamed") QVERIFY(router.pushNamed(routeName, {{QStringLiteral("folder"), 3}}));

  // An unnamed push leaves an empty string as its route name on the stack.
  QCOMPARE(router.stack(), (QStringList{QStringLiteral("/onboarding"), routeName}));
  QCOMPARE(router.top()->pageName, pageName);
  QCOMPARE(router.argumentsSummaryAt(1), summary);
  // With no route name the title falls back to the page name, e.g. "PageSettings".
  QCOMPARE(router.titleAt(1), routeName.isEmpty() ? pageName : routeName);
  QCOMPARE(pushed.count(), 1);
  // didPush reports the new route and the one below it.
  QCOMPARE(pushed.first(), (QVariantList{routeName, QStringLiteral("/onboarding")}));
  QCOMPARE(requests.count(), 1);
  // The request to the view carries the page's URL as its first argument.
  QCOMPARE(requests.first().first().toUrl(), AppRouter::pageUrl(pageName));
}

// The id column is read per operation: a post id for singleById, an album id for albumOfContent,
// the content's postId for fromMedia, and for singleByPostTypeSlug 0 picks the slug "about" while
// any other value picks a post's slug.
void TestRouter::lookupOperations_data() {
  QTest::addColumn<QString>("operation");
  QTest::addColumn<QString>("site");
  QTest::addColumn<qint64>("id");
  QTest::addColumn<QString>("routeName"); // empty: nothing pushed
  QTest::addColumn<QString>("toast");
  QTest::addColumn<QString>("log");

  const QString velisto = QStringLiteral("velisto");
  QTest::newRow("by id, found") << "singleById" << velisto << qint64(1001) << "/single" << "" << "";
  QTest::newRow("by id, another site's post") << "singleById" << "brenmoss" << qint64(1003) << "/single" << "" << "";
  // Post 998 is absent from brenmoss, so nothing is pushed and one toast names the id and the
  // site's display title.
  QTest::newRow("by id, not on the site")
      << "singleById" << "brenmoss" << qint64(998) << ""
      << QStringLiteral("Post not found for id: 998 and site: ") + title(QStringLiteral("brenmoss")) << "";
  QTest::newRow("page by slug, found") << "singleByPostTypeSlug" << velisto << qint64(0) << "/single" << "" << "";
  QTest::newRow("page by slug, a post's slug is no page")
      << "singleByPostTypeSlug" << velisto << qint64(1) << ""
      << QStringLiteral("Post not found for postType: page, slug: boi-porar-obhyas and site: ") + title(velisto) << "";
  QTest::newRow("media content with its post") << "fromMedia" << velisto << qint64(1001) << "/single" << "" << "";
  QTest::newRow("media content whose post is missing")
      << "fromMedia" << velisto << qint64(999999) << "" << "failed to load post" << "";
  // An empty site makes the test clear the content's site, postType and postId, so no post can be
  // looked up.
  QTest::newRow("recitation: no post") << "fromMedia" << "" << qint64(0) << "" << "failed to load post" << "";
  QTest::newRow("album of a content") << "albumOfContent" << velisto << qint64(101) << "" << "" << "";
  QTest::newRow("album of a content, missing")
      << "albumOfContent" << velisto << qint64(987654) << "" << "failed to load album"
      << "pushSingleAlbumForAContent: album is null";
}

// Each lookup is awaited to completion; printed output is captured so log lines can be matched and
// toasts are counted.
void TestRouter::lookupOperations() {
  QFETCH(QString, operation);
  QFETCH(QString, site);
  QFETCH(qint64, id);
  QFETCH(QString, routeName);
  QFETCH(QString, toast);
  QFETCH(QString, log);

  QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
  StdoutCapture out;
  if (operation == u"singleById") {
    QCoro::waitFor(AppRouter::singleById(id, {}, site));
  } else if (operation == u"singleByPostTypeSlug") {
    // "about" is the page inserted in initTestCase; "boi-porar-obhyas" belongs to a post, so the
    // page lookup finds nothing.
    const QString slug = id == 0 ? QStringLiteral("about") : QStringLiteral("boi-porar-obhyas");
    QCoro::waitFor(AppRouter::singleByPostTypeSlug({}, site, slug));
  } else if (operation == u"fromMedia") {
    MediaContent content = narration();
    if (site.isEmpty()) {
      content.site.reset();
      content.postType.reset();
      content.postId.reset();
    } else {
      content.postId = id;
    }
    QCoro::waitFor(AppRouter::pushSingleFromMediaContent(content, {}));
  } else {
    MediaContent content = narration();
    content.albumId = id;
    QCoro::waitFor(AppRouter::pushSingleAlbumForAContent(content));
  }
  const QString printed = out.text();
  // Output is restored before the checks so their failure messages reach the console.
  out.restore();

  if (!log.isEmpty()) QVERIFY2(printed.contains(log), qPrintable(printed));
  // A row with an empty toast expects no toast at all; otherwise exactly one, with that text.
  QCOMPARE(toasts.count(), toast.isEmpty() ? 0 : 1);
  if (!toast.isEmpty()) QCOMPARE(toasts.first().first().toString(), toast);

  // The album page is pushed without a route name, so the stack's second entry is an empty string;
  // the pushed arguments must carry both the album and the content it came from.
  if (operation == u"albumOfContent") {
    if (!toast.isEmpty()) {
      QCOMPARE(router.depth(), 1);
      return;
    }
    QCOMPARE(router.stack(), (QStringList{QStringLiteral("/onboarding"), QString()}));
    QCOMPARE(router.top()->pageName, QStringLiteral("PageAlbumContents"));
    QCOMPARE(router.argumentsAt(1).value(QStringLiteral("album")).value<MediaAlbum>().id, qint64(101));
    QCOMPARE(router.argumentsAt(1).value(QStringLiteral("content")).value<MediaContent>().id, qint64(5001));
    return;
  }
  // Rows with no route name expect the stack left at the start route.
  if (routeName.isEmpty()) {
    QCOMPARE(router.depth(), 1);
    return;
  }
  QCOMPARE(router.currentRoute(), routeName);
  const QVariantMap arguments = router.argumentsAt(1);
  const Post post = arguments.value(QStringLiteral("post")).value<Post>();
  QCOMPARE(post.site, site);
  // A page found by slug is checked by type and name, since its id (7000) is not in the row.
  if (operation == u"singleByPostTypeSlug") {
    QCOMPARE(post.postType, QStringLiteral("page"));
    QCOMPARE(post.postName, QStringLiteral("about"));
  } else {
    QCOMPARE(post.id, id);
  }
  const bool fromMedia = operation == u"fromMedia";
  QCOMPARE(arguments.value(QStringLiteral("openedFromMediaContent")).toBool(), fromMedia);
  QCOMPARE(arguments.value(QStringLiteral("mediaContent")).isValid(), fromMedia);
  if (fromMedia) QCOMPARE(arguments.value(QStringLiteral("mediaContent")).value<MediaContent>().id, qint64(5001));
  // No lookup passes highlight text, so the argument is absent rather than empty.
  QVERIFY(!arguments.value(QStringLiteral("highlightText")).isValid());
}

// The two callbacks add 1 and 10 so the total shows which reader reported: index 1 is the first
// reader (calls 1), index 2 the second (calls 11); index 0, the start page, and index 9, past the
// top, call nothing.
void TestRouter::readChangeCallbackReachesTheOpener() {
  int calls = 0;
  QCoro::waitFor(AppRouter::singleById(1001, [&calls] { ++calls; }, QStringLiteral("velisto")));
  AppRouter::pushSingle(std::nullopt, false, [&calls] { calls += 10; }, samplePost(QStringLiteral("velisto"), 1002));
  router.reportReadChanged(1);
  QCOMPARE(calls, 1);
  router.reportReadChanged(2);
  QCOMPARE(calls, 11);
  router.reportReadChanged(0); // the start page has none
  router.reportReadChanged(9);
  QCOMPARE(calls, 11);
}

// "back" from a reader pops all the readers stacked directly on top, stopping at the first other
// page; when the top is no reader it pops once. E.g. {single, "/author", single} pops only the
// last reader.
void TestRouter::readerBack_data() {
  QTest::addColumn<QStringList>("pushes"); // above "/onboarding"; "/single" is a reader
  QTest::addColumn<QStringList>("left");

  const QString single = AppRouter::singleRouteName();
  QTest::newRow("three readers from the start page")
      << QStringList{single, single, single} << QStringList{"/onboarding"};
  QTest::newRow("readers above a list") << QStringList{"/", "/search", single, single}
                                        << QStringList{"/onboarding", "/", "/search"};
  QTest::newRow("only the readers above the last other page")
      << QStringList{single, "/author", single} << QStringList{"/onboarding", single, "/author"};
  QTest::newRow("top is no reader: one pop") << QStringList{single, single, "/author"}
                                              << QStringList{"/onboarding", single, single};
}

// A reader is pushed with samplePost; any other name goes through pushNamed and must be known.
void TestRouter::readerBack() {
  QFETCH(QStringList, pushes);
  QFETCH(QStringList, left);

  for (const QString &name : pushes) {
    if (name == AppRouter::singleRouteName())
      AppRouter::pushSingle(std::nullopt, false, {}, samplePost(QStringLiteral("velisto"), 1001));
    else
      QVERIFY(router.pushNamed(name));
  }
  QSignalSpy popped(&ROUTE_OBSERVER, &RouteObserver::didPop);
  QSignalSpy popRequests(&router, &AppRouter::popRequested);

  const int count = router.back();
  QCOMPARE(router.stack(), left);
  // The number popped follows from the stack sizes, e.g. three readers: 3 + 1 - 1 = 3.
  QCOMPARE(count, int(pushes.size() + 1 - left.size()));
  QCOMPARE(popped.count(), count);
  // One request takes the StackView down to the remaining depth in one go.
  QCOMPARE(popRequests.count(), 1);
  // The request carries the depth that remains, here the size of the expected stack.
  QCOMPARE(popRequests.first().first().toInt(), int(left.size()));
  // didPop's second argument is the route left on top after the last pop.
  QCOMPARE(popped.last().at(1).toString(), left.last());
}

// Before popping, the stack is {"/onboarding", "/", "/folders", "/single"}, so index 2 is the
// folders route whose id routeShownAgain must report.
void TestRouter::popsReportToTheObserver() {
  QVERIFY(router.pushNamed(QStringLiteral("/")));
  QVERIFY(router.pushNamed(QStringLiteral("/folders")));
  AppRouter::pushSingle(std::nullopt, false, {}, samplePost(QStringLiteral("velisto"), 1001));
  const int foldersId = router.routeAt(2)->id;

  QSignalSpy popped(&ROUTE_OBSERVER, &RouteObserver::didPop);
  QSignalSpy shownAgain(&ROUTE_OBSERVER, &RouteObserver::didPopNext);
  QSignalSpy routeShown(&router, &AppRouter::routeShownAgain);
  QVERIFY(router.pop());
  QVERIFY(router.pop());
  QCOMPARE(popped.count(), 2);
  QCOMPARE(popped.at(0), (QVariantList{QStringLiteral("/single"), QStringLiteral("/folders")}));
  // didPop reports the popped route and the one now shown; didPopNext reports the route shown
  // again.
  QCOMPARE(popped.at(1), (QVariantList{QStringLiteral("/folders"), QStringLiteral("/")}));
  QCOMPARE(shownAgain.count(), 2);
  QCOMPARE(shownAgain.at(0).first().toString(), QStringLiteral("/folders"));
  QCOMPARE(shownAgain.at(1).first().toString(), QStringLiteral("/"));
  QCOMPARE(routeShown.first(), (QVariantList{foldersId, QStringLiteral("/folders")}));

  // This pop leaves only the start route; after it pop returns false, back returns 0 and no
  // further didPop arrives.
  QVERIFY(router.pop());
  // The start route stays: nothing is reported.
  QVERIFY(!router.pop());
  QCOMPARE(router.back(), 0);
  QCOMPARE(popped.count(), 3);
  QCOMPARE(router.stack(), QStringList{QStringLiteral("/onboarding")});
}

// A replacement swaps the start route for "/" and sends one replace request; an unknown name is
// refused without a second request.
void TestRouter::replacementAndCompletion() {
  QSignalSpy pushed(&ROUTE_OBSERVER, &RouteObserver::didPush);
  QSignalSpy replaced(&router, &AppRouter::replaceRequested);
  QVERIFY(router.pushReplacementNamed(QStringLiteral("/")));
  QVERIFY(!router.pushReplacementNamed(QStringLiteral("/nowhere")));
  QCOMPARE(router.stack(), QStringList{QStringLiteral("/")});
  QCOMPARE(replaced.count(), 1);
  // didPush reports the replacement with the route it replaced.
  QCOMPARE(pushed.first(), (QVariantList{QStringLiteral("/"), QStringLiteral("/onboarding")}));

  // A pushed route completes when it is popped, with the pop's result.
  QFuture<QVariant> settings = AppRouter::pushSettings();
  // Each push returns a future that finishes only when its own route is popped, with the value
  // passed to that pop: popping search with "found" finishes search alone, and settings waits for
  // the next pop.
  QFuture<QVariant> search = AppRouter::pushSearch();
  QVERIFY(!settings.isFinished());
  QVERIFY(router.pop(QStringLiteral("found")));
  QVERIFY(search.isFinished());
  QCOMPARE(search.result().toString(), QStringLiteral("found"));
  QVERIFY(!settings.isFinished());
  QVERIFY(router.pop());
  QVERIFY(settings.isFinished());
}

// No reportInitialRoute here: Main.qml reports the start route itself, so the stack is expected to
// hold "/onboarding" once the window is up.
void TestRouter::placeholderPagesInTheWindow() {
  AppRouter::resetForTest(); // the window reports its own start route
  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  engine.load(ShellQml::url(QStringLiteral("Main.qml")));
  QCOMPARE(engine.rootObjects().size(), 1);
  auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
  QVERIFY(QTest::qWaitForWindowExposed(window));
  auto *navigator = window->findChild<QQuickItem *>(QStringLiteral("navigator"));
  QVERIFY(navigator);
  QCOMPARE(router.stack(), QStringList{QStringLiteral("/onboarding")});

  // Reads the StackView's current page afresh on each call, since pushes and pops replace it.
  auto current = [navigator] { return navigator->property("currentItem").value<QQuickItem *>(); };
  Category category;
  category.name = QStringLiteral("গল্প");
  AppRouter::category(category);
  AppRouter::pushSingle(std::nullopt, false, {}, samplePost(QStringLiteral("velisto"), 1001));
  AppRouter::pushSingle(std::nullopt, false, {}, samplePost(QStringLiteral("velisto"), 1002));
  // Category plus two readers above the start page give depth 4; QTRY waits because the view
  // follows the router's requests asynchronously.
  QTRY_COMPARE(navigator->property("depth").toInt(), 4);
  QQuickItem *reader = current();
  QVERIFY(reader);
  QCOMPARE(reader->objectName(), QStringLiteral("pagePlaceholder"));
  // Pages not yet written are the placeholder, which shows the route name and the argument summary
  // of its route.
  QCOMPARE(reader->property("routeTitle").toString(), QStringLiteral("/single"));
  QVERIFY(reader->property("routeSummary").toString().contains(QStringLiteral("post: velisto post 1002")));

  // The reader's Back leaves both readers at once.
  auto *back = reader->findChild<QQuickItem *>(QStringLiteral("placeholderBack"));
  QVERIFY(back);
  // Invoking the clicked signal emits it as a tap would; back then pops both readers together,
  // leaving depth 2 on the category page.
  QMetaObject::invokeMethod(back, "clicked");
  QTRY_COMPARE(navigator->property("depth").toInt(), 2);
  QTRY_COMPARE(current()->property("routeTitle").toString(), QStringLiteral("/single-category"));
  QCOMPARE(current()->property("routeSummary").toString(), QStringLiteral("category: \"গল্প\""));

  QVERIFY(router.pushReplacementNamed(QStringLiteral("/")));
  QTRY_COMPARE(current()->property("routeTitle").toString(), QStringLiteral("/"));
  // The replacement swaps the top page in place, so the depth stays 2.
  QCOMPARE(navigator->property("depth").toInt(), 2);
  QVERIFY(router.pop());
  QTRY_COMPARE(navigator->property("depth").toInt(), 1);
  QTRY_COMPARE(current()->objectName(), QStringLiteral("pageOnboarding"));
  // Any QML warning from loading or navigating the window fails the test.
  QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join(u'\n')));
}

QTEST_MAIN(TestRouter)
#include "tst_router.moc"
