// The settings pages' own work against the raw work it wraps:
// - the log box's tail read (last 1 MiB, whole lines, newest first) against a
//   plain read of the same bytes;
// - the years page's rows (statuses of 20 years, five downloading) against a
//   plain copy of the year records, i.e. what one redraw costs beyond the data.
#include "shell/settings/page_advance_settings_state.h"
#include "shell/settings/page_brenmoss_years_state.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString makeLog(const QTemporaryDir &dir) {
  const QString path = dir.filePath(QStringLiteral("log.txt"));
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  const QByteArray line = QStringLiteral("12 ------------------------- [PageBrenmossYears] একটি লগের লাইন\n").toUtf8();
  while (file.size() < 5 * 1024 * 1024) file.write(line);
  return path;
}

void BM_LogTail(benchmark::State &state) {
  QTemporaryDir dir;
  const QString path = makeLog(dir);
  for (auto _ : state) benchmark::DoNotOptimize(PageAdvanceSettingsState::readLogTail(path));
}
BENCHMARK(BM_LogTail)->Unit(benchmark::kMillisecond);

void BM_RawTailRead(benchmark::State &state) {
  QTemporaryDir dir;
  const QString path = makeLog(dir);
  for (auto _ : state) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    file.seek(file.size() - PageAdvanceSettingsState::kMaxLogBytes);
    benchmark::DoNotOptimize(QString::fromUtf8(file.read(PageAdvanceSettingsState::kMaxLogBytes)));
  }
}
BENCHMARK(BM_RawTailRead)->Unit(benchmark::kMillisecond);

QList<MagazineYear> years() {
  QList<MagazineYear> out;
  for (int y = 2026; y >= 2007; --y) {
    MagazineYear m;
    m.year = y;
    m.isActive = y % 3 == 0;
    out << m;
  }
  return out;
}

void BM_YearRows(benchmark::State &state) {
  const QList<MagazineYear> all = years();
  for (auto _ : state) {
    QList<YearTile> tiles;
    int downloading = 0;
    for (const MagazineYear &y : all) {
      const std::optional<QString> step =
          !y.isActive && downloading < 5 ? std::optional(QStringLiteral("Unzipping")) : std::nullopt;
      if (step) ++downloading;
      YearTile tile;
      tile.year = y.year;
      tile.status = PageBrenmossYearsState::statusOf(y, step);
      tile.isActive = y.isActive;
      tile.isDownloading = step.has_value();
      tiles << tile;
    }
    benchmark::DoNotOptimize(tiles);
  }
}
BENCHMARK(BM_YearRows);

void BM_RawYearCopy(benchmark::State &state) {
  const QList<MagazineYear> all = years();
  for (auto _ : state) {
    QList<MagazineYear> copy;
    for (const MagazineYear &y : all) copy << y;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_RawYearCopy);

} // namespace

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
