#pragma once

#include <optional>

class QPalette;

// Whether the desktop is in light or dark mode. Qt 6.4 has no colour-scheme
// hint and QtDBus is not linked, so the window colour of the platform
// palette decides; tests pin the answer.
class DesktopBrightness {
public:
  enum class Brightness { light, dark };

  // The pinned value when a test set one, else the platform palette's.
  static Brightness current();
  // Dark when the palette's window colour is darker than mid grey.
  static Brightness fromPalette(const QPalette &palette);

  static void setForTest(Brightness brightness);
  static void resetForTest();

private:
  static std::optional<Brightness> &pinned();
};
