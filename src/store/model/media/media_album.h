#pragma once

#include "store/model/custom_playlist.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// A list of items: a server album, an imported playlist, one reciter's album
// or the Quran root album.
struct MediaAlbum {
  Q_GADGET
  Q_PROPERTY(qint64 id MEMBER id CONSTANT)
  Q_PROPERTY(QString title MEMBER title CONSTANT)
  Q_PROPERTY(QString mainTitle READ mainTitle CONSTANT)
  Q_PROPERTY(QString english READ englishText CONSTANT)
  Q_PROPERTY(QString thumbnail READ getThumbnailUrlOrDefault CONSTANT)
  Q_PROPERTY(QString status MEMBER status CONSTANT)
  Q_PROPERTY(QString language READ languageText CONSTANT)
  Q_PROPERTY(int type MEMBER type CONSTANT)
  Q_PROPERTY(bool isCustom MEMBER isCustom CONSTANT)

public:
  qint64 id = 0;
  QString title;
  std::optional<QString> english;
  std::optional<QString> thumbnailUrl;
  QString status;
  std::optional<QString> language;
  int type = 1; // 1: server, imported or Quran root album; 3: a reciter's album
  bool isCustom = false;
  std::optional<QString> customPlaylistUuid;
  std::optional<CustomPlaylist> customPlaylist;

  // A media_albums row; none, with a log line, when a column has the wrong
  // kind, a required one is missing or a time does not parse.
  static std::optional<MediaAlbum> fromJson(const QVariantMap &row);
  static MediaAlbum fromCustomPlaylist(const CustomPlaylist &playlist);
  // The tile that opens the reciter list; "en" gives the English title and
  // art, every other segment the Bengali ones.
  static MediaAlbum getQuranAlbum(const QString &segment);

  // The first line of the title.
  QString mainTitle() const;
  // The art as a normalised URL, or the default art when there is none or it
  // does not parse.
  QString getThumbnailUrlOrDefault() const;

  // The columns of media_albums copied from a row, a missing one as null.
  static QVariantMap toDBRow(const QVariantMap &row);
  static const QStringList &dbColumns();

  QString englishText() const { return english.value_or(QString()); }
  QString languageText() const { return language.value_or(QString()); }
};

Q_DECLARE_METATYPE(MediaAlbum)
