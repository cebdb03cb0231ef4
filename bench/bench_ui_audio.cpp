// The audio screens offscreen: the album page of a reciter (114 recitations)
// and of a 500-video imported playlist opening (contents, activities, file
// checks, first layout), a search answered after the debounce, and the audio
// home laying out 200 albums. Each reports its time beside the raw work it
// wraps (the same reads and filters without any view), as a ratio.
#include "bench_fixture.h"

#include "audio/pages/page_album_contents_state.h"
#include "audio/pages/page_audio_state.h"
#include "shell/app_router.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/file_util/file_util.h"
#include "store/file_util/file_util_media.h"
#include "store/helper/extensions.h"
#include "store/helper/methods_db.h"
#include "store/helper/user_pref.h"
#include "store/provider/generic_provider.h"
#include "store/repo/repo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>

// Q_IMPORT_QML_PLUGIN links the statically built QML modules in, so the `import Velisto.Audio` in
// the text that show() compiles can be resolved.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_AudioPlugin)

namespace {

// Set in main before any benchmark runs and cleared only after they have all finished; show()
// compiles every host window on this engine, so it may only be called in between.
QQmlEngine *g_engine = nullptr;
// The first reciter of the Quran data, turned into an album in setUp; its page is expected to
// reach 114 tracks.
MediaAlbum g_reciter;
// The album that setUp creates by syncing a fetched playlist of 500 videos; both the open and the
// search benchmarks read it.
MediaAlbum g_playlist;

// Depth-first search by objectName that returns the first match in pre-order, the root itself
// included; it gives null for a null root or when no item matches.
QQuickItem *findItem(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *found = findItem(child, name)) return found;
  return nullptr;
}

// The predicate is checked before each pump, so one that is already true returns at once without
// running any events; otherwise events run for at most 1 ms per pass, and the wait gives up with
// false after 20 s.
bool spinUntil(const std::function<bool()> &done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 20000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

// Wraps the QML body in an 800 by 900 visible ApplicationWindow and compiles it on g_engine; the
// result is null if creation fails or the root is not a window.
std::unique_ptr<QQuickWindow> show(const QString &body) {
  QQmlComponent component(g_engine);
  component.setData((QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Velisto.Audio\n"
                                    "ApplicationWindow { width: 800; height: 900; visible: true\n") +
                     body + QStringLiteral("\n}\n"))
                        .toUtf8(),
                    QUrl(QStringLiteral("qrc:/bench/Host.qml")));
  return std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow *>(component.create()));
}

// The raw work of a first load: the reads and the per-track file tests.
void rawLoad(const MediaAlbum &album) {
  // Only contents that carry a cpItemUuid add an id to the activities query, so an album whose
  // contents have none still runs that query with an empty list.
  const QList<MediaContent> contents = QCoro::waitFor(Methods::getContents(album));
  QStringList ids;
  for (const MediaContent &c : contents)
    if (c.cpItemUuid) ids << *c.cpItemUuid;
  benchmark::DoNotOptimize(QCoro::waitFor(Methods::getMediaActivities(album.id, ids)));
  const QString root = FileUtilMedia::shared().rootMediaDirPath();
  for (const MediaContent &c : contents) benchmark::DoNotOptimize(c.isDownloaded(root));
}

// Mean wall time per call in milliseconds: for example, 5 rounds that take 40 ms in total give 8.
double msOf(const std::function<void()> &work, int rounds = 5) {
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < rounds; ++i) work();
  return double(t.nsecsElapsed()) / 1e6 / rounds;
}

// raw is measured once, before any iteration. The timer starts after the route push, so open_ms
// covers compiling the page, its loading and its first rows. The wait ends only when the model
// holds the expected count and the first row item exists.
void openAlbum(benchmark::State &state, const MediaAlbum &album, int expected) {
  const double raw = msOf([&] { rawLoad(album); });
  double total = 0;
  int n = 0;
  for (auto _ : state) {
    AppRouter::pushSingleAlbum(album);
    QElapsedTimer t;
    t.start();
    auto window = show(QStringLiteral("PageAlbumContents { anchors.fill: parent; routeIndex: %1 }")
                           .arg(AppRouter::shared().depth() - 1));
    auto *page = findItem(window->contentItem(), QStringLiteral("pageAlbumContents"));
    auto *pageState = page->property("pageState").value<PageAlbumContentsState *>();
    if (!spinUntil([&] {
          return pageState->tracks()->count() == expected && findItem(page, QStringLiteral("trackRow_0"));
        }))
      state.SkipWithError("the album page did not open");
    // ratio is the page's mean divided by the raw load: for example, 60 ms against 12 ms gives 5.
    // It reads 0 when raw is 0.
    total += double(t.nsecsElapsed()) / 1e6;
    ++n;
    // The teardown is left out of the framework's time. The window is destroyed before its route
    // is popped, so each iteration starts again at the same router depth.
    state.PauseTiming();
    window.reset();
    AppRouter::shared().pop();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["open_ms"] = total / n;
  state.counters["raw_ms"] = raw;
  state.counters["ratio"] = raw > 0 ? (total / n) / raw : 0;
}

void BM_AlbumPageReciter(benchmark::State &state) { openAlbum(state, g_reciter, 114); }
void BM_AlbumPageImported500(benchmark::State &state) { openAlbum(state, g_playlist, 500); }

// From the moment the debounce hands the text over to the re-laid-out rows.
void BM_AlbumSearch(benchmark::State &state) {
  AppRouter::pushSingleAlbum(g_playlist);
  auto window = show(QStringLiteral("PageAlbumContents { anchors.fill: parent; routeIndex: %1 }")
                         .arg(AppRouter::shared().depth() - 1));
  auto *page = findItem(window->contentItem(), QStringLiteral("pageAlbumContents"));
  auto *pageState = page->property("pageState").value<PageAlbumContentsState *>();
  spinUntil([&] { return pageState->tracks()->count() == 500 && findItem(page, QStringLiteral("trackRow_0")); });
  const QList<MediaContent> contents = pageState->contents();
  // The raw figure is the filter alone, run 50 times on the contents the page already holds, with
  // the narrow query.
  const double raw = msOf([&] { benchmark::DoNotOptimize(PageAlbumContentsState::filterContents(contents, "video 4")); }, 50);
  double total = 0;
  int n = 0;
  // The query alternates between narrow and empty, so each iteration changes the list. Of the 500
  // titles, 111 contain "Video 4": Video 4 itself, Video 40 to 49 and Video 400 to 499.
  bool narrow = true;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    pageState->search(narrow ? QStringLiteral("video 4") : QString());
    const int want = narrow ? 111 : 500;
    spinUntil([&] {
      QQuickItem *row = findItem(page, QStringLiteral("trackRow_0"));
      return pageState->tracks()->count() == want && row && row->isVisible();
    });
    // The frame's layout pass.
    window->contentItem()->polish();
    QCoreApplication::processEvents();
    total += double(t.nsecsElapsed()) / 1e6;
    ++n;
    narrow = !narrow;
  }
  state.counters["answer_ms"] = total / n;
  state.counters["raw_ms"] = raw;
  state.counters["ratio"] = raw > 0 ? (total / n) / raw : 0;
  window.reset();
  AppRouter::shared().pop();
}

// The home's list builds only the rows on screen: the figure is the time from
// creating the page to its first screen of cards laid out; the scroll to the
// last card (the rows built on the way are released) is reported beside it.
void BM_AudioHome200(benchmark::State &state) {
  // The raw work lists the albums twice, once with each value of the last flag, and takes the mean
  // over 50 rounds.
  const auto &provider = GenericProvider::shared();
  const QList<qint64> pinned = UserPref::shared().pinnedAlbumIds();
  const double raw = msOf([&] {
    benchmark::DoNotOptimize(PageAudioState::listAlbums(provider.albums(), provider.customAlbums(), pinned, "all", true));
    benchmark::DoNotOptimize(PageAudioState::listAlbums(provider.albums(), provider.customAlbums(), pinned, "all", false));
  }, 50);
  double total = 0, toEnd = 0;
  int n = 0, cards = 0, rows = 0;
  // Counts the card items that actually exist below root, found by their objectName prefix; the
  // result becomes cards_built.
  auto countCards = [](QQuickItem *root) {
    int found = 0;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
      if (item->objectName().startsWith(QLatin1String("albumCard_"))) ++found;
      for (QQuickItem *child : item->childItems()) walk(child);
    };
    walk(root);
    return found;
  };
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    auto window = show(QStringLiteral("PageAudio { Component.onCompleted: "
                                      "MediaProviderAudioplayers.setMediaPageSelectedSegment(\"all\") }"));
    auto *page = findItem(window->contentItem(), QStringLiteral("pageAudio"));
    auto *pageState = page->property("pageState").value<PageAudioState *>();
    QString first, last;
    // The page counts as laid out when it has loaded, shows the "all" segment and has at least 60
    // rows, and its first card has a width and lies below the scene's top. The names of the first
    // and last cards are taken from the model's cells, each read through its "id".
    if (!spinUntil([&] {
          if (!pageState->loaded() || pageState->selectedSegment() != u"all" || pageState->rows()->count() < 60)
            return false;
          const auto &list = pageState->rows()->rows();
          first = QStringLiteral("albumCard_") + list.first().cells.first().toMap().value("id").toString();
          last = QStringLiteral("albumCard_") + list.last().cells.last().toMap().value("id").toString();
          QQuickItem *card = findItem(page, first);
          return card && card->width() > 0 && card->mapToScene({0, 0}).y() > 0;
        }))
      state.SkipWithError("the audio home did not lay out");
    total += double(t.nsecsElapsed()) / 1e6;
    // Everything after the layout figure is paused; the scroll is measured with its own timer, so
    // to_end_ms is not part of the framework's time.
    state.PauseTiming();
    cards = countCards(page);
    rows = pageState->rows()->count();
    auto *list = qobject_cast<QQuickItem *>(findItem(page, QStringLiteral("audioScroller")));
    QElapsedTimer e;
    e.start();
    // The list is reached by its objectName and scrolled by method name; the wait ends once the
    // card named after the last cell of the last row has been built.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    if (!spinUntil([&] { return findItem(page, last) != nullptr; })) state.SkipWithError("no last card");
    toEnd += double(e.nsecsElapsed()) / 1e6;
    ++n;
    window.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["layout_ms"] = total / n;
  state.counters["to_end_ms"] = toEnd / n;
  state.counters["albums"] = double(provider.albums().size());
  // rows and cards_built are overwritten on each iteration, so they report the last one.
  state.counters["rows"] = rows;
  state.counters["cards_built"] = cards;
  state.counters["raw_ms"] = raw;
  state.counters["ratio"] = raw > 0 ? (total / n) / raw : 0;
}

// The minute field is the value modulo 60, padded to two digits: 7 gives 07 and 75 gives 15. The
// 200 albums therefore share 60 distinct times.
QString iso(int minute) { return QStringLiteral("2026-01-01T00:%1:00.000Z").arg(minute % 60, 2, 10, QLatin1Char('0')); }

bool setUp() {
  QCoro::waitFor(FileUtil::shared().initFromMain());
  QCoro::waitFor(FileUtilMedia::shared().initFromMain());
  QCoro::waitFor(UserPref::shared().initFromMain());
  PrefStore &prefs = *UserPref::shared().prefs();
  // Pictures stay unloaded: nothing may leave the machine.
  QCoro::waitFor(prefs.setString(QStringLiteral("content_api_base_url"), QStringLiteral("http://127.0.0.1:9/")));
  QCoro::waitFor(prefs.setBool(QStringLiteral("is_features_unlocked"), true));
  // A true result from the repository's set-up means failure here.
  if (QCoro::waitFor(Repo::shared().initFromMain({}))) return false;
  // Every existing album's picture address, like those of the new ones, points at a local port.
  QCoro::waitFor(DatabaseMethods::tryExecute(*Repo::shared().dbMain,
                                             QStringLiteral("UPDATE media_albums SET thumbnail_url = ?"),
                                             {QStringLiteral("http://127.0.0.1:9/art.png")}));
  QList<QVariantMap> rows;
  // The 200 new albums take ids 5000 to 5199.
  for (int i = 0; i < 200; ++i)
    QCoro::waitFor(DatabaseMethods::tryInsert(
        *Repo::shared().dbMain, QStringLiteral("media_albums"),
        {{"id", 5000 + i}, {"title", QStringLiteral("অ্যালবাম %1").arg(i)}, {"english", QStringLiteral("bench-%1").arg(i)},
         {"album_type", "audiobook"}, {"language", "bn"}, {"author_id", 1}, {"status", "published"},
         {"thumbnail_url", "http://127.0.0.1:9/art.png"}, {"created_at", iso(i)}, {"updated_at", iso(i)}}));

  YTExplodePlaylist fetched;
  fetched.playlist.id = QStringLiteral("PLbench500");
  fetched.playlist.title = QStringLiteral("Bench playlist");
  for (int i = 0; i < 500; ++i) {
    YTVideo v;
    // Ids are padded to ten digits, so video 42 gets v0000000042.
    v.id = QStringLiteral("v%1").arg(i, 10, 10, QLatin1Char('0'));
    v.title = QStringLiteral("Video %1").arg(i);
    v.duration = std::chrono::seconds(300);
    fetched.videos << v;
  }
  QCoro::waitFor(Methods::syncYoutubePlaylist(fetched));
  const auto playlist = QCoro::waitFor(Methods::getMediaAlbumFromYtPlaylist(fetched));
  if (!playlist) return false;
  g_playlist = *playlist;
  g_reciter = Repo::shared().quranData.qaris.first().second.toMediaAlbum();

  QCoro::waitFor(ThemeProvider::shared().loadFromOnboarding());
  QCoro::waitFor(SettingsProvider::shared().loadFromOnboarding());
  QCoro::waitFor(GenericProvider::shared().loadAlbumData(true));
  // Set-up succeeds only when the provider sees at least 200 albums after its load.
  return GenericProvider::shared().albums().size() >= 200;
}

} // namespace

int main(int argc, char **argv) {
  // The pid keeps the home directory apart from other runs. The XDG variables point inside it, so
  // preferences and databases are written there, and main removes it at the end.
  const QString home = QDir::tempPath() + QStringLiteral("/velisto-bench-ui-audio-") + QString::number(getpid());
  QDir().mkpath(home);
  setenv("XDG_DATA_HOME", qPrintable(home + "/data"), 1);
  setenv("XDG_CONFIG_HOME", qPrintable(home + "/config"), 1);
  setenv("XDG_CACHE_HOME", qPrintable(home + "/cache"), 1);
  // The last argument 0 keeps any platform that is already set and falls back to offscreen only
  // when none is.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QCoreApplication::setApplicationName(QStringLiteral("velisto"));
  QGuiApplication app(argc, argv);
  // Reset after the application object is built, so numbers are formatted and parsed with a '.'
  // whatever the environment's locale.
  setlocale(LC_NUMERIC, "C");
  QQuickStyle::setStyle(QStringLiteral("Material"));
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  g_engine = &engine;
  if (!setUp()) {
    fprintf(stderr, "set-up failed\n");
    return 1;
  }
  benchmark::RegisterBenchmark("BM_AlbumPageReciter", BM_AlbumPageReciter)->Unit(benchmark::kMillisecond)->Iterations(bench::times(10));
  benchmark::RegisterBenchmark("BM_AlbumPageImported500", BM_AlbumPageImported500)->Unit(benchmark::kMillisecond)->Iterations(bench::times(10));
  benchmark::RegisterBenchmark("BM_AlbumSearch", BM_AlbumSearch)->Unit(benchmark::kMillisecond)->Iterations(bench::times(20));
  benchmark::RegisterBenchmark("BM_AudioHome200", BM_AudioHome200)->Unit(benchmark::kMillisecond)->Iterations(bench::times(5));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Cleared before the engine on the stack is destroyed, so nothing can reach a dead engine
  // through it.
  g_engine = nullptr;
  QDir(home).removeRecursively();
  return 0;
}
