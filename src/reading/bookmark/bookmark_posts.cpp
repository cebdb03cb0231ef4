/*
 * Reads bookmarked posts from the content database by (site, ID) keys in a single query, and
 * attaches each post's author when asked. readPostsByKeys does the work and reports any failure in
 * its DbResult; postsByKeys keeps only the posts found. Within one call, each author is fetched
 * once per (site, author ID) and shared by all of that author's posts.
 */
#include "reading/bookmark/bookmark_posts.h"

#include "store/constants/const.h"
#include "store/helper/extensions.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"
#include "store/helper/post_order.h"
#include "store/repo/repo.h"

#include <QCoroFuture>

#include <nlohmann/json.hpp>

namespace BookmarkPosts {

QCoro::Task<QHash<Key, Post>> postsByKeys(QList<Key> keys, bool withAuthors) {
  DbResult<QHash<Key, Post>> read = co_await readPostsByKeys(std::move(keys), withAuthors);
  // On a failure, value is an empty hash.
  co_return std::move(read.value); // the failure is logged; nothing found
}

QCoro::Task<DbResult<QHash<Key, Post>>> readPostsByKeys(QList<Key> keys, bool withAuthors) {
  DbResult<QHash<Key, Post>> result;
  QHash<Key, Post> &found = result.value;
  // No keys, or no key with a known site, gives an empty result with no error.
  if (keys.isEmpty()) co_return result;
  const std::optional<Database> db = Repo::shared().dbMain;
  if (!db) {
    result.error = QStringLiteral("content database is not open");
    logsErr(QStringLiteral("[BookmarkPosts] ") + *result.error);
    co_return result;
  }
  nlohmann::json pairs = nlohmann::json::array();
  for (const Key &key : std::as_const(keys)) {
    // Keys whose site fails Const::isSiteKey are dropped. The rest go as [site, ID] pairs in one
    // JSON array bound to the single parameter, so the query takes one argument however many keys
    // there are. DISTINCT reads a repeated key's post once.
    if (!Const::isSiteKey(key.first)) continue;
    pairs.push_back(nlohmann::json::array({key.first.toStdString(), key.second}));
  }
  if (pairs.empty()) co_return result;
  // The ordered index finds each row id by (site, ID); the FTS5 table is then
  // read by rowid only.
  const QString sql = QStringLiteral(
      "SELECT p.* FROM (SELECT DISTINCT o.rid AS rid FROM json_each(?) AS k CROSS JOIN temp.post_order AS o "
      "ON o.site = json_extract(k.value, '$[0]') AND o.ID = json_extract(k.value, '$[1]')) AS w "
      "CROSS JOIN main.posts AS p ON p.rowid = w.rid");
  const QVariantList args{QString::fromStdString(pairs.dump())};
  const DbResult<DbRows> rows = co_await db->rawQueryFresh(PostOrder::derived(), sql, args);
  if (!rows.ok()) {
    logsErr(QStringLiteral("\n\n            Error in tryRawQuery: ") + *rows.error + QStringLiteral(", \n            sql: ") +
            sql + QStringLiteral(",\n            arguments: ") + DatabaseMethods::describe(QVariant(args)) +
            QStringLiteral(",\n        "));
    result.error = rows.error;
    co_return result;
  }
  QHash<Key, std::optional<Author>> authors; // (site, author ID)
  for (const DbRow &row : rows.value) {
    std::optional<Post> post = Post::fromMap(row, std::nullopt, {});
    // A row that does not make a Post is skipped and does not fail the read.
    if (!post) continue;
    const QVariant authorId = row.value(QStringLiteral("post_author"));
    // An author is looked up only when post_author comes back as an integer.
    if (withAuthors && authorId.typeId() == QMetaType::LongLong) {
      const Key authorKey{post->site, authorId.toLongLong()};
      auto known = authors.constFind(authorKey);
      if (known == authors.cend()) {
        std::optional<Author> author = co_await Methods::getAuthor(authorKey.second, authorKey.first);
        // A failed lookup is cached as nullopt too, so it is not tried again in this call and that
        // author's posts get no author.
        known = authors.insert(authorKey, std::move(author));
      }
      post->author = *known;
    }
    // Posts are keyed by their own site and id, so a key that matched nothing is simply absent
    // from the hash.
    const Key key{post->site, post->id};
    found.insert(key, std::move(*post));
  }
  co_return result;
}

} // namespace BookmarkPosts
