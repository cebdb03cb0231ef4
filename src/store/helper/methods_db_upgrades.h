#pragma once

#include <QDateTime>
#include <QCoroTask>

// Merges, sync writes and the category search index over the content database.
class MethodsDBUpgrades {
public:
  static MethodsDBUpgrades &shared();

  // The newest change time in the content database, never before 1 January 2020.
  QCoro::Task<QDateTime> getMaxUpdatedAtByAllTable();

  static QDateTime earliestFetchTime();

private:
  MethodsDBUpgrades() = default;
};
