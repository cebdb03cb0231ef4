#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class ThemeProvider;

// One piece of an article body as the views draw it: a run of Qt rich text
// or one of the pieces rich text cannot draw well (images, the separator,
// embedded frames). A long article is many small runs, so a list view only
// lays out what is on screen.
class PostContentBlock {
  Q_GADGET
  Q_PROPERTY(QString kind MEMBER kind CONSTANT)
  Q_PROPERTY(QString html MEMBER html CONSTANT)
  Q_PROPERTY(QString src MEMBER src CONSTANT)
  Q_PROPERTY(QString videoId MEMBER videoId CONSTANT)
  Q_PROPERTY(QUrl imageUrl MEMBER imageUrl CONSTANT)
  Q_PROPERTY(bool inQuote MEMBER inQuote CONSTANT)
  Q_PROPERTY(bool paragraph MEMBER paragraph CONSTANT)
  Q_PROPERTY(QString leadTag MEMBER leadTag CONSTANT)
  Q_PROPERTY(QString plainText MEMBER plainText CONSTANT)
  Q_PROPERTY(QString alt MEMBER alt CONSTANT)
public:
  // "text": html is a rich-text run; "image": imageUrl (empty when src may
  // not be loaded: the error box shows); "sep": the "* * *" line; "video": a
  // still (imageUrl) of videoId; "frame": src shown as text; "empty": an
  // element that draws nothing.
  QString kind;
  QString html;
  QString src;
  QString videoId;
  QUrl imageUrl;
  bool inQuote = false;   // drawn with the quotation's left bar
  bool paragraph = false; // justified when the article is
  // The run's first tag: rich text drops the top margin of a document's
  // first block, so the view adds that tag's margin itself.
  QString leadTag;
  // What a screen reader reads: the run's text, one line per paragraph,
  // list item or table cell, in reading order.
  QString plainText;
  // An image's description (its alt text).
  QString alt;

  bool isHeading() const;

  friend bool operator==(const PostContentBlock &, const PostContentBlock &) = default;
};

namespace PostContent {

// Deeper nesting than this is flattened before parsing: the HTML parser's
// time grows with the square of the depth.
inline constexpr int kMaxSourceDepth = 200;
// Deeper rich-text nesting is drawn flat.
inline constexpr int kMaxRichTextDepth = 32;
// Longer image sources are not loaded.
inline constexpr int kMaxSrcLength = 8192;
inline const QString kSeparatorText = QStringLiteral("* * *");
inline const QString kHighlightOpen = QStringLiteral("<span style=\"background-color: yellow;color: black;\">");
inline const QString kHighlightClose = QStringLiteral("</span>");
inline const QString kDefaultVideoThumbnailHost = QStringLiteral("https://img.youtube.com");

// Marks every exact-case occurrence of text inside the text runs between
// two tags that hold it (ignoring case) and no full stop. Empty text: the
// content unchanged.
QString highlight(const QString &content, const std::optional<QString> &text);

// Drops start tags nested deeper than maxDepth (and as many end tags).
QString limitNesting(const QString &html, int maxDepth = kMaxSourceDepth);

// The body's blocks: scripts, styles, forms, event attributes and unsafe
// links are gone; relative sources resolve against the site's origin.
QList<PostContentBlock> buildBlocks(const QString &html, const QString &site);

// highlight, then buildBlocks.
QList<PostContentBlock> render(const QString &content, const std::optional<QString> &highlightText,
                               const QString &site);

// An image source that may be loaded (Post::loadableImageUrl, the rule the
// offline image download shares).
std::optional<QUrl> loadableImageUrl(const QString &src, const QString &site);

// The video service's still of a video: host + "/vi/" + id + "/0.jpg". The
// host is the preference "video_service_thumbnail_host" when set.
QString videoThumbnailHost();
QUrl videoStillUrl(const QString &videoId);

// The article stylesheet for the runs: the theme's, plus the rules of the
// tags the runs are rewritten to (captions, table borders).
QString styleSheet(const ThemeProvider &theme);
// A run as a rich-text document with the stylesheet.
QString richText(const QString &html, const QString &styleSheet);

} // namespace PostContent
