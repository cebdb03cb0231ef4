/*
 * Builds a WHERE clause that filters an FTS5 table by exact column values. When every value has a
 * token, a MATCH on the full-text index goes in front of the comparisons. The MATCH query text is
 * bound first because its placeholder comes before theirs.
 */
#include "store/helper/fts_filter.h"

#include "store/repo/database.h"

#include <QStringList>

#include <algorithm>

namespace {
bool hasToken(const QString &text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// Wraps text as an FTS5 string, doubling any inner quote: a"b gives "a""b".
QString phrase(QString text) {
  return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}
} // namespace

FtsFilter::Condition FtsFilter::equalTo(const QString &table, const QList<QPair<QString, QVariant>> &columnValues) {
  QStringList exact;
  QVariantList exactArgs;
  QStringList match;
  // With no pairs the result is an empty where and no arguments.
  bool indexable = !columnValues.isEmpty();
  for (const auto &[column, value] : columnValues) {
    exact << Database::quoteIdentifier(column) + QStringLiteral(" = ?");
    exactArgs << value;
    const QString text = value.toString();
    // A single value without a token, such as "" or "--", drops the index lookup for the whole
    // condition.
    if (!hasToken(text)) indexable = false;
    match << QLatin1Char('{') + column + QStringLiteral("} : ") + phrase(text);
  }
  const QString exactWhere = exact.join(QStringLiteral(" AND "));
  if (!indexable) return {exactWhere, exactArgs};
  QVariantList args{match.join(QStringLiteral(" AND "))};
  args << exactArgs;
  return {Database::quoteIdentifier(table) + QStringLiteral(" MATCH ? AND ") + exactWhere, args};
}
