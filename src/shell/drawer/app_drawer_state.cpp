/*
 * Keeps the drawer's rows for the view. rebuild reads the current site's menu from the settings
 * provider whenever the provider changes or the active post type is set. It lays that menu out
 * after the search and settings rows and before the application's fixed entries. The view reads
 * rows or rowMaps and passes a tapped row index to activate, which emits closeRequested first and
 * then acts by the row's kind. Site entries go through openSiteEntry, which turns the entry into
 * an action and may suspend while a category loads. Fixed entries map their path to an external
 * address, the clipboard or the contact URI.
 */
#include "shell/drawer/app_drawer_state.h"

#include "shell/app_router.h"
#include "shell/helper/util.h"
#include "shell/provider/settings_provider.h"
#include "store/constants/const.h"
#include "store/helper/assets.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"
#include "store/helper/user_pref.h"


namespace {

// A stored value with its surrounding whitespace removed. A missing store, a missing key or a
// blank value such as "  " gives the fallback.
QString configured(const char *key, const QString &fallback) {
  if (const PrefStore *prefs = UserPref::shared().prefs()) {
    const std::optional<QString> stored = prefs->getString(QString::fromLatin1(key));
    if (stored && !stored->trimmed().isEmpty()) return stored->trimmed();
  }
  return fallback;
}

QString withoutTrailingSlash(QString url) {
  while (url.endsWith(QLatin1Char('/'))) url.chop(1);
  return url;
}

void openUrl(const QString &url) { Util::launchURLInSystem(url); }

} // namespace

QString DrawerRow::kindName() const {
  switch (kind) {
  case Kind::divider: return QStringLiteral("divider");
  case Kind::search: return QStringLiteral("search");
  case Kind::settings: return QStringLiteral("settings");
  case Kind::siteEntry: return QStringLiteral("site");
  case Kind::fixedEntry: return QStringLiteral("fixed");
  }
  // Reached only if kind holds a value outside the enum.
  return QString();
}

QVariantMap DrawerRow::toMap() const {
  return {{QStringLiteral("kind"), kindName()},       {QStringLiteral("isDivider"), kind == Kind::divider},
          {QStringLiteral("centred"), centred},       {QStringLiteral("text"), text},
          {QStringLiteral("icon"), icon},             {QStringLiteral("isCurrent"), isCurrent},
          {QStringLiteral("index"), index}};
}

AppDrawerState::AppDrawerState(QObject *parent) : QObject(parent), m_fixedEntries(NavItem::fixedNavItems()) {
  connect(&SettingsProvider::shared(), &SettingsProvider::changed, this, &AppDrawerState::rebuild);
  rebuild();
}

void AppDrawerState::setActivePostType(const QString &postType) {
  if (postType == m_activePostType) return;
  m_activePostType = postType;
  rebuild();
}

QString AppDrawerState::site() const { return SettingsProvider::shared().site(); }

QUrl AppDrawerState::logoUrl() const {
  const std::optional<SiteData> &data = SettingsProvider::shared().siteData();
  if (!data) return fallbackLogoUrl();
  // Only a web address goes to the image loader; anything else in an asset
  // shows the round logo.
  const QUrl url(data->frontend.logoURL, QUrl::StrictMode);
  // The scheme is lowercased so "HTTPS" or "Http" also pass. A relative path or a file URL has
  // another scheme or none, so it takes the fallback.
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != u"https" && scheme != u"http")) return fallbackLogoUrl();
  return url;
}

QUrl AppDrawerState::fallbackLogoUrl() { return QUrl::fromLocalFile(Assets::path(kFallbackLogoAsset)); }

QColor AppDrawerState::versionColor(const QColor &text) {
  QColor color = text;
  color.setAlpha(versionTextAlpha());
  return color;
}

QString AppDrawerState::entryKey(const QString &path) {
  // For example, "/news-feed/" gives "newsfeed". rebuild compares this key with activePostType to
  // mark the current site entry.
  if (path == u"/") return QStringLiteral("post");
  QString key;
  for (const QChar c : path)
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) key += c;
  return key;
}

void AppDrawerState::rebuild() {
  m_siteEntries = SettingsProvider::shared().drawerItems();
  logs(QStringLiteral("build() drawer, ") + site() + QStringLiteral(", ") + QString::number(m_siteEntries.size()));

  auto divider = [](bool centred) {
    DrawerRow row;
    row.centred = centred;
    return row;
  };
  auto entry = [](DrawerRow::Kind kind, int index, const QString &text, const QString &icon, bool isCurrent) {
    DrawerRow row;
    row.kind = kind;
    row.index = index;
    row.text = text;
    row.icon = icon;
    row.isCurrent = isCurrent;
    return row;
  };

  QList<DrawerRow> rows;
  // Row order is a plain divider, search, settings, then the site entries with a centred divider
  // before each group of kDividerEvery, then a plain divider and the fixed entries. With five site
  // entries, the centred dividers come before entries 0 and 4.
  rows.append(divider(false));
  rows.append(entry(DrawerRow::Kind::search, -1, QStringLiteral("Search"), QStringLiteral("search"), false));
  rows.append(entry(DrawerRow::Kind::settings, -1, QStringLiteral("Settings"), QStringLiteral("settings"), false));
  for (int i = 0; i < m_siteEntries.size(); ++i) {
    if (i % kDividerEvery == 0) rows.append(divider(true));
    const NavItem &item = m_siteEntries.at(i);
    // index is the position in m_siteEntries; activate uses it to find the item again.
    rows.append(entry(DrawerRow::Kind::siteEntry, i, item.text, QString(), entryKey(item.path) == m_activePostType));
  }
  rows.append(divider(false));
  for (int i = 0; i < m_fixedEntries.size(); ++i) {
    const NavItem &item = m_fixedEntries.at(i);
    rows.append(entry(DrawerRow::Kind::fixedEntry, i, item.text, item.iconName(), false));
  }
  // The list is replaced whole before changed is emitted, so readers never see a partly built
  // list.
  m_rows = std::move(rows);
  emit changed();
}

QVariantList AppDrawerState::rowMaps() const {
  QVariantList list;
  list.reserve(m_rows.size());
  for (const DrawerRow &row : m_rows) list.append(row.toMap());
  return list;
}

void AppDrawerState::activate(int row) {
  // Out-of-range rows and dividers are ignored without closing the drawer.
  if (row < 0 || row >= m_rows.size()) return;
  // A copy, because closeRequested handlers run before the switch and could lead to a rebuild that
  // replaces m_rows.
  const DrawerRow entry = m_rows.at(row);
  if (entry.kind == DrawerRow::Kind::divider) return;
  emit closeRequested();
  switch (entry.kind) {
  case DrawerRow::Kind::search: AppRouter::pushSearch(); break;
  case DrawerRow::Kind::settings: AppRouter::pushSettings(); break;
  case DrawerRow::Kind::siteEntry:
    // The index is checked against the current list. The item is passed by value, so the coroutine
    // keeps its own copy after activate returns.
    if (entry.index < m_siteEntries.size()) openSiteEntry(m_siteEntries.at(entry.index)); // not awaited
    break;
  case DrawerRow::Kind::fixedEntry:
    if (entry.index < m_fixedEntries.size()) runFixedAction(m_fixedEntries.at(entry.index).path);
    break;
  case DrawerRow::Kind::divider: break;
  }
}

QCoro::Task<> AppDrawerState::openSiteEntry(NavItem item) {
  // Nothing of this object is used after the first suspension: the push
  // still belongs to the tap when the drawer is gone by then.
  logs(QStringLiteral("drawer entry: ") + item.text + QStringLiteral(", ") + item.path +
       QStringLiteral(", activePostType: ") + m_activePostType);
  const SettingsProvider &settings = SettingsProvider::shared();
  const QString siteKey = settings.site();
  const SiteData data = settings.siteDataOrEmpty();
  // The action depends on the item together with the site's pages and post types; an empty
  // SiteData stands in when none is loaded.
  const NavItemAction action =
      NavItemAction::forSiteEntry(item, siteKey, data.frontend.pages, data.postTypes);

  switch (action.kind) {
  case NavItemAction::Kind::home:
    emit homeRequested();
    if (m_onHome) m_onHome();
    co_return;
  case NavItemAction::Kind::author:
    co_await openPage(siteKey, QStringLiteral("author"));
    co_return;
  case NavItemAction::Kind::error:
    logsErr(action.logError);
    toast(action.toastText);
    co_return;
  case NavItemAction::Kind::category: {
    const std::optional<Category> category = co_await Methods::getCategory(siteKey, action.slug);
    // A missing category is logged and shown as a toast instead of being opened.
    if (!category) {
      logsErr(QStringLiteral("category is null for ") + action.slug);
      toast(QStringLiteral("this category has no posts yet"));
      co_return;
    }
    AppRouter::category(*category);
    co_return;
  }
  case NavItemAction::Kind::page:
    co_await openPage(siteKey, action.slug);
    co_return;
  case NavItemAction::Kind::postType:
  {
    QVariantMap arguments;
    arguments.insert(QStringLiteral("postType"), action.slug);
    // The slug reaches the PageSinglePostType page as its "postType" argument.
    AppRouter::shared().push(QString(), QStringLiteral("PageSinglePostType"), std::move(arguments));
    co_return;
  }
  }
}

QCoro::Task<> AppDrawerState::openPage(QString site, QString slug) {
  // The parameters are taken by value so they stay valid across the suspension below.
  if (slug == u"author" || slug == u"lists" || slug == u"category") {
    AppRouter::shared().pushNamedRoute(QLatin1Char('/') + slug);
    co_return;
  }
  if (slug == u"contact") co_return;
  // An empty callback: opening from the drawer needs no reaction when the read state changes.
  ReadChangedCallback noReload = [] {};
  auto opening = AppRouter::singleByPostTypeSlug(std::move(noReload), site, slug);
  co_await std::move(opening);
}

QString AppDrawerState::productHomeUrl() {
  // A stored "product_home_url" overrides the built-in default, and trailing slashes are cut
  // either way.
  return withoutTrailingSlash(configured("product_home_url", QStringLiteral("https://velisto.example")));
}

QString AppDrawerState::videoChannelUrl() {
  return configured("video_channel_url", QStringLiteral("https://video.velisto.example/@velisto"));
}

QString AppDrawerState::socialPageUrl() {
  return configured("social_page_url", QStringLiteral("https://social.velisto.example/velisto"));
}

QString AppDrawerState::privacyPolicyUrl() { return productHomeUrl() + QStringLiteral("/privacy-policy"); }

QString AppDrawerState::shareText() {
  return QStringLiteral("Velisto মোবাইল এপ\n\nDownload Link: ") + UserPref::shared().productDownloadUrl();
}

// Paths are compared exactly. "share" copies the share text and confirms it; the others open an
// external address or URI.
void AppDrawerState::runFixedAction(const QString &path) {
  if (path == u"share") {
    Util::copyToCB(shareText(), QStringLiteral("App link is copied to clipboard, you can paste now!"));
  } else if (path == u"rate") {
    Util::launchURIInSystem(OS::updateUrl());
  } else if (path == u"visit-blog") {
    openUrl(productHomeUrl());
  } else if (path == u"contact") {
    Util::launchURIInSystem(Const::CONTACT_EMAIL_URI());
  } else if (path == u"youtube") {
    openUrl(videoChannelUrl());
  } else if (path == u"facebook") {
    openUrl(socialPageUrl());
  } else if (path == u"privacy-policy") {
    openUrl(privacyPolicyUrl());
  }
}
