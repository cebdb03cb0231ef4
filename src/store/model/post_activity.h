#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

class Post;

// A read mark: a row of the user-data table `post_activities`.
class PostActivity {
  Q_GADGET
  Q_PROPERTY(qint64 id MEMBER id)
  Q_PROPERTY(QString site MEMBER site)
  Q_PROPERTY(qint64 postId MEMBER postId)
  Q_PROPERTY(QString postType MEMBER postType)
  Q_PROPERTY(bool hasRead MEMBER hasRead)
  Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
  Q_PROPERTY(QDateTime updatedAt MEMBER updatedAt)

public:
  qint64 id = 0; // 0 until stored
  QString site;
  qint64 postId = 0;
  QString postType;
  bool hasRead = false;
  QDateTime createdAt;
  QDateTime updatedAt;

  // A new mark for the post: not stored yet, read, made now (local time).
  static PostActivity newFromPost(const Post &post);
  // None (and a log line) unless `site` and `post_type` are texts, `post_id`
  // an integer, and `id`, `created_at`, `updated_at` absent, null or of their
  // kind. `id` defaults to 0, `has_read` is true only for the integer 1, and a
  // time text that is not ISO-8601 stays null.
  static std::optional<PostActivity> fromMap(const QVariantMap &row);

  // The column map: `site`, `post_id`, `post_type`, `has_read` (1 or 0),
  // `created_at`, `updated_at` (local times, with milliseconds, without
  // offset), and `id` unless `withoutId`.
  QVariantMap toJson(bool withoutId) const;

  bool operator==(const PostActivity &) const = default;
};
