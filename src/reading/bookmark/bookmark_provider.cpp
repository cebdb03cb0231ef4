/*
 * Keeps the user's bookmark folders and reading history in the user-data database and mirrors them
 * in a cached folder list for QML. loadOnce adds demo folders to an empty store, then load fills
 * m_folders through getAllFolders, and every change to that cache is followed by changed(). The
 * history is edited in the cache first; writeLastRead then writes it without being awaited,
 * counting open writes in m_pendingWrites so that waitForPendingWrites can wait for writesIdle. An
 * import decodes the text in the current form and then in the older one, reads every post it names
 * in one statement, picks free folder names in memory with FreeNames, and commits all its rows as
 * one batch.
 */
#include "reading/bookmark/bookmark_provider.h"

#include "reading/bookmark/bookmark_posts.h"

#include "store/constants/const.h"
#include "store/helper/extensions.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
// The guarded insert, update and delete helpers take these table names, but the raw SQL strings
// below spell the same names out, so renaming a table means changing both.
const QString kFolders = QStringLiteral("folders_v2");
const QString kItems = QStringLiteral("items_v2");
// The error handed back by every method that finds bookmarkDb() empty.
const QString kNotOpen = QStringLiteral("user-data database is not open");

// The free-name search over names already read: the names of every folder
// row, then each name handed out. An increment always gives a name not met
// before on its chain (the number only grows), so a walk ends after at most
// as many steps as names are taken; nothing caps the number itself.
class FreeNames {
public:
  // The set holds every name already read from the store, plus any the caller adds; claim() adds
  // each name it hands out.
  explicit FreeNames(QSet<QString> taken) : m_taken(std::move(taken)) {}
  // For example, if "Books" and its first increment are both taken, claim("Books") tests each
  // increment in turn and returns the first free one. A second claim("Books") starts from that
  // result rather than from "Books".
  QString claim(const QString &name) {
    // Every name before the last one handed out for this name is taken, and
    // stays taken: the next search for it goes on from there, so a text of
    // many folders of one name walks each chain once.
    QString candidate = m_resumeAt.value(name, name);
    while (m_taken.contains(candidate)) candidate = StringExtension::uniqueByIncrement(candidate);
    // The name is marked as taken at once, so a later claim of any name, not only this one, will
    // skip it.
    m_taken.insert(candidate);
    // The resume point is keyed by the name that was asked for, not by the name that was returned.
    m_resumeAt.insert(name, candidate);
    return candidate;
  }

private:
  QSet<QString> m_taken;
  // Maps each requested name to the last name handed out for it.
  QHash<QString, QString> m_resumeAt;
};

// Every folder name in one statement.
QCoro::Task<DbResult<QSet<QString>>> takenFolderNames(Database db) {
  const QVariantList noArgs;
  const DbResult<DbRows> rows = co_await db.rawQuery(QStringLiteral("SELECT name FROM folders_v2"), noArgs);
  QSet<QString> names;
  // On failure the set is empty and carries the error; callers check ok() before they use it.
  if (!rows.ok()) co_return DbResult<QSet<QString>>{rows.error, names};
  names.reserve(rows.value.size());
  // Names can repeat after a rename, and the set keeps only one copy of each.
  for (const DbRow &row : rows.value) names.insert(row.value(QStringLiteral("name")).toString());
  co_return DbResult<QSet<QString>>{std::nullopt, names};
}

// These build DbResult values: failure pairs the error with a default-constructed value, and
// success has no error.
template <class T> DbResult<T> failure(std::optional<QString> error) { return DbResult<T>{std::move(error), T{}}; }
template <class T> DbResult<T> success(T value) { return DbResult<T>{std::nullopt, std::move(value)}; }
// Passing std::nullopt gives a status whose ok() is true, so failed(x.error) passes a success
// through unchanged.
DbStatus failed(std::optional<QString> error) { return DbStatus{std::move(error)}; }

// Turns {3, 7} into "[3,7]". The list is bound as one parameter for json_each, so the statement
// text is the same whatever the list's length.
QString idsJson(const QList<qint64> &ids) {
  QStringList parts;
  parts.reserve(ids.size());
  for (qint64 id : ids) parts.append(QString::number(id));
  return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

// A post without an author gives an invalid QVariant, not an empty string.
QVariant authorNameOf(const Post &post) {
  return post.author ? QVariant(post.author->displayName) : QVariant();
}
} // namespace

// The int token is not used. The constructor is private, and shared() is its only caller.
BookmarkProvider::BookmarkProvider(int) {}

BookmarkProvider &BookmarkProvider::shared() {
  // The instance is created on first use and is never deleted.
  static BookmarkProvider *instance = new BookmarkProvider(0); // lives until the process ends
  return *instance;
}

// Puts the load flags back to their starting values and empties the cached folders, the
// add-bookmark state and the import error.
void BookmarkProvider::resetForTest() {
  BookmarkProvider &p = shared();
  p.m_isLoading = true;
  p.m_loadedOnce = false;
  p.m_loadOnceRunning = false;
  p.m_loadError.clear();
  p.m_folders.clear();
  p.m_addBookmarkData.reset();
  p.m_addBookmarkWanted.reset();
  p.m_lastImportError.clear();
}

BookmarkProvider *BookmarkProvider::create(QQmlEngine *, QJSEngine *) {
  BookmarkProvider *provider = &shared();
  // This stops the JS engine from deleting the shared instance when it collects the singleton.
  QJSEngine::setObjectOwnership(provider, QJSEngine::CppOwnership);
  return provider;
}

// The list is built again on each read of the folders property, with each Folder wrapped in a
// QVariant.
QVariantList BookmarkProvider::foldersList() const {
  QVariantList list;
  list.reserve(m_folders.size());
  for (const Folder &folder : m_folders) list.append(QVariant::fromValue(folder));
  return list;
}

// ---------------------------------------------------------------- loading

QCoro::Task<> BookmarkProvider::loadOnce(QString language) {
  // The reader and the folder list call this from every build: only the
  // first call runs, the others are served by its notification.
  if (m_loadedOnce || m_loadOnceRunning) co_return;
  // The flag is set before the first co_await, so a call that arrives during the awaits below
  // returns at the guard.
  m_loadOnceRunning = true;
  co_await insertDemoFolderIfNotAlready(language);
  const DbStatus status = co_await load(false);
  m_loadOnceRunning = false;
  // m_loadedOnce is set only on success, while m_loadOnceRunning is cleared in both cases; after a
  // failure the next call runs the whole sequence again.
  m_loadedOnce = status.ok(); // else the next call tries again
  m_loadError = status.ok() ? QString() : QStringLiteral("Your bookmarks could not be loaded.");
  // Emitted whether the load succeeded or failed, so a history write waiting in
  // insertNewPostToLastRead resumes in both cases.
  emit loadOnceEnded();
  emit changed();
}

QCoro::Task<DbStatus> BookmarkProvider::load(bool notify, bool withLastRead) {
  logs(QStringLiteral("[BookmarkProvider] load()"));
  // forceGetItems is false, so only the history folder, which is read by its own query, comes with
  // its items.
  DbResult<QList<Folder>> folders = co_await getAllFolders(false, std::nullopt, withLastRead);
  if (!folders.ok()) {
    logsErr(QStringLiteral("[BookmarkProvider] load() failed: ") + *folders.error);
    co_return failed(folders.error);
  }
  // On error this point is never reached: the cache and m_isLoading keep their previous values.
  m_folders = std::move(folders.value);
  m_isLoading = false;
  // loadOnce passes false and emits changed() itself once loadError is set.
  if (notify) emit changed();
  co_return DbStatus{};
}

QCoro::Task<DbResult<QList<Folder>>> BookmarkProvider::getAllFolders(bool forceGetItems,
                                                                     std::optional<QList<qint64>> specificIds,
                                                                     bool withLastRead) {
  const std::optional<Database> db = bookmarkDb();
  if (!db) co_return failure<QList<Folder>>(kNotOpen);
  QList<Folder> folders;
  // The history folder comes first in the list; if it fails, the whole list fails.
  if (withLastRead) {
    DbResult<std::optional<Folder>> lastRead = co_await getLastReadFolderWithItems();
    if (!lastRead.ok()) co_return failure<QList<Folder>>(lastRead.error);
    if (lastRead.value) folders.append(std::move(*lastRead.value));
  }
  // IS NOT also matches rows whose folder_type is NULL, which a plain != would leave out.
  QString sql = QStringLiteral("SELECT * FROM folders_v2 WHERE folder_type IS NOT ?");
  QVariantList args{Folder::kLastRead};
  // An empty list is treated like no list, so every folder is returned. For {4,9} the query adds
  // "AND id IN (SELECT value FROM json_each('[4,9]'))".
  if (specificIds && !specificIds->isEmpty()) {
    sql += QStringLiteral(" AND id IN (SELECT value FROM json_each(?))");
    args.append(idsJson(*specificIds));
  }
  // Newest first, on the assumption that ids grow with each insert.
  sql += QStringLiteral(" ORDER BY id DESC");
  const DbResult<DbRows> rows = co_await db->rawQuery(sql, args);
  if (!rows.ok()) co_return failure<QList<Folder>>(rows.error);
  for (const DbRow &row : rows.value) {
    // If any single row cannot be turned into a Folder, the whole list fails and no partial list
    // is returned.
    DbResult<Folder> folder = co_await Folder::fromMap(row, forceGetItems);
    if (!folder.ok()) co_return failure<QList<Folder>>(folder.error);
    folders.append(std::move(folder.value));
  }
  co_return success(std::move(folders));
}

QCoro::Task<DbResult<std::optional<Folder>>> BookmarkProvider::getLastReadFolderWithItems() {
  const std::optional<Database> db = bookmarkDb();
  if (!db) co_return failure<std::optional<Folder>>(kNotOpen);
  const QVariantList args{Folder::kLastRead};
  const DbResult<DbRows> rows =
      co_await db->rawQuery(QStringLiteral("SELECT * FROM folders_v2 WHERE folder_type = ? ORDER BY id LIMIT 1"), args);
  if (!rows.ok()) co_return failure<std::optional<Folder>>(rows.error);
  // No history row is a success with no folder, which callers can tell apart from an error.
  if (rows.value.isEmpty()) co_return success<std::optional<Folder>>(std::nullopt);
  // true asks for the folder to be read together with its items.
  DbResult<Folder> folder = co_await Folder::fromMap(rows.value.first(), true);
  if (!folder.ok()) co_return failure<std::optional<Folder>>(folder.error);
  co_return success<std::optional<Folder>>(std::move(folder.value));
}

// load puts the history folder first, so when it is present the search ends at the first element.
std::optional<Folder> BookmarkProvider::getLastReadFolderFromCache() const {
  for (const Folder &folder : m_folders)
    if (folder.isLastRead()) return folder;
  return std::nullopt;
}

// Returns false for an empty cache, and for a cache that holds only the history folder.
bool BookmarkProvider::hasActualFolder() const {
  return std::any_of(m_folders.cbegin(), m_folders.cend(), [](const Folder &f) { return !f.isLastRead(); });
}

QCoro::Task<DbResult<QList<FolderItem>>> BookmarkProvider::getFolderItems(Folder folder, bool withPost) {
  // A folder that has no id yet gives an empty success, not an error.
  if (!folder.id) {
    logs(QStringLiteral("[getFolderItems] folder.id is null"));
    co_return success(QList<FolderItem>());
  }
  const qint64 folderId = *folder.id;
  // Without posts, the item list is returned as read.
  if (!withPost) co_return co_await Folder::_getItemsOf(folderId);

  DbResult<QList<FolderItem>> items = co_await Folder::_getItemsOf(folderId);
  if (!items.ok()) co_return items;
  // The posts of the whole folder in one statement.
  QList<BookmarkPosts::Key> keys;
  keys.reserve(items.value.size());
  // std::as_const keeps the range-for from detaching the shared list.
  for (const FolderItem &item : std::as_const(items.value)) keys.append({item.site, item.postId});
  // postsByKeys is guarded: a failed read returns an empty hash, so the items come back without
  // posts instead of the call failing.
  const QHash<BookmarkPosts::Key, Post> posts = co_await BookmarkPosts::postsByKeys(std::move(keys));
  for (FolderItem &item : items.value) {
    const auto found = posts.constFind({item.site, item.postId});
    // Items whose key is missing from the hash keep their post unset.
    if (found != posts.cend()) item.post = *found;
  }
  co_return items;
}

// ---------------------------------------------------------------- folders

QCoro::Task<DbResult<std::optional<DbRow>>> BookmarkProvider::querySingle(Database db, QString name) {
  // Matches the name exactly, as stored.
  const QVariantList args{name};
  const DbResult<DbRows> rows =
      co_await db.rawQuery(QStringLiteral("SELECT * FROM folders_v2 WHERE name = ? LIMIT 1"), args);
  if (!rows.ok()) co_return failure<std::optional<DbRow>>(rows.error);
  if (rows.value.isEmpty()) co_return success<std::optional<DbRow>>(std::nullopt);
  co_return success<std::optional<DbRow>>(rows.value.first());
}

QCoro::Task<DbResult<QString>> BookmarkProvider::_getUniqueFolderName(QString name, QStringList alsoTaken) {
  const std::optional<Database> db = bookmarkDb();
  if (!db) co_return failure<QString>(kNotOpen);
  // All names are read in one statement, and then the search runs in memory.
  DbResult<QSet<QString>> taken = co_await takenFolderNames(*db);
  if (!taken.ok()) co_return failure<QString>(taken.error);
  // Names passed in alsoTaken are treated as taken even though they are not stored yet.
  for (const QString &other : std::as_const(alsoTaken)) taken.value.insert(other);
  FreeNames names(std::move(taken.value));
  // If the name is free it comes back unchanged; for example, "Books" with no folder of that name
  // returns "Books".
  co_return success(names.claim(name));
}

QCoro::Task<std::optional<qint64>> BookmarkProvider::insertFolder(Folder folder) {
  const std::optional<Database> db = bookmarkDb();
  if (!db) co_return std::nullopt;
  // The name is checked against the store as it was at this read; the read and the insert below
  // are separate awaits.
  const DbResult<QString> name = co_await _getUniqueFolderName(folder.name);
  if (!name.ok()) {
    logsErr(QStringLiteral("[insertFolder] ") + *name.error);
    co_return std::nullopt;
  }
  const QVariantMap values{{QStringLiteral("name"), name.value},
                           {QStringLiteral("color_hex"), Folder::colorToHex(folder.color)},
                           {QStringLiteral("created_at"), QDateTime::currentMSecsSinceEpoch()},
                           {QStringLiteral("folder_type"), folder.folderType}};
  const qint64 id = co_await DatabaseMethods::tryInsert(*db, kFolders, values);
  // A folder that was not stored gives no id rather than 0.
  if (id == 0) co_return std::nullopt; // the guarded insert reports a failure as 0
  co_return id;
}

QCoro::Task<bool> BookmarkProvider::updateFolder(qint64 id, QString name, QColor color) {
  const std::optional<Database> db = bookmarkDb();
  if (!db) co_return false;
  // The name is not made unique here, so after a rename two folders can share a name.
  const QVariantMap values{{QStringLiteral("name"), name}, {QStringLiteral("color_hex"), Folder::colorToHex(color)}};
  const QVariantList args{id};
  const qint64 updated = co_await DatabaseMethods::tryUpdate(*db, kFolders, values, QStringLiteral("id = ?"), args);
  // An unknown id updates 0 rows and so reads the same as a failure: false.
  co_return updated > 0;
}

QCoro::Task<DbStatus> BookmarkProvider::deleteFolder(qint64 id) {
  const std::optional<Database> db = bookmarkDb();
  if (!db) co_return failed(kNotOpen);
  // The items go with their folder, so no later folder can ever show them.
  DbBatch batch;
  // Both deletes go into one batch and are committed together, with the items removed before their
  // folder.
  batch.deleteRows(kItems, QStringLiteral("folder_id = ?"), {id});
  batch.deleteRows(kFolders, QStringLiteral("id = ?"), {id});
  const DbResult<QVariantList> done = co_await db->commit(std::move(batch));
  // With no error, failed() returns a success status.
  co_return failed(done.error);
}

// ---------------------------------------------------------------- items

QCoro::Task<DbResult<bool>> BookmarkProvider::doesPostExitInFolder(qint64 folderId, Post post) {
  const std::optional<Database> db = bookmarkDb();
  if (!db) co_return failure<bool>(kNotOpen);
  // The arguments follow the order of the placeholders: folder_id, post_id, site.
  const QVariantList args{folderId, post.id, post.site};
  const DbResult<DbRows> rows = co_await db->rawQuery(
      QStringLiteral("SELECT id FROM items_v2 WHERE folder_id = ? AND post_id = ? AND site = ? LIMIT 1"), args);
  if (!rows.ok()) co_return failure<bool>(rows.error);
  co_return success(!rows.value.isEmpty());
}

QCoro::Task<DbStatus> BookmarkProvider::insertPostInFolder(qint64 folderId, Post post) {
  const std::optional<Database> db = bookmarkDb();
  if (!db) co_return failed(kNotOpen);
  // The existence check and the insert are separate awaits.
  const DbResult<bool> exists = co_await doesPostExitInFolder(folderId, post);
  if (!exists.ok()) co_return failed(exists.error);
  // A post that is already in the folder is a success, and nothing is written.
  if (exists.value) co_return DbStatus{};
  const QVariantMap values{{QStringLiteral("site"), post.site},
                           {QStringLiteral("folder_id"), folderId},
                           {QStringLiteral("post_title"), post.postTitle},
                           {QStringLiteral("author_name"), authorNameOf(post)},
                           {QStringLiteral("post_id"), post.id},
                           {QStringLiteral("created_at"), FolderItem::createdAtTime()}};
  const qint64 id = co_await DatabaseMethods::tryInsert(*db, kItems, values);
  // tryInsert logs its own error and returns 0, so this line gives the caller only a short reason.
  if (id == 0) co_return failed(QStringLiteral("item not stored"));
  co_return DbStatus{};
}

QCoro::Task<DbStatus> BookmarkProvider::togglePostInFolder(std::optional<qint64> folderId, Post post) {
  // With no folder, the call returns success and writes nothing.
  if (!folderId) co_return DbStatus{};
  const std::optional<Database> db = bookmarkDb();
  if (!db) co_return failed(kNotOpen);
  // The delete and the insert decide in one job of the database thread: the
  // insert runs only when the delete found no row.
  DbBatch batch;
  batch.execute(QStringLiteral("DELETE FROM items_v2 WHERE folder_id = ? AND post_id = ? AND site = ?"),
                {*folderId, post.id, post.site});
  // changes() counts the rows changed by the last statement on the connection, here the DELETE. If
  // the post was in the folder, 1 row is deleted and the SELECT gives no row; if it was not, 0
  // rows are deleted and one row is inserted.
  batch.execute(QStringLiteral("INSERT INTO items_v2 (site, folder_id, post_title, author_name, post_id, created_at) "
                               "SELECT ?, ?, ?, ?, ?, ? WHERE changes() = 0"),
                {post.site, *folderId, post.postTitle, authorNameOf(post), post.id, FolderItem::createdAtTime()});
  const DbResult<QVariantList> done = co_await db->commit(std::move(batch));
  co_return failed(done.error);
}

QCoro::Task<DbResult<AddBookmarkData>> BookmarkProvider::getAddBookmarkData(Post post) {
  const std::optional<Database> db = bookmarkDb();
  if (!db) co_return failure<AddBookmarkData>(kNotOpen);
  // With the default arguments there is no history folder, so the sheet lists only the user's own
  // folders.
  DbResult<QList<Folder>> folders = co_await getAllFolders();
  if (!folders.ok()) co_return failure<AddBookmarkData>(folders.error);
  // Which folders hold the post, in one statement rather than one per folder.
  const QVariantList args{post.id, post.site};
  const DbResult<DbRows> rows =
      co_await db->rawQuery(QStringLiteral("SELECT DISTINCT folder_id FROM items_v2 WHERE post_id = ? AND site = ?"), args);
  if (!rows.ok()) co_return failure<AddBookmarkData>(rows.error);
  QSet<qint64> holding;
  for (const DbRow &row : rows.value) holding.insert(row.value(QStringLiteral("folder_id")).toLongLong());
  AddBookmarkData data;
  data.site = post.site;
  data.postId = post.id;
  data.folders = std::move(folders.value);
  // inFolder matches data.folders index by index; a folder without an id counts as not holding the
  // post.
  for (const Folder &folder : std::as_const(data.folders)) data.inFolder.append(folder.id && holding.contains(*folder.id));
  co_return success(std::move(data));
}

QCoro::Task<DbStatus> BookmarkProvider::loadAddBookmarkData(Post post) {
  const QPair<QString, qint64> wanted{post.site, post.id};
  // The key is recorded before the await, so a call made during the await replaces it.
  m_addBookmarkWanted = wanted;
  DbResult<AddBookmarkData> data = co_await getAddBookmarkData(std::move(post));
  // An error leaves the previous m_addBookmarkData in place.
  if (!data.ok()) co_return failed(data.error);
  // For example, if post A is asked for and then post B before A's answer arrives, A's data is
  // dropped when it comes and B's data is the one shown.
  if (m_addBookmarkWanted != wanted) co_return DbStatus{}; // another post was asked for since
  m_addBookmarkData = std::move(data.value);
  emit changed();
  co_return DbStatus{};
}

// ---------------------------------------------------------------- reading history

QCoro::Task<> BookmarkProvider::insertNewPostToLastRead(Post post) {
  // With no database, the cache is left unchanged too.
  if (!bookmarkDb()) co_return;
  // The reader starts the first load in the same build: record once it is there.
  if (!m_loadedOnce && m_loadOnceRunning) co_await qCoro(this, &BookmarkProvider::loadOnceEnded);
  const auto folder = std::find_if(m_folders.begin(), m_folders.end(), [](const Folder &f) { return f.isLastRead(); });
  if (folder == m_folders.end() || !folder->id) co_return;
  const qint64 folderId = *folder->id;

  // This is a reference into m_folders, so the history items are changed inside the cache itself.
  QList<FolderItem> &items = folder->items;
  const auto found = std::find_if(items.begin(), items.end(), [&post](const FolderItem &item) {
    return item.postId == post.id && item.site == post.site;
  });
  const bool present = found != items.end();
  // The cache follows the store: the post on top, the oldest beyond the limit dropped.
  FolderItem item = present ? *found : FolderItem::fromPost(folderId, post);
  if (present) items.erase(found);
  item.createdAt = FolderItem::createdAtTime();
  items.prepend(std::move(item));
  while (items.size() > kLastReadLimit) items.removeLast();

  // The task is not awaited: it runs up to its first suspension and then goes on by itself.
  // present tells it whether to update the row or insert a new one.
  writeLastRead(folderId, std::move(post), present); // started without waiting
  emit changed();
  co_return;
}

QCoro::Task<> BookmarkProvider::writeLastRead(qint64 folderId, Post post, bool present) {
  // The count goes up before the first await, so waitForPendingWrites called right after this sees
  // a write in progress.
  ++m_pendingWrites;
  const std::optional<Database> db = bookmarkDb();
  // A post that is already in the history only gets a new created_at, which moves it to the top of
  // the created_at order.
  if (db && present) {
    const QVariantMap values{{QStringLiteral("created_at"), FolderItem::createdAtTime()}};
    const QVariantList args{folderId, post.id, post.site};
    const DbResult<qint64> moved =
        co_await db->update(kItems, values, QStringLiteral("folder_id = ? AND post_id = ? AND site = ?"), args);
    if (!moved.ok()) logsErr(QStringLiteral("[insertNewPostToLastRead] ") + *moved.error);
  } else if (db) {
    // insertPostInFolder checks again whether the post is in the folder, so a row stored in the
    // meantime is not added twice.
    const DbStatus inserted = co_await insertPostInFolder(folderId, post);
    if (!inserted.ok()) logsErr(QStringLiteral("[insertNewPostToLastRead] ") + *inserted.error);
    // Keep the newest posts, of whichever sites.
    const QVariantList args{folderId, folderId, kLastReadLimit};
    const DbStatus trimmed = co_await db->execute(
        QStringLiteral("DELETE FROM items_v2 WHERE folder_id = ? AND id NOT IN (SELECT id FROM items_v2 "
                       "WHERE folder_id = ? ORDER BY created_at DESC, id DESC LIMIT ?)"),
        args);
    if (!trimmed.ok()) logsErr(QStringLiteral("[insertNewPostToLastRead] ") + *trimmed.error);
  }
  // When several writes overlap, one writesIdle is emitted, when the last of them ends. The count
  // is also lowered when no database was found.
  if (--m_pendingWrites == 0) emit writesIdle();
}

QCoro::Task<> BookmarkProvider::waitForPendingWrites() {
  // When no write is pending this returns at once; otherwise it waits for the next writesIdle.
  if (m_pendingWrites == 0) co_return;
  co_await qCoro(this, &BookmarkProvider::writesIdle);
}

// ---------------------------------------------------------------- demo folders

QCoro::Task<> BookmarkProvider::insertDemoFolderIfNotAlready(QString language) {
  const std::optional<Database> db = bookmarkDb();
  if (!db) co_return;
  DatabaseMethods::QueryOptions options;
  options.columns = QStringList{QStringLiteral("id")};
  options.where = QStringLiteral("folder_type IS NOT ?");
  // Only the ids of folders other than the history folder are read; a history row alone still
  // counts as no folders.
  options.whereArgs = QVariantList{Folder::kLastRead};
  // Asked directly: a failed check is not "no folders", and must never add
  // the demo folders to a user's own.
  const DbResult<DbRows> rows = co_await db->query(kFolders, DatabaseMethods::queryArgsOf(options));
  if (!rows.ok()) {
    logsErr(DatabaseMethods::tryQueryReport(*rows.error, kFolders, options));
    co_return;
  }
  // Demo folders are added only after a successful read that found no user folder.
  if (rows.value.isEmpty()) co_await insertDemoFolders(language);
}

QCoro::Task<> BookmarkProvider::insertDemoFolders(QString language) {
  // Any language other than "en" gets the second set of names.
  const bool en = language == QStringLiteral("en");
  // Escapes keep the precomposed letters U+09DC and U+09DF as they are.
  // The lists are locals: a braced list inside a co_await call does not compile here.
  const QList<qint64> fundamental{182, 231, 285, 174, 290, 3108};
  const QList<qint64> love{226, 165, 6920, 227, 4818, 199, 239, 198, 3823, 5020, 250,
                           4865, 4620, 169, 4846, 3845, 278, 153, 280, 267, 214};
  const QList<qint64> favorite{4154, 281, 161, 5349, 159, 5228, 192};
  // The three folders are inserted in turn. _insertDemoFolder handles its own failure and returns,
  // so the next folder is still tried.
  co_await _insertDemoFolder(en ? QStringLiteral("Fundamental") : QStringLiteral("\u09B6\u09C7\u0995\u09DC"),
                             QColor::fromRgba(0xfff44336), fundamental);
  co_await _insertDemoFolder(en ? QStringLiteral("The Conundrum of Love") : QStringLiteral("ভালোবাসা বিভ্রাট"),
                             QColor::fromRgba(0xff9c27b0), love);
  co_await _insertDemoFolder(en ? QStringLiteral("Favorite Articles") : QStringLiteral("\u09AA\u09CD\u09B0\u09BF\u09DF \u09B2\u09C7\u0996\u09BE\u09B8\u09AE\u09C1\u09B9"),
                             QColor::fromRgba(0xff009688), favorite);
}

QCoro::Task<> BookmarkProvider::_insertDemoFolder(QString name, QColor color, QList<qint64> postIds) {
  // insertFolder makes the name unique, so if a folder already has a demo name, the demo folder
  // gets a variant of it.
  const std::optional<qint64> folderId = co_await insertFolder(Folder::defaultInit(color, name));
  if (!folderId) {
    const QString message = QStringLiteral("Error inserting demo folder: ") + name;
    logsErr(message);
    toast(message);
    co_return;
  }
  // Last to first, so the first of the list is the newest item.
  for (auto it = postIds.crbegin(); it != postIds.crend(); ++it) {
    // A post that is missing, or whose read failed, is skipped without a message, and the result
    // of the insert is not checked.
    const DbResult<std::optional<Post>> post = co_await Methods::getSingleByID(*it, Const::MAIN_SITE);
    if (!post.ok() || !post.value) continue;
    co_await insertPostInFolder(*folderId, *post.value);
  }
}

// ---------------------------------------------------------------- export and import

QCoro::Task<DbResult<QString>> BookmarkProvider::getExportJSON(QList<Folder> folders) {
  QList<ExportFolder> exported;
  exported.reserve(folders.size());
  for (const Folder &folder : std::as_const(folders)) {
    // Items are read one query per folder, without posts, and any failure aborts the whole export.
    const DbResult<QList<FolderItem>> items = co_await getFolderItems(folder);
    if (!items.ok()) co_return failure<QString>(items.error);
    // The items list starts empty and is filled by the next line with the post id and site of each
    // item.
    ExportFolder out{folder.name, Folder::colorToHex(folder.color), {}};
    for (const FolderItem &item : items.value) out.items.append(ExportFolderItem(item.postId, item.site));
    exported.append(std::move(out));
  }
  co_return success(ExportText::encode(exported));
}

// 1 gives the singular line; 3 gives "3 posts are not on this device and were left out."
QString BookmarkProvider::leftOutMessage(qsizetype count) {
  return count == 1 ? QStringLiteral("1 post is not on this device and was left out.")
                    : QStringLiteral("%1 posts are not on this device and were left out.").arg(count);
}

QCoro::Task<bool> BookmarkProvider::importFolders(QString text, bool toastRefusal) {
  // A refusal is kept for the sheet to show, and toasted unless it shows it.
  const auto refuse = [this, toastRefusal](const QString &message) {
    m_lastImportError = message;
    if (toastRefusal) toast(message);
    return false;
  };
  const auto succeed = [](const QString &message, qsizetype skipped) {
    toast(message);
    if (skipped > 0) long_toast(leftOutMessage(skipped));
    return true;
  };
  // Cleared first, so after a successful import lastImportError is empty.
  m_lastImportError.clear();
  if (text.isEmpty()) co_return refuse(QStringLiteral("Paste your exported text first!"));
  const QByteArray utf8 = text.toUtf8();
  // The limit counts UTF-8 bytes, not QString characters, so a character outside ASCII counts as
  // more than one byte.
  if (utf8.size() > ExportText::kMaxBytes) {
    logsErr(QStringLiteral("importFolders: refused a text of %1 bytes").arg(utf8.size()));
    co_return refuse(kTooLargeMessage);
  }
  logs(QStringLiteral("importFolders: ") + text);

  // The current form first, then the older one; a refused value, or a store
  // that could not be read, answers for both.
  std::optional<QString> refusal;
  QString error;
  std::variant<QList<ExportFolder>, ExportText::Refusal> current = ExportText::decodeCurrent(utf8);
  if (auto *folders = std::get_if<QList<ExportFolder>>(&current)) {
    const qsizetype count = folders->size();
    // The count is taken before the folders are moved into the store call.
    const ImportStored stored = co_await _importExportFoldersCounted(std::move(*folders));
    if (stored.ok()) co_return succeed(QStringLiteral("Imported %1 folders successfully!").arg(count), stored.skipped);
    error = *stored.error;
    // Only a store error that carries a user message sets a refusal here; a failed commit leaves
    // it unset, and the older form is tried next.
    refusal = stored.message;
  } else {
    const ExportText::Refusal &why = std::get<ExportText::Refusal>(current);
    error = why.detail;
    refusal = why.message;
  }
  logsErr(QStringLiteral("[ExportFolder] Error importFolders: ") + error);

  // The older form is decoded only when the current form gave no message for the user.
  if (!refusal) {
    std::variant<QList<ExportFolder>, ExportText::Refusal> old = ExportText::decodeOld(utf8);
    if (auto *folders = std::get_if<QList<ExportFolder>>(&old)) {
      const ImportStored stored = co_await _importExportFoldersCounted(std::move(*folders));
      if (stored.ok()) co_return succeed(QStringLiteral("Imported successfully!"), stored.skipped);
      error = *stored.error;
      refusal = stored.message;
    } else {
      const ExportText::Refusal &why = std::get<ExportText::Refusal>(old);
      error = why.detail;
      refusal = why.message;
    }
    logsErr(QStringLiteral("[OldExportFolder] Error importFolders: ") + error);
  }
  // The general message is shown only when neither form gave a message of its own.
  co_return refuse(refusal.value_or(QStringLiteral("Error importing, maybe not a valid format!")));
}

QCoro::Task<DbStatus> BookmarkProvider::_importExportFolders(QList<ExportFolder> folders) {
  // Only the error is kept; the count of skipped items is dropped.
  const ImportStored stored = co_await _importExportFoldersCounted(std::move(folders));
  co_return failed(stored.error);
}

QCoro::Task<BookmarkProvider::ImportStored> BookmarkProvider::_importExportFoldersCounted(QList<ExportFolder> folders) {
  // This local failure hides the namespace template of the same name; it carries no user message
  // and 0 skipped items.
  const auto failure = [](std::optional<QString> error) { return ImportStored{std::move(error), std::nullopt, 0}; };
  const std::optional<Database> db = bookmarkDb();
  if (!db) co_return failure(kNotOpen);
  // Every post of the text is read in one statement first; then everything
  // is written in one transaction, so a text that fails part-way leaves the
  // store as it was.
  QList<BookmarkPosts::Key> keys;
  // The keys are collected from every folder, and a post named in several folders is collected
  // once per folder.
  for (const ExportFolder &folder : std::as_const(folders))
    for (const ExportFolderItem &item : folder.items) keys.append({item.site, item.postId});
  // A read that failed is not "no post on this device": it would store the
  // folders empty and report success.
  const DbResult<QHash<BookmarkPosts::Key, Post>> read = co_await BookmarkPosts::readPostsByKeys(std::move(keys), true);
  // Because this sets a user message, importFolders refuses at once instead of trying the older
  // form.
  if (!read.ok())
    co_return ImportStored{QStringLiteral("posts not read: ") + *read.error,
                           QStringLiteral("Error importing, the posts on this device could not be read!"), 0};
  const QHash<BookmarkPosts::Key, Post> &posts = read.value;

  // Read once: each folder of the text then finds its free name in memory.
  DbResult<QSet<QString>> taken = co_await takenFolderNames(*db);
  if (!taken.ok()) co_return failure(taken.error);
  FreeNames names(std::move(taken.value));
  DbBatch batch;
  qsizetype skipped = 0;
  // An item names its folder as the newest folder row, which inside the
  // transaction is the one inserted just before it.
  const QString insertItem = QStringLiteral(
      "INSERT INTO items_v2 (site, folder_id, post_title, author_name, post_id, created_at) "
      "VALUES (?, (SELECT MAX(id) FROM folders_v2), ?, ?, ?, ?)");
  for (const ExportFolder &folder : std::as_const(folders)) {
    const std::optional<ColorValue> color = HexColor::fromHex(folder.colorHex);
    // A bad colour ends the import before the commit; the batch is dropped and nothing is stored.
    if (!color) co_return failure(QStringLiteral("color_hex is not a colour: ") + folder.colorHex);
    // The colour is parsed and written back, so the stored hex is in HexColor's own form.
    batch.insert(kFolders, {{QStringLiteral("name"), names.claim(folder.name)},
                            {QStringLiteral("color_hex"), HexColor::toHex(*color)},
                            {QStringLiteral("created_at"), QDateTime::currentMSecsSinceEpoch()},
                            {QStringLiteral("folder_type"), Folder::kMultiple}});
    // The set is per folder: a post listed twice in one folder is stored once, while the same post
    // in two folders is stored in each.
    QSet<BookmarkPosts::Key> stored;
    for (const ExportFolderItem &item : folder.items) {
      const auto post = posts.constFind({item.site, item.postId});
      if (post == posts.cend()) {
        logsErr(QStringLiteral("Error importFolders: post is null \n              for ID: ") +
                QString::number(item.postId) + QStringLiteral(", \n              site: ") + item.site +
                QStringLiteral("\n            "));
        // Only missing posts are counted; a duplicate inside a folder is skipped without being
        // counted.
        ++skipped;
        continue;
      }
      const Post &found = *post;
      const BookmarkPosts::Key key{found.site, found.id};
      if (stored.contains(key)) continue;
      stored.insert(key);
      batch.execute(insertItem, {found.site, found.postTitle, authorNameOf(found), found.id,
                                 FolderItem::createdAtTime()});
    }
  }
  const ImportStored stored{std::nullopt, std::nullopt, skipped};
  // Every folder adds one insert, so the batch is empty only for a text with no folders; that
  // returns success with nothing committed.
  if (batch.size() == 0) co_return stored;
  const DbResult<QVariantList> done = co_await db->commit(std::move(batch));
  // A failed commit carries no user message, so importFolders goes on to try the older form.
  if (!done.ok()) co_return failure(done.error);
  co_return stored;
}
