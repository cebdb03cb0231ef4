/*
 * Drives three archive pages (one post type, one category, one author), each taking its argument
 * from the router entry at its route index and loading archive pages through the inherited
 * request(), whose apply callback sets the host's archive, title and busy flag. setRouteIndex
 * takes only the first non-negative index, so each page stays bound to one route. The post-type
 * page loads page 1 once both the theme and settings providers report loaded, re-checking on each
 * of their change signals. The category and author pages load page 1 as soon as their argument is
 * set. Each load copies its arguments into the query and apply callbacks, so a later change does
 * not alter a request already made.
 */
#include "reading/archive/archive_pages_state.h"

#include "shell/app_router.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"

namespace {

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Gives an invalid QVariant when the router has no route at index or the route lacks key, which
// callers test with isValid() or a failed parse.
QVariant routeArgument(int index, const QString &key) {
  const AppRouter::Route *route = AppRouter::shared().routeAt(index);
  return route ? route->arguments.value(key) : QVariant();
}

} // namespace

// ---- post type ----

PageSinglePostTypeState::PageSinglePostTypeState(QObject *parent) : ArchiveHostState(parent) { setIsLoading(true); }

void PageSinglePostTypeState::setRouteIndex(int index) {
  // Later assignments, including a QML rebinding, are ignored, so the page keeps the route it
  // opened with.
  if (m_routeIndex >= 0 || index < 0) return;
  m_routeIndex = index;
  const QVariant postType = routeArgument(index, QStringLiteral("postType"));
  // A missing argument only logs; nothing loads, so the busy flag set in the constructor stays on.
  if (postType.isValid()) setPostType(postType.toString());
  else logsErr(QStringLiteral("PageSinglePostType: the route holds no post type"));
}

void PageSinglePostTypeState::setPostType(const QString &postType) {
  if (m_postType == postType) return;
  m_postType = postType;
  // Connected once however often the type changes: build() then re-runs on every theme or settings
  // change, which is how the first load waits for both providers.
  if (!m_connected) {
    m_connected = true;
    connect(&ThemeProvider::shared(), &ThemeProvider::changed, this, &PageSinglePostTypeState::build);
    connect(&SettingsProvider::shared(), &SettingsProvider::changed, this, &PageSinglePostTypeState::build);
  }
  emit changed();
  // Called directly as well, for when both providers were already loaded before the type arrived.
  build();
}

QString PageSinglePostTypeState::titleFor(int page, const QString &postType, const QString &site) {
  QString name = QStringLiteral("...");
  const std::optional<SiteData> &data = SettingsProvider::shared().siteData();
  // The site's name for the type is used only when the stored site data belongs to the site of
  // this load; e.g. page 2 with data for another site gives "Page 2, ...".
  if (data && data->name == site) name = data->frontend.postTypeNames.value(postType, name);
  return QStringLiteral("Page ") + QString::number(page) + QStringLiteral(", ") + name;
}

void PageSinglePostTypeState::build() {
  const QString site = SettingsProvider::shared().site();
  logs(QStringLiteral("PageSinglePostType()\n  site: %1\n  _isLoading: %2\n  _didLoadInitialPage: %3")
           .arg(site, flag(isLoading()), flag(m_didLoadInitialPage)));
  // One-shot: once the first page has started, later provider changes such as a site switch only
  // log.
  if (m_postType.isEmpty() || m_didLoadInitialPage) return;
  if (!ThemeProvider::shared().isLoaded() || !SettingsProvider::shared().isLoaded()) return;
  // Set before loading, so a provider change while the load runs cannot start a second one.
  m_didLoadInitialPage = true;
  loadFirstPage(site);
}

QCoro::Task<> PageSinglePostTypeState::loadFirstPage(QString site, bool withLoading) {
  logs(QStringLiteral("load first page, postType: ") + m_postType + QStringLiteral(", withLoading: ") +
       flag(withLoading));
  // build() passes withLoading false because the constructor already turned the busy flag on.
  co_await load(site, 1, withLoading);
}

QCoro::Task<> PageSinglePostTypeState::load(QString site, int page, bool withLoading) {
  logs(QStringLiteral("_load(), postType: ") + m_postType + QStringLiteral(", page: ") + QString::number(page) +
       QStringLiteral(", withLoading: ") + flag(withLoading));
  if (withLoading) setIsLoading(true);
  // Copied so the callbacks describe the type this load asked for, even if m_postType changes
  // before the reply.
  const QString postType = m_postType;
  auto query = [postType, page, site] { return Methods::getArchiveOfPostType(postType, true, page, site); };
  // The failure flag is ignored here, so the title is set for the page either way.
  auto apply = [this, page, postType, site](Archive archive, bool) {
    setIsLoading(false);
    setArchive(std::move(archive));
    setTitle(titleFor(page, postType, site));
  };
  // Awaited through a local: g++ 12 destroys the temporaries made inside a
  // co_await expression (here the callbacks) twice, freeing strings that
  // the captured records still share.
  QCoro::Task<bool> loading = request(std::move(query), QStringLiteral("post type page load"), std::move(apply));
  co_await std::move(loading);
}

// Reads the settings' current site at each choice, which may differ from the site of the first
// load.
void PageSinglePostTypeState::choosePage(int page) { load(SettingsProvider::shared().site(), page, true); }

// Tapping the title reloads page 1 and shows the busy state while it loads.
void PageSinglePostTypeState::tapTitle() { loadFirstPage(SettingsProvider::shared().site(), true); }

// ---- category ----

PageSingleCategoryState::PageSingleCategoryState(QObject *parent) : ArchiveHostState(parent) { setIsLoading(true); }

void PageSingleCategoryState::setRouteIndex(int index) {
  if (m_routeIndex >= 0 || index < 0) return;
  m_routeIndex = index;
  // An empty optional means the argument was absent or did not parse as a Category.
  const std::optional<Category> category = ParseRouteArg<Category>(routeArgument(index, QStringLiteral("category")));
  if (!category) {
    logsErr(QStringLiteral("PageSingleCategory: the route holds no category"));
    // Ends the busy state so the page does not stay busy with nothing to load.
    setIsLoading(false);
    return;
  }
  setCategory(*category);
}

void PageSingleCategoryState::setCategory(Category category) {
  m_category = std::move(category);
  emit changed();
  // Only the first category starts a load; a later call replaces m_category and notifies, and the
  // next choosePage loads it.
  if (m_didLoad) return;
  m_didLoad = true;
  load(SettingsProvider::shared().site(), 1);
}

QString PageSingleCategoryState::titleFor(int page, const Category &category) {
  // E.g. page 3 gives "Page 3, " + kCategoryPrefix + the category's name.
  return QStringLiteral("Page ") + QString::number(page) + QStringLiteral(", ") + kCategoryPrefix + category.name;
}

QCoro::Task<> PageSingleCategoryState::load(QString site, int page) {
  // Without a category nothing loads and the busy flag is left as it was.
  if (!m_category) co_return;
  setIsLoading(true);
  // Copied into the callbacks so the reply is titled for the category it was asked for.
  const Category category = *m_category;
  auto query = [category, page, site] { return Methods::getArchiveOfSingleCategory(category, page, site); };
  // A failed query ends the busy state with the empty page and keeps the title.
  auto apply = [this, page, category](Archive archive, bool failed) {
    setIsLoading(false);
    setArchive(std::move(archive));
    if (!failed) setTitle(titleFor(page, category));
  };
  QCoro::Task<bool> loading = request(std::move(query), QStringLiteral("category page load"), std::move(apply));
  co_await std::move(loading);
}

void PageSingleCategoryState::choosePage(int page) { load(SettingsProvider::shared().site(), page); }

// ---- author ----

PageSingleAuthorState::PageSingleAuthorState(QObject *parent) : ArchiveHostState(parent) {}

void PageSingleAuthorState::setRouteIndex(int index) {
  if (m_routeIndex >= 0 || index < 0) return;
  m_routeIndex = index;
  const std::optional<Author> author = ParseRouteArg<Author>(routeArgument(index, QStringLiteral("author")));
  if (!author) {
    logsErr(QStringLiteral("PageSingleAuthor: the route holds no author"));
    return;
  }
  // An absent site argument converts to an empty string, which is passed on as the site of every
  // load.
  setAuthor(*author, routeArgument(index, QStringLiteral("site")).toString());
}

void PageSingleAuthorState::setAuthor(Author author, QString site) {
  // Only the first author is taken; later calls change nothing.
  if (m_author) return;
  m_author = std::move(author);
  m_site = std::move(site);
  // The bare display name shows until a page arrives and titleFor adds the prefixes.
  setTitle(m_author->displayName);
  load(1);
}

QString PageSingleAuthorState::titleFor(int page, const Author &author) {
  // E.g. page 1 gives kAuthorPrefix + name; page 2 gives kPagePrefix + "2, " + kAuthorPrefix +
  // name.
  if (page == 1) return kAuthorPrefix + author.displayName;
  return kPagePrefix + QString::number(page) + QStringLiteral(", ") + kAuthorPrefix + author.displayName;
}

QCoro::Task<> PageSingleAuthorState::load(int page) {
  if (!m_author) co_return;
  const Author author = *m_author;
  // The site stays the one from the route, unlike the other pages, which read the settings' site.
  const QString site = m_site;
  auto query = [author, page, site] { return Methods::getArchiveOfAuthor(author, page, site); };
  auto apply = [this, page, author](Archive archive, bool failed) {
    setArchive(std::move(archive));
    if (!failed) setTitle(titleFor(page, author));
  };
  QCoro::Task<bool> loading = request(std::move(query), QStringLiteral("author page load"), std::move(apply));
  co_await std::move(loading);
}
