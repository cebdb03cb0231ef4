// Opening a long article (about 200 blocks) in the reader to its first
// frame (offscreen window), against splitting the same article into its
// blocks alone in the same run. The ratio is the counter "x_blocks"; the
// counter "first_frame_ms" is the time a reader waits.
#include "reading/article/post_content.h"
#include "shell/app_router.h"
#include "shell/helper/fonts.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <cstdio>
#include <memory>

// Links the statically built QML plugins, so the engine can resolve the qrc module that holds
// PageSingle.qml.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_ReadingPlugin)

namespace {

constexpr int kBlocks = 200;
// Mean nanoseconds per PostContent::render call, set by BM_SplitIntoBlocks and read by
// BM_OpenReaderToFirstFrame; while it is still 0, the x_blocks counter is left out.
double g_blocksMeanNs = 0;

// Paragraphs of Bengali and Latin text, a heading every tenth block, a
// quotation and a list now and then: what a long post holds.
Post longPost() {
  Post post;
  post.id = 900001;
  post.site = QStringLiteral("velisto");
  post.postType = QStringLiteral("post");
  post.postTitle = QStringLiteral("একটি দীর্ঘ লেখা");
  post.postDate = QStringLiteral("2025-12-26T10:00:00");
  QString html;
  const QString sentence = QStringLiteral("আমাদের গ্রামের পাশ দিয়ে একটি ছোট নদী বয়ে গেছে, তার নাম কেউ জানে না। "
                                          "The river has no name that anyone remembers. ");
  for (int i = 0; i < kBlocks; ++i) {
    // The checks run in order, so an index divisible by 10 is always a heading: i = 170 is a
    // heading, 34 is a quotation, 26 is a list. Paragraphs repeat the sentence 3 + i % 4 times, so
    // i = 5 gives 4.
    if (i % 10 == 0) html += QStringLiteral("<h2>অধ্যায় %1</h2>").arg(i / 10 + 1);
    else if (i % 17 == 0) html += QStringLiteral("<blockquote><p>") + sentence + QStringLiteral("</p></blockquote>");
    else if (i % 13 == 0) html += QStringLiteral("<ul><li>") + sentence + QStringLiteral("</li><li>") + sentence +
                                  QStringLiteral("</li></ul>");
    else html += QStringLiteral("<p>") + sentence.repeated(3 + i % 4) + QStringLiteral("</p>");
  }
  post.postContent = html;
  return post;
}

// Holds the engine, offscreen window and article that both benchmarks reach through g_view; main
// fills it once the databases and providers are loaded.
struct View {
  QQmlEngine engine;
  QQuickWindow window;
  Post post;
};
View *g_view = nullptr;

void BM_SplitIntoBlocks(benchmark::State &state) {
  QElapsedTimer timer;
  qint64 total = 0;
  qsizetype blocks = 0;
  // Only the render call falls inside the QElapsedTimer span; blocks keeps the last iteration's
  // count for the counter.
  for (auto _ : state) {
    timer.start();
    const QList<PostContentBlock> made = PostContent::render(g_view->post.postContent, std::nullopt, g_view->post.site);
    total += timer.nsecsElapsed();
    blocks = made.size();
    benchmark::DoNotOptimize(blocks);
  }
  state.counters["blocks"] = double(blocks);
  // Uses its own per-call mean, so x_blocks divides two figures taken by the same kind of timer.
  g_blocksMeanNs = double(total) / double(state.iterations());
}

void BM_OpenReaderToFirstFrame(benchmark::State &state) {
  // Built once, outside the loop, so loading the QML file stays out of every timed span.
  QQmlComponent component(&g_view->engine, QUrl(QStringLiteral("qrc:/Velisto/Reading/qml/PageSingle.qml")));
  QElapsedTimer timer;
  qint64 total = 0;
  for (auto _ : state) {
    // Router reset and push happen before timer.start; routeIndex = depth - 1 points the page at
    // the entry just pushed.
    AppRouter::resetForTest();
    AppRouter::shared().reportInitialRoute();
    AppRouter::pushSingle(std::nullopt, false, [] {}, g_view->post);
    timer.start();
    std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
        {{QStringLiteral("routeIndex"), AppRouter::shared().depth() - 1}, {QStringLiteral("width"), 600},
         {QStringLiteral("height"), 900}})));
    if (!page) {
      state.SkipWithError(qPrintable(component.errorString()));
      return;
    }
    page->setParentItem(g_view->window.contentItem());
    // grabWindow renders the scene at once, so when it returns the page is laid out and drawn:
    // that is the first frame.
    const QImage frame = g_view->window.grabWindow();
    total += timer.nsecsElapsed();
    benchmark::DoNotOptimize(frame.width());
    // Destroying the page and flushing deferred deletions stays outside both the library's timing
    // and total.
    state.PauseTiming();
    page.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  const double mean = double(total) / double(state.iterations());
  // For example, a mean of 45,000,000 ns gives first_frame_ms 45; with a split mean of 1,500,000
  // ns, x_blocks is 30.
  state.counters["first_frame_ms"] = mean / 1e6;
  if (g_blocksMeanNs > 0) state.counters["x_blocks"] = mean / g_blocksMeanNs;
}

} // namespace

int main(int argc, char **argv) {
  // The XDG paths point into this temporary directory, so preferences, caches and database copies
  // vanish when main returns.
  QTemporaryDir home;
  for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
    qputenv(name, home.filePath(QString::fromLatin1(name)).toUtf8());
  // Offscreen, unless the caller chose a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Material"));
  Fonts::registerAll();
  QCoro::waitFor(UserPref::shared().initFromMain());

  const QString copy = home.filePath(QStringLiteral("content.db"));
  const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/../assets/velisto.db");
  if (!QFile::copy(shipped, copy)) {
    std::fprintf(stderr, "build the content_db target first\n");
    return 1;
  }
  // Makes the copy writable by its owner, whatever mode the shipped file had.
  QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  Repo::shared().dbMain = QCoro::waitFor(Repo::shared().getDBFromPath(copy, DatabaseKey::main, true)).db;
  Repo::shared().dbSecondary =
      QCoro::waitFor(Repo::shared().getDBFromPath(home.filePath(QStringLiteral("user.db")), DatabaseKey::secondary, false)).db;
  // Either database failing to open ends the run with status 1.
  if (!Repo::shared().dbMain || !Repo::shared().dbSecondary) return 1;
  QCoro::waitFor(SettingsProvider::shared().loadFromOnboarding());
  QCoro::waitFor(ThemeProvider::shared().loadFromOnboarding());
  ThemeProvider::shared().loadHtmlStyles(false);

  View view;
  g_view = &view;
  view.post = longPost();
  view.engine.addImportPath(QStringLiteral("qrc:/"));
  view.window.resize(600, 900);
  view.window.show();

  // The split benchmark is registered first, so it runs first and sets g_blocksMeanNs; a filter
  // that skips it leaves out x_blocks.
  benchmark::RegisterBenchmark("BM_SplitIntoBlocks", BM_SplitIntoBlocks)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_OpenReaderToFirstFrame", BM_OpenReaderToFirstFrame)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
