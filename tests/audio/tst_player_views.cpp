// The player views: their rules in C++, the sheet's and the timer picker's
// view state, the playlist import, and the bar, sheet and dialog driven
// through QML against a fake audio player and the stand-in playlist client.
#include "picture_server.h"
#include "fake_audio_player.h"
#include "qml_warnings.h"
#include "test_content_db.h"
#include "test_env.h"

#include "audio/player/audio_player.h"
#include "audio/player/create_custom_audio_dialog_state.h"
#include "audio/player/media_player_sheet.h"
#include "audio/player/player_view_rules.h"
#include "audio/provider/media_provider_audioplayers.h"
#include "shell/app_router.h"
#include "shell/keyboard_shortcut_widget.h"
#include "shell/toast_overlay_state.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/file_util/file_util.h"
#include "store/file_util/file_util_media.h"
#include "store/helper/extensions.h"
#include "store/helper/global.h"
#include "store/helper/methods_db_media.h"
#include "store/helper/user_pref.h"
#include "store/helper/yt_playlist_client.h"
#include "store/provider/generic_provider.h"
#include "store/repo/repo.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

// Registers the statically linked QML plugins so that window() can import the Velisto modules from
// the engine's qrc:/ import path.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_ReadingPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_AudioPlugin)

using namespace std::chrono_literals;

// Plays at once and records what it was told; positions and durations come
// only when the test reports them.
namespace {

// Every item made below belongs to this one album, so an album's items and their keys only differ
// by id.
constexpr qint64 kAlbum = 901;

// Builds an item with a local thumbnail and creates an empty file at its local content path, with
// its folders, so the track exists on disk when it is played. Type 1 is the default; type 3 is
// used below for an item that shows no speed action.
MediaContent item(qint64 id, int type = 1) {
  MediaContent c;
  c.id = id;
  c.albumId = kAlbum;
  c.title = QStringLiteral("পর্ব ") + QString::number(id);
  c.english = QStringLiteral("item-") + QString::number(id);
  c.albumEnglish = QStringLiteral("album-") + QString::number(kAlbum);
  // Two lines: the album text shows only the first, as the "album first line" row checks.
  c.albumTitle = QStringLiteral("অ্যালবাম\nsecond line");
  c.type = type;
  // A local picture: the views never reach the network in tests.
  c.thumbnail = QUrl::fromLocalFile(TestEnv::root() + QStringLiteral("/art.png")).toString();
  // The folder may not exist yet for a new album id, so it is made before the file is created.
  const QString path = c.getLocalContentPath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  return c;
}

// Ids run from 1 to count, so the item at index i has id i + 1: album(3).at(1) is item(2).
QList<MediaContent> album(int count) {
  QList<MediaContent> out;
  for (int id = 1; id <= count; ++id) out << item(id);
  return out;
}

// The preferences of the shared UserPref, set up in initTestCase().
PrefStore &prefs() { return *UserPref::shared().prefs(); }

// What a screen reader finds in the window: "role: name" of every node.
QStringList accessibleNodes(QWindow *window) {
  // Each visible node is listed as its role number, ": ", and its name, in depth-first order;
  // invisible nodes are left out but their children are still walked.
  QStringList out;
  std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *node, int depth) {
    // The depth cap stops the walk on a very deep or looping tree rather than recursing without
    // end.
    if (!node || depth > 60) return;
    if (!node->state().invisible)
      out << QString::number(node->role()) + QStringLiteral(": ") + node->text(QAccessible::Name);
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), depth + 1);
  };
  walk(QAccessible::queryAccessibleInterface(window), 0);
  return out;
}

// Builds a line in the same "role: name" form as accessibleNodes(), so expected nodes can be
// looked up with contains().
QString node(QAccessible::Role role, const QString &name) { return QString::number(role) + QStringLiteral(": ") + name; }

// Runs raw SQL on the secondary database, where media_activities and the custom playlist tables
// are read below, and waits for the rows.
DbRows userRows(const QString &sql, QVariantList args = {}) {
  return QCoro::waitFor(DatabaseMethods::tryRawQuery(*Repo::shared().dbSecondary, sql, args));
}

} // namespace

// Cases share one temporary database folder and the picture server; init() gives each case a fresh
// player state, sheet, QML engine and playlist client settings, and cleanup() fails a case that
// left any QML warning.
class TestPlayerViews : public QObject {
  Q_OBJECT

  QTemporaryDir m_dbDir;
  // Every player the factory made in this case, in order; QPointer turns an entry null once its
  // player is destroyed.
  QList<QPointer<FakeAudioPlayer>> m_players;
  // Path of the playlist client script that serves the fixture playlist; set as the client program
  // in each init().
  QString m_fakeYt;
  // Path of a client script whose playlist has no entries, used for the "no videos" case.
  QString m_emptyYt;
  // Made new in every init() and destroyed first in cleanup(), so no view of one case lives on
  // into the next.
  std::unique_ptr<QQmlEngine> m_engine;
  bool m_holdLoad = false; // new players report nothing until finishLoading()

  // The shared provider; init() replaces it with one whose players come from the factory below.
  MediaProviderAudioplayers &state() { return MediaProviderAudioplayers::shared(); }
  // Null when the state has no player, for example after stream mode released it.
  FakeAudioPlayer *player() { return dynamic_cast<FakeAudioPlayer *>(state().player()); }

  // Plays the item at index of a new album of count items, requires the request to succeed, then
  // makes the player report position and duration in seconds: the defaults give 1:00 of 4:00, a
  // progress of 0.25.
  void startPlaying(int index, int count, qint64 position = 60, qint64 duration = 240) {
    const QList<MediaContent> list = album(count);
    QCOMPARE(QCoro::waitFor(state().playPauseResumeFromList(list.at(index), list)), std::nullopt);
    player()->report(position, duration);
  }

  // A copy of the stand-in client beside a playlist file of our choice.
  static QString standIn(const QString &dirName, const QByteArray &playlistJson) {
    // Each script gets its own folder because it reads the playlist.json that lies beside it.
    const QString dir = TestEnv::root() + QLatin1Char('/') + dirName;
    QDir().mkpath(dir);
    const QString script = dir + QStringLiteral("/fake-yt-dlp.sh");
    // QFile::copy() does not overwrite an existing file, so a copy left by an earlier run is
    // removed first.
    QFile::remove(script);
    QFile::copy(QStringLiteral(VELISTO_TEST_FIXTURES "/yt/fake-yt-dlp.sh"), script);
    // Owner execute permission so the client can run the copy as its program.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile json(dir + QStringLiteral("/playlist.json"));
    // Truncate so a shorter playlist leaves nothing of an earlier, longer one behind.
    json.open(QIODevice::WriteOnly | QIODevice::Truncate);
    json.write(playlistJson);
    return script;
  }

  // Wraps the QML body in an ApplicationWindow that imports the controls and the Velisto Shell and
  // Audio modules, sized width by height; on a QML error it logs the component's errors and
  // returns null, which each case checks with QVERIFY(root).
  std::unique_ptr<QObject> window(const QString &body, int width = 800, int height = 700) {
    QQmlComponent component(m_engine.get());
    const QString qml = QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Velisto.Shell\n"
                                       "import Velisto.Audio\nApplicationWindow { visible: true; width: %1; "
                                       "height: %2\n")
                            .arg(width)
                            .arg(height) +
                        body + QStringLiteral("\n}\n");
    // The component gets a qrc: address, the same scheme as the import path added in init().
    component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/test/Host.qml")));
    std::unique_ptr<QObject> root(component.create());
    if (!root) qWarning("%s", qPrintable(component.errorString()));
    return root;
  }

  // Fails the case if the item is missing or hidden (naming it), otherwise clicks the middle of
  // the item in window coordinates.
  static void click(QQuickItem *item) {
    QVERIFY(item);
    QVERIFY2(item->isVisible(), qPrintable(item->objectName()));
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
  }

  // Searches the window's content item first, then the root's own children; T lets a case look up
  // pop-ups and states as QObject.
  template <typename T = QQuickItem> static T *find(QObject *root, const char *name) {
    // Pop-ups live under the window's overlay, outside the root's children.
    if (auto *w = qobject_cast<QQuickWindow *>(root))
      if (T *found = w->contentItem()->findChild<T *>(QString::fromLatin1(name))) return found;
    // Reached for a root that is not a window, or when the content item has no such child.
    return root->findChild<T *>(QString::fromLatin1(name));
  }

  // Serves pictures from a local origin, which initTestCase() makes the service's thumbnail host.
  PictureServer m_pictures;

private slots:
  // The style must be set before any QML engine loads controls. Then preferences, file utilities
  // and the sample databases, the service hosts, the theme, both playlist client scripts and the
  // local art are set up once for all cases.
  void initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    UserPref::resetForTest();
    QCoro::waitFor(UserPref::shared().initFromMain());
    // initFromMain() yields an error text on failure; an empty optional means it started.
    QVERIFY(!QCoro::waitFor(FileUtil::shared().initFromMain()).has_value());
    QCoro::waitFor(FileUtilMedia::shared().initFromMain());
    QVERIFY(m_dbDir.isValid());
    const std::optional<QString> error = useSampleDatabases(m_dbDir, true);
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    // The host the playlist link checks accept; the rows of linkValidation show its bare, www and
    // m forms passing and other hosts refused.
    QCoro::waitFor(prefs().setString(QStringLiteral("video_service_origin"), QStringLiteral("https://www.example.com")));
    // Imported albums name their pictures on the service's picture host: a local one here.
    QCoro::waitFor(prefs().setString(QStringLiteral("video_service_thumbnail_host"), m_pictures.origin()));
    // The theme's palette and zoom are read by the views and by cases comparing colours and glyph
    // sizes.
    QCoro::waitFor(ThemeProvider::shared().loadFromOnboarding());
    // The normal client serves the playlist fixture unchanged.
    m_fakeYt = standIn(QStringLiteral("yt"), [] {
      QFile f(QStringLiteral(VELISTO_TEST_FIXTURES "/yt/playlist.json"));
      f.open(QIODevice::ReadOnly);
      return f.readAll();
    }());
    // A playlist with an empty entries list, so an import finds no videos.
    m_emptyYt = standIn(QStringLiteral("yt-empty"),
                        "{\"id\": \"PLempty00\", \"title\": \"Empty\", \"_type\": \"playlist\", \"entries\": []}");
    // An 8 by 8 picture at the path every item's thumbnail points to, so art loads without the
    // network.
    QImage art(8, 8, QImage::Format_RGB32);
    art.fill(Qt::darkGreen);
    QVERIFY(art.save(TestEnv::root() + QStringLiteral("/art.png")));
    // From here on QML warnings are collected into g_qmlWarnings; cleanup() fails any case that
    // leaves one.
    g_previousHandler = qInstallMessageHandler(collectQmlWarnings);
  }

  void init() {
    g_qmlWarnings.clear();
    m_holdLoad = false;
    // Progress rows written by earlier cases would change what the state restores for an item.
    userRows(QStringLiteral("DELETE FROM media_activities"));
    // Every case starts at speed 1.0x, which the speed labels and names below expect.
    QCoro::waitFor(prefs().setDouble(QStringLiteral("media_play_speed"), 1));
    // Without the variable the client script answers normally; cases set it to fail, hang or
    // garbage.
    qunsetenv("FAKE_YT_MODE");
    // A case may have switched to the empty playlist script or shortened the timeout; both go back
    // here.
    YtPlaylistClient::setProgram(m_fakeYt);
    YtPlaylistClient::setTimeout(YtPlaylistClient::kDefaultTimeout);
    m_players.clear();
    MediaPlayerSheet::resetForTest();
    // The factory reads m_holdLoad when a player is made, so a case must set it before its first
    // startPlaying().
    MediaProviderAudioplayers::resetForTest([this] {
      auto fake = std::make_unique<FakeAudioPlayer>();
      fake->holdLoad = m_holdLoad;
      m_players << fake.get();
      return std::unique_ptr<AudioPlayer>(std::move(fake));
    });
    // A new engine per case, with qrc:/ as import path for the program's modules.
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
  }

  // The engine and its views go first, before the sheet and the state they show are reset; the
  // warning check comes last, after all views are gone.
  void cleanup() {
    m_engine.reset();
    MediaPlayerSheet::resetForTest();
    MediaProviderAudioplayers::resetForTest();
    QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join(QLatin1Char('\n'))));
  }

  // --- rules ---

  void layoutThresholds_data() {
    // Rows give the window height, whether the notice is shown and whether the short layout is
    // expected: below 500 without the notice and below 660 with it.
    QTest::addColumn<double>("height");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<bool>("isShort");
    QTest::newRow("499 without the notice") << 499.0 << false << true;
    QTest::newRow("500 without the notice") << 500.0 << false << false;
    QTest::newRow("659 with the notice") << 659.0 << true << true;
    QTest::newRow("660 with the notice") << 660.0 << true << false;
    // Between the two thresholds, without the notice the layout stays tall.
    QTest::newRow("600 without the notice") << 600.0 << false << false;
  }
  void layoutThresholds() {
    QFETCH(double, height);
    QFETCH(bool, warning);
    QFETCH(bool, isShort);
    // The rule is only tested at these edges; values between are not checked.
    QCOMPARE(PlayerViewRules::isShortLayout(height, warning), isShort);
  }

  // Narrow below 380; action icons 16 below 360 and 18 from there; the art and the bar's art at
  // widths 500 and 1000 only.
  void widthRules() {
    QVERIFY(PlayerViewRules::isNarrowLayout(379));
    QVERIFY(!PlayerViewRules::isNarrowLayout(380));
    QCOMPARE(PlayerViewRules::actionIconSize(359), 16.0);
    QCOMPARE(PlayerViewRules::actionIconSize(360), 18.0);
    QCOMPARE(PlayerViewRules::artSize(500), 150.0);
    QCOMPARE(PlayerViewRules::artSize(1000), 220.0);
    QCOMPARE(PlayerViewRules::miniArtSize(500), 40.0);
    QCOMPARE(PlayerViewRules::miniArtSize(1000), 60.0);
  }

  // Each row holds the rule's result next to the text it must give, so the rules run while the
  // rows are built.
  void labels_data() {
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no timer") << PlayerViewRules::timerLabel(std::nullopt) << QStringLiteral("Timer");
    // Seconds are split into minutes and seconds: 1199 is 19 minutes and 59 seconds, and whole
    // minutes still show "0s".
    QTest::newRow("timer 1199 s") << PlayerViewRules::timerLabel(1199) << QStringLiteral("19m 59s");
    QTest::newRow("timer 20 min") << PlayerViewRules::timerLabel(1200) << QStringLiteral("20m 0s");
    QTest::newRow("timer 5 s") << PlayerViewRules::timerLabel(5) << QStringLiteral("0m 5s");
    // Speeds keep at least one decimal: 1 gives "1.0x", 1.25 keeps both.
    QTest::newRow("speed 1") << PlayerViewRules::speedLabel(1) << QStringLiteral("1.0x");
    QTest::newRow("speed 1.25") << PlayerViewRules::speedLabel(1.25) << QStringLiteral("1.25x");
    QTest::newRow("speed 1.5") << PlayerViewRules::speedLabel(1.5) << QStringLiteral("1.5x");
    QTest::newRow("speed 1.75") << PlayerViewRules::speedLabel(1.75) << QStringLiteral("1.75x");
    QTest::newRow("speed 2") << PlayerViewRules::speedLabel(2) << QStringLiteral("2.0x");
    QTest::newRow("loop off") << PlayerViewRules::loopLabel(AudioLoopModeX::off) << QStringLiteral("Loop Off");
    QTest::newRow("loop one") << PlayerViewRules::loopLabel(AudioLoopModeX::one) << QStringLiteral("Loop One");
    QTest::newRow("loop all") << PlayerViewRules::loopLabel(AudioLoopModeX::all) << QStringLiteral("Loop All");
    // 180000 ms is three minutes in hours:minutes:seconds; an unknown time of -1 shows as zero.
    QTest::newRow("remaining 3 min") << PlayerViewRules::remainingText(180000) << QStringLiteral("00:03:00");
    QTest::newRow("remaining unknown") << PlayerViewRules::remainingText(-1) << QStringLiteral("00:00:00");
    QTest::newRow("no title") << PlayerViewRules::titleText(std::nullopt) << QStringLiteral("---");
    QTest::newRow("album first line") << PlayerViewRules::albumText(item(1)) << QStringLiteral("অ্যালবাম");
    QTest::newRow("no album") << PlayerViewRules::albumText(std::nullopt) << QStringLiteral("---");
    // What a screen reader hears: the context with the value.
    QTest::newRow("timer name, none") << PlayerViewRules::timerAccessibleName(std::nullopt)
                                      << QStringLiteral("Sleep timer");
    // The name puts "Sleep timer" before the same label the timer shows.
    QTest::newRow("timer name, 1199 s") << PlayerViewRules::timerAccessibleName(1199)
                                        << QStringLiteral("Sleep timer, 19m 59s");
    QTest::newRow("speed name 1") << PlayerViewRules::speedAccessibleName(1) << QStringLiteral("Speed 1.0x");
    QTest::newRow("speed name 1.75") << PlayerViewRules::speedAccessibleName(1.75) << QStringLiteral("Speed 1.75x");
    QTest::newRow("elapsed name") << PlayerViewRules::positionAccessibleName(61000)
                                  << QStringLiteral("Elapsed 00:01:01");
    QTest::newRow("remaining name") << PlayerViewRules::remainingAccessibleName(180000)
                                    << QStringLiteral("Remaining 00:03:00");
    QTest::newRow("remaining name, unknown") << PlayerViewRules::remainingAccessibleName(-1)
                                             << QStringLiteral("Remaining 00:00:00");
    // Cut to whole seconds: 1999 ms says "0:01"; hours only appear when there are any, 3725000 ms
    // being 1 h 2 min 5 s.
    QTest::newRow("spoken time under a minute") << PlayerViewRules::spokenTime(1999) << QStringLiteral("0:01");
    QTest::newRow("spoken time over an hour") << PlayerViewRules::spokenTime(3725000) << QStringLiteral("1:02:05");
    // The position and the length in the spoken form: 1000 of 194000 ms is "0:01 of 3:14".
    QTest::newRow("seek name") << PlayerViewRules::seekAccessibleName(1000, 194000)
                               << QStringLiteral("Seek, 0:01 of 3:14");
    // With no length yet both parts say zero, even though the position is 5 s.
    QTest::newRow("seek name before a duration") << PlayerViewRules::seekAccessibleName(5000, -1)
                                                 << QStringLiteral("Seek, 0:00 of 0:00");
  }
  void labels() {
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
  }

  // The keys that scroll the audio pages: a view 500 high over content
  // 2000 high starting at 0.
  void keyScrollTargets_data() {
    // Rows give the key, its modifiers, the starting top and the content height; the view is 500
    // high, so the last top of 2000 high content is 1500.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("contentHeight");
    QTest::addColumn<double>("expected"); // NaN: the key does not scroll
    const double none = std::numeric_limits<double>::quiet_NaN();
    // An arrow moves the top by 40: from 100 to 140 down and to 60 up.
    QTest::newRow("down") << int(Qt::Key_Down) << 0 << 100.0 << 2000.0 << 140.0;
    QTest::newRow("up") << int(Qt::Key_Up) << 0 << 100.0 << 2000.0 << 60.0;
    // From 10 an arrow up would go below the content's start, so it stops at 0.
    QTest::newRow("up at the top stays") << int(Qt::Key_Up) << 0 << 10.0 << 2000.0 << 0.0;
    // A page is the view less 50: from 100 down to 550, from 1000 up to 550; from 1400 it stops at
    // the last top, 2000 - 500 = 1500.
    QTest::newRow("page down") << int(Qt::Key_PageDown) << 0 << 100.0 << 2000.0 << 550.0;
    QTest::newRow("page down near the end stops there") << int(Qt::Key_PageDown) << 0 << 1400.0 << 2000.0 << 1500.0;
    QTest::newRow("page up") << int(Qt::Key_PageUp) << 0 << 1000.0 << 2000.0 << 550.0;
    QTest::newRow("home") << int(Qt::Key_Home) << 0 << 1200.0 << 2000.0 << 0.0;
    QTest::newRow("end") << int(Qt::Key_End) << 0 << 0.0 << 2000.0 << 1500.0;
    // Content shorter than the view has its last top at its start, so End goes nowhere.
    QTest::newRow("end, content shorter than the view") << int(Qt::Key_End) << 0 << 0.0 << 300.0 << 0.0;
    // The keypad flag still counts as a plain Page Down: 0 + 450.
    QTest::newRow("keypad page down") << int(Qt::Key_PageDown) << int(Qt::KeypadModifier) << 0.0 << 2000.0 << 450.0;
    // Control or Alt with a scroll key leaves the key to other handlers.
    QTest::newRow("control+end is not ours") << int(Qt::Key_End) << int(Qt::ControlModifier) << 0.0 << 2000.0 << none;
    QTest::newRow("alt+down is not ours") << int(Qt::Key_Down) << int(Qt::AltModifier) << 0.0 << 2000.0 << none;
    QTest::newRow("a letter") << int(Qt::Key_A) << 0 << 0.0 << 2000.0 << none;
    QTest::newRow("tab") << int(Qt::Key_Tab) << 0 << 0.0 << 2000.0 << none;
  }
  void keyScrollTargets() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(double, from);
    QFETCH(double, contentHeight);
    QFETCH(double, expected);
    // Arguments are key, modifiers, current top, top of the content, content height and view
    // height; the empty result means the key is not handled.
    const std::optional<double> y = AudioKeyScroll::target(key, modifiers, from, 0, contentHeight, 500);
    if (std::isnan(expected)) {
      QVERIFY(!y);
      // The QML wrapper gives NaN where the C++ rule gives no value.
      QVERIFY(std::isnan(PlayerViewRulesQml().keyScrollTarget(key, modifiers, from, 0, contentHeight, 500)));
    } else {
      QVERIFY(y);
      QCOMPARE(*y, expected);
    }
    // A list whose content starts above 0 (a header): the ends move with it.
    if (key == Qt::Key_Home && !std::isnan(expected))
      QCOMPARE(AudioKeyScroll::target(key, modifiers, from, -80, contentHeight, 500), std::optional(-80.0));
  }

  void progressAndSeekRange() {
    // 4:00 at 1:00: a quarter.
    QCOMPARE(PlayerViewRules::progress(60500, 240900), 0.25);
    // An unknown length gives 0; lengths count in whole seconds, so 60500 of 240900 is 60 of 240,
    // and 500 of 900 is 0 of 0 and gives 0.
    QCOMPARE(PlayerViewRules::progress(1000, -1), 0.0);
    QCOMPARE(PlayerViewRules::progress(500, 900), 0.0);
    // A position past the length is held at 1.
    QCOMPARE(PlayerViewRules::progress(300000, 240000), 1.0);
    // Without a length the seek slider has no range and sits at 0.
    QCOMPARE(PlayerViewRules::seekMax(-1), 0);
    QCOMPARE(PlayerViewRules::seekValue(5000, -1), 0);
    // The maximum is the length in whole seconds, 240900 ms giving 240, and a position past it is
    // held at that maximum.
    QCOMPARE(PlayerViewRules::seekMax(240900), 240);
    QCOMPARE(PlayerViewRules::seekValue(300000, 240900), 240);
  }

  // The speed action is only for items of type 1; type 3 and no item hide it.
  void speedOnlyForOrdinaryItems() {
    QVERIFY(PlayerViewRules::showsSpeed(item(1, 1)));
    QVERIFY(!PlayerViewRules::showsSpeed(item(1, 3)));
    QVERIFY(!PlayerViewRules::showsSpeed(std::nullopt));
  }

  // The first of three items is playing: there is a next but no previous track.
  void loopCycleAndPrevNextDimming() {
    startPlaying(0, 3);
    QVERIFY(!state().hasPrevContent());
    QVERIFY(state().hasNextContent());
    // Each cycle steps Off, One, All and back to Off, so three cycles leave the mode as it was.
    const QList<QString> labels = {QStringLiteral("Loop One"), QStringLiteral("Loop All"), QStringLiteral("Loop Off")};
    for (const QString &label : labels) {
      state().cycleLoopMode();
      QCOMPARE(PlayerViewRules::loopLabel(state().loopMode()), label);
    }
    // At the first track a press on previous does nothing.
    const int pauses = player()->pauses;
    // At the first track playPrev() neither pauses the player nor changes the current item.
    QCoro::waitFor(state().playPrev());
    QCOMPARE(player()->pauses, pauses);
    QCOMPARE(state().currentContentKey(), std::optional(item(1).toKey()));
    // At the last track, next is dimmed.
    QCoro::waitFor(state().playNext());
    QCoro::waitFor(state().playNext());
    QVERIFY(state().hasPrevContent());
    QVERIFY(!state().hasNextContent());
  }

  // --- mended faults ---

  void unusablePlayerDoesNotPlay() {
    // Every player from this factory is unusable; the request must give a message and leave the
    // state neither playing nor loading.
    MediaProviderAudioplayers::resetForTest([] {
      auto fake = std::make_unique<FakeAudioPlayer>();
      fake->usable = false;
      return std::unique_ptr<AudioPlayer>(std::move(fake));
    });
    const QList<MediaContent> list = album(2);
    const std::optional<QString> error = QCoro::waitFor(state().playPauseResumeFromList(list.at(0), list));
    QVERIFY(error && error->startsWith(QStringLiteral("An error occurred: ")));
    QVERIFY(!state().isPlaying());
    QVERIFY(!state().isLoading());
  }

  // Stream mode is toggled off again at the end, so the mode is the same as before the case.
  void callsWithoutPlayerDoNothing() {
    startPlaying(0, 2);
    // Toggling stream mode releases the player; every control is then idle.
    state().toggleStreamMode();
    // With no player, each control below must return without acting; the state stays not playing.
    QVERIFY(!state().player());
    state().togglePlayPause();
    state().seekLeft();
    state().seekRight();
    state().seek(5s);
    state().cycleSpeed();
    state().setCurrentVolume(40);
    QCoro::waitFor(state().playNext());
    QVERIFY(!state().isPlaying());
    state().toggleStreamMode();
  }

  void sleepTimerStopsOnceAcrossSheet() {
    startPlaying(0, 2);
    MediaPlayerSheet::shared().attachHost();
    // The picker's selection is reset on every opening, so the 45 chosen before it opened is lost.
    SleepTimerPickerState picker;
    picker.select(45);
    picker.opened();
    QCOMPARE(picker.selectedMinutes(), 20); // every opening starts at 20
    // A fractional pick is cut to whole minutes: 1.9 gives 1, and applying it sets 60 seconds.
    picker.select(1.9);
    QCOMPARE(picker.selectedMinutes(), 1);
    picker.apply();
    QCOMPARE(state().sleepTimerSecondsLeft(), std::optional(60));
    // Open and close the sheet while it runs.
    MediaPlayerSheet::shared().showMediaPlayer();
    MediaPlayerSheet::shared().reportClosed();
    // 59 ticks take the 60 seconds down to 1 while playback goes on.
    for (int i = 0; i < 59; ++i) state().onSleepTimerTick();
    QVERIFY(state().isPlaying());
    QCOMPARE(PlayerViewRules::timerLabel(state().sleepTimerSecondsLeft()), QStringLiteral("0m 1s"));
    const int pauses = player()->pauses;
    // The 60th tick pauses the player exactly once and clears the timer.
    state().onSleepTimerTick();
    QVERIFY(!state().isPlaying());
    QCOMPARE(player()->pauses, pauses + 1);
    QVERIFY(!state().sleepTimerSecondsLeft());
    // Playing on: the finished timer pauses nothing more.
    state().togglePlayPause();
    // A cleared timer ticks without pausing again, however many ticks come.
    for (int i = 0; i < 5; ++i) state().onSleepTimerTick();
    QVERIFY(state().isPlaying());
    QCOMPARE(player()->pauses, pauses + 1);
    // Apply then reset: whatever apply started, reset clears it.
    picker.apply();
    picker.reset();
    QVERIFY(!state().sleepTimerSecondsLeft());
    MediaPlayerSheet::shared().detachHost();
  }

  void sheetStateSeeksOncePerRelease() {
    // The player is at 30 s of 240 s before the sheet state exists.
    startPlaying(0, 2, 30, 240);
    MediaPlayerSheetState sheet;
    QCOMPARE(sheet.positionMs(), qint64(30000));
    sheet.dragStart();
    // While dragging, the shown position follows the finger in whole seconds: 120.2 shows as
    // 120000 ms.
    sheet.dragChange(100.7);
    sheet.dragChange(120.2);
    // Playback moves on; the shown time stays at the finger.
    player()->report(31, 240);
    QCOMPARE(sheet.positionMs(), qint64(120000));
    QVERIFY(player()->seeks.isEmpty());
    // Only the release seeks, once, to the whole second under the finger: 120.2 gives 120000 ms.
    sheet.dragEnd(120.2);
    QCOMPARE(player()->seeks, QList<qint64>{120000});
    QVERIFY(!sheet.isDragging());
    // After the drag the shown time follows the player again.
    player()->report(122, 240);
    QCOMPARE(sheet.positionMs(), qint64(122000));
  }

  // The time texts notify only when their text changes, however often the
  // player notes a position or notifies for something else.
  void timeTextsNotifyOnlyOnChange() {
    // The second of three items at 1:00 of 4:00: 3:00 remain and progress is a quarter.
    startPlaying(1, 3, 60, 240);
    PlayerTimeTexts times;
    QCOMPARE(times.positionText(), QStringLiteral("00:01:00"));
    QCOMPARE(times.remainingName(), QStringLiteral("Remaining 00:03:00"));
    QCOMPARE(times.seekName(), QStringLiteral("Seek, 1:00 of 4:00"));
    QCOMPARE(times.seekMax(), 240);
    QCOMPARE(times.progress(), 0.25);
    const QList<const char *> perSecond = {SIGNAL(positionTextChanged()), SIGNAL(positionNameChanged()),
                                           SIGNAL(remainingTextChanged()), SIGNAL(remainingNameChanged()),
                                           SIGNAL(seekNameChanged()), SIGNAL(seekValueChanged()),
                                           SIGNAL(progressChanged())};
    // One spy per text that changes with each new second; the maximum is watched apart, as it
    // depends only on the length.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const char *signal : perSecond) spies.push_back(std::make_unique<QSignalSpy>(&times, signal));
    QSignalSpy maxChanged(&times, SIGNAL(seekMaxChanged()));
    QSignalSpy stateChanged(&state(), &MediaProviderAudioplayers::changed);
    // Three seconds of playback noted every 10 ms, with other news between.
    for (qint64 ms = 60000; ms < 63000; ms += 10) {
      // Positions from 60000 to 62990 ms cross the whole seconds 61 and 62, so each text changes
      // twice.
      emit player()->positionChanged(ms);
      // Every 500 ms the warning flag toggles, true on whole seconds and false on halves, so the
      // state notifies without any new position.
      if (ms % 500 == 0) state().updateShowWarning(ms % 1000 == 0);
    }
    // The state did notify several times; the spies below show that the texts did not follow each
    // notice.
    QVERIFY(stateChanged.count() > 4);
    // Exactly two changes each, at 61000 and 62000 ms.
    for (size_t i = 0; i < spies.size(); ++i) QVERIFY2(spies[i]->count() == 2, perSecond[i]);
    // The length never changed, so the slider's maximum never notified.
    QCOMPARE(maxChanged.count(), 0);
    QCOMPARE(times.positionText(), QStringLiteral("00:01:02"));
    QCOMPARE(times.remainingText(), QStringLiteral("00:02:58"));

    // With the sheet, the shown position is the finger's while dragging.
    MediaPlayerSheetState sheet;
    // With the sheet set, the texts show the sheet's position; during a drag that is the finger's,
    // in whole seconds: 100.5 shows as 1:40 and seeks to a value of 100.
    sheet.setPlayer(&state());
    times.setSheet(&sheet);
    sheet.dragStart();
    sheet.dragChange(100.5);
    QCOMPARE(times.positionText(), QStringLiteral("00:01:40"));
    QCOMPARE(times.seekName(), QStringLiteral("Seek, 1:40 of 4:00"));
    QCOMPARE(times.seekValue(), 100.0);
    // Leaves the warning flag false, as the loop above left it true at 62500 ms.
    state().updateShowWarning(false);
  }

  // What a screen reader meets in the sheet: play and pause as a checkable
  // control whose state follows the player, Loop and Speed as buttons whose
  // new value is said once, a seek slider that seeks where the reader sets
  // it and says the time, and prev/next saying when they have no track.
  void sheetSpeaksNewValues() {
    // The first of three items at 1:01 of 4:00, so previous has no track and next has one.
    startPlaying(0, 3, 61, 240);
    auto root = window(QStringLiteral("MediaPlayer { anchors.fill: parent }"), 800, 700);
    QVERIFY(root);
    auto *win = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(win));
    // Accessibility must be on for the interfaces queried below; the guard turns it off when the
    // case ends, also on a failed check.
    QAccessible::setActive(true);
    auto guard = qScopeGuard([] { QAccessible::setActive(false); });

    // The control is named "Play" and checked while playing; a screen reader's press pauses once
    // and the checked state follows the player.
    QAccessibleInterface *play = QAccessible::queryAccessibleInterface(find(root.get(), "sheetPlayPause"));
    QVERIFY(play && play->actionInterface());
    QCOMPARE(play->text(QAccessible::Name), QStringLiteral("Play"));
    QVERIFY(play->state().checkable);
    QVERIFY(play->state().checked);
    const int pauses = player()->pauses;
    play->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(!play->state().checked);
    QCOMPARE(player()->pauses, pauses + 1);
    QVERIFY(!state().isPlaying());
    // A tap flips the control itself first; it ends on the player's state.
    click(find(root.get(), "sheetPlayPause"));
    QTRY_VERIFY(state().isPlaying());
    // One pass of the event loop lets the control take the player's state again after the click
    // flipped it.
    QTest::qWait(0);
    QVERIFY(play->state().checked);

    // Loop and Speed are buttons (nothing opens) whose new value is said
    // once by the sheet's note, as each press makes it.
    auto *sheet = root->findChild<MediaPlayerSheetState *>();
    QVERIFY(sheet);
    // The note that speaks each new value; its spoken count shows how many times it spoke.
    SpokenNote *note = sheet->note();
    QAccessibleInterface *loop = QAccessible::queryAccessibleInterface(find(root.get(), "actionLoop"));
    QVERIFY(loop && loop->actionInterface());
    QCOMPARE(loop->role(), QAccessible::Button);
    // Each press shows its new value in the button's name and in the note, which speaks exactly
    // once per press.
    for (const QString &name : {QStringLiteral("Loop One"), QStringLiteral("Loop All"), QStringLiteral("Loop Off")}) {
      const int said = note->spokenCount();
      loop->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      QCOMPARE(loop->text(QAccessible::Name), name);
      QCOMPARE(note->text(), name);
      QCOMPARE(note->spokenCount(), said + 1);
    }
    QCOMPARE(state().loopMode(), AudioLoopModeX::off);
    QAccessibleInterface *speed = QAccessible::queryAccessibleInterface(find(root.get(), "actionSpeed"));
    QVERIFY(speed && speed->actionInterface());
    QCOMPARE(speed->role(), QAccessible::Button);
    // One press moves the speed from 1.0x to 1.25x, and the note says the button's new name.
    speed->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(note->text(), speed->text(QAccessible::Name));
    QCOMPARE(note->text(), QStringLiteral("Speed 1.25x"));
    state().cycleSpeed(), state().cycleSpeed(), state().cycleSpeed(), state().cycleSpeed();

    // The seek slider: a move the reader asks for is said as the time of the
    // length; its bare number in seconds never reaches the bus.
    QAccessibleInterface *seek = QAccessible::queryAccessibleInterface(find(root.get(), "mediaPlayerSeek"));
    // The slider is named with the time of the length: 1:01 of 4:00 at 61 s.
    QVERIFY(seek && seek->valueInterface());
    QCOMPARE(seek->text(QAccessible::Name), QStringLiteral("Seek, 1:01 of 4:00"));
    player()->seeks.clear();
    // A value set by a screen reader seeks once, at that second in milliseconds.
    seek->valueInterface()->setCurrentValue(100.0);
    QCOMPARE(player()->seeks, QList<qint64>{100000});
    QTRY_COMPARE(seek->text(QAccessible::Name), QStringLiteral("Seek, 1:40 of 4:00"));
    // The note speaks the time of the length without the "Seek, " before it.
    QCOMPARE(note->text(), QStringLiteral("1:40 of 4:00"));
    seek->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    // The next stop (stops are a hundredth of 240 s apart), in whole seconds.
    QCOMPARE(player()->seeks.last(), 103000);
    QCOMPARE(note->text(), QStringLiteral("1:43 of 4:00"));
    // A new position from the player moves the slider value and its name to 104 s.
    player()->report(104, 240);
    QTRY_COMPARE(seek->text(QAccessible::Name), QStringLiteral("Seek, 1:44 of 4:00"));
    QCOMPARE(seek->valueInterface()->currentValue().toDouble(), 104.0);
    // Its value changes are not connected to the bus; the volume's still are.
    auto toTheBus = [](QObject *slider) {
      // Finds the slider's accessibility attached object among its children; without one the value
      // changes cannot reach the bus.
      QObject *attached = nullptr;
      for (QObject *child : slider->children())
        if (child->inherits("QQuickAccessibleAttached")) attached = child;
      if (!attached) return false;
      // disconnect() tells whether the connection existed; it is made again at once, so the probe
      // leaves the slider as it found it.
      const bool was = QObject::disconnect(slider, SIGNAL(valueChanged()), attached, SLOT(valueChanged()));
      if (was) QObject::connect(slider, SIGNAL(valueChanged()), attached, SLOT(valueChanged()));
      return was;
    };
    // The seek slider's value changes stay off the bus, while the volume slider's reach it.
    QVERIFY(!toTheBus(find(root.get(), "mediaPlayerSeek")));
    QVERIFY(toTheBus(find(root.get(), "mediaPlayerVolumeSlider")));

    auto description = [&](const char *name) {
      return QAccessible::queryAccessibleInterface(find(root.get(), name))->text(QAccessible::Description);
    };
    // Previous has no track at the first item, so it says so; next has one and has no description.
    QCOMPARE(description("sheetPrev"), QStringLiteral("No previous track"));
    QCOMPARE(description("sheetNext"), QString());
  }

  void showMediaPlayerHidesBar() {
    // While playing and with the sheet closed, the bar is shown.
    startPlaying(0, 2);
    QVERIFY(MediaPlayerSheet::shared().miniPlayerShown());
    // Without a host (no window yet) nothing opens.
    MediaPlayerSheet::shared().showMediaPlayer();
    // Without a host the request is dropped and the sheet stays closed.
    QVERIFY(!MediaPlayerSheet::shared().isOpen());
    MediaPlayerSheet::shared().attachHost();
    QSignalSpy opens(&MediaPlayerSheet::shared(), &MediaPlayerSheet::openRequested);
    // With a host, one request emits one openRequested and hides the bar until the sheet reports
    // it has closed.
    MediaPlayerSheet::shared().showMediaPlayer();
    QCOMPARE(opens.count(), 1);
    QVERIFY(state().isMiniPlayerHidden());
    QVERIFY(!MediaPlayerSheet::shared().miniPlayerShown());
    MediaPlayerSheet::shared().reportClosed();
    QVERIFY(!state().isMiniPlayerHidden());
    MediaPlayerSheet::shared().detachHost();
  }

  // --- playlist link ---

  void linkValidation_data() {
    // An empty expected error means the link is accepted and returned trimmed.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    const QString invalid = QStringLiteral("Please enter a valid youtube playlist URL");
    const QString noId = QStringLiteral("The link has no playlist id (…?list=…)");
    // Blanks alone count as no link at all, before any host check.
    QTest::newRow("empty") << QStringLiteral("   ") << QStringLiteral("Please enter a valid URL");
    QTest::newRow("desktop host, trimmed") << QStringLiteral("  https://www.example.com/playlist?list=PLx7Ab \n")
                                           << QString();
    // The service host is accepted bare, with www, and with m over http; a watch page counts when
    // it carries a list id.
    QTest::newRow("bare domain") << QStringLiteral("https://example.com/playlist?list=PLx7Ab") << QString();
    QTest::newRow("mobile host, http") << QStringLiteral("http://m.example.com/playlist?list=PLx7Ab") << QString();
    QTest::newRow("watch page with a list") << QStringLiteral("https://www.example.com/watch?v=abc&list=PLx7Ab")
                                            << QString();
    // A link must carry its scheme, hold no blank inside, and name exactly one of the accepted
    // hosts: a longer host, another sub-domain or user info before an "@" are all refused.
    QTest::newRow("no scheme") << QStringLiteral("www.example.com/playlist?list=PLx7Ab") << invalid;
    QTest::newRow("space inside") << QStringLiteral("https://www.example.com/playlist?list=PL x7Ab") << invalid;
    QTest::newRow("other host") << QStringLiteral("https://www.other.example/playlist?list=PLx7Ab") << invalid;
    QTest::newRow("look-alike host") << QStringLiteral("https://www.example.com.evil/playlist?list=PLx7Ab")
                                     << invalid;
    QTest::newRow("sub-domain not listed") << QStringLiteral("https://music.example.com/playlist?list=PLx7Ab")
                                           << invalid;
    QTest::newRow("user info") << QStringLiteral("https://www.example.com@evil.example/playlist?list=PLx7Ab")
                               << invalid;
    QTest::newRow("ftp") << QStringLiteral("ftp://www.example.com/playlist?list=PLx7Ab") << invalid;
    // A link on an accepted host still needs a list id of the expected characters; one holding ";"
    // counts as no id.
    QTest::newRow("no id") << QStringLiteral("https://www.example.com/playlist") << noId;
    QTest::newRow("id of another shape") << QStringLiteral("https://www.example.com/playlist?list=x;rm") << noId;
    const QString start = QStringLiteral("https://www.example.com/playlist?list=PLx7Ab&t=");
    const int limit = CreateCustomAudioDialogState::kMaxLinkLength;
    // Padded with "a" to exactly kMaxLinkLength characters, which is still accepted.
    QTest::newRow("at the limit") << start + QString(limit - start.size(), QLatin1Char('a')) << QString();
    // The length is counted after trimming, so blanks around a link at the limit do not push it
    // over.
    QTest::newRow("at the limit, blanks around") << QStringLiteral("  ") + start + QString(limit - start.size(), 'a') + "\n"
                                                 << QString();
    // One character over the limit is refused with its own message, and so is a paste of three
    // million characters.
    QTest::newRow("one over") << start + QString(limit + 1 - start.size(), QLatin1Char('a'))
                              << QStringLiteral("The link is too long");
    QTest::newRow("3 MB pasted") << start + QString(3 * 1024 * 1024, QLatin1Char('a'))
                                 << QStringLiteral("The link is too long");
  }
  void linkValidation() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    // The check gives an error text, or none together with the trimmed link.
    const CreateCustomAudioDialogState::LinkCheck check = CreateCustomAudioDialogState::checkLink(text);
    QCOMPARE(check.error.value_or(QString()), error);
    if (error.isEmpty()) QCOMPARE(check.link, text.trimmed());
  }

  // --- import ---

  void importFailures_data() {
    // Rows give the link, the client script's mode, whether the empty playlist script is used, and
    // the exact message when it is known; an empty message only requires some error text.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("emptyPlaylist");
    QTest::addColumn<QString>("messageStart");
    const QString good = QStringLiteral("https://www.example.com/playlist?list=PLx7Ab");
    QTest::newRow("look-alike") << QStringLiteral("https://www.example.com.evil/playlist?list=PLx7Ab") << QString()
                                << false << QStringLiteral("Please enter a valid youtube playlist URL");
    QTest::newRow("no videos") << good << QString() << true << QStringLiteral("No videos found in the playlist");
    QTest::newRow("client fails") << good << QStringLiteral("fail") << false << QString();
    QTest::newRow("client hangs") << good << QStringLiteral("hang") << false << QString();
    QTest::newRow("malformed JSON") << good << QStringLiteral("garbage") << false << QString();
  }
  void importFailures() {
    QFETCH(QString, link);
    QFETCH(QString, mode);
    QFETCH(bool, emptyPlaylist);
    QFETCH(QString, messageStart);
    // The mode reaches the client script through its environment; init() removes it again.
    if (!mode.isEmpty()) qputenv("FAKE_YT_MODE", mode.toUtf8());
    if (emptyPlaylist) YtPlaylistClient::setProgram(m_emptyYt);
    // A hanging client is cut off after 500 ms so the case ends quickly; the others have 20 s.
    YtPlaylistClient::setTimeout(mode == u"hang" ? 500ms : 20000ms);
    // The number of stored playlists before, to show that a failed import stores none.
    const qint64 before = userRows(QStringLiteral("SELECT COUNT(*) AS n FROM custom_playlists")).first().value("n").toLongLong();
    QSignalSpy snacks(&ToastService::shared(), &ToastService::errorSnackRequested);
    CreateCustomAudioDialogState dialog;
    QSignalSpy finished(&dialog, &CreateCustomAudioDialogState::finished);
    // Waits for the whole import, so loading must have ended whatever the failure.
    QCoro::waitFor(dialog.createTask(link));
    QVERIFY(!dialog.isLoading());
    QVERIFY(!dialog.errorText().isEmpty());
    if (!messageStart.isEmpty()) QCOMPARE(dialog.errorText(), messageStart);
    // Exactly one error snack, carrying the same text as the dialog.
    QCOMPARE(snacks.count(), 1);
    QCOMPARE(snacks.first().first().toString(), dialog.errorText());
    // A failed import does not ask the dialog to close.
    QCOMPARE(finished.count(), 0);
    const qint64 after = userRows(QStringLiteral("SELECT COUNT(*) AS n FROM custom_playlists")).first().value("n").toLongLong();
    QCOMPARE(after, before);
  }

  void importTwiceKeepsOneAlbum() {
    const QString link = QStringLiteral("https://www.example.com/playlist?list=PLx7Ab");
    // Two imports of the same link, each in a new dialog, with blanks around it.
    for (int round = 0; round < 2; ++round) {
      CreateCustomAudioDialogState dialog;
      QSignalSpy finished(&dialog, &CreateCustomAudioDialogState::finished);
      QCoro::waitFor(dialog.createTask(QStringLiteral("  ") + link + QStringLiteral("  ")));
      QVERIFY2(dialog.errorText().isEmpty(), qPrintable(dialog.errorText()));
      QCOMPARE(finished.count(), 1);
    }
    const DbRows rows = userRows(QStringLiteral("SELECT uuid, url FROM custom_playlists"));
    // The second import leaves a single playlist row, and the link stored is the trimmed one.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("url").toString(), link);
  }

  void dismissDuringFetchStoresNothing() {
    // Items first, then playlists, so the case starts with both tables empty.
    userRows(QStringLiteral("DELETE FROM custom_playlist_items"));
    userRows(QStringLiteral("DELETE FROM custom_playlists"));
    qputenv("FAKE_YT_MODE", "hang");
    // The client hangs and is cut off after 800 ms, long enough to act while the import is still
    // running.
    YtPlaylistClient::setTimeout(800ms);
    CreateCustomAudioDialogState dialog;
    auto task = dialog.createTask(QStringLiteral("https://www.example.com/playlist?list=PLx7Ab"));
    // createTask() is not awaited here, so the import is still fetching.
    QVERIFY(dialog.isLoading());
    // A second press while busy does nothing.
    dialog.create(QStringLiteral("https://www.example.com/playlist?list=PLx7Ab"));
    // Abandoning ends the busy state at once, before the fetch itself ends.
    dialog.abandon();
    QVERIFY(!dialog.isLoading());
    // Once the fetch ends after being abandoned, no error text is shown and no playlist is stored.
    QCoro::waitFor(std::move(task));
    QVERIFY(dialog.errorText().isEmpty());
    QCOMPARE(userRows(QStringLiteral("SELECT uuid FROM custom_playlists")).size(), 0);
  }

  // --- views ---

  void barTapOpensSheetAndCloseBringsItBack() {
    // Only the bar is in the window; nothing plays yet, so its card is hidden.
    auto root = window(QStringLiteral("MiniMediaPlayer { objectName: \"bar\"; anchors.left: parent.left; "
                                      "anchors.right: parent.right; anchors.bottom: parent.bottom; height: 76 }"));
    QVERIFY(root);
    auto *win = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(win));
    auto *card = find(root.get(), "miniPlayerCard");
    QVERIFY(card);
    QVERIFY(!card->isVisible()); // nothing requested yet
    startPlaying(0, 3, 60, 240);
    QTRY_VERIFY(card->isVisible());
    // 240 s - 60 s leaves 3:00, and 60 of 240 fills a quarter of the ring.
    QCOMPARE(find(root.get(), "miniPlayerRemaining")->property("text").toString(), QStringLiteral("00:03:00"));
    QCOMPARE(find(root.get(), "miniPlayerRing")->property("progress").toDouble(), 0.25);
    // First track: previous is drawn in the shadow colour.
    QCOMPARE(find(root.get(), "miniPlayerPrev")->property("iconColor").value<QColor>(),
             ThemeProvider::shared().paletteColors().shadow);
    // Space on the title button (a screen reader's press) opens the sheet.
    QVERIFY(MediaPlayerSheet::shared().hasHost());
    auto *title = find(root.get(), "miniPlayerTitle");
    // Invoking the title button's clicked signal stands for the press; the sheet opens and the bar
    // hides.
    QVERIFY(QMetaObject::invokeMethod(title, "clicked"));
    QTRY_VERIFY(MediaPlayerSheet::shared().isOpen());
    QVERIFY(state().isMiniPlayerHidden());
    QTRY_VERIFY(!card->isVisible());
    auto *close = find(root.get(), "mediaPlayerClose");
    QTRY_VERIFY(close && close->isVisible());
    // Closing the sheet shows the bar's card again.
    click(close);
    QTRY_VERIFY(!MediaPlayerSheet::shared().isOpen());
    QVERIFY(!state().isMiniPlayerHidden());
    QTRY_VERIFY(card->isVisible());
    // Once the sheet has gone, a tap on the card opens it again; Escape closes it.
    QTRY_VERIFY(!find<QObject>(root.get(), "mediaPlayerSheet")->property("visible").toBool());
    // A tap on the card itself opens the sheet once it has fully gone.
    click(card);
    QTRY_VERIFY(MediaPlayerSheet::shared().isOpen());
    // A short pause after the sheet reports open, before Escape is sent.
    QTest::qWait(50);
    QTest::keyClick(win, Qt::Key_Escape);
    QTRY_VERIFY(!MediaPlayerSheet::shared().isOpen());
  }

  // The sheet opened from a control of the bar, closed by Escape or by its
  // Close, gives the focus back to that control (hidden while the sheet shows).
  void closingTheSheetFocusesItsOpener_data() {
    // Rows give the bar control that opens the sheet and whether Escape or the Close button closes
    // it.
    QTest::addColumn<QByteArray>("opener");
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("expand, Escape") << QByteArray("miniPlayerExpand") << true;
    QTest::newRow("expand, Close") << QByteArray("miniPlayerExpand") << false;
    QTest::newRow("title, Escape") << QByteArray("miniPlayerTitle") << true;
  }
  void closingTheSheetFocusesItsOpener() {
    QFETCH(QByteArray, opener);
    QFETCH(bool, byEscape);
    // Over a page: a focus given back to nothing shown lands there.
    auto root = window(QStringLiteral("PageHost { anchors.fill: parent; immediate: true\n"
                                      "  initialItem: Button { objectName: \"elsewhere\"; text: \"Elsewhere\" } }\n"
                                      "MiniMediaPlayer { anchors.left: parent.left; "
                                      "anchors.right: parent.right; anchors.bottom: parent.bottom; height: 76 }"));
    // The page host under the bar holds a focusable button, which is where the focus would go if
    // it were not given back.
    QVERIFY(root);
    auto *win = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(win));
    startPlaying(0, 3);
    auto *button = find(root.get(), opener.constData());
    QTRY_VERIFY(button && button->isVisible());
    // Focus by Tab and a Return press open the sheet as from the keyboard.
    button->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(win, Qt::Key_Return);
    QTRY_VERIFY(MediaPlayerSheet::shared().isOpen());
    auto *close = find(root.get(), "mediaPlayerClose");
    QTRY_VERIFY(close && close->isVisible());
    // The focus must first have left the opener, or the final check would pass without anything
    // being given back.
    QTRY_VERIFY(win->activeFocusItem() && win->activeFocusItem() != button);
    if (byEscape)
      QTest::keyClick(win, Qt::Key_Escape);
    else
      click(close);
    QTRY_VERIFY(!MediaPlayerSheet::shared().isOpen());
    // After closing, the focus is on the opener again, which is visible once more.
    QTRY_COMPARE(win->activeFocusItem(), button);
  }

  // What the open sheet says reaches a screen reader from beside its dialog,
  // once per press and with nothing of the dialog before it; a closed sheet
  // says nothing. Its Close is reported where it is drawn.
  void sheetSaysValuesFromBesideItsDialog() {
    auto root = window(QStringLiteral("MiniMediaPlayer { anchors.left: parent.left; "
                                      "anchors.right: parent.right; anchors.bottom: parent.bottom; height: 76 }"));
    QVERIFY(root);
    auto *win = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(win));
    // The first of three items at 1:01 of 4:00.
    startPlaying(0, 3, 61, 240);
    QAccessible::setActive(true);
    auto guard = qScopeGuard([] { QAccessible::setActive(false); });
    // Opened directly on the sheet, not from a bar control.
    MediaPlayerSheet::shared().showMediaPlayer();
    QQuickItem *close = nullptr;
    QTRY_VERIFY((close = find(root.get(), "mediaPlayerClose")) && close->isVisible());
    QTRY_VERIFY(find<QObject>(root.get(), "mediaPlayerSheet")->property("opened").toBool());

    // The accessible rect is in screen coordinates, so Close's box is mapped to the scene and then
    // moved by the window's position on screen.
    const QRect drawn = close->mapRectToScene(QRectF(0, 0, close->width(), close->height()))
                            .translated(win->mapToGlobal(QPoint(0, 0)))
                            .toAlignedRect();
    QCOMPARE(QAccessible::queryAccessibleInterface(close)->rect(), drawn);

    QAccessibleInterface *loop = QAccessible::queryAccessibleInterface(find(root.get(), "actionLoop"));
    QVERIFY(loop && loop->actionInterface());
    auto *note = find(root.get(), "mediaPlayerNote");
    QVERIFY(note);
    // One press on Loop shows the sheet's note with the new mode.
    loop->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(note->property("showing").toBool());
    QCOMPARE(note->property("text").toString(), QStringLiteral("Loop One"));
    // Lists the visible spoken notes in the window, marking any that lies inside a Dialog node.
    const QStringList said = [&] {
      QStringList out;
      for (QQuickItem *item : root->findChildren<QQuickItem *>(QStringLiteral("spokenNote"))) {
        if (!item->isVisible()) continue;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
        bool inDialog = false;
        // Walks up every ancestor; any Dialog among them marks the note as inside the dialog.
        for (QAccessibleInterface *up = face->parent(); up; up = up->parent())
          if (up->role() == QAccessible::Dialog) inDialog = true;
        out << (inDialog ? QStringLiteral("in dialog: ") : QString()) + face->text(QAccessible::Name);
      }
      return out;
    }();
    // Exactly one note speaks, outside the dialog, and says just the new mode.
    QCOMPARE(said, QStringList{QStringLiteral("Loop One")});

    MediaPlayerSheet::shared().requestClose();
    QTRY_VERIFY(!MediaPlayerSheet::shared().isOpen());
    QTRY_VERIFY(!find<QObject>(root.get(), "mediaPlayerSheet")->property("visible").toBool());
    // Closed, the sheet's note is hidden and emptied, and no spoken note is visible anywhere.
    QVERIFY(!note->property("showing").toBool());
    QCOMPARE(note->property("text").toString(), QString());
    for (QQuickItem *item : root->findChildren<QQuickItem *>(QStringLiteral("spokenNote")))
      QVERIFY2(!item->isVisible(), qPrintable(item->objectName()));
    // The press above changed the shared mode; two more cycles take it on to All and back to Off.
    QCOMPARE(state().loopMode(), AudioLoopModeX::one);
    state().cycleLoopMode(), state().cycleLoopMode();
  }

  // The zoom scales a player glyph once: at 1.4 the play glyph still fits
  // inside its progress ring, and the sheet's Next grows by the zoom alone.
  void iconsScaleOnceWithTheZoom_data() {
    // Rows give the zoom; 1.4 and 1.5 test glyphs whose scaled size is not a whole number.
    QTest::addColumn<double>("zoom");
    QTest::newRow("1.0") << 1.0;
    QTest::newRow("1.4") << 1.4;
    QTest::newRow("1.5") << 1.5;
  }
  void iconsScaleOnceWithTheZoom() {
    QFETCH(double, zoom);
    // The guard puts the zoom back to 1.0 at the end of the case, also when a check fails.
    QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(zoom, true));
    const auto resetZoom = qScopeGuard([] { QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(1.0, true)); });
    startPlaying(1, 3);
    auto root = window(QStringLiteral("MiniMediaPlayer { anchors.left: parent.left; anchors.right: parent.right;"
                                      " anchors.bottom: parent.bottom; height: 76 }\n"
                                      "MediaPlayer { anchors.fill: parent; anchors.bottomMargin: 100 }"));
    QVERIFY(root);
    QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow *>(root.get())));
    // The icon scale equals the zoom, so it is applied once to each glyph.
    const double scale = ThemeProvider::shared().iconScale();
    QCOMPARE(scale, zoom);
    // A button's glyph size is its content item's font pixel size, or -1 without one.
    auto glyphSize = [](QQuickItem *button) {
      auto *glyph = button ? button->property("contentItem").value<QQuickItem *>() : nullptr;
      return glyph ? glyph->property("font").value<QFont>().pixelSize() : -1;
    };
    // The bar's play glyph is 23 at zoom 1; at 1.4 it is qRound(32.2), so 32.
    QQuickItem *play = find(root.get(), "miniPlayerPlayPause");
    QQuickItem *ring = find(root.get(), "miniPlayerRing");
    QTRY_VERIFY(play && play->isVisible());
    // The views' sizes before the zoom: 23 for play, 22 for the sheet's Next.
    QCOMPARE(glyphSize(play), qRound(23 * scale));
    // The ring's stroke is 4 wide: the glyph stays inside its inner circle.
    QVERIFY2(glyphSize(play) <= ring->width() - 8, qPrintable(QString::number(glyphSize(play))));
    // The sheet's Next glyph is 22 before the zoom, 33 at 1.5, and the button is at least as wide
    // as its glyph.
    QQuickItem *next = find(root.get(), "sheetNext");
    QTRY_VERIFY(next && next->isVisible());
    QCOMPARE(glyphSize(next), qRound(22 * scale));
    QVERIFY(next->width() >= glyphSize(next));
  }

  // While a track loads only the spinner is there: the play button drawn
  // empty over it takes no hover and no click (a click would pause the
  // starting track). Once loaded it is a button again.
  // On the bar a tap on the spinner is a tap on the card: the full player opens.
  void playButtonUnderTheSpinnerIsInert_data() {
    // Rows give the play button of the bar or of the full player, and whether a tap on it opens
    // the sheet.
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<bool>("opensSheet");
    QTest::newRow("mini bar") << QByteArray("miniPlayerPlayPause") << true;
    QTest::newRow("full player") << QByteArray("sheetPlayPause") << false;
  }
  void playButtonUnderTheSpinnerIsInert() {
    QFETCH(QByteArray, button);
    QFETCH(bool, opensSheet);
    // Set before playing, so the player made for this track holds its load and the state stays
    // loading.
    m_holdLoad = true;
    startPlaying(0, 2);
    QVERIFY(state().isLoading());
    auto root = window(QStringLiteral("MiniMediaPlayer { anchors.left: parent.left; anchors.right: parent.right;"
                                      " anchors.bottom: parent.bottom; height: 76 }\n"
                                      "MediaPlayer { anchors.fill: parent; anchors.bottomMargin: 100 }"),
                       900, 800);
    QVERIFY(root);
    auto *win = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(win));
    QQuickItem *play = find(root.get(), button.constData());
    QTRY_VERIFY(play && play->isVisible() && play->width() > 0);
    const QPoint centre = play->mapToScene(QPointF(play->width() / 2, play->height() / 2)).toPoint();
    const int pauses = player()->pauses;
    // Two moves, the second onto the centre, so the pointer enters the button as a hover would.
    QTest::mouseMove(win, centre - QPoint(1, 1));
    QTest::mouseMove(win, centre);
    QCoreApplication::processEvents();
    QVERIFY(!play->property("hovered").toBool());
    // During loading the click must not pause: playing and loading stay as they were.
    click(play);
    QCoreApplication::processEvents();
    QCOMPARE(player()->pauses, pauses);
    QVERIFY(state().isPlaying());
    QVERIFY(state().isLoading());
    // On the bar the tap falls through to the card and opens the sheet; in the full player nothing
    // opens.
    QCOMPARE(MediaPlayerSheet::shared().isOpen(), opensSheet);
    if (opensSheet) {
      // The sheet is closed again so the bar's button can be tried once loaded.
      MediaPlayerSheet::shared().requestClose();
      QTRY_VERIFY(!MediaPlayerSheet::shared().isOpen());
      QTRY_VERIFY(play->isVisible());
    }

    // The player now reports its load, ending the loading state.
    player()->finishLoading();
    QTRY_VERIFY(!state().isLoading());
    // A small move wakes the hover, which must now show.
    QTest::mouseMove(win, centre + QPoint(1, 1));
    QTRY_VERIFY(play->property("hovered").toBool());
    // Once loaded, one click pauses exactly once.
    click(play);
    QTRY_COMPARE(player()->pauses, pauses + 1);
    QVERIFY(!state().isPlaying());
  }

  // At zoom 1.5 in a window 760 high the sheet keeps its tall layout and
  // everything inside the window: the art gives up height, so the play
  // button's halo is not cut by the bottom edge.
  void sheetFitsTheWindowAtALargeZoom_data() {
    // Rows give the zoom: 1.0 and 1.5.
    QTest::addColumn<double>("zoom");
    QTest::newRow("1.0") << 1.0;
    QTest::newRow("1.5") << 1.5;
  }
  void sheetFitsTheWindowAtALargeZoom() {
    QFETCH(double, zoom);
    QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(zoom, true));
    const auto resetZoom = qScopeGuard([] { QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(1.0, true)); });
    startPlaying(1, 3);
    // 1100 wide and 760 high: tall enough that the sheet stays in its tall layout.
    auto root = window(QStringLiteral("MediaPlayer { anchors.fill: parent }"), 1100, 760);
    QVERIFY(root);
    auto *win = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(win));
    QQuickItem *halo = find(root.get(), "sheetPlayHalo");
    QQuickItem *art = find(root.get(), "mediaPlayerArtBox");
    QVERIFY(halo && art);
    // The tall layout does not scroll, so everything must fit inside the window.
    QVERIFY(!find(root.get(), "mediaPlayerScroll")->property("interactive").toBool());
    QTRY_VERIFY(halo->height() > 0);
    // Lets the layout settle once the halo has a size, before measuring it.
    QTest::qWait(100);
    const QRectF haloRect = halo->mapRectToScene(QRectF(0, 0, halo->width(), halo->height()));
    // The half pixel allows for fractional layout positions.
    QVERIFY2(haloRect.bottom() <= win->height() + 0.5,
             qPrintable(QStringLiteral("halo ends at %1 of %2").arg(haloRect.bottom()).arg(win->height())));
    // At zoom 1 the art keeps its full size (30 % of 760, at most 220).
    if (zoom == 1.0) QCOMPARE(art->height(), 220.0);
    else QVERIFY(art->height() >= 96);
  }

  // About 420 px wide at a large zoom: no action is squeezed under its own
  // size (its label whole) and every action and transport button lies whole
  // in the window, also after Speed's label grew ("1.25x"). Only a window
  // narrower than the program allows scrolls a row, and the wheel scrolls it.
  void narrowSheetKeepsEveryControl_data() {
    // Rows give the window width and the zoom; 1100 is a wide check, and 220 is narrower than the
    // program opens and may scroll.
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("zoom");
    QTest::newRow("420, 1.3") << 420 << 1.3;
    QTest::newRow("420, 1.5") << 420 << 1.5;
    QTest::newRow("400, 1.5") << 400 << 1.5;
    QTest::newRow("360, 1.5") << 360 << 1.5;
    QTest::newRow("379, 1.0") << 379 << 1.0;
    QTest::newRow("1100, 1.5") << 1100 << 1.5;
    QTest::newRow("220, 1.5 (scrolls)") << 220 << 1.5;
  }
  void narrowSheetKeepsEveryControl() {
    QFETCH(int, width);
    QFETCH(double, zoom);
    QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(zoom, true));
    const auto resetZoom = qScopeGuard([] { QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(1.0, true)); });
    startPlaying(1, 3, 30, 200);
    auto root = window(QStringLiteral("MediaPlayer { anchors.fill: parent }"), width, 760);
    QVERIFY(root);
    auto *win = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(win));
    // Waits for the actions row to be built before its controls are measured.
    QTRY_VERIFY(find(root.get(), "actionSpeed")->isVisible());
    // The smallest window the program opens (360) shows every control whole.
    const bool mayScroll = width < 360;
    // The first control that is cut or out of reach, once the layout has settled.
    const auto problem = [&]() -> QString {
      // Returns the first control found cut or out of reach, as text for the failure message, or
      // an empty string.
      for (const char *rowName : {"mediaPlayerActions", "mediaPlayerTransport"}) {
        QQuickItem *row = find(root.get(), rowName);
        if (!row) return QString::fromLatin1(rowName) + QStringLiteral(" missing");
        // Narrow, a row may flick (nothing moves while its content fits).
        const double contentWidth = row->property("contentWidth").toDouble();
        // A row scrolls when its content is wider than itself; the half pixel allows for rounding.
        const bool scrolls = contentWidth > row->width() + 0.5;
        if (scrolls && !mayScroll)
          return QStringLiteral("%1 scrolls: %2 in %3").arg(QLatin1String(rowName)).arg(contentWidth).arg(row->width());
        const QRectF rowShown = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        // The four actions of the first row and the five transport buttons of the second.
        const QStringList names = QByteArray(rowName) == "mediaPlayerActions"
                                      ? QStringList{"actionShare", "actionLoop", "actionTimer", "actionSpeed"}
                                      : QStringList{"sheetPrev", "sheetRewind", "sheetPlayPause", "sheetForward", "sheetNext"};
        for (const QString &name : names) {
          QQuickItem *control = find(root.get(), name.toLatin1().constData());
          if (!control) return name + QStringLiteral(" missing");
          // A control narrower than its implicit width has been squeezed, cutting its label.
          if (control->width() + 0.5 < control->implicitWidth())
            return QStringLiteral("%1 squeezed to %2 of %3").arg(name).arg(control->width()).arg(control->implicitWidth());
          // Inside the row's content, and inside the window unless the row scrolls.
          const QRectF inContent = control->mapRectToItem(row->property("contentItem").value<QQuickItem *>(),
                                                          QRectF(0, 0, control->width(), control->height()));
          // The control must lie within its row's content, even when the row scrolls.
          if (inContent.left() < -0.5 || inContent.right() > row->property("contentWidth").toDouble() + 0.5)
            return name + QStringLiteral(" outside its row");
          const QRectF shown = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
          // Unless the row scrolls, the control must also lie within the row as shown and within
          // the window's width.
          if (!scrolls && (shown.left() < rowShown.left() - 0.5 || shown.right() > rowShown.right() + 0.5 ||
                           shown.right() > width + 0.5))
            return QStringLiteral("%1 at %2..%3 of %4").arg(name).arg(shown.left()).arg(shown.right()).arg(width);
        }
      }
      return QString();
    };
    // QTRY_ waits until the layout settles, since controls may still be resizing.
    QTRY_VERIFY2(problem().isEmpty(), qPrintable(problem()));
    // Speed's label grows with its first press.
    QAccessible::setActive(true);
    // The press goes through the accessibility action, so accessibility is on until the case ends.
    auto guard = qScopeGuard([] { QAccessible::setActive(false); });
    QAccessibleInterface *speed = QAccessible::queryAccessibleInterface(find(root.get(), "actionSpeed"));
    QVERIFY(speed && speed->actionInterface());
    // The first press changes the speed label to the wider "1.25x", which must still fit.
    speed->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Cycles the speed until it is 1.0 again when the case ends.
    const auto resetSpeed = qScopeGuard([this] { while (state().playbackRate() != 1) state().cycleSpeed(); });
    QTRY_COMPARE(find(root.get(), "actionSpeed")->property("label").toString(), QStringLiteral("1.25x"));
    QTRY_VERIFY2(problem().isEmpty(), qPrintable(problem()));

    // A row that scrolls follows the wheel, up and down as well as sideways.
    for (const char *rowName : {"mediaPlayerActions", "mediaPlayerTransport"}) {
      QQuickItem *row = find(root.get(), rowName);
      // Rows whose content fits do not scroll; they are left out.
      if (row->property("contentWidth").toDouble() <= row->width() + 0.5) continue;
      const QPointF at = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
      // The row starts at its left end before the wheel turns.
      QCOMPARE(row->property("contentX").toDouble(), 0.0);
      // One notch of a vertical wheel, -120, with no pixel delta; a scrolling row must turn it
      // into a sideways move.
      QWheelEvent down(at, win->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
      QGuiApplication::sendEvent(win, &down);
      QTRY_VERIFY2(row->property("contentX").toDouble() > 0, rowName);
    }
    // At 220 wide the actions row must really scroll, so the wheel check above is not skipped for
    // it.
    if (mayScroll) {
      QQuickItem *actions = find(root.get(), "mediaPlayerActions");
      QVERIFY(actions->property("contentWidth").toDouble() > actions->width());
    }
  }

  // Art that cannot be loaded: the bar shows its music note, the sheet its error box.
  void missingArtShowsPlaceholders() {
    // Every thumbnail names a file that does not exist.
    QList<MediaContent> list = album(2);
    for (MediaContent &c : list) c.thumbnail = QUrl::fromLocalFile(TestEnv::root() + QStringLiteral("/none.png")).toString();
    QCOMPARE(QCoro::waitFor(state().playPauseResumeFromList(list.at(0), list)), std::nullopt);
    auto root = window(QStringLiteral("MiniMediaPlayer { anchors.left: parent.left; anchors.right: parent.right;"
                                      " anchors.bottom: parent.bottom; height: 76 }\n"
                                      "MediaPlayer { anchors.fill: parent; anchors.bottomMargin: 100 }"));
    QVERIFY(root);
    QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow *>(root.get())));
    // The bar shows its music note and hides the art; the sheet shows its error box and hides its
    // art.
    QTRY_VERIFY(find(root.get(), "miniPlayerArtPlaceholder")->isVisible());
    QVERIFY(!find(root.get(), "miniPlayerArt")->isVisible());
    QTRY_VERIFY(find(root.get(), "mediaPlayerArtError")->isVisible());
    QVERIFY(!find(root.get(), "mediaPlayerArt")->isVisible());
    // The image's own complaint about the missing file is expected.
    g_qmlWarnings.removeIf([](const QString &w) { return w.contains(QStringLiteral("none.png")); });
  }

  void sheetSeekReleaseSeeksOnceAndTimerPicker() {
    // The second of three items at 0:30 of 3:20, so the slider's maximum is 200.
    startPlaying(1, 3, 30, 200);
    auto root = window(QStringLiteral("MediaPlayer { anchors.fill: parent }"), 800, 700);
    QVERIFY(root);
    auto *win = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(win));
    QCOMPARE(find(root.get(), "actionSpeed")->isVisible(), true);
    QCOMPARE(find(root.get(), "actionSpeed")->property("label").toString(), QStringLiteral("1.0x"));
    auto *seek = find(root.get(), "mediaPlayerSeek");
    QVERIFY(seek);
    QCOMPARE(seek->property("max").toDouble(), 200.0);
    player()->seeks.clear();
    // Dragged from a tenth to half the slider's width, in eight steps: half of 200 s is 100 s.
    const QPointF a = seek->mapToScene(QPointF(seek->width() * 0.1, seek->height() / 2));
    const QPointF b = seek->mapToScene(QPointF(seek->width() * 0.5, seek->height() / 2));
    QTest::mousePress(win, Qt::LeftButton, {}, a.toPoint());
    for (int i = 1; i <= 8; ++i) QTest::mouseMove(win, (a + (b - a) * (i / 8.0)).toPoint());
    // During the drag the position shows the finger's time, 1:40, and nothing has been seeked yet.
    QCOMPARE(find(root.get(), "mediaPlayerPosition")->property("text").toString(), QStringLiteral("00:01:40"));
    QVERIFY(player()->seeks.isEmpty());
    QTest::mouseRelease(win, Qt::LeftButton, {}, b.toPoint());
    // The release seeks once, to 100 s.
    QCOMPARE(player()->seeks, QList<qint64>{100000});

    // Loop and speed actions cycle the player state.
    click(find(root.get(), "actionLoop"));
    // One click sets Loop One; one click on Speed gives 1.25.
    QCOMPARE(state().loopMode(), AudioLoopModeX::one);
    click(find(root.get(), "actionSpeed"));
    QCOMPARE(state().playbackRate(), 1.25);
    // More cycles, so the speed moves on from 1.25.
    state().cycleSpeed();
    state().cycleSpeed();
    state().cycleSpeed();

    // The timer picker: Set with 20 minutes, then Reset.
    click(find(root.get(), "actionTimer"));
    // The picker is a pop-up, so find() reaches it through the window's content item.
    auto *picker = find<QObject>(root.get(), "sleepTimerPicker");
    QVERIFY(picker);
    QTRY_VERIFY(picker->property("opened").toBool());
    // Every opening starts at 20 minutes; Set applies 1200 seconds and closes the picker.
    QCOMPARE(find(root.get(), "sleepTimerMinutes")->property("text").toString(), QStringLiteral("20 min"));
    click(find(root.get(), "sleepTimerSet"));
    QTRY_VERIFY(!picker->property("visible").toBool());
    QCOMPARE(state().sleepTimerSecondsLeft(), std::optional(1200));
    // The action's label shows 20 minutes as "20m 0s".
    QCOMPARE(find(root.get(), "actionTimer")->property("label").toString(), QStringLiteral("20m 0s"));
    click(find(root.get(), "actionTimer"));
    QTRY_VERIFY(picker->property("opened").toBool());
    // The slider moves with the arrow keys; Escape closes without setting.
    QTest::keyClick(win, Qt::Key_Left);
    // The left arrow moves the slider one minute down to 19.
    QCOMPARE(find(root.get(), "sleepTimerMinutes")->property("text").toString(), QStringLiteral("19 min"));
    QTest::keyClick(win, Qt::Key_Escape);
    QTRY_VERIFY(!picker->property("visible").toBool());
    // Escape closed the picker without applying the 19, so the timer still holds 1200 s.
    QCOMPARE(state().sleepTimerSecondsLeft(), std::optional(1200));
    click(find(root.get(), "actionTimer"));
    QTRY_VERIFY(picker->property("opened").toBool());
    // Reset clears the timer and the label goes back to "Timer".
    click(find(root.get(), "sleepTimerReset"));
    QTRY_VERIFY(!picker->property("visible").toBool());
    QVERIFY(!state().sleepTimerSecondsLeft());
    QCOMPARE(find(root.get(), "actionTimer")->property("label").toString(), QStringLiteral("Timer"));
    // Two more cycles take the loop from One to Off again.
    state().cycleLoopMode();
    state().cycleLoopMode();
  }

  // The sheet and the timer picker are dialogs with names, and a screen
  // reader hears the texts and the values in them.
  void sheetAndTimerNameThemselvesAndTheirTexts() {
    // The second of three items, so its title ends in 2; at 61 of 240 s, 2:59 remain.
    startPlaying(1, 3, 61, 240);
    auto root = window(QStringLiteral("MediaPlayer { anchors.fill: parent }"), 800, 700);
    QVERIFY(root);
    auto *win = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(win));
    // The sheet must appear as a dialog named "Player", with the title, the first line of the
    // album, both times, the actions and the seek slider.
    QStringList nodes = accessibleNodes(win);
    for (const QString &expected :
         {node(QAccessible::Dialog, QStringLiteral("Player")), node(QAccessible::StaticText, QStringLiteral("পর্ব 2")),
          node(QAccessible::StaticText, QStringLiteral("অ্যালবাম")),
          node(QAccessible::StaticText, QStringLiteral("Elapsed 00:01:01")),
          node(QAccessible::StaticText, QStringLiteral("Remaining 00:02:59")),
          node(QAccessible::Button, QStringLiteral("Speed 1.0x")),
          node(QAccessible::Button, QStringLiteral("Sleep timer")),
          node(QAccessible::Button, QStringLiteral("Loop Off")),
          node(QAccessible::Slider, QStringLiteral("Seek, 1:01 of 4:00"))})
      QVERIFY2(nodes.contains(expected), qPrintable(expected + QStringLiteral(" not in\n") + nodes.join('\n')));
    state().cycleSpeed();
    // 20 minutes is 1200 seconds; 61 ticks leave 1139, which is 18m 59s.
    state().setSleepTimer(20);
    for (int i = 0; i < 61; ++i) state().onSleepTimerTick();
    // A tick alone does not notify; the next position does.
    player()->report(62, 240);
    // The tick alone does not update the name; the position reported just before does.
    QTRY_VERIFY(accessibleNodes(win).contains(node(QAccessible::Button, QStringLiteral("Sleep timer, 18m 59s"))));
    QVERIFY(accessibleNodes(win).contains(node(QAccessible::Button, QStringLiteral("Speed 1.25x"))));

    click(find(root.get(), "actionTimer"));
    auto *picker = find<QObject>(root.get(), "sleepTimerPicker");
    QTRY_VERIFY(picker->property("opened").toBool());
    // The picker is a dialog named "Sleep timer", with its text, the minutes and both buttons.
    nodes = accessibleNodes(win);
    for (const QString &expected :
         {node(QAccessible::Dialog, QStringLiteral("Sleep timer")),
          node(QAccessible::StaticText, QStringLiteral("Set the timer to stop playing after a certain time")),
          node(QAccessible::StaticText, QStringLiteral("20 min")), node(QAccessible::Button, QStringLiteral("Reset")),
          node(QAccessible::Button, QStringLiteral("Set"))})
      QVERIFY2(nodes.contains(expected), qPrintable(expected + QStringLiteral(" not in\n") + nodes.join('\n')));
    QTest::keyClick(win, Qt::Key_Escape);
    QTRY_VERIFY(!picker->property("visible").toBool());
    // Clears the timer and cycles the speed back to 1.0 for the cases after this one.
    state().resetSleepTimer();
    while (state().playbackRate() != 1) state().cycleSpeed();
  }

  // Reset and Set show the keyboard focus as an accent ring around the
  // whole button face, drawn above the button.
  void timerButtonsShowTheirFocus() {
    // The second of three items, playing, with the picker opened from the sheet.
    startPlaying(1, 3);
    auto root = window(QStringLiteral("MediaPlayer { anchors.fill: parent }"), 800, 700);
    QVERIFY(root);
    auto *win = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(win));
    click(find(root.get(), "actionTimer"));
    auto *picker = find<QObject>(root.get(), "sleepTimerPicker");
    QTRY_VERIFY(picker->property("opened").toBool());
    for (const char *name : {"sleepTimerReset", "sleepTimerSet"}) {
      QQuickItem *button = find(root.get(), name);
      // Each button's ring is named after it with "FocusRing" on the end.
      QQuickItem *ring = find(root.get(), (QByteArray(name) + "FocusRing").constData());
      QVERIFY(button && ring);
      // Hidden until the button takes focus from the keyboard.
      QVERIFY(!ring->isVisible());
      button->forceActiveFocus(Qt::TabFocusReason);
      QTRY_VERIFY(ring->isVisible());
      // The ring must take in the whole face of the button.
      auto *face = button->property("background").value<QQuickItem *>();
      QVERIFY(face);
      const QRectF faceRect = face->mapRectToScene(QRectF(0, 0, face->width(), face->height()));
      const QRectF ringRect = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
      QVERIFY2(ringRect.contains(faceRect), qPrintable(name));
      // Not inside the face's layer, which would cut it at the face's edge.
      QVERIFY(!face->isAncestorOf(ring));
      // The ring is drawn in the theme's accent colour.
      QCOMPARE(ring->property("border").value<QObject *>()->property("color").value<QColor>(),
               ThemeProvider::shared().paletteColors().accent);
    }
    QTest::keyClick(win, Qt::Key_Escape);
    QTRY_VERIFY(!picker->property("visible").toBool());
  }

  void recitationHasNoSpeedAction() {
    // A single item of type 3, so the speed action is hidden.
    const QList<MediaContent> list = {item(7, 3)};
    QCOMPARE(QCoro::waitFor(state().playPauseResumeFromList(list.at(0), list)), std::nullopt);
    // 480 high is below 500 and 370 wide is below 380: the short and the narrow layout.
    auto root = window(QStringLiteral("MediaPlayer { anchors.fill: parent }"), 370, 480);
    QVERIFY(root);
    QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow *>(root.get())));
    QVERIFY(!find(root.get(), "actionSpeed")->isVisible());
    // 480 high and 370 wide: the short and the narrow layout.
    QVERIFY(find<QQuickItem>(root.get(), "mediaPlayerScroll")->property("interactive").toBool());
    // The actions row can scroll in the narrow layout.
    QVERIFY(find<QQuickItem>(root.get(), "mediaPlayerActions")->property("interactive").toBool());
  }

  void importDialogShowsErrorAndStaysUsable() {
    // On before the field is made, as under a screen reader (a text field
    // takes its placeholder as description as the bus comes on).
    QAccessible::setActive(true);
    // Accessibility is turned off again when the case ends, also on a failed check.
    auto guard = qScopeGuard([] { QAccessible::setActive(false); });
    // The dialog on its own in a window 420 wide.
    auto root = window(QStringLiteral("CreateCustomAudioDialog { objectName: \"dialog\"; width: 420 }"));
    QVERIFY(root);
    auto *win = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(win));
    auto *dialog = find(root.get(), "dialog");
    // The dialog's finished signal, looked up by name, so a finished import can be counted.
    QSignalSpy finished(dialog, SIGNAL(finished()));
    auto *field = find(root.get(), "urlField");
    // A host that only starts with the service's name is refused inline, and nothing finishes.
    field->setProperty("text", QStringLiteral("https://www.example.com.evil/playlist?list=PLx7Ab"));
    click(find(root.get(), "createPlaylistButton"));
    auto *error = find(root.get(), "playlistError");
    QTRY_VERIFY(error->isVisible());
    QCOMPARE(error->property("text").toString(), QStringLiteral("Please enter a valid youtube playlist URL"));
    QCOMPARE(finished.count(), 0);
    // The inline error is the field's description on the bus.
    QAccessibleInterface *fieldFace = QAccessible::queryAccessibleInterface(field);
    QVERIFY(fieldFace);
    // The inline error becomes the field's accessible description.
    QCOMPARE(fieldFace->text(QAccessible::Description), QStringLiteral("Please enter a valid youtube playlist URL"));

    // A huge paste is capped in the field and refused at once as too long.
    QSignalSpy snacks(&ToastService::shared(), &ToastService::errorSnackRequested);
    // A paste of more than three million characters.
    field->setProperty("text", QStringLiteral("https://www.example.com/playlist?list=PLx7Ab&t=") +
                                   QString(3 * 1024 * 1024, QLatin1Char('a')));
    // The field keeps one character over the limit, so the link is still found too long and not
    // cut to a valid one.
    QCOMPARE(field->property("text").toString().size(), CreateCustomAudioDialogState::kMaxLinkLength + 1);
    // Changing the text alone shows the error and sends one error snack, before any press.
    QTRY_COMPARE(error->property("text").toString(), QStringLiteral("The link is too long"));
    QCOMPARE(fieldFace->text(QAccessible::Description), QStringLiteral("The link is too long"));
    QCOMPARE(snacks.count(), 1);
    // A press on Create with the too long link sends a second snack, and still nothing finishes.
    click(find(root.get(), "createPlaylistButton"));
    QTRY_COMPARE(snacks.count(), 2);
    QCOMPARE(error->property("text").toString(), QStringLiteral("The link is too long"));
    QCOMPARE(finished.count(), 0);
    // Corrected, the same dialog imports and asks to close.
    field->setProperty("text", QStringLiteral("https://www.example.com/playlist?list=PLx7Ab"));
    // With a valid link the same dialog imports and finishes once; ten seconds allow for the
    // client.
    click(find(root.get(), "createPlaylistButton"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    // The inline error is gone after the import.
    QVERIFY(!error->isVisible());
  }

  // Opened from a menu, the import dialog has the caret in its link field
  // once both pop-ups have settled: typed keys (a space too) go into the
  // field, not to the page behind, and playback goes on.
  void playlistDialogFromAMenuTakesTheKeys() {
    // Playback is running, so a key the page's shortcut takes would pause it.
    startPlaying(0, 2);
    // Attaches the shortcut that toggles playback, so a key reaching the page would pause.
    state().attachKeyboardShortcut(TogglePlaybackAction::shared());
    // A button opens a menu on Return; the menu's entry opens a pop-up that loads the import
    // dialog only while it is visible.
    auto root = window(QStringLiteral(
        "Item {\n"
        "  id: host\n"
        "  anchors.fill: parent\n"
        "  KeyboardShortcutWidget { window: host.Window.window }\n"
        "  Button {\n"
        "    id: menuButton\n"
        "    objectName: \"menuButton\"\n"
        "    text: \"Menu\"\n"
        "    Keys.onReturnPressed: menu.popup(menuButton, 0, menuButton.height)\n"
        "  }\n"
        "  AppMenu {\n"
        "    id: menu\n"
        "    AppMenuItem { objectName: \"addPlaylist\"; text: \"Add Youtube Playlist\"; onTriggered: dialog.open() }\n"
        "  }\n"
        "  AppPopup {\n"
        "    id: dialog\n"
        "    objectName: \"playlistDialog\"\n"
        "    anchors.centerIn: parent\n"
        "    preferredWidth: 420\n"
        "    padding: 0\n"
        "    contentItem: Loader {\n"
        "      active: dialog.visible\n"
        "      sourceComponent: Component { CreateCustomAudioDialog {} }\n"
        "    }\n"
        "  }\n"
        "}\n"));
    QVERIFY(root);
    auto *win = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(win));
    QQuickItem *button = find(root.get(), "menuButton");
    // Keyboard focus and Return open the menu, as from the keyboard.
    button->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(win, Qt::Key_Return);
    QQuickItem *entry = nullptr;
    QTRY_VERIFY((entry = find(root.get(), "addPlaylist")) && entry->isVisible());
    // Return on the entry triggers it: the menu closes and the dialog opens.
    entry->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(win, Qt::Key_Return);
    auto *dialog = find<QObject>(root.get(), "playlistDialog");
    // Waits until the dialog has opened.
    QTRY_VERIFY(dialog->property("opened").toBool());
    // The menu's closing comes last whichever transition ends first.
    QTest::qWait(400);
    QQuickItem *field = find(root.get(), "urlField");
    QVERIFY(field);
    // Once both pop-ups have settled, the active focus is in the link field.
    QTRY_COMPARE(win->activeFocusItem(), field);
    QVERIFY(state().isPlaying());
    // Each key, the space included, goes into the field and not to the page's shortcut.
    for (const char c : {'a', 'b', ' ', 'c'}) QTest::keyClick(win, c);
    QCOMPARE(field->property("text").toString(), QStringLiteral("ab c"));
    // The space did not reach the shortcut, so playback goes on.
    QVERIFY(state().isPlaying());
    // Focus sent to the page while the dialog shows comes back to the field.
    button->forceActiveFocus(Qt::PopupFocusReason);
    // A focus moved onto the page while the dialog is open is taken back into the field.
    QTRY_COMPARE(win->activeFocusItem(), field);
    // Closes the dialog through its close method.
    QMetaObject::invokeMethod(dialog, "close");
    QTRY_VERIFY(!dialog->property("visible").toBool());
    // Closed, it leaves the focus alone.
    button->forceActiveFocus(Qt::TabFocusReason);
    // Once the dialog has closed, the focus given to the button stays there.
    QTest::qWait(50);
    // Checked after a short wait, so a late move of the focus would show.
    QCOMPARE(win->activeFocusItem(), button);
  }

  // While an import runs, Create is the shared busy button: grey, 40 by 15
  // insets, its spinner shown, and a press (mouse or screen reader) starts
  // nothing more. The field and the button carry their names.
  void importDialogBusyButton() {
    // The client hangs and the import times out after 3 s, so it is busy long enough to press
    // again.
    qputenv("FAKE_YT_MODE", "hang");
    YtPlaylistClient::setTimeout(3000ms);
    // Counts error snacks over the whole case: the one timeout must give exactly one.
    QSignalSpy snacks(&ToastService::shared(), &ToastService::errorSnackRequested);
    auto root = window(QStringLiteral("CreateCustomAudioDialog { objectName: \"dialog\"; width: 420 }"));
    QVERIFY(root);
    auto *win = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(win));
    auto *dialog = find(root.get(), "dialog");
    // The dialog exposes its import state as a property, read here to follow its loading.
    auto *importState = dialog->property("importState").value<CreateCustomAudioDialogState *>();
    QVERIFY(importState);
    QQuickItem *field = find(root.get(), "urlField");
    QQuickItem *button = find(root.get(), "loadingButton");
    QVERIFY(field && button);
    // The field is named "Playlist URL" and the button "Create".
    QCOMPARE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name), QStringLiteral("Playlist URL"));
    QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), QStringLiteral("Create"));
    // The example address is drawn, not a placeholder a screen reader would read as the value.
    QCOMPARE(find(root.get(), "urlHint")->property("text").toString(),
             QStringLiteral("https://www.example.com/playlist?list=ABCDEFGHIJK"));
    // No placeholder, and the field's accessible value is empty, so nothing is read as if it were
    // typed.
    QCOMPARE(field->property("placeholderText").toString(), QString());
    QCOMPARE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Value), QString());
    // The button's face, checked for colour while idle and busy.
    auto *face = find(root.get(), "loadingButtonBackground");
    const QColor accent = ThemeProvider::shared().paletteColors().accent;
    // Idle, the face has the accent colour and the spinner is hidden.
    QCOMPARE(face->property("color").value<QColor>(), accent);
    QVERIFY(!find(root.get(), "loadingIndicator")->isVisible());

    field->setProperty("text", QStringLiteral("https://www.example.com/playlist?list=PLx7Ab"));
    // A screen reader's press starts the import.
    QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(importState->isLoading());
    // Busy, the face is a fixed grey and the paddings are 40 at the sides and 15 above and below.
    QCOMPARE(face->property("color").value<QColor>(), QColor(0x9e, 0x9e, 0x9e));
    QCOMPARE(button->property("leftPadding").toDouble(), 40.0);
    QCOMPARE(button->property("rightPadding").toDouble(), 40.0);
    QCOMPARE(button->property("topPadding").toDouble(), 15.0);
    QCOMPARE(button->property("bottomPadding").toDouble(), 15.0);
    QVERIFY(find(root.get(), "loadingIndicator")->isVisible());
    // Pressed again while busy: still the one import, which then times out once.
    click(button);
    // A click and a Return while busy do not start a second import.
    QTest::keyClick(win, Qt::Key_Return);
    // The single import ends when the client times out, within ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!importState->isLoading(), 10000);
    // One import gave one error snack, and the face has the accent colour again.
    QCOMPARE(snacks.count(), 1);
    QCOMPARE(face->property("color").value<QColor>(), accent);
  }

  // An imported album's Refresh: its tip stands beside the button, clear of
  // the search box above; a refresh that fails takes its progress toast
  // away with the error.
  void customAlbumRefreshTipAndFailure() {
    // The link of the playlist fixture, which the normal client serves.
    const QString link = QStringLiteral("https://www.example.com/playlist?list=PLx7Ab");
    // Pages show their splash until the site state is loaded.
    QCoro::waitFor(SettingsProvider::shared().loadFromOnboarding());
    // The import is awaited, so the playlist and its items are stored before the pictures are
    // changed.
    CreateCustomAudioDialogState dialog;
    // The import must succeed without an error text.
    QCoro::waitFor(dialog.createTask(link));
    QVERIFY2(dialog.errorText().isEmpty(), qPrintable(dialog.errorText()));
    // The recorded playlist names pictures on the service's hosts: local ones instead.
    const QString art = QUrl::fromLocalFile(TestEnv::root() + QStringLiteral("/art.png")).toString();
    // An import of an earlier case may still be writing its rows: let it end first.
    QTest::qWait(300);
    // Rewrites every thumbnail of the playlists and their items to the local art, so no picture is
    // fetched from the service.
    for (const char *table : {"custom_playlists", "custom_playlist_items"})
      userRows(QStringLiteral("UPDATE %1 SET thumbnail_url = ?").arg(QLatin1String(table)), {art});
    // Reloads the album data so the custom albums carry the rewritten thumbnails.
    QCoro::waitFor(GenericProvider::shared().loadAlbumData(true));
    QVERIFY(!GenericProvider::shared().customAlbums().isEmpty());
    // Every custom album now names the local art.
    for (const MediaAlbum &album : GenericProvider::shared().customAlbums())
      QCOMPARE(album.thumbnailUrl.value_or(QString()), art);
    // A page host whose first page is empty; the album page is pushed onto it.
    auto root = window(QStringLiteral("PageHost { anchors.fill: parent; immediate: true\n"
                                      "  initialItem: Item { objectName: \"firstPage\" } }"),
                       800, 700);
    QVERIFY(root);
    auto *win = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(win));
    // Opens the first custom album's page on the page host.
    AppRouter::pushSingleAlbum(GenericProvider::shared().customAlbums().first());
    // Pages live in the navigator's visual tree.
    std::function<QQuickItem *(QQuickItem *, const QString &)> shown = [&](QQuickItem *item, const QString &name) {
      if (!item) return static_cast<QQuickItem *>(nullptr);
      // Depth-first through visual children, returning the first visible item with the name, or
      // null.
      if (item->objectName() == name && item->isVisible()) return item;
      for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = shown(child, name)) return found;
      return static_cast<QQuickItem *>(nullptr);
    };
    QQuickItem *refresh = nullptr;
    // Waits until the album page shows its Refresh button.
    QTRY_VERIFY((refresh = shown(win->contentItem(), QStringLiteral("refreshPlaylist"))));
    QQuickItem *search = shown(win->contentItem(), QStringLiteral("albumSearchBox"));
    QVERIFY(search);
    // Focus from the keyboard shows the Refresh tip.
    refresh->forceActiveFocus(Qt::TabFocusReason);
    auto *tip = refresh->findChild<QObject *>(QStringLiteral("refreshToolTip"));
    QVERIFY(tip);
    QTRY_VERIFY(tip->property("opened").toBool());
    // The tip's x and y are relative to the Refresh button, so they are mapped from it into the
    // scene.
    const QRectF tipRect(refresh->mapToScene(QPointF(tip->property("x").toDouble(), tip->property("y").toDouble())),
                         QSizeF(tip->property("width").toDouble(), tip->property("height").toDouble()));
    const QRectF searchRect = search->mapRectToScene(QRectF(0, 0, search->width(), search->height()));
    const QRectF buttonRect = refresh->mapRectToScene(QRectF(0, 0, refresh->width(), refresh->height()));
    // The tip covers neither the search box above nor the button itself.
    QVERIFY(!tipRect.intersects(searchRect));
    QVERIFY(!tipRect.intersects(buttonRect));

    // The overlay state reports whether a toast or a snack is visible.
    ToastOverlayState overlay;
    // From here the client fails, so the refresh ends in an error.
    qputenv("FAKE_YT_MODE", "fail");
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    QSignalSpy snacks(&ToastService::shared(), &ToastService::errorSnackRequested);
    // Return on the focused Refresh starts the refresh.
    QTest::keyClick(win, Qt::Key_Return);
    // Exactly one error snack for the failed refresh.
    QTRY_COMPARE(snacks.count(), 1);
    // The first toast is the progress one, sent when the refresh starts.
    QCOMPARE(toasts.first().first().toString(), QStringLiteral("Refreshing Youtube Playlist..."));
    // After the failure the progress toast is gone and the error snack is visible.
    QVERIFY(!overlay.toastVisible());
    QVERIFY(overlay.snackVisible());
    // Pops the album page pushed above.
    AppRouter::shared().pop();
  }
};

// The views need a GUI application for their windows, unlike the player tests.
QTEST_MAIN(TestPlayerViews)
#include "tst_player_views.moc"
