/*
 * Builds the small view values a post card or the reader shows besides the body: the author row,
 * the thumbnail, the excerpt, the date and the reading time. Each ui* function turns a Post into a
 * value type or an optional and keeps no state between calls. Each QML-invokable form first turns
 * its QVariant into a Post through postOf and, when the value holds none, gives a hidden or empty
 * result instead. A tap on the author hands the author and site to AppRouter without waiting for
 * it.
 */
#include "reading/article/post_views.h"

#include "reading/article/post_content.h"
#include "shell/app_router.h"
#include "shell/helper/util.h"

#include <algorithm>

namespace {

// A value that cannot convert gives nullopt, so each QML form can fall back rather than work on a
// default Post.
std::optional<Post> postOf(const QVariant &value) {
  if (!value.canConvert<Post>()) return std::nullopt;
  return value.value<Post>();
}

} // namespace

PostAuthorView PostViews::uiAuthor(const Post &post, bool tapDisabled, bool trimLongName) {
  PostAuthorView view;
  if (post.shouldHideAuthor()) {
    view.hidden = true;
    view.hiddenPadding = 2.5;
    return view;
  }
  const QString name = post.author->displayName; // shouldHideAuthor covers a missing author
  // Only the reader's trimmed form cuts the name to kAuthorNameLength characters.
  view.name = trimLongName ? Util::maxString(name, kAuthorNameLength) : name;
  view.selectable = true;
  view.tappable = authorTapOpens(post, tapDisabled);
  return view;
}

PostAuthorView PostViews::uiAuthorForArchive(const Post &post, bool tapDisabled) {
  PostAuthorView view;
  if (post.isUnknownAuthor()) {
    view.hidden = true;
    return view;
  }
  view.name = post.author ? post.author->displayName : kNoAuthorName;
  view.tappable = authorTapOpens(post, tapDisabled);
  return view;
}

// Both author views and tapAuthor ask this, so a row is shown as tappable exactly when a tap would
// open something.
bool PostViews::authorTapOpens(const Post &post, bool tapDisabled) {
  return !post.isUnknownAuthor() && !tapDisabled && post.author.has_value();
}

bool PostViews::tapAuthor(const Post &post, bool tapDisabled) {
  if (!authorTapOpens(post, tapDisabled)) return false;
  // authorTapOpens has checked that author holds a value, so the dereference is sound.
  AppRouter::author(*post.author, post.site); // not awaited
  return true;
}

PostThumbnailView PostViews::uiImage(const Post &post, bool hide, ArticleCardStyle style, bool isDark) {
  PostThumbnailView view;
  // With hide the default view stays as it is: hidden, with no source.
  if (hide) return view;
  view.hidden = false;
  // A URL that loadableImageUrl refuses becomes an empty source, and the error box shows.
  view.source = PostContent::loadableImageUrl(post.thumbnailUrl, post.site).value_or(QUrl());
  if (style == ArticleCardStyle::horizontal) {
    view.horizontal = true;
    view.width = view.height = 100;
    view.radius = 10;
    view.borderWidth = isDark ? 0.5 : 1;
    view.placeholderHeight = 100;
    view.errorWidth = 100;
    return view;
  }
  // A vertical card keeps width -1, which is the full width, and is the only style that takes
  // taps.
  view.height = 250;
  view.placeholderHeight = 150;
  view.tapEnabled = true;
  return view;
}

std::optional<QString> PostViews::uiExcerpt(const Post &post, int length) {
  if (post.postType == u"poster") return std::nullopt;
  const QString &content = post.postContent;
  QString text;
  if (length < 0) {
    text = Post::removeHtmlTags(content);
  } else {
    // Strip only a head of the body that gives more than `length`
    // characters: a head ending at a line break or a '>' strips exactly as
    // the whole body does (no tag, line break or "&nbsp;" spans that cut).
    qsizetype head = std::max<qsizetype>(qsizetype(length) * 4, 1024);
    // The head grows until its stripped text is longer than length. For example, with length 200
    // the head starts at max(800, 1024) = 1024 characters and is stretched to just past the next
    // '\n' or '>'. If that yields 200 characters or fewer, the head doubles and is stripped again,
    // and once it reaches the body's size the whole body is stripped.
    while (true) {
      if (head >= content.size()) {
        text = Post::removeHtmlTags(content);
        break;
      }
      qsizetype end = head;
      while (end < content.size() && content.at(end - 1) != u'\n' && content.at(end - 1) != u'>') ++end;
      text = Post::removeHtmlTags(content.left(end));
      if (end >= content.size() || text.size() > length) break;
      head = end * 2;
    }
  }
  // A negative length, or a text that already fits, comes back whole. Otherwise a 250-character
  // text with length 200 gives its first 200 characters, trimmed, followed by "...".
  if (length < 0 || text.size() <= length) return text;
  qsizetype cut = length;
  // Never split a character outside the BMP.
  if (cut > 0 && text.at(cut - 1).isHighSurrogate()) --cut;
  return text.left(cut).trimmed() + QStringLiteral("...");
}

QString PostViews::uiDate(const Post &post) {
  const std::optional<QString> date =
      post.site == u"brenmoss" ? post.getYearMonthPostDate() : post.getReadablePostDate();
  return date.value_or(QString());
}

std::optional<QString> PostViews::uiEstimated(const Post &post, const std::optional<SiteData> &siteData) {
  if (!siteData || !siteData->frontend.showPostEstTime.contains(post.postType)) return std::nullopt;
  // The time is never below one minute: a postEstimated of 0 reads "1 MIN READ".
  return QString::number(std::max(1, post.postEstimated)) + kMinReadSuffix;
}

PostAuthorView PostViews::author(const QVariant &post, bool tapDisabled, bool trimLongName) {
  const std::optional<Post> value = postOf(post);
  // A non-Post value looks like uiAuthor's hidden case, with the same 2.5 padding; the archive
  // form below uses 0 to match uiAuthorForArchive.
  if (!value) return PostAuthorView{true, {}, false, false, 2.5};
  return uiAuthor(*value, tapDisabled, trimLongName);
}

PostAuthorView PostViews::authorForArchive(const QVariant &post, bool tapDisabled) {
  const std::optional<Post> value = postOf(post);
  if (!value) return PostAuthorView{true, {}, false, false, 0};
  return uiAuthorForArchive(*value, tapDisabled);
}

void PostViews::openAuthor(const QVariant &post, bool tapDisabled) {
  if (const std::optional<Post> value = postOf(post)) tapAuthor(*value, tapDisabled);
}

PostThumbnailView PostViews::image(const QVariant &post, bool hide, bool horizontal, bool isDark) {
  const std::optional<Post> value = postOf(post);
  if (!value) return {};
  return uiImage(*value, hide, horizontal ? ArticleCardStyle::horizontal : ArticleCardStyle::vertical, isDark);
}

bool PostViews::hasExcerpt(const QVariant &post) {
  const std::optional<Post> value = postOf(post);
  // A length of 0 keeps the stripping to one short head, since the result's text is not used;
  // every post except a poster has an excerpt.
  return value && uiExcerpt(*value, 0).has_value();
}

QString PostViews::excerpt(const QVariant &post, int length) {
  const std::optional<Post> value = postOf(post);
  return value ? uiExcerpt(*value, length).value_or(QString()) : QString();
}

QString PostViews::date(const QVariant &post) {
  const std::optional<Post> value = postOf(post);
  return value ? uiDate(*value) : QString();
}

QString PostViews::estimated(const QVariant &post, const QVariant &siteData) {
  const std::optional<Post> value = postOf(post);
  if (!value) return {};
  const std::optional<SiteData> site =
      siteData.canConvert<SiteData>() ? std::optional<SiteData>(siteData.value<SiteData>()) : std::nullopt;
  return uiEstimated(*value, site).value_or(QString());
}

void PostViews::openUrl(const QString &url) { Util::launchURLInSystem(url); }
