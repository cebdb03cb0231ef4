// The shipped database: its merge into the content database, and the
// replacement of a content database of the old layout by it.
#include "store/helper/methods_db_upgrades.h"

#include "store/helper/methods_db_rows.h"
#include "store/helper/search_index.h"

#include "store/constants/const.h"
#include "store/file_util/file_util.h"
#include "store/helper/extensions.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/safe_path.h"
#include "store/helper/user_pref.h"
#include "store/model/post.h"
#include "store/model/property.h"
#include "store/repo/repo.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <memory>

using namespace DbWrite;

// The merge path runs only when the content database already has a `site` column on posts and its
// table type property reads "fts5"; anything else, including a missing property, replaces the
// whole database through _replaceMainDBFromAsset. On the merge path the shipped copy is opened
// read-only and checked. The new sites' rows are then added and the last fetched time is lowered.
// Next, every table in mergeTables is merged from that time on, and the copy is closed and
// deleted. An error text comes back only when the content database is not open or the copy cannot
// be opened or fails its check; a table that fails is only logged.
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

  // Nothing has been written to the content database yet, so returning here leaves it untouched.
  const DBOrErr opened = co_await openReadOnly(copyPath, DatabaseKey::main);
  if (!opened.db || opened.err) {
    logsErr(QStringLiteral("assetDB is null"));
    co_return QStringLiteral("failed to open db from ") + copyPath + QStringLiteral(", Exception: ") +
        opened.err.value_or(QStringLiteral("null"));
  }
  const Database asset = *opened.db;
  // Checked before anything is written, so a bad file leaves the content database as it was.
  const std::optional<QString> invalid = co_await checkSourceDB(asset);
  if (invalid) {
    co_await asset.close();
    logsErr(QStringLiteral("assetDB is not usable: ") + *invalid);
    co_return QStringLiteral("failed to open db from ") + copyPath + QStringLiteral(", Exception: ") + *invalid;
  }

  // Each table with the key columns its rows are matched on; categories go by site and slug, the
  // others by site and ID or by id alone. The merge loop below runs in this order.
  const QList<QPair<QString, QStringList>> mergeTables{
      {kUsers, {kSite, kID}},     {kCategories, {kSite, QStringLiteral("slug")}},
      {QStringLiteral("media_authors"), {kId}}, {QStringLiteral("media_albums"), {kId}},
      {kPosts, {kSite, kID}},     {QStringLiteral("media_contents"), {kId}}};
  // Read before the new sites' rows arrive: a fallback computed afterwards
  // would already include them.
  const QDateTime fetchedBefore = co_await UserPref::shared().lastFetchedTime();
  QStringList newSites;
  // A new site's posts first, then their authors and categories.
  const QStringList newSiteTables{kPosts, kUsers, kCategories};
  // A site counts as new when the content database has none of its rows. Its posts, users and
  // categories are copied with no time limit (std::nullopt) but filtered to that site, so every
  // row it has arrives. A failed table is logged and the loop goes on.
  for (const QString &site : Const::SITES()) {
    const bool present = co_await Repo::shared().hasSite(site);
    if (present) continue;
    newSites << site;
    logsFind(QStringLiteral("new site: ") + site);
    const SqlWhere onlySite{QStringLiteral("\"site\" = ?"), QVariantList{site}};
    const RowDone noProgress;
    for (const QString &table : newSiteTables) {
      const QStringList keys = table == kCategories ? QStringList{kSite, QStringLiteral("slug")} : QStringList{kSite, kID};
      const std::optional<QString> error =
          co_await _copyOrMergeSiteTableToMainDB(asset, table, keys, std::nullopt, noProgress, onlySite);
      if (error) logsErr(QStringLiteral("Failed to update table: ") + table + QStringLiteral(", Exception: ") + *error);
    }
  }

  if (!newSites.isEmpty()) {
    // The earliest of the new sites' newest post times. A new site with no posts gives no time and
    // is skipped; with no time at all the stored value is left alone.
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
      // Example: stored 10:00 and lowest 08:00 give a target of 08:00, which is written. With
      // lowest 12:00 the target is 10:00, written only when no time was stored yet, so the
      // fallback that lastFetchedTime returned becomes real.
      const QDateTime target = std::min(*lowest, fetchedBefore);
      if (!stored || target < fetchedBefore) co_await storeLastFetchedTime(target);
    }
  }

  // Read again so the merge uses the value that may just have been lowered.
  const QDateTime since = co_await UserPref::shared().lastFetchedTime();
  auto counter = std::make_shared<ProgressCounter>();
  counter->report = progress;
  // The total is summed over every merge table before any merging starts, so each tick's
  // percentage is measured against the whole job.
  for (const auto &[table, keys] : mergeTables) counter->total += co_await getTableRowsCount(since, asset, table);

  const RowDone tick = tickerOf(counter);
  for (const auto &[table, keys] : mergeTables) {
    std::optional<QString> error;
    // Tables named media_* go through the media merge with the time limit; the others go through
    // the site merge with their key columns.
    if (table.startsWith(QLatin1String("media_")))
      error = co_await _copyOrMergeMediaTableToMainDB(since, asset, tick, table);
    else
      error = co_await _copyOrMergeSiteTableToMainDB(asset, table, keys, since, tick);
    // Logged only: the tables that merged stay merged and the version is
    // recorded, so one table that cannot merge does not stop every start.
    if (error) logsErr(QStringLiteral("Failed to update table: ") + table + QStringLiteral(", Exception: ") + *error);
  }

  logs(QStringLiteral("Database upgrade completed!"));
  co_await asset.close();
  logs(QStringLiteral("deleting asset db: ") + copyPath);
  // A copy that cannot be deleted is logged only; the upgrade still reports success.
  const std::optional<QString> deleteError = co_await deleteDbFile(copyPath);
  if (deleteError) logsErr(QStringLiteral("Failed to do post-processing, Exception: ") + *deleteError);

  co_return std::nullopt;
}

// ---------------------------------------------------------------- old layout

namespace {
// Empty when SafePath::join refuses the name; recoverInterruptedReplacement treats an empty path
// as no note.
QString replacingNotePath() {
  return SafePath::join(FileUtil::shared().dirDatabasesPath(), MethodsDBUpgrades::kReplacingNote).value_or(QString());
}

// Written whole or not at all: a note cut off half-way names no file.
bool writeReplacingNote(const QString &oldPath) {
  // QSaveFile writes to a temporary file and commit moves it into place; false when either step
  // fails, and the caller then leaves the database where it is.
  QSaveFile note(replacingNotePath());
  if (!note.open(QIODevice::WriteOnly)) return false;
  // Only the file name is stored; the recovery joins it with the databases directory again and
  // matches it against the expected pattern.
  note.write(QFileInfo(oldPath).fileName().toUtf8());
  return note.commit();
}

// Removes the database file and any SQLite journal, WAL or shared-memory file next to it; a
// missing file is skipped and a failed remove is ignored.
void removeWithJournals(const QString &path) {
  for (const QString &suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
    if (QFileInfo::exists(path + suffix)) QFile::remove(path + suffix);
}
} // namespace

// Puts the previous content database back when a note says a replacement was under way. An
// unreadable note gives an empty name, which fails the pattern, so only the note is removed. A
// valid name whose file no longer exists also removes just the note.
void MethodsDBUpgrades::recoverInterruptedReplacement() {
  const QString notePath = replacingNotePath();
  if (notePath.isEmpty() || !QFileInfo::exists(notePath)) return;
  QFile note(notePath);
  const QString name = note.open(QIODevice::ReadOnly) ? QString::fromUtf8(note.readAll()).trimmed() : QString();
  note.close();
  // Only a name the replacement gives ("velisto_" + epoch ms + ".db"), inside the directory.
  static const QRegularExpression oldName(QStringLiteral("^velisto_\\d+\\.db$"));
  const std::optional<QString> oldPath =
      oldName.match(name).hasMatch() ? SafePath::join(FileUtil::shared().dirDatabasesPath(), name) : std::nullopt;
  if (oldPath && Repo::isDbExist(*oldPath)) {
    // What stands at the content database's place is the shipped copy with
    // part of the previous rows, or nothing: the previous database is whole.
    const QString mainPath = Repo::dbMainPath();
    logsFind(QStringLiteral("a replacement of the content database was cut off; putting back ") + *oldPath);
    // The sidecar files go first so the restored database is not paired with a WAL or journal left
    // by the copy that stood there.
    removeWithJournals(mainPath);
    if (!QFile::rename(*oldPath, mainPath)) {
      logsErr(QStringLiteral("cannot move ") + *oldPath + QStringLiteral(" back to ") + mainPath);
      return; // the note stays: the next start tries again
    }
  }
  // Else the previous rows all arrived and only the note was left.
  QFile::remove(notePath);
}

// Copies one site table from an old-layout database, either the previous content database or an
// old per-site file, into the content database. The write turn is held as a local for the whole
// copy. A missing table or an empty selection counts as success.
QCoro::Task<std::optional<QString>> MethodsDBUpgrades::_copyOldDBTableToMainDB(Database source, RowDone onRowDone,
                                                                               QString table) {
  const WriteTurn turn = co_await contentWriteTurn();
  const std::optional<Database> main = Repo::shared().dbMain;
  if (!main) co_return QStringLiteral("the content database is not open");
  QString baseName = QFileInfo(source.path()).fileName();
  // Example: "qz.db" becomes "qz", which is the fallback site when Const::isSiteKey accepts it;
  // any other name falls back to Const::MAIN_SITE.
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
  // Only rows changed after the content table's newest change time are read. When the source lacks
  // that column, selectRows gets no column and every row is read.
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

  // Every table copied here, categories included, is matched on site and ID.
  const QStringList keyColumns{kSite, kID};
  const QString storedChange = changeColumn(table);
  const QString logPrefix = QStringLiteral("[") + fallbackSite + QStringLiteral("] ");
  const DbResult<StoredKeys> stored = co_await readStoredKeys(*main, table, keyColumns, storedChange, logPrefix);
  if (!stored.ok()) co_return *stored.error;

  TableMerge merge(table);
  for (const DbRow &row : rows.value) {
    merge.next(onRowDone);
    // The site column is filled from the fallback when the source has none. Each copied row also
    // gets a fresh uuid and has_pdf 0 before it is checked and converted.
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
    // Only a table with a change column passes a change time; for the others mergeActionFor gets
    // an invalid value. With an old-layout source a stored row is kept unless it is an older post.
    const KeyedAction decided =
        mergeActionFor(MergeSource::oldLayout, table, stored.value, key,
                       storedChange.isEmpty() ? QVariant() : copy.value(storedChange), merge.insertedKeys);
    if (decided.action == MergeAction::keep) continue;
    if (decided.action == MergeAction::update) {
      const Stored &existing = *decided.stored;
      const QVariantMap values = withUtcTimes(Post::toDBRow(copy, false));
      // Every stored row carrying this key is updated by its rowid, duplicates included, and the
      // search index is refreshed for those rowids in the same batch.
      for (qint64 rowid : existing.rowids) merge.update(values, kWhereRowid, rowid);
      SearchIndex::refreshRows(*main, merge.batch(), existing.rowids);
      continue;
    }
    const QVariantMap values = siteRow(table, copy, true);
    if (values.isEmpty()) {
      logsErr(QStringLiteral("[") + site + QStringLiteral("] Failed to convert row to site db row: ") +
              DatabaseMethods::describe(row));
      continue;
    }
    // Recording the key in insertedKeys means a key that appears twice in the source is inserted
    // only once.
    merge.insert(key, withUtcTimes(values));
  }
  // The search index entries of the new posts are queued after all rows, so they land in the same
  // batch. The table is then committed, and a commit error is returned as the table's error.
  if (table == kPosts) SearchIndex::addNewRows(*main, merge.batch());
  const std::optional<QString> commitError = co_await merge.commit(*main);
  if (commitError) co_return commitError;
  co_return std::nullopt;
}

// Replaces the content database by the shipped copy, then copies the previous rows back in. The
// order is: check the copy, close the database, write the note, move the database aside, move the
// copy into its place and reopen. The rows then come from the moved-aside database and any old
// per-site files. After that the note is removed and the sources whose copy fully worked are
// deleted. Last, the fetched time is set.
QCoro::Task<std::optional<QString>> MethodsDBUpgrades::_replaceMainDBFromAsset(QString copyPath, Progress progress) {
  Repo &repo = Repo::shared();
  const QString mainPath = Repo::dbMainPath();

  // The shipped copy is checked before the user's database is moved aside.
  {
    const DBOrErr opened = co_await openReadOnly(copyPath, DatabaseKey::main);
    if (!opened.db || opened.err)
      co_return QStringLiteral("failed to open db from ") + copyPath + QStringLiteral(", Exception: ") +
          opened.err.value_or(QStringLiteral("null"));
    const std::optional<QString> invalid = co_await checkSourceDB(*opened.db);
    co_await opened.db->close();
    if (invalid)
      co_return QStringLiteral("failed to open db from ") + copyPath + QStringLiteral(", Exception: ") + *invalid;
  }

  // Closed and reset before the file is renamed, because the connection would otherwise still
  // point at the moved file.
  if (repo.dbMain) co_await repo.dbMain->close();
  repo.dbMain.reset();
  const QString oldPath = FileUtil::shared().getTempDBPath({}, Const::MAIN_SITE);
  // Written before the rename so that, if the process stops later, recoverInterruptedReplacement
  // can move the previous database back at the next start.
  if (!writeReplacingNote(oldPath)) {
    const std::optional<QString> reopened = co_await repo.setMainDBConnection();
    co_return QStringLiteral("cannot write ") + replacingNotePath() +
        (reopened ? QStringLiteral("; ") + *reopened : QString());
  }
  // The database is still in place, so the note is dropped and the connection reopened; a reopen
  // error is appended to the returned text.
  if (!QFile::rename(mainPath, oldPath)) {
    QFile::remove(replacingNotePath());
    const std::optional<QString> reopened = co_await repo.setMainDBConnection();
    co_return QStringLiteral("cannot move ") + mainPath + QStringLiteral(" to ") + oldPath +
        (reopened ? QStringLiteral("; ") + *reopened : QString());
  }
  logs(QStringLiteral("moving asset db to main db: ") + copyPath);
  if (!QFile::rename(copyPath, mainPath)) {
    // The note is removed only when the previous database was moved back; otherwise it stays so
    // the next start can restore it.
    if (QFile::rename(oldPath, mainPath)) QFile::remove(replacingNotePath());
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

  // If the moved-aside database cannot be opened, only the old per-site files are copied; the
  // media tables are skipped and the shipped rows stay.
  const DBOrErr old = co_await openReadOnly(oldPath, DatabaseKey::main);
  const bool oldOpened = old.db && !old.err;
  if (oldOpened) {
    sources.append(Source{*old.db, oldPath});
    // Counts are taken before any copying, each against the content table's newest change time at
    // that moment.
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

  // Old per-site files contribute only the site tables; a file that is missing, outside the
  // directory, or unopenable is skipped.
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

  const RowDone tick = tickerOf(counter);
  // A failing table marks its source as failed, but the remaining tables and sources are still
  // copied.
  for (Source &source : sources) {
    for (const QString &table : siteTables) {
      logs(QStringLiteral("[") + source.path + QStringLiteral("] upgrading table: ") + table);
      const std::optional<QString> error = co_await _copyOldDBTableToMainDB(source.db, tick, table);
      if (error) {
        logsErr(QStringLiteral("Failed to update site table: ") + table + QStringLiteral(", Exception: ") + *error);
        source.failed = true;
      }
    }
  }
  // Media rows come only from the previous content database. It was appended first, so
  // sources.first() is the source marked failed here.
  if (oldOpened) {
    for (const QString &table : mediaTables) {
      const std::optional<QDateTime> newest = co_await getMaxUpdatedAt(main, table);
      const std::optional<QString> error =
          co_await _copyOrMergeMediaTableToMainDB(newest, *old.db, tick, table);
      if (error) {
        logsErr(QStringLiteral("Failed to update media table: ") + table + QStringLiteral(", Exception: ") + *error);
        sources.first().failed = true;
      }
    }
  }

  // Every previous row is in the new database now: a start after this
  // point keeps it (the merge path of a later start adds nothing twice).
  QFile::remove(replacingNotePath());

  for (const Source &source : std::as_const(sources)) {
    logs(QStringLiteral("deleting old site db: ") + source.path);
    co_await source.db.close();
    // A failed source is closed but its file is kept.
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
  // The earliest of the sites' newest post times, capped at now; if no site has a post, nothing is
  // stored.
  const std::optional<QDateTime> candidate =
      replacementFetchedTime(newestPerSite, QDateTime::currentDateTimeUtc());
  if (candidate) {
    logs(QStringLiteral("setting new last fetched time to: ") + utcText(*candidate));
    co_await storeLastFetchedTime(*candidate);
  }
  co_return std::nullopt;
}

// Example: now 12:00 and sites [09:00, none, 11:00] give 09:00; [13:00] gives 12:00; [none, none]
// gives std::nullopt.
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
