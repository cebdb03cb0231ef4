#pragma once

#include "store/model/api.h"
#include "store/model/media/media_content.h"
#include "store/model/post.h"
#include "store/model/v2_all_resp.h"
#include "store/model/yt.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

// The application's one network client: the content sync, site database
// downloads, the download mirrors and the playlist fetch. Every request has a
// transfer time-out, so a hung server never keeps the sync flag set.
class Net : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)

public:
  using OnStep = std::function<void(const QString &)>;

  static Net &shared();
  static void resetForTest();

  bool syncing() const { return m_syncing; }
  QStringList mirrors() const { return m_mirrors; }
  QString activeMirror() const { return m_activeMirror; }

  // Idle time after which a request is given up (the health probe has its own 1 s).
  std::chrono::milliseconds requestTimeout() const { return m_timeout; }
  void setRequestTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
  static constexpr std::chrono::milliseconds kDefaultTimeout{30000};
  static constexpr std::chrono::milliseconds kHealthTimeout{1000};
  // Downloaded archives and their entries beyond this are refused.
  static constexpr qint64 kMaxZipBytes = 512LL * 1024 * 1024;
  static constexpr qint64 kMaxEntryBytes = 1024LL * 1024 * 1024;

  // ---- content sync
  QCoro::Task<bool> syncAllAppData(bool showToast);
  // Queues the answer as one batch and commits it; the newest change time, or the error.
  QCoro::Task<Result<QDateTime>> _syncUpdatesToMainDB(V2AllResp answer, bool showToast, QStringList activeSites);
  static QString syncSummary(int posts, int albums, int contents, bool featuresUnlocked);

  // ---- site databases; outcomes are toasts, the answer says whether the merge ran clean
  QCoro::Task<bool> downloadDatabase(QStringList years, OnStep onStep, QString site);
  QCoro::Task<bool> unzipAndCopyDB(QStringList years, OnStep onStep, QString site, QString zipFile,
                                   QString cancelKey = {});
  static QString expectedEntryName(const QStringList &years, const QString &site);
  // Copies the entry named `expected` of the zip archive at zipFile to outPath
  // in pieces (neither is held in memory whole); none when copied, else why
  // not, and then outPath holds nothing. Names that would leave rootDir never match.
  static std::optional<QString> extractArchiveEntry(const QString &zipFile, const QString &expected,
                                                    const QString &rootDir, qint64 maxEntryBytes,
                                                    const QString &outPath);
  // Stops a running downloadDatabase of that site and years before its merge
  // starts: the transfer is aborted, its files removed, nothing is toasted.
  // A merge already running is one transaction and ends on its own.
  void cancelDatabaseDownload(const QString &site, const QStringList &years);
  static QString downloadKey(const QString &site, const QStringList &years);

  static QUrl pdfUrl(qint64 postId, const QString &site);
  void downloadPDF(const Post &post, const QString &site);

  QCoro::Task<bool> hasInternet(bool showToast);
  QCoro::Task<> tryFeatureUnlock();

  // ---- download mirrors
  QCoro::Task<QString> getActiveApiUrl(QStringList mirrors);
  QCoro::Task<YTVideoDownloadStatus> prepareSingleVideoDownload(QString videoUrl);
  QUrl getYtDownloadUri(const QString &videoUrl) const;
  QMap<QByteArray, QByteArray> getYtDownloadHeaders() const;
  QCoro::Task<Result<QNetworkRequest>> buildYoutubeAudioDownloadRequest(MediaContent item);
  QCoro::Task<Result<YTExplodePlaylist>> fetchYoutubePlaylist(QString playlistUrlOrId);

  // The mirrors' access token; never logged.
  QString ytAuthToken() const;
  // The token goes only over https or to this machine.
  static bool mayCarryToken(const QUrl &url);

  // A body as text in its declared charset; UTF-8 when none (or an unknown one) is declared.
  static QString decodeText(const QByteArray &body, const QString &contentType);

  QNetworkAccessManager &nam() { return m_nam; }

signals:
  void syncingChanged();
  void databaseDownloadCancelled(const QString &key);

private:
  explicit Net(QObject *parent);

  struct Reply {
    int status = 0;
    QByteArray body;
    QString contentType;
    std::optional<QString> error; // no HTTP answer: connection failure, time-out, size cap
    bool cancelled = false;
  };
  // With saveTo the body goes to that file as it arrives (Reply.body stays
  // empty); the file is complete when the task ends.
  QCoro::Task<Reply> send(QNetworkRequest request, QByteArray verb, QByteArray body,
                          std::chrono::milliseconds timeout, qint64 maxBytes = -1, QString cancelKey = {},
                          QString saveTo = {});
  QCoro::Task<HttpResponse> _callYoutubeApi(QByteArray jsonBody);
  void setSyncing(bool on);

  QNetworkAccessManager m_nam;
  bool m_syncing = false;
  QStringList m_mirrors;
  QString m_activeMirror;
  std::chrono::milliseconds m_timeout = kDefaultTimeout;
  QSet<QString> m_cancelledDownloads; // keys cancelled while not in transfer
};
