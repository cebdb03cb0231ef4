#pragma once

#include "store/repo/database.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

// A substring index of the posts' titles, bodies and slugs beside the
// content database's `posts` table, for the plain "contains" search that a
// LIKE would answer by reading every body.
//
// `posts_search` is an FTS5 table with the trigram tokenizer, case sensitive,
// whose rows carry the posts' row ids and the three texts in the compared
// form of search_fold.h (canonical composition without joiners, ড়, ঢ় and
// য় single letters, ASCII letters lowered as LIKE does). A phrase of three or more
// characters in that form then matches exactly the rows a case-blind LIKE
// '%text%' matches on both texts folded. The magazine's posts (searched by
// words through `posts` itself) are kept as empty rows, so every posts row
// up to the highest indexed row id is in the index: what is missing is
// always a tail, which the fill and the upkeep after inserts add.
//
// The columns are named after that form (`title_canonical`, ...; before it
// `title_folded`, with only the nukta letters joined): an index of an older
// form is found by its column names and built again.
//
// The table keeps its own copy of the texts, so a row is replaced or removed
// by its row id alone, after the posts write, in the same batch. FTS5 tables
// cannot carry triggers: every write to posts adds its upkeep below.
namespace SearchIndex {

inline constexpr const char *table = "posts_search";

// The text in the form search compares (store/helper/search_fold.h).
QString fold(const QString &text);

// The MATCH argument that finds the text, none when the index cannot answer
// it (fewer than three characters). `exact` is false when only a leading
// piece of a long text is matched, so the rows must be checked again.
struct Match {
  QString phrase;
  bool exact = true;
};
std::optional<Match> matchOf(const QString &text);

// Whether searches of the database may use the index: it exists and holds
// every post (checked by prepare()).
bool isReady(const Database &db);
// Whether the index exists in the database and writes must keep it.
bool isKept(const Database &db);

// Takes note of an index already in the database (call when the database is
// opened, before anything writes to it). Fast. An index of an older form is
// not kept up: prepare() builds it again.
QCoro::Task<> attach(Database db);
// Creates the index when missing and fills it in small steps on the
// database thread, so other queries keep running in between; then checks it
// against posts and marks it ready. An index found inconsistent (a build
// without the index removed posts) is built again. `progress` gets 0..100.
QCoro::Task<bool> prepare(Database db, std::function<void(int)> progress = {});

// Upkeep, added to the batch that writes posts; each is a no-op when the
// index is not kept in that database.
// After an update of these posts rows; written by addNewRows(), which must
// then end the batch.
void refreshRows(const Database &db, DbBatch *batch, const QList<qint64> &rowids);
// After an update of the posts rows matching the condition on `posts`.
void refreshWhere(const Database &db, DbBatch *batch, const QString &where, const QVariantList &args);
// Before (or after) a delete of these posts rows.
void forgetRows(const Database &db, DbBatch *batch, const QList<qint64> &rowids);
// Before a delete of the posts rows matching the condition on `posts`.
void forgetWhere(const Database &db, DbBatch *batch, const QString &where, const QVariantList &args);
// Last in a batch that wrote posts: the queued refreshes, then the rows above
// the index's highest row id (left to the fill while the index is not ready).
void addNewRows(const Database &db, DbBatch *batch);

// The statements of a complete build, for a database written directly
// (the content database builder, benchmarks).
QStringList buildStatements();

void resetForTest();

} // namespace SearchIndex
