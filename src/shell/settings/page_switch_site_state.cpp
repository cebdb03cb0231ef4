#include "shell/settings/page_switch_site_state.h"

#include "shell/app_router.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "shell/settings/download_runs.h"
#include "shell/settings/site_ops.h"
#include "store/constants/const.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"

#include <QPointer>

namespace {
const QString kMainSite = QStringLiteral("velisto");
const QString kMagazine = QStringLiteral("brenmoss");
} // namespace

PageSwitchSiteState::PageSwitchSiteState(QObject *parent) : QObject(parent) {
  // The page is created while its route is on top. The opener's callback
  // (the archive underneath) is what reloads after a sync here.
  if (const AppRouter::Route *route = AppRouter::shared().top()) {
    m_routeId = route->id;
    if (route->pageName == QStringLiteral("PageSwitchSite")) onSynced = route->onReadChanged;
  }
  connect(&ROUTE_OBSERVER, &RouteObserver::didPopNext, this, [this](const QString &) {
    if (AppRouter::shared().isTopRoute(m_routeId)) loadSites();
  });
  connect(&SettingsProvider::shared(), &SettingsProvider::changed, this, &PageSwitchSiteState::changed);
}

bool PageSwitchSiteState::isCurrent(const QString &site, const QString &currentSite, bool downloaded) {
  return site == currentSite && downloaded;
}

QString PageSwitchSiteState::statusOf(const QString &site, const QString &currentSite, bool downloaded) {
  if (isCurrent(site, currentSite, downloaded)) return QStringLiteral("Active");
  if (downloaded || site == kMainSite) return QStringLiteral("Downloaded");
  return QStringLiteral("Not Downloaded");
}

QString PageSwitchSiteState::trailingIconOf(const QString &site, const QString &currentSite, bool downloaded) {
  if (isCurrent(site, currentSite, downloaded)) return QStringLiteral("check");
  if (downloaded || site == kMainSite) return QString();
  return QStringLiteral("download");
}

PageSwitchSiteState::TapAction PageSwitchSiteState::tapActionOf(const QString &site, const QString &currentSite,
                                                                bool downloaded, bool magazineDownloaded) {
  if (site == kMagazine)
    return currentSite != kMagazine && magazineDownloaded ? TapAction::switchThenOpenYears : TapAction::openYears;
  if (isCurrent(site, currentSite, downloaded)) return TapAction::close;
  if (!downloaded && site != kMainSite) return TapAction::download;
  return TapAction::switchAndGoHome;
}

QList<SiteTile> PageSwitchSiteState::tiles() const {
  const QString current = SettingsProvider::shared().site();
  QList<SiteTile> out;
  for (const SiteData &data : m_sites) {
    SiteTile tile;
    tile.name = data.name;
    tile.title = data.title();
    tile.logoUrl = data.frontend.logoURL;
    tile.status = statusOf(data.name, current, data.downloaded);
    tile.trailingIcon = trailingIconOf(data.name, current, data.downloaded);
    tile.isCurrent = isCurrent(data.name, current, data.downloaded);
    out.append(tile);
  }
  return out;
}

int PageSwitchSiteState::indexOf(const QString &site) const {
  for (int i = 0; i < m_sites.size(); ++i)
    if (m_sites.at(i).name == site) return i;
  return -1;
}

void PageSwitchSiteState::build() {
  logs(QStringLiteral("PageSwitchSite()\nsites: ") + QString::number(m_sites.size()) +
       QStringLiteral("\nbusy: ") + (m_busy ? QStringLiteral("true") : QStringLiteral("false")));
  if (m_sites.isEmpty()) loadSites();
}

QCoro::Task<> PageSwitchSiteState::loadSites() {
  QPointer<PageSwitchSiteState> self(this);
  QList<SiteData> loaded;
  for (const QString &key : Const::SITES()) {
    std::optional<SiteData> data = co_await SiteOps::shared().loadSiteData(key);
    if (!self) co_return;
    if (!data) {
      logsErr(QStringLiteral("SiteData is null for ") + key);
      continue;
    }
    const bool present = co_await SiteOps::shared().hasSite(key);
    if (!self) co_return;
    data->downloaded = present;
    loaded.append(*data);
  }
  m_sites = loaded;
  emit changed();
}

QCoro::Task<> PageSwitchSiteState::switchTo(QString site, QString title) {
  if (SettingsProvider::shared().site() == site) co_return;
  logs(QStringLiteral("[PageSwitchSite] Switching to ") + site);
  const std::optional<QString> error = co_await SettingsProvider::shared().switchSite(site);
  if (error) {
    logsErr(QStringLiteral("switchSite: ") + *error);
    toast(*error);
    co_return;
  }
  co_await ThemeProvider::shared().switchSite();
  toast(QStringLiteral("Switched to ") + title);
}

QCoro::Task<> PageSwitchSiteState::tapSite(QString site) {
  QPointer<PageSwitchSiteState> self(this);
  const int index = indexOf(site);
  if (index < 0 || downloadDialogOpen() || m_busy) co_return;
  const SiteData data = m_sites.at(index);
  const int magazine = indexOf(kMagazine);
  const bool magazineDownloaded = magazine >= 0 && m_sites.at(magazine).downloaded;
  switch (tapActionOf(site, SettingsProvider::shared().site(), data.downloaded, magazineDownloaded)) {
  case TapAction::switchThenOpenYears:
    co_await switchTo(site, data.title());
    if (!self) co_return;
    [[fallthrough]];
  case TapAction::openYears:
    AppRouter::shared().push(QString(), QStringLiteral("PageBrenmossYears"),
                             {{QStringLiteral("sites"), QVariant::fromValue(m_sites)}});
    co_return;
  case TapAction::close:
    AppRouter::shared().pop();
    co_return;
  case TapAction::download:
    co_await downloadSite(data);
    co_return;
  case TapAction::switchAndGoHome:
    m_busy = true;
    emit changed();
    co_await switchTo(site, data.title());
    if (!self) co_return;
    m_busy = false;
    emit changed();
    while (AppRouter::shared().depth() > 1) AppRouter::shared().pop();
    co_return;
  }
}

QCoro::Task<> PageSwitchSiteState::downloadSite(SiteData data) {
  QPointer<PageSwitchSiteState> self(this);
  const bool online = co_await SiteOps::shared().hasInternet(true);
  if (!self) co_return;
  if (!online) {
    toast(QStringLiteral("No Internet"));
    co_return;
  }
  // Each run has its own serial: a cancelled run that wakes up later finds
  // another serial (or none) and leaves the dialog of the newer run alone.
  const int run = ++m_runSerial;
  m_currentRun = run;
  m_downloadStep.clear();
  m_downloading = data.name;
  m_downloadTitle = QStringLiteral("Downloading: ") + data.title();
  emit changed();
  auto current = [self, run] { return self && self->m_currentRun == run; };
  auto closeDialog = [this] {
    m_currentRun = 0;
    m_downloading.clear();
    m_downloadTitle.clear();
    m_downloadStep.clear();
    emit changed();
  };

  // An earlier, cancelled run of this site may still be unzipping: start
  // only when it has ended (it then stops before its merge).
  QCoro::Task<DownloadRuns::Hold> acquiring = DownloadRuns::acquire(runKey(data.name));
  const DownloadRuns::Hold hold = co_await std::move(acquiring);
  if (!current()) co_return;

  co_await SiteOps::shared().syncLatestContents(false);
  if (!current()) co_return; // cancelled: the dialog is already closed
  const QStringList noYears;
  // The dialog shows no steps; the page only needs to know when the merge
  // begins, from where a Cancel can no longer undo anything.
  auto onStep = [self, run](const QString &step) {
    if (self && self->m_currentRun == run) self->m_downloadStep = step;
  };
  const SiteOps::OnStep step = onStep;
  QCoro::Task<bool> downloading = SiteOps::shared().downloadDatabase(noYears, step, data.name);
  const bool merged = co_await std::move(downloading);
  if (!self) co_return;
  if (!current()) {
    // A merge that began before the cancel still ran whole: show the truth.
    const int at = indexOf(data.name);
    if (at >= 0) {
      const bool present = co_await SiteOps::shared().hasSite(data.name);
      if (!self) co_return;
      const int again = indexOf(data.name);
      if (again >= 0) m_sites[again].downloaded = present;
      emit changed();
    }
    co_return;
  }
  const int at = indexOf(data.name);
  if (at < 0) {
    closeDialog();
    toast(QStringLiteral("Something went wrong"));
    co_return;
  }
  const bool present = co_await SiteOps::shared().hasSite(data.name);
  if (!self) co_return;
  const int again = indexOf(data.name);
  if (again >= 0) m_sites[again].downloaded = present;
  if (!current()) {
    emit changed();
    co_return;
  }
  closeDialog();
  // The network client has already told the user why a download failed.
  if (!merged || !present) {
    logsErr(QStringLiteral("[PageSwitchSite] download of ") + data.name + QStringLiteral(" did not complete"));
    co_return;
  }
  SettingsProvider::shared().addActiveSite(data.name);
  toast(QStringLiteral("Downloaded"));
}

QString PageSwitchSiteState::runKey(const QString &site) { return site + QStringLiteral("|"); }

void PageSwitchSiteState::cancelDownload() {
  if (m_downloading.isEmpty()) return;
  // The merge is one local transaction that ends by itself: cancelled, it
  // would still join the site's posts while the page said it did not.
  if (m_downloadStep == QStringLiteral("Copying")) {
    toast(QStringLiteral("Please wait until download is finished"));
    return;
  }
  const QString site = m_downloading;
  m_downloadStep.clear();
  m_currentRun = 0;
  m_downloading.clear();
  m_downloadTitle.clear();
  emit changed();
  SiteOps::shared().cancelDownload(site, {});
  toast(QStringLiteral("Download cancelled"));
}

// Only a sync's layer can be left: a site switch ends by going home.
void PageSwitchSiteState::leaveLoadingLayer() {
  if (!m_syncing || m_layerLeft) return;
  m_layerLeft = true;
  emit changed();
}

QCoro::Task<> PageSwitchSiteState::runSync() {
  QPointer<PageSwitchSiteState> self(this);
  if (m_busy) {
    // The loading layer covers the page; a tap that still arrives starts nothing.
    toast(QStringLiteral("Syncing new contents"));
    co_return;
  }
  m_busy = m_syncing = true;
  emit changed();
  // The reload belongs to the sync: the page may be left (and gone) before
  // it ends, and the list underneath still needs the new contents.
  const std::function<void()> reload = onSynced;
  co_await SiteOps::shared().syncLatestContents(true);
  if (self) {
    m_busy = m_syncing = m_layerLeft = false;
    emit changed();
  }
  if (reload) reload();
  if (self) emit self->synced();
}
