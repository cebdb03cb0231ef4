#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Typed reads of one database row (column name to value, as the access layer
// gives it: qint64, double, QString, QByteArray or a null QVariant). Every
// problem is collected, so a record can refuse a row with one log line that
// names all bad columns instead of crashing or guessing.
class RowReader {
public:
  explicit RowReader(const QVariantMap &row) : m_row(row) {}

  // Present and an integer.
  std::optional<qint64> reqInt(const QString &key);
  // Null or missing gives none; anything but an integer is a fault.
  std::optional<qint64> optInt(const QString &key);
  std::optional<QString> reqText(const QString &key);
  std::optional<QString> optText(const QString &key);
  // A present text that parses as an ISO-8601 time.
  std::optional<QDateTime> reqTime(const QString &key);
  // Missing or null gives none; a present value must be a parseable text.
  std::optional<QDateTime> optTime(const QString &key);
  // Must be a text; a text that is no time gives none without a fault.
  std::optional<QDateTime> lenientTime(const QString &key);
  // Like lenientTime, but null or missing is accepted too.
  std::optional<QDateTime> lenientOptTime(const QString &key);

  bool ok() const { return m_errors.isEmpty(); }
  QString errorText() const { return m_errors.join(QStringLiteral(", ")); }
  void fail(const QString &message) { m_errors.append(message); }

  static bool isAbsent(const QVariant &value);
  static bool isInteger(const QVariant &value);
  static bool isText(const QVariant &value);

private:
  const QVariantMap &m_row;
  QStringList m_errors;
};

namespace IsoTime {
// Accepts "T" or a blank between date and time, with or without fraction and
// offset; a text without offset is local time.
std::optional<QDateTime> parse(const QString &text);
// Local time, date "T" time with milliseconds, no offset.
QString toLocalText(const QDateTime &time);
// The stored form of an optional time: its text, or null.
QVariant toColumn(const std::optional<QDateTime> &time);
} // namespace IsoTime

// An optional text as a column value: the text, or null.
QVariant optionalColumn(const std::optional<QString> &value);
QVariant optionalColumn(const std::optional<qint64> &value);

// Copies the named columns of a row, in order; a missing column is null.
QVariantMap copyColumns(const QVariantMap &row, const QStringList &columns);
