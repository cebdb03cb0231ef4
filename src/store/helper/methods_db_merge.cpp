// The table merges of the shipped and downloaded databases: the site tables
// by row copy (or row by row where the copy cannot read the source) and the
// media tables. Both site paths take their decision from DbWrite::mergeAction.
#include "store/helper/methods_db_upgrades.h"

#include "store/helper/methods_db_rows.h"
#include "store/helper/search_index.h"

#include "store/helper/extensions.h"
#include "store/helper/logger.h"
#include "store/helper/off_thread.h"
#include "store/repo/repo.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QSet>

#include <deque>

using namespace DbWrite;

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

  const QString storedChange = changeColumn(table);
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
    const KeyedAction decided =
        mergeActionFor(MergeSource::current, table, stored.value, key,
                       storedChange.isEmpty() ? QVariant() : rows.value(i, storedChange), merge.insertedKeys);
    if (decided.action == MergeAction::keep) continue;
    if (decided.action == MergeAction::update) {
      const Stored &existing = *decided.stored;
      const QVariantMap row = rows.map(i);
      QVariantMap values = siteRow(table, row, false);
      if (values.isEmpty()) {
        logsErr(table + QStringLiteral(", Failed to convert row to site db row: ") + DatabaseMethods::describe(row));
        continue;
      }
      values = MethodsDBUpgrades::withUtcTimes(std::move(values));
      for (qint64 rowid : existing.rowids) merge.update(values, kWhereRowid, rowid);
      if (table == kPosts) updatedRowids << existing.rowids;
      ++merge.updated;
      continue;
    }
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

// The decisions of one site-table merge, made on a pool thread from the
// source rows' keys and times and the stored keys.
struct SiteDecisions {
  QList<DbCopyStep> updates, inserts;
  QList<qint64> updatedRowids;
  QVariantList keyless; // row ids of source rows without every key column
  qint64 inserted = 0, updated = 0, rows = 0;
};

QVariantList convertedTimes(const SourceRows &rows, qsizetype row, const QStringList &times);

SiteDecisions decideSiteRows(const SourceRows &rows, const StoredKeys &stored, const QString &table,
                             const QStringList &keyColumns, const QString &storedChange,
                             const QStringList &updateTimes, const QStringList &insertTimes, bool replaceRows) {
  SiteDecisions out;
  QSet<QString> insertedKeys;
  out.rows = rows.size();
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const QVariant rowid = rows.value(i, kRowid);
    if (!rows.hasAllKeys(i, keyColumns)) {
      out.keyless << rowid;
      continue;
    }
    const QString key = rows.keyText(i, keyColumns);
    const KeyedAction decided =
        mergeActionFor(MergeSource::current, table, stored, key,
                       storedChange.isEmpty() ? QVariant() : rows.value(i, storedChange), insertedKeys);
    if (decided.action == MergeAction::keep) continue;
    if (decided.action == MergeAction::update) {
      const Stored &existing = *decided.stored;
      const QVariantList times = convertedTimes(rows, i, updateTimes);
      for (qsizetype r = 0; r < existing.rowids.size(); ++r) {
        QVariantList args = times;
        args << existing.rowids.at(r);
        if (replaceRows) args << existing.carried.at(r);
        out.updates.append({QVariantList{rowid}, std::move(args)});
      }
      if (table == kPosts) out.updatedRowids << existing.rowids;
      ++out.updated;
      continue;
    }
    insertedKeys.insert(key);
    out.inserts.append({QVariantList{rowid}, convertedTimes(rows, i, insertTimes)});
    ++out.inserted;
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

namespace {
// UI thread only, like every caller.
struct WriteTurns {
  bool held = false;
  std::deque<std::shared_ptr<QPromise<void>>> waiting;
  void release() {
    if (waiting.empty()) {
      held = false;
      return;
    }
    // Handed on: the next writer holds it from here.
    const std::shared_ptr<QPromise<void>> next = waiting.front();
    waiting.pop_front();
    next->finish();
  }
};
WriteTurns &writeTurns() {
  static WriteTurns turns;
  return turns;
}
MethodsDBUpgrades::WriteTurn heldTurn() {
  return MethodsDBUpgrades::WriteTurn(static_cast<void *>(&writeTurns()), [](void *) { writeTurns().release(); });
}
} // namespace

QCoro::Task<MethodsDBUpgrades::WriteTurn> MethodsDBUpgrades::contentWriteTurn() {
  WriteTurns &turns = writeTurns();
  if (!turns.held) {
    turns.held = true;
    co_return heldTurn();
  }
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  turns.waiting.push_back(promise);
  QFuture<void> handedOn = promise->future();
  co_await handedOn;
  co_return heldTurn();
}

bool MethodsDBUpgrades::contentWriteHeld() { return writeTurns().held; }

// The decision (insert, update, keep) is made here from the keys and times
// only; the rows themselves go from the source to the content database inside
// the commit, without being converted to maps and back.
QCoro::Task<std::optional<QString>> MethodsDBUpgrades::_copyOrMergeSiteTableToMainDB(
    Database source, QString table, QStringList keyColumns, std::optional<QDateTime> afterDate, RowDone onRowDone,
    std::optional<SqlWhere> where) {
  const WriteTurn turn = co_await contentWriteTurn();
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
  const QString storedChange = changeColumn(table);
  QStringList wanted = keyColumns;
  if (!storedChange.isEmpty()) wanted << storedChange;
  for (const QString &time : insertCopy.times) wanted << time;
  wanted.removeDuplicates();
  for (const QString &name : std::as_const(wanted))
    if (sourceColumns.contains(name)) decisionColumns << q(name);
  QString decisionSql = select.sql;
  decisionSql.replace(0, QStringLiteral("SELECT *").size(), QStringLiteral("SELECT ") + decisionColumns.join(QStringLiteral(", ")));
  DbResult<DbTable> read = co_await source.rawQueryTable(decisionSql, select.args);
  if (!read.ok() || sourceColumns.isEmpty() || siteRow(table, {}, true).isEmpty())
    co_return co_await mergeSiteTableByMaps(source, table, keyColumns, column, afterDate, onRowDone, where);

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
  const QString noLogPrefix;
  const QString carried = replaceRows ? kUuid : QString();
  DbResult<StoredKeys> stored =
      co_await readStoredKeys(*main, table, keyColumns, storedChange, noLogPrefix, carried, shadow);
  if (!stored.ok()) co_return *stored.error;

  // A site's tens of thousands of rows are walked off the UI thread; the
  // source rows are freed there too.
  QFuture<SiteDecisions> deciding =
      offUiThread([sourceTable = std::move(read.value), storedKeys = std::move(stored.value), table, keyColumns,
                   storedChange, updateTimes = updateCopy.times, insertTimes = insertCopy.times, replaceRows]() mutable {
        const SourceRows rows(std::exchange(sourceTable, DbTable()));
        SiteDecisions decided =
            decideSiteRows(rows, storedKeys, table, keyColumns, storedChange, updateTimes, insertTimes, replaceRows);
        storedKeys = StoredKeys();
        return decided;
      });
  SiteDecisions decided = co_await deciding;
  if (onRowDone)
    for (qint64 number = 1; number <= decided.rows; ++number) onRowDone(number);
  for (const QVariant &rowid : std::as_const(decided.keyless)) {
    const QVariantList args{rowid};
    const DbResult<DbRows> whole =
        co_await source.rawQuery(QStringLiteral("SELECT * FROM ") + q(table) + QStringLiteral(" WHERE rowid = ?"), args);
    const QVariantMap row = whole.ok() && !whole.value.isEmpty() ? whole.value.first() : QVariantMap();
    logsErr(table + QStringLiteral(", Failed to convert row to site db row: ") + DatabaseMethods::describe(row));
  }
  QList<DbCopyStep> updates = std::move(decided.updates), inserts = std::move(decided.inserts);
  const QList<qint64> updatedRowids = std::move(decided.updatedRowids);
  const qint64 inserted = decided.inserted, updated = decided.updated;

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
  const WriteTurn turn = co_await contentWriteTurn();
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
  const QString storedChange = changeColumn(table);
  const DbResult<StoredKeys> stored = co_await readStoredKeys(*main, table, keyColumns, storedChange);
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
    const KeyedAction decided =
        mergeActionFor(MergeSource::current, table, stored.value, key,
                       row.value(storedChange), merge.insertedKeys);
    if (decided.action == MergeAction::keep) continue;
    if (decided.action == MergeAction::update) {
      merge.update(withUtcTimes(std::move(values)), kWhereId, id);
      ++merge.updated;
      continue;
    }
    merge.insert(key, withUtcTimes(std::move(values)));
  }
  const std::optional<QString> commitError = co_await merge.commit(*main);
  if (commitError) co_return commitError;
  logsFind(merge.counts());
  co_return std::nullopt;
}
