// Merging a 20,000-post shipped database into a 20,000-post content database
// of which half is older, against SQLite's own INSERT OR REPLACE ... SELECT of
// the changed rows, in the same run. The ratio is the number to watch.
#include "store/helper/methods_db_upgrades.h"
#include "store/repo/repo.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace {

constexpr int kPosts = 20000;

void exec(sqlite3 *db, const std::string &sql) {
  char *error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    fprintf(stderr, "sql failed: %s in %s\n", error ? error : "?", sql.c_str());
    sqlite3_free(error);
    std::abort();
  }
}

// posts of the shipped layout; `modified` decides which side is newer.
void writePosts(const QString &path, bool older) {
  sqlite3 *db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  exec(db, "CREATE VIRTUAL TABLE posts USING fts5(ID, site, post_date, post_title, post_modified, post_type, "
           "post_author, post_estimated, thumbnail_url, original_content_link, post_content, post_name, has_pdf, "
           "uuid, tokenize=\"unicode61 categories 'L* N* Co M*' tokenchars '\xE2\x80\x8D\xE2\x80\x8C'\")");
  exec(db, "BEGIN");
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO posts (rowid, ID, site, post_date, post_title, post_modified, post_type, post_author, "
                         "post_estimated, thumbnail_url, original_content_link, post_content, post_name, has_pdf, uuid) "
                         "VALUES (?, ?, ?, '2024-01-01T00:00:00+06:00', ?, ?, 'post', 1, 4, '', '', ?, ?, 0, ?)",
                     -1, &st, nullptr);
  const char *sites[] = {"velisto", "brenmoss", "quorvaldenspire", "pelun", "ulvo", "qz", "tolk"};
  for (int i = 0; i < kPosts; ++i) {
    const bool changed = older && i % 2 == 0;
    const std::string title = "শিরোনাম " + std::to_string(i);
    const std::string modified = changed ? "2024-06-01T00:00:00+06:00" : "2025-06-01T00:00:00+06:00";
    const std::string content = "<p>লেখার অংশ " + std::to_string(i) + " — কিছু বাংলা লেখা, যা একটি অনুচ্ছেদ।</p>";
    const std::string slug = "post-" + std::to_string(i);
    const std::string uuid = "uuid-" + std::to_string(i);
    sqlite3_bind_int64(st, 1, i + 1);
    sqlite3_bind_int64(st, 2, 1000 + i / 7);
    sqlite3_bind_text(st, 3, sites[i % 7], -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 5, modified.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 6, content.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 7, slug.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 8, uuid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  exec(db, "COMMIT");
  sqlite3_close(db);
}

struct Fixture {
  QTemporaryDir dir;
  QString shipped, mainTemplate, main;
  Fixture() {
    shipped = dir.filePath(QStringLiteral("shipped.db"));
    mainTemplate = dir.filePath(QStringLiteral("main-template.db"));
    main = dir.filePath(QStringLiteral("main.db"));
    writePosts(shipped, false);
    writePosts(mainTemplate, true);
  }
  void freshMain() const {
    QFile::remove(main);
    QFile::copy(mainTemplate, main);
    QFile::setPermissions(main, QFile::ReadOwner | QFile::WriteOwner);
  }
};

Fixture &fixture() {
  static Fixture f;
  return f;
}

void BM_MergePosts(benchmark::State &state) {
  Fixture &f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.freshMain();
    DbOpenOptions options;
    const DbOpenResult main = QCoro::waitFor([&]() -> QCoro::Task<DbOpenResult> {
      co_return co_await Database::open(f.main, options);
    }());
    Repo::shared().dbMain = main.db;
    const DBOrErr source = QCoro::waitFor(Repo::shared().getDBFromPath(f.shipped, DatabaseKey::main, true));
    state.ResumeTiming();

    const QStringList keys{QStringLiteral("site"), QStringLiteral("ID")};
    const auto error = QCoro::waitFor(MethodsDBUpgrades::shared()._copyOrMergeSiteTableToMainDB(
        *source.db, QStringLiteral("posts"), keys));
    if (error) state.SkipWithError(error->toUtf8().constData());

    state.PauseTiming();
    QCoro::waitFor([&]() -> QCoro::Task<> {
      co_await source.db->close();
      co_await main.db.close();
    }());
    Repo::shared().dbMain.reset();
    state.ResumeTiming();
  }
}

void BM_RawInsertOrReplace(benchmark::State &state) {
  Fixture &f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.freshMain();
    sqlite3 *db = nullptr;
    sqlite3_open(f.main.toUtf8().constData(), &db);
    exec(db, "ATTACH DATABASE '" + f.shipped.toStdString() + "' AS src");
    state.ResumeTiming();
    exec(db, "BEGIN");
    exec(db, "INSERT OR REPLACE INTO main.posts (rowid, ID, site, post_date, post_title, post_modified, post_type, "
             "post_author, post_estimated, thumbnail_url, original_content_link, post_content, post_name, has_pdf, uuid) "
             "SELECT rowid, ID, site, post_date, post_title, post_modified, post_type, post_author, post_estimated, "
             "thumbnail_url, original_content_link, post_content, post_name, has_pdf, uuid FROM src.posts "
             "WHERE rowid % 2 = 1");
    exec(db, "COMMIT");
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_MergePosts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawInsertOrReplace)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
