#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLockFile;

// Everything kept on disk lies below the application-support directory,
// $XDG_DATA_HOME/velisto.
class FileUtil {
public:
  static FileUtil &shared();
  static void resetForTest();

  // Prepares the directories and the emptied log; gives an error text or none.
  // One instance of the program per support directory: the first holds
  // kInstanceLockName until it ends, a second one ends here with
  // kAlreadyRunning (before it touches the first one's log or databases).
  QCoro::Task<std::optional<QString>> initFromMain();
  static inline const QString kInstanceLockName = QStringLiteral("velisto.lock");
  static inline const QString kAlreadyRunning =
      QStringLiteral("Velisto is already running.\n\nClose the other window of Velisto, then start it again.");

  static QString appSupportDirFromPlatform();

  QString dirDatabasesPath() const { return m_dirDatabases; }
  QString dirAppSupportPath() const { return m_dirAppSupport; }
  QString secondaryDBPath() const { return m_secondaryDBPath; }
  QString logFilePath() const { return m_logFile; }

  QString mainDBPath() const;
  QString getTempDBPath(const QStringList &years, const QString &siteKey) const;
  // A path for the name inside the system's temporary directory; nothing is created.
  QCoro::Task<QString> getTempFile(QString name) const;
  static std::optional<QString> ensureDirectory(const QString &path);
  QString getADirInAppSupportDir(const QString &name) const;
  QCoro::Task<QStringList> dirContents(QString directory) const;
  static void openInFileExplorer(const QString &path);

  // The shipped content database: copied when the user has none, merged when
  // a different one ships. Each gives an error text or none.
  QCoro::Task<std::optional<QString>> ensureDefaultDatabaseIsCopied();
  QCoro::Task<std::optional<QString>> upgradeDefaultDatabase(std::function<void(int)> progress);

  // The version text of the shipped content database.
  static QString bundleDBVersion();
  struct CopyResult {
    std::optional<QString> error;
    QString path;
  };
  // Writes the shipped database under the name in the databases directory;
  // the file is writable whatever the asset's mode.
  // The bytes are copied on a pool thread: the UI thread keeps turning.
  QCoro::Task<CopyResult> _forceCopyDatabaseFromAsset(QString name);
  // Copies of the shipped database left by a first start or an upgrade that
  // was cut off; run at each start before a new copy is made. Only the
  // instance that holds the instance lock gets that far, so no copy another
  // one is still writing is taken for a leftover.
  void removeLeftoverCopies() const;
  QCoro::Task<> _setNewDBVersionInPrefs();

private:
  FileUtil() = default;
  QString m_dirDatabases;
  QString m_dirAppSupport;
  QString m_secondaryDBPath;
  QString m_logFile;
  // Held from initFromMain to the end of the process (released by resetForTest).
  std::shared_ptr<QLockFile> m_instanceLock;
};
