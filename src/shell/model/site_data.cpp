/*
 * Reads a site's description from JSON into SiteData, Frontend and PdfGeneration values. Small
 * checkers throw ParseError with the reason a key is missing or has the wrong type. The builders
 * pdfFrom, frontendFrom and siteFrom call these checkers in key order, so the reason reported is
 * the first failing key. guarded turns that exception, or one from the JSON library, into an empty
 * optional and writes the reason to error. readFromBundle adds the asset lookup and logging on top
 * of fromJSON, and several keys are type-checked without being kept.
 */
#include "shell/model/site_data.h"

#include "shell/helper/asset_json.h"
#include "store/helper/logger.h"
#include "store/helper/safe_path.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace {
using Json = nlohmann::ordered_json;

// Raised and caught inside this file only: the first reason a description fails.
struct ParseError : std::runtime_error {
  explicit ParseError(const QString &reason) : std::runtime_error(reason.toStdString()) {}
};

// Builds the prefix of a reason: object "frontend." and key "host" give frontend."host", and the
// empty object used for top-level keys gives just "name" in quotes.
QString keyName(const char *object, const char *key) {
  return QStringLiteral("%1\"%2\"").arg(QLatin1String(object), QLatin1String(key));
}

const Json &objectOf(const Json &json, const char *what) {
  if (!json.is_object()) throw ParseError(QLatin1String(what) + QStringLiteral(" is not an object"));
  return json;
}

// A key holding null counts as absent, so requiredKey reports it as missing exactly as if it were
// omitted.
const Json *optionalKey(const Json &json, const char *key) {
  const auto it = json.find(key);
  return it == json.end() || it->is_null() ? nullptr : &*it;
}

const Json &requiredKey(const Json &json, const char *object, const char *key) {
  const Json *value = optionalKey(json, key);
  if (!value) throw ParseError(keyName(object, key) + QStringLiteral(" is missing"));
  return *value;
}

QString requiredString(const Json &json, const char *object, const char *key) {
  const Json &value = requiredKey(json, object, key);
  if (!value.is_string()) throw ParseError(keyName(object, key) + QStringLiteral(" must be a string"));
  return QString::fromStdString(value.get<std::string>());
}

bool requiredBool(const Json &json, const char *object, const char *key) {
  const Json &value = requiredKey(json, object, key);
  if (!value.is_boolean()) throw ParseError(keyName(object, key) + QStringLiteral(" must be a boolean"));
  return value.get<bool>();
}

// Unlike the other checkers, the key is optional: a missing key is passed on as a null value,
// which parseStringList turns into an empty list. Only a value that is neither null nor an array,
// or an array with a non-text element, throws.
QStringList stringList(const Json &json, const char *object, const char *key) {
  const auto it = json.find(key);
  const std::optional<QStringList> list = SiteData::parseStringList(it == json.end() ? Json() : *it);
  if (!list) throw ParseError(keyName(object, key) + QStringLiteral(" must be an array of strings"));
  return *list;
}

// Required, unlike stringList. The first non-text value stops the read; entries arrive in document
// order, but the QMap keeps them sorted by name, and a repeated name keeps the last value.
QMap<QString, QString> stringMap(const Json &json, const char *object, const char *key) {
  const Json &value = requiredKey(json, object, key);
  if (!value.is_object()) throw ParseError(keyName(object, key) + QStringLiteral(" must be an object"));
  QMap<QString, QString> map;
  for (const auto &[name, text] : value.items()) {
    if (!text.is_string())
      throw ParseError(keyName(object, key) + QStringLiteral(" must hold strings only"));
    map.insert(QString::fromStdString(name), QString::fromStdString(text.get<std::string>()));
  }
  return map;
}

// Only ParseError and the JSON library's exceptions are caught; any other exception propagates.
// error is written only on failure and only when it is not null, so on success it keeps its old
// contents.
template <typename T, typename Fill> std::optional<T> guarded(QString *error, Fill fill) {
  try {
    return fill();
  } catch (const ParseError &e) {
    if (error) *error = QString::fromStdString(e.what());
  } catch (const nlohmann::json::exception &e) {
    if (error) *error = QString::fromUtf8(e.what());
  }
  return std::nullopt;
}

PdfGeneration pdfFrom(const Json &json) {
  objectOf(json, "\"pdf_generation\"");
  PdfGeneration pdf;
  pdf.postTypes = stringList(json, "pdf_generation.", "post_types");
  pdf.postTypeNames = stringMap(json, "pdf_generation.", "post_type_names");
  return pdf;
}

Frontend frontendFrom(const Json &json) {
  objectOf(json, "\"frontend\"");
  constexpr const char *o = "frontend.";
  Frontend frontend;
  requiredString(json, o, "name");
  frontend.host = requiredString(json, o, "host");
  frontend.logoURL = requiredString(json, o, "logo_url");
  requiredString(json, o, "footer_title");
  frontend.title = requiredString(json, o, "title");
  frontend.desc = requiredString(json, o, "desc");
  // These keys are read only so that a wrong type rejects the description; their values are
  // discarded.
  for (const char *key : {"custom_post_types_for_site_map", "custom_post_types_for_route", "hide_author_box",
                          "hide_share_box"})
    stringList(json, o, key);
  frontend.pages = stringList(json, o, "pages");
  frontend.postTypeNames = stringMap(json, o, "post_type_names");
  stringList(json, o, "post_type_pdf");
  frontend.showPostEstTime = stringList(json, o, "show_post_est_time");
  // "nav_items" is optional: null or missing leaves navItems empty. A bad element fails the whole
  // frontend, with NavItem's reason after the prefix.
  if (const Json *items = optionalKey(json, "nav_items")) {
    if (!items->is_array()) throw ParseError(QStringLiteral("frontend.\"nav_items\" must be an array"));
    for (const Json &element : *items) {
      QString reason;
      std::optional<NavItem> item = NavItem::fromJSON(element, &reason);
      if (!item) throw ParseError(QStringLiteral("frontend.\"nav_items\": ") + reason);
      // Contact is one of the drawer's fixed entries already.
      if (item->path == QStringLiteral("/contact")) continue;
      frontend.navItems.append(std::move(*item));
    }
  }
  return frontend;
}

SiteData siteFrom(const Json &json) {
  // The order of checks below decides which reason is reported when several keys are wrong.
  objectOf(json, "site data");
  SiteData site;
  site.name = requiredString(json, "", "name");
  // The parsed PDF settings are dropped; the call exists only to make a malformed "pdf_generation"
  // fail the whole description.
  pdfFrom(requiredKey(json, "", "pdf_generation"));
  requiredBool(json, "", "is_jetpack_enabled");
  site.postTypes = stringList(json, "", "post_types");
  for (const char *key : {"post_types_for_feed", "post_types_for_shuffle_post", "post_types_for_search",
                          "post_types_for_recent", "wp_meta_keys"})
    stringList(json, "", key);
  site.frontend = frontendFrom(requiredKey(json, "", "frontend"));
  return site;
}

template <typename T> QVariantList variantList(const QList<T> &items) {
  QVariantList list;
  list.reserve(items.size());
  for (const T &item : items) list.append(QVariant::fromValue(item));
  return list;
}
} // namespace

std::optional<PdfGeneration> PdfGeneration::fromJSON(const nlohmann::ordered_json &json, QString *error) {
  return guarded<PdfGeneration>(error, [&] { return pdfFrom(json); });
}

std::optional<Frontend> Frontend::fromJSON(const nlohmann::ordered_json &json, QString *error) {
  return guarded<Frontend>(error, [&] { return frontendFrom(json); });
}

QVariantMap Frontend::postTypeNamesMap() const {
  QVariantMap map;
  for (auto it = postTypeNames.cbegin(); it != postTypeNames.cend(); ++it) map.insert(it.key(), it.value());
  return map;
}

QVariantList Frontend::navItemsList() const { return variantList(navItems); }

std::optional<SiteData> SiteData::fromJSON(const nlohmann::ordered_json &json, QString *error) {
  return guarded<SiteData>(error, [&] { return siteFrom(json); });
}

// Traced: null gives an empty list, [] also gives an empty list, ["a","b"] gives both texts,
// ["a",1] gives none, and "a" gives none.
std::optional<QStringList> SiteData::parseStringList(const nlohmann::ordered_json &value) {
  if (value.is_null()) return QStringList();
  if (!value.is_array()) return std::nullopt;
  QStringList list;
  for (const Json &element : value) {
    if (!element.is_string()) return std::nullopt;
    list.append(QString::fromStdString(element.get<std::string>()));
  }
  return list;
}

std::optional<SiteData> SiteData::readFromBundle(const QString &siteKey, QString *error) {
  QString reason;
  std::optional<SiteData> site;
  // The key names a file: it may be one plain name segment only.
  const std::optional<QString> key = SafePath::join(QStringLiteral("assets/wp_sites"), siteKey + QStringLiteral(".json"));
  // reason collects the message of whichever step failed (the key check, the asset read or
  // fromJSON), so both the log line and error carry that step's text.
  if (!key || siteKey.isEmpty()) {
    reason = QStringLiteral("invalid site key \"") + siteKey + QLatin1Char('"');
  } else if (const std::optional<Json> json = Util::readAssetFileAsJSON(*key, &reason)) {
    site = fromJSON(*json, &reason);
  }
  // Success returns without logging and leaves error untouched.
  if (site) return site;
  logsErr(QStringLiteral("error loading site data: ") + reason);
  if (error) *error = reason;
  return std::nullopt;
}

// siteKey is taken by value so the coroutine owns its copy. The error text is not passed out, only
// logged by readFromBundle.
QCoro::Task<std::optional<SiteData>> SiteData::loadFromBundle(QString siteKey) {
  co_return readFromBundle(siteKey);
}

QString SiteData::title() const {
  // Cuts at the first " - ": "A - B - C" gives "A", and a title without the separator is returned
  // whole.
  const qsizetype cut = frontend.title.indexOf(QStringLiteral(" - "));
  return cut < 0 ? frontend.title : frontend.title.left(cut);
}
