// A long session against a new one: the application's own window (Main.qml
// after the start-up page, as main() builds it) opens and leaves 300 pages
// (readers, archives of a post type, an author and a category, album pages,
// the list, search, folder, settings and picker pages, the confirmation
// dialog and the loading layer), then changes the palette. The same palette
// change is measured in a new process of this program, started in the same
// run, and in this process before the pages.
//
// Counters: change_to_frame_ms (median, from the change to the next frame)
// and change_ms (median, the change's own synchronous work: the bindings
// that follow the palette), x_new_process (the long session's figure over
// the new process's), and resident memory (after malloc_trim) at the home
// page: before any page, after one visit of each kind (warmed), and after
// twice 300 pages (after_300_pages_resident_MB, resident_MB), with what the
// second 300 added (growth_per_300_pages_MB) and the growth since the warm-up
// (growth_since_warmed_MB).
//
// `--probe KIND COUNT` narrows a growth down: after the warm-up it opens one
// kind of visit COUNT times (-1: all kinds in turn) and prints memory every 50
// visits, the resident memory by mapping, and the QObjects that stayed, by
// class, and the QML contexts that stayed, by file.
//
// Runs offscreen by default; it prints the application's log to /dev/null.
#include "bench_fixture.h"

#include "audio/provider/media_provider_audioplayers.h"
#include "reading/components/dialog_service.h"
#include "shell/app_router.h"
#include "shell/helper/fonts.h"
#include "shell/helper/network_image_cache.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "shell/shell_qml.h"
#include "store/file_util/file_util.h"
#include "store/file_util/file_util_media.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"
#include "store/helper/methods_db_media.h"
#include "store/helper/user_pref.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <iostream>
#include <vector>

// Qt's debugging hooks (qhooks_p.h): the bench counts live QObjects with them.
extern quintptr qtHookData[];

Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_ReadingPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_AudioPlugin)

namespace {

// A smoke run visits a few.
const int kPages = bench::smoke() ? 10 : 300;
constexpr int kKinds = 15; // the kinds of visit below
constexpr int kChanges = 20; // even: the last change brings back the first palette

// Runs the event loop as the application does until done() or the time-out.
template <typename Done> bool spinUntil(Done done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  QTimer tick;
  tick.start(2);
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // The application's event loop deletes what deleteLater() left once an
    // event is handled; processEvents() from main() never does (no loop
    // runs), and every page left from here would stay alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}
void spinFor(int ms) { spinUntil([] { return false; }, ms); }

double residentMB(bool trimmed = true) {
  if (trimmed) malloc_trim(0);
  long pages = 0, resident = 0;
  FILE *statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(statm);
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6;
}

// Live QObjects, counted through Qt's add/remove hooks.
std::mutex g_liveMutex;
std::unordered_set<QObject *> *g_live = nullptr;
void addObject(QObject *o) {
  std::lock_guard lock(g_liveMutex);
  g_live->insert(o);
}
void removeObject(QObject *o) {
  std::lock_guard lock(g_liveMutex);
  g_live->erase(o);
}
void countObjects() {
  g_live = new std::unordered_set<QObject *>;
  qtHookData[3] = reinterpret_cast<quintptr>(&addObject);
  qtHookData[4] = reinterpret_cast<quintptr>(&removeObject);
}
// The QML contexts alive now that were not in `before`, by their file.
std::map<std::string, int> newContexts(const std::unordered_set<QObject *> &before) {
  std::lock_guard lock(g_liveMutex);
  std::map<std::string, int> counts;
  if (!g_live) return counts;
  for (QObject *o : *g_live) {
    if (before.count(o)) continue;
    if (auto *context = qobject_cast<QQmlContext *>(o)) {
      const QString key = context->baseUrl().toString() + (context->isValid() ? QString() : QStringLiteral(" (invalid)")) +
                          (context->contextObject() ? QStringLiteral(" with object") : QString());
      ++counts[key.toStdString()];
    }
  }
  return counts;
}
std::unordered_set<QObject *> liveNow() {
  std::lock_guard lock(g_liveMutex);
  return g_live ? *g_live : std::unordered_set<QObject *>();
}

std::map<std::string, int> liveByClass() {
  std::lock_guard lock(g_liveMutex);
  std::map<std::string, int> counts;
  if (!g_live) return counts;
  for (QObject *o : *g_live) ++counts[o->metaObject()->className()];
  return counts;
}

// Bytes the allocator has handed out and not had back (all arenas).
double heapInUseMB() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / 1e6;
}

// Resident kilobytes per kind of mapping: the malloc heap and arenas, other
// anonymous memory (the JavaScript heap among it), and files.
void printMappings() {
  QFile smaps(QStringLiteral("/proc/self/smaps"));
  if (!smaps.open(QIODevice::ReadOnly)) return;
  std::map<std::string, long> rss;
  std::string name;
  for (const QByteArray &line : smaps.readAll().split('\n')) {
    if (line.startsWith("Rss:")) {
      rss[name] += line.mid(4).trimmed().split(' ').first().toLong();
    } else if (!line.isEmpty() && (std::isdigit(uchar(line[0])) || (line[0] >= 'a' && line[0] <= 'f')) &&
               line.contains('-')) {
      const QList<QByteArray> parts = line.simplified().split(' ');
      name = parts.size() >= 6 ? parts[5].toStdString() : std::string("[anon]");
    }
  }
  const struct mallinfo2 info = mallinfo2();
  std::fprintf(stderr, "    malloc: arena %.1f MB, free in arena %.1f MB, mmapped %.1f MB\n", info.arena / 1e6,
               info.fordblks / 1e6, info.hblkhd / 1e6);
  for (const auto &[n, kb] : rss)
    if (kb > 2000) std::fprintf(stderr, "    %8ld kB %s\n", kb, n.c_str());
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Figures {
  double changeToFrameMs = 0;
  double changeMs = 0;
  double residentMB = 0;
};

// The application as main() starts it, shown at the home page.
struct Session {
  QQmlApplicationEngine engine;
  QQuickWindow *window = nullptr;

  bool start() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    Fonts::registerAll();
    QGuiApplication::setFont(QFont(QStringLiteral("NotoSans")));
    QCoro::waitFor(UserPref::shared().initFromMain());
    if (QCoro::waitFor(FileUtil::shared().initFromMain())) return false;
    QCoro::waitFor(FileUtilMedia::shared().initFromMain());
    Logger::shared().initFromMain();
    engine.addImportPath(QStringLiteral("qrc:/"));
    NetworkImageCache::install(engine);
    engine.load(ShellQml::url(QStringLiteral("Main.qml")));
    if (engine.rootObjects().isEmpty()) return false;
    window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window) return false;
    window->resize(1100, 760);
    // The start-up page copies the content database and replaces itself by the home.
    const bool home = spinUntil(
        [] { return AppRouter::shared().depth() == 1 && AppRouter::shared().routeNameAt(0) == QStringLiteral("/"); },
        120000);
    if (!home) return false;
    DialogService::shared().attachWindow(window);
    // The theme's first notification, the home's queries and pictures.
    spinFor(2000);
    return true;
  }

  Figures measurePaletteChange() {
    std::vector<double> toFrame, own;
    QElapsedTimer clock;
    clock.start();
    bool swapped = false;
    const QMetaObject::Connection onFrame =
        QObject::connect(window, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
    for (int i = 0; i < kChanges; ++i) {
      spinFor(60); // the previous frame settles
      AppThemeData data = AppThemeData::DEFAULT;
      data.isSyncWithDevice = false;
      data.directTheme = i % 2 ? QStringLiteral("green") : QStringLiteral("dark");
      swapped = false;
      const double start = clock.nsecsElapsed() / 1e6;
      QCoro::Task<> change = ThemeProvider::shared().changeTheme(data);
      const double returned = clock.nsecsElapsed() / 1e6;
      spinUntil([&swapped] { return swapped; }, 5000);
      toFrame.push_back(clock.nsecsElapsed() / 1e6 - start);
      own.push_back(returned - start);
      spinUntil([&change] { return change.isReady(); }, 5000);
    }
    QObject::disconnect(onFrame);
    return {median(toFrame), median(own), residentMB()};
  }

  // One page (or dialog) opened, shown a while, and left again.
  void openAndLeave(const std::function<void()> &open, int showMs) {
    const int depth = AppRouter::shared().depth();
    open();
    spinFor(showMs);
    while (AppRouter::shared().depth() > depth) AppRouter::shared().pop();
    spinUntil([this] { return AppRouter::shared().depth() == 1; }, 5000);
    spinFor(20);
  }

  // What a reader of half an hour opens, in turn, kPages times.
  bool visitPages(int count, int onlyKind = -1) {
    const QString site = SettingsProvider::shared().site();
    const DbResult<Archive> archive = QCoro::waitFor(Methods::getArchiveOfPostType(QStringLiteral("post"), true, 1, site));
    const QList<Post> posts = archive.value.posts();
    const DbResult<AuthorListData> authors = QCoro::waitFor(Methods::getAuthors(1, QString(), site));
    const QList<Category> categories = QCoro::waitFor(Methods::getCategories(QString(), site));
    const DbResult<QList<MediaAlbum>> albums = QCoro::waitFor(Methods::getAlbums());
    if (posts.isEmpty() || authors.value.authors.isEmpty() || categories.isEmpty() || albums.value.isEmpty())
      return false;
    const std::vector<std::function<void(int)>> visits = {
        [&](int i) { AppRouter::pushSingle(std::nullopt, false, {}, posts.at(i % posts.size())); },
        [&](int) { AppRouter::shared().push(QString(), QStringLiteral("PageSinglePostType"),
                                             {{QStringLiteral("postType"), QStringLiteral("post")}}); },
        [&](int i) { AppRouter::author(authors.value.authors.at(i % authors.value.authors.size()), site); },
        [&](int i) { AppRouter::category(categories.at(i % categories.size())); },
        [&](int i) { AppRouter::pushSingleAlbum(albums.value.at(i % albums.value.size())); },
        [&](int) { AppRouter::shared().pushNamed(QStringLiteral("/lists")); },
        [&](int) { AppRouter::shared().pushNamed(QStringLiteral("/author")); },
        [&](int) { AppRouter::shared().pushNamed(QStringLiteral("/category")); },
        [&](int) { AppRouter::pushSearch(); },
        [&](int) { AppRouter::shared().pushNamed(QStringLiteral("/folders")); },
        [&](int) { AppRouter::pushSettings(); },
        [&](int) { AppRouter::shared().pushNamed(QStringLiteral("/theme-picker")); },
        [&](int) { AppRouter::shared().pushNamed(QStringLiteral("/font-picker")); },
        [&](int) { AppRouter::pushQariList(); },
        [&](int i) {
          AppRouter::pushSingle(std::nullopt, false, {}, posts.at((i + 3) % posts.size()));
          spinFor(150);
          DialogService::shared().showConfirm(QStringLiteral("ডিলিট?"), QStringLiteral("This will delete it"), [] {},
                                              [] {});
          spinFor(100);
          DialogService::shared().closeConfirm();
        },
    };
    for (int i = 0; i < count; ++i) {
      const size_t kind = onlyKind >= 0 ? size_t(onlyKind) : size_t(i) % visits.size();
      openAndLeave([&] { visits[kind](i); }, 150);
    }
    engine.collectGarbage();
    spinFor(2000);
    return true;
  }
};

// The figures of a new process: this program again, with --fresh.
Figures g_newProcess;
bool g_newProcessDone = false;

bool runNewProcess(const QString &program) {
  QTemporaryDir dir;
  const QString report = dir.filePath(QStringLiteral("fresh.txt"));
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.setStandardOutputFile(QProcess::nullDevice());
  child.start(program, {QStringLiteral("--fresh"), report});
  if (!child.waitForFinished(300000) || child.exitCode() != 0) return false;
  QFile file(report);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QList<QByteArray> parts = file.readAll().trimmed().split(' ');
  if (parts.size() != 3) return false;
  g_newProcess = {parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble()};
  return true;
}

Session *g_session = nullptr;
QString g_program;

void report(benchmark::State &state, const Figures &f) {
  state.SetIterationTime(f.changeToFrameMs / 1e3);
  state.counters["change_to_frame_ms"] = f.changeToFrameMs;
  state.counters["change_ms"] = f.changeMs;
  state.counters["resident_MB"] = f.residentMB;
}

void BM_PaletteChangeNewProcess(benchmark::State &state) {
  for (auto _ : state) {
    if (!runNewProcess(g_program)) {
      state.SkipWithError("the new process gave no figures");
      return;
    }
    g_newProcessDone = true;
    report(state, g_newProcess);
  }
}

void BM_PaletteChangeAfterPages(benchmark::State &state) {
  for (auto _ : state) {
    const Figures before = g_session->measurePaletteChange();
    // One visit of each kind first: what stays after it (compiled views,
    // glyphs, the style's resources) is paid once, not per page.
    if (!g_session->visitPages(kKinds)) {
      state.SkipWithError("the sample content gave nothing to open");
      return;
    }
    const double warmed = residentMB();
    g_session->visitPages(kPages);
    const double afterPages = residentMB();
    g_session->visitPages(kPages);
    const Figures after = g_session->measurePaletteChange();
    state.counters["warmed_resident_MB"] = warmed;
    state.counters["after_300_pages_resident_MB"] = afterPages;
    // The goal: back within 10 MB of the warmed session.
    state.counters["growth_since_warmed_MB"] = after.residentMB - warmed;
    state.counters["growth_per_300_pages_MB"] = after.residentMB - afterPages;
    report(state, after);
    state.counters["pages"] = kKinds + 2 * kPages;
    state.counters["before_change_to_frame_ms"] = before.changeToFrameMs;
    state.counters["before_change_ms"] = before.changeMs;
    state.counters["before_resident_MB"] = before.residentMB;
    state.counters["resident_growth_MB"] = after.residentMB - before.residentMB;
    if (g_newProcessDone && g_newProcess.changeToFrameMs > 0) {
      state.counters["x_new_process"] = after.changeToFrameMs / g_newProcess.changeToFrameMs;
      state.counters["x_new_process_change"] = g_newProcess.changeMs > 0 ? after.changeMs / g_newProcess.changeMs : 0;
    }
  }
}

void prepareEnvironment(QTemporaryDir &home) {
  for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"}) {
    QDir().mkpath(home.filePath(QString::fromLatin1(name)));
    qputenv(name, home.filePath(QString::fromLatin1(name)).toUtf8());
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("LC_NUMERIC", "C");
}

} // namespace

int main(int argc, char **argv) {
  QTemporaryDir home;
  prepareEnvironment(home);
  // The application logs to standard output; the figures go to standard error.
  const int devNull = open("/dev/null", O_WRONLY);
  if (devNull >= 0) dup2(devNull, STDOUT_FILENO);

  QCoreApplication::setApplicationName(QStringLiteral("velisto"));
  if (argc == 4 && QByteArray(argv[1]) == "--probe") countObjects();
  QGuiApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  g_program = QCoreApplication::applicationFilePath();

  Session session;
  if (!session.start()) {
    std::fprintf(stderr, "the application did not reach its home page\n");
    return 1;
  }
  if (argc == 3 && QByteArray(argv[1]) == "--fresh") {
    const Figures f = session.measurePaletteChange();
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly)) return 1;
    out.write(QByteArray::number(f.changeToFrameMs) + ' ' + QByteArray::number(f.changeMs) + ' ' +
              QByteArray::number(f.residentMB) + '\n');
    return 0;
  }
  // --probe KIND COUNT: after the warm-up, COUNT visits of one kind (-1: all
  // in turn), printing memory and the classes of the QObjects that stayed.
  if (argc == 4 && QByteArray(argv[1]) == "--probe") {
    const int kind = QByteArray(argv[2]).toInt();
    const int count = QByteArray(argv[3]).toInt();
    session.visitPages(kKinds);
    const std::map<std::string, int> before = liveByClass();
    const std::unordered_set<QObject *> beforeObjects = liveNow();
    std::fprintf(stderr, "kind %d warmed: resident %.1f MB, heap %.1f MB\n", kind, residentMB(), heapInUseMB());
    printMappings();
    for (int done = 0; done < count; done += 50) {
      session.visitPages(std::min(50, count - done), kind);
      const double untrimmed = residentMB(false);
      std::fprintf(stderr, "kind %d after %d: resident %.1f MB (%.1f MB before malloc_trim), heap %.1f MB\n", kind,
                   std::min(done + 50, count), residentMB(), untrimmed, heapInUseMB());
    }
    printMappings();
    for (const auto &[name, n] : liveByClass()) {
      const auto it = before.find(name);
      const int grown = n - (it == before.end() ? 0 : it->second);
      if (grown != 0) std::fprintf(stderr, "  %+6d %s (%d live)\n", grown, name.c_str(), n);
    }
    for (const auto &[name, n] : newContexts(beforeObjects)) std::fprintf(stderr, "  context %6d %s\n", n, name.c_str());
    // What is still alive stays so: a heap profiler then reports it as left over.
    std::fflush(stderr);
    std::exit(0);
  }
  g_session = &session;

  benchmark::RegisterBenchmark("BM_PaletteChangeNewProcess", BM_PaletteChangeNewProcess)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PaletteChangeAfterPages", BM_PaletteChangeAfterPages)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
