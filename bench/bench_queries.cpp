// The post queries on a synthetic content database of 100,000 Bengali posts,
// each against the same statements stepped directly with sqlite3 on the
// calling thread (the post index built once, outside the timing): an archive
// page (posts, authors, categories, read marks, audio items), search pages for
// a rare, a common and a very common word on the magazine (full-text words)
// and on the main site (the substring index; the LIKE scan it replaced and
// one- and two-character texts, which still scan, for reference), and the
// latest stacks in both modes. For reference: the archive page as a plain scan of the FTS5 table,
// and the one-time rebuild of the post index; and the first archive page after
// a sync of 1,000 changed posts. The database is the synthetic one of
// bench_fixture.h, generated when missing.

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

using bench::synthetic::kCommon;
using bench::synthetic::kRare;
using bench::synthetic::kVeryCommon;
// The generated database (bench_fixture.h), set before the benchmarks run.
QString kDbPath;

// Runs a SQL string through sqlite3_exec with no row callback; the post index rebuild statements
// are replayed through it.
void exec(sqlite3 *db, const std::string &sql) { sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

// ---- the raw side: the same statements stepped on this thread

DbRows rawRows(sqlite3 *db, const char *sql, const std::vector<QVariant> &args) {
  // Steps a statement to the end on the calling thread and turns each row into a map from column
  // name to value, the same shape the Methods side returns. sqlite3 parameter numbers start at 1,
  // so argument i binds to placeholder i + 1.
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  for (size_t i = 0; i < args.size(); ++i) {
    // Only qint64 values bind as integers; every other argument, including a string such as a site
    // or a MATCH expression, binds as UTF-8 text.
    if (args[i].typeId() == QMetaType::LongLong) sqlite3_bind_int64(st, int(i) + 1, args[i].toLongLong());
    else {
      const QByteArray v = args[i].toString().toUtf8();
      // SQLITE_TRANSIENT makes sqlite3 copy the bytes, because the QByteArray is destroyed at the
      // end of this branch, before the statement is stepped.
      sqlite3_bind_text(st, int(i) + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
  }
  DbRows rows;
  while (sqlite3_step(st) == SQLITE_ROW) {
    DbRow row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      const QString name = QString::fromUtf8(sqlite3_column_name(st, c));
      // Integer columns become qint64 and NULL becomes an invalid QVariant. Every other storage
      // class, REAL and BLOB included, is read back as UTF-8 text with its exact byte length.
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

// Direct read-only sqlite3 handles for the content database and the user database, opened in main
// and closed after all benchmarks.
struct RawDbs {
  sqlite3 *main = nullptr;
  sqlite3 *user = nullptr;
};
RawDbs g_raw;
// Points at the QTemporaryDir that lives on main's stack, so it is only valid while the benchmarks
// run inside main.
QTemporaryDir *g_dir = nullptr;

// Author, categories, read mark and audio item of each row, as the post builder reads them.
int rawPostExtras(const DbRows &rows) {
  // Counts the rows the four lookups return for all posts. The sum goes to DoNotOptimize, so every
  // lookup has to run.
  int found = 0;
  for (const DbRow &row : rows) {
    const QVariant id = row.value("ID"), site = row.value("site"), type = row.value("post_type");
    // Builds the author condition through the same FtsFilter helper the Methods side uses,
    // matching both the author ID and the site, and takes its placeholders from author.args.
    const FtsFilter::Condition author = FtsFilter::equalTo("users", {{"ID", row.value("post_author")}, {"site", site}});
    const QByteArray authorSql = ("SELECT * FROM \"users\" WHERE " + author.where + " LIMIT 1").toUtf8();
    found += int(rawRows(g_raw.main, authorSql.constData(), {author.args.begin(), author.args.end()}).size());
    // Categories hold their post ids as JSON text in an FTS column, so membership is a MATCH on
    // the expression Methods::postIdMatchExpression builds for the id.
    found += int(rawRows(g_raw.main, "SELECT * FROM categories WHERE post_ids_json MATCH ? AND site = ?",
                         {Methods::postIdMatchExpression(id.toLongLong()), site}).size());
    // The read mark comes from the user database handle, and only a row with has_read = 1 counts.
    found += int(rawRows(g_raw.user, "SELECT * FROM \"post_activities\" WHERE site = ? AND post_id = ? AND post_type = ? "
                                     "AND has_read = 1 LIMIT 1", {site, id, type}).size());
    // Only a media item with status published counts as the post's audio item.
    found += int(rawRows(g_raw.main, "SELECT * FROM \"media_contents\" WHERE site = ? AND post_type = ? AND post_id = ? AND "
                                     "status = ? LIMIT 1", {site, type, id, QString("published")}).size());
  }
  return found;
}

// Page 40 of the archive (9 a page); the small database of the tests' run
// holds fewer posts of the site, so it asks for page 2 there.
int archivePage() { return bench::smoke() ? 2 : 40; }
// Zero-based row offset of the page at 9 posts a page: page 40 skips 39 × 9 = 351 rows, and page 2
// in the smoke run skips 9.
qint64 archiveOffset() { return qint64(archivePage() - 1) * 9; }

// QCoro::waitFor runs the coroutine to completion before returning, so each iteration times one
// whole archive page, counting and building included.
void BM_ArchivePage_Methods(benchmark::State &state) {
  for (auto _ : state) {
    const auto archive = QCoro::waitFor(Methods::getArchiveOfPostType("post", true, archivePage(), "velisto"));
    // A page of fewer than 9 posts means the database does not hold enough posts of the site, and
    // the result is marked as skipped.
    if (!archive.ok() || archive.value.posts().size() != 9) state.SkipWithError("page missing");
    benchmark::DoNotOptimize(archive);
  }
}

// Replays every rebuild statement of the derived post order on the given connection. The
// benchmarks' raw statements that read temp.post_order need it to have run on that same connection
// first.
void rebuildPostOrder(sqlite3 *db) {
  for (const QString &statement : PostOrder::derived().rebuild) exec(db, statement.toStdString());
}

// Uses the same count and page statements PostOrder generates for the Methods side. The site and
// type bind first, then the limit and offset.
void BM_ArchivePage_Raw(benchmark::State &state) {
  const QString where = "site = ? AND post_type = ?";
  // The SQL text is built once, outside the timed loop, so only preparing and stepping are
  // measured.
  const QByteArray countSql = PostOrder::countWhere(where).toUtf8();
  const QByteArray pageSql = PostOrder::rowsWhere(where, PostOrder::Order::newestFirst).toUtf8();
  for (auto _ : state) {
    const DbRows count = rawRows(g_raw.main, countSql.constData(), {QString("velisto"), QString("post")});
    // The limit of 9 and the offset from archiveOffset follow the two WHERE arguments, in
    // placeholder order.
    const DbRows rows = rawRows(g_raw.main, pageSql.constData(), {QString("velisto"), QString("post"), qint64(9), archiveOffset()});
    if (rows.size() != 9) state.SkipWithError("page missing");
    benchmark::DoNotOptimize(rawPostExtras(rows) + count.size());
  }
}

// For reference: the same page as a plain scan of the FTS5 table.
void BM_ArchivePageFtsScan_Reference(benchmark::State &state) {
  for (auto _ : state) {
    // Here both count and page read the FTS5 posts table directly, ordered by date and then rowid,
    // without the post index.
    const DbRows count = rawRows(g_raw.main, "SELECT COUNT(*) FROM posts WHERE site = ? AND post_type = ?",
                                 {QString("velisto"), QString("post")});
    const DbRows rows = rawRows(g_raw.main, "SELECT * FROM posts WHERE site = ? AND post_type = ? ORDER BY post_date "
                                            "DESC, rowid DESC LIMIT 9 OFFSET ?", {QString("velisto"), QString("post"), archiveOffset()});
    if (rows.size() != 9) state.SkipWithError("page missing");
    benchmark::DoNotOptimize(rawPostExtras(rows) + count.size());
  }
}

// The one-time cost after every write to the content database.
void BM_PostOrderRebuild(benchmark::State &state) {
  // Opens a fresh read-only connection of its own. Each iteration reruns the rebuild there, so the
  // global raw handle's index is left alone, and closing the connection drops it.
  sqlite3 *db = nullptr;
  sqlite3_open_v2(kDbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  for (auto _ : state) rebuildPostOrder(db);
  sqlite3_close(db);
}

// Sorts the per-iteration times in place and reports the sample at position floor((n − 1) × 0.95).
// With 20 samples that is index 18, the second slowest.
void reportP95(benchmark::State &state, std::vector<double> &ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["p95_ms"] = ms[size_t(double(ms.size() - 1) * 0.95)];
}

// Maps the benchmark argument to a word: 0 gives the rare word, 1 the common one, and any other
// value the very common one.
const std::string &wordOf(int64_t which) { return which == 0 ? kRare : which == 1 ? kCommon : kVeryCommon; }

// Times each search by wall clock around waitFor for the p95 counter. The total counter holds the
// match count of the last iteration.
void BM_Search_Methods(benchmark::State &state) {
  const QString word = QString::fromStdString(wordOf(state.range(0)));
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Searches the brenmoss site, the magazine with full-text words, with 2 as the first argument.
    const auto found = QCoro::waitFor(Methods::search(2, "brenmoss", word));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!found.ok() || !found.value) state.SkipWithError("search failed");
    else state.counters["total"] = found.value->archive.totalCount();
  }
  reportP95(state, ms);
}

// Mirrors the magazine search by hand: authors matching the word first, then the post statement
// built from their ids, a count over it and one page of posts.
void BM_Search_Raw(benchmark::State &state) {
  const QString word = QString::fromStdString(wordOf(state.range(0)));
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The column filter restricts the MATCH to the display_name and user_nicename columns, and
    // ftsPrefixPhrase turns the word into a prefix phrase.
    const DbRows users = rawRows(g_raw.main, "SELECT ID FROM users WHERE users MATCH ? AND site = ?",
                                 {QString("{display_name user_nicename} : ") + Methods::ftsPrefixPhrase(word), QString("brenmoss")});
    QList<qint64> ids;
    for (const DbRow &u : users) ids << u.value("ID").toLongLong();
    // The post statement takes the matching author ids, so the author lookup must come before it.
    const Methods::Statement s = Methods::_getBrenmossSearchQuery(word, ids);
    const QByteArray countSql = ("SELECT COUNT(*) FROM (" + s.sql + ")").toUtf8();
    // OFFSET 9 skips one page of 9 and orders by rowid, newest first.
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
  // The same measurement as the magazine search, on velisto, the main site, whose plain text goes
  // through the substring index.
  const QString word = QString::fromStdString(wordOf(state.range(0)));
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The first argument 1 requests the first page, as the raw counterpart does with offset 0.
    const auto found = QCoro::waitFor(Methods::search(1, "velisto", word));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!found.ok() || !found.value) state.SkipWithError("search failed");
    else state.counters["total"] = found.value->archive.totalCount();
  }
  reportP95(state, ms);
}

// Builds the indexed count and page statements once, outside the timing, and steps them directly.
void BM_PlainSearch_Raw(benchmark::State &state) {
  const QString word = QString::fromStdString(wordOf(state.range(0)));
  // An empty result means no indexed statement exists for this text on this site. The benchmark
  // then reports an error and does not loop.
  const std::optional<Methods::IndexedSearch> s = Methods::_getIndexedSearchQuery("velisto", word);
  if (!s) {
    state.SkipWithError("no indexed statement");
    return;
  }
  const QByteArray countSql = s->count.sql.toUtf8();
  const QByteArray pageSql = s->page.sql.toUtf8();
  // The page statement's own arguments come first, then the limit of 9 and the offset of 0.
  std::vector<QVariant> pageArgs(s->page.args.begin(), s->page.args.end());
  pageArgs.push_back(qint64(9));
  pageArgs.push_back(qint64(0));
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The page carries the count; a separate count only for an empty page.
    const DbRows rows = rawRows(g_raw.main, pageSql.constData(), pageArgs);
    // A non-empty page reads the total from the __search_total column of its first row. Only an
    // empty page runs the separate count, which then carries a column named total.
    const DbRows count = rows.isEmpty() ? rawRows(g_raw.main, countSql.constData(), {s->count.args.begin(), s->count.args.end()})
                                        : DbRows{{{"total", rows.first().value("__search_total")}}};
    benchmark::DoNotOptimize(rawPostExtras(rows) + count.size());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    // The total counter is −1 when no count row was produced.
    state.counters["total"] = count.isEmpty() ? -1 : count.first().value("total").toDouble();
  }
  reportP95(state, ms);
}

// Takes the first 1 or 2 QChar units of the very common word. These texts are too short for the
// index, so they go through the scan.
const QString shortText(int64_t chars) { return QString::fromStdString(kVeryCommon).left(int(chars)); }

// Times the LIKE-scan statement that _getSearchQuery gives for velisto: a count wrapped around it
// and page 1, ordered newest rowid first.
void plainScan(benchmark::State &state, const QString &text) {
  const Methods::Statement s = Methods::_getSearchQuery("velisto", text);
  // The alias total lets the counter below read the count under the same name as the indexed
  // count.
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

// The full words through the scan, for comparison with the indexed raw search.
void BM_PlainSearchScan_Reference(benchmark::State &state) { plainScan(state, QString::fromStdString(wordOf(state.range(0)))); }

// The one- and two-character texts through the Methods search; argument 1 or 2 is the text length.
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

// The raw counterpart of the short texts is the plain scan, because that is the only path these
// texts take.
void BM_PlainSearchShort_Raw(benchmark::State &state) { plainScan(state, shortText(state.range(0))); }

// Stores the is_features_unlocked preference and waits for the write. The On and Off stack
// benchmarks call it before their loops, since the stack shape depends on it.
void setSwitch(bool on) { QCoro::waitFor(UserPref::shared().prefs()->setBool("is_features_unlocked", on)); }

// With the switch on, the latest posts come back grouped into stacks, and an empty result is
// reported as an error.
void BM_LatestStacksOn_Methods(benchmark::State &state) {
  setSwitch(true);
  for (auto _ : state) {
    const auto stacks = QCoro::waitFor(Methods::getLatestPostStacks());
    if (stacks.isEmpty()) state.SkipWithError("no stacks");
    benchmark::DoNotOptimize(stacks);
  }
}

// The eight post types the raw stack queries filter on, spliced into the SQL as an IN list.
const QString kTypesSql = "('post','poster','history','pearl','series','ramadan','parenting','poem')";

void BM_LatestStacksOn_Raw(benchmark::State &state) {
  // The 200 newest candidates of the eight types across all sites come from the post index,
  // tie-broken by rid.
  const QByteArray candidatesSql = ("SELECT rid AS row_key, site FROM temp.post_order WHERE post_type IN " + kTypesSql +
                                    " ORDER BY post_date DESC, rid DESC LIMIT ?").toUtf8();
  for (auto _ : state) {
    const DbRows candidates = rawRows(g_raw.main, candidatesSql.constData(), {qint64(200)});
    std::vector<qint64> keep;
    QString previous;
    int stacks = 0, inStack = 0;
    // Consecutive candidates of the same site form one stack, and only its first 3 posts are kept.
    // Sites A, A, A, A, B keep three A rows and one B row.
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
    // Joins the kept keys into a JSON array such as [12,7,40].
    for (qint64 k : keep) json += (json.size() > 1 ? "," : "") + QString::number(k);
    json += "]";
    // json_each unpacks the array, and CROSS JOIN keeps it as the outer loop, so each post is
    // looked up by rowid in the kept order.
    const DbRows rows = rawRows(
        g_raw.main, "SELECT p.rowid AS row_key, p.* FROM json_each(?) AS j CROSS JOIN main.posts AS p ON p.rowid = j.value",
        {json});
    benchmark::DoNotOptimize(rawPostExtras(rows));
  }
}

// With the switch off, the result must be a single stack of 200 posts.
void BM_LatestStacksOff_Methods(benchmark::State &state) {
  setSwitch(false);
  for (auto _ : state) {
    const auto stacks = QCoro::waitFor(Methods::getLatestPostStacks());
    // Any other shape is reported as an error.
    if (stacks.size() != 1 || stacks.first().posts.size() != 200) state.SkipWithError("no stack of 200");
    benchmark::DoNotOptimize(stacks);
  }
}

// Mirrors the Off mode: the 200 newest posts of velisto in the eight types, through the PostOrder
// page statement.
void BM_LatestStacksOff_Raw(benchmark::State &state) {
  const QByteArray sql =
      PostOrder::rowsWhere("site = ? AND post_type IN " + kTypesSql, PostOrder::Order::newestFirst).toUtf8();
  for (auto _ : state) {
    // Binds the site, then the limit of 200 and the offset of 0.
    const DbRows rows = rawRows(g_raw.main, sql.constData(), {QString("velisto"), qint64(200), qint64(0)});
    benchmark::DoNotOptimize(rawPostExtras(rows));
  }
}

// The first archive page read right after a sync of 1,000 changed main-site
// posts (new dates, so they move in the listing order) on a writable copy of
// the database, the post index built before. The bound is 50 ms; the sync
// itself is not timed.
struct SyncCopy {
  // File path of the writable copy, inside the temporary directory.
  QString path;
  // Repository handle opened on the copy; it replaces Repo::shared().dbMain for the whole
  // benchmark.
  Database db;
  // IDs of up to 1,000 velisto posts whose rows each sync round rewrites.
  QList<qint64> ids;
  // Round counter, advanced before every sync so each feed differs from the one before.
  int round = 0;
};

// Builds an update feed in the JSON shape V2AllResp parses: all ids under the velisto site, with
// empty author, category and media sections.
QByteArray changedFeed(const QList<qint64> &ids, int round) {
  nlohmann::json posts = nlohmann::json::array();
  char date[40];
  for (qsizetype i = 0; i < ids.size(); ++i) {
    // The month comes from the round, and the day, hour and minute from the post's position. Each
    // round therefore gives the posts new dates and moves them in the listing order.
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
  // The sections other than posts are left empty, so the sync writes only post rows.
  nlohmann::json answer = {{"posts", {{"velisto", posts}}},
                           {"post_authors", nlohmann::json::object()},
                           {"post_categories", nlohmann::json::object()},
                           {"media_contents", nlohmann::json::array()},
                           {"media_albums", nlohmann::json::array()},
                           {"media_authors", nlohmann::json::array()}};
  return QByteArray::fromStdString(answer.dump());
}

// Times only the first archive page after each sync. The sync runs inside bench::untimed, and its
// median time is reported separately.
void BM_ArchivePageAfterSync(benchmark::State &state) {
  SyncCopy copy;
  copy.path = g_dir->filePath("sync-copy.db");
  // Copies the generated database, so the writes never touch the read-only file the other
  // benchmarks use.
  QFile::copy(kDbPath, copy.path);
  // Makes the copy readable and writable for its owner before it is opened for writing.
  QFile::setPermissions(copy.path, QFile::ReadOwner | QFile::WriteOwner);
  // Keeps the read-only handle so it can be restored after the loop.
  const std::optional<Database> readOnly = Repo::shared().dbMain;
  copy.db = *QCoro::waitFor(Repo::shared().getDBFromPath(copy.path, DatabaseKey::main, false)).db;
  // From here on, every Methods call reads and writes the copy.
  Repo::shared().dbMain = copy.db;
  // The IDs are read through the raw read-only handle on the original file; they are the same in
  // the copy.
  for (const DbRow &row : rawRows(g_raw.main, "SELECT ID FROM posts WHERE site = 'velisto' AND post_type = 'post' LIMIT 1000", {}))
    copy.ids << row.value("ID").toLongLong();
  QCoro::waitFor(Methods::getArchiveOfPostType("post", true, 1, "velisto")); // builds the index
  std::vector<double> syncMs;
  for (auto _ : state) {
    // Runs outside the timing; its duration is collected into syncMs.
    bench::untimed(state, [&] {
      const auto start = std::chrono::steady_clock::now();
      // The round is advanced before the feed is built, so the first feed uses round 1.
      const Result<V2AllResp> parsed = V2AllResp::fromRawJson(changedFeed(copy.ids, ++copy.round));
      const Result<QDateTime> written =
          QCoro::waitFor(Net::shared()._syncUpdatesToMainDB(*parsed.data, false, {QStringLiteral("velisto")}));
      if (written.isError()) state.SkipWithError(written.errMsg().toUtf8().constData());
      syncMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    });
    // The page timed is page 1, read right after the write that changes the post order.
    const auto archive = QCoro::waitFor(Methods::getArchiveOfPostType("post", true, 1, "velisto"));
    if (!archive.ok() || archive.value.posts().size() != 9) state.SkipWithError("page missing");
    benchmark::DoNotOptimize(archive);
  }
  // Reports the middle element of the sync times, the upper median when the count is even.
  if (!syncMs.empty()) state.counters["sync_ms"] = syncMs[syncMs.size() / 2];
  // Restores the original handle before the copy is closed, so later benchmarks read the generated
  // database again.
  Repo::shared().dbMain = readOnly;
  bench::closeDb(copy.db);
}

// MeasureProcessCPUTime together with UseRealTime adds the /process_time and /real_time suffixes
// that plainName strips.
BENCHMARK(BM_ArchivePage_Methods)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ArchivePage_Raw)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ArchivePageFtsScan_Reference)->Unit(benchmark::kMillisecond);
// The rebuild and the post-sync page are slow, so bench::times fixes their iteration counts.
BENCHMARK(BM_PostOrderRebuild)->Iterations(bench::times(3))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchivePageAfterSync)->Iterations(bench::times(5))->Unit(benchmark::kMillisecond);
// Arguments 0, 1 and 2 run the rare, common and very common word.
BENCHMARK(BM_Search_Methods)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Search_Raw)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PlainSearch_Methods)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PlainSearch_Raw)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PlainSearchScan_Reference)->Arg(0)->Arg(1)->Arg(2)->Iterations(bench::times(5))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSearchShort_Methods)->Arg(1)->Arg(2)->Iterations(bench::times(5))->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PlainSearchShort_Raw)->Arg(1)->Arg(2)->Iterations(bench::times(5))->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LatestStacksOn_Methods)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LatestStacksOn_Raw)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LatestStacksOff_Methods)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LatestStacksOff_Raw)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The name without the suffixes of the time measures.
std::string plainName(std::string name) {
  // Removes the first occurrence of each suffix. For example,
  // BM_Search_Raw/1/process_time/real_time becomes BM_Search_Raw/1, so a Methods name and its Raw
  // name line up.
  for (const std::string suffix : {"/process_time", "/real_time"}) {
    const auto at = name.find(suffix);
    if (at != std::string::npos) name.erase(at, suffix.size());
  }
  return name;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
  // Prints as usual, then records the adjusted wall and CPU time of each iteration run. Aggregate
  // runs are left out, and a later run of the same name replaces an earlier one.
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

// The order matters: the Qt application exists before any coroutine runs, and the databases,
// preferences and both post indexes are ready before the first benchmark.
int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  // Returns the path of the synthetic database, generating it when it is missing.
  kDbPath = bench::synthetic::ensure();
  QTemporaryDir dir;
  // The temporary directory lives until main returns, which covers every benchmark.
  g_dir = &dir;
  QCoro::waitFor(UserPref::shared().initFromMain());
  // The content database is opened read-only on the repository side.
  Repo::shared().dbMain = QCoro::waitFor(Repo::shared().getDBFromPath(kDbPath, DatabaseKey::main, true)).db;
  const QString userPath = dir.filePath("user.db");
  // The user database is created under the temporary directory and opened writable, because read
  // marks and preferences go there.
  Repo::shared().dbSecondary = QCoro::waitFor(Repo::shared().getDBFromPath(userPath, DatabaseKey::secondary, false)).db;
  // The raw handle opens the same file read-only.
  sqlite3_open_v2(kDbPath.toUtf8().constData(), &g_raw.main, SQLITE_OPEN_READONLY, nullptr);
  // The raw side runs the same statements, so it needs the same function.
  SearchFold::registerFunction(g_raw.main);
  // Opened read-only on the path the repository side opened before.
  sqlite3_open_v2(userPath.toUtf8().constData(), &g_raw.user, SQLITE_OPEN_READONLY, nullptr);
  // Both sides build the post index before the timing starts.
  rebuildPostOrder(g_raw.main);
  // The Methods side builds its post index on the first archive call, so that cost stays out of
  // the timed runs.
  QCoro::waitFor(Methods::getArchiveOfPostType("post", true, 1, "velisto"));
  QCoro::waitFor(SearchIndex::attach(*Repo::shared().dbMain));
  // A failed preparation only prints a warning; the indexed raw search then skips with an error.
  if (!QCoro::waitFor(SearchIndex::prepare(*Repo::shared().dbMain))) std::fprintf(stderr, "search index not ready\n");

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // For each _Methods result that has a matching _Raw result with a wall time above zero, prints
  // the wall-time ratio and the process CPU ratio. BM_Search_Methods/1 pairs with BM_Search_Raw/1.
  for (const auto &[name, value] : reporter.ms) {
    const std::string methods = "_Methods";
    const auto at = name.find(methods);
    if (at == std::string::npos) continue;
    const std::string raw = std::string(name).replace(at, methods.size(), "_Raw");
    if (reporter.ms.count(raw) && reporter.ms.at(raw) > 0)
      std::printf("ratio %s / %s = %.2f (process cpu %.2f)\n", name.c_str(), raw.c_str(), value / reporter.ms.at(raw),
                  reporter.cpu.at(name) / reporter.cpu.at(raw));
  }
  // The raw handles are closed after all benchmarks have run.
  sqlite3_close(g_raw.main);
  sqlite3_close(g_raw.user);
  return 0;
}
