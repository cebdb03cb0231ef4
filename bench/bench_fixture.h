#pragma once

// Set-up shared by the write benchmarks: posts tables of the shipped layout
// written straight through SQLite, a fresh writable copy per iteration, and
// the content database handle the measured code writes through.
#include "store/repo/database.h"
#include "store/helper/search_fold.h"
#include "store/helper/search_index.h"
#include "store/repo/repo.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

inline void exec(sqlite3 *db, const std::string &sql) {
  char *error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sql failed: %s in %s\n", error ? error : "?", sql.c_str());
    sqlite3_free(error);
    std::abort();
  }
}

inline sqlite3 *openFile(const QString &path) {
  sqlite3 *db = nullptr;
  if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
    std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
    std::abort();
  }
  // The search index's statements call it.
  SearchFold::registerFunction(db);
  return db;
}

inline const std::string kPostColumns = "ID, site, post_date, post_title, post_modified, post_type, post_author, "
                                        "post_estimated, thumbnail_url, original_content_link, post_content, "
                                        "post_name, has_pdf, uuid";

inline void createPostsTable(sqlite3 *db) {
  exec(db, "CREATE VIRTUAL TABLE posts USING fts5(" + kPostColumns +
               ", tokenize=\"unicode61 categories 'L* N* Co M*' tokenchars '\xE2\x80\x8D\xE2\x80\x8C'\")");
}

inline std::string contentOf(int n) {
  return "<p>লেখার অংশ " + std::to_string(n) + " — কিছু বাংলা লেখা, যা একটি অনুচ্ছেদ।</p>";
}

struct PostRow {
  qint64 rowid = 0; // 0: SQLite picks it
  qint64 id = 0;
  std::string site, date, title, modified, content, slug, uuid;
};

// Inserts the rows given by rowOf(0 .. count - 1) in one transaction.
template <class RowOf> void insertPosts(sqlite3 *db, int count, RowOf rowOf) {
  exec(db, "BEGIN");
  sqlite3_stmt *st = nullptr;
  const std::string sql = "INSERT INTO posts (rowid, " + kPostColumns +
                          ") VALUES (?, ?, ?, ?, ?, ?, 'post', 1, 4, '', '', ?, ?, 0, ?)";
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  for (int i = 0; i < count; ++i) {
    const PostRow row = rowOf(i);
    if (row.rowid > 0) sqlite3_bind_int64(st, 1, row.rowid);
    else sqlite3_bind_null(st, 1);
    sqlite3_bind_int64(st, 2, row.id);
    int column = 3;
    for (const std::string *text : {&row.site, &row.date, &row.title, &row.modified, &row.content, &row.slug, &row.uuid})
      sqlite3_bind_text(st, column++, text->c_str(), int(text->size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) {
      std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(db));
      std::abort();
    }
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  exec(db, "COMMIT");
}

// With VELISTO_BENCH_SEARCH_INDEX=1 the files carry the search index and
// the measured writes keep it: the difference is the index's cost.
inline bool withSearchIndex() { return qEnvironmentVariableIntValue("VELISTO_BENCH_SEARCH_INDEX") == 1; }

// A database file holding only the posts table, filled by insertPosts.
template <class RowOf> void writePostsFile(const QString &path, int count, RowOf rowOf) {
  sqlite3 *db = openFile(path);
  createPostsTable(db);
  if (count > 0) insertPosts(db, count, rowOf);
  if (withSearchIndex())
    for (const QString &statement : SearchIndex::buildStatements()) exec(db, statement.toStdString());
  sqlite3_close(db);
}

// A writable copy of the template, replacing the previous one.
inline void freshCopy(const QString &from, const QString &to) {
  QFile::remove(to);
  QFile::copy(from, to);
  QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

// Repo's content database handle on the file, for the code under measure.
inline Database useAsMain(const QString &path) {
  const DbOpenResult opened = QCoro::waitFor([path]() -> QCoro::Task<DbOpenResult> {
    co_return co_await Database::open(path, DbOpenOptions{});
  }());
  if (!opened.ok()) {
    std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), qPrintable(*opened.error));
    std::abort();
  }
  Repo::shared().dbMain = opened.db;
  if (withSearchIndex()) {
    QCoro::waitFor(SearchIndex::attach(opened.db));
    QCoro::waitFor(SearchIndex::prepare(opened.db));
  }
  return opened.db;
}

inline void closeDb(const Database &db) {
  QCoro::waitFor([db]() -> QCoro::Task<> { co_await db.close(); }());
}

inline void closeMain() {
  if (Repo::shared().dbMain) closeDb(*Repo::shared().dbMain);
  Repo::shared().dbMain.reset();
}

// Built at first use and kept for the run: set-up is not measured and is shared.
template <class T> T &once() {
  static T value;
  return value;
}

// Runs the set-up or clean-up outside the measured time.
template <class Work> void untimed(benchmark::State &state, Work work) {
  state.PauseTiming();
  work();
  state.ResumeTiming();
}

inline int run(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

} // namespace bench
