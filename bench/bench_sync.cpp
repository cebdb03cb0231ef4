// Applying a change feed of 1,000 posts (500 updates, 500 new; parse, existence
// checks, one batch) against SQLite's plain insert of the same 1,000 rows in one
// transaction, in the same run. The ratio is the number to watch.
#include "store/helper/net.h"
#include "store/model/v2_all_resp.h"
#include "store/repo/repo.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace {

constexpr int kExisting = 2000;
constexpr int kChanged = 1000;
constexpr int kFirstChanged = kExisting - kChanged / 2 + 1;

void exec(sqlite3 *db, const std::string &sql) {
  char *error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    fprintf(stderr, "sql failed: %s in %s\n", error ? error : "?", sql.c_str());
    sqlite3_free(error);
    std::abort();
  }
}

const char *kInsert = "INSERT INTO posts (ID, site, post_date, post_title, post_modified, post_type, post_author, "
                      "post_estimated, thumbnail_url, original_content_link, post_content, post_name, has_pdf, uuid) "
                      "VALUES (?, 'velisto', ?, ?, ?, 'post', 1, 4, '', '', ?, ?, 0, ?)";

std::string contentOf(int id) { return "<p>লেখার অংশ " + std::to_string(id) + " — কিছু বাংলা লেখা, যা একটি অনুচ্ছেদ।</p>"; }

// Inserts posts first..last of one site in one transaction.
void insertPosts(sqlite3 *db, int first, int last, const std::string &modified) {
  exec(db, "BEGIN");
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db, kInsert, -1, &st, nullptr);
  for (int id = first; id <= last; ++id) {
    const std::string title = "শিরোনাম " + std::to_string(id);
    const std::string content = contentOf(id);
    const std::string slug = "post-" + std::to_string(id);
    const std::string uuid = "uuid-" + std::to_string(id);
    sqlite3_bind_int64(st, 1, id);
    sqlite3_bind_text(st, 2, modified.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, modified.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 5, content.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 6, slug.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 7, uuid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  exec(db, "COMMIT");
}

void writeTemplate(const QString &path, bool withPosts) {
  sqlite3 *db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  exec(db, "CREATE VIRTUAL TABLE posts USING fts5(ID, site, post_date, post_title, post_modified, post_type, "
           "post_author, post_estimated, thumbnail_url, original_content_link, post_content, post_name, has_pdf, "
           "uuid, tokenize=\"unicode61 categories 'L* N* Co M*' tokenchars '\xE2\x80\x8D\xE2\x80\x8C'\")");
  if (withPosts) insertPosts(db, 1, kExisting, "2024-01-01T00:00:00.000Z");
  sqlite3_close(db);
}

QByteArray feedJson() {
  nlohmann::json posts = nlohmann::json::array();
  for (int id = kFirstChanged; id < kFirstChanged + kChanged; ++id) {
    posts.push_back({{"ID", id},
                     {"uuid", "uuid-" + std::to_string(id)},
                     {"post_date", "2025-01-01T10:00:00+06:00"},
                     {"post_title", "নতুন শিরোনাম " + std::to_string(id)},
                     {"post_modified", "2025-02-01T10:00:00+06:00"},
                     {"post_type", "post"},
                     {"post_author", 1},
                     {"post_estimated", 4},
                     {"thumbnail_url", ""},
                     {"original_content_link", ""},
                     {"post_content", contentOf(id)},
                     {"post_name", "post-" + std::to_string(id)},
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

struct Fixture {
  QTemporaryDir dir;
  QString withPosts, empty, main;
  QByteArray feed;
  Fixture() {
    withPosts = dir.filePath(QStringLiteral("with-posts.db"));
    empty = dir.filePath(QStringLiteral("empty.db"));
    main = dir.filePath(QStringLiteral("main.db"));
    writeTemplate(withPosts, true);
    writeTemplate(empty, false);
    feed = feedJson();
  }
  void fresh(const QString &from) const {
    QFile::remove(main);
    QFile::copy(from, main);
    QFile::setPermissions(main, QFile::ReadOwner | QFile::WriteOwner);
  }
};

Fixture &fixture() {
  static Fixture f;
  return f;
}

void BM_ApplyFeed(benchmark::State &state) {
  Fixture &f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.fresh(f.withPosts);
    const DbOpenResult main = QCoro::waitFor([&]() -> QCoro::Task<DbOpenResult> {
      co_return co_await Database::open(f.main, DbOpenOptions{});
    }());
    Repo::shared().dbMain = main.db;
    state.ResumeTiming();

    const Result<V2AllResp> parsed = V2AllResp::fromRawJson(f.feed);
    if (parsed.isError()) state.SkipWithError(parsed.errMsg().toUtf8().constData());
    const Result<QDateTime> written = QCoro::waitFor(
        Net::shared()._syncUpdatesToMainDB(*parsed.data, false, {QStringLiteral("velisto")}));
    if (written.isError()) state.SkipWithError(written.errMsg().toUtf8().constData());

    state.PauseTiming();
    QCoro::waitFor([&]() -> QCoro::Task<> { co_await main.db.close(); }());
    Repo::shared().dbMain.reset();
    state.ResumeTiming();
  }
}

void BM_RawInsert(benchmark::State &state) {
  Fixture &f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.fresh(f.empty);
    sqlite3 *db = nullptr;
    sqlite3_open(f.main.toUtf8().constData(), &db);
    state.ResumeTiming();
    insertPosts(db, kFirstChanged, kFirstChanged + kChanged - 1, "2025-02-01T04:00:00.000Z");
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_ApplyFeed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawInsert)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
