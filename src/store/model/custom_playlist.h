#pragma once

#include "store/model/yt.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// One imported video-service playlist: a row of custom_playlists.
struct CustomPlaylist {
  Q_GADGET
  Q_PROPERTY(QString uuid MEMBER uuid CONSTANT)
  Q_PROPERTY(QString title MEMBER title CONSTANT)
  Q_PROPERTY(QString url READ urlText CONSTANT)
  Q_PROPERTY(QString channel READ channelText CONSTANT)
  Q_PROPERTY(QString thumbnailUrl READ thumbnailUrlText CONSTANT)

public:
  QString uuid;
  QString title;
  std::optional<QString> url;
  std::optional<QString> channel;
  std::optional<QString> channelUrl;
  std::optional<QString> thumbnailUrl;
  std::optional<QDateTime> lastSyncedAt;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;

  // None (with a log line) when uuid or title is not a text, or a time or
  // optional column holds something other than a text. A time text that does
  // not parse, and a null time (toDBRow writes absent times as null), only
  // leave that time out.
  static std::optional<CustomPlaylist> fromJson(const QVariantMap &row);
  QVariantMap toDBRow() const;

  // The record of a fetched playlist. Without a UUID (or with an empty one)
  // a new one is made: that is an import; a refresh passes the stored one.
  static CustomPlaylist fromYoutubePlaylist(const std::optional<QDateTime> &createdAt,
                                            const YTExplodePlaylist &fetched,
                                            const std::optional<QString> &thumbnailUrl,
                                            const std::optional<QDateTime> &updatedAt,
                                            const std::optional<QString> &uuid = std::nullopt);

  QString urlText() const { return url.value_or(QString()); }
  QString channelText() const { return channel.value_or(QString()); }
  QString thumbnailUrlText() const { return thumbnailUrl.value_or(QString()); }
};

// One video of an imported playlist: a row of custom_playlist_items.
struct CustomPlaylistItem {
  Q_GADGET
  Q_PROPERTY(QString uuid MEMBER uuid CONSTANT)
  Q_PROPERTY(QString playlistUuid MEMBER playlistUuid CONSTANT)
  Q_PROPERTY(QString title MEMBER title CONSTANT)
  Q_PROPERTY(bool isDeletedFromUpstream MEMBER isDeletedFromUpstream CONSTANT)
  Q_PROPERTY(qint64 sortOrder MEMBER sortOrder CONSTANT)

public:
  QString uuid;
  QString playlistUuid;
  QString title;
  std::optional<QString> url;
  std::optional<QString> thumbnailUrl;
  std::optional<QString> channel;
  std::optional<QString> channelUrl;
  bool isDeletedFromUpstream = false;
  std::optional<QDateTime> updatedAt;
  std::optional<QDateTime> createdAt;
  qint64 sortOrder = 0;

  // None (with a log line) when uuid, playlist_uuid or title is not a text,
  // a time column holds a non-text, or sort_order is not an integer. Times
  // read as in CustomPlaylist.
  static std::optional<CustomPlaylistItem> fromJson(const QVariantMap &row);
  QVariantMap toDBRow() const;
};

Q_DECLARE_METATYPE(CustomPlaylist)
Q_DECLARE_METATYPE(CustomPlaylistItem)
