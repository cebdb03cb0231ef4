#pragma once

#include <optional>

class QPalette;

// Whether the desktop is in light or dark mode: as the desktop portal says
// (Qt 6.4 has no colour-scheme hint), else by the window colour of the
// platform palette; tests pin the answer.
class DesktopBrightness {
public:
  enum class Brightness { light, dark };

  // The pinned value when a test set one, else the portal's, else the
  // platform palette's.
  static Brightness current();
  // Dark when the palette's window colour is darker than mid grey.
  static Brightness fromPalette(const QPalette &palette);

  static void setForTest(Brightness brightness);
  static void resetForTest();

private:
  static std::optional<Brightness> &pinned();
};
