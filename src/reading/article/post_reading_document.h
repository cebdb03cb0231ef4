#pragma once

#include "reading/article/post_content.h"

#include <QList>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QStringList>

class PostContentModel;

// The article as one text a screen reader reads: the header lines (title,
// author, date) and then every block of the body, one line each, in order.
// Qt 6.4 gives Orca no way to read on from one text item to the next, and
// Qt Quick's own text interface works only for TextEdit, so this item is
// the article's one text on the accessibility bus, with a caret: say-all
// reads it to its end, Up and Down scroll the view as everywhere else and the
// caret follows the first line shown, the block being read is scrolled into
// view.
class PostReadingDocument : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(PostContentModel *model READ model WRITE setModel NOTIFY modelChanged)
  Q_PROPERTY(QStringList header READ header WRITE setHeader NOTIFY headerChanged)
  // Shown for the header lines; the body's blocks are the children of
  // blocksItem that carry the row as "index".
  Q_PROPERTY(QQuickItem *headerItem MEMBER m_headerItem NOTIFY modelChanged)
  Q_PROPERTY(QQuickItem *blocksItem MEMBER m_blocksItem NOTIFY modelChanged)
  Q_PROPERTY(QString text READ text NOTIFY textChanged)
  Q_PROPERTY(int cursorPosition READ cursorPosition WRITE setCursorPosition NOTIFY cursorPositionChanged)
  // The body row of the caret's line; -1 on a header line.
  Q_PROPERTY(int currentRow READ currentRow NOTIFY cursorPositionChanged)
  // The Flickable the article scrolls in (by default the nearest one around
  // the document, which may also sit outside it, first in the Tab order).
  Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
  // How much of the scrolling view's top is covered (a floating bar): a
  // line under it is not shown.
  Q_PROPERTY(qreal viewTopInset MEMBER m_viewTopInset NOTIFY viewTopInsetChanged)

public:
  struct Line {
    QString text;
    int row = -1; // -1: a header line
    int start = 0;
  };
  // A stretch of the text in one language: "bn" for Bengali script, empty
  // for the rest (left to the reader's own voice). Spaces, digits and
  // punctuation go with the letters before them.
  struct LanguageRun {
    int start = 0;
    int end = 0;
    QString language;
    friend bool operator==(const LanguageRun &, const LanguageRun &) = default;
  };
  static QList<LanguageRun> languageRuns(const QString &text);

  explicit PostReadingDocument(QQuickItem *parent = nullptr);

  // What a block reads as: its text, "Image" with its description, the
  // separator, "Video", a frame's address; nothing for an empty element.
  static QString blockText(const PostContentBlock &block);
  // The text as a screen reader gets it: Bengali digits as ASCII ones, one
  // for one. Speech Dispatcher 0.11's espeak-ng module, under an English
  // voice and in the SSML that Orca sends, dies on an utterance that holds
  // a Bengali digit after one of Bengali letters; the shown and stored text
  // keep their digits.
  static QString spokenForm(QString text);
  // The lines of the header (empty ones left out) and the blocks.
  static QList<Line> lines(const QStringList &header, const QList<PostContentBlock> &blocks);

  PostContentModel *model() const { return m_model; }
  void setModel(PostContentModel *model);
  QStringList header() const { return m_header; }
  void setHeader(const QStringList &header);
  const QString &text() const { return built().m_text; }
  const QList<Line> &readingLines() const { return built().m_lines; }
  QQuickItem *view() const { return m_view; }
  void setView(QQuickItem *view);
  int cursorPosition() const { return m_cursor; }
  void setCursorPosition(int position);
  int currentRow() const;
  // The line holding offset (the last one past the end).
  int lineAt(int offset) const;
  // The screen reader is reading at offset: its block comes into view.
  void followReading(int offset);
  // The first line whose block shows in the scrolling view; -1 without one.
  int firstLineShown() const;
  // The run of languageRuns holding offset.
  LanguageRun languageAt(int offset) const;
  // Where Ctrl+Left and Ctrl+Right put the caret: the start of the word
  // before or after offset.
  int wordStart(int offset, bool forward) const;

signals:
  void modelChanged();
  void headerChanged();
  void textChanged();
  void cursorPositionChanged();
  void viewTopInsetChanged();
  void viewChanged();
  // The caret reached the last line: by the keys, or set there by a screen
  // reader whose say-all ended on it (once a text).
  void endReached();

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void itemChange(ItemChange change, const ItemChangeData &value) override;
  void componentComplete() override;
  void updatePolish() override;

private:
  // The header's lines and the model come in one by one while the page
  // opens: the text is built once, before the next frame or when read.
  void rebuild();
  void build();
  const PostReadingDocument &built() const;
  void showLine(int line);
  void noteReached(int line);
  QQuickItem *itemOfLine(int line) const;
  bool inView(QQuickItem *item) const;
  int firstLineOfRow(int row) const;
  // The view the document scrolls in moved: the caret follows what shows.
  void watchView(QQuickItem *view);
  Q_SLOT void viewMoved();
  void followView();

  QPointer<PostContentModel> m_model;
  QStringList m_header;
  QPointer<QQuickItem> m_headerItem;
  QPointer<QQuickItem> m_blocksItem;
  QList<Line> m_lines;
  QString m_text;
  QList<LanguageRun> m_languages;
  bool m_endReported = false;
  int m_cursor = 0;
  int m_shownLine = -1;
  bool m_dirty = true;
  qreal m_viewTopInset = 0;
  QPointer<QQuickItem> m_view;
  bool m_viewGiven = false;
  QMetaObject::Connection m_viewMoves;
  double m_viewY = 0;
  // The view is being moved to the caret's own line.
  bool m_showing = false;
  bool m_followPending = false;
};
