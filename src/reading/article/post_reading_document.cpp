#include "reading/article/post_reading_document.h"

#include "reading/article/post_content_model.h"
#include "shell/back_navigation.h"
#include "shell/components/key_scroll.h"
#include "shell/spoken_text.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace {

// The article's text interface. Its role is static text: Orca 43 takes the
// focus of such an item and reads it with say-all; a document or an
// editable text of ours it leaves unfocused.
class ReadingAccessible : public QAccessibleObject, public QAccessibleTextInterface {
public:
  explicit ReadingAccessible(PostReadingDocument *item) : QAccessibleObject(item) {}

  PostReadingDocument *item() const { return static_cast<PostReadingDocument *>(object()); }

  QWindow *window() const override { return item()->window(); }
  QAccessibleInterface *parent() const override {
    QQuickWindow *window = item()->window();
    for (QQuickItem *up = item()->parentItem(); up && window && up != window->contentItem(); up = up->parentItem()) {
      // Only items Qt Quick exposes have an interface of their own.
      if (QAccessibleInterface *found = QAccessible::queryAccessibleInterface(up); found && found->role() != QAccessible::NoRole)
        return found;
    }
    return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
  }
  QAccessibleInterface *child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }
  // Named after its first line, the post's title.
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || item()->readingLines().isEmpty()) return {};
    return PostReadingDocument::spokenForm(item()->readingLines().first().text);
  }
  void setText(QAccessible::Text, const QString &) override {}
  QRect rect() const override {
    QQuickWindow *window = item()->window();
    if (!window) return {};
    const QRectF scene = item()->mapRectToScene(QRectF(0, 0, item()->width(), item()->height()));
    return QRect(window->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
  }
  QAccessible::Role role() const override { return QAccessible::StaticText; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.focusable = true;
    state.focused = item()->hasActiveFocus();
    state.readOnly = true;
    state.multiLine = true;
    state.invisible = !item()->isVisible();
    return state;
  }
  void *interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this) : nullptr;
  }

  void selection(int, int *start, int *end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return item()->cursorPosition(); }
  void setCursorPosition(int position) override { item()->setCursorPosition(position); }
  QString text(int start, int end) const override {
    return PostReadingDocument::spokenForm(item()->text().mid(start, end - start));
  }
  int characterCount() const override { return int(item()->text().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint &) const override { return -1; }
  void scrollToSubstring(int start, int) override { item()->followReading(start); }
  // Bengali stretches carry their language, so a screen reader can speak
  // them with a Bengali voice.
  QString attributes(int offset, int *start, int *end) const override {
    const PostReadingDocument::LanguageRun run = item()->languageAt(offset);
    *start = run.start;
    *end = run.end;
    return run.language.isEmpty() ? QString() : QStringLiteral("language:") + run.language + QLatin1Char(';');
  }
  // A line is a line as drawn: Down reads the next wrapped line of a
  // paragraph, not the paragraph's rest.
  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override {
    if (type == QAccessible::LineBoundary) return drawnLine(offset, 0, start, end);
    const QString found = QAccessibleTextInterface::textAtOffset(offset, type, start, end);
    // Say-all asks for what it reads next, one piece at a time as it speaks.
    if (type == QAccessible::SentenceBoundary) {
      item()->setSayAllActive(true);
      item()->followReading(*start);
    }
    return found;
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override {
    if (type == QAccessible::LineBoundary) return drawnLine(offset, -1, start, end);
    return QAccessibleTextInterface::textBeforeOffset(offset, type, start, end);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override {
    if (type == QAccessible::LineBoundary) return drawnLine(offset, 1, start, end);
    return QAccessibleTextInterface::textAfterOffset(offset, type, start, end);
  }

private:
  QString drawnLine(int offset, int by, int *start, int *end) const {
    const QList<PostReadingDocument::DrawnLine> lines = item()->drawnLines();
    const int at = PostReadingDocument::drawnLineAt(lines, offset) + by;
    *start = *end = -1;
    if (at < 0 || at >= lines.size()) return {};
    *start = lines.at(at).start;
    *end = lines.at(at).end;
    return text(*start, *end);
  }
};

QAccessibleInterface *readingFactory(const QString &, QObject *object) {
  if (auto *document = qobject_cast<PostReadingDocument *>(object)) return new ReadingAccessible(document);
  return nullptr;
}

} // namespace

PostReadingDocument::PostReadingDocument(QQuickItem *parent) : QQuickItem(parent) {
  static const bool installed = [] {
    QAccessible::installFactory(readingFactory);
    return true;
  }();
  Q_UNUSED(installed);
  setFlag(ItemIsFocusScope, false);
  setActiveFocusOnTab(true);
}

QString PostReadingDocument::blockText(const PostContentBlock &block) {
  if (block.kind == u"text") return block.plainText;
  if (block.kind == u"image")
    return block.alt.trimmed().isEmpty() ? QStringLiteral("Image") : QStringLiteral("Image: ") + block.alt.simplified();
  if (block.kind == u"sep") return PostContent::kSeparatorText;
  if (block.kind == u"video") return QStringLiteral("Video");
  if (block.kind == u"frame") return block.src;
  return {};
}

QString PostReadingDocument::spokenForm(QString text) { return SpokenText::forBus(std::move(text)); }

QList<PostReadingDocument::Line> PostReadingDocument::lines(const QStringList &header,
                                                            const QList<PostContentBlock> &blocks) {
  QList<Line> out;
  int start = 0;
  const auto add = [&](const QString &text, int row, int entry) {
    for (const QString &piece : text.split(QLatin1Char('\n'))) {
      const QString simplified = piece.simplified();
      if (simplified.isEmpty()) continue;
      out.append({simplified, row, start, entry});
      start += int(simplified.size()) + 1;
    }
  };
  for (int entry = 0; entry < header.size(); ++entry) add(header.at(entry), -1, entry);
  for (int row = 0; row < blocks.size(); ++row) add(blockText(blocks.at(row)), row, -1);
  return out;
}

void PostReadingDocument::setModel(PostContentModel *model) {
  if (m_model == model) return;
  if (m_model) disconnect(m_model, nullptr, this, nullptr);
  m_model = model;
  if (m_model) connect(m_model, &PostContentModel::postChanged, this, &PostReadingDocument::rebuild);
  rebuild();
  emit modelChanged();
}

void PostReadingDocument::setHeader(const QStringList &header) {
  if (m_header == header) return;
  m_header = header;
  rebuild();
  emit headerChanged();
}

void PostReadingDocument::rebuild() {
  m_dirty = true;
  if (isComponentComplete()) polish();
}

void PostReadingDocument::componentComplete() {
  QQuickItem::componentComplete();
  if (!m_viewGiven) watchView(nullptr);
  polish();
}

void PostReadingDocument::updatePolish() {
  if (m_dirty) build();
  if (m_followPending) followView();
}

const PostReadingDocument &PostReadingDocument::built() const {
  if (m_dirty) const_cast<PostReadingDocument *>(this)->build();
  return *this;
}

void PostReadingDocument::build() {
  m_dirty = false;
  m_lines = lines(m_header, m_model ? m_model->blocks() : QList<PostContentBlock>());
  QStringList texts;
  for (const Line &line : m_lines) texts << line.text;
  const QString old = m_text;
  m_text = texts.join(QLatin1Char('\n'));
  if (m_text == old) return;
  m_languages = languageRuns(m_text);
  m_endReported = false;
  m_cursor = 0;
  m_shownLine = -1;
  emit textChanged();
  emit cursorPositionChanged();
  if (QAccessible::isActive()) {
    QAccessibleTextUpdateEvent event(this, 0, old, m_text);
    QAccessible::updateAccessibility(&event);
  }
}

int PostReadingDocument::lineAt(int offset) const {
  if (built().m_lines.isEmpty()) return -1;
  const auto after = std::upper_bound(m_lines.cbegin(), m_lines.cend(), offset,
                                      [](int value, const Line &line) { return value < line.start; });
  return std::max(0, int(after - m_lines.cbegin()) - 1);
}

int PostReadingDocument::currentRow() const {
  const int line = lineAt(m_cursor);
  return line < 0 ? -1 : m_lines.at(line).row;
}

void PostReadingDocument::moveCaret(int position, Cause cause) {
  position = std::clamp(position, 0, int(text().size()));
  // A screen reader sets the caret where its say-all ended or was stopped.
  if (cause == Cause::ScreenReader) setSayAllActive(false);
  if (position == m_cursor) return;
  m_cursor = position;
  emit cursorPositionChanged();
  if (QAccessible::isActive()) {
    QAccessibleTextCursorEvent event(this, m_cursor);
    QAccessible::updateAccessibility(&event);
  }
  if (cause == Cause::View) return;
  if (cause == Cause::ScreenReader) showLine(lineAt(m_cursor));
  noteReached(m_cursor, cause);
}

void PostReadingDocument::setSayAllActive(bool active) {
  if (m_sayAll == active) return;
  m_sayAll = active;
  emit sayAllActiveChanged();
}

// Say-all asks for each piece before it speaks it; the caret it sets when it
// ends (or is stopped) tells what was read.
void PostReadingDocument::followReading(int offset) { showLine(lineAt(offset)); }

int PostReadingDocument::endOffset(Cause cause) const {
  if (built().m_lines.isEmpty() || m_lines.last().row < 0) return -1;
  // The caret keys reach the end on the last line as drawn.
  if (cause == Cause::Keys) return drawnLines().last().start;
  // Say-all ends with the caret on its last piece, a sentence.
  const Line &last = m_lines.last();
  QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, last.text);
  finder.toEnd();
  qsizetype sentence = finder.toPreviousBoundary();
  while (sentence > 0 && last.text.mid(sentence).trimmed().isEmpty()) sentence = finder.toPreviousBoundary();
  return last.start + int(std::max<qsizetype>(0, sentence));
}

void PostReadingDocument::noteReached(int offset, Cause cause) {
  if (m_endReported || cause == Cause::View) return;
  const int end = endOffset(cause);
  if (end < 0 || offset < end) return;
  m_endReported = true;
  emit endReached();
}

QList<PostReadingDocument::LanguageRun> PostReadingDocument::languageRuns(const QString &text) {
  enum Kind { Neutral, Bengali, Other };
  const auto kindOf = [](QChar c) {
    const char16_t u = c.unicode();
    // The dandas are shared with Devanagari; the joiners sit inside words.
    if ((u >= 0x0980 && u <= 0x09FF) || u == 0x0964 || u == 0x0965 || u == 0x200C || u == 0x200D) return Bengali;
    if (c.isLetter() || c.isMark()) return Other;
    return Neutral;
  };
  const auto language = [](Kind kind) { return kind == Bengali ? QStringLiteral("bn") : QString(); };
  QList<LanguageRun> runs;
  Kind current = Neutral;
  for (int i = 0; i < text.size(); ++i) {
    const Kind kind = kindOf(text.at(i));
    if (runs.isEmpty()) {
      runs.append({i, i + 1, language(kind)});
    } else if (kind == Neutral || kind == current) {
      runs.last().end = i + 1;
    } else if (current == Neutral) {
      // Leading spaces and digits go with the first letters.
      runs.last().end = i + 1;
      runs.last().language = language(kind);
    } else {
      runs.append({i, i + 1, language(kind)});
    }
    if (kind != Neutral) current = kind;
  }
  return runs;
}

PostReadingDocument::LanguageRun PostReadingDocument::languageAt(int offset) const {
  const QList<LanguageRun> &runs = built().m_languages;
  const int size = int(m_text.size());
  if (runs.isEmpty()) return {0, size, {}};
  const auto after = std::upper_bound(runs.cbegin(), runs.cend(), offset,
                                      [](int value, const LanguageRun &run) { return value < run.start; });
  return after == runs.cbegin() ? runs.first() : *(after - 1);
}

int PostReadingDocument::wordStart(int offset, bool forward) const {
  const QString &all = text();
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, all);
  finder.setPosition(std::clamp(offset, 0, int(all.size())));
  for (;;) {
    const qsizetype at = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
    if (at < 0) return forward ? int(all.size()) : 0;
    if (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem) return int(at);
    if (forward && at >= all.size()) return int(all.size());
  }
}

QQuickItem *PostReadingDocument::itemOfLine(int line) const {
  if (line < 0 || line >= m_lines.size()) return nullptr;
  const int row = m_lines.at(line).row;
  if (row < 0) return m_headerItem;
  if (!m_blocksItem) return nullptr;
  for (QQuickItem *child : m_blocksItem->childItems()) {
    bool ok = false;
    if (child->property("index").toInt(&ok) == row && ok) return child;
  }
  return nullptr;
}

// Whether item shows inside the view that scrolls it (true without one).
bool PostReadingDocument::inView(QQuickItem *item) const {
  for (QQuickItem *up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
    if (!up->inherits("QQuickFlickable")) continue;
    const QRectF shown = item->mapRectToItem(up, QRectF(0, 0, item->width(), item->height()));
    return shown.bottom() > m_viewTopInset && shown.top() < up->height();
  }
  return true;
}

int PostReadingDocument::firstLineOfRow(int row) const {
  const auto at = std::lower_bound(m_lines.cbegin(), m_lines.cend(), row,
                                   [](const Line &line, int value) { return line.row < value; });
  return at != m_lines.cend() && at->row == row ? int(at - m_lines.cbegin()) : -1;
}

int PostReadingDocument::firstLineShown() const {
  if (built().m_lines.isEmpty()) return -1;
  if (m_lines.first().row < 0 && m_headerItem && m_headerItem->height() > 0 && inView(m_headerItem)) return 0;
  int first = -1;
  if (m_blocksItem) {
    for (QQuickItem *child : m_blocksItem->childItems()) {
      bool ok = false;
      const int row = child->property("index").toInt(&ok);
      // A block not built yet has no height and shows nothing.
      if (!ok || (first >= 0 && row >= m_lines.at(first).row) || child->height() <= 0 || !inView(child)) continue;
      if (const int line = firstLineOfRow(row); line >= 0) first = line;
    }
  }
  return first;
}

void PostReadingDocument::setView(QQuickItem *view) {
  m_viewGiven = view != nullptr;
  watchView(view);
}

void PostReadingDocument::watchView(QQuickItem *view) {
  if (!view && !m_viewGiven) {
    view = parentItem();
    while (view && !view->inherits("QQuickFlickable")) view = view->parentItem();
  }
  if (view == m_view) return;
  disconnect(m_viewMoves);
  m_view = view;
  if (view) {
    m_viewY = view->property("contentY").toDouble();
    m_viewMoves = connect(view, SIGNAL(contentYChanged()), this, SLOT(viewMoved()));
  }
  emit viewChanged();
}

// The wheel, the scroll bar and the page's own keys move the view: a caret
// whose line no longer shows goes to the first line shown, so that a screen
// reader reads on from where the eye is. Done once before the next frame,
// when the bar over the view has moved too.
void PostReadingDocument::viewMoved() {
  if (m_showing) {
    m_viewY = m_view ? m_view->property("contentY").toDouble() : 0;
    return;
  }
  m_followPending = true;
  polish();
}

void PostReadingDocument::followView() {
  m_followPending = false;
  if (!m_view) return;
  m_viewY = m_view->property("contentY").toDouble();
  // Scrolled by the user while say-all read: from now on the scroll is his.
  setSayAllActive(false);
  const QList<DrawnLine> all = drawnLines();
  const qreal height = m_view->height();
  const auto shows = [&](const DrawnLine &line, bool whole) {
    const auto place = placeInView(line);
    if (!place) return false;
    return (whole ? place->first >= m_viewTopInset - 0.5 : place->second > m_viewTopInset + 0.5) &&
           place->first < height - 0.5;
  };
  const int at = drawnLineAt(all, m_cursor);
  if (at >= 0 && shows(all.at(at), false)) return;
  for (bool whole : {true, false})
    for (const DrawnLine &line : all)
      if (shows(line, whole)) return moveCaret(line.start, Cause::View);
}

void PostReadingDocument::showLine(int line) {
  if (line < 0 || line == m_shownLine) return;
  QQuickItem *target = itemOfLine(line);
  // A block not built yet (a long article builds in steps) is shown when
  // the next line is read.
  if (!target) return;
  m_shownLine = line;
  m_showing = true;
  WindowNavigation::scrollIntoView(target);
  m_showing = false;
}

namespace {

QQuickItem *textEditIn(QQuickItem *item) {
  QList<QQuickItem *> pending;
  if (item) pending << item;
  while (!pending.isEmpty()) {
    QQuickItem *at = pending.takeFirst();
    if (at->inherits("QQuickTextEdit")) return at;
    pending << at->childItems();
  }
  return nullptr;
}

struct Wrapped {
  int at = 0; // where it starts in the text as read
  qreal top = 0;
  qreal height = 0;
};

// The wrapped lines that edit draws, found in text (what it reads as: list
// numbers, no pictures inside the text): where each starts, its top and
// height in edit's coordinates. Empty when the drawn text is not found.
QList<Wrapped> wrappedLines(QQuickItem *edit, const QString &text) {
  auto *quick = edit->property("textDocument").value<QQuickTextDocument *>();
  QTextDocument *document = quick ? quick->textDocument() : nullptr;
  if (!document) return {};
  QAbstractTextDocumentLayout *layout = document->documentLayout();
  const qreal padding = edit->property("topPadding").toReal();
  QList<Wrapped> out;
  int from = 0;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const QTextLayout *lines = block.layout();
    if (!lines) continue;
    const QRectF box = layout->blockBoundingRect(block);
    QString shown = block.text();
    shown.replace(QChar::ObjectReplacementCharacter, QLatin1Char(' '));
    for (int i = 0; i < lines->lineCount(); ++i) {
      const QTextLine line = lines->lineAt(i);
      const QString drawn = shown.mid(line.textStart(), line.textLength()).simplified();
      if (drawn.isEmpty()) continue;
      const int at = int(text.indexOf(drawn.left(12), from));
      if (at < 0) return {};
      out.append({at, padding + box.top() + line.y(), line.height()});
      from = at + std::max(1, int(drawn.size()) / 2);
    }
  }
  return out;
}

} // namespace

QQuickItem *PostReadingDocument::headerItemOf(const Line &line) const {
  if (auto *item = qobject_cast<QQuickItem *>(m_headerItems.value(line.header).value<QObject *>())) return item;
  return m_headerItem;
}

QList<PostReadingDocument::DrawnLine> PostReadingDocument::drawnLines() const {
  const QList<Line> &all = built().m_lines;
  QList<DrawnLine> out;
  for (int i = 0; i < all.size();) {
    // The lines of one block, or of one header entry, are drawn by one item.
    int j = i + 1;
    while (j < all.size() && all.at(j).row == all.at(i).row && all.at(j).header == all.at(i).header) ++j;
    QQuickItem *item = all.at(i).row < 0 ? headerItemOf(all.at(i)) : itemOfLine(i);
    const int start = all.at(i).start;
    const int end = all.at(j - 1).start + int(all.at(j - 1).text.size());
    QQuickItem *edit = textEditIn(item);
    const QList<Wrapped> wrapped = edit ? wrappedLines(edit, m_text.mid(start, end - start)) : QList<Wrapped>();
    QList<DrawnLine> pieces;
    for (const Wrapped &w : wrapped)
      pieces.append({start + w.at, 0, item, edit->mapToItem(item, QPointF(0, w.top)).y(), w.height});
    if (pieces.isEmpty()) pieces.append({start, 0, item, 0, item ? item->height() : 0});
    pieces.first().start = start;
    // Every line of the text starts a drawn one.
    for (int k = i + 1; k < j; ++k) {
      const int lineStart = all.at(k).start;
      auto after = std::upper_bound(pieces.begin(), pieces.end(), lineStart,
                                    [](int value, const DrawnLine &piece) { return value < piece.start; });
      const DrawnLine &holder = *(after - 1);
      if (holder.start != lineStart) pieces.insert(after, {lineStart, 0, item, holder.top, holder.height});
    }
    // Lines of the text drawn side by side (the cells of a table's row)
    // are one line as drawn: Down reads the row.
    if (item && edit) {
      for (qsizetype k = pieces.size() - 1; k > 0; --k)
        if (std::abs(pieces.at(k).top - pieces.at(k - 1).top) < 0.5) {
          pieces[k - 1].height = std::max(pieces.at(k - 1).height, pieces.at(k).height);
          pieces.removeAt(k);
        }
    }
    for (int k = 0; k < pieces.size(); ++k) {
      int stop = k + 1 < pieces.size() ? pieces.at(k + 1).start : end;
      // A line of the text ends before its line feed.
      if (stop > pieces.at(k).start && m_text.at(stop - 1) == u'\n') --stop;
      pieces[k].end = stop;
    }
    out << pieces;
    i = j;
  }
  return out;
}

int PostReadingDocument::drawnLineAt(const QList<DrawnLine> &lines, int offset) {
  if (lines.isEmpty()) return -1;
  const auto after = std::upper_bound(lines.cbegin(), lines.cend(), offset,
                                      [](int value, const DrawnLine &line) { return value < line.start; });
  return std::max(0, int(after - lines.cbegin()) - 1);
}

std::optional<std::pair<qreal, qreal>> PostReadingDocument::placeInView(const DrawnLine &line) const {
  if (!line.item || !m_view || line.height <= 0) return std::nullopt;
  const qreal top = line.item->mapToItem(m_view, QPointF(0, line.top)).y();
  return std::make_pair(top, top + line.height);
}

void PostReadingDocument::setViewY(double y) {
  if (!m_view) return;
  m_showing = true;
  m_view->setProperty("contentY", y);
  m_showing = false;
}

// Down moves the caret to the next line as drawn and the view by the step
// that brings that line towards its place under the bar, at most a line;
// a line still below the view's end after that step waits, the view moving
// on by the usual step. Past the last line the view goes on by the step
// to the footer. Up is the mirror, its lines waiting while they are above
// the bar that comes back.
bool PostReadingDocument::stepLine(bool down) {
  const QList<DrawnLine> all = drawnLines();
  if (all.isEmpty()) return false;
  const int at = drawnLineAt(all, m_cursor);
  const int next = at + (down ? 1 : -1);
  const double y = m_view ? m_view->property("contentY").toDouble() : 0;
  const double top = m_view ? m_view->property("originY").toDouble() : 0;
  const double bottom =
      m_view ? std::max(top, top + m_view->property("contentHeight").toDouble() - m_view->height()) : 0;
  const double height = m_view ? m_view->height() : 0;
  const double rest = m_barHeight + kRestGap;
  double to = std::clamp(y + (down ? KeyScrollRules::kLine : -KeyScrollRules::kLine), top, bottom);
  bool moveTo = next >= 0 && next < all.size();
  if (moveTo && m_view) {
    if (const auto place = placeInView(all.at(next))) {
      // A step is a line: the distance between two lines of text (wider
      // than the usual step with a large font or line height), the usual
      // step past a picture.
      double line = KeyScrollRules::kLine;
      if (const auto from = at >= 0 ? placeInView(all.at(at)) : std::nullopt) {
        const double advance = std::abs(place->first - from->first);
        if (advance <= 2 * KeyScrollRules::kLine) line = std::max(line, advance);
      }
      const double lag = down ? place->first - rest : rest - place->first;
      // Room the line has before it would leave the view on the other side.
      const double room = down ? place->first - m_barHeight : height - place->second;
      const double step = lag > 0 ? std::min(lag, line) : std::clamp(room, 0.0, line);
      const double stepped = std::clamp(y + (down ? step : -step), top, bottom);
      const double shift = stepped - y;
      const bool shows = down ? place->first - shift < height - 0.5 : place->second - shift > m_barHeight + 0.5;
      if (shows) to = stepped;
      else moveTo = false;
    }
  }
  if (moveTo) moveCaret(all.at(next).start, Cause::Keys);
  setViewY(to);
  return true;
}

void PostReadingDocument::showDrawnLine(const DrawnLine &line, bool withEnd) {
  if (!m_view) return;
  const auto place = placeInView(line);
  if (!place) return;
  const double y = m_view->property("contentY").toDouble();
  const double top = m_view->property("originY").toDouble();
  const double bottom = std::max(top, top + m_view->property("contentHeight").toDouble() - m_view->height());
  const double height = m_view->height();
  // The line at its place under the bar, or higher while what follows it
  // (the read banner) is cut by the view's end.
  double to = y + std::min(0.0, place->first - (m_barHeight + kRestGap));
  if (place->second > height) to = y + (place->second - height);
  if (withEnd && m_endItem) {
    const double end = m_endItem->mapToItem(m_view, QPointF(0, m_endItem->height())).y();
    to = std::max(to, y + end - height);
  }
  to = std::min(to, y + place->first - (m_barHeight + kRestGap));
  setViewY(std::clamp(to, top, bottom));
}

void PostReadingDocument::keyPressEvent(QKeyEvent *event) {
  setSayAllActive(false);
  // A view moved just before (Page Down) has taken the caret along first.
  if (m_followPending) followView();
  const int line = lineAt(m_cursor);
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const bool ctrl = modifiers == Qt::ControlModifier;
  if (line < 0 || (modifiers != Qt::NoModifier && !ctrl)) {
    event->ignore();
    return;
  }
  const int key = event->key();
  if (!ctrl && (key == Qt::Key_Down || key == Qt::Key_Up)) {
    if (stepLine(key == Qt::Key_Down)) event->accept();
    else event->ignore();
    return;
  }
  if (key == Qt::Key_Left || key == Qt::Key_Right) {
    const bool forward = key == Qt::Key_Right;
    moveCaret(ctrl ? wordStart(m_cursor, forward) : m_cursor + (forward ? 1 : -1), Cause::Keys);
    const QList<DrawnLine> all = drawnLines();
    if (const int at = drawnLineAt(all, m_cursor); at >= 0) {
      const auto place = placeInView(all.at(at));
      if (place && (place->second <= m_viewTopInset || place->first >= (m_view ? m_view->height() : 0)))
        showDrawnLine(all.at(at), false);
    }
    event->accept();
    return;
  }
  if (ctrl && (key == Qt::Key_Home || key == Qt::Key_End)) {
    const QList<DrawnLine> all = drawnLines();
    if (all.isEmpty()) {
      event->ignore();
      return;
    }
    const DrawnLine &to = key == Qt::Key_Home ? all.first() : all.last();
    moveCaret(to.start, Cause::Keys);
    if (key == Qt::Key_Home && m_view) setViewY(m_view->property("originY").toDouble());
    else showDrawnLine(to, true);
    event->accept();
    return;
  }
  event->ignore();
}

void PostReadingDocument::itemChange(ItemChange change, const ItemChangeData &value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemParentHasChanged && isComponentComplete() && !m_viewGiven) watchView(nullptr);
  // Qt Quick tells the bus of a focus only for the items it exposes itself.
  if (change == ItemActiveFocusHasChanged && QAccessible::isActive()) {
    QAccessible::State focused;
    focused.focused = true;
    QAccessibleStateChangeEvent state(this, focused);
    QAccessible::updateAccessibility(&state);
    if (value.boolValue) {
      QAccessibleEvent focus(this, QAccessible::Focus);
      QAccessible::updateAccessibility(&focus);
    }
  }
}
