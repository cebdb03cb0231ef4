/*
 * PageSingleState drives the single-post page. It takes its arguments once, either from a router
 * entry through setRouteIndex or handed to start directly, and only then does build do anything.
 * Each build loads the media content (only the first time), records the post as last read and asks
 * again for the previous and next posts. The read mark is kept in m_args.post.isRead together with
 * m_markedNow, m_autoMarkEnabled and m_showReadBanner; the automatic path, undo and the menu each
 * write to the database first and then update these flags. markNeedsBuild emits changed and
 * schedules one more build. Every coroutine checks a QPointer after each await, so a closed page
 * is never touched.
 */
#include "reading/single/page_single_state.h"

#include "reading/article/post_content.h"
#include "reading/bookmark/bookmark_provider.h"
#include "shell/components/size.h"
#include "shell/helper/util.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/helper/assets.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"
#include "store/helper/net.h"
#include "store/helper/user_pref.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>

namespace {

// Posts of this site get no previous and next links (see showNeighbours).
const QString kMagazineSite = QStringLiteral("brenmoss");

// Gives the text form of a flag for the flag dump in flagsText.
QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QVariantMap menuItem(const QString &label, const QString &icon, const QString &value) {
  return {{QStringLiteral("label"), label}, {QStringLiteral("icon"), icon}, {QStringLiteral("value"), value}};
}

} // namespace

PageSingleState::PageSingleState(QObject *parent) : QObject(parent) {}

// Only the first call counts. The read banner shows when the post arrives unread. Both providers
// are connected before the first build so that any later theme or settings change triggers a
// rebuild.
void PageSingleState::start(PageSingle args) {
  if (m_started) return;
  m_args = std::move(args);
  m_started = true;
  m_showReadBanner = !m_args.post.isRead;
  // Either holder notifying rebuilds the page, as the page listens to both.
  connect(&ThemeProvider::shared(), &ThemeProvider::changed, this, &PageSingleState::markNeedsBuild);
  connect(&SettingsProvider::shared(), &SettingsProvider::changed, this, &PageSingleState::markNeedsBuild);
  emit postChanged();
  emit changed();
  build();
}

// Ignored once started or for a negative index. A route without a Post under "post" logs an error,
// leaves the page unstarted and keeps m_routeIndex unset. The other arguments are optional: media
// content is taken only when it has the MediaContent type, and the highlight only when it is valid
// and not null.
void PageSingleState::setRouteIndex(int index) {
  if (m_started || index < 0) return;
  const AppRouter::Route *route = AppRouter::shared().routeAt(index);
  if (!route) return;
  const QVariantMap &arguments = route->arguments;
  const QVariant post = arguments.value(QStringLiteral("post"));
  if (post.metaType() != QMetaType::fromType<Post>()) {
    logsErr(QStringLiteral("PageSingle: the route holds no post"));
    return;
  }
  m_routeIndex = index;
  PageSingle args;
  args.post = post.value<Post>();
  const QVariant content = arguments.value(QStringLiteral("mediaContent"));
  if (content.metaType() == QMetaType::fromType<MediaContent>()) args.mediaContent = content.value<MediaContent>();
  args.openedFromMediaContent = arguments.value(QStringLiteral("openedFromMediaContent")).toBool();
  const QVariant highlight = arguments.value(QStringLiteral("highlightText"));
  if (highlight.isValid() && !highlight.isNull()) args.highlightText = highlight.toString();
  args.onReadChanged = route->onReadChanged;
  start(std::move(args));
}

QStringList PageSingleState::categoryNames() const {
  QStringList names;
  for (const Category &category : m_args.post.categories) names.append(category.name);
  return names;
}

// The box is hidden only when an author is present with the not-found nicename. A missing author
// still shows the box, named "..." by authorBoxName.
bool PageSingleState::showAuthorBox() const {
  return !(m_args.post.author && m_args.post.author->userNicename == kNotFoundNicename);
}

QString PageSingleState::authorBoxName() const {
  return m_args.post.author ? m_args.post.author->displayName : QStringLiteral("...");
}

bool PageSingleState::showNeighbours() const { return m_args.post.site != kMagazineSite; }

// Each value here must match a branch of onMenuSelected. The read item's label and icon follow the
// current mark, and the PDF item appears only for posts with a PDF.
QVariantList PageSingleState::menuItems() const {
  const bool read = m_args.post.isRead;
  QVariantList items;
  items << menuItem(QStringLiteral("Bookmark"), QStringLiteral("bookmark"), QStringLiteral("bookmark"));
  items << menuItem(read ? QStringLiteral("Mark as Unread") : QStringLiteral("Mark as Read"),
                    read ? QStringLiteral("markunread") : QStringLiteral("check_circle_outline"),
                    QStringLiteral("markAsRead"));
  if (m_args.post.hasPdf)
    items << menuItem(QStringLiteral("Download PDF"), QStringLiteral("picture_as_pdf"), QStringLiteral("pdf"));
  items << menuItem(QStringLiteral("Open in Browser"), QStringLiteral("open_in_browser"),
                    QStringLiteral("openInBrowser"));
  items << menuItem(QStringLiteral("Share Article Link"), QStringLiteral("share"), QStringLiteral("share"));
  items << menuItem(QStringLiteral("Copy Full Article"), QStringLiteral("content_copy"), QStringLiteral("copy"));
  items << menuItem(QStringLiteral("Settings"), QStringLiteral("settings"), QStringLiteral("settings"));
  return items;
}

double PageSingleState::titleFontSize() const { return ThemeProvider::shared().fontSize() * kTitleSizeFactor; }

// Gives an empty URL when the sheet is not built into the resources.
QUrl PageSingleState::addBookmarkSheetUrl() {
  const QString path = QStringLiteral("/Velisto/Reading/qml/ComponentAddBookmark.qml");
  return QFile::exists(QStringLiteral(":") + path) ? QUrl(QStringLiteral("qrc:") + path) : QUrl();
}

// Gives an empty URL when the asset path is empty or does not name a regular file.
QUrl PageSingleState::featherImage() {
  const QString path = Assets::path(QStringLiteral("assets/images/feather-alt.png"));
  if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
  return QUrl::fromLocalFile(path);
}

// Gives an empty URL when there is no neighbour, no thumbnail, or no loadable form of it.
QUrl PageSingleState::prevThumbnail() const {
  if (!m_prev || m_prev->thumbnailUrl.isEmpty()) return {};
  return PostContent::loadableImageUrl(m_prev->thumbnailUrl, m_prev->site).value_or(QUrl());
}

QUrl PageSingleState::nextThumbnail() const {
  if (!m_next || m_next->thumbnailUrl.isEmpty()) return {};
  return PostContent::loadableImageUrl(m_next->thumbnailUrl, m_next->site).value_or(QUrl());
}

QString PageSingleState::flagsText() const {
  return QStringLiteral("PageSingle()\n  post: %1 %2\n  didLoad: %3\n  markedNow: %4\n  autoMarkEnabled: %5\n"
                        "  showReadBanner: %6\n  isRead: %7\n  hasMediaContent: %8")
      .arg(m_args.post.site)
      .arg(m_args.post.id)
      .arg(flag(m_didLoad), flag(m_markedNow), flag(m_autoMarkEnabled), flag(m_showReadBanner),
           flag(m_args.post.isRead), flag(m_mediaContent.has_value()));
}

// Several changes before the next turn of the event loop make one build.
void PageSingleState::markNeedsBuild() {
  emit changed();
  if (m_started) m_buildCall.schedule();
}

// Later builds still refresh the last-read entry and the neighbours, but _load returns at once
// after its first run.
void PageSingleState::build() {
  if (!m_started) return;
  ++m_buildCount;
  logs(QStringLiteral("build() PageSingle"));
  logs(flagsText());
  BookmarkProvider::shared().loadOnce(UserPref::shared().interfaceLanguage());
  _load();
  BookmarkProvider::shared().insertNewPostToLastRead(m_args.post);
  loadNeighbours();
}

// m_didLoad is set before any await, so builds that overlap never start a second query. When the
// database finds nothing, m_mediaContent stays empty and no rebuild follows.
QCoro::Task<> PageSingleState::_load() {
  if (m_didLoad) co_return;
  m_didLoad = true;
  if (m_args.mediaContent) {
    m_mediaContent = m_args.mediaContent;
    markNeedsBuild();
    co_return;
  }
  QPointer<PageSingleState> self(this);
  const Post post = m_args.post;
  const std::optional<MediaContent> found = co_await Methods::getMediaContentByPost(post.id, post.postType, post.site);
  if (!self || !found) co_return;
  m_mediaContent = found;
  markNeedsBuild();
}

QCoro::Task<> PageSingleState::loadNeighbours() {
  if (!m_started || !showNeighbours()) co_return;
  QPointer<PageSingleState> self(this);
  // Each call takes a new number, and only the call still holding the newest number may store its
  // answer.
  const int query = ++m_neighbourQuery;
  const Post post = m_args.post;
  // The two lookups run one after the other, and each await is followed by its own liveness check.
  const DbResult<std::optional<Post>> prev = co_await Methods::prevPost(post);
  if (!self) co_return;
  const DbResult<std::optional<Post>> next = co_await Methods::nextPost(post);
  if (!self) co_return;
  // A later build's answer wins; a failed query shows no link.
  if (query != m_neighbourQuery) co_return;
  if (prev.error) logsErr(QStringLiteral("PageSingle prevPost: ") + *prev.error);
  if (next.error) logsErr(QStringLiteral("PageSingle nextPost: ") + *next.error);
  // An error clears that link even when the other query succeeded.
  m_prev = prev.error ? std::nullopt : prev.value;
  m_next = next.error ? std::nullopt : next.value;
  emit neighboursChanged();
}

void PageSingleState::reportReadChanged() {
  if (m_args.onReadChanged) m_args.onReadChanged();
}

QCoro::Task<> PageSingleState::onScrolled(double offset, double maxExtent) {
  if (!m_autoMarkEnabled) co_return;
  // Content that does not scroll never reaches the listener.
  if (!(maxExtent > 0)) co_return;
  // For example, with maxExtent 1000 any offset below kAutoMarkRatio × 1000 returns without
  // marking.
  if (offset < kAutoMarkRatio * maxExtent) co_return;
  logs(QStringLiteral("Scrolled to 80% of the page"));
  co_await markAutomatically();
}

QCoro::Task<> PageSingleState::onReadToEnd() {
  if (!m_autoMarkEnabled) co_return;
  logs(QStringLiteral("Read to the end of the article"));
  co_await markAutomatically();
}

QCoro::Task<> PageSingleState::markAutomatically() {
  // m_autoMarkStarted is never cleared, so a page makes at most one automatic attempt, even when
  // scroll and read-to-end both fire.
  if (m_markedNow || m_args.post.isRead || m_autoMarkStarted) co_return;
  m_autoMarkStarted = true;
  QPointer<PageSingleState> self(this);
  const Post post = m_args.post;
  co_await Methods::markArticleAsRead(post);
  if (!self) co_return;
  // The database write has already happened, so the opener is told even when a manual change wins
  // below.
  reportReadChanged();
  // A manual change while the mark was written decides the page's state.
  if (!m_autoMarkEnabled) co_return;
  logs(QStringLiteral("Marked as read automatically"));
  m_args.post.isRead = true;
  m_markedNow = true;
  m_autoMarkEnabled = false;
  markNeedsBuild();
}

// After an undo, automatic marking stays off and the banner is hidden, so scrolling on does not
// mark the post read again.
QCoro::Task<> PageSingleState::undo() {
  QPointer<PageSingleState> self(this);
  const Post post = m_args.post;
  co_await Methods::markArticleAsUnread(post);
  if (!self) co_return;
  reportReadChanged();
  m_args.post.isRead = false;
  m_markedNow = false;
  m_autoMarkEnabled = false;
  m_showReadBanner = false;
  markNeedsBuild();
}

void PageSingleState::_bookmark() {
  BookmarkProvider::shared().loadAddBookmarkData(m_args.post);
  emit bookmarkSheetRequested();
}

QCoro::Task<> PageSingleState::onMenuSelected(QString value) {
  const Post post = m_args.post;
  if (value == QStringLiteral("bookmark")) {
    _bookmark();
  } else if (value == QStringLiteral("markAsRead")) {
    QPointer<PageSingleState> self(this);
    // The mark is read from the copy taken before the await, so the toggle goes from the state the
    // user saw.
    const bool wasRead = post.isRead;
    // Taken at once, so an automatic mark still being written stands back.
    m_autoMarkEnabled = false;
    if (wasRead)
      co_await Methods::markArticleAsUnread(post);
    else
      co_await Methods::markArticleAsRead(post);
    if (!self) co_return;
    reportReadChanged();
    m_args.post.isRead = !wasRead;
    m_markedNow = false;
    m_autoMarkEnabled = false;
    m_showReadBanner = false;
    markNeedsBuild();
  } else if (value == QStringLiteral("pdf")) {
    Net::shared().downloadPDF(post, post.site);
  } else if (value == QStringLiteral("openInBrowser")) {
    Util::launchURIInSystem(QUrl(post.getShortUrl()));
  } else if (value == QStringLiteral("share")) {
    Util::copyToCB(post.getTextShare(), QStringLiteral("URL copied in clipboard!"));
  } else if (value == QStringLiteral("copy")) {
    Util::copyToCB(post.getTextFullCopy(), QStringLiteral("Full content copied!"));
  } else if (value == QStringLiteral("settings")) {
    AppRouter::pushSettings();
  } else {
    logsErr(QStringLiteral("PageSingle: unknown menu value ") + value);
  }
}

// These wrappers let QML start the coroutines. The returned task is dropped, and each coroutine
// guards itself after its awaits.
void PageSingleState::scrolled(double offset, double maxExtent) { onScrolled(offset, maxExtent); }

void PageSingleState::readToEnd() { onReadToEnd(); }

void PageSingleState::tapUndo() { undo(); }

void PageSingleState::selectMenu(const QString &value) { onMenuSelected(value); }

void PageSingleState::openPrev() {
  // The same onReadChanged callback is passed on, so whoever opened the first post also hears
  // about read changes made on its neighbours.
  if (m_prev) AppRouter::singleById(m_prev->id, m_args.onReadChanged, m_prev->site);
}

void PageSingleState::openNext() {
  if (m_next) AppRouter::singleById(m_next->id, m_args.onReadChanged, m_next->site);
}

void PageSingleState::openCategory(int index) {
  // An index outside the post's categories does nothing.
  if (index < 0 || index >= m_args.post.categories.size()) return;
  AppRouter::category(m_args.post.categories.at(index));
}

void PageSingleState::openAuthor() {
  if (!m_args.post.author) {
    logsErr(QStringLiteral("Author is null. Can't navigate to author page"));
    return;
  }
  AppRouter::author(*m_args.post.author, m_args.post.site);
}

void PageSingleState::openOriginalLink() {
  if (showOriginalLink()) Util::launchURLInSystem(m_args.post.originalContentLink);
}

void PageSingleState::tapThumbnail() { Util::onImageTap(m_args.post.thumbnailUrl); }

void PageSingleState::longPressThumbnail() { Util::launchURLInSystem(m_args.post.thumbnailUrl); }

void PageSingleState::play() {
  // m_mediaContent is dereferenced only when showPlayButton() holds.
  if (showPlayButton()) AppRouter::pushSingleAlbumForAContent(*m_mediaContent);
}

int PageSingleState::back() { return AppRouter::shared().popSingles(); }

// Gives 0, meaning a fully shown bar, at the top or while scrolling up. Otherwise the shift drops
// by the distance scrolled, clamped to between minus the bar height and 0. For example, shift -10,
// bar 56, y 120, lastY 100 gives -30; y 200 from lastY 100 gives -110, clamped to -56. A negative
// bar height counts as 0.
double PageSingleState::barShiftAfter(double shift, double barHeight, double y, double lastY) {
  if (y <= 0 || y < lastY) return 0;
  return std::clamp(shift - (y - lastY), -std::max(0.0, barHeight), 0.0);
}

QString PageSingleState::dateLine(const QString &date, const QString &estimated) {
  // When either part is empty the other is returned alone; otherwise date "D" and estimate "E"
  // give "D, E".
  if (date.isEmpty() || estimated.isEmpty()) return date + estimated;
  return date + QStringLiteral(", ") + estimated;
}

double PageSingleState::textWidth(double windowWidth) {
  const SizeSingle box = xSize::getSpaceSingle(windowWidth);
  // The text column is the layout's box width but never wider than the window minus both side
  // margins, and never below 0.
  return std::max(0.0, std::min(box.width, windowWidth - 2 * kMinSideMargin));
}
