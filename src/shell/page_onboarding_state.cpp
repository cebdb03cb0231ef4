/*
 * Drives the start-up page. build starts _regularAppInit once, and that coroutine walks the
 * start-up steps in a fixed order; each step updates the fields the page's properties read and
 * emits changed. Two replaceable hooks, kept in function-local statics, stand in for the feature
 * unlock and the background sync. After every await a QPointer to this is checked, so the chain
 * stops quietly if the page object is destroyed part-way. Any failure sets the error text and
 * marks the page finished, which buildBody turns into the error view.
 */
#include "shell/page_onboarding_state.h"

#include "shell/app_router.h"
#include "shell/helper/app_flags.h"
#include "shell/helper/app_notification.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/file_util/file_util.h"
#include "store/helper/logger.h"
#include "store/helper/search_index.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

#include <QPointer>

#include <exception>

namespace {

// Function-local statics: every instance shares the hooks, and they are set up on first use. The
// unlock hook starts at the default, and the sync hook starts empty.
PageOnboardingState::AsyncHook &tryFeatureUnlockHook() {
  static PageOnboardingState::AsyncHook hook = &PageOnboardingState::defaultTryFeatureUnlock;
  return hook;
}

PageOnboardingState::AsyncHook &onceSyncLatestContentsHook() {
  static PageOnboardingState::AsyncHook hook;
  return hook;
}

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

void PageOnboardingState::setTryFeatureUnlock(AsyncHook hook) { tryFeatureUnlockHook() = std::move(hook); }
void PageOnboardingState::setOnceSyncLatestContents(AsyncHook hook) { onceSyncLatestContentsHook() = std::move(hook); }

void PageOnboardingState::resetHooksForTest() {
  tryFeatureUnlockHook() = &PageOnboardingState::defaultTryFeatureUnlock;
  onceSyncLatestContentsHook() = nullptr;
}

QCoro::Task<> PageOnboardingState::defaultTryFeatureUnlock() {
  UserPref &pref = UserPref::shared();
  if (pref.isFeaturesUnlocked()) {
    logs(QStringLiteral("feature is already unlocked"));
    co_return;
  }
  logs(QStringLiteral("auto-unlocking feature"));
  if (PrefStore *prefs = pref.prefs()) co_await prefs->setBool(QStringLiteral("is_features_unlocked"), true);
}

PageOnboardingState::PageOnboardingState(QObject *parent) : QObject(parent) {}

QString PageOnboardingState::percentageText() const {
  // -1 means no percentage has been reported yet and gives empty text; 42 gives "42%".
  return m_percentage < 0 ? QString() : QString::number(m_percentage) + QLatin1Char('%');
}

// Traced: (-1, false, false) gives gap, spinner, gap, status; (50, false, false) gives percentage,
// gap, status; (-1, true, true) gives gap, error; (100, true, false) gives percentage, gap.
QStringList PageOnboardingState::buildBody(int percentage, bool finished, bool hasError) {
  QStringList views;
  if (percentage >= 0) views << QStringLiteral("percentage");
  views << QStringLiteral("gap");
  if (finished && hasError) views << QStringLiteral("error");
  if (!finished && percentage == -1) views << QStringLiteral("spinner") << QStringLiteral("gap");
  if (!finished) views << QStringLiteral("status");
  return views;
}

void PageOnboardingState::build() {
  logs(QStringLiteral("PageOnboardingState()\n  started: ") + flag(m_started) + QStringLiteral("\n  finished: ") +
       flag(m_finished) + QStringLiteral("\n  percentage: ") + QString::number(m_percentage));
  // Guards against a second build starting a second chain; the flags are still logged on every
  // call.
  if (m_started) return;
  m_started = true;
  emit changed();
  _regularAppInit(); // started without waiting
}

void PageOnboardingState::showError(const QString &text) {
  // Also marks the page finished, which drops the spinner and status views and shows the error
  // view.
  m_errorText = text;
  m_finished = true;
  emit changed();
}

QCoro::Task<> PageOnboardingState::_regularAppInit() {
  // self becomes null once the object is deleted; every step after an await checks it before
  // touching members.
  QPointer self(this);
  logsFind(QStringLiteral("OnboardingPage._regularAppInit"));
  try {
    UserPref &pref = UserPref::shared();
    const int count = pref.launchCount();
    const bool firstStart = count == 0;
    // A stored version that is absent also differs from the bundled one, so any start after the
    // first with no recorded version counts as an upgrade.
    const bool upgrade = !firstStart && pref.dbVersionMain() != std::optional<QString>(FileUtil::bundleDBVersion());
    logs(QStringLiteral("launchCount: ") + QString::number(count));

    if (firstStart || upgrade) {
      m_statusText = firstStart ? kFirstStartStatus : kUpgradeStatus;
      emit changed();
    }

    // The callback captures self rather than this, so a progress report that arrives after the
    // page is gone is ignored.
    Repo::Progress progress = [self](int value) {
      if (!self) return;
      self->m_percentage = value;
      emit self->changed();
    };
    const std::optional<QString> initError = co_await Repo::shared().initFromMain(std::move(progress));
    if (!self) co_return;
    if (initError) {
      showError(*initError);
      co_return;
    }
    // Built once on an older database; searches scan until it is ready.
    if (Repo::shared().dbMain) SearchIndex::prepare(*Repo::shared().dbMain);

    const bool unlocked = pref.isFeaturesUnlocked();
    // Runs only while the features are still locked; an empty hook skips this step.
    if (!unlocked && tryFeatureUnlockHook()) {
      co_await tryFeatureUnlockHook()();
      if (!self) co_return;
    }

    PrefStore *prefs = pref.prefs();
    if (!prefs) {
      showError(QStringLiteral("the preference store is not open"));
      co_return;
    }
    // A write that did not reach the disk ends the start: the next start
    // then repeats the whole chain.
    if (firstStart || upgrade) {
      const bool stored = co_await prefs->setInt(QStringLiteral("installed_build_number"), kInstalledBuildNumber);
      if (!self) co_return;
      if (!stored) {
        showError(QStringLiteral("could not store installed_build_number in ") + prefs->filePath());
        co_return;
      }
    }
    // The count is bumped only after the database and the build number are in place, so a failed
    // start is seen as a first start or an upgrade again next time.
    const bool countStored = co_await prefs->setInt(QStringLiteral("launch_count"), count + 1);
    if (!self) co_return;
    if (!countStored) {
      showError(QStringLiteral("could not store launch_count in ") + prefs->filePath());
      co_return;
    }

    // Marked done before the theme and site load, so a later site error leaves init done but the
    // page showing the error.
    AppFlags::shared().setInitDone();
    m_statusText = QString();
    emit changed();

    co_await ThemeProvider::shared().loadFromOnboarding();
    if (!self) co_return;
    const std::optional<QString> siteError = co_await SettingsProvider::shared().loadFromOnboarding();
    if (!self) co_return;
    if (siteError) {
      showError(*siteError);
      co_return;
    }

    if (upgrade) {
      co_await AppNotification::shared().cancelAllNotifications();
      if (!self) co_return;
    }

    // The returned task is not awaited, so the route change goes ahead while the sync runs.
    if (const AsyncHook &sync = onceSyncLatestContentsHook()) sync(); // runs on in the background

    m_finished = true; // no redraw: the page is replaced at once
    AppRouter::shared().pushReplacementNamed(QStringLiteral("/"));
  } catch (const std::exception &error) {
    // The error is shown only while the page still exists.
    if (self) self->showError(QString::fromUtf8(error.what()));
  }
}
