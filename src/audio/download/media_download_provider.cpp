#include "audio/download/media_download_provider.h"

#include "audio/provider/media_provider_audioplayers.h"
#include "shell/helper/app_notification.h"
#include "shell/helper/util.h"
#include "store/file_util/file_util.h"
#include "store/file_util/file_util_media.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db_media.h"
#include "store/helper/net.h"
#include "store/helper/safe_path.h"
#include "store/repo/repo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QTimer>

#include <QCoroFuture>
#include <QCoroTimer>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <memory>

namespace {

// QFile::rename refuses an existing target; the system's rename replaces it
// in one step, so there is never a moment without a file at `to`.
bool replaceFile(const QString &from, const QString &to) {
  std::error_code error;
  std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                          std::filesystem::path(QFile::encodeName(to).toStdString()), error);
  if (error) logsErr(QStringLiteral("could not move ") + from + QStringLiteral(": ") + QString::fromStdString(error.message()));
  return !error;
}

MediaDownloadProvider *&sharedInstance() {
  static MediaDownloadProvider *instance = nullptr;
  return instance;
}

std::optional<int> httpStatus(const QNetworkReply *reply) {
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return std::nullopt;
  return status.toInt();
}

qint64 announcedLength(const QNetworkReply *reply) {
  const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
  return length.isValid() ? std::max<qint64>(0, length.toLongLong()) : 0;
}

// Resumes once the final answer's headers are in, or the reply ended.
QCoro::Task<> waitForHeaders(QPointer<QNetworkReply> reply, bool untilEnd = false) {
  while (reply && !reply->isFinished()) {
    const std::optional<int> status = httpStatus(reply);
    if (!untilEnd && status && (*status < 300 || *status >= 400)) co_return;
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    auto connections = std::make_shared<std::array<QMetaObject::Connection, 3>>();
    auto done = [promise, connections] {
      for (const auto &c : *connections) QObject::disconnect(c);
      promise->finish();
    };
    (*connections)[0] = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, done);
    (*connections)[1] = QObject::connect(reply, &QNetworkReply::finished, reply, done);
    (*connections)[2] = QObject::connect(reply, &QObject::destroyed, done);
    co_await future;
  }
}

QNetworkRequest audioRequest(const QUrl &url) {
  QNetworkRequest request(url);
  // A compressed body would not match the announced length.
  request.setRawHeader("Accept-Encoding", "identity");
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  // An idle limit, not a limit on the whole transfer: long files still finish.
  request.setTransferTimeout(int(Net::shared().requestTimeout().count()));
  return request;
}

// A reply that failed already (an error status counts) is only deleted with
// its client: aborting it again makes Qt report the error twice.
// A web page (a portal's login or an error page) answered with 200 is no audio.
bool isWebPage(const QNetworkReply *reply) {
  const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString().trimmed().toLower();
  return type.startsWith(QStringLiteral("text/html")) || type.startsWith(QStringLiteral("application/xhtml"));
}

bool isRunning(const QNetworkReply *reply) { return !reply->isFinished() && reply->error() == QNetworkReply::NoError; }

void toastLong(const QString &text) { toast(text, 3500); }

} // namespace

// ---------------------------------------------------------------------------

MediaDownloadProvider::MediaDownloadProvider(QObject *parent) : QObject(parent) {
  m_connectivityCheck = []() -> QCoro::Task<bool> {
    const bool online = co_await Net::shared().hasInternet(true);
    co_return online;
  };
}

MediaDownloadProvider::~MediaDownloadProvider() { cancelTransfers(); }

MediaDownloadProvider &MediaDownloadProvider::shared() {
  MediaDownloadProvider *&instance = sharedInstance();
  if (!instance) instance = new MediaDownloadProvider(QCoreApplication::instance());
  return *instance;
}

void MediaDownloadProvider::resetForTest() {
  delete sharedInstance();
  sharedInstance() = nullptr;
}

MediaDownloadProvider *MediaDownloadProvider::create(QQmlEngine *, QJSEngine *) {
  MediaDownloadProvider *instance = &shared();
  QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
  return instance;
}

MediaDownloadProvider &MediaDownloadProvider::of(QObject *, bool) { return shared(); }

// --- setters ---------------------------------------------------------------

void MediaDownloadProvider::setContentDownloadStatuses(const QMap<QString, bool> &flags) {
  for (auto it = flags.cbegin(); it != flags.cend(); ++it) m_contentDownloaded.insert(it.key(), it.value());
  emit changed();
}

void MediaDownloadProvider::setAlbumFiles(qint64 albumId, const QMap<QString, bool> &present) {
  int downloaded = 0;
  for (auto it = present.cbegin(); it != present.cend(); ++it) {
    m_contentDownloaded.insert(it.key(), it.value());
    if (it.value()) ++downloaded;
  }
  // What an earlier download-all counted goes with files removed since.
  m_albumDownloadedCount[albumId] = downloaded;
  if (m_albumProgress.contains(albumId))
    m_albumProgress[albumId] = present.isEmpty() ? 0 : int(downloaded * 100 / present.size());
  emit changed();
}

void MediaDownloadProvider::setContentDownloadStatus(const QString &key, bool flag) {
  m_contentDownloaded[key] = flag;
  emit changed();
}

void MediaDownloadProvider::setAlbumDownloadStatus(qint64 albumId, bool flag) {
  m_albumDownloaded[albumId] = flag;
  emit changed();
}

void MediaDownloadProvider::setAlbumDownloadingStatus(qint64 albumId, bool flag) {
  // A new download-all tries again what failed in an earlier one, and says
  // afresh when it must wait.
  if (flag && !m_albumDownloadingStatus.value(albumId, false)) {
    m_chainFailures.remove(albumId);
    m_waitTold.remove(albumId);
  }
  m_albumDownloadingStatus[albumId] = flag;
  emit changed();
}

void MediaDownloadProvider::setAlbumDownloadCancellationStatus(qint64 albumId, bool flag) {
  m_albumCancelled[albumId] = flag;
  emit changed();
}

void MediaDownloadProvider::setAlbumContentsCount(qint64 albumId, int count) {
  m_albumContentsCount[albumId] = count;
  emit changed();
}

void MediaDownloadProvider::clearActiveDownloads() {
  m_activeDownloads.clear();
  m_activeAlbums.clear();
  emit changed();
}

void MediaDownloadProvider::clearAlbumProgress() {
  m_albumProgress.clear();
  emit changed();
}

// --- helpers ---------------------------------------------------------------

void MediaDownloadProvider::dropActive(const QString &key) {
  m_activeDownloads.remove(key);
  m_activeAlbums.remove(key);
  // A slot is free: a download-all waiting for one goes on, from the event
  // loop, once the run that freed it has taken what it wants.
  if (!m_slotWaits.isEmpty() && activeDownloadsCount() < kMaxDownloads && !m_slotResumeQueued) {
    m_slotResumeQueued = true;
    QTimer::singleShot(0, this, [this] {
      m_slotResumeQueued = false;
      resumeSlotWaits();
    });
  }
}

void MediaDownloadProvider::resumeSlotWaits() {
  const auto waits = std::exchange(m_slotWaits, {});
  for (auto it = waits.cbegin(); it != waits.cend(); ++it) {
    if (!chainRuns(it.key())) {
      settleAlbum(it.key()); // cancelled while it waited
      continue;
    }
    if (activeDownloadsCount() >= kMaxDownloads) {
      m_slotWaits.insert(it.key(), it.value());
      continue;
    }
    // Not awaited: the chain goes on from its own steps, and waits again
    // when another download took the slot first.
    downloadNextContent(it.value().player.data(), it.value().after);
  }
}

void MediaDownloadProvider::markActive(const MediaContent &item) {
  m_activeDownloads[item.toKey()] = 0;
  m_activeAlbums[item.toKey()] = item.albumId;
}

QCoro::Task<> MediaDownloadProvider::continueAfterFailure(MediaContent item, MediaProviderAudioplayers *playerPtr,
                                                          QList<MediaContent> albumItems) {
  QPointer<MediaDownloadProvider> self(this);
  QPointer<MediaProviderAudioplayers> player(playerPtr);
  const qint64 album = item.albumId;
  // A failed item of a download-all is not picked again in this run; the
  // chain goes on with the items after it, so one failure never ends it.
  // With the album's items at hand the slot is handed on at once.
  if (m_albumDownloadingStatus.value(album, false) && !m_albumCancelled.value(album, false)) {
    m_chainFailures[album].insert(item.toKey());
    if (!albumItems.isEmpty()) {
      startNextOf(album, albumItems, item, player.data(), false);
    } else {
      auto next = downloadNextContent(player.data(), item);
      co_await next;
      if (!self) co_return;
    }
  }
  settleAlbum(album);
}

void MediaDownloadProvider::closeClient(const QString &url) {
  // Taken out first: aborting runs the stream's handlers, which close it again.
  const QPointer<QNetworkAccessManager> client = m_clients.take(url);
  if (!client) return;
  const auto replies = client->findChildren<QNetworkReply *>();
  for (QNetworkReply *reply : replies)
    if (isRunning(reply)) reply->abort();
  if (client) client->deleteLater();
}

void MediaDownloadProvider::cancelSubscription(const QString &url) {
  const QPointer<MediaDownloadJob> job = m_subscriptions.take(url);
  if (job) job->cancel();
}

bool MediaDownloadProvider::albumHasActiveDownload(qint64 albumId) const {
  for (auto it = m_activeDownloads.cbegin(); it != m_activeDownloads.cend(); ++it)
    if (m_activeAlbums.value(it.key(), albumId + 1) == albumId) return true;
  return false;
}

void MediaDownloadProvider::settleAlbum(qint64 albumId) {
  // Downloads of other albums do not keep this album's download-all on;
  // waiting for a slot does.
  if (!albumHasActiveDownload(albumId) && !m_slotWaits.contains(albumId) &&
      m_albumDownloadingStatus.value(albumId, false)) {
    m_albumDownloadingStatus[albumId] = false;
    emit changed();
  }
}

QCoro::Task<std::optional<MediaAlbum>> MediaDownloadProvider::loadAlbum(MediaContent item) {
  const std::optional<qint64> albumId = item.albumId;
  auto loading = Methods::getMediaAlbum2(albumId, item.cpItemUuid);
  const std::optional<MediaAlbum> album = co_await loading;
  co_return album;
}

// --- one download ----------------------------------------------------------

QCoro::Task<> MediaDownloadProvider::downloadContent(MediaContent item, bool downloadAll,
                                                     MediaProviderAudioplayers *player) {
  co_await downloadContentImpl(item, downloadAll, player, false, true);
}

QCoro::Task<> MediaDownloadProvider::downloadContentImpl(MediaContent item, bool downloadAll,
                                                         MediaProviderAudioplayers *playerPtr, bool retry,
                                                         bool requested) {
  QPointer<MediaDownloadProvider> self(this);
  QPointer<MediaProviderAudioplayers> player(playerPtr);
  const QString key = item.toKey();
  const qint64 album = item.albumId;

  // A second request for a running item would race the first for its files.
  if (!retry && m_activeDownloads.contains(key)) {
    logs(QStringLiteral("download already running: ") + item.title);
    // A download-all that starts at it goes on past it; the running one
    // continues the chain when it ends.
    if (downloadAll && !m_albumCancelled.value(album, false)) {
      m_albumDownloadingStatus[album] = true;
      emit changed();
      auto next = downloadNextContentImpl(player.data(), item, requested);
      co_await next;
    }
    co_return;
  }
  if (activeDownloadsCount() >= kMaxDownloads) {
    if (downloadAll) toldToWait(album);
    else toast(QStringLiteral("Wait for other downloads to finish"));
    // A download-all refused at its start has nothing running.
    settleAlbum(album);
    co_return;
  }
  // Every wait below may end after stopDownloads: such a run leaves quietly,
  // touching nothing a newer run of the same item may own.
  const quint64 generation = m_stopGeneration;
  auto stopped = [&self, this, generation] { return !self || m_stopGeneration != generation; };
  if (m_albumProgress.isEmpty()) {
    m_albumProgress[album] = 0;
    m_albumDownloadedCount[album] = 0;
  }
  m_albumCancelled[album] = false;
  markActive(item);
  // A cancel from here on is this request's: a later step must not undo it.
  m_contentCancelled[key] = false;
  const quint64 request = ++m_requests;
  m_requestOf[key] = request;

  auto stopHere = [this, key, item, player] {
    dropActive(key);
    emit changed();
    continueAfterFailure(item, player);
  };

  const bool online = co_await m_connectivityCheck();
  if (stopped()) co_return;
  // Cancelled while the connection was checked: its slot is already free.
  if (m_contentCancelled.value(key, false) || m_requestOf.value(key) != request) {
    if (m_requestOf.value(key) == request) toast(QStringLiteral("Download cancelled"));
    settleAlbum(album);
    co_return;
  }
  if (!online) {
    toast(QStringLiteral("No internet connection"));
    // Offline, the rest of the album would fail the same way, one toast each.
    dropActive(key);
    m_albumDownloadingStatus[album] = false;
    emit changed();
    settleAlbum(album);
    co_return;
  }
  const std::optional<QUrl> uri = item.downloadUri(Repo::shared().quranData);
  if (!uri || uri->isEmpty()) {
    toast(QStringLiteral("No download link found!"));
    stopHere();
    co_return;
  }
  if (!MediaDownloadProvider::isWebAddress(*uri)) {
    toast(QStringLiteral("Only http and https links can be downloaded"));
    stopHere();
    co_return;
  }

  const QString url = uri->toString();
  const int attempts = m_failedAttempts.value(url, 0);

  if (downloadAll && !m_albumCancelled.value(album, false)) {
    m_albumDownloadingStatus[album] = true;
    emit changed();
  }
  m_albumCancelled[album] = false;
  markActive(item);
  emit changed();

  const QString mediaRoot = FileUtilMedia::shared().rootMediaDirPath();
  const QString albumDir = item.getLocalAlbumPath();
  if (albumDir.isEmpty() || !SafePath::isInside(mediaRoot, albumDir)) {
    const QString why = QStringLiteral("the album folder name is not usable");
    auto failed = failBeforeStream(item, url, attempts, why, player.data());
    co_await failed;
    co_return;
  }
  if (const std::optional<QString> dirError = FileUtil::ensureDirectory(albumDir)) {
    toast(*dirError);
    stopHere();
    co_return;
  }
  const QString finalPath = item.getLocalContentPath();
  if (finalPath.isEmpty() || !SafePath::isInside(albumDir, finalPath)) {
    const QString why = QStringLiteral("the file name is not usable");
    auto failed = failBeforeStream(item, url, attempts, why, player.data());
    co_await failed;
    co_return;
  }
  const QString tempPath = finalPath + QLatin1Char('-') + Util::getRandomStr();

  QPointer<QNetworkReply> reply;
  qint64 total = 0;
  if (item.isYoutubeItem) {
    _DownloadYtVideoResp response;
    const std::optional<QString> error = co_await requestMirrorAudio(item, url, attempts, generation, &response);
    if (stopped()) co_return;
    if (error) {
      toast(QStringLiteral("failed to download youtube audio ") + *error);
      closeClient(url);
      cancelSubscription(url);
      stopHere();
      co_return;
    }
    reply = response.stream;
    total = response.contentLength;
  } else {
    auto *client = new QNetworkAccessManager(this);
    // Registered before the answer so that a cancel can end the wait.
    closeClient(url);
    m_clients[url] = client;
    reply = client->get(audioRequest(*uri));
    co_await waitForHeaders(reply);
    if (stopped()) co_return;
    if (m_contentCancelled.value(key, false) || m_albumCancelled.value(album, false)) {
      if (m_contentCancelled.value(key, false)) toast(QStringLiteral("Download cancelled"));
      if (reply && isRunning(reply)) reply->abort();
      closeClient(url);
      stopHere();
      co_return;
    }
    if (!reply) {
      stopHere();
      co_return;
    }
    const std::optional<int> status = httpStatus(reply);
    if (!status) {
      const QString error = reply->errorString();
      closeClient(url);
      auto failed = failBeforeStream(item, url, attempts, error, player.data());
      co_await failed;
      co_return;
    }
    if (*status != 200) {
      // Drained before the client goes: Qt misreports a cut-off error answer.
      co_await waitForHeaders(reply, true);
      if (stopped()) co_return;
      toast(QStringLiteral("request failed with status code: ") + QString::number(*status));
      closeClient(url);
      stopHere();
      co_return;
    }
    if (isWebPage(reply)) {
      toast(QStringLiteral("error: the server sent a web page instead of audio"));
      if (isRunning(reply)) reply->abort();
      closeClient(url);
      stopHere();
      co_return;
    }
    total = announcedLength(reply);
  }

  emit changed();
  QPointer<MediaDownloadJob> job = new MediaDownloadJob(this, item, downloadAll, player, url, finalPath, tempPath, {}, album, total);
  QString fileError;
  if (!job->openFile(&fileError)) {
    delete job;
    closeClient(url);
    auto failed = failBeforeStream(item, url, attempts, fileError, player.data());
    co_await failed;
    co_return;
  }

  const std::optional<MediaAlbum> loaded = co_await loadAlbum(item);
  if (stopped()) {
    delete job;
    co_return;
  }
  if (!loaded) {
    logsErr(QStringLiteral("pushSingleAlbumForAContent: album is null"));
    toast(QStringLiteral("failed to load album"));
    delete job;
    closeClient(url);
    stopHere();
    co_return;
  }
  const QList<MediaContent> albumItems = co_await Methods::getContents(*loaded);
  if (stopped()) {
    delete job;
    co_return;
  }
  if (!job) {
    stopHere();
    co_return;
  }
  job->setAlbumItems(albumItems);
  if (!item.isYoutubeItem) {
    const QString sha = co_await Methods::getMediaContentSha(item.id, item.albumId);
    if (stopped()) {
      delete job;
      co_return;
    }
    if (!job) {
      stopHere();
      co_return;
    }
    job->setExpectedSha(sha);
  }

  if (!m_albumCancelled.value(album, false)) m_subscriptions[url] = job;
  job->listen(reply);

  if (downloadAll && chainRuns(album) && activeDownloadsCount() < kMaxDownloads) {
    auto next = downloadNextContent(player.data(), item);
    co_await next;
    if (!self) co_return;
    emit changed();
  }
}

QCoro::Task<> MediaDownloadProvider::failBeforeStream(MediaContent item, QString url, int attempts, QString error,
                                                      MediaProviderAudioplayers *player) {
  const QString key = item.toKey();
  const qint64 album = item.albumId;
  attempts += 1;
  m_failedAttempts[url] = attempts;
  const bool cancelled = m_contentCancelled.value(key, false) || m_albumCancelled.value(album, false);
  if (attempts == 1 && !cancelled) {
    logs(QStringLiteral("auto retry downloading ") + item.title);
    // The retry asks for a place again like any request: its old entry
    // must not linger at 0 % if the retry stops early.
    dropActive(key);
    emit changed();
    co_await downloadContentImpl(item, m_albumDownloadingStatus.value(album, false), player, true);
    co_return;
  }
  if (!cancelled) toast(QStringLiteral("error: ") + error);
  dropActive(key);
  emit changed();
  auto next = continueAfterFailure(item, player);
  co_await next;
}

QCoro::Task<std::optional<QString>> MediaDownloadProvider::requestMirrorAudio(MediaContent item, QString url,
                                                                              int attempts, quint64 generation,
                                                                              _DownloadYtVideoResp *out) {
  QPointer<MediaDownloadProvider> self(this);
  // A mirror may prepare for a minute: stopDownloads ends that wait too.
  auto stopped = [&self, this, generation] { return !self || m_stopGeneration != generation; };
  const QString key = item.toKey();
  const qint64 album = item.albumId;
  logs(QStringLiteral("failed attempts: ") + QString::number(attempts) +
       QStringLiteral(", audio comes from the download mirror ") +
       QUrl(Net::shared().activeMirror()).host());
  for (int attempt = 0; attempt < kMirrorAttempts; ++attempt) {
    if (m_albumCancelled.value(album, false) || m_contentCancelled.value(key, false)) break;
    const Result<QNetworkRequest> built = co_await Net::shared().buildYoutubeAudioDownloadRequest(item);
    if (stopped()) co_return QStringLiteral("download cancelled");
    if (built.isError() || !built.data) {
      const QString text = built.errMsg();
      if (text.toLower().contains(QStringLiteral("preparation status: downloading"))) {
        logs(QStringLiteral("preparation status: downloading, retrying..."));
        co_await QCoro::sleepFor(m_mirrorRetryInterval);
        if (stopped()) co_return QStringLiteral("download cancelled");
        continue;
      }
      co_return text;
    }
    auto *client = new QNetworkAccessManager(this);
    closeClient(url);
    m_clients[url] = client;
    QPointer<QNetworkReply> reply = client->get(*built.data);
    co_await waitForHeaders(reply);
    if (stopped()) co_return QStringLiteral("download cancelled");
    if (m_contentCancelled.value(key, false) || m_albumCancelled.value(album, false) || !reply) {
      if (reply && isRunning(reply)) reply->abort();
      co_return QStringLiteral("download cancelled");
    }
    const std::optional<int> status = httpStatus(reply);
    if (!status) co_return reply->errorString();
    if (*status != 200) {
      co_await waitForHeaders(reply, true);
      if (stopped()) co_return QStringLiteral("download cancelled");
    }
    if (*status != 200) co_return QStringLiteral("request failed with status code: ") + QString::number(*status);
    if (isWebPage(reply)) {
      if (isRunning(reply)) reply->abort();
      co_return QStringLiteral("the mirror sent a web page instead of audio");
    }
    out->contentLength = announcedLength(reply);
    out->stream = reply;
    co_return std::nullopt;
  }
  co_return QStringLiteral("something went wrong while downloading ") + item.title;
}

// --- completion and the chain ----------------------------------------------

QCoro::Task<> MediaDownloadProvider::onDownloadComplete(MediaContent item, bool downloadAll,
                                                        QPointer<MediaProviderAudioplayers> player) {
  QPointer<MediaDownloadProvider> self(this);
  const quint64 generation = m_stopGeneration;
  const QString key = item.toKey();
  toast(QStringLiteral("Downloaded: ") + item.title);
  const std::optional<MediaAlbum> album = co_await loadAlbum(item);
  if (!self) co_return;
  if (!album) {
    logsErr(QStringLiteral("pushSingleAlbumForAContent: album is null"));
    toast(QStringLiteral("failed to load album"));
    dropActive(key);
    emit changed();
    co_return;
  }
  const QList<MediaContent> items = co_await Methods::getContents(*album);
  if (!self) co_return;
  const bool allDownloaded =
      !items.isEmpty() && std::all_of(items.cbegin(), items.cend(), [](const MediaContent &c) { return c.isDownloaded(); });

  m_contentDownloaded[key] = item.isDownloaded();
  emit changed();
  dropActive(key);
  m_albumDownloaded[album->id] = allDownloaded;
  // The last chunk counted the album before this item joined it.
  int downloaded = 0;
  for (const MediaContent &c : items)
    if (m_contentDownloaded.value(c.toKey(), false)) ++downloaded;
  m_albumDownloadedCount[album->id] = downloaded;
  if (!items.isEmpty() && m_albumProgress.contains(album->id))
    m_albumProgress[album->id] = int(downloaded * 100 / items.size());
  emit changed();

  if (player) {
    const std::optional<MediaContent> current = player->currentContent();
    if (current && current->albumId == album->id) {
      QList<MediaContent> present;
      for (const MediaContent &c : items)
        if (m_contentDownloaded.value(c.toKey(), false)) present << c;
      player->syncCurrentContents(present);
    }
  }

  // Whatever started this one, a running download-all of its album goes on
  // (a download started on its own before the download-all is part of it).
  // The next item is chosen from the items at hand, in the turn that freed
  // the slot: while the chain hands over, one of its downloads always runs,
  // so the album never looks done and the slot is not lost to a wait.
  Q_UNUSED(downloadAll);
  if (m_stopGeneration == generation && chainRuns(album->id)) startNextOf(album->id, items, item, player.data(), false);
  settleAlbum(album->id);

  const bool hadActivity = co_await Methods::hadAnyMediaActivity();
  if (!self || m_stopGeneration != generation) co_return;
  if (!hadActivity && player && !player->isPlaying()) {
    auto play = playOrPause(item, player.data());
    co_await play;
  }
}

QCoro::Task<> MediaDownloadProvider::downloadNextContent(MediaProviderAudioplayers *player, MediaContent item) {
  co_await downloadNextContentImpl(player, item, false);
}

void MediaDownloadProvider::toldToWait(qint64 albumId) {
  if (m_waitTold.contains(albumId)) return;
  m_waitTold.insert(albumId);
  toast(QStringLiteral("Wait for other downloads to finish"));
}

QCoro::Task<> MediaDownloadProvider::downloadNextContentImpl(MediaProviderAudioplayers *playerPtr, MediaContent item,
                                                             bool requested) {
  QPointer<MediaDownloadProvider> self(this);
  QPointer<MediaProviderAudioplayers> player(playerPtr);
  const quint64 generation = m_stopGeneration;
  const std::optional<MediaAlbum> album = co_await loadAlbum(item);
  // Stopped meanwhile: nothing of it starts again.
  if (!self || m_stopGeneration != generation) co_return;
  if (!album) {
    logsErr(QStringLiteral("pushSingleAlbumForAContent: album is null"));
    toast(QStringLiteral("failed to load album"));
    co_return;
  }
  const QList<MediaContent> items = co_await Methods::getContents(*album);
  if (!self || m_stopGeneration != generation) co_return;
  startNextOf(album->id, items, item, player.data(), requested);
}

void MediaDownloadProvider::startNextOf(qint64 albumId, const QList<MediaContent> &items, const MediaContent &item,
                                        MediaProviderAudioplayers *player, bool requested) {
  const QString givenKey = item.toKey();
  std::optional<MediaContent> next;
  bool passedGiven = false;
  for (const MediaContent &c : items) {
    const QString key = c.toKey();
    if (!passedGiven) {
      passedGiven = key == givenKey;
      continue;
    }
    // Downloaded, already downloading, or failed in this download-all: passed.
    if (m_contentDownloaded.value(key, false) || m_activeDownloads.contains(key) ||
        m_chainFailures.value(albumId).contains(key))
      continue;
    next = c;
    logs(QStringLiteral("got next content to download: ") + c.title);
    emit changed();
    break;
  }
  // Five run already (another album's, or single ones): the end of one of
  // this album's own goes on; without one, the chain waits for a free slot.
  // A download-all that must wait says so once, however often it loses a
  // freed slot; one just asked for says so even when its own run.
  if (next && activeDownloadsCount() >= kMaxDownloads) {
    const bool ownRunning = albumHasActiveDownload(albumId);
    if ((requested || !ownRunning) && chainRuns(albumId)) toldToWait(albumId);
    if (!ownRunning && chainRuns(albumId)) {
      if (!m_slotWaits.contains(albumId))
        logs(QStringLiteral("download all waits for a free slot: album ") + QString::number(albumId));
      m_slotWaits.insert(albumId, SlotWait{item, player});
      emit changed();
      return;
    }
    next.reset();
  }
  if (next && !m_albumCancelled.value(albumId, false)) {
    m_waitTold.remove(albumId);
    // Started without waiting: the chain goes on from its own steps.
    downloadContentImpl(*next, true, player, false);
    m_albumDownloadingStatus[albumId] = true;
    emit changed();
  }
  if (!albumHasActiveDownload(albumId)) {
    m_albumDownloadingStatus[albumId] = false;
    emit changed();
  }
}

// --- cancel ----------------------------------------------------------------

void MediaDownloadProvider::stopDownload(const MediaContent &item) {
  const QString key = item.toKey();
  m_contentCancelled[key] = true;
  const std::optional<QUrl> uri = item.downloadUri(Repo::shared().quranData);
  if (!uri) {
    logsErr(QStringLiteral("stopDownload: downloadUri is null for ") + item.title);
    return;
  }
  closeClient(uri->toString());
  dropActive(key);
  emit changed();
  settleAlbum(item.albumId);
}

bool MediaDownloadProvider::isWebAddress(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

void MediaDownloadProvider::showMediaPlayer() {
  if (m_showMediaPlayer) m_showMediaPlayer();
}

void MediaDownloadProvider::stopDownloads() {
  cancelTransfers();
  // Every download stopped, in whatever state it was: no row shows a ring,
  // no slot is held and no download-all stays on.
  m_activeDownloads.clear();
  m_activeAlbums.clear();
  for (auto it = m_albumDownloadingStatus.begin(); it != m_albumDownloadingStatus.end(); ++it) it.value() = false;
  emit changed();
}

bool MediaDownloadProvider::chainRuns(qint64 albumId) const {
  return m_albumDownloadingStatus.value(albumId, false) && !m_albumCancelled.value(albumId, false);
}

void MediaDownloadProvider::cancelTransfers() {
  // Runs waiting for an answer, a mirror or the database see this and end.
  ++m_stopGeneration;
  m_slotWaits.clear();
  const auto subscriptions = std::exchange(m_subscriptions, {});
  for (const QPointer<MediaDownloadJob> &job : subscriptions)
    if (job) job->cancel();
  const auto clients = std::exchange(m_clients, {});
  for (const QPointer<QNetworkAccessManager> &client : clients) {
    if (!client) continue;
    const auto replies = client->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
    if (isRunning(reply)) reply->abort();
    client->deleteLater();
  }
}

// --- play ------------------------------------------------------------------

QCoro::Task<> MediaDownloadProvider::playOrPause(MediaContent item, MediaProviderAudioplayers *playerPtr) {
  QPointer<MediaDownloadProvider> self(this);
  QPointer<MediaProviderAudioplayers> player(playerPtr);
  if (!player) co_return;
  const std::optional<QString> problem = co_await player->checkPreRequirements(item);
  if (!self || !player) co_return;
  if (problem) {
    toastLong(*problem);
    co_return;
  }
  if (player->isStreamMode() && !item.isYoutubeItem) {
    const std::optional<QUrl> uri = item.downloadUri(Repo::shared().quranData);
    if (uri && !isWebAddress(*uri)) {
      toastLong(QStringLiteral("Only http and https links can be streamed"));
      co_return;
    }
  }
  const std::optional<bool> permitted = co_await AppNotification::shared().checkNotificationPermission();
  if (!self || !player) co_return;
  const bool playing = player->isPlaying();
  const std::optional<MediaContent> current = player->currentContent();
  const bool isCurrent = current && current->id == item.id;
  if (playing) {
    player->updateShowWarning(permitted != true);
    if (isCurrent) player->updateShowWarning(false);
  }
  if (!playing || !isCurrent) {
    if (m_showMediaPlayer) m_showMediaPlayer();
  }

  const std::optional<MediaAlbum> album = co_await loadAlbum(item);
  if (!self || !player) co_return;
  if (!album) {
    logsErr(QStringLiteral("pushSingleAlbumForAContent: album is null"));
    toast(QStringLiteral("failed to load album"));
    co_return;
  }
  const QList<MediaContent> items = co_await Methods::getContents(*album);
  if (!self || !player) co_return;
  const std::optional<QString> error = co_await player->playPauseResumeFromList(item, items);
  if (!self) co_return;
  if (error) toastLong(*error);
}

// ---------------------------------------------------------------------------

MediaDownloadJob::MediaDownloadJob(MediaDownloadProvider *owner, MediaContent item, bool downloadAll,
                                   MediaProviderAudioplayers *player, QString url, QString finalPath,
                                   QString tempPath, QList<MediaContent> albumItems, qint64 albumId, qint64 total)
    : QObject(owner), m_owner(owner), m_item(std::move(item)), m_downloadAll(downloadAll), m_player(player),
      m_url(std::move(url)), m_finalPath(std::move(finalPath)), m_tempPath(std::move(tempPath)),
      m_albumItems(std::move(albumItems)), m_albumId(albumId), m_total(total) {}

MediaDownloadJob::~MediaDownloadJob() {
  if (m_reply) m_reply->disconnect(this);
  if (!m_done) discardFile();
}

void MediaDownloadJob::setExpectedSha(const QString &sha) {
  m_expectedSha = sha.trimmed().toLower();
  m_hash.reset();
  // The algorithm follows from the length of the published hex text.
  if (m_expectedSha.size() == 40) m_hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha1);
  else if (m_expectedSha.size() == 64) m_hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
  else if (!m_expectedSha.isEmpty())
    logsErr(QStringLiteral("checksum of unknown form, not checked: ") + m_expectedSha);
}

bool MediaDownloadJob::openFile(QString *error) {
  m_file.setFileName(m_tempPath);
  // NewOnly: a leftover of the same random name is never appended to.
  if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return true;
  *error = m_file.errorString();
  return false;
}

void MediaDownloadJob::discardFile() {
  if (m_file.isOpen()) m_file.close();
  if (!m_tempPath.isEmpty()) QFile::remove(m_tempPath);
}

void MediaDownloadJob::finish() {
  m_done = true;
  if (m_reply) m_reply->disconnect(this);
  deleteLater();
}

void MediaDownloadJob::listen(QNetworkReply *reply) {
  m_reply = reply;
  if (!reply) {
    onStreamError(QStringLiteral("the download ended before it started"));
    return;
  }
  connect(reply, &QNetworkReply::readyRead, this, &MediaDownloadJob::onChunk);
  connect(reply, &QNetworkReply::finished, this, &MediaDownloadJob::onEnd);
  // Bytes, or the whole answer, may have come in while the album loaded.
  if (reply->bytesAvailable() > 0) onChunk();
  if (!m_done && reply->isFinished()) onEnd();
}

void MediaDownloadJob::cancel() {
  if (m_done) return;
  m_done = true;
  if (m_reply) {
    m_reply->disconnect(this);
    if (isRunning(m_reply)) m_reply->abort();
  }
  discardFile();
  deleteLater();
}

void MediaDownloadJob::onChunk() {
  if (m_done || !m_reply) return;
  MediaDownloadProvider *owner = m_owner;
  if (!owner) return;
  if (owner->m_albumCancelled.value(m_albumId, false)) {
    toast(QStringLiteral("All downloads have been cancelled"));
    owner->m_albumDownloadingStatus[m_albumId] = false;
    owner->m_albumDownloaded[m_albumId] = false;
    // Cancels this download too.
    owner->stopDownloads();
    if (!m_done) cancel();
    owner->m_activeDownloads.clear();
    owner->m_activeAlbums.clear();
    owner->m_albumProgress.clear();
    emit owner->changed();
    return;
  }
  const QByteArray chunk = m_reply->readAll();
  if (chunk.isEmpty()) return;
  if (m_file.write(chunk) != chunk.size()) {
    const QString error = QStringLiteral("could not write the file: ") + m_file.errorString();
    if (m_reply) m_reply->disconnect(this);
    if (m_reply && isRunning(m_reply)) m_reply->abort();
    onStreamError(error);
    return;
  }
  m_received += chunk.size();
  if (m_hash) m_hash->addData(chunk);
  if (m_total <= 0) return;

  int downloaded = 0;
  for (const MediaContent &c : m_albumItems)
    if (owner->m_contentDownloaded.value(c.toKey(), false)) ++downloaded;
  owner->m_albumDownloadedCount[m_albumId] = downloaded;
  if (!m_albumItems.isEmpty()) owner->m_albumProgress[m_albumId] = int(downloaded * 100 / m_albumItems.size());

  const int percent = int(std::min<qint64>(m_received, m_total) * 100 / m_total);
  if (percent > m_lastPercent) {
    m_lastPercent = percent;
    owner->m_activeDownloads[m_item.toKey()] = percent;
    owner->m_activeAlbums[m_item.toKey()] = m_albumId;
    emit owner->changed();
  }
}

void MediaDownloadJob::onEnd() {
  if (m_done || !m_reply) return;
  // What is still buffered belongs to the body.
  if (m_reply->bytesAvailable() > 0) onChunk();
  if (m_done) return;
  // Closing the client below must not bring us back here.
  m_reply->disconnect(this);
  const QNetworkReply::NetworkError error = m_reply->error();
  // A body cut short shows as a closed connection: that is an incomplete download.
  const bool cutShort = error == QNetworkReply::RemoteHostClosedError && m_total > 0 && m_received < m_total;
  if (error != QNetworkReply::NoError && !cutShort) {
    onStreamError(m_reply->errorString());
    return;
  }

  MediaDownloadProvider *owner = m_owner;
  m_file.close();
  if (owner) {
    owner->closeClient(m_url);
    if (owner->m_subscriptions.value(m_url) == this) owner->m_subscriptions.remove(m_url);
  }
  const bool flushed = m_file.error() == QFileDevice::NoError && QFileInfo(m_tempPath).size() == m_received;
  if ((m_total > 0 && m_received != m_total) || !flushed) {
    logsErr(QStringLiteral("Incomplete download, expected ") + QString::number(m_total) +
            QStringLiteral(" bytes, but received ") + QString::number(m_received) + QStringLiteral(" bytes"));
    refuseFile(owner, QStringLiteral("Incomplete download"));
    return;
  }

  if (m_hash && QString::fromLatin1(m_hash->result().toHex()) != m_expectedSha) {
    logsErr(QStringLiteral("checksum mismatch of ") + m_item.title);
    refuseFile(owner, QStringLiteral("error: the downloaded file does not match its checksum"));
    return;
  }

  // A complete file replaces an older one in one step (rename over it): a
  // failed move leaves the older one where it was.
  if (!replaceFile(m_tempPath, m_finalPath)) {
    refuseFile(owner, QStringLiteral("error: could not move the downloaded file into place"));
    return;
  }
  m_tempPath.clear();
  finish();
  if (owner) {
    owner->onDownloadComplete(m_item, m_downloadAll, m_player);
    emit owner->changed();
  }
}

void MediaDownloadJob::refuseFile(MediaDownloadProvider *owner, const QString &message) {
  discardFile();
  toast(message);
  if (owner) {
    owner->dropActive(m_item.toKey());
    emit owner->changed();
    owner->continueAfterFailure(m_item, m_player, m_albumItems);
  }
  finish();
}

void MediaDownloadJob::onStreamError(const QString &error) {
  if (m_done) return;
  if (m_reply) m_reply->disconnect(this);
  MediaDownloadProvider *owner = m_owner;
  const QString key = m_item.toKey();
  m_file.close();
  if (owner) {
    if (owner->m_subscriptions.value(m_url) == this) owner->m_subscriptions.remove(m_url);
    owner->closeClient(m_url);
  }
  discardFile();
  finish();
  if (!owner) return;
  owner->m_failedAttempts[m_url] = owner->m_failedAttempts.value(m_url, 0) + 1;
  toast(error + QLatin1Char('\n') + m_item.title);
  owner->dropActive(key);
  emit owner->changed();
  owner->continueAfterFailure(m_item, m_player, m_albumItems);
}
