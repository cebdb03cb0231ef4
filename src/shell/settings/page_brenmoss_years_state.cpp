/*
 * Runs the magazine years page. It loads the years from SiteOps, builds a YearTile with a status
 * for each, and pushes every change into YearTileModel, which updates rows in place while the same
 * years stay in order and resets otherwise. Downloads are coroutines keyed by year: m_downloads
 * holds the step shown on the row, and m_runs the serial of the one run allowed to change it. So
 * cancelYear only drops both entries, and a replaced run stops at its next await. Each run holds
 * the shared DownloadRuns key for the magazine and year, syncs, downloads and merges, reloads the
 * years and may switch sites; deletion goes through askDelete, confirmDelete, deleteConfirmed and
 * afterDeleteCheck.
 */
#include "shell/settings/page_brenmoss_years_state.h"

#include "shell/app_router.h"
#include "shell/provider/settings_provider.h"
#include "shell/settings/download_runs.h"
#include "shell/settings/page_switch_site_state.h"
#include "shell/settings/site_ops.h"
#include "store/constants/const.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"

#include <QPointer>

#include <algorithm>

namespace {
// The rebuild is a free coroutine, so it holds no pointer to the page and can run on after the
// page is gone.
QCoro::Task<> rebuildIndexAfterLeaving() {
  logs(QStringLiteral("[PageBrenmossYears] rebuilding the category search index"));
  co_await SiteOps::shared().rebuildCategoryIndex();
}
} // namespace

int YearTileModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_tiles.size()); }

QVariant YearTileModel::data(const QModelIndex &index, int role) const {
  // Only TileRole is answered; any other role, or a row past the list, gives an empty QVariant.
  if (!index.isValid() || index.row() >= m_tiles.size() || role != TileRole) return {};
  return QVariant::fromValue(m_tiles.at(index.row()));
}

QHash<int, QByteArray> YearTileModel::roleNames() const { return {{TileRole, "tile"}}; }

void YearTileModel::setTiles(QList<YearTile> tiles) {
  // Only the year numbers in order are compared here. When they match, the defaulted operator==
  // finds changed rows, so a step change in row 2 of 4 emits one dataChanged for row 2.
  const bool sameYears = tiles.size() == m_tiles.size() &&
                         std::equal(tiles.cbegin(), tiles.cend(), m_tiles.cbegin(),
                                    [](const YearTile &a, const YearTile &b) { return a.year == b.year; });
  if (!sameYears) {
    beginResetModel();
    m_tiles = std::move(tiles);
    endResetModel();
    return;
  }
  for (qsizetype i = 0; i < tiles.size(); ++i) {
    if (tiles.at(i) == m_tiles.at(i)) continue;
    m_tiles[i] = tiles.at(i);
    emit dataChanged(index(int(i)), index(int(i)), {TileRole});
  }
}

PageBrenmossYearsState::PageBrenmossYearsState(QObject *parent) : QObject(parent), m_tileModel(this) {
  if (const AppRouter::Route *route = AppRouter::shared().top())
    m_sites = route->arguments.value(QStringLiteral("sites")).value<QList<SiteData>>();
  // A settings change, such as a site switch, re-emits changed, so the tiles are rebuilt.
  connect(&SettingsProvider::shared(), &SettingsProvider::changed, this, &PageBrenmossYearsState::changed);
  // Every change of the state reaches the rows through the model.
  connect(this, &PageBrenmossYearsState::changed, this, [this] { m_tileModel.setTiles(tiles()); });
}

QString PageBrenmossYearsState::statusOf(const MagazineYear &year, const std::optional<QString> &downloadStep) {
  if (year.isActive) return QStringLiteral("active");
  // Active takes priority over a running step; a step such as "Downloading" is shown as
  // "downloading".
  if (downloadStep) return downloadStep->toLower();
  return QStringLiteral("not active");
}

std::optional<QString> PageBrenmossYearsState::siteAfterChange(const QList<MagazineYear> &years,
                                                               const QString &currentSite) {
  const bool any = std::any_of(years.cbegin(), years.cend(), [](const MagazineYear &y) { return y.isActive; });
  // Any active year while another site is current gives the magazine; no active year while the
  // magazine is current gives the main site; otherwise there is no switch.
  if (any && currentSite != kMagazine) return kMagazine;
  if (!any && currentSite == kMagazine) return kMainSite;
  return std::nullopt;
}

std::optional<SiteData> PageBrenmossYearsState::siteNamed(const QString &name) const {
  for (const SiteData &data : m_sites)
    if (data.name == name) return data;
  return std::nullopt;
}

QList<YearTile> PageBrenmossYearsState::tiles() const {
  QList<YearTile> out;
  for (const MagazineYear &year : m_years) {
    YearTile tile;
    tile.year = year.year;
    const auto step = m_downloads.constFind(year.year);
    // A year with a step shows as downloading and cannot be deleted.
    const std::optional<QString> stepText = step == m_downloads.cend() ? std::nullopt : std::optional(*step);
    tile.status = statusOf(year, stepText);
    tile.isActive = year.isActive;
    tile.isDownloading = stepText.has_value();
    tile.canDelete = year.isActive && !stepText;
    out.append(tile);
  }
  return out;
}

QString PageBrenmossYearsState::confirmText() const {
  // 0 means no delete is pending, so there is no text.
  if (m_confirmYear == 0) return QString();
  return QStringLiteral("This will delete ") + QString::number(m_confirmYear) + QStringLiteral(" from your device");
}

void PageBrenmossYearsState::build() {
  logs(QStringLiteral("PageBrenmossYears()\nstarted: ") + (m_started ? QStringLiteral("true") : QStringLiteral("false")) +
       QStringLiteral("\nloading: ") + (m_loading ? QStringLiteral("true") : QStringLiteral("false")) +
       QStringLiteral("\ndownloads: ") + QString::number(m_downloads.size()));
  // Only the first call loads; m_loading stays true until _load sets the years.
  if (m_started) return;
  m_started = true;
  _load();
}

QCoro::Task<> PageBrenmossYearsState::_load() {
  QPointer<PageBrenmossYearsState> self(this);
  QList<MagazineYear> years = co_await SiteOps::shared().magazineYears();
  if (!self) co_return;
  m_years = std::move(years);
  m_loading = false;
  emit changed();
}

QCoro::Task<> PageBrenmossYearsState::_switchTo(QString site) {
  const std::optional<SiteData> data = siteNamed(site);
  // A description that did not load still has its title in the constants.
  const QString title = data ? data->title() : Const::SITES_TITLE().value(site, site);
  co_await PageSwitchSiteState::switchTo(site, title);
}

void PageBrenmossYearsState::tapYear(int year) {
  for (const MagazineYear &y : m_years)
    if (y.year == year && !y.isActive) {
      _downloadYear(year);
      return;
    }
}

QString PageBrenmossYearsState::noPostsText(int year) {
  return QStringLiteral("The downloaded ") + QString::number(year) +
         QStringLiteral(" magazine holds no posts, so the year stays not active");
}

bool PageBrenmossYearsState::isActiveYear(int year) const {
  return std::any_of(m_years.cbegin(), m_years.cend(),
                     [year](const MagazineYear &y) { return y.year == year && y.isActive; });
}

QCoro::Task<> PageBrenmossYearsState::_downloadYear(int year) {
  QPointer<PageBrenmossYearsState> self(this);
  const auto found = std::find_if(m_years.cbegin(), m_years.cend(), [year](const MagazineYear &y) { return y.year == year; });
  // A year that is already active or already downloading returns silently; a sixth download is
  // refused with the toast.
  if ((found != m_years.cend() && found->isActive) || m_downloads.contains(year)) co_return;
  if (m_downloads.size() >= _MAX_CONCURRENT_DOWNLOADS) {
    toast(QStringLiteral("Max 5 downloads at a time"));
    co_return;
  }
  m_anyDownloadStarted = true;
  // A cancelled run may still be waiting somewhere; only the newest run of a
  // year may change its row.
  const int run = ++m_runSerial;
  m_runs.insert(year, run);
  m_downloads.insert(year, QStringLiteral("Downloading"));
  emit changed();
  const QStringList years{QString::number(year)};
  // current() turns false once the page is gone or the year's serial was removed by cancelYear or
  // replaced by a newer run.
  auto current = [self, year, run] { return self && self->m_runs.value(year) == run; };
  // A cancelled run of this year may still be unzipping: wait until it has
  // ended, so that the two never merge side by side.
  QCoro::Task<DownloadRuns::Hold> acquiring = DownloadRuns::acquire(kMagazine + QStringLiteral("|") + years.first());
  // The hold lives until this coroutine ends by any co_return, so a cancelled run keeps the key
  // until it stops, and the next run for that year waits here.
  const DownloadRuns::Hold hold = co_await std::move(acquiring);
  if (!current()) co_return;

  co_await SiteOps::shared().syncLatestContents(false);
  if (!current()) co_return;
  // Steps from a replaced run are ignored, so they never overwrite the new run's row.
  auto onStep = [self, year, run](const QString &step) {
    if (!self || self->m_runs.value(year) != run) return;
    self->m_downloads[year] = step;
    emit self->changed();
  };
  SiteOps::OnStep step = onStep;
  QCoro::Task<bool> downloading = SiteOps::shared().downloadDatabase(years, step, kMagazine);
  const bool merged = co_await std::move(downloading);
  if (!current()) co_return;
  QList<MagazineYear> fresh = co_await SiteOps::shared().magazineYears();
  if (!current()) co_return;
  m_years = std::move(fresh);
  if (const std::optional<QString> next = siteAfterChange(m_years, SettingsProvider::shared().site())) {
    co_await _switchTo(*next);
    if (!current()) co_return;
  }
  // The merge ran, yet the year has no posts: say so last rather than leave
  // the success toast standing over a row that stays not active.
  if (merged && !isActiveYear(year)) toast(noPostsText(year));
  // Removing the entry frees a download slot and, once none remain, lets the page be left; _load
  // then refreshes the years.
  m_runs.remove(year);
  m_downloads.remove(year);
  emit changed();
  _load();
}

void PageBrenmossYearsState::cancelYear(int year) {
  if (!m_downloads.contains(year)) return;
  // The merge is one local transaction that ends by itself; until then the
  // row keeps its step and the page stays.
  if (m_downloads.value(year) == QStringLiteral("Copying")) {
    toast(QStringLiteral("Please wait until download is finished"));
    return;
  }
  // Released at once: the transfer is aborted, and the run, whenever its
  // current wait ends, finds itself replaced and changes nothing.
  m_runs.remove(year);
  m_downloads.remove(year);
  emit changed();
  SiteOps::shared().cancelDownload(kMagazine, {QString::number(year)});
  _load();
}

void PageBrenmossYearsState::askDelete(int year) {
  for (const MagazineYear &y : m_years)
    if (y.year == year && y.isActive && !m_downloads.contains(year)) {
      m_confirmYear = year;
      emit changed();
      return;
    }
}

void PageBrenmossYearsState::cancelDelete() {
  m_confirmYear = 0;
  emit changed();
}

QCoro::Task<> PageBrenmossYearsState::deleteConfirmed() {
  QPointer<PageBrenmossYearsState> self(this);
  const int year = m_confirmYear;
  // m_deleting blocks a second confirm while one is running; year 0 means no delete was asked.
  if (year == 0 || m_deleting) co_return;
  m_deleting = true;
  co_await SiteOps::shared().deleteMagazineYear(year);
  if (!self) co_return;
  QList<MagazineYear> years = co_await SiteOps::shared().magazineYears();
  if (!self) co_return;
  m_years = std::move(years);
  m_deleting = false;
  m_confirmYear = 0;
  emit changed();
  // The check reloads the years and, when none stays active while the magazine is current,
  // switches to the main site.
  afterDeleteCheck();
}

QCoro::Task<> PageBrenmossYearsState::afterDeleteCheck() {
  QPointer<PageBrenmossYearsState> self(this);
  co_await _load();
  if (!self) co_return;
  const bool any = std::any_of(m_years.cbegin(), m_years.cend(), [](const MagazineYear &y) { return y.isActive; });
  if (any) co_return;
  if (SettingsProvider::shared().site() == kMagazine) co_await _switchTo(kMainSite);
}

void PageBrenmossYearsState::leaving() {
  // The rebuild runs only if a download started on this page, and it is not awaited.
  if (m_anyDownloadStarted) rebuildIndexAfterLeaving();
}
