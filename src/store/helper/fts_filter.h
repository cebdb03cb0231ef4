#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantList>

// Plain comparisons on an FTS5 table's columns read the whole table. The
// full-text index finds the candidate rows first (each value's text is
// tokenized the same way as the stored one) and the comparisons keep the
// result exact.
namespace FtsFilter {

struct Condition {
  QString where;
  QVariantList args;
};

// "<table> MATCH ? AND c1 = ? AND c2 = ?" with its arguments; the plain
// comparisons alone when a value has no token to look up.
Condition equalTo(const QString &table, const QList<QPair<QString, QVariant>> &columnValues);

} // namespace FtsFilter
