/*
 * Builds a MediaAlbum from a media_albums row, from an imported playlist or as the Quran root
 * tile, and copies album rows between databases. All three builders set type 1. Only
 * fromCustomPlaylist sets isCustom and keeps the playlist. Its id comes from MediaIds::customId of
 * the UUID, so the same playlist always gets the same album id.
 */
#include "store/model/media/media_album.h"

#include "store/helper/logger.h"
#include "store/model/media/media_ids.h"
#include "store/model/media/media_settings.h"
#include "store/model/media/row_value.h"

#include <QUrl>

std::optional<MediaAlbum> MediaAlbum::fromJson(const QVariantMap &row) {
  RowReader r(row);
  MediaAlbum a;
  a.id = r.reqInt(QStringLiteral("id")).value_or(0);
  a.title = r.reqText(QStringLiteral("title")).value_or(QString());
  a.english = r.optText(QStringLiteral("english"));
  a.status = r.reqText(QStringLiteral("status")).value_or(QString());
  a.language = r.optText(QStringLiteral("language"));
  const auto thumb = r.optText(QStringLiteral("thumbnail_url"));
  // A thumbnail of only spaces counts as none, so getThumbnailUrlOrDefault falls back to the
  // default art.
  if (thumb && !thumb->trimmed().isEmpty()) a.thumbnailUrl = thumb;
  // Read for their kind only.
  r.reqText(QStringLiteral("album_type"));
  r.reqTime(QStringLiteral("created_at"));
  r.reqTime(QStringLiteral("updated_at"));
  r.optText(QStringLiteral("desc"));
  r.optInt(QStringLiteral("author_id"));
  r.optTime(QStringLiteral("deleted_at"));
  if (!r.ok()) {
    logsErr(QStringLiteral("MediaAlbum.fromJson: bad row: ") + r.errorText());
    return std::nullopt;
  }
  a.type = 1;
  a.isCustom = false;
  return a;
}

MediaAlbum MediaAlbum::fromCustomPlaylist(const CustomPlaylist &playlist) {
  MediaAlbum a;
  a.id = MediaIds::customId(playlist.uuid);
  a.title = playlist.title;
  // For a playlist, english holds the playlist UUID, in the place where a server album keeps its
  // English name.
  a.english = playlist.uuid;
  a.thumbnailUrl = playlist.thumbnailUrl;
  a.status = QStringLiteral("published");
  a.language = QStringLiteral("en");
  a.type = 1;
  a.isCustom = true;
  a.customPlaylistUuid = playlist.uuid;
  a.customPlaylist = playlist;
  return a;
}

MediaAlbum MediaAlbum::getQuranAlbum(const QString &segment) {
  // Any other segment, for example "bn", takes the Bengali title and art but is still stored as
  // the language.
  const bool en = segment == u"en";
  MediaAlbum a;
  a.id = MediaIds::kQuranAlbumId;
  a.title = en ? QStringLiteral("Quran") : QStringLiteral("কুরআন");
  a.english = QStringLiteral("quran");
  a.thumbnailUrl = en ? MediaSettings::quranAlbumArtUrlEn() : MediaSettings::quranAlbumArtUrlBn();
  a.status = QStringLiteral("published");
  a.language = segment;
  a.type = 1;
  a.isCustom = false;
  return a;
}

QString MediaAlbum::mainTitle() const {
  const qsizetype newline = title.indexOf(QLatin1Char('\n'));
  // For "Title\nSubtitle" this gives "Title"; a title without a newline is returned whole.
  return newline < 0 ? title : title.left(newline);
}

QString MediaAlbum::getThumbnailUrlOrDefault() const {
  if (thumbnailUrl) {
    // Strict parsing rejects malformed text; toString then returns the URL in its normalised form.
    const QUrl url(*thumbnailUrl, QUrl::StrictMode);
    if (url.isValid()) return url.toString();
  }
  return MediaSettings::defaultAlbumArtUrl();
}

// These are the columns toDBRow copies, in this order. The list includes r2_base_url, which
// fromJson does not read.
const QStringList &MediaAlbum::dbColumns() {
  static const QStringList columns{
      QStringLiteral("id"),         QStringLiteral("title"),         QStringLiteral("english"),
      QStringLiteral("desc"),       QStringLiteral("thumbnail_url"), QStringLiteral("r2_base_url"),
      QStringLiteral("album_type"), QStringLiteral("language"),      QStringLiteral("author_id"),
      QStringLiteral("status"),     QStringLiteral("created_at"),    QStringLiteral("updated_at"),
      QStringLiteral("deleted_at"),
  };
  return columns;
}

QVariantMap MediaAlbum::toDBRow(const QVariantMap &row) { return copyColumns(row, dbColumns()); }
