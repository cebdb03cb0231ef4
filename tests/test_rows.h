#pragma once

#include <QVariant>
#include <QVariantMap>

// Marks a column to be removed from a row rather than set, for tables of
// malformed rows.
inline const QVariant kRemove = QVariant(QStringLiteral("<remove>"));

inline QVariantMap withColumn(QVariantMap row, const QString &column, const QVariant &value) {
  if (value == kRemove)
    row.remove(column);
  else
    row.insert(column, value);
  return row;
}
