// A downloaded site database, or the database of some magazine years,
// merged into the content database.
#include "store/helper/methods_db_upgrades.h"

#include "store/helper/methods_db_rows.h"

#include "store/helper/logger.h"
#include "store/helper/user_pref.h"

using namespace DbWrite;

QCoro::Task<std::optional<QString>> MethodsDBUpgrades::copyDownloadedDBToMainDB(QString path) {
  const QString openError = QStringLiteral("Failed to open db from path: ") + path;
  const DBOrErr opened = co_await openReadOnly(path, DatabaseKey::downloaded);
  if (!opened.db || opened.err) {
    logsErr(openError);
    co_await deleteDbFile(path);
    co_return openError + QStringLiteral(", Exception: ") + opened.err.value_or(QStringLiteral("null"));
  }
  const Database downloaded = *opened.db;
  const DownloadedCheck check = co_await checkDownloadedDB(downloaded);
  if (check.refused) {
    logsErr(openError);
    co_await downloaded.close();
    co_await deleteDbFile(path);
    co_return openError + QStringLiteral(", Exception: ") + *check.refused;
  }

  const bool hadStoredTime = co_await storedLastFetchedTimeExists();
  const QDateTime fetchedBefore = co_await UserPref::shared().lastFetchedTime();

  QStringList failures;
  const QList<QPair<QString, QStringList>> tables{
      {kPosts, {kSite, kID}}, {kUsers, {kSite, kID}}, {kCategories, {kSite, QStringLiteral("slug")}}};
  for (const auto &[table, keys] : tables) {
    if (!check.tables.contains(table)) continue; // logged by the check
    const std::optional<QString> error = co_await _copyOrMergeSiteTableToMainDB(downloaded, table, keys);
    if (error) {
      const QString text = QStringLiteral("Failed to copy table: ") + table + QStringLiteral(", Exception: ") + *error;
      logsErr(text);
      failures << text;
    }
  }

  std::optional<QDateTime> newest;
  if (check.tables.contains(kPosts)) newest = co_await getMaxUpdatedAt(downloaded, kPosts);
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
