/*
 * Keeps pictures fetched over the network in a size-capped disk cache and answers later requests
 * for them from disk. A disk-cache subclass stores every 200 answer as never expiring, and a
 * manager subclass asks for cache-first loading on every GET. A QML factory gives each engine's
 * threads their own manager over the same directory. NetworkImageCache is a lazily built singleton
 * that owns one cache object for lookups and removals, and one manager for download(), a coroutine
 * that fetches a single URL under a per-picture byte limit.
 */
#include "shell/helper/network_image_cache.h"

#include "store/helper/logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>

#include <QCoroNetworkReply>

#include <memory>

namespace {

// Stores every whole picture whatever its caching headers say (servers often
// forbid caching of images that never change); failures are not stored.
class PictureDiskCache : public QNetworkDiskCache {
public:
  explicit PictureDiskCache(QObject *parent) : QNetworkDiskCache(parent) {
    setCacheDirectory(NetworkImageCache::cacheDirectory());
    setMaximumCacheSize(NetworkImageCache::kMaxBytes);
  }
  QIODevice *prepare(const QNetworkCacheMetaData &metaData) override {
    const int status = metaData.attributes().value(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Any status but 200 gets no device, so nothing is written.
    if (status != 200) return nullptr;
    // Kept as fresh for good: the manager's freshness rules would otherwise
    // send a stored URL back to the network.
    QNetworkCacheMetaData kept(metaData);
    kept.setSaveToDisk(true);
    // A hundred-year expiry keeps stored entries fresh for the manager.
    kept.setExpirationDate(QDateTime::currentDateTimeUtc().addYears(100));
    QNetworkCacheMetaData::RawHeaderList headers;
    for (const QNetworkCacheMetaData::RawHeader &header : metaData.rawHeaders()) {
      const QByteArray name = header.first.toLower();
      // Headers are compared lowercased; dropping these leaves the entry with no freshness rules
      // of its own.
      if (name != "cache-control" && name != "pragma" && name != "expires") headers << header;
    }
    kept.setRawHeaders(headers);
    return QNetworkDiskCache::prepare(kept);
  }
};

// Reads a stored URL from disk first; only what is missing goes to the network.
class CachingManager : public QNetworkAccessManager {
public:
  explicit CachingManager(QObject *parent) : QNetworkAccessManager(parent) {
    setCache(new PictureDiskCache(this));
    setTransferTimeout(NetworkImageCache::kTimeoutMs);
  }

protected:
  QNetworkReply *createRequest(Operation op, const QNetworkRequest &original, QIODevice *data) override {
    QNetworkRequest request(original);
    // Only GET requests are switched to PreferCache; other operations pass through unchanged.
    if (op == GetOperation)
      request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    return QNetworkAccessManager::createRequest(op, request, data);
  }
};

class CachingFactory : public QQmlNetworkAccessManagerFactory {
public:
  // Each call builds a new manager with its own disk-cache object over the shared directory.
  QNetworkAccessManager *create(QObject *parent) override { return NetworkImageCache::createManager(parent); }
};

NetworkImageCache *&sharedInstance() {
  static NetworkImageCache *instance = nullptr;
  return instance;
}

} // namespace

// m_lookup is a second cache object over the same directory as the manager's, used only to query
// and remove entries.
NetworkImageCache::NetworkImageCache(QObject *parent)
    : QObject(parent), m_lookup(new PictureDiskCache(this)), m_manager(createManager(this)) {}

NetworkImageCache &NetworkImageCache::shared() {
  NetworkImageCache *&instance = sharedInstance();
  // Built on first use and parented to the application, so it is destroyed with it.
  if (!instance) instance = new NetworkImageCache(QCoreApplication::instance());
  return *instance;
}

// Clears the pointer after deleting, so the next shared() builds a fresh instance.
void NetworkImageCache::resetForTest() {
  delete sharedInstance();
  sharedInstance() = nullptr;
}

NetworkImageCache *NetworkImageCache::create(QQmlEngine *, QJSEngine *) {
  NetworkImageCache *instance = &shared();
  // CppOwnership keeps the QML engine from deleting the shared instance it is handed.
  QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
  return instance;
}

QString NetworkImageCache::cacheDirectory() {
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/network_images");
}

bool NetworkImageCache::isCached(const QUrl &url) const {
  if (!url.isValid() || url.isRelative()) return false;
  return m_lookup->metaData(url).isValid();
}

QCoro::Task<bool> NetworkImageCache::download(QUrl url) {
  if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https")) co_return false;
  // The object may be deleted while the coroutine waits; the guard is checked before members are
  // used again.
  QPointer<NetworkImageCache> self(this);
  QNetworkReply *reply = m_manager->get(QNetworkRequest(url));
  // Copied, so a later setMaxPictureBytes() does not change a download already in flight.
  const qint64 cap = m_maxPictureBytes;
  auto tooLarge = std::make_shared<bool>(false);
  // Aborts once the bytes received or the announced total exceed the cap; an unknown total is -1
  // and never trips it. Example: a 10 MiB cap and a 12 MiB Content-Length abort at the first
  // progress signal.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap, tooLarge](qint64 received, qint64 total) {
    if (received > cap || total > cap) {
      *tooLarge = true;
      reply->abort(); // an aborted answer is not stored
    }
  });
  co_await reply;
  const bool ok = reply->error() == QNetworkReply::NoError && !*tooLarge;
  if (!ok) logsErr(QStringLiteral("image download failed: ") + url.toString() + QStringLiteral(", ") + reply->errorString());
  reply->deleteLater();
  if (!self) co_return false;
  if (*tooLarge) {
    logsErr(QStringLiteral("image larger than the cap, not kept: ") + url.toString());
    m_lookup->remove(url); // the cache may hold what arrived before the abort
    co_return false;
  }
  // A reply without error that the cache refused, such as a status other than 200, still yields
  // false.
  co_return ok && isCached(url);
}

void NetworkImageCache::install(QQmlEngine &engine) {
  // The engine does not own the factory, so a static one serves every engine.
  static CachingFactory factory; // outlives every engine
  engine.setNetworkAccessManagerFactory(&factory);
}

QNetworkAccessManager *NetworkImageCache::createManager(QObject *parent) { return new CachingManager(parent); }
