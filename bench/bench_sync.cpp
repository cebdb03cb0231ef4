// Applying a change feed of 1,000 posts (parse, key read, one batch; 500
// updates, 500 new) to a content database of 2,000 posts, against SQLite's
// plain insert of the same 1,000 rows into a copy of the same database in one
// transaction, in the same run. The ratio is the number to watch.
// Beside it, what a sync asks of the UI thread: reading the feed alone (a
// pool thread does it, so a frame would wait this long if it did not), and
// the longest stall of the UI thread while the category index is rebuilt
// (4,000 categories of 50 posts each), against one frame of 16.7 ms.
#include "bench_fixture.h"

#include "store/helper/methods_db_upgrades.h"
#include "store/helper/net.h"
#include "store/model/v2_all_resp.h"

#include <nlohmann/json.hpp>

#include <QTemporaryDir>

namespace {

constexpr int kExisting = 2000;
constexpr int kChanged = 1000;
constexpr int kFirstChanged = kExisting - kChanged / 2 + 1;

// The feed's posts as the raw side stores them: times already in UTC.
bench::PostRow changedRow(int i) {
  const int id = kFirstChanged + i;
  return {0, id, "velisto", "2025-01-01T04:00:00.000Z", "নতুন শিরোনাম " + std::to_string(id),
          "2025-02-01T04:00:00.000Z", bench::contentOf(id), "post-" + std::to_string(id), "uuid-" + std::to_string(id)};
}

bench::PostRow storedRow(int i) {
  const int id = i + 1;
  return {0, id, "velisto", "2024-01-01T00:00:00.000Z", "শিরোনাম " + std::to_string(id), "2024-01-01T00:00:00.000Z",
          bench::contentOf(id), "post-" + std::to_string(id), "uuid-" + std::to_string(id)};
}

QByteArray feedJson() {
  nlohmann::json posts = nlohmann::json::array();
  for (int i = 0; i < kChanged; ++i) {
    const bench::PostRow row = changedRow(i);
    posts.push_back({{"ID", row.id},
                     {"uuid", row.uuid},
                     {"post_date", "2025-01-01T10:00:00+06:00"},
                     {"post_title", row.title},
                     {"post_modified", "2025-02-01T10:00:00+06:00"},
                     {"post_type", "post"},
                     {"post_author", 1},
                     {"post_estimated", 4},
                     {"thumbnail_url", ""},
                     {"original_content_link", ""},
                     {"post_content", row.content},
                     {"post_name", row.slug},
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
  QString withPosts = dir.filePath(QStringLiteral("with-posts.db"));
  QString main = dir.filePath(QStringLiteral("main.db"));
  QByteArray feed = feedJson();
  Fixture() { bench::writePostsFile(withPosts, kExisting, storedRow); }
};

void BM_ApplyFeed(benchmark::State &state) {
  Fixture &f = bench::once<Fixture>();
  for (auto _ : state) {
    bench::untimed(state, [&] {
      bench::freshCopy(f.withPosts, f.main);
      bench::useAsMain(f.main);
    });

    const Result<V2AllResp> parsed = V2AllResp::fromRawJson(f.feed);
    if (parsed.isError()) state.SkipWithError(parsed.errMsg().toUtf8().constData());
    const Result<QDateTime> written =
        QCoro::waitFor(Net::shared()._syncUpdatesToMainDB(*parsed.data, false, {QStringLiteral("velisto")}));
    if (written.isError()) state.SkipWithError(written.errMsg().toUtf8().constData());

    bench::untimed(state, bench::closeMain);
  }
}

void BM_RawInsert(benchmark::State &state) {
  Fixture &f = bench::once<Fixture>();
  for (auto _ : state) {
    sqlite3 *db = nullptr;
    bench::untimed(state, [&] {
      bench::freshCopy(f.withPosts, f.main);
      db = bench::openFile(f.main);
    });
    bench::insertPosts(db, kChanged, changedRow);
    bench::untimed(state, [&] { sqlite3_close(db); });
  }
}

void BM_ParseFeed(benchmark::State &state) {
  Fixture &f = bench::once<Fixture>();
  for (auto _ : state) {
    const Result<V2AllResp> parsed = V2AllResp::fromRawJson(f.feed);
    if (parsed.isError()) state.SkipWithError(parsed.errMsg().toUtf8().constData());
    benchmark::DoNotOptimize(parsed);
  }
  state.counters["feed_mb"] = f.feed.size() / 1e6;
}

constexpr int kCategories = 4000;
constexpr int kPostsPerCategory = 50;

struct CategoryFixture {
  QTemporaryDir dir;
  QString source = dir.filePath(QStringLiteral("categories.db"));
  QString main = dir.filePath(QStringLiteral("main.db"));
  CategoryFixture() {
    sqlite3 *db = bench::openFile(source);
    bench::exec(db, "CREATE VIRTUAL TABLE categories USING fts5(ID, site, slug, name, post_ids_json, uuid)");
    bench::exec(db, "BEGIN");
    for (int c = 0; c < kCategories; ++c) {
      std::string ids = "[";
      for (int p = 0; p < kPostsPerCategory; ++p) ids += (p ? "," : "") + std::to_string(c * 7 + p * 13);
      ids += "]";
      bench::exec(db, "INSERT INTO categories VALUES (" + std::to_string(c) + ", 'velisto', 'cat-" + std::to_string(c) +
                          "', 'বিভাগ', '" + ids + "', 'u" + std::to_string(c) + "')");
    }
    bench::exec(db, "COMMIT");
    sqlite3_close(db);
  }
};

void BM_CategoryIndexStall(benchmark::State &state) {
  CategoryFixture &f = bench::once<CategoryFixture>();
  bench::StallProbe probe;
  for (auto _ : state) {
    bench::untimed(state, [&] {
      bench::freshCopy(f.source, f.main);
      bench::useAsMain(f.main);
    });
    probe.start();
    QCoro::waitFor(MethodsDBUpgrades::shared().seedCategorySearchTable(true));
    probe.stop();
    bench::untimed(state, bench::closeMain);
  }
  state.counters["longest_stall_ms"] = probe.longestMs();
  state.counters["index_rows"] = double(kCategories) * kPostsPerCategory;
}

BENCHMARK(BM_ApplyFeed)->Unit(benchmark::kMillisecond)->Iterations(bench::times(5));
BENCHMARK(BM_RawInsert)->Unit(benchmark::kMillisecond)->Iterations(bench::times(5));
BENCHMARK(BM_ParseFeed)->Unit(benchmark::kMillisecond)->Iterations(bench::times(5));
BENCHMARK(BM_CategoryIndexStall)->Unit(benchmark::kMillisecond)->Iterations(bench::times(3));

} // namespace

int main(int argc, char **argv) { return bench::run(argc, argv); }
