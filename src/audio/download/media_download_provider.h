#pragma once

#include "store/model/media/media_album.h"
#include "store/model/media/media_content.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class MediaProviderAudioplayers;
class QNetworkAccessManager;
class QNetworkReply;

// The answer of a mirror audio request: the announced length (0 when none)
// and the running response whose body is the audio.
struct _DownloadYtVideoResp {
  qint64 contentLength = 0;
  QNetworkReply *stream = nullptr;
};

class MediaDownloadJob;

// The application's one download manager of audio files. It keeps, in memory
// only, what runs and what is downloaded, per item (content key) and per
// album (album id); after a restart an item counts as downloaded exactly when
// its file exists. Bytes go to a temporary file next to the final one, which
// is renamed into place only when the download is complete.
class MediaDownloadProvider : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(int activeDownloadsCount READ activeDownloadsCount NOTIFY changed)

public:
  using ConnectivityCheck = std::function<QCoro::Task<bool>()>;
  using ShowMediaPlayer = std::function<void()>;

  static constexpr int kMaxDownloads = 5;
  static constexpr int kMirrorAttempts = 30;
  static constexpr std::chrono::milliseconds kMirrorRetryInterval{2000};

  explicit MediaDownloadProvider(QObject *parent);
  ~MediaDownloadProvider() override;

  static MediaDownloadProvider &shared();
  static void resetForTest();
  static MediaDownloadProvider *create(QQmlEngine *, QJSEngine *);
  // The lookup of screens; there is one manager, so context and listen change nothing.
  static MediaDownloadProvider &of(QObject *context = nullptr, bool listen = false);

  // Hooks: the connectivity check (Net.hasInternet by default), the opening of
  // the full player sheet, and the pause between mirror preparation polls.
  void setConnectivityCheck(ConnectivityCheck check) { m_connectivityCheck = std::move(check); }
  void setShowMediaPlayer(ShowMediaPlayer show) { m_showMediaPlayer = std::move(show); }
  void setMirrorRetryInterval(std::chrono::milliseconds interval) { m_mirrorRetryInterval = interval; }

  // --- fields ---
  const QMap<QString, bool> &contentDownloaded() const { return m_contentDownloaded; }
  const QMap<QString, int> &activeDownloads() const { return m_activeDownloads; }
  const QMap<QString, bool> &contentCancelled() const { return m_contentCancelled; }
  const QMap<qint64, bool> &albumDownloadingStatus() const { return m_albumDownloadingStatus; }
  const QMap<qint64, bool> &albumDownloaded() const { return m_albumDownloaded; }
  const QMap<qint64, bool> &albumCancelled() const { return m_albumCancelled; }
  const QMap<qint64, int> &albumProgress() const { return m_albumProgress; }
  const QMap<qint64, int> &albumContentsCount() const { return m_albumContentsCount; }
  const QMap<qint64, int> &albumDownloadedCount() const { return m_albumDownloadedCount; }
  const QMap<QString, int> &failedAttempts() const { return m_failedAttempts; }
  int clientCount() const { return int(m_clients.size()); }
  int subscriptionCount() const { return int(m_subscriptions.size()); }
  int activeDownloadsCount() const { return int(m_activeDownloads.size()); }

  // --- operations ---
  QCoro::Task<> downloadContent(MediaContent item, bool downloadAll, MediaProviderAudioplayers *player);
  QCoro::Task<> downloadNextContent(MediaProviderAudioplayers *player, MediaContent item);
  void stopDownload(const MediaContent &item);
  // Stops every download of every album in whatever state it is (asking a
  // mirror, awaiting an answer, receiving); none of them starts again.
  void stopDownloads();
  QCoro::Task<> playOrPause(MediaContent item, MediaProviderAudioplayers *player);

  // Opens the full player sheet through the hook the shell installed.
  void showMediaPlayer();
  static bool isWebAddress(const QUrl &url);

  void setContentDownloadStatus(const QString &key, bool flag);
  // Many items at once, with one notice.
  void setContentDownloadStatuses(const QMap<QString, bool> &flags);
  // Every item of an album, by whether its file exists: the items' flags and
  // the album's downloaded count and progress follow the files, one notice.
  void setAlbumFiles(qint64 albumId, const QMap<QString, bool> &present);
  void setAlbumDownloadStatus(qint64 albumId, bool flag);
  void setAlbumDownloadingStatus(qint64 albumId, bool flag);
  void setAlbumDownloadCancellationStatus(qint64 albumId, bool flag);
  void setAlbumContentsCount(qint64 albumId, int count);
  // The album page's cancel of a whole album's downloads.
  void clearActiveDownloads();
  void clearAlbumProgress();

  // QML forms: -1 means no entry.
  Q_INVOKABLE int downloadPercent(const QString &key) const { return m_activeDownloads.value(key, -1); }
  Q_INVOKABLE bool isContentDownloaded(const QString &key) const { return m_contentDownloaded.value(key, false); }
  Q_INVOKABLE bool isAlbumDownloading(qint64 albumId) const { return m_albumDownloadingStatus.value(albumId, false); }
  Q_INVOKABLE bool isAlbumDownloaded(qint64 albumId) const { return m_albumDownloaded.value(albumId, false); }
  Q_INVOKABLE int albumPercent(qint64 albumId) const { return m_albumProgress.value(albumId, -1); }

signals:
  void changed();

private:
  friend class MediaDownloadJob;

  // `requested`: asked for by a screen, not by the chain or a retry.
  QCoro::Task<> downloadContentImpl(MediaContent item, bool downloadAll, MediaProviderAudioplayers *player,
                                    bool retry, bool requested = false);
  // `requested`: a download-all just asked for, which says so when it must wait.
  QCoro::Task<> downloadNextContentImpl(MediaProviderAudioplayers *player, MediaContent item, bool requested);
  // Starts the first of the album's items after `item` that is neither
  // downloaded nor running (nor failed in this download-all), or waits for a
  // free slot; at once, without a wait.
  void startNextOf(qint64 albumId, const QList<MediaContent> &items, const MediaContent &item,
                   MediaProviderAudioplayers *player, bool requested);
  // "Wait for other downloads to finish", once while the album's download-all waits.
  void toldToWait(qint64 albumId);
  // A failure before the byte stream runs: the first one of a URL retries once.
  QCoro::Task<> failBeforeStream(MediaContent item, QString url, int attempts, QString error,
                                 MediaProviderAudioplayers *player);
  QCoro::Task<std::optional<QString>> requestMirrorAudio(MediaContent item, QString url, int attempts,
                                                         quint64 generation, _DownloadYtVideoResp *out);
  QCoro::Task<> onDownloadComplete(MediaContent item, bool downloadAll, QPointer<MediaProviderAudioplayers> player);
  QCoro::Task<std::optional<MediaAlbum>> loadAlbum(MediaContent item);

  void dropActive(const QString &key);
  void markActive(const MediaContent &item);
  bool albumHasActiveDownload(qint64 albumId) const;
  // After a failed item: a running download-all goes on with the next item,
  // and the album's flag goes off once none of its downloads runs.
  QCoro::Task<> continueAfterFailure(MediaContent item, MediaProviderAudioplayers *player,
                                     QList<MediaContent> albumItems = {});
  void closeClient(const QString &url);
  void cancelSubscription(const QString &url);
  // A download-all none of whose downloads runs any more has ended.
  void settleAlbum(qint64 albumId);
  // The album's download-all is on and not cancelled: its chain goes on.
  bool chainRuns(qint64 albumId) const;
  // Ends every byte stream and client, and every run still waiting.
  void cancelTransfers();
  // The download-alls that wait for a free slot go on.
  void resumeSlotWaits();

  ConnectivityCheck m_connectivityCheck;
  ShowMediaPlayer m_showMediaPlayer;
  std::chrono::milliseconds m_mirrorRetryInterval = kMirrorRetryInterval;
  // Grows with every stopDownloads; a run that sees it changed has been stopped.
  quint64 m_stopGeneration = 0;
  // The latest request of each item: an older one that wakes after a cancel
  // and a new request leaves the item to the new one.
  QHash<QString, quint64> m_requestOf;
  quint64 m_requests = 0;

  QMap<QString, bool> m_contentDownloaded;
  QMap<QString, int> m_activeDownloads;
  QMap<QString, qint64> m_activeAlbums; // running item -> its album
  QHash<qint64, QSet<QString>> m_chainFailures; // album -> items failed in its download-all
  QMap<QString, bool> m_contentCancelled;
  QMap<qint64, bool> m_albumDownloadingStatus;
  QMap<qint64, bool> m_albumDownloaded;
  QMap<qint64, bool> m_albumCancelled;
  QMap<qint64, int> m_albumProgress;
  QMap<qint64, int> m_albumContentsCount;
  QMap<qint64, int> m_albumDownloadedCount;
  QMap<QString, QPointer<QNetworkAccessManager>> m_clients;
  QMap<QString, int> m_failedAttempts;
  QMap<QString, QPointer<MediaDownloadJob>> m_subscriptions;
  // A download-all whose next item found all five slots held by downloads
  // of other albums: it goes on after `after` when a slot frees.
  struct SlotWait {
    MediaContent after;
    QPointer<MediaProviderAudioplayers> player;
  };
  QMap<qint64, SlotWait> m_slotWaits;
  // Download-alls told to wait that have not started a download since.
  QSet<qint64> m_waitTold;
  bool m_slotResumeQueued = false;
};

// One running byte stream into its temporary file.
class MediaDownloadJob : public QObject {
  Q_OBJECT
public:
  MediaDownloadJob(MediaDownloadProvider *owner, MediaContent item, bool downloadAll,
                   MediaProviderAudioplayers *player, QString url, QString finalPath, QString tempPath,
                   QList<MediaContent> albumItems, qint64 albumId, qint64 total);
  ~MediaDownloadJob() override;

  bool openFile(QString *error);
  void setAlbumItems(QList<MediaContent> items) { m_albumItems = std::move(items); }
  // The file must hash to this published checksum (SHA-1 or SHA-256 in hex);
  // an empty text checks nothing.
  void setExpectedSha(const QString &sha);
  void listen(QNetworkReply *reply);
  // Stops listening without running the end or error handler; the partial
  // file goes too.
  void cancel();

private:
  void onChunk();
  void onEnd();
  void onStreamError(const QString &error);
  // A body that arrived but is not kept: the file goes, the user is told, the slot is freed.
  void refuseFile(MediaDownloadProvider *owner, const QString &message);
  void discardFile();
  void finish();

  QPointer<MediaDownloadProvider> m_owner;
  MediaContent m_item;
  bool m_downloadAll;
  QPointer<MediaProviderAudioplayers> m_player;
  QString m_url;
  QString m_finalPath;
  QString m_tempPath;
  QList<MediaContent> m_albumItems;
  qint64 m_albumId;
  qint64 m_total;
  qint64 m_received = 0;
  int m_lastPercent = 0;
  QFile m_file;
  QString m_expectedSha;
  std::unique_ptr<QCryptographicHash> m_hash;
  QPointer<QNetworkReply> m_reply;
  bool m_done = false;
};
