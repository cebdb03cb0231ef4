/*
 * Follows the desktop portal's colour-scheme setting. start subscribes to the portal's
 * SettingChanged signal on the session bus and issues one asynchronous read. Both paths end in
 * applyColorScheme, which stores the decoded brightness and emits brightnessChanged only when it
 * differs. The object is a singleton created on first use and parented to the application object.
 */
#include "shell/helper/desktop_portal_appearance.h"

#include "store/helper/logger.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Returns a reference to the pointer, so resetForTest can delete the object and shared() can
// create a fresh one.
DesktopPortalAppearance *&instance() {
  static DesktopPortalAppearance *portal = nullptr;
  return portal;
}
} // namespace

DesktopPortalAppearance &DesktopPortalAppearance::shared() {
  if (!instance()) instance() = new DesktopPortalAppearance(QCoreApplication::instance());
  return *instance();
}

void DesktopPortalAppearance::resetForTest() {
  delete instance();
  instance() = nullptr;
}

std::optional<DesktopBrightness::Brightness> DesktopPortalAppearance::fromColorScheme(const QVariant &value) {
  QVariant inner = value;
  // Read's answer arrives wrapped in extra variant layers, and at most four are peeled. For
  // example, a variant holding a variant holding 1 is unwrapped twice to 1, which gives dark.
  for (int depth = 0; depth < 4 && inner.canConvert<QDBusVariant>() && inner.userType() == qMetaTypeId<QDBusVariant>();
       ++depth)
    inner = inner.value<QDBusVariant>().variant();
  bool ok = false;
  const uint scheme = inner.toUInt(&ok);
  if (!ok) return std::nullopt;
  if (scheme == 1) return DesktopBrightness::Brightness::dark;
  if (scheme == 2) return DesktopBrightness::Brightness::light;
  return std::nullopt;
}

void DesktopPortalAppearance::applyColorScheme(const QVariant &value) {
  const std::optional<DesktopBrightness::Brightness> next = fromColorScheme(value);
  // A change back to none, for example from value 0, is also stored and announced.
  if (next == m_brightness) return;
  m_brightness = next;
  emit brightnessChanged();
}

void DesktopPortalAppearance::start() {
  if (m_started) return;
  // The flag is set before the bus check, so a missing session bus is not retried on later calls.
  m_started = true;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
              SLOT(onSettingChanged(QString, QString, QDBusVariant)));
  read(QStringLiteral("ReadOne"));
}

void DesktopPortalAppearance::read(const QString &method) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
  call << kNamespace << kKey;
  // The watcher is parented to this object and removed with deleteLater once its reply is handled.
  auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, method] {
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
      // Portals before version 2 have only Read.
      if (method == QStringLiteral("ReadOne") && reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) {
        // Retried once with the older method; a failure of Read is only logged.
        read(QStringLiteral("Read"));
        return;
      }
      logs(QStringLiteral("desktop portal: no colour scheme (") + reply.errorName() + QStringLiteral(")"));
      return;
    }
    // Only the first reply argument is read.
    if (!reply.arguments().isEmpty()) applyColorScheme(reply.arguments().constFirst());
  });
}

void DesktopPortalAppearance::onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value) {
  // The portal signals changes to every setting; only this namespace and key matter here.
  if (nameSpace != kNamespace || key != kKey) return;
  applyColorScheme(value.variant());
}
