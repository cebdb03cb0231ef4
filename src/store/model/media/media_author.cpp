/*
 * Lists the media_authors columns and copies only those from a row, so author rows move between
 * content databases without a record type.
 */
#include "store/model/media/media_author.h"

#include "store/model/media/row_value.h"

const QStringList &MediaAuthor::dbColumns() {
  static const QStringList columns{
      QStringLiteral("id"),         QStringLiteral("name"),
      QStringLiteral("source_url"), QStringLiteral("thumbnail_url"),
      QStringLiteral("created_at"), QStringLiteral("updated_at"),
      QStringLiteral("deleted_at"),
  };
  return columns;
}

QVariantMap MediaAuthor::toDBRow(const QVariantMap &row) { return copyColumns(row, dbColumns()); }
