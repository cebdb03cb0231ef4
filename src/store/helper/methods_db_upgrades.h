#pragma once

#include "store/repo/database.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// A condition with its bound arguments, e.g. {"site = ?", {"qz"}}.
struct SqlWhere {
  QString sql;
  QVariantList args;
};

// The stored rows of the keys one change feed touches, read with one
// statement per table before its writes are queued, so an upsert decides
// between update and insert without a query of its own. It follows the feed's
// own inserts and deletions too: a key that comes twice gives one row with the
// later values. Keys never noted fall back to a count query each.
class SyncKeys {
public:
  // A key the feed will write or delete; site is empty for the media tables.
  void want(const QString &table, const QString &keyColumn, const QString &site, const QVariant &key);
  // Reads every noted key; an error text or none.
  QCoro::Task<std::optional<QString>> read(Database db);

private:
  friend class MethodsDBUpgrades;
  enum class State { absent, stored, inserted, deleted };
  struct Entry {
    State state = State::absent;
    QList<qint64> rowids;
    QVariant key;
    QString site;
  };
  struct Table {
    QString keyColumn;
    bool bySite = false;
    bool read = false;
    QHash<QString, Entry> entries;
  };
  static QString entryKey(const QString &site, const QVariant &key);
  // The entry of a noted key after read(); null otherwise.
  Entry *find(const QString &table, const QString &keyColumn, const QString &site, const QVariant &key);
  QHash<QString, Table> m_tables;
};

// Merges, sync writes and the category search index over the content database
// (Repo::shared().dbMain). Operations that can fail give an error text or none.
class MethodsDBUpgrades {
public:
  using Progress = std::function<void(int)>;
  using RowDone = std::function<void(qint64)>;

  static MethodsDBUpgrades &shared();

  // The content tables' writers take turns, in the order they asked: each
  // holds its turn from reading the stored keys to the commit of what it
  // decided from them. A sync committing between a merge's look and its
  // commit would otherwise have the merge insert the same rows again (the
  // full-text tables keep no unique key). The turn ends when the last copy
  // of the handle goes.
  using WriteTurn = std::shared_ptr<void>;
  static QCoro::Task<WriteTurn> contentWriteTurn();
  // Whether a writer holds its turn now (tests).
  static bool contentWriteHeld();

  // ---- shipped database (merge into the content database)
  QCoro::Task<std::optional<QString>> upgradeDefaultDatabase(QString copyPath, Progress progress);
  QCoro::Task<std::optional<QString>> _copyOrMergeSiteTableToMainDB(Database source, QString table,
                                                                    QStringList keyColumns,
                                                                    std::optional<QDateTime> afterDate = {},
                                                                    RowDone onRowDone = {},
                                                                    std::optional<SqlWhere> where = {});
  QCoro::Task<std::optional<QString>> _copyOrMergeMediaTableToMainDB(std::optional<QDateTime> since, Database source,
                                                                     RowDone onRowDone, QString table);
  // The old-layout path: the shipped copy takes the content database's place.
  QCoro::Task<std::optional<QString>> _replaceMainDBFromAsset(QString copyPath, Progress progress);
  QCoro::Task<std::optional<QString>> _copyOldDBTableToMainDB(Database source, RowDone onRowDone, QString table);
  // The replacement notes in the databases directory, under this name, the
  // file the previous content database was moved to, from before the first
  // move until its rows are in the new one. A process that ended meanwhile
  // left the note: the next start (before the content database is opened)
  // puts the previous database back in place, so the replacement runs again
  // from the start. Synchronous: files only.
  static inline const QString kReplacingNote = QStringLiteral("velisto.db.replacing");
  static void recoverInterruptedReplacement();

  QCoro::Task<qint64> getTableRowsCount(std::optional<QDateTime> since, Database db, QString table);
  QCoro::Task<std::optional<QDateTime>> getMaxUpdatedAt(Database db, QString table,
                                                        std::optional<SqlWhere> where = {});
  QCoro::Task<std::optional<QString>> _getUpdatedAtColumn(Database db, QString table);

  // ---- sync writes; the batch is the caller's (one per change feed)
  QCoro::Task<> saveSiteStuff(DbBatch *batch, QString site, QString table, QString keyColumn, QVariantMap row);
  QCoro::Task<> saveMediaStuff(DbBatch *batch, QString table, QVariantMap row);
  // The same decisions taken from the feed's key cache (one read per table).
  QCoro::Task<> saveSiteStuff(DbBatch *batch, SyncKeys *keys, QString site, QString table, QString keyColumn,
                              QVariantMap row);
  QCoro::Task<> saveMediaStuff(DbBatch *batch, SyncKeys *keys, QString table, QVariantMap row);
  // A feed's deletion of the site's rows (or the media rows) with that key.
  static void deleteSiteStuff(DbBatch *batch, SyncKeys *keys, const QString &site, const QString &table,
                              const QString &keyColumn, const QVariant &key);
  static void deleteMediaStuff(DbBatch *batch, SyncKeys *keys, const QString &table, const QVariant &id);

  // ---- downloaded site databases and the category index
  QCoro::Task<std::optional<QString>> copyDownloadedDBToMainDB(QString path);
  // The newest change time in the content database, never before 1 January 2020.
  QCoro::Task<QDateTime> getMaxUpdatedAtByAllTable();
  QCoro::Task<> seedCategorySearchTable(bool force);

  // A shipped database must be whole SQLite with every table and key column
  // the merges read, and carry the current layout marker.
  static QCoro::Task<std::optional<QString>> checkSourceDB(Database db);
  // A downloaded one is merged as far as it can be read: damage found by the
  // quick check and a table missing or without its key columns are logged,
  // and the tables that are usable merge. Refused only when it is not a
  // database at all or has no usable table.
  struct DownloadedCheck {
    std::optional<QString> refused;
    QStringList tables; // the usable ones of posts, users, categories, in this order
  };
  static QCoro::Task<DownloadedCheck> checkDownloadedDB(Database db);

  static QDateTime earliestFetchTime();
  // The last fetched time after a replacement: the earliest of the sites'
  // newest change times, never later than now; none when no site has one.
  static std::optional<QDateTime> replacementFetchedTime(const QList<std::optional<QDateTime>> &newestPerSite,
                                                         const QDateTime &now);
  // The form every time written into the content database takes: UTC, milliseconds, "Z".
  static QString utcText(const QDateTime &time);
  // The row with its date-time columns rewritten in that form; other values unchanged.
  static QVariantMap withUtcTimes(QVariantMap row);
  // Condition "column is after ?" comparing normalised UTC texts, so stored
  // texts with any offset order correctly.
  static QString changedAfterSql(const QString &column);
  static const QString kCategoriesSearchCreate;

private:
  MethodsDBUpgrades() = default;
};
