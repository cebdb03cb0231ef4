// From a page-button press to the new page's cards laid out (and drawn)
// (offscreen window, horizontal cards, the sample content database), against
// the listing query alone in the same run. The ratio is the counter
// "x_query" of the view benchmark.
#include "reading/archive/archive_pages_state.h"
#include "shell/app_router.h"
#include "shell/helper/fonts.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/helper/methods_db.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

#include <benchmark/benchmark.h>

#include <QDir>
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

Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_ReadingPlugin)

namespace {

const QString kSite = QStringLiteral("velisto");
const QString kPostType = QStringLiteral("post");
double g_queryMeanNs = 0;

struct View {
  QQmlEngine engine;
  QQuickWindow window;
  std::unique_ptr<QQuickItem> page;
  PageSinglePostTypeState *state = nullptr;
};
View *g_view = nullptr;

void BM_ArchivePageQuery(benchmark::State &state) {
  int page = 1;
  QElapsedTimer timer;
  qint64 total = 0;
  for (auto _ : state) {
    timer.start();
    const DbResult<Archive> archive = QCoro::waitFor(Methods::getArchiveOfPostType(kPostType, true, page, kSite));
    total += timer.nsecsElapsed();
    benchmark::DoNotOptimize(archive.value.countOnPage());
    page = page == 1 ? 2 : 1;
  }
  g_queryMeanNs = double(total) / double(state.iterations());
}

// Runs every pending layout below item (positioners lay out on polish).
void polishAll(QQuickItem *item) {
  item->ensurePolished();
  for (QQuickItem *child : item->childItems()) polishAll(child);
}

void BM_PageButtonToCardsLaidOut(benchmark::State &state) {
  PageSinglePostTypeState *host = g_view->state;
  int page = 2;
  QElapsedTimer timer;
  qint64 total = 0;
  qint64 answered = 0;
  for (auto _ : state) {
    timer.start();
    host->choosePage(page);
    while (host->isLoading() || !host->archive() || host->archive()->currentPage() != page)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The answer is in and the cards have taken their new texts (bindings).
    answered += timer.nsecsElapsed();
    QCoreApplication::processEvents();
    polishAll(g_view->page.get());
    total += timer.nsecsElapsed();
    page = page == 1 ? 2 : 1;
  }
  const double n = double(state.iterations());
  // The breakdown: until the answer and the cards' bindings, then layout and
  // whatever else the event loop ran (frames, pictures).
  state.counters["answer_ms"] = double(answered) / n / 1e6;
  state.counters["layout_ms"] = double(total - answered) / n / 1e6;
  if (g_queryMeanNs > 0) state.counters["x_query"] = double(total) / n / g_queryMeanNs;
}

void BM_PageButtonToCardsDrawn(benchmark::State &state) {
  PageSinglePostTypeState *host = g_view->state;
  int page = 2;
  QElapsedTimer timer;
  qint64 total = 0;
  for (auto _ : state) {
    timer.start();
    host->choosePage(page);
    while (host->isLoading() || !host->archive() || host->archive()->currentPage() != page)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Polish, layout and one frame of the new cards.
    const QImage frame = g_view->window.grabWindow();
    total += timer.nsecsElapsed();
    benchmark::DoNotOptimize(frame.width());
    page = page == 1 ? 2 : 1;
  }
  if (g_queryMeanNs > 0) state.counters["x_query"] = double(total) / double(state.iterations()) / g_queryMeanNs;
}

// One frame of the unchanged page: what drawing the window costs by itself
// (the software renderer of the offscreen platform draws all of it).
void BM_FrameOfShownPage(benchmark::State &state) {
  for (auto _ : state) {
    const QImage frame = g_view->window.grabWindow();
    benchmark::DoNotOptimize(frame.width());
  }
}

} // namespace

int main(int argc, char **argv) {
  QTemporaryDir home;
  for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
    qputenv(name, home.filePath(QString::fromLatin1(name)).toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Material"));
  Fonts::registerAll();
  QCoro::waitFor(UserPref::shared().initFromMain());

  // VELISTO_BENCH_DB names another content database (the synthetic one of
  // bench_fixture.h: full pages on both sides of every press); else the
  // shipped one, whose 10 posts give a page of 9 and a page of 1.
  QString copy = qEnvironmentVariable("VELISTO_BENCH_DB");
  if (copy.isEmpty()) {
    copy = home.filePath(QStringLiteral("content.db"));
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/../assets/velisto.db");
    if (!QFile::copy(shipped, copy)) {
      std::fprintf(stderr, "build the content_db target first\n");
      return 1;
    }
    QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  }
  Repo::shared().dbMain = QCoro::waitFor(Repo::shared().getDBFromPath(copy, DatabaseKey::main, true)).db;
  Repo::shared().dbSecondary =
      QCoro::waitFor(Repo::shared().getDBFromPath(home.filePath(QStringLiteral("user.db")), DatabaseKey::secondary, false)).db;
  if (!Repo::shared().dbMain || !Repo::shared().dbSecondary) return 1;
  QCoro::waitFor(SettingsProvider::shared().loadFromOnboarding());
  QCoro::waitFor(ThemeProvider::shared().loadFromOnboarding());
  QCoro::waitFor(SettingsProvider::shared().changeArticleCardStyle(ArticleCardStyle::horizontal));

  View view;
  g_view = &view;
  view.engine.addImportPath(QStringLiteral("qrc:/"));
  view.window.resize(600, 2000);
  AppRouter::shared().reportInitialRoute();
  AppRouter::shared().push(QString(), QStringLiteral("PageSinglePostType"), {{QStringLiteral("postType"), kPostType}});
  QQmlComponent component(&view.engine, QUrl(QStringLiteral("qrc:/Velisto/Reading/qml/PageSinglePostType.qml")));
  view.page.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
      {{QStringLiteral("routeIndex"), AppRouter::shared().depth() - 1}, {QStringLiteral("width"), 600},
       {QStringLiteral("height"), 2000}})));
  if (!view.page) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return 1;
  }
  view.page->setParentItem(view.window.contentItem());
  view.window.show();
  view.state = view.page->property("pageState").value<PageSinglePostTypeState *>();
  while (!view.state->archive() || view.state->isLoading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

  benchmark::RegisterBenchmark("BM_ArchivePageQuery", BM_ArchivePageQuery)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PageButtonToCardsLaidOut", BM_PageButtonToCardsLaidOut)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PageButtonToCardsDrawn", BM_PageButtonToCardsDrawn)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_FrameOfShownPage", BM_FrameOfShownPage)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  view.page.reset();
  return 0;
}
