/*
 * Backs the QML album page: it takes an album from setAlbum or from the router's route arguments,
 * loads its tracks and listening activities once the component completes, and feeds the rows to
 * the AlbumTrackModel m_tracks. Download and playback state stay in the two service objects, which
 * are the shared ones unless useServices gives others, and any change either announces re-reads
 * every row and emits changed. Row actions, download-all and cancel, search, pinning, file and
 * playlist deletion and YouTube playlist refresh update those services and then emit changed.
 * Coroutines check a QPointer to the page after an await before touching its members. When a
 * content is given to highlight, a 200 ms single-shot poll repeats until the list is ready and
 * loaded, then asks the view to scroll to it.
 */
#include "audio/pages/page_album_contents_state.h"

#include "audio/download/media_download_provider.h"
#include "audio/provider/media_provider_audioplayers.h"
#include "shell/app_router.h"
#include "shell/helper/util.h"
#include "store/file_util/file_util.h"
#include "store/file_util/file_util_media.h"
#include "store/helper/extensions.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db_media.h"
#include "store/helper/net.h"
#include "store/helper/user_pref.h"
#include "store/provider/generic_provider.h"
#include "store/repo/repo.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QVariantMap>

namespace {

// Toasted by deleteLocalAlbumFiles when the album, or any one of its tracks, is still downloading.
const QString kDownloadingRefusal = QStringLiteral("You can not delete audio files while it's being downloaded");

// Builds the label/icon/value map that QML menus read; used for both the album menu and the
// per-track menus.
QVariantMap menuVariant(const QString &label, const QString &icon, const QString &value) {
  return {{QStringLiteral("label"), label}, {QStringLiteral("icon"), icon}, {QStringLiteral("value"), value}};
}

} // namespace

// Wires the track model to this page's activity map, sets up the scroll poll, and listens for this
// page's route being shown again so that a close deferred by closeOwnPage can run.
PageAlbumContentsState::PageAlbumContentsState(QObject *parent) : QObject(parent) {
  // The model gets the address of m_activities, the map that initialLoad and toggleListened
  // update.
  m_tracks.setActivities(&m_activities);
  m_scrollPoll.setSingleShot(true);
  // Each poll waits 200 ms; doInitialScroll restarts the timer until the list can be scrolled.
  m_scrollPoll.setInterval(200);
  connect(&m_scrollPoll, &QTimer::timeout, this, &PageAlbumContentsState::doInitialScroll);
  connect(&AppRouter::shared(), &AppRouter::routeShownAgain, this, [this](int routeId, const QString &) {
    // Ignores other routes, and does nothing when no close is pending.
    if (!m_closeWhenShown || routeId != m_routeId) return;
    // After the pop that showed it has ended.
    QTimer::singleShot(0, this, [this] {
      // Both conditions are checked again, because during the deferral the flag may have been
      // cleared or another page pushed.
      if (m_closeWhenShown && AppRouter::shared().isTopRoute(m_routeId)) {
        m_closeWhenShown = false;
        AppRouter::shared().pop();
      }
    });
  });
}

// Cuts every connection from the previous services to this page before switching, so a second call
// does not double the refreshes. Readers such as downloadAllText dereference both pointers without
// a check, so both must be real objects.
void PageAlbumContentsState::useServices(MediaDownloadProvider *downloads, MediaProviderAudioplayers *player) {
  if (m_downloads) disconnect(m_downloads, nullptr, this, nullptr);
  if (m_player) disconnect(m_player, nullptr, this, nullptr);
  m_downloads = downloads;
  m_player = player;
  m_tracks.useServices(downloads, player);
  // Any change in either service re-derives all rows and makes QML re-read the properties bound to
  // changed.
  auto follow = [this] {
    m_tracks.refreshAll();
    emit changed();
  };
  connect(m_downloads, &MediaDownloadProvider::changed, this, follow);
  connect(m_player, &MediaProviderAudioplayers::changed, this, follow);
}

// Binds the shared services when useServices was never called; only m_downloads is checked.
void PageAlbumContentsState::ensureServices() {
  if (!m_downloads) useServices(&MediaDownloadProvider::shared(), &MediaProviderAudioplayers::shared());
}

// Called by the QML engine once properties are set. It loads only once, and only when an album is
// already known. A later setAlbum does not start a load by itself; refreshYtPlaylist calls
// initialLoad directly.
void PageAlbumContentsState::componentComplete() {
  ensureServices();
  if (!m_hasAlbum) return;
  if (m_contents.isEmpty() && !m_isLoadStarted) {
    m_isLoadStarted = true;
    initialLoad();
  }
}

// Replaces the album and the optional content to highlight. The highlight uses the current
// m_isScrolled, and the scroll poll starts only when a content is given. Neither m_isScrolled nor
// the track list is reset here.
void PageAlbumContentsState::setAlbum(MediaAlbum album, std::optional<MediaContent> content) {
  ensureServices();
  m_album = std::move(album);
  m_content = std::move(content);
  m_hasAlbum = true;
  m_tracks.setHighlight(m_content, m_isScrolled);
  if (m_content) m_scrollPoll.start();
  emit albumChanged();
  emit changed();
}

// Reads the album and optional content from the router's route at this index. It returns with the
// album unset when the route is missing or its album argument is not a MediaAlbum; in the second
// case m_routeId is already recorded.
void PageAlbumContentsState::setRouteIndex(int index) {
  if (index == m_routeIndex) return;
  m_routeIndex = index;
  const AppRouter::Route *route = AppRouter::shared().routeAt(index);
  if (!route) return;
  m_routeId = route->id;
  const QVariant album = route->arguments.value(QStringLiteral("album"));
  if (!album.canConvert<MediaAlbum>()) return;
  const QVariant content = route->arguments.value(QStringLiteral("content"));
  std::optional<MediaContent> given;
  // A route without a content argument gives an invalid QVariant, so the page opens with no
  // highlight.
  if (content.isValid() && content.canConvert<MediaContent>()) given = content.value<MediaContent>();
  setAlbum(album.value<MediaAlbum>(), given);
}

// --- rules -----------------------------------------------------------------

QStringList PageAlbumContentsState::headerLinesFor(const MediaAlbum &album, const QList<MediaContent> &contents,
                                                   const QMap<QString, MediaActivity> &activities) {
  // Only type 1 albums get a header; every other type gives an empty list.
  if (album.type != 1) return {};
  int listened = 0;
  // Counts every completed activity in the map, not only those that match a listed track. Example:
  // 10 tracks and 4 completed activities give "Tracks: 10" and "Listened Tracks: 4 / 10".
  for (const MediaActivity &a : activities)
    if (a.isCompleted) ++listened;
  qint64 seconds = 0;
  for (const MediaContent &c : contents) seconds += c.durationSeconds();
  QStringList lines{QStringLiteral("Tracks: ") + QString::number(contents.size()),
                    QStringLiteral("Listened Tracks: ") + QString::number(listened) + QStringLiteral(" / ") +
                        QString::number(contents.size())};
  // The Duration line is left out when the summed length is zero.
  if (seconds > 0)
    lines << QStringLiteral("Duration: ") + DurationExtension::toHumanTime(std::chrono::seconds(seconds));
  return lines;
}

// Case-insensitive substring match on titles, and an empty text returns the input unchanged.
// Example: "ALPHA" matches the title "Part alpha two".
QList<MediaContent> PageAlbumContentsState::filterContents(const QList<MediaContent> &contents, const QString &text) {
  if (text.isEmpty()) return contents;
  const QString needle = text.toLower();
  QList<MediaContent> out;
  for (const MediaContent &c : contents)
    if (c.title.toLower().contains(needle)) out << c;
  return out;
}

// Three entries for every album; a custom playlist with a non-empty uuid adds delete and copy-URL.
// The value strings are what albumMenuSelected dispatches on.
QList<PageAlbumContentsState::AlbumMenuItem> PageAlbumContentsState::albumMenu(const MediaAlbum &album) {
  QList<AlbumMenuItem> items{
      {QStringLiteral("Open Local Directory"), QStringLiteral("folder_open"), QStringLiteral("open_local_directory")},
      {QStringLiteral("Resume Playlist"), QStringLiteral("play_arrow"), QStringLiteral("resume_playlist")},
      {QStringLiteral("Delete Local Album Files"), QStringLiteral("delete"), QStringLiteral("delete_local_album_files")},
  };
  if (album.isCustom && album.customPlaylistUuid && !album.customPlaylistUuid->isEmpty()) {
    items << AlbumMenuItem{QStringLiteral("Delete Playlist"), QStringLiteral("delete"), QStringLiteral("delete_playlist")};
    items << AlbumMenuItem{QStringLiteral("Copy Playlist URL"), QStringLiteral("content_copy"),
                           QStringLiteral("copy_playlist_url")};
  }
  return items;
}

QVariantList PageAlbumContentsState::albumMenuItems() const {
  QVariantList list;
  for (const AlbumMenuItem &item : albumMenu(m_album)) list << menuVariant(item.label, item.icon, item.value);
  return list;
}

bool PageAlbumContentsState::isPinned() const { return UserPref::shared().pinnedAlbumIds().contains(m_album.id); }

// Shown when no player is bound or the player is not streaming.
bool PageAlbumContentsState::showDownloadAll() const { return !m_player || !m_player->isStreamMode(); }

// Downloaded wins over downloading; an album absent from both maps counts as neither.
QString PageAlbumContentsState::downloadAllText() const {
  const MediaDownloadProvider &d = *m_downloads;
  if (d.albumDownloaded().value(m_album.id, false)) return QStringLiteral("All audio downloaded");
  if (d.albumDownloadingStatus().value(m_album.id, false)) return QStringLiteral("Downloading all audio");
  return QStringLiteral("Download all audio");
}

bool PageAlbumContentsState::downloadAllIsLink() const {
  const MediaDownloadProvider &d = *m_downloads;
  return !d.albumDownloaded().value(m_album.id, false) && !d.albumDownloadingStatus().value(m_album.id, false);
}

// Cancel shows only while the album downloads and the downloaded map holds an explicit false for
// it; an album missing from that map shows no cancel.
bool PageAlbumContentsState::showCancel() const {
  const MediaDownloadProvider &d = *m_downloads;
  return d.albumDownloadingStatus().value(m_album.id, false) && d.albumDownloaded().contains(m_album.id) &&
         !d.albumDownloaded().value(m_album.id);
}

// True only when the player has a warning, is playing, and its current track belongs to this
// album.
bool PageAlbumContentsState::showNotificationNotice() const {
  const MediaProviderAudioplayers &p = *m_player;
  const std::optional<MediaContent> current = p.currentContent();
  return p.showWarning() && p.isPlaying() && current && current->albumId == m_album.id;
}

// Set from QML; doInitialScroll waits for this to be true before it scrolls.
void PageAlbumContentsState::setListReady(bool ready) {
  if (m_listReady == ready) return;
  m_listReady = ready;
  // Its own notice: the list comes and goes with the loader, which follows isLoading.
  emit listReadyChanged();
}

// --- first load and scroll ------------------------------------------------

QCoro::Task<> PageAlbumContentsState::initialLoad() {
  // A second call while one runs returns at once. m_isLoadStarted is a separate flag, set only by
  // componentComplete.
  if (m_isLoading) co_return;
  QPointer<PageAlbumContentsState> self(this);
  m_isLoading = true;
  emit changed();

  // The page may be destroyed during the await; self then turns null and the coroutine stops.
  const QList<MediaContent> contents = co_await Methods::getContents(m_album);
  if (!self) co_return;
  QStringList itemIds;
  // Only custom playlists pass item uuids, and missing or empty ones are skipped.
  if (m_album.isCustom)
    for (const MediaContent &c : contents)
      if (c.cpItemUuid && !c.cpItemUuid->isEmpty()) itemIds << *c.cpItemUuid;
  const QMap<QString, MediaActivity> activities = co_await Methods::getMediaActivities(m_album.id, itemIds);
  if (!self) co_return;

  const QString root = FileUtilMedia::shared().rootMediaDirPath();
  QMap<QString, bool> present;
  bool allExist = true;
  // Records each track's presence under its key and whether all exist; an album with no tracks
  // leaves allExist true.
  for (const MediaContent &c : contents) {
    const bool exists = c.isDownloaded(root);
    present.insert(c.toKey(), exists);
    allExist = allExist && exists;
  }
  MediaDownloadProvider &downloads = *m_downloads;
  // One notice for the whole album: listeners redraw once, not once per track.
  downloads.setAlbumFiles(m_album.id, present);

  // Rows show every track when no search is active, otherwise the list filtered by the kept search
  // text.
  m_isLoading = false;
  m_contents = contents;
  m_activities = activities;
  m_filteredContents = filterContents(m_contents, m_searchText);
  m_tracks.setRows(m_searchText.isEmpty() ? m_contents : m_filteredContents, m_searchText);
  emit changed();

  // With allExist still true for an empty album, an album with no tracks is marked downloaded.
  downloads.setAlbumDownloadStatus(m_album.id, allExist);
  downloads.setAlbumContentsCount(m_album.id, int(contents.size()));

  MediaProviderAudioplayers &player = *m_player;
  // Ordinary albums take the stored stream-mode preference, while custom ones are forced out of
  // streaming; the player is changed only when its value differs.
  if (!m_album.isCustom) {
    const bool stored = UserPref::shared().isStreamMode();
    if (stored != player.isStreamMode()) player.setStreamMode(stored);
  } else if (player.isStreamMode()) {
    // Video items never stream.
    player.setStreamMode(false);
  }
}

// Runs on each poll tick, and stops for good once scrolled or when there is nothing to highlight.
void PageAlbumContentsState::doInitialScroll() {
  if (m_isScrolled || !m_content) return;
  // Polls again in 200 ms while the list is not ready, the load runs, or no tracks exist yet.
  if (!m_listReady || m_isLoading || m_contents.isEmpty()) {
    // An album without tracks ends its load with nothing to find.
    if (m_listReady && !m_isLoading && m_isLoadStarted && m_contents.isEmpty()) return;
    m_scrollPoll.start();
    return;
  }
  // Finds the first track whose id equals the highlighted content's id. A content not in the album
  // stops polling with no scroll.
  qsizetype index = -1;
  for (qsizetype i = 0; i < m_contents.size(); ++i)
    if (m_contents.at(i).id == m_content->id) {
      index = i;
      break;
    }
  if (index < 0) return;
  m_isScrolled = true;
  // The argument is the row index, not a pixel offset: a match at row 7 emits 7.0.
  emit scrollRequested(double(index));
}

void PageAlbumContentsState::scrollFinished() {
  // Waits one second after the view's scroll ends, then marks the highlight as scrolled and
  // re-reads the rows.
  QTimer::singleShot(1000, this, [this] {
    m_tracks.setHighlight(m_content, true);
    emit changed();
  });
}

// --- rows ------------------------------------------------------------------

std::optional<MediaContent> PageAlbumContentsState::rowAt(int row) const {
  // These are the model's current rows, which are the filtered list during a search, so row
  // numbers match what is shown.
  const QList<MediaContent> &rows = m_tracks.rows();
  if (row < 0 || row >= rows.size()) return std::nullopt;
  return rows.at(row);
}

// An out-of-range row does nothing.
void PageAlbumContentsState::tapRow(int row) {
  if (const auto track = rowAt(row)) onTap(*track);
}

// Three cases by track key. An active download is stopped, and the album's download-all flag is
// cleared. A downloaded track, or any track in stream mode, plays or pauses. A track whose status
// is an explicit false starts downloading, and a track absent from the status map does nothing.
QCoro::Task<> PageAlbumContentsState::onTap(MediaContent track) {
  MediaDownloadProvider &d = *m_downloads;
  MediaProviderAudioplayers &player = *m_player;
  const QString key = track.toKey();
  if (d.activeDownloads().contains(key)) {
    if (d.albumDownloadingStatus().value(m_album.id, false)) d.setAlbumDownloadingStatus(m_album.id, false);
    d.stopDownload(track);
    co_return;
  }
  if (d.contentDownloaded().value(key, false) || player.isStreamMode()) {
    co_await d.playOrPause(track, &player);
    co_return;
  }
  if (d.contentDownloaded().contains(key)) co_await d.downloadContent(track, false, &player);
}

void PageAlbumContentsState::playRow(int row) {
  // Plays or pauses whatever the download state, without the checks in onTap.
  if (const auto track = rowAt(row))
    m_downloads->playOrPause(*track, m_player);
}

void PageAlbumContentsState::downloadRow(int row) {
  if (const auto track = rowAt(row))
    m_downloads->downloadContent(*track, false, m_player);
}

// Builds the per-track menu from the model's menu input for this track; an out-of-range row gives
// an empty list.
QVariantList PageAlbumContentsState::menuItemsFor(int row) const {
  QVariantList list;
  const auto track = rowAt(row);
  if (!track) return list;
  for (const TrackMenuItem &item : AlbumTrackModel::trackMenu(m_tracks.menuInput(*track)))
    list << menuVariant(item.label, item.icon, item.value);
  return list;
}

void PageAlbumContentsState::menuSelected(int row, const QString &value) {
  if (const auto track = rowAt(row)) onMenuSelected(*track, value);
}

// Dispatches on the value strings from AlbumTrackModel::trackMenu; an unknown value does nothing.
QCoro::Task<> PageAlbumContentsState::onMenuSelected(MediaContent track, QString value) {
  QPointer<PageAlbumContentsState> self(this);
  MediaDownloadProvider &d = *m_downloads;
  MediaProviderAudioplayers &player = *m_player;
  if (value == u"play") {
    co_await d.playOrPause(track, &player);
  } else if (value == u"download") {
    co_await d.downloadContent(track, false, &player);
  } else if (value == u"share") {
    co_await FileUtilMedia::shared().shareContent(track);
  } else if (value == u"listened") {
    co_await toggleListened(track);
  } else if (value == u"view-article") {
    // An empty callback, so coming back from the article does not reload this page.
    ReadChangedCallback noReload = [] {};
    auto opening = AppRouter::pushSingleFromMediaContent(track, std::move(noReload));
    co_await std::move(opening);
  } else if (value == u"delete") {
    const std::optional<QString> error = co_await FileUtilMedia::shared().deleteLocalFile(track);
    if (!self) co_return;
    if (error) {
      // The file is still there: the track stays downloaded.
      logsErr(QStringLiteral("deleteLocalFile: ") + *error);
      toast(*error);
      co_return;
    }
    // Only after a successful delete: the track leaves the player, and both the track and its
    // album are marked not downloaded.
    player.removeContent(track.toKey());
    d.setContentDownloadStatus(track.toKey(), false);
    d.setAlbumDownloadStatus(m_album.id, false);
  } else if (value == u"copy") {
    // The URL comes from the track and the repository's quranData; a missing or empty URL only
    // toasts.
    const std::optional<QUrl> uri = co_await track.getDownloadUri(Repo::shared().quranData);
    if (!self) co_return;
    if (!uri || uri->isEmpty()) {
      toast(QStringLiteral("No download link found!"));
      co_return;
    }
    Util::copyToCB(uri->toString(), std::nullopt, QStringLiteral("Link Copied"));
  }
}

// Flips the stored completed flag and writes it back, keeping the local map in step for the header
// count.
QCoro::Task<> PageAlbumContentsState::toggleListened(MediaContent track) {
  QPointer<PageAlbumContentsState> self(this);
  MediaActivity activity = co_await Methods::getOrCreateMediaActivity(track);
  if (!self) co_return;
  activity.isCompleted = !activity.isCompleted;
  // The local copy changes before the write is awaited; rows and header are refreshed only after
  // the write.
  m_activities.insert(track.toKey(), activity);
  co_await Methods::updateMediaActivityIsCompleted(track.albumId, track.id, activity.isCompleted);
  if (!self) co_return;
  m_tracks.refreshAll();
  emit changed();
}

// --- download all ----------------------------------------------------------

void PageAlbumContentsState::downloadAll() {
  // Starts at most one track here, the first whose known status is false. The true argument to
  // downloadContent is passed only on this album-wide path; row downloads pass false.
  MediaDownloadProvider &d = *m_downloads;
  const qint64 id = m_album.id;
  // Does nothing when the album is already downloading, not cancelled, and marked downloaded.
  if (d.albumDownloadingStatus().value(id, false) && d.albumCancelled().contains(id) &&
      !d.albumCancelled().value(id) && d.albumDownloaded().value(id, false))
    return;
  // Refused during a playlist refresh, which may replace the track list.
  if (m_isRefreshing) {
    toast(QStringLiteral("Wait for playlist to refresh"));
    return;
  }
  // Files may have gone since the page loaded: the chain and the progress
  // bars start from the files that exist.
  const QString root = FileUtilMedia::shared().rootMediaDirPath();
  QMap<QString, bool> present;
  for (const MediaContent &c : std::as_const(m_contents)) {
    const QString key = c.toKey();
    // A running one is not there yet; its end sets it.
    present.insert(key, d.activeDownloads().contains(key) ? d.contentDownloaded().value(key, false)
                                                          : c.isDownloaded(root));
  }
  // An album with no tracks sets no file map.
  if (!present.isEmpty()) d.setAlbumFiles(id, present);
  // Marks the album downloading and clears its cancel flag before a track is chosen.
  d.setAlbumDownloadingStatus(id, true);
  d.setAlbumDownloadCancellationStatus(id, false);
  for (const MediaContent &c : std::as_const(m_contents)) {
    const QString key = c.toKey();
    // Skips tracks absent from the status map or already downloaded.
    if (!d.contentDownloaded().contains(key) || d.contentDownloaded().value(key)) continue;
    // The first pending track starts only when the cancel flag holds an explicit false. Either way
    // the loop ends at that track.
    if (d.albumCancelled().contains(id) && !d.albumCancelled().value(id))
      d.downloadContent(c, true, m_player);
    return;
  }
  // Nothing to download: the flag says so unless a track of it still runs.
  for (const MediaContent &c : std::as_const(m_contents))
    if (d.activeDownloads().contains(c.toKey())) return;
  d.setAlbumDownloadingStatus(id, false);
}

// Returns when the album is explicitly not downloading; an album missing from that map still goes
// through the cancel.
void PageAlbumContentsState::cancelAll() {
  MediaDownloadProvider &d = *m_downloads;
  const qint64 id = m_album.id;
  if (d.albumDownloadingStatus().contains(id) && !d.albumDownloadingStatus().value(id)) return;
  if (m_isRefreshing) {
    toast(QStringLiteral("Wait for playlist to refresh"));
    return;
  }
  // Clears the album's flags and sets it cancelled, then calls stopDownloads, clearActiveDownloads
  // and clearAlbumProgress, none of which takes an album id.
  d.setAlbumDownloadStatus(id, false);
  d.setAlbumDownloadingStatus(id, false);
  d.setAlbumDownloadCancellationStatus(id, true);
  d.stopDownloads();
  d.clearActiveDownloads();
  d.clearAlbumProgress();
  toast(QStringLiteral("All downloads have been cancelled"));
}

// --- search ----------------------------------------------------------------

void PageAlbumContentsState::search(const QString &text) {
  // The text is kept so that initialLoad applies it again, and showNoContent reads it.
  m_searchText = text;
  m_filteredContents = filterContents(m_contents, text);
  m_tracks.setRows(text.isEmpty() ? m_contents : m_filteredContents, text);
  emit changed();
}

void PageAlbumContentsState::clearSearch() { search(QString()); }

// --- album actions ---------------------------------------------------------

void PageAlbumContentsState::togglePin() { pin(); }

// Removes or adds the pin by current state, then reloads album data without awaiting it.
QCoro::Task<> PageAlbumContentsState::pin() {
  QPointer<PageAlbumContentsState> self(this);
  if (isPinned()) {
    co_await UserPref::shared().removePinnedAlbum(m_album.id);
    toast(QStringLiteral("Album Unpinned"));
  } else {
    co_await UserPref::shared().addPinnedAlbum(m_album.id);
    toast(QStringLiteral("Album Pinned"));
  }
  GenericProvider::shared().loadAlbumData(true);
  if (self) emit changed();
}

// Dispatches on the values from albumMenu; an unknown value does nothing.
void PageAlbumContentsState::albumMenuSelected(const QString &value) {
  if (value == u"open_local_directory") {
    QString error;
    const QString dir = FileUtilMedia::albumDirectory(m_album, int(m_contents.size()),
                                                      FileUtilMedia::shared().rootMediaDirPath(), &error);
    MediaItemFile file;
    file.localAlbumPath = dir;
    FileUtilMedia::shared().openInFileExplorer(file);
  } else if (value == u"resume_playlist") {
    resumePlaylist();
  } else if (value == u"delete_local_album_files") {
    deleteLocalAlbumFiles();
  } else if (value == u"delete_playlist") {
    // Only asks QML to confirm; confirmDeletePlaylist does the deletion.
    emit confirmDeleteRequested(QStringLiteral("This will delete ") + m_album.mainTitle() +
                                QStringLiteral(" from your device"));
  } else if (value == u"copy_playlist_url") {
    // Gives an empty string when the album has no playlist or its playlist has no URL.
    const QString url = m_album.customPlaylist ? m_album.customPlaylist->url.value_or(QString()) : QString();
    Util::copyToCB(url, std::nullopt, QStringLiteral("URL Copied"));
  }
}

// Fetches the album's last played content and plays or pauses it; when none is found it only
// toasts.
QCoro::Task<> PageAlbumContentsState::resumePlaylist() {
  QPointer<PageAlbumContentsState> self(this);
  const std::optional<MediaContent> last = co_await Methods::getLastPlayedContentOfAlbum(m_album.id);
  if (!self) co_return;
  if (!last) {
    toast(QStringLiteral("Failed to get the last played content of this album"));
    co_return;
  }
  co_await m_downloads->playOrPause(*last, m_player);
}

// Example: removed {a, b}, queue [a, c, b], a playing: the player stops and the queue becomes [c].
// The queue is synced only when something was dropped.
void PageAlbumContentsState::releasePlayerFrom(const QSet<QString> &removed) {
  if (removed.isEmpty()) return;
  MediaProviderAudioplayers &player = *m_player;
  const std::optional<MediaContent> current = player.currentContent();
  if (current && removed.contains(current->toKey())) player.stop();
  QList<MediaContent> keep;
  bool touched = false;
  for (const MediaContent &c : player.currentContents()) {
    if (removed.contains(c.toKey())) touched = true;
    else keep << c;
  }
  if (touched) player.syncCurrentContents(keep);
}

// Refuses while the album downloads, then re-reads the tracks and removes each track's file only
// when the file sits directly in the album's folder.
QCoro::Task<> PageAlbumContentsState::deleteLocalAlbumFiles() {
  QPointer<PageAlbumContentsState> self(this);
  MediaDownloadProvider &d = *m_downloads;
  if (d.albumDownloadingStatus().value(m_album.id, false)) {
    toast(kDownloadingRefusal);
    co_return;
  }
  const QList<MediaContent> tracks = co_await Methods::getContents(m_album);
  if (!self) co_return;
  const QString root = FileUtilMedia::shared().rootMediaDirPath();
  QString refusal;
  // Only files inside the album's own folder go, and only when that folder
  // is a safe one below the media root.
  const QString albumDir = FileUtilMedia::albumDirectory(m_album, int(tracks.size()), root, &refusal);
  // An empty path means refusal holds the reason.
  if (albumDir.isEmpty()) {
    toast(refusal);
    co_return;
  }
  bool anyFile = false;
  bool anyGone = false; // a track without its file after this
  // The player lets go of a track only once its file is really gone: a file
  // that could not be removed keeps playing.
  QSet<QString> removed;
  for (const MediaContent &track : tracks) {
    const QString key = track.toKey();
    // A track that is still downloading ends the whole pass. Files already removed are released
    // from the player first, and later tracks are left untouched.
    if (d.activeDownloads().contains(key)) {
      releasePlayerFrom(removed);
      toast(kDownloadingRefusal);
      co_return;
    }
    const QString path = track.getLocalContentPath(root);
    // The file's parent folder must equal the album folder; a file elsewhere counts as absent.
    const bool exists = !path.isEmpty() && QFileInfo(path).isFile() &&
                        QFileInfo(path).absolutePath() == QFileInfo(albumDir).absoluteFilePath();
    if (!exists) {
      anyGone = true;
      // Written for each missing track, and overwritten by the final status below.
      d.setAlbumDownloadStatus(m_album.id, false);
      logs(QStringLiteral("is Downloaded: false"));
      continue;
    }
    anyFile = true;
    QFile file(path);
    if (!file.remove()) {
      // Still on disk: still downloaded.
      const QString error = QStringLiteral("error: ") + file.errorString();
      logsErr(QStringLiteral("delete_local_album_files: ") + path + QStringLiteral(": ") + error);
      toast(error);
      continue;
    }
    anyGone = true;
    removed.insert(key);
    // One toast for each removed file.
    toast(QStringLiteral("Local album files removed from device"));
    d.setContentDownloadStatus(key, false);
  }
  releasePlayerFrom(removed);
  logs(QStringLiteral("all downloaded: ") +
       (d.albumDownloaded().value(m_album.id, false) ? QStringLiteral("true") : QStringLiteral("false")));
  // An album whose every file stayed (none could be removed) is still complete.
  d.setAlbumDownloadStatus(m_album.id, !anyGone);
  // anyFile stays false when no track had a file in the folder.
  if (!anyFile) toast(QStringLiteral("You have no downloaded files"));
}

// Starts the deletion task without awaiting it.
void PageAlbumContentsState::confirmDeletePlaylist() { deletePlaylist(); }

// Custom playlists with a uuid only. It stops all downloads and playback, drops the album's tracks
// from the queue, deletes the playlist record and then its folder, reloads album data, and closes
// the page.
QCoro::Task<> PageAlbumContentsState::deletePlaylist() {
  QPointer<PageAlbumContentsState> self(this);
  if (!m_album.customPlaylistUuid || m_album.customPlaylistUuid->isEmpty()) co_return;
  const QString uuid = *m_album.customPlaylistUuid;
  m_downloads->stopDownloads();
  m_player->stop();
  // The playlist's files go: none of its tracks stays in the play list.
  QSet<QString> gone;
  for (const MediaContent &c : m_player->currentContents())
    if (c.albumId == m_album.id) gone.insert(c.toKey());
  releasePlayerFrom(gone);
  co_await Methods::deleteCP(uuid);
  if (!self) co_return;
  // A refusal to delete the folder is only toasted; the page still closes.
  if (const std::optional<QString> refusal =
          FileUtilMedia::shared().deleteAlbumDirectory(m_album, int(m_contents.size())))
    toast(*refusal);
  co_await GenericProvider::shared().loadAlbumData(true);
  if (!self) co_return;
  emit closeRequested();
  closeOwnPage();
}

void PageAlbumContentsState::closeOwnPage() {
  AppRouter &router = AppRouter::shared();
  if (router.isTopRoute(m_routeId)) {
    router.pop();
    return;
  }
  // A page opened meanwhile stays; this one goes when it is shown again.
  for (int i = 0; i < router.depth(); ++i)
    if (const AppRouter::Route *route = router.routeAt(i); route && route->id == m_routeId && m_routeId != 0) {
      m_closeWhenShown = true;
      return;
    }
}

// --- playlist refresh ------------------------------------------------------

void PageAlbumContentsState::refreshPlaylist() {
  // A second tap while one runs is ignored.
  if (m_isRefreshing) return;
  refreshYtPlaylist();
}

// m_isRefreshing stays set for the whole run, which blocks downloadAll, cancelAll and a second
// refresh. Each failure toasts and resets it through finish.
QCoro::Task<> PageAlbumContentsState::refreshYtPlaylist() {
  QPointer<PageAlbumContentsState> self(this);
  m_isRefreshing = true;
  emit changed();
  // finish checks self, so a page destroyed meanwhile is not touched; paths that find self gone
  // after an await return without calling it.
  auto finish = [&] {
    if (!self) return;
    m_isRefreshing = false;
    emit changed();
  };
  const QString url = m_album.customPlaylist ? m_album.customPlaylist->url.value_or(QString()) : QString();
  if (url.isEmpty()) {
    err_toast(QStringLiteral("No Youtube Playlist URL found"));
    finish();
    co_return;
  }
  long_toast(QStringLiteral("Refreshing Youtube Playlist..."));
  const Result<YTExplodePlaylist> fetched = co_await Net::shared().fetchYoutubePlaylist(url);
  if (!self) co_return;
  if (fetched.isError()) {
    err_toast(fetched.errMsg());
    finish();
    co_return;
  }
  if (!fetched.data) {
    err_toast(QStringLiteral("Something went wrong"));
    finish();
    co_return;
  }
  if (fetched.data->videos.isEmpty()) {
    err_toast(QStringLiteral("No videos found in the playlist"));
    finish();
    co_return;
  }
  logs(QStringLiteral("playlist: ") + fetched.data->playlist.title);
  // Writes the fetched playlist, then re-reads the album so that the page gets its new data.
  co_await Methods::syncYoutubePlaylist(*fetched.data);
  if (!self) co_return;
  const std::optional<MediaAlbum> album = co_await Methods::getMediaAlbum(m_album.id, m_album.customPlaylistUuid);
  if (!self) co_return;
  if (!album) {
    err_toast(QStringLiteral("Album not found"));
    finish();
    co_return;
  }
  co_await GenericProvider::shared().loadAlbumData(true);
  if (!self) co_return;
  finish();
  // When this page is on top, it is replaced by a fresh page for the refreshed album.
  if (AppRouter::shared().isTopRoute(m_routeId)) {
    emit closeRequested();
    AppRouter::shared().pop();
    AppRouter::pushSingleAlbum(*album);
  } else {
    // A page opened during the fetch stays where the user put it; this
    // page, under it, shows the refreshed album in place instead.
    setAlbum(*album);
    // Reloads in place without awaiting, so the toast below does not wait for the load.
    initialLoad();
  }
  long_toast(QStringLiteral("Playlist refreshed"));
}
