/*
 * Turns one post into content blocks and serves them to a QML list by role. setPost and
 * setHighlightText go through rebuild, which re-renders the blocks, shows the first kFirstRows
 * rows and starts m_revealTimer so revealSome sets ShownRole on the rest in time slices, emitting
 * completeChanged when it is done. setPostVariant given no Post resets the model directly instead.
 * A theme change swaps the stylesheet and restyleSome re-emits the style roles in 6 ms slices.
 * Taps go to the link handler or the system browser, and the static linkRanges reads link spans
 * from a drawn text document.
 */
#include "reading/article/post_content_model.h"

#include "reading/article/picture_retry.h"
#include "reading/article/post_reading_document.h"
#include "shell/helper/util.h"
#include "shell/provider/theme_provider.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

PostContentModel::PostContentModel(QObject *parent) : QAbstractListModel(parent) {
  ThemeProvider &theme = ThemeProvider::shared();
  // data() reads this stylesheet for RichTextRole, so replacing it redraws nothing until
  // dataChanged is emitted for the rows.
  m_styleSheet = PostContent::styleSheet(theme);
  // A long article re-lays out every block on a font change: the blocks are
  // restyled a few milliseconds at a time from the top, so the next frame
  // comes at once and the rest follow in the frames after it.
  m_restyleTimer.setSingleShot(true);
  m_restyleTimer.setInterval(0);
  connect(&m_restyleTimer, &QTimer::timeout, this, &PostContentModel::restyleSome);
  // The same for opening one: the first blocks come in the first frame.
  m_revealTimer.setSingleShot(true);
  m_revealTimer.setInterval(0);
  connect(&m_revealTimer, &QTimer::timeout, this, &PostContentModel::revealSome);
  connect(&theme, &ThemeProvider::changed, this, [this] {
    m_styleSheet = PostContent::styleSheet(ThemeProvider::shared());
    // Restarting at row 0 lets the first call below emit at least one run at once, because the
    // loop skips the time check when m_restyledRows is 0.
    m_restyledRows = 0;
    restyleSome();
  });
}

void PostContentModel::restyleSome() {
  constexpr qint64 kSliceMs = 6;
  QElapsedTimer slice;
  slice.start();
  const int rows = int(m_blocks.size());
  while (m_restyledRows < rows && (m_restyledRows == 0 || slice.elapsed() < kSliceMs)) {
    // Rows in small runs: one signal for many blocks would run all of them inside the slice.
    const int end = std::min(rows, m_restyledRows + 2);
    emit dataChanged(index(m_restyledRows), index(end - 1), {RichTextRole, JustifyRole, TopMarginRole});
    m_restyledRows = end;
  }
  // The single-shot zero-interval timer runs the next slice once control returns to the event
  // loop, so a frame can be drawn between slices.
  if (m_restyledRows < rows) m_restyleTimer.start();
}

void PostContentModel::revealSome() {
  QElapsedTimer slice;
  slice.start();
  const int rows = count();
  // Row by row: the view builds each block as its row turns shown, so the
  // slice measures the building too.
  while (m_shownRows < rows && slice.elapsed() < kRevealSliceMs) {
    const int row = m_shownRows++;
    emit dataChanged(index(row), index(row), {ShownRole});
  }
  if (m_shownRows < rows) m_revealTimer.start();
  else emit completeChanged();
}

int PostContentModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant PostContentModel::data(const QModelIndex &index, int role) const {
  // An index past the blocks, such as one left over after a reset, yields an empty QVariant.
  if (!index.isValid() || index.row() >= m_blocks.size()) return {};
  const PostContentBlock &block = m_blocks.at(index.row());
  switch (role) {
  case KindRole:
    return block.kind;
  case RichTextRole:
    // Only text blocks have rich text. Every other kind gets an empty string.
    return block.kind == u"text" ? PostContent::richText(block.html, m_styleSheet) : QString();
  case SrcRole:
    return block.src;
  case VideoIdRole:
    return block.videoId;
  case ImageUrlRole:
    return block.imageUrl;
  case InQuoteRole:
    return block.inQuote;
  case JustifyRole:
    return block.paragraph && ThemeProvider::shared().justifyContent();
  case TopMarginRole: {
    const std::optional<ArticleStyle> style = ThemeProvider::shared().htmlStyle(block.leadTag);
    const std::optional<double> margin = style ? style->margin.top : std::nullopt;
    // The theme's top margin for the block's lead tag wins. Without one, a heading gets
    // kHeadingGap (10) and any other block gets 0.
    return margin.value_or(block.isHeading() ? kHeadingGap : 0.0);
  }
  case PlainTextRole:
    return block.plainText;
  case HeadingRole:
    return block.isHeading();
  case SpokenRole:
    return PostReadingDocument::spokenForm(PostReadingDocument::blockText(block));
  case ShownRole:
    return index.row() < m_shownRows;
  default:
    return {};
  }
}

QHash<int, QByteArray> PostContentModel::roleNames() const {
  return {{KindRole, "kind"},         {RichTextRole, "richText"}, {SrcRole, "src"},        {VideoIdRole, "videoId"},
          {ImageUrlRole, "imageUrl"}, {InQuoteRole, "inQuote"},   {JustifyRole, "justify"},
          {TopMarginRole, "topMargin"}, {PlainTextRole, "plainText"}, {HeadingRole, "heading"},
          {SpokenRole, "spoken"},     {ShownRole, "shown"}};
}

void PostContentModel::setPost(const Post &post) {
  m_post = post;
  rebuild();
}

void PostContentModel::setHighlightText(std::optional<QString> text) {
  // Equal values, including two nullopts, cause no rebuild.
  if (text == m_highlightText) return;
  m_highlightText = std::move(text);
  // Without a post the highlight is only stored, and it applies when the next post is set.
  if (m_post) rebuild();
}

void PostContentModel::setPostVariant(const QVariant &value) {
  if (!value.canConvert<Post>()) {
    // The timers stop before the reset so that no pending slice emits dataChanged for rows that
    // are gone.
    m_restyleTimer.stop();
    m_revealTimer.stop();
    beginResetModel();
    m_post.reset();
    m_blocks.clear();
    m_shownRows = 0;
    endResetModel();
    emit postChanged();
    emit completeChanged();
    return;
  }
  setPost(value.value<Post>());
}

void PostContentModel::setHighlightTextFromView(const QString &text) {
  // An empty string from the view means no highlight.
  setHighlightText(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

void PostContentModel::rebuild() {
  m_restyleTimer.stop();
  beginResetModel();
  m_blocks = m_post ? PostContent::render(m_post->postContent, m_highlightText, m_post->site) : QList<PostContentBlock>();
  // Fresh blocks already use the current stylesheet, so no rows are left to restyle.
  m_restyledRows = int(m_blocks.size());
  m_revealTimer.stop();
  // With 25 blocks, rows 0–9 are shown at the reset and the timer reveals rows 10–24. With 4
  // blocks all are shown, complete() is true and no timer starts.
  m_shownRows = std::min(int(m_blocks.size()), kFirstRows);
  endResetModel();
  emit postChanged();
  emit completeChanged();
  if (!complete()) m_revealTimer.start();
}

ReadChangedCallback PostContentModel::readChangedCallback() const {
  // A callback set from C++ wins. Otherwise the route at m_routeIndex supplies one if routeAt
  // finds it, and else the callback is empty.
  if (m_onReadChanged) return m_onReadChanged;
  if (const AppRouter::Route *route = AppRouter::shared().routeAt(m_routeIndex)) return route->onReadChanged;
  return {};
}

void PostContentModel::openLink(const QString &url) {
  if (!m_post || !m_linksEnabled) return;
  Util::tryPostLaunchByUrl(readChangedCallback(), m_post->site, url); // not awaited
}

void PostContentModel::openImage(int row) {
  // Rows out of range and blocks without an image URL are ignored.
  if (row < 0 || row >= m_blocks.size() || m_blocks.at(row).imageUrl.isEmpty()) return;
  // Where a sync may have moved the picture since the post was read.
  Util::launchURLInSystem(PictureRetry::shared().current(m_blocks.at(row).imageUrl).toString()); // not awaited
}

void PostContentModel::openFrame(int row) {
  if (row < 0 || row >= m_blocks.size() || m_blocks.at(row).src.isEmpty()) return;
  openLink(m_blocks.at(row).src);
}

QVariantList PostContentModel::linkRanges(QQuickTextDocument *document) {
  QVariantList links;
  if (!document || !document->textDocument()) return links;
  int start = -1, end = -1;
  QString href, text;
  // Emits the pending range only if one was started and its text is not blank, then clears start
  // and text. The href is replaced when the next range starts.
  const auto close = [&] {
    if (start >= 0 && !text.trimmed().isEmpty())
      links << QVariantMap{{QStringLiteral("start"), start},
                           {QStringLiteral("end"), end},
                           {QStringLiteral("href"), href},
                           {QStringLiteral("text"), text.simplified()}};
    start = -1;
    text.clear();
  };
  for (QTextBlock block = document->textDocument()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      const QString fragmentHref = format.isAnchor() ? format.anchorHref() : QString();
      // One link may span fragments (a bold word inside it) but not blocks.
      if (fragmentHref.isEmpty() || fragmentHref != href || fragment.position() != end) close();
      if (fragmentHref.isEmpty()) continue;
      if (start < 0) {
        start = fragment.position();
        href = fragmentHref;
      }
      // end is exclusive, one past the fragment's last character.
      end = fragment.position() + fragment.length();
      text += fragment.text();
    }
    // Closing at the end of every block keeps a range from running across blocks.
    close();
  }
  return links;
}
