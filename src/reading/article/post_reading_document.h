#pragma once

#include "reading/article/post_content.h"

#include <QList>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <utility>

class PostContentModel;

// The article as one text a screen reader reads: the header lines (title,
// author, date) and then every block of the body, one line each, in order.
// Qt 6.4 gives Orca no way to read on from one text item to the next, and
// Qt Quick's own text interface works only for TextEdit, so this item is
// the article's one text on the accessibility bus, with a caret: say-all
// reads it to its end, the block being read is scrolled into view.
// The caret drives the view: Up and Down move it by a line as drawn (a
// wrapped line of a paragraph, a picture, a table cell) and the view follows
// by a steady step that keeps the caret's line near its place under the
// bar. Only a view moved by other means (the wheel, Page Down) takes the
// caret along to its first line shown, and such a caret never counts as
// read.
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
  // The whole height of that bar: it comes back whole on the way up.
  Q_PROPERTY(qreal barHeight MEMBER m_barHeight NOTIFY viewTopInsetChanged)
  // The gap above the title, where the caret's line rests under the bar.
  Q_PROPERTY(qreal restGap READ restGap CONSTANT)
  // The items the header lines show in, one for each entry of header.
  Q_PROPERTY(QVariantList headerItems MEMBER m_headerItems NOTIFY modelChanged)
  // Shown together with the last line by Ctrl+End (the read banner).
  Q_PROPERTY(QQuickItem *endItem MEMBER m_endItem NOTIFY modelChanged)
  // A screen reader's say-all is reading the text: the view it scrolls
  // there is no sign of what was read.
  Q_PROPERTY(bool sayAllActive READ sayAllActive NOTIFY sayAllActiveChanged)

public:
  struct Line {
    QString text;
    int row = -1; // -1: a header line
    int start = 0;
    int header = -1; // the header entry of a header line
  };
  // A line as drawn: a wrapped line of a paragraph, or a whole block that
  // is no text. top and height are in item's coordinates; item is null
  // while its block is not built.
  struct DrawnLine {
    int start = 0;
    int end = 0;
    QQuickItem *item = nullptr;
    qreal top = 0;
    qreal height = 0;
  };
  static constexpr qreal kRestGap = 20;
  // Who moved the caret: the user's caret keys and a screen reader's own
  // moves show its line and can reach the end; a caret that follows the view
  // does neither.
  enum class Cause { Keys, ScreenReader, View };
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
  // Set by a screen reader or the view: its line is shown, and the caret
  // set on the last sentence counts as the end reached.
  void setCursorPosition(int position) { moveCaret(position, Cause::ScreenReader); }
  void moveCaret(int position, Cause cause);
  qreal restGap() const { return kRestGap; }
  bool sayAllActive() const { return m_sayAll; }
  void setSayAllActive(bool active);
  // The lines as drawn now, in text order, covering every line of text.
  QList<DrawnLine> drawnLines() const;
  // The drawn line holding offset; -1 without lines.
  static int drawnLineAt(const QList<DrawnLine> &lines, int offset);
  // From where a caret moved by cause counts as having read the post to
  // its end; -1 when none does.
  int endOffset(Cause cause) const;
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
  void sayAllActiveChanged();
  // The caret reached the post's end: moved onto its last line by the caret
  // keys, or set on its last sentence by a screen reader whose say-all ended
  // there (once a text).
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
  void noteReached(int offset, Cause cause);
  // One press of Up or Down; false when there is nothing to read.
  bool stepLine(bool down);
  void showDrawnLine(const DrawnLine &line, bool withEnd);
  // Where a drawn line is in the view: its top and bottom below the view's top.
  std::optional<std::pair<qreal, qreal>> placeInView(const DrawnLine &line) const;
  void setViewY(double y);
  QQuickItem *headerItemOf(const Line &line) const;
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
  bool m_sayAll = false;
  qreal m_barHeight = 0;
  QVariantList m_headerItems;
  QPointer<QQuickItem> m_endItem;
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
