// The settings pages' own work against the raw work it wraps, and how the
// pages stay on time while they work:
// - the log box's tail read (last 1 MiB, whole lines, newest first) against a
//   plain read of the same bytes; and the log box laid out (the time the UI
//   thread is held, from the text to a laid-out box 20 lines high): the
//   pieces of 40 lines in a list the page uses, against one text box holding
//   the whole megabyte;
// - the years page's rows (statuses of 20 years, five downloading) against a
//   plain copy of the year records, i.e. what one redraw costs beyond the data;
// - the years page while one and five magazine years download and merge from
//   the stand-in server (in a child process, so its memory is not ours): the
//   gaps between frames of an offscreen window with a running animation, the
//   delay from a change to the frame that shows it, and the heap in use beyond
//   the start against the size of one year's archive;
// - the theme and font pickers: from a choice to the frame that shows the
//   restyled preview;
// - "Download Images" over 5,000 pictures already in the picture cache: the
//   longest stall of the UI thread and the frame gaps while the dialog walks
//   them, against the same 5,000 cache checks made in one go.
#include "bench_fixture.h"

#include "dev_server.h"
#include "shell/app_router.h"
#include "shell/helper/fonts.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "shell/settings/page_advance_settings_state.h"
#include "shell/settings/page_brenmoss_years_state.h"
#include "shell/settings/page_font_picker_state.h"
#include "shell/settings/page_settings_state.h"
#include "shell/helper/network_image_cache.h"
#include "shell/settings/page_theme_picker_state.h"
#include "store/constants/const.h"
#include "store/file_util/file_util.h"
#include "store/helper/methods_db.h"
#include "store/helper/net.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QGuiApplication>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <ctime>
#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
#ifdef VELISTO_BENCH_HAS_READING
Q_IMPORT_QML_PLUGIN(Velisto_ReadingPlugin)
#endif

namespace {

// ------------------------------------------------------------ log box, year rows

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

void BM_RawYearCopy(benchmark::State &state) {
  const QList<MagazineYear> all = years();
  for (auto _ : state) {
    QList<MagazineYear> copy;
    for (const MagazineYear &y : all) copy << y;
    benchmark::DoNotOptimize(copy);
  }
}

// ------------------------------------------------------------ the stand-in's years

constexpr int kFirstYear = 2008;
constexpr int kYearCount = 5;
constexpr int kPostsPerYear = 3000;

bool exec(sqlite3 *db, const char *sql) {
  char *error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) return true;
  std::fprintf(stderr, "sql failed: %s\n", error ? error : "?");
  sqlite3_free(error);
  return false;
}

// The shipped database plus kPostsPerYear magazine posts in each of the
// years: paragraphs of words drawn at random (fixed seed), so the archives
// compress about as real text does.
bool makeServerDatabase(const QString &shipped, const QString &path) {
  if (QFileInfo::exists(path)) return true;
  const QString partial = path + QStringLiteral(".part");
  QFile::remove(partial);
  if (!QFile::copy(shipped, partial)) return false;
  QFile(partial).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  sqlite3 *db = nullptr;
  if (sqlite3_open(partial.toUtf8().constData(), &db) != SQLITE_OK) return false;
  static const char *const kWords[] = {"বাংলা",  "লেখা",   "পত্রিকা", "মাসিক",  "গল্প",   "কবিতা",  "প্রবন্ধ", "সমাজ",
                                       "ইতিহাস", "মানুষ",  "নদী",     "আকাশ",   "শহর",    "গ্রাম",  "বই",      "পাঠক",
                                       "সময়",    "জীবন",   "ভাষা",    "সাহিত্য", "চিন্তা", "বিজ্ঞান", "শিক্ষা", "পরিবার",
                                       "দেশ",    "সংস্কৃতি", "আলো",    "রাত",    "সকাল",   "বৃষ্টি",  "পথ",      "স্মৃতি"};
  constexpr int kWordCount = int(std::size(kWords));
  std::mt19937 random(20080101);
  std::uniform_int_distribution<int> word(0, kWordCount - 1);
  std::uniform_int_distribution<int> number(0, 99999);
  auto sentence = [&](int words) {
    std::string out;
    for (int i = 0; i < words; ++i) {
      if (i) out += ' ';
      out += kWords[word(random)];
      if (word(random) == 0) out += ' ' + std::to_string(number(random));
    }
    return out;
  };
  bool ok = exec(db, "BEGIN");
  sqlite3_stmt *st = nullptr;
  ok = ok && sqlite3_prepare_v2(db,
                                "INSERT INTO posts (ID, site, post_date, post_title, post_modified, post_type, "
                                "post_author, post_estimated, thumbnail_url, original_content_link, post_content, "
                                "post_name, has_pdf, uuid) VALUES (?, 'brenmoss', ?, ?, ?, 'post', 1, 4, '', '', ?, "
                                "?, 0, ?)",
                                -1, &st, nullptr) == SQLITE_OK;
  for (int y = 0; ok && y < kYearCount; ++y) {
    for (int i = 0; ok && i < kPostsPerYear; ++i) {
      const int n = y * kPostsPerYear + i;
      char date[40];
      std::snprintf(date, sizeof date, "%04d-%02d-%02dT10:%02d:00.000Z", kFirstYear + y, 1 + i % 12, 1 + i % 28,
                    i % 60);
      std::string content;
      for (int p = 0; p < 8; ++p) content += "<p>" + sentence(40) + "।</p>";
      const std::string title = sentence(5);
      const std::string slug = "post-" + std::to_string(n);
      char uuid[40];
      std::snprintf(uuid, sizeof uuid, "b0000000-0000-4000-8000-%012d", n);
      const std::string texts[] = {date, title, date, content, slug, uuid};
      sqlite3_bind_int64(st, 1, 8000000 + n);
      for (int c = 0; c < 6; ++c)
        sqlite3_bind_text(st, c + 2, texts[c].c_str(), int(texts[c].size()), SQLITE_TRANSIENT);
      ok = sqlite3_step(st) == SQLITE_DONE;
      sqlite3_reset(st);
    }
  }
  sqlite3_finalize(st);
  ok = ok && exec(db, "COMMIT");
  sqlite3_close(db);
  return ok && QFile::rename(partial, path);
}

// The stand-in server in a child process (forked before any thread starts):
// it writes its preference keys as one JSON line and stops when the pipe to
// it closes.
struct ServerProcess {
  pid_t pid = -1;
  int toChild = -1;
  devserver::ojson prefs;

  bool start(const QString &contentDb) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return false;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      close(up[0]);
      close(down[1]);
      devserver::DevServerOptions options;
      options.contentDbPath = contentDb.toStdString();
      devserver::DevServer server(options);
      std::string error;
      std::string line = server.start(&error) ? server.preferences().dump() : std::string("{}");
      line += '\n';
      if (write(up[1], line.data(), line.size()) < 0) _exit(1);
      char byte;
      while (read(down[0], &byte, 1) > 0) {
      }
      server.stop();
      _exit(0);
    }
    close(up[1]);
    close(down[0]);
    toChild = down[1];
    std::string line;
    char byte;
    while (read(up[0], &byte, 1) == 1 && byte != '\n') line += byte;
    close(up[0]);
    prefs = devserver::ojson::parse(line, nullptr, false);
    return prefs.is_object() && !prefs.empty();
  }
  ~ServerProcess() {
    if (pid <= 0) return;
    close(toChild);
    waitpid(pid, nullptr, 0);
  }
};

// ------------------------------------------------------------ frames and heap

size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Samples the heap in use (every thread's) every 2 ms, keeping the peak.
class HeapSampler {
public:
  void start() {
    m_base = heapInUse();
    m_peak = m_base;
    m_run = true;
    m_thread = std::thread([this] {
      while (m_run) {
        const size_t now = heapInUse();
        size_t peak = m_peak;
        while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  // The peak beyond the start, in bytes.
  double stop() {
    m_run = false;
    m_thread.join();
    return double(m_peak) - double(m_base);
  }

private:
  std::thread m_thread;
  std::atomic<bool> m_run{false};
  std::atomic<size_t> m_peak{0};
  size_t m_base = 0;
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
  return values[at];
}

// Records the frames of a window and a probe: every 50 ms (by the clock,
// not by the timer's own lateness) the probe's colour changes, and the
// delay to the next frame is the time a change takes to reach the screen.
class FrameRecorder : public QObject {
public:
  FrameRecorder(QQuickWindow *window, QQuickItem *probe) : m_probe(probe) {
    connect(window, &QQuickWindow::frameSwapped, this, [this] {
      const double now = m_clock.nsecsElapsed() / 1e6;
      const double cpu = threadCpuMs();
      if (!m_recording) return;
      if (m_lastFrame >= 0) {
        m_gaps.push_back(now - m_lastFrame);
        // A long gap with little of this thread's own CPU time in it was
        // spent waiting (for the processor or a lock), not working.
        if (now - m_lastFrame > 50) {
          m_longGapMs += now - m_lastFrame;
          m_longGapCpuMs += cpu - m_lastCpu;
        }
      }
      m_lastFrame = now;
      m_lastCpu = cpu;
      for (double due : m_pending) m_delays.push_back(now - due);
      m_pending.clear();
    });
    m_probeTimer.setTimerType(Qt::PreciseTimer);
    m_probeTimer.setInterval(5);
    connect(&m_probeTimer, &QTimer::timeout, this, [this] {
      const double now = m_clock.nsecsElapsed() / 1e6;
      if (now < m_nextProbe) return;
      m_pending.push_back(m_nextProbe);
      m_nextProbe += 50;
      m_toggle = !m_toggle;
      m_probe->setProperty("color", m_toggle ? QColor(Qt::red) : QColor(Qt::blue));
    });
    m_clock.start();
  }
  void begin() {
    m_gaps.clear();
    m_delays.clear();
    m_pending.clear();
    m_lastFrame = -1;
    m_longGapMs = 0;
    m_longGapCpuMs = 0;
    m_nextProbe = m_clock.nsecsElapsed() / 1e6 + 50;
    m_recording = true;
    m_probeTimer.start();
  }
  void end() {
    m_recording = false;
    m_probeTimer.stop();
  }
  const std::vector<double> &gaps() const { return m_gaps; }
  const std::vector<double> &delays() const { return m_delays; }
  double longGapMs() const { return m_longGapMs; }
  double longGapCpuMs() const { return m_longGapCpuMs; }

  static double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  }

private:
  double m_lastCpu = 0;
  double m_longGapMs = 0;
  double m_longGapCpuMs = 0;
  QQuickItem *m_probe;
  QElapsedTimer m_clock;
  QTimer m_probeTimer;
  bool m_recording = false;
  bool m_toggle = false;
  double m_lastFrame = -1;
  double m_nextProbe = 0;
  std::vector<double> m_pending;
  std::vector<double> m_gaps;
  std::vector<double> m_delays;
};

const char *kHost = "import QtQuick\nimport QtQuick.Controls\nimport Velisto.Shell\n"
                    "ApplicationWindow {\n"
                    "  width: 900; height: 1600; visible: true\n"
                    "  property bool spinning: true\n"
                    "  PageHost { anchors.fill: parent; immediate: true; initialItem: Item {} }\n"
                    // A spinner that asks for a frame every tick, and the probe.
                    "  Rectangle {\n"
                    "    width: 16; height: 16; z: 10; color: 'green'\n"
                    "    RotationAnimation on rotation {\n"
                    "      from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: spinning\n"
                    "    }\n"
                    "  }\n"
                    "  Rectangle { objectName: 'probe'; x: 20; width: 16; height: 16; z: 10; color: 'blue' }\n"
                    "}\n";

struct View {
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  QQuickItem *probe = nullptr;
  std::unique_ptr<FrameRecorder> frames;
};
View *g_view = nullptr;
double g_archiveBytes = 0; // one year's zip
double g_databaseBytes = 0; // the database inside it

// Runs the event loop as the application does (sleeping while nothing is
// due; a 2 ms tick re-checks the condition) until done() or the time-out.
template <typename Done> bool spinUntil(Done done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  QTimer tick;
  tick.start(2);
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Items of the window by name, through the visual tree.
QQuickItem *itemNamed(QQuickItem *from, const QString &name) {
  if (from->objectName() == name) return from;
  for (QQuickItem *child : from->childItems())
    if (QQuickItem *found = itemNamed(child, name)) return found;
  return nullptr;
}

template <typename T> T *topState() {
  QQuickItem *nav = itemNamed(g_view->window->contentItem(), QStringLiteral("navigator"));
  QObject *page = nav ? nav->property("currentItem").value<QObject *>() : nullptr;
  return page ? page->property("pageState").value<T *>() : nullptr;
}

void popToFirst() {
  while (AppRouter::shared().depth() > 1) AppRouter::shared().pop();
  spinUntil([] { return false; }, 50);
}

void deleteYears() {
  for (int y = kFirstYear; y < kFirstYear + kYearCount; ++y)
    QCoro::waitFor(Methods::deleteBrenmossMagazineYear(y));
}

void setFrameCounters(benchmark::State &state, const char *prefix) {
  const std::vector<double> &gaps = g_view->frames->gaps();
  const std::vector<double> &delays = g_view->frames->delays();
  const std::string p = prefix;
  state.counters[p + "frame_gap_p95_ms"] = percentile(gaps, 0.95);
  state.counters[p + "frame_gap_max_ms"] = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
  state.counters[p + "change_to_frame_p95_ms"] = percentile(delays, 0.95);
  state.counters[p + "change_to_frame_max_ms"] = delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end());
  state.counters[p + "frames"] = double(gaps.size());
}

// 0: the whole text in one wrapping text box; 1: the page's list of pieces.
void BM_LogBoxLayout(benchmark::State &state) {
  QTemporaryDir dir;
  const QString text = PageAdvanceSettingsState::readLogTail(makeLog(dir));
  const QStringList chunks = PageAdvanceSettingsState::chunksOf(text);
  const bool pieces = state.range(0) == 1;
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData(pieces ? "import QtQuick\n"
                             "ListView { width: 1000; height: 400; clip: true; property var chunks\n"
                             "  model: chunks\n"
                             "  delegate: TextEdit { required property string modelData; width: 1000; readOnly: true\n"
                             "    textFormat: TextEdit.PlainText; wrapMode: TextEdit.Wrap; font.pixelSize: 14; text: modelData } }\n"
                           : "import QtQuick\n"
                             "Flickable { width: 1000; height: 400; clip: true; property string chunks\n"
                             "  contentHeight: edit.implicitHeight\n"
                             "  TextEdit { id: edit; width: 1000; readOnly: true; textFormat: TextEdit.PlainText\n"
                             "    wrapMode: TextEdit.Wrap; font.pixelSize: 14; text: parent.parent.chunks } }\n",
                    QUrl());
  QQuickWindow window;
  window.resize(1000, 400);
  window.show();
  spinUntil([&] { return window.isExposed(); }, 5000);
  bool swapped = false;
  QObject::connect(&window, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
  for (auto _ : state) {
    QObject *made = component.beginCreate(engine.rootContext());
    auto *box = qobject_cast<QQuickItem *>(made);
    if (!box) {
      state.SkipWithError(qPrintable(component.errorString()));
      return;
    }
    if (pieces) box->setProperty("chunks", chunks);
    else box->setProperty("chunks", text);
    component.completeCreate();
    box->setParentItem(window.contentItem());
    // Until the frame that shows the laid-out box.
    swapped = false;
    window.update();
    spinUntil([&swapped] { return swapped; }, 60000);
    benchmark::DoNotOptimize(box->property("contentHeight").toDouble());
    state.PauseTiming();
    delete box;
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["log_kib"] = text.toUtf8().size() / 1024.0;
}

// The years page, idle: the frame figures with nothing else running.
void BM_YearsPageIdleFrames(benchmark::State &state) {
  g_view->window->setProperty("spinning", true);
  AppRouter::shared().push(QString(), QStringLiteral("PageBrenmossYears"), {});
  spinUntil([] { return topState<PageBrenmossYearsState>() && !topState<PageBrenmossYearsState>()->loading(); }, 10000);
  for (auto _ : state) {
    g_view->frames->begin();
    spinUntil([] { return false; }, 2000);
    g_view->frames->end();
  }
  setFrameCounters(state, "");
  popToFirst();
}

// state.range(0) years tapped at once; the iteration ends when every one
// is merged and shown active.
void BM_YearsPageWhileDownloading(benchmark::State &state) {
  g_view->window->setProperty("spinning", true);
  const int count = int(state.range(0));
  double heapPeak = 0;
  std::vector<double> gaps, delays;
  double longGapMs = 0, longGapCpuMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    deleteYears();
    AppRouter::shared().push(QString(), QStringLiteral("PageBrenmossYears"), {});
    PageBrenmossYearsState *years = nullptr;
    spinUntil([&] { return (years = topState<PageBrenmossYearsState>()) && !years->loading(); }, 10000);
    HeapSampler heap;
    heap.start();
    g_view->frames->begin();
    state.ResumeTiming();

    for (int y = kFirstYear; y < kFirstYear + count; ++y) years->tapYear(y);
    const bool finished = spinUntil([&] { return years->downloadCount() == 0; }, 300000);

    state.PauseTiming();
    g_view->frames->end();
    heapPeak = std::max(heapPeak, heap.stop());
    int active = 0;
    for (const MagazineYear &y : years->years())
      if (y.year >= kFirstYear && y.year < kFirstYear + count && y.isActive) ++active;
    if (!finished || active != count) {
      state.SkipWithError("not every year was merged");
      break;
    }
    longGapMs += g_view->frames->longGapMs();
    longGapCpuMs += g_view->frames->longGapCpuMs();
    gaps.insert(gaps.end(), g_view->frames->gaps().begin(), g_view->frames->gaps().end());
    delays.insert(delays.end(), g_view->frames->delays().begin(), g_view->frames->delays().end());
    // Leaving rebuilds the category index: wait for it outside the figures.
    years->leaving();
    spinUntil([] { return false; }, 300);
    state.ResumeTiming();
  }
  state.counters["frame_gap_p95_ms"] = percentile(gaps, 0.95);
  state.counters["frame_gap_max_ms"] = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
  state.counters["change_to_frame_p95_ms"] = percentile(delays, 0.95);
  state.counters["change_to_frame_max_ms"] = delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end());
  state.counters["long_gaps_ms"] = longGapMs / double(state.iterations());
  // Of those, the share this thread spent on its own CPU work.
  state.counters["long_gaps_cpu_share"] = longGapMs > 0 ? longGapCpuMs / longGapMs : 0;
  state.counters["heap_peak_MB"] = heapPeak / 1e6;
  state.counters["archive_MB"] = g_archiveBytes / 1e6;
  state.counters["database_MB"] = g_databaseBytes / 1e6;
  // Heap beyond the start per download, in archives.
  state.counters["x_archive_per_download"] = heapPeak / count / g_archiveBytes;
  popToFirst();
}

// ------------------------------------------------------------ pickers

// From a choice to the next frame (which lays out the restyled preview).
// The figure is the p95 of choice → frame; notify → frame is the view's share.
template <typename Choose> void measureRestyle(benchmark::State &state, Choose choose) {
  std::vector<double> total, afterNotify;
  QElapsedTimer clock;
  clock.start();
  double notified = -1;
  double swapped = -1;
  const QMetaObject::Connection onNotify =
      QObject::connect(&ThemeProvider::shared(), &ThemeProvider::changed, [&] {
        if (notified < 0) notified = clock.nsecsElapsed() / 1e6;
      });
  const QMetaObject::Connection onFrame = QObject::connect(g_view->window.get(), &QQuickWindow::frameSwapped, [&] {
    if (notified >= 0 && swapped < 0) swapped = clock.nsecsElapsed() / 1e6;
  });
  int i = 0;
  for (auto _ : state) {
    // Let the previous frame settle first.
    spinUntil([] { return false; }, 20);
    notified = -1;
    swapped = -1;
    const double start = clock.nsecsElapsed() / 1e6;
    choose(i++);
    if (!spinUntil([&] { return swapped >= 0; }, 5000)) {
      state.SkipWithError("no frame after the change");
      break;
    }
    total.push_back(swapped - start);
    afterNotify.push_back(swapped - notified);
  }
  QObject::disconnect(onNotify);
  QObject::disconnect(onFrame);
  state.counters["choice_to_frame_p95_ms"] = percentile(total, 0.95);
  state.counters["choice_to_frame_max_ms"] = total.empty() ? 0 : *std::max_element(total.begin(), total.end());
  state.counters["notify_to_frame_p95_ms"] = percentile(afterNotify, 0.95);
}

template <typename T> T *openPicker(const QString &route) {
  // Frames on demand only: the one after the change is the restyle's own.
  g_view->window->setProperty("spinning", false);
  AppRouter::shared().pushNamed(route);
  T *picker = nullptr;
  spinUntil([&] { return (picker = topState<T>()) && picker->hasSamplePost(); }, 10000);
  // The preview's body is built once its post arrived.
  spinUntil([] { return false; }, 300);
  return picker;
}

void BM_ThemePickerRestyle(benchmark::State &state) {
  auto *picker = openPicker<PageThemePickerState>(QStringLiteral("/theme-picker"));
  if (!picker || !picker->hasSamplePost()) {
    state.SkipWithError("the theme picker has no preview");
    return;
  }
  static const QStringList kThemes{QStringLiteral("dark"), QStringLiteral("green"), QStringLiteral("sepia"),
                                   QStringLiteral("dark_blue")};
  measureRestyle(state, [picker](int i) { picker->chooseDirect(kThemes.at(i % kThemes.size())); });
  picker->chooseDirect(QStringLiteral("green"));
  popToFirst();
}

void BM_FontPickerRestyle(benchmark::State &state) {
  auto *picker = openPicker<PageFontPickerState>(QStringLiteral("/font-picker"));
  if (!picker || !picker->hasSamplePost()) {
    state.SkipWithError("the font picker has no preview");
    return;
  }
  const int what = int(state.range(0));
  static const QStringList kFonts{QStringLiteral("HindSiliguri"), QStringLiteral("NotoSans"), QStringLiteral("Atma")};
  measureRestyle(state, [picker, what](int i) {
    if (what == 0) picker->chooseFont(kFonts.at(i % kFonts.size()));
    else if (what == 1) picker->setFontSize(i % 2 ? 18 : 19);
    else picker->setTextAlpha(i % 2 ? 255 : 200);
  });
  picker->chooseFont(QStringLiteral("NotoSans"));
  picker->setFontSize(18);
  picker->setTextAlpha(255);
  popToFirst();
}

// ------------------------------------------------------------ set-up

// ------------------------------------------------------------ image walk

constexpr int kCachedPictures = 5000;

QStringList cachedPictureUrls() {
  QStringList urls;
  for (int i = 0; i < kCachedPictures; ++i)
    urls << QStringLiteral("https://pictures.example/wp-content/uploads/%1/thumb.jpg").arg(i);
  return urls;
}

// Stores every URL in the picture cache's directory as a fetched picture would be.
void fillPictureCache(const QStringList &urls) {
  QNetworkDiskCache cache;
  cache.setCacheDirectory(NetworkImageCache::cacheDirectory());
  cache.setMaximumCacheSize(NetworkImageCache::kMaxBytes);
  const QByteArray picture(2048, 'p');
  for (const QString &url : urls) {
    QNetworkCacheMetaData meta;
    meta.setUrl(QUrl(url));
    meta.setSaveToDisk(true);
    meta.setExpirationDate(QDateTime::currentDateTimeUtc().addYears(100));
    QNetworkCacheMetaData::AttributesMap attributes;
    attributes.insert(QNetworkRequest::HttpStatusCodeAttribute, 200);
    meta.setAttributes(attributes);
    if (QIODevice *body = cache.prepare(meta)) {
      body->write(picture);
      cache.insert(body);
    }
  }
}

// The dialog's whole run over the cached pictures (no site has thumbnails):
// the longest time between two turns of a 1 ms timer is the longest stall.
void BM_ImageWalkCached(benchmark::State &state) {
  static const QStringList urls = [] {
    QStringList made = cachedPictureUrls();
    fillPictureCache(made);
    return made;
  }();
  g_view->window->setProperty("spinning", true);
  double longestStall = 0, walkMs = 0;
  std::vector<double> gaps;
  int downloads = 0;
  for (auto _ : state) {
    DownloadAllImagesModalState dialog;
    dialog.albumArtUrls = []() -> QCoro::Task<QStringList> {
      QStringList copy = urls;
      co_return copy;
    };
    dialog.activeSites = [] { return QStringList(); };
    dialog.downloadToCache = [&downloads](QString) -> QCoro::Task<bool> {
      ++downloads;
      co_return false;
    };
    bench::StallProbe probe;
    g_view->frames->begin();
    probe.start();
    dialog.build();
    // The tick that follows a stall inside build() itself counts it too.
    spinUntil([&] { return !dialog.heading().startsWith(QStringLiteral("Downloading")); }, 60000);
    walkMs = std::max(walkMs, probe.elapsedMs());
    spinUntil([] { return false; }, 20);
    probe.stop();
    longestStall = std::max(longestStall, probe.longestMs());
    g_view->frames->end();
    gaps.insert(gaps.end(), g_view->frames->gaps().begin(), g_view->frames->gaps().end());
  }
  if (downloads > 0) state.SkipWithError("a cached picture was fetched again");
  state.counters["pictures"] = kCachedPictures;
  state.counters["longest_stall_ms"] = longestStall;
  state.counters["frame_gap_max_ms"] = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
  state.counters["frame_gap_p95_ms"] = percentile(gaps, 0.95);
  state.counters["walk_ms"] = walkMs;
}

// The same checks in one go: what the walk held the UI thread for when it
// never yielded.
void BM_RawCachedChecks(benchmark::State &state) {
  const QStringList urls = cachedPictureUrls();
  for (auto _ : state) {
    int cached = 0;
    for (const QString &url : urls) cached += NetworkImageCache::shared().isCached(QUrl(url)) ? 1 : 0;
    benchmark::DoNotOptimize(cached);
  }
  state.counters["pictures"] = kCachedPictures;
}

// One year's zip as the stand-in serves it (this also fills its cache, so
// the measured downloads do not wait for it to build the archive).
bool fetchArchive(int year) {
  QNetworkAccessManager nam;
  QNetworkReply *reply =
      nam.get(QNetworkRequest(Const::urlGetDatabaseZip(QStringLiteral("brenmoss"), {QString::number(year)})));
  spinUntil([reply] { return reply->isFinished(); }, 120000);
  const QByteArray body = reply->readAll();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  reply->deleteLater();
  if (status != 200) return false;
  g_archiveBytes = double(body.size());
  zip_error_t error;
  zip_source_t *source = zip_source_buffer_create(body.constData(), zip_uint64_t(body.size()), 0, &error);
  zip_t *zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (!zip) return false;
  zip_stat_t st;
  if (zip_stat_index(zip, 0, 0, &st) == 0) g_databaseBytes = double(st.size);
  zip_close(zip);
  return true;
}

} // namespace

int main(int argc, char **argv) {
  QTemporaryDir home;
  for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    QDir().mkpath(home.filePath(QString::fromLatin1(name)));
    qputenv(name, home.filePath(QString::fromLatin1(name)).toUtf8());
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("LC_NUMERIC", "C");

  // Before any thread: the server's database, then the server's process.
  const QString binDir = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();
  const QString shipped = binDir + QStringLiteral("/../assets/velisto.db");
  const QString serverDb = QStringLiteral("/tmp/velisto_bench_magazine_years_%1.db").arg(kPostsPerYear);
  if (!QFileInfo::exists(shipped) || !makeServerDatabase(shipped, serverDb)) {
    std::fprintf(stderr, "build the content_db target first (and have room in /tmp)\n");
    return 1;
  }
  ServerProcess server;
  if (!server.start(serverDb)) {
    std::fprintf(stderr, "the stand-in server did not start\n");
    return 1;
  }

  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Material"));
  Fonts::registerAll();
  if (QCoro::waitFor(FileUtil::shared().initFromMain())) return 1;
  QCoro::waitFor(UserPref::shared().initFromMain());
  for (const auto &[key, value] : server.prefs.items())
    QCoro::waitFor(UserPref::shared().prefs()->setString(QString::fromStdString(key),
                                                         QString::fromStdString(value.get<std::string>())));
  const QString main = FileUtil::shared().mainDBPath();
  QFile::remove(main);
  if (!QFile::copy(shipped, main)) return 1;
  QFile::setPermissions(main, QFile::ReadOwner | QFile::WriteOwner);
  if (QCoro::waitFor(Repo::shared().setMainDBConnection())) return 1;
  Repo::shared().dbSecondary =
      QCoro::waitFor(Repo::shared().getDBFromPath(home.filePath(QStringLiteral("user.db")), DatabaseKey::secondary, false)).db;
  if (!Repo::shared().dbSecondary) return 1;
  QCoro::waitFor(ThemeProvider::shared().loadFromOnboarding());
  ThemeProvider::shared().ensureNotifyOnce();
  QCoro::waitFor(SettingsProvider::shared().loadFromOnboarding());
  spinUntil([] { return ThemeProvider::shared().isLoaded(); }, 5000);

  for (int y = kFirstYear; y < kFirstYear + kYearCount; ++y)
    if (!fetchArchive(y)) {
      std::fprintf(stderr, "the stand-in served no archive of %d\n", y);
      return 1;
    }

  View view;
  g_view = &view;
  view.engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent host(&view.engine);
  host.setData(kHost, QUrl(QStringLiteral("qrc:/bench_settings_host.qml")));
  view.window.reset(qobject_cast<QQuickWindow *>(host.create()));
  if (!view.window) {
    std::fprintf(stderr, "%s\n", qPrintable(host.errorString()));
    return 1;
  }
  view.probe = itemNamed(view.window->contentItem(), QStringLiteral("probe"));
  if (!view.probe) return 1;
  view.frames = std::make_unique<FrameRecorder>(view.window.get(), view.probe);
  AppRouter::shared().reportInitialRoute();
  spinUntil([&] { return view.window->isExposed(); }, 5000);

  benchmark::RegisterBenchmark("BM_LogTail", BM_LogTail)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_RawTailRead", BM_RawTailRead)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LogBoxLayout", BM_LogBoxLayout)->DenseRange(0, 1)->Iterations(bench::times(3))->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_YearRows", BM_YearRows);
  benchmark::RegisterBenchmark("BM_RawYearCopy", BM_RawYearCopy);
  benchmark::RegisterBenchmark("BM_YearsPageIdleFrames", BM_YearsPageIdleFrames)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_YearsPageWhileDownloading", BM_YearsPageWhileDownloading)
      ->Arg(1)
      ->Arg(5)
      ->Iterations(bench::times(2))
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ThemePickerRestyle", BM_ThemePickerRestyle)
      ->Iterations(bench::times(60))
      ->Unit(benchmark::kMillisecond);
  // 0: the article font, 1: the font size, 2: the text brightness.
  benchmark::RegisterBenchmark("BM_FontPickerRestyle", BM_FontPickerRestyle)
      ->DenseRange(0, 2)
      ->Iterations(bench::times(60))
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ImageWalkCached", BM_ImageWalkCached)->Iterations(bench::times(3))->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_RawCachedChecks", BM_RawCachedChecks)->Iterations(bench::times(3))->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  view.frames.reset();
  view.window.reset();
  Net::shared().nam().clearConnectionCache();
  return 0;
}
