#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QString>
#include <QUrl>

#include <QCoroTask>

class QNetworkDiskCache;

// Network pictures kept on disk, keyed by URL, below the cache directory
// ($XDG_CACHE_HOME/velisto/network_images) and capped in size. A URL once
// stored is served from disk without asking the network again, so pictures
// fetched before show offline. Every picture view of an engine given
// install() loads through it.
class NetworkImageCache : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
public:
  static constexpr qint64 kMaxBytes = 256LL * 1024 * 1024;
  static constexpr int kTimeoutMs = 30000;
  // One picture larger than this is not fetched by download().
  static constexpr qint64 kMaxPictureBytes = 10LL * 1024 * 1024;

  static NetworkImageCache &shared();
  static void resetForTest();
  static NetworkImageCache *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

  static QString cacheDirectory();
  // Whether the picture at the URL is stored.
  Q_INVOKABLE bool isCached(const QUrl &url) const;
  // Fetches the URL into the cache (served from it when already stored);
  // true when the picture is stored afterwards. Only http and https.
  QCoro::Task<bool> download(QUrl url);

  // The engine's managers read and fill the cache.
  static void install(QQmlEngine &engine);
  // A manager over the cache; one per thread, as QML loads pictures off the
  // UI thread and a disk cache belongs to one thread.
  static QNetworkAccessManager *createManager(QObject *parent);

  void setMaxPictureBytes(qint64 bytes) { m_maxPictureBytes = bytes; }

private:
  qint64 m_maxPictureBytes = kMaxPictureBytes;
  explicit NetworkImageCache(QObject *parent);
  QNetworkDiskCache *m_lookup = nullptr;
  QNetworkAccessManager *m_manager = nullptr;
};
