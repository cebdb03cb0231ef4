#include "store/helper/methods_db.h"

#include "store/helper/fts_filter.h"
#include "store/helper/post_order.h"
#include "store/helper/search_fold.h"
#include "store/helper/search_index.h"

#include "store/constants/const.h"
#include "store/helper/extensions.h"
#include "store/helper/logger.h"
#include "store/helper/paging.h"
#include "store/helper/user_pref.h"
#include "store/model/media/media_ids.h"
#include "store/model/media/media_settings.h"
#include "store/model/media/row_value.h"
#include "store/model/post_activity.h"
#include "store/repo/repo.h"

#include <QCoroFuture>
#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <QHash>
#include <QSet>
#include <QRandomGenerator>
#include <QUrl>

#include <atomic>

#include <nlohmann/json.hpp>

using DatabaseMethods::QueryOptions;

namespace {

const QString kBrenmoss = QStringLiteral("brenmoss");
const QString kPosts = QStringLiteral("posts");
const QString kActivities = QStringLiteral("post_activities");
constexpr int kAuthorsPerPage = 40;
constexpr qint64 kLatestCandidates = 200;
constexpr int kMaxStacks = 15;
constexpr int kPostsPerStack = 3;

// The listed post types as fixed SQL text (never data).
const QString &listedTypesSql() {
  static const QString sql = [] {
    QStringList quoted;
    for (const QString &type : Methods::listedPostTypes()) quoted << QLatin1Char('\'') + type + QLatin1Char('\'');
    return QLatin1Char('(') + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
  }();
  return sql;
}

// A missing handle reads as a closed one: every operation on it fails.
Database mainDb() { return Repo::shared().dbMain.value_or(Database()); }
Database secondaryDb() { return Repo::shared().dbSecondary.value_or(Database()); }

template <class T> DbResult<T> failure(QString error) {
  DbResult<T> result;
  result.error = std::move(error);
  return result;
}
template <class T> DbResult<T> success(T value) {
  DbResult<T> result;
  result.value = std::move(value);
  return result;
}

QString idListJson(const QList<qint64> &ids) {
  nlohmann::json array = nlohmann::json::array();
  for (qint64 id : ids) array.push_back(id);
  return QString::fromStdString(array.dump());
}

QString likePattern(const QString &text) { return QLatin1Char('%') + text + QLatin1Char('%'); }

// A LIKE pattern for "contains the text" in which the text's own %, _ and
// backslash are characters, not wildcards; pair it with ESCAPE '\'.
QString likeContainsPattern(const QString &text) {
  QString escaped;
  escaped.reserve(text.size() + 2);
  for (const QChar c : text) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) escaped += QLatin1Char('\\');
    escaped += c;
  }
  return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// A column in the compared form of search_fold.h, for a LIKE. The function
// hands back a text already in that form as it is.
QString likeForm(const QString &column) { return QStringLiteral("search_fold(") + column + QLatin1Char(')'); }

// ---- reads through the post index (temp.post_order)

// Run directly: a failure reaches the caller.
DbFuture<DbResult<DbRows>> indexed(const Database &db, const QString &sql, const QVariantList &args) {
  return db.rawQueryFresh(PostOrder::derived(), sql, args);
}

// Guarded: a failure is logged like every guarded statement and reads as no rows.
QCoro::Task<DbRows> tryIndexed(Database db, QString sql, QVariantList args) {
  const DbResult<DbRows> result = co_await indexed(db, sql, args);
  if (result.ok()) co_return result.value;
  logsErr(QStringLiteral("\n\n            Error in tryRawQuery: ") + *result.error +
          QStringLiteral(", \n            sql: ") + sql + QStringLiteral(",\n            arguments: ") +
          DatabaseMethods::describe(QVariant(args)) + QStringLiteral(",\n        "));
  co_return DbRows();
}

using PostOrder::Order;
QString rowsByIndex(const QString &where, Order order) { return PostOrder::rowsWhere(where, order); }

QString readMarkWhere() { return QStringLiteral("site = ? AND post_id = ? AND post_type = ?"); }
QVariantList readMarkArgs(const Post &post) { return {post.site, post.id, post.postType}; }

// ---- posts read in one job on the database thread
//
// A post costs four lookups (author, categories, read mark, audio item); one
// hand-off to the database thread for each would cost more than the lookups.
// The job runs exactly the statements the single lookups run, in the same
// order, and hands back their rows; the records are made here, on the
// caller's thread. Guarded statements that fail are logged as their guarded
// operation logs them; a failing direct statement ends the job with its error.

const QString kUsers = QStringLiteral("users");
const QString kMediaContents = QStringLiteral("media_contents");
const QString kMediaAlbums = QStringLiteral("media_albums");
const QString kPublished = QStringLiteral("published");

// What the lookups of one posts row read.
struct RowLookups {
  std::optional<DbRow> author;
  DbRows categories;
  bool isRead = false;
  std::optional<DbRow> media;
  // The audio item's album, read when it is not one of the catalogue's.
  std::optional<DbRow> album;
};

struct PostsRead {
  std::optional<QString> error;
  // Guarded failures, logged on the caller's thread in the order they came.
  QStringList reports;
  qint64 total = 0;
  DbRows rows;
  // The group of each row, where a read sorts its rows into groups.
  QList<int> groups;
  // One per row, for the rows read before an error.
  QList<RowLookups> lookups;
};

// Runs on the database thread. Statements with the handles they go to.
class PostsJob {
public:
  PostsJob(DbSession &session, Database main, Database user, PostsRead &out)
      : m_session(session), m_main(std::move(main)), m_user(std::move(user)), m_out(out) {}

  DbRows tryQuery(const Database &db, const QString &table, const QueryOptions &options) {
    DbResult<DbRows> result = m_session.query(db, table, DatabaseMethods::queryArgsOf(options));
    if (result.ok()) return std::move(result.value);
    m_out.reports << DatabaseMethods::tryQueryReport(*result.error, table, options);
    return {};
  }

  // A read through the post index; guarded or run directly.
  DbResult<DbRows> indexed(const QString &sql, const QVariantList &args) {
    return m_session.rawQueryFresh(m_main, PostOrder::derived(), sql, args);
  }
  DbRows tryIndexed(const QString &sql, const QVariantList &args) {
    DbResult<DbRows> result = indexed(sql, args);
    if (result.ok()) return std::move(result.value);
    m_out.reports << DatabaseMethods::tryRawQueryReport(*result.error, sql, DatabaseMethods::DbArgs(args));
    return {};
  }
  qint64 tryIndexedCount(const QString &where, const QVariantList &args) {
    const DbRows rows = tryIndexed(PostOrder::countWhere(where), args);
    if (rows.isEmpty()) return 0;
    const QVariant total = rows.first().value(QStringLiteral("total"));
    return total.typeId() == QMetaType::LongLong ? total.toLongLong() : 0;
  }
  DbResult<DbRows> rawQuery(const QString &sql, const QVariantList &args) {
    return m_session.rawQuery(m_main, sql, args);
  }

  // The lookups of every row of m_out.rows; false after an error.
  bool lookUp(bool withMedia) {
    m_out.lookups.reserve(m_out.rows.size());
    for (const DbRow &row : std::as_const(m_out.rows)) {
      RowLookups found;
      if (auto error = lookUpRow(row, withMedia, found)) {
        m_out.error = error;
        return false;
      }
      m_out.lookups << std::move(found);
    }
    return true;
  }

  // The statements of Methods::_postFromRow and Methods::getMediaContentByPost.
  std::optional<QString> lookUpRow(const DbRow &row, bool withMedia, RowLookups &found) {
    const QString site = row.value(QStringLiteral("site")).toString();
    const bool knownSite = Const::isSiteKey(site);
    const QVariant authorId = row.value(QStringLiteral("post_author"));
    if (authorId.typeId() == QMetaType::LongLong && knownSite) {
      const FtsFilter::Condition filter =
          FtsFilter::equalTo(kUsers, {{QStringLiteral("ID"), authorId.toLongLong()}, {QStringLiteral("site"), site}});
      QueryOptions options;
      options.where = filter.where;
      options.whereArgs = filter.args;
      options.limit = 1;
      const DbRows users = tryQuery(m_main, kUsers, options);
      if (!users.isEmpty()) found.author = users.first();
    }
    const QVariant id = row.value(QStringLiteral("ID"));
    if (id.typeId() != QMetaType::LongLong)
      return QStringLiteral("posts row without an integer ID (site ") + site + QLatin1Char(')');
    if (knownSite) {
      const QVariantList args{Methods::postIdMatchExpression(id.toLongLong()), site};
      DbResult<DbRows> categories =
          rawQuery(QStringLiteral("SELECT * FROM categories WHERE post_ids_json MATCH ? AND site = ?"), args);
      if (!categories.ok()) return categories.error;
      found.categories = std::move(categories.value);
    }
    const QVariant postType = row.value(QStringLiteral("post_type"));
    {
      QueryOptions options;
      options.where = readMarkWhere() + QStringLiteral(" AND has_read = 1");
      options.whereArgs = QVariantList{site, id, postType.toString()};
      options.limit = 1;
      found.isRead = !tryQuery(m_user, kActivities, options).isEmpty();
    }
    if (!withMedia) return std::nullopt;
    QueryOptions options;
    options.where = QStringLiteral("site = ? AND post_type = ? AND post_id = ? AND status = ?");
    options.whereArgs = QVariantList{site, postType.toString(), id, kPublished};
    options.limit = 1;
    const DbRows media = tryQuery(m_main, kMediaContents, options);
    if (media.isEmpty()) return std::nullopt;
    found.media = media.first();
    const QVariant albumId = found.media->value(QStringLiteral("album_id"));
    if (RowReader::isInteger(albumId) && albumId.toLongLong() < MediaIds::kQariAlbumBase) {
      QueryOptions albumOptions;
      albumOptions.where = QStringLiteral("id = ?");
      albumOptions.whereArgs = QVariantList{albumId.toLongLong()};
      albumOptions.limit = 1;
      const DbRows albums = tryQuery(m_main, kMediaAlbums, albumOptions);
      if (!albums.isEmpty()) found.album = albums.first();
    }
    return std::nullopt;
  }

  PostsRead &out() { return m_out; }
  const Database &main() const { return m_main; }

private:
  DbSession &m_session;
  Database m_main;
  Database m_user;
  PostsRead &m_out;
};

// Runs the work as one job with the content and user-data handles.
QCoro::Task<PostsRead> readPosts(std::function<void(PostsJob &)> work) {
  const Database main = mainDb();
  const Database user = secondaryDb();
  std::function<PostsRead(DbSession &)> inJob = [main, user, work = std::move(work)](DbSession &session) {
    PostsRead out;
    PostsJob job(session, main, user, out);
    work(job);
    return out;
  };
  PostsRead read = co_await Database::run<PostsRead>(std::move(inJob));
  for (const QString &report : std::as_const(read.reports)) logsErr(report);
  co_return read;
}

// The post of a row and its lookups, as Methods::_postFromRow makes it.
DbResult<Post> postOf(const DbRow &row, const RowLookups &found) {
  const QString site = row.value(QStringLiteral("site")).toString();
  std::optional<Author> author;
  if (found.author) author = Author::fromMap(*found.author);
  const qint64 id = row.value(QStringLiteral("ID")).toLongLong();
  QList<Category> categories;
  for (const DbRow &categoryRow : found.categories) {
    const std::optional<Category> category = Category::fromMap(categoryRow);
    if (!category)
      return failure<Post>(QStringLiteral("categories row of ") + site + QStringLiteral(" does not convert"));
    categories << *category;
  }
  std::optional<Post> post = Post::fromMap(row, author, categories);
  if (!post)
    return failure<Post>(QStringLiteral("posts row ") + QString::number(id) + QStringLiteral(" of ") + site +
                         QStringLiteral(" does not convert"));
  post->isRead = found.isRead;
  return success(*post);
}

// The audio item, as Methods::getMediaContentByPost makes it.
std::optional<MediaContent> mediaOf(const RowLookups &found) {
  if (!found.media) return std::nullopt;
  const DbRow &row = *found.media;
  const QVariant albumId = row.value(QStringLiteral("album_id"));
  std::optional<MediaAlbum> album;
  if (RowReader::isInteger(albumId)) {
    const qint64 id = albumId.toLongLong();
    if (id >= MediaIds::kQariAlbumBase) album = Repo::shared().quranData.getAlbumById(id);
    else if (found.album) album = MediaAlbum::fromJson(*found.album);
    else logsErr(QStringLiteral("No album found with id: ") + QString::number(id));
  }
  if (!album) return MediaContent::fromJson(row, MediaSettings::defaultAlbumArtUrl(), std::nullopt, QStringLiteral("__/__/"));
  return MediaContent::fromJson(row, album->getThumbnailUrlOrDefault(), album->english, album->title);
}

// The posts of a listing page, in the order read, with the audio items that
// narrate them.
struct PagePosts {
  QList<Post> posts;
  QMap<QString, MediaContent> media;
};

DbResult<PagePosts> pagePostsOf(const PostsRead &read) {
  if (read.error) return failure<PagePosts>(*read.error);
  PagePosts page;
  for (qsizetype i = 0; i < read.rows.size(); ++i) {
    const DbResult<Post> built = postOf(read.rows.at(i), read.lookups.at(i));
    if (!built.ok()) return failure<PagePosts>(*built.error);
    const Post &post = built.value;
    if (const std::optional<MediaContent> media = mediaOf(read.lookups.at(i))) page.media.insert(post.mediaKey(), *media);
    page.posts << post;
  }
  return success(page);
}

QCoro::Task<DbResult<PagePosts>> buildPagePosts(DbRows rows) {
  std::function<void(PostsJob &)> readWork = [rows](PostsJob &job) {
    job.out().rows = rows;
    job.lookUp(true);
  };
  const PostsRead read = co_await readPosts(std::move(readWork));
  co_return pagePostsOf(read);
}

// The first row's post (no audio item), or none.
DbResult<std::optional<Post>> firstPostOf(const PostsRead &read) {
  if (read.error) return failure<std::optional<Post>>(*read.error);
  if (read.rows.isEmpty()) return success<std::optional<Post>>(std::nullopt);
  const DbResult<Post> built = postOf(read.rows.first(), read.lookups.first());
  if (!built.ok()) return failure<std::optional<Post>>(*built.error);
  return success<std::optional<Post>>(built.value);
}

// Reads at most the first row of the statement's answer and its lookups.
QCoro::Task<DbResult<std::optional<Post>>> firstPostOfQuery(std::function<DbResult<DbRows>(PostsJob &)> query) {
  std::function<void(PostsJob &)> readWork = [query = std::move(query)](PostsJob &job) {
    DbResult<DbRows> rows = query(job);
    if (!rows.ok()) {
      job.out().error = rows.error;
      return;
    }
    if (rows.value.size() > 1) rows.value.resize(1);
    job.out().rows = std::move(rows.value);
    job.lookUp(false);
  };
  const PostsRead read = co_await readPosts(std::move(readWork));
  co_return firstPostOf(read);
}

QCoro::Task<DbResult<std::optional<Post>>> singleWhere(QString where, QVariantList args) {
  QueryOptions options;
  options.where = where;
  options.whereArgs = args;
  options.limit = 1;
  std::function<DbResult<DbRows>(PostsJob &)> readQuery = [options](PostsJob &job) {
    return success(job.tryQuery(job.main(), kPosts, options));
  };
  co_return co_await firstPostOfQuery(std::move(readQuery));
}

QCoro::Task<DbResult<std::optional<Post>>> neighbour(Post post, bool next) {
  if (!Const::isSiteKey(post.site)) co_return success<std::optional<Post>>(std::nullopt);
  // Among posts of one date the row id decides, as in the listings.
  const QString sql = next ? rowsByIndex(QStringLiteral("site = ? AND post_type = ? AND post_date > ?"), Order::oldestFirst)
                           : rowsByIndex(QStringLiteral("site = ? AND post_type = ? AND post_date < ?"), Order::newestFirst);
  const QVariantList args{post.site, post.postType, post.postDate, qint64(1), qint64(0)};
  std::function<DbResult<DbRows>(PostsJob &)> readQuery = [sql, args](PostsJob &job) { return job.indexed(sql, args); };
  co_return co_await firstPostOfQuery(std::move(readQuery));
}

// An archive without posts (unknown site, a page outside the range).
Archive emptyArchive(ArchivePage kind, int currentPage, qint64 total, ArchiveOptions options) {
  return Archive(kind, {}, currentPage, 0, int(total), {}, std::move(options));
}

// Newest first; the row id breaks ties so pages neither repeat nor skip.
const QString kNewestFirst = QStringLiteral("post_date DESC, rid DESC");

} // namespace

namespace Methods {

QStringList listedPostTypes() {
  return {QStringLiteral("post"),   QStringLiteral("poster"),  QStringLiteral("history"),   QStringLiteral("pearl"),
          QStringLiteral("series"), QStringLiteral("ramadan"), QStringLiteral("parenting"), QStringLiteral("poem")};
}

// ---------------------------------------------------------------- posts

QCoro::Task<DbResult<Post>> _postFromRow(DbRow row) {
  const QString site = row.value(QStringLiteral("site")).toString();
  const QVariant authorId = row.value(QStringLiteral("post_author"));
  std::optional<Author> author;
  if (authorId.typeId() == QMetaType::LongLong) author = co_await getAuthor(authorId.toLongLong(), site);
  const QVariant id = row.value(QStringLiteral("ID"));
  if (id.typeId() != QMetaType::LongLong)
    co_return failure<Post>(QStringLiteral("posts row without an integer ID (site ") + site + QLatin1Char(')'));
  const DbResult<QList<Category>> categories = co_await getCategoriesOfAPost(id.toLongLong(), site);
  if (!categories.ok()) co_return failure<Post>(*categories.error);
  std::optional<Post> post = Post::fromMap(row, author, categories.value);
  if (!post)
    co_return failure<Post>(QStringLiteral("posts row ") + QString::number(id.toLongLong()) + QStringLiteral(" of ") +
                            site + QStringLiteral(" does not convert"));
  post->isRead = co_await hasPostMarkedAsRead(*post);
  co_return success(*post);
}

namespace {
// The first row of an FTS5 table whose columns equal the values, found
// through the full-text index (guarded: a failure reads as no row).
QCoro::Task<std::optional<DbRow>> firstRowEqualTo(QString table, QList<QPair<QString, QVariant>> columnValues) {
  const FtsFilter::Condition filter = FtsFilter::equalTo(table, columnValues);
  QueryOptions options;
  options.where = filter.where;
  options.whereArgs = filter.args;
  options.limit = 1;
  const DbRows rows = co_await DatabaseMethods::tryQuery(mainDb(), table, options);
  if (rows.isEmpty()) co_return std::nullopt;
  co_return rows.first();
}
} // namespace

QCoro::Task<std::optional<Author>> getAuthor(qint64 authorId, QString site) {
  if (!Const::isSiteKey(site)) co_return std::nullopt;
  const QList<QPair<QString, QVariant>> key{{QStringLiteral("ID"), authorId}, {QStringLiteral("site"), site}};
  const std::optional<DbRow> row = co_await firstRowEqualTo(QStringLiteral("users"), key);
  if (!row) co_return std::nullopt;
  co_return Author::fromMap(*row);
}

QString postIdMatchExpression(qint64 postId) {
  const QString id = QString::number(postId);
  return QStringLiteral("\",%1,\" OR \"[%1,\" OR \",%1]\" OR \"[%1]\"").arg(id);
}

QCoro::Task<DbResult<QList<Category>>> getCategoriesOfAPost(qint64 postId, QString site) {
  if (!Const::isSiteKey(site)) co_return success(QList<Category>());
  // The column-qualified match keeps category IDs, slugs and names out of it.
  const QVariantList args{postIdMatchExpression(postId), site};
  const DbResult<DbRows> rows =
      co_await mainDb().rawQuery(QStringLiteral("SELECT * FROM categories WHERE post_ids_json MATCH ? AND site = ?"), args);
  if (!rows.ok()) co_return failure<QList<Category>>(*rows.error);
  QList<Category> categories;
  for (const DbRow &row : rows.value) {
    const std::optional<Category> category = Category::fromMap(row);
    if (!category) co_return failure<QList<Category>>(QStringLiteral("categories row of ") + site +
                                                      QStringLiteral(" does not convert"));
    categories << *category;
  }
  co_return success(categories);
}

QCoro::Task<DbResult<std::optional<Post>>> getSingle(QString postType, QString site, QString slug) {
  if (!Const::isSiteKey(site)) co_return success<std::optional<Post>>(std::nullopt);
  const FtsFilter::Condition filter = FtsFilter::equalTo(
      kPosts, {{QStringLiteral("post_type"), postType}, {QStringLiteral("post_name"), slug}, {QStringLiteral("site"), site}});
  co_return co_await singleWhere(filter.where, filter.args);
}

QCoro::Task<DbResult<std::optional<Post>>> getSingleByID(qint64 postId, QString site) {
  if (!Const::isSiteKey(site)) co_return success<std::optional<Post>>(std::nullopt);
  const FtsFilter::Condition filter =
      FtsFilter::equalTo(kPosts, {{QStringLiteral("ID"), postId}, {QStringLiteral("site"), site}});
  co_return co_await singleWhere(filter.where, filter.args);
}

QCoro::Task<DbResult<std::optional<Post>>> getSingleByRandom() {
  // The count, the draw and the row in one job: nothing is written between.
  const quint32 seed = quint32(QDateTime::currentMSecsSinceEpoch());
  std::function<DbResult<DbRows>(PostsJob &)> readQuery = [seed](PostsJob &job) {
    const QVariantList args{Const::MAIN_SITE, QStringLiteral("post")};
    const qint64 count = job.tryIndexedCount(QStringLiteral("site = ? AND post_type = ?"), args);
    if (count <= 0) return success(DbRows());
    QRandomGenerator generator(seed);
    const qint64 offset = generator.bounded(count);
    QVariantList pageArgs = args;
    pageArgs << qint64(1) << offset;
    return success(job.tryIndexed(rowsByIndex(QStringLiteral("site = ? AND post_type = ?"), Order::newestFirst), pageArgs));
  };
  co_return co_await firstPostOfQuery(std::move(readQuery));
}

QCoro::Task<DbResult<std::optional<Post>>> nextPost(Post post) { return neighbour(std::move(post), true); }
QCoro::Task<DbResult<std::optional<Post>>> prevPost(Post post) { return neighbour(std::move(post), false); }

QCoro::Task<QList<LatestPostStack>> getLatestPostStacks() {
  QList<LatestPostStack> stacks;
  const QString failed = QStringLiteral("error int latest post stacks, Exception: ");
  if (!UserPref::shared().isFeaturesUnlocked()) {
    std::function<void(PostsJob &)> readWork = [](PostsJob &job) {
      const QVariantList args{Const::MAIN_SITE, kLatestCandidates, qint64(0)};
      job.out().rows =
          job.tryIndexed(rowsByIndex(QStringLiteral("site = ? AND post_type IN ") + listedTypesSql(), Order::newestFirst), args);
      job.lookUp(false);
    };
    const PostsRead read = co_await readPosts(std::move(readWork));
    LatestPostStack stack;
    stack.index = 1;
    stack.site = Const::MAIN_SITE;
    std::optional<QString> error = read.error;
    for (qsizetype i = 0; i < read.lookups.size(); ++i) {
      const DbResult<Post> built = postOf(read.rows.at(i), read.lookups.at(i));
      if (!built.ok()) {
        error = built.error;
        break;
      }
      stack.posts << built.value;
    }
    if (error) logsErr(failed + *error);
    stacks << stack;
    co_return stacks;
  }

  // Walks the 200 candidates by site only; whole rows are read just for the
  // at most 45 posts kept. The row groups are the stacks.
  std::function<void(PostsJob &)> readWork = [](PostsJob &job) {
    const QVariantList candidateArgs{kLatestCandidates};
    const DbResult<DbRows> candidates =
        job.indexed(QStringLiteral("SELECT rid AS row_key, site FROM temp.post_order WHERE post_type IN ") +
                        listedTypesSql() + QStringLiteral(" ORDER BY ") + kNewestFirst + QStringLiteral(" LIMIT ?"),
                    candidateArgs);
    if (!candidates.ok()) {
      job.out().error = candidates.error;
      return;
    }
    QList<qint64> wanted;
    QList<int> stackOf;
    int made = 0;
    QString previousSite;
    for (const DbRow &row : candidates.value) {
      // The walk stops once the last stack has begun: it keeps its first post.
      if (made >= kMaxStacks) break;
      const QString site = row.value(QStringLiteral("site")).toString();
      const qint64 rowId = row.value(QStringLiteral("row_key")).toLongLong();
      if (site != previousSite) {
        ++made;
        previousSite = site;
        wanted << rowId;
        stackOf << made;
      } else if (stackOf.count(made) < kPostsPerStack) {
        wanted << rowId;
        stackOf << made;
      }
    }
    const QVariantList rowArgs{idListJson(wanted)};
    const DbResult<DbRows> full = job.rawQuery(
        QStringLiteral("SELECT p.rowid AS row_key, p.* FROM json_each(?) AS j CROSS JOIN main.posts AS p ON p.rowid = j.value"),
        rowArgs);
    if (!full.ok()) {
      job.out().error = full.error;
      return;
    }
    QHash<qint64, DbRow> byRowId;
    for (DbRow row : full.value) {
      const qint64 key = row.take(QStringLiteral("row_key")).toLongLong();
      byRowId.insert(key, row);
    }
    for (qsizetype i = 0; i < wanted.size(); ++i) {
      const auto found = byRowId.constFind(wanted.at(i));
      if (found == byRowId.cend()) continue; // deleted meanwhile
      job.out().rows << *found;
      job.out().groups << stackOf.at(i);
    }
    job.lookUp(false);
  };
  const PostsRead read = co_await readPosts(std::move(readWork));
  std::optional<QString> error = read.error;
  for (qsizetype i = 0; i < read.lookups.size(); ++i) {
    const DbResult<Post> built = postOf(read.rows.at(i), read.lookups.at(i));
    if (!built.ok()) {
      error = built.error;
      break;
    }
    const int index = read.groups.at(i);
    if (stacks.isEmpty() || stacks.last().index != index) {
      LatestPostStack stack;
      stack.index = index;
      stack.site = read.rows.at(i).value(QStringLiteral("site")).toString();
      stacks << stack;
    }
    stacks.last().posts << built.value;
  }
  if (error) logsErr(failed + *error);
  co_return stacks;
}

QCoro::Task<DbResult<QStringList>> getAllThumbnailUrls(QString site) {
  QStringList urls;
  if (!Const::isSiteKey(site)) co_return success(urls);
  QueryOptions options;
  options.where = QStringLiteral("site = ?");
  options.whereArgs = QVariantList{site};
  const DbRows rows = co_await DatabaseMethods::tryQuery(mainDb(), kPosts, options);
  for (const DbRow &row : rows) {
    const DbResult<Post> built = co_await _postFromRow(row);
    if (!built.ok()) co_return failure<QStringList>(*built.error);
    // The address the cards load, so the download fills the cache they read.
    const std::optional<QUrl> source = built.value.thumbnailSource();
    if (source) urls << source->toString(QUrl::FullyEncoded);
  }
  co_return success(urls);
}

// ---------------------------------------------------------------- read marks

QCoro::Task<bool> hasPostMarkedAsRead(Post post) {
  QueryOptions options;
  options.where = readMarkWhere() + QStringLiteral(" AND has_read = 1");
  options.whereArgs = readMarkArgs(post);
  options.limit = 1;
  const DbRows rows = co_await DatabaseMethods::tryQuery(secondaryDb(), kActivities, options);
  co_return !rows.isEmpty();
}

QCoro::Task<> markArticleAsRead(Post post) {
  const bool marked = co_await hasPostMarkedAsRead(post);
  if (marked) co_return;
  co_await DatabaseMethods::tryInsert(secondaryDb(), kActivities, PostActivity::newFromPost(post).toJson(true));
}

QCoro::Task<> markArticleAsUnread(Post post) {
  co_await DatabaseMethods::tryDelete(secondaryDb(), kActivities, readMarkWhere(), readMarkArgs(post));
}

// ---------------------------------------------------------------- listings

QCoro::Task<DbResult<Archive>> getArchiveOfPostType(QString postType, bool forceDisableShuffle, int page, QString site) {
  const ArchivePage kind = ArchivePages().value(postType, ArchivePage::post);
  ArchiveOptions archiveOptions;
  archiveOptions.postType = postType;
  archiveOptions.forceDisableShuffle = forceDisableShuffle;
  if (!Const::isSiteKey(site)) co_return success(emptyArchive(kind, page, 0, archiveOptions));

  const QString where = QStringLiteral("site = ? AND post_type = ?");
  const QVariantList args{site, postType};
  const bool shuffled = page == 0 && !forceDisableShuffle;
  const Paging::PageAndOffset at = Paging::getPageAndOffset(page, shuffled);
  std::function<void(PostsJob &)> readWork = [=](PostsJob &job) {
    job.out().total = job.tryIndexedCount(where, args);
    if (page < 0) return;
    if (shuffled) {
      // Nine random row ids from the index; the rows come in the table's order.
      job.out().rows = job.tryIndexed(QStringLiteral("SELECT p.* FROM (SELECT rid FROM temp.post_order WHERE ") + where +
                                          QStringLiteral(" ORDER BY random() LIMIT 9) AS o CROSS JOIN main.posts AS p "
                                                         "ON p.rowid = o.rid ORDER BY o.rid"),
                                      args);
    } else {
      QVariantList pageArgs = args;
      pageArgs << qint64(Paging::postsPerPage) << at.offset;
      job.out().rows = job.tryIndexed(rowsByIndex(where, Order::newestFirst), pageArgs);
    }
    job.lookUp(true);
  };
  const PostsRead read = co_await readPosts(std::move(readWork));
  if (page < 0) co_return success(emptyArchive(kind, page, read.total, archiveOptions));
  const DbResult<PagePosts> built = pagePostsOf(read);
  if (!built.ok()) co_return failure<Archive>(*built.error);
  co_return success(Archive(kind, built.value.posts, shuffled ? 0 : at.page, int(read.rows.size()), int(read.total),
                            built.value.media, archiveOptions));
}

QCoro::Task<DbResult<Archive>> getArchiveOfAuthor(Author author, int page, QString site) {
  ArchiveOptions archiveOptions;
  archiveOptions.author = author;
  if (!Const::isSiteKey(site)) co_return success(emptyArchive(ArchivePage::author, page, 0, archiveOptions));
  const QString where = QStringLiteral("site = ? AND post_author = ?");
  const QVariantList args{site, author.id};
  const Paging::PageAndOffset at = Paging::getPageAndOffset(page, false);
  std::function<void(PostsJob &)> readWork = [=](PostsJob &job) {
    job.out().total = job.tryIndexedCount(where, args);
    if (page < 0) return;
    QVariantList pageArgs = args;
    pageArgs << qint64(Paging::postsPerPage) << at.offset;
    job.out().rows = job.tryIndexed(rowsByIndex(where, Order::newestFirst), pageArgs);
    job.lookUp(true);
  };
  const PostsRead read = co_await readPosts(std::move(readWork));
  if (page < 0) co_return success(emptyArchive(ArchivePage::author, page, read.total, archiveOptions));
  const DbResult<PagePosts> built = pagePostsOf(read);
  if (!built.ok()) co_return failure<Archive>(*built.error);
  co_return success(Archive(ArchivePage::author, built.value.posts, at.page, int(read.rows.size()), int(read.total),
                            built.value.media, archiveOptions));
}

QCoro::Task<DbResult<Archive>> getArchiveOfSingleCategory(Category category, int page, QString site) {
  ArchiveOptions archiveOptions;
  archiveOptions.category = category;
  const QList<qint64> ids = category.postIds();
  if (!Const::isSiteKey(site) || ids.isEmpty())
    co_return success(emptyArchive(ArchivePage::category, std::max(page, 1), 0, archiveOptions));
  const QVariantList args{site, idListJson(ids)};
  const QString where = QStringLiteral("site = ? AND ID IN (SELECT value FROM json_each(?))");
  const Paging::PageAndOffset at = Paging::getPageAndOffset(page, false);
  std::function<void(PostsJob &)> readWork = [=](PostsJob &job) {
    job.out().total = job.tryIndexedCount(where, args);
    if (page < 0) return;
    QVariantList pageArgs = args;
    pageArgs << qint64(Paging::postsPerPage) << at.offset;
    // Run directly: a failure reaches the caller.
    DbResult<DbRows> rows = job.indexed(rowsByIndex(where, Order::newestFirst), pageArgs);
    if (!rows.ok()) {
      job.out().error = rows.error;
      return;
    }
    job.out().rows = std::move(rows.value);
    job.lookUp(true);
  };
  const PostsRead read = co_await readPosts(std::move(readWork));
  if (page < 0) co_return success(emptyArchive(ArchivePage::category, page, read.total, archiveOptions));
  const DbResult<PagePosts> built = pagePostsOf(read);
  if (!built.ok()) co_return failure<Archive>(*built.error);
  co_return success(Archive(ArchivePage::category, built.value.posts, at.page, int(read.rows.size()), int(read.total),
                            built.value.media, archiveOptions));
}

// ---------------------------------------------------------------- search

QString ftsEscape(const QString &text) {
  QString escaped = text;
  escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return escaped;
}

namespace {
// Spellings of one text beyond this many would multiply the phrases; the
// letters after them are looked up as the stored posts mostly write them.
constexpr int kMaxSpellings = 16;

// The ways a stored word may write what is at one place of a folded text.
QStringList spellingsAt(const QString &folded, qsizetype i) {
  const char16_t c = folded.at(i).unicode();
  switch (c) {
  case 0x09DC: return {QStringLiteral("\u09DC"), QStringLiteral("\u09A1\u09BC")};
  case 0x09DD: return {QStringLiteral("\u09DD"), QStringLiteral("\u09A2\u09BC")};
  case 0x09DF: return {QStringLiteral("\u09DF"), QStringLiteral("\u09AF\u09BC")};
  case 0x09CB: return {QStringLiteral("\u09CB"), QStringLiteral("\u09C7\u09BE")};
  case 0x09CC: return {QStringLiteral("\u09CC"), QStringLiteral("\u09C7\u09D7")};
  case 0x09CD:
    // A joiner after a hasanta inside the text; at its end the prefix finds it.
    if (i + 1 < folded.size())
      return {QStringLiteral("\u09CD"), QStringLiteral("\u09CD\u200C"), QStringLiteral("\u09CD\u200D")};
    return {};
  default: return {};
  }
}

// The text in each spelling of the letters that look alike (search_fold.h):
// the folded one first. The full-text tables index the stored texts as they
// are, so every spelling a stored word may use is asked for.
QStringList spellingsOf(const QString &text) {
  const QString folded = SearchIndex::fold(text);
  QStringList spellings{QString()};
  for (qsizetype i = 0; i < folded.size(); ++i) {
    QStringList ways = spellingsAt(folded, i);
    if (ways.isEmpty() || spellings.size() * ways.size() > kMaxSpellings) ways = {QString(folded.at(i))};
    QStringList longer;
    longer.reserve(spellings.size() * ways.size());
    for (const QString &way : ways)
      for (const QString &start : spellings) longer << start + way;
    spellings = longer;
  }
  return spellings;
}
} // namespace

QString ftsPrefixPhrase(const QString &text) {
  QStringList phrases;
  for (const QString &spelling : spellingsOf(text))
    phrases << QLatin1Char('"') + ftsEscape(spelling) + QStringLiteral("\"*");
  if (phrases.size() == 1) return phrases.first();
  return QLatin1Char('(') + phrases.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

Statement _getBrenmossSearchQuery(const QString &text, const QList<qint64> &authorIds) {
  // One FTS5 expression: the site and the text use the index, so neither the
  // count nor a page reads the rows that do not match. Only titles and bodies
  // are matched: links and slugs would make "https" match every post.
  QString match = QStringLiteral("{site} : \"") + kBrenmoss + QStringLiteral("\" AND ({post_title post_content} : ") +
                  ftsPrefixPhrase(text);
  if (!authorIds.isEmpty()) {
    QStringList ids;
    for (qint64 id : authorIds) ids << QLatin1Char('"') + QString::number(id) + QLatin1Char('"');
    match += QStringLiteral(" OR {post_author} : (") + ids.join(QStringLiteral(" OR ")) + QLatin1Char(')');
  }
  match += QLatin1Char(')');
  return {QStringLiteral("SELECT * FROM posts WHERE posts MATCH ?"), {match}};
}

Statement _getSearchQuery(const QString &site, const QString &text, const QList<qint64> &authorIds) {
  if (site == kBrenmoss) return _getBrenmossSearchQuery(text, authorIds);
  // Both sides in the compared form: a split ড় finds the joined one.
  const QString pattern = likeContainsPattern(SearchIndex::fold(text));
  return {QStringLiteral("SELECT * FROM posts WHERE site = ? AND post_type IN ") + listedTypesSql() +
              QStringLiteral(" AND (") + likeForm(QStringLiteral("post_title")) + QStringLiteral(" LIKE ? ESCAPE '\\' OR ") +
              likeForm(QStringLiteral("post_content")) + QStringLiteral(" LIKE ? ESCAPE '\\' OR ") +
              likeForm(QStringLiteral("post_name")) +
              QStringLiteral(" LIKE ? ESCAPE '\\' OR post_author IN (SELECT ID FROM users WHERE site = ? AND (") +
              likeForm(QStringLiteral("display_name")) + QStringLiteral(" LIKE ? ESCAPE '\\' OR ") +
              likeForm(QStringLiteral("user_nicename")) + QStringLiteral(" LIKE ? ESCAPE '\\')))"),
          {site, pattern, pattern, pattern, site, pattern, pattern}};
}

namespace {
// The count of all matches, beside each row of an indexed search page.
const QString kSearchTotal = QStringLiteral("__search_total");
} // namespace

std::optional<IndexedSearch> _getIndexedSearchQuery(const QString &site, const QString &text) {
  const std::optional<SearchIndex::Match> match = SearchIndex::matchOf(text);
  if (!match) return std::nullopt;
  // The index holds the folded texts; author names are folded as read.
  const QString pattern = likeContainsPattern(SearchIndex::fold(text));
  // The index finds the rows whose texts hold the phrase; the post index
  // gives their site and type, and the posts of the authors whose names hold
  // the text join them. Only a long text, matched by its first characters,
  // is compared again in full.
  QString hits = QStringLiteral("WITH hits(rid) AS (SELECT rowid FROM main.posts_search WHERE posts_search MATCH ?1");
  if (!match->exact)
    hits += QStringLiteral(" AND (title_canonical LIKE ?3 ESCAPE '\\' OR content_canonical LIKE ?3 ESCAPE '\\' OR "
                           "name_canonical LIKE ?3 ESCAPE '\\')");
  hits += QStringLiteral(" UNION SELECT rid FROM temp.post_order WHERE site = ?2 AND post_author IN (SELECT ID FROM "
                         "main.users WHERE site = ?2 AND (") +
          likeForm(QStringLiteral("display_name")) + QStringLiteral(" LIKE ?3 ESCAPE '\\' OR ") +
          likeForm(QStringLiteral("user_nicename")) + QStringLiteral(" LIKE ?3 ESCAPE '\\'))) ");
  const QString found = QStringLiteral("FROM hits CROSS JOIN temp.post_order AS o ON o.rid = hits.rid WHERE o.site = ?2 "
                                       "AND o.post_type IN ") +
                        listedTypesSql();
  IndexedSearch search;
  search.count = {hits + QStringLiteral("SELECT COUNT(*) AS total ") + found, {match->phrase, site, pattern}};
  // The page carries the count, so a common word is matched once, not twice.
  search.page = {hits + QStringLiteral("SELECT p.*, h.total AS ") + kSearchTotal +
                     QStringLiteral(" FROM (SELECT hits.rid AS rid, count(*) OVER () AS total ") + found +
                     QStringLiteral(" ORDER BY hits.rid DESC LIMIT ?4 OFFSET ?5) AS h CROSS JOIN main.posts AS p ON "
                                    "p.rowid = h.rid ORDER BY h.rid DESC"),
                 {match->phrase, site, pattern}};
  return search;
}

namespace {
QCoro::Task<DbResult<std::optional<SearchData>>> searchByIndex(Database db, int page, IndexedSearch search) {
  using Answer = std::optional<SearchData>;
  logs(QStringLiteral("search query: ") + search.page.sql);
  DbRows rows;
  QVariant total;
  if (page >= 0) {
    const qint64 offset = page <= 1 ? 0 : qint64(page - 1) * Paging::postsPerPage;
    QVariantList pageArgs = search.page.args;
    pageArgs << qint64(Paging::postsPerPage) << offset;
    const DbResult<DbRows> read = co_await indexed(db, search.page.sql, pageArgs);
    if (!read.ok())
      logsErr(QStringLiteral("\n\n            Error in tryRawQuery: ") + *read.error + QStringLiteral(", \n            sql: ") +
              search.page.sql);
    rows = read.value;
    if (!rows.isEmpty()) total = rows.first().value(kSearchTotal);
    for (DbRow &row : rows) row.remove(kSearchTotal);
  }
  // A page past the end (or a failed page) has no count of its own.
  if (total.typeId() != QMetaType::LongLong) {
    const DbResult<DbRows> counted = co_await indexed(db, search.count.sql, search.count.args);
    if (!counted.ok()) co_return failure<Answer>(*counted.error);
    total = counted.value.isEmpty() ? QVariant() : counted.value.first().value(QStringLiteral("total"));
  }
  if (total.typeId() != QMetaType::LongLong) {
    logsErr(QStringLiteral("totalPosts is null while query is: ") + search.count.sql);
    co_return success<Answer>(std::nullopt);
  }
  SearchData data;
  if (page < 0) {
    data.archive = emptyArchive(ArchivePage::search, page, total.toLongLong(), {});
    co_return success<Answer>(data);
  }
  const DbResult<PagePosts> built = co_await buildPagePosts(rows);
  if (!built.ok()) co_return failure<Answer>(*built.error);
  data.archive = Archive(ArchivePage::search, built.value.posts, page, int(rows.size()), int(total.toLongLong()),
                         built.value.media);
  co_return success<Answer>(data);
}
} // namespace

namespace {
// Counts the searches started; the newest one's number is current.
std::atomic<quint64> g_searches{0};
} // namespace

QCoro::Task<DbResult<std::optional<SearchData>>> search(int page, QString site, QString text) {
  using Answer = std::optional<SearchData>;
  const quint64 generation = ++g_searches;
  // A text that folds to nothing (joiners alone) would match every post.
  if (!Const::isSiteKey(site) || SearchIndex::fold(text).isEmpty()) {
    SearchData empty;
    empty.archive = emptyArchive(ArchivePage::search, page, 0, {});
    co_return success<Answer>(empty);
  }
  const Database db = mainDb();
  QList<qint64> authorIds;
  if (site == kBrenmoss) {
    const QVariantList userArgs{QStringLiteral("{display_name user_nicename} : ") + ftsPrefixPhrase(text), site};
    const DbResult<DbRows> users =
        co_await db.rawQuery(QStringLiteral("SELECT ID FROM users WHERE users MATCH ? AND site = ?"), userArgs);
    if (!users.ok()) co_return failure<Answer>(*users.error);
    for (const DbRow &row : users.value) {
      const QVariant id = row.value(QStringLiteral("ID"));
      if (id.typeId() == QMetaType::LongLong) authorIds << id.toLongLong();
    }
  }
  if (site != kBrenmoss && SearchIndex::isReady(db)) {
    const std::optional<IndexedSearch> indexedSearch = _getIndexedSearchQuery(site, text);
    if (indexedSearch) co_return co_await searchByIndex(db, page, *indexedSearch);
  }
  const Statement statement = _getSearchQuery(site, text, authorIds);
  logs(QStringLiteral("search query: ") + statement.sql);

  // A scan of every post's text takes seconds on a large site (a text too
  // short for the index): once a newer search has started, its answer would
  // only be dropped, so it stops and leaves the database to the newer one.
  const auto superseded = [generation] { return g_searches.load() != generation; };
  const DbResult<DbRows> counted = co_await db.rawQueryUnless(
      superseded, QStringLiteral("SELECT COUNT(*) AS total FROM (") + statement.sql + QLatin1Char(')'), statement.args);
  if (!counted.ok()) co_return failure<Answer>(*counted.error);
  const QVariant total = counted.value.isEmpty() ? QVariant() : counted.value.first().value(QStringLiteral("total"));
  if (total.typeId() != QMetaType::LongLong) {
    logsErr(QStringLiteral("totalPosts is null while query is: ") + statement.sql);
    co_return success<Answer>(std::nullopt);
  }

  SearchData data;
  if (page < 0) {
    data.archive = emptyArchive(ArchivePage::search, page, total.toLongLong(), {});
    co_return success<Answer>(data);
  }
  const qint64 offset = page <= 1 ? 0 : qint64(page - 1) * Paging::postsPerPage;
  QVariantList pageArgs = statement.args;
  pageArgs << qint64(Paging::postsPerPage) << offset;
  // The row id keeps the order of one query the same from page to page.
  const QString pageSql = statement.sql + QStringLiteral(" ORDER BY rowid DESC LIMIT ? OFFSET ?");
  const DbResult<DbRows> paged = co_await db.rawQueryUnless(superseded, pageSql, pageArgs);
  if (!paged.ok() && superseded()) co_return failure<Answer>(*paged.error);
  if (!paged.ok())
    logsErr(QStringLiteral("\n\n            Error in tryRawQuery: ") + *paged.error + QStringLiteral(", \n            sql: ") +
            pageSql);
  const DbRows rows = paged.value;
  const DbResult<PagePosts> built = co_await buildPagePosts(rows);
  if (!built.ok()) co_return failure<Answer>(*built.error);
  data.archive = Archive(ArchivePage::search, built.value.posts, page, int(rows.size()), int(total.toLongLong()),
                         built.value.media);
  co_return success<Answer>(data);
}

// ---------------------------------------------------------------- lists

QCoro::Task<DbResult<Content>> getContentForLists(QString postType, QString filter, QString site) {
  Content content;
  if (!Const::isSiteKey(site)) co_return success(content);
  // The index orders the site's posts of the type; the titles (and, with a
  // filter, the texts compared) come from their rows.
  QString sql = QStringLiteral("SELECT p.ID, p.post_title, p.post_author FROM temp.post_order AS o "
                               "CROSS JOIN main.posts AS p ON p.rowid = o.rid WHERE o.site = ? AND o.post_type = ?");
  QVariantList args{site, postType};
  if (!filter.isEmpty()) {
    sql += QStringLiteral(" AND (") + likeForm(QStringLiteral("p.post_title")) + QStringLiteral(" LIKE ? OR ") +
           likeForm(QStringLiteral("p.post_content")) + QStringLiteral(" LIKE ? OR ") +
           likeForm(QStringLiteral("p.post_name")) + QStringLiteral(" LIKE ?)");
    const QString pattern = likePattern(SearchIndex::fold(filter));
    args << pattern << pattern << pattern;
  }
  sql += QStringLiteral(" ORDER BY o.post_date DESC, o.rid DESC");
  const DbResult<DbRows> rows = co_await indexed(mainDb(), sql, args);
  if (!rows.ok()) co_return failure<Content>(*rows.error);
  // Most authors write many posts: each is looked up once.
  QHash<qint64, QString> authorNames;
  for (const DbRow &row : rows.value) {
    const QVariant id = row.value(QStringLiteral("ID"));
    const QVariant title = row.value(QStringLiteral("post_title"));
    if (id.typeId() != QMetaType::LongLong || title.typeId() != QMetaType::QString)
      co_return failure<Content>(QStringLiteral("posts row of ") + site + QStringLiteral(" does not convert"));
    ContentData line;
    line.id = id.toLongLong();
    line.postTitle = title.toString();
    const QVariant authorId = row.value(QStringLiteral("post_author"));
    if (authorId.typeId() == QMetaType::LongLong) {
      const qint64 key = authorId.toLongLong();
      auto known = authorNames.constFind(key);
      if (known == authorNames.cend()) {
        const std::optional<Author> author = co_await getAuthor(key, site);
        known = authorNames.insert(key, author ? author->displayName : QString());
      }
      line.authorName = *known;
    }
    content.items << line;
  }
  content.count = int(content.items.size());
  co_return success(content);
}

QCoro::Task<DbResult<AuthorListData>> getAuthors(int page, QString filter, QString site) {
  AuthorListData data;
  if (!Const::isSiteKey(site)) co_return success(data);
  QString where = QStringLiteral("site = ? AND user_nicename NOT IN ('not-found', 'admin', 't9rbQ') AND "
                                 "EXISTS (SELECT 1 FROM temp.post_order WHERE site = ? AND post_author = users.ID)");
  QVariantList args{site, site};
  if (!filter.isEmpty()) {
    // Names only: the site key and the row's UUID are not what a reader types.
    where += QStringLiteral(" AND users MATCH ?");
    args << QStringLiteral("{display_name user_nicename} : ") + ftsPrefixPhrase(filter);
  }
  const Database db = mainDb();
  const DbResult<DbRows> counted =
      co_await indexed(db, QStringLiteral("SELECT COUNT(*) AS total FROM users WHERE ") + where, args);
  if (!counted.ok()) co_return failure<AuthorListData>(*counted.error);
  const qint64 total = counted.value.isEmpty() ? 0 : counted.value.first().value(QStringLiteral("total")).toLongLong();
  logs(QStringLiteral("totalCount: ") + QString::number(total));
  data.totalPages = int((total + kAuthorsPerPage - 1) / kAuthorsPerPage);
  if (page < 1) co_return success(data);
  QVariantList pageArgs = args;
  pageArgs << qint64(kAuthorsPerPage) << qint64(page - 1) * kAuthorsPerPage;
  const DbRows rows = co_await tryIndexed(db,
                                          QStringLiteral("SELECT ID, display_name, user_nicename FROM users WHERE ") +
                                              where + QStringLiteral(" ORDER BY display_name ASC LIMIT ? OFFSET ?"),
                                          pageArgs);
  for (const DbRow &row : rows) {
    const std::optional<Author> author = Author::fromMap(row);
    if (author) data.authors << *author;
  }
  co_return success(data);
}

QCoro::Task<std::optional<Category>> getCategory(QString site, QString slug) {
  if (!Const::isSiteKey(site)) co_return std::nullopt;
  const QList<QPair<QString, QVariant>> key{{QStringLiteral("slug"), slug}, {QStringLiteral("site"), site}};
  const std::optional<DbRow> row = co_await firstRowEqualTo(QStringLiteral("categories"), key);
  if (!row) co_return std::nullopt;
  co_return Category::fromMap(*row);
}

QCoro::Task<QList<Category>> getCategories(QString filter, QString site) {
  QList<Category> categories;
  if (!Const::isSiteKey(site)) co_return categories;
  const QString pattern = likeContainsPattern(SearchIndex::fold(filter));
  QueryOptions options;
  options.where = QStringLiteral("site = ? AND (") + likeForm(QStringLiteral("slug")) +
                  QStringLiteral(" LIKE ? ESCAPE '\\' OR ") + likeForm(QStringLiteral("name")) +
                  QStringLiteral(" LIKE ? ESCAPE '\\')");
  options.whereArgs = QVariantList{site, pattern, pattern};
  options.orderBy = QStringLiteral("name ASC");
  const DbRows rows = co_await DatabaseMethods::tryQuery(mainDb(), QStringLiteral("categories"), options);
  for (const DbRow &row : rows) {
    const std::optional<Category> category = Category::fromMap(row);
    if (category) categories << *category;
  }
  co_return categories;
}

// ---------------------------------------------------------------- magazine years

// A magazine year runs in the magazine's own time (+06:00); stored times are
// UTC "…Z" texts, so the bounds are written the same way to compare as text.
namespace {
QString utcBound(const QDate &date, const QTime &time) {
  const QDateTime local(date, time, QTimeZone(6 * 3600));
  return local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}
} // namespace
QString magazineYearStart(int year) { return utcBound(QDate(year, 1, 1), QTime(0, 0)); }
QString magazineYearEnd(int year) { return utcBound(QDate(year, 12, 31), QTime(23, 59, 59, 999)); }

QCoro::Task<QList<MagazineYear>> getBrenmossMagazineYearsStatus() {
  // One statement for all years: each year's bounds are one element of a
  // JSON array, and the index answers whether a post lies within them.
  nlohmann::json bounds = nlohmann::json::array();
  const int newest = QDate::currentDate().year();
  for (int year = newest; year >= firstMagazineYear; --year)
    bounds.push_back({year, magazineYearStart(year).toStdString(), magazineYearEnd(year).toStdString()});
  const QVariantList args{kBrenmoss, QString::fromStdString(bounds.dump())};
  const DbRows rows = co_await tryIndexed(
      mainDb(),
      QStringLiteral("SELECT json_extract(j.value, '$[0]') AS year, EXISTS (SELECT 1 FROM temp.post_order "
                     "WHERE site = ? AND post_date >= json_extract(j.value, '$[1]') AND "
                     "post_date <= json_extract(j.value, '$[2]')) AS active FROM json_each(?) AS j"),
      args);
  QSet<qint64> active;
  for (const DbRow &row : rows)
    if (row.value(QStringLiteral("active")).toLongLong() == 1) active.insert(row.value(QStringLiteral("year")).toLongLong());
  QList<MagazineYear> years;
  for (int year = newest; year >= firstMagazineYear; --year) {
    MagazineYear entry;
    entry.year = year;
    entry.isActive = active.contains(year);
    years << entry;
  }
  co_return years;
}

QCoro::Task<QList<int>> getBrenmossDownloadedMagazineYears() {
  const QList<MagazineYear> status = co_await getBrenmossMagazineYearsStatus();
  QList<int> years;
  for (const MagazineYear &entry : status)
    if (entry.isActive) years << entry.year;
  co_return years;
}

QCoro::Task<> deleteBrenmossMagazineYear(int year) {
  const QVariantList args{kBrenmoss, magazineYearStart(year), magazineYearEnd(year)};
  const QString where = QStringLiteral("site = ? AND post_date >= ? AND post_date <= ?");
  const Database db = mainDb();
  if (!SearchIndex::isKept(db)) {
    co_await DatabaseMethods::tryDelete(db, kPosts, where, args);
    co_return;
  }
  // The index's rows of these posts go in the same transaction.
  DbBatch batch;
  SearchIndex::forgetWhere(db, &batch, where, args);
  batch.deleteRows(kPosts, where, args);
  const DbResult<QVariantList> committed = co_await db.commit(std::move(batch));
  if (!committed.ok()) logsErr(QStringLiteral("\n\n          Error in tryDelete: ") + *committed.error);
}

} // namespace Methods
