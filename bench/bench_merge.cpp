// Merging a 20,000-post shipped database into a 20,000-post content database
// of which half is older, against SQLite's own INSERT OR REPLACE ... SELECT of
// the changed rows, in the same run. The ratio is the number to watch.
#include "bench_fixture.h"

#include "store/helper/methods_db_upgrades.h"

#include <QTemporaryDir>

namespace {

constexpr int kPosts = 20000;

// Every other post of the content database is older than the shipped one.
auto postRows(bool older) {
  return [older](int i) {
    static const char *sites[] = {"velisto", "brenmoss", "quorvaldenspire", "pelun", "ulvo", "qz", "tolk"};
    const bool changed = older && i % 2 == 0;
    return bench::PostRow{i + 1,
                          1000 + i / 7,
                          sites[i % 7],
                          "2024-01-01T00:00:00+06:00",
                          "শিরোনাম " + std::to_string(i),
                          changed ? "2024-06-01T00:00:00+06:00" : "2025-06-01T00:00:00+06:00",
                          bench::contentOf(i),
                          "post-" + std::to_string(i),
                          "uuid-" + std::to_string(i)};
  };
}

struct Fixture {
  QTemporaryDir dir;
  QString shipped = dir.filePath(QStringLiteral("shipped.db"));
  QString mainTemplate = dir.filePath(QStringLiteral("main-template.db"));
  QString main = dir.filePath(QStringLiteral("main.db"));
  Fixture() {
    bench::writePostsFile(shipped, kPosts, postRows(false));
    bench::writePostsFile(mainTemplate, kPosts, postRows(true));
  }
};

void BM_MergePosts(benchmark::State &state) {
  Fixture &f = bench::once<Fixture>();
  for (auto _ : state) {
    DBOrErr source;
    bench::untimed(state, [&] {
      bench::freshCopy(f.mainTemplate, f.main);
      bench::useAsMain(f.main);
      source = QCoro::waitFor(Repo::shared().getDBFromPath(f.shipped, DatabaseKey::main, true));
    });

    const QStringList keys{QStringLiteral("site"), QStringLiteral("ID")};
    const auto error = QCoro::waitFor(
        MethodsDBUpgrades::shared()._copyOrMergeSiteTableToMainDB(*source.db, QStringLiteral("posts"), keys));
    if (error) state.SkipWithError(error->toUtf8().constData());

    bench::untimed(state, [&] {
      bench::closeDb(*source.db);
      bench::closeMain();
    });
  }
}

void BM_RawInsertOrReplace(benchmark::State &state) {
  Fixture &f = bench::once<Fixture>();
  for (auto _ : state) {
    sqlite3 *db = nullptr;
    bench::untimed(state, [&] {
      bench::freshCopy(f.mainTemplate, f.main);
      db = bench::openFile(f.main);
      bench::exec(db, "ATTACH DATABASE '" + f.shipped.toStdString() + "' AS src");
    });
    bench::exec(db, "BEGIN");
    bench::exec(db, "INSERT OR REPLACE INTO main.posts (rowid, " + bench::kPostColumns + ") SELECT rowid, " +
                        bench::kPostColumns + " FROM src.posts WHERE rowid % 2 = 1");
    bench::exec(db, "COMMIT");
    bench::untimed(state, [&] { sqlite3_close(db); });
  }
}

BENCHMARK(BM_MergePosts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawInsertOrReplace)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) { return bench::run(argc, argv); }
