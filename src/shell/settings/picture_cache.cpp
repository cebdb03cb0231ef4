/*
 * Fetches http and https pictures into a cache directory. Each file is named by the SHA-256 hex of
 * the encoded URL, so one URL always maps to one path. fileFor only checks whether that file
 * exists. download caps the size while the data arrives and again on the whole body, then writes
 * through QSaveFile, so a file appears only after a full commit. shared() is the single instance;
 * its setters and resetForTest change the directory, timeout and cap used by later downloads.
 */
#include "shell/settings/picture_cache.h"

#include "store/helper/logger.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>

#include <memory>

PictureCache::PictureCache(QObject *parent) : QObject(parent) {
  m_dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/pictures");
  // Redirects are followed, except from https down to http.
  m_nam.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

PictureCache &PictureCache::shared() {
  // The instance is parented to the application and is never deleted by hand. The application
  // object must exist before the first call.
  static PictureCache *cache = new PictureCache(QCoreApplication::instance()); // lives until the process ends
  return *cache;
}

void PictureCache::resetForTest() {
  PictureCache &cache = shared();
  cache.m_dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/pictures");
  cache.m_timeout = kTimeout;
  cache.m_maxBytes = kMaxPictureBytes;
}

bool PictureCache::isFetchable(const QUrl &url) {
  return url.isValid() && !url.host().isEmpty() &&
         (url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https"));
}

QString PictureCache::pathFor(const QUrl &url) const {
  const QByteArray key = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex();
  return m_dir + QLatin1Char('/') + QString::fromLatin1(key);
}

std::optional<QString> PictureCache::fileFor(const QUrl &url) const {
  const QString path = pathFor(url);
  if (QFileInfo(path).isFile()) return path;
  return std::nullopt;
}

QCoro::Task<bool> PictureCache::download(QUrl url) {
  if (!isFetchable(url)) {
    logsErr(QStringLiteral("picture not fetched (not http/https): ") + url.toString());
    co_return false;
  }
  QNetworkRequest request(url);
  request.setTransferTimeout(int(m_timeout.count()));
  // deleteLater is used on every exit path, because the reply may still be delivering signals when
  // the coroutine returns.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(m_nam.get(request),
                                                                  [](QNetworkReply *r) { r->deleteLater(); });
  // The flag is shared between the progress lambda and this coroutine, so the coroutine can read
  // what the lambda set.
  auto tooLarge = std::make_shared<bool>(false);
  const qint64 cap = m_maxBytes;
  QNetworkReply *raw = reply.get();
  // The reply is aborted once either the received bytes or the announced total pass the cap. An
  // unknown total is -1 and never passes it.
  connect(raw, &QNetworkReply::downloadProgress, raw, [raw, cap, tooLarge](qint64 received, qint64 total) {
    if (received > cap || total > cap) {
      *tooLarge = true;
      raw->abort();
    }
  });
  if (!reply->isFinished()) co_await qCoro(raw).waitForFinished();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // An abort also sets an error; the flag only picks the message. Any status other than 200 fails.
  if (*tooLarge || reply->error() != QNetworkReply::NoError || status != 200) {
    logsErr(QStringLiteral("picture download failed: ") + url.toString() + QStringLiteral(" (") +
            (*tooLarge ? QStringLiteral("too large") : reply->errorString()) + QLatin1Char(')'));
    co_return false;
  }
  const QByteArray body = reply->readAll();
  // The cap is checked again on the full body. An empty body is never cached.
  if (body.isEmpty() || body.size() > cap) co_return false;
  QDir().mkpath(m_dir);
  QSaveFile file(pathFor(url));
  // A failed open, short write or commit leaves any earlier file at that path untouched.
  if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
    logsErr(QStringLiteral("picture not stored: ") + url.toString() + QStringLiteral(": ") + file.errorString());
    co_return false;
  }
  co_return true;
}
