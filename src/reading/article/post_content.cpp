/*
 * Turns an article's HTML into the blocks the reader draws. These are text runs of Qt rich text,
 * each with a plain reading text, plus image, frame, video, separator and empty blocks. render
 * first marks query occurrences in the raw HTML. buildBlocks then caps element nesting with
 * limitNesting, parses with gumbo and walks the body with BlockBuilder, which keeps a fixed set of
 * tags and attributes and drops the rest. styleSheet and richText wrap a run in a full document
 * with the theme's CSS, turning h1 to h3 into classed divs so their zoomed sizes apply. Video
 * stills come from a preferred host, else a default.
 */
#include "reading/article/post_content.h"

#include "shell/helper/util.h"
#include "shell/provider/theme_provider.h"
#include "store/constants/const.h"
#include "store/helper/logger.h"
#include "store/helper/search_fold.h"
#include "store/helper/user_pref.h"
#include "store/model/post.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>

#include <gumbo.h>

#include <memory>

namespace {

// Only ASCII letters count. A "<" followed by any other character, for example a non-Latin letter,
// is treated as text by limitNesting and markupEnd.
bool isAsciiLetter(QChar c) { return c.unicode() < 128 && c.isLetter(); }

// These are the characters read as part of a tag name in the raw source: ASCII letters, digits,
// "-", ":" and "_".
bool isNameChar(QChar c) { return c.unicode() < 128 && (c.isLetterOrNumber() || c == u'-' || c == u':' || c == u'_'); }

// Tags that neither open nor close a nesting level for the depth limit:
// void elements, elements whose end tag the parser implies, raw text.
const QSet<QString> &depthNeutralTags() {
  // limitNesting does not count these toward depth. A page of a thousand unclosed <p> or <li>
  // therefore never pushes its later content past the cap. The site's own "sep" tag is also here.
  static const QSet<QString> tags{
      QStringLiteral("area"),   QStringLiteral("base"),     QStringLiteral("br"),       QStringLiteral("col"),
      QStringLiteral("embed"),  QStringLiteral("hr"),       QStringLiteral("img"),      QStringLiteral("input"),
      QStringLiteral("link"),   QStringLiteral("meta"),     QStringLiteral("param"),    QStringLiteral("source"),
      QStringLiteral("track"),  QStringLiteral("wbr"),      QStringLiteral("p"),        QStringLiteral("li"),
      QStringLiteral("dt"),     QStringLiteral("dd"),       QStringLiteral("tr"),       QStringLiteral("td"),
      QStringLiteral("th"),     QStringLiteral("option"),   QStringLiteral("optgroup"), QStringLiteral("thead"),
      QStringLiteral("tbody"),  QStringLiteral("tfoot"),    QStringLiteral("colgroup"), QStringLiteral("caption"),
      QStringLiteral("script"), QStringLiteral("style"),    QStringLiteral("textarea"), QStringLiteral("title"),
      QStringLiteral("xmp"),    QStringLiteral("noembed"),  QStringLiteral("noframes"), QStringLiteral("iframe"),
      QStringLiteral("sep"),
  };
  return tags;
}

// The content of these holds no markup. highlight and limitNesting jump from the start tag to the
// matching end tag without looking inside.
const QSet<QString> &rawTextTags() {
  static const QSet<QString> tags{QStringLiteral("script"),  QStringLiteral("style"),    QStringLiteral("textarea"),
                                  QStringLiteral("title"),   QStringLiteral("xmp"),      QStringLiteral("noembed"),
                                  QStringLiteral("noframes"), QStringLiteral("iframe"),  QStringLiteral("plaintext")};
  return tags;
}

// Elements whose whole subtree is left out.
const QSet<QString> &droppedTags() {
  // build never pushes these elements, so nothing inside them is drawn. A table's caption is
  // dropped here because liftCaption draws its text above the table instead.
  static const QSet<QString> tags{
      QStringLiteral("script"),   QStringLiteral("style"),  QStringLiteral("noscript"), QStringLiteral("template"),
      QStringLiteral("head"),     QStringLiteral("title"),  QStringLiteral("meta"),     QStringLiteral("link"),
      QStringLiteral("base"),     QStringLiteral("object"), QStringLiteral("embed"),    QStringLiteral("applet"),
      QStringLiteral("form"),     QStringLiteral("input"),  QStringLiteral("button"),   QStringLiteral("select"),
      QStringLiteral("textarea"), QStringLiteral("svg"),    QStringLiteral("math"),     QStringLiteral("frame"),
      QStringLiteral("frameset"), QStringLiteral("noframes"), QStringLiteral("video"),  QStringLiteral("audio"),
      QStringLiteral("canvas"),   QStringLiteral("map"),    QStringLiteral("dialog"),   QStringLiteral("caption"),
  };
  return tags;
}

// Elements that start a run of their own at the top of the body.
const QSet<QString> &blockTags() {
  // These split runs only as direct children of the body; nested inside another element they stay
  // in the surrounding run.
  static const QSet<QString> tags{
      QStringLiteral("p"),       QStringLiteral("div"),     QStringLiteral("h1"),     QStringLiteral("h2"),
      QStringLiteral("h3"),      QStringLiteral("h4"),      QStringLiteral("h5"),     QStringLiteral("h6"),
      QStringLiteral("ul"),      QStringLiteral("ol"),      QStringLiteral("dl"),     QStringLiteral("blockquote"),
      QStringLiteral("table"),   QStringLiteral("figure"),  QStringLiteral("pre"),    QStringLiteral("section"),
      QStringLiteral("article"), QStringLiteral("header"),  QStringLiteral("footer"), QStringLiteral("aside"),
      QStringLiteral("nav"),     QStringLiteral("main"),    QStringLiteral("address"), QStringLiteral("center"),
      QStringLiteral("figcaption"), QStringLiteral("details"), QStringLiteral("hr"),
  };
  return tags;
}

// Drawn tags that start a new line of the reading text.
const QSet<QString> &lineTags() {
  // Opening one of these adds a newline to the plain text. readingText later removes the empty
  // lines this leaves.
  static const QSet<QString> tags{
      QStringLiteral("p"),  QStringLiteral("div"), QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"),
      QStringLiteral("h4"), QStringLiteral("h5"),  QStringLiteral("h6"), QStringLiteral("li"), QStringLiteral("dt"),
      QStringLiteral("dd"), QStringLiteral("tr"),  QStringLiteral("td"), QStringLiteral("th"), QStringLiteral("pre"),
      QStringLiteral("blockquote"), QStringLiteral("address"), QStringLiteral("center")};
  return tags;
}

// Each line with its white space collapsed; empty lines go.
QString readingText(const QString &raw) {
  // For example, "\n  Hello   world \n\n x" becomes "Hello world\nx".
  QStringList lines;
  for (const QString &line : raw.split(QLatin1Char('\n'))) {
    const QString simplified = line.simplified();
    if (!simplified.isEmpty()) lines << simplified;
  }
  return lines.join(QLatin1Char('\n'));
}

// Source tag to the rich-text tag drawn for it; a tag outside the map is
// transparent (its content stays, the tag goes).
QString richTextTagFor(const QString &name) {
  // Kept tags are drawn under their own name. Page-structure containers become div, inline
  // wrappers become span, del and strike become s, ins becomes u, and figcaption becomes p
  // (startTag adds its class). An empty result means the content is drawn without the tag.
  static const QSet<QString> kept{
      QStringLiteral("a"),   QStringLiteral("b"),     QStringLiteral("strong"), QStringLiteral("i"),
      QStringLiteral("em"),  QStringLiteral("u"),     QStringLiteral("s"),      QStringLiteral("sub"),
      QStringLiteral("sup"), QStringLiteral("small"), QStringLiteral("big"),    QStringLiteral("code"),
      QStringLiteral("tt"),  QStringLiteral("kbd"),   QStringLiteral("samp"),   QStringLiteral("var"),
      QStringLiteral("cite"), QStringLiteral("dfn"),  QStringLiteral("pre"),    QStringLiteral("p"),
      QStringLiteral("div"), QStringLiteral("span"),  QStringLiteral("h1"),     QStringLiteral("h2"),
      QStringLiteral("h3"),  QStringLiteral("h4"),    QStringLiteral("h5"),     QStringLiteral("h6"),
      QStringLiteral("ul"),  QStringLiteral("ol"),    QStringLiteral("li"),     QStringLiteral("dl"),
      QStringLiteral("dt"),  QStringLiteral("dd"),    QStringLiteral("blockquote"), QStringLiteral("table"),
      QStringLiteral("thead"), QStringLiteral("tbody"), QStringLiteral("tfoot"), QStringLiteral("tr"),
      QStringLiteral("td"),  QStringLiteral("th"),    QStringLiteral("center"), QStringLiteral("address"),
  };
  // Membership checks are exact, so callers pass the lowercase name that tagName returns.
  if (kept.contains(name)) return name;
  static const QSet<QString> asDiv{QStringLiteral("figure"), QStringLiteral("section"), QStringLiteral("article"),
                                   QStringLiteral("header"), QStringLiteral("footer"),  QStringLiteral("aside"),
                                   QStringLiteral("main"),   QStringLiteral("nav"),     QStringLiteral("details"),
                                   QStringLiteral("summary"), QStringLiteral("hgroup")};
  if (asDiv.contains(name)) return QStringLiteral("div");
  static const QSet<QString> asSpan{QStringLiteral("font"), QStringLiteral("mark"), QStringLiteral("q"),
                                    QStringLiteral("abbr"), QStringLiteral("time"), QStringLiteral("label"),
                                    QStringLiteral("bdi"),  QStringLiteral("data"), QStringLiteral("acronym")};
  if (asSpan.contains(name)) return QStringLiteral("span");
  if (name == u"del" || name == u"strike") return QStringLiteral("s");
  if (name == u"ins") return QStringLiteral("u");
  if (name == u"figcaption") return QStringLiteral("p");
  return {};
}

QString tagName(const GumboNode *node) {
  const GumboElement &element = node->v.element;
  // Known tags take gumbo's lowercase normalized name. Unknown ones, such as the site's "sep", are
  // read from the source text.
  if (element.tag != GUMBO_TAG_UNKNOWN) return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
  GumboStringPiece piece = element.original_tag;
  if (!piece.data || piece.length == 0) return {};
  // This narrows the piece from the whole source tag to the bare name inside it.
  gumbo_tag_from_original_text(&piece);
  return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

std::optional<QString> attribute(const GumboNode *node, const char *name) {
  // An absent attribute gives nullopt, so callers can tell it apart from one with an empty value.
  const GumboAttribute *found = gumbo_get_attribute(&node->v.element.attributes, name);
  if (!found) return std::nullopt;
  return QString::fromUtf8(found->value);
}

QString clipped(const QString &text) {
  // Values longer than 200 characters are cut to 200 plus "...", which keeps an error log line
  // bounded.
  constexpr qsizetype kLogLength = 200;
  return text.size() > kLogLength ? text.left(kLogLength) + QStringLiteral("...") : text;
}

// The attributes as the error log shows them: {name: value, ...}.
QString attributeMapText(const GumboNode *node) {
  const GumboVector &attributes = node->v.element.attributes;
  QStringList parts;
  for (unsigned i = 0; i < attributes.length; ++i) {
    const auto *attr = static_cast<const GumboAttribute *>(attributes.data[i]);
    parts << QString::fromUtf8(attr->name) + QStringLiteral(": ") + clipped(QString::fromUtf8(attr->value));
  }
  return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// Links that may be followed: web and mail links, and paths of the site
// (the link handler makes them absolute).
std::optional<QString> safeHref(const QString &raw) {
  const QString href = raw.trimmed();
  // An empty link, or one longer than kMaxSrcLength, is refused, and build then draws the anchor
  // as a span.
  if (href.isEmpty() || href.size() > PostContent::kMaxSrcLength) return std::nullopt;
  if (href.startsWith(QStringLiteral("//"))) return QStringLiteral("https:") + href;
  if (href.startsWith(QLatin1Char('/'))) return href;
  const QUrl url(href, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // An address that fails strict parsing, or has any scheme other than http, https or mailto (for
  // example data:), is refused.
  if (!url.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"mailto")) return std::nullopt;
  return href;
}

// The inline style declarations kept: alignment, plain backgrounds, and a
// text colour only together with its own background (a marked stretch). A
// colour alone would override the reader's text colour and brightness, and
// could vanish on a dark palette.
QString safeStyle(const QString &style) {
  // The colour pattern accepts 3 to 8 hex digits after "#", a bare word of up to 20 letters, or
  // rgb()/rgba() with up to 40 digits, dots, percent signs, commas and spaces.
  static const QRegularExpression colour(
      QStringLiteral("^(#[0-9a-fA-F]{3,8}|[a-zA-Z]{1,20}|rgba?\\([0-9.%, ]{1,40}\\))$"));
  static const QRegularExpression align(QStringLiteral("^(left|right|center|justify)$"),
                                        QRegularExpression::CaseInsensitiveOption);
  QStringList kept;
  for (const QString &declaration : style.split(QLatin1Char(';'))) {
    const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
    if (colon < 0) continue;
    const QString property = declaration.left(colon).trimmed().toLower();
    const QString value = declaration.mid(colon + 1).trimmed();
    // Only text-align, color and background-color survive, each checked against its pattern. For
    // example, "color: red; background-color: yellow; font-size: 30px" keeps the first two.
    if (property == u"text-align" ? align.match(value).hasMatch()
                                  : (property == u"color" || property == u"background-color") &&
                                        colour.match(value).hasMatch())
      kept << property + QStringLiteral(": ") + value;
  }
  const bool hasBackground =
      std::any_of(kept.cbegin(), kept.cend(), [](const QString &d) { return d.startsWith(u"background-color:"); });
  // "color: red" without a background is removed, which leaves an empty style, and startTag then
  // writes no style attribute.
  if (!hasBackground) kept.removeIf([](const QString &d) { return d.startsWith(u"color:"); });
  return kept.join(QStringLiteral("; "));
}

QString attr(const char *name, const QString &value) {
  // The value is HTML-escaped, so a quote inside it cannot end the attribute early.
  return QLatin1Char(' ') + QLatin1String(name) + QStringLiteral("=\"") + value.toHtmlEscaped() + QLatin1Char('"');
}

// The start tag drawn for an element, with only the attributes kept.
QString startTag(const QString &drawnName, const QString &sourceName, const GumboNode *node,
                 std::optional<QString> href) {
  // Attributes are written in a fixed order, and each appears only when its check passes; every
  // other source attribute is dropped.
  QString tag = QLatin1Char('<') + drawnName;
  if (href) tag += attr("href", *href);
  if (sourceName == u"figcaption") tag += attr("class", QStringLiteral("figcaption"));
  // Rich text draws cell borders only from these table attributes; their colour comes from the
  // table rule in styleSheet.
  if (drawnName == u"table") tag += QStringLiteral(" border=\"1\" cellspacing=\"0\" cellpadding=\"6\" width=\"100%\"");
  // One to three digits are accepted, so colspan "1000" or "2x" is dropped.
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
  if (drawnName == u"td" || drawnName == u"th") {
    for (const char *name : {"colspan", "rowspan"}) {
      const std::optional<QString> value = attribute(node, name);
      if (value && digits.match(value->trimmed()).hasMatch()) tag += attr(name, value->trimmed());
    }
  }
  if (drawnName == u"ol") {
    const std::optional<QString> start = attribute(node, "start");
    if (start && digits.match(start->trimmed()).hasMatch()) tag += attr("start", start->trimmed());
  }
  // Of all the classes, only has-text-align-center is carried over.
  if (const std::optional<QString> classes = attribute(node, "class")) {
    if (classes->split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QStringLiteral("has-text-align-center")))
      tag += attr("class", QStringLiteral("has-text-align-center"));
  }
  if (const std::optional<QString> align = attribute(node, "align")) {
    const QString value = align->trimmed().toLower();
    if (value == u"left" || value == u"right" || value == u"center") tag += attr("align", value);
  }
  if (const std::optional<QString> style = attribute(node, "style")) {
    const QString kept = safeStyle(*style);
    if (!kept.isEmpty()) tag += attr("style", kept);
  }
  return tag + QLatin1Char('>');
}

class BlockBuilder {
public:
  explicit BlockBuilder(QString site) : m_site(std::move(site)) {}

  // The body is walked with an explicit stack instead of recursion, so deeply nested pages cannot
  // exhaust the call stack. In each frame, next is the next child to visit, emitted says a start
  // tag was written and must be closed, and boundary says the element is a top-level block whose
  // end also ends the run.
  QList<PostContentBlock> build(GumboNode *body) {
    struct Frame {
      GumboNode *node;
      unsigned next = 0;
      bool emitted = false;
      bool boundary = false;
    };
    QList<Frame> stack{Frame{body}};
    while (!stack.isEmpty()) {
      Frame &frame = stack.last();
      const GumboVector &children = frame.node->v.element.children;
      // The tag is closed before the flush, so the run's html ends with that tag's close.
      // Ancestors still open are closed by flush itself.
      if (frame.next >= children.length) {
        if (frame.emitted) closeTag();
        if (frame.boundary) flush();
        stack.removeLast();
        continue;
      }
      GumboNode *child = static_cast<GumboNode *>(children.data[frame.next++]);
      // Only the body's direct children are at the top, since the stack then holds the body alone.
      const bool atTop = stack.size() == 1;
      if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA) {
        const QString text = QString::fromUtf8(child->v.text.text);
        // Whitespace nodes and blank text are appended but do not count as content, so a run
        // holding only spaces is dropped at flush.
        appendText(text, child->type != GUMBO_NODE_WHITESPACE && !text.trimmed().isEmpty());
        continue;
      }
      if (child->type != GUMBO_NODE_ELEMENT) continue; // comments, templates
      const QString name = tagName(child);
      // A dropped element is never pushed, so its whole subtree is skipped.
      if (droppedTags().contains(name)) continue;
      if (name == u"img") {
        addImage(child);
        continue;
      }
      if (name == u"iframe") {
        addFrame(child);
        continue;
      }
      if (name == u"sep") {
        PostContentBlock block;
        block.kind = QStringLiteral("sep");
        addSpecial(block);
        continue;
      }
      if (name == u"br") {
        // A line break is written to both texts but is not content, so a run of breaks alone is
        // dropped.
        m_current += QStringLiteral("<br />");
        m_plain += QLatin1Char('\n');
        continue;
      }
      if (name == u"hr") {
        // At the top, a rule gets a run of its own between flushes. Inside another element, it
        // stays in the current run.
        if (atTop) flush();
        m_current += QStringLiteral("<hr />");
        markContent();
        if (atTop) flush();
        continue;
      }
      Frame entered{child};
      entered.boundary = atTop && blockTags().contains(name);
      if (entered.boundary) flush();
      // The caption's text is written before the table's start tag, so it is drawn above the
      // table. The caption element itself is skipped as a dropped tag.
      if (name == u"table") liftCaption(child);
      QString drawn = richTextTagFor(name);
      std::optional<QString> href;
      if (drawn == u"a") {
        const std::optional<QString> raw = attribute(child, "href");
        href = raw ? safeHref(*raw) : std::nullopt;
        // An anchor with no link, or a refused one, keeps its text as a span.
        if (!href) drawn = QStringLiteral("span");
      }
      // Past kMaxRichTextDepth open tags, no start tag is written and emitted stays false, so
      // nothing is closed. The element's content is still drawn.
      if (!drawn.isEmpty() && m_open.size() < PostContent::kMaxRichTextDepth) {
        openTag(drawn, startTag(drawn, name, child, href), name);
        if (drawn == u"ol") {
          static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
          const QString first = attribute(child, "start").value_or(QString()).trimmed();
          // The counter holds the start minus one, because each li adds one before printing.
          // start="5" gives items "5. ", "6. ". A missing or invalid start numbers from 1.
          m_open.last().counter = digits.match(first).hasMatch() ? first.toInt() - 1 : 0;
        }
        entered.emitted = true;
      }
      stack.append(entered); // frame is not used after this
    }
    // The last flush emits text that follows the final top-level block.
    flush();
    return m_blocks;
  }

private:
  // start is kept so flush can reopen the same tags at the head of the next run. quote and
  // paragraph come from the source name: a figcaption drawn as p is no paragraph.
  struct OpenTag {
    QString name;
    QString start;
    bool quote = false;
    bool paragraph = false;
    int counter = 0; // an ordered list's last item number
  };

  // A tag counts when any open ancestor is a blockquote, not only the innermost one.
  bool inQuote() const {
    for (const OpenTag &tag : m_open)
      if (tag.quote) return true;
    return false;
  }
  bool inParagraph() const {
    for (const OpenTag &tag : m_open)
      if (tag.paragraph) return true;
    return false;
  }

  // The run's flags only accumulate. A run is in a quote when any of its visible content was
  // inside a blockquote.
  void markContent() {
    m_hasContent = true;
    m_runQuote = m_runQuote || inQuote();
    m_runParagraph = m_runParagraph || inParagraph();
  }

  void appendText(const QString &text, bool visible) {
    // The html gets the escaped text, while the plain reading text keeps it as written.
    m_current += text.toHtmlEscaped();
    m_plain += text;
    if (visible) markContent();
  }

  void openTag(const QString &name, const QString &start, const QString &sourceName) {
    if (lineTags().contains(name)) m_plain += QLatin1Char('\n');
    // A screen reader reads an ordered list's items with their numbers.
    if (name == u"li") {
      // The nearest enclosing list decides. An item in ul gets no number, and an item outside any
      // list gets none either.
      for (auto it = m_open.rbegin(); it != m_open.rend(); ++it) {
        if (it->name != u"ol" && it->name != u"ul") continue;
        if (it->name == u"ol") m_plain += QString::number(++it->counter) + QStringLiteral(". ");
        break;
      }
    }
    m_current += start;
    // The open tag records the drawn name, which closeTag and flush write when closing.
    m_open.append({name, start, sourceName == u"blockquote", sourceName == u"p"});
  }

  void closeTag() {
    m_current += QStringLiteral("</") + m_open.last().name + QLatin1Char('>');
    m_open.removeLast();
  }

  // Ends the current run (a run without visible text is dropped) and starts
  // the next inside the same open tags.
  void flush() {
    if (m_hasContent) {
      PostContentBlock block;
      block.kind = QStringLiteral("text");
      block.html = m_current;
      // Open tags are closed innermost first, so each block's html is well-formed even when the
      // run ends mid-element.
      for (auto it = m_open.crbegin(); it != m_open.crend(); ++it) block.html += QStringLiteral("</") + it->name + QLatin1Char('>');
      block.plainText = readingText(m_plain);
      block.inQuote = m_runQuote;
      block.paragraph = m_runParagraph;
      // leadTag is the name of the run's first tag. "<p style=...>" gives "p", and isHeading tests
      // it.
      if (block.html.startsWith(QLatin1Char('<'))) {
        qsizetype end = 1;
        while (end < block.html.size() && isNameChar(block.html.at(end))) ++end;
        block.leadTag = block.html.mid(1, end - 1);
      }
      m_blocks.append(block);
    }
    m_current.clear();
    m_plain.clear();
    // The next run starts by reopening every open tag with its full start tag, so formatting
    // carries across the split.
    for (const OpenTag &tag : m_open) m_current += tag.start;
    m_hasContent = m_runQuote = m_runParagraph = false;
  }

  void addSpecial(PostContentBlock block) {
    // The current run is flushed first, so the special block falls between text runs in document
    // order. inQuote is read from the tags open at that point.
    flush();
    block.inQuote = inQuote();
    m_blocks.append(block);
  }

  void addEmpty() {
    PostContentBlock block;
    block.kind = QStringLiteral("empty");
    addSpecial(block);
  }

  void addImage(const GumboNode *node) {
    // An img with no attributes at all is logged and leaves an empty block in its place.
    if (node->v.element.attributes.length == 0) {
      logsErr(QStringLiteral("attrs is null for img tag: extensionContext: ")); // an img has no inner HTML
      addEmpty();
      return;
    }
    const std::optional<QString> src = attribute(node, "src");
    if (!src) {
      logsErr(QStringLiteral("src is null for img tag: ") + attributeMapText(node));
      addEmpty();
      return;
    }
    PostContentBlock block;
    block.kind = QStringLiteral("image");
    block.src = *src;
    block.alt = attribute(node, "alt").value_or(QString());
    // imageUrl stays empty when the source cannot be loaded; src keeps the address as written.
    block.imageUrl = PostContent::loadableImageUrl(*src, m_site).value_or(QUrl());
    addSpecial(block);
  }

  void addFrame(const GumboNode *node) {
    // src is read only when the element has attributes; without one, an empty block is added.
    const std::optional<QString> src = node->v.element.attributes.length ? attribute(node, "src") : std::nullopt;
    if (!src) {
      addEmpty();
      return;
    }
    PostContentBlock block;
    block.src = *src;
    block.kind = QStringLiteral("frame");
    // Only a src containing "youtube" from which a video id can be taken becomes a video with a
    // still picture. Any other becomes a plain frame block.
    if (src->contains(QStringLiteral("youtube"))) {
      if (const std::optional<QString> id = Util::getYoutubeVideoIdFromUrl(*src)) {
        block.kind = QStringLiteral("video");
        block.videoId = *id;
        block.imageUrl = PostContent::videoStillUrl(*id);
      }
    }
    addSpecial(block);
  }

  // Rich text draws no table caption: its text goes above the table.
  void liftCaption(const GumboNode *table) {
    // Every caption among the table's direct children is lifted, each as its own paragraph.
    const GumboVector &children = table->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      const auto *child = static_cast<const GumboNode *>(children.data[i]);
      if (child->type != GUMBO_NODE_ELEMENT || child->v.element.tag != GUMBO_TAG_CAPTION) continue;
      QString text;
      QList<const GumboNode *> pending{child};
      while (!pending.isEmpty()) {
        const GumboNode *node = pending.takeLast();
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) {
          text += QString::fromUtf8(node->v.text.text);
        } else if (node->type == GUMBO_NODE_ELEMENT) {
          const GumboVector &inner = node->v.element.children;
          // Children are pushed in reverse, so takeLast visits them in document order and the
          // caption's text keeps its order.
          for (unsigned k = inner.length; k > 0; --k) pending.append(static_cast<const GumboNode *>(inner.data[k - 1]));
        }
      }
      // A caption of only white space adds nothing.
      if (text.trimmed().isEmpty()) continue;
      m_current += QStringLiteral("<p class=\"figcaption\">") + text.trimmed().toHtmlEscaped() + QStringLiteral("</p>");
      m_plain += QLatin1Char('\n') + text + QLatin1Char('\n');
      markContent();
    }
  }

  QString m_site;
  QList<PostContentBlock> m_blocks;
  QList<OpenTag> m_open;
  QString m_current;
  QString m_plain;
  bool m_hasContent = false;
  bool m_runQuote = false;
  bool m_runParagraph = false;
};

// Alpha is written to four significant digits. A red at half alpha gives "rgba(255, 0, 0, 0.5)".
QString rgba(const QColor &color) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(QString::number(color.alphaF(), 'g', 4));
}

} // namespace

// Only h1 to h6 as the run's first tag count; "hr" or "header" does not match.
bool PostContentBlock::isHeading() const {
  static const QRegularExpression heading(QStringLiteral("^h[1-6]$"));
  return heading.match(leadTag).hasMatch();
}

namespace {

// The query as a literal pattern in which texts that look the same match
// each other (store/helper/search_fold.h): ড়, ঢ়, য় as one letter or letter +
// nukta, ো, ৌ as one sign or two, a hasanta with or without a zero-width
// non-joiner or joiner after it. Letter case stays as typed.
QString spellingPattern(const QString &folded) {
  // Every other character is regex-escaped, so the query is matched literally. "a.b" becomes
  // "a\.b" and matches only a dot.
  QString pattern;
  for (qsizetype i = 0; i < folded.size(); ++i) {
    const char16_t c = folded.at(i).unicode();
    switch (c) {
    case 0x09DC: pattern += QStringLiteral("(?:\u09DC|\u09A1\u09BC)"); break;
    case 0x09DD: pattern += QStringLiteral("(?:\u09DD|\u09A2\u09BC)"); break;
    case 0x09DF: pattern += QStringLiteral("(?:\u09DF|\u09AF\u09BC)"); break;
    case 0x09CB: pattern += QStringLiteral("(?:\u09CB|\u09C7\u09BE)"); break;
    case 0x09CC: pattern += QStringLiteral("(?:\u09CC|\u09C7\u09D7)"); break;
    // After the hasanta, a zero-width non-joiner or joiner is optional.
    case 0x09CD: pattern += QStringLiteral("\u09CD[\u200C\u200D]?"); break;
    default:
      // A character outside the Basic Multilingual Plane (an emoji) is two
      // units: escaped apart, each half alone makes the pattern invalid.
      if (QChar::isHighSurrogate(c) && i + 1 < folded.size() && folded.at(i + 1).isLowSurrogate()) {
        pattern += QRegularExpression::escape(folded.mid(i, 2));
        ++i;
      } else {
        pattern += QRegularExpression::escape(QString(QChar(c)));
      }
    }
  }
  return pattern;
}

// The ">" that ends a tag, searched from `from`: the first one outside a
// quoted attribute value; the content's size when there is none.
qsizetype tagClose(const QString &html, qsizetype from) {
  // A quote opens a value only right after "=", ignoring spaces, so a stray apostrophe elsewhere
  // does not hide the tag's end. In <a title="x>y">, the tag ends at the last ">".
  const qsizetype n = html.size();
  QChar quote;
  QChar lastSignificant;
  for (qsizetype q = from; q < n; ++q) {
    const QChar c = html.at(q);
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if ((c == u'"' || c == u'\'') && lastSignificant == u'=') {
      quote = c;
    } else if (c == u'>') {
      return q;
    }
    if (!c.isSpace()) lastSignificant = c;
  }
  return n;
}

// Where the markup that starts with the "<" at lt ends (one past its ">"),
// the content's end when it never closes, or -1 when that "<" is text.
qsizetype markupEnd(const QString &html, qsizetype lt) {
  // A comment ends after "-->". An end tag, a declaration or a processing instruction ends at the
  // first ">". A "<" followed by anything other than an ASCII letter, as in "a < b", or a "<" at
  // the very end, is text.
  const qsizetype n = html.size();
  if (lt + 1 >= n) return -1;
  const QChar next = html.at(lt + 1);
  if (QStringView(html).mid(lt, 4) == u"<!--") {
    const qsizetype close = html.indexOf(QStringLiteral("-->"), lt + 4);
    return close < 0 ? n : close + 3;
  }
  if (next == u'/' || next == u'!' || next == u'?') {
    const qsizetype close = html.indexOf(QLatin1Char('>'), lt + 1);
    return close < 0 ? n : close + 1;
  }
  if (!isAsciiLetter(next)) return -1;
  const qsizetype close = tagClose(html, lt + 1);
  return close < n ? close + 1 : n;
}

// The name is read up to the first character that cannot be in a name, then lowercased. For "</p>"
// it is empty, because "/" ends it at once.
QString tagNameAt(const QString &html, qsizetype lt) {
  qsizetype end = lt + 1;
  while (end < html.size() && isNameChar(html.at(end))) ++end;
  return html.mid(lt + 1, end - lt - 1).toLower();
}

// Stands for a character reference whose character the highlight never
// needs: it matches nothing a user types, and is never cut.
constexpr char16_t kOpaque = 0xFFFC;

// Names the parser reads even without their ";" (HTML's legacy set).
const QStringList &legacyReferenceNames() {
  // Two different names of the same length cannot both start at one place, so the unstable sort
  // cannot change which name matches.
  static const QStringList names = [] {
    QStringList list = QStringLiteral(
                           "AElig AMP Aacute Acirc Agrave Aring Atilde Auml COPY Ccedil ETH Eacute Ecirc Egrave Euml GT "
                           "Iacute Icirc Igrave Iuml LT Ntilde Oacute Ocirc Ograve Oslash Otilde Ouml QUOT REG THORN "
                           "Uacute Ucirc Ugrave Uuml Yacute aacute acirc acute aelig agrave amp aring atilde auml "
                           "brvbar ccedil cedil cent copy curren deg divide eacute ecirc egrave eth euml frac12 frac14 "
                           "frac34 gt iacute icirc iexcl igrave iquest iuml laquo lt macr micro middot nbsp not ntilde "
                           "oacute ocirc ograve ordf ordm oslash otilde ouml para plusmn pound quot raquo reg sect shy "
                           "sup1 sup2 sup3 szlig thorn times uacute ucirc ugrave uml uuml yacute yen yuml")
                           .split(QLatin1Char(' '));
    // The longest name first: "&notin" is "&not" only when nothing longer fits.
    std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return list;
  }();
  return names;
}

QString namedCharacter(QStringView name) {
  static const QHash<QString, QString> known{
      {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("AMP"), QStringLiteral("&")},
      {QStringLiteral("lt"), QStringLiteral("<")},    {QStringLiteral("LT"), QStringLiteral("<")},
      {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("GT"), QStringLiteral(">")},
      {QStringLiteral("quot"), QStringLiteral("\"")}, {QStringLiteral("QUOT"), QStringLiteral("\"")},
      {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QStringLiteral("\u00A0")},
      {QStringLiteral("zwnj"), QStringLiteral("\u200C")}, {QStringLiteral("zwj"), QStringLiteral("\u200D")},
  };
  // Any other name, for example "hellip", stands for the opaque character.
  return known.value(name.toString(), QString(QChar(kOpaque)));
}

// The character reference that starts with the "&" at i: its length in the
// source (0: the "&" is a character of its own) and the text it stands for.
qsizetype referenceAt(const QString &html, qsizetype i, QString *text) {
  const qsizetype n = html.size();
  // Numeric references may be decimal or hex, and the ";" is optional. "&#x41;" gives "A" with
  // length 6. A "&#" with no digits is a plain "&".
  qsizetype p = i + 1;
  if (p < n && html.at(p) == u'#') {
    ++p;
    const bool hex = p < n && (html.at(p) == u'x' || html.at(p) == u'X');
    if (hex) ++p;
    const qsizetype digits = p;
    const auto isDigit = [hex](QChar c) {
      const char16_t u = c.unicode();
      return (u >= '0' && u <= '9') || (hex && ((u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')));
    };
    while (p < n && isDigit(html.at(p))) ++p;
    if (p == digits) return 0;
    bool ok = false;
    const uint code = html.mid(digits, p - digits).toUInt(&ok, hex ? 16 : 10);
    // Zero, values past the last code point, surrogate codes and digit strings too long to parse
    // all become U+FFFD.
    const char32_t c = ok && code > 0 && code < 0x110000 && (code < 0xD800 || code > 0xDFFF) ? code : 0xFFFD;
    *text = QString::fromUcs4(&c, 1);
    if (p < n && html.at(p) == u';') ++p;
    return p - i;
  }
  while (p < n && html.at(p).unicode() < 128 && html.at(p).isLetterOrNumber()) ++p;
  // With a ";", any ASCII alphanumeric name is a reference: "&amp;" gives "&" with length 5.
  if (p < n && p > i + 1 && html.at(p) == u';') {
    *text = namedCharacter(QStringView(html).mid(i + 1, p - i - 1));
    return p + 1 - i;
  }
  // Without a ";", only a legacy name is read, as a prefix. "&copy2024" is "&copy" (length 5)
  // followed by "2024".
  for (const QString &name : legacyReferenceNames()) {
    if (QStringView(html).mid(i + 1, name.size()) != name) continue;
    *text = namedCharacter(name);
    return name.size() + 1;
  }
  return 0;
}

// A text run as the reader sees it, each of its code units mapped back to
// the source it came from: a reference is one piece, never cut.
struct DecodedRun {
  // sourceStart and sourceEnd run in step with text, one entry per code unit.
  QString text;
  QList<qsizetype> sourceStart;
  QList<qsizetype> sourceEnd;
};

DecodedRun decodeRun(const QString &html, qsizetype from, qsizetype to) {
  DecodedRun run;
  for (qsizetype i = from; i < to;) {
    QString piece;
    // A reference that would reach past the run's end is taken as a literal "&".
    qsizetype length = html.at(i) == u'&' ? referenceAt(html, i, &piece) : 0;
    if (length == 0 || i + length > to) {
      piece = html.at(i);
      length = 1;
    }
    // Every unit of a piece maps to the whole reference. A match that starts or ends inside one
    // therefore widens to the reference's full source span; for example, both units of an emoji
    // written as "&#x1F600;" map to all 9 characters.
    for (qsizetype k = 0; k < piece.size(); ++k) {
      run.sourceStart << i;
      run.sourceEnd << i + length;
    }
    run.text += piece;
    i += length;
  }
  return run;
}

} // namespace

QString PostContent::highlight(const QString &content, const std::optional<QString> &text) {
  if (!text) return content;
  // A text of joiners only folds to nothing: it marks nothing.
  const QString folded = SearchFold::fold(*text, false);
  if (folded.isEmpty()) return content;
  const QString needle = spellingPattern(folded);
  // The text is literal and matched in what the reader shows: references
  // decoded, tags and comments left alone.
  const QRegularExpression anyCase(needle, QRegularExpression::CaseInsensitiveOption);
  // Only the exact letter case is marked; the stored spelling is kept.
  const QRegularExpression exactCase(needle);
  QString out;
  out.reserve(content.size());
  const qsizetype n = content.size();
  qsizetype copied = 0;
  // Because runs begin only where markup ends, text before the first "<" that starts markup is
  // never searched.
  qsizetype runStart = -1; // the text after the last markup; -1 before the first
  for (qsizetype i = content.indexOf(QLatin1Char('<')); i >= 0 && i < n; i = content.indexOf(QLatin1Char('<'), i)) {
    qsizetype end = markupEnd(content, i);
    if (end < 0) {
      ++i; // a "<" that is text
      continue;
    }
    if (runStart >= 0 && i > runStart) {
      // A run between two tags that holds the text (in any case) and no full stop.
      const DecodedRun run = decodeRun(content, runStart, i);
      if (!run.text.contains(QLatin1Char('.')) && anyCase.match(run.text).hasMatch()) {
        out += QStringView(content).mid(copied, runStart - copied);
        qsizetype from = runStart;
        QRegularExpressionMatchIterator it = exactCase.globalMatch(run.text);
        while (it.hasNext()) {
          const QRegularExpressionMatch match = it.next();
          if (match.capturedLength() == 0) continue;
          const qsizetype start = run.sourceStart.at(match.capturedStart());
          const qsizetype stop = run.sourceEnd.at(match.capturedEnd() - 1);
          // Two matches can map into the same reference. A match starting before the last mark's
          // end is skipped so marks never overlap.
          if (start < from) continue;
          out += QStringView(content).mid(from, start - from);
          out += kHighlightOpen;
          out += QStringView(content).mid(start, stop - start);
          out += kHighlightClose;
          from = stop;
        }
        out += QStringView(content).mid(from, i - from);
        // When no run is rewritten, copied stays behind, and the untouched source is added in one
        // piece later.
        copied = i;
      }
    }
    // Raw text elements hold no text runs of the article.
    if (content.at(i + 1) != u'/' && rawTextTags().contains(tagNameAt(content, i))) {
      const qsizetype close =
          content.indexOf(QStringLiteral("</") + tagNameAt(content, i), end, Qt::CaseInsensitive);
      if (close >= 0) {
        const qsizetype closeEnd = markupEnd(content, close);
        end = closeEnd < 0 ? close + 2 : closeEnd;
      } else {
        end = n;
      }
    }
    // The next text run begins right after this markup.
    runStart = end;
    i = end;
  }
  out += QStringView(content).mid(copied);
  return out;
}

// Caps element nesting before parsing. A start tag past maxDepth is dropped, and the next closing
// tag is dropped to match it, while the content between stays. Neutral and self-closing tags never
// count. Comments, a "<" that is text, and raw-text content are copied as they are. With maxDepth
// 2, "<div><div><div>x</div></div></div>" becomes "<div><div>x</div></div>".
QString PostContent::limitNesting(const QString &html, int maxDepth) {
  QString out;
  out.reserve(html.size());
  const qsizetype n = html.size();
  int depth = 0;
  int dropped = 0;
  qsizetype i = 0;
  while (i < n) {
    const qsizetype lt = html.indexOf(QLatin1Char('<'), i);
    if (lt < 0) {
      out += QStringView(html).mid(i);
      break;
    }
    out += QStringView(html).mid(i, lt - i);
    if (QStringView(html).mid(lt, 4) == u"<!--") {
      const qsizetype close = html.indexOf(QStringLiteral("-->"), lt + 4);
      const qsizetype end = close < 0 ? n : close + 3;
      out += QStringView(html).mid(lt, end - lt);
      i = end;
      continue;
    }
    qsizetype p = lt + 1;
    const bool closing = p < n && html.at(p) == u'/';
    if (closing) ++p;
    // For example, "a < b" or "</ x" keeps its "<" as text and scanning goes on after it.
    if (p >= n || !isAsciiLetter(html.at(p))) {
      out += QLatin1Char('<');
      i = lt + 1;
      continue;
    }
    qsizetype nameEnd = p;
    while (nameEnd < n && isNameChar(html.at(nameEnd))) ++nameEnd;
    const QString name = html.mid(p, nameEnd - p).toLower();
    // The search starts after the name, so a ">" inside a quoted attribute value does not end the
    // tag.
    const qsizetype q = tagClose(html, nameEnd);
    if (q >= n) { // an unterminated tag: the parser drops it
      out += QStringView(html).mid(lt);
      break;
    }
    const qsizetype tagEnd = q + 1;
    const QStringView tag = QStringView(html).mid(lt, tagEnd - lt);
    i = tagEnd;
    // A tag ending in "/>" counts as neutral whatever its name.
    const bool neutral = depthNeutralTags().contains(name) || html.at(q - 1) == u'/';
    if (closing) {
      if (!neutral) {
        // Dropped start tags are paid off by count, not by name: any closing tag that is not
        // neutral cancels the latest drop first.
        if (dropped > 0) {
          --dropped;
          continue;
        }
        // A stray closing tag never brings depth below zero.
        if (depth > 0) --depth;
      }
      out += tag;
      continue;
    }
    if (rawTextTags().contains(name)) {
      // Copied as it is up to its end tag: its content holds no tags.
      out += tag;
      // The end tag is found without regard to case. Without one, the rest of the source is copied
      // as raw text.
      const qsizetype end = html.indexOf(QStringLiteral("</") + name, tagEnd, Qt::CaseInsensitive);
      const qsizetype stop = end < 0 ? n : end;
      out += QStringView(html).mid(tagEnd, stop - tagEnd);
      i = stop;
      continue;
    }
    if (!neutral) {
      if (depth >= maxDepth) {
        ++dropped;
        continue;
      }
      ++depth;
    }
    out += tag;
  }
  return out;
}

QList<PostContentBlock> PostContent::buildBlocks(const QString &html, const QString &site) {
  // The nesting cap is applied to the source before gumbo parses it.
  const QByteArray utf8 = limitNesting(html).toUtf8();
  // The parse output is released by gumbo_destroy_output on every return path.
  std::unique_ptr<GumboOutput, void (*)(GumboOutput *)> output(
      gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size())),
      [](GumboOutput *parsed) { gumbo_destroy_output(&kGumboDefaultOptions, parsed); });
  // A parse that yields no root element gives no blocks.
  if (!output || !output->root || output->root->type != GUMBO_NODE_ELEMENT) return {};
  const GumboVector &children = output->root->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    auto *child = static_cast<GumboNode *>(children.data[i]);
    // Only the body is walked; anything gumbo places in head is ignored. A root without a body
    // gives no blocks.
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY) return BlockBuilder(site).build(child);
  }
  return {};
}

QList<PostContentBlock> PostContent::render(const QString &content, const std::optional<QString> &highlightText,
                                            const QString &site) {
  // Marks are added to the raw source before parsing, so they pass through BlockBuilder like the
  // article's own tags.
  return buildBlocks(highlight(content, highlightText), site);
}

std::optional<QUrl> PostContent::loadableImageUrl(const QString &src, const QString &site) {
  return Post::loadableImageUrl(src, site);
}

QString PostContent::videoThumbnailHost() {
  if (const PrefStore *prefs = UserPref::shared().prefs()) {
    QString stored = prefs->getString(QStringLiteral("video_service_thumbnail_host")).value_or(QString()).trimmed();
    while (stored.endsWith(QLatin1Char('/'))) stored.chop(1);
    const QUrl url(stored, QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && !url.host().isEmpty()) return stored;
  }
  return kDefaultVideoThumbnailHost;
}

QUrl PostContent::videoStillUrl(const QString &videoId) {
  // Video id "abc" gives the host followed by "/vi/abc/0.jpg".
  return QUrl(videoThumbnailHost() + QStringLiteral("/vi/") + videoId + QStringLiteral("/0.jpg"));
}

namespace {

// Qt's rich text sizes h1 to h6 by its own steps and drops a stylesheet's
// size for them, so the zoom never reached the headings: the styled ones
// are drawn as blocks of a class that carries their rule.
const QStringList &styledHeadings() {
  static const QStringList tags{QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3")};
  return tags;
}

// "<h2 class=\"x\" id=\"y\">" becomes "<div class=\"h2 x\" id=\"y\">", and every closing h1 to h3
// tag becomes "</div>". Only the first class attribute is merged, and h4 to h6 are left as they
// are.
QString headingsAsBlocks(const QString &html) {
  if (!html.contains(QStringLiteral("<h"))) return html;
  static const QRegularExpression start(QStringLiteral("<(h[1-3])((?:\\s[^>]*)?)>"));
  static const QRegularExpression end(QStringLiteral("</h[1-3]>"));
  static const QRegularExpression classes(QStringLiteral("\\sclass=\"([^\"]*)\""));
  QString out;
  qsizetype at = 0;
  for (QRegularExpressionMatchIterator it = start.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    out += QStringView(html).mid(at, match.capturedStart() - at);
    QString attributes = match.captured(2);
    QString names = match.captured(1);
    const QRegularExpressionMatch own = classes.match(attributes);
    if (own.hasMatch()) {
      names += QLatin1Char(' ') + own.captured(1);
      attributes.remove(own.capturedStart(), own.capturedLength());
    }
    out += QStringLiteral("<div class=\"") + names + QLatin1Char('"') + attributes + QLatin1Char('>');
    at = match.capturedEnd();
  }
  out += QStringView(html).mid(at);
  out.replace(end, QStringLiteral("</div>"));
  return out;
}

} // namespace

// The theme's CSS comes first. Rules for div.h1 to div.h3 and p.figcaption are added only for tags
// the theme styles, with sizes scaled by the app's zoom ratio.
QString PostContent::styleSheet(const ThemeProvider &theme) {
  QString css = theme.htmlCss();
  for (const QString &tag : styledHeadings()) {
    const std::optional<ArticleStyle> style = theme.htmlStyle(tag);
    if (!style) continue;
    // Bold and spaced below as Qt draws a heading (its top space is the view's).
    css += QStringLiteral("\ndiv.") + tag + QStringLiteral(" { ") + style->toQtCss(theme.appZoomRatio()) +
           QStringLiteral("; font-weight: bold; margin-bottom: 12px }");
  }
  if (const std::optional<ArticleStyle> caption = theme.htmlStyle(QStringLiteral("figcaption"))) {
    css += QStringLiteral("\np.figcaption { ") + caption->toQtCss(theme.appZoomRatio()) + QStringLiteral(" }");
  }
  // Cell borders are drawn by the table's border attribute, in this colour.
  css += QStringLiteral("\ntable { border-color: ") + rgba(theme.palette().border()) +
         QStringLiteral("; border-style: solid; border-collapse: collapse }");
  // Qt draws no justified paragraph from a stylesheet: the view justifies.
  // An open TextEdit keeps its old lines when only its alignment changes,
  // so the runs' text changes with it and lays them out again.
  if (theme.justifyContent()) css += QStringLiteral("\n/* justified */");
  return css;
}

// The h1 to h3 tags are turned into classed divs here, so the div.hN rules from styleSheet match
// them.
QString PostContent::richText(const QString &html, const QString &styleSheet) {
  // Qt matches the "html" and "body" rules (the article's font, size and
  // colour) only on elements that are there: a bare run would draw in the
  // view's own font.
  return QStringLiteral("<html><head><style>") + styleSheet + QStringLiteral("</style></head><body>") +
         headingsAsBlocks(html) + QStringLiteral("</body></html>");
}
