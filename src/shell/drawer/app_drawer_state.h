#pragma once

#include "shell/model/nav_item.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>

// One line of the drawer below its header.
struct DrawerRow {
  Q_GADGET
  QML_VALUE_TYPE(drawerRow)
  Q_PROPERTY(QString kind READ kindName CONSTANT)
  Q_PROPERTY(bool isDivider READ isDivider CONSTANT)
  Q_PROPERTY(bool centred MEMBER centred CONSTANT)
  Q_PROPERTY(int index MEMBER index CONSTANT)
  Q_PROPERTY(QString text MEMBER text CONSTANT)
  Q_PROPERTY(QString icon MEMBER icon CONSTANT)
  Q_PROPERTY(bool isCurrent MEMBER isCurrent CONSTANT)

public:
  enum class Kind { divider, search, settings, siteEntry, fixedEntry };
  Kind kind = Kind::divider;
  bool centred = false; // dividers between groups of site entries
  int index = -1;       // into the site entries or the fixed entries
  QString text;
  QString icon; // a Material icon name; empty for none
  bool isCurrent = false;

  // "divider", "search", "settings", "site" or "fixed".
  QString kindName() const;
  bool isDivider() const { return kind == Kind::divider; }
  QVariantMap toMap() const;
  bool operator==(const DrawerRow &) const = default;
};

// The home page's side drawer: the current site's menu and the application's
// fixed entries, and what a tap on each does. The view closes itself on
// closeRequested, which every tap emits before its action runs.
class AppDrawerState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString activePostType READ activePostType WRITE setActivePostType NOTIFY changed)
  Q_PROPERTY(QString site READ site NOTIFY changed)
  Q_PROPERTY(QUrl logoUrl READ logoUrl NOTIFY changed)
  Q_PROPERTY(QUrl fallbackLogoUrl READ fallbackLogoUrl CONSTANT)
  Q_PROPERTY(QString versionText READ versionText CONSTANT)
  Q_PROPERTY(int versionTextAlpha READ versionTextAlpha CONSTANT)
  Q_PROPERTY(QList<DrawerRow> rows READ rows NOTIFY changed)

public:
  static inline const QString kFallbackLogoAsset = QStringLiteral("assets/images/logo_round.png");
  static constexpr int kDividerEvery = 4;

  explicit AppDrawerState(QObject *parent = nullptr);

  QString activePostType() const { return m_activePostType; }
  void setActivePostType(const QString &postType);
  // What the home entry does besides emitting homeRequested.
  void setOnHome(std::function<void()> onHome) { m_onHome = std::move(onHome); }

  QString site() const;
  QUrl logoUrl() const;
  static QUrl fallbackLogoUrl();
  static QString versionText() { return QStringLiteral("App Version: 3.4.6\nBuild: 125"); }
  static int versionTextAlpha() { return 125; }
  // The version line's colour: the palette's text colour at versionTextAlpha
  // (the text style then applies the theme's text alpha, as for every text).
  Q_INVOKABLE static QColor versionColor(const QColor &text);

  const QList<DrawerRow> &rows() const { return m_rows; }
  QVariantList rowMaps() const;

  // "post" for "/", otherwise the path's ASCII letters.
  static QString entryKey(const QString &path);

  // A tap on row: closeRequested, then the row's action (not awaited).
  Q_INVOKABLE void activate(int row);

  // The site entry's action on the current site.
  QCoro::Task<> openSiteEntry(NavItem item);
  // "author", "lists" and "category" push their named routes, "contact" does
  // nothing, any other slug opens the site's page post of that slug.
  static QCoro::Task<> openPage(QString site, QString slug);
  // The action of a fixed entry's path; unknown paths do nothing.
  static void runFixedAction(const QString &path);

  // Deployment configuration, each overridable in the preference store.
  static QString productHomeUrl();   // "product_home_url"
  static QString videoChannelUrl();  // "video_channel_url"
  static QString socialPageUrl();    // "social_page_url"
  static QString privacyPolicyUrl(); // the product site's "/privacy-policy"
  static QString shareText();

signals:
  void changed();
  void closeRequested();
  void homeRequested();

private:
  void rebuild();

  QString m_activePostType;
  std::function<void()> m_onHome;
  QList<NavItem> m_siteEntries;
  QList<NavItem> m_fixedEntries;
  QList<DrawerRow> m_rows;
};
