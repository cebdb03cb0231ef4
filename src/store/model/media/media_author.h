#pragma once

#include <QStringList>
#include <QVariantMap>

// Media authors are only copied between content databases; no record is kept.
struct MediaAuthor {
  // The columns of media_authors copied from a row, a missing one as null.
  static QVariantMap toDBRow(const QVariantMap &row);
  static const QStringList &dbColumns();
};
