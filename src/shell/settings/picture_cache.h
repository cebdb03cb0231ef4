#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// The on-disk picture cache that the image download fills, keyed by URL.
// Only http and https are fetched; a picture is written whole or not at all.
class PictureCache : public QObject {
  Q_OBJECT
public:
  static constexpr qint64 kMaxPictureBytes = 10LL * 1024 * 1024;
  static constexpr std::chrono::milliseconds kTimeout{30000};

  static PictureCache &shared();
  static void resetForTest();

  QString directory() const { return m_dir; }
  void setDirectory(const QString &dir) { m_dir = dir; }
  void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
  void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }

  static bool isFetchable(const QUrl &url);
  QString pathFor(const QUrl &url) const;
  // The cached file, or none.
  std::optional<QString> fileFor(const QUrl &url) const;
  // True when the picture is in the cache afterwards.
  QCoro::Task<bool> download(QUrl url);

private:
  explicit PictureCache(QObject *parent);
  QNetworkAccessManager m_nam;
  QString m_dir;
  std::chrono::milliseconds m_timeout = kTimeout;
  qint64 m_maxBytes = kMaxPictureBytes;
};
