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
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The tests run every bench once, small (VELISTO_BENCH_SMOKE=1, with a tiny
// --benchmark_min_time): fixed counts of iterations and repetitions shrink to
// one, so that a bench that no longer runs is seen without the cost of a
// measurement.
inline bool smoke() { return qEnvironmentVariableIntValue("VELISTO_BENCH_SMOKE") == 1; }
inline int times(int n) { return smoke() ? 1 : n; }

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

// The longest stall of this thread while it runs its event loop: the
// longest time between two turns of a 1 ms timer, from start() to stop().
class StallProbe {
public:
  StallProbe() {
    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(1);
    QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
  }
  void start() {
    m_clock.start();
    m_lastTick = 0;
    m_ticker.start();
  }
  // The last stretch counts too: a stall just before stop() has no tick after it.
  void stop() {
    tick();
    m_ticker.stop();
  }
  double elapsedMs() const { return m_clock.nsecsElapsed() / 1e6; }
  double longestMs() const { return m_longest; }

private:
  void tick() {
    const double now = elapsedMs();
    m_longest = std::max(m_longest, now - m_lastTick);
    m_lastTick = now;
  }
  QTimer m_ticker;
  QElapsedTimer m_clock;
  double m_lastTick = 0;
  double m_longest = 0;
};

// Runs the set-up or clean-up outside the measured time.
template <class Work> void untimed(benchmark::State &state, Work work) {
  state.PauseTiming();
  work();
  state.ResumeTiming();
}

// ---- the synthetic content database of the query and page benches
//
// Bengali posts on the seven sites (fixed seed), with users, categories and
// the search index, generated into the temporary folder when missing and
// kept for later runs. VELISTO_BENCH_POSTS sets the number of posts
// (100,000 by default; the smoke runs of the tests use a few thousand).
namespace synthetic {

// The file's layout: raise it when the tables or the search index change
// (v4: the index in the canonical compared form of search_fold.h).
inline constexpr int kLayout = 4;
inline const char *const kTokenize =
    "tokenize=\"unicode61 categories 'L* N* Co M*' tokenchars '\xE2\x80\x8D\xE2\x80\x8C'\"";
inline const char *const kSites[] = {"velisto", "brenmoss", "quorvaldenspire", "pelun", "ulvo", "qz", "tolk"};
inline const char *const kTypes[] = {"post", "poster", "history", "pearl", "series", "ramadan", "parenting", "poem"};

// Search words: in 20 posts (fewer in a small file), in about 2 % and in about 60 % of the posts.
inline const std::string kRare = "\xE0\xA6\xA8\xE0\xA7\x80\xE0\xA6\xB9\xE0\xA6\xBE\xE0\xA6\xB0\xE0\xA6\xBF\xE0\xA6\x95\xE0\xA6\xBE"; // নীহারিকা
inline const std::string kCommon = "\xE0\xA6\xAC\xE0\xA6\xB0\xE0\xA7\x8D\xE0\xA6\xB7\xE0\xA6\xBE"; // বর্ষা
inline const std::string kVeryCommon = "\xE0\xA6\xAE\xE0\xA6\xBE\xE0\xA6\xA8\xE0\xA7\x81\xE0\xA6\xB7"; // মানুষ

inline int posts() {
  bool ok = false;
  const int n = qEnvironmentVariableIntValue("VELISTO_BENCH_POSTS", &ok);
  return ok && n > 0 ? n : 100'000;
}

inline QString path() {
  return QDir::temp().filePath(QStringLiteral("velisto_bench_content_%1_v%2.db").arg(posts()).arg(kLayout));
}

struct Rng {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int below(int n) { return int(next() % uint64_t(n)); }
};

// Pseudo-words from Bengali consonants and vowel signs.
inline std::vector<std::string> vocabulary(Rng &r, int size) {
  const char *consonants[] = {"ক", "খ", "গ", "চ", "জ", "ত", "দ", "ন", "প", "ব", "ম", "র", "ল", "স", "হ", "শ", "ড়", "য়"};
  const char *signs[] = {"", "া", "ি", "ী", "ু", "ে", "ো"};
  std::vector<std::string> words;
  for (int i = 0; i < size; ++i) {
    std::string w;
    for (int s = 0, n = 2 + r.below(3); s < n; ++s) w += std::string(consonants[r.below(18)]) + signs[r.below(7)];
    words.push_back(w);
  }
  return words;
}

inline void generate(const QString &path, int posts) {
  // Benches started together may generate the same file: each writes its own.
  const QString tmp = path + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".tmp");
  QFile::remove(tmp);
  sqlite3 *db = nullptr;
  sqlite3_open(tmp.toUtf8().constData(), &db);
  SearchFold::registerFunction(db);
  exec(db, "PRAGMA journal_mode=OFF");
  exec(db, "BEGIN");
  exec(db, std::string("CREATE VIRTUAL TABLE posts USING fts5(ID, site, post_date, post_title, post_modified, "
                       "post_type, post_author, post_estimated, thumbnail_url, original_content_link, post_content, "
                       "post_name, has_pdf, uuid, ") + kTokenize + ")");
  exec(db, std::string("CREATE VIRTUAL TABLE users USING fts5(ID, site, display_name, user_nicename, uuid, ") + kTokenize + ")");
  exec(db, std::string("CREATE VIRTUAL TABLE categories USING fts5(ID, site, slug, name, post_ids_json, uuid, ") + kTokenize + ")");
  exec(db, "CREATE TABLE media_albums (id INTEGER PRIMARY KEY, title TEXT, english TEXT, \"desc\" TEXT, thumbnail_url "
           "TEXT, r2_base_url TEXT, album_type TEXT, language TEXT, author_id INTEGER, status TEXT, created_at TEXT, "
           "updated_at TEXT, deleted_at TEXT)");
  exec(db, "CREATE TABLE media_contents (id INTEGER PRIMARY KEY, title TEXT, english TEXT, \"desc\" TEXT, content_type "
           "TEXT, album_id INTEGER, thumbnail_url TEXT, stream_url TEXT, site TEXT, post_id INTEGER, post_type TEXT, "
           "file_extension TEXT, duration INTEGER, size INTEGER, sha TEXT, status TEXT, created_at TEXT, updated_at "
           "TEXT, deleted_at TEXT)");
  exec(db, "CREATE TABLE api72x_properties (name TEXT PRIMARY KEY, value TEXT)");
  exec(db, "INSERT INTO api72x_properties VALUES ('table_type', 'fts5')");

  Rng r{42};
  const std::vector<std::string> words = vocabulary(r, 3000);
  sqlite3_stmt *user = nullptr, *post = nullptr, *cat = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO users VALUES (?, ?, ?, ?, ?)", -1, &user, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO posts VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &post, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO categories VALUES (?, ?, ?, ?, ?, ?)", -1, &cat, nullptr);
  auto text = [](sqlite3_stmt *st, int i, const std::string &v) {
    sqlite3_bind_text(st, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
  };
  for (const char *site : kSites)
    for (int u = 1; u <= 30; ++u) {
      sqlite3_bind_int64(user, 1, u);
      text(user, 2, site);
      text(user, 3, words[size_t(r.below(3000))] + " " + words[size_t(r.below(3000))]);
      text(user, 4, "author-" + std::to_string(u));
      text(user, 5, std::string(site) + "-u" + std::to_string(u));
      sqlite3_step(user);
      sqlite3_reset(user);
    }
  std::map<std::string, std::vector<std::vector<int64_t>>> categoryIds;
  for (const char *site : kSites) categoryIds[site].resize(12);
  int rare = 0;
  for (int i = 0; i < posts; ++i) {
    // 40 % magazine, 30 % main site, the rest spread over the other five.
    const int pick = r.below(100);
    const char *site = pick < 40 ? "brenmoss" : pick < 70 ? "velisto" : kSites[2 + r.below(5)];
    const int64_t id = 1000 + i;
    char date[32];
    const int dayIndex = int(qint64(i) * 6000 / posts);
    std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:00+06:00", 2008 + dayIndex / 360, 1 + dayIndex % 360 / 30,
                  1 + dayIndex % 30, 6 + r.below(16), r.below(60));
    std::string title = words[size_t(r.below(3000))] + " " + words[size_t(r.below(3000))];
    std::string body = "<p>";
    for (int w = 0; w < 150; ++w) {
      if (w % 25 == 24) body += "</p>\n<p>";
      body += words[size_t(std::min(2999.0, 3000.0 * std::pow(r.next() / 18446744073709551616.0, 2.0)))] + " ";
    }
    if (r.below(100) < 60) body += kVeryCommon + " ";
    if (r.below(100) < 2) body += kCommon + " ";
    if (rare < 20 && i % 4999 == 7) {
      body += kRare + " ";
      ++rare;
    }
    body += "<a href=\"https://" + std::string(site) + ".example/p" + std::to_string(id) + "/\">" + title + "</a></p>\n";
    sqlite3_bind_int64(post, 1, id);
    text(post, 2, site);
    text(post, 3, date);
    text(post, 4, title);
    text(post, 5, date);
    text(post, 6, kTypes[i % 8]);
    sqlite3_bind_int64(post, 7, 1 + r.below(30));
    sqlite3_bind_int64(post, 8, 2);
    text(post, 9, "https://media.example/" + std::to_string(id) + ".jpg");
    text(post, 10, "https://" + std::string(site) + ".example/p" + std::to_string(id) + "/");
    text(post, 11, body);
    text(post, 12, "p" + std::to_string(id));
    sqlite3_bind_int64(post, 13, 0);
    text(post, 14, std::string(site) + "-" + std::to_string(id));
    sqlite3_step(post);
    sqlite3_reset(post);
    categoryIds[site][size_t(r.below(12))].push_back(id);
  }
  for (const char *site : kSites)
    for (int c = 0; c < 12; ++c) {
      std::string json = "[";
      for (int64_t id : categoryIds[site][size_t(c)]) json += (json.size() > 1 ? "," : "") + std::to_string(id);
      json += "]";
      sqlite3_bind_int64(cat, 1, c + 1);
      text(cat, 2, site);
      text(cat, 3, "cat-" + std::to_string(c));
      text(cat, 4, words[size_t(c)]);
      text(cat, 5, json);
      text(cat, 6, std::string(site) + "-c" + std::to_string(c));
      sqlite3_step(cat);
      sqlite3_reset(cat);
    }
  sqlite3_finalize(user);
  sqlite3_finalize(post);
  sqlite3_finalize(cat);
  for (const QString &statement : SearchIndex::buildStatements()) exec(db, statement.toStdString());
  exec(db, "COMMIT");
  sqlite3_close(db);
  if (!QFile::rename(tmp, path)) QFile::remove(tmp);
}

// The file, generated first when missing.
inline QString ensure() {
  const QString file = path();
  if (!QFileInfo::exists(file)) {
    std::fprintf(stderr, "generating %s (%d posts)\n", qPrintable(file), posts());
    generate(file, posts());
  }
  return file;
}

} // namespace synthetic

inline int run(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

} // namespace bench
