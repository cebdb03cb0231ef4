#pragma once

#include "store/repo/database.h"

#include <QCoroTask>

#include <optional>

// The result of every open: exactly one of the two is set.
struct DBOrErr {
  std::optional<QString> err;
  std::optional<Database> db;
};

enum class DatabaseKey { main, secondary, downloaded };
QString toString(DatabaseKey key); // "DatabaseKey.main"

namespace RepoLinux {
// wal: the user-data database keeps a write-ahead log.
QCoro::Task<DBOrErr> getDatabase(QString path, bool readOnly, bool wal = false);
bool isDBExist(const QString &path);
} // namespace RepoLinux
