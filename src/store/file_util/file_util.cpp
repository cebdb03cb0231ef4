#include "store/file_util/file_util.h"

#include "store/helper/assets.h"
#include "store/helper/logger.h"
#include "store/helper/os_specific.h"
#include "store/helper/safe_path.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

FileUtil &FileUtil::shared() {
  static FileUtil instance;
  return instance;
}

void FileUtil::resetForTest() { shared() = FileUtil(); }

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
  m_dirAppSupport = support;
  m_dirDatabases = SafePath::join(support, QStringLiteral("databases")).value_or(QString());
  printLine(QStringLiteral("dirAppSupportPath: ") + support);
  ensureDirectory(m_dirDatabases); // its failure shows up at the log file below
  m_secondaryDBPath = m_dirDatabases + QStringLiteral("/secondary.db");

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
  if (!QFileInfo(m_dirDatabases).isDir()) {
    const QString error = QStringLiteral("cannot create ") + m_dirDatabases;
    logsErr(QStringLiteral("Exception ") + error);
    co_return error;
  }
  co_return std::nullopt;
}

QString FileUtil::mainDBPath() const { return m_dirDatabases + QStringLiteral("/velisto.db"); }

QString FileUtil::getTempDBPath(const QStringList &years, const QString &siteKey) const {
  QString name = siteKey + QLatin1Char('_') + QString::number(QDateTime::currentMSecsSinceEpoch());
  if (!years.isEmpty()) name += QLatin1Char('_') + years.join(QLatin1Char('_'));
  name += QStringLiteral(".db");
  // The site key comes from the application's own list, but a path is never
  // built from data without the guard.
  return SafePath::join(m_dirDatabases, name).value_or(QString());
}

QCoro::Task<QString> FileUtil::getTempFile(QString name) const {
  co_return SafePath::join(QDir::tempPath(), name).value_or(QString());
}

std::optional<QString> FileUtil::ensureDirectory(const QString &path) {
  if (QFileInfo(path).isDir()) return std::nullopt;
  if (QDir().mkpath(path) && QFileInfo(path).isDir()) return std::nullopt;
  return QStringLiteral("error in ensureDirectory: cannot create ") + path;
}

QString FileUtil::getADirInAppSupportDir(const QString &name) const {
  const QString dir = SafePath::join(m_dirAppSupport, name).value_or(QString());
  if (!dir.isEmpty()) ensureDirectory(dir);
  return dir;
}

QCoro::Task<QStringList> FileUtil::dirContents(QString directory) const {
  QStringList entries;
  const QFileInfoList infos = QDir(directory).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                                             QDir::Name);
  for (const QFileInfo &info : infos) entries.append(info.absoluteFilePath());
  co_return entries;
}

void FileUtil::openInFileExplorer(const QString &path) {
  const QString program = OsSpecific::opener();
  logs(QStringLiteral("openInFileExplorer: ") + program + QStringLiteral(", args: [") + path + QLatin1Char(']'));
  OsSpecific::startDetachedChecked(QStringLiteral("openInFileExplorer: "), program, {path});
}

QCoro::Task<std::optional<QString>> FileUtil::ensureDefaultDatabaseIsCopied() {
  const QString target = mainDBPath();
  if (QFileInfo::exists(target)) co_return std::nullopt;
  const QString asset = Assets::path(QStringLiteral("assets/velisto.db"));
  if (!QFileInfo::exists(asset)) co_return QStringLiteral("the shipped content database is missing: ") + asset;
  if (!QFile::copy(asset, target)) co_return QStringLiteral("cannot copy the shipped content database to ") + target;
  // QFile::copy keeps the asset's mode; the copy must be writable.
  QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> FileUtil::upgradeDefaultDatabase(std::function<void(int)> progress) {
  co_return std::nullopt;
}
