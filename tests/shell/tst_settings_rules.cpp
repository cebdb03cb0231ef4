// The rules of the site switching, magazine years, settings, image download
// and picker pages, against stand-ins for the network, sync and databases.
#include "test_env.h"

#include "shell/components/app_slider_rules.h"
#include "shell/app_router.h"
#include "shell/choice_keys.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "shell/settings/page_advance_settings_state.h"
#include "shell/settings/page_brenmoss_years_state.h"
#include "shell/settings/page_font_picker_state.h"
#include "shell/settings/page_settings_state.h"
#include "shell/settings/page_switch_site_state.h"
#include "shell/settings/page_theme_picker_state.h"
#include "shell/helper/network_image_cache.h"
#include "shell/settings/site_ops.h"
#include "store/constants/const.h"
#include "store/file_util/file_util.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/user_pref.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QCoroTimer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

using Tap = PageSwitchSiteState::TapAction;

// A download that ends when the test says so.
struct Gate {
  // Held through a shared pointer, so each copy of a Gate uses one promise. Copies made by
  // QMap::insert, QList::append or a lambda capture all end when any one of them is opened.
  std::shared_ptr<QPromise<bool>> promise = std::make_shared<QPromise<bool>>();
  // The promise is started at construction, so a future taken before open() stays unfinished until
  // the test calls open().
  Gate() { promise->start(); }
  QFuture<bool> future() const { return promise->future(); }
  // Adds the one result and then finishes the promise. Every coroutine awaiting a future of this
  // gate then resumes with merged.
  void open(bool merged) {
    promise->addResult(merged);
    promise->finish();
  }
};

// Wraps the co_await of a QFuture in a QCoro::Task, so the lambdas below can await a gate and get
// its bool result.
QCoro::Task<bool> awaitGate(QFuture<bool> future) { co_return co_await future; }

// Builds a MagazineYear from only its year and active flag; other fields keep their defaults.
MagazineYear year(int y, bool active) {
  MagazineYear m;
  m.year = y;
  m.isActive = active;
  return m;
}

} // namespace

// Each private slot is run by QTest::qExec; init() runs before each one and resets the records and
// the shared singletons the slot uses.
class TestSettingsRules : public QObject {
  Q_OBJECT

  QStringList m_toasts;
  // One string per recorded operation, in call order. Tests compare it to exact lists, so the
  // wording of each entry matters.
  QStringList m_calls;
  // The years that magazineYears() hands out, newest first as init() sets them. Downloads mark a
  // year active and deletes mark it inactive.
  QList<MagazineYear> m_years;
  // Switches read by the lambdas: "offline", "merge <site>", "empty <year>", and a bare site name
  // meaning the site is present. QMap::value returns false for a missing key, so every switch is
  // off unless a test sets it.
  QMap<QString, bool> m_present;
  // One gate per year, keyed by the year number. A test opens m_gates[y] to end that year's
  // download.
  QMap<int, Gate> m_gates;

  // Records a failure unless the awaited result of SettingsProvider::switchSite is an empty
  // optional. Every call in this file expects that result.
  void switchSite(const QString &site) {
    QCOMPARE(QCoro::waitFor(SettingsProvider::shared().switchSite(site)), std::nullopt);
  }

  // Stand-ins that record each call; downloads of a year wait for its gate.
  void installOps() {
    // The shared operations object. Each member assigned below replaces the operation the pages
    // call, for the rest of the test.
    SiteOps &ops = SiteOps::shared();
    // Reports no internet only while m_present["offline"] is true; with the map empty the network
    // counts as reachable.
    ops.hasInternet = [this](bool) -> QCoro::Task<bool> {
      m_calls << QStringLiteral("hasInternet");
      co_return !m_present.value(QStringLiteral("offline"));
    };
    // The entry tells the two callers apart: the sync buttons pass true ("sync(toast)"), while the
    // sync before a site download passes false ("sync"), as the expected lists in the tests show.
    ops.syncLatestContents = [this](bool showToast) -> QCoro::Task<> {
      m_calls << (showToast ? QStringLiteral("sync(toast)") : QStringLiteral("sync"));
      co_return;
    };
    // Records "download <site> <years>". A site download passes no years, so its entry ends in a
    // space, e.g. "download qz ".
    ops.downloadDatabase = [this](QStringList years, SiteOps::OnStep onStep, QString site) -> QCoro::Task<bool> {
      m_calls << QStringLiteral("download ") + site + QLatin1Char(' ') + years.join(QLatin1Char(','));
      if (!years.isEmpty()) {
        // Only the first year of the list picks the gate; the pages in these tests ask for one
        // year per call.
        const int y = years.first().toInt();
        // Made on first use, so a test can tap a year and later open m_gates[y] for the very same
        // run.
        if (!m_gates.contains(y)) m_gates.insert(y, Gate());
        // Reports the unzip step before waiting, so the year's row reads "unzipping" while the
        // gate is still shut. Tests wait for that text to know the run has started.
        if (onStep) onStep(QStringLiteral("Unzipping"));
        // Resumes only when the test, or cancelDownload below, opens this year's gate. The result
        // is the value given to open().
        const bool merged = co_await awaitGate(m_gates[y].future());
        // "empty <year>": the merge runs, yet the year's database held no posts.
        if (merged && !m_present.value(QStringLiteral("empty ") + QString::number(y)))
          for (MagazineYear &m : m_years)
            if (m.year == y) m.isActive = true;
        // Returns merged even when the "empty" switch kept the year inactive. The page thus sees a
        // successful merge that added no posts.
        co_return merged;
      }
      // Site branch: the merge succeeds only when "merge <site>" is set. The site is then marked
      // present, so hasSite reports it from then on.
      const bool merged = m_present.value(QStringLiteral("merge ") + site);
      if (merged) m_present[site] = true;
      co_return merged;
    };
    // Records "cancel <site> <years>". For a year with a gate, it also opens that gate with false,
    // so the waiting download ends unmerged. A site cancel has no years and opens nothing.
    ops.cancelDownload = [this](QString site, QStringList years) {
      m_calls << QStringLiteral("cancel ") + site + QLatin1Char(' ') + years.join(QLatin1Char(','));
      if (!years.isEmpty() && m_gates.contains(years.first().toInt())) m_gates[years.first().toInt()].open(false);
    };
    // The main site "velisto" always counts as present; any other site counts only when its flag
    // is set.
    ops.hasSite = [this](QString site) -> QCoro::Task<bool> {
      co_return site == QStringLiteral("velisto") || m_present.value(site);
    };
    // QCoro moves what co_return names: hand out a copy, never the member.
    ops.magazineYears = [this]() -> QCoro::Task<QList<MagazineYear>> {
      QList<MagazineYear> copy = m_years;
      co_return copy;
    };
    // Records the delete and marks the year inactive, which is what the page then reads back
    // through magazineYears().
    ops.deleteMagazineYear = [this](int y) -> QCoro::Task<> {
      m_calls << QStringLiteral("delete ") + QString::number(y);
      for (MagazineYear &m : m_years)
        if (m.year == y) m.isActive = false;
      co_return;
    };
    // Only records the call; the tests check whether leaving the years page asked for it.
    ops.rebuildCategoryIndex = [this]() -> QCoro::Task<> {
      m_calls << QStringLiteral("rebuildIndex");
      co_return;
    };
  }

  // Reads the bundled description of each of seven sites, in this fixed order. A key whose read
  // gives nothing is skipped, so the list can be shorter; tapsNavigate expects all seven.
  QList<SiteData> allSites() {
    QList<SiteData> sites;
    for (const char *key : {"velisto", "brenmoss", "quorvaldenspire", "pelun", "ulvo", "qz", "tolk"}) {
      std::optional<SiteData> data = SiteData::readFromBundle(QString(key));
      if (data) sites << *data;
    }
    return sites;
  }

private slots:
  // Clears the app support folder, so preferences and files start empty. UserPref is set up before
  // FileUtil, and FileUtil's init result must be false. The toast listener is connected once for
  // the whole run and appends every toast's text to m_toasts.
  void initTestCase() {
    QDir(TestEnv::appSupportDir()).removeRecursively();
    QCoro::waitFor(UserPref::shared().initFromMain());
    QVERIFY(!QCoro::waitFor(FileUtil::shared().initFromMain()));
    connect(&ToastService::shared(), &ToastService::toastRequested, this,
            [this](const QString &text, int) { m_toasts << text; });
  }
  // SiteOps is reset before installOps(), because reset first and install second is what leaves
  // the recording lambdas in place. The router is reset, then given its initial route, so depth()
  // starts at 1. Each test begins on "velisto".
  void init() {
    m_toasts.clear();
    m_calls.clear();
    m_present.clear();
    // Gates left over from an earlier test are dropped, so m_gates[y] refers only to runs started
    // in this test.
    m_gates.clear();
    // Seven inactive years, newest first. Index 2 is therefore 2024 and index 3 is 2023, the rows
    // that later tests read through tiles().at().
    m_years = {year(2026, false), year(2025, false), year(2024, false), year(2023, false), year(2022, false),
               year(2021, false), year(2020, false)};
    SiteOps::resetForTest();
    installOps();
    AppRouter::resetForTest();
    AppRouter::shared().reportInitialRoute();
    SettingsProvider::resetForTest();
    switchSite(QStringLiteral("velisto"));
  }
  // The installed lambdas capture this, so they are cleared before the test object goes away.
  void cleanupTestCase() { SiteOps::resetForTest(); }

  // ---------------------------------------------------------------- site switching

  void siteStatus_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("downloaded");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("icon");
    // The current site reads "Active" with the "check" icon.
    QTest::newRow("current") << "pelun" << "pelun" << true << "Active" << "check";
    // A downloaded site that is not current reads "Downloaded" and has no icon.
    QTest::newRow("downloaded") << "pelun" << "velisto" << true << "Downloaded" << "";
    // "velisto" reads "Downloaded" even with downloaded false.
    QTest::newRow("main site never missing") << "velisto" << "pelun" << false << "Downloaded" << "";
    // A site that is neither main nor downloaded offers the "download" icon.
    QTest::newRow("missing") << "qz" << "velisto" << false << "Not Downloaded" << "download";
    // The current site whose posts are gone offers the download again.
    QTest::newRow("current without posts") << "qz" << "qz" << false << "Not Downloaded" << "download";
  }
  void siteStatus() {
    QFETCH(QString, site);
    QFETCH(QString, current);
    QFETCH(bool, downloaded);
    QFETCH(QString, status);
    QFETCH(QString, icon);
    // Both rules take the same three inputs, so one row checks the status text and the icon
    // together.
    QCOMPARE(PageSwitchSiteState::statusOf(site, current, downloaded), status);
    QCOMPARE(PageSwitchSiteState::trailingIconOf(site, current, downloaded), icon);
  }

  void tapRule_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("downloaded");
    QTest::addColumn<bool>("magazineDownloaded");
    QTest::addColumn<int>("action");
    // Tapping the current site only closes the page.
    QTest::newRow("current closes") << "pelun" << "pelun" << true << false << int(Tap::close);
    // The main site switches even though downloaded is false.
    QTest::newRow("main site switches") << "velisto" << "pelun" << false << false << int(Tap::switchAndGoHome);
    QTest::newRow("downloaded switches") << "qz" << "velisto" << true << false << int(Tap::switchAndGoHome);
    // A plain site that is not downloaded starts its download.
    QTest::newRow("missing downloads") << "qz" << "velisto" << false << false << int(Tap::download);
    // "brenmoss" with no downloaded years opens its years page instead of downloading.
    QTest::newRow("magazine without years") << "brenmoss" << "velisto" << false << false << int(Tap::openYears);
    // With years downloaded and another site current, the tap switches to "brenmoss" first and
    // then opens the years.
    QTest::newRow("magazine with years") << "brenmoss" << "velisto" << true << true << int(Tap::switchThenOpenYears);
    // Already current, "brenmoss" just opens its years.
    QTest::newRow("magazine already current") << "brenmoss" << "brenmoss" << true << true << int(Tap::openYears);
  }
  void tapRule() {
    QFETCH(QString, site);
    QFETCH(QString, current);
    QFETCH(bool, downloaded);
    QFETCH(bool, magazineDownloaded);
    QFETCH(int, action);
    // The enum is stored in the data table as an int, so both sides are compared as int.
    QCOMPARE(int(PageSwitchSiteState::tapActionOf(site, current, downloaded, magazineDownloaded)), action);
  }

  // "ulvo" gets no description here, so the page must drop it and keep the others in order.
  // "pelun" is marked present, so it reads "Downloaded".
  void sitesLoadInOrderAndSkipBrokenAssets() {
    SiteOps::shared().loadSiteData = [](QString site) -> QCoro::Task<std::optional<SiteData>> {
      // "ulvo" is the key the tiles below must lack.
      if (site == QStringLiteral("ulvo")) co_return std::nullopt; // its asset is broken
      co_return SiteData::readFromBundle(site);
    };
    m_present[QStringLiteral("pelun")] = true;
    PageSwitchSiteState state;
    QCoro::waitFor(state.loadSites());
    QStringList names, statuses;
    for (const SiteTile &tile : state.tiles()) {
      names << tile.name;
      statuses << tile.status;
    }
    // The order of the keys in the lambdas above, minus "ulvo". "velisto" is current from init(),
    // and "brenmoss" has no active year.
    QCOMPARE(names, (QStringList{"velisto", "brenmoss", "quorvaldenspire", "pelun", "qz", "tolk"}));
    QCOMPARE(statuses, (QStringList{"Active", "Not Downloaded", "Not Downloaded", "Downloaded", "Not Downloaded",
                                    "Not Downloaded"}));
  }

  void siteDownloadOutcome_data() {
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("merges");
    QTest::addColumn<QString>("lastToast");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("status");
    // A merged download toasts "Downloaded", and "qz" joins the active sites.
    QTest::newRow("merged") << false << true << "Downloaded" << true << "Downloaded";
    // A failed download is neither called downloaded nor added to the active sites.
    QTest::newRow("failed") << false << false << "" << false << "Not Downloaded";
    // Offline: the run stops with "No Internet" and never merges.
    QTest::newRow("offline") << true << false << "No Internet" << false << "Not Downloaded";
  }
  // "qz" is not present, so tapping it starts a download. The awaited tap returns only after the
  // run has ended, so the dialog must already be closed.
  void siteDownloadOutcome() {
    QFETCH(bool, offline);
    QFETCH(bool, merges);
    QFETCH(QString, lastToast);
    QFETCH(bool, active);
    QFETCH(QString, status);
    m_present[QStringLiteral("offline")] = offline;
    m_present[QStringLiteral("merge qz")] = merges;
    PageSwitchSiteState state;
    QCoro::waitFor(state.loadSites());
    QSignalSpy changes(&state, &PageSwitchSiteState::changed);
    QCoro::waitFor(state.tapSite(QStringLiteral("qz")));
    QVERIFY(!state.downloadDialogOpen());
    // QList::value with index -1 on an empty list gives an empty string. So the "failed" row
    // checks that no toast came at all.
    QCOMPARE(m_toasts.value(m_toasts.size() - 1), lastToast);
    QCOMPARE(SettingsProvider::shared().activeSites().contains(QStringLiteral("qz")), active);
    for (const SiteTile &tile : state.tiles())
      if (tile.name == QStringLiteral("qz")) QCOMPARE(tile.status, status);
    // Checked only online: the internet check, then a sync without toast, then the site download
    // with no years (hence the trailing space).
    if (!offline) QCOMPARE(m_calls, (QStringList{"hasInternet", "sync", "download qz "}));
    // The current site never changes through a download.
    QCOMPARE(SettingsProvider::shared().site(), QStringLiteral("velisto"));
  }

  // Cancel ends the run with nothing kept until the merge begins; from then
  // on it is refused, and the run ends as any other: never both messages.
  void siteDownloadCancel_data() {
    // "Unzipping" may still be cancelled; "Copying" is the merge step, where cancel is refused.
    QTest::addColumn<QString>("step"); // the step the download reached; "" still transferring
    QTest::addColumn<bool>("refused");
    QTest::newRow("transferring") << "" << false;
    QTest::newRow("unzipping") << "Unzipping" << false;
    QTest::newRow("merging") << "Copying" << true;
  }
  // The download reports the row's step at once, then waits on a gate owned by this test. "tolk"
  // is last in the site order, so tiles().last() is its tile.
  void siteDownloadCancel() {
    QFETCH(QString, step);
    QFETCH(bool, refused);
    Gate gate;
    SiteOps::shared().downloadDatabase = [this, &gate, step](QStringList, SiteOps::OnStep onStep,
                                                             QString site) -> QCoro::Task<bool> {
      if (onStep && !step.isEmpty()) onStep(step);
      const bool merged = co_await awaitGate(gate.future());
      if (merged) m_present[site] = true;
      co_return merged;
    };
    PageSwitchSiteState state;
    QCoro::waitFor(state.loadSites());
    // Not awaited: the run stays suspended on the gate, and QTRY_VERIFY turns the event loop until
    // the dialog opens.
    state.tapSite(QStringLiteral("tolk"));
    QTRY_VERIFY(state.downloadDialogOpen());
    QCOMPARE(state.downloadDialogTitle(), QStringLiteral("Downloading: ") + state.tiles().last().title);
    // When allowed, the cancel closes the dialog at once and records "cancel tolk " (no years, so
    // a trailing space). When refused, the dialog stays and the toast asks to wait.
    state.cancelDownload();
    QCOMPARE(state.downloadDialogOpen(), refused);
    QCOMPARE(m_toasts.last(), refused ? QStringLiteral("Please wait until download is finished")
                                      : QStringLiteral("Download cancelled"));
    QCOMPARE(m_calls.contains(QStringLiteral("cancel tolk ")), !refused);
    // A cancelled run is stopped by the network client before its merge.
    gate.open(refused);
    QTRY_VERIFY(!state.downloadDialogOpen());
    // Gives a late toast time to arrive, so the checks below prove that only one of "Downloaded"
    // and "Download cancelled" was said.
    QTest::qWait(20);
    QCOMPARE(m_toasts.contains(QStringLiteral("Downloaded")), refused);
    QCOMPARE(m_toasts.contains(QStringLiteral("Download cancelled")), !refused);
    // "tolk" becomes active and reads "Downloaded" only in the refused case, where the merge
    // completed.
    QCOMPARE(SettingsProvider::shared().activeSites().contains(QStringLiteral("tolk")), refused);
    QCOMPARE(state.tiles().last().status, refused ? QStringLiteral("Downloaded") : QStringLiteral("Not Downloaded"));
  }

  // A cancelled download that is past its transfer (unzipping) ends only
  // later; asking again must neither merge beside it nor let it close the
  // new run's dialog.
  void cancelledRunLeavesTheNextRunAlone_data() {
    // A year of 0 picks the site run on "tolk"; any other value runs that year on the years page.
    QTest::addColumn<int>("year"); // 0: a site of "Change Blog"
    QTest::newRow("site") << 0;
    QTest::newRow("magazine year") << 2024;
  }
  // Every download call appends its own gate and counts the runs waiting at once. mostInFlight
  // ending at 1 proves the second run never reached the download while the first was still in it.
  void cancelledRunLeavesTheNextRunAlone() {
    QFETCH(int, year);
    QList<Gate> gates;
    int inFlight = 0, mostInFlight = 0;
    // Captures the test's locals by reference; each call's future is taken before it suspends, so
    // later appends to gates do not matter to it.
    SiteOps::shared().downloadDatabase = [&](QStringList, SiteOps::OnStep, QString) -> QCoro::Task<bool> {
      gates.append(Gate());
      const QFuture<bool> future = gates.last().future();
      mostInFlight = std::max(mostInFlight, ++inFlight);
      const bool merged = co_await awaitGate(future);
      --inFlight;
      co_return merged;
    };
    // The cancel comes too late to stop the unzip.
    SiteOps::shared().cancelDownload = [](QString, QStringList) {};
    // Puts the years page on the router, as when it is open, before its state is made.
    AppRouter::shared().push(QString(), QStringLiteral("PageBrenmossYears"), {});
    PageSwitchSiteState sites;
    PageBrenmossYearsState years;
    years.setSites(allSites());
    QCoro::waitFor(sites.loadSites());
    QCoro::waitFor(years._load());
    auto tap = [&] {
      if (year) years.tapYear(year);
      else sites.tapSite(QStringLiteral("tolk"));
    };
    auto cancel = [&] {
      if (year) years.cancelYear(year);
      else sites.cancelDownload();
    };
    // A year run counts as running while downloadCount() is 1; a site run counts as running while
    // its dialog is open.
    auto running = [&] { return year ? years.downloadCount() == 1 : sites.downloadDialogOpen(); };

    tap();
    // The first run has reached the download operation.
    QTRY_COMPARE(gates.size(), 1);
    cancel();
    // From the page's view the run is over at once, though its download is still waiting on
    // gates[0].
    QVERIFY(!running());
    tap();
    QTRY_VERIFY(running());
    QTest::qWait(20);
    QCOMPARE(gates.size(), 1); // the new run waits for the old one
    // Ending the old run with false lets the waiting second run call the download, which adds
    // gates[1].
    gates[0].open(false);
    QTRY_COMPARE(gates.size(), 2);
    QVERIFY(running()); // the old run left the new one's dialog open
    // m_years[2] is 2024 (see init()), and "tolk" is marked present. Whichever run this is, its
    // item then reads as downloaded when the second gate opens with true.
    m_years[2].isActive = true;
    m_present[QStringLiteral("tolk")] = true;
    gates[1].open(true);
    QTRY_VERIFY(!running());
    QCOMPARE(mostInFlight, 1);
    if (!year) {
      QCOMPARE(m_toasts.last(), QStringLiteral("Downloaded"));
      QVERIFY(SettingsProvider::shared().activeSites().contains(QStringLiteral("tolk")));
    }
  }

  // Routes: the initial one, then the settings page, then the switch page, so depth() is 3 before
  // the first tap.
  void tapsNavigate() {
    m_present[QStringLiteral("pelun")] = true;
    AppRouter::shared().push(QString(), QStringLiteral("PageSettings"), {});
    AppRouter::shared().push(QString(), QStringLiteral("PageSwitchSite"), {});
    PageSwitchSiteState state;
    QCoro::waitFor(state.loadSites());
    // The current site: the page closes, nothing switches.
    QCoro::waitFor(state.tapSite(QStringLiteral("velisto")));
    // Tapping the current site popped only the switch page, leaving depth 2.
    QCOMPARE(AppRouter::shared().depth(), 2);
    QCOMPARE(SettingsProvider::shared().site(), QStringLiteral("velisto"));
    // A downloaded site: switch, then back to the first route.
    AppRouter::shared().push(QString(), QStringLiteral("PageSwitchSite"), {});
    // "pelun" is present, so the tap switches and returns to the first route (depth 1) with a
    // "Switched to" toast.
    QCoro::waitFor(state.tapSite(QStringLiteral("pelun")));
    QCOMPARE(SettingsProvider::shared().site(), QStringLiteral("pelun"));
    QCOMPARE(AppRouter::shared().depth(), 1);
    QVERIFY(m_toasts.last().startsWith(QStringLiteral("Switched to ")));
    // The magazine without years opens its page with the descriptions, no switch.
    QCoro::waitFor(state.tapSite(QStringLiteral("brenmoss")));
    QCOMPARE(AppRouter::shared().top()->pageName, QStringLiteral("PageBrenmossYears"));
    // The years page gets the site descriptions as its "sites" argument; all seven are readable
    // here.
    QCOMPARE(AppRouter::shared().top()->arguments.value("sites").value<QList<SiteData>>().size(), 7);
    QCOMPARE(SettingsProvider::shared().site(), QStringLiteral("pelun"));
  }

  void syncButtonsHoldTheLayerAndReloadTheArchive() {
    // The sync waits on a gate: while it runs the page is busy (the loading
    // layer) and a second tap starts nothing but says a sync is running.
    Gate gate;
    // Both pages call this one operation with a toast requested. Every call awaits the same gate,
    // so one open() ends them all.
    SiteOps::shared().syncLatestContents = [this, &gate](bool showToast) -> QCoro::Task<> {
      m_calls << (showToast ? QStringLiteral("sync(toast)") : QStringLiteral("sync"));
      co_await awaitGate(gate.future());
    };
    // The archive pushes the page with its reload as the route's callback.
    int reloads = 0;
    // The callback given with the route is counted as the archive's reload.
    AppRouter::shared().push(QString(), QStringLiteral("PageSwitchSite"), {}, [&reloads] { ++reloads; });
    PageSwitchSiteState sites;
    PageSettingsState settings;
    sites.sync();
    settings.sync();
    QVERIFY(sites.busy());
    QVERIFY(settings.busy());
    // Drops the toasts of the first taps, so only the replies to the second taps are compared.
    m_toasts.clear();
    sites.sync();
    settings.sync();
    QCOMPARE(m_toasts, (QStringList{"Syncing new contents", "Syncing new contents"}));
    // The second taps added no calls; the operation ran once per page.
    QCOMPARE(m_calls, (QStringList{"sync(toast)", "sync(toast)"}));
    QCOMPARE(reloads, 0);
    // Escape leaves the layer of one of them; the sync runs on.
    QVERIFY(sites.loadingLayerShown());
    QVERIFY(settings.loadingLayerShown());
    // Leaving the layer hides it for this page only; busy() stays true until the sync ends.
    settings.leaveLoadingLayer();
    QVERIFY(!settings.loadingLayerShown());
    QVERIFY(settings.busy());
    QVERIFY(sites.loadingLayerShown());
    gate.open(true);
    QTRY_VERIFY(!sites.busy());
    QTRY_VERIFY(!settings.busy());
    // The route's callback ran exactly once, though both pages synced.
    QCOMPARE(reloads, 1);
    QVERIFY(!settings.loadingLayerShown());
    // Nothing to leave when no sync runs.
    settings.leaveLoadingLayer();
    sites.leaveLoadingLayer();
    QVERIFY(!settings.loadingLayerShown() && !sites.loadingLayerShown());
  }

  // The reload belongs to the sync: a page left (and gone) while its sync
  // runs still reloads the list underneath when the sync ends.
  void syncReloadsAfterThePageIsGone() {
    Gate gate;
    SiteOps::shared().syncLatestContents = [&gate](bool) -> QCoro::Task<> { co_await awaitGate(gate.future()); };
    int reloads = 0;
    AppRouter::shared().push(QString(), QStringLiteral("PageSwitchSite"), {}, [&reloads] { ++reloads; });
    // Held in a unique_ptr, so the page's state can be destroyed while its sync is still waiting
    // on the gate.
    auto sites = std::make_unique<PageSwitchSiteState>();
    sites->sync();
    QVERIFY(sites->busy());
    sites->leaveLoadingLayer();
    // Destroys the page's state before the sync ends; the reload must still happen when the gate
    // opens.
    sites.reset();
    QCOMPARE(reloads, 0);
    gate.open(true);
    QTRY_COMPARE(reloads, 1);
  }

  // ---------------------------------------------------------------- magazine years

  void yearStatus_data() {
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("status");
    // An active year reads "active" even when no step is given.
    QTest::newRow("active") << true << QString() << "active";
    QTest::newRow("downloading") << false << "Downloading" << "downloading";
    QTest::newRow("unzipping") << false << "Unzipping" << "unzipping";
    QTest::newRow("copying") << false << "Copying" << "copying";
    // Inactive with no step reads "not active"; each step row expects its step in lower case.
    QTest::newRow("absent") << false << QString() << "not active";
  }
  void yearStatus() {
    QFETCH(bool, active);
    QFETCH(QString, step);
    QFETCH(QString, status);
    // QString() is a null string and means "no step", passed as nullopt; any other step is passed
    // as the optional's value.
    const std::optional<QString> s = step.isNull() ? std::nullopt : std::optional(step);
    QCOMPARE(PageBrenmossYearsState::statusOf(year(2020, active), s), status);
  }

  void siteAfterYearsChange_data() {
    QTest::addColumn<bool>("anyActive");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    // The first active year while "velisto" is current moves to "brenmoss".
    QTest::newRow("first year makes the magazine current") << true << "velisto" << "brenmoss";
    // An empty expected string means nullopt: nothing changes while "brenmoss" is current and
    // still has a year.
    QTest::newRow("years while current") << true << "brenmoss" << "";
    // No active year while "brenmoss" is current returns to "velisto".
    QTest::newRow("last year gone leaves the magazine") << false << "brenmoss" << "velisto";
    // No active year while another site is current changes nothing.
    QTest::newRow("no years elsewhere") << false << "pelun" << "";
  }
  void siteAfterYearsChange() {
    QFETCH(bool, anyActive);
    QFETCH(QString, current);
    QFETCH(QString, next);
    // 2024 is never active; 2023 is active only when anyActive is set.
    const QList<MagazineYear> years{year(2024, false), year(2023, anyActive)};
    QCOMPARE(PageBrenmossYearsState::siteAfterChange(years, current).value_or(QString()), next);
  }

  // The model must report each step as dataChanged on the tapped row alone, with no modelReset.
  // The gate ends the run unmerged.
  void yearRowsChangeInPlace() {
    // A download's steps change its own row; the list is not rebuilt.
    PageBrenmossYearsState state;
    state.setSites(allSites());
    QCoro::waitFor(state._load());
    YearTileModel *model = state.tileModel();
    QCOMPARE(model->tiles(), state.tiles());
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    // Index 2 of init()'s list, newest first.
    const int row = 2; // 2024
    state.tapYear(2024);
    QTRY_COMPARE(model->tiles().at(row).status, QStringLiteral("unzipping"));
    QVERIFY(resets.isEmpty());
    QVERIFY(!changes.isEmpty());
    // dataChanged's first two arguments are the top-left and bottom-right indexes; both must be
    // the tapped row.
    for (const QList<QVariant> &change : std::as_const(changes)) {
      QCOMPARE(change.at(0).toModelIndex().row(), row);
      QCOMPARE(change.at(1).toModelIndex().row(), row);
    }
    // The row's TileRole holds the whole YearTile, which shows the run in progress.
    const YearTile shown = model->data(model->index(row), YearTileModel::TileRole).value<YearTile>();
    QVERIFY(shown.isDownloading);
    // Opened with false, so no merge: the year goes back to "not active".
    m_gates[2024].open(false);
    QTRY_COMPARE(state.downloadCount(), 0);
    QTRY_COMPARE(model->tiles(), state.tiles());
    QCOMPARE(model->tiles().at(row).status, QStringLiteral("not active"));
  }

  // Five years, each waiting on its own gate. Together they reach the limit of five.
  void fiveDownloadsAtOnceThenSwitch() {
    PageBrenmossYearsState state;
    state.setSites(allSites());
    QCoro::waitFor(state._load());
    for (int y : {2026, 2025, 2024, 2023, 2022}) state.tapYear(y);
    QTRY_COMPARE(state.downloadCount(), 5);
    // tiles().first() is 2026, the newest year; the Unzipping step has reached its row.
    QTRY_COMPARE(state.tiles().first().status, QStringLiteral("unzipping"));
    // The sixth is refused; a year already downloading is not started again.
    state.tapYear(2021);
    QCOMPARE(m_toasts.last(), QStringLiteral("Max 5 downloads at a time"));
    state.tapYear(2026);
    // 2026 was tapped twice, yet only one download was recorded.
    QCOMPARE(m_calls.count(QStringLiteral("download brenmoss 2026")), 1);
    QCOMPARE(state.downloadCount(), 5);
    // Leaving is refused while they run (the back navigation reads both).
    QVERIFY(!state.canLeave());
    QCOMPARE(state.leaveRefusedMessage(), QStringLiteral("Please wait until download is finished"));

    // 2026 merges and becomes active. As the first active year, it makes "brenmoss" current, with
    // a toast naming its title.
    m_gates[2026].open(true);
    QTRY_COMPARE(state.downloadCount(), 4);
    QCOMPARE(SettingsProvider::shared().site(), QStringLiteral("brenmoss"));
    QVERIFY(m_toasts.contains(QStringLiteral("Switched to ") + state.brenmoss()->title()));
    // A cancelled year returns to absent.
    state.cancelYear(2025);
    for (int y : {2024, 2023, 2022}) m_gates[y].open(false);
    QTRY_COMPARE(state.downloadCount(), 0);
    QTRY_COMPARE(state.tiles().at(1).status, QStringLiteral("not active"));
    QCOMPARE(state.tiles().first().status, QStringLiteral("active"));
    // The one merged year, 2026, is now the only active year and can be deleted.
    QVERIFY(state.tiles().first().canDelete);

    QVERIFY(state.canLeave());
    // Leaving after a merged year asks for the category index to be rebuilt.
    state.leaving();
    QTRY_VERIFY(m_calls.contains(QStringLiteral("rebuildIndex")));
  }

  // The merge reports success, but the "empty 2024" switch keeps the year inactive. The page must
  // explain this and must not switch sites.
  void mergedYearWithoutPostsSaysWhy() {
    m_present[QStringLiteral("empty 2024")] = true;
    PageBrenmossYearsState state;
    state.setSites(allSites());
    QCoro::waitFor(state._load());
    state.tapYear(2024);
    QTRY_COMPARE(state.downloadCount(), 1);
    m_gates[2024].open(true);
    QTRY_COMPARE(state.downloadCount(), 0);
    // The text comes from noPostsText(2024); the line after pins its exact wording.
    QCOMPARE(m_toasts.last(), PageBrenmossYearsState::noPostsText(2024));
    QCOMPARE(m_toasts.last(), QStringLiteral("The downloaded 2024 magazine holds no posts, so the year stays not active"));
    QCOMPARE(state.tiles().at(2).status, QStringLiteral("not active"));
    QCOMPARE(SettingsProvider::shared().site(), QStringLiteral("velisto"));
  }

  // No test opens the sync gate until later, so no run gets past its sync. Tap and cancel must
  // both change downloadCount() before any wait.
  void cancelReleasesTheYearAtOnce() {
    // The sync before the download hangs: Cancel must not wait for it.
    Gate sync;
    SiteOps::shared().syncLatestContents = [&sync](bool) -> QCoro::Task<> { co_await awaitGate(sync.future()); };
    AppRouter::shared().push(QString(), QStringLiteral("PageBrenmossYears"), {});
    PageBrenmossYearsState state;
    state.setSites(allSites());
    QCoro::waitFor(state._load());
    state.tapYear(2024);
    QCOMPARE(state.downloadCount(), 1);
    // 2024 never reached the download lambda, so m_gates has no gate for it and the cancel only
    // records the call.
    state.cancelYear(2024);
    QCOMPARE(state.downloadCount(), 0);
    QVERIFY(m_calls.contains(QStringLiteral("cancel brenmoss 2024")));
    // Tapped again at once: a new run, which the old one must not disturb.
    state.tapYear(2024);
    QCOMPARE(state.downloadCount(), 1);
    state.cancelYear(2024);
    // Releases the sync both runs waited on. Neither may go on to download, since both were
    // cancelled.
    sync.open(true);
    QTest::qWait(20);
    QVERIFY(!m_calls.contains(QStringLiteral("download brenmoss 2024")));
    QCOMPARE(state.tiles().at(2).status, QStringLiteral("not active"));
    QVERIFY(state.canLeave());
    state.leaving();

    // The merge is local and one transaction: a Cancel then is refused, said.
    PageBrenmossYearsState merging;
    merging.setSites(allSites());
    QCoro::waitFor(merging._load());
    SiteOps::shared().syncLatestContents = [](bool) -> QCoro::Task<> { co_return; };
    Gate copy;
    // Reports the Copying step at once, so the row reads "copying" as soon as the run starts.
    SiteOps::shared().downloadDatabase = [&copy](QStringList, SiteOps::OnStep onStep, QString) -> QCoro::Task<bool> {
      onStep(QStringLiteral("Copying"));
      co_return co_await awaitGate(copy.future());
    };
    merging.tapYear(2023);
    // tiles().at(3) is 2023 in init()'s list.
    QTRY_COMPARE(merging.tiles().at(3).status, QStringLiteral("copying"));
    merging.cancelYear(2023);
    QCOMPARE(m_toasts.last(), QStringLiteral("Please wait until download is finished"));
    QCOMPARE(merging.downloadCount(), 1);
    // Ending the copy unmerged lets the refused run finish on its own.
    copy.open(false);
    QTRY_COMPARE(merging.downloadCount(), 0);
  }

  // Two active years with "brenmoss" current. Deleting one must keep the site; deleting the last
  // must return to "velisto".
  void deleteSwitchesBackOnlyWithTheLastYear() {
    m_years = {year(2024, true), year(2023, true)};
    switchSite(QStringLiteral("brenmoss"));
    PageBrenmossYearsState state;
    state.setSites(allSites());
    QCoro::waitFor(state._load());
    state.askDelete(2024);
    QCOMPARE(state.confirmText(), QStringLiteral("This will delete 2024 from your device"));
    // Cancelling the dialog clears confirmYear() to 0 and deletes nothing.
    state.cancelDelete();
    QCOMPARE(state.confirmYear(), 0);
    QVERIFY(!m_calls.contains(QStringLiteral("delete 2024")));

    state.askDelete(2024);
    // 2023 is still active after this delete, so "brenmoss" stays current.
    QCoro::waitFor(state.deleteConfirmed());
    QTest::qWait(20);
    QCOMPARE(SettingsProvider::shared().site(), QStringLiteral("brenmoss"));
    state.askDelete(2023);
    QCoro::waitFor(state.deleteConfirmed());
    // Nothing is active any more, so the site goes back to "velisto".
    QTRY_COMPARE(SettingsProvider::shared().site(), QStringLiteral("velisto"));
    // Deletions alone do not rebuild the index.
    QVERIFY(state.canLeave());
    state.leaving();
    QTest::qWait(20);
    QVERIFY(!m_calls.contains(QStringLiteral("rebuildIndex")));
  }

  // setSites() is never called, so brenmoss() is null. The toast's title must then come from
  // Const::SITES_TITLE.
  void missingDescriptionsDoNotBreakTheSwitch() {
    m_years = {year(2024, false)};
    PageBrenmossYearsState state; // no descriptions handed over at all
    QCoro::waitFor(state._load());
    QVERIFY(!state.brenmoss());
    state.tapYear(2024);
    QTRY_COMPARE(state.downloadCount(), 1);
    m_gates[2024].open(true);
    QTRY_COMPARE(SettingsProvider::shared().site(), QStringLiteral("brenmoss"));
    QTRY_VERIFY(m_toasts.contains(QStringLiteral("Switched to ") + Const::SITES_TITLE().value(QStringLiteral("brenmoss"))));
  }

  // ---------------------------------------------------------------- settings page

  void choiceKeys_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("next");
    // The data gives the step from index 1 of 5: Right and Down go to 2, and Left and Up go to 0.
    QTest::newRow("right steps on") << 1 << 5 << int(Qt::Key_Right) << 2;
    QTest::newRow("down steps on") << 1 << 5 << int(Qt::Key_Down) << 2;
    QTest::newRow("left steps back") << 1 << 5 << int(Qt::Key_Left) << 0;
    QTest::newRow("up steps back") << 1 << 5 << int(Qt::Key_Up) << 0;
    // Right from 4, the last of 5, wraps to 0; Left from 0 wraps to 4.
    QTest::newRow("right wraps to the first") << 4 << 5 << int(Qt::Key_Right) << 0;
    QTest::newRow("left wraps to the last") << 0 << 5 << int(Qt::Key_Left) << 4;
    QTest::newRow("home") << 3 << 5 << int(Qt::Key_Home) << 0;
    QTest::newRow("end") << 1 << 5 << int(Qt::Key_End) << 4;
    QTest::newRow("one of one stays") << 0 << 1 << int(Qt::Key_Right) << 0;
    // With no option marked (-1), Right gives 1, the same as moving from index 0.
    QTest::newRow("no option marked moves from the first") << -1 << 7 << int(Qt::Key_Right) << 1;
    // -1 means the key is not handled by the group.
    QTest::newRow("another key is not the group's") << 1 << 5 << int(Qt::Key_Tab) << -1;
    QTest::newRow("Return is not the group's") << 1 << 5 << int(Qt::Key_Return) << -1;
    // A group of zero options handles no key.
    QTest::newRow("empty group") << 0 << 0 << int(Qt::Key_Right) << -1;
  }
  void choiceKeys() {
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(int, key);
    QFETCH(int, next);
    QCOMPARE(ChoiceKeys::step(index, count, key), next);
  }
  // A marked index in range is the Tab stop; -1 or an index past the count (9 of 2) falls back to
  // 0; an empty group gives -1.
  void choiceTabStop() {
    QCOMPARE(ChoiceKeys::tabStop(2, 5), 2);
    // A folder of a colour none of the swatches has: Tab still reaches the group.
    QCOMPARE(ChoiceKeys::tabStop(-1, 7), 0);
    QCOMPARE(ChoiceKeys::tabStop(9, 2), 0);
    QCOMPARE(ChoiceKeys::tabStop(-1, 0), -1);
  }

  void displayNames_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("palette");
    QTest::addColumn<QString>("font");
    // Known palette keys are shown in title case, with spaces for underscores.
    QTest::newRow("green") << "green" << "Green" << "green";
    QTest::newRow("dark_blue") << "dark_blue" << "Dark Blue" << "dark_blue";
    // An unknown palette key is shown upper-cased, and the font name keeps it as given.
    QTest::newRow("unknown palette") << "neon" << "NEON" << "neon";
    // Known font keys are shown with a space before each inner capital.
    QTest::newRow("noto") << "NotoSans" << "NOTOSANS" << "Noto Sans";
    QTest::newRow("solaiman") << "SolaimanLipi" << "SOLAIMANLIPI" << "Solaiman Lipi";
    QTest::newRow("hind") << "HindSiliguri" << "HINDSILIGURI" << "Hind Siliguri";
    QTest::newRow("empty") << "" << "" << "";
  }
  void displayNames() {
    QFETCH(QString, key);
    QFETCH(QString, palette);
    QFETCH(QString, font);
    QCOMPARE(PageSettingsState::paletteDisplayName(key), palette);
    QCOMPARE(PageSettingsState::fontDisplayName(key), font);
  }

  void zoomSteps_data() {
    QTest::addColumn<double>("current");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("shown");
    // The rows expect steps of 0.1 between 0.5 and 1.5. A press past either end stays at the end.
    QTest::newRow("plus at the top") << 1.5 << 1 << "1.5";
    QTest::newRow("minus from the top") << 1.5 << -1 << "1.4";
    QTest::newRow("minus at the bottom") << 0.5 << -1 << "0.5";
    QTest::newRow("plus") << 1.0 << 1 << "1.1";
    // 1.23 is off the grid; Plus gives 1.3.
    QTest::newRow("off the grid") << 1.23 << 1 << "1.3";
    // A stored 40 with Minus gives 1.5, the top of the range, not 1.4.
    QTest::newRow("stored far outside") << 40.0 << -1 << "1.5";
    // NaN with Plus gives 1.1, the same as stepping from 1.0.
    QTest::newRow("not a number") << qQNaN() << 1 << "1.1";
  }
  void zoomSteps() {
    QFETCH(double, current);
    QFETCH(int, direction);
    QFETCH(QString, shown);
    QCOMPARE(PageSettingsState::zoomTextOf(PageSettingsState::steppedZoom(current, direction)), shown);
  }

  // Starts at the top, 1.5. Each press raises spokenCount() by one, even when zoomIn leaves the
  // value unchanged.
  void zoomButtonsStoreClamped() {
    QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(1.5, false));
    PageSettingsState state;
    // Each press says the zoom it leaves, once (even when clamped).
    state.zoomIn();
    QTRY_COMPARE(state.zoomNote()->spokenCount(), 1);
    QCOMPARE(state.zoomText(), QStringLiteral("1.5"));
    QCOMPARE(state.zoomNote()->text(), QStringLiteral("App Zoom 1.5"));
    state.zoomOut();
    QTRY_COMPARE(state.zoomNote()->spokenCount(), 2);
    QCOMPARE(state.zoomText(), QStringLiteral("1.4"));
    QCOMPARE(state.zoomNote()->text(), QStringLiteral("App Zoom 1.4"));
    state.zoomReset();
    QTRY_COMPARE(state.zoomNote()->spokenCount(), 3);
    QCOMPARE(state.zoomText(), QStringLiteral("1.0"));
    QCOMPARE(state.zoomNote()->text(), QStringLiteral("App Zoom 1.0"));
    // Reset stores 1.0 in the user preferences as well as showing it.
    QCOMPARE(UserPref::shared().appZoomRatio(), 1.0);
  }

  // Both unlock flags start false and the stored tap count starts at 3. The page must stay quiet
  // for three awaited taps and unlock on the fourth.
  void titleTapsUnlock() {
    PrefStore *prefs = UserPref::shared().prefs();
    QCoro::waitFor(prefs->setBool(QStringLiteral("is_ee_unlocked"), false));
    QCoro::waitFor(prefs->setBool(QStringLiteral("is_features_unlocked"), false));
    QCoro::waitFor(prefs->setInt(QStringLiteral("feature_unlock_tap_count"), 3));
    const QString congrats = QStringLiteral("Congrats! You unlocked file logging and media feature! Restart the app!");
    {
      PageSettingsState state;
      for (int i = 0; i < 3; ++i) QCoro::waitFor(state.onTitleTap());
      QCOMPARE(state.titleTapCount(), 3);
      QVERIFY(m_toasts.isEmpty());
      QVERIFY(!state.showAdvanced());
      QCoro::waitFor(state.onTitleTap());
      // The fourth tap gave exactly one toast and stored both flags.
      QCOMPARE(m_toasts, QStringList{congrats});
      QVERIFY(UserPref::shared().isEeUnlocked());
      QVERIFY(UserPref::shared().isFeaturesUnlocked());
      // A hundred more taps: only the notice, never a second unlock.
      for (int i = 0; i < 100; ++i) state.onTitleTap();
      QCOMPARE(m_toasts.count(congrats), 1);
      QCOMPARE(m_toasts.count(QStringLiteral("Already unlocked!")), 100);
    }
    // A fresh page reads the stored flags: it shows the advanced settings and answers its first
    // tap as already unlocked.
    PageSettingsState reopened;
    QCoro::waitFor(reopened.onTitleTap());
    QCOMPARE(m_toasts.last(), QStringLiteral("Already unlocked!"));
    QVERIFY(reopened.showAdvanced());
  }

  // The congratulation is said only when both switches were stored.
  void titleTapUnlockThatCannotBeStored_data() {
    QTest::addColumn<bool>("storeOpen");
    QTest::newRow("no preference store") << false;
    QTest::newRow("the store cannot write") << true;
  }
  // The unlock must not claim success when its writes fail. Afterwards a fresh read from the store
  // must find the flag still false.
  void titleTapUnlockThatCannotBeStored() {
    QFETCH(bool, storeOpen);
    PrefStore *prefs = UserPref::shared().prefs();
    QCoro::waitFor(prefs->setBool(QStringLiteral("is_ee_unlocked"), false));
    QCoro::waitFor(prefs->setBool(QStringLiteral("is_features_unlocked"), false));
    QCoro::waitFor(prefs->setInt(QStringLiteral("feature_unlock_tap_count"), 1));
    const QString path = prefs->filePath();
    if (storeOpen) {
      // A folder where the file should be: every write fails, even as root.
      QVERIFY(QFile::remove(path));
      QVERIFY(QDir().mkpath(path));
    } else {
      // Leaves UserPref without a store, as the row's name says.
      UserPref::resetForTest();
    }
    {
      PageSettingsState state;
      // Taps until the first toast, for at most 30 taps.
      for (int i = 0; i < 30 && m_toasts.isEmpty(); ++i) QCoro::waitFor(state.onTitleTap());
      QVERIFY(!m_toasts.contains(QStringLiteral("Congrats! You unlocked file logging and media feature! Restart the app!")));
      QCOMPARE(m_toasts.last(), PageSettingsState::unlockFailedText());
    }
    // Removes the folder, so the reinit below can read the real file again.
    if (storeOpen) QVERIFY(QDir(path).removeRecursively());
    UserPref::resetForTest();
    QCoro::waitFor(UserPref::shared().initFromMain());
    QVERIFY(!UserPref::shared().isEeUnlocked());
  }

  // Each accepted change made with the default argument requests one sheet close. "sideways" is
  // ignored and emits nothing.
  void tabBarPositionClosesTheSheet() {
    PageSettingsState state;
    QSignalSpy closed(&state, &PageSettingsState::tabBarSheetCloseRequested);
    QCoro::waitFor(state.changeTabBarPosition(QStringLiteral("bottom")));
    QCOMPARE(closed.size(), 1);
    QCOMPARE(state.tabBarPosition(), QStringLiteral("bottom"));
    QCoro::waitFor(state.changeTabBarPosition(QStringLiteral("sideways")));
    QCOMPARE(state.tabBarPosition(), QStringLiteral("bottom"));
    QCoro::waitFor(state.changeTabBarPosition(QStringLiteral("top")));
    QCOMPARE(state.tabBarPosition(), QStringLiteral("top"));
    QCOMPARE(closed.size(), 2);
    // Chosen by the arrows: the sheet stays open.
    QCoro::waitFor(state.changeTabBarPosition(QStringLiteral("bottom"), false));
    QCOMPARE(state.tabBarPosition(), QStringLiteral("bottom"));
    QCOMPARE(closed.size(), 2);
    // Puts the position back to "top" for later tests.
    QCoro::waitFor(state.changeTabBarPosition(QStringLiteral("top")));
  }

  // ---------------------------------------------------------------- image download

  void imageBatches_data() {
    QTest::addColumn<QStringList>("covers");
    QTest::addColumn<QStringList>("cached");
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QStringList>("progress");
    QTest::addColumn<int>("downloads");
    QTest::addColumn<int>("failed");
    QStringList seven;
    for (int i = 1; i <= 7; ++i) seven << QStringLiteral("http://127.0.0.1/c%1.png").arg(i);
    // The rows expect a progress line of 0, 3 and 6 out of 7, one before each batch of at most
    // three downloads.
    QTest::newRow("seven, none cached") << seven << QStringList() << QStringList()
                                        << QStringList{"Completed: 0/7", "Completed: 3/7", "Completed: 6/7"} << 7 << 0;
    // Every picture is already stored: only "Completed: 0/7" is shown, and nothing is downloaded.
    QTest::newRow("seven, all cached") << seven << seven << QStringList() << QStringList{"Completed: 0/7"} << 0 << 0;
    // A failed picture is counted and the run goes on.
    QTest::newRow("one fails") << seven << QStringList() << QStringList{seven.at(1)}
                               << QStringList{"Completed: 0/7", "Completed: 3/7", "Completed: 6/7"} << 7 << 1;
    // Only the https address is downloaded. The file, ftp and data addresses each count as failed,
    // giving 1 download and 3 failures.
    QTest::newRow("only http and https")
        << QStringList{"file:///etc/passwd", "ftp://x/a.png", "https://127.0.0.1/ok.png", "data:image/png;base64,AA"}
        << QStringList() << QStringList() << QStringList{"Completed: 0/4"} << 1 << 3;
    // No covers still shows one progress line, "Completed: 0/0".
    QTest::newRow("no covers") << QStringList() << QStringList() << QStringList() << QStringList{"Completed: 0/0"} << 0
                               << 0;
  }
  // Each download waits a 5 ms timer, so a batch's downloads overlap and maxInFlight measures how
  // many run at once. The one site, "qz", has no thumbnails.
  void imageBatches() {
    QFETCH(QStringList, covers);
    QFETCH(QStringList, cached);
    QFETCH(QStringList, failing);
    QFETCH(QStringList, progress);
    QFETCH(int, downloads);
    QFETCH(int, failed);
    DownloadAllImagesModalState state;
    int inFlight = 0, maxInFlight = 0, started = 0;
    state.albumArtUrls = [covers]() -> QCoro::Task<QStringList> {
      QStringList copy = covers;
      co_return copy;
    };
    state.activeSites = [] { return QStringList{QStringLiteral("qz")}; };
    state.thumbnailUrls = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    state.isCached = [cached](const QString &url) { return cached.contains(url); };
    // Counters are captured by reference, and the failing list by value.
    state.downloadToCache = [&, failing](QString url) -> QCoro::Task<bool> {
      ++started;
      maxInFlight = std::max(maxInFlight, ++inFlight);
      QTimer timer;
      timer.start(5);
      co_await timer;
      --inFlight;
      co_return !failing.contains(url);
    };
    QSignalSpy closed(&state, &DownloadAllImagesModalState::closeRequested);
    QStringList spoken;
    // Collects the note's text only while it is showing, which is what a screen reader would hear.
    connect(state.spokenNote(), &SpokenNote::changed, this, [&] {
      if (state.spokenNote()->showing()) spoken << state.spokenNote()->text();
    });
    state.build();
    // Any failure replaces the success line with the count.
    const QString closing = failed == 0   ? QStringLiteral("✅ All images are downloaded")
                            : failed == 1 ? QStringLiteral("1 image could not be downloaded")
                                          : QString::number(failed) + QStringLiteral(" images could not be downloaded");
    QTRY_COMPARE(state.heading(), closing);
    QStringList seen = state.progressHistory();
    // The last history entry is an empty string, left when the run ended.
    QCOMPARE(seen.takeLast(), QString());
    QCOMPARE(seen.mid(0, progress.size()), progress);
    // Just before it comes the "qz" step, which had no thumbnails: "Completed: 0/0".
    QCOMPARE(seen.last(), QStringLiteral("Completed: 0/0")); // the site without thumbnails
    QCOMPARE(started, downloads);
    QVERIFY(maxInFlight <= 3);
    QCOMPARE(state.failedCount(), failed);
    // A screen reader hears the start and the end; the sites' steps and the
    // batches between come faster than it is worth saying them.
    QCOMPARE(spoken, (QStringList{QStringLiteral("Downloading Media Album Arts, ") + progress.first(), closing}));
    QCOMPARE(closed.size(), 0);
    if (failed == 0) {
      // With no failure, the dialog asks to close on its own within three seconds.
      QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 3000);
      return;
    }
    // A failure stays on screen until the user closes it.
    QVERIFY(state.holdsFailure());
    QCOMPARE(state.cancelText(), QStringLiteral("Close"));
    // With a failure, no close request comes even kCloseAfterRunMs + 500 ms after the run.
    QVERIFY(!QTest::qWaitFor([&] { return closed.size() > 0; }, DownloadAllImagesModalState::kCloseAfterRunMs + 500));
    state.cancel();
    QCOMPARE(closed.size(), 1);
    // A second cancel after the close requests nothing more.
    state.cancel();
    QCOMPARE(closed.size(), 1);
  }

  // A batch that stands still says it waits, and once it moves the words go.
  void imageStalledBatchSaysItWaits() {
    // After 50 ms with no download done, the state shows a waiting line; both downloads await one
    // shared gate.
    DownloadAllImagesModalState state;
    state.stallAfterMs = 50;
    // A shared pointer, so the lambda kept by the state holds the gate for as long as it may be
    // awaited.
    auto gate = std::make_shared<Gate>();
    state.albumArtUrls = []() -> QCoro::Task<QStringList> {
      co_return QStringList{QStringLiteral("https://127.0.0.1/a.png"), QStringLiteral("https://127.0.0.1/b.png")};
    };
    state.activeSites = [] { return QStringList(); };
    state.thumbnailUrls = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    state.isCached = [](const QString &) { return false; };
    state.downloadToCache = [gate](QString) -> QCoro::Task<bool> { co_return co_await awaitGate(gate->future()); };
    state.build();
    QTRY_COMPARE(state.waitingText(), QStringLiteral("Waiting for a slow download…"));
    // The waiting line appears while progress still reads 0 of 2.
    QCOMPARE(state.progress(), QStringLiteral("Completed: 0/2"));
    QCOMPARE(state.spokenNote()->text(), state.waitingText());
    gate->open(true);
    QTRY_COMPARE(state.heading(), QStringLiteral("✅ All images are downloaded"));
    QVERIFY(state.waitingText().isEmpty());
  }

  // Nine pictures, each waiting on one gate. The first batch starts three; a cancel must keep the
  // rest from starting.
  void imageCancelStopsTakingUrls() {
    DownloadAllImagesModalState state;
    QStringList urls;
    for (int i = 0; i < 9; ++i) urls << QStringLiteral("https://127.0.0.1/p%1.png").arg(i);
    auto gate = std::make_shared<Gate>();
    int started = 0;
    bool sitesAsked = false;
    state.albumArtUrls = [urls]() -> QCoro::Task<QStringList> {
      QStringList copy = urls;
      co_return copy;
    };
    // Records that the site list was still asked for during this run.
    state.activeSites = [&sitesAsked] {
      sitesAsked = true;
      return QStringList{QStringLiteral("velisto")};
    };
    state.thumbnailUrls = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    state.isCached = [](const QString &) { return false; };
    state.downloadToCache = [&started, gate](QString) -> QCoro::Task<bool> {
      ++started;
      co_return co_await awaitGate(gate->future());
    };
    QSignalSpy closed(&state, &DownloadAllImagesModalState::closeRequested);
    state.build();
    QTRY_COMPARE(started, 3);
    state.cancel();
    // The cancel button's text changes to "Cancelling" while the started batch finishes.
    QCOMPARE(state.cancelText(), QStringLiteral("Cancelling"));
    // The focused button's new name is said by the note.
    QVERIFY(state.spokenNote()->showing());
    QCOMPARE(state.spokenNote()->text(), QStringLiteral("Cancelling"));
    gate->open(true);
    QTest::qWait(50);
    // Checked 50 ms after the batch's downloads ended.
    QCOMPARE(started, 3); // the batch ran out, nothing new began
    QVERIFY(state.heading() != QStringLiteral("✅ All images are downloaded"));
    // The run's own 2 s close comes first; the 5 s one then finds the dialog gone.
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 3000);
    QTest::qWait(100);
    QCOMPARE(closed.size(), 1);
    QVERIFY(sitesAsked);
  }

  // 5000 stored pictures and a slow cache check. A zero-delay timer posted after build() shows how
  // far the walk got at its first turn to the event loop.
  void longCachedWalkYieldsAndCancelsAtOnce() {
    // Many pictures, all stored: the walk must give the event loop turns, and
    // a Cancel taken in one of them stops it there.
    DownloadAllImagesModalState state;
    QStringList urls;
    for (int i = 0; i < 5000; ++i) urls << QStringLiteral("https://127.0.0.1/p%1.png").arg(i);
    state.albumArtUrls = [urls]() -> QCoro::Task<QStringList> {
      QStringList copy = urls;
      co_return copy;
    };
    state.activeSites = [] { return QStringList{QStringLiteral("velisto")}; };
    state.thumbnailUrls = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    int checked = 0;
    state.isCached = [&checked](const QString &) {
      ++checked;
      QElapsedTimer disk; // a disk read's worth of work
      disk.start();
      // 20000 ns is 20 µs a check, so the whole walk would take at least 5000 × 20 µs = 100 ms.
      while (disk.nsecsElapsed() < 20000) {
      }
      return true;
    };
    int downloads = 0;
    state.downloadToCache = [&downloads](QString) -> QCoro::Task<bool> {
      ++downloads;
      co_return true;
    };
    int checkedAtTurn = -1;
    state.build();
    // Runs at the walk's first turn to the event loop, not after it.
    QTimer::singleShot(0, &state, [&] {
      checkedAtTurn = checked;
      state.cancel();
    });
    QTRY_VERIFY(checkedAtTurn >= 0);
    // Between 1 and 4999 checks means the walk had started but had not finished when it first gave
    // the loop a turn.
    QVERIFY2(checkedAtTurn > 0 && checkedAtTurn < urls.size(), qPrintable(QString::number(checkedAtTurn)));
    QTest::qWait(20);
    // No check ran after the cancel, and nothing was downloaded, since every picture was already
    // stored.
    QCOMPARE(checked, checkedAtTurn);
    QCOMPARE(downloads, 0);
    QCOMPARE(state.progress(), QStringLiteral("Completed: 0/5000"));
    QVERIFY(state.heading() != QStringLiteral("✅ All images are downloaded"));
  }

  void onlyWebPicturesAreFetched_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("fetchable");
    QTest::newRow("https") << "https://example.org/a.png" << true;
    // A port in the host part is accepted.
    QTest::newRow("http") << "http://127.0.0.1:8/a.png" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("qrc") << "qrc:/Velisto/Shell/qml/Main.qml" << false;
    // An http address with no host is rejected.
    QTest::newRow("no host") << "http:///a.png" << false;
    QTest::newRow("empty") << "" << false;
  }
  void onlyWebPicturesAreFetched() {
    QFETCH(QString, url);
    QFETCH(bool, fetchable);
    QCOMPARE(DownloadAllImagesModalState::isFetchable(QUrl(url)), fetchable);
    // For any rejected, non-empty address, the image cache's own download also gives false.
    if (!fetchable && !url.isEmpty()) QVERIFY(!QCoro::waitFor(NetworkImageCache::shared().download(QUrl(url))));
  }

  // ---------------------------------------------------------------- pickers

  void pickerLists() {
    // The direct list is the light list followed by the dark list.
    QCOMPARE(PageThemePickerState::directList(), (QStringList{"green", "sepia", "brown", "dark_blue", "dark"}));
    QCOMPARE(PageThemePickerState::lightList(), (QStringList{"green", "sepia", "brown"}));
    QCOMPARE(PageThemePickerState::darkList(), (QStringList{"dark_blue", "dark"}));
    QCOMPARE(PageFontPickerState::fonts(), (QStringList{"NotoSans", "SolaimanLipi", "Atma", "Galada", "HindSiliguri"}));
  }

  // No random post is given, so the page has no preview. Each choice is applied and stored in its
  // own group.
  void themeChoicesStoreAndApply() {
    QCoro::waitFor(ThemeProvider::shared().changeTheme(AppThemeData::DEFAULT));
    PageThemePickerState state;
    state.randomPost = []() -> QCoro::Task<std::optional<Post>> { co_return std::nullopt; };
    QCoro::waitFor(state._load());
    QVERIFY(!state.hasSamplePost()); // works without a preview
    QCoro::waitFor(state.choose(QStringLiteral("direct"), QStringLiteral("dark_blue")));
    QCOMPARE(ThemeProvider::shared().palette().name(), QStringLiteral("dark_blue"));
    QCOMPARE(AppThemeData::readStored().directTheme, QStringLiteral("dark_blue"));
    // A name outside its group changes nothing.
    QCoro::waitFor(state.choose(QStringLiteral("light"), QStringLiteral("dark")));
    QCOMPARE(AppThemeData::readStored().lightTheme, QStringLiteral("green"));
    QCoro::waitFor(state.choose(QStringLiteral("light"), QStringLiteral("sepia")));
    QCoro::waitFor(state.choose(QStringLiteral("dark"), QStringLiteral("dark")));
    state.setSyncWithDevice(true);
    // setSyncWithDevice is not awaited, so the store is polled until the flag shows.
    QTRY_VERIFY(AppThemeData::readStored().isSyncWithDevice);
    const AppThemeData stored = AppThemeData::readStored();
    QCOMPARE(stored.lightTheme, QStringLiteral("sepia"));
    QCOMPARE(stored.darkTheme, QStringLiteral("dark"));
    QCOMPARE(stored.directTheme, QStringLiteral("dark_blue"));
    // Restores the default theme for the tests that follow.
    QCoro::waitFor(ThemeProvider::shared().changeTheme(AppThemeData::DEFAULT));
  }

  void sliderSteps_data() {
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("divisions");
    // From the rows: a range of 18 gives 18 steps, a range of 1.8 gives 18, a range of 205 gives
    // 205, and a range of 10 gives 100.
    QTest::newRow("font size") << 12.0 << 30.0 << 18;
    QTest::newRow("line height") << 1.2 << 3.0 << 18;
    QTest::newRow("brightness") << 50.0 << 255.0 << 205;
    QTest::newRow("range of ten") << 0.0 << 10.0 << 100;
  }
  void sliderSteps() {
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, divisions);
    // The picker's sliders leave the number unset: AppSlider's own rule decides.
    QCOMPARE(AppSliderRules::divisions(minimum, maximum, 0), divisions);
  }

  void sliderLabels_data() {
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("alpha");
    QTest::addColumn<QString>("labels");
    // The line height is shown times ten: 1.2 becomes "12" and 3.0 becomes "30".
    QTest::newRow("minimum") << 12.0 << 1.2 << 50.0 << "12 12 50";
    QTest::newRow("maximum") << 30.0 << 3.0 << 255.0 << "30 30 255";
    // 17.6 rounds to "18", 1.7 becomes "17", and 127.9 drops its fraction to "127".
    QTest::newRow("between") << 17.6 << 1.7 << 127.9 << "18 17 127";
  }
  void sliderLabels() {
    QFETCH(double, size);
    QFETCH(double, height);
    QFETCH(double, alpha);
    QFETCH(QString, labels);
    QCOMPARE(PageFontPickerState::fontSizeLabel(size) + u' ' + PageFontPickerState::lineHeightLabel(height) + u' ' +
                 PageFontPickerState::alphaLabel(alpha),
             labels);
  }

  void fontChangesReachTheTheme() {
    PageFontPickerState state;
    const QString before = ThemeProvider::shared().contentFontText();
    // An unknown font is ignored; 20 ms later the content font is unchanged.
    state.chooseFont(QStringLiteral("Comic Sans")); // not one of the five
    QTest::qWait(20);
    QCOMPARE(ThemeProvider::shared().contentFontText(), before);
    state.chooseFont(QStringLiteral("Galada"));
    QTRY_COMPARE(ThemeProvider::shared().contentFontText(), QStringLiteral("Galada"));
    // 99 is clamped to the top of the range, 30.
    state.setFontSize(99);
    QTRY_COMPARE(state.fontSizeText(), QStringLiteral("30"));
    // 1.23 is stored as 1.2.
    state.setLineHeight(1.23);
    QTRY_COMPARE(ThemeProvider::shared().lineHeight(), 1.2);
    // 50.7 is stored as 50.
    state.setTextAlpha(50.7);
    QTRY_COMPARE(ThemeProvider::shared().textAlpha(), 50);
    state.setJustify(true);
    QTRY_VERIFY(ThemeProvider::shared().justifyContent());
    state.setJustify(false);
    QTRY_VERIFY(!ThemeProvider::shared().justifyContent());
    // Sets the text alpha back to 255 for later tests.
    QCoro::waitFor(ThemeProvider::shared().changeTextAlpha(255));
  }

  // ---------------------------------------------------------------- advanced settings

  void logTailIsBoundedAndNewestFirst() {
    // 5000 lines of 18 UTF-8 bytes each: "line ", five digits, a space, two Bengali letters of
    // three bytes each, and a line break. That is 90000 bytes, well under the 1 MiB limit.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < 5000; ++i) file.write(QStringLiteral("line %1 লগ\n").arg(i, 5, 10, QLatin1Char('0')).toUtf8());
    file.close();
    const QString whole = PageAdvanceSettingsState::readLogTail(path, 1 << 20);
    // The file ends in a line break, so newest-first order puts the empty piece after it first,
    // giving the leading "\n".
    QVERIFY(whole.startsWith(QStringLiteral("\nline 04999")));
    QVERIFY(whole.endsWith(QStringLiteral("line 00000 লগ")));
    // A cut inside a line drops that line; the newest stays first.
    const QString tail = PageAdvanceSettingsState::readLogTail(path, 100);
    // At most five whole 18-byte lines fit in 100 bytes.
    QVERIFY(tail.toUtf8().size() <= 100);
    QVERIFY(tail.contains(QStringLiteral("line 04999 লগ")));
    const QStringList lines = tail.split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) QVERIFY2(line.startsWith(QStringLiteral("line 0")), qPrintable(line));
    // A missing file gives an empty string.
    QCOMPARE(PageAdvanceSettingsState::readLogTail(dir.filePath(QStringLiteral("missing"))), QString());
  }

  // The log box's pieces: at most so many lines each, and joined with line
  // breaks they are the text again (nothing lost or doubled at the cuts).
  void logChunksKeepEveryLine_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("trailingBreak");
    QTest::addColumn<int>("chunks");
    // Empty text is still one, empty, piece.
    QTest::newRow("empty") << 0 << false << 1;
    QTest::newRow("one line") << 1 << false << 1;
    // The rows put 40 lines in a piece: 40 lines give one piece, 41 give two, and 1000 give 25.
    QTest::newRow("one piece exactly") << 40 << false << 1;
    QTest::newRow("one line more") << 41 << false << 2;
    // A final break adds an empty line, so 40 lines plus the break need a second piece.
    QTest::newRow("a break after the last line") << 40 << true << 2;
    QTest::newRow("many pieces") << 1000 << false << 25;
  }
  void logChunksKeepEveryLine() {
    QFETCH(int, lines);
    QFETCH(bool, trailingBreak);
    QFETCH(int, chunks);
    QStringList made;
    for (int i = 0; i < lines; ++i) made << QStringLiteral("লাইন %1").arg(i);
    const QString text = made.join(QLatin1Char('\n')) + (trailingBreak ? QStringLiteral("\n") : QString());
    const QStringList pieces = PageAdvanceSettingsState::chunksOf(text);
    QCOMPARE(pieces.size(), chunks);
    // Joined with line breaks, the pieces give back the text exactly.
    QCOMPARE(pieces.join(QLatin1Char('\n')), text);
    for (const QString &piece : pieces) QVERIFY(piece.count(QLatin1Char('\n')) < PageAdvanceSettingsState::kLinesPerChunk);
  }

  // A state showing a log of 100 known lines (three pieces: 40, 40, 20);
  // lines are the box's lines, newest first.
  static QStringList showKnownLog(PageAdvanceSettingsState &state) {
    // Turns file logging on, then replaces the log with 100 lines such as "লাইন 007". Each line is
    // 8 UTF-16 units, four letters, a space and three digits, with no break after the last. An
    // empty result means the log file could not be opened.
    state.randomPost = []() -> QCoro::Task<std::optional<Post>> { co_return std::nullopt; };
    QCoro::waitFor(state.changeFileLog(true));
    QFile file(Logger::shared().logFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    QStringList written;
    for (int i = 0; i < 100; ++i) written << QStringLiteral("লাইন %1").arg(i, 3, 10, QLatin1Char('0'));
    file.write(written.join(QLatin1Char('\n')).toUtf8());
    file.close();
    QCoro::waitFor(state.readLog());
    return state.logContent().split(QLatin1Char('\n'));
  }
  // The offset of a column of a line; -1 is the line's end.
  static int at(const QStringList &lines, int line, int column) {
    // Every earlier line adds its length plus one for its break. With 8-unit lines, at(lines, 2,
    // 3) is 9 + 9 + 3 = 21, and at(lines, 0, -1) is 8.
    int offset = 0;
    for (int i = 0; i < line; ++i) offset += int(lines.at(i).size()) + 1;
    return offset + (column < 0 ? int(lines.at(line).size()) : column);
  }

  // An empty log: the box's list says "No log content" beside its name (a
  // screen reader reads a bare list otherwise); a log with lines says nothing more.
  void anEmptyLogIsSaidBesideTheBoxName() {
    // An empty log file is read as no content; one line of text clears the description.
    PageAdvanceSettingsState state;
    state.randomPost = []() -> QCoro::Task<std::optional<Post>> { co_return std::nullopt; };
    QCoro::waitFor(state.changeFileLog(true));
    QFile file(Logger::shared().logFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();
    QCoro::waitFor(state.readLog());
    QCOMPARE(state.logBoxText(), QStringLiteral("No log content"));
    QCOMPARE(state.logBoxDescription(), QStringLiteral("No log content"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("a line\n");
    file.close();
    QCoro::waitFor(state.readLog());
    QCOMPARE(state.logBoxDescription(), QString());
    // Turns file logging back off.
    QCoro::waitFor(state.changeFileLog(false));
  }

  void logSelectionRunsAcrossPieces() {
    PageAdvanceSettingsState state;
    const QStringList lines = showKnownLog(state);
    QCOMPARE(lines.size(), 100);
    QCOMPARE(state.logChunks().size(), 3);
    const QString text = state.logContent();
    // A press in the first piece, the drag ends in the third.
    const int from = at(lines, 38, 2);
    const int to = at(lines, 85, 3);
    state.selectFrom(0, from);
    state.selectTo(2, to - at(lines, 80, 0));
    QCOMPARE(state.selectedText(), text.mid(from, to - from));
    QCOMPARE(state.sliceStart(0), from);
    QCOMPARE(state.sliceEnd(0), int(state.logChunks().at(0).size()));
    QCOMPARE(state.sliceStart(1), 0);
    QCOMPARE(state.sliceEnd(1), int(state.logChunks().at(1).size()));
    QCOMPARE(state.sliceStart(2), 0);
    QCOMPARE(state.sliceEnd(2), to - at(lines, 80, 0));
    QCOMPARE(state.cursorPiece(), 2);
    // Dragged back above the press: the range turns round the press point.
    state.selectTo(0, 0);
    QCOMPARE(state.selectedText(), text.left(from));
    // The range no longer reaches piece 1, so its slice ends at 0.
    QCOMPARE(state.sliceEnd(1), 0);
    // A new read drops the old range: its offsets meant another text.
    state.selectTo(2, 5);
    QCoro::waitFor(state.readLog());
    QCOMPARE(state.selectionStart(), 0);
    QCOMPARE(state.selectionEnd(), 0);
    QCoro::waitFor(state.changeFileLog(false));
  }

  // A double press at (line, column) of a piece selects the word there,
  // Bengali vowel signs included; just past a word, that word.
  void logDoubleClickSelectsAWord_data() {
    QTest::addColumn<int>("piece");
    QTest::addColumn<int>("pieceLine"); // the piece's first line
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("number"); // the line's number, else its word
    QTest::newRow("in a Bengali word") << 0 << 0 << 10 << 1 << false;
    QTest::newRow("in a number") << 0 << 0 << 10 << 6 << true;
    // Column 4 is the space just after the word.
    QTest::newRow("just past a word") << 0 << 0 << 10 << 4 << false;
    QTest::newRow("at the line's end") << 0 << 0 << 10 << -1 << true;
    QTest::newRow("in a later piece") << 2 << 80 << 85 << 6 << true;
  }
  void logDoubleClickSelectsAWord() {
    QFETCH(int, piece);
    QFETCH(int, pieceLine);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(bool, number);
    PageAdvanceSettingsState state;
    const QStringList lines = showKnownLog(state);
    QCOMPARE(state.logChunks().size(), 3);
    // The offset is given within the piece: the global offset minus the offset of the piece's
    // first line.
    state.selectWordAt(piece, at(lines, line, column) - at(lines, pieceLine, 0));
    // mid(5) skips the word and the space, leaving the three digits.
    QCOMPARE(state.selectedText(), number ? lines.at(line).mid(5) : QStringLiteral("লাইন"));
    QCoro::waitFor(state.changeFileLog(false));
  }

  // Keys given as key plus modifiers, from a press at (line, column); the
  // range expected as (line, column) of its two ends; Ctrl+C then copies it.
  void logSelectionKeys_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QList<int>>("range");
    const int shift = int(Qt::ShiftModifier);
    const QList<int> down(15, shift | Qt::Key_Down);
    QTest::newRow("Shift+Down over a cut") << 30 << 0 << down << QList<int>{30, 0, 45, 0};
    QTest::newRow("Shift+PageDown") << 10 << 0 << QList<int>{shift | Qt::Key_PageDown, shift | Qt::Key_PageDown}
                                    << QList<int>{10, 0, 50, 0};
    QTest::newRow("Shift+Down then Shift+End") << 39 << 0 << QList<int>{shift | Qt::Key_Down, shift | Qt::Key_End}
                                               << QList<int>{39, 0, 40, -1};
    QTest::newRow("Shift+Up above the press") << 45 << 2 << QList<int>(10, shift | Qt::Key_Up)
                                              << QList<int>{35, 2, 45, 2};
    QTest::newRow("Shift+Right over a cut") << 39 << 7 << QList<int>{shift | Qt::Key_Right, shift | Qt::Key_Right}
                                            << QList<int>{39, 7, 40, 0};
    QTest::newRow("Shift+Home") << 50 << 4 << QList<int>{shift | Qt::Key_Up, shift | Qt::Key_Home}
                                << QList<int>{49, 0, 50, 4};
    QTest::newRow("Shift+PageDown past the end") << 90 << 0 << QList<int>{shift | Qt::Key_PageDown}
                                                 << QList<int>{90, 0, 99, -1};
    QTest::newRow("Shift+PageUp past the start") << 5 << 3 << QList<int>{shift | Qt::Key_PageUp}
                                                 << QList<int>{0, 0, 5, 3};
    QTest::newRow("Ctrl+A") << 60 << 1 << QList<int>{int(Qt::ControlModifier) | Qt::Key_A}
                            << QList<int>{0, 0, 99, -1};
  }
  void logSelectionKeys() {
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QList<int>, keys);
    QFETCH(QList<int>, range);
    PageAdvanceSettingsState state;
    const QStringList lines = showKnownLog(state);
    QCOMPARE(lines.size(), 100);
    const int press = at(lines, line, column);
    const int piece = line / PageAdvanceSettingsState::kLinesPerChunk;
    state.selectFrom(piece, press - at(lines, piece * PageAdvanceSettingsState::kLinesPerChunk, 0));
    // Without Shift the key is the list's scrolling.
    QVERIFY(!state.selectionKey(Qt::Key_Down, Qt::NoModifier));
    // Splits each packed entry into its key and its modifiers with the modifier mask.
    for (int key : keys) QVERIFY(state.selectionKey(key & ~int(Qt::KeyboardModifierMask), key & int(Qt::KeyboardModifierMask)));
    const int start = at(lines, range.at(0), range.at(1));
    const int end = at(lines, range.at(2), range.at(3));
    QCOMPARE(state.selectionStart(), start);
    QCOMPARE(state.selectionEnd(), end);
    // The clipboard is set to "before" first, so the check proves that Ctrl+C wrote the range.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QVERIFY(state.selectionKey(Qt::Key_C, Qt::ControlModifier));
    QCOMPARE(QGuiApplication::clipboard()->text(), state.logContent().mid(start, end - start));
    QCoro::waitFor(state.changeFileLog(false));
  }

  void loggingSwitch() {
    PageAdvanceSettingsState state;
    state.randomPost = []() -> QCoro::Task<std::optional<Post>> { co_return std::nullopt; };
    // Turning logging on stores the preference and toasts that a restart gives a complete log.
    QCoro::waitFor(state.changeFileLog(true));
    QVERIFY(state.isFileLogEnabled());
    QVERIFY(UserPref::shared().isFileLogEnabled());
    QCOMPARE(m_toasts.last(), QStringLiteral("Please restart the app to have complete log cycle."));
    logs(QStringLiteral("a line for the log box"));
    QCoro::waitFor(state.readLog());
    QVERIFY(state.logContent().contains(QStringLiteral("a line for the log box")));
    QCOMPARE(state.logChunks().join(QLatin1Char('\n')), state.logContent());
    QCoro::waitFor(state.changeFileLog(false));
    // With logging off, the box shows "No log content" as its single piece.
    QVERIFY(!state.isFileLogEnabled());
    QCOMPARE(state.logBoxText(), QStringLiteral("No log content"));
    QCOMPARE(state.logChunks(), QStringList{QStringLiteral("No log content")});
    // The random post gives nothing, so the test notification only toasts its failure.
    QCoro::waitFor(state.runTestNotification());
    QCOMPARE(m_toasts.last(), QStringLiteral("failed to get a random post"));
  }
};

int main(int argc, char **argv) {
  // A QGuiApplication, because the key tests read and write QGuiApplication::clipboard().
  QGuiApplication app(argc, argv);
  TestSettingsRules test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_settings_rules.moc"
