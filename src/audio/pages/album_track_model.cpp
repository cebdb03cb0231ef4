/*
 * Supplies the album page's track list: each row is a MediaContent, and data() works out what the
 * row draws at read time from the download manager's per-item maps (keyed by the content key) and
 * from the player's state, so nothing is cached per row. useServices must run first: data()
 * returns nothing while either service is unset, and menuInput reads both without a check. A
 * change of rows resets the model, while search, highlight and outside changes only emit
 * dataChanged over every row. The static helpers take plain inputs, so the menu and the background
 * can be worked out without a model.
 */
#include "audio/pages/album_track_model.h"

#include "audio/download/media_download_provider.h"
#include "audio/provider/media_provider_audioplayers.h"

AlbumTrackModel::AlbumTrackModel(QObject *parent) : QAbstractListModel(parent) {}

void AlbumTrackModel::useServices(MediaDownloadProvider *downloads, MediaProviderAudioplayers *player) {
  m_downloads = downloads;
  m_player = player;
}

// The highlight counts only while the list is not scrolled. Otherwise a track that is neither
// downloaded nor playable by streaming is dimmed: a highlighted row that is scrolled, not
// downloaded and not in stream mode comes out dimmed.
RowBackground AlbumTrackModel::rowBackground(bool isHighlightRow, bool isScrolled, bool downloadedOn, bool streamMode) {
  if (isHighlightRow && !isScrolled) return RowBackground::highlight;
  if (!downloadedOn && !streamMode) return RowBackground::dimmed;
  return RowBackground::normal;
}

// The order is fixed: the listened toggle, then article, play or pause, download, share and
// delete, and copy link last. Both listened labels share the value "listened", and Play and Pause
// share "play". For a downloaded, paused track with no article this gives Mark as Listened, Play,
// Share (File), Delete Local File and Copy Download Link.
QList<TrackMenuItem> AlbumTrackModel::trackMenu(const TrackMenuInput &in) {
  QList<TrackMenuItem> items;
  items << (in.listened ? TrackMenuItem{QStringLiteral("Mark as Not-Listened"), QStringLiteral("not_interested"),
                                        QStringLiteral("listened")}
                        : TrackMenuItem{QStringLiteral("Mark as Listened"), QStringLiteral("check"),
                                        QStringLiteral("listened")});
  if (in.hasArticle)
    items << TrackMenuItem{QStringLiteral("View Article"), QStringLiteral("article"), QStringLiteral("view-article")};
  if (in.downloadedOn || in.streamMode)
    items << (in.playing ? TrackMenuItem{QStringLiteral("Pause"), QStringLiteral("pause"), QStringLiteral("play")}
                         : TrackMenuItem{QStringLiteral("Play"), QStringLiteral("play_arrow"), QStringLiteral("play")});
  // Download is offered only when there is nothing to play yet and no download of this item is
  // already running.
  if (!in.downloadedOn && !in.downloading && !in.streamMode)
    items << TrackMenuItem{QStringLiteral("Download"), QStringLiteral("download"), QStringLiteral("download")};
  if (in.downloadedOn) {
    items << TrackMenuItem{QStringLiteral("Share (File)"), QStringLiteral("share"), QStringLiteral("share")};
    items << TrackMenuItem{QStringLiteral("Delete Local File"), QStringLiteral("delete"), QStringLiteral("delete")};
  }
  items << TrackMenuItem{QStringLiteral("Copy Download Link"), QStringLiteral("content_copy"), QStringLiteral("copy")};
  return items;
}

// Matches are taken left to right without overlap. Each piece is escaped on its own, so match
// positions are counted in the raw text: "Abab" with query "ab" gives two marked spans, "Ab" and
// "ab".
QString AlbumTrackModel::highlightRich(const QString &text, const QString &query, const QString &color) {
  if (query.isEmpty()) return text.toHtmlEscaped();
  QString out;
  qsizetype from = 0;
  while (true) {
    const qsizetype at = text.indexOf(query, from, Qt::CaseInsensitive);
    if (at < 0) break;
    out += text.mid(from, at - from).toHtmlEscaped();
    out += QStringLiteral("<span style=\"background-color:") + color + QStringLiteral(";color:#000000\">") +
           text.mid(at, query.size()).toHtmlEscaped() + QStringLiteral("</span>");
    // The query is not empty here, so from always moves forward and the loop ends.
    from = at + query.size();
  }
  out += text.mid(from).toHtmlEscaped();
  return out;
}

// countChanged is emitted even when the number of rows stays the same.
void AlbumTrackModel::setRows(QList<MediaContent> rows) {
  beginResetModel();
  m_rows = std::move(rows);
  endResetModel();
  emit countChanged();
}

void AlbumTrackModel::setRows(QList<MediaContent> rows, const QString &searchText) {
  m_searchText = searchText;
  setRows(std::move(rows));
}

// An unchanged text refreshes nothing.
void AlbumTrackModel::setSearchText(const QString &text) {
  if (m_searchText == text) return;
  m_searchText = text;
  refreshAll();
}

// The highlight is kept as a content key, not a row, so it still matches after setRows brings new
// copies of the rows.
void AlbumTrackModel::setHighlight(std::optional<MediaContent> content, bool isScrolled) {
  m_highlightKey = content ? std::optional<QString>(content->toKey()) : std::nullopt;
  m_isScrolled = isScrolled;
  refreshAll();
}

// With no rows, index(-1) would give an invalid range, so nothing is emitted.
void AlbumTrackModel::refreshAll() {
  if (m_rows.isEmpty()) return;
  emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

// Without an activity map nothing counts as listened; an item counts only when its entry exists
// and is completed.
bool AlbumTrackModel::isListened(const MediaContent &c) const {
  if (!m_activities) return false;
  const auto it = m_activities->constFind(c.toKey());
  return it != m_activities->cend() && it->isCompleted;
}

// The match here is by content key, while menuInput compares the id and the album id.
bool AlbumTrackModel::isPlayingTrack(const MediaContent &c) const {
  if (!m_player) return false;
  const MediaProviderAudioplayers &player = *m_player;
  if (!player.isPlaying()) return false;
  const std::optional<MediaContent> current = player.currentContent();
  return current && current->toKey() == c.toKey();
}

TrackMenuInput AlbumTrackModel::menuInput(const MediaContent &c) const {
  const MediaDownloadProvider &d = *m_downloads;
  const MediaProviderAudioplayers &player = *m_player;
  const QString key = c.toKey();
  TrackMenuInput in;
  in.listened = isListened(c);
  // An article needs a non-empty site and post type, and a post id.
  in.hasArticle = c.site && !c.site->isEmpty() && c.postId && c.postType && !c.postType->isEmpty();
  // The menu's playing test compares content and album ids.
  const std::optional<MediaContent> current = player.currentContent();
  in.playing = player.isPlaying() && current && current->id == c.id && current->albumId == c.albumId;
  in.downloadedOn = d.contentDownloaded().value(key, false);
  in.downloading = d.activeDownloads().contains(key);
  in.streamMode = player.isStreamMode();
  return in;
}

int AlbumTrackModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant AlbumTrackModel::data(const QModelIndex &index, int role) const {
  // A row out of range, or either service unset, gives an empty value for every role.
  if (!index.isValid() || index.row() >= m_rows.size() || !m_downloads || !m_player) return {};
  const MediaContent &c = m_rows.at(index.row());
  const MediaDownloadProvider &d = *m_downloads;
  const QString key = c.toKey();
  const bool stream = m_player->isStreamMode();
  const bool downloadedOn = d.contentDownloaded().value(key, false);
  switch (role) {
  case TitleRole: return c.title;
  case RichTitleRole: return highlightRich(c.title, m_searchText);
  case SearchingRole: return !m_searchText.isEmpty();
  case KeyRole: return key;
  case IsYoutubeRole: return c.isYoutubeItem;
  case ThumbnailUrlRole: return c.thumbnailUrl.value_or(QString());
  case ShowPlayRole: return downloadedOn || stream;
  case IsPlayingRole: return isPlayingTrack(c);
  case ListenedRole: return isListened(c);
  case BackgroundRole: {
    const RowBackground bg = rowBackground(m_highlightKey && *m_highlightKey == key, m_isScrolled, downloadedOn, stream);
    return bg == RowBackground::highlight ? QStringLiteral("highlight")
           : bg == RowBackground::dimmed  ? QStringLiteral("dimmed")
                                          : QStringLiteral("normal");
  }
  case DownloadingRole: return d.activeDownloads().contains(key);
  // An item that is not downloading reports 0. IndeterminateRole is true below 2 percent, so 0 and
  // 1 show an indeterminate bar.
  case PercentRole: return d.activeDownloads().value(key, 0);
  case IndeterminateRole: return indeterminate(d.activeDownloads().value(key, 0));
  // The limit counts running downloads of all albums, not only this one, so at five or more every
  // row reports it.
  case AtLimitRole: return d.activeDownloadsCount() >= MediaDownloadProvider::kMaxDownloads;
  default: return {};
  }
}

QHash<int, QByteArray> AlbumTrackModel::roleNames() const {
  return {{TitleRole, "title"},         {RichTitleRole, "richTitle"},       {SearchingRole, "searching"},
          {KeyRole, "contentKey"},      {IsYoutubeRole, "isYoutube"},       {ThumbnailUrlRole, "videoThumbnail"},
          {ShowPlayRole, "showPlay"},   {IsPlayingRole, "isPlayingTrack"},  {ListenedRole, "listened"},
          {BackgroundRole, "rowBackground"}, {DownloadingRole, "downloading"}, {PercentRole, "percent"},
          {IndeterminateRole, "indeterminate"}, {AtLimitRole, "atLimit"}};
}
