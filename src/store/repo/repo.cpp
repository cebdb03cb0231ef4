/*
 * Opens the application's two databases once and keeps them for the run, and answers small queries
 * on them. initFromMain loads the bundled catalogue, has the default database copied, opens the
 * main database with its search index, then the secondary one, and finally asks for the default
 * database upgrade. A failed copy or open ends start-up early with its error text. getDBFromPath
 * routes every open: read-only non-secondary databases go through external-data options, the rest
 * through RepoLinux, and a writable secondary database then gets its migration and setup steps.
 */
#include "store/repo/repo.h"

#include "store/helper/search_index.h"

#include "store/constants/const.h"
#include "store/file_util/file_util.h"
#include "store/helper/extensions.h"
#include "store/helper/logger.h"
#include "store/helper/migrator.h"

#include <QCoroFuture>
#include <QDateTime>

Repo &Repo::shared() {
  static Repo instance;
  return instance;
}

// Each open handle is closed before it is dropped, and the catalogue is emptied, so a following
// initFromMain starts as a fresh run would.
void Repo::resetForTest() {
  Repo &r = shared();
  if (r.dbMain) r.dbMain->close();
  if (r.dbSecondary) r.dbSecondary->close();
  r.dbMain.reset();
  r.dbSecondary.reset();
  r.quranData = QuranData::empty();
}

QString Repo::dbMainPath() { return FileUtil::shared().mainDBPath(); }
bool Repo::isDbExist(const QString &path) { return RepoLinux::isDBExist(path); }

QCoro::Task<DBOrErr> Repo::getDBFromPath(QString path, DatabaseKey key, bool readOnly) {
  DBOrErr result;
  if (readOnly && key != DatabaseKey::secondary) {
    // Shipped and downloaded content databases came from outside: they open
    // with the external-data guards, and on a handle of their own, so closing
    // it leaves other users of the path alone.
    DbOpenOptions options;
    options.external = true;
    const DbOpenResult opened = co_await Database::open(path, options);
    result = opened.ok() ? DBOrErr{std::nullopt, opened.db} : DBOrErr{opened.error, std::nullopt};
  } else {
    // Main, writable and secondary opens land here; write-ahead logging is asked for only when the
    // key is secondary.
    result = co_await RepoLinux::getDatabase(path, readOnly, key == DatabaseKey::secondary);
    // The setup steps run only for a writable secondary database that opened without error, and in
    // this order: migrations first, then the last-read folder, then the added column.
    if (result.db && !result.err && !readOnly && key == DatabaseKey::secondary) co_await _onOpenSecondaryDB(*result.db);
  }
  // On error the handle is dropped from the result, so callers see an error and never a database.
  if (result.err) {
    logsErr(u"Error opening database: "_qs + *result.err);
    co_return DBOrErr{result.err, std::nullopt};
  }
  co_return result;
}

QCoro::Task<> Repo::_onOpenSecondaryDB(Database db) {
  co_await Migrator::Run(db);
  co_await insertLastReadFolder(db);
  co_await createColumnIfNotExists(db);
}

QCoro::Task<std::optional<QString>> Repo::setMainDBConnection() {
  const DBOrErr opened = co_await getDBFromPath(dbMainPath(), DatabaseKey::main, false);
  if (opened.db && !opened.err) {
    logs(u"loaded main db"_qs);
    // dbMain is set before the search index is attached, and only after a clean open.
    dbMain = opened.db;
    co_await SearchIndex::attach(*dbMain);
    co_return std::nullopt;
  }
  logsErr(u"failed to load default site db"_qs);
  // The exception part reads "null" when the open failed without error text.
  co_return u"failed to load default site db"_qs +
      u"\n\nPlease make sure you have installed libsqlite3-dev"_qs +
      u"\n\nsudo apt install libsqlite3-dev"_qs + u"\n\nThen restart the app"_qs +
      u"\n\nException: "_qs + opened.err.value_or(u"null"_qs);
}

QCoro::Task<std::optional<QString>> Repo::initFromMain(Progress progress) {
  printLine(u"------------ Repo.initFromMain() -------------------"_qs);
  const auto catalogue = co_await QuranData::loadFromBundle();
  // A missing catalogue does not stop start-up: the empty catalogue is used instead.
  quranData = catalogue.value_or(QuranData::empty());

  const std::optional<QString> copyError = co_await FileUtil::shared().ensureDefaultDatabaseIsCopied();
  if (copyError) co_return copyError;
  const std::optional<QString> mainError = co_await setMainDBConnection();
  if (mainError) co_return mainError;

  // Opened writable, so the migration and setup steps in getDBFromPath run here on every start.
  const DBOrErr secondary = co_await getDBFromPath(FileUtil::shared().secondaryDBPath(), DatabaseKey::secondary, false);
  if (!secondary.db || secondary.err)
    co_return u"failed to load secondary db, Exception: "_qs + secondary.err.value_or(u"null"_qs);
  dbSecondary = secondary.db;

  // The upgrade's own result becomes the start-up result: nullopt means start-up succeeded.
  co_return co_await FileUtil::shared().upgradeDefaultDatabase(progress);
}

QCoro::Task<qint64> Repo::getRowCountWithDB(Database db, QString table, QString where, std::optional<qint64> limit,
                                            QVariantList whereArgs) {
  DatabaseMethods::QueryOptions options;
  options.columns = QStringList{u"COUNT(*)"_qs};
  if (!where.isEmpty()) options.where = where;
  options.whereArgs = whereArgs;
  options.limit = limit;
  const DbRows rows = co_await DatabaseMethods::tryQuery(db, table, options);
  // A failed query or an empty result reads as zero rows.
  if (rows.isEmpty() || rows.first().isEmpty()) co_return 0;
  const QVariant first = rows.first().first();
  // Only a 64-bit integer count is trusted; a value of any other type gives 0.
  co_return first.typeId() == QMetaType::LongLong ? first.toLongLong() : 0;
}

QCoro::Task<bool> Repo::hasSite(QString siteKey) {
  // The main site counts as present without a query, even before dbMain is open.
  if (siteKey == Const::MAIN_SITE) co_return true;
  if (!dbMain) co_return false;
  const QVariantList args{siteKey};
  const qint64 count = co_await getRowCountWithDB(*dbMain, u"posts"_qs, u"site = ?"_qs, 1, args);
  co_return count > 0;
}

QCoro::Task<QStringList> Repo::activeSites() {
  QStringList sites;
  // Sites are checked one after another in Const::SITES() order, so the result keeps that order.
  for (const QString &site : Const::SITES()) {
    const bool present = co_await hasSite(site);
    if (present) sites.append(site);
  }
  co_return sites;
}

QCoro::Task<bool> Repo::hasColumn(Database db, QString table, QString column) {
  const DbRows rows = co_await DatabaseMethods::tryRawQuery(db, u"PRAGMA table_info("_qs +
                                                                    Database::quoteIdentifier(table) + QLatin1Char(')'));
  for (const DbRow &row : rows)
    if (row.value(u"name"_qs).toString() == column) co_return true;
  co_return false;
}

QCoro::Task<> Repo::createColumnIfNotExists(Database db) {
  const bool present = co_await hasColumn(db, u"media_activities"_qs, u"custom_playlist_item_uuid"_qs);
  if (present) {
    logs(u"column custom_playlist_item_uuid already exists in table media_activities"_qs);
    co_return;
  }
  logsFind(u"creating column custom_playlist_item_uuid in table media_activities"_qs);
  // The result of the ALTER is not checked; a later run finds the column through hasColumn.
  co_await DatabaseMethods::tryExecute(
      db, u"ALTER TABLE media_activities ADD COLUMN custom_playlist_item_uuid TEXT"_qs);
}

QCoro::Task<> Repo::insertLastReadFolder(Database db) {
  DatabaseMethods::QueryOptions options;
  options.where = u"folder_type = ?"_qs;
  options.whereArgs = QVariantList{u"last_read"_qs};
  options.limit = 1;
  const DbRows rows = co_await DatabaseMethods::tryQuery(db, u"folders_v2"_qs, options);
  // Any existing last_read folder skips the insert, so repeated openings add no second one.
  if (!rows.isEmpty()) co_return;
  const QVariantMap row{{u"name"_qs, u"সর্বশেষ পঠিত"_qs},
                        {u"color_hex"_qs, u"#ff33af7f"_qs},
                        {u"created_at"_qs, QDateTime::currentMSecsSinceEpoch()},
                        {u"folder_type"_qs, u"last_read"_qs}};
  co_await DatabaseMethods::tryInsert(db, u"folders_v2"_qs, row);
}
