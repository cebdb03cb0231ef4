/*
 * Backs the advanced settings page. It reads the end of the log file off the UI thread, reverses
 * it so the newest line comes first, and cuts it into pieces of lines for a list. It keeps one
 * selection over the whole text: setPieces records where each piece starts in logBoxText, and
 * every selection method turns a piece and a position into a whole-text offset, or back again
 * through pieceAt and the slice getters. readLog, changeFileLog and runTestNotification are
 * coroutines that check a QPointer after each await; readLog also drops any answer that a newer
 * read has overtaken.
 */
#include "shell/settings/page_advance_settings_state.h"

#include "shell/helper/app_notification.h"
#include "shell/helper/util.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"
#include "store/helper/off_thread.h"
#include "store/helper/user_pref.h"

#include <QCoroFuture>
#include <QFile>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

PageAdvanceSettingsState::PageAdvanceSettingsState(QObject *parent) : QObject(parent) {
  // The default fetch logs a database error and still returns whatever value came back, which may
  // be none; the field can be replaced with another fetch.
  randomPost = []() -> QCoro::Task<std::optional<Post>> {
    const DbResult<std::optional<Post>> found = co_await Methods::getSingleByRandom();
    if (found.error) logsErr(QStringLiteral("getSingleByRandom: ") + *found.error);
    co_return found.value;
  };
  m_isFileLogEnabled = Logger::shared().isFileLogEnabled();
  // Before the first read ends, the model already shows the placeholder piece and m_pieceStarts
  // matches it.
  setPieces({}, {});
  readLog();
}

QString PageAdvanceSettingsState::readLogTail(const QString &path, qint64 maxBytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const qint64 size = file.size();
  // For example, with a 1,500,000-byte file and maxBytes 1,048,576, the read starts at byte
  // 451,424; a 500-byte file starts at 0 and is read whole.
  const qint64 start = std::max<qint64>(0, size - maxBytes);
  if (start > 0 && !file.seek(start)) return {};
  QByteArray bytes = file.read(size - start);
  // A cut inside a line (or inside a UTF-8 sequence) drops that line.
  if (start > 0) {
    // If the read bytes hold no line break, the whole tail is dropped and the result is empty.
    const qsizetype firstBreak = bytes.indexOf('\n');
    bytes = firstBreak < 0 ? QByteArray() : bytes.mid(firstBreak + 1);
  }
  QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
  // Reversing after the split puts the newest line first; a file ending in a line break gives an
  // empty last element, which becomes an empty first line, so "a\nb\n" turns into "\nb\na".
  std::reverse(lines.begin(), lines.end());
  return lines.join(QLatin1Char('\n'));
}

QStringList PageAdvanceSettingsState::chunksOf(const QString &text, int linesPerChunk) {
  QStringList chunks;
  qsizetype start = 0;
  int lines = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // The chunk is cut at the linesPerChunk-th line break, and that break is left out. With
    // linesPerChunk 2, "a\nb\nc" gives "a\nb" and "c", which join back with '\n'.
    if (text.at(i) != QLatin1Char('\n') || ++lines < linesPerChunk) continue;
    chunks << text.mid(start, i - start);
    start = i + 1;
    lines = 0;
  }
  // The rest after the last cut is always appended, so empty text gives one empty chunk and text
  // ending exactly at a cut gives a trailing empty chunk.
  chunks << text.mid(start);
  return chunks;
}

QCoro::Task<> PageAdvanceSettingsState::readLog() {
  QPointer<PageAdvanceSettingsState> self(this);
  // The serial is bumped even when logging is off, so a read that is still running gets dropped
  // when it returns.
  const int serial = ++m_readSerial;
  if (!m_isFileLogEnabled) {
    setPieces({}, {});
    emit changed();
    co_return;
  }
  m_readingLog = true;
  emit changed();
  const QString path = Logger::shared().logFilePath();
  // Only the copied path crosses to the worker; the two static helpers touch no member.
  QFuture<std::pair<QString, QStringList>> reading = offUiThread([path] {
    QString text = readLogTail(path);
    QStringList chunks = chunksOf(text);
    return std::make_pair(std::move(text), std::move(chunks));
  });
  std::pair<QString, QStringList> read = co_await reading;
  // The answer is dropped when the page is gone or a later readLog has bumped m_readSerial during
  // the wait.
  if (!self || serial != m_readSerial) co_return;
  setPieces(std::move(read.first), std::move(read.second));
  m_readingLog = false;
  emit changed();
}

QCoro::Task<> PageAdvanceSettingsState::runTestNotification() {
  QPointer<PageAdvanceSettingsState> self(this);
  const std::optional<Post> post = co_await randomPost();
  if (!self) co_return;
  if (!post) {
    toast(QStringLiteral("failed to get a random post"));
    co_return;
  }
  toast(QStringLiteral("test notification scheduled, wait for 5 seconds"));
  // The notification service is initialised before the test is scheduled.
  co_await AppNotification::shared().initialize(true);
  co_await AppNotification::shared().scheduleTestNotification(*post);
}

QCoro::Task<> PageAdvanceSettingsState::changeFileLog(bool on) {
  QPointer<PageAdvanceSettingsState> self(this);
  // The switch follows the tap at once: waiting for the write, the row went
  // back to the old state first and a screen reader said three states.
  if (m_isFileLogEnabled != on) {
    m_isFileLogEnabled = on;
    emit changed();
  }
  // The preference is written only when a PrefStore exists; the logger is re-initialised and the
  // log re-read either way.
  if (PrefStore *prefs = UserPref::shared().prefs()) co_await prefs->setBool(QStringLiteral("is_file_log_enabled"), on);
  if (!self) co_return;
  Logger::shared().initFromMain();
  emit changed();
  if (on) toast(QStringLiteral("Please restart the app to have complete log cycle."));
  // With logging now off, readLog clears the box to the placeholder.
  co_await readLog();
}

void PageAdvanceSettingsState::copyLog() { Util::copyToCB(m_logContent); }

void PageAdvanceSettingsState::setPieces(QString text, QStringList chunks) {
  m_logContent = std::move(text);
  m_logChunks = std::move(chunks);
  m_pieceStarts.clear();
  qsizetype start = 0;
  // Each start is the previous start plus the previous piece's size plus one for the line break
  // chunksOf dropped. For pieces "ab" and "cde" the starts are 0 and 3.
  for (const QString &piece : pieces()) {
    m_pieceStarts << start;
    start += piece.size() + 1;
  }
  // A new text makes old offsets meaningless.
  m_logModel.setStringList(pieces());
  // The old offsets may point past the new text; setSelection(0, 0) collapses the selection to the
  // start.
  setSelection(0, 0);
}

const QStringList &PageAdvanceSettingsState::pieces() const {
  static const QStringList empty{QStringLiteral("No log content")};
  // The placeholder equals logBoxText's empty-log text, so offsets over one piece stay consistent
  // with it.
  return m_logContent.isEmpty() ? empty : m_logChunks;
}

int PageAdvanceSettingsState::pieceAt(qsizetype offset) const {
  // upper_bound finds the first start greater than offset, and the piece before it holds the
  // offset. With starts {0, 3}, offset 2 (the break) gives piece 0 and offset 3 gives piece 1.
  const auto after = std::upper_bound(m_pieceStarts.cbegin(), m_pieceStarts.cend(), offset);
  return std::max(0, int(after - m_pieceStarts.cbegin()) - 1);
}

qsizetype PageAdvanceSettingsState::pieceStart(int piece) const {
  // Returns -1 for an index out of range, and callers return early on it.
  return piece >= 0 && piece < m_pieceStarts.size() ? m_pieceStarts.at(piece) : -1;
}

void PageAdvanceSettingsState::setSelection(qsizetype anchor, qsizetype cursor) {
  const qsizetype size = logBoxText().size();
  // Both ends are clamped to the whole text, and selectionChanged fires only on a real change.
  anchor = std::clamp<qsizetype>(anchor, 0, size);
  cursor = std::clamp<qsizetype>(cursor, 0, size);
  if (anchor == m_anchor && cursor == m_cursor) return;
  m_anchor = anchor;
  m_cursor = cursor;
  emit selectionChanged();
}

QString PageAdvanceSettingsState::selectedText() const {
  return logBoxText().mid(selectionStart(), selectionEnd() - selectionStart());
}

void PageAdvanceSettingsState::selectFrom(int piece, int pos) {
  const qsizetype start = pieceStart(piece);
  if (start < 0) return;
  // A press collapses both ends to one offset; selectTo then moves only the cursor and keeps this
  // anchor.
  setSelection(start + pos, start + pos);
}

void PageAdvanceSettingsState::selectTo(int piece, int pos) {
  const qsizetype start = pieceStart(piece);
  if (start < 0) return;
  setSelection(m_anchor, start + pos);
}

void PageAdvanceSettingsState::selectWordAt(int piece, int pos) {
  const qsizetype start = pieceStart(piece);
  if (start < 0) return;
  const QString &text = logBoxText();
  if (text.isEmpty()) return;
  qsizetype at = std::clamp<qsizetype>(start + pos, 0, text.size());
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
  words.setPosition(at);
  // Pressed just past a word's last letter (or the text's end): that word.
  const bool endsHere = at == text.size() || (words.isAtBoundary() &&
                                              (words.boundaryReasons() & QTextBoundaryFinder::EndOfItem) &&
                                              !(words.boundaryReasons() & QTextBoundaryFinder::StartOfItem));
  // In "foo bar", a press at 3 is an end of a word and not a start, so at becomes 2; the previous
  // boundary is 0 and the next is 3, which selects "foo".
  if (endsHere && at > 0) --at;
  words.setPosition(at);
  // A position inside a word goes back to that word's first boundary.
  const qsizetype from = words.isAtBoundary() ? at : words.toPreviousBoundary();
  words.setPosition(from);
  const qsizetype to = words.toNextBoundary();
  if (from < 0 || to <= from) return;
  // An empty line has no word: the press only places the caret.
  if (text.mid(from, to - from) == QLatin1String("\n")) {
    setSelection(at, at);
    return;
  }
  setSelection(from, to);
}

int PageAdvanceSettingsState::sliceStart(int piece) const {
  const qsizetype start = pieceStart(piece);
  if (start < 0) return 0;
  // The result is the offset relative to the piece, clamped to the piece's length. If the piece
  // starts at 41 and the selection runs 30..50, sliceStart is 0 and sliceEnd 9; equal values mean
  // no highlight in that piece.
  return int(std::clamp<qsizetype>(selectionStart() - start, 0, pieces().at(piece).size()));
}

int PageAdvanceSettingsState::sliceEnd(int piece) const {
  const qsizetype start = pieceStart(piece);
  if (start < 0) return 0;
  return int(std::clamp<qsizetype>(selectionEnd() - start, 0, pieces().at(piece).size()));
}

// pieceAt never returns less than 0.
int PageAdvanceSettingsState::cursorInPiece() const { return int(m_cursor - m_pieceStarts.at(cursorPiece())); }

// The same column so many log lines up (negative) or down, or the line's
// end when that line is shorter; past the first or last line, the text's edge.
qsizetype PageAdvanceSettingsState::lineMove(qsizetype from, int lines) const {
  const QString &text = logBoxText();
  // The line starts just after the previous line break; the column is the distance from that
  // start.
  const qsizetype lineStart = from == 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), from - 1) + 1;
  const qsizetype column = from - lineStart;
  qsizetype start = lineStart;
  for (; lines < 0; ++lines) {
    if (start == 0) return 0;
    // start - 1 is the break before the current line, so searching from start - 2 finds the start
    // of the line above. In "ab\ncd\nef", moving up from 7 (column 1) goes to start 3, and the
    // result is min(4, 5) = 4.
    start = start == 1 ? 0 : text.lastIndexOf(QLatin1Char('\n'), start - 2) + 1;
  }
  for (; lines > 0; --lines) {
    const qsizetype brk = text.indexOf(QLatin1Char('\n'), start);
    // Moving down past the last line lands on the text's end.
    if (brk < 0) return text.size();
    start = brk + 1;
  }
  qsizetype end = text.indexOf(QLatin1Char('\n'), start);
  if (end < 0) end = text.size();
  return std::min(start + column, end);
}

bool PageAdvanceSettingsState::selectionKey(int key, int modifiers) {
  const Qt::KeyboardModifiers mods(modifiers);
  const bool ctrl = mods & Qt::ControlModifier;
  // Ctrl+A works only without Shift; Ctrl+C works with or without it.
  if (ctrl && !(mods & Qt::ShiftModifier) && key == Qt::Key_A) {
    setSelection(0, logBoxText().size());
    return true;
  }
  if (ctrl && key == Qt::Key_C) {
    // Nothing selected copies nothing rather than clearing the clipboard.
    if (selectionEnd() > selectionStart()) Util::copyToCB(selectedText());
    return true;
  }
  // Every other key needs Shift; false lets the caller handle the key.
  if (!(mods & Qt::ShiftModifier)) return false;
  const QString &text = logBoxText();
  qsizetype to = m_cursor;
  switch (key) {
  case Qt::Key_Left:
    if (to > 0) --to;
    // Never between the halves of a surrogate pair.
    if (to > 0 && text.at(to).isLowSurrogate() && text.at(to - 1).isHighSurrogate()) --to;
    break;
  case Qt::Key_Right:
    if (to < text.size()) ++to;
    if (to < text.size() && text.at(to).isLowSurrogate() && text.at(to - 1).isHighSurrogate()) ++to;
    break;
  case Qt::Key_Up: to = lineMove(to, -1); break;
  case Qt::Key_Down: to = lineMove(to, 1); break;
  case Qt::Key_PageUp: to = lineMove(to, -kLinesPerPage); break;
  case Qt::Key_PageDown: to = lineMove(to, kLinesPerPage); break;
  case Qt::Key_Home:
    // Ctrl+Shift+Home goes to the text's start; Shift+Home goes to the current line's start.
    to = ctrl || to == 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), to - 1) + 1;
    break;
  case Qt::Key_End: {
    // Shift+End stops on the next line break, which is the line's end; with Ctrl, or on the last
    // line, it goes to the text's end.
    const qsizetype brk = ctrl ? -1 : text.indexOf(QLatin1Char('\n'), to);
    to = brk < 0 ? text.size() : brk;
    break;
  }
  default: return false;
  }
  // The anchor stays where it is and only the moving end follows the key.
  setSelection(m_anchor, to);
  return true;
}
