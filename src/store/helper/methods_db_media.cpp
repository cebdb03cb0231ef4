/*
 * Reads and writes the audio library across two databases: albums and items come from the content
 * database, the Quran catalogue or imported playlists, while listening progress and imported
 * playlists live in the user-data database. Most reads go through guarded query helpers and build
 * model values with fromJson, where one row that does not convert usually turns the whole answer
 * into none or an empty list. Lookups that take both an id and a playlist UUID resolve a non-empty
 * UUID first, then catalogue ids, then the content database. Playlist syncing gathers its inserts
 * and updates in one batch, commits it, and only then flags videos no longer listed.
 */
#include "store/helper/methods_db_media.h"

#include "store/helper/extensions.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/user_pref.h"
#include "store/model/media/media_ids.h"
#include "store/model/media/media_settings.h"
#include "store/model/media/row_value.h"
#include "store/repo/repo.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QHash>
#include <QUrl>

using DatabaseMethods::DbArgs;
using DatabaseMethods::QueryOptions;

namespace {

const QString kPublished = QStringLiteral("published");
const QString kMediaAlbums = QStringLiteral("media_albums");
const QString kMediaContents = QStringLiteral("media_contents");
const QString kMediaActivities = QStringLiteral("media_activities");
const QString kPlaylists = QStringLiteral("custom_playlists");
const QString kPlaylistItems = QStringLiteral("custom_playlist_items");
// The album title of an item whose album row has gone.
const QString kMissingAlbumTitle = QStringLiteral("__/__/");

// A closed handle makes every call fail (and so log), never crash.
Database mainDb() { return Repo::shared().dbMain.value_or(Database()); }
Database userDb() { return Repo::shared().dbSecondary.value_or(Database()); }

// Builds the options shared by most reads: a where clause with its bound arguments, plus an
// optional order and row limit; columns stay unset, so all columns are read unless a caller sets
// them afterwards.
QueryOptions whereOptions(const QString &where, QVariantList args, std::optional<QString> orderBy = std::nullopt,
                          std::optional<qint64> limit = std::nullopt) {
  QueryOptions o;
  o.where = where;
  o.whereArgs = DbArgs(std::move(args));
  o.orderBy = std::move(orderBy);
  o.limit = limit;
  return o;
}

// An empty UUID names nothing (the content key treats it the same way).
bool given(const std::optional<QString> &uuid) { return uuid && !uuid->isEmpty(); }

// Local time as ISO text, the form written to the updated_at columns of progress rows.
QString nowText() { return IsoTime::toLocalText(QDateTime::currentDateTime()); }

// Strict parsing keeps malformed art addresses out of the list built by getAllMediaAlbumArtUrls.
bool isParseableUrl(const QString &text) { return QUrl(text, QUrl::StrictMode).isValid(); }

// Ids from the reciter range up come from the catalogue, never the database.
bool isCatalogueAlbumId(qint64 id) { return id >= MediaIds::kQariAlbumBase; }
bool isCatalogueContentId(qint64 id) { return id >= MediaIds::kQuranContentBase; }

// A row that does not convert fails the whole read: callers get nothing
// rather than a silently shortened list.
std::optional<QList<CustomPlaylistItem>> toItems(const DbRows &rows) {
  QList<CustomPlaylistItem> items;
  for (const DbRow &row : rows) {
    auto item = CustomPlaylistItem::fromJson(row);
    if (!item)
      return std::nullopt;
    items.append(*item);
  }
  return items;
}

// Each call draws a fresh UUID, so calling it twice for one video gives two distinct rows; the
// caller supplies the 1-based position and one shared timestamp for created and updated times.
CustomPlaylistItem newItem(const QString &playlistUuid, const YTVideo &video, qint64 sortOrder, const QDateTime &now) {
  CustomPlaylistItem item;
  item.uuid = generateUuidV4();
  item.playlistUuid = playlistUuid;
  item.title = video.title;
  item.url = YTUrls::watchUrl(video.id);
  // The stored art is always the thumbnail host's form, whatever address
  // the playlist client reported.
  item.thumbnailUrl = video.id.isEmpty() ? std::nullopt : std::optional<QString>(YTUrls::videoThumbnailUrl(video.id));
  item.channel = video.author;
  item.isDeletedFromUpstream = false;
  item.sortOrder = sortOrder;
  item.createdAt = now;
  item.updatedAt = now;
  return item;
}

// Reads the first video unchecked, so it needs a non-empty list; syncYoutubePlaylist returns early
// on an empty one before any caller gets here.
std::optional<QString> firstThumbnail(const YTExplodePlaylist &fetched) {
  const QString id = fetched.videos.first().id;
  return id.isEmpty() ? std::nullopt : std::optional<QString>(YTUrls::videoThumbnailUrl(id));
}

// Queues the playlist row and then its items, all under the playlist's UUID and one timestamp;
// nothing touches the database until the caller commits the batch.
void insertNewCP(DbBatch &batch, const YTExplodePlaylist &fetched) {
  const QDateTime now = QDateTime::currentDateTime();
  const CustomPlaylist playlist =
      CustomPlaylist::fromYoutubePlaylist(now, fetched, firstThumbnail(fetched), now, std::nullopt);
  batch.insert(kPlaylists, playlist.toDBRow());
  // Pre-increment numbers the videos from 1: three fetched videos get sort orders 1, 2 and 3.
  qint64 n = 0;
  for (const YTVideo &video : fetched.videos)
    batch.insert(kPlaylistItems, newItem(playlist.uuid, video, ++n, now).toDBRow());
}

// The batch is taken by pointer and must outlive this coroutine; the caller awaits it at once. The
// playlist's UUID and creation time come from the stored row, so its identity survives a re-sync.
QCoro::Task<QStringList> updateExistingCP(DbBatch *batch, CustomPlaylist stored, YTExplodePlaylist fetched) {
  const QDateTime now = QDateTime::currentDateTime();
  const CustomPlaylist playlist =
      CustomPlaylist::fromYoutubePlaylist(stored.createdAt, fetched, firstThumbnail(fetched), now, stored.uuid);
  const QVariantList urlArgs{playlist.urlText()};
  // The playlist row is matched by its page address, the same key syncYoutubePlaylist uses to find
  // it.
  batch->update(kPlaylists, playlist.toDBRow(), QStringLiteral("url = ?"), urlArgs);

  QStringList kept;
  qint64 n = 0;
  for (const YTVideo &video : fetched.videos) {
    ++n;
    // Each video is matched by watch address within this playlist, reading the committed database;
    // rows queued earlier in this batch are not visible to these lookups.
    QueryOptions lookup = whereOptions(QStringLiteral("playlist_uuid = ? AND url = ?"),
                                       QVariantList{stored.uuid, YTUrls::watchUrl(video.id)}, std::nullopt, 1);
    lookup.columns = QStringList{QStringLiteral("uuid")};
    const DbRows rows = co_await DatabaseMethods::tryQuery(userDb(), kPlaylistItems, lookup);
    // A matched video keeps its UUID and takes its new position with the upstream-deleted flag
    // cleared; an unmatched one is queued as a new item.
    if (!rows.isEmpty()) {
      const QString uuid = rows.first().value(QStringLiteral("uuid")).toString();
      const QVariantMap values{{QStringLiteral("sort_order"), n},
                               {QStringLiteral("updated_at"), IsoTime::toLocalText(now)},
                               {QStringLiteral("is_deleted_from_upstream"), qint64(0)}};
      batch->update(kPlaylistItems, values, QStringLiteral("uuid = ?"), QVariantList{uuid});
      kept.append(uuid);
    } else {
      const CustomPlaylistItem item = newItem(stored.uuid, video, n, now);
      batch->insert(kPlaylistItems, item.toDBRow());
      kept.append(item.uuid);
    }
  }
  // Holds the UUID of every fetched video, matched or new, in fetched order; the caller flags
  // every other item of the playlist.
  co_return kept;
}

} // namespace

namespace Methods {

// --- albums ---

QCoro::Task<DbResult<QList<MediaAlbum>>> getAlbums() {
  DbResult<QList<MediaAlbum>> result;
  // With the feature switch off, the album list is limited to albums that have an item tied to a
  // site post.
  if (!UserPref::shared().isFeaturesUnlocked()) {
    const QString sql = QStringLiteral("SELECT * FROM media_albums WHERE id IN (SELECT album_id FROM media_contents "
                                       "WHERE site IS NOT NULL AND post_type IS NOT NULL AND post_id IS NOT NULL)");
    // Unlike the other reads this raw query is unguarded, so its error text reaches the caller in
    // the result.
    const DbResult<DbRows> rows = co_await mainDb().rawQuery(sql);
    if (!rows.ok()) {
      logsErr(QStringLiteral("getAlbums failed: ") + *rows.error);
      result.error = rows.error;
      co_return result;
    }
    for (const DbRow &row : rows.value) {
      auto album = MediaAlbum::fromJson(row);
      if (!album) {
        result.error = QStringLiteral("getAlbums: an album row does not convert: ") + DatabaseMethods::describe(row);
        // Clearing the list leaves only the error, never a partial list next to it.
        result.value.clear();
        co_return result;
      }
      result.value.append(*album);
    }
    co_return result;
  }

  // The switched-on branch uses the guarded query: a failing statement yields an empty list with
  // no error set.
  const QueryOptions options =
      whereOptions(QStringLiteral("status = ?"), QVariantList{kPublished}, QStringLiteral("created_at DESC"));
  const DbRows rows = co_await DatabaseMethods::tryQuery(mainDb(), kMediaAlbums, options);
  for (const DbRow &row : rows) {
    auto album = MediaAlbum::fromJson(row);
    if (!album) {
      // Here a bad row empties the list but sets no error, unlike the switched-off branch.
      result.value.clear();
      co_return result;
    }
    result.value.append(*album);
  }
  co_return result;
}

QCoro::Task<QList<MediaAlbum>> getCustomAlbums() {
  // No where clause or order, so every playlist row comes back in whatever order the table
  // returns; one unreadable row empties the answer.
  const DbRows rows = co_await DatabaseMethods::tryQuery(userDb(), kPlaylists);
  QList<MediaAlbum> albums;
  for (const DbRow &row : rows) {
    auto playlist = CustomPlaylist::fromJson(row);
    if (!playlist)
      co_return QList<MediaAlbum>();
    albums.append(MediaAlbum::fromCustomPlaylist(*playlist));
  }
  co_return albums;
}

QCoro::Task<std::optional<MediaAlbum>> getMediaAlbum(std::optional<qint64> albumId,
                                                     std::optional<QString> playlistUuid) {
  // A non-empty playlist UUID decides alone; albumId is not consulted then.
  if (given(playlistUuid))
    co_return co_await getMediaAlbumFromCPUuid(*playlistUuid);
  if (!albumId) {
    logsErr(QStringLiteral("albumId is null in getMediaAlbum"));
    co_return std::nullopt;
  }
  // Catalogue albums are answered from the in-memory catalogue without touching the database.
  if (isCatalogueAlbumId(*albumId))
    co_return Repo::shared().quranData.getAlbumById(*albumId);

  // No status filter: unpublished albums are found as well.
  const QueryOptions options = whereOptions(QStringLiteral("id = ?"), QVariantList{*albumId}, std::nullopt, 1);
  const DbRows rows = co_await DatabaseMethods::tryQuery(mainDb(), kMediaAlbums, options);
  if (rows.isEmpty()) {
    logsErr(QStringLiteral("No album found with id: ") + QString::number(*albumId));
    co_return std::nullopt;
  }
  // A row that does not convert yields none here, with no log line.
  co_return MediaAlbum::fromJson(rows.first());
}

QCoro::Task<std::optional<MediaAlbum>> getMediaAlbumFromCPUuid(QString playlistUuid) {
  const std::optional<CustomPlaylist> playlist = co_await getCPByUuid(playlistUuid);
  if (!playlist)
    co_return std::nullopt;
  co_return MediaAlbum::fromCustomPlaylist(*playlist);
}

QCoro::Task<std::optional<MediaAlbum>> getMediaAlbum2(std::optional<qint64> albumId,
                                                      std::optional<QString> playlistItemUuid) {
  // An empty or missing item UUID falls through to the id lookup; an item whose UUID finds no row
  // ends as none rather than trying the id.
  if (given(playlistItemUuid)) {
    const std::optional<CustomPlaylistItem> item = co_await getCPItem(*playlistItemUuid);
    if (!item)
      co_return std::nullopt;
    co_return co_await getMediaAlbum(std::nullopt, item->playlistUuid);
  }
  co_return co_await getMediaAlbum(albumId, std::nullopt);
}

QCoro::Task<std::optional<CustomPlaylistItem>> getCPItem(QString playlistItemUuid) {
  const QueryOptions options =
      whereOptions(QStringLiteral("uuid = ?"), QVariantList{playlistItemUuid}, std::nullopt, 1);
  const DbRows rows = co_await DatabaseMethods::tryQuery(userDb(), kPlaylistItems, options);
  if (rows.isEmpty())
    co_return std::nullopt;
  co_return CustomPlaylistItem::fromJson(rows.first());
}

QCoro::Task<std::optional<MediaAlbum>> getMediaAlbumFromYtPlaylist(YTExplodePlaylist fetched) {
  // The playlist's page address built from its id is the stored url key, the same one
  // syncYoutubePlaylist writes.
  const std::optional<CustomPlaylist> playlist = co_await getCPByUrl(YTUrls::playlistPageUrl(fetched.playlist.id));
  if (!playlist)
    co_return std::nullopt;
  co_return MediaAlbum::fromCustomPlaylist(*playlist);
}

// --- items ---

QCoro::Task<QList<MediaContent>> getLatestMediaContents() {
  // The correlated subquery keeps, per album, the published rows whose created_at equals that
  // album's latest published created_at, so two items sharing that time both appear; LIMIT 15 is
  // applied before albums are checked.
  const QString sql =
      QStringLiteral("SELECT c.* FROM media_contents c WHERE c.status = ? AND c.created_at = "
                     "(SELECT MAX(n.created_at) FROM media_contents n WHERE n.album_id = c.album_id AND n.status = ?) "
                     "ORDER BY c.created_at DESC LIMIT 15");
  // One argument for each of the two status placeholders, outer query first.
  const DbArgs args{kPublished, kPublished};
  const DbRows rows = co_await DatabaseMethods::tryRawQuery(mainDb(), sql, args);

  // Caches each album lookup, misses included, so rows of one album cost one lookup: two rows of
  // album 5 make a single getMediaAlbum call.
  QHash<qint64, std::optional<MediaAlbum>> albums;
  QList<MediaContent> contents;
  for (const DbRow &row : rows) {
    const qint64 albumId = row.value(QStringLiteral("album_id")).toLongLong();
    if (!albums.contains(albumId)) {
      std::optional<MediaAlbum> album = co_await getMediaAlbum(albumId, std::nullopt);
      // getMediaAlbum ignores status, so unpublished albums are filtered here and cached as
      // missing.
      if (album && album->status != kPublished)
        album.reset();
      albums.insert(albumId, album);
    }
    const std::optional<MediaAlbum> &album = albums[albumId];
    // Rows of missing or unpublished albums are skipped, so fewer than 15 items may come back.
    if (!album)
      continue;
    auto content = MediaContent::fromJson(row, album->getThumbnailUrlOrDefault(), album->english.value_or(QString()),
                                          album->title);
    // A row that does not convert empties the whole answer rather than dropping that one row.
    if (!content)
      co_return QList<MediaContent>();
    contents.append(*content);
  }
  co_return contents;
}

QCoro::Task<std::optional<MediaContent>> getMediaContentByPost(qint64 postId, QString postType, QString site) {
  // Only published items match; LIMIT 1 takes the first row if several narrate the same post.
  const QueryOptions options = whereOptions(QStringLiteral("site = ? AND post_type = ? AND post_id = ? AND status = ?"),
                                            QVariantList{site, postType, postId, kPublished}, std::nullopt, 1);
  const DbRows rows = co_await DatabaseMethods::tryQuery(mainDb(), kMediaContents, options);
  if (rows.isEmpty())
    co_return std::nullopt;
  const DbRow row = rows.first();

  const QVariant albumId = row.value(QStringLiteral("album_id"));
  std::optional<MediaAlbum> album;
  // A NULL or non-integer album_id skips the album lookup and takes the missing-album branch.
  if (RowReader::isInteger(albumId))
    album = co_await getMediaAlbum(albumId.toLongLong(), std::nullopt);
  if (!album)
    co_return MediaContent::fromJson(row, MediaSettings::defaultAlbumArtUrl(), std::nullopt, kMissingAlbumTitle);
  co_return MediaContent::fromJson(row, album->getThumbnailUrlOrDefault(), album->english, album->title);
}

QCoro::Task<QList<MediaContent>> getContents(MediaAlbum album) {
  // Custom albums are read from the user-data database by playlist UUID; a custom album without
  // one shows a toast and yields nothing.
  if (album.isCustom) {
    if (given(album.customPlaylistUuid))
      co_return co_await getMediaContentsOfCP(*album.customPlaylistUuid);
    long_toast(QStringLiteral("Custom playlist not found"));
    co_return QList<MediaContent>();
  }
  // Catalogue albums bypass the database like in getMediaAlbum.
  if (isCatalogueAlbumId(album.id))
    co_return Repo::shared().quranData.getContentsByAlbumId(album.id);

  const QueryOptions options = whereOptions(QStringLiteral("album_id = ? AND status = ?"),
                                            QVariantList{album.id, kPublished}, QStringLiteral("created_at ASC"));
  const DbRows rows = co_await DatabaseMethods::tryQuery(mainDb(), kMediaContents, options);
  // Every item shares the album's art, falling back to the default art when the album has none.
  const QString art = album.thumbnailUrl.value_or(MediaSettings::defaultAlbumArtUrl());
  QList<MediaContent> contents;
  for (const DbRow &row : rows) {
    auto content = MediaContent::fromJson(row, art, album.english, album.title);
    if (!content)
      co_return QList<MediaContent>();
    contents.append(*content);
  }
  co_return contents;
}

QCoro::Task<QList<MediaContent>> getMediaContentsOfCP(QString playlistUuid) {
  const std::optional<CustomPlaylist> playlist = co_await getCPByUuid(playlistUuid);
  if (!playlist)
    co_return QList<MediaContent>();

  // Flagged videos share one sort_order; rowid keeps them in insertion order.
  const QueryOptions options = whereOptions(QStringLiteral("playlist_uuid = ?"), QVariantList{playlist->uuid},
                                            QStringLiteral("sort_order ASC, rowid ASC"));
  const DbRows rows = co_await DatabaseMethods::tryQuery(userDb(), kPlaylistItems, options);
  const std::optional<QList<CustomPlaylistItem>> items = toItems(rows);
  if (!items)
    co_return QList<MediaContent>();

  // The album id of each item is derived from the playlist UUID, so items of one playlist share an
  // id.
  const qint64 albumId = MediaIds::customId(playlist->uuid);
  QList<MediaContent> contents;
  for (const CustomPlaylistItem &item : *items)
    contents.append(
        MediaContent::fromCustomPlaylistItem(item.thumbnailUrl.value_or(QString()), albumId, playlist->title, item));
  co_return contents;
}

QCoro::Task<std::optional<CustomPlaylist>> getCPByUuid(QString playlistUuid) {
  // Both playlist readers answer none when no row matches or the first row does not convert.
  const QueryOptions options = whereOptions(QStringLiteral("uuid = ?"), QVariantList{playlistUuid}, std::nullopt, 1);
  const DbRows rows = co_await DatabaseMethods::tryQuery(userDb(), kPlaylists, options);
  if (rows.isEmpty())
    co_return std::nullopt;
  co_return CustomPlaylist::fromJson(rows.first());
}

QCoro::Task<std::optional<CustomPlaylist>> getCPByUrl(QString playlistUrl) {
  const QueryOptions options = whereOptions(QStringLiteral("url = ?"), QVariantList{playlistUrl}, std::nullopt, 1);
  const DbRows rows = co_await DatabaseMethods::tryQuery(userDb(), kPlaylists, options);
  if (rows.isEmpty())
    co_return std::nullopt;
  co_return CustomPlaylist::fromJson(rows.first());
}

// Resolution order matches getMediaAlbum: a non-empty item UUID first, then catalogue ids, then
// the content database.
QCoro::Task<std::optional<MediaContent>> getMediaContent(qint64 contentId, std::optional<QString> playlistItemUuid) {
  if (given(playlistItemUuid))
    co_return co_await getMediaContentFromCPItemUuid(*playlistItemUuid);
  if (isCatalogueContentId(contentId))
    co_return Repo::shared().quranData.getContentByQuranContentId(contentId);

  const QueryOptions options = whereOptions(QStringLiteral("id = ?"), QVariantList{contentId}, std::nullopt, 1);
  const DbRows rows = co_await DatabaseMethods::tryQuery(mainDb(), kMediaContents, options);
  if (rows.isEmpty()) {
    logsErr(QStringLiteral("No content found with id: ") + QString::number(contentId));
    co_return std::nullopt;
  }
  const DbRow row = rows.first();
  const QVariant albumId = row.value(QStringLiteral("album_id"));
  std::optional<MediaAlbum> album;
  // Unlike getMediaContentByPost, a missing album makes the item unavailable instead of falling
  // back to default art.
  if (RowReader::isInteger(albumId))
    album = co_await getMediaAlbum(albumId.toLongLong(), std::nullopt);
  if (!album) {
    logsErr(QStringLiteral("No album found for content with id: ") + DatabaseMethods::describe(albumId));
    co_return std::nullopt;
  }
  co_return MediaContent::fromJson(row, album->getThumbnailUrlOrDefault(), album->english, album->title);
}

QCoro::Task<QString> getMediaContentSha(qint64 contentId, qint64 albumId) {
  // Catalogue items have no server checksum, so they answer empty without a query.
  if (isCatalogueContentId(contentId)) co_return QString();
  const QString sql = QStringLiteral("SELECT sha FROM media_contents WHERE id = ? AND album_id = ? LIMIT 1");
  const QVariantList args{contentId, albumId};
  const DbRows rows = co_await DatabaseMethods::tryRawQuery(mainDb(), sql, args);
  if (rows.isEmpty()) co_return QString();
  const QVariant sha = rows.first().value(QStringLiteral("sha"));
  // Only a text value counts; NULL or any other stored type answers empty, and surrounding
  // whitespace is trimmed.
  co_return sha.typeId() == QMetaType::QString ? sha.toString().trimmed() : QString();
}

QCoro::Task<std::optional<MediaContent>> getMediaContentFromCPItemUuid(QString playlistItemUuid) {
  const std::optional<CustomPlaylistItem> item = co_await getCPItem(playlistItemUuid);
  if (!item)
    co_return std::nullopt;
  const std::optional<CustomPlaylist> playlist = co_await getCPByUuid(item->playlistUuid);
  // If the item's playlist row is gone the item still comes back, with empty art, album id 0 and
  // an empty title.
  const QString art = playlist ? playlist->thumbnailUrl.value_or(QString()) : QString();
  const qint64 albumId = playlist ? MediaIds::customId(playlist->uuid) : 0;
  const QString title = playlist ? playlist->title : QString();
  co_return MediaContent::fromCustomPlaylistItem(art, albumId, title, *item);
}

QCoro::Task<QStringList> getAllMediaAlbumArtUrls() {
  // Reads every album row, whatever its status.
  const DbRows rows = co_await DatabaseMethods::tryQuery(mainDb(), kMediaAlbums);
  QStringList urls;
  for (const DbRow &row : rows) {
    auto album = MediaAlbum::fromJson(row);
    if (!album) {
      // One unreadable row discards every address gathered so far and stops the scan.
      urls.clear();
      break;
    }
    if (album->thumbnailUrl && isParseableUrl(*album->thumbnailUrl))
      urls.append(*album->thumbnailUrl);
  }
  // Appended even after a failed scan, so the list always holds at least the default art.
  urls.append(MediaSettings::defaultAlbumArtUrl());
  co_return urls;
}

// --- listening progress ---

QCoro::Task<MediaActivity> getOrCreateMediaActivity(MediaContent content) {
  // Of duplicate rows the oldest, as the album page counts it.
  const QueryOptions options = whereOptions(QStringLiteral("album_id = ? AND content_id = ?"),
                                            QVariantList{content.albumId, content.id},
                                            QStringLiteral("updated_at ASC, id ASC"), 1);
  const DbRows rows = co_await DatabaseMethods::tryQuery(userDb(), kMediaActivities, options);
  // Only the first row is read; this ordering picks the same oldest duplicate that
  // getMediaActivities keeps.
  if (!rows.isEmpty()) {
    logs(QStringLiteral("activity found for content: ") + content.title + QLatin1Char(' ') +
         DatabaseMethods::describe(rows.first()));
    auto found = MediaActivity::fromJson(rows.first());
    if (found)
      co_return *found;
    // Inserting another row would only hide the bad one; play from the start.
    logsErr(QStringLiteral("unreadable activity row for content: ") + content.title);
    co_return MediaActivity::newFromContent(content);
  }

  logs(QStringLiteral("no activity, creating new one for content: ") + content.title);
  const MediaActivity fresh = MediaActivity::newFromContent(content);
  QVariantMap row = fresh.toDBRow();
  // A return of 0 is taken as a failed insert.
  const qint64 id = co_await DatabaseMethods::tryInsert(userDb(), kMediaActivities, row);
  if (id == 0)
    logsErr(QStringLiteral("failed to insert new activity for content: ") + content.title);
  // The id is set even when 0, and the record is read back from the written row; if that row does
  // not convert, the unsaved fresh record is returned.
  row.insert(QStringLiteral("id"), id);
  co_return MediaActivity::fromJson(row).value_or(fresh);
}

QCoro::Task<> updateMediaActivity(qint64 albumId, qint64 contentId, std::chrono::milliseconds position,
                                  bool isCompleted) {
  // duration_cast truncates toward zero: 1999 ms is stored as 1 second.
  const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(position).count();
  const QVariantMap values{{QStringLiteral("current_time"), seconds},
                           {QStringLiteral("is_completed"), qint64(isCompleted ? 1 : 0)},
                           {QStringLiteral("updated_at"), nowText()}};
  const DbArgs args{contentId, albumId};
  // Every row of this album and item is updated, so duplicate rows stay in step; with no row
  // nothing is written and none is created.
  co_await DatabaseMethods::tryUpdate(userDb(), kMediaActivities, values,
                                      QStringLiteral("content_id = ? AND album_id = ?"), args);
}

// Changes only the completion flag and timestamp; the stored position stays as it was.
QCoro::Task<> updateMediaActivityIsCompleted(qint64 albumId, qint64 contentId, bool isCompleted) {
  const QVariantMap values{{QStringLiteral("is_completed"), qint64(isCompleted ? 1 : 0)},
                           {QStringLiteral("updated_at"), nowText()}};
  const DbArgs args{contentId, albumId};
  co_await DatabaseMethods::tryUpdate(userDb(), kMediaActivities, values,
                                      QStringLiteral("content_id = ? AND album_id = ?"), args);
}

QCoro::Task<std::optional<MediaContent>> getLastPlayedContentOfAlbum(qint64 albumId) {
  // Newest update first, id breaking ties, so the single row is the most recently touched one.
  const QueryOptions options = whereOptions(QStringLiteral("album_id = ?"), QVariantList{albumId},
                                            QStringLiteral("updated_at DESC, id DESC"), 1);
  const DbRows rows = co_await DatabaseMethods::tryQuery(userDb(), kMediaActivities, options);
  std::optional<MediaContent> content;
  if (rows.isEmpty()) {
    logs(QStringLiteral("rows not found"));
  } else {
    const DbRow &row = rows.first();
    const qint64 contentId = row.value(QStringLiteral("content_id")).toLongLong();
    // A text item UUID routes the lookup to the imported playlist item; a NULL leaves it to the
    // content id alone.
    const QVariant uuid = row.value(QStringLiteral("custom_playlist_item_uuid"));
    const std::optional<QString> itemUuid =
        RowReader::isText(uuid) ? std::optional<QString>(uuid.toString()) : std::nullopt;
    content = co_await getMediaContent(contentId, itemUuid);
  }
  if (!content)
    logsErr(QStringLiteral("No last played content found with album_id: ") + QString::number(albumId));
  co_return content;
}

QCoro::Task<QMap<QString, MediaActivity>> getMediaActivities(qint64 albumId, QStringList playlistItemUuids) {
  QueryOptions options;
  if (!playlistItemUuids.isEmpty()) {
    QVariantList uuids;
    for (const QString &uuid : playlistItemUuids)
      uuids.append(uuid);
    // With UUIDs given, albumId is ignored; the IN clause is built from the same list that
    // supplies its arguments.
    options = whereOptions(QStringLiteral("custom_playlist_item_uuid IN ") + buildInClause(uuids), uuids);
  } else {
    options = whereOptions(QStringLiteral("album_id = ?"), QVariantList{albumId});
  }
  // Set after either branch so both are read newest first, which decides which duplicate the map
  // keeps.
  options.orderBy = QStringLiteral("updated_at DESC, id DESC");
  const DbRows rows = co_await DatabaseMethods::tryQuery(userDb(), kMediaActivities, options);

  QMap<QString, MediaActivity> byKey;
  for (const DbRow &row : rows) {
    auto activity = MediaActivity::fromJson(row);
    if (!activity)
      co_return QMap<QString, MediaActivity>();
    // Rows come newest first and a later row of a key replaces the earlier
    // one: of duplicate rows the oldest counts, the row the player resumes.
    byKey.insert(activity->toContentKey(), *activity);
  }
  co_return byKey;
}

QCoro::Task<bool> hadAnyMediaActivity() {
  // The id condition only gives the options a where clause; LIMIT 1 and the single id column keep
  // the existence check small.
  QueryOptions options = whereOptions(QStringLiteral("id > ?"), QVariantList{qint64(0)}, std::nullopt, 1);
  options.columns = QStringList{QStringLiteral("id")};
  const DbRows rows = co_await DatabaseMethods::tryQuery(userDb(), kMediaActivities, options);
  co_return !rows.isEmpty();
}

QCoro::Task<std::optional<MediaActivity>> getLatestMediaActivity() {
  // Same ordering as getLastPlayedContentOfAlbum, but across every album.
  const QueryOptions options =
      whereOptions(QStringLiteral("id > ?"), QVariantList{qint64(0)}, QStringLiteral("updated_at DESC, id DESC"), 1);
  const DbRows rows = co_await DatabaseMethods::tryQuery(userDb(), kMediaActivities, options);
  if (rows.isEmpty())
    co_return std::nullopt;
  co_return MediaActivity::fromJson(rows.first());
}

// --- imported playlists ---

QCoro::Task<> syncYoutubePlaylist(YTExplodePlaylist fetched) {
  const QString title = fetched.playlist.title;
  // Refusing an empty list also keeps firstThumbnail from reading a first video that does not
  // exist.
  if (fetched.videos.isEmpty()) {
    logsErr(QStringLiteral("syncYoutubePlaylist: no videos in ") + title);
    co_return;
  }
  const Database db = userDb();
  const QString url = YTUrls::playlistPageUrl(fetched.playlist.id);

  // Unguarded on purpose: a failed lookup must not pass for a first import,
  // which would store the playlist a second time.
  QueryArgs lookup;
  lookup.where = QStringLiteral("url = ?");
  lookup.whereArgs = QVariantList{url};
  lookup.limit = 1;
  // The raw query reports failure instead of reading as no rows, so a broken lookup ends the sync
  // here.
  const DbResult<DbRows> found = co_await db.query(kPlaylists, lookup);
  if (!found.ok()) {
    logsErr(QStringLiteral("syncYoutubePlaylist: lookup failed: ") + *found.error);
    co_return;
  }

  DbBatch batch;
  QStringList kept;
  // No row at this address means a first import; kept stays empty on that path, so nothing is
  // flagged later.
  if (found.value.isEmpty()) {
    logs(QStringLiteral("inserting ") + title + QStringLiteral(" first time"));
    insertNewCP(batch, fetched);
  } else {
    // A stored row that does not convert stops the sync with nothing written, rather than
    // importing a second copy.
    const std::optional<CustomPlaylist> stored = CustomPlaylist::fromJson(found.value.first());
    if (!stored) {
      logsErr(QStringLiteral("syncYoutubePlaylist: stored playlist unreadable: ") + url);
      co_return;
    }
    logs(QStringLiteral("updating ") + title);
    kept = co_await updateExistingCP(&batch, *stored, fetched);
  }

  // All queued playlist and item writes are committed together; on failure nothing further runs.
  const DbResult<QVariantList> committed = co_await db.commit(batch);
  if (!committed.ok()) {
    logsErr(QStringLiteral("syncYoutubePlaylist: commit failed: ") + *committed.error);
    co_return;
  }

  // Re-reading by address gives the stored playlist after the commit; its UUID scopes the flagging
  // update.
  const std::optional<CustomPlaylist> playlist = co_await getCPByUrl(url);
  if (!playlist) {
    logsErr(QStringLiteral("failed to get custom playlist by url"));
    co_return;
  }
  // An empty kept list is only reached on a first import, since a re-sync always keeps one UUID
  // per fetched video.
  if (kept.isEmpty())
    co_return;

  QVariantList args{playlist->uuid};
  QVariantList keptArgs;
  for (const QString &uuid : kept)
    keptArgs.append(uuid);
  args.append(keptArgs);
  // Kept videos hold sort orders 1 through n, so n + 1 sorts every flagged item after them: with 3
  // kept videos the flagged ones all get 4.
  const QVariantMap values{{QStringLiteral("is_deleted_from_upstream"), qint64(1)},
                           {QStringLiteral("sort_order"), qint64(kept.size()) + 1}};
  // The playlist UUID binds first, then the kept UUIDs fill the IN clause in order, matching how
  // args was assembled.
  const QString where = QStringLiteral("playlist_uuid = ? AND uuid NOT IN ") + buildInClause(keptArgs);
  co_await DatabaseMethods::tryUpdate(db, kPlaylistItems, values, where, DbArgs(args));
}

QCoro::Task<> deleteCP(QString playlistUuid) {
  const DbArgs args{playlistUuid};
  // Items are removed before the playlist; the two deletes run as separate statements, not one
  // batch.
  co_await DatabaseMethods::tryDelete(userDb(), kPlaylistItems, QStringLiteral("playlist_uuid = ?"), args);
  co_await DatabaseMethods::tryDelete(userDb(), kPlaylists, QStringLiteral("uuid = ?"), args);
}

} // namespace Methods
