/*
 * Tests the navigation drawer end to end: the rows AppDrawerState builds from the current site's
 * navigation items, what activating each kind of row does to the router, toasts and home callback,
 * the fixed actions that copy text or ask the desktop to open a link, and the QML view built on
 * that state. initTestCase prepares one temporary directory with sample databases, preferences,
 * theme and settings, and routes desktop opens to a script that records them. Before each case
 * init resets the shared router, deletes the record file and switches to velisto. After each case
 * cleanup fails it on any collected QML warning. The cases share singletons (SettingsProvider,
 * AppRouter, UserPref, ToastService), so they rely on that reset rather than on their own order.
 */
#include "recording_opener.h"
#include "test_env.h"

#include "qml_warnings.h"
#include "stdout_capture.h"
#include "test_content_db.h"

#include "shell/app_router.h"
#include "shell/drawer/app_drawer_state.h"
#include "shell/helper/fonts.h"
#include "shell/helper/util.h"
#include "shell/modal_popups.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/constants/const.h"
#include "store/helper/assets.h"
#include "store/helper/global.h"
#include "store/helper/os_specific.h"
#include "store/helper/user_pref.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QQmlComponent>
#include <QQmlNetworkAccessManagerFactory>
#include <QScopeGuard>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <memory>

// Links the statically built shell QML module, so the inline "import Velisto.Shell" in drawerView
// resolves.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)

using Json = nlohmann::ordered_json;

namespace {

// Blocks on the asynchronous site switch. A failed QVERIFY2 or QCOMPARE returns only from this
// helper, so the failure is recorded but the calling case carries on.
void showSite(const QString &site) {
  const std::optional<QString> error = QCoro::waitFor(SettingsProvider::shared().switchSite(site));
  QVERIFY2(!error, qPrintable(error.value_or(QString())));
  QCOMPARE(SettingsProvider::shared().site(), site);
}

// The rows in a line: "-" divider, "=" centred divider, "search", "settings",
// a site entry by its path ("*" when current), a fixed entry as "f:" + icon.
QString layout(const AppDrawerState &state) {
  // Site-entry rows carry an index into this list, so layout must run while the same site that
  // built the state is loaded. For example, velisto's first row gives "/" and gets a "*" when it
  // is current.
  const QList<NavItem> &items = SettingsProvider::shared().drawerItems();
  QStringList parts;
  for (const DrawerRow &row : state.rows()) {
    switch (row.kind) {
    case DrawerRow::Kind::divider: parts << (row.centred ? QStringLiteral("=") : QStringLiteral("-")); break;
    case DrawerRow::Kind::search: parts << QStringLiteral("search"); break;
    case DrawerRow::Kind::settings: parts << QStringLiteral("settings"); break;
    case DrawerRow::Kind::siteEntry:
      parts << items.at(row.index).path + (row.isCurrent ? QStringLiteral("*") : QString());
      break;
    case DrawerRow::Kind::fixedEntry: parts << QStringLiteral("f:") + row.icon; break;
    }
  }
  // Every part is followed by a space except the last, so an expected string ends "... /contact "
  // and then kFixed, which begins with its own divider.
  return parts.join(u' ');
}

// The divider and seven fixed entries that close every drawer. rowsPerSite reaches f:share as the
// seventh row from the end, and drawerView counts these seven among its tiles.
const QString kFixed = QStringLiteral("- f:share f:star f:email f:open_in_new f:videocam f:facebook f:privacy_tip");

// A missing record file, as after init removes it and before the script first runs, yields an
// empty list. SkipEmptyParts drops the empty piece after the final newline.
QStringList opened(const QString &record) {
  QFile file(record);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// An index of -1 matches a row of the kind at any index. It returns -1 when no row matches, which
// tapClosesFirst rejects.
int rowOf(const AppDrawerState &state, DrawerRow::Kind kind, int index = -1) {
  for (int i = 0; i < state.rows().size(); ++i) {
    const DrawerRow &row = state.rows().at(i);
    if (row.kind == kind && (index < 0 || row.index == index)) return i;
  }
  return -1;
}

// Every item of the window's scene, popups included.
QList<QQuickItem *> sceneItems(QQuickWindow *window) {
  // Climbs from the content item to the topmost ancestor, so items parented beside the content
  // item are reached as well.
  QQuickItem *top = window->contentItem();
  while (top->parentItem()) top = top->parentItem();
  QList<QQuickItem *> items{top};
  // A breadth-first walk over a growing list. The loop re-reads size() each pass, and the index
  // form stays valid when append reallocates, where a range-for would not.
  for (int i = 0; i < items.size(); ++i) items.append(items.at(i)->childItems());
  return items;
}

// Returns the first match in breadth-first order, or nullptr when no item has that objectName.
QQuickItem *sceneItem(QQuickWindow *window, const QString &name) {
  for (QQuickItem *item : sceneItems(window))
    if (item->objectName() == name) return item;
  return nullptr;
}

// Remote images go to a closed loopback port, so a logo fetch fails at once
// and never leaves the machine.
class LoopbackOnlyNam : public QQmlNetworkAccessManagerFactory {
public:
  QNetworkAccessManager *create(QObject *parent) override {
    auto *nam = new QNetworkAccessManager(parent);
    nam->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1));
    return nam;
  }
};

// After the reset the router reports its initial route, so depth starts at 1. The depth checks
// treat 1 as "nothing pushed" and 2 as "one route pushed".
void freshRouter() {
  AppRouter::resetForTest();
  AppRouter::shared().reportInitialRoute();
}

} // namespace

// m_dir lives for the whole run and holds the sample databases and the opener script. QTest runs
// init and cleanup around each data row of the data-driven slots.
class TestAppDrawer : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  // Path of the file the recording opener appends to. installRecordingOpener sets it in
  // initTestCase.
  QString m_record;

private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void entryKey_data();
  void entryKey();
  void rowsPerSite_data();
  void rowsPerSite();
  void dividersEveryFourEntries();

  void siteEntryAction_data();
  void siteEntryAction();
  void tapClosesFirst_data();
  void tapClosesFirst();
  void fixedAction_data();
  void fixedAction();

  void drawerView();
};

// Every step is asserted. A failure here stops QTest from running any test function.
void TestAppDrawer::initTestCase() {
  QQuickStyle::setStyle(QStringLiteral("Material"));
  // From here QML warnings collect in g_qmlWarnings, which cleanup checks after each case. init
  // clears what setup produced.
  g_previousHandler = qInstallMessageHandler(collectQmlWarnings);
  QVERIFY(m_dir.isValid());
  QCoro::waitFor(UserPref::shared().initFromMain());
  const std::optional<QString> error = useSampleDatabases(m_dir, true);
  QVERIFY2(!error, qPrintable(error.value_or(QString())));

  // From here every desktop open request runs the recording script, not xdg-open, until
  // cleanupTestCase restores it.
  const std::optional<QString> openerError = installRecordingOpener(m_dir, &m_record);
  QVERIFY2(!openerError, qPrintable(openerError.value_or(QString())));

  Fonts::registerAll();
  QCoro::waitFor(ThemeProvider::shared().loadFromOnboarding());
  const std::optional<QString> loadError = QCoro::waitFor(SettingsProvider::shared().loadFromOnboarding());
  QVERIFY2(!loadError, qPrintable(loadError.value_or(QString())));
}

// Puts the real opener back after the last case.
void TestAppDrawer::cleanupTestCase() { OsSpecific::setOpenerForTest(QStringLiteral("xdg-open")); }

// With the router reset and the record file deleted, each row sees only its own pushes and opens.
// Cases that never call showSite, such as tapClosesFirst and fixedAction, run against velisto.
void TestAppDrawer::init() {
  g_qmlWarnings.clear();
  freshRouter();
  QFile::remove(m_record);
  showSite(QStringLiteral("velisto"));
}

// Any warning collected during the case fails it, all listed one per line. drawerView clears the
// warnings it allows before it returns.
void TestAppDrawer::cleanup() { QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join(u'\n'))); }

// The rows pin the key rule. Only Latin letters of the path survive, so "/category/শি-2x_y" gives
// "categoryxy". Home "/" maps to "post", and an empty path stays empty.
void TestAppDrawer::entryKey_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("key");
  QTest::newRow("home is the post type post") << QStringLiteral("/") << QStringLiteral("post");
  QTest::newRow("post type between slashes") << QStringLiteral("/post/") << QStringLiteral("post");
  QTest::newRow("a longer post type stays longer") << QStringLiteral("/poster/") << QStringLiteral("poster");
  QTest::newRow("digits, dashes and Bengali go") << QStringLiteral("/category/শি-2x_y") << QStringLiteral("categoryxy");
  QTest::newRow("empty") << QString() << QString();
}

void TestAppDrawer::entryKey() {
  QFETCH(QString, path);
  QFETCH(QString, key);
  QCOMPARE(AppDrawerState::entryKey(path), key);
}

// Each expected string has the head "- search settings = " (divider, search, settings, centred
// divider), then the site entries with a centred divider after every fourth, then kFixed. An entry
// is starred when its key equals activePostType. So with "post" the home "/" is current, and with
// pelun's "page" no entry matches.
void TestAppDrawer::rowsPerSite_data() {
  QTest::addColumn<QString>("site");
  QTest::addColumn<QString>("activePostType");
  QTest::addColumn<QString>("expected");

  // The shipped menus: categories without a row are gone, the top-level
  // "/contact" too, while "/contact" below "/lists" stays.
  const QString velistoHead = QStringLiteral("- search settings = ");
  QTest::newRow("velisto, home current")
      << QStringLiteral("velisto") << QStringLiteral("post")
      << velistoHead + QStringLiteral("/* /series/ /category/jibon-o-samaj /category/poribar/ = /category/itihas/ "
                                      "/category/sahitto/ /author /lists = /category /about /contact ") +
             kFixed;
  QTest::newRow("velisto, a post type current")
      << QStringLiteral("velisto") << QStringLiteral("series")
      << velistoHead + QStringLiteral("/ /series/* /category/jibon-o-samaj /category/poribar/ = /category/itihas/ "
                                      "/category/sahitto/ /author /lists = /category /about /contact ") +
             kFixed;
  QTest::newRow("brenmoss, poem current")
      << QStringLiteral("brenmoss") << QStringLiteral("poem")
      << QStringLiteral("- search settings = / /poem/* /category/prochchhod /category/golpo/ = /category/kobita/ "
                        "/category/shishu-kishor/ /author /lists = /category /about /contact ") +
             kFixed;
  QTest::newRow("pelun, nothing current")
      << QStringLiteral("pelun") << QStringLiteral("page")
      << QStringLiteral("- search settings = / /parenting/ /category/shikkha /category/shastho/ = "
                        "/category/projukti/ /author /lists /category = /about /contact ") +
             kFixed;
}

// StdoutCapture is created before the state so the build log, naming the site and its item count,
// is captured.
void TestAppDrawer::rowsPerSite() {
  QFETCH(QString, site);
  QFETCH(QString, activePostType);
  QFETCH(QString, expected);

  showSite(site);
  StdoutCapture out;
  AppDrawerState state;
  state.setActivePostType(activePostType);
  QCOMPARE(layout(state), expected);
  QVERIFY(out.text().contains(QStringLiteral("build() drawer, ") + site + QStringLiteral(", ") +
                              QString::number(SettingsProvider::shared().drawerItems().size())));

  // Texts and icons as the view gets them.
  const QVariantMap search = state.rowMaps().at(1).toMap();
  QCOMPARE(search.value("text").toString(), QStringLiteral("Search"));
  QCOMPARE(search.value("icon").toString(), QStringLiteral("search"));
  const QVariantMap firstSite = state.rowMaps().at(4).toMap();
  QCOMPARE(firstSite.value("text").toString(), QStringLiteral("প্রথম পাতা"));
  QCOMPARE(firstSite.value("kind").toString(), QStringLiteral("site"));
  // The seventh row from the end is f:share, the first fixed entry after kFixed's divider.
  const QVariantMap share = state.rowMaps().at(state.rows().size() - 7).toMap();
  QCOMPARE(share.value("text").toString(), QStringLiteral("Share"));
  QCOMPARE(share.value("isCurrent").toBool(), false);

  // A site switch rebuilds the list.
  QSignalSpy changed(&state, &AppDrawerState::changed);
  showSite(site == u"velisto" ? QStringLiteral("pelun") : QStringLiteral("velisto"));
  QVERIFY(!changed.isEmpty());
  QVERIFY(layout(state) != expected);
}

// Writes copies of the velisto and pelun site files under a test root. Only pelun is changed, to
// nine flat entries and four post types. Expected: "/" and "/post/" are both current since both
// keys are "post", "/poster/" is not, and centred dividers fall after the fourth and eighth
// entries.
void TestAppDrawer::dividersEveryFourEntries() {
  // A menu of nine flat entries of a site of our own.
  const QString root = TestEnv::root() + QStringLiteral("/drawer-assets");
  QDir().mkpath(root + QStringLiteral("/assets/wp_sites"));
  for (const QString &site : {QStringLiteral("velisto"), QStringLiteral("pelun")}) {
    QFile in(Assets::path(QStringLiteral("assets/wp_sites/") + site + QStringLiteral(".json")));
    QVERIFY(in.open(QIODevice::ReadOnly));
    Json json = Json::parse(in.readAll().toStdString());
    if (site == u"pelun") {
      json["post_types"] = {"post", "poster", "series", "page"};
      Json items = Json::array();
      for (const char *path : {"/", "/post/", "/poster/", "/series/", "/author", "/lists", "/about", "/a", "/b"})
        items.push_back({{"path", path}, {"text", path}});
      json["frontend"]["nav_items"] = items;
    }
    QFile out(root + QStringLiteral("/assets/wp_sites/") + site + QStringLiteral(".json"));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromStdString(json.dump()));
  }
  // Restore is declared only after the root is switched, so an earlier failed QVERIFY has nothing
  // to undo. Its destructor resets the root on every exit from here, including a failed QCOMPARE.
  Assets::setRootForTest(root);
  struct Restore {
    ~Restore() { Assets::setRootForTest(QString()); }
  } restore;

  showSite(QStringLiteral("pelun"));
  AppDrawerState state;
  state.setActivePostType(QStringLiteral("post"));
  QCOMPARE(layout(state), QStringLiteral("- search settings = /* /post/* /poster/ /series/ = /author /lists /about "
                                         "/a = /b ") +
                              kFixed);
}

// Each row opens one NavItem whose text equals its path, with activePostType "post". The rows
// expect a home call, one pushed route (a name or a page type, with an argument line), one toast,
// and a log line. On velisto "/contact" does nothing. An unknown category gives the no-posts
// toast. On brenmoss every path other than "/" and "/author" is looked up as a category.
void TestAppDrawer::siteEntryAction_data() {
  QTest::addColumn<QString>("site");
  QTest::addColumn<QString>("path");
  QTest::addColumn<bool>("home");
  QTest::addColumn<QString>("pushed");   // the top route's name or page type; empty: nothing pushed
  QTest::addColumn<QString>("argument"); // a line of the pushed route's arguments
  QTest::addColumn<QString>("toast");
  QTest::addColumn<QString>("log");

  // The null "none" means "expect nothing" in every column where it appears.
  const QString v = QStringLiteral("velisto");
  const QString b = QStringLiteral("brenmoss");
  const QString none;
  const QString v1 = QStringLiteral("you shouldn't see this v1");
  const QString noPosts = QStringLiteral("this category has no posts yet");
  const QString postType = QStringLiteral("PageSinglePostType");

  QTest::newRow("home") << v << "/" << true << none << none << none << none;
  QTest::newRow("author list") << v << "/author" << false << "/author" << none << none << none;
  QTest::newRow("page lists") << v << "/lists" << false << "/lists" << none << none << none;
  QTest::newRow("page category") << v << "/category" << false << "/category" << none << none << none;
  QTest::newRow("page contact does nothing") << v << "/contact" << false << none << none << none << none;
  QTest::newRow("other page: the stored page post")
      << v << "/about" << false << none << none
      << "Post not found for postType: page, slug: about and site: " + Const::SITES_TITLE().value(v) << none;
  QTest::newRow("post type") << v << "/series/" << false << postType << "postType: series" << none
                             << "drawer entry: /series/, /series/, activePostType: post";
  QTest::newRow("post type post") << v << "/post/" << false << postType << "postType: post" << none << none;
  QTest::newRow("category") << v << "/category/itihas/" << false << "/single-category" << "ইতিহাস" << none << none;
  QTest::newRow("category without a row")
      << v << "/category/nope" << false << none << none << noPosts << "category is null for nope";
  QTest::newRow("neither post type nor page")
      << v << "/nowhere" << false << none << none << v1 << "NavItemType not found for /nowhere";
  QTest::newRow("no segment") << v << "/ /" << false << none << none << v1 << "navItemType is null";

  QTest::newRow("magazine: home") << b << "/" << true << none << none << none << none;
  QTest::newRow("magazine: author list") << b << "/author" << false << "/author" << none << none << none;
  QTest::newRow("magazine: a plain path is a category")
      << b << "/golpo/" << false << "/single-category" << "গল্প" << none << none;
  QTest::newRow("magazine: a post type is a category too")
      << b << "/poem/" << false << none << none << noPosts << "category is null for poem";
  QTest::newRow("magazine: a page is a category too")
      << b << "/lists" << false << none << none << noPosts << "category is null for lists";
  QTest::newRow("magazine: no slug")
      << b << " / " << false << none << none << "you shouldn't see this v2" << "slug is null for NavItem(path:  / ";
}

// The home callback is counted and homeRequested is spied, and for a home row each must fire
// exactly once.
void TestAppDrawer::siteEntryAction() {
  QFETCH(QString, site);
  QFETCH(QString, path);
  QFETCH(bool, home);
  QFETCH(QString, pushed);
  QFETCH(QString, argument);
  QFETCH(QString, toast);
  QFETCH(QString, log);

  showSite(site);
  AppDrawerState state;
  state.setActivePostType(QStringLiteral("post"));
  int homeCalls = 0;
  state.setOnHome([&homeCalls] { ++homeCalls; });
  QSignalSpy homeSignal(&state, &AppDrawerState::homeRequested);
  QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);

  NavItem item;
  item.path = path;
  item.text = path;
  StdoutCapture out;
  // The "activePostType: post" in the series row's log comes from the post type set before this
  // call.
  QCoro::waitFor(state.openSiteEntry(item));
  const QString printed = out.text();

  QCOMPARE(homeCalls, home ? 1 : 0);
  QCOMPARE(homeSignal.size(), home ? 1 : 0);
  AppRouter &router = AppRouter::shared();
  if (pushed.isEmpty()) {
    // Depth 1 means nothing was pushed. Otherwise exactly one route sits above the initial one, at
    // index 1.
    QCOMPARE(router.depth(), 1);
  } else {
    QCOMPARE(router.depth(), 2);
    QCOMPARE(router.titleAt(1), pushed);
    if (!argument.isEmpty())
      QVERIFY2(router.argumentsSummaryAt(1).contains(argument), qPrintable(router.argumentsSummaryAt(1)));
  }
  QStringList shown;
  for (const QList<QVariant> &call : toasts) shown << call.at(0).toString();
  // Only the first argument of each toastRequested emission is compared, and at most one toast is
  // expected.
  QCOMPARE(shown, toast.isEmpty() ? QStringList() : QStringList{toast});
  if (!log.isEmpty()) QVERIFY2(printed.contains(log), qPrintable(printed));
}

// kind is stored as an int because the column holds the enum's value. -1 selects the row just past
// the last one.
void TestAppDrawer::tapClosesFirst_data() {
  QTest::addColumn<int>("kind"); // DrawerRow::Kind; -1: a row number past the end
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("pushed");
  QTest::addColumn<bool>("home");

  QTest::newRow("search") << int(DrawerRow::Kind::search) << -1 << "PageSearch" << false;
  QTest::newRow("settings") << int(DrawerRow::Kind::settings) << -1 << "PageSettings" << false;
  QTest::newRow("first site entry") << int(DrawerRow::Kind::siteEntry) << 0 << QString() << true;
  QTest::newRow("site entry author") << int(DrawerRow::Kind::siteEntry) << 6 << "/author" << false;
  QTest::newRow("a divider is no entry") << int(DrawerRow::Kind::divider) << -1 << QString() << false;
  QTest::newRow("past the end") << -1 << -1 << QString() << false;
}

// The lambda records the router depth when closeRequested fires. {1} means the close request comes
// before any route is pushed. Dividers and the row past the end emit no close and push nothing.
void TestAppDrawer::tapClosesFirst() {
  QFETCH(int, kind);
  QFETCH(int, index);
  QFETCH(QString, pushed);
  QFETCH(bool, home);

  AppDrawerState state;
  // For -1 this is rows().size(), one past the last valid row, which activate must tolerate.
  const int row = kind < 0 ? int(state.rows().size()) : rowOf(state, DrawerRow::Kind(kind), index);
  QVERIFY(row >= 0);
  QList<int> depthAtClose;
  connect(&state, &AppDrawerState::closeRequested, this,
          [&depthAtClose] { depthAtClose << AppRouter::shared().depth(); });
  QSignalSpy homeSignal(&state, &AppDrawerState::homeRequested);

  state.activate(row);

  // Search and settings count as entries because they push a page.
  const bool isEntry = !pushed.isEmpty() || home;
  QCOMPARE(depthAtClose, isEntry ? QList<int>{1} : QList<int>{});
  QCOMPARE(homeSignal.size(), home ? 1 : 0);
  QCOMPARE(AppRouter::shared().depth(), pushed.isEmpty() ? 1 : 2);
  if (!pushed.isEmpty()) QCOMPARE(AppRouter::shared().titleAt(1), pushed);
}

void TestAppDrawer::fixedAction_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QVariantMap>("prefs");
  QTest::addColumn<QString>("opened");    // what the desktop was asked to open; empty: nothing
  QTest::addColumn<QString>("clipboard"); // empty: left as it was
  QTest::addColumn<QString>("snack");

  const QVariantMap defaults;
  const QString none;
  QTest::newRow("share") << "share" << defaults << none
                         << QStringLiteral("Velisto মোবাইল এপ\n\nDownload Link: https://velisto.example/download")
                         << QStringLiteral("App link is copied to clipboard, you can paste now!");
  QTest::newRow("share names the configured download page")
      << "share" << QVariantMap{{"product_download_url", "https://get.test/dl"}} << none
      << QStringLiteral("Velisto মোবাইল এপ\n\nDownload Link: https://get.test/dl")
      << QStringLiteral("App link is copied to clipboard, you can paste now!");
  QTest::newRow("rate") << "rate" << defaults << "https://velisto.example/download" << none << none;
  QTest::newRow("visit blog") << "visit-blog" << defaults << "https://velisto.example" << none << none;
  QTest::newRow("visit configured blog")
      << "visit-blog" << QVariantMap{{"product_home_url", "https://home.test/"}} << "https://home.test" << none << none;
  QTest::newRow("contact") << "contact" << defaults << Const::CONTACT_EMAIL_URI().toString(QUrl::FullyEncoded)
                           << none << none;
  QTest::newRow("video channel") << "youtube" << defaults << "https://video.velisto.example/@velisto" << none << none;
  QTest::newRow("social page") << "facebook" << defaults << "https://social.velisto.example/velisto" << none << none;
  QTest::newRow("configured social page")
      << "facebook" << QVariantMap{{"social_page_url", "https://social.test/v"}} << "https://social.test/v" << none
      << none;
  QTest::newRow("privacy policy") << "privacy-policy" << defaults << "https://velisto.example/privacy-policy"
                                  << none << none;
  QTest::newRow("privacy policy on the configured site")
      << "privacy-policy" << QVariantMap{{"product_home_url", "https://home.test"}}
      << "https://home.test/privacy-policy" << none << none;
  QTest::newRow("unknown path") << "nothing" << defaults << none << none << none;
}

void TestAppDrawer::fixedAction() {
  QFETCH(QString, path);
  QFETCH(QVariantMap, prefs);
  QFETCH(QString, opened);
  QFETCH(QString, clipboard);
  QFETCH(QString, snack);

  // Each configured preference is written before the action runs, one blocking write per key.
  PrefStore *store = UserPref::shared().prefs();
  for (auto it = prefs.cbegin(); it != prefs.cend(); ++it)
    QCoro::waitFor(store->setString(it.key(), it.value().toString()));
  // The next case starts from an empty preference store.
  auto unset = qScopeGuard([store] {
    // The guard runs on every exit, even a failed QCOMPARE. It deletes the preference file and
    // re-initialises UserPref, so the next row sees the defaults.
    QFile::remove(store->filePath());
    UserPref::resetForTest();
    QCoro::waitFor(UserPref::shared().initFromMain());
  });

  // A known starting text lets "empty: left as it was" be checked exactly.
  const QString before = QStringLiteral("clipboard before");
  QGuiApplication::clipboard()->setText(before);
  QSignalSpy snacks(&ToastService::shared(), &ToastService::snackRequested);
  QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);

  AppDrawerState::runFixedAction(path);

  QCOMPARE(QGuiApplication::clipboard()->text(), clipboard.isEmpty() ? before : clipboard);
  QCOMPARE(snacks.size(), snack.isEmpty() ? 0 : 1);
  if (!snack.isEmpty()) QCOMPARE(snacks.first().at(0).toString(), snack);
  // No fixed action raises a toast or pushes a route.
  QCOMPARE(toasts.size(), 0);
  QCOMPARE(AppRouter::shared().depth(), 1);

  // Nothing else asked the desktop for anything: a known link opened next is
  // the only other line of the record.
  const QString marker = QStringLiteral("https://marker.example/");
  // Each open runs the script as its own process, so lines land asynchronously. The marker bounds
  // the wait. For "rate" the record must reach two lines (download link and marker), and for share
  // or an unknown path just the marker.
  Util::launchURLInSystem(marker);
  const QStringList expected = opened.isEmpty() ? QStringList{marker} : QStringList{opened, marker};
  // ::opened names the helper function, since the fetched QString column named opened hides it
  // here.
  QTRY_COMPARE(::opened(m_record).size(), expected.size());
  QStringList record = ::opened(m_record);
  // Both lists are sorted because the two script processes may append in either order.
  record.sort();
  QStringList sorted = expected;
  sorted.sort();
  QCOMPARE(record, sorted);
}

// A real window with the drawer is built from inline QML. The engine's network factory makes the
// site logo fetch fail, so the fallback logo appears.
void TestAppDrawer::drawerView() {
  LoopbackOnlyNam namFactory;
  QQmlEngine engine;
  engine.setNetworkAccessManagerFactory(&namFactory);
  // Lets the engine find QML modules stored in the resource system.
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport QtQuick.Controls\nimport Velisto.Shell\n"
                    "ApplicationWindow {\n"
                    "  width: 900; height: 900; visible: true\n"
                    "  property int homeTaps: 0\n"
                    "  color: ThemeProvider.palette.background\n"
                    "  AppDrawer { objectName: \"drawer\"; activePostType: \"post\"; onHome: homeTaps++ }\n"
                    "}\n",
                    QUrl());
  // Locals are destroyed in reverse order, so root is deleted before the component, engine and
  // factory, and the factory outlives the engine that uses it.
  std::unique_ptr<QObject> root(component.create());
  QVERIFY2(root, qPrintable(component.errorString()));
  auto *window = qobject_cast<QQuickWindow *>(root.get());
  QVERIFY(window);
  QVERIFY(QTest::qWaitForWindowExposed(window));
  QObject *drawer = root->findChild<QObject *>(QStringLiteral("drawer"));
  QVERIFY(drawer);

  // When VELISTO_DRAWER_SHOTS names a directory, each site's drawer is saved there at its top and
  // at its end.
  const QString shots = qEnvironmentVariable("VELISTO_DRAWER_SHOTS");
  for (const QString &site : {QStringLiteral("velisto"), QStringLiteral("brenmoss")}) {
    showSite(site);
    QMetaObject::invokeMethod(drawer, "open");
    QTRY_VERIFY(drawer->property("opened").toBool());

    // One tile per entry, in the state's order.
    auto *state = drawer->property("drawerState").value<AppDrawerState *>();
    QVERIFY(state);
    int tiles = 0;
    for (QQuickItem *item : sceneItems(window))
      if (item->objectName().startsWith(QStringLiteral("appDrawerEntry_"))) ++tiles;
    QQuickItem *search = sceneItem(window, QStringLiteral("appDrawerEntry_search_-1"));
    QQuickItem *home = sceneItem(window, QStringLiteral("appDrawerEntry_site_0"));
    // Two tiles for search and settings, one per drawer item, and seven fixed ones.
    QCOMPARE(tiles, 2 + int(SettingsProvider::shared().drawerItems().size()) + 7);
    QVERIFY(search && home);
    QCOMPARE(home->property("isCurrent").toBool(), true);
    QCOMPARE(home->property("text").toString(), QStringLiteral("প্রথম পাতা"));

    // The site's logo cannot be fetched: the round logo stands in.
    QQuickItem *logo = sceneItem(window, QStringLiteral("appDrawerLogo"));
    QVERIFY(logo);
    QTRY_COMPARE(logo->property("source").toUrl(), AppDrawerState::fallbackLogoUrl());
    QTRY_COMPARE(logo->property("status").toInt(), 1); // Image.Ready

    if (!shots.isEmpty()) {
      QDir().mkpath(shots);
      QVERIFY(window->grabWindow().save(shots + QStringLiteral("/drawer_") + site + QStringLiteral(".png")));
      // And its end, with the fixed entries.
      QQuickItem *list = sceneItem(window, QStringLiteral("appDrawerList"));
      QVERIFY(list);
      // Scrolls to the end: contentY = contentHeight - height. It is reset to 0 afterwards so the
      // taps below hit the home tile where it was found.
      list->setProperty("contentY", list->property("contentHeight").toDouble() - list->height());
      QVERIFY(window->grabWindow().save(shots + QStringLiteral("/drawer_") + site + QStringLiteral("_end.png")));
      list->setProperty("contentY", 0);
    }

    // A tap on the home entry closes the drawer and runs the page's callback.
    const int before = root->property("homeTaps").toInt();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      home->mapToScene(QPointF(home->width() / 2, home->height() / 2)).toPoint());
    QCOMPARE(root->property("homeTaps").toInt(), before + 1);
    QTRY_VERIFY(!drawer->property("opened").toBool());
    QTRY_VERIFY(!drawer->property("drawer").value<QObject *>()->property("visible").toBool());
  }

  // The keyboard: the open drawer holds the focus, and Enter (or a screen
  // reader's press) on an entry acts as a tap.
  QMetaObject::invokeMethod(drawer, "open");
  QTRY_VERIFY(drawer->property("opened").toBool());
  QQuickItem *list = sceneItem(window, QStringLiteral("appDrawerList"));
  // Focus must land inside the list for Enter to reach an entry.
  QTRY_VERIFY(window->activeFocusItem() && list->isAncestorOf(window->activeFocusItem()));
  {
    // A screen reader meets the navigation menu, not a dialog named by its first text.
    ModalPopups::installAccessibility();
    QAccessible::setActive(true);
    auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    auto *popup = drawer->property("drawer").value<QObject *>();
    // The interface is queried on the parent of the popup's contentItem, and must report a Dialog
    // named "Navigation menu".
    auto *popupItem = popup->property("contentItem").value<QQuickItem *>()->parentItem();
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(popupItem);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::Dialog);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Navigation menu"));
  }
  QQuickItem *homeEntry = sceneItem(window, QStringLiteral("appDrawerEntry_site_0"));
  // Focus is moved straight to the home entry, so Return acts on it as a tap would and runs
  // onHome.
  homeEntry->forceActiveFocus(Qt::TabFocusReason);
  const int tapsBefore = root->property("homeTaps").toInt();
  QTest::keyClick(window, Qt::Key_Return);
  QCOMPARE(root->property("homeTaps").toInt(), tapsBefore + 1);
  QTRY_VERIFY(!drawer->property("drawer").value<QObject *>()->property("visible").toBool());

  // Left scrolled to its end, it opens again at its top, the logo in full.
  QMetaObject::invokeMethod(drawer, "open");
  QTRY_VERIFY(drawer->property("opened").toBool());
  // After a close and reopen the list must be back at originY, not at the 120 it was left at.
  list->setProperty("contentY", 120.0);
  QCOMPARE(list->property("contentY").toDouble(), 120.0);
  QMetaObject::invokeMethod(drawer, "close");
  QTRY_VERIFY(!drawer->property("drawer").value<QObject *>()->property("visible").toBool());
  QMetaObject::invokeMethod(drawer, "open");
  QTRY_VERIFY(drawer->property("opened").toBool());
  QCOMPARE(list->property("contentY").toDouble(), list->property("originY").toDouble());
  QMetaObject::invokeMethod(drawer, "close");
  QTRY_VERIFY(!drawer->property("drawer").value<QObject *>()->property("visible").toBool());

  // Search from the view.
  QMetaObject::invokeMethod(drawer, "open");
  QTRY_VERIFY(drawer->property("opened").toBool());
  QQuickItem *search = sceneItem(window, QStringLiteral("appDrawerEntry_search_-1"));
  QVERIFY(search);
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                    search->mapToScene(QPointF(search->width() / 2, search->height() / 2)).toPoint());
  // The search tile pushes PageSearch as the top route.
  QCOMPARE(AppRouter::shared().titleAt(AppRouter::shared().depth() - 1), QStringLiteral("PageSearch"));

  // The image loader reports the refused logo fetch; nothing else may warn.
  const QStringList unexpected = g_qmlWarnings.filter(QStringLiteral("Proxy connection refused")).size() ==
                                         g_qmlWarnings.size()
                                     ? QStringList()
                                     : g_qmlWarnings;
  QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
  g_qmlWarnings.clear();
}

// Creates the GUI application the clipboard and windows need, then runs every slot of
// TestAppDrawer.
QTEST_MAIN(TestAppDrawer)
#include "tst_app_drawer.moc"
