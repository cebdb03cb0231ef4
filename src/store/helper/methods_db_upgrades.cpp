#include "store/helper/methods_db_upgrades.h"

MethodsDBUpgrades &MethodsDBUpgrades::shared() {
  static MethodsDBUpgrades instance;
  return instance;
}

QDateTime MethodsDBUpgrades::earliestFetchTime() {
  return QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::LocalTime);
}

QCoro::Task<QDateTime> MethodsDBUpgrades::getMaxUpdatedAtByAllTable() {
  // No content database is open before the database handles exist.
  co_return earliestFetchTime();
}
