/*
 * Lays out the on-disk directories under the support directory, holds a lock file so that one
 * process owns them, and provides the content database from the shipped asset. initFromMain must
 * run first: it sets the support, databases, secondary-database and log paths that the other
 * methods build on, and these are empty strings until then. ensureDefaultDatabaseIsCopied and
 * upgradeDefaultDatabase both go through _forceCopyDatabaseFromAsset, which copies the asset on a
 * pool thread under a "bundle_<ms>_velisto.db" name. The first renames a checked copy into place;
 * the second merges the copy and then deletes it. After success, both store bundleDBVersion in the
 * preferences, and upgradeDefaultDatabase compares against that value on the next start.
 */
#include "store/file_util/file_util.h"

#include "store/helper/assets.h"
#include "store/helper/methods_db_upgrades.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"
#include "store/helper/logger.h"
#include "store/helper/os_specific.h"
#include "store/helper/safe_path.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPromise>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>

#include <memory>

// Function-local static: it is created on the first call and shared by every caller after that.
FileUtil &FileUtil::shared() {
  static FileUtil instance;
  return instance;
}

// Assigning a default-built instance clears every path and drops the shared_ptr, which releases
// the instance lock when no other owner holds it.
void FileUtil::resetForTest() { shared() = FileUtil(); }

// On Linux, GenericDataLocation follows XDG_DATA_HOME, so the result is normally
// ~/.local/share/velisto.
QString FileUtil::appSupportDirFromPlatform() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/velisto");
}

QCoro::Task<std::optional<QString>> FileUtil::initFromMain() {
  printLine(QStringLiteral("------------ FileUtil.initFromMain() -------------------"));
  const QString support = appSupportDirFromPlatform();
  if (support.startsWith(QLatin1Char('/')) == false) {
    const QString error = QStringLiteral("no application-support directory");
    logsErr(QStringLiteral("Exception ") + error);
    co_return error;
  }
  QDir().mkpath(support);
  const QString lockPath = support + QLatin1Char('/') + kInstanceLockName;
  // A lock this process already holds for the same path is kept. A second QLockFile on that path
  // would find the file taken.
  if (!m_instanceLock || m_instanceLock->fileName() != lockPath) {
    // The old lock is released before the new attempt, which only happens when the path has
    // changed.
    m_instanceLock.reset();
    auto lock = std::make_shared<QLockFile>(lockPath);
    // Never stale by age: only when the process that wrote it is gone.
    lock->setStaleLockTime(0);
    // A timeout of 0 means no waiting. LockFailedError means another live process holds the file,
    // giving kAlreadyRunning. Any other failure, such as a missing directory or missing rights,
    // gives a "cannot create" text.
    if (!lock->tryLock(0)) {
      const bool held = lock->error() == QLockFile::LockFailedError;
      const QString error = held ? kAlreadyRunning : QStringLiteral("cannot create ") + lockPath;
      logsErr(QStringLiteral("Exception ") + error);
      co_return error;
    }
    // Storing the lock in the singleton keeps it held for the life of the process.
    m_instanceLock = std::move(lock);
  }
  m_dirAppSupport = support;
  // If join refuses, the databases path is left empty, and the isDir check further down then
  // reports the failure.
  m_dirDatabases = SafePath::join(support, QStringLiteral("databases")).value_or(QString());
  printLine(QStringLiteral("dirAppSupportPath: ") + support);
  ensureDirectory(m_dirDatabases); // its failure shows up at the log file below
  m_secondaryDBPath = m_dirDatabases + QStringLiteral("/secondary.db");

  // The log is emptied on every start: an existing file is removed, and a new empty one is
  // created.
  m_logFile = support + QStringLiteral("/log.txt");
  QFile log(m_logFile);
  if (log.exists() && !log.remove()) {
    const QString error = QStringLiteral("cannot delete ") + m_logFile + QStringLiteral(": ") + log.errorString();
    logsErr(QStringLiteral("Exception ") + error);
    co_return error;
  }
  QDir().mkpath(support);
  if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    const QString error = QStringLiteral("cannot create ") + m_logFile + QStringLiteral(": ") + log.errorString();
    logsErr(QStringLiteral("Exception ") + error);
    co_return error;
  }
  log.close();
  // This is the one point where the databases directory is verified. An empty path from a refused
  // join also fails here.
  if (!QFileInfo(m_dirDatabases).isDir()) {
    const QString error = QStringLiteral("cannot create ") + m_dirDatabases;
    logsErr(QStringLiteral("Exception ") + error);
    co_return error;
  }
  co_return std::nullopt;
}

// Plain concatenation with no guard: before initFromMain it gives "/velisto.db".
QString FileUtil::mainDBPath() const { return m_dirDatabases + QStringLiteral("/velisto.db"); }

// Example: years {"2019","2020"} and site "pelun" at ms 1700000000000 give
// "pelun_1700000000000_2019_2020.db"; with no years the name is "pelun_1700000000000.db". Two
// calls with the same arguments in the same millisecond get the same name.
QString FileUtil::getTempDBPath(const QStringList &years, const QString &siteKey) const {
  QString name = siteKey + QLatin1Char('_') + QString::number(QDateTime::currentMSecsSinceEpoch());
  if (!years.isEmpty()) name += QLatin1Char('_') + years.join(QLatin1Char('_'));
  name += QStringLiteral(".db");
  // The site key comes from the application's own list, but a path is never
  // built from data without the guard.
  return SafePath::join(m_dirDatabases, name).value_or(QString());
}

// Gives an empty string when join refuses the name.
QCoro::Task<QString> FileUtil::getTempFile(QString name) const {
  co_return SafePath::join(QDir::tempPath(), name).value_or(QString());
}

// A directory that already exists counts as success. mkpath's result is checked again with isDir
// before success is reported.
std::optional<QString> FileUtil::ensureDirectory(const QString &path) {
  if (QFileInfo(path).isDir()) return std::nullopt;
  if (QDir().mkpath(path) && QFileInfo(path).isDir()) return std::nullopt;
  return QStringLiteral("error in ensureDirectory: cannot create ") + path;
}

// The error from ensureDirectory is dropped, so the caller receives the path even when the
// directory could not be created.
QString FileUtil::getADirInAppSupportDir(const QString &name) const {
  const QString dir = SafePath::join(m_dirAppSupport, name).value_or(QString());
  if (!dir.isEmpty()) ensureDirectory(dir);
  return dir;
}

// The listing runs on the calling thread. It gives absolute paths sorted by name, includes hidden
// entries, and leaves out "." and "..".
QCoro::Task<QStringList> FileUtil::dirContents(QString directory) const {
  QStringList entries;
  const QFileInfoList infos = QDir(directory).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                                             QDir::Name);
  for (const QFileInfo &info : infos) entries.append(info.absoluteFilePath());
  co_return entries;
}

// The platform opener is started detached, with the path as its only argument.
void FileUtil::openInFileExplorer(const QString &path) {
  const QString program = OsSpecific::opener();
  logs(QStringLiteral("openInFileExplorer: ") + program + QStringLiteral(", args: [") + path + QLatin1Char(']'));
  OsSpecific::startDetachedChecked(QStringLiteral("openInFileExplorer: "), program, {path});
}

// upgradeDefaultDatabase compares this text exactly against the stored version, so any change to
// it triggers a merge on the next start.
QString FileUtil::bundleDBVersion() { return QStringLiteral("2025-12-26T15:12:24+06:00"); }

namespace {
// This is both the asset's file name and the tail of every copy name that isLeftoverCopy matches.
const QString kAssetName = QStringLiteral("velisto.db");

// True when the file is absent or was removed.
bool removeIfPresent(const QString &path) { return !QFileInfo::exists(path) || QFile::remove(path); }

// Example: at ms 1700000000000 this gives "bundle_1700000000000_velisto.db", a name the leftover
// pattern matches.
QString bundleCopyName() {
  return QStringLiteral("bundle_") + QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('_') + kAssetName;
}

// Piece by piece, so that a database-sized asset is never held in memory
// whole. Runs on a pool thread: it touches nothing but the two files.
std::optional<QString> copyFile(const QString &key, const QString &source, const QString &target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly))
    return QStringLiteral("Unable to load asset: \"") + key + QStringLiteral("\". ") + in.errorString();
  // Written rather than copied, so the file gets a fresh writable mode and
  // never inherits a read-only one from the asset.
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return QStringLiteral("cannot write ") + target + QStringLiteral(": ") + out.errorString();
  // A 1 MiB buffer, left uninitialised because only the bytes that were read are written.
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  std::optional<QString> error;
  for (;;) {
    // QFile::read returns -1 on error and 0 at end of file.
    const qint64 read = in.read(buffer.data(), buffer.size());
    if (read < 0) {
      error = QStringLiteral("Unable to load asset: \"") + key + QStringLiteral("\". ") + in.errorString();
      break;
    }
    if (read == 0) break;
    if (out.write(buffer.constData(), read) != read) {
      error = QStringLiteral("cannot write ") + target + QStringLiteral(": ") + out.errorString();
      break;
    }
  }
  // The flush is checked, so bytes still buffered that fail to reach the file also count as a
  // failure.
  if (!error && !out.flush()) error = QStringLiteral("cannot write ") + target + QStringLiteral(": ") + out.errorString();
  out.close();
  // On failure the partial target is removed, so no half-written file stays under that name.
  if (error) {
    QFile::remove(target);
    return error;
  }
  // Owner read and write, group and others read only, whatever mode the asset had.
  QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  return std::nullopt;
}

// The promise is shared between the returned future and the pool task. start() runs before the
// task is queued, and the result is added before finish(), so an awaiter always receives exactly
// one value.
QFuture<std::optional<QString>> copyFileOnPool(QString key, QString source, QString target) {
  auto promise = std::make_shared<QPromise<std::optional<QString>>>();
  QFuture<std::optional<QString>> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, key, source, target] {
    promise->addResult(copyFile(key, source, target));
    promise->finish();
  });
  return future;
}

// SQLite's side files are matched too. For example "bundle_1700000000000_velisto.db-wal" matches,
// while "velisto.db" and "bundle_x_velisto.db" do not.
bool isLeftoverCopy(const QString &name) {
  static const QRegularExpression pattern(QStringLiteral("^bundle_\\d+_velisto\\.db(-journal|-wal|-shm)?$"));
  return pattern.match(name).hasMatch();
}
} // namespace

// Nothing is done before initFromMain sets the databases path. A failed removal is logged and the
// loop goes on.
void FileUtil::removeLeftoverCopies() const {
  if (m_dirDatabases.isEmpty()) return;
  const QDir dir(m_dirDatabases);
  const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
  for (const QString &name : names) {
    if (!isLeftoverCopy(name)) continue;
    logs(QStringLiteral("removing a copy left by an interrupted start: ") + name);
    if (!QFile::remove(dir.filePath(name))) logsErr(QStringLiteral("Exception cannot delete ") + dir.filePath(name));
  }
}

// A refused join or an empty databases path gives an error with an empty path, which callers test
// before removing anything.
QCoro::Task<FileUtil::CopyResult> FileUtil::_forceCopyDatabaseFromAsset(QString name) {
  CopyResult result;
  const std::optional<QString> joined = SafePath::join(m_dirDatabases, name);
  if (!joined || m_dirDatabases.isEmpty()) {
    result.error = QStringLiteral("no databases directory for ") + name;
    co_return result;
  }
  const QString target = *joined;
  logs(QStringLiteral("Force copying asset '") + kAssetName + QStringLiteral("' to '") + target + QLatin1Char('\''));
  if (QFileInfo::exists(target)) {
    QFile existing(target);
    // A failed removal is only logged; copyFile opens the target with Truncate, so the copy
    // overwrites it anyway.
    if (!existing.remove()) logsErr(QStringLiteral("Exception ") + existing.errorString());
  }
  const QString key = QStringLiteral("assets/") + kAssetName;
  auto copying = copyFileOnPool(key, Assets::path(key), target);
  const std::optional<QString> copyError = co_await copying;
  if (copyError) {
    result.error = copyError;
    co_return result;
  }
  // Logging only: the absolute paths listed are searched for the target to show whether the copy
  // is visible.
  const QStringList entries = co_await dirContents(m_dirDatabases);
  logs(QStringLiteral("DidCopy [") + (entries.contains(target) ? QStringLiteral("true") : QStringLiteral("false")) +
       QStringLiteral("] asset '") + kAssetName + QStringLiteral("' to '") + target + QLatin1Char('\''));
  result.path = target;
  co_return result;
}

// Without a preference store nothing is recorded, so the next start sees a version mismatch and
// merges again.
QCoro::Task<> FileUtil::_setNewDBVersionInPrefs() {
  if (PrefStore *prefs = UserPref::shared().prefs())
    co_await prefs->setString(QStringLiteral("database_version_str"), bundleDBVersion());
}

QCoro::Task<std::optional<QString>> FileUtil::ensureDefaultDatabaseIsCopied() {
  logs(QStringLiteral("[ensure]"));
  removeLeftoverCopies();
  // Before the content database is looked at: it may be the half-merged
  // shipped copy, or missing, while the previous one waits under its moved name.
  MethodsDBUpgrades::recoverInterruptedReplacement();
  const QString target = mainDBPath();
  // An existing content database ends this step; version differences are left to
  // upgradeDefaultDatabase.
  if (Repo::isDbExist(target)) co_return std::nullopt;

  // Copied under a temporary name and checked first: a broken or half-written
  // file must never become the content database, or every later start would
  // find it in place and never copy again.
  const CopyResult copy = co_await _forceCopyDatabaseFromAsset(bundleCopyName());
  std::optional<QString> error = copy.error;
  if (!error) {
    const DBOrErr opened = co_await Repo::shared().getDBFromPath(copy.path, DatabaseKey::main, true);
    // Either a missing handle or an error text counts as a failure to open.
    if (!opened.db || opened.err) {
      error = opened.err.value_or(QStringLiteral("cannot open ") + copy.path);
    } else {
      error = co_await MethodsDBUpgrades::checkSourceDB(*opened.db);
      // Closed before the rename below, so the file is never moved while it is open.
      co_await opened.db->close();
    }
  }
  // QFile::rename does not overwrite. The target was just found absent, so a failure here means it
  // could not be moved.
  if (!error && !QFile::rename(copy.path, target)) error = QStringLiteral("cannot move ") + copy.path + QStringLiteral(" to ") + target;
  if (error) {
    // The path is empty when no copy was started, and then nothing is removed.
    if (!copy.path.isEmpty()) removeIfPresent(copy.path);
    logsErr(QStringLiteral("[ensure] Exception ") + *error);
    co_return error;
  }
  // The version is recorded only once the checked copy is in place.
  co_await _setNewDBVersionInPrefs();
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> FileUtil::upgradeDefaultDatabase(std::function<void(int)> progress) {
  const std::optional<QString> stored = UserPref::shared().dbVersionMain();
  logs(QStringLiteral("syncedDBVersion: ") + stored.value_or(QStringLiteral("null")) + QStringLiteral(", bundleDBVersion: ") +
       bundleDBVersion());
  // A missing stored version never equals the bundle version, so it always leads to a merge.
  if (stored == bundleDBVersion()) {
    logs(QStringLiteral("[upgrade] DB is already synced"));
    co_return std::nullopt;
  }
  logs(QStringLiteral("[upgrade] New Database Version: ") + bundleDBVersion());
  const CopyResult copy = co_await _forceCopyDatabaseFromAsset(bundleCopyName());
  if (copy.error) {
    // A failed copy has already removed its partial file; this also covers a file left by a later
    // step.
    if (!copy.path.isEmpty()) removeIfPresent(copy.path);
    logsErr(QStringLiteral("[upgrade] Exception ") + *copy.error);
    co_return copy.error;
  }
  logs(QStringLiteral("[upgrade] copying asset db ") + copy.path + QStringLiteral(" to main db"));
  const std::optional<QString> result = co_await MethodsDBUpgrades::shared().upgradeDefaultDatabase(copy.path, progress);
  // The copy lives only during the merge, whatever its outcome.
  if (!removeIfPresent(copy.path)) logsErr(QStringLiteral("[upgrade] Exception cannot delete ") + copy.path);
  // The version is stored only after a successful merge, so a failed merge is tried again on the
  // next start.
  if (result) {
    logsErr(QStringLiteral("[upgrade] Exception ") + *result);
    co_return result;
  }
  co_await _setNewDBVersionInPrefs();
  co_return std::nullopt;
}
