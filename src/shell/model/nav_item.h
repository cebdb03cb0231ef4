#pragma once

#include "shell/constants/enum.h"

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json_fwd.hpp>

#include <optional>

// One menu entry: from a site's menu (with child entries) or one of the
// drawer's fixed entries (with an icon).
class NavItem {
  Q_GADGET
  QML_VALUE_TYPE(navItem)
  Q_PROPERTY(QString path MEMBER path)
  Q_PROPERTY(QString text MEMBER text)
  Q_PROPERTY(QVariantList subItems READ subItemsList)
  Q_PROPERTY(QString icon READ iconName)
  Q_PROPERTY(bool hasIcon READ hasIcon)
public:
  QString path;
  QString text;
  QList<NavItem> subItems;
  std::optional<QString> icon; // a Material icon name

  // "path" and "text" must be texts; "sub_items" (null or missing: none) an
  // array of such objects, read recursively; "icon" an optional text.
  // Anything else gives none with the reason in error.
  static std::optional<NavItem> fromJSON(const nlohmann::ordered_json &json, QString *error = nullptr);
  static std::optional<NavItem> fromJSON(const QVariantMap &map, QString *error = nullptr);

  // The drawer's fixed entries (Const::FIXED_NAV_ITEMS), in order.
  static QList<NavItem> fixedNavItems();

  // The last "/"-separated segment of path whose trimmed form is not empty,
  // returned untrimmed; none when there is no such segment.
  std::optional<QString> getSlug() const;
  bool isCategory() const;
  // How the entry opens on a site with these page slugs and post types;
  // none (logged) when it fits none of them.
  std::optional<NavItemType> getType(const QStringList &pages, const QStringList &postTypes) const;

  QVariantList subItemsList() const;
  QString iconName() const { return icon.value_or(QString()); }
  bool hasIcon() const { return icon.has_value(); }
  QString toString() const;

  // Declared, not defaulted: the child list compares NavItems itself.
  friend bool operator==(const NavItem &a, const NavItem &b);
};

// What tapping a site entry of the drawer does, decided without a view.
struct NavItemAction {
  enum class Kind { home, author, postType, page, category, error };
  Kind kind = Kind::error;
  QString slug;      // the post type, page or category slug
  QString logError;  // for Kind::error: the logged error
  QString toastText; // for Kind::error: the toast shown

  // Path "/" goes home and "/author" to the author list; otherwise the type
  // decides, and on the magazine site "brenmoss" every other entry opens as
  // a category.
  static NavItemAction forSiteEntry(const NavItem &item, const QString &site, const QStringList &pages,
                                    const QStringList &postTypes);
};
