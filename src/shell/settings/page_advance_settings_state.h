#pragma once

#include "store/model/post.h"

#include <QObject>
#include <QStringListModel>
#include <QQmlEngine>
#include <QString>

#include <QCoroTask>

#include <algorithm>
#include <functional>
#include <optional>

// The advanced settings: a test notification, the persistent log switch,
// and the log itself (newest line first) with reload and copy.
class PageAdvanceSettingsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isFileLogEnabled READ isFileLogEnabled NOTIFY changed)
  Q_PROPERTY(QString logContent READ logContent NOTIFY changed)
  Q_PROPERTY(QString logBoxText READ logBoxText NOTIFY changed)
  // What a screen reader hears of the box beside its name: a list that
  // holds only the empty-log line is otherwise read as a bare list.
  Q_PROPERTY(QString logBoxDescription READ logBoxDescription NOTIFY changed)
  // The box's text in pieces of kLinesPerChunk lines: one text box holding
  // a whole megabyte took the UI thread for long to lay out; a list lays out
  // only the pieces on screen.
  Q_PROPERTY(QStringList logChunks READ logChunks NOTIFY changed)
  // The same pieces as a list model (role "display") for the box's list.
  Q_PROPERTY(QAbstractItemModel *logModel READ logModel CONSTANT)
  Q_PROPERTY(bool readingLog READ readingLog NOTIFY changed)
  // One selection over the whole box, as offsets into logBoxText; each piece
  // shows its own slice of it, so a range can run across pieces.
  Q_PROPERTY(int selectionStart READ selectionStart NOTIFY selectionChanged)
  Q_PROPERTY(int selectionEnd READ selectionEnd NOTIFY selectionChanged)
  // The piece holding the moving end, for the list to keep it in view.
  Q_PROPERTY(int cursorPiece READ cursorPiece NOTIFY selectionChanged)

public:
  // The log box shows at most this much of the end of the log.
  static constexpr qint64 kMaxLogBytes = 1024 * 1024;
  static constexpr int kLinesPerChunk = 40;
  // Shift+Page moves the selection's end by the box's height in lines.
  static constexpr int kLinesPerPage = 20;

  explicit PageAdvanceSettingsState(QObject *parent = nullptr);

  // The last maxBytes of the file, whole lines only, newest first; "" when unreadable.
  static QString readLogTail(const QString &path, qint64 maxBytes = kMaxLogBytes);
  // The text cut after every kLinesPerChunk-th line; joined with line breaks
  // they give the text back.
  static QStringList chunksOf(const QString &text, int linesPerChunk = kLinesPerChunk);

  std::function<QCoro::Task<std::optional<Post>>()> randomPost;

  bool isFileLogEnabled() const { return m_isFileLogEnabled; }
  QString logContent() const { return m_logContent; }
  QString logBoxText() const { return m_logContent.isEmpty() ? QStringLiteral("No log content") : m_logContent; }
  QString logBoxDescription() const { return m_logContent.isEmpty() ? logBoxText() : QString(); }
  QStringList logChunks() const { return m_logContent.isEmpty() ? QStringList{logBoxText()} : m_logChunks; }
  QAbstractItemModel *logModel() { return &m_logModel; }
  bool readingLog() const { return m_readingLog; }

  Q_INVOKABLE void testNotification() { runTestNotification(); }
  Q_INVOKABLE void setFileLogEnabled(bool on) { changeFileLog(on); }
  Q_INVOKABLE void refreshLog() { readLog(); }
  Q_INVOKABLE void copyLog();

  int selectionStart() const { return int(std::min(m_anchor, m_cursor)); }
  int selectionEnd() const { return int(std::max(m_anchor, m_cursor)); }
  int cursorPiece() const { return pieceAt(m_cursor); }
  QString selectedText() const;
  // A press in a piece starts a selection there; a drag (or Shift+press)
  // moves its end, into whichever piece the pointer is over.
  Q_INVOKABLE void selectFrom(int piece, int pos);
  Q_INVOKABLE void selectTo(int piece, int pos);
  // A double press selects the word there (the run of spaces or the mark
  // between two words when it lands on one), as a text box does.
  Q_INVOKABLE void selectWordAt(int piece, int pos);
  // The slice of the selection inside a piece, in the piece's own offsets.
  Q_INVOKABLE int sliceStart(int piece) const;
  Q_INVOKABLE int sliceEnd(int piece) const;
  // The moving end inside its piece.
  Q_INVOKABLE int cursorInPiece() const;
  // Shift+arrows, Shift+Home/End, Shift+Page keys extend the selection;
  // Ctrl+A selects all, Ctrl+C copies the selection. False for other keys.
  Q_INVOKABLE bool selectionKey(int key, int modifiers);

  QCoro::Task<> runTestNotification();
  QCoro::Task<> changeFileLog(bool on);
  // Read on a worker thread; the newest request's answer wins.
  QCoro::Task<> readLog();

signals:
  void changed();
  void selectionChanged();

private:
  const QStringList &pieces() const;
  int pieceAt(qsizetype offset) const;
  qsizetype pieceStart(int piece) const;
  void setPieces(QString text, QStringList chunks);
  void setSelection(qsizetype anchor, qsizetype cursor);
  qsizetype lineMove(qsizetype from, int lines) const;

  bool m_isFileLogEnabled = false;
  QString m_logContent;
  QStringList m_logChunks;
  QStringListModel m_logModel;
  bool m_readingLog = false;
  int m_readSerial = 0;
  // Where each piece starts in logBoxText.
  QList<qsizetype> m_pieceStarts{0};
  qsizetype m_anchor = 0;
  qsizetype m_cursor = 0;
};
