/*
 * Converts media_activities rows to and from MediaActivity and starts a fresh record for an item.
 * Every column in fromJson is read through one RowReader, so a single ok() check at the end
 * rejects the row if any column is bad. The content key built here matches the one
 * MediaContent::toKey builds, which is what ties a progress record to its item.
 */
#include "store/model/media/media_activity.h"

#include "store/helper/logger.h"
#include "store/model/media/media_content.h"
#include "store/model/media/row_value.h"

std::optional<MediaActivity> MediaActivity::fromJson(const QVariantMap &row) {
  RowReader r(row);
  MediaActivity a;
  // The id is read only to check its kind; the record keeps no id.
  r.reqInt(QStringLiteral("id"));
  a.albumId = r.reqInt(QStringLiteral("album_id")).value_or(0);
  a.contentId = r.reqInt(QStringLiteral("content_id")).value_or(0);
  a.site = r.optText(QStringLiteral("site"));
  a.postId = r.optInt(QStringLiteral("post_id"));
  a.postType = r.optText(QStringLiteral("post_type"));
  // The column holds whole seconds, which are widened to milliseconds here.
  a.currentTime = std::chrono::seconds(r.reqInt(QStringLiteral("current_time")).value_or(0));
  a.isCompleted = r.reqInt(QStringLiteral("is_completed")).value_or(0) > 0;
  a.createdAt = r.reqTime(QStringLiteral("created_at")).value_or(QDateTime());
  a.updatedAt = r.reqTime(QStringLiteral("updated_at")).value_or(QDateTime());
  a.customPlaylistItemUuid = r.optText(QStringLiteral("custom_playlist_item_uuid"));
  if (!r.ok()) {
    logsErr(QStringLiteral("MediaActivity.fromJson: bad row: ") + r.errorText());
    return std::nullopt;
  }
  return a;
}

QVariantMap MediaActivity::toDBRow() const {
  return {
      {QStringLiteral("album_id"), albumId},
      {QStringLiteral("content_id"), contentId},
      {QStringLiteral("site"), optionalColumn(site)},
      {QStringLiteral("post_id"), optionalColumn(postId)},
      {QStringLiteral("post_type"), optionalColumn(postType)},
      {QStringLiteral("current_time"), currentTimeSeconds()},
      {QStringLiteral("is_completed"), qint64(isCompleted ? 1 : 0)},
      {QStringLiteral("custom_playlist_item_uuid"), optionalColumn(customPlaylistItemUuid)},
      {QStringLiteral("created_at"), IsoTime::toColumn(createdAt)},
      {QStringLiteral("updated_at"), IsoTime::toColumn(updatedAt)},
  };
}

MediaActivity MediaActivity::newFromContent(const MediaContent &content) {
  MediaActivity a;
  a.albumId = content.albumId;
  a.contentId = content.id;
  a.site = content.site;
  a.postId = content.postId;
  a.postType = content.postType;
  // Copying cpItemUuid keeps toContentKey equal to content.toKey(), so the new record is found
  // under the item's key.
  a.customPlaylistItemUuid = content.cpItemUuid;
  a.currentTime = std::chrono::milliseconds(0);
  a.isCompleted = false;
  const QDateTime now = QDateTime::currentDateTime();
  a.createdAt = now;
  a.updatedAt = now;
  return a;
}

std::chrono::milliseconds MediaActivity::position() const {
  if (isCompleted) return std::chrono::milliseconds(0);
  // The stored time is cut to whole seconds first. For example, 25.7 s becomes 25 s and playback
  // resumes at 15 s; 9.9 s is under 10 s and resumes at 0.
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(currentTime);
  if (s >= std::chrono::seconds(10)) return s - std::chrono::seconds(10);
  return std::chrono::milliseconds(0);
}

QString MediaActivity::toContentKey() const {
  return MediaContent::getMediaContentKey(albumId, contentId, customPlaylistItemUuid);
}
