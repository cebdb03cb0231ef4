/*
 * Turns the stored theme choice into a palette. The JSON text kept in the preference store is
 * parsed into AppThemeData. getCurrentTheme then picks either the direct name or the light or dark
 * name, depending on desktop brightness. getCurrentPalette looks that name up in a registry of
 * shared palette objects that is built once. Unreadable stored text and unknown names never throw:
 * both log and fall back, to DEFAULT and to a green palette. writeStored serialises the value and
 * awaits the preference store's write.
 */
#include "shell/model/app_theme_data.h"

#include "store/helper/logger.h"
#include "store/helper/user_pref.h"

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

const AppThemeData AppThemeData::DEFAULT = AppThemeData{};

const AppThemeData::Registry &AppThemeData::PALETTES() {
  // A function-local static, so the list is built on the first call and every later lookup returns
  // the same palette objects. The order here is the order seen by callers that iterate PALETTES.
  static const Registry registry{
      {QStringLiteral("green"), std::make_shared<PaletteGreen>()},
      {QStringLiteral("sepia"), std::make_shared<PaletteSepia>()},
      {QStringLiteral("brown"), std::make_shared<PaletteBrown>()},
      {QStringLiteral("dark"), std::make_shared<PaletteDark>()},
      {QStringLiteral("dark_blue"), std::make_shared<PaletteDarkBlue>()},
  };
  return registry;
}

std::shared_ptr<const ColorPalette> AppThemeData::paletteNamed(const QString &name) {
  // A linear search with exact comparison, so "Green" or " green" gives null and sends
  // getCurrentPalette to its fallback.
  for (const auto &[key, palette] : PALETTES()) {
    if (key == name) return palette;
  }
  return nullptr;
}

AppThemeData AppThemeData::copyWith(bool newIsSyncWithDevice) const {
  AppThemeData copy = *this;
  copy.isSyncWithDevice = newIsSyncWithDevice;
  return copy;
}

QString AppThemeData::getCurrentTheme(DesktopBrightness::Brightness brightness) const {
  // With syncing off, lightTheme and darkTheme are ignored; e.g. sync off with directTheme "sepia"
  // gives "sepia" even on a dark desktop.
  return isSyncWithDevice ? getThemeBasedOnDevice(brightness) : directTheme;
}

QString AppThemeData::getCurrentTheme() const { return getCurrentTheme(DesktopBrightness::current()); }

QString AppThemeData::getThemeBasedOnDevice(DesktopBrightness::Brightness brightness) const {
  // Any brightness value other than dark picks the light theme.
  return brightness == DesktopBrightness::Brightness::dark ? darkTheme : lightTheme;
}

QString AppThemeData::getThemeBasedOnDevice() const { return getThemeBasedOnDevice(DesktopBrightness::current()); }

std::shared_ptr<const ColorPalette> AppThemeData::getCurrentPalette(DesktopBrightness::Brightness brightness) const {
  const QString name = getCurrentTheme(brightness);
  if (auto palette = paletteNamed(name)) return palette;
  logsErr(QStringLiteral("Theme not found: ") + name);
  // A fresh object, so callers can tell the fallback from the registry's green.
  return std::make_shared<PaletteGreen>();
}

std::shared_ptr<const ColorPalette> AppThemeData::getCurrentPalette() const {
  return getCurrentPalette(DesktopBrightness::current());
}

namespace {
// False when the key holds something other than a boolean.
bool readBool(const json &object, const char *key, bool fallback, bool &out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    out = fallback;
    return true;
  }
  // A wrong type leaves out untouched and returns false, which stops the chain in fromJson.
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

bool readText(const json &object, const char *key, const QString &fallback, QString &out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    out = fallback;
    return true;
  }
  if (!it->is_string()) return false;
  out = QString::fromStdString(it->get<std::string>());
  return true;
}
} // namespace

std::optional<AppThemeData> AppThemeData::fromJson(const json &object) {
  if (!object.is_object()) return std::nullopt;
  AppThemeData data;
  // The && chain stops at the first wrong-typed key, and the whole object is rejected, not just
  // that key; e.g. {"light_theme": 3} gives none.
  const bool ok = readBool(object, "is_sync_with_device", true, data.isSyncWithDevice) &&
                  readText(object, "light_theme", QStringLiteral("green"), data.lightTheme) &&
                  readText(object, "dark_theme", QStringLiteral("dark_blue"), data.darkTheme) &&
                  readText(object, "direct_theme", QStringLiteral("green"), data.directTheme);
  if (!ok) return std::nullopt;
  return data;
}

json AppThemeData::toJson() const {
  json object = json::object();
  // ordered_json keeps insertion order, so the stored text always lists the keys in this order.
  object["is_sync_with_device"] = isSyncWithDevice;
  object["light_theme"] = lightTheme.toStdString();
  object["dark_theme"] = darkTheme.toStdString();
  object["direct_theme"] = directTheme.toStdString();
  return object;
}

AppThemeData AppThemeData::fromJsonText(const QString &text) {
  const QByteArray bytes = text.toUtf8();
  // With exceptions off, malformed text becomes a discarded value instead of throwing, so bad
  // syntax and a wrong shape both reach the fallback below.
  const json parsed = json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
  if (!parsed.is_discarded()) {
    if (auto data = fromJson(parsed)) return *data;
  }
  // Failing here would block every start until the preference is removed.
  logsErr(QStringLiteral("AppThemeData: cannot read the stored theme choice, using the default: ") + text);
  return DEFAULT;
}

QString AppThemeData::toJsonText() const { return QString::fromStdString(toJson().dump()); }

AppThemeData AppThemeData::readStored() {
  const std::optional<QString> text = UserPref::shared().appThemeData();
  // Nothing stored returns DEFAULT without logging; only text that is stored but unreadable logs.
  if (!text) return DEFAULT;
  return fromJsonText(*text);
}

// Taken by value so the coroutine frame owns its own copy; a reference could dangle if the
// caller's object went away while the write is suspended.
QCoro::Task<> AppThemeData::writeStored(AppThemeData data) {
  const QString text = data.toJsonText();
  co_await UserPref::shared().setAppThemeData(text);
}
