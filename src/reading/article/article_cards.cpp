#include "reading/article/article_cards.h"

#include "shell/app_router.h"
#include "shell/helper/util.h"
#include "store/helper/extensions.h"

#include <QMetaObject>

namespace {

std::optional<Post> postOf(const QVariant &value) {
  if (value.metaType() != QMetaType::fromType<Post>()) return std::nullopt;
  return value.value<Post>();
}

std::optional<MediaContent> mediaOf(const QVariant &value) {
  if (value.metaType() != QMetaType::fromType<MediaContent>()) return std::nullopt;
  return value.value<MediaContent>();
}

} // namespace

QString ArticleCards::cardTitle(const Post &post) { return Util::maxString(post.postTitle, kTitleLength); }

HorizontalCardFrame ArticleCards::horizontalFrame(const Post &post, bool isStickedToEdge, bool isDark) {
  HorizontalCardFrame frame;
  const bool hasThumbnail = !post.thumbnailUrl.isEmpty();
  frame.showThumbnail = hasThumbnail && isStickedToEdge;
  frame.borderWidth = isDark ? 0.5 : 1;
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
  const QString name = text.startsWith(QLatin1String("ArchivePage.")) ? text.mid(12) : text;
  for (ArchivePage kind : {ArchivePage::post, ArchivePage::poster, ArchivePage::history, ArchivePage::pearl,
                           ArchivePage::ramadan, ArchivePage::series, ArchivePage::parenting, ArchivePage::poem,
                           ArchivePage::latest, ArchivePage::search, ArchivePage::author, ArchivePage::category})
    if (archivePageName(kind) == name) return kind;
  return ArchivePage::post;
}

QString ArticleCards::timeAgo(const Post &post, const QDateTime &now) {
  const QDateTime date = QDateTime::fromString(post.postDate, Qt::ISODateWithMs);
  if (!date.isValid()) return QString();
  return DateTimeExtension::getTimeAgo(date, now);
}

std::function<void()> ArticleCards::readChangedCallback(QObject *target) {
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
  const std::optional<QString> highlight = highlightText.isEmpty() ? std::nullopt : std::optional(highlightText);
  AppRouter::pushSingle(highlight, false, readChangedCallback(readTarget), *p);
}

void ArticleCards::openMedia(const QVariant &mediaContent) {
  const std::optional<MediaContent> content = mediaOf(mediaContent);
  if (content) AppRouter::pushSingleAlbumForAContent(*content);
}
