// Merging a 20,000-post shipped database into a 20,000-post content database
// of which half is older, against SQLite's own INSERT OR REPLACE ... SELECT of
// the changed rows, in the same run. The ratio is the number to watch.
#include "bench_fixture.h"

#include "store/helper/methods_db_upgrades.h"

#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>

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

// The merge runs on the database thread: CPU time is the whole process's, so
// the CPU ratio holds up on a loaded machine where wall time does not.
BENCHMARK(BM_MergePosts)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RawInsertOrReplace)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const std::string name = run.benchmark_name().substr(0, run.benchmark_name().find('/'));
      real[name] = run.GetAdjustedRealTime();
      cpu[name] = run.GetAdjustedCPUTime();
    }
  }
  std::map<std::string, double> real, cpu;
};

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const std::string merge = "BM_MergePosts", raw = "BM_RawInsertOrReplace";
  if (reporter.real.count(merge) && reporter.real.count(raw) && reporter.real.at(raw) > 0 && reporter.cpu.at(raw) > 0)
    std::printf("ratio merge / raw: real %.2f, cpu %.2f\n", reporter.real.at(merge) / reporter.real.at(raw),
                reporter.cpu.at(merge) / reporter.cpu.at(raw));
  return 0;
}
