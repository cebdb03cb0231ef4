#pragma once

#include "audio/pages/album_track_model.h"
#include "store/model/media/media_activity.h"
#include "store/model/media/media_album.h"
#include "store/model/media/media_content.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <QCoroTask>

#include <optional>

class MediaDownloadProvider;
class MediaProviderAudioplayers;

// The album page: one album's header, download-all, search and tracks, and
// every action on them. Download state lives in MediaDownloadProvider,
// playback in MediaProviderAudioplayers; the page keeps only its own view.
class PageAlbumContentsState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(int routeIndex READ routeIndex WRITE setRouteIndex NOTIFY albumChanged)
  Q_PROPERTY(QString title READ title NOTIFY albumChanged)
  Q_PROPERTY(QString thumbnail READ thumbnail NOTIFY albumChanged)
  Q_PROPERTY(bool isCustom READ isCustom NOTIFY albumChanged)
  Q_PROPERTY(bool isReciterAlbum READ isReciterAlbum NOTIFY albumChanged)
  Q_PROPERTY(bool showPin READ showPin NOTIFY albumChanged)
  Q_PROPERTY(bool isPinned READ isPinned NOTIFY changed)
  Q_PROPERTY(QStringList headerLines READ headerLines NOTIFY changed)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(bool showDownloadAll READ showDownloadAll NOTIFY changed)
  Q_PROPERTY(QString downloadAllText READ downloadAllText NOTIFY changed)
  Q_PROPERTY(bool downloadAllIsLink READ downloadAllIsLink NOTIFY changed)
  Q_PROPERTY(bool showCancel READ showCancel NOTIFY changed)
  Q_PROPERTY(QString searchText READ searchText NOTIFY changed)
  Q_PROPERTY(bool showNoContent READ showNoContent NOTIFY changed)
  Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY changed)
  Q_PROPERTY(bool showNotificationNotice READ showNotificationNotice NOTIFY changed)
  Q_PROPERTY(bool isScrolled READ isScrolled NOTIFY changed)
  Q_PROPERTY(bool listReady READ listReady WRITE setListReady NOTIFY listReadyChanged)
  Q_PROPERTY(QVariantList albumMenuItems READ albumMenuItems NOTIFY albumChanged)
  Q_PROPERTY(AlbumTrackModel *tracks READ tracks CONSTANT)

public:
  static constexpr bool IS_STREAM_ENABLED = false;
  static constexpr int thumbnailSize = 100;
  static constexpr int kRowExtent = 50;

  explicit PageAlbumContentsState(QObject *parent = nullptr);

  void classBegin() override {}
  void componentComplete() override;

  // --- the page's rules ---
  static QStringList headerLinesFor(const MediaAlbum &album, const QList<MediaContent> &contents,
                                    const QMap<QString, MediaActivity> &activities);
  static QList<MediaContent> filterContents(const QList<MediaContent> &contents, const QString &text);
  struct AlbumMenuItem {
    QString label, icon, value;
    friend bool operator==(const AlbumMenuItem &, const AlbumMenuItem &) = default;
  };
  static QList<AlbumMenuItem> albumMenu(const MediaAlbum &album);

  // The holders it reads and drives; the shared ones unless a test gives others.
  void useServices(MediaDownloadProvider *downloads, MediaProviderAudioplayers *player);

  // Tests and the router give the album; the route's arguments otherwise.
  void setAlbum(MediaAlbum album, std::optional<MediaContent> content = std::nullopt);
  int routeIndex() const { return m_routeIndex; }
  void setRouteIndex(int index);

  const MediaAlbum &album() const { return m_album; }
  const QList<MediaContent> &contents() const { return m_contents; }
  const QList<MediaContent> &filteredContents() const { return m_filteredContents; }
  const QMap<QString, MediaActivity> &activities() const { return m_activities; }
  QString title() const { return m_album.mainTitle(); }
  QString thumbnail() const { return m_album.getThumbnailUrlOrDefault(); }
  bool isCustom() const { return m_album.isCustom; }
  bool isReciterAlbum() const { return m_album.type == 3; }
  bool showPin() const { return m_album.type == 1 && !m_album.isCustom; }
  bool isPinned() const;
  QStringList headerLines() const { return headerLinesFor(m_album, m_contents, m_activities); }
  bool isLoading() const { return m_isLoading; }
  bool isLoadStarted() const { return m_isLoadStarted; }
  bool showDownloadAll() const;
  QString downloadAllText() const;
  bool downloadAllIsLink() const;
  bool showCancel() const;
  QString searchText() const { return m_searchText; }
  bool showNoContent() const { return !m_searchText.isEmpty() && m_filteredContents.isEmpty(); }
  bool isRefreshing() const { return m_isRefreshing; }
  bool showNotificationNotice() const;
  bool isScrolled() const { return m_isScrolled; }
  bool listReady() const { return m_listReady; }
  void setListReady(bool ready);
  QVariantList albumMenuItems() const;
  AlbumTrackModel *tracks() { return &m_tracks; }

  // --- actions (rows by their place in the shown list) ---
  Q_INVOKABLE void tapRow(int row);
  Q_INVOKABLE void playRow(int row);
  Q_INVOKABLE void downloadRow(int row);
  Q_INVOKABLE QVariantList menuItemsFor(int row) const;
  Q_INVOKABLE void menuSelected(int row, const QString &value);
  Q_INVOKABLE void downloadAll();
  Q_INVOKABLE void cancelAll();
  Q_INVOKABLE void search(const QString &text);
  Q_INVOKABLE void clearSearch();
  Q_INVOKABLE void refreshPlaylist();
  Q_INVOKABLE void togglePin();
  Q_INVOKABLE void albumMenuSelected(const QString &value);
  Q_INVOKABLE void confirmDeletePlaylist();
  // The list finished its first scroll animation.
  Q_INVOKABLE void scrollFinished();

  QCoro::Task<> initialLoad();
  QCoro::Task<> onTap(MediaContent track);
  QCoro::Task<> onMenuSelected(MediaContent track, QString value);
  QCoro::Task<> toggleListened(MediaContent track);
  QCoro::Task<> deleteLocalAlbumFiles();
  QCoro::Task<> deletePlaylist();
  QCoro::Task<> refreshYtPlaylist();
  QCoro::Task<> pin();
  QCoro::Task<> resumePlaylist();
  // The first scroll to the given content: one poll.
  void doInitialScroll();

signals:
  void albumChanged();
  void changed();
  // Ask the view to animate to the offset (200 ms, ease in-out).
  void scrollRequested(double offset);
  void confirmDeleteRequested(QString text);
  void closeRequested();
  void listReadyChanged();

private:
  std::optional<MediaContent> rowAt(int row) const;
  void refreshTracks();
  // Stops the player when it plays one of these tracks and clears them from
  // its play list, so no view shows a deleted item.
  void releasePlayerFrom(const QSet<QString> &removed);
  // Pops this page when it is on top; under another page it goes when shown again.
  void closeOwnPage();
  void ensureServices();

  MediaDownloadProvider *m_downloads = nullptr;
  MediaProviderAudioplayers *m_player = nullptr;

  int m_routeIndex = -1;
  int m_routeId = 0; // the router's id of this page's route; 0: none
  MediaAlbum m_album;
  std::optional<MediaContent> m_content;
  QList<MediaContent> m_contents;
  QList<MediaContent> m_filteredContents;
  QMap<QString, MediaActivity> m_activities;
  bool m_isLoading = false;
  bool m_isLoadStarted = false;
  QString m_searchText;
  bool m_isScrolled = false;
  bool m_isRefreshing = false;
  bool m_listReady = false;
  bool m_hasAlbum = false;
  bool m_closeWhenShown = false;
  QTimer m_scrollPoll;
  AlbumTrackModel m_tracks;
};
