/*
 * Keeps one process-wide set of lists loaded from the database, plus a sync that fetches remote
 * data and then reloads them. Each load assigns its lists only after all its queries finish. The
 * once* methods run their load once and emit changed when it ends.
 */
#include "store/provider/generic_provider.h"

#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"
#include "store/helper/methods_db_media.h"
#include "store/helper/methods_db_upgrades.h"
#include "store/helper/net.h"

#include <QCoreApplication>

namespace {
GenericProvider *g_provider = nullptr;
}

GenericProvider::GenericProvider(QObject *parent) : QObject(parent) {}

GenericProvider &GenericProvider::shared() {
  if (!g_provider) g_provider = new GenericProvider(QCoreApplication::instance());
  return *g_provider;
}

void GenericProvider::resetForTest() {
  // deleteLater defers the deletion to the event loop; the pointer is cleared at once so the next
  // shared() builds a fresh instance.
  if (g_provider) g_provider->deleteLater();
  g_provider = nullptr;
}

QCoro::Task<> GenericProvider::syncLatestContents(bool showToast) {
  logs(QStringLiteral("Syncing new contents"));
  if (showToast) toast(QStringLiteral("Syncing new contents"));
  co_await Net::shared().tryFeatureUnlock();
  const bool synced = co_await Net::shared().syncAllAppData(showToast);
  // A failed sync returns here, so the lists keep what they already held.
  if (!synced) co_return;
  co_await MethodsDBUpgrades::shared().seedCategorySearchTable(true);
  // Only the album load notifies, so the two reloads emit changed once between them.
  co_await loadLatestPostStacks(false);
  co_await loadAlbumData(true);
}

std::function<void()> GenericProvider::syncCallback() {
  // The task is started and not awaited, and the lambda captures this.
  return [this] { syncLatestContents(true); };
}

QCoro::Task<> GenericProvider::onceSyncLatestContents() {
  // m_synced is set only after the awaited sync ends, even a failed one, so calls made while it
  // runs each start their own sync.
  if (m_synced) co_return;
  co_await syncLatestContents(false);
  m_synced = true;
  emit changed();
}

QCoro::Task<> GenericProvider::loadAlbumData(bool notify) {
  const DbResult<QList<MediaAlbum>> albums = co_await Methods::getAlbums();
  if (!albums.ok()) logsErr(QStringLiteral("GenericProvider.loadAlbumData: ") + *albums.error);
  QList<MediaContent> latest = co_await Methods::getLatestMediaContents();
  QList<MediaAlbum> custom = co_await Methods::getCustomAlbums();
  // A failed album query is logged and leaves the album list empty; the other two lists are taken
  // as returned.
  m_albums = albums.ok() ? albums.value : QList<MediaAlbum>();
  m_latestMediaContents = std::move(latest);
  m_customAlbums = std::move(custom);
  if (notify) emit changed();
}

QCoro::Task<> GenericProvider::onceLoadAlbumData() {
  if (m_albumsLoaded) co_return;
  co_await loadAlbumData(false);
  m_albumsLoaded = true;
  emit changed();
}

QCoro::Task<> GenericProvider::loadLatestPostStacks(bool notify) {
  const QList<LatestPostStack> stacks = co_await Methods::getLatestPostStacks();
  QMap<QString, MediaContent> withAudio;
  for (const LatestPostStack &stack : stacks) {
    for (const Post &post : stack.posts) {
      // One query per post, each awaited in turn; two posts with the same media key keep the later
      // item.
      const std::optional<MediaContent> item = co_await Methods::getMediaContentByPost(post.id, post.postType, post.site);
      if (item) withAudio.insert(post.mediaKey(), *item);
    }
  }
  m_latestStacks = stacks;
  m_postsWithAudio = std::move(withAudio);
  if (notify) emit changed();
}

QCoro::Task<> GenericProvider::onceLoadLatestPosts() {
  // The loading flag stops callers that arrive during the first load from starting a second one.
  if (m_latestPostsLoaded || m_latestPostsLoading) co_return;
  m_latestPostsLoading = true;
  co_await loadLatestPostStacks(false);
  m_latestPostsLoading = false;
  m_latestPostsLoaded = true;
  emit changed();
}
