#pragma once

#include "store/repo/repo.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// The sample content database the build generates beside the tests.
inline QString generatedContentDbPath() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/../assets/velisto.db");
}

// A copy of the sample content database and a fresh user-data database in
// dir, opened as Repo's two handles. Gives an error text or none.
inline std::optional<QString> useSampleDatabases(const QTemporaryDir &dir, bool contentReadOnly) {
  const QString copy = dir.filePath(QStringLiteral("content.db"));
  if (!QFile::copy(generatedContentDbPath(), copy)) return QStringLiteral("build the content_db target first");
  QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  const DBOrErr main = QCoro::waitFor(Repo::shared().getDBFromPath(copy, DatabaseKey::main, contentReadOnly));
  if (!main.db) return main.err.value_or(QStringLiteral("content database did not open"));
  Repo::shared().dbMain = main.db;
  const DBOrErr user = QCoro::waitFor(
      Repo::shared().getDBFromPath(dir.filePath(QStringLiteral("user.db")), DatabaseKey::secondary, false));
  if (!user.db) return user.err.value_or(QStringLiteral("user-data database did not open"));
  Repo::shared().dbSecondary = user.db;
  return std::nullopt;
}
