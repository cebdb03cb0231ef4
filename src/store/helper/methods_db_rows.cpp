/*
 * Converts, keys and decides rows for the merges into the content database, and holds the reading,
 * batching, file and progress helpers they share. Site and media rows are reshaped by their
 * model's toDBRow; a row's key is its key columns' text joined by commas, built the same way from
 * maps, from SourceRows and in hashStoredKeys, so keys match only when built from the same column
 * list. mergeActionFor looks a key up in the hashed StoredKeys and hands the stored change time to
 * mergeAction, which picks insert, update or keep. RowStatements keeps one prepared insert and one
 * update text and reuses them while consecutive rows share a column layout. TableMerge commits
 * everything it collected in a single batch.
 */
#include "store/helper/methods_db_rows.h"

#include "store/helper/extensions.h"
#include "store/helper/logger.h"
#include "store/helper/off_thread.h"
#include "store/helper/user_pref.h"
#include "store/model/author.h"
#include "store/model/media/media_album.h"
#include "store/model/media/media_author.h"
#include "store/model/media/media_content.h"
#include "store/model/post.h"
#include "store/model/v2_all_resp.h"
#include "store/repo/repo.h"

#include <QFile>
#include <QFileInfo>
#include <QCoroFuture>

#include <algorithm>
#include <map>

namespace DbWrite {

// Column order counts: id 7 and lang "en" give "7,en", and the reverse list gives "en,7".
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

// Any other table gives an empty map, which callers treat as a failed conversion; callers also
// pass an empty row to learn the converter's column names from the keys.
QVariantMap siteRow(const QString &table, const QVariantMap &row, bool withUuid) {
  if (table == kPosts) return Post::toDBRow(row, withUuid);
  if (table == kUsers) return Author::toDBRow(row, withUuid);
  if (table == kCategories) return Category::toDBRow(row, withUuid);
  return {};
}

QVariantMap mediaRow(const QString &table, const QVariantMap &row) {
  if (table == kMediaContents) return MediaContent::toDBRow(row);
  if (table == kMediaAlbums) return MediaAlbum::toDBRow(row);
  if (table == kMediaAuthors) return MediaAuthor::toDBRow(row);
  return {};
}

// The stored time strictly earlier than the source's; a time that does not
// parse on either side never replaces a row.
bool isStrictlyEarlier(const QVariant &stored, const QVariant &source) {
  // When both sides are strings, V2Time::quickUtcMs compares them in milliseconds; if either fails
  // to parse, IsoTime::parse is tried, and a failure there returns false, so the stored row is
  // kept.
  if (stored.typeId() == QMetaType::QString && source.typeId() == QMetaType::QString) {
    const auto storedMs = V2Time::quickUtcMs(stored.toString());
    const auto sourceMs = V2Time::quickUtcMs(source.toString());
    if (storedMs && sourceMs) return *storedMs < *sourceMs;
  }
  const auto storedTime = IsoTime::parse(stored.toString());
  const auto sourceTime = IsoTime::parse(source.toString());
  return storedTime && sourceTime && *storedTime < *sourceTime;
}

// Posts compare on post_modified and media tables on updated_at; users and categories get an empty
// name, which means no change column is read and no time comparison is made.
QString changeColumn(const QString &table) {
  if (table == kPosts) return kPostModified;
  if (table.startsWith(QLatin1String("media_"))) return kUpdatedAt;
  return {};
}

MergeAction mergeAction(MergeSource source, const QString &table, const std::optional<QVariant> &storedChange,
                        const QVariant &sourceChange, bool insertedBefore) {
  // With nothing stored, the first source row with a key is inserted and any later row with the
  // same key is kept. For example, two source rows keyed "7,en" give insert, then keep.
  if (!storedChange) return insertedBefore ? MergeAction::keep : MergeAction::insert;
  // Categories are overwritten from the current source whatever their times, and never from
  // another source.
  if (table == kCategories) return source == MergeSource::current ? MergeAction::update : MergeAction::keep;
  // From the current source every table with a change column is timed, while from any other source
  // only posts are timed. An untimed stored row, such as an author, always stays.
  const bool timed = source == MergeSource::current ? !changeColumn(table).isEmpty() : table == kPosts;
  if (timed && isStrictlyEarlier(*storedChange, sourceChange)) return MergeAction::update;
  return MergeAction::keep; // an existing author, or a row that is not newer, stays
}

// ---------------------------------------------------------------- batches

void RowStatements::insert(DbBatch &batch, const QVariantMap &values) {
  // An empty map skips the cached text and goes to the batch's own insert.
  if (values.isEmpty()) return batch.insert(m_table, values);
  // Arguments are bound by position from values(), which follow the map's sorted key order, so the
  // cached SQL stays valid only while the keys are identical and in the same order.
  if (!sameColumns(values, m_insertColumns)) {
    m_insertColumns = values.keys();
    m_insertSql = Database::buildInsert(m_table, m_insertColumns, ConflictAlgorithm::none);
  }
  batch.execute(m_insertSql, values.values());
}

void RowStatements::update(DbBatch &batch, const QVariantMap &values, const QString &where, const QVariant &whereArg) {
  if (values.isEmpty()) return batch.update(m_table, values, where, QVariantList{whereArg});
  // The where text belongs to the cache key: the same columns under another condition rebuild the
  // statement.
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

bool RowStatements::sameColumns(const QVariantMap &values, const QStringList &columns) {
  // The names must match in order as well as in number.
  if (values.size() != columns.size()) return false;
  qsizetype i = 0;
  for (auto it = values.keyBegin(); it != values.keyEnd(); ++it)
    if (*it != columns.at(i++)) return false;
  return true;
}

QCoro::Task<std::optional<QString>> TableMerge::commit(Database db) {
  // An empty batch makes no database call.
  if (m_batch.size() == 0) co_return std::nullopt;
  const DbResult<QVariantList> committed = co_await db.commit(std::move(m_batch));
  if (!committed.ok()) co_return committed.error;
  co_return std::nullopt;
}

QString TableMerge::counts() const {
  return QStringLiteral("table: ") + m_table + QStringLiteral(", countInserted: ") + QString::number(inserted) +
         QStringLiteral(", countUpdated: ") + QString::number(updated);
}

// ---------------------------------------------------------------- reading

namespace {
// Selected in this order: the row id, the key columns, the change column, the carried column.
StoredKeys hashStoredKeys(DbTable table, qsizetype keyCount, bool hasChange, bool hasCarried) {
  // Each row holds the row id at 0, the keys at 1 to keyCount, then the change column if present,
  // and the carried column last.
  StoredKeys keys;
  keys.reserve(table.rows.size());
  for (const QVariantList &row : std::as_const(table.rows)) {
    QString key;
    for (qsizetype i = 0; i < keyCount; ++i) {
      if (i > 0) key += QLatin1Char(',');
      key += row.at(1 + i).toString();
    }
    // Stored rows that share a key are gathered under it: every row id is collected, the change
    // time comes from the first, and carried values are appended in step, so carried.at(r) belongs
    // to rowids.at(r).
    Stored &stored = keys[key];
    if (stored.rowids.isEmpty()) stored.changed = hasChange ? row.at(1 + keyCount) : QVariant();
    stored.rowids << row.at(0).toLongLong();
    if (hasCarried) stored.carried << row.last();
  }
  return keys;
}
} // namespace

QCoro::Task<DbResult<StoredKeys>> readStoredKeys(Database db, QString table, QStringList keyColumns,
                                                 QString changeColumn, QString logPrefix, QString carried,
                                                 QHash<QString, QString> shadow) {
  // With a shadow map the columns come from `<table>_content` under their cN names, and its `id`
  // column stands for the row id.
  auto column = [&shadow](const QString &name) { return shadow.isEmpty() ? q(name) : shadow.value(name); };
  QStringList columns{(shadow.isEmpty() ? QStringLiteral("rowid") : QStringLiteral("id")) + QStringLiteral(" AS ") + q(kRowid)};
  for (const QString &name : keyColumns) columns << column(name);
  if (!changeColumn.isEmpty()) columns << column(changeColumn);
  if (!carried.isEmpty()) columns << column(carried);
  const QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                      q(shadow.isEmpty() ? table : table + QStringLiteral("_content"));
  DbResult<DbTable> rows = co_await db.rawQueryTable(sql);
  DbResult<StoredKeys> result;
  if (!rows.ok()) {
    // On a failed read the result carries only the error; no hashing runs.
    logsErr(logPrefix + QStringLiteral("Failed to get count of table: ") + table);
    result.error = rows.error;
    co_return result;
  }
  // Hashed on a pool thread: a site holds tens of thousands of keys.
  QFuture<StoredKeys> hashing =
      offUiThread([read = std::move(rows.value), keyCount = keyColumns.size(), hasChange = !changeColumn.isEmpty(),
                   hasCarried = !carried.isEmpty()]() mutable {
        // The table is moved into the task and exchanged out of it, so its memory is freed on the
        // pool thread.
        return hashStoredKeys(std::exchange(read, DbTable()), keyCount, hasChange, hasCarried);
      });
  result.value = co_await hashing;
  co_return result;
}

// m_index maps each column name to its position; m_sorted holds the same pairs ordered by name, so
// map() can fill an ordered map by appending.
SourceRows::SourceRows(DbTable table) : m_table(std::move(table)) {
  const QStringList &names = m_table.columns;
  for (int i = 0; i < names.size(); ++i) m_index.insert(names.at(i), i); // the last of equal names counts
  for (auto it = m_index.cbegin(); it != m_index.cend(); ++it) m_sorted.append({it.key(), it.value()});
  std::sort(m_sorted.begin(), m_sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
}

bool SourceRows::hasAllKeys(qsizetype row, const QStringList &keyColumns) const {
  for (const QString &column : keyColumns)
    if (isAbsent(value(row, column))) return false;
  return true;
}

QString SourceRows::keyText(qsizetype row, const QStringList &keyColumns) const {
  QString key;
  for (qsizetype i = 0; i < keyColumns.size(); ++i) {
    if (i > 0) key += QLatin1Char(',');
    key += value(row, keyColumns.at(i)).toString();
  }
  return key;
}

QVariantMap SourceRows::map(qsizetype row) const {
  const QVariantList &values = m_table.rows.at(row);
  std::map<QString, QVariant> out;
  // The names arrive sorted, so each hinted emplace at the end takes constant time, and the result
  // has QVariantMap's key order.
  for (const auto &[name, index] : m_sorted) out.emplace_hint(out.end(), name, values.at(index));
  return QVariantMap(std::move(out));
}

SqlWhere selectRows(const QString &table, const std::optional<QString> &changeColumn,
                    const std::optional<QDateTime> &after) {
  // Without both a change column and a time, every row is selected. The merge replaces the leading
  // `SELECT *` with its own column list, so this text must keep starting with it.
  SqlWhere select{QStringLiteral("SELECT * FROM ") + q(table), {}};
  if (changeColumn && after) {
    select.sql += QStringLiteral(" WHERE ") + MethodsDBUpgrades::changedAfterSql(*changeColumn);
    select.args << MethodsDBUpgrades::utcText(*after);
  }
  return select;
}

QCoro::Task<bool> tableExists(Database db, QString table) {
  const QVariantList args{table};
  const DbResult<DbRows> rows =
      co_await db.rawQuery(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), args);
  // A failed query reads as a missing table.
  co_return rows.ok() && !rows.value.isEmpty();
}

QCoro::Task<QStringList> tableColumns(Database db, QString table) {
  const DbResult<DbRows> info = co_await db.rawQuery(QStringLiteral("PRAGMA table_info(") + q(table) + QLatin1Char(')'));
  QStringList names;
  if (info.ok())
    for (const DbRow &row : info.value) names << row.value(QStringLiteral("name")).toString();
  co_return names;
}

QCoro::Task<DBOrErr> openReadOnly(QString path, DatabaseKey key) {
  co_return co_await Repo::shared().getDBFromPath(path, key, true);
}

QCoro::Task<std::optional<QString>> deleteDbFile(QString path) {
  // Off the UI thread: a site's database can be hundreds of megabytes.
  QFuture<std::optional<QString>> deleting = offUiThread([path]() -> std::optional<QString> {
    // A missing file counts as success; any other failure returns the QFile error text.
    if (!QFileInfo::exists(path)) return std::nullopt;
    QFile file(path);
    if (file.remove()) return std::nullopt;
    return file.errorString();
  });
  co_return co_await deleting;
}

// ---------------------------------------------------------------- progress and the last fetched time

void ProgressCounter::tick() {
  // `done` advances even without a total, but nothing is reported then. The percentage is
  // truncated and reported only when it changes: with a total of 400, only every fourth tick moves
  // it.
  ++done;
  if (total <= 0) return;
  const int percentage = int(double(done) / double(total) * 100.0);
  if (percentage == last) return;
  last = percentage;
  if (report) report(percentage);
}

MethodsDBUpgrades::RowDone tickerOf(const std::shared_ptr<ProgressCounter> &counter) {
  // The row number passed in is ignored, so each call counts one row; the lambda shares ownership
  // of the counter.
  return [counter](qint64) { counter->tick(); };
}

QString failureText(const QStringList &failures) { return failures.join(QStringLiteral("\n")); }

QCoro::Task<bool> storedLastFetchedTimeExists() {
  PrefStore *prefs = UserPref::shared().prefs();
  // Without a preference store the time counts as absent.
  co_return prefs && prefs->containsKey(QStringLiteral("last_fetched_time"));
}

QCoro::Task<> storeLastFetchedTime(QDateTime time) {
  // Without a preference store nothing is written and no error is given.
  if (PrefStore *prefs = UserPref::shared().prefs())
    co_await prefs->setString(QStringLiteral("last_fetched_time"), MethodsDBUpgrades::utcText(time));
}

KeyedAction mergeActionFor(MergeSource source, const QString &table, const StoredKeys &stored, const QString &key,
                           const QVariant &sourceChange, const QSet<QString> &insertedKeys) {
  // The returned pointer points into `stored` and stays valid only while that hash is unchanged.
  const auto existing = stored.constFind(key);
  if (existing == stored.constEnd())
    return {mergeAction(source, table, std::nullopt, sourceChange, insertedKeys.contains(key)), nullptr};
  return {mergeAction(source, table, existing->changed, sourceChange, insertedKeys.contains(key)), &*existing};
}

} // namespace DbWrite
