/*
 * Reads one named text from the api72x_properties table of a content database using two awaited
 * queries. The first checks sqlite_master for the table, and the second reads the first matching
 * value.
 */
#include "store/model/property.h"

#include <QCoroFuture>

QCoro::Task<std::optional<Property>> Property::byName(Database db, QString name) {
  // An older content database may lack the table: that is an answer, not an error to report.
  const QVariantList tableArgs{QStringLiteral("api72x_properties")};
  const DbResult<DbRows> table =
      co_await db.rawQuery(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), tableArgs);
  // A failed query and a missing table both give none.
  if (!table.ok() || table.value.isEmpty()) co_return std::nullopt;
  const QVariantList args{name};
  const DbResult<DbRows> rows = co_await db.rawQuery(
      QStringLiteral("SELECT \"value\" FROM \"api72x_properties\" WHERE \"name\" = ? LIMIT 1"), args);
  if (!rows.ok() || rows.value.isEmpty()) co_return std::nullopt;
  const QVariant value = rows.value.first().value(QStringLiteral("value"));
  // A value that is not text, such as an integer, gives none rather than being converted.
  if (value.typeId() != QMetaType::QString) co_return std::nullopt;
  co_return Property{value.toString()};
}

QCoro::Task<std::optional<Property>> Property::tableType(Database db) {
  co_return co_await byName(db, QStringLiteral("table_type"));
}
