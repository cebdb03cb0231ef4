// The sync feed's writes into the caller's batch, and the feed's key cache.
#include "store/helper/methods_db_upgrades.h"

#include "store/helper/methods_db_rows.h"
#include "store/helper/fts_filter.h"
#include "store/helper/search_index.h"

#include "store/model/media/row_value.h"
#include "store/repo/repo.h"

#include <QHash>

#include <nlohmann/json.hpp>

using namespace DbWrite;

namespace {

// The sync's statement texts, kept from row to row and feed to feed: a feed
// of a thousand posts would otherwise quote and join every column name a
// thousand times on the calling thread.
RowStatements &syncStatements(const QString &table) {
  // One cache per thread, never emptied. A RowStatements rebuilds its SQL when a row arrives with
  // a different column set, so one entry per table serves feeds of any shape.
  thread_local QHash<QString, RowStatements> statements;
  auto it = statements.find(table);
  if (it == statements.end()) it = statements.insert(table, RowStatements(table));
  return it.value();
}

// The conditional insert of a sync write: evaluated when the batch commits,
// so a key already inserted earlier in the same batch is not inserted twice.
void insertUnlessPresent(DbBatch *batch, const QString &table, const QVariantMap &values, const QString &where,
                         const QVariantList &whereArgs) {
  // Columns come in the map's key order, and their values are followed by the where arguments.
  // Example: values {a: 1, b: 2} with where `"site" = ? AND "id" = ?` give INSERT INTO t (a, b)
  // SELECT ?, ? WHERE NOT EXISTS (SELECT 1 FROM t WHERE …) with arguments [1, 2, site, id].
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

// A value that is valid, not null and accepted by RowReader::isInteger.
bool isIntegerKey(const QVariant &key) { return !isAbsent(key) && RowReader::isInteger(key); }
bool isTextKey(const QVariant &key) { return !isAbsent(key) && key.typeId() == QMetaType::QString; }

// Text stays a JSON string and anything else becomes an integer, so in json_each 7 and "7" stay
// distinct.
nlohmann::json jsonKey(const QVariant &key) {
  if (isTextKey(key)) return key.toString().toStdString();
  return key.toLongLong();
}
} // namespace

// ---------------------------------------------------------------- sync writes

QCoro::Task<> MethodsDBUpgrades::saveSiteStuff(DbBatch *batch, QString site, QString table, QString keyColumn,
                                               QVariantMap row) {
  // The uncached path counts the key's stored rows at call time. It always queues an update
  // without the uuid, so a stored row keeps its uuid. The conditional insert is queued only when
  // the count was zero. The insert's own check runs at commit and covers rows added earlier in the
  // batch.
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
  // For posts, the search index of the rows matched by the key is refreshed in the same batch.
  if (table == kPosts) SearchIndex::refreshWhere(*main, batch, where, whereArgs);
  if (count == 0) insertUnlessPresent(batch, table, values, where, whereArgs);
}

// The same path for media rows keyed by id alone, with the uuid left in the values; with a stored
// row only the update is queued.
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

// Example: site "qz" with integer 7 gives "qz", U+001F, "i7"; the text "7" gives "qz", U+001F,
// "t7". Media keys use an empty site.
QString SyncKeys::entryKey(const QString &site, const QVariant &key) {
  // The kind is part of the key: SQL tells 7 and '7' apart.
  return site + QChar(0x1f) + (isTextKey(key) ? QLatin1Char('t') : QLatin1Char('i')) + key.toString();
}

// Keys that are neither integer nor text are not noted. The first key of a table fixes its key
// column and whether it is keyed by site. A later key with another column, or a mismatch in having
// a site, is ignored, and so is any key after the table was read. A duplicate key is noted once,
// as absent.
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

// Sends one query per table that has noted keys and has not been read, passing all its keys as a
// single JSON array parameter. A returned row marks its entry stored and adds its rowid, so a key
// held by several rows collects several rowids. On a failed query the error comes back, and that
// table stays unread.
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

// Null when the table has no noted keys, was not read, uses another key column, or the key was not
// noted; every caller then falls back to the counting path.
SyncKeys::Entry *SyncKeys::find(const QString &table, const QString &keyColumn, const QString &site, const QVariant &key) {
  const auto t = m_tables.find(table);
  if (t == m_tables.end() || !t->read || t->keyColumn != keyColumn) return nullptr;
  const auto entry = t->entries.find(entryKey(site, key));
  return entry == t->entries.end() ? nullptr : &entry.value();
}

// With a cached entry no count query runs: a stored key is updated by each rowid, and a key
// inserted earlier is updated by its key condition. An absent or deleted key gets a plain insert
// and is marked inserted, so a second row of that key in the feed becomes an update.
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
  // The rowid of a row this feed inserted is not known, so the row is matched by site and key.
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
  // A stored or inserted id is updated by id; an absent or deleted one is inserted and marked
  // inserted.
  if (entry->state == SyncKeys::State::stored || entry->state == SyncKeys::State::inserted) {
    syncStatements(table).update(*batch, values, kWhereId, entry->key);
    co_return;
  }
  syncStatements(table).insert(*batch, values);
  entry->state = SyncKeys::State::inserted;
}

// A stored key is deleted by rowid, and its search entries go with it. With no cached entry, or a
// key inserted by this feed, the delete goes by key condition, with the search entries forgotten
// first while the condition still matches the rows. An absent or already deleted key queues
// nothing. Any cached entry ends up marked deleted.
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

// Queued for a stored or inserted id, or when nothing is cached; an absent or deleted id queues
// nothing.
void MethodsDBUpgrades::deleteMediaStuff(DbBatch *batch, SyncKeys *keys, const QString &table, const QVariant &id) {
  if (!batch) return;
  SyncKeys::Entry *entry = keys ? keys->find(table, kId, QString(), id) : nullptr;
  if (!entry || entry->state == SyncKeys::State::stored || entry->state == SyncKeys::State::inserted)
    batch->deleteRows(table, kWhereId, QVariantList{id});
  if (entry) entry->state = SyncKeys::State::deleted;
}
