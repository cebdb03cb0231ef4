// velisto_shell_shots <output dir> [case]
//
// Saves PNGs of the shell's screens for a visual check: the start-up page
// (merge percentage, first copy, error), the page frame's splash, the fatal
// page and one page frame per palette. Without a case it runs every case in
// a process of its own, so each starts with fresh services and a fresh
// temporary home. Run it under xvfb-run, not on the offscreen platform.

#include "shell/helper/fonts.h"
#include "shell/model/app_theme_data.h"
#include "shell/page_onboarding_state.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "shell/shell_qml.h"
#include "store/file_util/file_util.h"
#include "store/helper/assets.h"
#include "store/helper/global.h"
#include "store/helper/user_pref.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>
#include <QCoroTimer>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)

namespace {

const QStringList kPalettes{QStringLiteral("green"), QStringLiteral("sepia"), QStringLiteral("brown"),
                            QStringLiteral("dark"), QStringLiteral("dark_blue")};

QStringList allCases() {
  QStringList cases{QStringLiteral("onboarding_first_start"), QStringLiteral("onboarding_copy"),
                    QStringLiteral("onboarding_error"), QStringLiteral("splash"), QStringLiteral("main_err")};
  for (const QString &palette : kPalettes) cases << QStringLiteral("frame_") + palette;
  // Zoomed text, article body and icons, with a snack bar showing.
  cases << QStringLiteral("frame_zoom") << QStringLiteral("frame_zoom_dark");
  return cases;
}

void say(const QString &line) {
  std::fputs(qPrintable(line + QLatin1Char('\n')), stderr);
}

// A warning from QML is a fault in the screen being shot.
QStringList g_qmlWarnings;
QtMessageHandler g_previousHandler = nullptr;
void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  const QString category = QString::fromLatin1(context.category ? context.category : "");
  const bool fromQml = message.contains(QLatin1String(".qml:")) || category == u"qml" || category == u"js" ||
                       category.startsWith(QLatin1String("qt.qml")) || message.contains(QLatin1String("Binding loop"));
  if (type != QtDebugMsg && type != QtInfoMsg && fromQml) g_qmlWarnings << message;
  if (g_previousHandler) g_previousHandler(type, context, message);
}

// A temporary home, so the tool never touches the developer's own data.
QString makeTemporaryHome() {
  char pattern[] = "/tmp/velisto-shots-XXXXXX";
  const char *dir = mkdtemp(pattern);
  if (!dir) return {};
  const std::string root(dir);
  for (const char *name : {"data", "config", "cache", "runtime", "home"}) QDir().mkpath(QString::fromStdString(root + "/" + name));
  QFile::setPermissions(QString::fromStdString(root + "/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("LC_NUMERIC", "C", 1);
  return QString::fromStdString(root);
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Shown, a few frames drawn and the indicators' animations under way.
bool settle(QQuickWindow *window) {
  int frames = 0;
  QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
  window->requestActivate();
  QElapsedTimer clock;
  clock.start();
  const bool ok = waitUntil(
      [&] {
        if (window->isExposed()) window->update();
        return window->isExposed() && frames >= 5 && clock.elapsed() >= 700;
      },
      15000);
  return ok;
}

QString hex(QColor c) { return c.name(QColor::HexRgb).toUpper(); }

bool save(QQuickWindow *window, const QString &dir, const QString &name, QImage *shot = nullptr) {
  if (!settle(window)) {
    say(name + QStringLiteral(": the window was never drawn"));
    return false;
  }
  const QImage image = window->grabWindow();
  const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
  if (image.isNull() || !image.save(path)) {
    say(name + QStringLiteral(": could not save ") + path);
    return false;
  }
  if (shot) *shot = image;
  say(QStringLiteral("saved ") + path);
  return true;
}

QQuickWindow *loadWindow(QQmlApplicationEngine &engine, const QUrl &url) {
  engine.load(url);
  if (engine.rootObjects().isEmpty()) return nullptr;
  return qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
}

// The start-up chain is held after the databases are ready, so the page stays
// as it was then: the percentage reached, or the first copy's spinner.
bool g_chainHeld = false;
void holdChainAfterDatabases() {
  PageOnboardingState::setTryFeatureUnlock([]() -> QCoro::Task<> {
    g_chainHeld = true;
    co_await QCoro::sleepFor(std::chrono::hours(1));
  });
}

bool prepareFiles() {
  QCoro::waitFor(UserPref::shared().initFromMain());
  const std::optional<QString> error = QCoro::waitFor(FileUtil::shared().initFromMain());
  if (error) say(QStringLiteral("FileUtil: ") + *error);
  return !error;
}

// The start-up page of Main.qml, shot once its chain is held.
int shotHeldOnboarding(QQmlApplicationEngine &engine, const QString &dir, const QString &name) {
  holdChainAfterDatabases();
  QQuickWindow *window = loadWindow(engine, ShellQml::url(QStringLiteral("Main.qml")));
  if (!window) return 1;
  auto *page = window->findChild<QObject *>(QStringLiteral("pageOnboardingState"));
  if (!waitUntil([&] { return g_chainHeld || (page && page->property("finished").toBool()); }, 60000)) return 1;
  say(name + QStringLiteral(": status \"") + page->property("statusText").toString() + QStringLiteral("\", ") +
      page->property("percentageText").toString() + QStringLiteral(", error \"") +
      page->property("errorText").toString() + QLatin1Char('"'));
  return save(window, dir, name) ? 0 : 1;
}

// A first start (launch count 0) that finds the content database of an
// earlier installation: it is merged with the shipped one, with a percentage.
int shotOnboardingFirstStart(QQmlApplicationEngine &engine, const QString &dir, const QString &name) {
  if (!prepareFiles()) return 1;
  const QString shipped = Assets::path(QStringLiteral("assets/velisto.db"));
  if (!QFile::copy(shipped, FileUtil::shared().mainDBPath())) {
    say(QStringLiteral("cannot copy ") + shipped);
    return 1;
  }
  QFile::setPermissions(FileUtil::shared().mainDBPath(), QFile::ReadOwner | QFile::WriteOwner);
  return shotHeldOnboarding(engine, dir, name);
}

// The very first start: the shipped database is copied, no percentage.
int shotOnboardingCopy(QQmlApplicationEngine &engine, const QString &dir, const QString &name) {
  if (!prepareFiles()) return 1;
  return shotHeldOnboarding(engine, dir, name);
}

// A content database that is not a database: the page keeps the error.
int shotOnboardingError(QQmlApplicationEngine &engine, const QString &dir, const QString &name) {
  if (!prepareFiles()) return 1;
  QFile broken(FileUtil::shared().mainDBPath());
  if (!broken.open(QIODevice::WriteOnly) || broken.write(QByteArray(4096, 'x')) != 4096) return 1;
  broken.close();
  QQuickWindow *window = loadWindow(engine, ShellQml::url(QStringLiteral("Main.qml")));
  if (!window) return 1;
  auto *page = window->findChild<QObject *>(QStringLiteral("pageOnboardingState"));
  if (!waitUntil([&] { return page && page->property("finished").toBool(); }, 60000)) return 1;
  say(name + QStringLiteral(": error \"") + page->property("errorText").toString() + QLatin1Char('"'));
  return save(window, dir, name) ? 0 : 1;
}

// The fatal page, with the error the start-up really gives when it cannot
// replace its log file (a directory stands where the file should be).
int shotMainErr(QQmlApplicationEngine &engine, const QString &dir, const QString &name) {
  QCoro::waitFor(UserPref::shared().initFromMain());
  const QString support = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/velisto");
  QDir().mkpath(support + QStringLiteral("/log.txt/held"));
  const std::optional<QString> error = QCoro::waitFor(FileUtil::shared().initFromMain());
  if (!error) {
    say(name + QStringLiteral(": the start-up did not fail"));
    return 1;
  }
  engine.setInitialProperties({{QStringLiteral("errorText"), *error}});
  QQuickWindow *window = loadWindow(engine, ShellQml::url(QStringLiteral("MainErrPage.qml")));
  if (!window) return 1;
  return save(window, dir, name) ? 0 : 1;
}

int shotSplash(QQmlApplicationEngine &engine, const QString &dir, const QString &name) {
  QCoro::waitFor(UserPref::shared().initFromMain());
  QQuickWindow *window = loadWindow(engine, QUrl(QStringLiteral("qrc:/shots/FrameScene.qml")));
  if (!window) return 1;
  return save(window, dir, name) ? 0 : 1;
}

// Both holders loaded, then the palette chosen as the theme picker does.
int shotFrame(QQmlApplicationEngine &engine, const QString &dir, const QString &name, const QString &palette,
              double zoom = 1.0) {
  QCoro::waitFor(UserPref::shared().initFromMain());
  QCoro::waitFor(ThemeProvider::shared().loadFromOnboarding());
  const std::optional<QString> siteError = QCoro::waitFor(SettingsProvider::shared().loadFromOnboarding());
  if (siteError) {
    say(name + QStringLiteral(": ") + *siteError);
    return 1;
  }
  AppThemeData choice = AppThemeData::DEFAULT;
  choice.isSyncWithDevice = false;
  choice.directTheme = palette;
  QCoro::waitFor(ThemeProvider::shared().changeTheme(choice));
  const PaletteColors colors = ThemeProvider::shared().paletteColors();
  if (colors.name != palette) {
    say(name + QStringLiteral(": the palette in force is ") + colors.name);
    return 1;
  }

  if (zoom != 1.0) QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(zoom, true));
  QQuickWindow *window = loadWindow(engine, QUrl(QStringLiteral("qrc:/shots/FrameScene.qml")));
  if (!window) return 1;
  if (zoom != 1.0) {
    ToastService::shared().snack(QStringLiteral("Copied content url!"), 60000);
    QElapsedTimer shown;
    shown.start();
    while (shown.elapsed() < 800) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  QImage image;
  if (!save(window, dir, name, &image)) return 1;

  // The drawn colours next to the palette's, read where nothing else is drawn:
  // the app bar's left end, its bottom border line and the page's lower left.
  const qreal dpr = image.devicePixelRatio();
  const auto at = [&](int x, int y) { return hex(image.pixelColor(int(x * dpr), int(y * dpr))); };
  say(name + QStringLiteral(": bar ") + at(4, 20) + QStringLiteral(" border ") + at(4, 55) + QStringLiteral(" page ") +
      at(4, window->height() - 4) + QStringLiteral(" | palette background ") + hex(colors.background) +
      QStringLiteral(" border ") + hex(colors.border) + QStringLiteral(" text ") + hex(colors.text) +
      QStringLiteral(" accent ") + hex(colors.accent));
  return 0;
}

int runCase(int argc, char **argv, const QString &dir, const QString &name) {
  const QString home = makeTemporaryHome();
  if (home.isEmpty()) return 1;
  QCoreApplication::setApplicationName(QStringLiteral("velisto"));
  QGuiApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QQuickStyle::setStyle(QStringLiteral("Material"));
  const QStringList missingFonts = Fonts::registerAll();
  if (!missingFonts.isEmpty()) say(QStringLiteral("fonts not loaded: ") + missingFonts.join(QStringLiteral(", ")));
  QGuiApplication::setFont(QFont(QStringLiteral("NotoSans")));
  g_previousHandler = qInstallMessageHandler(collectWarnings);

  int result = 1;
  {
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    if (name == u"onboarding_first_start") result = shotOnboardingFirstStart(engine, dir, name);
    else if (name == u"onboarding_copy") result = shotOnboardingCopy(engine, dir, name);
    else if (name == u"onboarding_error") result = shotOnboardingError(engine, dir, name);
    else if (name == u"splash") result = shotSplash(engine, dir, name);
    else if (name == u"main_err") result = shotMainErr(engine, dir, name);
    else if (name == u"frame_zoom") result = shotFrame(engine, dir, name, QStringLiteral("green"), 1.4);
    else if (name == u"frame_zoom_dark") result = shotFrame(engine, dir, name, QStringLiteral("dark"), 1.4);
    else if (name.startsWith(QLatin1String("frame_")) && kPalettes.contains(name.mid(6)))
      result = shotFrame(engine, dir, name, name.mid(6));
    else say(QStringLiteral("unknown case ") + name);
  }
  if (!g_qmlWarnings.isEmpty()) {
    say(name + QStringLiteral(": QML warnings:\n  ") + g_qmlWarnings.join(QStringLiteral("\n  ")));
    result = 1;
  }
  QDir(home).removeRecursively();
  // The held start-up chain never ends; leave without unwinding it.
  std::fflush(stderr);
  std::_Exit(result);
}

int runAll(const QString &program, const QString &dir) {
  QStringList failed;
  for (const QString &name : allCases()) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(program, {dir, name});
    if (!child.waitForFinished(180000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
      failed << name;
      if (child.state() != QProcess::NotRunning) child.kill();
    }
  }
  if (!failed.isEmpty()) say(QStringLiteral("failed: ") + failed.join(QStringLiteral(", ")));
  return failed.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    say(QStringLiteral("usage: velisto_shell_shots <output dir> [case]\ncases: ") + allCases().join(QStringLiteral(" ")));
    return 2;
  }
  const QString dir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  if (!QDir().mkpath(dir)) {
    say(QStringLiteral("cannot create ") + dir);
    return 1;
  }
  if (argc == 3) return runCase(1, argv, dir, QString::fromLocal8Bit(argv[2]));
  QCoreApplication probe(argc, argv); // for applicationFilePath()
  return runAll(QCoreApplication::applicationFilePath(), dir);
}
