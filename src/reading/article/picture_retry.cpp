/*
 * Keeps one application-wide object that retries failed card and article pictures after a content
 * sync and tracks pictures the sync moved. A view calls notePost when a picture fails, and the
 * post waits in m_noted. When no sync is running, followMoves rereads each noted post from the
 * store and compares it with the copy the view holds through movedPictures. It records the
 * old-to-new addresses in m_moved and raises the generation, so bindings calling current read
 * again. When Net reports the sync ended, syncEnded resets the per-sync checks and follows with a
 * retry, which views answer by loading attemptUrl's new address.
 */
#include "reading/article/picture_retry.h"

#include "reading/article/post_content.h"
#include "store/helper/methods_db.h"
#include "store/helper/net.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
// The key joins site and id with the unit separator, so site "a" with id 12 and site "a1" with id
// 2 give different keys.
QString postKey(const Post &post) { return post.site + QChar(0x1f) + QString::number(post.id); }

QList<QUrl> bodyPictures(const Post &post) {
  QList<QUrl> found;
  // Body pictures are collected in document order, and only image blocks with a loadable address
  // count, so movedPictures can pair them by position.
  for (const PostContentBlock &block : PostContent::buildBlocks(post.postContent, post.site))
    if (block.kind == QLatin1String("image") && !block.imageUrl.isEmpty()) found << block.imageUrl;
  return found;
}

QUrl thumbnailOf(const Post &post) {
  return PostContent::loadableImageUrl(post.thumbnailUrl, post.site).value_or(QUrl());
}
} // namespace

PictureRetry::PictureRetry(QObject *parent) : QObject(parent) {
  Net *net = &Net::shared();
  // Only the change to not syncing acts; the change to syncing is ignored.
  connect(net, &Net::syncingChanged, this, [this, net] {
    if (!net->syncing()) syncEnded();
  });
}

PictureRetry &PictureRetry::shared() {
  // The instance is parented to the application and lives as long as it does. create hands QML
  // this same instance with C++ ownership, so the engine never deletes it.
  static PictureRetry *instance = new PictureRetry(QCoreApplication::instance());
  return *instance;
}

PictureRetry *PictureRetry::create(QQmlEngine *, QJSEngine *) {
  PictureRetry *instance = &shared();
  QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
  return instance;
}

QUrl PictureRetry::attemptUrl(const QUrl &source, int attempt) {
  // An attempt of 0 or less keeps the source as it is. Attempt 2 gives the same address with the
  // fragment "attempt-2", replacing any fragment it had.
  if (attempt <= 0 || source.isEmpty()) return source;
  QUrl url = source;
  url.setFragment(QStringLiteral("attempt-") + QString::number(attempt));
  return url;
}

void PictureRetry::notePost(const QVariant &post) {
  if (!post.canConvert<Post>()) return;
  const Post value = post.value<Post>();
  // A post without a site or a positive id cannot be reread by id, so it is ignored.
  if (value.site.isEmpty() || value.id <= 0) return;
  const QString key = postKey(value);
  // A picture that fails again after its post was read again waits for the
  // next sync: no loop of reads for a picture that is simply not there.
  if (m_checked.contains(key)) return;
  m_noted.insert(key, value);
  // Never inside the view's change of its failed picture: the read can end
  // at once and move that picture while its binding is still running.
  if (!Net::shared().syncing())
    QMetaObject::invokeMethod(
        this, [this] { follow(false); }, Qt::QueuedConnection);
}

QUrl PictureRetry::current(const QUrl &source, int) const {
  // A move of a move is followed to its end; a cycle stops where it began.
  QUrl at = source;
  // The walk is capped at 8 hops. With a→b and b→a, current(a) is b: the hop back to a stops the
  // walk.
  for (int hops = 0; hops < 8; ++hops) {
    const auto next = m_moved.constFind(at);
    if (next == m_moved.cend() || *next == source) break;
    at = *next;
  }
  return at;
}

QHash<QUrl, QUrl> PictureRetry::movedPictures(const Post &before, const Post &after) {
  QHash<QUrl, QUrl> moved;
  const QUrl oldThumbnail = thumbnailOf(before);
  const QUrl newThumbnail = thumbnailOf(after);
  // A thumbnail counts as moved only when both states have a loadable one and they differ; one
  // that appears or vanishes is no move.
  if (!oldThumbnail.isEmpty() && !newThumbnail.isEmpty() && oldThumbnail != newThumbnail)
    moved.insert(oldThumbnail, newThumbnail);
  if (before.postContent != after.postContent) {
    const QList<QUrl> oldBody = bodyPictures(before);
    const QList<QUrl> newBody = bodyPictures(after);
    // When the body holds a different number of pictures, positions cannot be paired, so no body
    // picture counts as moved.
    if (oldBody.size() == newBody.size())
      for (qsizetype i = 0; i < oldBody.size(); ++i)
        if (oldBody[i] != newBody[i]) moved.insert(oldBody[i], newBody[i]);
  }
  return moved;
}

void PictureRetry::syncEnded() {
  // Clearing the checks first lets every post be reread once more after each sync.
  m_checked.clear();
  follow(true);
}

void PictureRetry::follow(bool afterSync) {
  // The retry flag is sticky. A sync end that arrives while a pass runs still gets its
  // retryRequested when the loop reaches the check.
  m_retryDue = m_retryDue || afterSync;
  // While followMoves is suspended in a read, a new request only asks for one more pass, so only
  // one coroutine runs at a time.
  if (m_following) {
    m_again = true;
    return;
  }
  // The task is not awaited. It runs until its first co_await and resumes when the read completes.
  followMoves();
}

QCoro::Task<> PictureRetry::followMoves() {
  // The object may be destroyed while a read is pending; the guard lets the coroutine return
  // without touching members.
  QPointer<PictureRetry> self(this);
  m_following = true;
  do {
    m_again = false;
    // The queue is taken whole, so posts noted during the reads land in a fresh m_noted and are
    // handled by the next pass.
    const QHash<QString, Post> noted = std::exchange(m_noted, {});
    bool moved = false;
    for (auto post = noted.cbegin(); post != noted.cend(); ++post) {
      // The post is marked checked before the read, so notePost for the same post during the await
      // is ignored.
      m_checked.insert(post.key());
      const DbResult<std::optional<Post>> found = co_await Methods::getSingleByID(post->id, post->site);
      if (!self) co_return;
      // A failed read or a post no longer stored is skipped, but it stays checked until the next
      // sync ends.
      if (!found.ok() || !found.value) continue;
      const QHash<QUrl, QUrl> moves = movedPictures(*post, *found.value);
      for (auto it = moves.cbegin(); it != moves.cend(); ++it) m_moved.insert(it.key(), it.value());
      moved = moved || !moves.isEmpty();
    }
    if (moved) {
      // The generation rises once per pass that found any move, not once per picture.
      ++m_generation;
      emit movesChanged();
    }
    // The flag is reset as it is read, so retryRequested is emitted once for any number of sync
    // ends gathered before this point.
    if (std::exchange(m_retryDue, false)) emit retryRequested();
  } while (m_again);
  m_following = false;
}
