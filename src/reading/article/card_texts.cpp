/*
 * Turns an article card's texts into what a screen reader says, and fits a highlighted title to a
 * line budget. lineCount lays the text out with QTextLayout. fittingLength uses lineCount to
 * binary-search grapheme boundaries for the longest start that still fits with the ellipsis, and
 * fittedHighlight marks that start through SharedViews::highlightedRichText. The two colour
 * helpers stand alone: one scales alpha, the other composites a tint over an opaque base.
 */
#include "reading/article/card_texts.h"

#include "reading/components/shared_views.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

QString CardTexts::accessibleName(const QString &title, const QString &dateOrAge, const QString &excerpt,
                                  bool isRead) {
  QString name = title;
  // The excerpt is used only when the date-or-age text is empty. For example, title "A", no date,
  // excerpt "B" and read gives "A, B, Read".
  const QString context = !dateOrAge.isEmpty() ? dateOrAge : excerpt;
  if (!context.isEmpty()) name += QStringLiteral(", ") + context;
  if (isRead) name += QStringLiteral(", Read");
  return name;
}

QString CardTexts::accessibleDescription(const QString &author, const QString &excerpt, const QString &estimated) {
  QString description = QStringLiteral("Article");
  if (!author.isEmpty()) description += QStringLiteral(" by ") + author;
  if (!excerpt.isEmpty()) description += QStringLiteral(": ") + excerpt;
  if (!estimated.isEmpty()) description += QStringLiteral(", ") + estimated;
  return description;
}

int CardTexts::lineCount(const QString &text, const QFont &font, double width) {
  if (text.isEmpty()) return 0;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width is clamped to at least 1, so a zero or negative width still lays out, with each
    // line holding as little as the wrap mode allows.
    line.setLineWidth(std::max(1.0, width));
    ++lines;
  }
  layout.endLayout();
  return lines;
}

qsizetype CardTexts::fittingLength(const QString &text, const QFont &font, double width, int maxLines) {
  // A maxLines of zero or less means no limit, so the whole length is returned without any search.
  if (maxLines <= 0 || lineCount(text, font, width) <= maxLines) return text.size();
  // Cut only between characters as drawn, never inside a letter and its signs.
  QList<qsizetype> cuts;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  // Only interior boundaries are collected: 0 and the text's end are left out, since the whole
  // text is already known not to fit.
  for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size(); at = finder.toNextBoundary()) cuts << at;
  qsizetype low = 0;
  qsizetype high = cuts.size() - 1;
  // The binary search relies on a longer cut never taking fewer lines. best stays 0 when even the
  // shortest cut overflows, and fittedHighlight then shows the ellipsis alone.
  qsizetype best = 0;
  while (low <= high) {
    const qsizetype middle = (low + high) / 2;
    // Trimming keeps a space before the cut from being measured. A cut after "Hello " is measured
    // as "Hello…".
    const QString shown = text.left(cuts[middle]).trimmed() + kEllipsis;
    if (lineCount(shown, font, width) <= maxLines) {
      best = cuts[middle];
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return best;
}

QString CardTexts::fittedHighlight(const QString &title, const QString &query, bool ignoreCase,
                                   const QColor &highlightColor, const QFont &font, double width, int maxLines) {
  // A width of zero or less means the text has not been laid out yet, so the title is highlighted
  // whole and not cut.
  if (width <= 0) return SharedViews::highlightedRichText(title, query, ignoreCase, highlightColor);
  const qsizetype length = fittingLength(title, font, width, maxLines);
  if (length >= title.size()) return SharedViews::highlightedRichText(title, query, ignoreCase, highlightColor);
  return SharedViews::highlightedRichText(title.left(length).trimmed() + kEllipsis, query, ignoreCase, highlightColor);
}

QColor CardTexts::faded(const QColor &color, double opacity) {
  QColor out = color;
  // Opacity is clamped to 0..1 before scaling. An alpha of 0.8 at opacity 0.5 becomes 0.4.
  out.setAlphaF(float(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
  return out;
}

QColor CardTexts::over(const QColor &base, const QColor &tint) {
  const double a = tint.alphaF();
  // Each channel is mixed by the tint's alpha, and the result keeps the base's alpha. A black tint
  // at alpha 0.25 over white gives 0.75 grey.
  auto mix = [a](double under, double top) { return top * a + under * (1 - a); };
  return QColor::fromRgbF(float(mix(base.redF(), tint.redF())), float(mix(base.greenF(), tint.greenF())),
                          float(mix(base.blueF(), tint.blueF())), float(base.alphaF()));
}
