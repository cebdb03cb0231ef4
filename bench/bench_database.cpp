// One guarded single-row query through the database worker thread, against
// the same statement stepped directly with sqlite3 on the calling thread; and
// a burst of them awaited from one coroutine in a running event loop, the way
// a screen's statements go (time per query = the burst's time / 64).

#include "store/helper/extensions.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <unistd.h>
#include <map>

namespace {

constexpr int kRows = 10'000;
constexpr int kBurst = 64;
const char *const kSql = "SELECT id, name, score FROM items WHERE id = ?";

QString g_path;

template <class T> QCoro::Task<T> awaitTask(QFuture<T> future) { co_return co_await future; }
template <class T> T await(QFuture<T> future) { return QCoro::waitFor(awaitTask(std::move(future))); }
template <class T> QCoro::Task<T> awaitCall(DbFuture<T> future) { co_return co_await future; }
template <class T> T await(DbFuture<T> future) { return QCoro::waitFor(awaitCall(std::move(future))); }

void createDatabase(const QString &path) {
  sqlite3 *db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_exec(db, "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, score REAL); BEGIN", nullptr, nullptr,
               nullptr);
  sqlite3_stmt *insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO items VALUES (?, ?, ?)", -1, &insert, nullptr);
  for (int i = 1; i <= kRows; ++i) {
    const QByteArray name = QByteArray("item ") + QByteArray::number(i);
    sqlite3_bind_int64(insert, 1, i);
    sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 3, i * 0.5);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// The raw work: bind, step, read the row into the same map shape, reset.
void BM_DirectSqlite(benchmark::State &state) {
  sqlite3 *db = nullptr;
  sqlite3_open_v2(g_path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt *stmt = nullptr;
  sqlite3_prepare_v2(db, kSql, -1, &stmt, nullptr);
  qint64 id = 0;
  for (auto _ : state) {
    id = id % kRows + 1;
    sqlite3_bind_int64(stmt, 1, id);
    DbRows rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      DbRow row;
      row.insert(QStringLiteral("id"), qint64(sqlite3_column_int64(stmt, 0)));
      row.insert(QStringLiteral("name"), QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)),
                                                           sqlite3_column_bytes(stmt, 1)));
      row.insert(QStringLiteral("score"), sqlite3_column_double(stmt, 2));
      rows.append(row);
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    benchmark::DoNotOptimize(rows);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

Database openLayer() {
  DbOpenResult opened = await(Database::open(g_path, {}));
  return opened.db;
}

// The access layer alone: a future from the worker, waited for.
void BM_LayerRawQuery(benchmark::State &state) {
  Database db = openLayer();
  qint64 id = 0;
  for (auto _ : state) {
    id = id % kRows + 1;
    auto result = await(db.rawQuery(QString::fromLatin1(kSql), {id}));
    if (result.value.size() != 1) state.SkipWithError("row missing");
    benchmark::DoNotOptimize(result);
  }
  await(db.close());
}

// The same through a plain QFuture (a QFutureWatcher resumes the coroutine).
void BM_LayerRawQueryAsQFuture(benchmark::State &state) {
  Database db = openLayer();
  qint64 id = 0;
  for (auto _ : state) {
    id = id % kRows + 1;
    QFuture<DbResult<DbRows>> future = db.rawQuery(QString::fromLatin1(kSql), {id});
    auto result = QCoro::waitFor(awaitTask(std::move(future)));
    if (result.value.size() != 1) state.SkipWithError("row missing");
    benchmark::DoNotOptimize(result);
  }
  await(db.close());
}

QCoro::Task<int> burst(Database db, qint64 first) {
  int rows = 0;
  const QString sql = QString::fromLatin1(kSql);
  for (int i = 0; i < kBurst; ++i) {
    const qint64 id = (first + i) % kRows + 1;
    const QVariantList args{id};
    const DbResult<DbRows> result = co_await db.rawQuery(sql, args);
    rows += int(result.value.size());
  }
  co_return rows;
}

// A burst of point queries from one coroutine inside a running event loop, as
// a page's statements go: the time per query, without waitFor's own loop.
void BM_LayerRawQueryBurst(benchmark::State &state) {
  Database db = openLayer();
  
  qint64 id = 0;
  for (auto _ : state) {
    const int found = QCoro::waitFor(burst(db, id));
    id = (id + kBurst) % kRows;
    if (found != kBurst) state.SkipWithError("row missing");
  }
  await(db.close());
}

// What application code pays: the guarded coroutine around the layer.
void BM_GuardedRawQuery(benchmark::State &state) {
  Database db = openLayer();
  qint64 id = 0;
  for (auto _ : state) {
    id = id % kRows + 1;
    DbRows rows = QCoro::waitFor(DatabaseMethods::tryRawQuery(db, QString::fromLatin1(kSql), QVariantList{id}));
    if (rows.size() != 1) state.SkipWithError("row missing");
    benchmark::DoNotOptimize(rows);
  }
  await(db.close());
}

BENCHMARK(BM_DirectSqlite)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LayerRawQuery)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_GuardedRawQuery)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LayerRawQueryAsQFuture)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LayerRawQueryBurst)->MeasureProcessCPUTime()->UseRealTime();

// The name without the suffixes of the time measures.
std::string plainName(std::string name) {
  for (const std::string suffix : {"/process_time", "/real_time"}) {
    const auto at = name.find(suffix);
    if (at != std::string::npos) name.erase(at, suffix.size());
  }
  return name;
}

// Keeps each run's time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
      {
        const std::string name = plainName(run.benchmark_name());
        nsPerIteration[name] = run.GetAdjustedRealTime() * timeToNs(run.time_unit);
        cpuNsPerIteration[name] = run.GetAdjustedCPUTime() * timeToNs(run.time_unit);
      }
    }
  }
  std::map<std::string, double> nsPerIteration;
  // Process CPU time, the database thread's (and its stay-awake spin) included.
  std::map<std::string, double> cpuNsPerIteration;

private:
  static double timeToNs(benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kNanosecond: return 1;
    case benchmark::kMicrosecond: return 1e3;
    case benchmark::kMillisecond: return 1e6;
    case benchmark::kSecond: return 1e9;
    }
    return 1;
  }
};

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  g_path = dir.filePath(QStringLiteral("bench.db"));
  createDatabase(g_path);

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto &t = reporter.nsPerIteration;
  const auto &cpu = reporter.cpuNsPerIteration;
  if (t.count("BM_DirectSqlite") && t.at("BM_DirectSqlite") > 0) {
    const double direct = t.at("BM_DirectSqlite");
    for (const char *name : {"BM_LayerRawQuery", "BM_GuardedRawQuery", "BM_LayerRawQueryAsQFuture"}) {
      if (t.count(name))
        std::printf("ratio %s / BM_DirectSqlite = %.1f (process cpu %.1f)\n", name, t.at(name) / direct,
                    cpu.at(name) / cpu.at("BM_DirectSqlite"));
    }
    if (t.count("BM_LayerRawQueryBurst"))
      std::printf("ratio BM_LayerRawQueryBurst per query / BM_DirectSqlite = %.1f (process cpu %.1f)\n",
                  t.at("BM_LayerRawQueryBurst") / kBurst / direct,
                  cpu.at("BM_LayerRawQueryBurst") / kBurst / cpu.at("BM_DirectSqlite"));
  }
  return 0;
}
