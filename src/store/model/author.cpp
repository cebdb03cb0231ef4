/*
 * Reads and writes author rows of the users table. fromMap requires an integer ID and two text
 * name columns, and logs and skips the row otherwise; toDBRow copies the columns a merge writes.
 * RowRead holds two small helpers for row checks and rejection logs.
 */
#include "store/model/author.h"

#include "store/helper/logger.h"

namespace RowRead {

// Both checks are needed: a value not stored as an integer is rejected even if it would convert to
// 1.
bool isIntegerOne(const QVariant &value) { return RowReader::isInteger(value) && value.toLongLong() == 1; }

void logRejectedRow(const char *record, const RowReader &reader) {
  logsErr(QString::fromLatin1(record) + QStringLiteral(".fromMap: row skipped: ") + reader.errorText());
}

} // namespace RowRead

std::optional<Author> Author::fromMap(const QVariantMap &row) {
  RowReader reader(row);
  const auto id = reader.reqInt(QStringLiteral("ID"));
  const auto displayName = reader.reqText(QStringLiteral("display_name"));
  const auto userNicename = reader.reqText(QStringLiteral("user_nicename"));
  // The reader collects the failures; the three values are dereferenced only after ok() confirms
  // all of them.
  if (!reader.ok()) {
    RowRead::logRejectedRow("Author", reader);
    return std::nullopt;
  }
  Author author;
  author.id = *id;
  author.displayName = *displayName;
  author.userNicename = *userNicename;
  return author;
}

QVariantMap Author::toDBRow(const QVariantMap &row, bool withUuid) {
  QStringList columns{QStringLiteral("ID"), QStringLiteral("site"), QStringLiteral("display_name"),
                      QStringLiteral("user_nicename")};
  if (withUuid) columns << QStringLiteral("uuid");
  return copyColumns(row, columns);
}
