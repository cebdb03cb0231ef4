#pragma once

#include "store/model/post.h"
#include "store/repo/database.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoroTask>

// The posts that folder items point at, read from the content database in
// one statement for a whole folder (a look-up per item would cost four
// statements each). The posts come without author and categories: the
// folder page shows title and picture only and reads the full post when it
// opens the reader.
namespace BookmarkPosts {

using Key = QPair<QString, qint64>; // site key, post ID

// The found posts by key; keys of unknown sites or missing posts are absent.
// With `withAuthors`, each distinct author is looked up once and set on its
// posts. Guarded: a failure is logged and reads as nothing found.
QCoro::Task<QHash<Key, Post>> postsByKeys(QList<Key> keys, bool withAuthors = false);
// The same, handing a failed read (or a closed content database) back as an
// error instead of an empty answer: an import must not mistake it for posts
// that are not on this device.
QCoro::Task<DbResult<QHash<Key, Post>>> readPostsByKeys(QList<Key> keys, bool withAuthors = false);

} // namespace BookmarkPosts
