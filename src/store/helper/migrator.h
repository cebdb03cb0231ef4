#pragma once

#include "store/repo/database.h"

#include <QCoroTask>
#include <QStringList>

struct _MigrationFile {
  QString assetKey;
  QStringList statements;
  int number = 0;
};

// Brings the user-data database up to the numbered SQL assets. Each file runs
// in one transaction, so a file either applies whole or leaves nothing behind;
// the recorded maximum never passes a file that failed, and a failed file runs
// again, whole, at the next start.
class Migrator {
public:
  static inline const QString DIRECTORY = QStringLiteral("assets/migrations/secondary");

  static QCoro::Task<> Run(Database db);

  // The statements of one file: split on ";", blank pieces dropped, kept untrimmed.
  static QStringList splitStatements(const QString &text);
};
