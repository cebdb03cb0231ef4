/*
 * Builds read marks for the post_activities table. newFromPost makes a new mark that is not yet
 * stored, fromMap reads a stored row through RowReader, and toJson writes the column map back.
 * Times round-trip through IsoTime as local texts without an offset.
 */
#include "store/model/post_activity.h"

#include "store/model/author.h"
#include "store/model/post.h"

PostActivity PostActivity::newFromPost(const Post &post) {
  PostActivity activity;
  activity.site = post.site;
  activity.postId = post.id;
  activity.postType = post.postType;
  activity.hasRead = true;
  // This takes the local clock time. updatedAt copies it, so a new mark has equal times.
  activity.createdAt = QDateTime::currentDateTime();
  activity.updatedAt = activity.createdAt;
  return activity;
}

std::optional<PostActivity> PostActivity::fromMap(const QVariantMap &row) {
  RowReader reader(row);
  const auto site = reader.reqText(QStringLiteral("site"));
  const auto postId = reader.reqInt(QStringLiteral("post_id"));
  const auto postType = reader.reqText(QStringLiteral("post_type"));
  const auto id = reader.optInt(QStringLiteral("id"));
  // A mark with a damaged time still marks the post read.
  const auto createdAt = reader.lenientOptTime(QStringLiteral("created_at"));
  const auto updatedAt = reader.lenientOptTime(QStringLiteral("updated_at"));
  if (!reader.ok()) {
    RowRead::logRejectedRow("PostActivity", reader);
    return std::nullopt;
  }
  PostActivity activity;
  // An absent or null id gives 0, the same as a mark from newFromPost that is not yet stored.
  activity.id = id.value_or(0);
  activity.site = *site;
  activity.postId = *postId;
  activity.postType = *postType;
  activity.hasRead = RowRead::isIntegerOne(row.value(QStringLiteral("has_read")));
  activity.createdAt = createdAt.value_or(QDateTime());
  activity.updatedAt = updatedAt.value_or(QDateTime());
  return activity;
}

QVariantMap PostActivity::toJson(bool withoutId) const {
  // An invalid time is written as an empty text, not as null, unlike IsoTime::toColumn.
  auto timeText = [](const QDateTime &time) { return time.isValid() ? IsoTime::toLocalText(time) : QString(); };
  QVariantMap map{
      {QStringLiteral("site"), site},
      {QStringLiteral("post_id"), postId},
      {QStringLiteral("post_type"), postType},
      {QStringLiteral("has_read"), hasRead ? 1 : 0},
      {QStringLiteral("created_at"), timeText(createdAt)},
      {QStringLiteral("updated_at"), timeText(updatedAt)},
  };
  // With withoutId the map has no "id" key at all, rather than an id of 0.
  if (!withoutId) map.insert(QStringLiteral("id"), id);
  return map;
}
