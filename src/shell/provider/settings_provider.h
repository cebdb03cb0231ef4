#pragma once

#include "shell/constants/enum.h"
#include "shell/model/nav_item.h"
#include "shell/model/site_data.h"

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <QCoroTask>

#include <optional>

// The state of the site on show: its key and description, the drawer's site
// entries, the sites on the device and the article card style. One instance
// for the process; QML reaches it as a singleton.
class SettingsProvider : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString site READ site NOTIFY changed)
  Q_PROPERTY(SiteData siteData READ siteDataOrEmpty NOTIFY changed)
  Q_PROPERTY(bool hasSiteData READ hasSiteData NOTIFY changed)
  Q_PROPERTY(QVariantList drawerItems READ drawerItemsList NOTIFY changed)
  Q_PROPERTY(QStringList activeSites READ activeSites NOTIFY changed)
  Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY changed)
  Q_PROPERTY(ShellEnum::ArticleCardStyle articleCardStyle READ articleCardStyle NOTIFY changed)
  Q_PROPERTY(bool isHorizontalArticleCardStyle READ isHorizontalArticleCardStyle NOTIFY changed)
  Q_PROPERTY(bool isBrenmoss READ isBrenmoss NOTIFY changed)

public:
  static SettingsProvider &shared();
  // A fresh empty state (tests only).
  static void resetForTest();
  static SettingsProvider *create(QQmlEngine *, QJSEngine *);

  QString site() const { return m_site; }
  const std::optional<SiteData> &siteData() const { return m_siteData; }
  SiteData siteDataOrEmpty() const { return m_siteData.value_or(SiteData()); }
  bool hasSiteData() const { return m_siteData.has_value(); }
  const QList<NavItem> &drawerItems() const { return m_drawerItems; }
  QVariantList drawerItemsList() const;
  QStringList activeSites() const { return m_activeSites; }
  bool isLoaded() const { return m_isLoaded; }

  // Vertical on the magazine site "brenmoss" whatever was chosen.
  ArticleCardStyle articleCardStyle() const;
  ArticleCardStyle chosenArticleCardStyle() const { return m_articleCardStyle; }
  bool isHorizontalArticleCardStyle() const { return articleCardStyle() == ArticleCardStyle::horizontal; }
  bool isBrenmoss() const { return m_site == QStringLiteral("brenmoss"); }

  // Sets the choice, stores it as "article_card_style", notifies.
  QCoro::Task<> changeArticleCardStyle(ArticleCardStyle style);
  Q_INVOKABLE void changeArticleCardStyleFromView(ShellEnum::ArticleCardStyle style);

  // Once per run: the stored site (the main site when its description fails),
  // the sites on the device and the drawer. Gives an error text only when the
  // main site's description fails as well; nothing is marked loaded then.
  QCoro::Task<std::optional<QString>> loadFromOnboarding();

  // Shows the site (a key outside the seven means the main site, as does a
  // description that fails) and stores the key. Gives an error text only when
  // the main site's description fails too.
  QCoro::Task<std::optional<QString>> switchSite(QString siteKey);

  // The site switching page adds a site it downloaded; no notification.
  void addActiveSite(const QString &siteKey);

signals:
  void changed();

private:
  explicit SettingsProvider(int token);

  // The description of site into m_site / m_siteData, the main site when it fails.
  QCoro::Task<std::optional<QString>> loadSiteData(QString siteKey);
  QCoro::Task<> rebuildDrawer();

  QString m_site = QStringLiteral("velisto");
  std::optional<SiteData> m_siteData;
  QList<NavItem> m_drawerItems;
  QStringList m_activeSites;
  bool m_isLoaded = false;
  ArticleCardStyle m_articleCardStyle = ArticleCardStyle::horizontal;
};
