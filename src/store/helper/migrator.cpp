/*
 * Applies numbered SQL asset files to a database in order and records, per directory, the highest
 * number applied in a migrations table. Run creates that table if needed and reads the recorded
 * maximum. It then reads files numbered from the next number upward until one cannot be read, and
 * commits each file as one batch. The first failed commit stops the run, and only the number of
 * the last committed file is recorded.
 */
#include "store/helper/migrator.h"

#include "store/helper/assets.h"
#include "store/helper/extensions.h"
#include "store/helper/logger.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QFileInfo>

// Statements may hold no semicolon of their own, such as one in a string literal; for example, "a;
// ;b" gives "a" and "b", with the blank piece dropped.
QStringList Migrator::splitStatements(const QString &text) {
  QStringList statements;
  for (const QString &piece : text.split(QLatin1Char(';')))
    if (!piece.trimmed().isEmpty()) statements.append(piece);
  return statements;
}

QCoro::Task<> Migrator::Run(Database db) {
  const DbStatus created = co_await db.execute(QStringLiteral(
      "CREATE TABLE IF NOT EXISTS migrations ("
      "id INTEGER PRIMARY KEY AUTOINCREMENT, "
      "directory TEXT NOT NULL, "
      "version INTEGER NOT NULL, "
      "created_at INTEGER NOT NULL)"));
  // Without the table nothing could be recorded, so no file runs.
  if (!created.ok()) {
    logsErr(u"Failed to create migrations table: "_qs + *created.error);
    co_return;
  }

  const QVariantList directoryArgs{DIRECTORY};
  const DbRows maxRows = co_await DatabaseMethods::tryRawQuery(
      db, u"SELECT MAX(version) AS MAX_VERSION FROM migrations WHERE directory = ?"_qs, directoryArgs);
  // Zero when the directory has no rows yet (MAX gives NULL) or the value is not an integer, so
  // the first file looked for is 1.sql.
  qint64 currentMax = 0;
  if (!maxRows.isEmpty()) {
    const QVariant v = maxRows.first().value(u"MAX_VERSION"_qs);
    if (v.typeId() == QMetaType::LongLong) currentMax = v.toLongLong();
  }

  QList<_MigrationFile> files;
  // Files must be numbered without gaps: the first number with no readable asset ends the list.
  // For example, after a recorded 3, files 4 and 6 with no 5 run only 4.
  for (qint64 n = currentMax + 1;; ++n) {
    const QString key = DIRECTORY + QLatin1Char('/') + QString::number(n) + u".sql"_qs;
    QString error;
    const auto bytes = Assets::read(key, &error);
    if (!bytes) {
      // A missing file is the normal end of the list, so it is logged as a soft error and not
      // treated as a failure.
      logs(u"SoftError: "_qs + error);
      break;
    }
    files.append({key, splitStatements(QString::fromUtf8(*bytes)), int(n)});
  }

  if (files.isEmpty()) {
    logs(u"No new migration files found for "_qs + DIRECTORY);
    co_return;
  }

  const QString dbName = QFileInfo(db.path()).fileName();
  logs(u"Running migrations, \n      currentMaxVersion: "_qs + QString::number(currentMax) +
       u", \n      directory: "_qs + DIRECTORY + u",\n      db: "_qs + dbName +
       u"\n      new migration files: "_qs + QString::number(files.size()) + u"\n      "_qs);

  qint64 newMax = currentMax;
  for (const _MigrationFile &file : files) {
    logs(u"Running migration: "_qs + file.assetKey);
    // A fresh batch for each file, committed as one unit, so a file applies whole or not at all.
    DbBatch batch;
    for (const QString &statement : file.statements) {
      logs(u"Running query: "_qs + statement);
      batch.execute(statement);
    }
    const auto result = co_await db.commit(batch);
    if (!result.ok()) {
      logsErr(u"Error executing migration: `"_qs + *result.error + QLatin1Char('`'));
      // Later files build on this one: they wait until it applies.
      break;
    }
    // Raised only after a commit succeeds, so the recorded number never passes a failed file.
    newMax = file.number;
  }

  if (newMax <= currentMax) co_return;
  const QVariantList versionArgs{newMax, DIRECTORY};
  // No row is added when this directory already has one with this version.
  const DbRows existing = co_await DatabaseMethods::tryRawQuery(
      db, u"SELECT id FROM migrations WHERE version = ? AND directory = ? LIMIT 1"_qs, versionArgs);
  if (!existing.isEmpty()) co_return;
  // created_at holds milliseconds since the epoch.
  QVariantMap row{{u"version"_qs, newMax},
                  {u"directory"_qs, DIRECTORY},
                  {u"created_at"_qs, QDateTime::currentMSecsSinceEpoch()}};
  const auto inserted = co_await db.insert(u"migrations"_qs, row);
  if (!inserted.ok()) {
    logsErr(u"Error updating version: "_qs + *inserted.error);
    co_return;
  }
  logs(u"Updated migration table, new max version: "_qs + QString::number(newMax) +
       u", db: "_qs + dbName + u", directory: "_qs + DIRECTORY);
}
