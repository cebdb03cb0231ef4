/*
 * Converts user-made playlists and their items between database rows and objects, and builds a
 * playlist from a fetched YTExplodePlaylist. fromJson reads required and optional columns through
 * RowReader and returns a value only when the reader reports no error. toDBRow writes the same
 * column names back, with optional fields through optionalColumn and times through
 * IsoTime::toColumn. fromYoutubePlaylist supplies a fresh UUID when none is given and stamps the
 * sync time.
 */
#include "store/model/custom_playlist.h"

#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/model/media/row_value.h"

std::optional<CustomPlaylist> CustomPlaylist::fromJson(const QVariantMap &row) {
  RowReader r(row);
  CustomPlaylist p;
  // The empty fallback only keeps the field defined; whether the row is kept is decided by r.ok()
  // below.
  p.uuid = r.reqText(QStringLiteral("uuid")).value_or(QString());
  p.title = r.reqText(QStringLiteral("title")).value_or(QString());
  p.url = r.optText(QStringLiteral("url"));
  p.channel = r.optText(QStringLiteral("channel"));
  p.channelUrl = r.optText(QStringLiteral("channel_url"));
  p.thumbnailUrl = r.optText(QStringLiteral("thumbnail_url"));
  p.lastSyncedAt = r.lenientOptTime(QStringLiteral("last_synced_at"));
  p.createdAt = r.lenientOptTime(QStringLiteral("created_at"));
  p.updatedAt = r.lenientOptTime(QStringLiteral("updated_at"));
  if (!r.ok()) {
    logsErr(QStringLiteral("CustomPlaylist.fromJson: bad row: ") + r.errorText());
    return std::nullopt;
  }
  return p;
}

QVariantMap CustomPlaylist::toDBRow() const {
  return {
      {QStringLiteral("uuid"), uuid},
      {QStringLiteral("title"), title},
      {QStringLiteral("url"), optionalColumn(url)},
      {QStringLiteral("channel"), optionalColumn(channel)},
      {QStringLiteral("channel_url"), optionalColumn(channelUrl)},
      {QStringLiteral("thumbnail_url"), optionalColumn(thumbnailUrl)},
      {QStringLiteral("last_synced_at"), IsoTime::toColumn(lastSyncedAt)},
      {QStringLiteral("created_at"), IsoTime::toColumn(createdAt)},
      {QStringLiteral("updated_at"), IsoTime::toColumn(updatedAt)},
  };
}

CustomPlaylist CustomPlaylist::fromYoutubePlaylist(const std::optional<QDateTime> &createdAt,
                                                   const YTExplodePlaylist &fetched,
                                                   const std::optional<QString> &thumbnailUrl,
                                                   const std::optional<QDateTime> &updatedAt,
                                                   const std::optional<QString> &uuid) {
  CustomPlaylist p;
  // An empty UUID would name no directory and hash like every other empty one.
  p.uuid = (uuid && !uuid->isEmpty()) ? *uuid : generateUuidV4();
  p.title = fetched.playlist.title;
  p.channel = fetched.playlist.author;
  // The stored url is rebuilt from the fetched playlist id, not taken from the address the user
  // typed, and channelUrl is left unset.
  p.url = YTUrls::playlistPageUrl(fetched.playlist.id);
  p.thumbnailUrl = thumbnailUrl;
  p.createdAt = createdAt;
  p.updatedAt = updatedAt;
  // lastSyncedAt is set to the current local time, whatever createdAt and updatedAt the caller
  // passes.
  p.lastSyncedAt = QDateTime::currentDateTime();
  return p;
}

std::optional<CustomPlaylistItem> CustomPlaylistItem::fromJson(const QVariantMap &row) {
  RowReader r(row);
  CustomPlaylistItem item;
  item.uuid = r.reqText(QStringLiteral("uuid")).value_or(QString());
  item.playlistUuid = r.reqText(QStringLiteral("playlist_uuid")).value_or(QString());
  item.title = r.reqText(QStringLiteral("title")).value_or(QString());
  // A missing sort order falls back to 0 here, but r.ok() decides whether the row survives.
  item.sortOrder = r.reqInt(QStringLiteral("sort_order")).value_or(0);
  item.url = r.optText(QStringLiteral("url"));
  item.channel = r.optText(QStringLiteral("channel"));
  item.channelUrl = r.optText(QStringLiteral("channel_url"));
  item.thumbnailUrl = r.optText(QStringLiteral("thumbnail_url"));
  // The deleted flag is read outside the RowReader, so it never rejects the row. Only an integer 1
  // or a bool true counts as deleted; a missing value, 0 or the text "1" means not deleted.
  const QVariant deleted = row.value(QStringLiteral("is_deleted_from_upstream"));
  item.isDeletedFromUpstream =
      (RowReader::isInteger(deleted) || deleted.metaType().id() == QMetaType::Bool) && deleted.toLongLong() == 1;
  item.createdAt = r.lenientOptTime(QStringLiteral("created_at"));
  item.updatedAt = r.lenientOptTime(QStringLiteral("updated_at"));
  if (!r.ok()) {
    logsErr(QStringLiteral("CustomPlaylistItem.fromJson: bad row: ") + r.errorText());
    return std::nullopt;
  }
  return item;
}

// The flag is written as integer 0 or 1, which the reader above accepts back; times and optional
// texts use the same column helpers as the playlist row.
QVariantMap CustomPlaylistItem::toDBRow() const {
  return {
      {QStringLiteral("uuid"), uuid},
      {QStringLiteral("playlist_uuid"), playlistUuid},
      {QStringLiteral("title"), title},
      {QStringLiteral("url"), optionalColumn(url)},
      {QStringLiteral("channel"), optionalColumn(channel)},
      {QStringLiteral("channel_url"), optionalColumn(channelUrl)},
      {QStringLiteral("thumbnail_url"), optionalColumn(thumbnailUrl)},
      {QStringLiteral("is_deleted_from_upstream"), qint64(isDeletedFromUpstream ? 1 : 0)},
      {QStringLiteral("sort_order"), sortOrder},
      {QStringLiteral("created_at"), IsoTime::toColumn(createdAt)},
      {QStringLiteral("updated_at"), IsoTime::toColumn(updatedAt)},
  };
}
