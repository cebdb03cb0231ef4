/*
 * Drives the onboarding start through PageOnboardingState and checks what it shows and what it
 * records: the status texts, percentages and body views it passes through, the preferences and
 * router stack it leaves behind, and how it stops on a broken content database. Each test first
 * calls freshProcess to put every shared holder back to a process start. It runs against an asset
 * folder built by makeAssetRoot, which initTestCase points at the generated content database and
 * which the failure tests swap out and then restore. record hooks the state's change signal and
 * the init-done flag into a StartRecord, and runStart builds the page and waits for it to end. The
 * notification tests check the payload built from a post and the log of the notification calls.
 */
#include "test_env.h"

#include "stdout_capture.h"

#include "shell/app_router.h"
#include "shell/helper/app_flags.h"
#include "shell/helper/app_notification.h"
#include "shell/page_onboarding_state.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "shell/shell_qml.h"
#include "store/file_util/file_util.h"
#include "store/helper/assets.h"
#include "store/helper/user_pref.h"
#include "store/model/post.h"
#include "store/repo/repo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroFuture>
#include <QCoroTask>

Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)

namespace {

// Shared by runStart and pageShowsTheError, which both wait up to this long, two minutes, for
// finished().
constexpr int kStartTimeoutMs = 120000; // a first start copies the whole content database

// Looked up on each call, so it reaches the store of whatever UserPref holds after freshProcess
// has reset it.
PrefStore *prefs() { return UserPref::shared().prefs(); }

// An asset folder of the test's own: the shipped assets, and the content
// database as given (the generated one, garbage, or none).
enum class ContentDb { generated, garbage, missing };
QString makeAssetRoot(ContentDb db) {
  static int counter = 0;
  const QString root = TestEnv::root() + QStringLiteral("/assets-") + QString::number(++counter);
  const QString assets = root + QStringLiteral("/assets");
  QDir().mkpath(assets);
  // The canonical path gives the links an absolute target that does not depend on the working
  // directory.
  const QDir source(QFileInfo(QStringLiteral(VELISTO_SOURCE_ASSETS_DIR)).canonicalFilePath());
  // AllEntries takes folders as well as files, so a folder is linked as one entry rather than
  // copied.
  for (const QFileInfo &entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
    QFile::link(entry.filePath(), assets + QLatin1Char('/') + entry.fileName());
  const QString target = assets + QStringLiteral("/velisto.db");
  if (db == ContentDb::generated) {
    // The generated database sits in the assets folder one level above the test binary's
    // directory.
    QFile::link(QCoreApplication::applicationDirPath() + QStringLiteral("/../assets/velisto.db"), target);
  } else if (db == ContentDb::garbage) {
    QFile file(target);
    // No case here can run without its fixture, so the whole run stops.
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write fixture");
    file.write("this is not a database");
  }
  // The root is returned rather than its assets folder, because the root is what
  // Assets::setRootForTest takes.
  return root;
}

// Counts the cancel requests that reach the desktop.
class CountingNotifier : public DesktopNotifier {
public:
  // Points at a counter the test owns; each cancelAll adds one to it and reaches no desktop.
  int *cancels;
  explicit CountingNotifier(int *counter) : cancels(counter) {}
  QCoro::Task<> cancelAll() override {
    ++*cancels;
    co_return;
  }
};

// Every holder and flag as at process start; the data directory kept or wiped.
void freshProcess(bool wipeData) {
  // Repo goes first, and the data directory is wiped before UserPref reads it again. So the
  // preferences start empty when wipeData is set, and keep the earlier run's values otherwise.
  Repo::resetForTest();
  if (wipeData) QDir(TestEnv::appSupportDir()).removeRecursively();
  UserPref::resetForTest();
  QCoro::waitFor(UserPref::shared().initFromMain());
  FileUtil::resetForTest();
  // The result is expected to be empty here; any set value fails the check.
  QVERIFY(!QCoro::waitFor(FileUtil::shared().initFromMain()));
  AppFlags::resetForTest();
  AppRouter::resetForTest();
  // After the reset the router reports its first route, which is the onboarding route that
  // failedStartStaysAndRecordsNothing finds still on the stack.
  AppRouter::shared().reportInitialRoute();
  ThemeProvider::resetForTest();
  SettingsProvider::resetForTest();
  AppNotification::resetForTest();
  // Puts back the sync and feature-unlock hooks that earlier tests replaced.
  PageOnboardingState::resetHooksForTest();
}

// What one start showed and did.
struct StartRecord {
  QStringList statuses;     // each new status text in turn
  QList<int> percentages;   // each new percentage in turn
  QStringList bodies;       // each new list of views, joined by ","
  // Starts true, so the later check that the theme was not loaded passes only if the init-done
  // handler ran.
  bool themeLoadedAtInitDone = true;
  // Stays empty until initDone changes; afterwards it holds the launch count read at that moment.
  std::optional<qint64> launchCountAtInitDone;
  QString statusAtInitDone;
};

void record(PageOnboardingState &state, StartRecord &rec) {
  // A value is added only when it differs from the last one kept, so a change signal that repeats
  // the same status, percentage and views adds nothing. For example, emissions showing
  // "initializing", "initializing", "" leave {"initializing", ""}.
  QObject::connect(&state, &PageOnboardingState::changed, &state, [&state, &rec] {
    if (rec.statuses.isEmpty() || rec.statuses.last() != state.statusText()) rec.statuses << state.statusText();
    if (rec.percentages.isEmpty() || rec.percentages.last() != state.percentage()) rec.percentages << state.percentage();
    const QString body = state.bodyViews().join(u',');
    if (rec.bodies.isEmpty() || rec.bodies.last() != body) rec.bodies << body;
  });
  // Takes a snapshot at the moment the init-done flag changes. With &state as context, the
  // connection ends when the state does, although AppFlags outlives it.
  QObject::connect(&AppFlags::shared(), &AppFlags::initDoneChanged, &state, [&state, &rec] {
    rec.themeLoadedAtInitDone = ThemeProvider::shared().isLoaded();
    rec.launchCountAtInitDone = prefs()->getInt(QStringLiteral("launch_count"));
    rec.statusAtInitDone = state.statusText();
  });
}

// Runs one start to its end: the home route, or the error.
void runStart(PageOnboardingState &state) {
  // build starts the work, and QTRY_VERIFY keeps the event loop running until finished() holds,
  // which happens on success and on error alike.
  state.build();
  QTRY_VERIFY_WITH_TIMEOUT(state.finished(), kStartTimeoutMs);
}

} // namespace

// QtTest runs the slots in the order declared. They all share the asset root set in initTestCase,
// and the failure tests put the generated one back after changing it.
class TestOnboarding : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    // The style is set before any QML page is created.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    Assets::setRootForTest(makeAssetRoot(ContentDb::generated));
  }
  // An empty string clears the test root set in initTestCase.
  void cleanupTestCase() { Assets::setRootForTest(QString()); }

  void buildBody_data();
  void buildBody();
  void startKinds_data();
  void startKinds();
  void failedStartStaysAndRecordsNothing_data();
  void failedStartStaysAndRecordsNothing();
  void syncStartsWithoutWaiting();
  void featureUnlock();
  void pageShowsTheError();

  void notificationPayload();
  void notificationHooks();
};

// A percentage of -1 means none has been reported yet. The spinner shows only while the start runs
// without a percentage. A finished start drops the status, shows the error only when there is one,
// and keeps a percentage once reached, so (40, finished, error) gives percentage, gap, error.
void TestOnboarding::buildBody_data() {
  QTest::addColumn<int>("percentage");
  QTest::addColumn<bool>("finished");
  QTest::addColumn<bool>("hasError");
  QTest::addColumn<QStringList>("views");
  const QStringList spinner{"gap", "spinner", "gap", "status"};
  QTest::newRow("created") << -1 << false << false << spinner;
  QTest::newRow("first percentage: no spinner") << 0 << false << false << QStringList{"percentage", "gap", "status"};
  QTest::newRow("merge running") << 57 << false << false << QStringList{"percentage", "gap", "status"};
  QTest::newRow("error without percentage") << -1 << true << true << QStringList{"gap", "error"};
  QTest::newRow("error keeps the percentage reached") << 40 << true << true << QStringList{"percentage", "gap", "error"};
  QTest::newRow("finished without error") << -1 << true << false << QStringList{"gap"};
}

void TestOnboarding::buildBody() {
  QFETCH(int, percentage);
  QFETCH(bool, finished);
  QFETCH(bool, hasError);
  QFETCH(QStringList, views);
  // buildBody is static, so the layout is checked without running a start.
  QCOMPARE(PageOnboardingState::buildBody(percentage, finished, hasError), views);
}

// One row per kind of start, told apart by what the stored preferences held before it. Only the
// start with a newer shipped database reports progress and cancels the desktop notifications,
// once.
void TestOnboarding::startKinds_data() {
  QTest::addColumn<QString>("before");        // "none", "same version", "older version"
  QTest::addColumn<QString>("status");        // shown before the databases open
  QTest::addColumn<bool>("percentages");      // a merge reported progress
  QTest::addColumn<qint64>("launchCount");    // afterwards
  QTest::addColumn<qint64>("buildNumber");    // afterwards (7: left as it was)
  QTest::addColumn<int>("cancels");

  QTest::newRow("very first start") << "none" << "setting up for the first time" << false << qint64(1) << qint64(125) << 0;
  QTest::newRow("new shipped database") << "older version" << "updating to 3.4.6" << true << qint64(2) << qint64(125) << 1;
  QTest::newRow("normal later start") << "same version" << "initializing" << false << qint64(2) << qint64(7) << 0;
}

void TestOnboarding::startKinds() {
  QFETCH(QString, before);
  QFETCH(QString, status);
  QFETCH(bool, percentages);
  QFETCH(qint64, launchCount);
  QFETCH(qint64, buildNumber);
  QFETCH(int, cancels);

  // The data directory is wiped for every kind, so the "none" row begins with no preferences at
  // all.
  freshProcess(true);
  if (before != u"none") {
    // An earlier run that went through, then a new process.
    PageOnboardingState earlier;
    runStart(earlier);
    QVERIFY2(!earlier.errorText(), qPrintable(earlier.errorTextOrEmpty()));
    // A second process start that keeps the data the earlier run wrote.
    freshProcess(false);
    // A build number of 7 is stored so the end of the test can tell a start that rewrites it from
    // one that leaves it.
    QVERIFY(QCoro::waitFor(prefs()->setInt(QStringLiteral("installed_build_number"), 7)));
    // An older stored database version, so the shipped database counts as new.
    if (before == u"older version")
      QVERIFY(QCoro::waitFor(prefs()->setString(QStringLiteral("database_version_str"), QStringLiteral("2024-01-01T00:00:00+06:00"))));
  }
  int cancelled = 0;
  // Installed after freshProcess, which resets AppNotification.
  AppNotification::shared().setNotifier(std::make_unique<CountingNotifier>(&cancelled));

  PageOnboardingState state;
  // Before build, the page already shows its starting status and no percentage.
  QCOMPARE(state.statusText(), QStringLiteral("initializing"));
  QCOMPARE(state.percentage(), -1);
  StartRecord rec;
  record(state, rec);
  // The start's log is captured for the checks below, and the console is restored before they run.
  StdoutCapture out;
  runStart(state);
  const QString log = out.text();
  out.restore();

  QVERIFY2(!state.errorText(), qPrintable(state.errorTextOrEmpty()));
  QVERIFY(log.contains(QLatin1String("OnboardingPage._regularAppInit")));
  // The log shows the count before the start added one: with launchCount 2 afterwards, it reads
  // "launchCount: 1".
  QVERIFY2(log.contains(QStringLiteral("launchCount: ") + QString::number(launchCount - 1)), qPrintable(log));
  // The status shown while the databases open, then emptied before the theme loads.
  const QStringList statuses = before == u"same version" ? QStringList{status, QString()}
                                                         : QStringList{QStringLiteral("initializing"), status, QString()};
  // For the same-version row the expected status is "initializing" itself, which record keeps only
  // once; hence the shorter list.
  QCOMPARE(rec.statuses, statuses);
  // At init-done the status is still shown and the launch count already raised, but the theme is
  // not yet loaded.
  QCOMPARE(rec.statusAtInitDone, status);
  QCOMPARE(rec.launchCountAtInitDone, std::optional<qint64>(launchCount));
  QVERIFY(!rec.themeLoadedAtInitDone);
  // A spinner until the first percentage, then the percentages rising.
  QVERIFY2(rec.bodies.first() == u"gap,spinner,gap,status", qPrintable(rec.bodies.join(u' ')));
  // The first entry kept is the -1 seen at the first change. The entries after it must rise
  // strictly, for example 0, 57, 100.
  const QList<int> shown = rec.percentages.mid(1);
  QCOMPARE(!shown.isEmpty(), percentages);
  for (int i = 1; i < shown.size(); ++i) QVERIFY(shown[i] > shown[i - 1]);
  // When there is progress, the view after the spinner is the percentage layout.
  if (percentages) QCOMPARE(rec.bodies.at(1), QStringLiteral("percentage,gap,status"));

  QCOMPARE(prefs()->getInt(QStringLiteral("launch_count")), std::optional<qint64>(launchCount));
  // 125 when the start rewrote the build number, 7 when it left it.
  QCOMPARE(prefs()->getInt(QStringLiteral("installed_build_number")), std::optional<qint64>(buildNumber));
  QVERIFY(AppFlags::shared().initDone());
  QVERIFY(ThemeProvider::shared().isLoaded());
  QVERIFY(SettingsProvider::shared().isLoaded());
  QCOMPARE(cancelled, cancels);
  // The onboarding route has been replaced by home.
  QCOMPARE(AppRouter::shared().stack(), QStringList{QStringLiteral("/")});
  // The page runs its work once per run.
  state.build();
  QCOMPARE(prefs()->getInt(QStringLiteral("launch_count")), std::optional<qint64>(launchCount));
}

// The enum goes in as an int, which QTest can store without a registered type. The broken-database
// row only requires some error text.
void TestOnboarding::failedStartStaysAndRecordsNothing_data() {
  QTest::addColumn<int>("db");
  QTest::addColumn<QString>("errorPart");
  QTest::newRow("content database missing") << int(ContentDb::missing)
                                            << QStringLiteral("Unable to load asset: \"assets/velisto.db\"");
  QTest::newRow("content database broken") << int(ContentDb::garbage) << QString();
}

void TestOnboarding::failedStartStaysAndRecordsNothing() {
  QFETCH(int, db);
  QFETCH(QString, errorPart);
  // This case gets its own asset folder holding the chosen database.
  Assets::setRootForTest(makeAssetRoot(ContentDb(db)));
  freshProcess(true);
  int synced = 0;
  // The hook counts calls; a failed start must not reach the sync.
  PageOnboardingState::setOnceSyncLatestContents([&synced]() -> QCoro::Task<> {
    ++synced;
    co_return;
  });

  PageOnboardingState state;
  runStart(state);
  // Restored straight after the run, before any check can end the test, so later tests find the
  // generated database.
  Assets::setRootForTest(makeAssetRoot(ContentDb::generated));

  QVERIFY(state.errorText());
  QVERIFY2(!state.errorText()->isEmpty(), "the error has a text");
  if (!errorPart.isEmpty()) QVERIFY2(state.errorText()->contains(errorPart), qPrintable(*state.errorText()));
  QCOMPARE(state.bodyViews(), (QStringList{"gap", "error"}));
  // The data was wiped, so the failed start is a first start and keeps that status.
  QCOMPARE(state.statusText(), QStringLiteral("setting up for the first time"));

  // Nothing moves on, nothing is recorded, and a second build starts nothing.
  const QString shown = *state.errorText();
  state.build();
  // Gives a restarted start time to change the error text, had build started one.
  QTest::qWait(200);
  QCOMPARE(*state.errorText(), shown);
  QCOMPARE(AppRouter::shared().stack(), QStringList{QStringLiteral("/onboarding")});
  // Nothing was written, so getInt gives an empty optional.
  QVERIFY(!prefs()->getInt(QStringLiteral("launch_count")));
  QVERIFY(!prefs()->getInt(QStringLiteral("installed_build_number")));
  QVERIFY(!AppFlags::shared().initDone());
  QVERIFY(!ThemeProvider::shared().isLoaded());
  QVERIFY(!SettingsProvider::shared().isLoaded());
  QCOMPARE(synced, 0);
}

void TestOnboarding::syncStartsWithoutWaiting() {
  freshProcess(true);
  // The sync stays open until the test ends it; the page is gone before.
  QPromise<void> release;
  // release is started but not finished, so its future stays open and the hook waits on it after
  // counting the start.
  release.start();
  QFuture<void> released = release.future();
  int started = 0;
  bool ended = false;
  // The hook captures the counters by reference and the future by value.
  PageOnboardingState::setOnceSyncLatestContents([&started, &ended, released]() -> QCoro::Task<> {
    ++started;
    co_await released;
    ended = true;
  });

  PageOnboardingState state;
  // runStart returns while the hook is still suspended, which shows the start did not await the
  // sync.
  runStart(state);
  QVERIFY2(!state.errorText(), qPrintable(state.errorTextOrEmpty()));
  QCOMPARE(started, 1);
  QVERIFY(!ended);
  QCOMPARE(AppRouter::shared().currentRoute(), QStringLiteral("/"));
  // Finishing the promise resumes the hook, and QTRY_VERIFY runs the event loop until the hook
  // sets ended.
  release.finish();
  QTRY_VERIFY(ended);
}

void TestOnboarding::featureUnlock() {
  freshProcess(true);
  QVERIFY(!UserPref::shared().isFeaturesUnlocked());
  {
    // Scoped, so the first capture ends before the second begins.
    StdoutCapture out;
    // The first call turns the feature on and logs it; the second call finds it already on.
    QCoro::waitFor(PageOnboardingState::defaultTryFeatureUnlock());
    QVERIFY(out.text().contains(QLatin1String("auto-unlocking feature")));
  }
  QVERIFY(UserPref::shared().isFeaturesUnlocked());
  StdoutCapture out;
  QCoro::waitFor(PageOnboardingState::defaultTryFeatureUnlock());
  QVERIFY(out.text().contains(QLatin1String("feature is already unlocked")));

  // The start asks only while the switch is off.
  freshProcess(true);
  int asked = 0;
  PageOnboardingState::setTryFeatureUnlock([&asked]() -> QCoro::Task<> {
    ++asked;
    co_return;
  });
  // Switched on after freshProcess has wiped the data, so the start finds it on and the counting
  // hook stays at 0.
  QVERIFY(QCoro::waitFor(prefs()->setBool(QStringLiteral("is_features_unlocked"), true)));
  PageOnboardingState unlocked;
  runStart(unlocked);
  QCOMPARE(asked, 0);
}

void TestOnboarding::pageShowsTheError() {
  QStringList warnings;
  // The handler is a capture-less lambda, so it reaches the list through this static pointer.
  static QStringList *sink = nullptr;
  sink = &warnings;
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
    // Only warnings and critical messages that mention QML or a binding loop are kept.
    const bool fromQml = message.contains(QLatin1String("qml"), Qt::CaseInsensitive) || message.contains(QLatin1String("Binding loop"));
    if ((type == QtWarningMsg || type == QtCriticalMsg) && fromQml) sink->append(message);
  });
  // No content database is present, so the page's start ends in an error.
  Assets::setRootForTest(makeAssetRoot(ContentDb::missing));
  freshProcess(true);
  {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, ShellQml::url(QStringLiteral("PageOnboarding.qml")));
    std::unique_ptr<QObject> page(component.create());
    QVERIFY2(page, qPrintable(component.errorString()));
    auto *state = page->findChild<PageOnboardingState *>(QStringLiteral("pageOnboardingState"));
    QVERIFY(state);
    // The page starts the work itself when it is created, with no build call from the test.
    QVERIFY(state->started());
    auto *spinner = page->findChild<QQuickItem *>(QStringLiteral("onboardingSpinner"));
    auto *error = page->findChild<QQuickItem *>(QStringLiteral("onboardingError"));
    auto *status = page->findChild<QQuickItem *>(QStringLiteral("onboardingStatus"));
    QVERIFY(spinner && error && status);
    QTRY_VERIFY_WITH_TIMEOUT(state->finished(), kStartTimeoutMs);
    QVERIFY(error->isVisible() || error->property("visible").toBool());
    QCOMPARE(error->property("text").toString(), state->errorTextOrEmpty());
    // The spinner, status and percentage are hidden, matching the views buildBody gives for an
    // error without a percentage.
    QVERIFY(!spinner->property("visible").toBool());
    QVERIFY(!status->property("visible").toBool());
    QCOMPARE(page->findChild<QQuickItem *>(QStringLiteral("onboardingPercentage"))->property("visible").toBool(), false);
  }
  Assets::setRootForTest(makeAssetRoot(ContentDb::generated));
  qInstallMessageHandler(previous);
  QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
}

void TestOnboarding::notificationPayload() {
  Post post;
  post.site = QStringLiteral("pelun");
  post.id = 42;
  post.postType = QStringLiteral("post");
  post.postTitle = QStringLiteral("শিরোনাম");
  post.postContent = QStringLiteral("<p>এক <b>দুই</b></p>");
  post.thumbnailUrl = QStringLiteral("https://pelun.example/t.jpg");

  const NotificationPayload payload = NotificationPayload::fromPost(post);
  // Tags are stripped from the content: "<p>এক <b>দুই</b></p>" becomes "এক দুই".
  QCOMPARE(payload.body, QStringLiteral("এক দুই"));
  QCOMPARE(payload.thumbnailUrl, std::optional<QString>(post.thumbnailUrl));
  // ordered_json keeps keys in insertion order, so the list also checks their order. The thumbnail
  // URL in the payload is not among them.
  const nlohmann::ordered_json json = payload.toJson();
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  QCOMPARE(keys, (std::vector<std::string>{"site", "postID", "title", "body"}));
  QVERIFY(json["postID"].is_number_integer());
  QCOMPARE(json["postID"].get<qint64>(), qint64(42));
  QCOMPARE(json["site"].get<std::string>(), std::string("pelun"));
  // Scheduling returns the same payload that fromPost builds.
  QCOMPARE(QCoro::waitFor(AppNotification::shared().scheduleTestNotification(post)), payload);
}

void TestOnboarding::notificationHooks() {
  // Reset first, so initialize runs on a fresh holder.
  AppNotification::resetForTest();
  StdoutCapture out;
  QCoro::waitFor(AppNotification::shared().initialize(true));
  QCoro::waitFor(AppNotification::shared().checkLaunch());
  QCoro::waitFor(AppNotification::shared().cancelAllNotifications()); // nothing posted: nothing to cancel
  const QString log = out.text();
  // The initialize line must come before the message that notifications are disabled.
  QVERIFY(log.indexOf(QLatin1String("AppNotification initialize")) < log.indexOf(QLatin1String("notification is disabled in linux")));
  QVERIFY(log.contains(QLatin1String("notification is not available")));
  // Never confirmed, on every call.
  for (int i = 0; i < 2; ++i) QVERIFY(!QCoro::waitFor(AppNotification::shared().checkNotificationPermission()));
}

QTEST_MAIN(TestOnboarding)
#include "tst_onboarding.moc"
