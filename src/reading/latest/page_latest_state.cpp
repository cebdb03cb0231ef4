/*
 * Keeps the latest posts page's view state over GenericProvider's stacks: which stacks are open,
 * whether the info alert shows, a 300 ms busy period at first, and the pull-to-refresh flag. The
 * constructor takes a snapshot of the provider's stacks and audio keys. providerChanged compares
 * new data against that snapshot, so stacksChanged fires only when the stack list or the
 * narrations change. changed covers flags and progress. stacks() builds the cards from the
 * snapshot.
 */
#include "reading/latest/page_latest_state.h"

#include "store/constants/const.h"
#include "store/helper/logger.h"
#include "store/helper/user_pref.h"
#include "store/provider/generic_provider.h"

#include <QPointer>

PageLatestState::PageLatestState(QObject *parent) : QObject(parent) {
  // One-shot: the busy state ends once, 300 ms after the first build starts it.
  m_initialWait.setSingleShot(true);
  m_initialWait.setInterval(kInitialWaitMs);
  // A child timer: when the page closes first, it never fires.
  connect(&m_initialWait, &QTimer::timeout, this, [this] {
    m_isLoading = false;
    emit changed();
  });
  connect(&GenericProvider::shared(), &GenericProvider::changed, this, &PageLatestState::providerChanged);
  // The snapshot lets providerChanged detect real changes instead of notifying every card on each
  // provider signal.
  m_shownStacks = GenericProvider::shared().latestStacks();
  m_shownAudioKeys = GenericProvider::shared().postsWithAudio().keys();
}

void PageLatestState::providerChanged() {
  const GenericProvider &provider = GenericProvider::shared();
  const QStringList audioKeys = provider.postsWithAudio().keys();
  if (provider.latestStacks() != m_shownStacks || audioKeys != m_shownAudioKeys) {
    m_shownStacks = provider.latestStacks();
    m_shownAudioKeys = audioKeys;
    emit stacksChanged();
  }
  // Emitted on every provider signal, since stacksLoaded and the alert depend on it even when the
  // stacks are equal.
  emit changed();
}

void PageLatestState::build() {
  GenericProvider::shared().onceLoadLatestPosts();
  PrefStore *prefs = UserPref::shared().prefs();
  // With no preference store, or no stored value, the info alert is shown.
  m_showInfo = prefs ? prefs->getBool(kInfoKey).value_or(true) : true;
  m_featuresUnlocked = UserPref::shared().isFeaturesUnlocked();
  if (!m_didInitialLoad) {
    m_didInitialLoad = true;
    // Only the first build starts the wait, so later builds do not bring the busy state back.
    m_initialWait.start();
  }
  emit changed();
}

bool PageLatestState::stacksLoaded() const { return GenericProvider::shared().latestPostsLoaded(); }

void PageLatestState::setOpen(int stackIndex, bool open) {
  if (isOpen(stackIndex) == open) return;
  // Closing stores false instead of removing the key; openStacks leaves such entries out.
  m_expandedStacks.insert(stackIndex, open);
  emit openChanged();
}

QVariantMap PageLatestState::openStacks() const {
  QVariantMap open;
  for (auto it = m_expandedStacks.cbegin(); it != m_expandedStacks.cend(); ++it)
    if (it.value()) open.insert(QString::number(it.key()), true);
  return open;
}

void PageLatestState::closeInfo() {
  m_showInfo = false;
  if (PrefStore *prefs = UserPref::shared().prefs()) prefs->setBool(kInfoKey, false);
  emit changed();
}

void PageLatestState::readChanged() { GenericProvider::shared().loadLatestPostStacks(true); }

void PageLatestState::pullToRefresh() {
  if (m_refreshing) return;
  m_refreshing = true;
  emit changed();
  QPointer<PageLatestState> self(this);
  // self is passed as a parameter rather than captured, because parameters are copied into the
  // coroutine frame while the lambda itself is gone after this statement.
  [](QPointer<PageLatestState> self) -> QCoro::Task<> {
    QCoro::Task<> sync = self->m_sync ? self->m_sync() : GenericProvider::shared().syncLatestContents();
    co_await std::move(sync);
    // The page may have closed during the sync; then nothing is reset.
    if (!self) co_return;
    self->m_refreshing = false;
    emit self->changed();
  }(self);
}

QColor PageLatestState::barColor(const QString &site) {
  const auto colors = Const::SITES_COLOR();
  const auto it = colors.constFind(site);
  if (it == colors.cend()) return QColor(Qt::transparent);
  QColor color = QColor::fromRgba(*it);
  color.setAlphaF(0.5);
  return color;
}

QVariantList PageLatestState::stacks() const {
  QVariantList list;
  const QList<LatestPostStack> &all = m_shownStacks;
  for (int position = 0; position < all.size(); ++position) {
    const LatestPostStack &stack = all.at(position);
    // Skipped because first() below needs a post, so positions in the list can skip numbers.
    if (stack.posts.isEmpty()) {
      logsErr(QStringLiteral("postsCount is 0 for stack: ") + QString::number(stack.index) + QLatin1Char(' ') +
              stack.site);
      continue;
    }
    QVariantList posts;
    for (const Post &post : stack.posts) posts << QVariant::fromValue(post);
    list << QVariantMap{{QStringLiteral("position"), position},
                        {QStringLiteral("index"), stack.index},
                        {QStringLiteral("site"), stack.site},
                        {QStringLiteral("posts"), posts},
                        {QStringLiteral("count"), int(stack.posts.size())},
                        {QStringLiteral("bars"), barCount(int(stack.posts.size()))},
                        {QStringLiteral("chipColor"), stack.posts.first().siteColorHex()},
                        {QStringLiteral("barColor"), barColor(stack.site)}};
  }
  return list;
}

QVariant PageLatestState::mediaContentOf(const QVariant &post) const {
  if (!post.canConvert<Post>()) return {};
  const auto &withAudio = GenericProvider::shared().postsWithAudio();
  // Looked up by the post's media key; a post that is not a Post gives an invalid value.
  const auto it = withAudio.constFind(post.value<Post>().mediaKey());
  return it == withAudio.cend() ? QVariant() : QVariant::fromValue(*it);
}
