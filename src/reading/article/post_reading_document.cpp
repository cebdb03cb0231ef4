#include "reading/article/post_reading_document.h"

#include "reading/article/post_content_model.h"
#include "shell/back_navigation.h"
#include "shell/spoken_text.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QTextBoundaryFinder>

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
  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override {
    const QString found = QAccessibleTextInterface::textAtOffset(offset, type, start, end);
    // Say-all asks for what it reads next, one piece at a time as it speaks.
    if (type == QAccessible::SentenceBoundary) item()->followReading(*start);
    return found;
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
  const auto add = [&](const QString &text, int row) {
    for (const QString &piece : text.split(QLatin1Char('\n'))) {
      const QString simplified = piece.simplified();
      if (simplified.isEmpty()) continue;
      out.append({simplified, row, start});
      start += int(simplified.size()) + 1;
    }
  };
  for (const QString &line : header) add(line, -1);
  for (int row = 0; row < blocks.size(); ++row) add(blockText(blocks.at(row)), row);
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

void PostReadingDocument::setCursorPosition(int position) {
  position = std::clamp(position, 0, int(text().size()));
  if (position == m_cursor) return;
  m_cursor = position;
  emit cursorPositionChanged();
  if (QAccessible::isActive()) {
    QAccessibleTextCursorEvent event(this, m_cursor);
    QAccessible::updateAccessibility(&event);
  }
  showLine(lineAt(m_cursor));
  noteReached(lineAt(m_cursor));
}

// Say-all asks for each piece before it speaks it; the caret it sets when it
// ends (or is stopped) tells what was read.
void PostReadingDocument::followReading(int offset) { showLine(lineAt(offset)); }

void PostReadingDocument::noteReached(int line) {
  if (m_endReported || line < 0 || line != int(m_lines.size()) - 1 || m_lines.at(line).row < 0) return;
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

// The keys, the wheel and the scroll bar move the view; the caret goes to
// the first line shown, so that a screen reader reads on from where the eye
// is. A caret line further down stays while it shows and the view moves on
// down (where say-all or Ctrl+End left it). Done once before the next frame,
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
  const double y = m_view->property("contentY").toDouble();
  const bool down = y > m_viewY;
  m_viewY = y;
  const int first = firstLineShown();
  if (first < 0) return;
  const int line = lineAt(m_cursor);
  QQuickItem *at = itemOfLine(line);
  if (line == first || (at && at == itemOfLine(first))) return;
  if (down && line > first && at && inView(at)) return;
  // It shows already: setting the caret must not scroll back to its top.
  m_shownLine = first;
  setCursorPosition(m_lines.at(first).start);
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

void PostReadingDocument::keyPressEvent(QKeyEvent *event) {
  const int line = lineAt(m_cursor);
  const bool ctrl = event->modifiers() == Qt::ControlModifier;
  if (line < 0 || !ctrl) {
    event->ignore();
    return;
  }
  // Up and Down go on to the page, which scrolls by its step; the caret
  // follows the view.
  int to = -1;
  if (ctrl && event->key() == Qt::Key_Home) to = 0;
  else if (ctrl && event->key() == Qt::Key_End) to = int(m_lines.size()) - 1;
  if (ctrl && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
    setCursorPosition(wordStart(m_cursor, event->key() == Qt::Key_Right));
    event->accept();
    return;
  }
  if (to < 0) {
    event->ignore();
    return;
  }
  setCursorPosition(m_lines.at(to).start);
  event->accept();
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
