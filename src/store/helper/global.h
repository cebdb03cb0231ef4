#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

// A new random version-4 UUID, 36 characters, lower-case hex.
QString generateUuidV4();

// "(?,?,?)" for n items; the caller binds the items in the same order.
QString buildInClause(const QVariantList &items);

// Toasts and snack bars raised from code without a view: the shell's overlay
// listens to these signals and shows them.
class ToastService : public QObject {
  Q_OBJECT
public:
  static ToastService &shared();

  void toast(const QString &text, int durationMs = 2000);
  void errorSnack(const QString &text, int durationMs = 5000);
  void snack(const QString &text, int durationMs = 4000);

signals:
  void toastRequested(const QString &text, int durationMs);
  void errorSnackRequested(const QString &text, int durationMs);
  void snackRequested(const QString &text, int durationMs);

private:
  ToastService() = default;
};

void toast(const QString &text, int durationMs = 2000);
void long_toast(const QString &text); // 3.5 s
void err_toast(const QString &text);  // red snack bar, 5 s

// The application's one route observer: the router reports every push and
// pop, pages that must reload when shown again listen for didPopNext.
class RouteObserver : public QObject {
  Q_OBJECT
public:
  static RouteObserver &shared();

  void reportPush(const QString &routeName, const QString &previousRouteName);
  void reportPop(const QString &routeName, const QString &nowVisibleRouteName);

signals:
  void didPush(const QString &routeName, const QString &previousRouteName);
  void didPop(const QString &routeName, const QString &nowVisibleRouteName);
  // The route now on top became visible again after the one above it popped.
  void didPopNext(const QString &nowVisibleRouteName);

private:
  RouteObserver() = default;
};
#define ROUTE_OBSERVER (RouteObserver::shared())

// The arguments a page was pushed with, as the wanted type; none when the
// page has none or they are of another type.
template <typename T> std::optional<T> ParseRouteArg(const QVariant &routeArguments) {
  if (!routeArguments.isValid() || routeArguments.isNull()) return std::nullopt;
  if (!routeArguments.canConvert<T>()) return std::nullopt;
  if constexpr (std::is_same_v<T, QVariant>) {
    return routeArguments;
  } else {
    if (routeArguments.metaType() != QMetaType::fromType<T>()) return std::nullopt;
    return routeArguments.value<T>();
  }
}
