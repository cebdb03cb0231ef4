#pragma once

#include "store/repo/database.h"

#include <QString>

// An ordered index over the content database's FTS5 `posts` table, which has
// none of its own: a TEMP table of each post's rowid (`rid`) and the columns
// that listings filter and order by, kept by the access layer
// (Database::rawQueryFresh): the posts written through the same connection
// (a sync, a merge) are read again, any other change rebuilds it. Nothing of
// it is stored in the database file, so its layout stays the shipped one.
//
// Listings find and order row ids here and then read the full rows by rowid.
// Stored post_date texts share one form, so their text order is time order.
namespace PostOrder {

// The table's qualified name, for statement texts.
inline constexpr const char *table = "temp.post_order";

const DbDerived &derived();

enum class Order { newestFirst, oldestFirst };

// Full `posts` rows of the indexed posts that satisfy the condition (on the
// index's columns), in date order with the row id breaking ties (so pages
// neither repeat nor skip), `limit` and `offset` bound after the condition's
// arguments. Only the rows of the page are read from the FTS5 table.
QString rowsWhere(const QString &where, Order order);
// "SELECT COUNT(*) AS total FROM temp.post_order WHERE " + where.
QString countWhere(const QString &where);

} // namespace PostOrder
