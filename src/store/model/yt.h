#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// What the video service's playlist client yields for one playlist: the
// playlist and its videos in the playlist's order. The importer stores these
// as a custom playlist and its items.

struct YTThumbnailSet {
  QString lowResUrl;
  QString mediumResUrl;
  QString highResUrl;
  QString standardResUrl;
  QString maxResUrl;
};

struct YTVideo {
  QString id;
  QString title;
  QString author;
  std::optional<std::chrono::seconds> duration;
  YTThumbnailSet thumbnails;
};

struct YTPlaylist {
  QString id;
  QString title;
  QString author;
  QString description;
};

struct YTExplodePlaylist {
  YTPlaylist playlist;
  QList<YTVideo> videos;
};

// Addresses on the video service.
namespace YTUrls {
// The service's web origin, without trailing "/".
QString webOrigin();
// webOrigin + "/playlist?list=" + id
QString playlistPageUrl(const QString &playlistId);
// webOrigin + "/watch?v=" + id
QString watchUrl(const QString &videoId);
// The thumbnail host (setting "video_service_thumbnail_host", an http(s)
// origin), without trailing "/".
QString thumbnailHost();
// thumbnailHost + "/vi/" + id + "/hqdefault.jpg": the stored art of a video.
QString videoThumbnailUrl(const QString &videoId);
} // namespace YTUrls
