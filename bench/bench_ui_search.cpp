// The search, latest posts and index pages on the 100,000-post synthetic
// database (bench_fixture.h, generated when missing), laid out
// offscreen, each against the query alone:
//   - search as you type: from the settled box (the 200 ms pause is the
//     page's own design and is left out) to the first page of highlighted
//     cards laid out and drawn, for a rare, a common and a very common word,
//     on the main site (plain-text search) and the magazine (full-text);
//     Methods::search alone is the raw work;
//   - the latest posts page with every site's stacks, opened cold;
//   - the author and the category list with their counts;
//   - the content list of a type with about 5,000 posts.
// Each runs 30 repetitions; the p95 of the repetitions is what the goals
// name. The ratio lines at the end divide page by query.
#include "bench_fixture.h"

#include "reading/latest/page_latest_state.h"
#include "reading/lists/page_lists_states.h"
#include "reading/search/page_search_state.h"
#include "shell/helper/fonts.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/helper/methods_db.h"
#include "store/helper/search_index.h"
#include "store/helper/user_pref.h"
#include "store/provider/generic_provider.h"
#include "store/repo/repo.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QQmlNetworkAccessManagerFactory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_ReadingPlugin)

namespace {

// Words of the synthetic database: in 20 posts, about 2 % and about 60 %.
const QString kWords[] = {QStringLiteral("নীহারিকা"), QStringLiteral("বর্ষা"), QStringLiteral("মানুষ")};
const QString kSites[] = {QStringLiteral("velisto"), QStringLiteral("brenmoss")};

// The synthetic posts' pictures name hosts that must not be reached: every
// request goes to a closed loopback port and fails at once.
class LoopbackOnly : public QNetworkAccessManager {
protected:
  QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override {
    QNetworkRequest local(request);
    local.setUrl(QUrl(QStringLiteral("http://127.0.0.1:9/")));
    return QNetworkAccessManager::createRequest(op, local, data);
  }
};
class LoopbackFactory : public QQmlNetworkAccessManagerFactory {
public:
  QNetworkAccessManager *create(QObject *parent) override {
    auto *manager = new LoopbackOnly;
    manager->setParent(parent);
    return manager;
  }
};

QQmlEngine *g_engine = nullptr;
QQuickWindow *g_window = nullptr;

// Runs the event loop until done() holds (or 20 s passed).
void spinUntil(const std::function<bool()> &done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::unique_ptr<QQuickItem> openPage(const QString &name) {
  QQmlComponent component(g_engine, QUrl(QStringLiteral("qrc:/Velisto/Reading/qml/") + name + QStringLiteral(".qml")));
  if (component.isError()) std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
  auto *item = qobject_cast<QQuickItem *>(
      component.createWithInitialProperties({{QStringLiteral("width"), 600}, {QStringLiteral("height"), 900}}));
  item->setParentItem(g_window->contentItem());
  return std::unique_ptr<QQuickItem>(item);
}

// The items of that name in the visual tree (delegates included).
int countItems(QQuickItem *root, const QString &name) {
  int found = 0;
  QList<QQuickItem *> pending{root};
  while (!pending.isEmpty()) {
    QQuickItem *item = pending.takeFirst();
    if (item->objectName() == name) ++found;
    pending << item->childItems();
  }
  return found;
}

// Lays out and draws the window once.
void layOut() { g_window->grabWindow(); }

template <class State> State *stateOf(QQuickItem *page) {
  return qobject_cast<State *>(page->property("pageState").value<QObject *>());
}

void p95(benchmark::internal::Benchmark *b) {
  b->Iterations(1)->Repetitions(bench::times(30))->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
  b->ComputeStatistics("p95", [](const std::vector<double> &v) {
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, size_t(0.95 * double(sorted.size())))];
  });
}

// ---- search

void BM_SearchQuery_Raw(benchmark::State &state) {
  const QString site = kSites[state.range(0)];
  const QString word = kWords[state.range(1)];
  for (auto _ : state) {
    const auto found = QCoro::waitFor(Methods::search(1, site, word));
    benchmark::DoNotOptimize(found.value);
  }
}

void BM_SearchAsYouType_Page(benchmark::State &state) {
  const QString site = kSites[state.range(0)];
  const QString word = kWords[state.range(1)];
  auto page = openPage(QStringLiteral("PageSearch"));
  auto *search = stateOf<PageSearchState>(page.get());
  spinUntil([&] { return !search->sites().isEmpty(); });
  search->selectSite(site);
  spinUntil([&] { return !search->isSearching(); });
  layOut();
  int round = 0;
  for (auto _ : state) {
    // Each round a different text, so nothing is reused from the last one.
    search->textEdited(word.left(word.size() - (++round % 2)));
    search->submit();
    spinUntil([&] { return search->hasResults() && !search->isSearching(); });
    layOut();
  }
  state.counters["found"] = search->totalCount();
}

// ---- latest posts page

// The stacks alone (the page's raw work).
void BM_LatestPage_Raw(benchmark::State &state) {
  for (auto _ : state) {
    GenericProvider::resetForTest();
    QCoro::waitFor(GenericProvider::shared().onceLoadLatestPosts());
  }
}

void BM_LatestPage_Page(benchmark::State &state) {
  for (auto _ : state) {
    GenericProvider::resetForTest();
    auto page = openPage(QStringLiteral("PageLatest"));
    auto *latest = stateOf<PageLatestState>(page.get());
    spinUntil([&] { return latest->stacksLoaded(); });
    layOut();
    state.counters["stacks"] = double(latest->stacks().size());
  }
}

// ---- index pages

void BM_AuthorList_Raw(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(QCoro::waitFor(Methods::getAuthors(1, QString(), "velisto")).value);
}

void BM_AuthorList_Page(benchmark::State &state) {
  for (auto _ : state) {
    auto page = openPage(QStringLiteral("PageAuthorList"));
    auto *authors = stateOf<PageAuthorListState>(page.get());
    spinUntil([&] { return !authors->isLoading(); });
    layOut();
  }
}

void BM_CategoryList_Raw(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(QCoro::waitFor(Methods::getCategories(QString(), "velisto")));
}

void BM_CategoryList_Page(benchmark::State &state) {
  for (auto _ : state) {
    auto page = openPage(QStringLiteral("PageCategoryList"));
    auto *categories = stateOf<PageCategoryListState>(page.get());
    spinUntil([&] { return !categories->isLoading(); });
    layOut();
  }
}

// The content list of the magazine's "post" type (about 5,000 posts in the
// synthetic database): from the page's creation to its first screen of rows
// laid out and drawn, against the list query alone.
const QString kListsSite = QStringLiteral("brenmoss");

void BM_ContentList_Raw(benchmark::State &state) {
  int rows = 0;
  for (auto _ : state) rows = QCoro::waitFor(Methods::getContentForLists(QStringLiteral("post"), QString(), kListsSite)).value.count;
  state.counters["posts"] = rows;
}

void BM_ContentList_Page(benchmark::State &state) {
  const QString before = SettingsProvider::shared().site();
  QCoro::waitFor(SettingsProvider::shared().switchSite(kListsSite));
  int rows = 0, built = 0;
  for (auto _ : state) {
    auto page = openPage(QStringLiteral("PageLists"));
    auto *lists = stateOf<PageListsState>(page.get());
    spinUntil([&] { return !lists->isLoading(); });
    layOut();
    rows = lists->count();
    built = countItems(page.get(), QStringLiteral("listRow"));
  }
  state.counters["posts"] = rows;
  state.counters["rowsBuilt"] = built;
  QCoro::waitFor(SettingsProvider::shared().switchSite(before));
}

void searchArgs(benchmark::internal::Benchmark *b) {
  for (int site = 0; site < 2; ++site)
    for (int word = 0; word < 3; ++word) b->Args({site, word});
  p95(b);
}

BENCHMARK(BM_SearchQuery_Raw)->Apply(searchArgs);
BENCHMARK(BM_SearchAsYouType_Page)->Apply(searchArgs);
BENCHMARK(BM_LatestPage_Raw)->Apply(p95);
BENCHMARK(BM_LatestPage_Page)->Apply(p95);
BENCHMARK(BM_AuthorList_Raw)->Apply(p95);
BENCHMARK(BM_AuthorList_Page)->Apply(p95);
BENCHMARK(BM_CategoryList_Raw)->Apply(p95);
BENCHMARK(BM_CategoryList_Page)->Apply(p95);
BENCHMARK(BM_ContentList_Raw)->Apply(p95);
BENCHMARK(BM_ContentList_Page)->Apply(p95);

class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs)
      if (run.aggregate_name == "p95") ms[run.run_name.str()] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> ms;
};

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString dbPath = bench::synthetic::ensure();
  QTemporaryDir dir;
  qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
  qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
  qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
  QQuickStyle::setStyle(QStringLiteral("Material"));
  Fonts::registerAll();
  QCoro::waitFor(UserPref::shared().initFromMain());
  // Every site's stacks on the latest page.
  QCoro::waitFor(UserPref::shared().prefs()->setBool(QStringLiteral("is_features_unlocked"), true));
  Repo::shared().dbMain = QCoro::waitFor(Repo::shared().getDBFromPath(dbPath, DatabaseKey::main, true)).db;
  // The substring index as the application keeps it beside the posts.
  QCoro::waitFor(SearchIndex::attach(*Repo::shared().dbMain));
  if (!QCoro::waitFor(SearchIndex::prepare(*Repo::shared().dbMain))) std::fprintf(stderr, "search index not ready\n");
  Repo::shared().dbSecondary =
      QCoro::waitFor(Repo::shared().getDBFromPath(dir.filePath(QStringLiteral("user.db")), DatabaseKey::secondary, false))
          .db;
  QCoro::waitFor(SettingsProvider::shared().loadFromOnboarding());
  QCoro::waitFor(ThemeProvider::shared().loadFromOnboarding());
  // The post index is built once, outside the timing.
  QCoro::waitFor(Methods::getArchiveOfPostType(QStringLiteral("post"), true, 1, QStringLiteral("velisto")));

  QQmlEngine engine;
  LoopbackFactory pictures;
  engine.setNetworkAccessManagerFactory(&pictures);
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQuickWindow window;
  window.resize(600, 900);
  window.show();
  g_engine = &engine;
  g_window = &window;

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const auto &[name, value] : reporter.ms) {
    const auto at = name.find("_Page");
    if (at == std::string::npos) continue;
    std::string raw = name;
    raw.replace(at, 5, name.find("SearchAsYouType") != std::string::npos ? "" : "_Raw");
    if (name.find("SearchAsYouType") != std::string::npos) raw.replace(raw.find("SearchAsYouType"), 15, "SearchQuery_Raw");
    if (reporter.ms.count(raw) && reporter.ms.at(raw) > 0)
      std::printf("ratio p95 %s / %s = %.2f\n", name.c_str(), raw.c_str(), value / reporter.ms.at(raw));
  }
  return 0;
}
