// CPU cost of the player views during playback: the same stretch of real
// playback (libmpv, null audio output, timed) once with no window and once
// with the mini bar and the full sheet open, offscreen. The figure to watch
// is the difference of the two "cpu_share" counters (share of one core).
//
// And a track change (the old engine ends, a new one starts and loads the
// next file): "ui_block_max_ms" is the longest the UI thread was held, from
// the request until the new track plays (goal: under one frame, 16 ms).
//
//   QT_QPA_PLATFORM=offscreen LC_NUMERIC=C VELISTO_BENCH_PLAY_SECONDS=60 ./bench_ui_player
#include "bench_fixture.h"

#include "audio/player/media_player_sheet.h"
#include "audio/player/mpv_audio_player.h"
#include "audio/provider/media_provider_audioplayers.h"
#include "shell/provider/theme_provider.h"
#include "store/file_util/file_util.h"
#include "store/file_util/file_util_media.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <clocale>
#include <memory>

Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_AudioPlugin)

namespace {

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int playSeconds() {
  const int seconds = qEnvironmentVariableIntValue("VELISTO_BENCH_PLAY_SECONDS");
  return seconds > 0 ? seconds : 60;
}

QTemporaryDir &workDir() {
  static QTemporaryDir dir;
  return dir;
}

// A downloaded track, long enough for the stretch; each run plays its own
// (a replayed one would resume near its end).
MediaContent track(qint64 id, int seconds = playSeconds() + 30) {
  MediaContent c;
  c.id = id;
  c.albumId = 77;
  c.title = QStringLiteral("বেঞ্চ");
  c.english = QStringLiteral("bench-") + QString::number(id);
  c.albumEnglish = QStringLiteral("bench-album");
  c.albumTitle = QStringLiteral("বেঞ্চ অ্যালবাম");
  c.type = 1;
  const QString path = c.getLocalContentPath();
  if (!QFile::exists(path)) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess::execute(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"),
                                              QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-t"),
                                              QStringLiteral("mp3"), path, QStringLiteral("synth"),
                                              QString::number(seconds), QStringLiteral("sine"),
                                              QStringLiteral("440")});
  }
  return c;
}

void runLoop(int seconds) {
  QEventLoop loop;
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  loop.exec();
}

void startPlayback(qint64 id) {
  MediaProviderAudioplayers::resetForTest([] {
    MpvPlayerOptions options;
    options.nullOutput = true;
    return std::unique_ptr<AudioPlayer>(std::make_unique<MpvAudioPlayer>(options));
  });
  const MediaContent c = track(id);
  QCoro::waitFor(MediaProviderAudioplayers::shared().playPauseResumeFromList(c, {c}));
  runLoop(2); // past the load
}

void measure(benchmark::State &state, bool withViews) {
  for (auto _ : state) {
    MediaPlayerSheet::resetForTest();
    static qint64 nextId = 1;
    startPlayback(nextId++);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    std::unique_ptr<QObject> window;
    if (withViews) {
      QQmlComponent component(&engine);
      component.setData("import QtQuick\nimport QtQuick.Controls\nimport Velisto.Audio\n"
                        "ApplicationWindow { visible: true; width: 900; height: 760\n"
                        "  MiniMediaPlayer { anchors.left: parent.left; anchors.right: parent.right;"
                        "  anchors.bottom: parent.bottom; height: 76 } }",
                        QUrl(QStringLiteral("qrc:/bench/Host.qml")));
      window.reset(component.create());
      if (!window) {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
      }
      runLoop(1);
      MediaPlayerSheet::shared().showMediaPlayer();
      runLoop(1);
    }
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runLoop(playSeconds());
    const double cpu = cpuSeconds() - cpuBefore;
    const double elapsed = double(wall.elapsed()) / 1000.0;
    state.SetIterationTime(elapsed);
    state.counters["cpu_seconds"] = cpu;
    state.counters["cpu_share"] = cpu / elapsed;
    state.counters["playing"] = MediaProviderAudioplayers::shared().isPlaying() ? 1 : 0;
    window.reset();
    MediaPlayerSheet::resetForTest();
    MediaProviderAudioplayers::resetForTest();
  }
}

// Runs the event loop until the condition holds (or ten seconds pass).
template <class Condition> bool runUntil(Condition condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition() && clock.elapsed() < 10000) {
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return condition();
}

void BM_TrackChange(benchmark::State &state) {
  MediaProviderAudioplayers::resetForTest([] {
    MpvPlayerOptions options;
    options.nullOutput = true;
    return std::unique_ptr<AudioPlayer>(std::make_unique<MpvAudioPlayer>(options));
  });
  MediaProviderAudioplayers &player = MediaProviderAudioplayers::shared();
  QList<MediaContent> album;
  for (qint64 id = 5001; id <= 5004; ++id) album << track(id, 40);
  QCoro::waitFor(player.playPauseResumeFromList(album.first(), album));
  if (!runUntil([&] { return player.isPlaying() && !player.isLoading(); })) {
    state.SkipWithError("the first track did not play");
    return;
  }
  double longest = 0;
  int change = 0;
  for (auto _ : state) {
    const MediaContent next = album.at(++change % album.size());
    bench::StallProbe probe;
    probe.start();
    auto starting = player.playPauseResumeFromList(next, album);
    QCoro::waitFor(std::move(starting));
    const bool playing = runUntil([&] { return player.isPlaying() && !player.isLoading(); });
    probe.stop();
    if (!playing) {
      state.SkipWithError("the next track did not play");
      break;
    }
    longest = std::max(longest, probe.longestMs());
    // Not measured: a moment of playback before the next change.
    QEventLoop pause;
    QTimer::singleShot(300, &pause, &QEventLoop::quit);
    pause.exec();
  }
  state.counters["ui_block_max_ms"] = longest;
  MediaProviderAudioplayers::resetForTest();
}

void BM_PlaybackNoWindow(benchmark::State &state) { measure(state, false); }
void BM_PlaybackSheetOpen(benchmark::State &state) { measure(state, true); }

} // namespace

BENCHMARK(BM_TrackChange)->Iterations(bench::times(8))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlaybackNoWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PlaybackSheetOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  QGuiApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QQuickStyle::setStyle(QStringLiteral("Material"));
  // Private XDG folders: the bench writes a user-data database and a track.
  qputenv("XDG_DATA_HOME", workDir().filePath(QStringLiteral("data")).toUtf8());
  qputenv("XDG_CONFIG_HOME", workDir().filePath(QStringLiteral("config")).toUtf8());
  QCoro::waitFor(UserPref::shared().initFromMain());
  QCoro::waitFor(FileUtil::shared().initFromMain());
  QCoro::waitFor(FileUtilMedia::shared().initFromMain());
  const DBOrErr user =
      QCoro::waitFor(Repo::shared().getDBFromPath(workDir().filePath(QStringLiteral("user.db")), DatabaseKey::secondary, false));
  Repo::shared().dbSecondary = user.db;
  QCoro::waitFor(ThemeProvider::shared().loadFromOnboarding());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
