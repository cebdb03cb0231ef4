/*
 * Reads navigation entries from JSON or from QVariantMaps and decides what choosing one does.
 * QVariantMap input is first converted to ordered JSON, so both sources share one recursive
 * parser. That parser checks types, builds sub-items depth first and reports the first failure
 * through the optional error text. fixedNavItems parses the built-in list and keeps the entries
 * that are valid. getSlug, getType and forSiteEntry then map an entry's path to a kind of target
 * and a slug.
 */
#include "shell/model/nav_item.h"

#include "store/constants/const.h"
#include "store/helper/logger.h"

#include <nlohmann/json.hpp>

namespace {
using Json = nlohmann::ordered_json;

// Writes reason only when the caller gave somewhere to put it, since error may be null throughout.
std::optional<NavItem> fail(QString *error, const QString &reason) {
  if (error) *error = reason;
  return std::nullopt;
}

// Recursion is bounded so that a hostile asset cannot exhaust the stack.
constexpr int kMaxDepth = 16;

std::optional<NavItem> parse(const Json &json, QString *error, int depth) {
  // depth is 0 at the top and grows by one per sub_items level, so levels 0 to 16 are accepted and
  // one more level fails.
  if (depth > kMaxDepth) return fail(error, QStringLiteral("nav item: sub_items nested too deeply"));
  if (!json.is_object()) return fail(error, QStringLiteral("nav item is not an object"));
  NavItem item;
  // path and text are both required strings; the conditional below chooses which member receives
  // each key's value.
  for (const char *key : {"path", "text"}) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
      return fail(error, QStringLiteral("nav item: \"%1\" must be a string").arg(QLatin1String(key)));
    const QString value = QString::fromStdString(it->get<std::string>());
    (std::string_view(key) == "path" ? item.path : item.text) = value;
  }
  // A null icon counts as absent and leaves icon at its default.
  if (const auto it = json.find("icon"); it != json.end() && !it->is_null()) {
    if (!it->is_string()) return fail(error, QStringLiteral("nav item: \"icon\" must be a string"));
    item.icon = QString::fromStdString(it->get<std::string>());
  }
  if (const auto it = json.find("sub_items"); it != json.end() && !it->is_null()) {
    if (!it->is_array()) return fail(error, QStringLiteral("nav item: \"sub_items\" must be an array"));
    for (const Json &child : *it) {
      std::optional<NavItem> sub = parse(child, error, depth + 1);
      // The child has already written its own reason into error, so the parent returns without
      // overwriting it; one bad child rejects the whole item.
      if (!sub) return std::nullopt;
      item.subItems.append(std::move(*sub));
    }
  }
  return item;
}

Json toJson(const QVariant &value) {
  switch (value.typeId()) {
  case QMetaType::QString: return value.toString().toStdString();
  case QMetaType::Bool: return value.toBool();
  case QMetaType::QVariantMap: {
    Json object = Json::object();
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) object[it.key().toStdString()] = toJson(it.value());
    return object;
  }
  case QMetaType::QVariantList:
  // toList turns a QStringList into string variants, so it maps to a JSON array of strings.
  case QMetaType::QStringList: {
    Json array = Json::array();
    for (const QVariant &element : value.toList()) array.push_back(toJson(element));
    return array;
  }
  default:
    // Invalid or null variants become JSON null, which the parser treats as an absent optional
    // key.
    if (!value.isValid() || value.isNull()) return nullptr;
    // Numbers and anything else keep a non-text form, which fromJSON rejects where a text is required.
    return value.toDouble();
  }
}
} // namespace

std::optional<NavItem> NavItem::fromJSON(const nlohmann::ordered_json &json, QString *error) {
  return parse(json, error, 0);
}

std::optional<NavItem> NavItem::fromJSON(const QVariantMap &map, QString *error) {
  return parse(toJson(QVariant(map)), error, 0);
}

QList<NavItem> NavItem::fixedNavItems() {
  QList<NavItem> items;
  for (const QVariantMap &map : Const::FIXED_NAV_ITEMS()) {
    QString error;
    std::optional<NavItem> item = fromJSON(map, &error);
    // A bad built-in entry is logged and dropped; the others keep their order.
    if (item) items.append(std::move(*item));
    else logsErr(QStringLiteral("fixed nav item skipped: ") + error);
  }
  return items;
}

std::optional<QString> NavItem::getSlug() const {
  // Gives the last non-blank segment as it stands, untrimmed; e.g. "/category/news/" splits into
  // "", "category", "news", "" and yields "news", while "/" or "" yields none.
  const QStringList segments = path.split(QLatin1Char('/'));
  for (auto it = segments.crbegin(); it != segments.crend(); ++it)
    if (!it->trimmed().isEmpty()) return *it;
  return std::nullopt;
}

bool NavItem::isCategory() const { return path.startsWith(QStringLiteral("/category/")); }

std::optional<NavItemType> NavItem::getType(const QStringList &pages, const QStringList &postTypes) const {
  // The root path is checked first because it has no slug.
  if (path == QStringLiteral("/")) return NavItemType::postType;
  const std::optional<QString> slug = getSlug();
  // A category path wins before the slug lists are consulted; a slug found in both lists counts as
  // postType, since postTypes is searched first.
  if (isCategory()) return NavItemType::category;
  if (slug) {
    if (postTypes.contains(*slug)) return NavItemType::postType;
    if (pages.contains(*slug)) return NavItemType::page;
  }
  logsErr(QStringLiteral("NavItemType not found for ") + path);
  return std::nullopt;
}

QVariantList NavItem::subItemsList() const {
  QVariantList list;
  list.reserve(subItems.size());
  for (const NavItem &item : subItems) list.append(QVariant::fromValue(item));
  return list;
}

bool operator==(const NavItem &a, const NavItem &b) {
  return a.path == b.path && a.text == b.text && a.icon == b.icon && a.subItems == b.subItems;
}

QString NavItem::toString() const {
  return QStringLiteral("NavItem(path: ") + path + QStringLiteral(", text: ") + text + QLatin1Char(')');
}

NavItemAction NavItemAction::forSiteEntry(const NavItem &item, const QString &site, const QStringList &pages,
                                          const QStringList &postTypes) {
  NavItemAction action;
  // Home and author are decided from the path alone, so they need neither the lists nor a slug.
  if (item.path == QStringLiteral("/")) {
    action.kind = Kind::home;
    return action;
  }
  if (item.path == QStringLiteral("/author")) {
    action.kind = Kind::author;
    return action;
  }
  // The magazine's menu holds only its sections.
  const std::optional<NavItemType> type =
      site == QStringLiteral("brenmoss") ? std::optional(NavItemType::category) : item.getType(pages, postTypes);
  // On each failure the method returns with logError and toastText set and slug not assigned,
  // leaving the caller to log and show them.
  if (!type) {
    action.logError = QStringLiteral("navItemType is null");
    action.toastText = QStringLiteral("you shouldn't see this v1");
    return action;
  }
  const std::optional<QString> slug = item.getSlug();
  if (!slug) {
    action.logError = QStringLiteral("slug is null for ") + item.toString();
    action.toastText = QStringLiteral("you shouldn't see this v2");
    return action;
  }
  action.slug = *slug;
  switch (*type) {
  case NavItemType::category: action.kind = Kind::category; break;
  case NavItemType::page: action.kind = Kind::page; break;
  case NavItemType::postType: action.kind = Kind::postType; break;
  }
  return action;
}
