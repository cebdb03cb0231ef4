// The bookmark screens' heavy paths, each beside the raw SQLite work of the
// same rows in the same run:
//  - a folder of 1,000 items opens: the items with their posts, then the
//    page laid out and drawn offscreen once;
//  - an export text of 50 folders with 2,000 items is imported, and the same
//    text with one refused folder writes nothing;
//  - a text of many folders of one name is imported (each gets a free name);
//  - the reader's add-to-folder sheet over 500 folders takes one tick: the
//    UI thread's share (the rows following the change, one frame drawn),
//    beside the sheet's own rows built once in C++.
#include "bench_fixture.h"

#include "reading/bookmark/bookmark_provider.h"
#include "reading/bookmark/bookmark_sheets_state.h"
#include "reading/bookmark/export_folder.h"
#include "reading/bookmark/page_folder_single_state.h"
#include "shell/app_router.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/helper/methods_db.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <chrono>

Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_ReadingPlugin)

namespace {

constexpr int kPosts = 2000;
constexpr int kFolderItems = 1000;
constexpr int kImportFolders = 50;
constexpr int kImportItemsPerFolder = 40;

struct Setup {
  QTemporaryDir dir;
  QString contentPath;
  QString userTemplate;
  QString userPath;
  Setup() {
    contentPath = dir.filePath(QStringLiteral("content.db"));
    bench::writePostsFile(contentPath, kPosts, [](int i) {
      bench::PostRow row;
      row.id = i + 1;
      row.site = "velisto";
      row.date = "2024-01-01T00:00:" + std::to_string(10 + i % 50);
      row.title = "লেখা " + std::to_string(i + 1);
      row.modified = row.date;
      row.content = bench::contentOf(i);
      row.slug = "post-" + std::to_string(i + 1);
      row.uuid = "u" + std::to_string(i + 1);
      return row;
    });
    sqlite3 *db = bench::openFile(contentPath);
    const std::string tokenize = ", tokenize=\"unicode61 categories 'L* N* Co M*' tokenchars '\xE2\x80\x8D\xE2\x80\x8C'\"";
    bench::exec(db, "CREATE VIRTUAL TABLE users USING fts5(ID, site, display_name, user_nicename, uuid" + tokenize + ")");
    bench::exec(db, "CREATE VIRTUAL TABLE categories USING fts5(ID, site, slug, name, post_ids_json, uuid" + tokenize + ")");
    bench::exec(db, "INSERT INTO users VALUES (1, 'velisto', 'লেখক', 'writer', 'a1')");
    sqlite3_close(db);
    bench::useAsMain(contentPath);

    // A migrated user-data database, copied fresh where a run writes.
    userTemplate = dir.filePath(QStringLiteral("user-template.db"));
    openUser(userTemplate);
    closeUser();
    userPath = dir.filePath(QStringLiteral("user.db"));
  }
  void openUser(const QString &path) {
    const DBOrErr opened = QCoro::waitFor(Repo::shared().getDBFromPath(path, DatabaseKey::secondary, false));
    if (!opened.db) {
      std::fprintf(stderr, "user db: %s\n", qPrintable(opened.err.value_or(QString())));
      std::abort();
    }
    Repo::shared().dbSecondary = opened.db;
    BookmarkProvider::resetForTest();
  }
  void closeUser() {
    if (Repo::shared().dbSecondary) bench::closeDb(*Repo::shared().dbSecondary);
    Repo::shared().dbSecondary.reset();
  }
  void freshUser() {
    closeUser();
    QFile::remove(userPath + QStringLiteral("-wal"));
    QFile::remove(userPath + QStringLiteral("-shm"));
    bench::freshCopy(userTemplate, userPath);
    openUser(userPath);
  }
};

Setup &setup() { return bench::once<Setup>(); }

// ---------------------------------------------------------------- a folder of 1,000 items

struct BigFolder {
  Folder folder;
  BigFolder() {
    setup().freshUser();
    BookmarkProvider &provider = BookmarkProvider::shared();
    folder = Folder::defaultInit(QColor::fromRgba(0xff3f51b5), QStringLiteral("Big"));
    folder.id = *QCoro::waitFor(provider.insertFolder(folder));
    sqlite3 *db = bench::openFile(setup().userPath);
    bench::exec(db, "BEGIN");
    for (int i = 0; i < kFolderItems; ++i)
      bench::exec(db, "INSERT INTO items_v2 (site, folder_id, post_title, post_id, created_at) VALUES ('velisto', " +
                          std::to_string(*folder.id) + ", 'লেখা', " + std::to_string(i * 2 + 1) + ", " +
                          std::to_string(1700000000000LL + i) + ")");
    bench::exec(db, "COMMIT");
    sqlite3_close(db);
    QCoro::waitFor(provider.load());
    // The post index is built by the first listing of a run; it is not this page's work.
    QCoro::waitFor(provider.getFolderItems(folder, true));
  }
};

// The raw work: the folder's rows and their posts, straight through SQLite.
void BM_FolderRaw(benchmark::State &state) {
  const qint64 folderId = *bench::once<BigFolder>().folder.id;
  sqlite3 *user = bench::openFile(setup().userPath);
  sqlite3 *content = bench::openFile(setup().contentPath);
  // The same ordered index the page reads through, built once outside the timing.
  bench::exec(content, "CREATE TEMP TABLE o AS SELECT rowid AS rid, site, ID FROM posts");
  bench::exec(content, "CREATE INDEX temp.o_key ON o (site, ID)");
  for (auto _ : state) {
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(user, "SELECT * FROM items_v2 WHERE folder_id = ? ORDER BY created_at DESC, id DESC", -1, &st,
                       nullptr);
    sqlite3_bind_int64(st, 1, folderId);
    std::vector<std::pair<std::string, qint64>> keys;
    while (sqlite3_step(st) == SQLITE_ROW)
      keys.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)), sqlite3_column_int64(st, 5));
    sqlite3_finalize(st);
    // One indexed read of all posts, like the page's own statement.
    std::string json = "[";
    for (const auto &[site, id] : keys) json += "[\"" + site + "\"," + std::to_string(id) + "],";
    json.back() = ']';
    sqlite3_prepare_v2(content,
                       "SELECT p.* FROM json_each(?) AS k CROSS JOIN temp.o AS o ON o.site = json_extract(k.value, '$[0]') "
                       "AND o.ID = json_extract(k.value, '$[1]') CROSS JOIN posts AS p ON p.rowid = o.rid",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, json.c_str(), int(json.size()), SQLITE_TRANSIENT);
    int n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) ++n;
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(n);
  }
  sqlite3_close(user);
  sqlite3_close(content);
}
BENCHMARK(BM_FolderRaw)->Unit(benchmark::kMillisecond);

// The items with their posts as the page reads them.
void BM_FolderItemsWithPosts(benchmark::State &state) {
  const Folder folder = bench::once<BigFolder>().folder;
  for (auto _ : state) {
    const DbResult<QList<FolderItem>> items = QCoro::waitFor(BookmarkProvider::shared().getFolderItems(folder, true));
    if (items.value.size() != kFolderItems || !items.value.first().post) std::abort();
  }
}
BENCHMARK(BM_FolderItemsWithPosts)->Unit(benchmark::kMillisecond);

// The page from its creation to its first frame: load, rows, layout, drawing.
void BM_FolderPageOpens(benchmark::State &state) {
  const Folder folder = bench::once<BigFolder>().folder;
  // Kept until the process ends: they must not outlive the application object's teardown.
  static QQmlEngine &engine = *new QQmlEngine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  static QQuickWindow &window = *new QQuickWindow;
  window.resize(600, 900);
  AppRouter::resetForTest();
  AppRouter::shared().reportInitialRoute();
  AppRouter::shared().pushNamedRoute(QStringLiteral("/single-folder"), {{QStringLiteral("folder"), QVariant::fromValue(folder)}});
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Velisto/Reading/qml/PageFolderSingle.qml")));
  if (component.isError()) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    std::abort();
  }
  for (auto _ : state) {
    auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(
        {{QStringLiteral("routeIndex"), AppRouter::shared().depth() - 1}, {QStringLiteral("width"), 600},
         {QStringLiteral("height"), 900}}));
    page->setParentItem(window.contentItem());
    auto *pageState = qobject_cast<PageFolderSingleState *>(page->property("pageState").value<QObject *>());
    while (!pageState->loaded()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const QImage frame = window.grabWindow(); // polish, layout and one frame
    benchmark::DoNotOptimize(frame.width());
    if (pageState->items()->rowCount() != kFolderItems) std::abort();
    bench::untimed(state, [page] { delete page; });
  }
  state.counters["rows"] = kFolderItems;
}
BENCHMARK(BM_FolderPageOpens)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- import of 50 folders, 2,000 items

QString importText(bool withRefusal) {
  QList<ExportFolder> folders;
  for (int f = 0; f < kImportFolders; ++f) {
    ExportFolder folder{QStringLiteral("Folder %1").arg(f), QStringLiteral("#ff33af7f"), {}};
    for (int i = 0; i < kImportItemsPerFolder; ++i)
      folder.items.append(ExportFolderItem(qint64((f * kImportItemsPerFolder + i) % kPosts + 1), QStringLiteral("velisto")));
    folders.append(folder);
  }
  if (withRefusal) folders.last().colorHex = QStringLiteral("#fff");
  return ExportText::encode(folders);
}

qint64 userRowCount() {
  sqlite3 *db = bench::openFile(setup().userPath);
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db, "SELECT (SELECT COUNT(*) FROM folders_v2) + (SELECT COUNT(*) FROM items_v2)", -1, &st, nullptr);
  sqlite3_step(st);
  const qint64 n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

// The raw work: 50 folder rows and 2,000 item rows in one transaction.
void BM_ImportRaw(benchmark::State &state) {
  for (auto _ : state) {
    bench::untimed(state, [] {
      setup().freshUser();
      setup().closeUser();
    });
    sqlite3 *db = bench::openFile(setup().userPath);
    bench::exec(db, "BEGIN");
    sqlite3_stmt *folder = nullptr, *item = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO folders_v2 (name, color_hex, created_at, folder_type) VALUES (?, '#ff33af7f', 1, 'multiple')",
                       -1, &folder, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO items_v2 (site, folder_id, post_title, post_id, created_at) VALUES ('velisto', ?, 't', ?, 1)",
                       -1, &item, nullptr);
    for (int f = 0; f < kImportFolders; ++f) {
      const std::string name = "Folder " + std::to_string(f);
      sqlite3_bind_text(folder, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(folder);
      sqlite3_reset(folder);
      const qint64 id = sqlite3_last_insert_rowid(db);
      for (int i = 0; i < kImportItemsPerFolder; ++i) {
        sqlite3_bind_int64(item, 1, id);
        sqlite3_bind_int64(item, 2, (f * kImportItemsPerFolder + i) % kPosts + 1);
        sqlite3_step(item);
        sqlite3_reset(item);
      }
    }
    sqlite3_finalize(folder);
    sqlite3_finalize(item);
    bench::exec(db, "COMMIT");
    sqlite3_close(db);
  }
}
BENCHMARK(BM_ImportRaw)->Unit(benchmark::kMillisecond);

void BM_Import(benchmark::State &state) {
  const QString text = importText(false);
  for (auto _ : state) {
    bench::untimed(state, [] { setup().freshUser(); });
    if (!QCoro::waitFor(BookmarkProvider::shared().importFolders(text))) std::abort();
  }
  if (userRowCount() != 1 + kImportFolders + kImportFolders * kImportItemsPerFolder) std::abort();
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond);

// The same text with its last folder refused: nothing may be written.
void BM_ImportRefused(benchmark::State &state) {
  const QString text = importText(true);
  for (auto _ : state) {
    bench::untimed(state, [] { setup().freshUser(); });
    if (QCoro::waitFor(BookmarkProvider::shared().importFolders(text))) std::abort();
  }
  if (userRowCount() != 1) std::abort(); // only the history folder
}
BENCHMARK(BM_ImportRefused)->Unit(benchmark::kMillisecond);

// A text of n empty folders, all of one name: each takes the next free
// "Folder (k)". The time per folder stays flat as n grows.
void BM_ImportSameName(benchmark::State &state) {
  const int n = int(state.range(0));
  QList<ExportFolder> folders;
  for (int f = 0; f < n; ++f) folders.append(ExportFolder{QStringLiteral("Folder"), QStringLiteral("#ff33af7f"), {}});
  const QString text = ExportText::encode(folders);
  for (auto _ : state) {
    bench::untimed(state, [] { setup().freshUser(); });
    if (!QCoro::waitFor(BookmarkProvider::shared().importFolders(text))) std::abort();
  }
  if (userRowCount() != 1 + n) std::abort();
  state.counters["seconds_per_folder"] =
      benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImportSameName)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- the add-to-folder sheet, 500 folders

constexpr int kSheetFolders = 500;

struct SheetFolders {
  Post post;
  SheetFolders() {
    setup().freshUser();
    sqlite3 *db = bench::openFile(setup().userPath);
    bench::exec(db, "BEGIN");
    for (int i = 0; i < kSheetFolders; ++i)
      bench::exec(db, "INSERT INTO folders_v2 (name, color_hex, created_at, folder_type) VALUES ('ফোল্ডার " +
                          std::to_string(i + 1) + "', '#fff44336', 1700000000000, 'multiple')");
    bench::exec(db, "COMMIT");
    sqlite3_close(db);
    post = *QCoro::waitFor(Methods::getSingleByID(1, QStringLiteral("velisto"))).value;
    QCoro::waitFor(BookmarkProvider::shared().load());
    QCoro::waitFor(BookmarkProvider::shared().loadAddBookmarkData(post));
  }
};

// The raw work of a change: the sheet's rows, built once.
void BM_AddBookmarkRowsRaw(benchmark::State &state) {
  const Post post = bench::once<SheetFolders>().post;
  ComponentAddBookmarkState sheet;
  sheet.setPost(QVariant::fromValue(post));
  for (auto _ : state) benchmark::DoNotOptimize(sheet.rows().size());
  state.counters["rows"] = kSheetFolders;
}
BENCHMARK(BM_AddBookmarkRowsRaw)->Unit(benchmark::kMillisecond);

// One tick of the first row, as a tap makes it: the store's writes and reads
// (on the database thread), the sheet's rows following the new ticks and the
// folder list read again, and with Arg 1 one frame drawn and read back. The
// CPU column is the UI thread's share; the wall time includes the database.
void BM_AddBookmarkTick(benchmark::State &state) {
  const Post post = bench::once<SheetFolders>().post;
  static QQmlEngine &engine = *new QQmlEngine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  static QQuickWindow &window = *new QQuickWindow;
  window.resize(600, 900);
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Velisto/Reading/qml/ComponentAddBookmark.qml")));
  if (component.isError()) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    std::abort();
  }
  auto *sheetItem = qobject_cast<QQuickItem *>(component.createWithInitialProperties(
      {{QStringLiteral("post"), QVariant::fromValue(post)}, {QStringLiteral("width"), 600}, {QStringLiteral("height"), 900}}));
  sheetItem->setParentItem(window.contentItem());
  auto *sheet = qobject_cast<ComponentAddBookmarkState *>(sheetItem->property("sheetState").value<QObject *>());
  while (!sheet->ready()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  benchmark::DoNotOptimize(window.grabWindow().width());
  const bool withFrame = state.range(0) == 1;
  for (auto _ : state) {
    QCoro::waitFor(sheet->toggle(0));
    if (withFrame) {
      const QImage frame = window.grabWindow();
      benchmark::DoNotOptimize(frame.width());
    }
  }
  state.counters["rows"] = kSheetFolders;
  state.SetLabel(withFrame ? "tick and one frame (grabbed)" : "tick");
  delete sheetItem;
}
BENCHMARK(BM_AddBookmarkTick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
    qputenv(name, home.filePath(QString::fromLatin1(name)).toUtf8());
  qputenv("LC_NUMERIC", "C");
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Material"));
  QCoro::waitFor(UserPref::shared().initFromMain());
  QCoro::waitFor(SettingsProvider::shared().loadFromOnboarding());
  QCoro::waitFor(ThemeProvider::shared().loadFromOnboarding());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The shared states and the database thread end with the process.
  std::fflush(stdout);
  std::_Exit(0);
}
