#pragma once

#include "store/model/media/row_value.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// A row of the `users` table: one author of one site.
class Author {
  Q_GADGET
  Q_PROPERTY(qint64 id MEMBER id)
  Q_PROPERTY(QString displayName MEMBER displayName)
  Q_PROPERTY(QString userNicename MEMBER userNicename)

public:
  qint64 id = 0;
  QString displayName;
  QString userNicename;

  // None (and a log line) when `ID` is not an integer or `display_name` or
  // `user_nicename` is not text.
  static std::optional<Author> fromMap(const QVariantMap &row);
  // The columns a merge writes for a `users` row read from another content
  // database: `ID`, `site`, `display_name`, `user_nicename`, and `uuid` with the flag.
  static QVariantMap toDBRow(const QVariantMap &row, bool withUuid);

  bool operator==(const Author &) const = default;
};

namespace RowRead {
// True only for an integer equal to 1 (a text "1" or a real is not).
bool isIntegerOne(const QVariant &value);
// Logs (error) one line naming the record and the row's problems.
void logRejectedRow(const char *record, const RowReader &reader);
} // namespace RowRead

// One page of the author list.
class AuthorListData {
  Q_GADGET
  Q_PROPERTY(int totalPages MEMBER totalPages)
  Q_PROPERTY(QList<Author> authors MEMBER authors)

public:
  int totalPages = 0;
  QList<Author> authors;

  bool operator==(const AuthorListData &) const = default;
};
