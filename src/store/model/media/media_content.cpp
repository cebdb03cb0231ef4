/*
 * Builds a MediaContent from a media_contents row or from a playlist video, and derives the item
 * key, the local file paths and the download URL. Local paths are built one segment at a time
 * through SafePath. Any name from the data that is not a safe segment gives an empty path, and
 * later steps treat that as no file. The download URL depends on the kind: playlist videos use
 * their video link, server items their stream URL, and recitations are looked up in the Quran
 * catalogue.
 */
#include "store/model/media/media_content.h"

#include "store/helper/logger.h"
#include "store/helper/safe_path.h"
#include "store/model/custom_playlist.h"
#include "store/model/media/media_ids.h"
#include "store/model/media/media_settings.h"
#include "store/model/media/row_value.h"
#include "store/model/quran_data/quran_data.h"

#include <QFileInfo>

namespace {

// A name from the data as one path segment below root, or "" with a log line.
QString safeSegment(const QString &root, const QString &name, const MediaContent &content) {
  const auto joined = SafePath::join(root, name);
  if (!joined) {
    logsErr(QStringLiteral("MediaContent: refused path segment \"") + name + QStringLiteral("\" below ") + root +
            QStringLiteral(" for id: ") + QString::number(content.id) + QStringLiteral(", title: ") + content.title);
    return QString();
  }
  return *joined;
}

// A missing or empty name falls back to the numeric id; for example, no english and id 7 gives
// "7".
QString nonEmptyOr(const std::optional<QString> &text, qint64 fallback) {
  return (text && !text->isEmpty()) ? *text : QString::number(fallback);
}

// Percent-encodes each part between slashes but keeps the slashes, so "a b/c" becomes "a%20b/c".
QString encodedPath(const QString &path) {
  QStringList parts = path.split(QLatin1Char('/'));
  for (QString &part : parts)
    part = QString::fromLatin1(QUrl::toPercentEncoding(part));
  return parts.join(QLatin1Char('/'));
}

} // namespace

std::optional<MediaContent> MediaContent::fromJson(const QVariantMap &row, const QString &defaultThumbnail,
                                                   const std::optional<QString> &albumEnglish,
                                                   const std::optional<QString> &albumTitle) {
  RowReader r(row);
  MediaContent c;
  // thumbnail_url and file_extension are read straight from the map, not through r. A wrong kind
  // in either column falls back to the default instead of rejecting the row.
  const QVariant thumb = row.value(QStringLiteral("thumbnail_url"));
  c.thumbnail = (RowReader::isText(thumb) && !thumb.toString().isEmpty()) ? thumb.toString() : defaultThumbnail;
  c.id = r.reqInt(QStringLiteral("id")).value_or(0);
  c.title = r.reqText(QStringLiteral("title")).value_or(QString());
  c.english = r.optText(QStringLiteral("english"));
  c.albumId = r.reqInt(QStringLiteral("album_id")).value_or(0);
  const QVariant ext = row.value(QStringLiteral("file_extension"));
  c.fileFormat =
      FileFormatValues::fromText(RowReader::isText(ext) ? std::optional<QString>(ext.toString()) : std::nullopt);
  // A missing stream_url is already recorded as a failure by reqText; a present one that fails
  // strict URL parsing is added as a failure too.
  if (const auto stream = r.reqText(QStringLiteral("stream_url"))) {
    const QUrl url(*stream, QUrl::StrictMode);
    if (url.isValid())
      c.streamUrl = url;
    else
      r.fail(QStringLiteral("stream_url is not a URL: ") + *stream);
  }
  if (const auto seconds = r.optInt(QStringLiteral("duration"))) c.duration = std::chrono::seconds(*seconds);
  c.site = r.optText(QStringLiteral("site"));
  c.postId = r.optInt(QStringLiteral("post_id"));
  c.postType = r.optText(QStringLiteral("post_type"));
  c.createdAt = r.reqTime(QStringLiteral("created_at"));
  // Read for their kind only.
  r.reqText(QStringLiteral("content_type"));
  r.reqText(QStringLiteral("status"));
  r.reqTime(QStringLiteral("updated_at"));
  r.optText(QStringLiteral("desc"));
  r.optInt(QStringLiteral("size"));
  r.optTime(QStringLiteral("deleted_at"));
  if (!r.ok()) {
    logsErr(QStringLiteral("MediaContent.fromJson: bad row: ") + r.errorText());
    return std::nullopt;
  }
  // The album names come from the caller, not the row, and getLocalAlbumPath builds the directory
  // from them.
  c.albumEnglish = albumEnglish;
  c.albumTitle = albumTitle;
  c.type = 1;
  return c;
}

MediaContent MediaContent::fromCustomPlaylistItem(const QString &thumbnail, qint64 albumId, const QString &albumTitle,
                                                  const CustomPlaylistItem &item) {
  MediaContent c;
  c.id = MediaIds::customId(item.uuid);
  c.title = item.title;
  c.english = item.uuid;
  c.albumEnglish = item.playlistUuid;
  c.albumId = albumId;
  c.albumTitle = albumTitle;
  // Playlist videos are kept as M4A files, so their local file name ends in .m4a.
  c.fileFormat = FileFormat::M4A;
  c.type = 1;
  c.isYoutubeItem = true;
  c.youtubeUrl = item.url;
  c.cpItemUuid = item.uuid;
  c.thumbnail = thumbnail;
  c.thumbnailUrl = item.thumbnailUrl;
  c.duration = std::chrono::seconds(0);
  c.createdAt = QDateTime::currentDateTime();
  return c;
}

QString MediaContent::getMediaContentKey(qint64 albumId, qint64 contentId, const std::optional<QString> &itemUuid) {
  // For example, album 5, content 9 and UUID "u" give "media-content-yt-9-5-u"; without a UUID the
  // key is "media-content-9-5". The content id comes before the album id.
  if (itemUuid && !itemUuid->isEmpty()) {
    return QStringLiteral("media-content-yt-") + QString::number(contentId) + QLatin1Char('-') +
           QString::number(albumId) + QLatin1Char('-') + *itemUuid;
  }
  return QStringLiteral("media-content-") + QString::number(contentId) + QLatin1Char('-') + QString::number(albumId);
}

QString MediaContent::toKey() const { return getMediaContentKey(albumId, id, cpItemUuid); }

QString MediaContent::getLocalAlbumPath(const QString &mediaRoot) const {
  QString base = mediaRoot;
  // Recitations sit one level deeper, under a Quran directory; other kinds sit directly below the
  // root.
  if (type == 3) base = safeSegment(mediaRoot, QStringLiteral("Quran"), *this);
  if (base.isEmpty()) return QString();
  return safeSegment(base, nonEmptyOr(albumEnglish, albumId), *this);
}

QString MediaContent::getLocalContentPath(const QString &mediaRoot) const {
  const QString albumPath = getLocalAlbumPath(mediaRoot);
  if (albumPath.isEmpty()) return QString();
  // For example, no english, id 7 and MP3 give a file named "7.mp3" in the album directory. For a
  // recitation with no albumEnglish and album 42, that directory is Quran, then 42, below the
  // root.
  return safeSegment(albumPath, nonEmptyOr(english, id) + QLatin1Char('.') + extension(), *this);
}

bool MediaContent::isDownloaded(const QString &mediaRoot) const {
  const QString path = getLocalContentPath(mediaRoot);
  // An empty path means a name was refused, and that counts as not downloaded.
  return !path.isEmpty() && QFileInfo(path).isFile();
}

QString MediaContent::getLocalAlbumPath() const {
  return getLocalAlbumPath(FileUtilMedia::shared().rootMediaDirPath());
}
QString MediaContent::getLocalContentPath() const {
  return getLocalContentPath(FileUtilMedia::shared().rootMediaDirPath());
}
bool MediaContent::isDownloaded() const { return isDownloaded(FileUtilMedia::shared().rootMediaDirPath()); }

MediaItemFile MediaContent::toItemFile(const QString &mediaRoot) const {
  MediaItemFile file;
  file.title = title;
  file.localContentPath = getLocalContentPath(mediaRoot);
  file.localAlbumPath = getLocalAlbumPath(mediaRoot);
  file.streamUrl = streamUrl ? streamUrl->toString() : QString();
  return file;
}

MediaItemFile MediaContent::toItemFile() const { return toItemFile(FileUtilMedia::shared().rootMediaDirPath()); }

std::optional<QUrl> MediaContent::downloadUri(const QuranData &catalogue) const {
  if (isYoutubeItem) {
    // Playlist videos use their video link, parsed in tolerant mode; no link or an invalid one
    // gives none.
    if (!youtubeUrl) return std::nullopt;
    const QUrl url(*youtubeUrl);
    if (!url.isValid()) return std::nullopt;
    return url;
  }
  // Server items return the stream URL as it was read; any kind other than 1 or 3 has no source.
  if (type == 1) return streamUrl;
  if (type != 3) return std::nullopt;

  const QString who =
      QStringLiteral(" for qari audio, id: ") + QString::number(id) + QStringLiteral(", title: ") + title;
  if (!surah) {
    logsErr(QStringLiteral("surah is null") + who);
    return std::nullopt;
  }
  const auto qari = qariId();
  if (!qari) {
    logsErr(QStringLiteral("qariId is null") + who);
    return std::nullopt;
  }
  // The reciter must be in the catalogue even when a storage location is configured for it,
  // because this lookup comes first.
  const auto found = catalogue.findQari(*qari);
  if (!found) {
    logsErr(QStringLiteral("qari is null") + who);
    return std::nullopt;
  }
  const QString nnn = surah->suraStr();
  const auto locations = MediaSettings::qariStorageLocations();
  // A configured location serves .opus files named by the surah text. Otherwise the archive URL
  // uses the reciter's relative path, encoded segment by segment, and ends in .mp3.
  if (locations.contains(*qari)) return QUrl(locations.value(*qari) + QLatin1Char('/') + nnn + QStringLiteral(".opus"));
  return QUrl(MediaSettings::quranArchiveBaseUrl() + QStringLiteral("quran/") + encodedPath(found->relativePath) +
              QLatin1Char('/') + nnn + QStringLiteral(".mp3"));
}

// Because the catalogue is taken by value, the coroutine frame owns its own copy; the URL is
// computed without awaiting anything.
QCoro::Task<std::optional<QUrl>> MediaContent::getDownloadUri(QuranData catalogue) const {
  co_return downloadUri(catalogue);
}

std::optional<QString> MediaContent::qariId() const {
  // The reciter id is taken from bits of the item id through MediaIds::qariIdOf; without a surah
  // there is none.
  if (!surah) return std::nullopt;
  return MediaIds::qariIdOf(id);
}

// These are the columns toDBRow copies, in this order. sha is copied even though fromJson never
// reads it.
const QStringList &MediaContent::dbColumns() {
  static const QStringList columns{
      QStringLiteral("id"),
      QStringLiteral("title"),
      QStringLiteral("english"),
      QStringLiteral("desc"),
      QStringLiteral("content_type"),
      QStringLiteral("album_id"),
      QStringLiteral("thumbnail_url"),
      QStringLiteral("stream_url"),
      QStringLiteral("site"),
      QStringLiteral("post_id"),
      QStringLiteral("post_type"),
      QStringLiteral("file_extension"),
      QStringLiteral("duration"),
      QStringLiteral("size"),
      QStringLiteral("sha"),
      QStringLiteral("status"),
      QStringLiteral("created_at"),
      QStringLiteral("updated_at"),
      QStringLiteral("deleted_at"),
  };
  return columns;
}

QVariantMap MediaContent::toDBRow(const QVariantMap &row) { return copyColumns(row, dbColumns()); }
