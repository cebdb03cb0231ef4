#include "shell/helper/desktop_brightness.h"

#include <QGuiApplication>
#include <QPalette>

std::optional<DesktopBrightness::Brightness> &DesktopBrightness::pinned() {
  static std::optional<Brightness> value;
  return value;
}

DesktopBrightness::Brightness DesktopBrightness::current() {
  if (pinned()) return *pinned();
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
