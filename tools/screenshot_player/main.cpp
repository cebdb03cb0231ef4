// velisto_player_shots <output dir> <scene> <palette> [zoom] [broken-art]
//
// Saves one PNG of a player view: scenes "mini" (the bar over a page),
// "sheet_wide", "sheet_short", "sheet_narrow", "volume", "timer" and
// "import_error". A stand-in player reports a fixed position, so the times
// and the ring are the same in every shot. Run it under xvfb-run.

#include "audio/player/audio_player.h"
#include "audio/player/media_player_sheet.h"
#include "audio/provider/media_provider_audioplayers.h"
#include "shell/helper/fonts.h"
#include "shell/model/app_theme_data.h"
#include "shell/provider/theme_provider.h"
#include "store/file_util/file_util.h"
#include "store/file_util/file_util_media.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_ReadingPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_AudioPlugin)

namespace {

// Plays nothing: the playback calls only emit the matching state. Position and duration change
// only when main emits them, so every shot shows the same times.
class StillPlayer : public AudioPlayer {
public:
  void setSource(const QUrl &) override {}
  void resume() override { emit stateChanged(AudioPlayerState::playing); }
  void pause() override { emit stateChanged(AudioPlayerState::paused); }
  void stop() override { emit stateChanged(AudioPlayerState::stopped); }
  void seek(std::chrono::milliseconds) override {}
  void setPlaybackRate(double) override {}
  void setVolume(double) override {}
  void setReleaseMode(AudioReleaseMode) override {}
};

void say(const QString &line) { std::fputs(qPrintable(line + QLatin1Char('\n')), stderr); }

// Points the XDG directories at a fresh temporary directory before QGuiApplication exists, so all
// stores start empty. If mkdtemp fails, /tmp itself is used.
void makeTemporaryHome() {
  char pattern[] = "/tmp/velisto-player-shots-XXXXXX";
  const char *dir = mkdtemp(pattern);
  const std::string root(dir ? dir : "/tmp");
  for (const char *name : {"data", "config", "cache", "runtime"}) QDir().mkpath(QString::fromStdString(root + "/" + name));
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
  setenv("LC_NUMERIC", "C", 1);
}

// Runs the event loop until done() is true and returns false once timeoutMs passes. done is
// checked first, so a condition that already holds returns at once.
bool waitUntil(const std::function<bool()> &done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Makes a track of album 55 and creates an empty file at its local content path, so a local copy
// of each track exists. Track 2 gets the long title, and the album title spans two lines.
MediaContent track(qint64 id, const QString &art) {
  MediaContent c;
  c.id = id;
  c.albumId = 55;
  c.title = id == 2 ? QStringLiteral("সূরা আর-রহমান — তিলাওয়াত ও অনুবাদ") : QStringLiteral("পর্ব ") + QString::number(id);
  c.english = QStringLiteral("track-") + QString::number(id);
  c.albumEnglish = QStringLiteral("album-55");
  c.albumTitle = QStringLiteral("তাফসীর সিরিজ\nদ্বিতীয় লাইন");
  c.type = 1;
  c.thumbnail = art;
  const QString path = c.getLocalContentPath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  return c;
}

} // namespace

int main(int argc, char **argv) {
  // Allows three to five arguments after the program name. zoom and broken-art are positional, so
  // broken-art needs a zoom before it.
  if (argc < 4 || argc > 6) {
    say(QStringLiteral("usage: velisto_player_shots <output dir> <scene> <palette> [zoom] [broken-art]"));
    return 2;
  }
  makeTemporaryHome();
  QGuiApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QQuickStyle::setStyle(QStringLiteral("Material"));
  Fonts::registerAll();
  const QString dir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  const QString scene = QString::fromLocal8Bit(argv[2]);
  const QString palette = QString::fromLocal8Bit(argv[3]);
  QDir().mkpath(dir);

  QCoro::waitFor(UserPref::shared().initFromMain());
  QCoro::waitFor(FileUtil::shared().initFromMain());
  QCoro::waitFor(FileUtilMedia::shared().initFromMain());
  // The user database is opened at user.db in the temporary data home and installed as Repo's
  // secondary database.
  const DBOrErr user = QCoro::waitFor(Repo::shared().getDBFromPath(
      qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/user.db"), DatabaseKey::secondary, false));
  Repo::shared().dbSecondary = user.db;
  QCoro::waitFor(ThemeProvider::shared().loadFromOnboarding());
  AppThemeData choice = AppThemeData::DEFAULT;
  choice.isSyncWithDevice = false;
  choice.directTheme = palette;
  QCoro::waitFor(ThemeProvider::shared().changeTheme(choice));
  // A missing zoom gives 1.0 and an unparsable one gives 0, and neither changes the zoom. For
  // example, 1.25 is applied and adds _zoom1.25 to the file name.
  const double zoom = argc > 4 ? QString::fromLocal8Bit(argv[4]).toDouble() : 1.0;
  if (zoom > 0 && zoom != 1.0) QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(zoom, true));
  // "broken-art": the art points at a picture that does not exist.
  const bool brokenArt = argc > 5 && QString::fromLocal8Bit(argv[5]) == u"broken-art";

  // A local picture as the art: shots never reach the network.
  const QString artPath = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/art.png");
  {
    // A 240x240 gradient with hue (x + y) mod 360, drawn locally so the art looks the same on
    // every run.
    QImage art(240, 240, QImage::Format_RGB32);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 240; ++x) art.setPixelColor(x, y, QColor::fromHsv((x + y) % 360, 120, 200));
    art.save(artPath);
  }
  // The broken case names a .missing file beside the real one, so the image fails to load.
  const QString art = QUrl::fromLocalFile(brokenArt ? artPath + QStringLiteral(".missing") : artPath).toString();

  // The provider is reset with a factory that builds StillPlayer, so the shared provider plays
  // through it.
  MediaProviderAudioplayers::resetForTest([] { return std::unique_ptr<AudioPlayer>(std::make_unique<StillPlayer>()); });
  MediaProviderAudioplayers &player = MediaProviderAudioplayers::shared();
  const QList<MediaContent> list{track(1, art), track(2, art), track(3, art)};
  // Track 2 of three is started from the list, so it has a previous and a next track. The emitted
  // 240000 ms duration and 60000 ms position put progress at a quarter.
  QCoro::waitFor(player.playPauseResumeFromList(list.at(1), list));
  emit player.player()->durationChanged(240000);
  emit player.player()->positionChanged(60000);

  // The default is 900x760. sheet_short lowers the height to 480, sheet_narrow gives 370x700 and
  // import_error gives 520x300.
  int width = 900;
  int height = 760;
  if (scene == u"sheet_short") height = 480;
  if (scene == u"sheet_narrow") {
    width = 370;
    height = 700;
  }
  if (scene == u"import_error") {
    width = 520;
    height = 300;
  }
  QString body;
  // mini draws six placeholder cards behind a 76-pixel bar at the bottom, and import_error shows
  // only the dialog. Every other scene name, known or not, shows the full sheet.
  if (scene == u"mini") {
    body = QStringLiteral(
        "Rectangle { anchors.fill: parent; color: ThemeProvider.palette.background\n"
        "  Column { x: 24; y: 24; spacing: 12; width: parent.width - 48\n"
        "    Repeater { model: 6; Rectangle { width: parent.width; height: 90; radius: 10;"
        "      color: ThemeProvider.palette.hoverCard; VText { x: 12; y: 12; text: 'একটি লেখা ' + (index + 1);"
        "      styleKey: 'h4' } } } } }\n"
        "MiniMediaPlayer { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom;"
        " height: 76 }");
  } else if (scene == u"import_error") {
    body = QStringLiteral("Rectangle { anchors.fill: parent; color: ThemeProvider.palette.background }\n"
                          "CreateCustomAudioDialog { id: dialog; objectName: 'dialog'; width: parent.width }");
  } else {
    body = QStringLiteral("MediaPlayer { id: sheet; anchors.fill: parent }");
  }
  const QString qml = QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                                     "import Velisto.Shell\nimport Velisto.Audio\n"
                                     "ApplicationWindow { visible: true; width: %1; height: %2\n"
                                     "  color: ThemeProvider.palette.background\n"
                                     "  Material.theme: ThemeProvider.palette.isDark ? Material.Dark : Material.Light\n"
                                     "  Material.accent: ThemeProvider.palette.accent\n")
                          .arg(width)
                          .arg(height) +
                      body + QStringLiteral("\n}\n");
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/shots/Host.qml")));
  std::unique_ptr<QObject> root(component.create());
  auto *window = qobject_cast<QQuickWindow *>(root.get());
  if (!window) {
    say(component.errorString());
    return 1;
  }
  // The result is not checked, so if the window is not exposed within 10 s the shot still goes
  // ahead.
  waitUntil([&] { return window->isExposed(); }, 10000);
  // Looks an object up by name under the content item first, then anywhere under the root, to
  // reach objects not parented to the content item.
  const auto find = [&](const char *name) -> QObject * {
    if (QObject *o = window->contentItem()->findChild<QObject *>(QString::fromLatin1(name))) return o;
    return root->findChild<QObject *>(QString::fromLatin1(name));
  };
  if (scene == u"volume") {
    // The volume scene clicks the toggle, timer sets the sleep timer to 20 and activates the timer
    // action, and import_error types a URL and presses load. Any object that is not found is
    // skipped silently.
    if (QObject *toggle = find("mediaPlayerVolumeToggle")) QMetaObject::invokeMethod(toggle, "clicked");
  } else if (scene == u"timer") {
    player.setSleepTimer(20);
    if (QObject *timer = find("actionTimer")) QMetaObject::invokeMethod(timer, "activated");
  } else if (scene == u"import_error") {
    if (QObject *field = find("urlField"))
      field->setProperty("text", QStringLiteral("https://www.youtube.com.evil/playlist?list=PLx7Ab"));
    if (QObject *button = find("loadingButton")) QMetaObject::invokeMethod(button, "clicked");
  }
  QElapsedTimer clock;
  clock.start();
  int frames = 0;
  // Counts swapped frames. The capture waits for at least five frames and more than 900 ms,
  // requesting an update each round so frames keep coming, and gives up waiting after 15 s.
  QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
  waitUntil([&] {
    window->update();
    return frames >= 5 && clock.elapsed() > 900;
  }, 15000);
  // For example, scene timer, palette dark, zoom 1.5 and broken-art give
  // timer_dark_zoom1.5_broken.png.
  QString name = scene + QLatin1Char('_') + palette;
  if (zoom > 0 && zoom != 1.0) name += QStringLiteral("_zoom") + QString::number(zoom);
  if (brokenArt) name += QStringLiteral("_broken");
  const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
  // A failed save exits 1 without printing a message.
  if (!window->grabWindow().save(path)) return 1;
  say(QStringLiteral("saved ") + path);
  return 0;
}
