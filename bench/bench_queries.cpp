// The post queries on a synthetic content database of 100,000 Bengali posts,
// each against the same statements stepped directly with sqlite3 on the
// calling thread (the post index built once, outside the timing): an archive
// page (posts, authors, categories, read marks, audio items), search pages for
// a rare, a common and a very common word on the magazine (full-text words)
// and on the main site (the substring index; the LIKE scan it replaced and
// one- and two-character texts, which still scan, for reference), and the
// latest stacks in both modes. For reference: the archive page as a plain scan of the FTS5 table,
// and the one-time rebuild of the post index; and the first archive page after
// a sync of 1,000 changed posts. The database is generated once (fixed seed)
// into /tmp.

#include "bench_fixture.h"

#include "store/helper/fts_filter.h"
#include "store/helper/net.h"
#include "store/model/v2_all_resp.h"
#include "store/helper/methods_db.h"
#include "store/helper/post_order.h"
#include "store/helper/search_fold.h"
#include "store/helper/search_index.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kPosts = 100'000;
const char *const kTokenize = "tokenize=\"unicode61 categories 'L* N* Co M*' tokenchars '\xE2\x80\x8D\xE2\x80\x8C'\"";
// v2: with the substring index of the plain-text search; v3: the index in
// the compared form of search_fold.h.
const QString kDbPath = QStringLiteral("/tmp/velisto_bench_queries_100k_v3.db");
const char *const kSites[] = {"velisto", "brenmoss", "quorvaldenspire", "pelun", "ulvo", "qz", "tolk"};
const char *const kTypes[] = {"post", "poster", "history", "pearl", "series", "ramadan", "parenting", "poem"};

// Search words: in 20 posts, in about 2 % and in about 60 % of the posts.
const std::string kRare = "\xE0\xA6\xA8\xE0\xA7\x80\xE0\xA6\xB9\xE0\xA6\xBE\xE0\xA6\xB0\xE0\xA6\xBF\xE0\xA6\x95\xE0\xA6\xBE"; // নীহারিকা
const std::string kCommon = "\xE0\xA6\xAC\xE0\xA6\xB0\xE0\xA7\x8D\xE0\xA6\xB7\xE0\xA6\xBE"; // বর্ষা
const std::string kVeryCommon = "\xE0\xA6\xAE\xE0\xA6\xBE\xE0\xA6\xA8\xE0\xA7\x81\xE0\xA6\xB7"; // মানুষ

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
std::vector<std::string> vocabulary(Rng &r, int size) {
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

void exec(sqlite3 *db, const std::string &sql) { sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

void generate(const QString &path) {
  const QString tmp = path + QStringLiteral(".tmp");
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
  for (int i = 0; i < kPosts; ++i) {
    // 40 % magazine, 30 % main site, the rest spread over the other five.
    const int pick = r.below(100);
    const char *site = pick < 40 ? "brenmoss" : pick < 70 ? "velisto" : kSites[2 + r.below(5)];
    const int64_t id = 1000 + i;
    char date[32];
    const int dayIndex = i * 6000 / kPosts;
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
  QFile::rename(tmp, path);
}

// ---- the raw side: the same statements stepped on this thread

DbRows rawRows(sqlite3 *db, const char *sql, const std::vector<QVariant> &args) {
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].typeId() == QMetaType::LongLong) sqlite3_bind_int64(st, int(i) + 1, args[i].toLongLong());
    else {
      const QByteArray v = args[i].toString().toUtf8();
      sqlite3_bind_text(st, int(i) + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
  }
  DbRows rows;
  while (sqlite3_step(st) == SQLITE_ROW) {
    DbRow row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      const QString name = QString::fromUtf8(sqlite3_column_name(st, c));
      switch (sqlite3_column_type(st, c)) {
      case SQLITE_INTEGER: row.insert(name, qint64(sqlite3_column_int64(st, c))); break;
      case SQLITE_NULL: row.insert(name, QVariant()); break;
      default:
        row.insert(name, QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                           sqlite3_column_bytes(st, c)));
      }
    }
    rows << row;
  }
  sqlite3_finalize(st);
  return rows;
}

struct RawDbs {
  sqlite3 *main = nullptr;
  sqlite3 *user = nullptr;
};
RawDbs g_raw;
QTemporaryDir *g_dir = nullptr;

// Author, categories, read mark and audio item of each row, as the post builder reads them.
int rawPostExtras(const DbRows &rows) {
  int found = 0;
  for (const DbRow &row : rows) {
    const QVariant id = row.value("ID"), site = row.value("site"), type = row.value("post_type");
    const FtsFilter::Condition author = FtsFilter::equalTo("users", {{"ID", row.value("post_author")}, {"site", site}});
    const QByteArray authorSql = ("SELECT * FROM \"users\" WHERE " + author.where + " LIMIT 1").toUtf8();
    found += int(rawRows(g_raw.main, authorSql.constData(), {author.args.begin(), author.args.end()}).size());
    found += int(rawRows(g_raw.main, "SELECT * FROM categories WHERE post_ids_json MATCH ? AND site = ?",
                         {Methods::postIdMatchExpression(id.toLongLong()), site}).size());
    found += int(rawRows(g_raw.user, "SELECT * FROM \"post_activities\" WHERE site = ? AND post_id = ? AND post_type = ? "
                                     "AND has_read = 1 LIMIT 1", {site, id, type}).size());
    found += int(rawRows(g_raw.main, "SELECT * FROM \"media_contents\" WHERE site = ? AND post_type = ? AND post_id = ? AND "
                                     "status = ? LIMIT 1", {site, type, id, QString("published")}).size());
  }
  return found;
}

void BM_ArchivePage_Methods(benchmark::State &state) {
  for (auto _ : state) {
    const auto archive = QCoro::waitFor(Methods::getArchiveOfPostType("post", true, 40, "velisto"));
    if (!archive.ok() || archive.value.posts().size() != 9) state.SkipWithError("page missing");
    benchmark::DoNotOptimize(archive);
  }
}

void rebuildPostOrder(sqlite3 *db) {
  for (const QString &statement : PostOrder::derived().rebuild) exec(db, statement.toStdString());
}

void BM_ArchivePage_Raw(benchmark::State &state) {
  const QString where = "site = ? AND post_type = ?";
  const QByteArray countSql = PostOrder::countWhere(where).toUtf8();
  const QByteArray pageSql = PostOrder::rowsWhere(where, PostOrder::Order::newestFirst).toUtf8();
  for (auto _ : state) {
    const DbRows count = rawRows(g_raw.main, countSql.constData(), {QString("velisto"), QString("post")});
    const DbRows rows = rawRows(g_raw.main, pageSql.constData(), {QString("velisto"), QString("post"), qint64(9), qint64(351)});
    if (rows.size() != 9) state.SkipWithError("page missing");
    benchmark::DoNotOptimize(rawPostExtras(rows) + count.size());
  }
}

// For reference: the same page as a plain scan of the FTS5 table.
void BM_ArchivePageFtsScan_Reference(benchmark::State &state) {
  for (auto _ : state) {
    const DbRows count = rawRows(g_raw.main, "SELECT COUNT(*) FROM posts WHERE site = ? AND post_type = ?",
                                 {QString("velisto"), QString("post")});
    const DbRows rows = rawRows(g_raw.main, "SELECT * FROM posts WHERE site = ? AND post_type = ? ORDER BY post_date "
                                            "DESC, rowid DESC LIMIT 9 OFFSET 351", {QString("velisto"), QString("post")});
    if (rows.size() != 9) state.SkipWithError("page missing");
    benchmark::DoNotOptimize(rawPostExtras(rows) + count.size());
  }
}

// The one-time cost after every write to the content database.
void BM_PostOrderRebuild(benchmark::State &state) {
  sqlite3 *db = nullptr;
  sqlite3_open_v2(kDbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  for (auto _ : state) rebuildPostOrder(db);
  sqlite3_close(db);
}

void reportP95(benchmark::State &state, std::vector<double> &ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["p95_ms"] = ms[size_t(double(ms.size() - 1) * 0.95)];
}

const std::string &wordOf(int64_t which) { return which == 0 ? kRare : which == 1 ? kCommon : kVeryCommon; }

void BM_Search_Methods(benchmark::State &state) {
  const QString word = QString::fromStdString(wordOf(state.range(0)));
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto found = QCoro::waitFor(Methods::search(2, "brenmoss", word));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!found.ok() || !found.value) state.SkipWithError("search failed");
    else state.counters["total"] = found.value->archive.totalCount();
  }
  reportP95(state, ms);
}

void BM_Search_Raw(benchmark::State &state) {
  const QString word = QString::fromStdString(wordOf(state.range(0)));
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const DbRows users = rawRows(g_raw.main, "SELECT ID FROM users WHERE users MATCH ? AND site = ?",
                                 {QString("{display_name user_nicename} : ") + Methods::ftsPrefixPhrase(word), QString("brenmoss")});
    QList<qint64> ids;
    for (const DbRow &u : users) ids << u.value("ID").toLongLong();
    const Methods::Statement s = Methods::_getBrenmossSearchQuery(word, ids);
    const QByteArray countSql = ("SELECT COUNT(*) FROM (" + s.sql + ")").toUtf8();
    const QByteArray pageSql = (s.sql + " ORDER BY rowid DESC LIMIT 9 OFFSET 9").toUtf8();
    const DbRows count = rawRows(g_raw.main, countSql.constData(), {s.args.first()});
    const DbRows rows = rawRows(g_raw.main, pageSql.constData(), {s.args.first()});
    benchmark::DoNotOptimize(rawPostExtras(rows) + count.size());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  reportP95(state, ms);
}

// The plain-text search of the main site (page 1: count, page, 9 posts
// built) against the same index statements stepped directly; for reference
// the LIKE scan it replaces, and texts of one and two characters, which the
// index cannot answer and which therefore still scan.
void BM_PlainSearch_Methods(benchmark::State &state) {
  const QString word = QString::fromStdString(wordOf(state.range(0)));
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto found = QCoro::waitFor(Methods::search(1, "velisto", word));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!found.ok() || !found.value) state.SkipWithError("search failed");
    else state.counters["total"] = found.value->archive.totalCount();
  }
  reportP95(state, ms);
}

void BM_PlainSearch_Raw(benchmark::State &state) {
  const QString word = QString::fromStdString(wordOf(state.range(0)));
  const std::optional<Methods::IndexedSearch> s = Methods::_getIndexedSearchQuery("velisto", word);
  if (!s) {
    state.SkipWithError("no indexed statement");
    return;
  }
  const QByteArray countSql = s->count.sql.toUtf8();
  const QByteArray pageSql = s->page.sql.toUtf8();
  std::vector<QVariant> pageArgs(s->page.args.begin(), s->page.args.end());
  pageArgs.push_back(qint64(9));
  pageArgs.push_back(qint64(0));
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The page carries the count; a separate count only for an empty page.
    const DbRows rows = rawRows(g_raw.main, pageSql.constData(), pageArgs);
    const DbRows count = rows.isEmpty() ? rawRows(g_raw.main, countSql.constData(), {s->count.args.begin(), s->count.args.end()})
                                        : DbRows{{{"total", rows.first().value("__search_total")}}};
    benchmark::DoNotOptimize(rawPostExtras(rows) + count.size());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    state.counters["total"] = count.isEmpty() ? -1 : count.first().value("total").toDouble();
  }
  reportP95(state, ms);
}

const QString shortText(int64_t chars) { return QString::fromStdString(kVeryCommon).left(int(chars)); }

void plainScan(benchmark::State &state, const QString &text) {
  const Methods::Statement s = Methods::_getSearchQuery("velisto", text);
  const QByteArray countSql = ("SELECT COUNT(*) AS total FROM (" + s.sql + ")").toUtf8();
  const QByteArray pageSql = (s.sql + " ORDER BY rowid DESC LIMIT 9 OFFSET 0").toUtf8();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const DbRows count = rawRows(g_raw.main, countSql.constData(), {s.args.begin(), s.args.end()});
    const DbRows rows = rawRows(g_raw.main, pageSql.constData(), {s.args.begin(), s.args.end()});
    benchmark::DoNotOptimize(rawPostExtras(rows) + count.size());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    state.counters["total"] = count.isEmpty() ? -1 : count.first().value("total").toDouble();
  }
  reportP95(state, ms);
}

void BM_PlainSearchScan_Reference(benchmark::State &state) { plainScan(state, QString::fromStdString(wordOf(state.range(0)))); }

void BM_PlainSearchShort_Methods(benchmark::State &state) {
  const QString text = shortText(state.range(0));
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto found = QCoro::waitFor(Methods::search(1, "velisto", text));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!found.ok() || !found.value) state.SkipWithError("search failed");
    else state.counters["total"] = found.value->archive.totalCount();
  }
  reportP95(state, ms);
}

void BM_PlainSearchShort_Raw(benchmark::State &state) { plainScan(state, shortText(state.range(0))); }

void setSwitch(bool on) { QCoro::waitFor(UserPref::shared().prefs()->setBool("is_features_unlocked", on)); }

void BM_LatestStacksOn_Methods(benchmark::State &state) {
  setSwitch(true);
  for (auto _ : state) {
    const auto stacks = QCoro::waitFor(Methods::getLatestPostStacks());
    if (stacks.isEmpty()) state.SkipWithError("no stacks");
    benchmark::DoNotOptimize(stacks);
  }
}

const QString kTypesSql = "('post','poster','history','pearl','series','ramadan','parenting','poem')";

void BM_LatestStacksOn_Raw(benchmark::State &state) {
  const QByteArray candidatesSql = ("SELECT rid AS row_key, site FROM temp.post_order WHERE post_type IN " + kTypesSql +
                                    " ORDER BY post_date DESC, rid DESC LIMIT ?").toUtf8();
  for (auto _ : state) {
    const DbRows candidates = rawRows(g_raw.main, candidatesSql.constData(), {qint64(200)});
    std::vector<qint64> keep;
    QString previous;
    int stacks = 0, inStack = 0;
    for (const DbRow &c : candidates) {
      if (stacks >= 15) break; // the fifteenth stack keeps its first post
      const QString site = c.value("site").toString();
      if (site != previous) {
        ++stacks;
        previous = site;
        inStack = 0;
      }
      if (inStack++ < 3) keep.push_back(c.value("row_key").toLongLong());
    }
    QString json = "[";
    for (qint64 k : keep) json += (json.size() > 1 ? "," : "") + QString::number(k);
    json += "]";
    const DbRows rows = rawRows(
        g_raw.main, "SELECT p.rowid AS row_key, p.* FROM json_each(?) AS j CROSS JOIN main.posts AS p ON p.rowid = j.value",
        {json});
    benchmark::DoNotOptimize(rawPostExtras(rows));
  }
}

void BM_LatestStacksOff_Methods(benchmark::State &state) {
  setSwitch(false);
  for (auto _ : state) {
    const auto stacks = QCoro::waitFor(Methods::getLatestPostStacks());
    if (stacks.size() != 1 || stacks.first().posts.size() != 200) state.SkipWithError("no stack of 200");
    benchmark::DoNotOptimize(stacks);
  }
}

void BM_LatestStacksOff_Raw(benchmark::State &state) {
  const QByteArray sql =
      PostOrder::rowsWhere("site = ? AND post_type IN " + kTypesSql, PostOrder::Order::newestFirst).toUtf8();
  for (auto _ : state) {
    const DbRows rows = rawRows(g_raw.main, sql.constData(), {QString("velisto"), qint64(200), qint64(0)});
    benchmark::DoNotOptimize(rawPostExtras(rows));
  }
}

// The first archive page read right after a sync of 1,000 changed main-site
// posts (new dates, so they move in the listing order) on a writable copy of
// the database, the post index built before. The bound is 50 ms; the sync
// itself is not timed.
struct SyncCopy {
  QString path;
  Database db;
  QList<qint64> ids;
  int round = 0;
};

QByteArray changedFeed(const QList<qint64> &ids, int round) {
  nlohmann::json posts = nlohmann::json::array();
  char date[40];
  for (qsizetype i = 0; i < ids.size(); ++i) {
    std::snprintf(date, sizeof date, "2026-%02d-%02dT%02d:%02d:00+06:00", 1 + round % 12, 1 + int(i % 28), int(i / 28 % 24),
                  int(i % 60));
    const std::string id = std::to_string(ids[i]);
    posts.push_back({{"ID", ids[i]},
                     {"uuid", "velisto-" + id},
                     {"post_date", date},
                     {"post_title", "নতুন শিরোনাম " + id},
                     {"post_modified", "2027-01-01T10:00:" + std::to_string(10 + round % 50) + "+06:00"},
                     {"post_type", "post"},
                     {"post_author", 1},
                     {"post_estimated", 4},
                     {"thumbnail_url", ""},
                     {"original_content_link", ""},
                     {"post_content", "<p>নতুন লেখা " + id + "</p>"},
                     {"post_name", "p" + id},
                     {"deleted_at", nullptr},
                     {"has_pdf", false}});
  }
  nlohmann::json answer = {{"posts", {{"velisto", posts}}},
                           {"post_authors", nlohmann::json::object()},
                           {"post_categories", nlohmann::json::object()},
                           {"media_contents", nlohmann::json::array()},
                           {"media_albums", nlohmann::json::array()},
                           {"media_authors", nlohmann::json::array()}};
  return QByteArray::fromStdString(answer.dump());
}

void BM_ArchivePageAfterSync(benchmark::State &state) {
  SyncCopy copy;
  copy.path = g_dir->filePath("sync-copy.db");
  QFile::copy(kDbPath, copy.path);
  QFile::setPermissions(copy.path, QFile::ReadOwner | QFile::WriteOwner);
  const std::optional<Database> readOnly = Repo::shared().dbMain;
  copy.db = *QCoro::waitFor(Repo::shared().getDBFromPath(copy.path, DatabaseKey::main, false)).db;
  Repo::shared().dbMain = copy.db;
  for (const DbRow &row : rawRows(g_raw.main, "SELECT ID FROM posts WHERE site = 'velisto' AND post_type = 'post' LIMIT 1000", {}))
    copy.ids << row.value("ID").toLongLong();
  QCoro::waitFor(Methods::getArchiveOfPostType("post", true, 1, "velisto")); // builds the index
  std::vector<double> syncMs;
  for (auto _ : state) {
    bench::untimed(state, [&] {
      const auto start = std::chrono::steady_clock::now();
      const Result<V2AllResp> parsed = V2AllResp::fromRawJson(changedFeed(copy.ids, ++copy.round));
      const Result<QDateTime> written =
          QCoro::waitFor(Net::shared()._syncUpdatesToMainDB(*parsed.data, false, {QStringLiteral("velisto")}));
      if (written.isError()) state.SkipWithError(written.errMsg().toUtf8().constData());
      syncMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    });
    const auto archive = QCoro::waitFor(Methods::getArchiveOfPostType("post", true, 1, "velisto"));
    if (!archive.ok() || archive.value.posts().size() != 9) state.SkipWithError("page missing");
    benchmark::DoNotOptimize(archive);
  }
  if (!syncMs.empty()) state.counters["sync_ms"] = syncMs[syncMs.size() / 2];
  Repo::shared().dbMain = readOnly;
  bench::closeDb(copy.db);
}

BENCHMARK(BM_ArchivePage_Methods)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ArchivePage_Raw)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ArchivePageFtsScan_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostOrderRebuild)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchivePageAfterSync)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_Methods)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Search_Raw)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PlainSearch_Methods)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PlainSearch_Raw)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PlainSearchScan_Reference)->Arg(0)->Arg(1)->Arg(2)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSearchShort_Methods)->Arg(1)->Arg(2)->Iterations(5)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PlainSearchShort_Raw)->Arg(1)->Arg(2)->Iterations(5)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LatestStacksOn_Methods)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LatestStacksOn_Raw)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LatestStacksOff_Methods)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LatestStacksOff_Raw)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The name without the suffixes of the time measures.
std::string plainName(std::string name) {
  for (const std::string suffix : {"/process_time", "/real_time"}) {
    const auto at = name.find(suffix);
    if (at != std::string::npos) name.erase(at, suffix.size());
  }
  return name;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        const std::string name = plainName(run.benchmark_name());
        ms[name] = run.GetAdjustedRealTime();
        cpu[name] = run.GetAdjustedCPUTime();
      }
  }
  std::map<std::string, double> ms;
  // Process CPU time (every thread): on a loaded machine the wall time of
  // one busy thread and of two taking turns are shared out differently.
  std::map<std::string, double> cpu;
};

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (!QFileInfo::exists(kDbPath)) generate(kDbPath);
  QTemporaryDir dir;
  g_dir = &dir;
  QCoro::waitFor(UserPref::shared().initFromMain());
  Repo::shared().dbMain = QCoro::waitFor(Repo::shared().getDBFromPath(kDbPath, DatabaseKey::main, true)).db;
  const QString userPath = dir.filePath("user.db");
  Repo::shared().dbSecondary = QCoro::waitFor(Repo::shared().getDBFromPath(userPath, DatabaseKey::secondary, false)).db;
  sqlite3_open_v2(kDbPath.toUtf8().constData(), &g_raw.main, SQLITE_OPEN_READONLY, nullptr);
  // The raw side runs the same statements, so it needs the same function.
  SearchFold::registerFunction(g_raw.main);
  sqlite3_open_v2(userPath.toUtf8().constData(), &g_raw.user, SQLITE_OPEN_READONLY, nullptr);
  // Both sides build the post index before the timing starts.
  rebuildPostOrder(g_raw.main);
  QCoro::waitFor(Methods::getArchiveOfPostType("post", true, 1, "velisto"));
  QCoro::waitFor(SearchIndex::attach(*Repo::shared().dbMain));
  if (!QCoro::waitFor(SearchIndex::prepare(*Repo::shared().dbMain))) std::fprintf(stderr, "search index not ready\n");

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const auto &[name, value] : reporter.ms) {
    const std::string methods = "_Methods";
    const auto at = name.find(methods);
    if (at == std::string::npos) continue;
    const std::string raw = std::string(name).replace(at, methods.size(), "_Raw");
    if (reporter.ms.count(raw) && reporter.ms.at(raw) > 0)
      std::printf("ratio %s / %s = %.2f (process cpu %.2f)\n", name.c_str(), raw.c_str(), value / reporter.ms.at(raw),
                  reporter.cpu.at(name) / reporter.cpu.at(raw));
  }
  sqlite3_close(g_raw.main);
  sqlite3_close(g_raw.user);
  return 0;
}
