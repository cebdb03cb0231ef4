#pragma once

#include "store/repo/database.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <optional>

// The guarded operations: every query and write of the application goes
// through one of these. A failure is logged (logsErr) as one detailed report
// and gives the empty result, so callers never handle database errors.
namespace DatabaseMethods {

// Bound arguments that may be absent; a report writes an absent list as
// "null". `{}` is absent, `QVariantList{}` is an empty list, `{a, b}` two
// arguments. Pass an existing QVariantList without braces: `{list}` would be
// one argument holding the list.
struct DbArgs {
  DbArgs() = default;
  DbArgs(std::nullopt_t) {}
  DbArgs(QVariantList values) : list(std::move(values)) {}
  DbArgs(std::initializer_list<QVariant> values) : list(QVariantList(values)) {}
  std::optional<QVariantList> list;
};

// Absent fields are left out of the statement and logged as "null".
struct QueryOptions {
  std::optional<QStringList> columns;
  std::optional<QString> where;
  DbArgs whereArgs;
  std::optional<QString> orderBy;
  std::optional<qint64> limit;
  std::optional<qint64> offset;
};

QCoro::Task<DbRows> tryQuery(Database db, QString table, QueryOptions options = {});
QCoro::Task<DbRows> tryRawQuery(Database db, QString sql, DbArgs arguments = {});
// The new row's id, 0 on error.
QCoro::Task<qint64> tryInsert(Database db, QString table, QVariantMap values);
// The number of rows changed, 0 on error.
QCoro::Task<qint64> tryUpdate(Database db, QString table, QVariantMap values, std::optional<QString> where = {},
                              DbArgs whereArgs = {});
// The number of rows deleted, 0 on error.
QCoro::Task<qint64> tryDelete(Database db, QString table, std::optional<QString> where = {},
                              DbArgs whereArgs = {});
QCoro::Task<> tryExecute(Database db, QString sql, DbArgs arguments = {});

// For statements run by other means (several in one job, Database::run):
// the access layer's arguments of a query, and the report the guarded
// operation would log for a failure.
QueryArgs queryArgsOf(const QueryOptions &options);
QString tryQueryReport(const QString &error, const QString &table, const QueryOptions &options);
QString tryRawQueryReport(const QString &error, const QString &sql, const DbArgs &arguments);

// How values appear in the reports: lists as "[a, b]", maps as "{k: v}",
// an absent or null value as "null".
QString describe(const QVariant &value);

} // namespace DatabaseMethods

namespace StringExtension {
// Keeps only the characters "A" to "Z" and "a" to "z".
QString onlyAlphabet(const QString &text);
// First character upper case, the rest lower case; "" stays "".
QString ucfirst(const QString &text);
// The next free variant of a name: "Folder" -> "Folder (1)",
// "A (2) B (2)" -> "A (3) B (3)" (every copy of the first number group).
QString uniqueByIncrement(const QString &text);
} // namespace StringExtension

// A colour without QtGui; channels run from 0 to 1.
struct ColorValue {
  double a = 0, r = 0, g = 0, b = 0;

  static ColorValue fromArgb(quint32 argb);
  // Each channel times 255, rounded, low 8 bits.
  quint32 toArgb() const;
  bool operator==(const ColorValue &) const = default;
};

namespace HexColor {
// "#rrggbb", "rrggbb", "#aarrggbb" or "aarrggbb"; six- and seven-character
// texts are opaque. Text that does not parse as hexadecimal gives none.
std::optional<ColorValue> fromHex(const QString &text);
// "#aarrggbb" in lower case.
QString toHex(const ColorValue &color);
} // namespace HexColor

// Durations are std::chrono::milliseconds.
namespace DurationExtension {
// "hh:mm:ss", hours not wrapped at 24: 100 h gives "100:00:00".
QString toMediaTime(std::chrono::milliseconds duration);
// "hh ঘণ্টা mm মিনিট"; seconds are dropped.
QString toHumanTime(std::chrono::milliseconds duration);
} // namespace DurationExtension

namespace DateTimeExtension {
// "Just now", "1 minute ago", "3 hours ago", "2 days ago", "12 months ago",
// "1 year ago"; days count 24-hour periods, months 30 days, years 365 days.
// A time in the future gives "Just now".
QString getTimeAgo(const QDateTime &time, const QDateTime &now = QDateTime::currentDateTime());
} // namespace DateTimeExtension
