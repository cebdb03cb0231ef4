#pragma once

#include "store/repo/database.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// A row of `api72x_properties`: named texts describing the content database.
class Property {
public:
  QString value;

  // The "table_type" row; none when the table or the row is missing or unreadable.
  static QCoro::Task<std::optional<Property>> tableType(Database db);
  static QCoro::Task<std::optional<Property>> byName(Database db, QString name);

  bool operator==(const Property &) const = default;
};
