#pragma once

#include <QColor>
#include <QMap>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "store/model/post.h"

#include <QCoroTask>

#include <algorithm>
#include <functional>

// The latest posts page's state: which stacks are open (by their position),
// the information alert, and the page's first 300 ms of busy state. The
// stacks themselves are GenericProvider's.
class PageLatestState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(bool stacksLoaded READ stacksLoaded NOTIFY changed)
  Q_PROPERTY(bool showAlert READ showAlert NOTIFY changed)
  Q_PROPERTY(QVariantList stacks READ stacks NOTIFY stacksChanged)
  Q_PROPERTY(QVariantMap openStacks READ openStacks NOTIFY openChanged)
  Q_PROPERTY(QString infoText READ infoText CONSTANT)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)

public:
  static constexpr int kInitialWaitMs = 300;
  static constexpr int kBarHeight = 6;
  static inline const QString kInfoKey = QStringLiteral("latest_posts_info");
  static inline const QString kInfoText = QStringLiteral("This page contains recent contents from all blogs.");

  explicit PageLatestState(QObject *parent = nullptr);

  // Every build: the stacks' first load (once a run), the alert's flag, and
  // on the first build the 300 ms wait.
  Q_INVOKABLE void build();
  Q_INVOKABLE bool isOpen(int stackIndex) const { return m_expandedStacks.value(stackIndex, false); }
  Q_INVOKABLE void setOpen(int stackIndex, bool open);
  // The user closed the alert: hidden now and in later openings.
  Q_INVOKABLE void closeInfo();
  // A card's read-change callback: every stack is read again.
  Q_INVOKABLE void readChanged();
  // The cards' read target: the reader calls it by this name.
  Q_INVOKABLE void onReadChanged() { readChanged(); }
  // The number of edge bars under a closed stack of count posts.
  Q_INVOKABLE static int barCount(int count) { return count < 2 ? 0 : std::min(count, 3) - 1; }
  // The bars' fill: the site's colour at half alpha; transparent without one.
  Q_INVOKABLE static QColor barColor(const QString &site);
  // Pull-to-refresh: the sync with its toasts; refreshing until it ends, and
  // a pull meanwhile starts nothing more.
  Q_INVOKABLE void pullToRefresh();
  bool refreshing() const { return m_refreshing; }
  // Replaces the content sync the pull starts (tests).
  void setSyncForTest(std::function<QCoro::Task<>()> sync) { m_sync = std::move(sync); }
  // The narration of a stack's post (an invalid value when it has none).
  Q_INVOKABLE QVariant mediaContentOf(const QVariant &post) const;
  static QString infoText() { return kInfoText; }

  bool isLoading() const { return m_isLoading; }
  bool stacksLoaded() const;
  // Only over the stacks: the first load shows its spinner alone.
  bool showAlert() const { return m_showInfo && m_featuresUnlocked && stacksLoaded(); }
  // One entry per stack with posts: index, site, posts, bars. Notified only
  // when the holder's stacks or narrations change, so opening a stack or a
  // sync's progress does not rebuild every card.
  QVariantList stacks() const;
  // The open stacks by index (as text keys): a stack opens and closes
  // without touching the others.
  QVariantMap openStacks() const;

signals:
  void changed();
  void stacksChanged();
  void openChanged();

private:
  void providerChanged();

  QMap<int, bool> m_expandedStacks;
  QList<LatestPostStack> m_shownStacks;
  QStringList m_shownAudioKeys;
  bool m_showInfo = true;
  bool m_featuresUnlocked = false;
  bool m_isLoading = true;
  bool m_didInitialLoad = false;
  bool m_refreshing = false;
  std::function<QCoro::Task<>()> m_sync;
  QTimer m_initialWait;
};
