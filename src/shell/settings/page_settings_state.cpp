/*
 * Holds the state behind the settings page and the image download dialog. The page state mirrors
 * ThemeProvider through a forwarded changed signal, reads the stored theme name on first build and
 * whenever its route is uncovered, steps the zoom on a tenth grid, and guards sync with m_busy.
 * The dialog state starts one run from build: album covers first, then each active site's
 * thumbnails. Downloads go out in batches of kBatchSize, and cached or unfetchable URLs are
 * skipped. At the end the dialog either closes on a timer or stays open to show the failure count.
 */
#include "shell/settings/page_settings_state.h"

#include "shell/app_router.h"
#include "shell/model/app_theme_data.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "shell/helper/network_image_cache.h"
#include "shell/settings/site_ops.h"
#include "store/constants/const.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"
#include "store/helper/methods_db_media.h"
#include "store/helper/user_pref.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <utility>

#include <cmath>
#include <vector>

// ---------------------------------------------------------------- settings page

PageSettingsState::PageSettingsState(QObject *parent) : QObject(parent) {
  // The route on top while the page is built is taken as this page's own route. Without one,
  // m_routeId stays 0.
  if (const AppRouter::Route *route = AppRouter::shared().top()) m_routeId = route->id;
  // Shown again when a page opened above it closed: the theme row then
  // shows what the picker chose.
  connect(&ROUTE_OBSERVER, &RouteObserver::didPopNext, this, [this](const QString &) {
    // The page reloads only when its own route is the one uncovered; a pop elsewhere in the stack
    // leaves it alone.
    if (AppRouter::shared().isTopRoute(m_routeId)) _load();
  });
  // The font, zoom and tab bar texts read the provider directly, so each provider change must
  // re-signal changed.
  connect(&ThemeProvider::shared(), &ThemeProvider::changed, this, &PageSettingsState::changed);
}

QString PageSettingsState::paletteDisplayName(const QString &name) {
  static const QList<std::pair<QString, QString>> names = {
      {QStringLiteral("green"), QStringLiteral("Green")},         {QStringLiteral("sepia"), QStringLiteral("Sepia")},
      {QStringLiteral("brown"), QStringLiteral("Brown")},         {QStringLiteral("dark_blue"), QStringLiteral("Dark Blue")},
      {QStringLiteral("dark"), QStringLiteral("Dark")}};
  for (const auto &[key, display] : names)
    if (key == name) return display;
  // Unknown palette names are upper-cased: "ocean" becomes "OCEAN", and an empty name stays empty.
  return name.toUpper();
}

QString PageSettingsState::fontDisplayName(const QString &key) {
  static const QList<std::pair<QString, QString>> names = {
      {QStringLiteral("NotoSans"), QStringLiteral("Noto Sans")},
      {QStringLiteral("SolaimanLipi"), QStringLiteral("Solaiman Lipi")},
      {QStringLiteral("Atma"), QStringLiteral("Atma")},
      {QStringLiteral("Galada"), QStringLiteral("Galada")},
      {QStringLiteral("HindSiliguri"), QStringLiteral("Hind Siliguri")}};
  for (const auto &[k, display] : names)
    if (k == key) return display;
  // Unknown font keys are shown exactly as stored.
  return key;
}

double PageSettingsState::steppedZoom(double current, int direction) {
  // A non-finite ratio is stepped from 1.0, so NaN with +1 gives 1.1. With 1.46 and +1,
  // round(14.6) + 1 is 16, giving 1.6; direction 0 only snaps 1.46 to 1.5.
  const double base = std::isfinite(current) ? current : 1.0;
  // Whole tenths, so repeated steps do not drift (1.5 - 0.1 is 1.4, not 1.4000000000000001).
  const double tenths = std::round(base * 10.0) + (direction > 0 ? 1 : direction < 0 ? -1 : 0);
  return std::clamp(tenths / 10.0, ThemeProvider::kMinZoom, ThemeProvider::kMaxZoom);
}

// Always one decimal: a ratio of 1 shows as "1.0".
QString PageSettingsState::zoomTextOf(double ratio) { return QString::number(ratio, 'f', 1); }

QString PageSettingsState::fontDisplayName() const {
  return fontDisplayName(ThemeProvider::shared().contentFontText());
}

QString PageSettingsState::zoomText() const { return zoomTextOf(ThemeProvider::shared().appZoomRatio()); }

QString PageSettingsState::tabBarPosition() const { return ThemeProvider::shared().tabBarPosition(); }

bool PageSettingsState::showAdvanced() const { return UserPref::shared().isEeUnlocked(); }

void PageSettingsState::build() {
  logs(QStringLiteral("PageSettings()\nloaded: ") + (m_loaded ? QStringLiteral("true") : QStringLiteral("false")) +
       QStringLiteral("\ntitleTapCount: ") + QString::number(m_titleTapCount));
  // Later returns to the page reload through the didPopNext handler instead.
  if (!m_loaded) _load();
}

QCoro::Task<> PageSettingsState::_load() {
  if (m_loading) co_return;
  m_loading = true;
  // The stored name is kept as an optional; an empty one shows as an empty theme row.
  m_currentThemeName = AppThemeData::readStored().getCurrentTheme();
  m_loaded = true;
  m_loading = false;
  emit changed();
}

QString PageSettingsState::unlockFailedText() {
  return QStringLiteral("Could not unlock: the settings could not be saved");
}

// With a tap count N, taps 1 to N only raise the counter, and tap N+1 writes both switches.
QCoro::Task<> PageSettingsState::onTitleTap() {
  QPointer<PageSettingsState> self(this);
  // While the two writes run, m_unlocking makes further taps answer as already unlocked instead of
  // starting a second pair of writes.
  if (UserPref::shared().isEeUnlocked() || m_unlocking) {
    long_toast(QStringLiteral("Already unlocked!"));
    co_return;
  }
  if (m_titleTapCount >= UserPref::shared().featureUnlockTapCount()) {
    PrefStore *prefs = UserPref::shared().prefs();
    // With no store, nothing is written and the counter keeps its value, so the next tap tries
    // again.
    if (!prefs) {
      long_toast(unlockFailedText());
      co_return;
    }
    m_unlocking = true;
    const bool features = co_await prefs->setBool(QStringLiteral("is_features_unlocked"), true);
    // The second write runs whatever the first returned; the toast needs both results.
    const bool ee = co_await prefs->setBool(QStringLiteral("is_ee_unlocked"), true);
    // If the page was destroyed during the writes, it returns before touching members or showing a
    // toast.
    if (!self) co_return;
    m_unlocking = false;
    // The congratulation only once both switches are on the disk.
    long_toast(features && ee ? QStringLiteral("Congrats! You unlocked file logging and media feature! Restart the app!")
                              : unlockFailedText());
    co_return;
  }
  // Each counted tap emits changed so titleTapCount updates.
  ++m_titleTapCount;
  emit changed();
}

// Each step starts from the provider's current ratio: 1.3 with zoomOut asks for 1.2.
void PageSettingsState::zoomOut() { changeZoom(steppedZoom(ThemeProvider::shared().appZoomRatio(), -1)); }

void PageSettingsState::zoomIn() { changeZoom(steppedZoom(ThemeProvider::shared().appZoomRatio(), +1)); }

void PageSettingsState::zoomReset() { changeZoom(1.0); }

QCoro::Task<> PageSettingsState::changeZoom(double ratio) {
  QPointer<PageSettingsState> self(this);
  co_await ThemeProvider::shared().changeAppZoomRatio(ratio, true);
  if (!self) co_return;
  // The note is spoken after the provider change has been awaited, so zoomText already gives the
  // new ratio, for example "App Zoom 1.2".
  m_zoomNote.say(QStringLiteral("App Zoom ") + zoomText());
}

QCoro::Task<> PageSettingsState::changeTabBarPosition(QString position, bool closeSheet) {
  QPointer<PageSettingsState> self(this);
  // Only "top" and "bottom" are accepted. Any other text changes nothing and leaves the sheet
  // open.
  if (position != QStringLiteral("top") && position != QStringLiteral("bottom")) co_return;
  co_await ThemeProvider::shared().changeTabBarPosition(position, true);
  // With closeSheet false (the sheet's arrow keys), the choice is stored without asking the sheet
  // to close.
  if (!self || !closeSheet) co_return;
  emit tabBarSheetCloseRequested();
}

// Only a sync's layer can be left: a site switch ends by going home.
void PageSettingsState::leaveLoadingLayer() {
  // busy stays true here, so loadingLayerShown turns false while the sync goes on.
  if (!m_syncing || m_layerLeft) return;
  m_layerLeft = true;
  emit changed();
}

QCoro::Task<> PageSettingsState::runSync() {
  QPointer<PageSettingsState> self(this);
  if (m_busy) {
    // The loading layer covers the page; a tap that still arrives starts nothing.
    toast(QStringLiteral("Syncing new contents"));
    co_return;
  }
  // busy alone drives the layer; syncing only decides whether Escape may leave it.
  m_busy = m_syncing = true;
  emit changed();
  co_await SiteOps::shared().syncLatestContents(true);
  if (!self) co_return;
  // All three flags reset together, so the next sync shows the layer again.
  m_busy = m_syncing = m_layerLeft = false;
  emit changed();
}

QCoro::Task<> PageSettingsState::askImageDownload() {
  QPointer<PageSettingsState> self(this);
  const bool online = co_await SiteOps::shared().hasInternet(true);
  // Offline, or with the page gone, no dialog is requested.
  if (!self || !online) co_return;
  emit imageDialogRequested();
}

void PageSettingsState::openThemePicker() { AppRouter::shared().pushNamed(QStringLiteral("/theme-picker")); }
void PageSettingsState::openFontPicker() { AppRouter::shared().pushNamed(QStringLiteral("/font-picker")); }
void PageSettingsState::openAdvanced() {
  // The advanced page is pushed by page name with no arguments; the pickers are pushed by route
  // path.
  AppRouter::shared().push(QString(), QStringLiteral("PageAdvanceSettings"), {});
}

// ---------------------------------------------------------------- image download dialog

namespace {
// One turn of the event loop: frames are drawn and taps handled before the
// walk goes on.
QCoro::Task<> yieldToEventLoop() {
  QTimer turn;
  turn.setSingleShot(true);
  // A zero-millisecond single shot fires on a later pass of the event loop, after the events
  // already queued.
  turn.start(0);
  co_await turn;
}
} // namespace

// Zero or fewer failures gives the success line, one gives the singular, and 4 gives "4 images
// could not be downloaded".
QString DownloadAllImagesModalState::finalHeading(int failed) {
  if (failed <= 0) return QStringLiteral("✅ All images are downloaded");
  if (failed == 1) return QStringLiteral("1 image could not be downloaded");
  return QString::number(failed) + QStringLiteral(" images could not be downloaded");
}

DownloadAllImagesModalState::DownloadAllImagesModalState(QObject *parent) : QObject(parent) {
  albumArtUrls = [] { return Methods::getAllMediaAlbumArtUrls(); };
  // A failed thumbnail query is logged, and the result's value is returned as it stands.
  thumbnailUrls = [](QString site) -> QCoro::Task<QStringList> {
    const DbResult<QStringList> urls = co_await Methods::getAllThumbnailUrls(site);
    if (urls.error) logsErr(QStringLiteral("getAllThumbnailUrls: ") + *urls.error);
    co_return urls.value;
  };
  activeSites = [] { return SettingsProvider::shared().activeSites(); };
  // The cache hooks wrap each string in a QUrl.
  isCached = [](const QString &url) { return NetworkImageCache::shared().isCached(QUrl(url)); };
  downloadToCache = [](QString url) { return NetworkImageCache::shared().download(QUrl(url)); };
}

bool DownloadAllImagesModalState::isFetchable(const QUrl &url) {
  return url.isValid() && !url.host().isEmpty() &&
         (url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https"));
}

void DownloadAllImagesModalState::setProgress(const QString &text) {
  m_progress = text;
  // Every line is also kept in m_history, including the empty line set at the end of a run.
  m_history.append(text);
}

void DownloadAllImagesModalState::speakProgress(bool newStep) {
  // A new step always speaks. A batch's progress is skipped while the last words are under
  // kSpeakProgressMs old: with 10000 ms, a batch ending 4 s later stays silent, and one ending 12
  // s later is spoken.
  if (!newStep && m_lastSpoken.isValid() && m_lastSpoken.elapsed() < kSpeakProgressMs) return;
  m_lastSpoken.start();
  // An empty progress line speaks the heading alone, as at the end of a run.
  m_note.say(m_progress.isEmpty() ? m_heading : m_heading + QStringLiteral(", ") + m_progress);
}

void DownloadAllImagesModalState::build() {
  // A second build, for example from a re-shown dialog, starts no second run.
  if (m_started) return;
  m_started = true;
  emit changed();
  _startDownload();
}

void DownloadAllImagesModalState::requestClose(int afterMs) {
  QPointer<DownloadAllImagesModalState> self(this);
  // The timer is owned by this object. The pointer check plus m_closed make closeRequested fire at
  // most once: a cancel asks for 5000 ms and the run, ending on that cancel, asks for 2000 ms, so
  // the earlier timer closes and the later finds m_closed.
  QTimer::singleShot(afterMs, this, [self] {
    if (!self || self->m_closed) return;
    self->m_closed = true;
    emit self->closeRequested();
  });
}

void DownloadAllImagesModalState::cancel() {
  // Once a run has ended with failures the button reads Close and closes at once, without the
  // cancel delay.
  if (holdsFailure()) {
    if (m_closed) return;
    m_closed = true;
    emit closeRequested();
    return;
  }
  // A second Cancel, or one after closing, does nothing.
  if (m_cancelling || m_closed) return;
  // The loops in _startDownload and _downloadImages read this flag and stop at their next check;
  // downloads already started are still awaited.
  m_cancelling = true;
  // The focused button's new name is not read out by itself.
  m_note.say(cancelText());
  emit changed();
  requestClose(kCloseAfterCancelMs);
}

QCoro::Task<> DownloadAllImagesModalState::_startDownload() {
  QPointer<DownloadAllImagesModalState> self(this);
  // The heading stays empty until the cover list arrives.
  const QStringList covers = co_await albumArtUrls();
  if (!self) co_return;
  m_heading = QStringLiteral("Downloading Media Album Arts");
  setProgress(QStringLiteral("Completed: 0/") + QString::number(covers.size()));
  speakProgress(true);
  emit changed();
  co_await _downloadImages(covers);
  if (!self) co_return;

  // The site list is read once, after the covers, so sites activated later in the run are not
  // walked.
  const QStringList sites = activeSites();
  logs(QStringLiteral("sites: ") + sites.join(QStringLiteral(", ")));
  for (const QString &site : sites) {
    // A cancel stops before the next site.
    if (m_cancelling) break;
    co_await _downloadImagesOfSite(site);
    if (!self) co_return;
  }
  if (!m_cancelling) {
    // A run with failures is no success: the count replaces the closing words.
    m_heading = finalHeading(m_failed);
    setProgress(QString());
    // m_finished with failures and no cancel makes holdsFailure true, which turns the button into
    // Close.
    m_finished = true;
    speakProgress(true);
    emit changed();
    // Failures are read, not flashed: the dialog stays until closed.
    if (m_failed > 0) co_return;
  }
  // A clean finish and a cancelled run both reach here. After a cancel, the close asked for by
  // cancel may already have fired.
  requestClose(kCloseAfterRunMs);
}

QCoro::Task<> DownloadAllImagesModalState::_downloadImagesOfSite(QString site) {
  QPointer<DownloadAllImagesModalState> self(this);
  const QStringList urls = co_await thumbnailUrls(site);
  if (!self) co_return;
  logs(QStringLiteral("site: ") + site + QStringLiteral(", urls: ") + QString::number(urls.size()));
  // A site with no title entry shows its own key.
  m_heading = QStringLiteral("Downloading images of ") + Const::SITES_TITLE().value(site, site);
  setProgress(QStringLiteral("Completed: 0/") + QString::number(urls.size()));
  // A site's step is said as the progress is: at most every kSpeakProgressMs
  // (one phrase a site made a dozen for a screen reader).
  speakProgress(false);
  emit changed();
  co_await _downloadImages(urls);
}

QCoro::Task<> DownloadAllImagesModalState::_downloadImages(QStringList urls) {
  QPointer<DownloadAllImagesModalState> self(this);
  std::vector<QCoro::Task<bool>> pending;
  // Awaits the pending tasks in the order they started, counting one failure for each false
  // result. It captures locals by reference, so it is only awaited inside this coroutine.
  auto awaitPending = [&]() -> QCoro::Task<> {
    // A batch that stands still says so instead of a frozen count.
    QTimer stall;
    stall.setSingleShot(true);
    connect(&stall, &QTimer::timeout, this, [this] {
      m_waiting = true;
      m_note.say(waitingText());
      emit changed();
    });
    // The stall timer starts only when something is pending and fires at most once per wait. With
    // stallAfterMs at 10000, a batch still unfinished after 10 s sets m_waiting and speaks
    // waitingText.
    if (!pending.empty()) stall.start(stallAfterMs);
    for (QCoro::Task<bool> &task : pending) {
      const bool ok = co_await task;
      // If destroyed during a wait, the run returns; stall is local and goes with the frame.
      if (!self) co_return;
      if (!ok) ++m_failed;
    }
    stall.stop();
    pending.clear();
    // changed is emitted here only if a stall was announced.
    if (std::exchange(m_waiting, false)) emit changed();
  };
  // Each cache check reads the disk on this thread: a long run of pictures
  // already stored is cut into slices so frames and Cancel are not held up.
  QElapsedTimer slice;
  slice.start();
  for (int i = 0; i < urls.size(); ++i) {
    if (m_cancelling) break;
    // With kSliceMs at 8, once 8 ms of walking have passed, one event loop turn is taken and the
    // clock restarts.
    if (slice.elapsed() >= kSliceMs) {
      co_await yieldToEventLoop();
      if (!self) co_return;
      if (m_cancelling) break;
      slice.restart();
    }
    // A full batch is awaited before the next URL is looked at. The count includes cached and
    // unfetchable URLs: with 10 URLs whose first 5 are cached, the batch fills at URLs 5 to 7, and
    // at i = 8 it shows "Completed: 8/10".
    if (int(pending.size()) == kBatchSize) {
      co_await awaitPending();
      if (!self) co_return;
      if (m_cancelling) break; // a cancel during the wait takes no further picture
      setProgress(QStringLiteral("Completed: ") + QString::number(i) + QLatin1Char('/') + QString::number(urls.size()));
      speakProgress(false);
      emit changed();
    }
    const QString &url = urls.at(i);
    // An unfetchable URL is counted as a failure and never requested.
    if (!isFetchable(QUrl(url))) {
      ++m_failed; // only http and https are fetched
      continue;
    }
    // Cached pictures are skipped without a progress update until the next batch ends.
    if (isCached(url)) continue;
    pending.push_back(downloadToCache(url));
  }
  // The last, partial batch is awaited even after a cancel; the progress line is not set to the
  // full count here.
  co_await awaitPending();
}
