#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QUrl>

// Pictures of cards and articles that failed to load are tried again when
// a content sync ends: on a first start they fail because the sync that
// brings them is still running.
class PictureRetry : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
public:
  static PictureRetry &shared();
  static PictureRetry *create(QQmlEngine *, QJSEngine *);

  // The address of the given attempt: the first is the picture's own, a
  // later one differs only in its fragment, which no server sees, so the
  // views fetch it anew instead of showing the failure they remember.
  Q_INVOKABLE static QUrl attemptUrl(const QUrl &source, int attempt);

  // A sync ended: failed pictures load again.
  void syncEnded() { emit retryRequested(); }

signals:
  void retryRequested();

private:
  explicit PictureRetry(QObject *parent);
};
