// velisto_audio_shots <output dir> <palette>
//
// Saves PNGs of the audio screens in one palette: the audio home in each
// segment, an album page while two of its tracks download, a reciter's
// album, the reciter list with a pinned reciter, both search boxes with typed
// text and Share's save dialog over an album page (1100x760 and 420 wide).
// Pictures and the held downloads come from servers on loopback. Run it
// under xvfb-run.

#include "picture_server.h"

#include "audio/download/media_download_provider.h"
#include "shell/app_router.h"
#include "shell/helper/fonts.h"
#include "shell/model/app_theme_data.h"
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
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <clocale>
#include <cstdio>
#include <cstdlib>

Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_AudioPlugin)

namespace {

// Writes one line to stderr; all of this tool's progress and error output goes there.
void say(const QString &line) { std::fputs(qPrintable(line + QLatin1Char('\n')), stderr); }

// Spins the event loop for ms milliseconds rather than sleeping. This keeps QML loading, picture
// requests and both loopback servers running while a shot waits.
void wait(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Answers with 1000 announced bytes, sends the first part and holds on.
class HeldServer : public QObject {
public:
  // Each readyRead is answered with a header promising 1000 bytes and only part of the body, and
  // the socket is never closed. A download therefore stays in progress with a partial byte count.
  HeldServer() {
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *s = m_server.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [s] {
          const QByteArray request = s->readAll();
          // Against Content-Length 1000 this is 60% for track 2 and 1% for every other track.
          const int part = request.contains("/2.mp3") ? 600 : 10;
          s->write("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 1000\r\n\r\n" + QByteArray(part, 'a'));
          s->flush();
        });
      }
    });
    // Port 0 lets the system choose a free port, which url() reads back with serverPort.
    m_server.listen(QHostAddress::LocalHost, 0);
  }
  QString url(int n) const {
    // url(3) ends in /3.mp3, which the server answers with the 10-byte part; only url(2) gets 600
    // bytes.
    return QStringLiteral("http://127.0.0.1:%1/%2.mp3").arg(m_server.serverPort()).arg(n);
  }

private:
  QTcpServer m_server;
};

// Gives timestamps on one fixed day that differ only in the minute, zero-padded, so iso(5) has
// minute 05. Rows inserted with iso(n) therefore order by n.
QString iso(int minute) { return QStringLiteral("2026-01-01T00:%1:00.000Z").arg(minute, 2, 10, QLatin1Char('0')); }

// Wraps a QML body in an ApplicationWindow of the given size with the palette's background and
// creates it. The imports let the body use the shell and audio types. Returns null, after printing
// the errors, when creation fails or the root is not a window.
QQuickWindow *show(QQmlEngine &engine, const QString &body, int width = 800, int height = 900) {
  QQmlComponent component(&engine);
  const QString qml = QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Velisto.Shell\nimport Velisto.Audio\n"
                                     "ApplicationWindow { width: %1; height: %2; visible: true\n"
                                     "  color: ThemeProvider.palette.background\n")
                            .arg(width)
                            .arg(height) +
                        body + QStringLiteral("\n}\n");
  // The qrc URL gives the inline document a base URL for resolving relative references.
  component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/shots/Host.qml")));
  QObject *root = component.create();
  if (!root) say(component.errorString());
  return qobject_cast<QQuickWindow *>(root);
}

// Waits 3 s for pictures and bindings to settle, then grabs the window and writes dir/name.png. It
// closes and deletes the window so the next shot starts alone; the 100 ms wait lets the deferred
// deletion run.
bool save(QQuickWindow *window, const QString &dir, const QString &name) {
  wait(3000);
  const QImage image = window->grabWindow();
  const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
  const bool ok = !image.isNull() && image.save(path);
  say((ok ? QStringLiteral("saved ") : QStringLiteral("failed ")) + path);
  window->close();
  window->deleteLater();
  wait(100);
  return ok;
}

} // namespace

// Sets up an isolated home, preferences pointing at the picture server, and an album of held
// downloads. It then shows each scene in its own window and saves it, exiting 1 if any shot
// failed.
int main(int argc, char **argv) {
  if (argc < 3) {
    say(QStringLiteral("usage: velisto_audio_shots <output dir> <palette>"));
    return 2;
  }
  // HOME and the XDG directories point into a fresh temporary directory, so settings, databases
  // and media start empty and stay apart from the user's own. They are set before QGuiApplication
  // exists so Qt's standard paths pick them up.
  char pattern[] = "/tmp/velisto-audio-shots-XXXXXX";
  const std::string root(mkdtemp(pattern));
  for (const char *sub : {"data", "config", "cache", "home"}) QDir().mkpath(QString::fromStdString(root + "/" + sub));
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  setenv("HOME", (root + "/home").c_str(), 1);
  QCoreApplication::setApplicationName(QStringLiteral("velisto"));
  QGuiApplication app(argc, argv);
  // QGuiApplication sets the locale from the environment, so numeric formatting is reset to the C
  // locale afterwards.
  std::setlocale(LC_NUMERIC, "C");
  QQuickStyle::setStyle(QStringLiteral("Material"));
  Fonts::registerAll();
  QGuiApplication::setFont(QFont(QStringLiteral("NotoSans")));
  const QString dir = QString::fromLocal8Bit(argv[1]);
  const QString palette = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(dir);

  PictureServer pictures;
  HeldServer held;
  QCoro::waitFor(FileUtil::shared().initFromMain());
  QCoro::waitFor(FileUtilMedia::shared().initFromMain());
  QCoro::waitFor(UserPref::shared().initFromMain());
  PrefStore &prefs = *UserPref::shared().prefs();
  // Content requests and media URLs are directed at the picture server before Repo is initialised.
  QCoro::waitFor(prefs.setString(QStringLiteral("content_api_base_url"), pictures.origin() + "/api/"));
  QCoro::waitFor(prefs.setString(QStringLiteral("media_storage_base_url"), pictures.origin() + "/media/"));
  QCoro::waitFor(prefs.setBool(QStringLiteral("is_features_unlocked"), true));
  // initFromMain returns an error message on failure, and without the database no shot can be
  // made.
  if (const auto error = QCoro::waitFor(Repo::shared().initFromMain({}))) {
    say(*error);
    return 1;
  }
  // Every album and track thumbnail is pointed at the picture server's art.png, so all shots show
  // the same local image.
  for (const char *table : {"media_albums", "media_contents"})
    QCoro::waitFor(DatabaseMethods::tryExecute(*Repo::shared().dbMain,
                                               QStringLiteral("UPDATE %1 SET thumbnail_url = ?").arg(QLatin1String(table)),
                                               {pictures.origin() + QStringLiteral("/art.png")}));
  // An album whose tracks download from the held server.
  QCoro::waitFor(DatabaseMethods::tryInsert(
      *Repo::shared().dbMain, QStringLiteral("media_albums"),
      {{"id", 990}, {"title", QStringLiteral("নমুনা ডাউনলোড অ্যালবাম")}, {"english", "shot-album"},
       {"album_type", "audiobook"}, {"language", "bn"}, {"author_id", 1}, {"status", "published"},
       {"thumbnail_url", pictures.origin() + "/art.png"}, {"created_at", iso(0)}, {"updated_at", iso(0)}}));
  // Eight tracks, 99001 to 99008, for album 990. Track n streams from url(n) on the held server
  // and has created_at minute n.
  for (int n = 1; n <= 8; ++n)
    QCoro::waitFor(DatabaseMethods::tryInsert(
        *Repo::shared().dbMain, QStringLiteral("media_contents"),
        {{"id", 99000 + n}, {"title", QStringLiteral("অধ্যায় %1: <i>শুরু</i>").arg(n)}, {"english", QStringLiteral("part-%1").arg(n)},
         {"content_type", "audio"}, {"album_id", 990}, {"stream_url", held.url(n)}, {"file_extension", "mp3"},
         {"duration", 1500}, {"status", "published"}, {"created_at", iso(n)}, {"updated_at", iso(n)}}));
  QDir().mkpath(FileUtilMedia::shared().rootMediaDirPath() + "/shot-album");
  // Empty files named like tracks 4 and 5 are placed in the album's media folder. This makes those
  // two tracks present on disk, which the Share shot relies on.
  for (int n : {4, 5}) {
    QFile f(FileUtilMedia::shared().rootMediaDirPath() + QStringLiteral("/shot-album/part-%1.mp3").arg(n));
    f.open(QIODevice::WriteOnly);
  }

  // The stored theme and settings load first; then the palette from the command line replaces the
  // device-following default.
  QCoro::waitFor(ThemeProvider::shared().loadFromOnboarding());
  QCoro::waitFor(SettingsProvider::shared().loadFromOnboarding());
  AppThemeData choice = AppThemeData::DEFAULT;
  choice.isSyncWithDevice = false;
  choice.directTheme = palette;
  QCoro::waitFor(ThemeProvider::shared().changeTheme(choice));
  // Album data is loaded, album 990 is pinned and the data is loaded again, so the pinned set
  // includes it.
  QCoro::waitFor(GenericProvider::shared().loadAlbumData(true));
  QCoro::waitFor(UserPref::shared().addPinnedAlbum(990));
  QCoro::waitFor(GenericProvider::shared().loadAlbumData(true));
  // The connectivity check always answers online, so downloads start without probing the network.
  MediaDownloadProvider::shared().setConnectivityCheck([]() -> QCoro::Task<bool> { co_return true; });

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  bool ok = true;
  // Takes one shot per home segment, setting the segment once the page is complete. For example,
  // palette dark gives home_bn_dark.png.
  for (const QString &segment : {QStringLiteral("all"), QStringLiteral("bn"), QStringLiteral("en"), QStringLiteral("latest")}) {
    QQuickWindow *w = show(engine, QStringLiteral("PageAudio { Component.onCompleted: "
                                                  "MediaProviderAudioplayers.setMediaPageSelectedSegment(\"%1\") }")
                                       .arg(segment));
    // w && save(...) comes before && ok, so every later shot still runs after a failure; a null
    // window skips save and counts as failed.
    ok = w && save(w, dir, QStringLiteral("home_%1_%2").arg(segment, palette)) && ok;
  }

  // Wider than 800: three columns.
  {
    QQuickWindow *w = show(engine, QStringLiteral("PageAudio { Component.onCompleted: "
                                                  "MediaProviderAudioplayers.setMediaPageSelectedSegment(\"all\") }"),
                           1000);
    ok = w && save(w, dir, QStringLiteral("home_all_wide_") + palette) && ok;
  }

  const auto album = QCoro::waitFor(Methods::getMediaAlbum(990));
  // The album is pushed on the router, and the page is given the index of the new top route, depth
  // minus one.
  AppRouter::pushSingleAlbum(*album);
  {
    QQuickWindow *w = show(engine, QStringLiteral("PageAlbumContents { anchors.fill: parent; routeIndex: %1 }")
                                       .arg(AppRouter::shared().depth() - 1));
    // The short wait lets the page load its track list before a download starts.
    wait(500);
    // A download-all: its first tracks run against the held server.
    QObject *state = w ? w->findChild<QObject *>(QString(), Qt::FindChildrenRecursively) : nullptr;
    Q_UNUSED(state);
    MediaDownloadProvider &d = MediaDownloadProvider::shared();
    // The album is marked as downloading and not cancelled before the first track returned by
    // getContents is queued. The held server then keeps that request partly received, so the album
    // page shows it in progress.
    d.setAlbumDownloadingStatus(990, true);
    d.setAlbumDownloadCancellationStatus(990, false);
    const QList<MediaContent> tracks = QCoro::waitFor(Methods::getContents(*album));
    d.downloadContent(tracks.at(0), true, nullptr);
    ok = w && save(w, dir, QStringLiteral("album_downloading_") + palette) && ok;
    // The home page is shot while the same download is still held, so its progress also appears
    // there.
    QQuickWindow *home = show(engine, QStringLiteral("PageAudio { Component.onCompleted: "
                                                     "MediaProviderAudioplayers.setMediaPageSelectedSegment(\"all\") }"));
    ok = home && save(home, dir, QStringLiteral("home_downloading_") + palette) && ok;
    // Downloads are stopped and cleared so no held transfer carries into the later shots.
    d.stopDownloads();
    d.clearActiveDownloads();
  }

  // The first reciter from the Quran data is turned into an album for the reciter album page.
  const Qari first = Repo::shared().quranData.qaris.first().second;
  AppRouter::pushSingleAlbum(first.toMediaAlbum());
  {
    QQuickWindow *w = show(engine, QStringLiteral("PageAlbumContents { anchors.fill: parent; routeIndex: %1 }")
                                       .arg(AppRouter::shared().depth() - 1));
    ok = w && save(w, dir, QStringLiteral("reciter_album_") + palette) && ok;
  }
  // A narrow window: the bar's title between its back arrow and actions.
  AppRouter::pushSingleAlbum(*album);
  {
    QQuickWindow *w = show(engine, QStringLiteral("PageAlbumContents { anchors.fill: parent; routeIndex: %1 }")
                                       .arg(AppRouter::shared().depth() - 1),
                           420);
    ok = w && save(w, dir, QStringLiteral("album_narrow_") + palette) && ok;
  }
  // The third reciter is pinned before the list is shown, so the list has a pinned entry; this
  // needs at least three reciters.
  QCoro::waitFor(UserPref::shared().addPinnedQari(Repo::shared().quranData.qaris.at(2).second.id));
  {
    QQuickWindow *w = show(engine, QStringLiteral("PageQariList { anchors.fill: parent }"));
    ok = w && save(w, dir, QStringLiteral("qari_list_") + palette) && ok;
  }
  // The search boxes with typed text, Bengali head strokes and Latin capitals.
  for (const int width : {1100, 420}) {
    // 1100 is above the 500 split and gives wide_, while 420 gives narrow_.
    const QString size = width > 500 ? QStringLiteral("wide_") : QStringLiteral("narrow_");
    // The album is pushed again for each window so that routeIndex always names the newest top
    // route.
    AppRouter::pushSingleAlbum(*album);
    QQuickWindow *w = show(engine, QStringLiteral("PageAlbumContents { anchors.fill: parent; routeIndex: %1 }")
                                       .arg(AppRouter::shared().depth() - 1),
                           width, 760);
    wait(500);
    // The field is found by objectName after a short wait; if it is missing, the page is saved
    // without typed text.
    if (QObject *field = w ? w->findChild<QObject *>(QStringLiteral("albumSearch")) : nullptr)
      field->setProperty("text", QStringLiteral("অধ্যায় Ÿ ÉPart"));
    ok = w && save(w, dir, QStringLiteral("album_search_") + size + palette) && ok;
    QQuickWindow *q = show(engine, QStringLiteral("PageQariList { anchors.fill: parent }"), width, 760);
    wait(500);
    if (QObject *field = q ? q->findChild<QObject *>(QStringLiteral("qariSearch")) : nullptr)
      field->setProperty("text", QStringLiteral("কারী Ÿ ÉAbdul"));
    ok = q && save(q, dir, QStringLiteral("qari_search_") + size + palette) && ok;
  }
  // Share (File) from the album page: the player bar's save dialog over it.
  for (const int width : {1100, 420}) {
    const QString size = width > 500 ? QStringLiteral("wide_") : QStringLiteral("narrow_");
    AppRouter::pushSingleAlbum(*album);
    // The mini player and the album page share one window, so a dialog opened from the bar appears
    // over the page.
    QQuickWindow *w = show(engine, QStringLiteral("MiniMediaPlayer { anchors.fill: parent }\n"
                                                  "PageAlbumContents { anchors.fill: parent; routeIndex: %1 }")
                                       .arg(AppRouter::shared().depth() - 1),
                           width, 760);
    wait(1000);
    QObject *page = w ? w->findChild<QObject *>(QStringLiteral("pageAlbumContents")) : nullptr;
    QObject *state = page ? page->property("pageState").value<QObject *>() : nullptr;
    // The fourth track is on disk, so Share saves a file.
    if (state) QMetaObject::invokeMethod(state, "menuSelected", Q_ARG(int, 3), Q_ARG(QString, QStringLiteral("share")));
    ok = state && save(w, dir, QStringLiteral("album_share_dialog_") + size + palette) && ok;
  }
  // Removes the temporary home and everything the run wrote there; the PNGs in the output
  // directory remain.
  QDir(QString::fromStdString(root)).removeRecursively();
  return ok ? 0 : 1;
}
