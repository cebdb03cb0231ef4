#pragma once

#include "store/model/media/media_album.h"
#include "store/model/media/media_content.h"
#include "store/model/post.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>

// What the latest-articles page and the audio home show, and the content sync
// that every sync button runs. One instance for the process; the shell hands
// it to QML as a singleton. Each load replaces its lists whole.
class GenericProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(QList<LatestPostStack> latestStacks READ latestStacks NOTIFY changed)
  Q_PROPERTY(QList<MediaAlbum> albums READ albums NOTIFY changed)
  Q_PROPERTY(QList<MediaContent> latestMediaContents READ latestMediaContents NOTIFY changed)
  Q_PROPERTY(QList<MediaAlbum> customAlbums READ customAlbums NOTIFY changed)
  Q_PROPERTY(bool albumsLoaded READ albumsLoaded NOTIFY changed)
  Q_PROPERTY(bool latestPostsLoaded READ latestPostsLoaded NOTIFY changed)
  Q_PROPERTY(bool synced READ synced NOTIFY changed)

public:
  // The parent is required so QML cannot make a second one.
  explicit GenericProvider(QObject *parent);

  static GenericProvider &shared();
  static void resetForTest();

  const QList<LatestPostStack> &latestStacks() const { return m_latestStacks; }
  // A post's media key to the item that narrates it.
  const QMap<QString, MediaContent> &postsWithAudio() const { return m_postsWithAudio; }
  const QList<MediaAlbum> &albums() const { return m_albums; }
  const QList<MediaContent> &latestMediaContents() const { return m_latestMediaContents; }
  const QList<MediaAlbum> &customAlbums() const { return m_customAlbums; }
  bool albumsLoaded() const { return m_albumsLoaded; }
  bool latestPostsLoaded() const { return m_latestPostsLoaded; }
  bool synced() const { return m_synced; }
  Q_INVOKABLE bool hasAudio(const QString &postMediaKey) const { return m_postsWithAudio.contains(postMediaKey); }

  QCoro::Task<> syncLatestContents(bool showToast = true);
  // The sync as a callback without arguments (toasts on).
  std::function<void()> syncCallback();
  Q_INVOKABLE void syncFromView() { syncLatestContents(true); }
  QCoro::Task<> onceSyncLatestContents();
  QCoro::Task<> loadAlbumData(bool notify);
  QCoro::Task<> onceLoadAlbumData();
  QCoro::Task<> loadLatestPostStacks(bool notify);
  // Only the first call in a run loads; calls while it runs start nothing.
  QCoro::Task<> onceLoadLatestPosts();

signals:
  void changed();

private:
  QList<LatestPostStack> m_latestStacks;
  QMap<QString, MediaContent> m_postsWithAudio;
  QList<MediaAlbum> m_albums;
  QList<MediaContent> m_latestMediaContents;
  QList<MediaAlbum> m_customAlbums;
  bool m_albumsLoaded = false;
  bool m_latestPostsLoaded = false;
  bool m_latestPostsLoading = false; // a first load runs: later builds wait for it
  bool m_synced = false;
};
