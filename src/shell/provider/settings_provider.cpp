/*
 * Holds the process-wide site state behind shared(), which QML receives through create.
 * loadFromOnboarding and switchSite both go through loadSiteData, which falls back to the main
 * site's description when the requested one fails. Both then rebuild the drawer from the site
 * menu, dropping category entries whose category is not found on the device. Every change is
 * announced through the single changed signal, emitted by the callers of the private helpers.
 */
#include "shell/provider/settings_provider.h"

#include "store/constants/const.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

namespace {
// The slug after "/category/"; none for a path that has none ("/category/"
// alone stays in the menu rather than being looked up as "category").
std::optional<QString> categorySlug(const NavItem &item) {
  // Traced: "/category/news/" leaves "news/" and gives slug "news", while "/category/" leaves an
  // empty rest and gives none.
  if (!item.isCategory()) return std::nullopt;
  NavItem rest;
  rest.path = item.path.mid(QStringLiteral("/category/").size());
  return rest.getSlug();
}
} // namespace

SettingsProvider::SettingsProvider(int) {}

SettingsProvider &SettingsProvider::shared() {
  static SettingsProvider *instance = new SettingsProvider(0); // lives until the process ends
  return *instance;
}

void SettingsProvider::resetForTest() {
  SettingsProvider &s = shared();
  s.m_site = Const::MAIN_SITE;
  s.m_siteData.reset();
  s.m_drawerItems.clear();
  s.m_activeSites.clear();
  s.m_isLoaded = false;
  s.m_articleCardStyle = ArticleCardStyle::horizontal;
}

SettingsProvider *SettingsProvider::create(QQmlEngine *, QJSEngine *) {
  SettingsProvider *provider = &shared();
  // C++ ownership keeps the QML engine from deleting the shared instance when its script wrapper
  // is collected.
  QJSEngine::setObjectOwnership(provider, QJSEngine::CppOwnership);
  return provider;
}

QVariantList SettingsProvider::drawerItemsList() const {
  QVariantList list;
  list.reserve(m_drawerItems.size());
  for (const NavItem &item : m_drawerItems) list.append(QVariant::fromValue(item));
  return list;
}

ArticleCardStyle SettingsProvider::articleCardStyle() const {
  return isBrenmoss() ? ArticleCardStyle::vertical : m_articleCardStyle;
}

QCoro::Task<> SettingsProvider::changeArticleCardStyle(ArticleCardStyle style) {
  // The choice is kept in memory even when the write fails, and changed is emitted either way.
  m_articleCardStyle = style;
  if (PrefStore *prefs = UserPref::shared().prefs()) {
    const bool stored = co_await prefs->setString(QStringLiteral("article_card_style"), articleCardStyleText(style));
    if (!stored) logsErr(QStringLiteral("article_card_style was not written to disk"));
  }
  emit changed();
}

void SettingsProvider::changeArticleCardStyleFromView(ShellEnum::ArticleCardStyle style) {
  changeArticleCardStyle(style); // started without waiting
}

void SettingsProvider::addActiveSite(const QString &siteKey) {
  if (!m_activeSites.contains(siteKey)) m_activeSites.append(siteKey);
}

QCoro::Task<std::optional<QString>> SettingsProvider::loadSiteData(QString siteKey) {
  // When both loads fail, m_site stays the main site and m_siteData keeps whatever it held before.
  m_site = siteKey;
  std::optional<SiteData> data = co_await SiteData::loadFromBundle(siteKey);
  if (!data) {
    logsErr(QStringLiteral("failed to load site data for ") + siteKey);
    m_site = Const::MAIN_SITE;
    QString reason;
    data = SiteData::readFromBundle(Const::MAIN_SITE, &reason);
    if (!data) co_return QStringLiteral("failed to load site data for ") + Const::MAIN_SITE + QStringLiteral(": ") + reason;
  }
  m_siteData = std::move(data);
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> SettingsProvider::loadFromOnboarding() {
  // A second call returns at once. m_isLoaded is set only after full success, so a failed load can
  // be retried.
  if (m_isLoaded) co_return std::nullopt;
  const std::optional<QString> error = co_await loadSiteData(UserPref::shared().site());
  if (error) co_return error;
  m_activeSites = co_await Repo::shared().activeSites();
  co_await rebuildDrawer();
  m_isLoaded = true;
  emit changed();
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> SettingsProvider::switchSite(QString siteKey) {
  const QString key = Const::isSiteKey(siteKey) ? siteKey : Const::MAIN_SITE;
  const std::optional<QString> error = co_await loadSiteData(key);
  // On failure the previous drawer stays as it was.
  if (!error) co_await rebuildDrawer();
  // The requested key is stored even when the main site is shown instead.
  if (PrefStore *prefs = UserPref::shared().prefs()) {
    const bool stored = co_await prefs->setString(QStringLiteral("site"), key);
    if (!stored) logsErr(QStringLiteral("site was not written to disk"));
  }
  emit changed();
  co_return error;
}

QCoro::Task<> SettingsProvider::rebuildDrawer() {
  // Copies: a site switch may replace the description while this awaits.
  const QString site = m_site;
  const QList<NavItem> menu = m_siteData ? m_siteData->frontend.navItems : QList<NavItem>();
  QList<NavItem> items;
  for (const NavItem &item : menu) {
    if (const std::optional<QString> slug = categorySlug(item)) {
      const std::optional<Category> category = co_await Methods::getCategory(site, *slug);
      if (!category) continue; // nothing of it on the device: left out with its sub items
    }
    items.append(item);
    // Menu [A{a1, a2}, B] gives drawer [A, a1, a2, B]; the sub items are not checked against the
    // device.
    items.append(item.subItems); // deeper levels are not shown
  }
  // Assigned only at the end, so readers see the previous drawer during the awaits; no signal is
  // emitted here.
  m_drawerItems = std::move(items);
}
