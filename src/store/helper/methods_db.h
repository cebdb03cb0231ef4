#pragma once

#include "store/helper/methods_db_media.h"
#include "store/model/archive.h"
#include "store/model/author.h"
#include "store/model/content.h"
#include "store/model/magazine_year.h"
#include "store/model/post.h"
#include "store/model/search_data.h"
#include "store/repo/database.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// The post half of the query layer over the content database (Repo::dbMain)
// and the read marks of the user-data database (Repo::dbSecondary).
//
// Operations that answer a plain value go through the guarded operations: a
// failure is logged and reads as nothing. Operations that answer a DbResult
// run at least one statement directly, or build posts (whose categories are
// read directly); their failure, or a row that does not convert, comes back
// as the error so a screen can show it.
//
// An unknown site key gives nothing (none, an empty list or an empty page)
// without touching the database.
namespace Methods {

// The eight listed post types, in their order.
QStringList listedPostTypes();

// --- posts ---

// The post of a `posts` row with its author, categories and read mark.
QCoro::Task<DbResult<Post>> _postFromRow(DbRow row);
QCoro::Task<std::optional<Author>> getAuthor(qint64 authorId, QString site);
// The site's categories whose post list holds the ID.
QCoro::Task<DbResult<QList<Category>>> getCategoriesOfAPost(qint64 postId, QString site);
// The FTS5 expression that finds an ID as an element of a JSON array of integers.
QString postIdMatchExpression(qint64 postId);

QCoro::Task<DbResult<std::optional<Post>>> getSingle(QString postType, QString site, QString slug);
QCoro::Task<DbResult<std::optional<Post>>> getSingleByID(qint64 postId, QString site);
// A uniformly drawn main-site post of type "post"; none when there is none.
QCoro::Task<DbResult<std::optional<Post>>> getSingleByRandom();
// The post of the same site and type with the nearest later (next) or earlier
// (previous) post_date text; equal dates are neither.
QCoro::Task<DbResult<std::optional<Post>>> nextPost(Post post);
QCoro::Task<DbResult<std::optional<Post>>> prevPost(Post post);

// Hidden switch on: runs of at most 3 newest posts of one site, at most 15
// stacks, out of the 200 newest posts of the listed types. Off: one stack of
// the main site's 200 newest. A failure is logged and the stacks made so far
// are the answer.
QCoro::Task<QList<LatestPostStack>> getLatestPostStacks();
// The thumbnail URLs of every post of the site; duplicates stay.
QCoro::Task<DbResult<QStringList>> getAllThumbnailUrls(QString site);

// --- read marks ---

QCoro::Task<bool> hasPostMarkedAsRead(Post post);
// One row per post: a post already marked gets no second row.
QCoro::Task<> markArticleAsRead(Post post);
// Removes every mark of the post.
QCoro::Task<> markArticleAsUnread(Post post);

// --- listings ---

// Page 0 without the flag is 9 random posts (current page 0); pages count
// from 1 otherwise. A page outside the range gives an empty page.
QCoro::Task<DbResult<Archive>> getArchiveOfPostType(QString postType, bool forceDisableShuffle, int page,
                                                    QString site);
QCoro::Task<DbResult<Archive>> getArchiveOfAuthor(Author author, int page, QString site);
QCoro::Task<DbResult<Archive>> getArchiveOfSingleCategory(Category category, int page, QString site);

// --- search ---

// A statement with its bound arguments.
struct Statement {
  QString sql;
  QVariantList args;
};

// Every double quote doubled: the FTS5 form of a quote inside a phrase.
QString ftsEscape(const QString &text);
// The text as an FTS5 prefix phrase, so operators in it are only words; a
// text holding ড়, ঢ় or য় gives one phrase per spelling of those letters
// (joined, split), in parentheses and joined by OR, as stored words may use either.
QString ftsPrefixPhrase(const QString &text);
// The rows of one site that a search finds, newest stored first (a stable
// order, so pages neither repeat nor skip a post). The magazine site matches
// word prefixes of titles and bodies and of author names; other sites match
// the text as typed (%, _ and \ are plain characters) anywhere in titles,
// bodies, slugs and author names. The author IDs are
// those whose names match (the magazine site's form only).
Statement _getBrenmossSearchQuery(const QString &text, const QList<qint64> &authorIds);
Statement _getSearchQuery(const QString &site, const QString &text, const QList<qint64> &authorIds = {});
// The same search through the substring index of a plain-text site: the
// count (arguments phrase, site, pattern) and the page (the same, then the
// limit and the offset; each row also carries the count, "__search_total").
// None when the index cannot answer the text.
struct IndexedSearch {
  Statement count;
  Statement page;
};
std::optional<IndexedSearch> _getIndexedSearchQuery(const QString &site, const QString &text);
// None when the count of the search is missing.
QCoro::Task<DbResult<std::optional<SearchData>>> search(int page, QString site, QString text);

// --- lists ---

QCoro::Task<DbResult<Content>> getContentForLists(QString postType, QString filter, QString site);
// 40 authors a page, by display name; never "not-found", "admin", "t9rbQ" or
// an author without posts on the site.
QCoro::Task<DbResult<AuthorListData>> getAuthors(int page, QString filter, QString site);
QCoro::Task<std::optional<Category>> getCategory(QString site, QString slug);
// The site's categories whose slug or name holds the filter, by name.
QCoro::Task<QList<Category>> getCategories(QString filter, QString site);

// --- magazine years ---

inline constexpr int firstMagazineYear = 2007;
// The post_date text bounds of a year, both included.
QString magazineYearStart(int year);
QString magazineYearEnd(int year);
// From the current local year down to 2007.
QCoro::Task<QList<MagazineYear>> getBrenmossMagazineYearsStatus();
QCoro::Task<QList<int>> getBrenmossDownloadedMagazineYears();
// Removes the magazine's posts of the year; authors and categories stay.
QCoro::Task<> deleteBrenmossMagazineYear(int year);

} // namespace Methods
