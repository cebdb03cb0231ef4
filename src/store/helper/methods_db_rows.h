#pragma once

// The pieces the content database's writers share: the upgrade of the
// shipped database, the table merges, the downloaded merge and the sync
// writes. Not for use outside src/store/helper/methods_db_*.cpp and their tests.

#include "store/helper/methods_db_upgrades.h"
#include "store/repo/database.h"
#include "store/repo/repo_linux.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <utility>

namespace DbWrite {

inline const QString kPosts = QStringLiteral("posts");
inline const QString kUsers = QStringLiteral("users");
inline const QString kCategories = QStringLiteral("categories");
inline const QString kMediaAuthors = QStringLiteral("media_authors");
inline const QString kMediaAlbums = QStringLiteral("media_albums");
inline const QString kMediaContents = QStringLiteral("media_contents");
inline const QString kSite = QStringLiteral("site");
inline const QString kSlug = QStringLiteral("slug");
inline const QString kID = QStringLiteral("ID");
inline const QString kId = QStringLiteral("id");
inline const QString kUuid = QStringLiteral("uuid");
inline const QString kPostModified = QStringLiteral("post_modified");
inline const QString kUpdatedAt = QStringLiteral("updated_at");
inline const QString kRowid = QStringLiteral("__rowid");
inline const QString kWhereId = QStringLiteral("\"id\" = ?");
inline const QString kWhereRowid = QStringLiteral("rowid = ?");

inline QString q(const QString &name) { return Database::quoteIdentifier(name); }
inline bool isAbsent(const QVariant &value) { return !value.isValid() || value.isNull(); }

QString keyText(const QVariantMap &row, const QStringList &keyColumns);
bool hasAllKeys(const QVariantMap &row, const QStringList &keyColumns);

// The table's converter (Post, Author, Category, the media rows); empty for
// another table or a row it cannot convert.
QVariantMap siteRow(const QString &table, const QVariantMap &row, bool withUuid);
QVariantMap mediaRow(const QString &table, const QVariantMap &row);

// The stored time strictly earlier than the source's; a time that does not
// parse on either side never replaces a row.
bool isStrictlyEarlier(const QVariant &stored, const QVariant &source);

// ---- the one merge decision

// The column whose time decides whether a stored row is replaced:
// `post_modified` for posts, `updated_at` for the media tables, none else.
QString changeColumn(const QString &table);

enum class MergeAction { insert, update, keep };
// The shipped and downloaded merges overwrite a stored category; the copy
// of an old-layout database keeps it, as it keeps every stored row but a
// post that is older.
enum class MergeSource { current, oldLayout };

// What a merge does with a source row whose key columns are all present:
// a key not stored is inserted once (`insertedBefore` when this merge has
// already inserted it); a stored post or media row is updated only when
// its change time is strictly earlier than the source's; a stored category
// is updated from a current source; a stored author stays. `storedChange`
// is none when the key is not stored.
MergeAction mergeAction(MergeSource source, const QString &table, const std::optional<QVariant> &storedChange,
                        const QVariant &sourceChange, bool insertedBefore);

// ---- batches

// The batch statements of one table's converted rows, built once for their
// column set instead of once per row (a merge queues thousands).
class RowStatements {
public:
  explicit RowStatements(QString table) : m_table(std::move(table)) {}
  void insert(DbBatch &batch, const QVariantMap &values);
  void update(DbBatch &batch, const QVariantMap &values, const QString &where, const QVariant &whereArg);

private:
  static bool sameColumns(const QVariantMap &values, const QStringList &columns);
  QString m_table;
  QStringList m_insertColumns, m_updateColumns;
  QString m_insertSql, m_updateSql, m_updateWhere;
};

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
  QCoro::Task<std::optional<QString>> commit(Database db);
  QString counts() const;

  QSet<QString> insertedKeys;
  qint64 inserted = 0;
  qint64 updated = 0;

private:
  QString m_table;
  RowStatements m_statements;
  DbBatch m_batch;
  qint64 m_number = 0;
};

// ---- reading

// The stored rows of a table by key: what the merges need to decide between
// insert and update, read once instead of once per source row.
struct Stored {
  QList<qint64> rowids;
  QVariant changed;
  QVariantList carried; // per row id, when asked for
};
using StoredKeys = QHash<QString, Stored>;

// The decision for a source row of this key, and its stored rows (null when
// the key is not stored): mergeAction with the stored change looked up.
struct KeyedAction {
  MergeAction action;
  const Stored *stored;
};
KeyedAction mergeActionFor(MergeSource source, const QString &table, const StoredKeys &stored, const QString &key,
                           const QVariant &sourceChange, const QSet<QString> &insertedKeys);

// A failure is logged with the prefix (the site of an old per-site file).
// With `shadow` (column → its column of the FTS5 table's own content table)
// the few columns are read from there: through the FTS5 table every row is
// copied whole.
QCoro::Task<DbResult<StoredKeys>> readStoredKeys(Database db, QString table, QStringList keyColumns,
                                                 QString changeColumn, QString logPrefix = {}, QString carried = {},
                                                 QHash<QString, QString> shadow = {});

// Source rows read as one table: the merge looks at keys and change times
// of every row but converts only the rows it writes into maps.
class SourceRows {
public:
  explicit SourceRows(DbTable table);
  qsizetype size() const { return m_table.rows.size(); }
  QVariant value(qsizetype row, const QString &column) const {
    const int index = m_index.value(column, -1);
    return index < 0 ? QVariant() : m_table.rows.at(row).at(index);
  }
  bool hasAllKeys(qsizetype row, const QStringList &keyColumns) const;
  QString keyText(qsizetype row, const QStringList &keyColumns) const;
  QVariantMap map(qsizetype row) const;

private:
  DbTable m_table;
  QHash<QString, int> m_index;
  QList<std::pair<QString, int>> m_sorted;
};

// Every row of the table; only those changed after the time when both the
// change column and the time are given.
SqlWhere selectRows(const QString &table, const std::optional<QString> &changeColumn,
                    const std::optional<QDateTime> &after);

QCoro::Task<bool> tableExists(Database db, QString table);
QCoro::Task<QStringList> tableColumns(Database db, QString table);
QCoro::Task<DBOrErr> openReadOnly(QString path, DatabaseKey key);
QCoro::Task<std::optional<QString>> deleteDbFile(QString path);

// ---- progress and the last fetched time

// Done/total with the whole percentage reported only when it changes.
struct ProgressCounter {
  qint64 total = 0;
  qint64 done = 0;
  int last = 0;
  MethodsDBUpgrades::Progress report;
  void tick();
};
MethodsDBUpgrades::RowDone tickerOf(const std::shared_ptr<ProgressCounter> &counter);

QString failureText(const QStringList &failures);
QCoro::Task<bool> storedLastFetchedTimeExists();
QCoro::Task<> storeLastFetchedTime(QDateTime time);

} // namespace DbWrite
