/*
 * Static helpers for the views: alert colours and icons by type name, search highlighting, border
 * width defaults, site title and colour lookups, a playlist URL check, key scrolling and the
 * placeholder image's URL. highlightRuns is the core, and runs() and highlightedRichText() both
 * build on it. It finds the query in a folded copy of the text, maps each match back to original
 * positions, and widens the match to whole grapheme clusters. Joined together, the runs it returns
 * always give back the text unchanged.
 */
#include "reading/components/shared_views.h"

#include "shell/components/key_scroll.h"
#include <QTextBoundaryFinder>

#include "store/constants/const.h"
#include "store/helper/assets.h"
#include "store/helper/search_fold.h"
#include "store/model/yt.h"

#include <QFileInfo>
#include <QtNumeric>
#include <QUrlQuery>

#include <algorithm>

// Three colours and an icon name per alert type.
xAlert::xAlert(QObject *parent) : QObject(parent) {
  colors = {
      {AlertType::danger, {QColor(0xf8, 0xd7, 0xda), QColor(0x72, 0x1c, 0x24), QColor(0xf5, 0xc6, 0xcb)}},
      {AlertType::warning, {QColor(0xff, 0xf3, 0xcd), QColor(0x85, 0x64, 0x04), QColor(0xff, 0xee, 0xba)}},
      {AlertType::success, {QColor(0xd4, 0xed, 0xda), QColor(0x15, 0x57, 0x24), QColor(0xc3, 0xe6, 0xcb)}},
      {AlertType::info, {QColor(0xd1, 0xec, 0xf1), QColor(0x0c, 0x54, 0x60), QColor(0xbe, 0xe5, 0xeb)}},
  };
  icons = {
      {AlertType::danger, QStringLiteral("error")},
      {AlertType::warning, QStringLiteral("warning")},
      {AlertType::success, QStringLiteral("check_circle")},
      {AlertType::info, QStringLiteral("info")},
  };
}

// An exact, case-sensitive match; any other name, such as "Danger", gives info.
AlertType xAlert::typeFromName(const QString &name) {
  if (name == QLatin1String("success")) return AlertType::success;
  if (name == QLatin1String("warning")) return AlertType::warning;
  if (name == QLatin1String("danger")) return AlertType::danger;
  return AlertType::info;
}

AlertColor xAlert::colorOf(const QString &typeName) const { return colors.value(typeFromName(typeName)); }

QString xAlert::iconOf(const QString &typeName) const { return icons.value(typeFromName(typeName)); }

namespace {

// A folded copy of a text with, for each of its code units, the bounds of
// the original code points it came from.
struct FoldedText {
  QString folded;
  QList<qsizetype> origStart;
  QList<qsizetype> origEnd;
};

// Search compares texts that look the same as one (store/helper/search_fold.h),
// and so does the highlight. The text is folded in pieces cut where the
// canonical form never joins across, so every folded code unit maps back to
// its piece of the original, whatever the fold made longer or shorter there.
FoldedText fold(const QString &text, bool ignoreCase) {
  FoldedText out;
  // Returns the code point at i and writes its length in code units to n: 2 for a complete
  // surrogate pair, else 1, so a lone surrogate counts as itself.
  const auto pointAt = [&text](qsizetype i, qsizetype *n) {
    const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    *n = pair ? 2 : 1;
    return pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : char32_t(text.at(i).unicode());
  };
  qsizetype i = 0;
  while (i < text.size()) {
    qsizetype n = 0;
    pointAt(i, &n);
    qsizetype end = i + n;
    // The first code point always joins the piece, so each piece holds at least one; the piece
    // then grows up to the next point SearchFold::isBoundary accepts.
    while (end < text.size()) {
      qsizetype m = 0;
      if (SearchFold::isBoundary(pointAt(end, &m))) break;
      end += m;
    }
    QString piece = SearchFold::fold(text.mid(i, end - i), false);
    // Lowercased per piece after the fold, as foldedQuery does to the query, so both sides are
    // compared in the same form.
    if (ignoreCase) piece = piece.toLower();
    // Every folded code unit of the piece maps to the piece's whole original range [i, end), so a
    // fold that lengthens or shortens the piece still maps back.
    for (qsizetype k = 0; k < piece.size(); ++k) {
      out.origStart.append(i);
      out.origEnd.append(end);
    }
    out.folded += piece;
    i = end;
  }
  return out;
}

QString foldedQuery(const QString &query, bool ignoreCase) {
  const QString folded = SearchFold::fold(query, false);
  return ignoreCase ? folded.toLower() : folded;
}

} // namespace

namespace {
// Returns at if it lies on a grapheme boundary, else the boundary before it, or 0 if there is
// none.
qsizetype clusterStart(const QString &text, qsizetype at) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(at);
  if (finder.isAtBoundary()) return at;
  const qsizetype previous = finder.toPreviousBoundary();
  return previous < 0 ? 0 : previous;
}
// Same idea forwards: the next boundary, or the text's end.
qsizetype clusterEnd(const QString &text, qsizetype at) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(at);
  if (finder.isAtBoundary()) return at;
  const qsizetype next = finder.toNextBoundary();
  return next < 0 ? text.size() : next;
}
} // namespace

QList<HighlightRun> SharedViews::highlightRuns(const QString &text, const QString &query, bool ignoreCase) {
  // An empty text or query gives one plain run holding the whole text.
  if (query.isEmpty() || text.isEmpty()) return {{text, false}};
  const FoldedText hay = fold(text, ignoreCase);
  const QString needle = foldedQuery(query, ignoreCase);
  QList<HighlightRun> runs;
  // A query that folds to nothing would match everywhere, so it also gives one plain run.
  if (needle.isEmpty()) return {{text, false}};

  qsizetype searchFrom = 0; // in the folded copy
  qsizetype cutFrom = 0; // in the original text
  while (true) {
    const qsizetype found = hay.folded.indexOf(needle, searchFrom);
    if (found < 0) break;
    const qsizetype foundEnd = found + needle.size();
    // A mark covers whole grapheme clusters: a vowel sign or virama split
    // from its letter would be drawn on a dotted circle.
    const qsizetype start = std::max(clusterStart(text, hay.origStart.at(found)), cutFrom);
    // foundEnd - 1 is the match's last folded unit; the original end of its piece is rounded out
    // to a cluster end.
    const qsizetype end = clusterEnd(text, hay.origEnd.at(foundEnd - 1));
    searchFrom = foundEnd;
    // Example: two matches inside one folded piece map to the same range; the second gets start =
    // cutFrom = end, so it is skipped.
    if (end <= start) continue; // inside a code point already highlighted
    if (start > cutFrom) runs.append({text.mid(cutFrom, start - cutFrom), false});
    runs.append({text.mid(start, end - start), true});
    cutFrom = end;
  }
  // Any text after the last mark becomes a final plain run.
  if (cutFrom < text.size()) runs.append({text.mid(cutFrom), false});
  return runs;
}

QVariantList SharedViews::runs(const QString &text, const QString &query, bool ignoreCase) {
  QVariantList list;
  for (const HighlightRun &run : highlightRuns(text, query, ignoreCase)) list.append(QVariant::fromValue(run));
  return list;
}

bool SharedViews::hasHighlight(const QString &text, const QString &query) {
  // A query of joiners only folds to nothing: nothing to mark.
  return !text.isEmpty() && !query.isEmpty() && !SearchFold::fold(query, false).isEmpty();
}

QString SharedViews::highlightedRichText(const QString &text, const QString &query, bool ignoreCase,
                                         const QColor &highlightColor) {
  // Example: the colour (255, 235, 59, 128) gives "rgba(255,235,59,128)", with the alpha written
  // as the 0 to 255 channel value.
  const QString background = QStringLiteral("rgba(%1,%2,%3,%4)")
                                 .arg(highlightColor.red())
                                 .arg(highlightColor.green())
                                 .arg(highlightColor.blue())
                                 .arg(highlightColor.alpha());
  // pre-wrap keeps spaces and line breaks as typed, and each run is HTML-escaped so the text
  // cannot add markup.
  QString html = QStringLiteral("<span style=\"white-space: pre-wrap\">");
  for (const HighlightRun &run : highlightRuns(text, query, ignoreCase)) {
    const QString escaped = run.text.toHtmlEscaped();
    if (run.highlighted)
      html += QStringLiteral("<span style=\"color: #000000; background-color: ") + background + QStringLiteral("\">") +
              escaped + QStringLiteral("</span>");
    else
      html += escaped;
  }
  return html + QStringLiteral("</span>");
}

// Returns zero without a usable border colour. A given non-negative number wins; otherwise the
// theme's default applies. Example: a colour set, no width, dark theme gives kDarkBorderWidth.
double SharedViews::appInkBorderWidth(const QVariant &borderColor, const QVariant &borderWidth, bool isDark) {
  const bool hasColor = borderColor.isValid() && !borderColor.isNull() && borderColor.value<QColor>().isValid();
  if (!hasColor) return 0;
  bool ok = false;
  const double width = borderWidth.toDouble(&ok);
  if (borderWidth.isValid() && !borderWidth.isNull() && ok && width >= 0) return width;
  return isDark ? kDarkBorderWidth : kLightBorderWidth;
}

// An unknown key is shown as itself.
QString SharedViews::siteTitle(const QString &siteKey) { return Const::SITES_TITLE().value(siteKey, siteKey); }

QColor SharedViews::siteColor(const QString &siteKey) {
  const auto colors = Const::SITES_COLOR();
  const auto it = colors.constFind(siteKey);
  // Unknown sites get a fixed grey.
  if (it == colors.constEnd()) return QColor(0x9e, 0x9e, 0x9e);
  return QColor::fromRgba(*it);
}

QString SharedViews::playlistUrlHint() { return YTUrls::playlistPageUrl(QStringLiteral("PLxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx")); }

bool SharedViews::isPlaylistUrl(const QString &text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) return false;
  if (url.path() != QLatin1String("/playlist")) return false;
  return !QUrlQuery(url).queryItemValue(QStringLiteral("list")).trimmed().isEmpty();
}

// Hands the key and view geometry to KeyScrollRules::target unchanged.
double SharedViews::scrollTarget(int key, int modifiers, double contentY, double originY, double contentHeight,
                                 double viewHeight) {
  return KeyScrollRules::target(key, modifiers, contentY, originY, contentHeight, viewHeight);
}

QUrl SharedViews::placeholderImageSource() {
  const QString path = Assets::path(kPlaceholderAsset);
  // Gives an empty URL rather than one pointing at a missing or non-regular file.
  if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
  return QUrl::fromLocalFile(path);
}
