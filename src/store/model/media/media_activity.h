#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

struct MediaContent;

// The listening progress of one item: a row of media_activities (without its id).
struct MediaActivity {
  Q_GADGET
  Q_PROPERTY(qint64 albumId MEMBER albumId CONSTANT)
  Q_PROPERTY(qint64 contentId MEMBER contentId CONSTANT)
  Q_PROPERTY(bool isCompleted MEMBER isCompleted CONSTANT)
  Q_PROPERTY(qint64 currentTimeSeconds READ currentTimeSeconds CONSTANT)
  Q_PROPERTY(QString contentKey READ toContentKey CONSTANT)

public:
  qint64 albumId = 0;
  qint64 contentId = 0;
  std::optional<QString> site;
  std::optional<qint64> postId;
  std::optional<QString> postType;
  std::optional<QString> customPlaylistItemUuid;
  std::chrono::milliseconds currentTime{0};
  bool isCompleted = false;
  QDateTime createdAt;
  QDateTime updatedAt;

  // None, with a log line, when id, album_id, content_id, current_time or
  // is_completed is not an integer, or a time is not a parseable text.
  static std::optional<MediaActivity> fromJson(const QVariantMap &row);
  // current_time in whole seconds (the fraction dropped), is_completed 1/0,
  // times as local ISO-8601 texts; no id.
  QVariantMap toDBRow() const;
  static MediaActivity newFromContent(const MediaContent &content);

  // Where playback resumes: 10 s before the stored position, never before 0;
  // 0 for a completed item.
  std::chrono::milliseconds position() const;
  QString toContentKey() const;

  qint64 currentTimeSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(currentTime).count();
  }
};

Q_DECLARE_METATYPE(MediaActivity)
