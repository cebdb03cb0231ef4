#include "reading/article/picture_retry.h"

#include "store/helper/net.h"

#include <QCoreApplication>

PictureRetry::PictureRetry(QObject *parent) : QObject(parent) {
  Net *net = &Net::shared();
  connect(net, &Net::syncingChanged, this, [this, net] {
    if (!net->syncing()) syncEnded();
  });
}

PictureRetry &PictureRetry::shared() {
  static PictureRetry *instance = new PictureRetry(QCoreApplication::instance());
  return *instance;
}

PictureRetry *PictureRetry::create(QQmlEngine *, QJSEngine *) {
  PictureRetry *instance = &shared();
  QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
  return instance;
}

QUrl PictureRetry::attemptUrl(const QUrl &source, int attempt) {
  if (attempt <= 0 || source.isEmpty()) return source;
  QUrl url = source;
  url.setFragment(QStringLiteral("attempt-") + QString::number(attempt));
  return url;
}
