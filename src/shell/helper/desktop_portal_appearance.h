#pragma once

#include "shell/helper/desktop_brightness.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

class QDBusVariant;

// The desktop's light/dark setting as the desktop portal tells it
// (org.freedesktop.appearance color-scheme): read once at start and
// followed while the program runs. Without a session bus or a portal it
// knows nothing, and the platform palette decides as before.
class DesktopPortalAppearance : public QObject {
  Q_OBJECT
public:
  static DesktopPortalAppearance &shared();
  static void resetForTest();

  // Reads the setting and listens for changes; later calls do nothing.
  void start();
  // Known once the portal answered with a preference.
  std::optional<DesktopBrightness::Brightness> brightness() const { return m_brightness; }

  // The portal's value: 1 prefers dark, 2 prefers light, 0 (no preference)
  // or anything else says nothing. Nested variants (Read's answer) are
  // unwrapped.
  static std::optional<DesktopBrightness::Brightness> fromColorScheme(const QVariant &value);
  // Takes a value read or signalled; tells when the brightness changed.
  void applyColorScheme(const QVariant &value);

signals:
  void brightnessChanged();

private slots:
  void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
  explicit DesktopPortalAppearance(QObject *parent) : QObject(parent) {}
  void read(const QString &method);

  bool m_started = false;
  std::optional<DesktopBrightness::Brightness> m_brightness;
};
