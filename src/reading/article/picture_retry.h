#pragma once

#include "store/model/post.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QUrl>

// Pictures of cards and articles that failed to load are tried again when
// a content sync ends: on a first start they fail because the sync that
// brings them is still running. The sync may also have moved a picture to
// another address; views still holding the post as it was read before the
// sync follow the move.
class PictureRetry : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // Raised when moves become known; bindings that ask `current` read it again.
  Q_PROPERTY(int generation READ generation NOTIFY movesChanged)
public:
  static PictureRetry &shared();
  static PictureRetry *create(QQmlEngine *, QJSEngine *);

  // The address of the given attempt: the first is the picture's own, a
  // later one differs only in its fragment, which no server sees, so the
  // views fetch it anew instead of showing the failure they remember.
  Q_INVOKABLE static QUrl attemptUrl(const QUrl &source, int attempt);

  // A post whose picture failed: read again (once the running sync ended),
  // at most once between two syncs.
  Q_INVOKABLE void notePost(const QVariant &post);
  // Where a picture is now: the address a sync moved it to, else its own.
  Q_INVOKABLE QUrl current(const QUrl &source, int generation = 0) const;
  int generation() const { return m_generation; }

  // The pictures whose address changed from one state of a post to the
  // next: the thumbnail, and the body's pictures one by one when the body
  // still holds as many.
  static QHash<QUrl, QUrl> movedPictures(const Post &before, const Post &after);

  // A sync ended: noted posts are read again, then failed pictures load again.
  void syncEnded();

signals:
  void retryRequested();
  void movesChanged();

private:
  explicit PictureRetry(QObject *parent);
  void follow(bool afterSync);
  QCoro::Task<> followMoves();

  QHash<QString, Post> m_noted; // by site and id
  QSet<QString> m_checked;      // read again since the last sync ended
  QHash<QUrl, QUrl> m_moved;
  int m_generation = 0;
  bool m_following = false;
  bool m_again = false;
  bool m_retryDue = false;
};
