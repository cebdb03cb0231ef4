#include "store/helper/methods_db_upgrades.h"

// What the content database's writers share: the time texts, the check of a
// database from outside and the change-time queries. The jobs themselves:
// methods_db_shipped.cpp (the shipped database's upgrade and the old-layout
// replacement), methods_db_merge.cpp (the table merges),
// methods_db_downloaded.cpp (a downloaded site database or magazine years),
// methods_db_sync.cpp (the sync feed's writes and SyncKeys) and
// methods_db_category_index.cpp; their shared pieces are in methods_db_rows.h.

#include "store/helper/methods_db_rows.h"

#include "store/helper/extensions.h"
#include "store/helper/logger.h"
#include "store/model/media/row_value.h"
#include "store/model/property.h"
#include "store/model/v2_all_resp.h"
#include "store/repo/repo.h"

#include <QSet>

using namespace DbWrite;

namespace {
// Gives the time's UTC text for the count log, or "null" when no time was given.
QString describeTime(const std::optional<QDateTime> &time) {
  return time ? MethodsDBUpgrades::utcText(*time) : QStringLiteral("null");
}
} // namespace

// The constructor is private, so this instance, made on first use, is the only one in the process.
MethodsDBUpgrades &MethodsDBUpgrades::shared() {
  static MethodsDBUpgrades instance;
  return instance;
}

QDateTime MethodsDBUpgrades::earliestFetchTime() {
  // The lower bound for change times: getMaxUpdatedAtByAllTable starts from it, so a table with no
  // change time never pulls the result below it. It is built in local time, so its UTC text
  // depends on the device's time zone.
  return QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::LocalTime);
}

// Converts to UTC before formatting, so the text carries milliseconds and ends in Z; for example,
// a local 12:00:00 at +02:00 becomes 10:00:00.000Z.
QString MethodsDBUpgrades::utcText(const QDateTime &time) { return time.toUTC().toString(Qt::ISODateWithMs); }

QVariantMap MethodsDBUpgrades::withUtcTimes(QVariantMap row) {
  // Only these column names are rewritten; every other value, and a listed column that holds a
  // non-string, passes through unchanged.
  static const QString columns[] = {QStringLiteral("post_date"), QStringLiteral("post_modified"),
                                    QStringLiteral("created_at"), QStringLiteral("updated_at"),
                                    QStringLiteral("deleted_at")};
  for (const QString &column : columns) {
    // std::as_const keeps this lookup from detaching the map before it is known whether anything
    // will change.
    const auto found = std::as_const(row).find(column);
    if (found == row.cend() || found->typeId() != QMetaType::QString) continue;
    const QString text = found->toString();
    QString utc;
    // The quick parser is tried first and IsoTime::parse is the fallback; a text that neither can
    // read is left as it is.
    if (const auto ms = V2Time::quickUtcMs(text)) {
      // Already the written form: nothing to change (the usual case).
      if (text.size() == 24 && text.endsWith(QLatin1Char('Z')) && text.at(19) == QLatin1Char('.')) continue;
      // Rebuilt from the milliseconds, so a text with another offset or without milliseconds takes
      // the 24-character form tested just above.
      utc = V2Time::utcTextOfMs(*ms);
    } else if (const auto time = IsoTime::parse(text)) {
      utc = utcText(*time);
    } else {
      continue;
    }
    // The row was taken by value, so only the returned map carries the rewritten columns.
    row.insert(column, utc);
  }
  return row;
}

QString MethodsDBUpgrades::changedAfterSql(const QString &column) {
  // strftime with %f yields seconds with milliseconds in UTC, so the bound argument must be in
  // utcText's form for the text comparison to order correctly.
  return QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', ") + q(column) + QStringLiteral(") > ?");
}

// ---------------------------------------------------------------- validation

namespace {
// The problems PRAGMA quick_check reports; none for a sound file, an error
// text when the file cannot be read as a database at all.
QCoro::Task<DbResult<QStringList>> quickCheck(Database db) {
  // A failed query here means the file cannot be read as a database at all; it is not a report of
  // damage.
  const DbResult<DbRows> check = co_await db.rawQuery(QStringLiteral("PRAGMA quick_check"));
  DbResult<QStringList> out;
  if (!check.ok()) {
    out.error = QStringLiteral("not a readable database: ") + *check.error;
    co_return out;
  }
  // Each result row holds one message in its only column; the single row "ok" of a sound file is
  // cleared, so an empty list means sound.
  for (const DbRow &row : check.value) out.value << row.value(row.firstKey()).toString();
  if (out.value == QStringList{QStringLiteral("ok")}) out.value.clear();
  co_return out;
}

// None when the table is there with the columns; else what is missing.
QCoro::Task<std::optional<QString>> missingColumns(Database db, QString table, QStringList columns) {
  // For a table that does not exist, table_info returns no rows rather than an error; the empty
  // check below relies on that.
  const DbResult<DbRows> info = co_await db.rawQuery(QStringLiteral("PRAGMA table_info(") + q(table) + QLatin1Char(')'));
  if (!info.ok()) co_return QStringLiteral("cannot read table ") + table + QStringLiteral(": ") + *info.error;
  QSet<QString> present;
  for (const DbRow &row : info.value) present.insert(row.value(QStringLiteral("name")).toString());
  if (present.isEmpty()) co_return QStringLiteral("missing table: ") + table;
  // Stops at the first absent column, so the message names one column even when several are
  // missing.
  for (const QString &column : columns)
    if (!present.contains(column)) co_return QStringLiteral("table ") + table + QStringLiteral(" has no column ") + column;
  co_return std::nullopt;
}

const QList<QPair<QString, QStringList>> &siteTableKeys() {
  // Posts are keyed by site, ID and modified time, users by site and ID, and categories by site
  // and slug; this order is also the order of DownloadedCheck::tables.
  static const QList<QPair<QString, QStringList>> tables{
      {kPosts, {kSite, kID, kPostModified}}, {kUsers, {kSite, kID}}, {kCategories, {kSite, QStringLiteral("slug")}}};
  return tables;
}
} // namespace

// Stops at the first problem, checking in this order: damage, then the three site tables and the
// three media tables with their columns, then the layout property, which must read fts5.
QCoro::Task<std::optional<QString>> MethodsDBUpgrades::checkSourceDB(Database db) {
  const DbResult<QStringList> problems = co_await quickCheck(db);
  if (!problems.ok()) co_return *problems.error;
  // At most the first five problems go into the message, joined by semicolons.
  if (!problems.value.isEmpty())
    co_return QStringLiteral("damaged database: ") + problems.value.mid(0, 5).join(QStringLiteral("; "));

  QList<QPair<QString, QStringList>> required = siteTableKeys();
  const QStringList mediaKeys{kId, kUpdatedAt};
  // The media tables need only kId and kUpdatedAt; they are appended to a copy, so the shared site
  // list is left unchanged.
  for (const QString &table : {kMediaAuthors, kMediaAlbums, kMediaContents}) required.append(qMakePair(table, mediaKeys));
  for (const auto &[table, columns] : std::as_const(required)) {
    const std::optional<QString> missing = co_await missingColumns(db, table, columns);
    if (missing) co_return missing;
  }
  const std::optional<Property> type = co_await Property::tableType(db);
  // A missing property and any value other than fts5 both count as an old layout.
  if (!type || type->value != QLatin1String("fts5")) co_return QStringLiteral("not of the current layout");
  co_return std::nullopt;
}

// Unlike checkSourceDB, this logs damage and unusable tables instead of refusing, and it does not
// check the media tables at all.
QCoro::Task<MethodsDBUpgrades::DownloadedCheck> MethodsDBUpgrades::checkDownloadedDB(Database db) {
  DownloadedCheck out;
  // A file whose schema does not read is no database at all.
  const DbResult<DbRows> schema = co_await db.rawQuery(QStringLiteral("SELECT name FROM sqlite_master"));
  if (!schema.ok()) {
    out.refused = QStringLiteral("not a readable database: ") + *schema.error;
    co_return out;
  }
  const DbResult<QStringList> problems = co_await quickCheck(db);
  // When quick_check itself fails, its error text counts as the damage; an empty text means no
  // damage was found.
  const QString damage = !problems.ok() ? *problems.error : problems.value.mid(0, 5).join(QStringLiteral("; "));
  if (!damage.isEmpty()) logsErr(QStringLiteral("damaged database, merging what can be read: ") + damage);
  QStringList unusable;
  for (const auto &[table, columns] : siteTableKeys()) {
    const std::optional<QString> missing = co_await missingColumns(db, table, columns);
    if (!missing) {
      out.tables << table;
      continue;
    }
    logsErr(QStringLiteral("Failed to copy table: ") + table + QStringLiteral(", Exception: ") + *missing);
    unusable << *missing;
  }
  // Refused only when none of the three site tables passed; the message then joins every table's
  // reason.
  if (out.tables.isEmpty()) out.refused = QStringLiteral("nothing to merge: ") + unusable.join(QStringLiteral("; "));
  co_return out;
}

// ---------------------------------------------------------------- time helpers

QCoro::Task<std::optional<QString>> MethodsDBUpgrades::_getUpdatedAtColumn(Database db, QString table) {
  // kUpdatedAt wins when a table has both columns; a table with neither gets no change-time filter
  // and no maximum.
  const bool hasUpdatedAt = co_await Repo::hasColumn(db, table, kUpdatedAt);
  if (hasUpdatedAt) co_return kUpdatedAt;
  const bool hasPostModified = co_await Repo::hasColumn(db, table, kPostModified);
  if (hasPostModified) co_return kPostModified;
  co_return std::nullopt;
}

QCoro::Task<std::optional<QDateTime>> MethodsDBUpgrades::getMaxUpdatedAt(Database db, QString table,
                                                                         std::optional<SqlWhere> where) {
  const std::optional<QString> column = co_await _getUpdatedAtColumn(db, table);
  if (!column) co_return std::nullopt;
  // Ordered by the UTC form, so texts with different offsets compare correctly.
  const QString normalised = QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', ") + q(*column) + QLatin1Char(')');
  // The stored text is selected as it is and parsed below; rows whose text strftime cannot read
  // drop out through the IS NOT NULL test.
  QString sql = QStringLiteral("SELECT ") + q(*column) + QStringLiteral(" AS v FROM ") + q(table) +
                QStringLiteral(" WHERE ") + normalised + QStringLiteral(" IS NOT NULL");
  QVariantList args;
  if (where) {
    // The caller's condition is wrapped in parentheses so an OR inside it cannot escape the AND;
    // its arguments fill the only placeholders.
    sql += QStringLiteral(" AND (") + where->sql + QLatin1Char(')');
    args = where->args;
  }
  sql += QStringLiteral(" ORDER BY ") + normalised + QStringLiteral(" DESC LIMIT 1");
  const DbRows rows = co_await DatabaseMethods::tryRawQuery(db, sql, args);
  // No dated row, or no row matching the caller's condition, gives none.
  if (rows.isEmpty()) co_return std::nullopt;
  // A stored text that IsoTime cannot parse also gives none.
  co_return IsoTime::parse(rows.first().value(QStringLiteral("v")).toString());
}

QCoro::Task<qint64> MethodsDBUpgrades::getTableRowsCount(std::optional<QDateTime> since, Database db, QString table) {
  // Without a since time, or without a change column, every row of the table is counted.
  const std::optional<QString> column = co_await _getUpdatedAtColumn(db, table);
  QString sql = QStringLiteral("SELECT COUNT(*) AS count FROM ") + q(table);
  QVariantList args;
  if (since && column) {
    sql += QStringLiteral(" WHERE ") + changedAfterSql(*column);
    // The bound time is written in utcText's form to match the normalised left side of
    // changedAfterSql.
    args << utcText(*since);
  }
  logs(sql);
  const DbResult<DbRows> rows = co_await db.rawQuery(sql, args);
  if (!rows.ok()) {
    logsErr(QStringLiteral("Failed to get count of table: ") + table + QStringLiteral(", Exception: ") + *rows.error);
    co_return 0;
  }
  // A count that is not a LongLong is treated like a query error and gives zero.
  if (rows.value.isEmpty() || rows.value.first().value(QStringLiteral("count")).typeId() != QMetaType::LongLong) {
    logsErr(QStringLiteral("Failed to get count of table: ") + table);
    co_return 0;
  }
  const qint64 count = rows.value.first().value(QStringLiteral("count")).toLongLong();
  logs(QStringLiteral("tableRowsCount: ") + table + QStringLiteral(",\n        count: ") + QString::number(count) +
       QStringLiteral(",\n        afterDate: ") + describeTime(since) + QStringLiteral(",\n        updatedAtColumn: ") +
       column.value_or(QStringLiteral("null")) + QStringLiteral("\n        "));
  co_return count;
}

QCoro::Task<QDateTime> MethodsDBUpgrades::getMaxUpdatedAtByAllTable() {
  // Starts at the earliest fetch time and is raised by each table's newest change; without an open
  // content database, the earliest time itself is returned.
  QDateTime newest = earliestFetchTime();
  const std::optional<Database> main = Repo::shared().dbMain;
  if (main) {
    static const QStringList tables{kPosts, kUsers, kCategories, QStringLiteral("media_authors"),
                                    QStringLiteral("media_albums"), QStringLiteral("media_contents")};
    for (const QString &table : tables) {
      const std::optional<QDateTime> time = co_await getMaxUpdatedAt(*main, table);
      // A table without a change column or without dated rows gives none and leaves the value as
      // it was.
      if (time && *time > newest) newest = *time;
    }
  }
  // A result whose year is still that of the earliest fetch time is logged as an error; this
  // covers the case where no table raised it.
  if (newest.date().year() == 2020) logsErr(QStringLiteral("failed to get actual maxUpdatedAt"));
  co_return newest;
}
