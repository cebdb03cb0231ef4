#pragma once

#include "store/file_util/file_util_media.h"
#include "store/model/media/file_format.h"
#include "store/model/quran_data/surah.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <optional>

struct CustomPlaylistItem;
class QuranData;

// One playable item: a server item, a playlist video or a Quran recitation.
struct MediaContent {
  Q_GADGET
  Q_PROPERTY(qint64 id MEMBER id CONSTANT)
  Q_PROPERTY(QString title MEMBER title CONSTANT)
  Q_PROPERTY(qint64 albumId MEMBER albumId CONSTANT)
  Q_PROPERTY(QString albumTitle READ albumTitleText CONSTANT)
  Q_PROPERTY(QString thumbnail MEMBER thumbnail CONSTANT)
  Q_PROPERTY(int type MEMBER type CONSTANT)
  Q_PROPERTY(bool isYoutubeItem MEMBER isYoutubeItem CONSTANT)
  Q_PROPERTY(qint64 durationSeconds READ durationSeconds CONSTANT)
  Q_PROPERTY(QString site READ siteText CONSTANT)
  Q_PROPERTY(qint64 postId READ postIdValue CONSTANT)
  Q_PROPERTY(QString key READ toKey CONSTANT)
  Q_PROPERTY(QString extension READ extension CONSTANT)

public:
  qint64 id = 0;
  QString title;
  std::optional<QString> english;      // file stem of the local file
  std::optional<QString> albumEnglish; // album directory below the media root
  qint64 albumId = 0;
  FileFormat fileFormat = FileFormat::MP3;
  std::optional<QUrl> streamUrl;
  std::optional<QString> site;
  std::optional<qint64> postId;
  std::optional<QString> postType;
  int type = 1; // 1: server item or playlist video; 3: recitation
  bool isYoutubeItem = false;
  std::optional<QString> youtubeUrl;
  std::optional<QString> cpItemUuid;
  std::optional<std::chrono::seconds> duration;
  std::optional<QDateTime> createdAt;
  std::optional<QString> albumTitle;
  QString thumbnail;
  std::optional<QString> thumbnailUrl;
  std::optional<Surah> surah;

  // A media_contents row. None, with a log line, when a column has the wrong
  // kind, a required one is missing, a time does not parse or stream_url is
  // not a URL.
  static std::optional<MediaContent> fromJson(const QVariantMap &row, const QString &defaultThumbnail,
                                              const std::optional<QString> &albumEnglish,
                                              const std::optional<QString> &albumTitle);
  static MediaContent fromCustomPlaylistItem(const QString &thumbnail, qint64 albumId, const QString &albumTitle,
                                             const CustomPlaylistItem &item);

  // "media-content-<content>-<album>", or for a playlist video
  // "media-content-yt-<content>-<album>-<item uuid>". An empty UUID counts as none.
  static QString getMediaContentKey(qint64 albumId, qint64 contentId, const std::optional<QString> &itemUuid);
  QString toKey() const;

  // The album directory and the file below the media root; "" (with a log
  // line) when a name from the data is no single safe path segment.
  QString getLocalAlbumPath(const QString &mediaRoot) const;
  QString getLocalContentPath(const QString &mediaRoot) const;
  bool isDownloaded(const QString &mediaRoot) const;
  // The same below FileUtilMedia's root.
  QString getLocalAlbumPath() const;
  QString getLocalContentPath() const;
  bool isDownloaded() const;
  MediaItemFile toItemFile(const QString &mediaRoot) const;
  MediaItemFile toItemFile() const;

  // Where the audio is fetched from; recitations look their reciter up in the
  // catalogue. Never fails: problems are logged and give none.
  std::optional<QUrl> downloadUri(const QuranData &catalogue) const;
  QCoro::Task<std::optional<QUrl>> getDownloadUri(QuranData catalogue) const;

  // The reciter id text of a recitation; none without a surah.
  std::optional<QString> qariId() const;

  // The columns of media_contents copied from a row, a missing one as null.
  static QVariantMap toDBRow(const QVariantMap &row);
  static const QStringList &dbColumns();

  QString albumTitleText() const { return albumTitle.value_or(QString()); }
  QString siteText() const { return site.value_or(QString()); }
  qint64 postIdValue() const { return postId.value_or(0); }
  qint64 durationSeconds() const { return duration ? duration->count() : 0; }
  QString extension() const { return FileFormatValues::toText(fileFormat); }
};

Q_DECLARE_METATYPE(MediaContent)
