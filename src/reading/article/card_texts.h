#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QQmlEngine>
#include <QString>

// What article cards work out from their texts beyond the post's fields:
// the name a screen reader reads, the highlighted title fitted to its lines
// and the colour behind a tinted card.
class CardTexts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
public:
  static inline const QString kEllipsis = QStringLiteral("\u2026");

  explicit CardTexts(QObject *parent = nullptr) : QObject(parent) {}

  // The card's name: the title, then its date (or age) or, without one, its
  // excerpt, then ", Read" for a read post.
  static QString accessibleName(const QString &title, const QString &dateOrAge, const QString &excerpt, bool isRead);
  // The card's description: every other text it shows, which a screen reader
  // says as the card takes the focus (the texts themselves are the card's and
  // are not read on their own): "Article", then " by " and the author, then
  // ": " and the excerpt, then ", " and the reading time, each when shown.
  static QString accessibleDescription(const QString &author, const QString &excerpt, const QString &estimated);

  // The lines text takes when wrapped (at word boundaries, or anywhere in
  // a word longer than the line) to width in font.
  static int lineCount(const QString &text, const QFont &font, double width);
  // How much of text fits in maxLines lines once the ellipsis follows it:
  // its whole length when it fits as it is, else the longest start that
  // ends on a character boundary.
  static qsizetype fittingLength(const QString &text, const QFont &font, double width, int maxLines);
  // The title with the query marked, as rich text held to maxLines lines:
  // cut and ended by the ellipsis when longer (rich text draws no ellipsis
  // and no line limit of its own).
  Q_INVOKABLE static QString fittedHighlight(const QString &title, const QString &query, bool ignoreCase,
                                             const QColor &highlightColor, const QFont &font, double width,
                                             int maxLines);

  // The colour a translucent tint gives over base: what lies behind the
  // thumbnail of a tinted card, so its rounded corners match the card.
  Q_INVOKABLE static QColor over(const QColor &base, const QColor &tint);
  // The colour drawn at the given opacity: its alpha scaled by it.
  Q_INVOKABLE static QColor faded(const QColor &color, double opacity);
};
