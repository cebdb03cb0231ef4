#pragma once

#include "store/model/custom_playlist.h"
#include "store/model/media/media_activity.h"
#include "store/model/media/media_album.h"
#include "store/model/media/media_content.h"
#include "store/model/yt.h"
#include "store/repo/database.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// The media half of the query layer: albums and items of the audio library
// (content database, Quran catalogue, imported playlists), listening progress
// and imported playlist storage (user-data database).
//
// Unless stated otherwise a failing statement is logged by the guarded
// operations and reads as nothing: none, an empty list, no change.
namespace Methods {

// --- albums ---

// With the hidden feature switch off: every album with at least one item that
// narrates a post, whatever its status. The statement runs unguarded: its
// failure, or a row that does not convert, comes back as the error.
// With the switch on: the published albums, newest first (guarded).
QCoro::Task<DbResult<QList<MediaAlbum>>> getAlbums();
// Every imported playlist as an album, in the table's order.
QCoro::Task<QList<MediaAlbum>> getCustomAlbums();

// A playlist UUID wins over the id; ids above 10,000,000 are reciter albums of
// the catalogue. The album's status plays no part.
QCoro::Task<std::optional<MediaAlbum>> getMediaAlbum(std::optional<qint64> albumId,
                                                     std::optional<QString> playlistUuid = std::nullopt);
QCoro::Task<std::optional<MediaAlbum>> getMediaAlbumFromCPUuid(QString playlistUuid);
// A playlist item UUID wins over the id: the album is the item's playlist.
QCoro::Task<std::optional<MediaAlbum>> getMediaAlbum2(std::optional<qint64> albumId,
                                                      std::optional<QString> playlistItemUuid);
QCoro::Task<std::optional<CustomPlaylistItem>> getCPItem(QString playlistItemUuid);
// The stored playlist of a fetched one (found by its page address).
QCoro::Task<std::optional<MediaAlbum>> getMediaAlbumFromYtPlaylist(YTExplodePlaylist fetched);

// --- items ---

// The newest published items of every album (ties all kept), newest first, at
// most 15 before items of unpublished or missing albums are dropped.
QCoro::Task<QList<MediaContent>> getLatestMediaContents();
// The published item that narrates a post; with its album's art and title, or
// the default art and the title "__/__/" when the album row is missing.
QCoro::Task<std::optional<MediaContent>> getMediaContentByPost(qint64 postId, QString postType, QString site);
QCoro::Task<QList<MediaContent>> getContents(MediaAlbum album);
// The videos of an imported playlist by sort order, each with its own art.
QCoro::Task<QList<MediaContent>> getMediaContentsOfCP(QString playlistUuid);
QCoro::Task<std::optional<CustomPlaylist>> getCPByUuid(QString playlistUuid);
QCoro::Task<std::optional<CustomPlaylist>> getCPByUrl(QString playlistUrl);
// A playlist item UUID wins over the id; ids above 20,000,000 are recitations.
QCoro::Task<std::optional<MediaContent>> getMediaContent(qint64 contentId,
                                                         std::optional<QString> playlistItemUuid = std::nullopt);
// The published checksum of a server item's file (the `sha` column), empty
// when the row has none or the item is not a server item of that album.
QCoro::Task<QString> getMediaContentSha(qint64 contentId, qint64 albumId);
// One playlist video by its UUID, with the playlist's art (not the video's).
QCoro::Task<std::optional<MediaContent>> getMediaContentFromCPItemUuid(QString playlistItemUuid);
// The usable art of every album, then the default album art.
QCoro::Task<QStringList> getAllMediaAlbumArtUrls();

// --- listening progress ---

// The item's progress row, inserted at position 0 when there is none. A failed
// insert still answers a record, made from the row it tried to write.
QCoro::Task<MediaActivity> getOrCreateMediaActivity(MediaContent content);
// Stores the position's whole seconds; the fraction is dropped.
QCoro::Task<> updateMediaActivity(qint64 albumId, qint64 contentId, std::chrono::milliseconds position,
                                  bool isCompleted);
QCoro::Task<> updateMediaActivityIsCompleted(qint64 albumId, qint64 contentId, bool isCompleted);
// The item of the album's most recently updated progress row.
QCoro::Task<std::optional<MediaContent>> getLastPlayedContentOfAlbum(qint64 albumId);
// Content key to progress. With item UUIDs the rows of those playlist items,
// else the rows of the album; the most recently updated row of a key wins.
QCoro::Task<QMap<QString, MediaActivity>> getMediaActivities(qint64 albumId, QStringList playlistItemUuids);
QCoro::Task<bool> hadAnyMediaActivity();
QCoro::Task<std::optional<MediaActivity>> getLatestMediaActivity();

// --- imported playlists ---

// Stores a fetched playlist, the first time or again. On a re-sync stored
// videos keep their UUIDs (found by watch address) and take their new places;
// videos the service no longer lists are flagged and sort after the others.
// Progress rows, files and stored titles are left alone. A playlist without
// videos is refused with a log line and changes nothing.
QCoro::Task<> syncYoutubePlaylist(YTExplodePlaylist fetched);
// Removes the playlist's items and then the playlist; its progress rows stay.
QCoro::Task<> deleteCP(QString playlistUuid);

} // namespace Methods
