/*
 * Helpers shared across the store: guarded database calls, the text form their failure reports
 * give values, and small string, colour, duration and relative-time formatters. Each guarded call
 * awaits one Database operation and returns its value on success. On failure it logs one
 * multi-line report through logsErr and returns empty rows or 0. The report builders are also
 * callable on their own, so statements run another way can log the same text.
 */
#include "store/helper/extensions.h"

#include "store/helper/logger.h"

#include <QCoroFuture>
#include <QRegularExpression>

#include <cmath>

// ---------------------------------------------------------------- DatabaseMethods

namespace {

// The text reports use for an absent or null value, and for fields the options cannot express.
const QString kNull = QStringLiteral("null");

// Whole finite numbers below 1e15 keep one decimal, so 3.0 prints "3.0" rather than "3"; others
// use the shortest form that reads back the same, e.g. 0.1 gives "0.1" and 1e20 gives "1e+20".
QString describeDouble(double value) {
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
    return QString::number(value, 'f', 1);
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Absent prints "null"; a present value goes through describe, so a limit of 10 prints "10".
template <class T> QString describeOptional(const std::optional<T> &value) {
  return value ? DatabaseMethods::describe(QVariant::fromValue(*value)) : kNull;
}

// An absent argument list prints "null", a present empty one "[]".
QString describeOptional(const DatabaseMethods::DbArgs &args) { return describeOptional(args.list); }

// Absent and empty lists both bind no arguments; only the report tells them apart.
QVariantList listOf(const DatabaseMethods::DbArgs &args) { return args.list.value_or(QVariantList()); }

} // namespace

QString DatabaseMethods::describe(const QVariant &value) {
  // Invalid and null variants both print "null" before the type is looked at.
  if (!value.isValid() || value.isNull()) return kNull;
  switch (value.metaType().id()) {
  case QMetaType::Bool:
    return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  case QMetaType::Double:
  case QMetaType::Float:
    return describeDouble(value.toDouble());
  case QMetaType::QByteArray: {
    QStringList bytes;
    // Bytes print as unsigned numbers, so a byte 0xFF shows as 255 and not -1.
    for (char byte : value.toByteArray()) bytes << QString::number(quint8(byte));
    return QLatin1Char('[') + bytes.join(QStringLiteral(", ")) + QLatin1Char(']');
  }
  case QMetaType::QStringList:
  case QMetaType::QVariantList: {
    QStringList items;
    // Items recurse, so nested lists and maps print inside their own brackets.
    for (const QVariant &item : value.toList()) items << describe(item);
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
  }
  case QMetaType::QVariantMap: {
    QStringList items;
    const QVariantMap map = value.toMap();
    // QVariantMap iterates in key order, so entries appear sorted by key.
    for (auto it = map.cbegin(); it != map.cend(); ++it) items << it.key() + QStringLiteral(": ") + describe(it.value());
    return QLatin1Char('{') + items.join(QStringLiteral(", ")) + QLatin1Char('}');
  }
  default:
    return value.toString();
  }
}

// Absent options become empty values (no columns, empty where and orderBy), while limit and offset
// stay optional for the access layer.
QueryArgs DatabaseMethods::queryArgsOf(const QueryOptions &options) {
  QueryArgs args;
  args.columns = options.columns.value_or(QStringList());
  args.where = options.where.value_or(QString());
  args.whereArgs = listOf(options.whereArgs);
  args.orderBy = options.orderBy.value_or(QString());
  args.limit = options.limit;
  args.offset = options.offset;
  return args;
}

QString DatabaseMethods::tryQueryReport(const QString &error, const QString &table, const QueryOptions &options) {
  // Fields the options cannot carry (distinct, groupBy, having) are always written as null.
  return QStringLiteral("\n\n          Error in tryQuery: ") + error +
         QStringLiteral(", \n          table: ") + table +
         QStringLiteral(",\n          distict: ") + kNull +
         QStringLiteral(",\n          columns: ") + describeOptional(options.columns) +
         QStringLiteral(",\n          where: ") + options.where.value_or(kNull) +
         QStringLiteral(",\n          whereArgs: ") + describeOptional(options.whereArgs) +
         QStringLiteral("\n          groupBy: ") + kNull +
         QStringLiteral(",\n          having: ") + kNull +
         QStringLiteral(",\n          orderBy: ") + options.orderBy.value_or(kNull) +
         QStringLiteral(",\n          limit: ") + describeOptional(options.limit) +
         QStringLiteral(",\n          offset: ") + describeOptional(options.offset) +
         QStringLiteral(",\n      ");
}

QString DatabaseMethods::tryRawQueryReport(const QString &error, const QString &sql, const DbArgs &arguments) {
  return QStringLiteral("\n\n            Error in tryRawQuery: ") + error +
         QStringLiteral(", \n            sql: ") + sql +
         QStringLiteral(",\n            arguments: ") + describeOptional(arguments) +
         QStringLiteral(",\n        ");
}

QCoro::Task<DbRows> DatabaseMethods::tryQuery(Database db, QString table, QueryOptions options) {
  // The report is built from the original options, not the converted arguments, so absent fields
  // show as null there.
  const DbResult<DbRows> result = co_await db.query(table, queryArgsOf(options));
  if (result.ok()) co_return result.value;
  logsErr(tryQueryReport(*result.error, table, options));
  // An empty row list here cannot be told apart from a query that matched nothing.
  co_return DbRows();
}

QCoro::Task<DbRows> DatabaseMethods::tryRawQuery(Database db, QString sql, DbArgs arguments) {
  const DbResult<DbRows> result = co_await db.rawQuery(sql, listOf(arguments));
  if (result.ok()) co_return result.value;
  logsErr(tryRawQueryReport(*result.error, sql, arguments));
  co_return DbRows();
}

QCoro::Task<qint64> DatabaseMethods::tryInsert(Database db, QString table, QVariantMap values) {
  const DbResult<qint64> result = co_await db.insert(table, values);
  if (result.ok()) co_return result.value;
  logsErr(QStringLiteral("\n\n          Error in tryInsert: ") + *result.error +
          QStringLiteral("\n          table: ") + table +
          QStringLiteral(",\n          values: ") + describe(values) +
          QStringLiteral(",\n          nullColumnHack: ") + kNull +
          QStringLiteral(",\n          conflictAlgorithm: ") + kNull +
          QStringLiteral(",\n      "));
  // Failure yields 0 after the report is logged.
  co_return 0;
}

QCoro::Task<qint64> DatabaseMethods::tryUpdate(Database db, QString table, QVariantMap values,
                                               std::optional<QString> where, DbArgs whereArgs) {
  // An absent where becomes an empty string, which the access layer receives in place of a
  // condition.
  const DbResult<qint64> result =
      co_await db.update(table, values, where.value_or(QString()), listOf(whereArgs));
  if (result.ok()) co_return result.value;
  logsErr(QStringLiteral("\n\n          Error in tryUpdate: ") + *result.error +
          QStringLiteral("\n          table: ") + table +
          QStringLiteral(",\n          values: ") + describe(values) +
          QStringLiteral(",\n          where: ") + where.value_or(kNull) +
          QStringLiteral(",\n          whereArgs: ") + describeOptional(whereArgs) +
          QStringLiteral(",\n          conflictAlgorithm: ") + kNull +
          QStringLiteral(",\n      "));
  // A failed update and one that matched no rows both give 0.
  co_return 0;
}

QCoro::Task<qint64> DatabaseMethods::tryDelete(Database db, QString table, std::optional<QString> where,
                                               DbArgs whereArgs) {
  const DbResult<qint64> result =
      co_await db.deleteRows(table, where.value_or(QString()), listOf(whereArgs));
  if (result.ok()) co_return result.value;
  logsErr(QStringLiteral("\n\n          Error in tryDelete: ") + *result.error +
          QStringLiteral("\n          table: ") + table +
          QStringLiteral(",\n          where: ") + where.value_or(kNull) +
          QStringLiteral(",\n          whereArgs: ") + describeOptional(whereArgs) +
          QStringLiteral(",\n      "));
  // A failed delete and one that matched no rows both give 0.
  co_return 0;
}

QCoro::Task<> DatabaseMethods::tryExecute(Database db, QString sql, DbArgs arguments) {
  const DbStatus result = co_await db.execute(sql, listOf(arguments));
  if (result.ok()) co_return;
  // tryExecute returns nothing, so a failure shows only in the log.
  logsErr(QStringLiteral("\n\n          Error in tryExecute: ") + *result.error +
          QStringLiteral(", \n          sql: ") + sql +
          QStringLiteral(",\n          arguments: ") + describeOptional(arguments) +
          QStringLiteral(",\n      "));
}

// ---------------------------------------------------------------- StringExtension

QString StringExtension::onlyAlphabet(const QString &text) {
  // Only ASCII letters pass; digits, spaces, punctuation and accented letters are dropped, e.g.
  // "Al-Fatiha 1" gives "AlFatiha".
  QString out;
  out.reserve(text.size());
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')) out.append(ch);
  }
  return out;
}

QString StringExtension::ucfirst(const QString &text) {
  if (text.isEmpty()) return text;
  // The first code point, so a surrogate pair is not split.
  const qsizetype firstLength = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
  // The rest is lowered, so "hELLO wORLD" gives "Hello world".
  return text.left(firstLength).toUpper() + text.mid(firstLength).toLower();
}

namespace {
// Decimal text plus one, without overflow; leading zeros are dropped as a
// number parser would.
QString incrementDecimal(QString digits) {
  qsizetype start = 0;
  while (start < digits.size() - 1 && digits.at(start) == u'0') ++start;
  digits = digits.mid(start);
  // Carries from the right: "199" becomes "200". When every digit is 9 the loop turns them all to
  // 0 and a 1 is prefixed, so "009" becomes "9" and then "10".
  for (qsizetype i = digits.size() - 1; i >= 0; --i) {
    if (digits.at(i) != u'9') {
      digits[i] = QChar(digits.at(i).unicode() + 1);
      return digits;
    }
    digits[i] = u'0';
  }
  return QLatin1Char('1') + digits;
}
} // namespace

QString StringExtension::uniqueByIncrement(const QString &text) {
  // Only the first parenthesised number is looked for; text without one gets " (1)" appended.
  static const QRegularExpression group(QStringLiteral("\\(([0-9]+)\\)"));
  const QRegularExpressionMatch match = group.match(text);
  if (!match.hasMatch()) return text + QStringLiteral(" (1)");
  QString result = text;
  // QString::replace changes every occurrence of the matched group, so "A (1) B (1)" gives "A (2)
  // B (2)", while "A (1) B (2)" also gives "A (2) B (2)".
  result.replace(match.captured(0), QLatin1Char('(') + incrementDecimal(match.captured(1)) + QLatin1Char(')'));
  return result;
}

// ---------------------------------------------------------------- HexColor

ColorValue ColorValue::fromArgb(quint32 argb) {
  // Each byte is divided by 255, so 0xff gives 1.0 and 0x33 gives 0.2.
  return {((argb >> 24) & 0xff) / 255.0, ((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0,
          (argb & 0xff) / 255.0};
}

namespace {
// Non-finite channels become 0. A channel of 1.2 gives llround(306) = 306, masked to 50.
quint32 channelByte(double channel) {
  if (!std::isfinite(channel)) return 0;
  // Low 8 bits of the rounded value, also for channels outside 0..1.
  return quint32(qint64(std::llround(channel * 255.0)) & 0xff);
}
} // namespace

quint32 ColorValue::toArgb() const {
  // Alpha goes in the top byte, then red, green and blue, matching the layout fromArgb reads.
  return channelByte(a) << 24 | channelByte(r) << 16 | channelByte(g) << 8 | channelByte(b);
}

std::optional<ColorValue> HexColor::fromHex(const QString &text) {
  QString hex;
  // Six or seven characters are taken as an opaque colour and get an "ff" alpha prefix: "#336699"
  // becomes "ff336699".
  if (text.size() == 6 || text.size() == 7) hex = QStringLiteral("ff");
  // Only the first '#' is removed, wherever it sits; any other '#' then fails the digit check.
  const qsizetype hash = text.indexOf(QLatin1Char('#'));
  hex += hash < 0 ? text : text.left(hash) + text.mid(hash + 1);
  // An empty text or a lone "#" gives none.
  if (hex.isEmpty()) return std::nullopt;
  for (QChar ch : std::as_const(hex)) {
    const char16_t u = ch.unicode();
    const bool digit = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    if (!digit) return std::nullopt;
  }
  bool ok = false;
  // More than 16 digits makes the conversion fail; a value wider than 32 bits is cut to its low 32
  // bits.
  const qulonglong value = hex.toULongLong(&ok, 16);
  if (!ok) return std::nullopt;
  return ColorValue::fromArgb(quint32(value & 0xffffffffu));
}

QString HexColor::toHex(const ColorValue &color) {
  // The ARGB value is printed in base 16 and zero-padded to eight digits, so opaque black gives
  // "#ff000000".
  return QLatin1Char('#') + QStringLiteral("%1").arg(color.toArgb(), 8, 16, QLatin1Char('0'));
}

// ---------------------------------------------------------------- DurationExtension

namespace {
QString twoDigits(qint64 n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }
} // namespace

QString DurationExtension::toMediaTime(std::chrono::milliseconds duration) {
  // Integer division truncates: 3,723,999 ms gives "01:02:03".
  const qint64 ms = duration.count();
  return twoDigits(ms / 3'600'000) + QLatin1Char(':') + twoDigits(ms / 60'000 % 60) + QLatin1Char(':') +
         twoDigits(ms / 1000 % 60);
}

QString DurationExtension::toHumanTime(std::chrono::milliseconds duration) {
  const qint64 ms = duration.count();
  // Hours are not wrapped and minutes are taken modulo 60, so 5,400,000 ms gives 01 hours and 30
  // minutes.
  return twoDigits(ms / 3'600'000) + QStringLiteral(" ঘণ্টা ") + twoDigits(ms / 60'000 % 60) + QStringLiteral(" মিনিট");
}

// ---------------------------------------------------------------- DateTimeExtension

QString DateTimeExtension::getTimeAgo(const QDateTime &time, const QDateTime &now) {
  // Positive when time lies before now. A future time makes every count non-positive and falls
  // through to "Just now".
  const qint64 ms = time.msecsTo(now);
  const qint64 days = ms / 86'400'000;
  qint64 n = 0;
  const char *unit = nullptr;
  // The comparisons are strict: exactly 365 days gives "12 months ago", 400 days "1 year ago", 45
  // days "1 month ago".
  if (days > 365) {
    n = days / 365;
    unit = " year";
  } else if (days > 30) {
    n = days / 30;
    unit = " month";
  } else if (days > 0) {
    n = days;
    unit = " day";
  } else if (ms / 3'600'000 > 0) {
    n = ms / 3'600'000;
    unit = " hour";
  } else if (ms / 60'000 > 0) {
    n = ms / 60'000;
    unit = " minute";
  } else {
    return QStringLiteral("Just now");
  }
  // Only counts of 2 or more take a plural s, so a count of 1 reads "1 hour ago".
  return QString::number(n) + QLatin1String(unit) + (n >= 2 ? QStringLiteral("s") : QString()) +
         QStringLiteral(" ago");
}
