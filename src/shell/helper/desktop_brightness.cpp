#include "shell/helper/desktop_brightness.h"

#include "shell/helper/desktop_portal_appearance.h"

#include <QGuiApplication>
#include <QPalette>

std::optional<DesktopBrightness::Brightness> &DesktopBrightness::pinned() {
  static std::optional<Brightness> value;
  return value;
}

DesktopBrightness::Brightness DesktopBrightness::current() {
  if (pinned()) return *pinned();
  // The desktop portal says it when it can; the palette is the guess.
  if (const std::optional<Brightness> told = DesktopPortalAppearance::shared().brightness()) return *told;
  // Without a GUI application there is no platform palette to ask.
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return Brightness::light;
  return fromPalette(QGuiApplication::palette());
}

DesktopBrightness::Brightness DesktopBrightness::fromPalette(const QPalette &palette) {
  const QColor window = palette.color(QPalette::Active, QPalette::Window);
  return window.lightness() < 128 ? Brightness::dark : Brightness::light;
}

void DesktopBrightness::setForTest(Brightness brightness) { pinned() = brightness; }

void DesktopBrightness::resetForTest() { pinned().reset(); }
