/*
 * Small process-wide utilities: random UUIDs, placeholder lists for IN clauses, and two singleton
 * signal hubs. ToastService and RouteObserver only re-emit what they are told; whatever is
 * connected to their signals does the work. A call made while nothing is connected has no effect.
 */
#include "store/helper/global.h"

#include <QRandomGenerator>

QString generateUuidV4() {
  quint8 bytes[16];
  // The system generator draws from the OS's secure source.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes), 4);
  // Sets the high nibble of byte 6 to 4, the version, and the top two bits of byte 8 to binary 10,
  // the standard variant.
  bytes[6] = quint8((bytes[6] & 0x0F) | 0x40);
  bytes[8] = quint8((bytes[8] & 0x3F) | 0x80);
  static const char hex[] = "0123456789abcdef";
  QString out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    out += QLatin1Char(hex[bytes[i] >> 4]);
    out += QLatin1Char(hex[bytes[i] & 0x0F]);
    // Dashes after bytes 3, 5, 7 and 9 give the 8-4-4-4-12 layout.
    if (i == 3 || i == 5 || i == 7 || i == 9) out += QLatin1Char('-');
  }
  return out;
}

QString buildInClause(const QVariantList &items) {
  QStringList marks;
  marks.reserve(items.size());
  // An empty list gives "()".
  for (qsizetype i = 0; i < items.size(); ++i) marks.append(QStringLiteral("?"));
  return QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

ToastService &ToastService::shared() {
  static ToastService *instance = new ToastService; // lives until the process ends
  return *instance;
}

void ToastService::toast(const QString &text, int durationMs) { emit toastRequested(text, durationMs); }
void ToastService::errorSnack(const QString &text, int durationMs) { emit errorSnackRequested(text, durationMs); }
void ToastService::snack(const QString &text, int durationMs) { emit snackRequested(text, durationMs); }

void toast(const QString &text, int durationMs) { ToastService::shared().toast(text, durationMs); }
// long_toast and err_toast fix their durations; only toast takes one from the caller.
void long_toast(const QString &text) { ToastService::shared().toast(text, 3500); }
void err_toast(const QString &text) { ToastService::shared().errorSnack(text, 5000); }

RouteObserver &RouteObserver::shared() {
  static RouteObserver *instance = new RouteObserver;
  return *instance;
}

void RouteObserver::reportPush(const QString &routeName, const QString &previousRouteName) {
  emit didPush(routeName, previousRouteName);
}

void RouteObserver::reportPop(const QString &routeName, const QString &nowVisibleRouteName) {
  emit didPop(routeName, nowVisibleRouteName);
  // didPopNext is emitted after didPop, so a listener of both sees the pop first.
  emit didPopNext(nowVisibleRouteName);
}
