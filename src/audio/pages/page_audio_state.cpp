/*
 * Backs the audio home page in QML: it gathers albums, custom albums, latest contents and player
 * state from the shared holders into grids, row models and a resume card. Each holder's change
 * signal calls rebuild, which replaces the grids and rows only when their album ids, segment or
 * latest list differ, then recomputes the resume card. Layout values come from the screen width,
 * and the rows are rebuilt when the column count changes. Actions such as resuming, opening latest
 * content and refreshing run as coroutines that stop after each await if the page object has been
 * destroyed.
 */
#include "audio/pages/page_audio_state.h"

#include "audio/download/media_download_provider.h"
#include "audio/provider/media_provider_audioplayers.h"
#include "shell/app_router.h"
#include "store/helper/extensions.h"
#include "store/helper/global.h"
#include "store/helper/methods_db_media.h"
#include "store/helper/user_pref.h"
#include "store/model/media/media_ids.h"
#include "store/model/media/media_settings.h"
#include "store/provider/generic_provider.h"

#include <QPointer>

#include <algorithm>

namespace {

// Gives the album ids in list order; rebuild compares these to its stored ids to tell whether a
// grid changed.
QList<qint64> idsOf(const QList<MediaAlbum> &albums) {
  QList<qint64> ids;
  ids.reserve(albums.size());
  for (const MediaAlbum &a : albums) ids << a.id;
  return ids;
}

QVariantList variantsOf(const QList<MediaAlbum> &albums) {
  QVariantList list;
  list.reserve(albums.size());
  for (const MediaAlbum &a : albums) list << QVariant::fromValue(a);
  return list;
}

} // namespace

// Album and player changes lead to a full rebuild, while download changes only raise the revision
// so QML can read the per-album download getters again.
PageAudioState::PageAudioState(QObject *parent) : QObject(parent), m_rows(new AudioHomeModel(this)) {
  auto rebuildAll = [this] { rebuild(); };
  connect(&GenericProvider::shared(), &GenericProvider::changed, this, rebuildAll);
  connect(&MediaProviderAudioplayers::shared(), &MediaProviderAudioplayers::changed, this, rebuildAll);
  connect(&MediaDownloadProvider::shared(), &MediaDownloadProvider::changed, this, [this] {
    ++m_downloadsRevision;
    emit downloadsChanged();
  });
}

void PageAudioState::componentComplete() {
  // Both act only on their first call in a run.
  GenericProvider::shared().onceLoadAlbumData();
  MediaProviderAudioplayers::shared().loadOnce();
  // Builds at once from whatever the holders already hold; later data arrives through the change
  // signals connected in the constructor.
  rebuild();
}

// For example, 360 gives 360 / 2 - 30 = 150, and 600 gives min(200, 270) = 200.
double PageAudioState::cardWidthFor(double screenWidth) { return std::min(200.0, screenWidth / 2 - 30); }

void PageAudioState::setScreenWidth(double width) {
  // One is added to both sides because qFuzzyCompare fails when a value is zero, as it is for
  // m_screenWidth at the start.
  if (qFuzzyCompare(width + 1, m_screenWidth + 1)) return;
  m_screenWidth = width;
  m_cardWidth = cardWidthFor(width);
  emit layoutChanged();
  // Rows depend on the column count, so they are rebuilt only when the count crosses the 800
  // boundary and rebuild has already recorded a segment.
  if (columns() != m_builtColumns && !m_builtSegment.isEmpty()) rebuildRows();
}

bool PageAudioState::loaded() const {
  return GenericProvider::shared().albumsLoaded() && MediaProviderAudioplayers::shared().loadedOnce();
}

QStringList PageAudioState::segments() const {
  return {QStringLiteral("all"), QStringLiteral("bn"), QStringLiteral("en"), QStringLiteral("latest")};
}

QStringList PageAudioState::segmentLabels() const {
  return {QStringLiteral("All"), QStringLiteral("Bangla"), QStringLiteral("English"), QStringLiteral("Latest")};
}

QString PageAudioState::selectedSegment() const { return MediaProviderAudioplayers::shared().mediaPageSelectedSegment(); }

// Gives the pinned grid or the unpinned grid, filtered by segment ("all" keeps every language).
// Only the unpinned grid gets the custom albums and the Quran entry, and only when at least one
// album passed. For example, with albums 1, 2 and 3 and pinned id 2, the pinned grid is [2] and
// the other grid is [1, 3, custom..., Quran].
QList<MediaAlbum> PageAudioState::listAlbums(const QList<MediaAlbum> &albums, const QList<MediaAlbum> &customAlbums,
                                             const QList<qint64> &pinnedIds, const QString &segment,
                                             bool pinnedGrid) {
  QList<MediaAlbum> out;
  for (const MediaAlbum &album : albums) {
    const bool pinned = pinnedIds.contains(album.id);
    if (pinned != pinnedGrid) continue;
    if (segment != u"all" && album.languageText() != segment) continue;
    out << album;
  }
  if (pinnedGrid || out.isEmpty()) return out;
  out << customAlbums;
  out << MediaAlbum::getQuranAlbum(segment);
  return out;
}

// All four maps must agree: progress is known, a download is running, and the downloaded flag is
// present and false. A missing entry in any of them hides the bar.
bool PageAudioState::showsAlbumProgress(const MediaDownloadProvider &downloads, qint64 albumId) {
  return downloads.albumProgress().contains(albumId) && downloads.albumDownloadingStatus().value(albumId, false) &&
         downloads.albumDownloaded().contains(albumId) && !downloads.albumDownloaded().value(albumId);
}

// A playing player shows its current item; otherwise the last played item is offered. With neither
// there is no card. A missing title falls back to "...", and a missing thumbnail falls back to the
// default album art.
std::optional<ResumeCard> PageAudioState::resumeCard(bool isPlaying, const std::optional<MediaContent> &current,
                                                     const std::optional<MediaContent> &lastPlayed) {
  auto thumbnailOf = [](const std::optional<MediaContent> &c) {
    return (c && !c->thumbnail.isEmpty()) ? c->thumbnail : MediaSettings::defaultAlbumArtUrl();
  };
  auto titleOf = [](const std::optional<MediaContent> &c) {
    return (c && !c->title.isEmpty()) ? c->title : QStringLiteral("...");
  };
  if (isPlaying) return ResumeCard{QStringLiteral("Currently Playing"), titleOf(current), thumbnailOf(current), true};
  // The player's record of the last played item is what the card offers;
  // it follows whatever played last, not only what was found at start.
  if (lastPlayed) return ResumeCard{QStringLiteral("Resume"), titleOf(lastPlayed), thumbnailOf(lastPlayed), false};
  return std::nullopt;
}

void PageAudioState::rebuild() {
  const GenericProvider &provider = GenericProvider::shared();
  const MediaProviderAudioplayers &player = MediaProviderAudioplayers::shared();
  const QString segment = selectedSegment();
  const QList<qint64> pinned = UserPref::shared().pinnedAlbumIds();

  const QList<MediaAlbum> pinnedAlbums = listAlbums(provider.albums(), {}, pinned, segment, true);
  const QList<MediaAlbum> grid = listAlbums(provider.albums(), provider.customAlbums(), pinned, segment, false);
  QList<qint64> latestIds;
  // Latest contents count only when there are some and features are unlocked; otherwise latestIds
  // stays empty.
  const bool showLatest = !provider.latestMediaContents().isEmpty() && UserPref::shared().isFeaturesUnlocked();
  if (showLatest)
    for (const MediaContent &c : provider.latestMediaContents()) latestIds << c.id;

  // The player notifies every second: the grids are replaced only when they differ.
  const bool albumsDiffer = idsOf(pinnedAlbums) != m_pinnedIds || idsOf(grid) != m_gridIds ||
                            latestIds != m_latestIds || showLatest != m_showLatest || segment != m_builtSegment;
  if (albumsDiffer) {
    m_pinnedIds = idsOf(pinnedAlbums);
    m_gridIds = idsOf(grid);
    m_latestIds = latestIds;
    m_builtSegment = segment;
    m_pinned = variantsOf(pinnedAlbums);
    m_grid = variantsOf(grid);
    m_noAlbums = grid.isEmpty();
    m_showLatest = showLatest;
    m_latest.clear();
    m_pinnedList = pinnedAlbums;
    m_gridList = grid;
    // The latest contents are kept only while they are shown, so the latest rows see an empty list
    // otherwise.
    m_latestList = showLatest ? provider.latestMediaContents() : QList<MediaContent>();
    for (const MediaContent &c : m_latestList) m_latest << QVariant::fromValue(c);
    rebuildRows();
    emit albumsChanged();
  }
  // The resume card and stateChanged are refreshed on every call, including the per-second player
  // notifications that leave the grids untouched.
  m_resume = resumeCard(player.isPlaying(), player.currentContent(), player.lastPlayedContent());
  emit stateChanged();
}

void PageAudioState::rebuildRows() {
  // Records the column count used, which setScreenWidth compares against.
  m_builtColumns = columns();
  // The "latest" segment shows latest-content rows instead of album rows.
  if (m_builtSegment == u"latest") m_rows->setRows(AudioHomeModel::latestRows(m_latestList, m_showLatest));
  else m_rows->setRows(AudioHomeModel::albumRows(m_pinnedList, m_gridList, m_pinnedIds, m_builtColumns));
}

bool PageAudioState::isPinned(qint64 albumId) const { return m_pinnedIds.contains(albumId); }

bool PageAudioState::albumProgressVisible(qint64 albumId) const {
  return showsAlbumProgress(MediaDownloadProvider::shared(), albumId);
}

int PageAudioState::albumPercent(qint64 albumId) const {
  // -1 when no progress is recorded for the album.
  return MediaDownloadProvider::shared().albumProgress().value(albumId, -1);
}

// Downloaded and total counts, for example "3/10"; an unknown album gives "0/0".
QString PageAudioState::albumCountText(qint64 albumId) const {
  const MediaDownloadProvider &d = MediaDownloadProvider::shared();
  return QString::number(d.albumDownloadedCount().value(albumId, 0)) + QLatin1Char('/') +
         QString::number(d.albumContentsCount().value(albumId, 0));
}

QString PageAudioState::timeAgo(const QVariant &content) const {
  const MediaContent c = content.value<MediaContent>();
  // Empty when the content has no creation time.
  return c.createdAt ? DateTimeExtension::getTimeAgo(*c.createdAt) : QString();
}

void PageAudioState::stackBefore(QQuickItem *item, QQuickItem *sibling) const {
  // Null items, an item paired with itself, and items with different parents are ignored, because
  // restacking applies only among siblings.
  if (item && sibling && item != sibling && item->parentItem() == sibling->parentItem()) item->stackBefore(sibling);
}

void PageAudioState::stackAfter(QQuickItem *item, QQuickItem *sibling) const {
  if (item && sibling && item != sibling && item->parentItem() == sibling->parentItem()) item->stackAfter(sibling);
}

void PageAudioState::selectSegment(const QString &segment) {
  // Unknown keys are ignored. Nothing is rebuilt here; the grids follow the new segment when
  // rebuild next runs.
  if (!segments().contains(segment)) return;
  MediaProviderAudioplayers::shared().setMediaPageSelectedSegment(segment);
}

void PageAudioState::openAlbum(const QVariant &album) {
  const MediaAlbum a = album.value<MediaAlbum>();
  // The Quran entry opens the reciter list instead of an album page.
  if (a.id == MediaIds::kQuranAlbumId) {
    AppRouter::pushQariList();
    return;
  }
  AppRouter::pushSingleAlbum(a);
}

void PageAudioState::openLatestContent(const QVariant &content) { openLatest(content.value<MediaContent>()); }

QCoro::Task<> PageAudioState::openLatest(MediaContent content) {
  // The page can be destroyed while the album lookup is pending, so the guard is checked before
  // pushing.
  QPointer<PageAudioState> self(this);
  const std::optional<MediaAlbum> album = co_await Methods::getMediaAlbum2(content.albumId, content.cpItemUuid);
  // If the album is not found, nothing opens.
  if (!self || !album) co_return;
  QVariantMap arguments{{QStringLiteral("album"), QVariant::fromValue(*album)},
                        {QStringLiteral("content"), QVariant::fromValue(content)}};
  AppRouter::shared().push(QString(), QStringLiteral("PageAlbumContents"), std::move(arguments));
}

void PageAudioState::resumeTapped() { resume(); }

QCoro::Task<> PageAudioState::resume() {
  QPointer<PageAudioState> self(this);
  MediaProviderAudioplayers &player = MediaProviderAudioplayers::shared();
  const std::optional<MediaContent> last = player.lastPlayedContent();
  // With nothing recorded, a playing player is still brought up; otherwise the user is told there
  // is no recent track.
  if (!last) {
    if (player.isPlaying()) MediaDownloadProvider::shared().showMediaPlayer();
    else toast(QStringLiteral("no recent track!"));
    co_return;
  }
  // The prerequisite check comes first, so a reported problem stops the resume even while
  // something is playing.
  const std::optional<QString> problem = co_await player.checkPreRequirements(*last);
  if (!self) co_return;
  if (problem) {
    toast(*problem, 3500);
    co_return;
  }
  if (player.isPlaying()) {
    MediaDownloadProvider::shared().showMediaPlayer();
    co_return;
  }
  const std::optional<MediaAlbum> album = co_await Methods::getMediaAlbum2(last->albumId, last->cpItemUuid);
  if (!self) co_return;
  if (!album) {
    toast(QStringLiteral("error getting the album"));
    co_return;
  }
  // The whole album's contents are fetched so playback continues through the list from the last
  // item.
  const QList<MediaContent> contents = co_await Methods::getContents(*album);
  if (!self) co_return;
  if (contents.isEmpty()) {
    toast(QStringLiteral("error getting the contents"));
    co_return;
  }
  const std::optional<QString> error = co_await player.playPauseResumeFromList(*last, contents);
  if (!self) co_return;
  if (error) toast(*error);
  else MediaDownloadProvider::shared().showMediaPlayer();
}

void PageAudioState::refresh() { runRefresh(); }

QCoro::Task<> PageAudioState::runRefresh() {
  // A refresh already running makes later calls return at once, so syncs never overlap.
  if (m_refreshing) co_return;
  QPointer<PageAudioState> self(this);
  m_refreshing = true;
  emit stateChanged();
  co_await GenericProvider::shared().syncLatestContents(true);
  // If the page is gone, the flag is left as it is and nothing is emitted.
  if (!self) co_return;
  m_refreshing = false;
  emit stateChanged();
}
