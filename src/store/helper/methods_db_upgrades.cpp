#include "store/helper/methods_db_upgrades.h"

#include "store/helper/fts_filter.h"
#include "store/helper/search_index.h"

#include "store/constants/const.h"
#include "store/file_util/file_util.h"
#include "store/helper/extensions.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/safe_path.h"
#include "store/helper/user_pref.h"
#include "store/model/author.h"
#include "store/model/media/media_album.h"
#include "store/model/media/media_author.h"
#include "store/model/media/media_content.h"
#include "store/model/media/row_value.h"
#include "store/model/post.h"
#include "store/model/property.h"
#include "store/model/v2_all_resp.h"
#include "store/repo/repo.h"

#include <algorithm>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>

namespace {

const QString kPosts = QStringLiteral("posts");
const QString kUsers = QStringLiteral("users");
const QString kCategories = QStringLiteral("categories");
const QString kSite = QStringLiteral("site");
const QString kID = QStringLiteral("ID");
const QString kId = QStringLiteral("id");
const QString kUuid = QStringLiteral("uuid");
const QString kPostModified = QStringLiteral("post_modified");
const QString kUpdatedAt = QStringLiteral("updated_at");
const QString kRowid = QStringLiteral("__rowid");
const QString kWhereId = QStringLiteral("\"id\" = ?");
const QString kWhereRowid = QStringLiteral("rowid = ?");

QString q(const QString &name) { return Database::quoteIdentifier(name); }

QString describeTime(const std::optional<QDateTime> &time) {
  return time ? MethodsDBUpgrades::utcText(*time) : QStringLiteral("null");
}

bool isAbsent(const QVariant &value) { return !value.isValid() || value.isNull(); }

QString keyText(const QVariantMap &row, const QStringList &keyColumns) {
  QString key;
  for (qsizetype i = 0; i < keyColumns.size(); ++i) {
    if (i > 0) key += QLatin1Char(',');
    key += row.value(keyColumns.at(i)).toString();
  }
  return key;
}

bool hasAllKeys(const QVariantMap &row, const QStringList &keyColumns) {
  for (const QString &column : keyColumns)
    if (isAbsent(row.value(column))) return false;
  return true;
}

QVariantMap siteRow(const QString &table, const QVariantMap &row, bool withUuid) {
  if (table == kPosts) return Post::toDBRow(row, withUuid);
  if (table == kUsers) return Author::toDBRow(row, withUuid);
  if (table == kCategories) return Category::toDBRow(row, withUuid);
  return {};
}

QVariantMap mediaRow(const QString &table, const QVariantMap &row) {
  if (table == QLatin1String("media_contents")) return MediaContent::toDBRow(row);
  if (table == QLatin1String("media_albums")) return MediaAlbum::toDBRow(row);
  if (table == QLatin1String("media_authors")) return MediaAuthor::toDBRow(row);
  return {};
}

// The batch statements of one table's converted rows, built once for their
// column set instead of once per row (a merge queues thousands).
class RowStatements {
public:
  explicit RowStatements(QString table) : m_table(std::move(table)) {}

  void insert(DbBatch &batch, const QVariantMap &values) {
    if (values.isEmpty()) return batch.insert(m_table, values);
    if (!sameColumns(values, m_insertColumns)) {
      m_insertColumns = values.keys();
      m_insertSql = Database::buildInsert(m_table, m_insertColumns, ConflictAlgorithm::none);
    }
    batch.execute(m_insertSql, values.values());
  }
  void update(DbBatch &batch, const QVariantMap &values, const QString &where, const QVariant &whereArg) {
    if (values.isEmpty()) return batch.update(m_table, values, where, QVariantList{whereArg});
    if (!sameColumns(values, m_updateColumns) || where != m_updateWhere) {
      m_updateColumns = values.keys();
      m_updateWhere = where;
      m_updateSql = Database::buildUpdate(m_table, m_updateColumns, where, ConflictAlgorithm::none);
    }
    QVariantList args;
    args.reserve(values.size() + 1);
    for (const QVariant &value : values) args << value;
    args << whereArg;
    batch.execute(m_updateSql, std::move(args));
  }

private:
  static bool sameColumns(const QVariantMap &values, const QStringList &columns) {
    if (values.size() != columns.size()) return false;
    qsizetype i = 0;
    for (auto it = values.keyBegin(); it != values.keyEnd(); ++it)
      if (*it != columns.at(i++)) return false;
    return true;
  }
  QString m_table;
  QStringList m_insertColumns, m_updateColumns;
  QString m_insertSql, m_updateSql, m_updateWhere;
};

// The sync's statement texts, kept from row to row and feed to feed: a feed
// of a thousand posts would otherwise quote and join every column name a
// thousand times on the calling thread.
RowStatements &syncStatements(const QString &table) {
  thread_local QHash<QString, RowStatements> statements;
  auto it = statements.find(table);
  if (it == statements.end()) it = statements.insert(table, RowStatements(table));
  return it.value();
}

// What one table merge queues: one batch, the keys it inserted, the counts.
class TableMerge {
public:
  explicit TableMerge(QString table) : m_table(table), m_statements(std::move(table)) {}

  void next(const MethodsDBUpgrades::RowDone &onRowDone) {
    ++m_number;
    if (onRowDone) onRowDone(m_number);
  }
  void update(const QVariantMap &values, const QString &where, const QVariant &whereArg) {
    m_statements.update(m_batch, values, where, whereArg);
  }
  void insert(const QString &key, const QVariantMap &values) {
    insertedKeys.insert(key);
    m_statements.insert(m_batch, values);
    ++inserted;
  }
  DbBatch *batch() { return &m_batch; }
  // Committed as one transaction; nothing to do for an empty batch.
  QCoro::Task<std::optional<QString>> commit(Database db) {
    if (m_batch.size() == 0) co_return std::nullopt;
    const DbResult<QVariantList> committed = co_await db.commit(std::move(m_batch));
    if (!committed.ok()) co_return committed.error;
    co_return std::nullopt;
  }
  QString counts() const {
    return QStringLiteral("table: ") + m_table + QStringLiteral(", countInserted: ") + QString::number(inserted) +
           QStringLiteral(", countUpdated: ") + QString::number(updated);
  }

  QSet<QString> insertedKeys;
  qint64 inserted = 0;
  qint64 updated = 0;

private:
  QString m_table;
  RowStatements m_statements;
  DbBatch m_batch;
  qint64 m_number = 0;
};

// The stored rows of a table by key: what the merges need to decide between
// insert and update, read once instead of once per source row.
struct Stored {
  QList<qint64> rowids;
  QVariant changed;
  QVariantList carried; // per row id, when asked for
};
using StoredKeys = QHash<QString, Stored>;

// A failure is logged with the prefix (the site of an old per-site file).
QCoro::Task<DbResult<StoredKeys>> readStoredKeys(Database db, QString table, QStringList keyColumns,
                                                 QString changeColumn, QString logPrefix = {}, QString carried = {},
                                                 QHash<QString, QString> shadow = {}) {
  // With `shadow` (column → its column of the FTS5 table's own content
  // table) the few columns are read from there: through the FTS5 table every
  // row is copied whole.
  auto column = [&shadow](const QString &name) { return shadow.isEmpty() ? q(name) : shadow.value(name); };
  QStringList columns{(shadow.isEmpty() ? QStringLiteral("rowid") : QStringLiteral("id")) + QStringLiteral(" AS ") + q(kRowid)};
  for (const QString &name : keyColumns) columns << column(name);
  if (!changeColumn.isEmpty()) columns << column(changeColumn);
  if (!carried.isEmpty()) columns << column(carried);
  const QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                      q(shadow.isEmpty() ? table : table + QStringLiteral("_content"));
  const DbResult<DbTable> rows = co_await db.rawQueryTable(sql);
  DbResult<StoredKeys> result;
  if (!rows.ok()) {
    logsErr(logPrefix + QStringLiteral("Failed to get count of table: ") + table);
    result.error = rows.error;
    co_return result;
  }
  // Selected in this order: the row id, the key columns, the change column.
  const qsizetype keyCount = keyColumns.size();
  result.value.reserve(rows.value.rows.size());
  for (const QVariantList &row : rows.value.rows) {
    QString key;
    for (qsizetype i = 0; i < keyCount; ++i) {
      if (i > 0) key += QLatin1Char(',');
      key += row.at(1 + i).toString();
    }
    Stored &stored = result.value[key];
    if (stored.rowids.isEmpty()) stored.changed = changeColumn.isEmpty() ? QVariant() : row.at(1 + keyCount);
    stored.rowids << row.at(0).toLongLong();
    if (!carried.isEmpty()) stored.carried << row.last();
  }
  co_return result;
}

// Source rows read as one table: the merge looks at keys and change times
// of every row but converts only the rows it writes into maps.
class SourceRows {
public:
  explicit SourceRows(DbTable table) : m_table(std::move(table)) {
    const QStringList &names = m_table.columns;
    for (int i = 0; i < names.size(); ++i) m_index.insert(names.at(i), i); // the last of equal names counts
    for (auto it = m_index.cbegin(); it != m_index.cend(); ++it) m_sorted.append({it.key(), it.value()});
    std::sort(m_sorted.begin(), m_sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  }
  qsizetype size() const { return m_table.rows.size(); }
  QVariant value(qsizetype row, const QString &column) const {
    const int index = m_index.value(column, -1);
    return index < 0 ? QVariant() : m_table.rows.at(row).at(index);
  }
  bool hasAllKeys(qsizetype row, const QStringList &keyColumns) const {
    for (const QString &column : keyColumns)
      if (isAbsent(value(row, column))) return false;
    return true;
  }
  QString keyText(qsizetype row, const QStringList &keyColumns) const {
    QString key;
    for (qsizetype i = 0; i < keyColumns.size(); ++i) {
      if (i > 0) key += QLatin1Char(',');
      key += value(row, keyColumns.at(i)).toString();
    }
    return key;
  }
  QVariantMap map(qsizetype row) const {
    const QVariantList &values = m_table.rows.at(row);
    std::map<QString, QVariant> out;
    for (const auto &[name, index] : m_sorted) out.emplace_hint(out.end(), name, values.at(index));
    return QVariantMap(std::move(out));
  }

private:
  DbTable m_table;
  QHash<QString, int> m_index;
  QList<std::pair<QString, int>> m_sorted;
};

// The stored time strictly earlier than the source's; a time that does not
// parse on either side never replaces a row.
bool isStrictlyEarlier(const QVariant &stored, const QVariant &source) {
  if (stored.typeId() == QMetaType::QString && source.typeId() == QMetaType::QString) {
    const auto storedMs = V2Time::quickUtcMs(stored.toString());
    const auto sourceMs = V2Time::quickUtcMs(source.toString());
    if (storedMs && sourceMs) return *storedMs < *sourceMs;
  }
  const auto storedTime = IsoTime::parse(stored.toString());
  const auto sourceTime = IsoTime::parse(source.toString());
  return storedTime && sourceTime && *storedTime < *sourceTime;
}

// Done/total with the whole percentage reported only when it changes.
struct ProgressCounter {
  qint64 total = 0;
  qint64 done = 0;
  int last = 0;
  MethodsDBUpgrades::Progress report;

  void tick() {
    ++done;
    if (total <= 0) return;
    const int percentage = int(double(done) / double(total) * 100.0);
    if (percentage == last) return;
    last = percentage;
    if (report) report(percentage);
  }
};

MethodsDBUpgrades::RowDone tickerOf(const std::shared_ptr<ProgressCounter> &counter) {
  return [counter](qint64) { counter->tick(); };
}

QString failureText(const QStringList &failures) { return failures.join(QStringLiteral("\n")); }

QCoro::Task<bool> storedLastFetchedTimeExists() {
  PrefStore *prefs = UserPref::shared().prefs();
  co_return prefs && prefs->containsKey(QStringLiteral("last_fetched_time"));
}

QCoro::Task<> storeLastFetchedTime(QDateTime time) {
  if (PrefStore *prefs = UserPref::shared().prefs())
    co_await prefs->setString(QStringLiteral("last_fetched_time"), MethodsDBUpgrades::utcText(time));
}

// The conditional insert of a sync write: evaluated when the batch commits,
// so a key already inserted earlier in the same batch is not inserted twice.
void insertUnlessPresent(DbBatch *batch, const QString &table, const QVariantMap &values, const QString &where,
                         const QVariantList &whereArgs) {
  QStringList columns;
  QStringList marks;
  QVariantList args;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    columns << q(it.key());
    marks << QStringLiteral("?");
    args << it.value();
  }
  args << whereArgs;
  batch->execute(QStringLiteral("INSERT INTO ") + q(table) + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
                     QStringLiteral(") SELECT ") + marks.join(QStringLiteral(", ")) +
                     QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM ") + q(table) + QStringLiteral(" WHERE ") + where +
                     QStringLiteral(")"),
                 args);
}

QCoro::Task<std::optional<QString>> deleteDbFile(QString path) {
  if (!QFileInfo::exists(path)) co_return std::nullopt;
  QFile file(path);
  if (file.remove()) co_return std::nullopt;
  co_return file.errorString();
}

QCoro::Task<bool> tableExists(Database db, QString table) {
  const QVariantList args{table};
  const DbResult<DbRows> rows =
      co_await db.rawQuery(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), args);
  co_return rows.ok() && !rows.value.isEmpty();
}

QCoro::Task<DBOrErr> openReadOnly(QString path, DatabaseKey key) {
  co_return co_await Repo::shared().getDBFromPath(path, key, true);
}

} // namespace

const QString MethodsDBUpgrades::kCategoriesSearchCreate = QStringLiteral(
    "CREATE VIRTUAL TABLE IF NOT EXISTS `categories_search` USING fts5(\n"
    "            `site`, `slug`, `post_id`,\n"
    "            tokenize=\"unicode61 categories 'L* N* Co M*' tokenchars '\u200D\u200C'\"\n"
    "        );");

MethodsDBUpgrades &MethodsDBUpgrades::shared() {
  static MethodsDBUpgrades instance;
  return instance;
}

QDateTime MethodsDBUpgrades::earliestFetchTime() {
  return QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::LocalTime);
}

QString MethodsDBUpgrades::utcText(const QDateTime &time) { return time.toUTC().toString(Qt::ISODateWithMs); }

QVariantMap MethodsDBUpgrades::withUtcTimes(QVariantMap row) {
  static const QString columns[] = {QStringLiteral("post_date"), QStringLiteral("post_modified"),
                                    QStringLiteral("created_at"), QStringLiteral("updated_at"),
                                    QStringLiteral("deleted_at")};
  for (const QString &column : columns) {
    const auto found = std::as_const(row).find(column);
    if (found == row.cend() || found->typeId() != QMetaType::QString) continue;
    const QString text = found->toString();
    QString utc;
    if (const auto ms = V2Time::quickUtcMs(text)) {
      // Already the written form: nothing to change (the usual case).
      if (text.size() == 24 && text.endsWith(QLatin1Char('Z')) && text.at(19) == QLatin1Char('.')) continue;
      utc = V2Time::utcTextOfMs(*ms);
    } else if (const auto time = IsoTime::parse(text)) {
      utc = utcText(*time);
    } else {
      continue;
    }
    row.insert(column, utc);
  }
  return row;
}

QString MethodsDBUpgrades::changedAfterSql(const QString &column) {
  return QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', ") + q(column) + QStringLiteral(") > ?");
}

// ---------------------------------------------------------------- validation

QCoro::Task<std::optional<QString>> MethodsDBUpgrades::checkSourceDB(Database db, SourceKind kind) {
  const DbResult<DbRows> check = co_await db.rawQuery(QStringLiteral("PRAGMA quick_check"));
  if (!check.ok()) co_return QStringLiteral("not a readable database: ") + *check.error;
  QStringList problems;
  for (const DbRow &row : check.value) problems << row.value(row.firstKey()).toString();
  if (problems != QStringList{QStringLiteral("ok")})
    co_return QStringLiteral("damaged database: ") + problems.mid(0, 5).join(QStringLiteral("; "));

  QList<QPair<QString, QStringList>> required{
      {kPosts, {kSite, kID, kPostModified}}, {kUsers, {kSite, kID}}, {kCategories, {kSite, QStringLiteral("slug")}}};
  if (kind == SourceKind::shipped) {
    static const QStringList mediaTables{QStringLiteral("media_authors"), QStringLiteral("media_albums"),
                                         QStringLiteral("media_contents")};
    const QStringList mediaKeys{kId, kUpdatedAt};
    for (const QString &table : mediaTables) required.append(qMakePair(table, mediaKeys));
  }
  for (const auto &[table, columns] : std::as_const(required)) {
    const DbResult<DbRows> info =
        co_await db.rawQuery(QStringLiteral("PRAGMA table_info(") + q(table) + QLatin1Char(')'));
    if (!info.ok()) co_return QStringLiteral("cannot read table ") + table + QStringLiteral(": ") + *info.error;
    QSet<QString> present;
    for (const DbRow &row : info.value) present.insert(row.value(QStringLiteral("name")).toString());
    if (present.isEmpty()) co_return QStringLiteral("missing table: ") + table;
    for (const QString &column : columns)
      if (!present.contains(column)) co_return QStringLiteral("table ") + table + QStringLiteral(" has no column ") + column;
  }
  if (kind == SourceKind::shipped) {
    const std::optional<Property> type = co_await Property::tableType(db);
    if (!type || type->value != QLatin1String("fts5")) co_return QStringLiteral("not of the current layout");
  }
  co_return std::nullopt;
}

// ---------------------------------------------------------------- time helpers

QCoro::Task<std::optional<QString>> MethodsDBUpgrades::_getUpdatedAtColumn(Database db, QString table) {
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
  QString sql = QStringLiteral("SELECT ") + q(*column) + QStringLiteral(" AS v FROM ") + q(table) +
                QStringLiteral(" WHERE ") + normalised + QStringLiteral(" IS NOT NULL");
  QVariantList args;
  if (where) {
    sql += QStringLiteral(" AND (") + where->sql + QLatin1Char(')');
    args = where->args;
  }
  sql += QStringLiteral(" ORDER BY ") + normalised + QStringLiteral(" DESC LIMIT 1");
  const DbRows rows = co_await DatabaseMethods::tryRawQuery(db, sql, args);
  if (rows.isEmpty()) co_return std::nullopt;
  co_return IsoTime::parse(rows.first().value(QStringLiteral("v")).toString());
}

QCoro::Task<qint64> MethodsDBUpgrades::getTableRowsCount(std::optional<QDateTime> since, Database db, QString table) {
  const std::optional<QString> column = co_await _getUpdatedAtColumn(db, table);
  QString sql = QStringLiteral("SELECT COUNT(*) AS count FROM ") + q(table);
  QVariantList args;
  if (since && column) {
    sql += QStringLiteral(" WHERE ") + changedAfterSql(*column);
    args << utcText(*since);
  }
  logs(sql);
  const DbResult<DbRows> rows = co_await db.rawQuery(sql, args);
  if (!rows.ok()) {
    logsErr(QStringLiteral("Failed to get count of table: ") + table + QStringLiteral(", Exception: ") + *rows.error);
    co_return 0;
  }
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
  QDateTime newest = earliestFetchTime();
  const std::optional<Database> main = Repo::shared().dbMain;
  if (main) {
    static const QStringList tables{kPosts, kUsers, kCategories, QStringLiteral("media_authors"),
                                    QStringLiteral("media_albums"), QStringLiteral("media_contents")};
    for (const QString &table : tables) {
      const std::optional<QDateTime> time = co_await getMaxUpdatedAt(*main, table);
      if (time && *time > newest) newest = *time;
    }
  }
  if (newest.date().year() == 2020) logsErr(QStringLiteral("failed to get actual maxUpdatedAt"));
  co_return newest;
}

// ---------------------------------------------------------------- table merges

namespace {
// Every row of the table; only those changed after the time when both the
// change column and the time are given.
SqlWhere selectRows(const QString &table, const std::optional<QString> &changeColumn,
                    const std::optional<QDateTime> &after) {
  SqlWhere select{QStringLiteral("SELECT * FROM ") + q(table), {}};
  if (changeColumn && after) {
    select.sql += QStringLiteral(" WHERE ") + MethodsDBUpgrades::changedAfterSql(*changeColumn);
    select.args << MethodsDBUpgrades::utcText(*after);
  }
  return select;
}
} // namespace

namespace {
// Row by row through maps: for a source table the copy below cannot read
// (no row ids). The same rules, slower.
QCoro::Task<std::optional<QString>> mergeSiteTableByMaps(Database source, QString table, QStringList keyColumns,
                                                        std::optional<QString> column,
                                                        std::optional<QDateTime> afterDate,
                                                        MethodsDBUpgrades::RowDone onRowDone,
                                                        std::optional<SqlWhere> where) {
  const std::optional<Database> main = Repo::shared().dbMain;
  if (!main) co_return QStringLiteral("the content database is not open");
  SqlWhere select = selectRows(table, column, afterDate);
  if (!(afterDate && column) && where) {
    select.sql += QStringLiteral(" WHERE ") + where->sql;
    select.args = where->args;
  }
  DbResult<DbTable> read = co_await source.rawQueryTable(select.sql, select.args);
  if (!read.ok()) co_return *read.error;
  const SourceRows rows(std::move(read.value));

  const QString storedChange = table == kPosts ? kPostModified : QString();
  const DbResult<StoredKeys> stored = co_await readStoredKeys(*main, table, keyColumns, storedChange);
  if (!stored.ok()) co_return *stored.error;

  TableMerge merge(table);
  QList<qint64> updatedRowids;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    merge.next(onRowDone);
    if (!rows.hasAllKeys(i, keyColumns)) {
      logsErr(table + QStringLiteral(", Failed to convert row to site db row: ") + DatabaseMethods::describe(rows.map(i)));
      continue;
    }
    const QString key = rows.keyText(i, keyColumns);
    const auto existing = stored.value.constFind(key);
    if (existing != stored.value.constEnd()) {
      const bool replace = table == kCategories ||
                           (table == kPosts && isStrictlyEarlier(existing->changed, rows.value(i, kPostModified)));
      if (!replace) continue; // an existing author, or a post that is not newer, stays
      const QVariantMap row = rows.map(i);
      QVariantMap values = siteRow(table, row, false);
      if (values.isEmpty()) {
        logsErr(table + QStringLiteral(", Failed to convert row to site db row: ") + DatabaseMethods::describe(row));
        continue;
      }
      values = MethodsDBUpgrades::withUtcTimes(std::move(values));
      for (qint64 rowid : existing->rowids) merge.update(values, kWhereRowid, rowid);
      if (table == kPosts) updatedRowids << existing->rowids;
      ++merge.updated;
      continue;
    }
    if (merge.insertedKeys.contains(key)) continue;
    const QVariantMap row = rows.map(i);
    QVariantMap values = siteRow(table, row, true);
    if (values.isEmpty()) {
      logsErr(table + QStringLiteral(", Failed to convert row to site db row: ") + DatabaseMethods::describe(row));
      continue;
    }
    merge.insert(key, MethodsDBUpgrades::withUtcTimes(std::move(values)));
  }
  if (table == kPosts) {
    SearchIndex::refreshRows(*main, merge.batch(), updatedRowids);
    SearchIndex::addNewRows(*main, merge.batch());
  }
  const std::optional<QString> commitError = co_await merge.commit(*main);
  if (commitError) co_return commitError;
  logs(merge.counts());
  co_return std::nullopt;
}

} // namespace

namespace {
const QStringList kTimeColumns{QStringLiteral("post_date"), QStringLiteral("post_modified"),
                               QStringLiteral("created_at"), QStringLiteral("updated_at"),
                               QStringLiteral("deleted_at")};

QCoro::Task<QStringList> tableColumns(Database db, QString table) {
  const DbResult<DbRows> info = co_await db.rawQuery(QStringLiteral("PRAGMA table_info(") + q(table) + QLatin1Char(')'));
  QStringList names;
  if (info.ok())
    for (const DbRow &row : info.value) names << row.value(QStringLiteral("name")).toString();
  co_return names;
}

// The statements that copy one source row (by row id) the way the table's
// converter and withUtcTimes write it: the converter's columns, null for the
// ones the source lacks; `has_pdf` as Post::toDBRow writes it; each time
// column replaced by the step's text when that is not null (the decision read
// has converted it already).
struct CopyStatements {
  QString source;
  QString target;
  QStringList times; // the converted time columns, in the order of their arguments
};

// An update writes the converter's columns into a stored row; `replace` does
// the same as a whole new row under the stored row id, with the stored uuid
// (its arguments after the times: row id, uuid). For FTS5 the replace is the
// cheaper one: an update first reads the old row through a cursor.
enum class CopyKind { insert, update, replace };

CopyStatements copyStatements(const QString &table, const QStringList &sourceColumns, CopyKind kind) {
  const bool insert = kind == CopyKind::insert;
  const QStringList columns = siteRow(table, {}, insert).keys();
  QStringList selected, times;
  for (const QString &column : columns) {
    const bool present = sourceColumns.contains(column);
    if (table == kPosts && column == QLatin1String("has_pdf")) {
      selected << (present ? QStringLiteral("CASE WHEN typeof(") + q(column) + QStringLiteral(") = 'integer' AND ") +
                                 q(column) + QStringLiteral(" = 1 THEN 1 ELSE 0 END")
                           : QStringLiteral("0"));
      continue;
    }
    selected << (present ? q(column) : QStringLiteral("NULL"));
    if (present && kTimeColumns.contains(column)) times << column;
  }
  const qsizetype n = columns.size();
  QStringList values;
  for (qsizetype i = 0; i < n; ++i) {
    const qsizetype time = times.indexOf(columns.at(i));
    const QString param = QStringLiteral("?") + QString::number(i + 1);
    values << (time < 0 ? param
                        : QStringLiteral("COALESCE(?") + QString::number(n + 1 + time) + QStringLiteral(", ") + param +
                              QLatin1Char(')'));
  }
  CopyStatements out;
  out.times = times;
  out.source = QStringLiteral("SELECT ") + selected.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + q(table) +
               QStringLiteral(" WHERE rowid = ?");
  if (insert) {
    QStringList quoted;
    for (const QString &column : columns) quoted << q(column);
    out.target = QStringLiteral("INSERT INTO ") + q(table) + QStringLiteral(" (") + quoted.join(QStringLiteral(", ")) +
                 QStringLiteral(") VALUES (") + values.join(QStringLiteral(", ")) + QLatin1Char(')');
  } else if (kind == CopyKind::replace) {
    QStringList quoted{QStringLiteral("rowid")};
    for (const QString &column : columns) quoted << q(column);
    quoted << q(kUuid);
    const qsizetype rowidParam = n + 1 + times.size();
    out.target = QStringLiteral("INSERT OR REPLACE INTO ") + q(table) + QStringLiteral(" (") +
                 quoted.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (?") + QString::number(rowidParam) +
                 QStringLiteral(", ") + values.join(QStringLiteral(", ")) + QStringLiteral(", ?") +
                 QString::number(rowidParam + 1) + QLatin1Char(')');
  } else {
    QStringList sets;
    for (qsizetype i = 0; i < n; ++i) sets << q(columns.at(i)) + QStringLiteral(" = ") + values.at(i);
    out.target = QStringLiteral("UPDATE ") + q(table) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                 QStringLiteral(" WHERE rowid = ?") + QString::number(n + 1 + times.size());
  }
  return out;
}

// The step's converted times: null where withUtcTimes keeps the value.
QVariantList convertedTimes(const SourceRows &rows, qsizetype row, const QStringList &times) {
  QVariantMap original;
  for (const QString &column : times) original.insert(column, rows.value(row, column));
  const QVariantMap converted = MethodsDBUpgrades::withUtcTimes(original);
  QVariantList out;
  for (const QString &column : times) {
    const QVariant value = converted.value(column);
    out << (value == original.value(column) && value.typeId() == original.value(column).typeId() ? QVariant() : value);
  }
  return out;
}
} // namespace

// The decision (insert, update, keep) is made here from the keys and times
// only; the rows themselves go from the source to the content database inside
// the commit, without being converted to maps and back.
QCoro::Task<std::optional<QString>> MethodsDBUpgrades::_copyOrMergeSiteTableToMainDB(
    Database source, QString table, QStringList keyColumns, std::optional<QDateTime> afterDate, RowDone onRowDone,
    std::optional<SqlWhere> where) {
  const std::optional<Database> main = Repo::shared().dbMain;
  if (!main) co_return QStringLiteral("the content database is not open");
  const std::optional<QString> column = co_await _getUpdatedAtColumn(source, table);

  SqlWhere select = selectRows(table, column, afterDate);
  if (!(afterDate && column) && where) {
    select.sql += QStringLiteral(" WHERE ") + where->sql;
    select.args = where->args;
  }
  logs(QStringLiteral("_copyOrMergeSiteTableToMainDB, query: ") + select.sql);

  const QStringList sourceColumns = co_await tableColumns(source, table);
  // A stored row is rewritten whole when the table holds nothing but the
  // converter's columns and the uuid, which the row keeps.
  // Only FTS5 tables: a plain table's other unique keys could make a replace
  // delete rows that an update would have failed on.
  const QStringList mainColumns = co_await tableColumns(*main, table);
  const QVariantList nameArg{table};
  const DbResult<DbRows> declared = co_await main->rawQuery(
      QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"), nameArg);
  const QString declaration = declared.ok() && !declared.value.isEmpty()
                                  ? declared.value.first().value(QStringLiteral("sql")).toString().simplified().toLower()
                                  : QString();
  const bool isFts5 = declaration.startsWith(QLatin1String("create virtual table")) &&
                      declaration.contains(QLatin1String("using fts5"));
  const QStringList written = siteRow(table, {}, true).keys();
  const bool replaceRows = isFts5 && written.contains(kUuid) && mainColumns.size() == written.size() &&
                           QSet<QString>(mainColumns.cbegin(), mainColumns.cend()) ==
                               QSet<QString>(written.cbegin(), written.cend());
  const CopyStatements updateCopy =
      copyStatements(table, sourceColumns, replaceRows ? CopyKind::replace : CopyKind::update);
  const CopyStatements insertCopy = copyStatements(table, sourceColumns, CopyKind::insert);
  // Keys, the change column and the converted times: all the decision needs.
  QStringList decisionColumns{QStringLiteral("rowid AS ") + q(kRowid)};
  QStringList wanted = keyColumns;
  if (table == kPosts) wanted << kPostModified;
  for (const QString &time : insertCopy.times) wanted << time;
  wanted.removeDuplicates();
  for (const QString &name : std::as_const(wanted))
    if (sourceColumns.contains(name)) decisionColumns << q(name);
  QString decisionSql = select.sql;
  decisionSql.replace(0, QStringLiteral("SELECT *").size(), QStringLiteral("SELECT ") + decisionColumns.join(QStringLiteral(", ")));
  DbResult<DbTable> read = co_await source.rawQueryTable(decisionSql, select.args);
  if (!read.ok() || sourceColumns.isEmpty() || siteRow(table, {}, true).isEmpty())
    co_return co_await mergeSiteTableByMaps(source, table, keyColumns, column, afterDate, onRowDone, where);
  const SourceRows rows(std::move(read.value));

  const QString storedChange = table == kPosts ? kPostModified : QString();
  // The content database's FTS5 table keeps its rows in `<table>_content` as
  // id, c0, c1, … in column order; used only when that table is exactly so.
  QHash<QString, QString> shadow;
  if (isFts5) {
    const QStringList contentColumns = co_await tableColumns(*main, table + QStringLiteral("_content"));
    bool matches = !mainColumns.isEmpty() && contentColumns.size() == mainColumns.size() + 1 &&
                   contentColumns.first() == QLatin1String("id");
    for (qsizetype i = 0; matches && i < mainColumns.size(); ++i) {
      const QString name = QStringLiteral("c") + QString::number(i);
      matches = contentColumns.at(i + 1) == name;
      shadow.insert(mainColumns.at(i), q(name));
    }
    for (const QString &name : keyColumns) matches = matches && shadow.contains(name);
    if (!storedChange.isEmpty()) matches = matches && shadow.contains(storedChange);
    if (replaceRows) matches = matches && shadow.contains(kUuid);
    if (!matches) shadow.clear();
  }
  const DbResult<StoredKeys> stored =
      co_await readStoredKeys(*main, table, keyColumns, storedChange, {}, replaceRows ? kUuid : QString(), shadow);
  if (!stored.ok()) co_return *stored.error;

  QList<DbCopyStep> updates, inserts;
  QList<qint64> updatedRowids;
  QSet<QString> insertedKeys;
  qint64 inserted = 0, updated = 0, number = 0;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    ++number;
    if (onRowDone) onRowDone(number);
    const QVariant rowid = rows.value(i, kRowid);
    if (!rows.hasAllKeys(i, keyColumns)) {
      const QVariantList args{rowid};
      const DbResult<DbRows> whole =
          co_await source.rawQuery(QStringLiteral("SELECT * FROM ") + q(table) + QStringLiteral(" WHERE rowid = ?"), args);
      const QVariantMap row = whole.ok() && !whole.value.isEmpty() ? whole.value.first() : QVariantMap();
      logsErr(table + QStringLiteral(", Failed to convert row to site db row: ") + DatabaseMethods::describe(row));
      continue;
    }
    const QString key = rows.keyText(i, keyColumns);
    const auto existing = stored.value.constFind(key);
    if (existing != stored.value.constEnd()) {
      const bool replace = table == kCategories ||
                           (table == kPosts && isStrictlyEarlier(existing->changed, rows.value(i, kPostModified)));
      if (!replace) continue; // an existing author, or a post that is not newer, stays
      const QVariantList times = convertedTimes(rows, i, updateCopy.times);
      for (qsizetype r = 0; r < existing->rowids.size(); ++r) {
        QVariantList args = times;
        args << existing->rowids.at(r);
        if (replaceRows) args << existing->carried.at(r);
        updates.append({QVariantList{rowid}, std::move(args)});
      }
      if (table == kPosts) updatedRowids << existing->rowids;
      ++updated;
      continue;
    }
    if (insertedKeys.contains(key)) continue;
    insertedKeys.insert(key);
    inserts.append({QVariantList{rowid}, convertedTimes(rows, i, insertCopy.times)});
    ++inserted;
  }

  DbBatch batch;
  if (!updates.isEmpty()) batch.copyRows(source, updateCopy.source, updateCopy.target, std::move(updates));
  if (!inserts.isEmpty()) batch.copyRows(source, insertCopy.source, insertCopy.target, std::move(inserts));
  if (table == kPosts && batch.size() > 0) {
    SearchIndex::refreshRows(*main, &batch, updatedRowids);
    SearchIndex::addNewRows(*main, &batch);
  }
  if (batch.size() > 0) {
    const DbResult<QVariantList> committed = co_await main->commit(std::move(batch));
    if (!committed.ok()) co_return committed.error;
  }
  logs(QStringLiteral("table: ") + table + QStringLiteral(", countInserted: ") + QString::number(inserted) +
       QStringLiteral(", countUpdated: ") + QString::number(updated));
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> MethodsDBUpgrades::_copyOrMergeMediaTableToMainDB(std::optional<QDateTime> since,
                                                                                      Database source,
                                                                                      RowDone onRowDone, QString table) {
  const std::optional<Database> main = Repo::shared().dbMain;
  if (!main) co_return QStringLiteral("the content database is not open");
  // An older database may lack a media table: nothing to copy, not a failure.
  const bool present = co_await tableExists(source, table);
  if (!present) {
    logsFind(QStringLiteral("table: ") + table + QStringLiteral(", not in source db, skipping"));
    co_return std::nullopt;
  }
  const std::optional<QString> column = co_await _getUpdatedAtColumn(source, table);
  const SqlWhere select = selectRows(table, column, since);
  const DbResult<DbRows> rows = co_await source.rawQuery(select.sql, select.args);
  if (!rows.ok()) co_return *rows.error;

  const QStringList keyColumns{kId};
  const DbResult<StoredKeys> stored = co_await readStoredKeys(*main, table, keyColumns, kUpdatedAt);
  if (!stored.ok()) co_return *stored.error;

  TableMerge merge(table);
  for (const DbRow &row : rows.value) {
    merge.next(onRowDone);
    const QVariant id = row.value(kId);
    QVariantMap values = isAbsent(id) ? QVariantMap() : mediaRow(table, row);
    if (values.isEmpty()) {
      logsErr(QStringLiteral("Failed to convert row to media db row: ") + DatabaseMethods::describe(row));
      continue;
    }
    const QString key = id.toString();
    const auto existing = stored.value.constFind(key);
    if (existing != stored.value.constEnd()) {
      if (!isStrictlyEarlier(existing->changed, row.value(kUpdatedAt))) continue;
      merge.update(withUtcTimes(std::move(values)), kWhereId, id);
      ++merge.updated;
      continue;
    }
    if (merge.insertedKeys.contains(key)) continue;
    merge.insert(key, withUtcTimes(std::move(values)));
  }
  const std::optional<QString> commitError = co_await merge.commit(*main);
  if (commitError) co_return commitError;
  logsFind(merge.counts());
  co_return std::nullopt;
}

// ---------------------------------------------------------------- shipped merge

QCoro::Task<std::optional<QString>> MethodsDBUpgrades::upgradeDefaultDatabase(QString copyPath, Progress progress) {
  const std::optional<Database> main = Repo::shared().dbMain;
  if (!main) co_return QStringLiteral("the content database is not open");

  const bool hasSite = co_await Repo::hasColumn(*main, kPosts, kSite);
  const std::optional<Property> type = co_await Property::tableType(*main);
  const QString typeText = type ? type->value : QStringLiteral("null");
  logs(QStringLiteral("hasSiteColumn: ") + (hasSite ? QStringLiteral("true") : QStringLiteral("false")) +
       QStringLiteral(", tableType: ") + typeText);
  if (!hasSite || !type || type->value != QLatin1String("fts5")) {
    logsFind(QStringLiteral("<= doing for replacing main db from asset"));
    co_return co_await _replaceMainDBFromAsset(copyPath, progress);
  }

  const DBOrErr opened = co_await openReadOnly(copyPath, DatabaseKey::main);
  if (!opened.db || opened.err) {
    logsErr(QStringLiteral("assetDB is null"));
    co_return QStringLiteral("failed to open db from ") + copyPath + QStringLiteral(", Exception: ") +
        opened.err.value_or(QStringLiteral("null"));
  }
  const Database asset = *opened.db;
  // Checked before anything is written, so a bad file leaves the content database as it was.
  const std::optional<QString> invalid = co_await checkSourceDB(asset, SourceKind::shipped);
  if (invalid) {
    co_await asset.close();
    logsErr(QStringLiteral("assetDB is not usable: ") + *invalid);
    co_return QStringLiteral("failed to open db from ") + copyPath + QStringLiteral(", Exception: ") + *invalid;
  }

  const QList<QPair<QString, QStringList>> mergeTables{
      {kUsers, {kSite, kID}},     {kCategories, {kSite, QStringLiteral("slug")}},
      {QStringLiteral("media_authors"), {kId}}, {QStringLiteral("media_albums"), {kId}},
      {kPosts, {kSite, kID}},     {QStringLiteral("media_contents"), {kId}}};
  QStringList failures;

  // Read before the new sites' rows arrive: a fallback computed afterwards
  // would already include them.
  const QDateTime fetchedBefore = co_await UserPref::shared().lastFetchedTime();
  QStringList newSites;
  // A new site's posts first, then their authors and categories.
  const QStringList newSiteTables{kPosts, kUsers, kCategories};
  for (const QString &site : Const::SITES()) {
    const bool present = co_await Repo::shared().hasSite(site);
    if (present) continue;
    newSites << site;
    logsFind(QStringLiteral("new site: ") + site);
    const SqlWhere onlySite{QStringLiteral("\"site\" = ?"), QVariantList{site}};
    for (const QString &table : newSiteTables) {
      const QStringList keys = table == kCategories ? QStringList{kSite, QStringLiteral("slug")} : QStringList{kSite, kID};
      const std::optional<QString> error = co_await _copyOrMergeSiteTableToMainDB(asset, table, keys, std::nullopt,
                                                                                  RowDone(), onlySite);
      if (error) {
        const QString text = QStringLiteral("Failed to update table: ") + table + QStringLiteral(", Exception: ") + *error;
        logsErr(text);
        failures << text;
      }
    }
  }

  if (!newSites.isEmpty()) {
    std::optional<QDateTime> lowest;
    for (const QString &site : std::as_const(newSites)) {
      const SqlWhere onlySite{QStringLiteral("\"site\" = ?"), QVariantList{site}};
      const std::optional<QDateTime> newest = co_await getMaxUpdatedAt(asset, kPosts, onlySite);
      if (newest && (!lowest || *newest < *lowest)) lowest = newest;
    }
    if (lowest) {
      logsFind(QStringLiteral("lowestLastFetchedTime: ") + utcText(*lowest));
      // Only ever lowered: the sites already present have fetched up to the
      // stored time, and a later value would skip their changes.
      const bool stored = co_await storedLastFetchedTimeExists();
      const QDateTime target = std::min(*lowest, fetchedBefore);
      if (!stored || target < fetchedBefore) co_await storeLastFetchedTime(target);
    }
  }

  const QDateTime since = co_await UserPref::shared().lastFetchedTime();
  auto counter = std::make_shared<ProgressCounter>();
  counter->report = progress;
  for (const auto &[table, keys] : mergeTables) counter->total += co_await getTableRowsCount(since, asset, table);

  for (const auto &[table, keys] : mergeTables) {
    std::optional<QString> error;
    if (table.startsWith(QLatin1String("media_")))
      error = co_await _copyOrMergeMediaTableToMainDB(since, asset, tickerOf(counter), table);
    else
      error = co_await _copyOrMergeSiteTableToMainDB(asset, table, keys, since, tickerOf(counter));
    if (error) {
      const QString text = QStringLiteral("Failed to update table: ") + table + QStringLiteral(", Exception: ") + *error;
      logsErr(text);
      failures << text;
    }
  }

  logs(QStringLiteral("Database upgrade completed!"));
  co_await asset.close();
  logs(QStringLiteral("deleting asset db: ") + copyPath);
  const std::optional<QString> deleteError = co_await deleteDbFile(copyPath);
  if (deleteError) logsErr(QStringLiteral("Failed to do post-processing, Exception: ") + *deleteError);

  // Any failed table leaves the version unrecorded, so the next start merges again.
  if (!failures.isEmpty()) co_return failureText(failures);
  co_return std::nullopt;
}

// ---------------------------------------------------------------- old layout

QCoro::Task<std::optional<QString>> MethodsDBUpgrades::_copyOldDBTableToMainDB(Database source, RowDone onRowDone,
                                                                               QString table) {
  const std::optional<Database> main = Repo::shared().dbMain;
  if (!main) co_return QStringLiteral("the content database is not open");
  QString baseName = QFileInfo(source.path()).fileName();
  if (baseName.endsWith(QLatin1String(".db"))) baseName.chop(3);
  // The previous content database lies under a temporary name; its rows
  // without a site column were the main site's.
  const QString fallbackSite = Const::isSiteKey(baseName) ? baseName : Const::MAIN_SITE;

  const bool present = co_await tableExists(source, table);
  if (!present) {
    logsErr(QStringLiteral("[") + baseName + QStringLiteral("] no data found for table: ") + table);
    co_return std::nullopt;
  }
  const bool hasSite = co_await Repo::hasColumn(source, table, kSite);
  const std::optional<QDateTime> since = co_await getMaxUpdatedAt(*main, table);
  const std::optional<QString> column = co_await _getUpdatedAtColumn(*main, table);
  bool sourceHasColumn = false;
  if (column) sourceHasColumn = co_await Repo::hasColumn(source, table, *column);

  const SqlWhere select = selectRows(table, sourceHasColumn ? column : std::nullopt, since);
  const DbResult<DbRows> rows = co_await source.rawQuery(select.sql, select.args);
  if (!rows.ok()) co_return *rows.error;
  if (rows.value.isEmpty()) {
    logsErr(QStringLiteral("[") + baseName + QStringLiteral("] no data found for table: ") + table);
    co_return std::nullopt;
  }

  const QStringList keyColumns{kSite, kID};
  const QString storedChange = table == kPosts ? kPostModified : QString();
  const DbResult<StoredKeys> stored = co_await readStoredKeys(*main, table, keyColumns, storedChange,
                                                              QStringLiteral("[") + fallbackSite + QStringLiteral("] "));
  if (!stored.ok()) co_return *stored.error;

  TableMerge merge(table);
  for (const DbRow &row : rows.value) {
    merge.next(onRowDone);
    const QString site = hasSite ? row.value(kSite).toString() : fallbackSite;
    QVariantMap copy = row;
    copy.insert(kSite, site);
    copy.insert(kUuid, generateUuidV4());
    copy.insert(QStringLiteral("has_pdf"), 0);
    if (!hasAllKeys(copy, keyColumns)) {
      logsErr(QStringLiteral("[") + site + QStringLiteral("] Failed to convert row to site db row: ") +
              DatabaseMethods::describe(row));
      continue;
    }
    const QString key = keyText(copy, keyColumns);
    const auto existing = stored.value.constFind(key);
    if (existing != stored.value.constEnd()) {
      if (table != kPosts || !isStrictlyEarlier(existing->changed, copy.value(kPostModified))) continue;
      const QVariantMap values = withUtcTimes(Post::toDBRow(copy, false));
      for (qint64 rowid : existing->rowids) merge.update(values, kWhereRowid, rowid);
      SearchIndex::refreshRows(*main, merge.batch(), existing->rowids);
      continue;
    }
    if (merge.insertedKeys.contains(key)) continue;
    const QVariantMap values = siteRow(table, copy, true);
    if (values.isEmpty()) {
      logsErr(QStringLiteral("[") + site + QStringLiteral("] Failed to convert row to site db row: ") +
              DatabaseMethods::describe(row));
      continue;
    }
    merge.insert(key, withUtcTimes(values));
  }
  if (table == kPosts) SearchIndex::addNewRows(*main, merge.batch());
  const std::optional<QString> commitError = co_await merge.commit(*main);
  if (commitError) co_return commitError;
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> MethodsDBUpgrades::_replaceMainDBFromAsset(QString copyPath, Progress progress) {
  Repo &repo = Repo::shared();
  const QString mainPath = Repo::dbMainPath();

  // The shipped copy is checked before the user's database is moved aside.
  {
    const DBOrErr opened = co_await openReadOnly(copyPath, DatabaseKey::main);
    if (!opened.db || opened.err)
      co_return QStringLiteral("failed to open db from ") + copyPath + QStringLiteral(", Exception: ") +
          opened.err.value_or(QStringLiteral("null"));
    const std::optional<QString> invalid = co_await checkSourceDB(*opened.db, SourceKind::shipped);
    co_await opened.db->close();
    if (invalid)
      co_return QStringLiteral("failed to open db from ") + copyPath + QStringLiteral(", Exception: ") + *invalid;
  }

  if (repo.dbMain) co_await repo.dbMain->close();
  repo.dbMain.reset();
  const QString oldPath = FileUtil::shared().getTempDBPath({}, Const::MAIN_SITE);
  if (!QFile::rename(mainPath, oldPath)) {
    const std::optional<QString> reopened = co_await repo.setMainDBConnection();
    co_return QStringLiteral("cannot move ") + mainPath + QStringLiteral(" to ") + oldPath +
        (reopened ? QStringLiteral("; ") + *reopened : QString());
  }
  logs(QStringLiteral("moving asset db to main db: ") + copyPath);
  if (!QFile::rename(copyPath, mainPath)) {
    QFile::rename(oldPath, mainPath);
    const std::optional<QString> reopened = co_await repo.setMainDBConnection();
    co_return QStringLiteral("cannot move ") + copyPath + QStringLiteral(" to ") + mainPath +
        (reopened ? QStringLiteral("; ") + *reopened : QString());
  }
  logsFind(QStringLiteral("setting main db connection (which is asset DB)"));
  const std::optional<QString> connectError = co_await repo.setMainDBConnection();
  if (connectError) co_return connectError;
  const Database main = *repo.dbMain;

  const QStringList siteTables{kPosts, kUsers, kCategories};
  const QStringList mediaTables{QStringLiteral("media_albums"), QStringLiteral("media_contents"),
                                QStringLiteral("media_authors")};
  struct Source {
    Database db;
    QString path;
    bool failed = false;
  };
  QList<Source> sources;
  auto counter = std::make_shared<ProgressCounter>();
  counter->report = progress;

  const DBOrErr old = co_await openReadOnly(oldPath, DatabaseKey::main);
  const bool oldOpened = old.db && !old.err;
  if (oldOpened) {
    sources.append(Source{*old.db, oldPath});
    const QList<QStringList> groups{siteTables, mediaTables};
    for (const QStringList &tables : groups) {
      for (const QString &table : tables) {
        const std::optional<QDateTime> newest = co_await getMaxUpdatedAt(main, table);
        counter->total += co_await getTableRowsCount(newest, *old.db, table);
      }
    }
  } else {
    logsErr(QStringLiteral("Failed to open old content db: ") + oldPath + QStringLiteral(", Exception: ") +
            old.err.value_or(QStringLiteral("null")));
  }

  static const QStringList oldSiteFiles{QStringLiteral("ulvo"), QStringLiteral("tolk"), QStringLiteral("qz")};
  for (const QString &site : oldSiteFiles) {
    const QString path =
        SafePath::join(FileUtil::shared().dirDatabasesPath(), site + QStringLiteral(".db")).value_or(QString());
    if (path.isEmpty() || !Repo::isDbExist(path)) {
      logsFind(QStringLiteral("old site db not found: ") + path + QStringLiteral(", skipping..."));
      continue;
    }
    const DBOrErr opened = co_await openReadOnly(path, DatabaseKey::main);
    if (!opened.db || opened.err) continue;
    logsFind(QStringLiteral("old site db found: ") + path);
    sources.append(Source{*opened.db, path});
    for (const QString &table : siteTables) {
      const std::optional<QDateTime> newest = co_await getMaxUpdatedAt(main, table);
      counter->total += co_await getTableRowsCount(newest, *opened.db, table);
    }
  }

  for (Source &source : sources) {
    for (const QString &table : siteTables) {
      logs(QStringLiteral("[") + source.path + QStringLiteral("] upgrading table: ") + table);
      const std::optional<QString> error = co_await _copyOldDBTableToMainDB(source.db, tickerOf(counter), table);
      if (error) {
        logsErr(QStringLiteral("Failed to update site table: ") + table + QStringLiteral(", Exception: ") + *error);
        source.failed = true;
      }
    }
  }
  if (oldOpened) {
    for (const QString &table : mediaTables) {
      const std::optional<QDateTime> newest = co_await getMaxUpdatedAt(main, table);
      const std::optional<QString> error =
          co_await _copyOrMergeMediaTableToMainDB(newest, *old.db, tickerOf(counter), table);
      if (error) {
        logsErr(QStringLiteral("Failed to update media table: ") + table + QStringLiteral(", Exception: ") + *error);
        sources.first().failed = true;
      }
    }
  }

  for (const Source &source : std::as_const(sources)) {
    logs(QStringLiteral("deleting old site db: ") + source.path);
    co_await source.db.close();
    if (source.failed) {
      // Its rows did not all arrive: the file stays rather than losing them.
      logsErr(QStringLiteral("Failed to delete old site db: ") + source.path +
              QStringLiteral(", Exception: kept because a table copy failed"));
      continue;
    }
    const std::optional<QString> error = co_await deleteDbFile(source.path);
    if (error)
      logsErr(QStringLiteral("Failed to delete old site db: ") + source.path + QStringLiteral(", Exception: ") + *error);
  }

  QList<std::optional<QDateTime>> newestPerSite;
  for (const QString &site : Const::SITES()) {
    const SqlWhere onlySite{QStringLiteral("\"site\" = ?"), QVariantList{site}};
    const std::optional<QDateTime> newest = co_await getMaxUpdatedAt(main, kPosts, onlySite);
    newestPerSite << newest;
  }
  const std::optional<QDateTime> candidate =
      replacementFetchedTime(newestPerSite, QDateTime::currentDateTimeUtc());
  if (candidate) {
    logs(QStringLiteral("setting new last fetched time to: ") + utcText(*candidate));
    co_await storeLastFetchedTime(*candidate);
  }
  co_return std::nullopt;
}

std::optional<QDateTime> MethodsDBUpgrades::replacementFetchedTime(
    const QList<std::optional<QDateTime>> &newestPerSite, const QDateTime &now) {
  // Starting at now keeps a post dated in the future from pushing the time
  // past changes that are still to come.
  QDateTime candidate = now;
  bool any = false;
  for (const std::optional<QDateTime> &newest : newestPerSite) {
    if (!newest) continue;
    any = true;
    if (*newest < candidate) candidate = *newest;
  }
  if (!any) return std::nullopt;
  return candidate;
}

// ---------------------------------------------------------------- sync writes

QCoro::Task<> MethodsDBUpgrades::saveSiteStuff(DbBatch *batch, QString site, QString table, QString keyColumn,
                                               QVariantMap row) {
  const std::optional<Database> main = Repo::shared().dbMain;
  if (!batch || !main) co_return;
  const QVariant keyValue = row.value(keyColumn);
  const FtsFilter::Condition key = FtsFilter::equalTo(table, {{QStringLiteral("site"), site}, {keyColumn, keyValue}});
  const QString where = key.where;
  const QVariantList whereArgs = key.args;
  const qint64 count = co_await Repo::getRowCountWithDB(*main, table, where, std::nullopt, whereArgs);
  const QVariantMap values = withUtcTimes(row);
  QVariantMap withoutUuid = values;
  withoutUuid.remove(kUuid);
  // Also reaches a row that an earlier entry of the same batch inserted.
  if (!withoutUuid.isEmpty()) batch->update(table, withoutUuid, where, whereArgs);
  if (table == kPosts) SearchIndex::refreshWhere(*main, batch, where, whereArgs);
  if (count == 0) insertUnlessPresent(batch, table, values, where, whereArgs);
}

QCoro::Task<> MethodsDBUpgrades::saveMediaStuff(DbBatch *batch, QString table, QVariantMap row) {
  const std::optional<Database> main = Repo::shared().dbMain;
  if (!batch || !main) co_return;
  const QVariant id = row.value(kId);
  const QString where = QStringLiteral("\"id\" = ?");
  const QVariantList whereArgs{id};
  const qint64 count = co_await Repo::getRowCountWithDB(*main, table, where, std::nullopt, whereArgs);
  const QVariantMap values = withUtcTimes(row);
  if (count > 0) {
    batch->update(table, values, where, whereArgs);
    co_return;
  }
  batch->update(table, values, where, whereArgs);
  insertUnlessPresent(batch, table, values, where, whereArgs);
}

// ---------------------------------------------------------------- the feed's key cache

namespace {
bool isIntegerKey(const QVariant &key) { return !isAbsent(key) && RowReader::isInteger(key); }
bool isTextKey(const QVariant &key) { return !isAbsent(key) && key.typeId() == QMetaType::QString; }

nlohmann::json jsonKey(const QVariant &key) {
  if (isTextKey(key)) return key.toString().toStdString();
  return key.toLongLong();
}
} // namespace

QString SyncKeys::entryKey(const QString &site, const QVariant &key) {
  // The kind is part of the key: SQL tells 7 and '7' apart.
  return site + QChar(0x1f) + (isTextKey(key) ? QLatin1Char('t') : QLatin1Char('i')) + key.toString();
}

void SyncKeys::want(const QString &table, const QString &keyColumn, const QString &site, const QVariant &key) {
  if (!isIntegerKey(key) && !isTextKey(key)) return;
  Table &t = m_tables[table];
  if (t.keyColumn.isEmpty()) {
    t.keyColumn = keyColumn;
    t.bySite = !site.isEmpty();
  }
  if (t.read || t.keyColumn != keyColumn || t.bySite == site.isEmpty()) return;
  const QString text = entryKey(site, key);
  if (!t.entries.contains(text)) t.entries.insert(text, Entry{State::absent, {}, key, site});
}

QCoro::Task<std::optional<QString>> SyncKeys::read(Database db) {
  for (auto it = m_tables.begin(); it != m_tables.end(); ++it) {
    Table &t = it.value();
    if (t.read || t.entries.isEmpty()) continue;
    nlohmann::json wanted = nlohmann::json::array();
    for (const Entry &entry : std::as_const(t.entries))
      wanted.push_back(t.bySite ? nlohmann::json::array({entry.site.toStdString(), jsonKey(entry.key)}) : jsonKey(entry.key));
    const QString key = q(t.keyColumn);
    // Only the noted keys come back; the scan and the lookup run inside SQLite.
    const QString sql =
        t.bySite ? QStringLiteral("SELECT rowid AS ") + q(kRowid) + QStringLiteral(", ") + q(kSite) + QStringLiteral(", ") +
                       key + QStringLiteral(" FROM ") + q(it.key()) + QStringLiteral(" WHERE (") + q(kSite) +
                       QStringLiteral(", ") + key +
                       QStringLiteral(") IN (SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]') "
                                      "FROM json_each(?))")
                 : QStringLiteral("SELECT rowid AS ") + q(kRowid) + QStringLiteral(", ") + key + QStringLiteral(" FROM ") +
                       q(it.key()) + QStringLiteral(" WHERE ") + key + QStringLiteral(" IN (SELECT value FROM json_each(?))");
    const QVariantList args{QString::fromStdString(wanted.dump())};
    const DbResult<DbRows> rows = co_await db.rawQuery(sql, args);
    if (!rows.ok()) co_return QStringLiteral("Failed to read the keys of table: ") + it.key() + QStringLiteral(", ") + *rows.error;
    for (const DbRow &row : rows.value) {
      const auto found = t.entries.find(entryKey(t.bySite ? row.value(kSite).toString() : QString(), row.value(t.keyColumn)));
      if (found == t.entries.end()) continue;
      found->state = State::stored;
      found->rowids << row.value(kRowid).toLongLong();
    }
    t.read = true;
  }
  co_return std::nullopt;
}

SyncKeys::Entry *SyncKeys::find(const QString &table, const QString &keyColumn, const QString &site, const QVariant &key) {
  const auto t = m_tables.find(table);
  if (t == m_tables.end() || !t->read || t->keyColumn != keyColumn) return nullptr;
  const auto entry = t->entries.find(entryKey(site, key));
  return entry == t->entries.end() ? nullptr : &entry.value();
}

QCoro::Task<> MethodsDBUpgrades::saveSiteStuff(DbBatch *batch, SyncKeys *keys, QString site, QString table,
                                               QString keyColumn, QVariantMap row) {
  SyncKeys::Entry *entry = keys ? keys->find(table, keyColumn, site, row.value(keyColumn)) : nullptr;
  if (!batch || !entry) {
    co_await saveSiteStuff(batch, site, table, keyColumn, row);
    co_return;
  }
  const QVariantMap values = withUtcTimes(row);
  QVariantMap withoutUuid = values;
  withoutUuid.remove(kUuid);
  switch (entry->state) {
  case SyncKeys::State::stored:
    if (!withoutUuid.isEmpty())
      for (qint64 rowid : std::as_const(entry->rowids)) syncStatements(table).update(*batch, withoutUuid, kWhereRowid, rowid);
    if (table == kPosts && Repo::shared().dbMain) SearchIndex::refreshRows(*Repo::shared().dbMain, batch, entry->rowids);
    break;
  case SyncKeys::State::inserted: {
    // The row this feed inserted earlier takes the later values.
    const FtsFilter::Condition key = FtsFilter::equalTo(table, {{kSite, site}, {keyColumn, entry->key}});
    if (!withoutUuid.isEmpty()) batch->update(table, withoutUuid, key.where, key.args);
    break;
  }
  case SyncKeys::State::absent:
  case SyncKeys::State::deleted:
    syncStatements(table).insert(*batch, values);
    entry->state = SyncKeys::State::inserted;
    break;
  }
}

QCoro::Task<> MethodsDBUpgrades::saveMediaStuff(DbBatch *batch, SyncKeys *keys, QString table, QVariantMap row) {
  SyncKeys::Entry *entry = keys ? keys->find(table, kId, QString(), row.value(kId)) : nullptr;
  if (!batch || !entry) {
    co_await saveMediaStuff(batch, table, row);
    co_return;
  }
  const QVariantMap values = withUtcTimes(row);
  if (entry->state == SyncKeys::State::stored || entry->state == SyncKeys::State::inserted) {
    syncStatements(table).update(*batch, values, kWhereId, entry->key);
    co_return;
  }
  syncStatements(table).insert(*batch, values);
  entry->state = SyncKeys::State::inserted;
}

void MethodsDBUpgrades::deleteSiteStuff(DbBatch *batch, SyncKeys *keys, const QString &site, const QString &table,
                                        const QString &keyColumn, const QVariant &key) {
  if (!batch) return;
  SyncKeys::Entry *entry = keys ? keys->find(table, keyColumn, site, key) : nullptr;
  if (entry && entry->state == SyncKeys::State::stored) {
    for (qint64 rowid : std::as_const(entry->rowids)) batch->deleteRows(table, kWhereRowid, QVariantList{rowid});
    if (table == kPosts && Repo::shared().dbMain) SearchIndex::forgetRows(*Repo::shared().dbMain, batch, entry->rowids);
  } else if (!entry || entry->state == SyncKeys::State::inserted) {
    const FtsFilter::Condition condition = FtsFilter::equalTo(table, {{kSite, site}, {keyColumn, key}});
    if (table == kPosts && Repo::shared().dbMain)
      SearchIndex::forgetWhere(*Repo::shared().dbMain, batch, condition.where, condition.args);
    batch->deleteRows(table, condition.where, condition.args);
  }
  if (entry) entry->state = SyncKeys::State::deleted;
}

void MethodsDBUpgrades::deleteMediaStuff(DbBatch *batch, SyncKeys *keys, const QString &table, const QVariant &id) {
  if (!batch) return;
  SyncKeys::Entry *entry = keys ? keys->find(table, kId, QString(), id) : nullptr;
  if (!entry || entry->state == SyncKeys::State::stored || entry->state == SyncKeys::State::inserted)
    batch->deleteRows(table, kWhereId, QVariantList{id});
  if (entry) entry->state = SyncKeys::State::deleted;
}

// ---------------------------------------------------------------- downloaded databases

QCoro::Task<std::optional<QString>> MethodsDBUpgrades::copyDownloadedDBToMainDB(QString path) {
  const QString openError = QStringLiteral("Failed to open db from path: ") + path;
  const DBOrErr opened = co_await openReadOnly(path, DatabaseKey::downloaded);
  if (!opened.db || opened.err) {
    logsErr(openError);
    co_await deleteDbFile(path);
    co_return openError + QStringLiteral(", Exception: ") + opened.err.value_or(QStringLiteral("null"));
  }
  const Database downloaded = *opened.db;
  const std::optional<QString> invalid = co_await checkSourceDB(downloaded, SourceKind::downloaded);
  if (invalid) {
    logsErr(openError);
    co_await downloaded.close();
    co_await deleteDbFile(path);
    co_return openError + QStringLiteral(", Exception: ") + *invalid;
  }

  const bool hadStoredTime = co_await storedLastFetchedTimeExists();
  const QDateTime fetchedBefore = co_await UserPref::shared().lastFetchedTime();

  QStringList failures;
  const QList<QPair<QString, QStringList>> tables{
      {kPosts, {kSite, kID}}, {kUsers, {kSite, kID}}, {kCategories, {kSite, QStringLiteral("slug")}}};
  for (const auto &[table, keys] : tables) {
    const std::optional<QString> error = co_await _copyOrMergeSiteTableToMainDB(downloaded, table, keys);
    if (error) {
      const QString text = QStringLiteral("Failed to copy table: ") + table + QStringLiteral(", Exception: ") + *error;
      logsErr(text);
      failures << text;
    }
  }

  const std::optional<QDateTime> newest = co_await getMaxUpdatedAt(downloaded, kPosts);
  co_await downloaded.close();
  // The stored time stays: other sites' changes after it are still to be
  // fetched. Without a stored time, the fallback (the newest row) would now
  // include the downloaded rows, so the time in effect before is kept.
  if (newest && *newest > fetchedBefore)
    logs(QStringLiteral("keeping last fetched time: ") + utcText(fetchedBefore) +
         QStringLiteral(", newest of copied db: ") + utcText(*newest) + QStringLiteral(", path: ") + path);
  if (!hadStoredTime) co_await storeLastFetchedTime(fetchedBefore);

  if (!failures.isEmpty()) co_return failureText(failures);
  co_return std::nullopt;
}

// ---------------------------------------------------------------- category search index

QCoro::Task<> MethodsDBUpgrades::seedCategorySearchTable(bool force) {
  if (!force && UserPref::shared().didSeedCategoriesSearchTable()) {
    logs(QStringLiteral("categories_search table already seeded"));
    co_return;
  }
  logsFind(QStringLiteral("running seedCategorySearchTable"));
  const std::optional<Database> main = Repo::shared().dbMain;
  if (!main) co_return;
  const DbRows categories = co_await DatabaseMethods::tryQuery(*main, kCategories);
  if (categories.isEmpty()) {
    logsErr(QStringLiteral("categories table is empty, skipping..."));
    co_return;
  }
  const QString failed = QStringLiteral("Failed to seed data to categories_search table, Exception: ");
  const DbStatus created = co_await main->execute(kCategoriesSearchCreate);
  if (!created.ok()) {
    logsErr(failed + *created.error);
    co_return;
  }
  DbBatch batch;
  batch.deleteRows(QStringLiteral("categories_search"));
  for (const DbRow &row : categories) {
    const QString text = row.value(QStringLiteral("post_ids_json")).toString();
    const nlohmann::json ids = nlohmann::json::parse(text.toStdString(), nullptr, false);
    bool valid = !ids.is_discarded() && ids.is_array();
    if (valid)
      for (const nlohmann::json &id : ids) valid = valid && id.is_number_integer();
    if (!valid) {
      logsErr(failed + QStringLiteral("post_ids_json is not a JSON array of integers: ") + text);
      co_return;
    }
    for (const nlohmann::json &id : ids) {
      const qint64 postId = id.is_number_unsigned() ? qint64(id.get<quint64>()) : id.get<qint64>();
      const QVariantMap entry{{kSite, row.value(kSite)},
                              {QStringLiteral("slug"), row.value(QStringLiteral("slug"))},
                              {QStringLiteral("post_id"), postId}};
      batch.insert(QStringLiteral("categories_search"), entry);
    }
  }
  const DbResult<QVariantList> committed = co_await main->commit(batch);
  if (!committed.ok()) {
    logsErr(failed + *committed.error);
    co_return;
  }
  if (PrefStore *prefs = UserPref::shared().prefs())
    co_await prefs->setBool(QStringLiteral("did_seed_categories_search_table"), true);
}
