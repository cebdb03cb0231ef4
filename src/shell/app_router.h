#pragma once

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

// The named routes and the navigator's stack of route names. It drives the
// one StackView through pushRequested/popRequested and reports every push and
// pop to the route observer.
class AppRouter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString initialRoute READ initialRoute CONSTANT)
  Q_PROPERTY(QUrl initialRouteUrl READ initialRouteUrl CONSTANT)
  Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY currentRouteChanged)

public:
  static AppRouter &shared();
  static void resetForTest();
  static AppRouter *create(QQmlEngine *, QJSEngine *);

  static QString initialRoute() { return QStringLiteral("/onboarding"); }
  static QUrl initialRouteUrl() { return routeUrl(initialRoute()); }
  // The page of a route name; empty for an unknown name.
  Q_INVOKABLE static QUrl routeUrl(const QString &name);
  static QHash<QString, QUrl> routes();

  QString currentRoute() const { return m_stack.isEmpty() ? QString() : m_stack.last(); }
  QStringList stack() const { return m_stack; }

  // The navigator showed its initial route.
  Q_INVOKABLE void reportInitialRoute();
  // Gives false for an unknown route (nothing is pushed).
  Q_INVOKABLE bool pushNamed(const QString &name, const QVariantMap &properties = {});
  // Gives false when only one route is left.
  Q_INVOKABLE bool pop();

signals:
  void pushRequested(const QUrl &url, const QVariantMap &properties);
  void popRequested();
  void currentRouteChanged();

private:
  explicit AppRouter(int token);
  QStringList m_stack;
};
