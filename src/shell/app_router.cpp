#include "shell/app_router.h"

#include "store/helper/global.h"

AppRouter::AppRouter(int) {}

AppRouter &AppRouter::shared() {
  static AppRouter *instance = new AppRouter(0); // lives until the process ends
  return *instance;
}

void AppRouter::resetForTest() { shared().m_stack.clear(); }

AppRouter *AppRouter::create(QQmlEngine *, QJSEngine *) {
  AppRouter *router = &shared();
  QJSEngine::setObjectOwnership(router, QJSEngine::CppOwnership);
  return router;
}

QHash<QString, QUrl> AppRouter::routes() {
  const QString base = QStringLiteral("qrc:/Velisto/Shell/qml/");
  return {{QStringLiteral("/onboarding"), QUrl(base + QStringLiteral("PageOnboarding.qml"))}};
}

QUrl AppRouter::routeUrl(const QString &name) { return routes().value(name); }

void AppRouter::reportInitialRoute() {
  if (!m_stack.isEmpty()) return;
  m_stack.append(initialRoute());
  ROUTE_OBSERVER.reportPush(initialRoute(), QString());
  emit currentRouteChanged();
}

bool AppRouter::pushNamed(const QString &name, const QVariantMap &properties) {
  const QUrl url = routeUrl(name);
  if (url.isEmpty()) return false;
  const QString previous = currentRoute();
  m_stack.append(name);
  emit pushRequested(url, properties);
  ROUTE_OBSERVER.reportPush(name, previous);
  emit currentRouteChanged();
  return true;
}

bool AppRouter::pop() {
  if (m_stack.size() < 2) return false;
  const QString popped = m_stack.takeLast();
  emit popRequested();
  ROUTE_OBSERVER.reportPop(popped, currentRoute());
  emit currentRouteChanged();
  return true;
}
