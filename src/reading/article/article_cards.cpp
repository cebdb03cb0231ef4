/*
 * ArticleCards gives QML static helpers that unwrap a post or narration from a QVariant and derive
 * a card's title, frame, time text, accessibility text and open actions. ArticleCardView::of
 * derives everything one card shows at once, and ArticleCardModel::viewsOf builds one view per
 * shown post of an Archive, pairing each post with its narration by media key. setCards puts a new
 * list into the list model: rows present before and after are compared with sameShownAs and
 * replaced in place, and rows are appended but never removed. Rows past the shown count hold empty
 * views with valid false.
 */
#include "reading/article/article_cards.h"

#include "reading/article/card_texts.h"
#include "reading/article/post_content.h"
#include "reading/components/shared_views.h"
#include "shell/provider/settings_provider.h"

#include "shell/app_router.h"
#include "shell/helper/util.h"
#include "store/helper/extensions.h"

#include <QMetaObject>

namespace {

// Only an exact Post metatype unwraps; a null or any other value gives nullopt, and the helpers
// then return empty defaults.
std::optional<Post> postOf(const QVariant &value) {
  if (value.metaType() != QMetaType::fromType<Post>()) return std::nullopt;
  return value.value<Post>();
}

std::optional<MediaContent> mediaOf(const QVariant &value) {
  if (value.metaType() != QMetaType::fromType<MediaContent>()) return std::nullopt;
  return value.value<MediaContent>();
}

} // namespace

// Truncated to kTitleLength by Util::maxString.
QString ArticleCards::cardTitle(const Post &post) { return Util::maxString(post.postTitle, kTitleLength); }

HorizontalCardFrame ArticleCards::horizontalFrame(const Post &post, bool isStickedToEdge, bool isDark) {
  return horizontalFrame(!post.thumbnailUrl.isEmpty(), isStickedToEdge, isDark);
}

HorizontalCardFrame ArticleCards::horizontalFrame(bool hasThumbnail, bool isStickedToEdge, bool isDark) {
  HorizontalCardFrame frame;
  // A thumbnail shows only on an edge-stuck card that has one.
  frame.showThumbnail = hasThumbnail && isStickedToEdge;
  frame.borderWidth = isDark ? 0.5 : 1;
  // E.g. stuck, with a thumbnail, dark: thumbnail shown, radius 0, shadow, text inset 15, border
  // 0.5; a floating card has radius 10, no shadow and column padding 5.
  if (isStickedToEdge) {
    frame.radius = 0;
    frame.hasShadow = hasThumbnail;
    frame.textStart = frame.showThumbnail ? 15 : 0;
    frame.columnPadding = 0;
  } else {
    frame.radius = 10;
    frame.hasShadow = false;
    frame.textStart = 0;
    frame.columnPadding = 5;
  }
  return frame;
}

ArchivePage ArticleCards::pageKindOf(const QString &text) {
  // Accepts "ArchivePage.author" or "author"; 12 is the length of the "ArchivePage." prefix.
  const QString name = text.startsWith(QLatin1String("ArchivePage.")) ? text.mid(12) : text;
  for (ArchivePage kind : {ArchivePage::post, ArchivePage::poster, ArchivePage::history, ArchivePage::pearl,
                           ArchivePage::ramadan, ArchivePage::series, ArchivePage::parenting, ArchivePage::poem,
                           ArchivePage::latest, ArchivePage::search, ArchivePage::author, ArchivePage::category})
    if (archivePageName(kind) == name) return kind;
  // An unknown name falls back to the post page.
  return ArchivePage::post;
}

QString ArticleCards::timeAgo(const Post &post, const QDateTime &now) {
  // A date that does not parse gives an empty text.
  const QDateTime date = QDateTime::fromString(post.postDate, Qt::ISODateWithMs);
  if (!date.isValid()) return QString();
  return DateTimeExtension::getTimeAgo(date, now);
}

std::function<void()> ArticleCards::readChangedCallback(QObject *target) {
  // The callback does nothing once target is gone; it calls onReadChanged by name, so target must
  // have such an invokable method.
  QPointer<QObject> guard(target);
  return [guard] {
    if (guard) QMetaObject::invokeMethod(guard.data(), "onReadChanged");
  };
}

QString ArticleCards::title(const QVariant &post) {
  const std::optional<Post> p = postOf(post);
  return p ? cardTitle(*p) : QString();
}

HorizontalCardFrame ArticleCards::frame(const QVariant &post, bool isStickedToEdge, bool isDark) {
  // A value that is not a post frames as a default Post, that is, without a thumbnail.
  return horizontalFrame(postOf(post).value_or(Post()), isStickedToEdge, isDark);
}

QString ArticleCards::timeAgoText(const QVariant &post) {
  const std::optional<Post> p = postOf(post);
  return p ? timeAgo(*p) : QString();
}

bool ArticleCards::hasMedia(const QVariant &mediaContent) { return mediaOf(mediaContent).has_value(); }

bool ArticleCards::isRead(const QVariant &post) {
  const std::optional<Post> p = postOf(post);
  return p && p->isRead;
}

QString ArticleCards::accessibleName(const QVariant &post) {
  const std::optional<Post> p = postOf(post);
  if (!p) return QString();
  return p->isRead ? p->postTitle + QStringLiteral(", Read") : p->postTitle;
}

void ArticleCards::open(const QVariant &post, const QString &highlightText, QObject *readTarget) {
  const std::optional<Post> p = postOf(post);
  if (!p) return;
  // An empty search text is passed on as no highlight.
  const std::optional<QString> highlight = highlightText.isEmpty() ? std::nullopt : std::optional(highlightText);
  AppRouter::pushSingle(highlight, false, readChangedCallback(readTarget), *p);
}

void ArticleCards::openMedia(const QVariant &mediaContent) {
  const std::optional<MediaContent> content = mediaOf(mediaContent);
  if (content) AppRouter::pushSingleAlbumForAContent(*content);
}

// ---- card views

ArticleCardView ArticleCardView::of(const Post &post, const std::optional<MediaContent> &media, ArchivePage kind,
                                    const QString &highlightText, const std::optional<SiteData> &siteData,
                                    const QDateTime &now) {
  ArticleCardView view;
  view.post = post;
  view.valid = true;
  if (media) view.mediaContent = QVariant::fromValue(*media);
  view.fullTitle = post.postTitle;
  view.title = ArticleCards::cardTitle(post);
  // The rich-text title is built only when hasHighlight finds the text in the title.
  view.highlighting = SharedViews::hasHighlight(post.postTitle, highlightText);
  if (view.highlighting)
    view.highlightedTitle = SharedViews::highlightedRichText(post.postTitle, highlightText, true, kHighlightColor);
  const bool tapDisabled = ArticleCards::authorTapDisabled(kind);
  view.archiveAuthor = PostViews::uiAuthorForArchive(post, tapDisabled);
  view.author = PostViews::uiAuthor(post, tapDisabled, true);
  const std::optional<QString> shortExcerpt = PostViews::uiExcerpt(post, ArticleCards::kHorizontalExcerptLength);
  // The long excerpt is made only when a short one exists; otherwise both stay empty.
  view.excerptShown = shortExcerpt.has_value();
  if (shortExcerpt) {
    view.shortExcerpt = *shortExcerpt;
    view.excerpt = PostViews::uiExcerpt(post, kLongExcerptLength).value_or(QString());
  }
  // The page kind picks either the time-ago text or the date and reading estimate; the other
  // fields stay empty.
  view.showsTimeAgo = ArticleCards::showsTimeAgo(kind);
  if (view.showsTimeAgo) view.timeAgo = ArticleCards::timeAgo(post, now);
  else {
    view.date = PostViews::uiDate(post);
    view.estimated = PostViews::uiEstimated(post, siteData).value_or(QString());
  }
  view.hasThumbnail = !post.thumbnailUrl.isEmpty();
  // An address that cannot be made loadable leaves an empty QUrl.
  if (view.hasThumbnail) view.thumbnailSource = PostContent::loadableImageUrl(post.thumbnailUrl, post.site).value_or(QUrl());
  view.isRead = post.isRead;
  // The spoken name uses whichever time text the card shows.
  view.accessibleName = CardTexts::accessibleName(post.postTitle, view.showsTimeAgo ? view.timeAgo : view.date,
                                                 view.shortExcerpt, post.isRead);
  // A hidden author is left out of the description.
  view.accessibleDescription = CardTexts::accessibleDescription(view.archiveAuthor.hidden ? QString() : view.archiveAuthor.name,
                                                                view.shortExcerpt, view.estimated);
  view.verticalDescription = CardTexts::accessibleDescription(view.author.hidden ? QString() : view.author.name,
                                                              view.excerpt, view.estimated);
  view.site = post.site;
  view.siteColor = post.siteColorHex();
  return view;
}

bool ArticleCardView::sameShownAs(const ArticleCardView &other) const {
  // Everything a card shows or opens: the post as stored (title, excerpt,
  // picture, read mark), what the page kind, the query, the site data and
  // the clock make of it, and the narration that "Play" opens.
  const std::optional<MediaContent> media = mediaOf(mediaContent);
  const std::optional<MediaContent> otherMedia = mediaOf(other.mediaContent);
  // Narrations compare by key; both absent counts as the same.
  const bool sameMedia = media.has_value() == otherMedia.has_value() &&
                         (!media || media->toKey() == otherMedia->toKey());
  return valid == other.valid && post == other.post && sameMedia && highlighting == other.highlighting &&
         highlightedTitle == other.highlightedTitle && date == other.date && estimated == other.estimated &&
         timeAgo == other.timeAgo && archiveAuthor == other.archiveAuthor && author == other.author &&
         thumbnailSource == other.thumbnailSource && siteColor == other.siteColor;
}

QList<ArticleCardView> ArticleCardModel::viewsOf(const Archive &archive, const QString &highlightText) {
  QList<ArticleCardView> views;
  const QList<Post> &posts = archive.posts();
  // Never more views than posts held; e.g. countOnPage 10 with 8 posts gives 8 views.
  const qsizetype shown = std::min<qsizetype>(archive.countOnPage(), posts.size());
  views.reserve(shown);
  const std::optional<SiteData> &siteData = SettingsProvider::shared().siteData();
  // One clock reading, so every card of the page measures its age from the same moment.
  const QDateTime now = QDateTime::currentDateTime();
  for (qsizetype i = 0; i < shown; ++i) {
    const Post &post = posts.at(i);
    const auto found = archive.mediaContents().constFind(post.mediaKey());
    const std::optional<MediaContent> media =
        found == archive.mediaContents().cend() ? std::nullopt : std::optional<MediaContent>(found.value());
    views << ArticleCardView::of(post, media, archive.page(), highlightText, siteData, now);
  }
  return views;
}

void ArticleCardModel::setCards(QList<ArticleCardView> cards) {
  const int shownBefore = count();
  // The count of real cards, taken before any padding.
  m_count = int(cards.size());
  // A shorter page leaves empty rows (hidden cards) instead of removing
  // them, so going back to a full page makes no new cards.
  while (cards.size() < m_cards.size()) cards.append(ArticleCardView());
  // E.g. 10 rows held and 6 new cards: padded to 10, rows 6 to 9 become empty, and the count goes
  // from 10 to 6 with no row removed.
  const int before = int(m_cards.size());
  const int after = int(cards.size());
  // Rows both pages have change in place; unchanged ones are left alone.
  int firstChanged = -1;
  int lastChanged = -1;
  for (int i = 0; i < std::min(before, after); ++i) {
    if (m_cards.at(i).sameShownAs(cards.at(i))) {
      // An unchanged row still takes the new view, but no change is signalled for it.
      m_cards[i] = std::move(cards[i]);
      continue;
    }
    m_cards[i] = std::move(cards[i]);
    if (firstChanged < 0) firstChanged = i;
    lastChanged = i;
  }
  // One signal spans the first to the last changed row, unchanged rows between them included.
  if (firstChanged >= 0) emit dataChanged(index(firstChanged), index(lastChanged));
  // Rows are added only when the new list is longer than the rows held.
  if (after > before) {
    beginInsertRows({}, before, after - 1);
    for (int i = before; i < after; ++i) m_cards.append(std::move(cards[i]));
    endInsertRows();
  }
  if (m_count != shownBefore) emit countChanged();
}

QVariant ArticleCardModel::data(const QModelIndex &index, int role) const {
  // Rows out of range give an empty value for every role.
  if (!index.isValid() || index.row() >= m_cards.size()) return {};
  // Rows beyond the cards shown are empty (valid false) views.
  const ArticleCardView &card = m_cards.at(index.row());
  switch (role) {
  case ViewRole: return QVariant::fromValue(card);
  case PostRole: return QVariant::fromValue(card.post);
  case MediaRole: return card.mediaContent;
  default: return {};
  }
}

QHash<int, QByteArray> ArticleCardModel::roleNames() const {
  return {{ViewRole, "view"}, {PostRole, "post"}, {MediaRole, "media"}};
}

ArticleCardView ArticleCards::view(const QVariant &post, const QVariant &mediaContent, const QString &pageKind,
                                   const QString &highlightText) {
  const std::optional<Post> p = postOf(post);
  // A value that is not a post gives an empty view with valid false.
  if (!p) return ArticleCardView();
  return ArticleCardView::of(*p, mediaOf(mediaContent), pageKindOf(pageKind), highlightText,
                             SettingsProvider::shared().siteData());
}

HorizontalCardFrame ArticleCards::frameFor(bool hasThumbnail, bool isStickedToEdge, bool isDark) {
  return horizontalFrame(hasThumbnail, isStickedToEdge, isDark);
}
