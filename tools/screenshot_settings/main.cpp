// velisto_settings_shots <output dir> [case]
//
// Saves PNGs of the site switching page (and its download dialog), the
// magazine years page while two years download, the settings page, the image
// download dialog, the theme picker (following the device, green and dark),
// the font picker and the advanced settings. Run under xvfb-run.

#include "dev_server.h"

#include "shell/app_router.h"
#include "shell/helper/fonts.h"
#include "shell/model/app_theme_data.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/file_util/file_util.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <clocale>
#include <cstdio>

// Produces one PNG per named screen case, each in a process of its own. A case starts a dev
// server, initialises the file, preference and database services, stores a theme choice, loads a
// small QML host window, navigates by router calls and simulated clicks, then grabs the window.
// Without a case argument, main re-runs its own program once per entry of kCases, with the XDG
// directories pointed at a fresh per-case folder, and counts non-zero exits. Order inside runCase
// matters: preferences and theme are stored before the providers load, and the providers load
// before the host binds to them.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
#ifdef VELISTO_SHOTS_WITH_READING
Q_IMPORT_QML_PLUGIN(Velisto_ReadingPlugin)
#endif

namespace {

// The host binds its background, Material theme and accent to ThemeProvider's palette, so it is
// only loaded after the provider has read the stored theme.
const char *kHost = "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\nimport Velisto.Shell\n"
                    "ApplicationWindow {\n"
                    "  width: 900; height: 760; visible: true\n"
                    "  color: ThemeProvider.palette.background\n"
                    "  Material.theme: ThemeProvider.palette.isDark ? Material.Dark : Material.Light\n"
                    "  Material.accent: ThemeProvider.palette.accent\n"
                    "  PageHost { anchors.fill: parent; immediate: true; initialItem: Item {} }\n"
                    "  ToastOverlay { anchors.fill: parent }\n"
                    "}\n";

// Each name here is matched by a branch in runCase, and the parent runs them in this order.
const QStringList kCases{"switch_site",   "switch_site_download", "years_two_downloading", "settings",
                         "image_dialog",  "theme_sync_green",     "theme_sync_dark",       "theme_direct_dark_blue",
                         "font_picker",   "advanced",             "tab_bar_sheet",         "years_delete_dialog"};

// A nested event loop runs for the given time, so timers, bindings, network replies and animations
// keep progressing while the case waits.
void wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Breadth-first walk that skips an invisible item together with its whole subtree. Because found
// is overwritten on every match, the last visible match in walk order wins, and the result is null
// if there is none.
QQuickItem *find(QQuickItem *root, const QString &name) {
  QList<QQuickItem *> pending{root};
  QQuickItem *found = nullptr;
  while (!pending.isEmpty()) {
    QQuickItem *item = pending.takeFirst();
    if (!item->isVisible()) continue;
    if (item->objectName() == name) found = item;
    pending << item->childItems();
  }
  return found;
}

// Polls up to 300 times at 10 ms intervals, about 3 s, until the item appears. It then invokes the
// item's clicked signal directly instead of sending mouse events. On timeout it only reports, so
// the case still saves its shot.
void press(QQuickWindow *window, const QString &name) {
  for (int i = 0; i < 300; ++i) {
    if (QQuickItem *item = find(window->contentItem(), name)) {
      QMetaObject::invokeMethod(item, "clicked");
      return;
    }
    wait(10);
  }
  std::fprintf(stderr, "no item %s\n", qPrintable(name));
}

// Returns 1 if the server, the file or database setup, the host load or the image save fails, and
// 0 once the PNG is written.
int runCase(const QString &dir, const QString &name) {
  devserver::DevServer server;
  std::string error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "server: %s\n", error.c_str());
    return 1;
  }
  // A non-empty result from this initialisation marks a failure.
  if (QCoro::waitFor(FileUtil::shared().initFromMain())) return 1;
  QCoro::waitFor(UserPref::shared().initFromMain());
  // The dev server's preferences are stored as string preferences, and each value is read as a
  // JSON string.
  const devserver::ojson prefs = server.preferences();
  for (const auto &[key, value] : prefs.items())
    QCoro::waitFor(UserPref::shared().prefs()->setString(QString::fromStdString(key),
                                                         QString::fromStdString(value.get<std::string>())));
  // The main database is replaced by the copy shipped in ../assets beside the program and made
  // owner read/write, so every case starts from the same content.
  const QString main = FileUtil::shared().mainDBPath();
  QFile::remove(main);
  QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/../assets/velisto.db"), main);
  QFile::setPermissions(main, QFile::ReadOwner | QFile::WriteOwner);
  if (QCoro::waitFor(Repo::shared().setMainDBConnection())) return 1;
  // The secondary database sits at a fixed temporary path, outside the per-case XDG home.
  const DBOrErr user = QCoro::waitFor(Repo::shared().getDBFromPath(
      QDir::tempPath() + QStringLiteral("/velisto-shots-user.db"), DatabaseKey::secondary, false));
  Repo::shared().dbSecondary = user.db;

  AppThemeData theme = AppThemeData::DEFAULT;
  // Both sync cases store the same green/dark sync choice, and theme_sync_dark later differs only
  // in the palette drawn.
  if (name == u"theme_sync_green" || name == u"theme_sync_dark") {
    theme.isSyncWithDevice = true;
    theme.lightTheme = QStringLiteral("green");
    theme.darkTheme = QStringLiteral("dark");
  }
  if (name == u"theme_direct_dark_blue") theme.directTheme = QStringLiteral("dark_blue");
  // VELISTO_SHOTS_PALETTE picks the palette of the other cases, VELISTO_SHOTS_SIZE
  // (e.g. 420x760) the window.
  const QString palette = qEnvironmentVariable("VELISTO_SHOTS_PALETTE");
  // Theme cases keep their own choice. For example, VELISTO_SHOTS_PALETTE=sepia on the settings
  // case draws sepia and adds _sepia to the file name.
  if (!palette.isEmpty() && !name.startsWith(u"theme_")) theme.directTheme = palette;
  // "420x760" splits into two parts. An unset variable gives one empty part, so the window keeps
  // its 900x760 size and the name gets no size suffix.
  const QStringList size = qEnvironmentVariable("VELISTO_SHOTS_SIZE").split(u'x');
  if (name == u"advanced") QCoro::waitFor(UserPref::shared().prefs()->setBool(QStringLiteral("is_file_log_enabled"), true));
  // The stored choice must exist before the providers load it.
  QCoro::waitFor(AppThemeData::writeStored(theme));
  QCoro::waitFor(ThemeProvider::shared().loadFromOnboarding());
  ThemeProvider::shared().ensureNotifyOnce();
  QCoro::waitFor(SettingsProvider::shared().loadFromOnboarding());
  // The dark palette is applied live, then the sync choice is stored again, so the picker shows
  // sync-with-device while the window draws dark.
  if (name == u"theme_sync_dark") {
    // The desktop's brightness is not ours to change: show the dark half of the choice.
    AppThemeData dark = theme;
    dark.isSyncWithDevice = false;
    dark.directTheme = QStringLiteral("dark");
    QCoro::waitFor(ThemeProvider::shared().changeTheme(dark));
    QCoro::waitFor(AppThemeData::writeStored(theme));
  }

  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  // The qrc URL serves as the base for resolving the inline QML.
  engine.loadData(kHost, QUrl(QStringLiteral("qrc:/settings_shots_host.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
  if (size.size() == 2) window->resize(size.at(0).toInt(), size.at(1).toInt());
  // The initial route is reported before any push, and the wait lets the host draw its first
  // frames.
  AppRouter::shared().reportInitialRoute();
  wait(600);

  if (name.startsWith(u"switch_site")) {
    if (name == u"switch_site_download") {
      // The database download hangs, so it is still in progress at the shot. Deleting the site's
      // posts removes its content from the main database.
      server.addFault(devserver::Role::Content, devserver::Fault::hang("/v1/app/get_database"));
      Repo::shared().dbMain->execute(QStringLiteral("DELETE FROM posts WHERE site = 'tolk'")).waitForFinished();
    }
    AppRouter::shared().push(QString(), QStringLiteral("PageSwitchSite"), {});
    wait(1500);
    if (name == u"switch_site_download") {
      press(window, QStringLiteral("siteTile_tolk"));
      wait(1500);
    }
  } else if (name == u"years_two_downloading") {
    server.addFault(devserver::Role::Content, devserver::Fault::hang("/v1/app/get_database"));
    // The first two active years are deleted, then the tiles for the current and previous calendar
    // years are pressed.
    const QList<MagazineYear> years = QCoro::waitFor(Methods::getBrenmossMagazineYearsStatus());
    int deleted = 0;
    for (const MagazineYear &y : years)
      if (y.isActive && deleted < 2) {
        QCoro::waitFor(Methods::deleteBrenmossMagazineYear(y.year));
        ++deleted;
      }
    AppRouter::shared().push(QString(), QStringLiteral("PageSwitchSite"), {});
    wait(1000);
    press(window, QStringLiteral("siteTile_brenmoss"));
    wait(800);
    press(window, QStringLiteral("year_") + QString::number(QDate::currentDate().year()));
    // No wait sits between the two presses, because press itself polls until each tile appears.
    press(window, QStringLiteral("year_") + QString::number(QDate::currentDate().year() - 1));
    wait(1500);
  } else if (name == u"years_delete_dialog") {
    AppRouter::shared().push(QString(), QStringLiteral("PageSwitchSite"), {});
    wait(1000);
    press(window, QStringLiteral("siteTile_brenmoss"));
    wait(1000);
    press(window, QStringLiteral("deleteYear"));
    wait(800);
  } else if (name == u"settings" || name == u"image_dialog" || name == u"tab_bar_sheet") {
    // The flag is set before the settings page is pushed, so the page reads it when it loads.
    QCoro::waitFor(UserPref::shared().prefs()->setBool(QStringLiteral("is_ee_unlocked"), true));
    AppRouter::pushSettings();
    wait(1000);
    if (name == u"image_dialog") {
      press(window, QStringLiteral("imagesRow"));
      wait(1500);
    }
    if (name == u"tab_bar_sheet") {
      press(window, QStringLiteral("tabBarRow"));
      wait(800);
    }
  } else if (name.startsWith(u"theme_")) {
    AppRouter::shared().pushNamed(QStringLiteral("/theme-picker"));
    wait(1500);
  } else if (name == u"font_picker") {
    AppRouter::shared().pushNamed(QStringLiteral("/font-picker"));
    wait(1500);
  } else if (name == u"advanced") {
    // The logger is initialised and two lines are written, so the advanced page has log content to
    // show.
    Logger::shared().initFromMain();
    logs(QStringLiteral("a first line in the log"));
    logs(QStringLiteral("a second line in the log"));
    AppRouter::shared().push(QString(), QStringLiteral("PageAdvanceSettings"), {});
    wait(1000);
  }
  // For palette "sepia" and size "420x760", the settings case saves settings_sepia_420.png.
  const QImage image = window->grabWindow();
  QString suffix;
  if (!palette.isEmpty()) suffix += QLatin1Char('_') + palette;
  if (size.size() == 2) suffix += QLatin1Char('_') + size.at(0);
  const QString path = dir + QLatin1Char('/') + name + suffix + QStringLiteral(".png");
  if (image.isNull() || !image.save(path)) return 1;
  std::fprintf(stderr, "saved %s\n", qPrintable(path));
  server.stop();
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  // QGuiApplication takes the locale from the environment, so numeric formatting is reset to "C"
  // afterwards to keep decimal points as dots.
  std::setlocale(LC_NUMERIC, "C");
  QQuickStyle::setStyle(QStringLiteral("Material"));
  Fonts::registerAll();
  const QStringList args = app.arguments();
  // Exit code 2 marks a usage error, separate from case failures.
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: velisto_settings_shots <output dir> [case]\n");
    return 2;
  }
  QDir().mkpath(args.at(1));
  // With a case name, the case runs in this process and its result becomes the exit code.
  if (args.size() > 2) return runCase(args.at(1), args.at(2));
  int failures = 0;
  for (const QString &name : kCases) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The case's folder is removed first, so data left by an earlier run never leaks into this
    // one.
    const QString home = QDir::tempPath() + QStringLiteral("/velisto-shots-") + name;
    QDir(home).removeRecursively();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    child.setProcessEnvironment(env);
    child.start(args.at(0), {args.at(1), name});
    // Each child gets up to 60 s, and the count of failed cases becomes the exit code.
    child.waitForFinished(60000);
    if (child.exitCode() != 0) ++failures;
  }
  return failures;
}
