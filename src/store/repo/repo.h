#pragma once

#include "store/model/quran_data/quran_data.h"
#include "store/repo/repo_linux.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>

// The two database handles, opened once at start-up and kept for the run.
class Repo {
public:
  static Repo &shared();
  static void resetForTest();

  std::optional<Database> dbMain;
  std::optional<Database> dbSecondary;
  QuranData quranData = QuranData::empty();

  using Progress = std::function<void(int)>;
  QCoro::Task<std::optional<QString>> initFromMain(Progress progress);

  QCoro::Task<DBOrErr> getDBFromPath(QString path, DatabaseKey key, bool readOnly);
  QCoro::Task<std::optional<QString>> setMainDBConnection();
  static QString dbMainPath();
  static bool isDbExist(const QString &path);

  // The sites whose posts are on the device, in site order; the main site always.
  QCoro::Task<QStringList> activeSites();
  QCoro::Task<bool> hasSite(QString siteKey);

  static QCoro::Task<qint64> getRowCountWithDB(Database db, QString table, QString where,
                                               std::optional<qint64> limit = std::nullopt,
                                               QVariantList whereArgs = {});
  static QCoro::Task<bool> hasColumn(Database db, QString table, QString column);
  static QCoro::Task<> createColumnIfNotExists(Database db);
  static QCoro::Task<> insertLastReadFolder(Database db);

private:
  Repo() = default;
  static QCoro::Task<> _onOpenSecondaryDB(Database db);
};
