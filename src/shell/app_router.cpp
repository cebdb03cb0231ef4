/*
 * Keeps the app's navigation stack as a list of Route records and turns route and page names into
 * QML page URLs. Each pushed route gets a rising id and a started promise whose future the pusher
 * can await; a pop finishes it with the result and a replacement finishes it empty. Pushes,
 * replacements and pops tell the view through their own signal, report to ROUTE_OBSERVER and emit
 * currentRouteChanged. Static helpers build the arguments for reader, author, category, album and
 * list pages; the async ones look up the post or album first and show a toast when it is missing.
 */
#include "shell/app_router.h"

#include "store/constants/const.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"
#include "store/model/author.h"
#include "store/model/media/media_album.h"
#include "store/model/media/media_content.h"
#include "store/model/post.h"

#include <QFile>
#include <QPromise>

namespace {

// A route name and the page it opens; names are matched exactly.
struct NamedRoute {
  const char *name;
  const char *page;
};

// Table order is the order the frame is given the routes in.
constexpr NamedRoute kRoutes[] = {
    {"/", "MyHomePage"},
    {"/onboarding", "PageOnboarding"},
    {"/single-author", "PageSingleAuthor"},
    {"/single-category", "PageSingleCategory"},
    {"/author", "PageAuthorList"},
    {"/category", "PageCategoryList"},
    {"/lists", "PageLists"},
    {"/search", "PageSearch"},
    {"/folders", "PageFolders"},
    {"/single-folder", "PageFolderSingle"},
    {"/create-folder", "PageCreateFolder"},
    {"/font-picker", "PageFontPicker"},
    {"/theme-picker", "PageThemePicker"},
};

// The QML module that ships a page, as its resource folder.
QString moduleOf(const QString &pageName) {
  // Pages listed here are in the shell module, those in the audio list in the audio module; any
  // other name is taken as a reading page.
  static const QStringList shell = {QStringLiteral("PageOnboarding"), QStringLiteral("PageFontPicker"),
                                    QStringLiteral("PageThemePicker"), QStringLiteral("PageSettings"),
                                    QStringLiteral("PageSwitchSite"), QStringLiteral("PageBrenmossYears"),
                                    QStringLiteral("PageAdvanceSettings")};
  static const QStringList audio = {QStringLiteral("PageAlbumContents"), QStringLiteral("PageQariList"),
                                    QStringLiteral("MiniMediaPlayer"), QStringLiteral("MediaPlayer"),
                                    QStringLiteral("CreateCustomAudioDialog")};
  if (shell.contains(pageName)) return QStringLiteral("Velisto/Shell");
  if (audio.contains(pageName)) return QStringLiteral("Velisto/Audio");
  return QStringLiteral("Velisto/Reading");
}

// One log line for a route argument: known models by id and title, a bool as a word, anything
// convertible as its string, else the type's name. Example: a Post with site s, type page, id 5
// and title Hi reads s page 5 "Hi".
QString summaryOf(const QVariant &value) {
  if (!value.isValid() || value.isNull()) return QStringLiteral("none");
  const QMetaType type = value.metaType();
  if (type == QMetaType::fromType<Post>()) {
    const Post post = value.value<Post>();
    // The two-string arg fills %1 and %2 together; the later calls fill %3 and %4 in turn.
    return QStringLiteral("%1 %2 %3 \"%4\"").arg(post.site, post.postType).arg(post.id).arg(post.postTitle);
  }
  if (type == QMetaType::fromType<Author>()) {
    const Author author = value.value<Author>();
    return QStringLiteral("%1 \"%2\"").arg(author.id).arg(author.displayName);
  }
  if (type == QMetaType::fromType<Category>()) return QStringLiteral("\"%1\"").arg(value.value<Category>().name);
  if (type == QMetaType::fromType<MediaContent>()) {
    const MediaContent content = value.value<MediaContent>();
    return QStringLiteral("%1 \"%2\"").arg(content.id).arg(content.title);
  }
  if (type == QMetaType::fromType<MediaAlbum>()) {
    const MediaAlbum album = value.value<MediaAlbum>();
    return QStringLiteral("%1 \"%2\"").arg(album.id).arg(album.title);
  }
  if (type == QMetaType::fromType<bool>()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (value.canConvert<QString>()) return value.toString();
  return QString::fromLatin1(type.name());
}

// Falls back to the site key itself when no title is known for it.
QString siteTitle(const QString &site) { return Const::SITES_TITLE().value(site, site); }

// A route that will never be shown: its future is already done.
QFuture<QVariant> finishedWithoutResult() {
  // Started and finished with no result stored, so waiting on it returns at once.
  QPromise<QVariant> promise;
  promise.start();
  promise.finish();
  return promise.future();
}

} // namespace

AppRouter::AppRouter(int) {}

AppRouter &AppRouter::shared() {
  static AppRouter *instance = new AppRouter(0); // lives until the process ends
  return *instance;
}

void AppRouter::resetForTest() {
  AppRouter &router = shared();
  router.m_stack.clear(); // unfinished completions are cancelled with their promises
  // Ids restart at 1 so every test sees the same ids.
  router.m_nextId = 1;
}

AppRouter *AppRouter::create(QQmlEngine *, QJSEngine *) {
  AppRouter *router = &shared();
  // The QML engine must not delete the shared router, which lives as long as the process.
  QJSEngine::setObjectOwnership(router, QJSEngine::CppOwnership);
  return router;
}

QStringList AppRouter::routeNames() {
  QStringList names;
  for (const NamedRoute &route : kRoutes) names.append(QString::fromLatin1(route.name));
  return names;
}

QString AppRouter::routePageName(const QString &name) {
  for (const NamedRoute &route : kRoutes)
    if (name == QLatin1String(route.name)) return QString::fromLatin1(route.page);
  return QString();
}

QUrl AppRouter::routeUrl(const QString &name) {
  const QString page = routePageName(name);
  // An unknown name gives an empty URL, while a known name whose file is missing gets the
  // placeholder page through pageUrl.
  return page.isEmpty() ? QUrl() : pageUrl(page);
}

QUrl AppRouter::placeholderUrl() { return QUrl(QStringLiteral("qrc:/Velisto/Shell/qml/PagePlaceholder.qml")); }

QUrl AppRouter::pageUrl(const QString &pageName) {
  // Example: PageSearch is in neither list, so it resolves under the Reading module's qml folder,
  // is checked with a ":" prefix and returned with "qrc:".
  const QString path = QStringLiteral("/") + moduleOf(pageName) + QStringLiteral("/qml/") + pageName +
                       QStringLiteral(".qml");
  if (!QFile::exists(QStringLiteral(":") + path)) return placeholderUrl();
  return QUrl(QStringLiteral("qrc:") + path);
}

QString AppRouter::argumentsSummary(const QVariantMap &arguments) {
  QStringList lines;
  // A QVariantMap iterates in key order, so the lines come sorted by argument name.
  for (auto it = arguments.cbegin(); it != arguments.cend(); ++it)
    lines.append(it.key() + QStringLiteral(": ") + summaryOf(it.value()));
  return lines.join(QLatin1Char('\n'));
}

QStringList AppRouter::stack() const {
  QStringList names;
  for (const Route &route : m_stack) names.append(route.name);
  return names;
}

const AppRouter::Route *AppRouter::routeAt(int index) const {
  // Out-of-range indices, negatives included, give null, so the accessors below return empty
  // values.
  if (index < 0 || index >= m_stack.size()) return nullptr;
  return &m_stack.at(index);
}

QString AppRouter::routeNameAt(int index) const {
  const Route *route = routeAt(index);
  return route ? route->name : QString();
}

QVariantMap AppRouter::argumentsAt(int index) const {
  const Route *route = routeAt(index);
  return route ? route->arguments : QVariantMap();
}

QString AppRouter::titleAt(int index) const {
  const Route *route = routeAt(index);
  if (!route) return QString();
  // Routes pushed with an empty name show their page name instead.
  return route->name.isEmpty() ? route->pageName : route->name;
}

QString AppRouter::argumentsSummaryAt(int index) const {
  const Route *route = routeAt(index);
  return route ? argumentsSummary(route->arguments) : QString();
}

void AppRouter::reportReadChanged(int index) const {
  const Route *route = routeAt(index);
  // Only routes pushed with a callback have one; others are skipped.
  if (route && route->onReadChanged) route->onReadChanged();
}

AppRouter::Route AppRouter::makeRoute(const QString &name, const QString &pageName, QVariantMap arguments,
                                      ReadChangedCallback onReadChanged) {
  Route route;
  route.id = m_nextId++;
  route.name = name;
  route.pageName = pageName;
  route.page = pageUrl(pageName);
  route.arguments = std::move(arguments);
  route.onReadChanged = std::move(onReadChanged);
  // Each route owns a promise started now, so its future stays running until a pop or a
  // replacement finishes it.
  route.completion = std::make_shared<QPromise<QVariant>>();
  route.completion->start();
  return route;
}

void AppRouter::reportInitialRoute() {
  // Only seeds an empty stack, with the initial route, no arguments and no callback; no
  // pushRequested is emitted for it.
  if (!m_stack.isEmpty()) return;
  m_stack.append(makeRoute(initialRoute(), routePageName(initialRoute()), {}, {}));
  ROUTE_OBSERVER.reportPush(initialRoute(), QString());
  emit currentRouteChanged();
}

QFuture<QVariant> AppRouter::push(const QString &name, const QString &pageName, QVariantMap arguments,
                                  ReadChangedCallback onReadChanged) {
  // Read before the append, so the observer is told which route was left.
  const QString previous = currentRoute();
  Route route = makeRoute(name, pageName, std::move(arguments), std::move(onReadChanged));
  // Taken before the route is moved into the stack.
  QFuture<QVariant> completion = route.completion->future();
  const QUrl page = route.page;
  m_stack.append(std::move(route));
  emit pushRequested(page);
  ROUTE_OBSERVER.reportPush(name, previous);
  emit currentRouteChanged();
  return completion;
}

QFuture<QVariant> AppRouter::pushNamedRoute(const QString &name, QVariantMap arguments) {
  const QString page = routePageName(name);
  if (page.isEmpty()) {
    logsErr(QStringLiteral("AppRouter: no route named ") + name);
    return finishedWithoutResult();
  }
  return push(name, page, std::move(arguments));
}

bool AppRouter::pushNamed(const QString &name, const QVariantMap &arguments) {
  if (routePageName(name).isEmpty()) return false;
  pushNamedRoute(name, arguments);
  return true;
}

bool AppRouter::pushReplacementNamed(const QString &name, const QVariantMap &arguments) {
  const QString page = routePageName(name);
  if (page.isEmpty()) return false;
  if (m_stack.isEmpty()) {
    pushNamedRoute(name, arguments);
    return true;
  }
  // The top route comes off before the new one goes in, so the depth stays the same; its future
  // then finishes with no result.
  Route replaced = m_stack.takeLast();
  Route route = makeRoute(name, page, arguments, {});
  const QUrl url = route.page;
  m_stack.append(std::move(route));
  replaced.completion->finish();
  emit replaceRequested(url);
  ROUTE_OBSERVER.reportPush(name, replaced.name);
  emit currentRouteChanged();
  return true;
}

bool AppRouter::popOne(const QVariant &result) {
  // The root route is never popped: with one route or none this does nothing and returns false.
  if (m_stack.size() < 2) return false;
  Route popped = m_stack.takeLast();
  // The result is added before finishing, so the pusher's future delivers it.
  popped.completion->addResult(result);
  popped.completion->finish();
  const Route &shown = m_stack.last();
  ROUTE_OBSERVER.reportPop(popped.name, shown.name);
  // Only the route shown again is announced here; the pop signals are left to the callers, so
  // popSingles sends them once.
  emit routeShownAgain(shown.id, shown.name);
  return true;
}

bool AppRouter::pop(const QVariant &result) {
  if (!popOne(result)) return false;
  emit popRequested(depth());
  emit currentRouteChanged();
  return true;
}

int AppRouter::popSingles() {
  int count = 0;
  while (currentRoute() == singleRouteName() && popOne(QVariant())) ++count;
  if (count > 0) {
    emit popRequested(depth());
    emit currentRouteChanged();
  }
  return count;
}

int AppRouter::back() {
  // From a reader the whole run of readers goes; anywhere else a single route is popped, so the
  // count is 0 or 1.
  if (currentRoute() == singleRouteName()) return popSingles();
  return pop() ? 1 : 0;
}

QFuture<QVariant> AppRouter::author(Author author, QString site) {
  return shared().pushNamedRoute(QStringLiteral("/single-author"),
                                 {{QStringLiteral("author"), QVariant::fromValue(author)},
                                  {QStringLiteral("site"), site}});
}

QFuture<QVariant> AppRouter::category(Category category) {
  return shared().pushNamedRoute(QStringLiteral("/single-category"),
                                 {{QStringLiteral("category"), QVariant::fromValue(category)}});
}

void AppRouter::pushSingle(std::optional<QString> highlightText, bool openedFromMediaContent,
                           ReadChangedCallback onReadChanged, Post post, std::optional<MediaContent> mediaContent) {
  // Absent optionals go in as invalid QVariants, so the map always holds all four keys.
  QVariantMap arguments{
      {QStringLiteral("post"), QVariant::fromValue(post)},
      {QStringLiteral("mediaContent"), mediaContent ? QVariant::fromValue(*mediaContent) : QVariant()},
      {QStringLiteral("openedFromMediaContent"), openedFromMediaContent},
      {QStringLiteral("highlightText"), highlightText ? QVariant(*highlightText) : QVariant()},
  };
  shared().push(singleRouteName(), QStringLiteral("PageSingle"), std::move(arguments), std::move(onReadChanged));
}

QCoro::Task<> AppRouter::singleById(qint64 id, ReadChangedCallback onReadChanged, QString site) {
  // A database error is only logged; what decides is whether a post came back, and the toast names
  // the site's title.
  const DbResult<std::optional<Post>> found = co_await Methods::getSingleByID(id, site);
  if (found.error) logsErr(QStringLiteral("singleById: ") + *found.error);
  if (!found.value) {
    toast(QStringLiteral("Post not found for id: ") + QString::number(id) + QStringLiteral(" and site: ") +
          siteTitle(site));
    co_return;
  }
  pushSingle(std::nullopt, false, std::move(onReadChanged), *found.value);
}

QCoro::Task<> AppRouter::singleByPostTypeSlug(ReadChangedCallback onReadChanged, QString site, QString slug) {
  // The slug lookup is always for the page post type.
  const QString postType = QStringLiteral("page");
  const DbResult<std::optional<Post>> found = co_await Methods::getSingle(postType, site, slug);
  if (found.error) logsErr(QStringLiteral("singleByPostTypeSlug: ") + *found.error);
  if (!found.value) {
    toast(QStringLiteral("Post not found for postType: ") + postType + QStringLiteral(", slug: ") + slug +
          QStringLiteral(" and site: ") + siteTitle(site));
    co_return;
  }
  pushSingle(std::nullopt, false, std::move(onReadChanged), *found.value);
}

QCoro::Task<> AppRouter::pushSingleFromMediaContent(MediaContent content, ReadChangedCallback onReadChanged) {
  // Site, post type and post id must all be present; the post is then fetched by id and site only
  // and opened with openedFromMediaContent set.
  if (content.site && content.postType && content.postId) {
    const DbResult<std::optional<Post>> found = co_await Methods::getSingleByID(*content.postId, *content.site);
    if (found.error) logsErr(QStringLiteral("pushSingleFromMediaContent: ") + *found.error);
    if (found.value) {
      pushSingle(std::nullopt, true, std::move(onReadChanged), *found.value, content);
      co_return;
    }
  }
  // Reached when a field is missing or no post was found.
  toast(QStringLiteral("failed to load post"));
}

QFuture<QVariant> AppRouter::pushSingleAlbum(MediaAlbum album) {
  return shared().push(QString(), QStringLiteral("PageAlbumContents"),
                       {{QStringLiteral("album"), QVariant::fromValue(album)}});
}

QCoro::Task<> AppRouter::pushSingleAlbumForAContent(MediaContent content) {
  // Looked up by album id and the content's uuid; the content goes along as a second argument for
  // the album page.
  const std::optional<MediaAlbum> album = co_await Methods::getMediaAlbum2(content.albumId, content.cpItemUuid);
  if (!album) {
    logsErr(QStringLiteral("pushSingleAlbumForAContent: album is null"));
    toast(QStringLiteral("failed to load album"));
    co_return;
  }
  QVariantMap arguments{{QStringLiteral("album"), QVariant::fromValue(*album)},
                        {QStringLiteral("content"), QVariant::fromValue(content)}};
  shared().push(QString(), QStringLiteral("PageAlbumContents"), std::move(arguments));
}

QFuture<QVariant> AppRouter::pushQariList() { return shared().push(QString(), QStringLiteral("PageQariList"), {}); }

QFuture<QVariant> AppRouter::pushSettings() { return shared().push(QString(), QStringLiteral("PageSettings"), {}); }

QFuture<QVariant> AppRouter::pushSearch() { return shared().push(QString(), QStringLiteral("PageSearch"), {}); }
