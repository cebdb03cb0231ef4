#pragma once

#include "shell/helper/desktop_brightness.h"
#include "shell/model/color_palette.h"

#include <QList>
#include <QQmlEngine>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <utility>

// The user's theme choice: one palette always, or a light and a dark one
// picked by the desktop's brightness.
class AppThemeData {
  Q_GADGET
  QML_VALUE_TYPE(appThemeData)
  Q_PROPERTY(bool isSyncWithDevice MEMBER isSyncWithDevice CONSTANT)
  Q_PROPERTY(QString lightTheme MEMBER lightTheme CONSTANT)
  Q_PROPERTY(QString darkTheme MEMBER darkTheme CONSTANT)
  Q_PROPERTY(QString directTheme MEMBER directTheme CONSTANT)
public:
  bool isSyncWithDevice = false;
  QString lightTheme = QStringLiteral("green");
  QString darkTheme = QStringLiteral("dark_blue");
  QString directTheme = QStringLiteral("green");

  // The choice when nothing is stored: green, not following the device.
  static const AppThemeData DEFAULT;

  using Registry = QList<std::pair<QString, std::shared_ptr<const ColorPalette>>>;
  // Name to palette for "green", "sepia", "brown", "dark", "dark_blue";
  // built on first use, one shared object per palette.
  static const Registry &PALETTES();
  // The registry's palette, or null for a name it does not hold.
  static std::shared_ptr<const ColorPalette> paletteNamed(const QString &name);

  AppThemeData copyWith(bool newIsSyncWithDevice) const;

  // The palette name in force for the given (or the current) desktop brightness.
  QString getCurrentTheme(DesktopBrightness::Brightness brightness) const;
  QString getCurrentTheme() const;
  QString getThemeBasedOnDevice(DesktopBrightness::Brightness brightness) const;
  QString getThemeBasedOnDevice() const;
  // A name outside the registry logs and gives a fresh green palette.
  std::shared_ptr<const ColorPalette> getCurrentPalette(DesktopBrightness::Brightness brightness) const;
  std::shared_ptr<const ColorPalette> getCurrentPalette() const;

  // Missing or null keys take their defaults (note: following the device is
  // then on); a wrong type or a non-object gives none.
  static std::optional<AppThemeData> fromJson(const nlohmann::ordered_json &json);
  nlohmann::ordered_json toJson() const;

  // The stored text form; text that cannot be read gives DEFAULT and logs.
  static AppThemeData fromJsonText(const QString &text);
  QString toJsonText() const;

  // Through the preference store under "app_theme_data".
  static AppThemeData readStored();
  static QCoro::Task<> writeStored(AppThemeData data);

  friend bool operator==(const AppThemeData &a, const AppThemeData &b) = default;
};
