#include "store/helper/post_order.h"

const DbDerived &PostOrder::derived() {
  // Columns without a declared type keep each value's storage class, so
  // comparisons behave exactly as on the FTS5 columns. Indexes come after the
  // fill, which is much faster than keeping them up to date row by row; each
  // one ends in the rowid, which breaks ties of post_date.
  static const DbDerived table{
      QStringLiteral("post_order"),
      {
          QStringLiteral("DROP TABLE IF EXISTS temp.post_order"),
          QStringLiteral("CREATE TEMP TABLE post_order (rid INTEGER PRIMARY KEY, site, post_type, post_date, ID, "
                         "post_author)"),
          QStringLiteral("INSERT INTO temp.post_order (rid, site, post_type, post_date, ID, post_author) "
                         "SELECT rowid, site, post_type, post_date, ID, post_author FROM main.posts"),
          // Archives of a type, neighbours, the random post, content lists.
          QStringLiteral("CREATE INDEX temp.post_order_type ON post_order (site, post_type, post_date)"),
          // Archives of an author, the author list.
          QStringLiteral("CREATE INDEX temp.post_order_author ON post_order (site, post_author, post_date)"),
          // Archives of a category.
          QStringLiteral("CREATE INDEX temp.post_order_id ON post_order (site, ID)"),
          // The main site's latest stack, magazine years. The rowid is named so
          // that the type after it still comes from the index without breaking
          // the order.
          QStringLiteral("CREATE INDEX temp.post_order_site_date ON post_order (site, post_date, rid, post_type)"),
          // The latest stacks of all sites.
          QStringLiteral("CREATE INDEX temp.post_order_date ON post_order (post_date, rid, post_type, site)"),
      },
      // FTS5 keeps the rows in its shadow table posts_content under the same
      // row ids; a plain posts table (older layouts) is written directly.
      {QStringLiteral("posts_content"), QStringLiteral("posts")},
      // The rows a write touched, read again: gone ones stay out.
      {
          QStringLiteral("DELETE FROM temp.post_order WHERE rid IN (SELECT value FROM json_each(?))"),
          // FTS5 reads a whole row (body included) for any column of it; its
          // shadow table gives just the columns wanted when the columns are
          // those of the shipped layout, checked in the statement. Any other
          // layout reads through the FTS5 table.
          QStringLiteral("INSERT INTO temp.post_order (rid, site, post_type, post_date, ID, post_author) "
                         "SELECT id, c1, c5, c2, c0, c6 FROM main.posts_content "
                         "WHERE id IN (SELECT value FROM json_each(?1)) AND (SELECT group_concat(name, ',') FROM "
                         "(SELECT name FROM pragma_table_info('posts', 'main') ORDER BY cid LIMIT 7)) = "
                         "'ID,site,post_date,post_title,post_modified,post_type,post_author' "
                         "UNION ALL "
                         "SELECT p.rowid, p.site, p.post_type, p.post_date, p.ID, p.post_author "
                         "FROM json_each(?1) AS j CROSS JOIN main.posts AS p ON p.rowid = j.value "
                         "WHERE (SELECT group_concat(name, ',') FROM "
                         "(SELECT name FROM pragma_table_info('posts', 'main') ORDER BY cid LIMIT 7)) IS NOT "
                         "'ID,site,post_date,post_title,post_modified,post_type,post_author'"),
      }};
  return table;
}

QString PostOrder::rowsWhere(const QString &where, Order order) {
  const QString direction = order == Order::newestFirst ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
  return QStringLiteral("SELECT p.* FROM (SELECT rid, post_date FROM temp.post_order WHERE ") + where +
         QStringLiteral(" ORDER BY post_date") + direction + QStringLiteral(", rid") + direction +
         QStringLiteral(" LIMIT ? OFFSET ?) AS o CROSS JOIN main.posts AS p ON p.rowid = o.rid ORDER BY o.post_date") +
         direction + QStringLiteral(", o.rid") + direction;
}

QString PostOrder::countWhere(const QString &where) {
  return QStringLiteral("SELECT COUNT(*) AS total FROM temp.post_order WHERE ") + where;
}
