/*
 * Opens a database for the Linux build through Database::open and folds the outcome into a
 * DBOrErr, with exactly one of its two members set. The same file also names each DatabaseKey for
 * logs and checks whether a database file exists.
 */
#include "store/repo/repo_linux.h"

#include "store/helper/logger.h"

#include <QCoroFuture>

QString toString(DatabaseKey key) {
  switch (key) {
  case DatabaseKey::main: return QStringLiteral("DatabaseKey.main");
  case DatabaseKey::secondary: return QStringLiteral("DatabaseKey.secondary");
  case DatabaseKey::downloaded: return QStringLiteral("DatabaseKey.downloaded");
  }
  // Reached only for a value outside the three enumerators, which gives an empty string.
  return {};
}

QCoro::Task<DBOrErr> RepoLinux::getDatabase(QString path, bool readOnly, bool wal) {
  logs(QStringLiteral("initializing linux db"));
  DbOpenOptions options;
  options.readOnly = readOnly;
  options.singleInstance = true;
  // A read-only open never creates a missing file; a writable one does.
  options.createIfMissing = !readOnly;
  options.wal = wal;
  const DbOpenResult opened = co_await Database::open(path, options);
  if (!opened.ok()) co_return DBOrErr{opened.error, std::nullopt};
  co_return DBOrErr{std::nullopt, opened.db};
}

bool RepoLinux::isDBExist(const QString &path) { return Database::exists(path); }
