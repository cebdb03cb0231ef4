// The site, settings and picker pages in a window, against the in-process
// stand-in servers: switching and downloading a site, a magazine year, the
// theme, font, tab bar position, zoom and the logging switch.
#include "picture_server.h"
#include "qml_warnings.h"
#include "test_await.h"
#include "test_env.h"

#include "dev_server.h"

#include "shell/app_router.h"
#include "shell/back_navigation.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "shell/settings/page_advance_settings_state.h"
#include "shell/settings/page_brenmoss_years_state.h"
#include "shell/settings/page_settings_state.h"
#include "shell/settings/page_switch_site_state.h"
#include "shell/helper/network_image_cache.h"
#include "store/file_util/file_util.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"
#include "store/helper/net.h"
#include "store/helper/user_pref.h"
#include "shell/components/key_scroll.h"
#include "store/repo/repo.h"

#include <algorithm>

#include <QAccessible>
#include <QCoroTask>
#include <QDir>
#include <QFont>
#include <QFile>
#include <QClipboard>
#include <QGuiApplication>
#include <QNetworkProxy>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Links in the statically built shell QML plugin, so the host source's "import Velisto.Shell"
// resolves without a plugin file on disk.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)

using devserver::DevServer;

namespace {

// The views' pictures (the site logos) come from the loopback picture
// server whatever host they name.
class LoopbackNam : public QNetworkAccessManager {
public:
  // Keeps the picture server's origin, which every rewritten request is pointed at.
  LoopbackNam(QString origin, QObject *parent) : QNetworkAccessManager(parent), m_origin(std::move(origin)) {}

protected:
  QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override {
    QNetworkRequest local(request);
    // Loopback requests, including those already aimed at the picture server, go through
    // untouched, so a rewritten URL is never rewritten a second time.
    if (request.url().host() != QStringLiteral("127.0.0.1"))
      local.setUrl(QUrl(m_origin + QStringLiteral("/remote") + request.url().path()));
    return QNetworkAccessManager::createRequest(op, local, data);
  }

private:
  // Scheme, host and port of the picture server. It is joined directly with "/remote" and the
  // path.
  QString m_origin;
};

// The factory the QML engine asks for each network manager it makes. Every manager gets the origin
// the factory holds at that moment, so `origin` has to be set before the engine loads anything
// that fetches a picture. initTestCase sets it before creating the host component.
class LoopbackOnlyNam : public QQmlNetworkAccessManagerFactory {
public:
  // Set from the picture server in initTestCase, ahead of setNetworkAccessManagerFactory.
  QString origin;
  // The parent passed in by the engine owns each manager made here.
  QNetworkAccessManager *create(QObject *parent) override { return new LoopbackNam(origin, parent); }
};

// QML source of the one window that every test function shares: a 900×800 visible
// ApplicationWindow whose PageHost fills it. The empty initialItem is the first page of the stack,
// so the router's depth is 1 with nothing pushed. backToFirst and the depth checks rely on that.
const char *kHost = "import QtQuick\nimport QtQuick.Controls\nimport Velisto.Shell\n"
                    "ApplicationWindow {\n"
                    "  width: 900; height: 800; visible: true\n"
                    "  PageHost { anchors.fill: parent; immediate: true; initialItem: Item {} }\n"
                    "}\n";

} // namespace

// All test functions drive one window and one engine built in initTestCase. cleanup pops back to
// the first page and fails on any QML warning collected meanwhile. Each function puts back the
// shared providers' theme, zoom, tab bar, font, site and server faults it changed, so the next one
// starts from the same state.
class TestSettingsViews : public QObject {
  Q_OBJECT

  std::unique_ptr<DevServer> m_server;
  // cleanupTestCase resets the window before the engine. In plain member destruction the same
  // order holds too, since the window is declared after the engine.
  std::unique_ptr<QQmlEngine> m_engine;
  std::unique_ptr<QQuickWindow> m_window;
  // A member, not owned by the engine, which keeps only a pointer to it. cleanupTestCase drops the
  // window and engine first, so no engine is left holding a factory that is already gone.
  LoopbackOnlyNam m_namFactory;
  // Serves the window's pictures through the rewrite above, and the images of
  // imageDownloadFillsTheCache.
  PictureServer m_pictures;
  // Texts of every toast raised through ToastService since init() or a test's own clear, in the
  // order they came. The last entry is the newest.
  QStringList m_toasts;

  // The window's content item, where every search by object name starts.
  QQuickItem *root() const { return m_window->contentItem(); }
  // The window this low until the guard goes.
  [[nodiscard]] auto lowered(int height) {
    // Only the height changes. The returned guard puts back the whole earlier size when it goes
    // out of scope, which is why the result must be kept in a local: discarded at once, it would
    // restore the size straight away.
    const QSize size = m_window->size();
    m_window->resize(size.width(), height);
    return qScopeGuard([window = m_window.get(), size] { window->resize(size); });
  }
  // Looks up an item by its object name anywhere under the content item.
  QQuickItem *item(const QString &name) const {
    // Popups live in the window's overlay, beside the pages.
    const QList<QQuickItem *> found = itemsNamed(root(), name);
    // With several matches, the last in itemsNamed's order is returned. With none, the result is
    // nullptr.
    return found.isEmpty() ? nullptr : found.last();
  }
  // Polls up to 500 times, 10 ms apart: about five seconds plus event handling. qWait runs the
  // event loop, so QML can create the item meanwhile. The result is nullptr if it never appears.
  QQuickItem *waitItem(const QString &name) {
    QQuickItem *found = nullptr;
    for (int i = 0; i < 500 && !found; ++i) {
      found = item(name);
      if (!found) QTest::qWait(10);
    }
    return found;
  }
  // Emits the item's clicked signal through the meta-object, so the QML handlers run as for a tap
  // without any pointer or key events. A missing item fails with its name.
  void press(const QString &name) {
    QQuickItem *target = waitItem(name);
    QVERIFY2(target, qPrintable(QStringLiteral("no item ") + name));
    QVERIFY(QMetaObject::invokeMethod(target, "clicked"));
  }
  // The navigator's currentItem, or nullptr while the navigator cannot be found.
  QObject *topPage() const {
    QQuickItem *nav = item(QStringLiteral("navigator"));
    // QVariant::value on a QObject pointer type casts with qobject_cast. The result is therefore
    // nullptr when the property is unset or holds something else.
    return nav ? nav->property("currentItem").value<QObject *>() : nullptr;
  }
  // The top page's pageState as T. It is nullptr while the top page's state has another type,
  // which lets QTRY_VERIFY(topState<T>()) wait for a pushed page to come up.
  template <typename T> T *topState() const {
    QObject *page = topPage();
    return page ? page->property("pageState").value<T *>() : nullptr;
  }
  // Runs a one-value query on the main database and returns its first column of its first row as a
  // number. For example, "SELECT COUNT(*) … WHERE site = 'tolk'" gives 0 right after the posts are
  // deleted. The result is -1 when the result holds no rows.
  qint64 count(const QString &sql) {
    const DbResult<DbRows> r = await(Repo::shared().dbMain->rawQuery(sql, {}));
    return r.value.isEmpty() ? -1 : r.value.first().first().toLongLong();
  }
  // Pops until only the host's initial item is left. The short wait lets the pops settle before
  // the next step reads the stack.
  void backToFirst() {
    while (AppRouter::shared().depth() > 1) AppRouter::shared().pop();
    QTest::qWait(10);
  }

private slots:
  void initTestCase() {
    // The style is chosen before any QML is created, since Qt Quick Controls take it when the
    // first control loads.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // Downloaded archives land in a temporary folder of this test's own, so
    // what another test run leaves or makes there meanwhile is not counted.
    const QString tmp = TestEnv::root() + QStringLiteral("/tmp");
    QVERIFY(QDir().mkpath(tmp));
    // QDir::tempPath reads TMPDIR on Unix. The next line checks that the private folder is really
    // what temporary files will use, because later zip counts depend on it.
    qputenv("TMPDIR", QFile::encodeName(tmp));
    QCOMPARE(QDir::tempPath(), tmp);
    m_server = std::make_unique<DevServer>();
    std::string error;
    // The dev server's own error text is shown if it cannot start.
    QVERIFY2(m_server->start(&error), error.c_str());
    // An empty result means success, as the negation shows. The file paths must exist before the
    // database copy below asks for mainDBPath.
    QVERIFY(!QCoro::waitFor(FileUtil::shared().initFromMain()));
    QCoro::waitFor(UserPref::shared().initFromMain());
    const devserver::ojson serverPrefs = m_server->preferences();
    // Copies each dev-server preference into the user preferences as a string. Every value is read
    // with get<std::string>, so each one must be a string.
    for (const auto &[key, value] : serverPrefs.items())
      QCoro::waitFor(UserPref::shared().prefs()->setString(QString::fromStdString(key),
                                                           QString::fromStdString(value.get<std::string>())));
    const QString main = FileUtil::shared().mainDBPath();
    // QFile::copy does not overwrite, so the previous run's database is removed first, and each
    // run starts from the unchanged sample.
    QFile::remove(main);
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/../assets/velisto.db"), main));
    // Owner read and write, so the copy can be written whatever mode the asset file had.
    QFile::setPermissions(main, QFile::ReadOwner | QFile::WriteOwner);
    // The main connection opens on the fresh copy. As above, an empty result is success.
    QVERIFY(!QCoro::waitFor(Repo::shared().setMainDBConnection()));
    const DBOrErr user = QCoro::waitFor(Repo::shared().getDBFromPath(
        TestEnv::root() + QStringLiteral("/user.db"), DatabaseKey::secondary, false));
    QVERIFY(user.db);
    Repo::shared().dbSecondary = user.db;
    // Theme and settings load from stored preferences before any page reads them. The settings
    // load must report no error, and the theme must finish loading before the window is built.
    QCoro::waitFor(ThemeProvider::shared().loadFromOnboarding());
    ThemeProvider::shared().ensureNotifyOnce();
    QCOMPARE(QCoro::waitFor(SettingsProvider::shared().loadFromOnboarding()), std::nullopt);
    QTRY_VERIFY(ThemeProvider::shared().isLoaded());
    // Every toast's text is recorded. Its second argument is not used.
    connect(&ToastService::shared(), &ToastService::toastRequested, this,
            [this](const QString &text, int) { m_toasts << text; });

    // Installed before the engine exists, so warnings raised while the window and pages are built
    // are collected too. cleanup turns any of them into a failure.
    g_previousHandler = qInstallMessageHandler(collectQmlWarnings);
    m_engine = std::make_unique<QQmlEngine>();
    // The origin is set before the factory is handed over, since each manager takes it on
    // creation.
    m_namFactory.origin = m_pictures.origin();
    m_engine->setNetworkAccessManagerFactory(&m_namFactory);
    // Lets "import Velisto.Shell" find the module's files in the resources.
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(m_engine.get());
    // The qrc URL only gives the inline source a base for relative lookups; no such file needs to
    // exist.
    component.setData(kHost, QUrl(QStringLiteral("qrc:/settings_views_host.qml")));
    QObject *made = component.create();
    QVERIFY2(made, qPrintable(component.errorString()));
    // The created root is an ApplicationWindow, which is a QQuickWindow. The cast's result is
    // taken over by the unique_ptr.
    m_window.reset(qobject_cast<QQuickWindow *>(made));
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The router starts from a clean state only once the window and its PageHost exist, then
    // reports its first route.
    AppRouter::resetForTest();
    AppRouter::shared().reportInitialRoute();
  }
  void init() {
    // Each test function starts with no recorded toasts and no collected warnings.
    m_toasts.clear();
    g_qmlWarnings.clear();
  }
  void cleanup() {
    // Pages are popped before the warnings are checked, so anything their teardown prints counts
    // against this test function too.
    backToFirst();
    QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join(QLatin1Char('\n'))));
  }
  void cleanupTestCase() {
    m_window.reset();
    m_engine.reset();
    // Kept-alive connections to the dev server are dropped before it stops, so none of them
    // outlives it.
    Net::shared().nam().clearConnectionCache();
    m_server->stop();
  }

  void downloadAndSwitchSite() {
    // With tolk's posts gone, the site reads as not downloaded, so the first tap downloads it
    // rather than switching to it.
    QVERIFY(await(Repo::shared().dbMain->execute(QStringLiteral("DELETE FROM posts WHERE site = 'tolk'"))).ok());
    AppRouter::shared().push(QString(), QStringLiteral("PageSwitchSite"), {});
    auto *state = topState<PageSwitchSiteState>();
    QVERIFY(state);
    // The site list loads after the page is pushed; tiles exist only once it is filled.
    QTRY_VERIFY(!state->isEmpty());
    QQuickItem *tolk = waitItem(QStringLiteral("siteTile_tolk"));
    QVERIFY(tolk);
    QCOMPARE(tolk->property("subtitleText").toString(), QStringLiteral("Not Downloaded"));
    // Every tile is a keyboard stop with a name for screen readers.
    QCOMPARE(tolk->property("focusPolicy").toInt(), int(Qt::StrongFocus));
    press(QStringLiteral("siteTile_tolk"));
    // Either the download dialog is open, or the download already finished on the fast local
    // server before the dialog was seen.
    QTRY_VERIFY(state->downloadDialogOpen() || m_toasts.contains(QStringLiteral("Downloaded")));
    // A whole site database comes from the dev server here, hence the 20 s.
    QTRY_VERIFY_WITH_TIMEOUT(m_toasts.contains(QStringLiteral("Downloaded")), 20000);
    QVERIFY(!state->downloadDialogOpen());
    QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM posts WHERE site = 'tolk'")) > 0);
    // After downloading, the site is active, and the tile's subtitle follows once the page
    // updates.
    QVERIFY(SettingsProvider::shared().activeSites().contains(QStringLiteral("tolk")));
    QTRY_COMPARE(item(QStringLiteral("siteTile_tolk"))->property("subtitleText").toString(),
                 QStringLiteral("Downloaded"));

    // A second tap on a downloaded site switches to it. The app then pops back to the first page
    // and says so in a toast.
    press(QStringLiteral("siteTile_tolk"));
    QTRY_COMPARE(SettingsProvider::shared().site(), QStringLiteral("tolk"));
    QTRY_COMPARE(AppRouter::shared().depth(), 1);
    QVERIFY(m_toasts.last().startsWith(QStringLiteral("Switched to ")));
    // Later test functions expect velisto as the current site.
    QCOMPARE(QCoro::waitFor(SettingsProvider::shared().switchSite(QStringLiteral("velisto"))), std::nullopt);
  }

  void downloadMagazineYear() {
    // The first active year in the returned order is taken and deleted, so its row starts as "not
    // active".
    const QList<MagazineYear> before = QCoro::waitFor(Methods::getBrenmossMagazineYearsStatus());
    int target = 0;
    for (const MagazineYear &y : before)
      if (y.isActive) {
        target = y.year;
        break;
      }
    QVERIFY2(target, "the sample database holds no magazine year");
    QCoro::waitFor(Methods::deleteBrenmossMagazineYear(target));
    AppRouter::shared().push(QString(), QStringLiteral("PageSwitchSite"), {});
    auto *sites = topState<PageSwitchSiteState>();
    // The brenmoss tile is pressed only once the switch-site page has its list.
    QTRY_VERIFY(sites && !sites->isEmpty());
    press(QStringLiteral("siteTile_brenmoss"));
    QTRY_VERIFY(topState<PageBrenmossYearsState>());
    auto *years = topState<PageBrenmossYearsState>();
    // The years page is expected to hold the same site list as the page that opened it.
    QCOMPARE(years->sites().size(), sites->sites().size());
    QTRY_VERIFY(!years->loading());
    const QString row = QStringLiteral("year_") + QString::number(target);
    QTRY_COMPARE(waitItem(row)->property("subtitleText").toString(), QStringLiteral("not active"));
    // No leaving while it runs, by any way back (a download that hangs,
    // then cancelled).
    m_server->addFault(devserver::Role::Content, devserver::Fault::hang("/v1/app/get_database"));
    press(row);
    QTRY_VERIFY(years->downloadCount() == 1);
    const int depth = AppRouter::shared().depth();
    m_toasts.clear();
    // Four ways back, in turn: the app bar button, Escape, Alt+Left and the mouse back button. The
    // mouse click lands at the window's middle. Each one must be refused with one toast, four in
    // all, and the stack depth stays the same.
    press(QStringLiteral("appBarBack"));
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTest::keyClick(m_window.get(), Qt::Key_Left, Qt::AltModifier);
    QTest::mouseClick(m_window.get(), Qt::BackButton, {}, QPoint(450, 400));
    QCOMPARE(m_toasts, QStringList(4, QStringLiteral("Please wait until download is finished")));
    QCOMPARE(AppRouter::shared().depth(), depth);
    // Cancelled directly on the state, which must release the hung download so the count drops to
    // 0.
    years->cancelYear(target);
    QTRY_COMPARE(years->downloadCount(), 0);
    // With the fault gone, the second try runs to the end. The app bar back during it is refused
    // as before.
    m_server->clearFaults();
    QTRY_COMPARE(waitItem(row)->property("subtitleText").toString(), QStringLiteral("not active"));
    press(row);
    QTRY_VERIFY(years->downloadCount() == 1);
    press(QStringLiteral("appBarBack"));
    QCOMPARE(m_toasts.last(), QStringLiteral("Please wait until download is finished"));
    // A year's database download and merge gets 30 s.
    QTRY_COMPARE_WITH_TIMEOUT(years->downloadCount(), 0, 30000);
    QTRY_COMPARE(item(row)->property("subtitleText").toString(), QStringLiteral("active"));
    // A finished year makes brenmoss the current site.
    QTRY_COMPARE(SettingsProvider::shared().site(), QStringLiteral("brenmoss"));
    // Leaving the years page returns to the switch-site page, whose brenmoss tile then reads as
    // active.
    press(QStringLiteral("appBarBack"));
    // Back on the site page, which reloaded: the magazine is current.
    QTRY_COMPARE(item(QStringLiteral("siteTile_brenmoss"))->property("subtitleText").toString(),
                 QStringLiteral("Active"));
    // Later test functions expect velisto as the current site.
    QCOMPARE(QCoro::waitFor(SettingsProvider::shared().switchSite(QStringLiteral("velisto"))), std::nullopt);
  }

  void yearWithoutPostsSaysWhyAndLeavesNoZip() {
    // A year the sample holds no posts of: its database merges, empty.
    const QList<MagazineYear> before = QCoro::waitFor(Methods::getBrenmossMagazineYearsStatus());
    int target = 0;
    for (const MagazineYear &y : before)
      if (!y.isActive) {
        target = y.year; // the newest such year: its row is on screen
        break;
      }
    QVERIFY2(target, "every magazine year of the sample holds posts");
    // Snapshot of brenmoss*.zip files in the private temporary folder. After the run it must be
    // the same list, so the downloaded archive was removed even though nothing was merged.
    const QStringList zipsBefore = QDir(QDir::tempPath()).entryList({QStringLiteral("brenmoss*.zip")}, QDir::Files);
    AppRouter::shared().push(QString(), QStringLiteral("PageBrenmossYears"), {});
    auto *years = topState<PageBrenmossYearsState>();
    QVERIFY(years);
    QTRY_VERIFY(!years->loading());
    const QString row = QStringLiteral("year_") + QString::number(target);
    press(row);
    QTRY_COMPARE(years->downloadCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(years->downloadCount(), 0, 30000);
    // The merge's own success toast is followed by the reason.
    QTRY_COMPARE(m_toasts.last(), PageBrenmossYearsState::noPostsText(target));
    QVERIFY(m_toasts.contains(QStringLiteral("Downloaded database")));
    // With no posts, the year stays "not active".
    QCOMPARE(item(row)->property("subtitleText").toString(), QStringLiteral("not active"));
    QCOMPARE(QDir(QDir::tempPath()).entryList({QStringLiteral("brenmoss*.zip")}, QDir::Files), zipsBefore);
    // The merge makes brenmoss current, so velisto is set back.
    QCOMPARE(QCoro::waitFor(SettingsProvider::shared().switchSite(QStringLiteral("velisto"))), std::nullopt);
  }

  void yearCancelDoesNotWaitForAHungServer() {
    const QList<MagazineYear> before = QCoro::waitFor(Methods::getBrenmossMagazineYearsStatus());
    int target = 0;
    for (const MagazineYear &y : before)
      if (!y.isActive) {
        target = y.year;
        break;
      }
    QVERIFY(target);
    // The database request will hang, so the cancel happens while a request is really open.
    m_server->addFault(devserver::Role::Content, devserver::Fault::hang("/v1/app/get_database"));
    AppRouter::shared().push(QString(), QStringLiteral("PageBrenmossYears"), {});
    auto *years = topState<PageBrenmossYearsState>();
    QVERIFY(years);
    QTRY_VERIFY(!years->loading());
    // Older requests are dropped, so `asked` sees only what this press sends.
    m_server->clearRequests();
    press(QStringLiteral("year_") + QString::number(target));
    auto asked = [this] {
      for (const devserver::RequestRecord &r : m_server->requests())
        if (r.path == "/v1/app/get_database") return true;
      return false;
    };
    // Cancel is pressed only once the request has reached the server, so it meets a live request
    // rather than one not sent yet.
    QTRY_VERIFY_WITH_TIMEOUT(asked(), 20000);
    QCOMPARE(years->downloadCount(), 1);
    press(QStringLiteral("cancelYear"));
    // Released at once: the row is absent again and the page closes.
    QCOMPARE(years->downloadCount(), 0);
    press(QStringLiteral("appBarBack"));
    QTRY_COMPARE(AppRouter::shared().depth(), 1);
    // Gives any late toast from the dropped request time to arrive before the fault is cleared and
    // the toasts are checked.
    QTest::qWait(50);
    m_server->clearFaults();
    // No toast may mention "in time".
    for (const QString &t : std::as_const(m_toasts)) QVERIFY2(!t.contains(QStringLiteral("in time")), qPrintable(t));
  }

  void rowIconsGrowWithTheZoom() {
    AppRouter::pushSettings();
    QQuickItem *row = waitItem(QStringLiteral("syncRow"));
    QVERIFY(row);
    // Pixel size of the first "rowIcon" under the sync row, or -1 if there is none.
    auto iconSize = [row] {
      const QList<QQuickItem *> icons = itemsNamed(row, QStringLiteral("rowIcon"));
      return icons.isEmpty() ? -1.0 : icons.first()->property("font").value<QFont>().pixelSize() * 1.0;
    };
    // The icon size follows the zoom linearly: 24 at 1.0, 24 × 1.5 = 36, and 24 × 0.5 = 12. The
    // last call puts the zoom back to 1.0.
    QCOMPARE(iconSize(), 24.0);
    QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(1.5, true));
    QTRY_COMPARE(iconSize(), 36.0);
    QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(0.5, true));
    QTRY_COMPARE(iconSize(), 12.0);
    QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(1.0, true));
  }

  void settingsSyncShowsTheLoadingLayer() {
    // The feed hangs until the short time-out: the layer covers the page meanwhile.
    m_server->addFault(devserver::Role::Content, devserver::Fault::hang("/v2/app/all"));
    // The 1.5 s request time-out ends the hung sync well inside the 10 s wait below. It is set
    // back to the default afterwards.
    Net::shared().setRequestTimeout(std::chrono::milliseconds(1500));
    AppRouter::pushSettings();
    press(QStringLiteral("syncRow"));
    // The busy layer must appear while the feed hangs, then go once the time-out ends the sync.
    QTRY_VERIFY(item(QStringLiteral("syncBusy")));
    QTRY_VERIFY_WITH_TIMEOUT(!item(QStringLiteral("syncBusy")), 10000);
    Net::shared().setRequestTimeout(Net::kDefaultTimeout);
    m_server->clearFaults();
  }

  void escapeLeavesTheSyncLayerWhileTheSyncRunsOn() {
    m_server->addFault(devserver::Role::Content, devserver::Fault::hang("/v2/app/all"));
    // The 3 s time-out keeps the sync running long enough for Escape and the second tap, yet ends
    // it inside 10 s.
    Net::shared().setRequestTimeout(std::chrono::milliseconds(3000));
    AppRouter::pushSettings();
    QTRY_VERIFY(waitItem(QStringLiteral("syncRow")));
    const int depth = AppRouter::shared().depth();
    auto *state = topState<PageSettingsState>();
    QVERIFY(state);
    press(QStringLiteral("syncRow"));
    QTRY_VERIFY(item(QStringLiteral("syncBusy")));
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    // The layer goes, the page stays, the sync is still waiting on the feed.
    QTRY_VERIFY(!item(QStringLiteral("syncBusy")));
    // Escape only hid the layer: the page was not popped, and both the network sync and the page
    // state are still busy.
    QCOMPARE(AppRouter::shared().depth(), depth);
    QVERIFY(Net::shared().syncing());
    QVERIFY(state->busy());
    // The page answers keys again; a second tap starts no second sync.
    m_toasts.clear();
    press(QStringLiteral("syncRow"));
    // A tap while syncing gives only this toast; no layer and no second sync.
    QCOMPARE(m_toasts, QStringList{QStringLiteral("Syncing new contents")});
    QVERIFY(!item(QStringLiteral("syncBusy")));
    // The sync ends with its own toast, and the next sync shows the layer again.
    QTRY_VERIFY_WITH_TIMEOUT(!state->busy(), 10000);
    // The hung feed ends by the time-out, so the finished sync reports an error toast.
    QVERIFY(std::any_of(m_toasts.cbegin(), m_toasts.cend(),
                        [](const QString &t) { return t.startsWith(QStringLiteral("Error in fetching data")); }));
    // Once the first sync ended, a new tap shows the layer again. It, too, ends by the time-out.
    press(QStringLiteral("syncRow"));
    QTRY_VERIFY(item(QStringLiteral("syncBusy")));
    QTRY_VERIFY_WITH_TIMEOUT(!state->busy(), 10000);
    Net::shared().setRequestTimeout(Net::kDefaultTimeout);
    m_server->clearFaults();
  }

  void settingsThemeAndTabBar() {
    // The check below expects "Green" for the default theme.
    QCoro::waitFor(ThemeProvider::shared().changeTheme(AppThemeData::DEFAULT));
    AppRouter::pushSettings();
    QTRY_VERIFY(waitItem(QStringLiteral("themeRow")));
    QAccessibleInterface *themeRow = QAccessible::queryAccessibleInterface(item(QStringLiteral("themeRow")));
    QVERIFY(themeRow);
    // The row's accessible name is its title followed by its current value, and it offers a press
    // action.
    QCOMPARE(themeRow->text(QAccessible::Name), QStringLiteral("Theme, Green"));
    QVERIFY(themeRow->actionInterface() &&
            themeRow->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    press(QStringLiteral("themeRow"));
    QTRY_COMPARE(AppRouter::shared().currentRoute(), QStringLiteral("/theme-picker"));
    // Choosing a palette applies it to the provider at once.
    press(QStringLiteral("palette_dark_blue"));
    QTRY_COMPARE(ThemeProvider::shared().palette().name(), QStringLiteral("dark_blue"));
    // "Sync with Device" shows the two preferred lists.
    press(QStringLiteral("syncWithDeviceRow"));
    QTRY_VERIFY(waitItem(QStringLiteral("lightList")));
    QVERIFY(waitItem(QStringLiteral("darkList")));
    QVERIFY(!item(QStringLiteral("directList")));
    press(QStringLiteral("syncWithDeviceRow"));
    QTRY_VERIFY(waitItem(QStringLiteral("directList")));
    press(QStringLiteral("appBarBack"));
    // Back from the picker leaves the first page and settings: depth 2. The settings row then
    // names the new palette.
    QTRY_COMPARE(AppRouter::shared().depth(), 2);
    QTRY_COMPARE(topPage()->property("pageState").value<QObject *>()->property("themeDisplayName").toString(),
                 QStringLiteral("Dark Blue"));

    press(QStringLiteral("tabBarRow"));
    QTRY_VERIFY(waitItem(QStringLiteral("tabBarBottom")));
    press(QStringLiteral("tabBarBottom"));
    // Choosing a position on the sheet closes it, so the choice item goes away.
    QTRY_COMPARE(ThemeProvider::shared().tabBarPosition(), QStringLiteral("bottom"));
    QTRY_VERIFY(!item(QStringLiteral("tabBarBottom")));
    press(QStringLiteral("zoomIn"));
    // One zoom-in step from 1.0 gives 1.1. Reset returns to 1.0.
    QTRY_COMPARE(ThemeProvider::shared().appZoomRatio(), 1.1);
    press(QStringLiteral("zoomReset"));
    QTRY_COMPARE(ThemeProvider::shared().appZoomRatio(), 1.0);
    // Tab bar and theme go back to the values the other test functions start from.
    QCoro::waitFor(ThemeProvider::shared().changeTabBarPosition(QStringLiteral("top"), true));
    QCoro::waitFor(ThemeProvider::shared().changeTheme(AppThemeData::DEFAULT));
  }

  void rowsAreTabStops() {
    AppRouter::pushSettings();
    QQuickItem *theme = waitItem(QStringLiteral("themeRow"));
    QVERIFY(theme);
    // Tab starts from the theme row.
    theme->forceActiveFocus(Qt::TabFocusReason);
    QStringList order;
    // Four Tabs are pressed, recording the focused item's name after each, or an empty name when
    // nothing has focus. Only the first three are compared.
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(m_window.get(), Qt::Key_Tab);
      QQuickItem *focused = m_window->activeFocusItem();
      order << (focused ? focused->objectName() : QString());
    }
    QCOMPARE(order.mid(0, 3), (QStringList{"fontRow", "tabBarRow", "zoomReset"}));
    // Enter on a row opens what a tap opens.
    item(QStringLiteral("fontRow"))->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    QTRY_COMPARE(AppRouter::shared().currentRoute(), QStringLiteral("/font-picker"));
  }

  // Every control of every page and sheet: reachable with Tab, named, and
  // pressable by a screen reader.
  void everyControlIsNamedPressedAndATabStop_data() {
    // Name of the page type pushed for the row.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("opens"); // a control whose press opens the sheet under test
    QTest::newRow("settings") << QStringLiteral("PageSettings") << QString();
    QTest::newRow("tab bar sheet") << QStringLiteral("PageSettings") << QStringLiteral("tabBarRow");
    QTest::newRow("image download dialog") << QStringLiteral("PageSettings") << QStringLiteral("imagesRow");
    QTest::newRow("switch site") << QStringLiteral("PageSwitchSite") << QString();
    QTest::newRow("magazine years") << QStringLiteral("PageBrenmossYears") << QString();
    QTest::newRow("delete year dialog") << QStringLiteral("PageBrenmossYears") << QStringLiteral("deleteYear");
    QTest::newRow("theme picker") << QStringLiteral("PageThemePicker") << QString();
    QTest::newRow("font picker") << QStringLiteral("PageFontPicker") << QString();
    QTest::newRow("advanced settings") << QStringLiteral("PageAdvanceSettings") << QString();
  }
  // Collects every visible button, check box, radio button, menu item, link and slider under the
  // page, or under the opened popup's content. It checks that each has a name and, sliders aside,
  // a press action, then checks that Tab reaches each one. All faults are reported together.
  void everyControlIsNamedPressedAndATabStop() {
    QFETCH(QString, page);
    QFETCH(QString, opens);
    AppRouter::shared().push(QString(), page, {});
    // Waits until the page is on top and no longer loading.
    QTRY_VERIFY(topPage() && !topPage()->property("isLoading").toBool());
    QTest::qWait(300); // the page's first load lays out its rows
    // Without a control to open, the whole top page is the scope.
    QQuickItem *scope = qobject_cast<QQuickItem *>(topPage());
    if (!opens.isEmpty()) {
      press(opens);
      QTRY_VERIFY(!BackNavigation::openPopups(m_window.get()).isEmpty());
      QObject *popup = BackNavigation::openPopups(m_window.get()).last();
      // With a sheet or dialog opened, only its content counts, since the page beneath it is not
      // in reach meanwhile.
      scope = popup->property("contentItem").value<QQuickItem *>();
    }
    QVERIFY(scope);
    QList<QObject *> controls;
    QStringList faults;
    // A breadth-first walk of the accessibility tree from the window.
    QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(m_window.get())};
    while (!pending.isEmpty()) {
      QAccessibleInterface *face = pending.takeFirst();
      // An invisible node is skipped before its children are queued, so nothing under a hidden
      // branch is collected.
      if (!face || face->state().invisible) continue;
      for (int i = 0; i < face->childCount(); ++i) pending << face->child(i);
      const QAccessible::Role role = face->role();
      const bool control = role == QAccessible::Button || role == QAccessible::CheckBox ||
                           role == QAccessible::RadioButton || role == QAccessible::MenuItem ||
                           role == QAccessible::Link || role == QAccessible::Slider;
      auto *controlItem = qobject_cast<QQuickItem *>(face->object());
      // Only controls of the chosen roles that are Qt Quick items inside the scope are checked.
      if (!control || !controlItem || !(scope == controlItem || scope->isAncestorOf(controlItem))) continue;
      const QString name = face->text(QAccessible::Name);
      const QString what = QStringLiteral("%1 \"%2\"").arg(face->object()->objectName(), name);
      // A blank name, or one ending in a colon as a bare label does, counts as no name.
      if (name.trimmed().isEmpty() || name.trimmed().endsWith(u':')) faults << what + QStringLiteral(": no name");
      // Sliders are exempt from the press action; they are worked through their value.
      if (role != QAccessible::Slider &&
          !(face->actionInterface() &&
            face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction())))
        faults << what + QStringLiteral(": no press action");
      controls << face->object();
    }
    QVERIFY(!controls.isEmpty());
    // Tab from the first control visits every one of them.
    qobject_cast<QQuickItem *>(controls.first())->forceActiveFocus(Qt::TabFocusReason);
    QSet<QObject *> visited{controls.first()};
    // 3 × controls + 10 Tabs leave room to pass stops that are not collected controls and to wrap
    // around the focus chain more than once. Every focused item along the way is recorded.
    for (int i = 0; i < 3 * controls.size() + 10; ++i) {
      QTest::keyClick(m_window.get(), Qt::Key_Tab);
      visited.insert(m_window->activeFocusItem());
    }
    // An option of a one-of-many group is reached with the arrows from the
    // group's one Tab stop, which is visited.
    const auto inVisitedGroup = [&visited](QObject *control) {
      QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
      if (face->role() != QAccessible::RadioButton || !face->parent() ||
          face->parent()->role() != QAccessible::Grouping)
        return false;
      for (int i = 0; i < face->parent()->childCount(); ++i)
        if (visited.contains(face->parent()->child(i)->object())) return true;
      return false;
    };
    for (QObject *control : controls)
      if (!visited.contains(control) && !inVisitedGroup(control))
        faults << control->objectName() + QStringLiteral(" \"") +
                      QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name) +
                      QStringLiteral("\": not reached with Tab");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    if (!opens.isEmpty()) {
      QTest::keyClick(m_window.get(), Qt::Key_Escape);
      // The image download dialog stays 5 s after its Cancel.
      QTRY_VERIFY_WITH_TIMEOUT(BackNavigation::openPopups(m_window.get()).isEmpty(), 10000);
    }
  }

  // The image download dialog takes the back keys as every dialog does: as
  // its Escape, which cancels the run (or closes its result).
  void imageDialogTakesTheBackKeys_data() {
    // 0 presses Alt+Left, 1 clicks the mouse back button.
    QTest::addColumn<int>("way");
    QTest::newRow("Alt+Left") << 0;
    QTest::newRow("mouse back button") << 1;
  }
  void imageDialogTakesTheBackKeys() {
    QFETCH(int, way);
    AppRouter::pushSettings();
    QTRY_VERIFY(topPage() && !topPage()->property("isLoading").toBool());
    press(QStringLiteral("imagesRow"));
    QTRY_VERIFY(!BackNavigation::openPopups(m_window.get()).isEmpty());
    QObject *popup = BackNavigation::openPopups(m_window.get()).last();
    QCOMPARE(popup->objectName(), QStringLiteral("imageDownloadDialog"));
    QQuickItem *modal = nullptr;
    // The modal inside the dialog may be created after the popup opens, hence the wait.
    QTRY_VERIFY((modal = item(QStringLiteral("downloadAllImagesModal"))));
    auto *state = modal->property("modalState").value<DownloadAllImagesModalState *>();
    QVERIFY(state);
    QSignalSpy closing(state, &DownloadAllImagesModalState::closeRequested);
    QVERIFY(!state->cancelling());
    if (way == 0) QTest::keyClick(m_window.get(), Qt::Key_Left, Qt::AltModifier);
    else QTest::mouseClick(m_window.get(), Qt::BackButton, {}, QPoint(300, 300));
    // Checked right after the event, without waiting: the back key must at once either start
    // cancelling or ask the dialog to close, once.
    QVERIFY(state->cancelling() || closing.size() == 1);
    // The back key went to the dialog, not the router: the first page and settings are still both
    // there, before and after the dialog closes.
    QCOMPARE(AppRouter::shared().depth(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(BackNavigation::openPopups(m_window.get()).isEmpty(), 10000);
    QCOMPARE(AppRouter::shared().depth(), 2);
  }

  // A screen reader's press taps a control once: one page pushed or left,
  // one switch flipped, one zoom step, one choice made.
  void aPressActsOnce_data() {
    // Pushed one after another, so the expected depth is pages + 1 with the initial item.
    QTest::addColumn<QStringList>("pages"); // pushed in turn; the control is on the last
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("effect"); // what is read before and after the press
    // Compared as the absolute difference of `effect` read before and after the action.
    QTest::addColumn<double>("change");  // by how much it changes
    const QStringList settings{QStringLiteral("PageSettings")};
    QTest::newRow("settings row opens one page") << settings << "themeRow" << "depth" << 1.0;
    QTest::newRow("a choice row of the tab bar sheet") << settings << "tabBarBottom" << "tabBar" << 1.0;
    QTest::newRow("zoom in steps once") << settings << "zoomIn" << "zoom" << 1.0;
    // Every row starts at zoom 1.2. `read` gives round(zoom × 10), so zoom in turns 12 into 13, a
    // change of 1.0, and reset turns 12 into 10, a change of 2.0.
    QTest::newRow("zoom reset") << settings << "zoomReset" << "zoom" << 2.0;
    QTest::newRow("back leaves one page")
        << QStringList{QStringLiteral("PageSettings"), QStringLiteral("PageAdvanceSettings")} << "appBarBack"
        << "depth" << 1.0;
    QTest::newRow("sync with device switches once")
        << QStringList{QStringLiteral("PageThemePicker")} << "syncWithDeviceRow" << "marked" << 1.0;
    QTest::newRow("palette option") << QStringList{QStringLiteral("PageThemePicker")} << "palette_dark_blue"
                                    << "marked" << 1.0;
    QTest::newRow("justify switches once") << QStringList{QStringLiteral("PageFontPicker")} << "justifyRow"
                                           << "marked" << 1.0;
    QTest::newRow("font option") << QStringList{QStringLiteral("PageFontPicker")} << "font_Atma" << "font" << 1.0;
    // A screen reader may activate a choice by its first action, Toggle.
    QTest::newRow("font option toggled") << QStringList{QStringLiteral("PageFontPicker")} << "font_Atma"
                                         << "font by toggle" << 1.0;
    QTest::newRow("palette option toggled") << QStringList{QStringLiteral("PageThemePicker")}
                                            << "palette_dark_blue" << "marked by toggle" << 1.0;
    QTest::newRow("logging switches once") << QStringList{QStringLiteral("PageAdvanceSettings")} << "fileLogRow"
                                           << "marked" << 1.0;
  }
  // Brings zoom, tab bar and theme to a known start, pushes the pages, does one accessibility
  // action on the control and checks that `effect` moved by exactly `change`. The value is checked
  // again after a pause, so a second activation of the same action would show as a larger change.
  // Everything changed is then set back.
  void aPressActsOnce() {
    QFETCH(QStringList, pages);
    QFETCH(QString, control);
    QFETCH(QString, effect);
    QFETCH(double, change);
    // The start of 1.2 lets both zoom in and zoom reset make a change, as the zoom rows expect.
    QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(1.2, true));
    QCoro::waitFor(ThemeProvider::shared().changeTabBarPosition(QStringLiteral("top"), true));
    QCoro::waitFor(ThemeProvider::shared().changeTheme(AppThemeData::DEFAULT));
    for (const QString &page : pages) AppRouter::shared().push(QString(), page, {});
    QTRY_COMPARE(AppRouter::shared().depth(), int(pages.size()) + 1);
    QTRY_VERIFY(topPage() && !topPage()->property("isLoading").toBool());
    // The tab bar's choices are on the sheet its row opens.
    if (control == u"tabBarBottom") press(QStringLiteral("tabBarRow"));
    QQuickItem *target = nullptr;
    QTRY_VERIFY((target = item(control)) && target->isVisible());
    // Reads `effect` as a number. Depth and zoom × 10 are counts, and the tab bar, the font and
    // the "marked" property are 0 or 1. `effect` is captured by reference, so the suffix removal
    // below, made before the first call, decides which branch runs.
    auto read = [&]() -> double {
      if (effect == u"depth") return AppRouter::shared().depth();
      // Rounding after × 10 turns a zoom of 1.2 read back as 1.2000000001 into 12, so steps
      // compare as whole numbers.
      if (effect == u"zoom") return std::round(ThemeProvider::shared().appZoomRatio() * 10);
      if (effect == u"tabBar") return ThemeProvider::shared().tabBarPosition() == u"bottom";
      if (effect == u"font") return ThemeProvider::shared().contentFontText() == u"Atma";
      return target->property("marked").toBool();
    };
    const bool byToggle = effect.endsWith(u" by toggle");
    // "font by toggle" becomes "font", so `read` uses the base effect while the toggle action is
    // sent.
    if (byToggle) effect.chop(QStringLiteral(" by toggle").size());
    const double before = read();
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(target);
    QVERIFY(face && face->actionInterface());
    face->actionInterface()->doAction(byToggle ? QAccessibleActionInterface::toggleAction()
                                               : QAccessibleActionInterface::pressAction());
    // The first tap's work, as late as a loaded machine makes it, then long
    // enough for a second tap's work to land as well.
    QTRY_COMPARE(std::abs(read() - before), change);
    QTest::qWait(300);
    // Still exactly `change` after the pause, so no second activation landed late.
    QCOMPARE(std::abs(read() - before), change);
    // What the bus reads is the state's choice.
    if (byToggle) QCOMPARE(face->state().checked, true);
    // A marked row that changed is clicked once more. The provider resets just after this cover
    // zoom, tab bar, justify and font.
    if (effect == u"marked" && read() != before) QVERIFY(QMetaObject::invokeMethod(target, "clicked"));
    QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(1.0, true));
    QCoro::waitFor(ThemeProvider::shared().changeTabBarPosition(QStringLiteral("top"), true));
    QCoro::waitFor(ThemeProvider::shared().changeJustifyContent(false, true));
    QCoro::waitFor(ThemeProvider::shared().changeContentFont(QStringLiteral("NotoSans"), true));
    // Closes a sheet the control left open, such as the tab-bar sheet, so cleanup starts with no
    // popups.
    if (!BackNavigation::openPopups(m_window.get()).isEmpty()) {
      QTest::keyClick(m_window.get(), Qt::Key_Escape);
      QTRY_VERIFY(BackNavigation::openPopups(m_window.get()).isEmpty());
    }
  }

  // A screen reader's press or toggle on a row does what a tap does, once:
  // a switch pressed twice over would read unchanged. (No branch here looks
  // at whether accessibility is active; the journeys press with it active.)
  void aScreenReadersPressTapsOnce_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("opens"); // a control whose press opens the sheet holding the row
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("action");
    const QString press = QAccessibleActionInterface::pressAction();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    QTest::newRow("tab bar choice, press") << "PageSettings" << "tabBarRow" << "tabBarBottom" << press;
    QTest::newRow("tab bar choice, toggle") << "PageSettings" << "tabBarRow" << "tabBarBottom" << toggle;
    QTest::newRow("justify switch, press") << "PageFontPicker" << "" << "justifyRow" << press;
    QTest::newRow("justify switch, toggle") << "PageFontPicker" << "" << "justifyRow" << toggle;
    QTest::newRow("sync with device, press") << "PageThemePicker" << "" << "syncWithDeviceRow" << press;
    QTest::newRow("file logging, press") << "PageAdvanceSettings" << "" << "fileLogRow" << press;
    QTest::newRow("plain row, press") << "PageSettings" << "" << "themeRow" << press;
  }
  // Sends one accessibility action to a row and checks that it emitted clicked exactly once and
  // did what a tap does. A markable row must flip its mark; any other row must push one page.
  void aScreenReadersPressTapsOnce() {
    QFETCH(QString, page);
    QFETCH(QString, opens);
    QFETCH(QString, row);
    QFETCH(QString, action);
    AppRouter::shared().push(QString(), page, {});
    QTRY_VERIFY(topPage() && !topPage()->property("isLoading").toBool());
    if (!opens.isEmpty()) press(opens);
    QQuickItem *target = waitItem(row);
    QVERIFY(target);
    // A row is treated as an on/off or one-of-many choice if it says so through "markable" or is a
    // RadioButton. Otherwise pressing it is expected to open a page.
    const bool markable = target->property("markable").toBool() || target->inherits("QQuickRadioButton");
    const int depth = AppRouter::shared().depth();
    // Twice: on, then off again (a row of the sheet closes it, so once there).
    const int rounds = opens.isEmpty() && markable ? 2 : 1;
    for (int round = 0; round < rounds; ++round) {
      // A new spy each round, so the count covers that round's single action only.
      QSignalSpy taps(target, SIGNAL(clicked()));
      const bool before = target->property("marked").toBool();
      QAccessibleInterface *face = QAccessible::queryAccessibleInterface(target);
      QVERIFY(face && face->actionInterface());
      QVERIFY(face->actionInterface()->actionNames().contains(action));
      face->actionInterface()->doAction(action);
      if (markable)
        QTRY_COMPARE(target->property("marked").toBool(), !before);
      else
        QTRY_COMPARE(AppRouter::shared().depth(), depth + 1);
      // 200 ms for any second, stray activation to arrive. Both the tap count and the mark must be
      // unchanged afterwards.
      QTest::qWait(200); // a second tap, if any, lands meanwhile
      QCOMPARE(taps.count(), 1);
      if (markable) QCOMPARE(target->property("marked").toBool(), !before);
    }
    // Choosing bottom closes the sheet; the position goes back to top for later functions.
    if (row == QStringLiteral("tabBarBottom")) {
      QTRY_VERIFY(BackNavigation::openPopups(m_window.get()).isEmpty());
      QCoro::waitFor(ThemeProvider::shared().changeTabBarPosition(QStringLiteral("top"), true));
    }
  }

  // The tab-bar sheet gives the focus back to the row that opened it, which
  // then reads the new choice, whether keys or a screen reader opened it.
  void theSheetGivesTheFocusBackToItsRow_data() {
    QTest::addColumn<bool>("screenReader");
    QTest::newRow("keys") << false;
    QTest::newRow("screen reader") << true;
  }
  // Opens the tab-bar sheet from its row and chooses "bottom", either by keys or by accessibility
  // presses. It then checks that the focus returns to the row and that the row's name reads the
  // new position.
  void theSheetGivesTheFocusBackToItsRow() {
    QFETCH(bool, screenReader);
    AppRouter::pushSettings();
    QQuickItem *row = waitItem(QStringLiteral("tabBarRow"));
    QVERIFY(row);
    auto doPress = [](QQuickItem *target) {
      QAccessible::queryAccessibleInterface(target)->actionInterface()->doAction(
          QAccessibleActionInterface::pressAction());
    };
    if (screenReader) {
      // The focus is elsewhere on the page, as a screen reader leaves it.
      waitItem(QStringLiteral("themeRow"))->forceActiveFocus(Qt::TabFocusReason);
      doPress(row);
    } else {
      row->forceActiveFocus(Qt::TabFocusReason);
      QTest::keyClick(m_window.get(), Qt::Key_Return);
    }
    QQuickItem *bottom = waitItem(QStringLiteral("tabBarBottom"));
    QVERIFY(bottom);
    QTRY_VERIFY(bottom->isVisible());
    if (screenReader) {
      doPress(bottom);
    } else {
      // Opened by keys, the focus starts on the current choice, top.
      QTRY_VERIFY(waitItem(QStringLiteral("tabBarTop"))->hasActiveFocus());
      // One Tab stop for the group: the arrow moves and chooses, Return closes.
      QTest::keyClick(m_window.get(), Qt::Key_Down);
      // The arrow has moved the focus to bottom without closing the sheet: exactly one popup is
      // still open.
      QTRY_VERIFY(bottom->hasActiveFocus());
      QVERIFY(BackNavigation::openPopups(m_window.get()).size() == 1);
      QTest::keyClick(m_window.get(), Qt::Key_Return);
    }
    QTRY_VERIFY(BackNavigation::openPopups(m_window.get()).isEmpty());
    // Once the sheet closes, the focus is back on the row that opened it. Its name shows bottom,
    // and top is set back afterwards.
    QTRY_COMPARE(m_window->activeFocusItem(), row);
    QCOMPARE(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name),
             QStringLiteral("Tab-Bar Position, bottom"));
    QCoro::waitFor(ThemeProvider::shared().changeTabBarPosition(QStringLiteral("top"), true));
  }

  void fontPicker() {
    // Starting at 18, one Right step gives 19.
    QCoro::waitFor(ThemeProvider::shared().changeFontSize(18, true));
    AppRouter::shared().pushNamed(QStringLiteral("/font-picker"));
    press(QStringLiteral("font_Atma"));
    QTRY_COMPARE(ThemeProvider::shared().contentFontText(), QStringLiteral("Atma"));
    // Slider object names carry the slider's title, spaces included.
    QQuickItem *slider = waitItem(QStringLiteral("slider_Font Size"));
    QVERIFY(slider);
    slider->forceActiveFocus();
    // Arrow keys move by one step.
    QTest::keyClick(m_window.get(), Qt::Key_Right);
    QTRY_COMPARE(ThemeProvider::shared().fontSize(), 19.0);
    // A screen reader's value set is used as the keys are.
    QAccessibleInterface *sliderFace = QAccessible::queryAccessibleInterface(slider);
    QVERIFY(sliderFace && sliderFace->valueInterface());
    // A value set through the accessibility interface goes into the provider just as key steps do:
    // 25.
    sliderFace->valueInterface()->setCurrentValue(25.0);
    QTRY_COMPARE(ThemeProvider::shared().fontSize(), 25.0);
    QQuickItem *brightness = waitItem(QStringLiteral("slider_Text Brightness"));
    brightness->forceActiveFocus();
    // The brightness starts at 255 after the earlier resets; one Left step gives 254. It is set
    // back to 255 at the end.
    QTest::keyClick(m_window.get(), Qt::Key_Left);
    QTRY_COMPARE(ThemeProvider::shared().textAlpha(), 254);
    press(QStringLiteral("justifyRow"));
    // Justify, brightness and font are set back so later pickers start from the defaults.
    QTRY_VERIFY(ThemeProvider::shared().justifyContent());
    QCoro::waitFor(ThemeProvider::shared().changeJustifyContent(false, true));
    QCoro::waitFor(ThemeProvider::shared().changeTextAlpha(255));
    QCoro::waitFor(ThemeProvider::shared().changeContentFont(QStringLiteral("NotoSans"), true));
  }

  // What a screen reader reads of the settings pages: the sheet is a named
  // dialog, the choices, options and switches carry their states, the zoom
  // its value, the palette options their colours.
  void statesAndValuesOnTheBus() {
    // Accessibility interface of an item found by name, or nullptr.
    auto face = [this](const QString &name) {
      QQuickItem *found = waitItem(name);
      return found ? QAccessible::queryAccessibleInterface(found) : nullptr;
    };
    // True only when the item exists and its accessible state is checked.
    auto isChecked = [&face](const QString &name) {
      QAccessibleInterface *it = face(name);
      return it && it->state().checked;
    };
    QCoro::waitFor(ThemeProvider::shared().changeTheme(AppThemeData::DEFAULT));
    AppRouter::pushSettings();
    QQuickItem *zoom = waitItem(QStringLiteral("zoomValue"));
    QVERIFY(zoom);
    // The zoom value is read by its text item, whose name joins the label and the value.
    auto *zoomText = zoom->property("textItem").value<QQuickItem *>();
    QVERIFY(zoomText);
    QCOMPARE(QAccessible::queryAccessibleInterface(zoomText)->text(QAccessible::Name), QStringLiteral("App Zoom 1.0"));

    press(QStringLiteral("tabBarRow"));
    QQuickItem *top = waitItem(QStringLiteral("tabBarTop"));
    QVERIFY(top);
    // One of two: radio buttons in a group inside the sheet named by its heading.
    QCOMPARE(face(QStringLiteral("tabBarTop"))->role(), QAccessible::RadioButton);
    QCOMPARE(face(QStringLiteral("tabBarTop"))->parent()->role(), QAccessible::Grouping);
    QCOMPARE(face(QStringLiteral("tabBarTop"))->text(QAccessible::Name), QStringLiteral("Top"));
    QVERIFY(isChecked(QStringLiteral("tabBarTop")));
    QVERIFY(!isChecked(QStringLiteral("tabBarBottom")));
    QAccessibleInterface *dialog = nullptr;
    // Walks up the item parents from the top option to the first one whose accessible role is
    // Dialog: the sheet.
    for (QQuickItem *up = top->parentItem(); up && !dialog; up = up->parentItem()) {
      QAccessibleInterface *it = QAccessible::queryAccessibleInterface(up);
      if (it && it->role() == QAccessible::Dialog) dialog = it;
    }
    QVERIFY(dialog);
    // The sheet is named by its heading, and its description is the note shown with it.
    QCOMPARE(dialog->text(QAccessible::Name), QStringLiteral("Choose Tab-Bar Position"));
    QCOMPARE(dialog->text(QAccessible::Description), QStringLiteral("(Home Page)"));
    // Nothing between an option and the sheet carries the title again: a
    // screen reader says every named ancestor as the focus enters.
    for (QAccessibleInterface *up = face(QStringLiteral("tabBarTop"))->parent(); up && up != dialog; up = up->parent())
      QVERIFY2(up->text(QAccessible::Name) != dialog->text(QAccessible::Name),
               qPrintable(QStringLiteral("the title again on a ") + QString::number(up->role())));
    // Escape closes the sheet before the theme picker is opened.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(BackNavigation::openPopups(m_window.get()).isEmpty());

    press(QStringLiteral("themeRow"));
    QTRY_COMPARE(AppRouter::shared().currentRoute(), QStringLiteral("/theme-picker"));
    // The default theme is marked as the green palette.
    QVERIFY(isChecked(QStringLiteral("palette_green")));
    QVERIFY(!isChecked(QStringLiteral("palette_sepia")));
    // Named, not read out as colour codes; the group carries the heading.
    QCOMPARE(face(QStringLiteral("palette_dark"))->text(QAccessible::Name), QStringLiteral("Dark"));
    QCOMPARE(face(QStringLiteral("palette_dark"))->text(QAccessible::Description), QString());
    // The palette group's name is the "Theme" heading.
    QCOMPARE(face(QStringLiteral("palette_green"))->parent()->text(QAccessible::Name), QStringLiteral("Theme"));
    QVERIFY(!isChecked(QStringLiteral("syncWithDeviceRow")));
    // The state alone says on or off: no description that changes beside it.
    QCOMPARE(face(QStringLiteral("syncWithDeviceRow"))->text(QAccessible::Description), QString());
    // Two presses turn the switch on, then off again. Each state change is waited for.
    press(QStringLiteral("syncWithDeviceRow"));
    QTRY_VERIFY(isChecked(QStringLiteral("syncWithDeviceRow")));
    press(QStringLiteral("syncWithDeviceRow"));
    QTRY_VERIFY(!isChecked(QStringLiteral("syncWithDeviceRow")));
    // Picking sepia unmarks green: one mark in the group. The theme then goes back to the default.
    press(QStringLiteral("palette_sepia"));
    QTRY_VERIFY(isChecked(QStringLiteral("palette_sepia")));
    QVERIFY(!isChecked(QStringLiteral("palette_green")));
    QCoro::waitFor(ThemeProvider::shared().changeTheme(AppThemeData::DEFAULT));

    // Clears the stack before the font picker is pushed.
    backToFirst();
    AppRouter::shared().pushNamed(QStringLiteral("/font-picker"));
    QVERIFY(waitItem(QStringLiteral("font_NotoSans")));
    QVERIFY(isChecked(QStringLiteral("font_NotoSans")));
    QVERIFY(!isChecked(QStringLiteral("font_Galada")));
    // A slider says its value once: as its value, not in its name as well.
    for (const QString &title : {QStringLiteral("Font Size"), QStringLiteral("Line Height"),
                                 QStringLiteral("Text Brightness")}) {
      QAccessibleInterface *slider = face(QStringLiteral("slider_") + title);
      QVERIFY(slider && slider->valueInterface());
      QCOMPARE(slider->role(), QAccessible::Slider);
      QCOMPARE(slider->text(QAccessible::Name), title);
    }
    // The line-height slider's value is the provider's value, unrounded.
    QCOMPARE(face(QStringLiteral("slider_Line Height"))->valueInterface()->currentValue().toDouble(),
             ThemeProvider::shared().lineHeight());
    QVERIFY(!isChecked(QStringLiteral("justifyRow")));
    press(QStringLiteral("justifyRow"));
    QTRY_VERIFY(isChecked(QStringLiteral("justifyRow")));
    // Turned back off through the provider, the switch's accessible state follows.
    QCoro::waitFor(ThemeProvider::shared().changeJustifyContent(false, true));
    QTRY_VERIFY(!isChecked(QStringLiteral("justifyRow")));
  }

  // A one-of-many group: Tab stops at the marked option only; the arrows
  // move inside the group and choose as they go, each state change once.
  void radioGroupsByTheArrows_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("marked");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("group");
    // Left from the first palette, green, wraps to the last, dark.
    QTest::newRow("palettes, right") << "/theme-picker" << "palette_green" << int(Qt::Key_Right) << "palette_sepia"
                                     << "Theme";
    QTest::newRow("palettes, left wraps") << "/theme-picker" << "palette_green" << int(Qt::Key_Left)
                                          << "palette_dark" << "Theme";
    QTest::newRow("fonts, down") << "/font-picker" << "font_NotoSans" << int(Qt::Key_Down) << "font_SolaimanLipi"
                                 << "Font";
    // End goes to the last font option.
    QTest::newRow("fonts, end") << "/font-picker" << "font_NotoSans" << int(Qt::Key_End) << "font_HindSiliguri"
                                << "Font";
    // The same move as "fonts, down"; this row then goes one further and back, below.
    QTest::newRow("fonts, down twice") << "/font-picker" << "font_NotoSans" << int(Qt::Key_Down)
                                       << "font_SolaimanLipi" << "Font";
    QTest::newRow("tab-bar sheet, down") << "/settings" << "tabBarTop" << int(Qt::Key_Down) << "tabBarBottom"
                                         << "";
  }
  // Starting from the marked option, one key press must move focus and mark together, with
  // checkedChanged emitted once on each side. After that the newly marked option is the group's
  // only Tab stop, and Tab followed by Shift+Tab comes back to it.
  void radioGroupsByTheArrows() {
    QFETCH(QString, route);
    QFETCH(QString, marked);
    QFETCH(int, key);
    QFETCH(QString, next);
    QFETCH(QString, group);
    // Theme, font and tab bar are set to defaults, so green, NotoSans and top are the marked
    // options the data rows expect.
    QCoro::waitFor(ThemeProvider::shared().changeTheme(AppThemeData::DEFAULT));
    QCoro::waitFor(ThemeProvider::shared().changeContentFont(QStringLiteral("NotoSans"), true));
    QCoro::waitFor(ThemeProvider::shared().changeTabBarPosition(QStringLiteral("top"), true));
    const bool sheet = route == u"/settings";
    if (sheet) {
      AppRouter::pushSettings();
      press(QStringLiteral("tabBarRow"));
    } else {
      AppRouter::shared().pushNamed(route);
    }
    QQuickItem *from = waitItem(marked);
    QQuickItem *to = waitItem(next);
    QVERIFY(from && to);
    // Before the move, only the marked option takes Tab.
    QVERIFY(from->activeFocusOnTab());
    QVERIFY(!to->activeFocusOnTab());
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(to);
    QCOMPARE(face->role(), QAccessible::RadioButton);
    QCOMPARE(face->parent()->role(), QAccessible::Grouping);
    QCOMPARE(face->parent()->text(QAccessible::Name), group);
    from->forceActiveFocus(Qt::TabFocusReason);
    // Spies made after the focus is placed, so only the key's changes count.
    QSignalSpy fromChecks(from, SIGNAL(checkedChanged()));
    QSignalSpy toChecks(to, SIGNAL(checkedChanged()));
    QTest::keyClick(m_window.get(), Qt::Key(key));
    QTRY_VERIFY(to->hasActiveFocus());
    QVERIFY(to->property("checked").toBool());
    QVERIFY(to->property("visualFocus").toBool());
    QVERIFY(!from->property("checked").toBool());
    // Chosen before the focus landed, and once: no old state on the way.
    QCOMPARE(toChecks.count(), 1);
    QCOMPARE(fromChecks.count(), 1);
    QVERIFY(to->activeFocusOnTab());
    // Choosing on the sheet by arrow writes the position at once.
    if (sheet) QCOMPARE(ThemeProvider::shared().tabBarPosition(), QStringLiteral("bottom"));
    // Still one Tab stop in the group, however many the arrows visited.
    if (QTest::currentDataTag() == QByteArray("fonts, down twice")) {
      QTest::keyClick(m_window.get(), Qt::Key_Down);
      QTRY_VERIFY(waitItem(QStringLiteral("font_Atma"))->hasActiveFocus());
      QTest::keyClick(m_window.get(), Qt::Key_Up);
      QTRY_VERIFY(to->hasActiveFocus());
    }
    QList<QQuickItem *> stops;
    // Counts Tab stops among the group's radio buttons. Only the chosen option may be one.
    for (QQuickItem *option : to->parentItem()->childItems())
      if (option->inherits("QQuickRadioButton") && option->activeFocusOnTab()) stops << option;
    QCOMPARE(stops, QList<QQuickItem *>{to});
    // Tab leaves the group (the sheet holds nothing else: it stays) and
    // Shift+Tab comes back to the chosen option, never to the one left.
    QTest::keyClick(m_window.get(), Qt::Key_Tab);
    // The sheet holds only this group, so Tab keeps the focus on the option. On a page, Tab leaves
    // the group.
    QTRY_VERIFY(sheet ? to->hasActiveFocus() : !to->hasActiveFocus());
    QVERIFY(!from->hasActiveFocus());
    QTest::keyClick(m_window.get(), Qt::Key_Backtab);
    QTRY_VERIFY(to->hasActiveFocus());
    if (sheet) {
      QTest::keyClick(m_window.get(), Qt::Key_Escape);
      QTRY_VERIFY(BackNavigation::openPopups(m_window.get()).isEmpty());
      // The sheet is closed and top set back before the common reset below.
      QCoro::waitFor(ThemeProvider::shared().changeTabBarPosition(QStringLiteral("top"), true));
    }
    QCoro::waitFor(ThemeProvider::shared().changeTheme(AppThemeData::DEFAULT));
    QCoro::waitFor(ThemeProvider::shared().changeContentFont(QStringLiteral("NotoSans"), true));
  }

  // A tap flips a check box row by itself; the state follows at once and the
  // row's checked state changes once, with no return to the old state.
  void aTappedSwitchRowChangesOnce() {
    AppRouter::shared().pushNamed(QStringLiteral("/font-picker"));
    QQuickItem *row = waitItem(QStringLiteral("justifyRow"));
    QVERIFY(row);
    // Justify starts off.
    QVERIFY(!row->property("checked").toBool());
    QSignalSpy checks(row, SIGNAL(checkedChanged()));
    row->forceActiveFocus(Qt::TabFocusReason);
    // Return on the focused row flips the switch through its own handling, not by invoking
    // clicked.
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    QTRY_VERIFY(ThemeProvider::shared().justifyContent());
    // 100 ms for any echo that could set the row back or flip it again. The spy must still count
    // one change.
    QTest::qWait(100);
    QVERIFY(row->property("checked").toBool());
    QCOMPARE(checks.count(), 1);
    // Turning justify off through the provider must take the row with it.
    QCoro::waitFor(ThemeProvider::shared().changeJustifyContent(false, true));
    QTRY_VERIFY(!row->property("checked").toBool());

    // The persistent log's switch, whose state is written before it holds.
    backToFirst();
    AppRouter::shared().push(QString(), QStringLiteral("PageAdvanceSettings"), {});
    QQuickItem *logRow = waitItem(QStringLiteral("fileLogRow"));
    QVERIFY(logRow);
    // File logging starts off.
    QVERIFY(!logRow->property("checked").toBool());
    QSignalSpy logChecks(logRow, SIGNAL(checkedChanged()));
    logRow->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    // The row for reading the log appears as soon as the switch is on.
    QTRY_VERIFY(item(QStringLiteral("refreshLogRow")));
    // Written and the logger started again: the state has settled.
    QTRY_VERIFY(Logger::shared().isFileLogEnabled());
    QVERIFY(logRow->property("checked").toBool());
    QCOMPARE(logChecks.count(), 1);
    // A second click turns file logging off. The log rows go and the logger stops writing to a
    // file.
    QVERIFY(QMetaObject::invokeMethod(logRow, "clicked"));
    QTRY_VERIFY(!item(QStringLiteral("refreshLogRow")));
    QTRY_VERIFY(!Logger::shared().isFileLogEnabled());
  }

  // Each font has metrics of its own; the option boxes still have one height.
  void fontOptionsShareOneHeight() {
    // The font picker must be open with its last font, HindSiliguri, created before heights are
    // read.
    AppRouter::shared().pushNamed(QStringLiteral("/font-picker"));
    QVERIFY(waitItem(QStringLiteral("font_HindSiliguri")));
    QList<double> heights;
    // One height is read per content font. All must equal the first.
    for (const QString &font : ThemeProvider::CONTENT_FONTS()) heights << item(QStringLiteral("font_") + font)->height();
    for (double h : heights) QCOMPARE(h, heights.first());
  }

  // Page Down, Page Up, Home, End and the arrows scroll the page wherever
  // the focus is on it; a slider keeps the keys it takes.
  void settingsPagesScrollWithKeys() {
    // The font size starts at 18, so the slider can be moved to its end below.
    QCoro::waitFor(ThemeProvider::shared().changeFontSize(18, true));
    // A window low enough that the page scrolls.
    const auto restore = lowered(360);
    // The font picker is pushed into the lowered window.
    AppRouter::shared().pushNamed(QStringLiteral("/font-picker"));
    QVERIFY(waitItem(QStringLiteral("font_NotoSans")));
    auto *page = qobject_cast<QQuickItem *>(topPage());
    QVERIFY(page);
    // The scrollable inside the page's body is what the keys are expected to move.
    auto *flick = KeyScroll::scrollableIn(page->property("bodyItem").value<QQuickItem *>());
    QVERIFY(flick);
    // The preview comes in after the page: let the content settle first.
    QTRY_VERIFY(page->property("pageState").value<QObject *>()->property("hasSamplePost").toBool());
    QTest::qWait(200);
    // At least 60 px of content overflows, so a page step and a line step both move without
    // hitting an end.
    QVERIFY(flick->property("contentHeight").toDouble() > flick->height() + 60);
    // The focus goes on the page itself, not on a control.
    page->forceActiveFocus(Qt::OtherFocusReason);
    const double top = flick->property("originY").toDouble();
    // The largest contentY: content height minus the view height, offset by the origin.
    auto bottom = [flick, top] { return flick->property("contentHeight").toDouble() - flick->height() + top; };
    auto y = [flick] { return flick->property("contentY").toDouble(); };
    QTest::keyClick(m_window.get(), Qt::Key_PageDown);
    // One Page Down moves by the view height times kPageShare, but no further than the bottom.
    QCOMPARE(y(), std::min(bottom(), top + flick->height() * KeyScrollRules::kPageShare));
    QTest::keyClick(m_window.get(), Qt::Key_End);
    QCOMPARE(y(), bottom());
    QTest::keyClick(m_window.get(), Qt::Key_Up);
    QCOMPARE(y(), bottom() - KeyScrollRules::kLine);
    QTest::keyClick(m_window.get(), Qt::Key_Home);
    QCOMPARE(y(), top);
    QTest::keyClick(m_window.get(), Qt::Key_Down);
    QCOMPARE(y(), top + KeyScrollRules::kLine);
    // On a slider the keys move the slider, not the page.
    QQuickItem *slider = waitItem(QStringLiteral("slider_Font Size"));
    slider->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m_window.get(), Qt::Key_End);
    // End on the focused slider takes it to its highest value, 30. The page keeps the contentY the
    // Down key left.
    QTRY_COMPARE(ThemeProvider::shared().fontSize(), 30.0);
    QCOMPARE(y(), top + KeyScrollRules::kLine);
    // Font size goes back to 18; the window's height comes back when `restore` goes.
    QCoro::waitFor(ThemeProvider::shared().changeFontSize(18, true));
  }

  void keyScrollTargets_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<double>("contentY");
    // The bottom is 1000 − 400 = 600. The rows give a line step of 40 and a page step of 360, that
    // is 0.9 of the 400 view.
    QTest::addColumn<double>("expected"); // origin 0, content 1000, view 400
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << 0.0 << 40.0;
    QTest::newRow("Up at the top") << int(Qt::Key_Up) << 0 << 0.0 << 0.0;
    // 100 + 360 = 460.
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0 << 100.0 << 460.0;
    // 500 + 360 = 860 is held to the bottom, 600.
    QTest::newRow("Page Down past the end") << int(Qt::Key_PageDown) << 0 << 500.0 << 600.0;
    // 500 − 360 = 140.
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 0 << 500.0 << 140.0;
    QTest::newRow("End") << int(Qt::Key_End) << 0 << 0.0 << 600.0;
    QTest::newRow("Home") << int(Qt::Key_Home) << 0 << 300.0 << 0.0;
    // An expected value below 0 means no scroll at all: the target must be NaN.
    QTest::newRow("Alt+Down is not a scroll") << int(Qt::Key_Down) << int(Qt::AltModifier) << 0.0 << -1.0;
    QTest::newRow("a letter") << int(Qt::Key_A) << 0 << 0.0 << -1.0;
  }
  void keyScrollTargets() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(double, contentY);
    QFETCH(double, expected);
    // Arguments: key, modifiers, current contentY, origin 0, content height 1000, view height 400.
    const double got = KeyScrollRules::target(key, modifiers, contentY, 0, 1000, 400);
    if (expected < 0) QVERIFY(std::isnan(got));
    else QCOMPARE(got, expected);
  }

  // Turns file logging on, writes lines and reads them into the log box. It checks how the pieces
  // show one selection made by keys, by a drag and by a double click, then checks that in a low
  // window a drag stays with the box. Logging is turned off at the end.
  void loggingSwitch() {
    AppRouter::shared().push(QString(), QStringLiteral("PageAdvanceSettings"), {});
    QVERIFY(waitItem(QStringLiteral("fileLogRow")));
    QVERIFY(!item(QStringLiteral("refreshLogRow")));
    press(QStringLiteral("fileLogRow"));
    QTRY_VERIFY(item(QStringLiteral("refreshLogRow")));
    // The row shows at once; the log file is written once the logger started again.
    QTRY_VERIFY(Logger::shared().isFileLogEnabled());
    // The log box and the copy row come with the switch.
    QVERIFY(item(QStringLiteral("logBox")));
    QVERIFY(item(QStringLiteral("copyLogRow")));
    logs(QStringLiteral("a line from the views test"));
    press(QStringLiteral("refreshLogRow"));
    // The newest line comes first: in the first piece.
    auto firstPiece = [this]() -> QString {
      const QList<QQuickItem *> pieces = itemsNamed(root(), QStringLiteral("logText"));
      return pieces.isEmpty() ? QString() : pieces.first()->property("text").toString();
    };
    QTRY_VERIFY(firstPiece().contains(QStringLiteral("a line from the views test")));
    // At most 20 lines high, however long the log.
    QQuickItem *list = item(QStringLiteral("logList"));
    QVERIFY(list);
    QVERIFY(list->height() > 0);
    // Twenty lines, each taken as twice the text's pixel size.
    QVERIFY(list->height() <= item(QStringLiteral("logText"))->property("font").value<QFont>().pixelSize() * 2 * 20);
    // A click in the box, then Shift+Down past the first piece's cut: the
    // pieces show their slices of one range, and Ctrl+C copies exactly it.
    for (int i = 0; i < 60; ++i) logs(QStringLiteral("views line %1").arg(i));
    press(QStringLiteral("refreshLogRow"));
    auto *state = qobject_cast<PageAdvanceSettingsState *>(
        item(QStringLiteral("pageAdvanceSettings"))->property("pageState").value<QObject *>());
    QVERIFY(state);
    // The selection is tried only once the log is read and split.
    QTRY_VERIFY(state->logChunks().size() >= 2 && !state->readingLog());
    QQuickItem *mouse = item(QStringLiteral("logMouse"));
    QVERIFY(mouse);
    // A click one pixel inside the box's top-left corner puts the focus on the list and the
    // selection start at 0.
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, mouse->mapToScene(QPointF(1, 1)).toPoint());
    QTRY_VERIFY(list->hasActiveFocus());
    QCOMPARE(state->selectionStart(), 0);
    // 45 Shift+Down presses select 45 line breaks and carry the cursor into the second piece.
    for (int i = 0; i < 45; ++i) QTest::keyClick(m_window.get(), Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(state->cursorPiece(), 1);
    QCOMPARE(state->selectedText().count(QLatin1Char('\n')), 45);
    const QList<QQuickItem *> shown = itemsNamed(root(), QStringLiteral("logText"));
    QVERIFY(!shown.isEmpty());
    // Each shown piece highlights exactly its slice of the one selected range.
    for (QQuickItem *piece : shown) {
      const int index = piece->property("index").toInt();
      QCOMPARE(piece->property("selectionStart").toInt(), state->sliceStart(index));
      QCOMPARE(piece->property("selectionEnd").toInt(), state->sliceEnd(index));
    }
    // The first piece lies wholly inside the range, so all of its text is selected.
    QCOMPARE(shown.first()->property("selectedText").toString().size(), state->logChunks().first().size());
    QTest::keyClick(m_window.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), state->selectedText());
    // A mouse drag from the top downwards selects from the press on.
    list->setProperty("contentY", list->property("originY"));
    QTest::mousePress(m_window.get(), Qt::LeftButton, {}, mouse->mapToScene(QPointF(1, 1)).toPoint());
    // Pressing puts the cursor at the pressed point, 0, before any move.
    QCOMPARE(state->selectionEnd(), 0);
    const QPoint lower = mouse->mapToScene(QPointF(mouse->width() / 2, mouse->height() / 2)).toPoint();
    QTest::mouseMove(m_window.get(), lower);
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, lower);
    QCOMPARE(state->selectionStart(), 0);
    QVERIFY(state->selectionEnd() > 0);
    // The pieces follow the dragged range as they did the keyed one.
    for (QQuickItem *piece : itemsNamed(root(), QStringLiteral("logText")))
      QCOMPARE(piece->property("selectionEnd").toInt(), state->sliceEnd(piece->property("index").toInt()));
    // A double click selects the word under the pointer, as in a text box.
    {
      QQuickItem *piece = nullptr;
      for (QQuickItem *shownPiece : itemsNamed(root(), QStringLiteral("logText")))
        if (shownPiece->property("index").toInt() == 0) piece = shownPiece;
      QVERIFY(piece);
      // Two characters past the start of "views line" is a point inside the word "views".
      const int inWord = int(piece->property("text").toString().indexOf(QStringLiteral("views line"))) + 2;
      QVERIFY(inWord >= 2);
      QRectF box;
      QVERIFY(QMetaObject::invokeMethod(piece, "positionToRectangle", Q_RETURN_ARG(QRectF, box), Q_ARG(int, inWord)));
      const QPoint word = piece->mapToScene(QPointF(box.x() + 1, box.center().y())).toPoint();
      // The point is inside the box's mouse area, so the double click reaches it.
      QVERIFY(mouse->contains(mouse->mapFromScene(word)));
      QTest::mouseDClick(m_window.get(), Qt::LeftButton, {}, word);
      QCOMPARE(state->selectedText(), QStringLiteral("views"));
    }
    // In a window low enough that the page scrolls, a drag stays the box's:
    // the page does not take it over, the range follows the pointer to its
    // last point.
    {
      // Lowered to 420 px for this block only; the size comes back at its end.
      const auto restore = lowered(420);
      auto *page = qobject_cast<QQuickItem *>(topPage());
      QVERIFY(page);
      auto *flick = KeyScroll::scrollableIn(page->property("bodyItem").value<QQuickItem *>());
      // The page has its own scrollable, which is not the log list, and it overflows.
      QVERIFY(flick && flick != list);
      QTRY_VERIFY(flick->property("contentHeight").toReal() > flick->height());
      // The box's top near the window's.
      auto *content = flick->property("contentItem").value<QQuickItem *>();
      QVERIFY(content);
      // Scrolls the page so the box's top sits 10 px below the view's top, held to the page's
      // scroll range.
      const qreal top = std::clamp(mouse->mapToItem(content, QPointF(0, 0)).y() - 10, 0.0,
                                   flick->property("contentHeight").toReal() - flick->height());
      flick->setProperty("contentY", top);
      list->setProperty("contentY", list->property("originY"));
      QTRY_VERIFY(mouse->mapToScene(QPointF(0, 0)).y() >= 0);
      // The part of the box inside the window, less 2 px, so each move stays within both.
      const qreal shown = std::min(mouse->height(), m_window->height() - mouse->mapToScene(QPointF(0, 0)).y()) - 2;
      QTest::mousePress(m_window.get(), Qt::LeftButton, {}, mouse->mapToScene(QPointF(1, 1)).toPoint());
      int last = state->selectionEnd();
      // Six moves down the visible box. Each must push the selection's end further.
      for (int step = 1; step <= 6; ++step) {
        QTest::mouseMove(m_window.get(), mouse->mapToScene(QPointF(mouse->width() / 2, shown * step / 6)).toPoint());
        QVERIFY2(state->selectionEnd() > last, qPrintable(QStringLiteral("step %1: %2").arg(step).arg(last)));
        last = state->selectionEnd();
      }
      QTest::mouseRelease(m_window.get(), Qt::LeftButton, {},
                          mouse->mapToScene(QPointF(mouse->width() / 2, shown)).toPoint());
      // The page did not scroll during the drag: it never took the drag from the box.
      QCOMPARE(flick->property("contentY").toReal(), top);
    }
    // File logging goes off again; its log rows go with it.
    press(QStringLiteral("fileLogRow"));
    QTRY_VERIFY(!item(QStringLiteral("refreshLogRow")));
  }

  // "Delete <year>" chosen from the keyboard: once the year is gone and its
  // button with it, the focus is on the year's row, shown.
  void deletingAYearKeepsTheFocusOnItsRow() {
    // Deletes the first year that has a visible delete button using only keys, then checks that
    // the focus lands on that year's row, which is still visible.
    AppRouter::shared().push(QString(), QStringLiteral("PageBrenmossYears"), {});
    auto *years = topState<PageBrenmossYearsState>();
    QVERIFY(years);
    QTRY_VERIFY(!years->loading());
    QQuickItem *button = nullptr;
    QTRY_VERIFY((button = waitItem(QStringLiteral("deleteYear"))) && button->isVisible());
    QString rowName;
    // Climbs from the button to the nearest ancestor named "year_…", the row it belongs to.
    for (QQuickItem *at = button; at && rowName.isEmpty(); at = at->parentItem())
      if (at->objectName().startsWith(u"year_")) rowName = at->objectName();
    QVERIFY(!rowName.isEmpty());
    button->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    QTRY_VERIFY(!BackNavigation::openPopups(m_window.get()).isEmpty());
    // The delete dialog's confirm button is pressed by Return as well.
    QQuickItem *confirm = item(QStringLiteral("deleteConfirm"));
    QVERIFY(confirm);
    confirm->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    QTRY_VERIFY(BackNavigation::openPopups(m_window.get()).isEmpty());
    // The deleted year reads as not active.
    QTRY_COMPARE(item(rowName)->property("subtitleText").toString(), QStringLiteral("not active"));
    // On failure, the name of whatever holds the focus is shown.
    QTRY_VERIFY2(m_window->activeFocusItem() && m_window->activeFocusItem()->objectName() == rowName,
                 qPrintable(m_window->activeFocusItem() ? m_window->activeFocusItem()->objectName() : QString()));
    QVERIFY(m_window->activeFocusItem()->isVisible());
  }

  void imageDownloadFillsTheCache() {
    NetworkImageCache &cache = NetworkImageCache::shared();
    const QUrl good(m_pictures.origin() + QStringLiteral("/cover.png"));
    const QUrl missing(m_pictures.origin() + QStringLiteral("/missing.png"));
    // An existing picture downloads and is cached. A missing one fails and leaves nothing cached.
    QVERIFY(QCoro::waitFor(cache.download(good)));
    QVERIFY(cache.isCached(good));
    QVERIFY(!QCoro::waitFor(cache.download(missing)));
    QVERIFY(!cache.isCached(missing));
    // A picture beyond the cap is refused and nothing of it is kept.
    cache.setMaxPictureBytes(100);
    const QUrl big(m_pictures.origin() + QStringLiteral("/big.png"));
    QVERIFY(!QCoro::waitFor(cache.download(big)));
    QVERIFY(!cache.isCached(big));
    cache.setMaxPictureBytes(NetworkImageCache::kMaxPictureBytes);
  }
};

int main(int argc, char **argv) {
  // QGuiApplication is needed for the window and accessibility, and runs the test object's slots
  // through qExec.
  QGuiApplication app(argc, argv);
  TestSettingsViews test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_settings_views.moc"
