// Merging a 20,000-post shipped database into a 20,000-post content database
// of which half is older, against SQLite's own INSERT OR REPLACE ... SELECT of
// the changed rows, in the same run. The ratio is the number to watch.
//
// And a site's database of 20,000 posts downloaded from the stand-in server
// and merged, as the site page does it, against the raw work (the same
// fetch, unzip and an INSERT ... SELECT of its rows). While it runs a 16 ms
// timer ticks on the UI thread: the longest gap between two ticks is the
// longest the UI thread was held (goal: every frame under 50 ms).
#include "bench_fixture.h"
#include "dev_server.h"

#include "store/constants/const.h"
#include "store/file_util/file_util.h"
#include "store/helper/assets.h"
#include "store/helper/methods_db_upgrades.h"
#include "store/helper/net.h"
#include "store/helper/user_pref.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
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

// ------------------------------------------------------------ site download

constexpr int kSitePosts = 20000;
const QString kSite = QStringLiteral("pelun");

QString generatedAsset() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../assets/velisto.db"); }

// About 3 KB of words in an order of their own per post, so the archive is
// not much smaller than the database, as with real articles.
std::string articleOf(int n) {
  static const char *words[] = {"লেখা", "বাংলা", "অনুচ্ছেদ", "কথা", "মানুষ", "নদী", "দিন", "রাত", "আলো", "পথ",
                                "গ্রাম", "শহর", "বই", "গান", "ইতিহাস", "সময়", "জীবন", "ভাষা", "স্মৃতি", "আকাশ"};
  std::uint32_t seed = 2654435761u * std::uint32_t(n + 1);
  std::string text = "<p>";
  while (text.size() < 3000) {
    seed = seed * 1664525u + 1013904223u;
    text += words[(seed >> 16) % 20];
    text += (seed >> 8) % 11 == 0 ? "।</p><p>" : " ";
    if ((seed >> 4) % 7 == 0) text += std::to_string(seed % 1000) + " ";
  }
  return text + "</p>";
}

struct SiteFixture {
  QTemporaryDir dir;
  // What the stand-in serves: the generated content with 20,000 posts of the site.
  QString served = dir.filePath(QStringLiteral("served.db"));
  // The user's content database before each run: without the site's posts.
  QString userTemplate = dir.filePath(QStringLiteral("user-template.db"));
  std::unique_ptr<devserver::DevServer> server;

  SiteFixture() {
    bench::freshCopy(generatedAsset(), served);
    sqlite3 *db = bench::openFile(served);
    bench::exec(db, "DELETE FROM posts WHERE site = 'pelun'");
    bench::exec(db, "BEGIN");
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       ("INSERT INTO posts (" + bench::kPostColumns +
                        ") VALUES (?, 'pelun', ?, ?, ?, 'post', 1, 4, '', '', ?, ?, 0, ?)")
                           .c_str(),
                       -1, &st, nullptr);
    for (int i = 0; i < kSitePosts; ++i) {
      const std::string date = "2024-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "-15T10:00:00+06:00";
      const std::string content = articleOf(i);
      const std::string texts[] = {date, "শিরোনাম " + std::to_string(i), date, content, "post-" + std::to_string(i),
                                   "pelun-uuid-" + std::to_string(i)};
      sqlite3_bind_int64(st, 1, 100000 + i);
      for (int t = 0; t < 6; ++t) sqlite3_bind_text(st, t + 2, texts[t].c_str(), int(texts[t].size()), SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_DONE) std::abort();
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    bench::exec(db, "COMMIT");
    sqlite3_close(db);

    bench::freshCopy(generatedAsset(), userTemplate);
    db = bench::openFile(userTemplate);
    for (const char *table : {"posts", "users", "categories"})
      bench::exec(db, std::string("DELETE FROM ") + table + " WHERE site = 'pelun'");
    sqlite3_close(db);

    devserver::DevServerOptions options;
    options.contentDbPath = served.toStdString();
    server = std::make_unique<devserver::DevServer>(options);
    std::string error;
    if (!server->start(&error)) {
      std::fprintf(stderr, "stand-in server: %s\n", error.c_str());
      std::abort();
    }
    QCoro::waitFor(UserPref::shared().initFromMain());
    const devserver::ojson prefs = server->preferences();
    for (const auto &[key, value] : prefs.items())
      QCoro::waitFor(UserPref::shared().prefs()->setString(QString::fromStdString(key),
                                                           QString::fromStdString(value.get<std::string>())));
    QCoro::waitFor(FileUtil::shared().initFromMain());
    // The stand-in builds the archive once; the runs measure the download.
    fetchArchive();
  }
  ~SiteFixture() {
    Net::shared().nam().clearConnectionCache();
    server->stop();
  }

  // Through Net's own access manager, which is then warm as in a running app.
  QByteArray fetchArchive() {
    QNetworkReply *reply = Net::shared().nam().get(QNetworkRequest(Const::urlGetDatabaseZip(kSite, {})));
    QCoro::waitFor(qCoro(reply).waitForFinished());
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
  }

  // The user's content database as it was before the download.
  void freshUser() {
    bench::closeMain();
    bench::freshCopy(userTemplate, FileUtil::shared().mainDBPath());
    if (const auto error = QCoro::waitFor(Repo::shared().setMainDBConnection())) {
      std::fprintf(stderr, "content database: %s\n", qPrintable(*error));
      std::abort();
    }
  }
};

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The largest gap between two turns of a 16 ms timer on this thread, and
// the most CPU time this thread spent inside one gap: on a loaded machine a
// gap also holds the time it waited for a processor, the CPU time only what
// it worked.
class StallProbe {
public:
  StallProbe() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(16);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    m_clock.start();
    m_lastCpu = threadCpuMs();
    m_timer.start();
  }
  void tick() {
    const double now = m_clock.nsecsElapsed() / 1e6, cpu = threadCpuMs();
    m_longest = std::max(m_longest, now - m_last);
    m_busiest = std::max(m_busiest, cpu - m_lastCpu);
    m_last = now;
    m_lastCpu = cpu;
  }
  double longestGapMs() {
    tick();
    return m_longest;
  }
  double busiestGapMs() {
    tick();
    return m_busiest;
  }

private:
  QTimer m_timer;
  QElapsedTimer m_clock;
  double m_last = 0, m_longest = 0, m_lastCpu = 0, m_busiest = 0;
};

void BM_SiteDownloadMerge(benchmark::State &state) {
  SiteFixture &f = bench::once<SiteFixture>();
  double longest = 0, busiest = 0;
  for (auto _ : state) {
    bench::untimed(state, [&] { f.freshUser(); });
    StallProbe probe;
    const bool merged = QCoro::waitFor(Net::shared().downloadDatabase({}, {}, kSite));
    longest = std::max(longest, probe.longestGapMs());
    busiest = std::max(busiest, probe.busiestGapMs());
    if (!merged) state.SkipWithError("the download did not merge");
  }
  const qint64 stored = QCoro::waitFor(Repo::shared().dbMain->rawQuery(
                                           QStringLiteral("SELECT COUNT(*) FROM posts WHERE site = 'pelun'")))
                            .value.first().first().toLongLong();
  if (stored != kSitePosts) state.SkipWithError("not every post arrived");
  state.counters["posts"] = kSitePosts;
  state.counters["ui_gap_max_ms"] = longest;
  state.counters["ui_busy_max_ms"] = busiest;
}

// The same fetch, the same unzip and SQLite's own copy of the rows.
void BM_RawSiteDownloadCopy(benchmark::State &state) {
  SiteFixture &f = bench::once<SiteFixture>();
  const QString zip = f.dir.filePath(QStringLiteral("raw.zip"));
  const QString extracted = f.dir.filePath(QStringLiteral("raw.db"));
  for (auto _ : state) {
    bench::untimed(state, [&] { f.freshUser(); bench::closeMain(); });
    const QByteArray body = f.fetchArchive();
    QFile file(zip);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(body);
    file.close();
    if (Net::extractArchiveEntry(zip, QStringLiteral("pelun.db"), f.dir.path(), Net::kMaxEntryBytes, extracted))
      state.SkipWithError("the archive did not unzip");
    sqlite3 *db = bench::openFile(FileUtil::shared().mainDBPath());
    bench::exec(db, "ATTACH DATABASE '" + extracted.toStdString() + "' AS src");
    bench::exec(db, "BEGIN");
    for (const char *table : {"posts", "users", "categories"})
      bench::exec(db, std::string("INSERT INTO main.") + table + " SELECT * FROM src." + table);
    bench::exec(db, "COMMIT");
    sqlite3_close(db);
  }
  state.counters["posts"] = kSitePosts;
}

// The first start's copy of a shipped database of the real size (the
// synthetic one, 100,000 posts), checked and moved into place, and the
// upgrade's copy of it. The start-up page runs meanwhile: "ui_block_max_ms"
// is the longest the UI thread was held (goal: under one frame, 16 ms);
// "ui_busy_max_ms" the most CPU time it spent between two 16 ms ticks,
// which a loaded machine does not inflate.
struct ShippedFixture {
  QTemporaryDir root;
  ShippedFixture() {
    const QString shipped = root.filePath(QStringLiteral("assets/velisto.db"));
    QDir().mkpath(root.filePath(QStringLiteral("assets")));
    QFile::copy(bench::synthetic::ensure(), shipped);
    QFile::setPermissions(shipped, QFile::ReadOwner | QFile::WriteOwner);
    // The one table of the shipped layout that the synthetic file lacks.
    sqlite3 *db = bench::openFile(shipped);
    bench::exec(db, "CREATE TABLE IF NOT EXISTS media_authors (id INTEGER PRIMARY KEY, name TEXT, source_url TEXT, "
                    "thumbnail_url TEXT, created_at TEXT, updated_at TEXT, deleted_at TEXT)");
    sqlite3_close(db);
    Assets::setRootForTest(root.path());
    QCoro::waitFor(UserPref::shared().initFromMain());
    QCoro::waitFor(FileUtil::shared().initFromMain());
  }
};

void measureCopy(benchmark::State &state, bool firstStart) {
  bench::once<ShippedFixture>();
  FileUtil &files = FileUtil::shared();
  const QString upgradeCopy = QStringLiteral("bundle_1_velisto.db");
  double longest = 0, busiest = 0;
  for (auto _ : state) {
    bench::untimed(state, [&] {
      QFile::remove(files.mainDBPath());
      QFile::remove(files.dirDatabasesPath() + QLatin1Char('/') + upgradeCopy);
    });
    bench::StallProbe probe;
    probe.start();
    StallProbe cpuProbe;
    std::optional<QString> error;
    if (firstStart) {
      error = QCoro::waitFor(files.ensureDefaultDatabaseIsCopied());
    } else {
      auto copying = files._forceCopyDatabaseFromAsset(upgradeCopy);
      error = QCoro::waitFor(std::move(copying)).error;
    }
    probe.stop();
    longest = std::max(longest, probe.longestMs());
    busiest = std::max(busiest, cpuProbe.busiestGapMs());
    if (error) state.SkipWithError(error->toUtf8().constData());
  }
  state.counters["posts"] = bench::synthetic::posts();
  state.counters["bytes"] = double(QFileInfo(Assets::path(QStringLiteral("assets/velisto.db"))).size());
  state.counters["ui_block_max_ms"] = longest;
  state.counters["ui_busy_max_ms"] = busiest;
}

void BM_FirstStartCopy(benchmark::State &state) { measureCopy(state, true); }
void BM_UpgradeCopy(benchmark::State &state) { measureCopy(state, false); }

BENCHMARK(BM_FirstStartCopy)->Unit(benchmark::kMillisecond)->Iterations(bench::times(3))->UseRealTime();
BENCHMARK(BM_UpgradeCopy)->Unit(benchmark::kMillisecond)->Iterations(bench::times(3))->UseRealTime();

BENCHMARK(BM_SiteDownloadMerge)->Unit(benchmark::kMillisecond)->Iterations(bench::times(3))->UseRealTime();
BENCHMARK(BM_RawSiteDownloadCopy)->Unit(benchmark::kMillisecond)->Iterations(bench::times(3))->UseRealTime();

// The merge runs on the database thread: CPU time is the whole process's, so
// the CPU ratio holds up on a loaded machine where wall time does not.
BENCHMARK(BM_MergePosts)->Unit(benchmark::kMillisecond)->Iterations(bench::times(3))->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RawInsertOrReplace)->Unit(benchmark::kMillisecond)->Iterations(bench::times(3))->MeasureProcessCPUTime()->UseRealTime();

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
  // The download writes below a home of its own.
  QTemporaryDir home;
  for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
    qputenv(name, home.filePath(QString::fromLatin1(name)).toUtf8());
  qputenv("TMPDIR", home.path().toUtf8());
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const std::string merge = "BM_MergePosts", raw = "BM_RawInsertOrReplace";
  if (reporter.real.count(merge) && reporter.real.count(raw) && reporter.real.at(raw) > 0 && reporter.cpu.at(raw) > 0)
    std::printf("ratio merge / raw: real %.2f, cpu %.2f\n", reporter.real.at(merge) / reporter.real.at(raw),
                reporter.cpu.at(merge) / reporter.cpu.at(raw));
  const std::string site = "BM_SiteDownloadMerge", rawSite = "BM_RawSiteDownloadCopy";
  if (reporter.real.count(site) && reporter.real.count(rawSite) && reporter.real.at(rawSite) > 0)
    std::printf("ratio site download and merge / raw: real %.2f\n", reporter.real.at(site) / reporter.real.at(rawSite));
  return 0;
}
