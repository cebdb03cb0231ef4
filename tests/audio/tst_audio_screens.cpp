// The audio screens as a user drives them: segments, album cards, track rows
// and their menu, the album search, reciter pins. QML warnings fail a test.
#include "cut_glyphs.h"
#include "fake_audio_player.h"
#include "picture_server.h"
#include "qml_test_host.h"
#include "qml_warnings.h"
#include "test_content_db.h"
#include "test_env.h"

#include "audio/download/media_download_provider.h"
#include "audio/pages/page_album_contents_state.h"
#include "audio/pages/page_audio_state.h"
#include "audio/pages/page_qari_list_state.h"
#include "audio/player/media_player_sheet.h"
#include "audio/provider/media_provider_audioplayers.h"
#include "audio/provider/save_file_chooser.h"
#include "shell/app_router.h"
#include "shell/modal_popups.h"
#include "shell/back_navigation.h"
#include "shell/components/quick_dialog_fit.h"
#include "shell/modal_popups.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "shell/toast_overlay_state.h"
#include "store/file_util/file_util.h"
#include "store/file_util/file_util_media.h"
#include "store/helper/global.h"
#include "store/helper/methods_db.h"
#include "store/helper/user_pref.h"
#include "store/model/yt.h"
#include "store/provider/generic_provider.h"
#include "store/repo/repo.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <functional>
#include <memory>

// Drives the audio screens in a QML window the way a user would, through mouse clicks, key presses
// and screen-reader actions, and checks the resulting page state objects, router depth,
// accessibility tree and item geometry. initTestCase adds one album to a sample database, points
// every picture URL at a loopback server and installs a fake player before the QML engine exists.
// Each test then builds its own window through show, and most push a route on the shared AppRouter
// and pop it again, so the next test starts at the same depth. The shared singletons (router,
// player, user preferences, save chooser) keep their state between tests, so tests undo what they
// pin, play or write. A message handler collects QML warnings for the whole run, and cleanup fails
// any test during which one was collected.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_AudioPlugin)

using namespace std::chrono_literals;

namespace {

// Depth-first search from root for the first item with the given objectName whose isVisible() is
// true. A matching item that is not visible is passed over, but its children are still searched.
// Returns nullptr for a null root or no match, which is why tests wrap it in QTRY_VERIFY while a
// page is still building.
QQuickItem *findItem(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name && root->isVisible()) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *found = findItem(child, name)) return found;
  return nullptr;
}

// Builds a fixed timestamp whose minute field is the argument padded to two digits: iso(5) carries
// "05" and iso(12) carries "12". A row built with a larger minute sorts as newer. Only 0 to 59
// form a valid minute; the callers here pass 0 to 29.
QString iso(int minute) { return QStringLiteral("2026-01-01T00:%1:00.000Z").arg(minute, 2, 10, QLatin1Char('0')); }

} // namespace

// QTest runs each private slot as a test function in declaration order, and a slot with the same
// name plus _data supplies its rows. initTestCase, cleanup and cleanupTestCase are the hooks QTest
// calls around the tests.
class TestAudioScreens : public QObject {
  Q_OBJECT

  QTemporaryDir m_dbDir;
  // Loopback server that every picture URL points at after initTestCase, so image loads stay on
  // the machine. Its origin also becomes the content and media base URLs.
  std::unique_ptr<PictureServer> m_pictures;
  // The one QML engine that every window built by show uses. It is created only after the fake
  // player is installed and is destroyed first in cleanupTestCase.
  std::unique_ptr<QQmlEngine> m_engine;

  // Wraps the QML body in an ApplicationWindow 700 wide and 900 high that imports the Shell and
  // Audio modules, creates it on the shared engine and waits until the window is exposed. On a QML
  // error it logs the component's error text and returns null, so callers QVERIFY the result. The
  // qrc URL only names the document for relative paths and messages.
  std::unique_ptr<QObject> show(const QString &body) {
    QQmlComponent component(m_engine.get());
    const QString qml = QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Velisto.Shell\n"
                                       "import Velisto.Audio\n"
                                       "ApplicationWindow { width: 700; height: 900; visible: true\n") +
                        body + QStringLiteral("\n}\n");
    component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/test/Host.qml")));
    std::unique_ptr<QObject> root(component.create());
    if (!root) qWarning("%s", qPrintable(component.errorString()));
    // The exposure check runs only when the root really is a QQuickWindow. A window that is not
    // shown is only logged, and the lookups that follow then fail.
    if (auto *window = qobject_cast<QQuickWindow *>(root.get()); window && !QTest::qWaitForWindowExposed(window))
      qWarning("the test window was not shown");
    return root;
  }

  // Callers pass the root returned by show, whose ApplicationWindow is a QQuickWindow. The content
  // item holds the QML body.
  static QQuickItem *content(QObject *root) { return qobject_cast<QQuickWindow *>(root)->contentItem(); }

  // Share's save dialog in a window of the given width, asking for "a.mp3";
  // the question is answered when the test leaves.
  struct AskingSaveDialog {
    // Owns the window, so the dialog stays up as long as this object lives.
    std::unique_ptr<QObject> root;
    // The pending answer of SaveFileChooser::choose. It stays empty until askInSaveDialog starts
    // the question.
    std::optional<QCoro::Task<std::optional<QString>>> asking;
    QQuickWindow *window() const { return qobject_cast<QQuickWindow *>(root.get()); }
    QObject *dialog() const { return root->findChild<QObject *>(QStringLiteral("shareSaveDialog")); }
    // When a test ends, a question the chooser is still asking is rejected first, which gives the
    // task its answer, and only then waited for. No pending task outlives the window it was shown
    // in. A test that already answered, by Enter or accept, finds isAsking false and only collects
    // the finished result.
    ~AskingSaveDialog() {
      if (!asking) return;
      if (SaveFileChooser::shared().isAsking()) SaveFileChooser::shared().reject();
      QCoro::waitFor(*asking);
    }
  };
  // Shows the body (by default a bare ShareSaveDialog), resizes the window to the given width and
  // 760 high when width is above zero, then asks the shared chooser to save "a.mp3" with an mp3
  // filter. Returns null when the window or the item named shareSaveDialog is missing. A width of
  // zero keeps the 700 by 900 window.
  std::unique_ptr<AskingSaveDialog> askInSaveDialog(const QString &body = QStringLiteral("ShareSaveDialog { }"),
                                                    int width = 0) {
    auto open = std::make_unique<AskingSaveDialog>();
    open->root = show(body);
    if (!open->window() || !open->dialog()) return nullptr;
    if (width > 0) open->window()->resize(width, 760);
    open->asking = SaveFileChooser::shared().choose(QStringLiteral("Save সুর"), QStringLiteral("a.mp3"),
                                                    QStringLiteral("mp3"));
    return open;
  }

  // Sends one key click per byte, so only plain ASCII types correctly. The text is added to
  // whatever the focused field already holds.
  static void typeText(QWindow *window, const char *text) {
    for (const char *c = text; *c; ++c) QTest::keyClick(window, *c);
  }

  // Clicks the item's centre after mapping it to scene coordinates. On a null item the QVERIFY
  // records the failure and returns from click only.
  static void click(QQuickItem *item) {
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
  }

  // Inserts one published audiobook album with the given id and English name, plus items numbered
  // 1 to items with ids id*100+n. Album 980 with 3 items gets tracks 98001, 98002 and 98003. Each
  // item's times come from iso(n), so higher numbers are newer, and each item lasts 600 seconds.
  void insertAlbum(qint64 id, const QString &english, int items) {
    // A title of two lines, as server albums have.
    QVariantMap row{{"id", id},           {"title", QStringLiteral("পর্দা অ্যালবাম\nলেখকের কণ্ঠে")},
                    {"english", english}, {"album_type", "audiobook"},
                    {"language", "bn"},   {"author_id", 1},
                    {"status", "published"}, {"created_at", iso(0)},
                    {"updated_at", iso(0)}};
    // The insert must return a value above zero; otherwise the test fails here, before any item is
    // added.
    QVERIFY(QCoro::waitFor(DatabaseMethods::tryInsert(*Repo::shared().dbMain, QStringLiteral("media_albums"), row)) > 0);
    // Numbering starts at 1, so titles and English names carry 1 to items. A search for "2" among
    // three tracks therefore matches exactly one.
    for (int n = 1; n <= items; ++n) {
      QVariantMap item{{"id", id * 100 + n},
                       {"title", QStringLiteral("অধ্যায় ") + QString::number(n)},
                       {"english", QStringLiteral("part-") + QString::number(n)},
                       {"content_type", "audio"},
                       {"album_id", id},
                       {"stream_url", QStringLiteral("http://127.0.0.1:9/") + QString::number(n)},
                       {"file_extension", "mp3"},
                       {"duration", 600},
                       {"status", "published"},
                       {"created_at", iso(n)},
                       {"updated_at", iso(n)}};
      QVERIFY(QCoro::waitFor(DatabaseMethods::tryInsert(*Repo::shared().dbMain, QStringLiteral("media_contents"), item)) >
              0);
    }
  }

private slots:
  // Order matters. File paths and preferences load first. The base URLs point at the loopback
  // server before any album data loads. The fake player is installed before the engine exists, and
  // the warning handler goes in last.
  void initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // A non-empty result from initFromMain stops the whole run here.
    QVERIFY(!QCoro::waitFor(FileUtil::shared().initFromMain()));
    QCoro::waitFor(FileUtilMedia::shared().initFromMain());
    // The preference singleton is reset before it loads for this run.
    UserPref::resetForTest();
    QCoro::waitFor(UserPref::shared().initFromMain());
    // Every picture comes from loopback.
    m_pictures = std::make_unique<PictureServer>();
    PrefStore &prefs = *UserPref::shared().prefs();
    // Both base URLs sit under the loopback origin and end in a slash, so API and media addresses
    // built from them reach the picture server.
    QCoro::waitFor(prefs.setString(QStringLiteral("content_api_base_url"), m_pictures->origin() + "/api/"));
    QCoro::waitFor(prefs.setString(QStringLiteral("media_storage_base_url"), m_pictures->origin() + "/media/"));
    QCoro::waitFor(prefs.setBool(QStringLiteral("is_features_unlocked"), true));
    QVERIFY(m_dbDir.isValid());
    // The sample databases are placed in the temporary directory, which is removed when the
    // fixture is destroyed. A returned message is the failure text.
    const std::optional<QString> error = useSampleDatabases(m_dbDir, false);
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    // A bundle that fails to load falls back to empty Quran data, which the next check rejects.
    // The reciter list and the reciter-album tests need at least one qari.
    Repo::shared().quranData = QCoro::waitFor(QuranData::loadFromBundle()).value_or(QuranData::empty());
    QVERIFY(!Repo::shared().quranData.qaris.isEmpty());
    QCoro::waitFor(ThemeProvider::shared().loadFromOnboarding());
    QCoro::waitFor(SettingsProvider::shared().loadFromOnboarding());
    // Every album and item thumbnail, the sample rows included, is rewritten to the loopback
    // art.png.
    for (const char *table : {"media_albums", "media_contents"})
      QCoro::waitFor(DatabaseMethods::tryExecute(
          *Repo::shared().dbMain, QStringLiteral("UPDATE %1 SET thumbnail_url = ?").arg(QLatin1String(table)),
          {m_pictures->origin() + QStringLiteral("/art.png")}));
    // Album 980 with three tracks is the album most tests open. Reloading the album data
    // afterwards lets the providers see it.
    insertAlbum(980, QStringLiteral("screen-album"), 3);
    QCoro::waitFor(GenericProvider::shared().loadAlbumData(true));
    // The connectivity check always answers false, so the download provider sees the machine as
    // offline.
    MediaDownloadProvider::shared().setConnectivityCheck([]() -> QCoro::Task<bool> { co_return false; });
    // Before the engine takes the player state: a player that plays nothing.
    MediaProviderAudioplayers::resetForTest([] { return std::make_unique<FakeAudioPlayer>(); });
    // Any external player program the provider starts is /bin/true, which exits at once.
    MediaProviderAudioplayers::shared().setMpvProgram(QStringLiteral("/bin/true"));
    m_engine = std::make_unique<QQmlEngine>();
    // QML modules are also looked up under the resource root.
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    // From here on every message passes through collectQmlWarnings, which gathers QML warnings in
    // g_qmlWarnings. The previous handler is kept so cleanupTestCase can restore it.
    g_previousHandler = qInstallMessageHandler(collectQmlWarnings);
  }

  void cleanupTestCase() {
    // The engine goes first, so messages from its teardown still reach the collector; then the
    // previous handler returns.
    m_engine.reset();
    qInstallMessageHandler(g_previousHandler);
  }

  // QTest calls this after every test function and every data row. A warning collected during that
  // test fails it, with the warnings as the message, and the list is then emptied.
  void cleanup() {
    QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join(QLatin1Char('\n'))));
    g_qmlWarnings.clear();
  }

  // Chooses segments by click and by Space, checks an album card's accessible name and the Latest
  // view, and opens the album from its card with Return.
  void audioHomeSegmentsAndAlbumTap() {
    auto root = show(QStringLiteral("PageAudio { }"));
    QVERIFY(root);
    QQuickItem *page = findItem(content(root.get()), QStringLiteral("pageAudio"));
    QVERIFY(page);
    // The page exposes its C++ state object as the pageState property. Tests read results from
    // that state rather than from the drawn items.
    auto *state = page->property("pageState").value<PageAudioState *>();
    QTRY_VERIFY(state->loaded());
    // 700 is the window width that show sets.
    QCOMPARE(page->width(), 700.0); // it fills its host

    click(findItem(page, QStringLiteral("segment_all")));
    QTRY_COMPARE(state->selectedSegment(), QStringLiteral("all"));
    QQuickItem *card = nullptr;
    // The double parentheses mark the assignment as intended, and the card is retried until the
    // segment's grid has built it.
    QTRY_VERIFY((card = findItem(page, QStringLiteral("albumCard_980"))));
    // Its name on the bus is one line; the card draws both.
    QAccessible::setActive(true);
    QCOMPARE(QAccessible::queryAccessibleInterface(card)->text(QAccessible::Name),
             QStringLiteral("পর্দা অ্যালবাম, লেখকের কণ্ঠে"));
    QAccessible::setActive(false);

    // Latest: the newest items instead of the grids.
    click(findItem(page, QStringLiteral("segment_latest")));
    QTRY_VERIFY(findItem(page, QStringLiteral("latestHeading")));
    QVERIFY(findItem(page, QStringLiteral("latestCard_0")));
    // findItem skips items that are not visible, so this check passes whether the grid card was
    // destroyed or only hidden.
    QVERIFY(!findItem(page, QStringLiteral("albumCard_980")));

    // Keyboard: Space on a focused segment selects it.
    QQuickItem *bn = findItem(page, QStringLiteral("segment_bn"));
    bn->forceActiveFocus();
    QTest::keyClick(bn->window(), Qt::Key_Space);
    QTRY_COMPARE(state->selectedSegment(), QStringLiteral("bn"));

    // A card opens its album through the router.
    const int depth = AppRouter::shared().depth();
    QTRY_VERIFY((card = findItem(page, QStringLiteral("albumCard_980"))));
    card->forceActiveFocus();
    QTest::keyClick(card->window(), Qt::Key_Return);
    QTRY_COMPARE(AppRouter::shared().depth(), depth + 1);
    QCOMPARE(AppRouter::shared().top()->pageName, QStringLiteral("PageAlbumContents"));
    // Popping restores the shared router for the next test.
    AppRouter::shared().pop();
  }

  // Opens album 980 on its own route, works one row's menu and the menu's accessible press, then
  // narrows and clears the search.
  void albumPageRowsMenuAndSearch() {
    const auto album = QCoro::waitFor(Methods::getMediaAlbum(980));
    QVERIFY(album);
    AppRouter::pushSingleAlbum(*album);
    // routeIndex tells the page which router entry to show. The album was just pushed, so it is
    // the top entry, at depth minus one.
    const int index = AppRouter::shared().depth() - 1;
    auto root = show(QStringLiteral("PageAlbumContents { anchors.fill: parent; routeIndex: %1 }").arg(index));
    QVERIFY(root);
    QQuickItem *page = findItem(content(root.get()), QStringLiteral("pageAlbumContents"));
    QVERIFY(page);
    auto *state = page->property("pageState").value<PageAlbumContentsState *>();
    QTRY_COMPARE(state->tracks()->count(), 3);
    QTRY_VERIFY(findItem(page, QStringLiteral("trackRow_2")));
    QCOMPARE(state->downloadAllText(), QStringLiteral("Download all audio"));
    // Not downloaded: the download button, and the menu offers "Download".
    QVERIFY(findItem(findItem(page, QStringLiteral("trackRow_0")), QStringLiteral("downloadButton")));
    click(findItem(findItem(page, QStringLiteral("trackRow_0")), QStringLiteral("trackMenuButton")));
    // menuItemsFor returns a list of maps with at least a value and a label, and the values are
    // gathered in order.
    QVariantList items = state->menuItemsFor(0);
    QStringList values;
    for (const QVariant &v : items) values << v.toMap().value("value").toString();
    // The list is compared whole. With no file on the device the menu holds exactly these three
    // values and no share. albumShareUsesTheBarsSaveDialog finds share once the track's file
    // exists.
    QCOMPARE(values, (QStringList{"listened", "download", "copy"}));
    // The open menu's entries carry their labels as names; a screen reader's
    // press chooses one.
    auto *menu = page->findChild<QObject *>(QStringLiteral("trackMenu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    QQuickItem *listened = nullptr;
    QTRY_VERIFY((listened = findItem(content(root.get()), QStringLiteral("trackMenu_listened"))));
    QAccessibleInterface *entry = QAccessible::queryAccessibleInterface(listened);
    QVERIFY(entry && entry->actionInterface());
    QCOMPARE(entry->text(QAccessible::Name), QStringLiteral("Mark as Listened"));
    // The accessible press chooses the entry as a tap would. The menu closes and the first entry's
    // label turns into its opposite.
    entry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(!menu->property("visible").toBool());
    QTRY_COMPARE(state->menuItemsFor(0).first().toMap().value("label").toString(),
                 QStringLiteral("Mark as Not-Listened"));
    // Choosing listened again through the state marks the track not listened, so later tests find
    // the row as this test first did.
    state->menuSelected(0, QStringLiteral("listened"));
    QTRY_COMPARE(state->menuItemsFor(0).first().toMap().value("label").toString(), QStringLiteral("Mark as Listened"));

    // Search narrows the rows, "No Content Found" for no match, clear restores.
    QQuickItem *search = findItem(page, QStringLiteral("albumSearch"));
    QVERIFY(search);
    search->forceActiveFocus();
    // "2" matches one of the three titles. Typing "zz" next adds to it, giving "2zz", which no
    // title holds, so the state reports no content and the page shows its placeholder.
    typeText(search->window(), "2");
    QTRY_COMPARE(state->tracks()->count(), 1);
    typeText(search->window(), "zz");
    QTRY_COMPARE(state->searchText(), QStringLiteral("2zz"));
    QVERIFY(state->showNoContent());
    QTRY_VERIFY(findItem(page, QStringLiteral("noContentFound")));
    // Clearing empties the search text, and all three rows return.
    click(findItem(page, QStringLiteral("clearSearch")));
    QTRY_COMPARE(state->tracks()->count(), 3);
    AppRouter::shared().pop();
  }

  // A screen reader's press and Enter do what a tap on the row does: the
  // downloaded track plays, a second press pauses it.
  void trackRowPressFollowsTap_data() {
    // Each row names one way to activate the row: a click on its title, the accessible press
    // action, or Return after Tab focus.
    QTest::addColumn<QString>("how");
    QTest::newRow("tap") << QStringLiteral("tap");
    QTest::newRow("accessible press") << QStringLiteral("press");
    QTest::newRow("Return") << QStringLiteral("return");
  }
  void trackRowPressFollowsTap() {
    QFETCH(QString, how);
    const auto album = QCoro::waitFor(Methods::getMediaAlbum(980));
    QVERIFY(album);
    const QList<MediaContent> tracks = QCoro::waitFor(Methods::getContents(*album));
    QCOMPARE(tracks.size(), 3);
    // An empty file at the local path of track 1 (the second) is enough for its row to show a play
    // button.
    const QString path = tracks.at(1).getLocalContentPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    AppRouter::pushSingleAlbum(*album);
    auto root = show(QStringLiteral("PageAlbumContents { anchors.fill: parent; routeIndex: %1 }")
                         .arg(AppRouter::shared().depth() - 1));
    QVERIFY(root);
    QQuickItem *page = findItem(content(root.get()), QStringLiteral("pageAlbumContents"));
    QVERIFY(page);
    QQuickItem *row = nullptr;
    QTRY_VERIFY((row = findItem(page, QStringLiteral("trackRow_1"))));
    QTRY_VERIFY(findItem(row, QStringLiteral("playButton")));
    // press performs the chosen way. A failing QVERIFY or QCOMPARE inside the lambda returns from
    // the lambda only.
    auto press = [&] {
      if (how == u"tap") {
        // Beside the buttons: on the title.
        click(findItem(row, QStringLiteral("trackTitle")));
      } else if (how == u"press") {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(row);
        QVERIFY(iface && iface->actionInterface());
        // The first action is what a screen reader's activation runs.
        QCOMPARE(iface->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      } else {
        // The focus is given as if by Tab, the way a keyboard user reaches the row.
        row->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(row->window(), Qt::Key_Return);
      }
    };
    MediaProviderAudioplayers &player = MediaProviderAudioplayers::shared();
    press();
    // The first press must start track 1 on the shared fake player; the content is checked by id
    // against the database list.
    QTRY_VERIFY(player.isPlaying());
    QVERIFY(player.currentContent());
    QCOMPARE(player.currentContent()->id, tracks.at(1).id);
    // The same press on the playing row must pause it.
    press();
    QTRY_VERIFY(!player.isPlaying());
    // Removing the file returns the track to not downloaded. The QVERIFY fails if the file was
    // already gone.
    QVERIFY(QFile::remove(path));
    AppRouter::shared().pop();
  }

  // The resume card and the rows arrive after the first layout: the home
  // opens at its top with the card whole, both when the card is there from
  // the start and when it appears later.
  void audioHomeOpensAtTop_data() {
    // Two rows: playing starts before the page is shown, or only after the page has settled at its
    // top.
    QTest::addColumn<bool>("playingFirst");
    QTest::newRow("card from the start") << true;
    QTest::newRow("card appears later") << false;
  }
  void audioHomeOpensAtTop() {
    QFETCH(bool, playingFirst);
    const auto album = QCoro::waitFor(Methods::getMediaAlbum(980));
    QVERIFY(album);
    const QList<MediaContent> tracks = QCoro::waitFor(Methods::getContents(*album));
    // An empty local file for track 0 lets the list play it.
    const QString path = tracks.at(0).getLocalContentPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    MediaProviderAudioplayers &player = MediaProviderAudioplayers::shared();
    // A player still playing from an earlier test is paused first, so only this row decides when
    // playing starts.
    if (player.isPlaying()) player.togglePlayPause();
    // The call must finish with an empty optional. It plays track 0 together with the album's
    // track list.
    auto play = [&] { QCOMPARE(QCoro::waitFor(player.playPauseResumeFromList(tracks.at(0), tracks)), std::nullopt); };
    if (playingFirst) play();
    auto root = show(QStringLiteral("PageAudio { }"));
    QVERIFY(root);
    QQuickItem *page = findItem(content(root.get()), QStringLiteral("pageAudio"));
    auto *state = page->property("pageState").value<PageAudioState *>();
    QTRY_VERIFY(state->loaded());
    QQuickItem *list = nullptr;
    QTRY_VERIFY((list = findItem(page, QStringLiteral("audioScroller"))));
    // The view is at its top when contentY equals originY within half a pixel. originY is used
    // because a view's content need not start at zero.
    auto atTop = [list] {
      return qAbs(list->property("contentY").toDouble() - list->property("originY").toDouble()) < 0.5;
    };
    if (!playingFirst) {
      QTRY_VERIFY(atTop());
      play();
    }
    QTRY_VERIFY(state->hasResumeCard());
    QQuickItem *card = nullptr;
    QTRY_VERIFY((card = findItem(page, QStringLiteral("resumeCard"))) && card->height() > 0);
    QTRY_VERIFY(findItem(page, QStringLiteral("albumCard_980")));
    QTRY_VERIFY(atTop());
    // The resume card's top maps to zero or more in the scroller's coordinates, so nothing of it
    // is cut off above.
    QVERIFY(card->mapToItem(list, QPointF(0, 0)).y() >= 0);
    // Pausing and removing the file leave the player idle and track 0 not downloaded for later
    // tests.
    player.togglePlayPause();
    QTRY_VERIFY(!player.isPlaying());
    QVERIFY(QFile::remove(path));
  }

  // Share (File) on an album page asks through the save dialog the player
  // bar hosts, with the full player closed; the chosen place gets the file.
  void albumShareUsesTheBarsSaveDialog() {
    const auto album = QCoro::waitFor(Methods::getMediaAlbum(980));
    QVERIFY(album);
    const QList<MediaContent> tracks = QCoro::waitFor(Methods::getContents(*album));
    QCOMPARE(tracks.size(), 3);
    const QString path = tracks.at(0).getLocalContentPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Known bytes let the saved copy be compared byte for byte.
    file.write("ID3 audio");
    file.close();
    // The scope guards remove the track file and its copy even when a check fails halfway.
    const auto removeTrack = qScopeGuard([&] { QFile::remove(path); });
    // Qt's own dialog proposes the track's file name in the start folder.
    const QString chosen = QDir(SaveFileChooser::startFolder()).filePath(QFileInfo(path).fileName());
    const auto removeCopy = qScopeGuard([&] { QFile::remove(chosen); });

    AppRouter::pushSingleAlbum(*album);
    // MiniMediaPlayer comes first in the window, and the album page is laid over it.
    auto root = show(QStringLiteral("MiniMediaPlayer { anchors.fill: parent }\n"
                                    "PageAlbumContents { anchors.fill: parent; routeIndex: %1 }")
                         .arg(AppRouter::shared().depth() - 1));
    QVERIFY(root);
    SaveFileChooser &chooser = SaveFileChooser::shared();
    // One dialog for the whole window, none of its own in the page.
    QCOMPARE(chooser.viewCount(), 1);
    QVERIFY(!MediaPlayerSheet::shared().isOpen());
    QQuickItem *page = findItem(content(root.get()), QStringLiteral("pageAlbumContents"));
    QVERIFY(page);
    auto *state = page->property("pageState").value<PageAlbumContentsState *>();
    QTRY_COMPARE(state->tracks()->count(), 3);
    QStringList values;
    for (const QVariant &v : state->menuItemsFor(0)) values << v.toMap().value("value").toString();
    QVERIFY(values.contains(QStringLiteral("share")));

    // The spy records every toast request. It is used to check the saved message, and also that no
    // message follows the back key.
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    state->menuSelected(0, QStringLiteral("share"));
    QTRY_VERIFY(chooser.isAsking());
    auto *dialog = root->findChild<QObject *>(QStringLiteral("shareSaveDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("visible").toBool());
    // The dialog's title is "Save " followed by the track's title.
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Save ") + tracks.at(0).title);
    // A modal dialog as every other: the page behind is out of reach, the
    // keys stay inside it.
    {
      auto *w = qobject_cast<QQuickWindow *>(root.get());
      QQuickItem *top = nullptr;
      // The top modal item must belong to Qt's file dialog implementation, and isBehindModal must
      // report the page as behind it.
      QTRY_VERIFY((top = ModalPopups::topModalItem(w)) && top->parent()->inherits("QQuickFileDialogImpl"));
      QVERIFY(ModalPopups::isBehindModal(page));
      QTRY_VERIFY(w->activeFocusItem() && top->isAncestorOf(w->activeFocusItem()));
      // Each of the six Tab presses must leave the focus inside the dialog. The message names the
      // focused item if the focus strays.
      for (int i = 0; i < 6; ++i) {
        QTest::keyClick(w, Qt::Key_Tab);
        QVERIFY2(w->activeFocusItem() && top->isAncestorOf(w->activeFocusItem()),
                 qPrintable(QDebug::toString(w->activeFocusItem())));
      }
    }
    // Its file name box is named on the bus, as the label beside it reads.
    QQuickItem *nameBox = nullptr;
    // The search starts from the content item's parent when there is one, so it also covers items
    // outside the content item.
    QTRY_VERIFY((nameBox = findItem(content(root.get())->parentItem() ? content(root.get())->parentItem()
                                                                       : content(root.get()),
                                    QStringLiteral("fileNameTextField"))));
    QAccessibleInterface *nameFace = QAccessible::queryAccessibleInterface(nameBox);
    QVERIFY(nameFace);
    QCOMPARE(nameFace->text(QAccessible::Name), QStringLiteral("File name"));
    // accept is invoked through the meta-object, as a QML call would be. The chooser then stops
    // asking, and a toast names the saved path.
    QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
    QTRY_VERIFY(!chooser.isAsking());
    QTRY_VERIFY(!toasts.isEmpty());
    QCOMPARE(toasts.last().at(0).toString(), QStringLiteral("File saved at: ") + chosen);
    QFile saved(chosen);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("ID3 audio"));
    saved.close();

    // A back key closes the dialog as the top popup, without Save or Cancel:
    // that Share still answers, and the next one opens the dialog again.
    QTRY_VERIFY(!dialog->property("visible").toBool());
    state->menuSelected(0, QStringLiteral("share"));
    QTRY_VERIFY(dialog->property("visible").toBool());
    QVERIFY(chooser.isAsking());
    const auto window = qobject_cast<QQuickWindow *>(root.get());
    // handleBackKey must return true, which this test takes as the key having been handled here by
    // closing the dialog.
    QVERIFY(BackNavigation::shared().handleBackKey(window));
    // That is the user's cancel: nothing is said (a failure would be).
    const qsizetype toastsBefore = toasts.size();
    QTRY_VERIFY(!chooser.isAsking());
    // qWait(0) processes pending events once, so a queued toast has arrived before the compare.
    QTest::qWait(0);
    QCOMPARE(toasts.size(), toastsBefore);
    // The copy is removed before the third Share, so that save finds no file of the same name in
    // the folder.
    QVERIFY(QFile::remove(chosen));
    state->menuSelected(0, QStringLiteral("share"));
    QTRY_VERIFY(chooser.isAsking());
    QTRY_VERIFY(dialog->property("visible").toBool());
    QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
    QTRY_VERIFY(!chooser.isAsking());
    QTRY_COMPARE(toasts.last().at(0).toString(), QStringLiteral("File saved at: ") + chosen);
    // Destroying the window detaches its dialog view, which brings the count to zero.
    root.reset();
    QCOMPARE(chooser.viewCount(), 0);
    AppRouter::shared().pop();
  }

  // The album and reciter search boxes show typed text whole: the line sits
  // inside its box with even room above and below, enough for the strokes
  // that reach above the font's ascent, at the normal and a large text size.
  // The dialog's title label reads a tag as markup: a title with one is
  // escaped, so it shows as written; other titles stay as they are.
  void saveDialogTitleIsPlainText_data() {
    // Both rows contain &. The plain row is expected unchanged; in the tagged row <, > and & are
    // all escaped.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QStringLiteral("Save সুর & ছন্দ") << QStringLiteral("Save সুর & ছন্দ");
    QTest::newRow("with a tag") << QStringLiteral("Save <i>সুর</i> & ছন্দ")
                                << QStringLiteral("Save &lt;i&gt;সুর&lt;/i&gt; &amp; ছন্দ");
  }
  void saveDialogTitleIsPlainText() {
    QFETCH(QString, title);
    QFETCH(QString, shown);
    SaveFileChooser &chooser = SaveFileChooser::shared();
    // No QML is shown. A view is attached by hand, and openRequested is answered with dialogShown,
    // so choose proceeds without a window.
    chooser.attachView();
    // The guards run in reverse order when the test ends: disconnect first, then detach.
    const auto detach = qScopeGuard([&] { chooser.detachView(); });
    const QMetaObject::Connection showing =
        connect(&chooser, &SaveFileChooser::openRequested, &chooser, [&chooser] { chooser.dialogShown(); });
    const auto unshow = qScopeGuard([showing] { disconnect(showing); });
    auto asking = chooser.choose(title, QStringLiteral("a.mp3"), QStringLiteral("mp3"));
    QVERIFY(chooser.isAsking());
    // The escaped title is read from the chooser's title property.
    QCOMPARE(chooser.property("title").toString(), shown);
    chooser.reject();
    // A rejected question yields an optional holding an empty string, not an empty optional.
    QCOMPARE(QCoro::waitFor(asking), std::optional<QString>(QString()));
  }

  // The save dialog opens with the focus in its name box, and Enter there
  // saves under the typed name.
  void saveDialogStartsInTheNameAndEnterSaves() {
    // The start folder is created if missing, and any earlier by-enter.mp3 is removed, so the save
    // meets no existing file.
    QVERIFY(QDir().mkpath(SaveFileChooser::startFolder()));
    const QString typed = QDir(SaveFileChooser::startFolder()).filePath(QStringLiteral("by-enter.mp3"));
    QFile::remove(typed);
    auto open = askInSaveDialog();
    QVERIFY(open);
    QQuickWindow *window = open->window();
    SaveFileChooser &chooser = SaveFileChooser::shared();
    QQuickItem *top = nullptr;
    QTRY_VERIFY((top = ModalPopups::topModalItem(window)) && top->parent()->inherits("QQuickFileDialogImpl"));
    // The dialog must open with the name box focused and holding the proposed "a.mp3".
    QTRY_VERIFY(window->activeFocusItem() && window->activeFocusItem()->objectName() == u"fileNameTextField");
    QCOMPARE(window->activeFocusItem()->property("text").toString(), QStringLiteral("a.mp3"));
    // Ctrl+A selects the proposed name, so the typed keys replace it.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : QStringLiteral("by-enter.mp3")) QTest::keyClick(window, c.toLatin1());
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY(!chooser.isAsking());
    // The answer is the full path in the start folder. The destructor of AskingSaveDialog then
    // finds the question already settled.
    const std::optional<QString> chosen = QCoro::waitFor(*open->asking);
    QVERIFY(chosen);
    QCOMPARE(*chosen, typed);
  }

  // Tab and Shift+Tab walk the save dialog round, each way: every control
  // in reach (Save and Cancel too), nothing outside it.
  void saveDialogTabReachesEveryControl_data() {
    // Two rows: Tab moves forward, and Backtab is sent with Shift for the reverse walk.
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Tab") << Qt::Key_Tab;
    QTest::newRow("Shift+Tab") << Qt::Key_Backtab;
  }
  void saveDialogTabReachesEveryControl() {
    QFETCH(Qt::Key, key);
    QVERIFY(QDir().mkpath(SaveFileChooser::startFolder()));
    // An empty file in the start folder gives the list view at least one row, whose button must be
    // reachable.
    const QString listed = QDir(SaveFileChooser::startFolder()).filePath(QStringLiteral("tab-walk.mp3"));
    QFile file(listed);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const auto removeFile = qScopeGuard([&] { QFile::remove(listed); });
    auto open = askInSaveDialog();
    QVERIFY(open);
    QQuickWindow *window = open->window();
    QTRY_VERIFY(open->dialog()->property("visible").toBool());
    QQuickItem *top = nullptr;
    QTRY_VERIFY((top = ModalPopups::topModalItem(window)) && top->parent()->inherits("QQuickFileDialogImpl"));
    QTRY_VERIFY(window->activeFocusItem() && top->isAncestorOf(window->activeFocusItem()));
    auto *list = findItem(top, QStringLiteral("fileDialogListView"));
    QVERIFY(list);
    QTRY_VERIFY(list->property("count").toInt() > 0);
    // The controls a user must reach. The file rows are made again whenever
    // the folder is read (late under load), so a row counts by where it is.
    QList<QQuickItem *> wanted;
    // A breadth-first walk over the dialog collects the folder-up button, the Save and Cancel
    // buttons and every combo box. The list view is skipped together with its rows, because the
    // rows are matched by place below.
    QList<QQuickItem *> walk{top};
    while (!walk.isEmpty()) {
      QQuickItem *next = walk.takeFirst();
      if (next == list) continue;
      if (next->inherits("QQuickFolderBreadcrumbBar")) wanted << next->property("upButton").value<QQuickItem *>();
      if (next->inherits("QQuickAbstractButton") && next->parentItem() &&
          QStringList{QStringLiteral("Save"), QStringLiteral("Cancel")}.contains(next->property("text").toString()))
        wanted << next;
      if (next->inherits("QQuickComboBox")) wanted << next;
      walk << next->childItems();
    }
    auto *field = findItem(top, QStringLiteral("fileNameTextField"));
    // The name box and the list complete the expected six: up, Save, Cancel, the one filter combo
    // box, the name box and the list. A missing up button would add a null, which the next check
    // rejects.
    wanted << field << list;
    QCOMPARE(wanted.size(), 6);
    QVERIFY(!wanted.contains(nullptr));
    // A control counts as reached when the focus is on it or inside it. For the list, any button
    // inside it other than the list itself counts.
    const auto reached = [&](QQuickItem *w, QQuickItem *now) {
      if (w == list) return now != list && list->isAncestorOf(now) && now->inherits("QQuickAbstractButton");
      return w == now || w->isAncestorOf(now);
    };
    field->forceActiveFocus(Qt::TabFocusReason);
    QTRY_COMPARE(window->activeFocusItem(), field);
    QList<QQuickItem *> met;
    // At most 60 presses. The walk stops as soon as the focus is back on the name box, and every
    // step must keep the focus inside the dialog.
    for (int i = 0; i < 60; ++i) {
      QTest::keyClick(window, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
      QQuickItem *now = window->activeFocusItem();
      QVERIFY2(now && top->isAncestorOf(now), qPrintable(QDebug::toString(now)));
      for (QQuickItem *w : std::as_const(wanted))
        if (reached(w, now) && !met.contains(w)) met << w;
      if (now == field) break;
    }
    // Round to where it began.
    QCOMPARE(window->activeFocusItem(), field);
    for (QQuickItem *w : std::as_const(wanted))
      QVERIFY2(met.contains(w), qPrintable(QStringLiteral("never reached: ") + QDebug::toString(w) + " " +
                                           w->property("text").toString()));
  }

  // The save dialog grows with the zoom inside the window, and each file
  // row's size and date stay apart, in a wide and a narrow window.
  void saveDialogColumnsStayApart_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("zoom");
    // Four rows: windows 1100 and 420 wide, each at zoom 1.0 and 1.5.
    for (const int width : {1100, 420})
      for (const double zoom : {1.0, 1.5}) QTest::addRow("%d px, zoom %.1f", width, zoom) << width << zoom;
  }
  void saveDialogColumnsStayApart() {
    QFETCH(int, width);
    QFETCH(double, zoom);
    QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(zoom, true));
    // The guard sets the zoom back to 1.0 whatever the row's outcome.
    const auto resetZoom = qScopeGuard([] { QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(1.0, true)); });
    const QString listed = QDir(SaveFileChooser::startFolder()).filePath(QStringLiteral("zoom-columns.mp3"));
    QVERIFY(QDir().mkpath(SaveFileChooser::startFolder()));
    QFile file(listed);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 4096 bytes give the file row a non-empty size text.
    file.write(QByteArray(4096, 'x'));
    file.close();
    const auto removeFile = qScopeGuard([&] { QFile::remove(listed); });
    // The window's text grows with the zoom, as the application's does.
    auto open = askInSaveDialog(QStringLiteral("font.pixelSize: 14 * ThemeProvider.appZoomRatio\nShareSaveDialog { }"),
                                width);
    QVERIFY(open);
    QQuickWindow *window = open->window();
    auto *dialog = open->dialog();
    QTRY_VERIFY(dialog->property("visible").toBool());
    // Searches start from the content item's parent when it exists, so items outside the content
    // item are also found.
    QQuickItem *overlayRoot =
        window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
    QQuickItem *row = nullptr;
    QTRY_VERIFY((row = findItem(overlayRoot, QStringLiteral("fileDialogDelegate0"))));
    QVERIFY(CutGlyphs::settle(window));
    // Inside the window.
    auto *list = findItem(overlayRoot, QStringLiteral("fileDialogListView"));
    QVERIFY(list);
    QQuickItem *frame = list->parentItem();
    // The frame around the list, mapped to scene coordinates, must lie entirely inside the window.
    const QRectF inWindow = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
    QVERIFY2(QRectF(0, 0, window->width(), window->height()).contains(inWindow),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(inWindow.x()).arg(inWindow.y()).arg(inWindow.width()).arg(inWindow.height())));
    // The detail line: the item holding just the size and the date.
    QList<QQuickItem *> pending{row};
    QList<QQuickItem *> texts;
    while (!pending.isEmpty() && texts.isEmpty()) {
      QQuickItem *item = pending.takeFirst();
      const QList<QQuickItem *> children = item->childItems();
      if (children.size() == 2 && children.at(0)->inherits("QQuickText") && children.at(1)->inherits("QQuickText"))
        texts = children;
      pending << children;
    }
    QCOMPARE(texts.size(), 2);
    const QRectF size = texts.at(0)->mapRectToScene(QRectF(0, 0, texts.at(0)->width(), texts.at(0)->height()));
    const QRectF date = texts.at(1)->mapRectToScene(QRectF(0, 0, texts.at(1)->width(), texts.at(1)->height()));
    // At least 8 pixels must separate the end of the size from the start of the date, and the date
    // must end inside the frame.
    QVERIFY2(size.right() + 8 <= date.left(),
             qPrintable(QStringLiteral("\"%1\" ends at %2, \"%3\" starts at %4")
                            .arg(texts.at(0)->property("text").toString()).arg(size.right())
                            .arg(texts.at(1)->property("text").toString()).arg(date.left())));
    QVERIFY(date.right() <= inWindow.right());
    QObject *impl = QuickDialogFit::implOf(dialog);
    QVERIFY(impl);
    // The dialog implementation's width must equal what QuickDialogFit::size gives for this zoom
    // and window size.
    QCOMPARE(impl->property("width").toDouble(), QuickDialogFit::size(zoom, window->size()).width());
    // The filter shows its whole text and the name box is as wide as the
    // filter; Save and Cancel stay inside the dialog, clear of both (beside
    // the filter when there is room, below it in a narrow dialog).
    QQuickItem *filter = nullptr;
    QQuickItem *buttons = nullptr;
    // Walks the dialog's footer for the filter combo box and the button box; for each, the last
    // match found wins.
    for (QList<QQuickItem *> walk{impl->property("footer").value<QQuickItem *>()}; !walk.isEmpty();) {
      QQuickItem *next = walk.takeFirst();
      if (!next) continue;
      if (next->inherits("QQuickComboBox")) filter = next;
      if (next->inherits("QQuickDialogButtonBox")) buttons = next;
      walk << next->childItems();
    }
    QVERIFY(filter && buttons);
    auto *name = findItem(overlayRoot, QStringLiteral("fileNameTextField"));
    QVERIFY(name);
    // The filter may be narrower than its implicit width by half a pixel at most.
    QTRY_VERIFY2(filter->width() + 0.5 >= filter->implicitWidth(),
                 qPrintable(QStringLiteral("%1 of %2").arg(filter->width()).arg(filter->implicitWidth())));
    QCOMPARE(name->width(), filter->width());
    const auto box = [](QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    QVERIFY(inWindow.contains(box(buttons)));
    QVERIFY(!box(buttons).intersects(box(filter)) && !box(buttons).intersects(box(name)));
    // The buttons sit below the filter exactly when the window is narrower than 700: true for the
    // 420 rows and false for the 1100 rows.
    QCOMPARE(box(buttons).top() > box(filter).bottom() - 1, width < 700);

    // A screen reader meets every row by its file's name and the folder-up
    // button by what it does (Qt names neither).
    ModalPopups::installAccessibility();
    QAccessible::setActive(true);
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    // Rows are named fileDialogDelegate0, fileDialogDelegate1 and so on, and the loop stops at the
    // first index with no visible row. A folder's expected name adds ", folder" to its file name.
    for (int i = 0; QQuickItem *file = findItem(overlayRoot, QStringLiteral("fileDialogDelegate%1").arg(i)); ++i) {
      const QString expected = file->property("fileName").toString() +
                               (file->property("fileIsDir").toBool() ? QStringLiteral(", folder") : QString());
      QCOMPARE(QAccessible::queryAccessibleInterface(file)->text(QAccessible::Name), expected);
    }
    QQuickItem *up = nullptr;
    QList<QQuickItem *> walk{overlayRoot};
    // The first breadcrumb bar met breadth-first supplies the up button.
    while (!walk.isEmpty() && !up) {
      QQuickItem *next = walk.takeFirst();
      if (next->inherits("QQuickFolderBreadcrumbBar")) up = next->property("upButton").value<QQuickItem *>();
      walk << next->childItems();
    }
    QVERIFY(up);
    QCOMPARE(QAccessible::queryAccessibleInterface(up)->text(QAccessible::Name), QStringLiteral("Parent folder"));
  }

  void searchBoxesShowTypedTextWhole_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("pixelSize");
    // Four rows: the album page and the reciter list, each with the field's own font (0) and at 30
    // pixels.
    for (const char *page : {"album", "reciter list"})
      for (const int size : {0, 30})
        QTest::newRow(qPrintable(QStringLiteral("%1, %2 px").arg(QLatin1String(page)).arg(size)))
            << QString::fromLatin1(page) << size;
  }
  // Opens the album page or the reciter list, may enlarge the search field's font, and sets
  // mixed-script text. Then it checks even padding, the field's place in its box, and room above
  // for strokes that overshoot the ascent.
  void searchBoxesShowTypedTextWhole() {
    QFETCH(QString, page);
    QFETCH(int, pixelSize);
    // The album page's field is albumSearch and the reciter list's is qariSearch. Each box's name
    // is the field's name plus "Box".
    QString name = QStringLiteral("albumSearch");
    std::unique_ptr<QObject> root;
    if (page == u"album") {
      const auto album = QCoro::waitFor(Methods::getMediaAlbum(980));
      QVERIFY(album);
      AppRouter::pushSingleAlbum(*album);
      root = show(QStringLiteral("PageAlbumContents { anchors.fill: parent; routeIndex: %1 }")
                      .arg(AppRouter::shared().depth() - 1));
    } else {
      AppRouter::pushQariList();
      root = show(QStringLiteral("PageQariList { anchors.fill: parent }"));
      name = QStringLiteral("qariSearch");
    }
    // Whichever route was pushed is popped when the test ends, even after a failed check.
    const auto popRoute = qScopeGuard([] { AppRouter::shared().pop(); });
    QVERIFY(root);
    QQuickItem *field = nullptr;
    QTRY_VERIFY((field = findItem(content(root.get()), name)));
    QQuickItem *box = findItem(content(root.get()), name + QStringLiteral("Box"));
    QVERIFY(box);
    // Zero keeps the field's own font; any other value changes only its pixel size.
    if (pixelSize > 0) {
      QFont font = field->property("font").value<QFont>();
      font.setPixelSize(pixelSize);
      field->setProperty("font", font);
    }
    // Mixed scripts and accented capitals, whose strokes can rise above the font's ascent.
    const QString typed = QStringLiteral("অধ্যায় ÉŸ Part");
    field->setProperty("text", typed);
    QTRY_COMPARE(field->property("text").toString(), typed);
    const qreal top = field->property("topPadding").toReal();
    const qreal bottom = field->property("bottomPadding").toReal();
    const qreal line = field->property("contentHeight").toReal();
    // Equal top and bottom padding is the even room.
    QCOMPARE(top, bottom);
    // The field within its box, the line within the field's padding.
    QVERIFY(field->y() >= 0);
    QVERIFY(field->y() + field->height() <= box->height() + 0.5);
    QVERIFY2(line <= field->height() - top - bottom + 0.5,
             qPrintable(QStringLiteral("line %1 in %2").arg(line).arg(field->height() - top - bottom)));
    const QFontMetricsF metrics(field->property("font").value<QFont>());
    // The tight rectangle's top is negative above the baseline, so its negation minus the ascent
    // is how far the strokes rise past the ascent, or zero. With a top of -15 and an ascent of 13
    // the overshoot is 2, and the top padding must be at least 2.
    const qreal overshoot = std::max(0.0, -metrics.tightBoundingRect(typed).top() - metrics.ascent());
    QVERIFY2(top >= overshoot, qPrintable(QStringLiteral("%1 above the ascent, %2 room").arg(overshoot).arg(top)));
  }

  // Qt's dialog buttons carry a press action nobody answers; once answered,
  // a screen reader's press clicks the button once, however often it is hooked.
  void dialogButtonsAnswerAScreenReadersPress() {
    // A bare button box holding one Save button that counts its clicks.
    auto root = show(QStringLiteral("DialogButtonBox { anchors.centerIn: parent\n"
                                    "  Button { objectName: \"saveButton\"; text: \"Save\"; Accessible.name: text\n"
                                    "    property int clicks: 0; onClicked: clicks++ } }"));
    QVERIFY(root);
    QQuickItem *save = findItem(content(root.get()), QStringLiteral("saveButton"));
    QVERIFY(save);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(save);
    QVERIFY(iface && iface->actionInterface());
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Save"));
    auto press = [&] { iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction()); };
    press();
    // Before the button box is answered, the press produces no click.
    QCOMPARE(save->property("clicks").toInt(), 0);
    // answerButtonBoxPresses reports 1 for this box. A second call also reports 1, and the press
    // after it gives exactly one click.
    QCOMPARE(SaveFileChooser::answerButtonBoxPresses(content(root.get())), 1);
    QCOMPARE(SaveFileChooser::answerButtonBoxPresses(content(root.get())), 1);
    press();
    QTRY_COMPARE(save->property("clicks").toInt(), 1);
    // A null root is answered with 0.
    QCOMPARE(SaveFileChooser::answerButtonBoxPresses(nullptr), 0);
  }

  // The imported album's "Delete?" question, opened from the album menu,
  // takes the keys and keeps them: the menu closing behind it cannot hand
  // the focus back to the page, Tab stays on Confirm and Cancel, the page's
  // controls neither take a screen reader's press nor show on the bus; Escape
  // closes it and the menu's button has the focus again.
  void albumDeleteQuestionHoldsThePage() {
    // PageHost starts on a plain first page, and each pushed route becomes the current page of
    // BackNavigation.
    auto root = show(QStringLiteral("PageHost { anchors.fill: parent; immediate: true\n"
                                    "  initialItem: Item { objectName: \"firstPage\" } }"));
    QVERIFY(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QAccessible::setActive(true);
    auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    const int depth = AppRouter::shared().depth();
    // An imported album built in memory: marked custom and given its own playlist uuid. Its album
    // menu offers delete_playlist.
    MediaAlbum imported;
    imported.id = 991;
    imported.title = QStringLiteral("Imported playlist");
    imported.isCustom = true;
    imported.customPlaylistUuid = QStringLiteral("screen-delete");
    AppRouter::pushSingleAlbum(imported);
    QTRY_VERIFY(BackNavigation::shared().page() &&
                BackNavigation::shared().page()->objectName() == QStringLiteral("pageAlbumContents"));
    QQuickItem *page = BackNavigation::shared().page();
    QQuickItem *menuButton = nullptr;
    QTRY_VERIFY((menuButton = findItem(page, QStringLiteral("albumMenuButton"))));
    QObject *menu = page->findChild<QObject *>(QStringLiteral("albumMenu"));
    QObject *question = page->findChild<QObject *>(QStringLiteral("deleteConfirm"));
    QVERIFY(menu && question);
    // Return on the focused menu button opens the album menu.
    menuButton->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY(menu->property("opened").toBool());
    QQuickItem *entry = nullptr;
    QTRY_VERIFY((entry = findItem(content(root.get()), QStringLiteral("albumMenu_delete_playlist"))));
    auto focusedName = [window] { return window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString(); };
    // A destructive question starts on Cancel, and Confirm never holds the focus on the way there.
    QStringList focusPath;
    // Every focus change while the question opens is recorded, so the check can tell whether
    // Confirm ever held the focus, even briefly.
    const QMetaObject::Connection watch = connect(window, &QQuickWindow::activeFocusItemChanged, this,
                                                  [&] { focusPath << focusedName(); });
    QVERIFY(QmlTestHost::pressAccessibly(entry));
    QTRY_VERIFY(question->property("opened").toBool());
    QTRY_VERIFY(!menu->property("visible").toBool());
    // The 100 ms let the menu finish closing before the watch ends.
    QTest::qWait(100);
    disconnect(watch);
    QCOMPARE(focusedName(), QStringLiteral("deleteCancel"));
    QVERIFY2(!focusPath.contains(QStringLiteral("deleteConfirmButton")), qPrintable(focusPath.join(u',')));
    QStringList seen;
    // Three Tab presses must alternate between Confirm and Cancel.
    for (int i = 0; i < 3; ++i) {
      QTest::keyClick(window, Qt::Key_Tab);
      seen << focusedName();
    }
    QCOMPARE(seen, (QStringList{"deleteConfirmButton", "deleteCancel", "deleteConfirmButton"}));

    // One named modal dialog on the bus, and no page behind it.
    auto *dialogItem = question->property("contentItem").value<QQuickItem *>()->parentItem();
    QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(dialogItem);
    QCOMPARE(dialog->role(), QAccessible::Dialog);
    QVERIFY(dialog->state().modal);
    QCOMPARE(dialog->text(QAccessible::Name), QStringLiteral("Delete?"));
    QCOMPARE(dialog->text(QAccessible::Description),
             QStringLiteral("This will delete Imported playlist from your device"));
    QAccessibleInterface *windowFace = QAccessible::queryAccessibleInterface(window);
    // roots lists the objects of the window's direct accessible children. While the question is
    // open, the dialog must be the only one.
    auto roots = [windowFace] {
      QList<QObject *> found;
      for (int i = 0; i < windowFace->childCount(); ++i) found << windowFace->child(i)->object();
      return found;
    };
    QCOMPARE(roots(), QList<QObject *>{dialogItem});
    QQuickItem *back = findItem(page, QStringLiteral("appBarBack"));
    QVERIFY(back);
    // The page's Back control refuses the accessible press, and after 100 ms the router depth is
    // unchanged.
    QVERIFY(!QmlTestHost::pressAccessibly(back));
    QTest::qWait(100);
    QCOMPARE(AppRouter::shared().depth(), depth + 1);

    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!question->property("visible").toBool());
    // After Escape the focus goes back to the menu's button. The navigator is then among the
    // window's accessible children again.
    QTRY_COMPARE(window->activeFocusItem(), menuButton);
    QCOMPARE(AppRouter::shared().depth(), depth + 1);
    QVERIFY(!roots().contains(dialogItem));
    QVERIFY(roots().contains(root->findChild<QQuickItem *>(QStringLiteral("navigator"))));
    AppRouter::shared().pop();
    QTRY_COMPARE(AppRouter::shared().depth(), depth);
  }

  // Every album page and the reciter list show the shared Back control at
  // the app bar's left, and each way back pops one route.
  void pushedAudioPagesGoBack_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("way");
    // Twelve rows: four pages times three ways back.
    for (const char *page : {"server album", "reciter album", "imported album", "reciter list"})
      for (const char *way : {"click", "press", "Escape"})
        QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(page), QLatin1String(way))))
            << QString::fromLatin1(page) << QString::fromLatin1(way);
  }
  void pushedAudioPagesGoBack() {
    QFETCH(QString, page);
    QFETCH(QString, way);
    auto root = show(QStringLiteral("PageHost { anchors.fill: parent; immediate: true\n"
                                    "  initialItem: Item { objectName: \"firstPage\" } }"));
    QVERIFY(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    const int depth = AppRouter::shared().depth();
    QString name = QStringLiteral("pageAlbumContents");
    if (page == u"server album") {
      const auto album = QCoro::waitFor(Methods::getMediaAlbum(980));
      QVERIFY(album);
      AppRouter::pushSingleAlbum(*album);
    } else if (page == u"reciter album") {
      // The reciter album is made from the first qari in the loaded Quran data.
      AppRouter::pushSingleAlbum(Repo::shared().quranData.qaris.first().second.toMediaAlbum());
    } else if (page == u"imported album") {
      MediaAlbum imported;
      imported.id = 990;
      imported.title = QStringLiteral("Imported playlist");
      imported.isCustom = true;
      imported.customPlaylistUuid = QStringLiteral("screen-import");
      AppRouter::pushSingleAlbum(imported);
    } else {
      AppRouter::pushQariList();
      name = QStringLiteral("pageQariList");
    }
    QTRY_COMPARE(AppRouter::shared().depth(), depth + 1);
    QTRY_VERIFY(BackNavigation::shared().page() && BackNavigation::shared().page()->objectName() == name);
    QQuickItem *top = BackNavigation::shared().page();
    QQuickItem *back = nullptr;
    QTRY_VERIFY((back = findItem(top, QStringLiteral("appBarBack"))));
    // At the bar's left edge, named for screen readers.
    QVERIFY(back->mapToScene(QPointF(0, 0)).x() < 20);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(back);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Back"));
    if (way == u"click") {
      click(back);
    } else if (way == u"press") {
      QVERIFY(iface->actionInterface());
      iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else {
      QTest::keyClick(window, Qt::Key_Escape);
    }
    // Each way must pop exactly one route and bring back the first page.
    QTRY_COMPARE(AppRouter::shared().depth(), depth);
    QTRY_COMPARE(BackNavigation::shared().page()->objectName(), QStringLiteral("firstPage"));
  }

  // Tab walks a long track list row by row (each row, then its buttons) and
  // every focused row is brought into view; Shift+Tab walks back.
  void albumTrackListKeyboardWalk() {
    auto root = show(QStringLiteral("PageHost { anchors.fill: parent; immediate: true\n"
                                    "  initialItem: Item { objectName: \"firstPage\" } }"));
    QVERIFY(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    // The first reciter's album is used for its long track list; the walk needs at least 26 rows.
    AppRouter::pushSingleAlbum(Repo::shared().quranData.qaris.first().second.toMediaAlbum());
    QTRY_VERIFY(BackNavigation::shared().page() &&
                BackNavigation::shared().page()->objectName() == QStringLiteral("pageAlbumContents"));
    QQuickItem *page = BackNavigation::shared().page();
    QQuickItem *first = nullptr;
    QTRY_VERIFY((first = findItem(page, QStringLiteral("trackRow_0"))));
    first->forceActiveFocus(Qt::TabFocusReason);
    // rowOf climbs from an item to the track row that holds it, or returns null when none does,
    // because a Backtab can land on one of a row's buttons.
    auto rowOf = [](QQuickItem *item) {
      for (; item; item = item->parentItem())
        if (item->objectName().startsWith(QStringLiteral("trackRow_"))) return item;
      return static_cast<QQuickItem *>(nullptr);
    };
    // An item is in view when its top and bottom lie inside the window, with half a pixel of slack
    // each way.
    auto inView = [&](QQuickItem *item) {
      const QPointF top = item->mapToScene(QPointF(0, 0));
      return top.y() >= -0.5 && top.y() + item->height() <= window->height() + 0.5;
    };
    const int rows = 25;
    for (int i = 1; i <= rows; ++i) {
      // Three Tab presses per row: starting from trackRow_0, the third press lands on trackRow_1,
      // and so on up to trackRow_25.
      for (int step = 0; step < 3; ++step) QTest::keyClick(window, Qt::Key_Tab);
      QTRY_COMPARE(window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString(),
                   QStringLiteral("trackRow_") + QString::number(i));
      QTRY_VERIFY(inView(window->activeFocusItem()));
    }
    // Backtab walks from row 25 down to row 0, three presses per row, checking the row that holds
    // the focus.
    for (int i = rows - 1; i >= 0; --i) {
      for (int step = 0; step < 3; ++step) QTest::keyClick(window, Qt::Key_Backtab);
      QQuickItem *row = rowOf(window->activeFocusItem());
      QTRY_COMPARE(row ? row->objectName() : QString(), QStringLiteral("trackRow_") + QString::number(i));
      QTRY_VERIFY(inView(row));
    }
    AppRouter::shared().pop();
  }

  // The pin's tip opens below the button, so a click on a hovered pin still
  // reaches it; Enter on the focused pin pins too.
  void albumPinTipAndEnter() {
    // Every pinned album is unpinned first, so pinned() starts false.
    for (qint64 id : UserPref::shared().pinnedAlbumIds()) QCoro::waitFor(UserPref::shared().removePinnedAlbum(id));
    auto root = show(QStringLiteral("PageHost { anchors.fill: parent; immediate: true\n"
                                    "  initialItem: Item { objectName: \"firstPage\" } }"));
    QVERIFY(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    const auto album = QCoro::waitFor(Methods::getMediaAlbum(980));
    QVERIFY(album);
    AppRouter::pushSingleAlbum(*album);
    QTRY_VERIFY(BackNavigation::shared().page() &&
                BackNavigation::shared().page()->objectName() == QStringLiteral("pageAlbumContents"));
    QQuickItem *page = BackNavigation::shared().page();
    QQuickItem *pin = nullptr;
    QTRY_VERIFY((pin = findItem(page, QStringLiteral("pinButton"))));
    auto pinned = [] { return UserPref::shared().pinnedAlbumIds().contains(980); };
    const QPoint centre = pin->mapToScene(QPointF(pin->width() / 2, pin->height() / 2)).toPoint();
    // The keyboard focus shows the tip as hovering does.
    pin->forceActiveFocus(Qt::TabFocusReason);
    QObject *tip = page->findChild<QObject *>(QStringLiteral("pinToolTip"));
    QVERIFY(tip);
    QTRY_VERIFY(tip->property("opened").toBool());
    // The pop-up's place is in its parent's (the pin's) coordinates.
    const QRectF tipRect(pin->mapToScene(QPointF(tip->property("x").toDouble(), tip->property("y").toDouble())),
                         QSizeF(tip->property("width").toDouble(), tip->property("height").toDouble()));
    // The click point must lie outside the tip, so the tip cannot take the click.
    QVERIFY(!tipRect.contains(centre));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre);
    QTRY_VERIFY(pinned());
    pin->forceActiveFocus(Qt::TabFocusReason);
    // The test waits for visualFocus, the focus a keyboard user sees, before pressing keys.
    QTRY_VERIFY(pin->property("visualFocus").toBool());
    // Return unpins and Enter pins again, so both keys act. The pin is removed at the end for
    // later tests.
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY(!pinned());
    QTest::keyClick(window, Qt::Key_Enter);
    QTRY_VERIFY(pinned());
    QCoro::waitFor(UserPref::shared().removePinnedAlbum(980));
    AppRouter::shared().pop();
  }

  // A screen reader's press on the audio pages' controls taps once: one
  // album opened, one pin flipped, one segment chosen.
  void aPressActsOnce_data() {
    // Four rows name a page and a control. The reciter pin's name is completed later with a qari
    // id.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("control");
    QTest::newRow("album card") << "audio home" << "albumCard_980";
    QTest::newRow("segment") << "audio home" << "segment_bn";
    QTest::newRow("album pin") << "album" << "pinButton";
    QTest::newRow("reciter pin") << "reciters" << "qariPin_";
  }
  void aPressActsOnce() {
    QFETCH(QString, page);
    QFETCH(QString, control);
    // Every album and reciter pin is removed, so the counts start known.
    for (qint64 id : UserPref::shared().pinnedAlbumIds()) QCoro::waitFor(UserPref::shared().removePinnedAlbum(id));
    for (qint64 id : UserPref::shared().pinnedQariIds()) QCoro::waitFor(UserPref::shared().removePinnedQari(id));
    auto root = show(QStringLiteral("PageHost { anchors.fill: parent; immediate: true\n"
                                    "  initialItem: PageAudio { } }"));
    QVERIFY(root);
    const int home = AppRouter::shared().depth();
    QQuickItem *audioPage = nullptr;
    QTRY_VERIFY((audioPage = findItem(content(root.get()), QStringLiteral("pageAudio"))));
    auto *audio = audioPage->property("pageState").value<PageAudioState *>();
    QVERIFY(audio);
    QTRY_VERIFY(audio->loaded());
    // Selecting "all" first makes the bn reading start at 0.
    audio->selectSegment(QStringLiteral("all"));
    if (page == u"album") {
      const auto album = QCoro::waitFor(Methods::getMediaAlbum(980));
      QVERIFY(album);
      AppRouter::pushSingleAlbum(*album);
    } else if (page == u"reciters") {
      AppRouter::pushQariList();
    }
    QTRY_VERIFY(BackNavigation::shared().page());
    // The audio home pushes no route, so the depth stays at home there.
    QTRY_COMPARE(AppRouter::shared().depth(), home + (page == u"audio home" ? 0 : 1));
    QQuickItem *target = nullptr;
    if (control == u"qariPin_") {
      QTRY_VERIFY(BackNavigation::shared().page()->objectName() == u"pageQariList");
      auto *state = BackNavigation::shared().page()->property("pageState").value<PageQariListState *>();
      QTRY_VERIFY(!state->mainCards().isEmpty());
      // The reciter pin's name ends in the id of the first main card, read from the page state.
      control += state->mainCards().first().toMap().value("qariId").toString();
    }
    QTRY_VERIFY((target = findItem(BackNavigation::shared().page(), control)) && target->isVisible());
    // read turns each control's effect into a number that one press raises by one: the router
    // depth for the card, 0 or 1 for whether bn is selected, and the count of pinned albums or
    // reciters.
    auto read = [&]() -> int {
      if (control == u"albumCard_980") return AppRouter::shared().depth();
      if (control == u"segment_bn") return audio->selectedSegment() == u"bn";
      if (control == u"pinButton") return UserPref::shared().pinnedAlbumIds().size();
      return int(UserPref::shared().pinnedQariIds().size());
    };
    const int before = read();
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(target);
    QVERIFY(face && face->actionInterface());
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(read(), before + 1);
    QTest::qWait(300); // room for a second tap's work
    QCOMPARE(read(), before + 1);
    while (AppRouter::shared().depth() > home) AppRouter::shared().pop();
    // Album 980 is unpinned and every reciter pin removed, so the next row starts clean.
    QCoro::waitFor(UserPref::shared().removePinnedAlbum(980));
    for (qint64 id : UserPref::shared().pinnedQariIds()) QCoro::waitFor(UserPref::shared().removePinnedQari(id));
  }

  // Qt's own buttons offer a press they do not answer: the views' plain
  // buttons, in pages and in their dialogs, click once on one.
  void plainButtonsClickOnAPress_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("control");
    // Five rows, each pairing a QML body with the objectName of one of its buttons.
    QTest::newRow("play and pause") << "PlayPauseButton { objectName: 'playPause' }" << "playPause";
    QTest::newRow("reciter info Close") << "PageQariList { anchors.fill: parent }" << "qariInfoClose";
    QTest::newRow("playlist delete Cancel") << "PageAlbumContents { anchors.fill: parent }" << "deleteCancel";
    QTest::newRow("download Cancel") << "PageAlbumContents { anchors.fill: parent }" << "cancelAll";
    QTest::newRow("replace question Cancel") << "ShareSaveDialog { }" << "shareKeepButton";
  }
  void plainButtonsClickOnAPress() {
    QFETCH(QString, body);
    QFETCH(QString, control);
    auto root = show(body);
    QVERIFY(root);
    // Those of a closed dialog too: they are there, only hidden.
    QQuickItem *target = nullptr;
    // findChild also finds a button inside a closed, hidden dialog, which findItem would pass
    // over.
    QTRY_VERIFY((target = root->findChild<QQuickItem *>(control)));
    // The string-based signal is used because the button is a QML object found at run time.
    QSignalSpy clicks(target, SIGNAL(clicked()));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(target);
    QVERIFY(face && face->actionInterface());
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The 100 ms give a second click time to arrive; the count must still be exactly one.
    QTest::qWait(100);
    QCOMPARE(clicks.count(), 1);
  }

  // Pins the first reciter with a click and checks that it moves from the main cards to the pinned
  // cards, then opens the reciter info dialog.
  void reciterListPin() {
    for (qint64 id : UserPref::shared().pinnedQariIds()) QCoro::waitFor(UserPref::shared().removePinnedQari(id));
    auto root = show(QStringLiteral("PageQariList { anchors.fill: parent }"));
    QVERIFY(root);
    QQuickItem *page = findItem(content(root.get()), QStringLiteral("pageQariList"));
    QVERIFY(page);
    auto *state = page->property("pageState").value<PageQariListState *>();
    QTRY_VERIFY(!state->mainCards().isEmpty());
    // The first main card's qari id names the pin to click.
    const int first = state->mainCards().first().toMap().value("qariId").toInt();
    QQuickItem *pin = nullptr;
    QTRY_VERIFY((pin = findItem(page, QStringLiteral("qariPin_") + QString::number(first))));
    click(pin);
    // The pinned ids must be exactly this one reciter.
    QTRY_COMPARE(UserPref::shared().pinnedQariIds(), QList<qint64>{first});
    QTRY_COMPARE(state->pinnedCards().size(), 1);
    // The pinned reciter left the numbered list.
    for (const QVariant &card : state->mainCards()) QVERIFY(card.toMap().value("qariId").toInt() != first);
    QQuickItem *info = findItem(page, QStringLiteral("qariInfoButton"));
    QVERIFY(info);
    click(info);
    auto *dialog = page->findChild<QObject *>(QStringLiteral("qariInfoDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
  }

  // A pull on the list past its top starts a sync; a short pull does not.
  void audioHomePullToRefresh() {
    auto root = show(QStringLiteral("PageAudio { }"));
    QVERIFY(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QQuickItem *page = findItem(content(root.get()), QStringLiteral("pageAudio"));
    auto *state = page->property("pageState").value<PageAudioState *>();
    QTRY_VERIFY(state->loaded());
    bool refreshed = false;
    // The flag latches: it turns true on any state change while the state reports refreshing, and
    // stays true after the refresh ends.
    connect(state, &PageAudioState::stateChanged, this, [&] { refreshed = refreshed || state->refreshing(); });
    // pull presses at (350, 300), moves down in 20-pixel steps with 16 ms delays until the
    // distance is covered, and releases there. A distance of 60 gives three steps and 400 gives
    // twenty.
    auto pull = [&](int distance) {
      QPoint at(350, 300);
      QTest::mousePress(window, Qt::LeftButton, {}, at);
      for (int moved = 0; moved < distance; moved += 20) {
        at.ry() += 20;
        QTest::mouseMove(window, at, 16);
      }
      QTest::mouseRelease(window, Qt::LeftButton, {}, at, 16);
    };
    pull(60); // the drag ends, and decides, on the release
    QVERIFY(!refreshed);
    pull(400);
    QTRY_VERIFY(refreshed);
    // The started refresh must also finish.
    QTRY_VERIFY(!state->refreshing());
  }

  // Many albums: only the rows on screen exist, yet Tab and Shift+Tab walk
  // every card in list order, each brought into view as it takes the focus.
  void audioHomeKeyboardThroughLongGrid() {
    // Thirty English albums with ids 7000 to 7029 are added; nothing in this file removes them.
    for (int i = 0; i < 30; ++i) {
      QVariantMap row{{"id", 7000 + i},        {"title", QStringLiteral("Long %1").arg(i)},
                      {"english", QStringLiteral("long-%1").arg(i)}, {"album_type", "audiobook"},
                      {"language", "en"},      {"author_id", 1},
                      {"status", "published"}, {"created_at", iso(i)},
                      {"updated_at", iso(i)}};
      QVERIFY(QCoro::waitFor(DatabaseMethods::tryInsert(*Repo::shared().dbMain, QStringLiteral("media_albums"), row)) >
              0);
    }
    // Reloading the album data lets the home page see the new rows.
    QCoro::waitFor(GenericProvider::shared().loadAlbumData(true));
    auto root = show(QStringLiteral("PageAudio { }"));
    QVERIFY(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QQuickItem *page = findItem(content(root.get()), QStringLiteral("pageAudio"));
    auto *state = page->property("pageState").value<PageAudioState *>();
    QTRY_VERIFY(state->loaded());
    click(findItem(page, QStringLiteral("segment_en")));
    QTRY_COMPARE(state->selectedSegment(), QStringLiteral("en"));
    QStringList order;
    // The expected focus order is every cell of every row of the state's model, in order.
    for (const AudioHomeRow &row : state->rows()->rows())
      for (const QVariant &cell : row.cells) order << QStringLiteral("albumCard_") + cell.toMap().value("id").toString();
    QVERIFY(order.size() >= 31); // 30 albums, the Quran entry

    QTRY_VERIFY(findItem(page, order.first()));
    QVERIFY(!findItem(page, order.last())); // far below: not built

    auto inView = [&](QQuickItem *item) {
      const QPointF top = item->mapToScene(QPointF(0, 0));
      return top.y() >= -0.5 && top.y() + item->height() <= window->height() + 0.5;
    };
    // The focus starts on the Latest segment, so the first Tab must land on the first card.
    findItem(page, QStringLiteral("segment_latest"))->forceActiveFocus();
    for (const QString &name : order) {
      QTest::keyClick(window, Qt::Key_Tab);
      QTRY_COMPARE(window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString(), name);
      QTRY_VERIFY(inView(window->activeFocusItem()));
    }
    // Back up past the rows that were released on the way down.
    for (int i = int(order.size()) - 2; i >= 0; --i) {
      // After the forward walk the focus is on the last card, so the walk back starts at the
      // next-to-last one.
      QTest::keyClick(window, Qt::Key_Backtab);
      QTRY_COMPARE(window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString(), order[i]);
      QTRY_VERIFY(inView(window->activeFocusItem()));
    }
  }

  // The album page's content stays centred in the window after it was
  // narrowed and widened again, for the page on screen and for new ones.
  void albumPagesStayCentredAsTheWindowResizes() {
    auto root = show(QStringLiteral("PageHost { anchors.fill: parent; immediate: true\n"
                                    "  initialItem: Item { objectName: \"firstPage\" } }"));
    QVERIFY(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    window->resize(1100, 760);
    const auto album = QCoro::waitFor(Methods::getMediaAlbum(980));
    QVERIFY(album);
    // gaps gives the rounded distances from the search box to the window's left and right edges.
    // When the box is absent it returns -1 and -2, which never count as centred.
    auto gaps = [&] {
      QQuickItem *box = findItem(BackNavigation::shared().page(), QStringLiteral("albumSearchBox"));
      if (!box) return QPair<double, double>(-1, -2);
      const QRectF r = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
      return QPair<double, double>(qRound(r.left()), qRound(window->width() - r.right()));
    };
    // centred requires both gaps to be equal and to match the expected side.
    auto centred = [&](double side) {
      const auto g = gaps();
      return g.first == g.second && g.first == side;
    };
    AppRouter::pushSingleAlbum(*album);
    QTRY_VERIFY(BackNavigation::shared().page()->objectName() == QStringLiteral("pageAlbumContents"));
    // 1100 wide: the 1000 grid in the middle, 20 inside it.
    QTRY_VERIFY2(centred(70), qPrintable(QStringLiteral("%1 / %2").arg(gaps().first).arg(gaps().second)));
    window->resize(420, 760);
    // At 420 wide only the 20 inside remains on each side.
    QTRY_VERIFY2(centred(20), qPrintable(QStringLiteral("%1 / %2").arg(gaps().first).arg(gaps().second)));
    window->resize(1100, 760);
    QTRY_VERIFY2(centred(70), qPrintable(QStringLiteral("%1 / %2").arg(gaps().first).arg(gaps().second)));
    AppRouter::pushSingleAlbum(*album);
    // Depth 3 is the base route plus the two album pushes. The new page must open centred too.
    QTRY_COMPARE(AppRouter::shared().depth(), 3);
    QTRY_VERIFY2(centred(70), qPrintable(QStringLiteral("%1 / %2").arg(gaps().first).arg(gaps().second)));
    AppRouter::shared().pop();
    AppRouter::shared().pop();
  }

  // A screen reader reads the album header: the title as a heading and each
  // fact (tracks, listened, duration) as a text of its own, a paragraph of
  // the page (it labels no control; Orca reads a panel's labels as the focus
  // enters it).
  void albumHeaderFactsOnTheBus() {
    auto root = show(QStringLiteral("PageHost { anchors.fill: parent; immediate: true\n"
                                    "  initialItem: Item { objectName: \"firstPage\" } }"));
    QVERIFY(root);
    const auto album = QCoro::waitFor(Methods::getMediaAlbum(980));
    AppRouter::pushSingleAlbum(*album);
    QTRY_VERIFY(BackNavigation::shared().page()->objectName() == QStringLiteral("pageAlbumContents"));
    auto *state = BackNavigation::shared().page()->property("pageState").value<PageAlbumContentsState *>();
    QTRY_COMPARE(state->tracks()->count(), 3);
    // headerLines holds three facts, the first counting the album's three tracks.
    const QStringList lines = state->headerLines();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QStringLiteral("Tracks: 3"));
    QStringList nodes;
    // walk records the role number and name of every accessible node under the window,
    // depth-first.
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
      if (!node) return;
      nodes << QString::number(node->role()) + QLatin1Char(' ') + node->text(QAccessible::Name);
      for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(root.get()));
    auto has = [&](QAccessible::Role role, const QString &name) {
      return nodes.contains(QString::number(role) + QLatin1Char(' ') + name);
    };
    // On failure the message lists every node found.
    QVERIFY2(has(QAccessible::Heading, album->mainTitle()), qPrintable(nodes.join('\n')));
    for (const QString &line : lines) QVERIFY2(has(QAccessible::Paragraph, line), qPrintable(line));
    // The title can be selected, as the full player's can.
    QQuickItem *title = findItem(BackNavigation::shared().page(), QStringLiteral("albumTitle"));
    // The title item must have useSelectableText set.
    QVERIFY(title && title->property("useSelectableText").toBool());
    AppRouter::shared().pop();
  }

  // A toast that announced work ("Refreshing Youtube Playlist...") goes
  // when that work ends in an error snack bar; other snack bars leave it.
  void progressToastGivesWayToAnError() {
    // A local overlay state follows the shared toast service, so the free functions toast and
    // err_toast change what it shows.
    ToastOverlayState overlay;
    toast(QStringLiteral("Refreshing Youtube Playlist..."), 3500);
    QVERIFY(overlay.toastVisible());
    ToastService::shared().snack(QStringLiteral("Pinned"));
    // A plain snack leaves the toast showing.
    QVERIFY(overlay.toastVisible());
    err_toast(QStringLiteral("No videos found in the playlist"));
    // An error snack hides the toast and shows as an error snack.
    QVERIFY(!overlay.toastVisible());
    QVERIFY(overlay.snackVisible());
    QVERIFY(overlay.snackIsError());
    // A new toast after the error shows as usual.
    toast(QStringLiteral("Playlist refreshed"));
    QVERIFY(overlay.toastVisible());
  }

  // Page Down/Up, Home, End and the arrows scroll the long audio pages from
  // wherever the focus is on them (a row, a card, the page itself).
  void audioPagesScrollByKeys_data() {
    QTest::addColumn<QString>("page");
    QTest::newRow("reciter album, 114 tracks") << QStringLiteral("album");
    QTest::newRow("reciter list") << QStringLiteral("reciters");
    QTest::newRow("audio home") << QStringLiteral("home");
  }
  void audioPagesScrollByKeys() {
    QFETCH(QString, page);
    std::unique_ptr<QObject> root;
    QString viewName;
    QString focusName;
    if (page == u"home") {
      // Sixteen English albums with ids 7100 to 7115 make the home long enough to scroll.
      for (int i = 0; i < 16; ++i) {
        QVariantMap row{{"id", 7100 + i},        {"title", QStringLiteral("Keys %1").arg(i)},
                        {"english", QStringLiteral("keys-%1").arg(i)}, {"album_type", "audiobook"},
                        {"language", "en"},      {"author_id", 1},
                        {"status", "published"}, {"created_at", iso(i)},
                        {"updated_at", iso(i)}};
        QVERIFY(QCoro::waitFor(DatabaseMethods::tryInsert(*Repo::shared().dbMain, QStringLiteral("media_albums"), row)) >
                0);
      }
      QCoro::waitFor(GenericProvider::shared().loadAlbumData(true));
      root = show(QStringLiteral("PageAudio { anchors.fill: parent }"));
      viewName = QStringLiteral("audioScroller");
    } else {
      root = show(QStringLiteral("PageHost { anchors.fill: parent; immediate: true\n"
                                 "  initialItem: Item { objectName: \"firstPage\" } }"));
      if (page == u"album") {
        AppRouter::pushSingleAlbum(Repo::shared().quranData.qaris.first().second.toMediaAlbum());
        viewName = QStringLiteral("trackList");
        focusName = QStringLiteral("trackRow_0");
      } else {
        AppRouter::pushQariList();
        viewName = QStringLiteral("qariScroller");
      }
    }
    QVERIFY(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    // A short window: the reciter list of one section is a few cards long.
    window->resize(700, 200);
    // Only the pushed pages are popped; the home page was shown without a route.
    const auto popRoute = qScopeGuard([&] {
      if (page != u"home") AppRouter::shared().pop();
    });
    QQuickItem *view = nullptr;
    QTRY_VERIFY((view = findItem(content(root.get()), viewName)));
    QTRY_VERIFY(view->height() <= 200);
    if (page == u"home") {
      auto *state = findItem(content(root.get()), QStringLiteral("pageAudio"))->property("pageState").value<PageAudioState *>();
      QTRY_VERIFY(state->loaded());
      state->selectSegment(QStringLiteral("en"));
      focusName = QStringLiteral("segment_en");
    }
    // Not the search box: there Home and End move the caret.
    if (page == u"reciters") focusName = QStringLiteral("section_1");
    // Long enough to scroll more than a page.
    QTRY_VERIFY2(view->property("contentHeight").toDouble() > 2 * view->height(),
                 qPrintable(QStringLiteral("%1 in %2").arg(view->property("contentHeight").toDouble()).arg(view->height())));
    QQuickItem *focus = nullptr;
    QTRY_VERIFY((focus = findItem(content(root.get()), focusName)));
    focus->forceActiveFocus(Qt::TabFocusReason);
    auto y = [&] { return view->property("contentY").toDouble(); };
    const double top = y();
    QTest::keyClick(window, Qt::Key_PageDown);
    // PageDown moves by 0.9 of the view's height, Down by 40 pixels, and Up and PageUp undo those
    // steps. For a view 200 high that is 180, then 220, then 180, then the start, each rounded to
    // a whole pixel.
    QTRY_COMPARE(qRound(y() - top), qRound(view->height() * 0.9));
    QTest::keyClick(window, Qt::Key_Down);
    QTRY_COMPARE(qRound(y() - top), qRound(view->height() * 0.9) + 40);
    QTest::keyClick(window, Qt::Key_Up);
    QTRY_COMPARE(qRound(y() - top), qRound(view->height() * 0.9));
    QTest::keyClick(window, Qt::Key_PageUp);
    QTRY_COMPARE(qRound(y()), qRound(top));
    // End must reach atYEnd, and Home is checked by atYBeginning rather than by the first
    // contentY.
    QTest::keyClick(window, Qt::Key_End);
    // At the very end: the last of the content shows at the view's bottom.
    QTRY_VERIFY(view->property("atYEnd").toBool());
    QTest::keyClick(window, Qt::Key_Home);
    // At the top, the header whole (a list's start moves as its rows are measured).
    QTRY_VERIFY(view->property("atYBeginning").toBool());
  }

  // At every zoom step the audio pages draw each icon glyph whole: the play,
  // download and menu buttons of the track rows of every kind of album, the
  // clear buttons of the search boxes, the app bar's pin and menu, the
  // album cards' pin badges, and the entries of the track and album menus,
  // which are as wide as their longest label.
  void audioGlyphsWholeAtEveryZoom_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<double>("zoom");
    // Fifty-five rows: five pages times eleven zoom steps, with step / 10.0 giving 0.5 for step 5
    // up to 1.5.
    for (const char *page : {"server album", "reciter album", "imported album", "reciter list", "audio home"})
      for (int step = 5; step <= 15; ++step)
        QTest::addRow("%s, zoom %.1f", page, step / 10.0) << QString::fromLatin1(page) << step / 10.0;
  }
  void audioGlyphsWholeAtEveryZoom() {
    QFETCH(QString, page);
    QFETCH(double, zoom);
    QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(zoom, true));
    const auto resetZoom = qScopeGuard([] { QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(1.0, true)); });
    const auto album = QCoro::waitFor(Methods::getMediaAlbum(980));
    QVERIFY(album);
    // One track on the device: its row shows play, the others download.
    const QString path = QCoro::waitFor(Methods::getContents(*album)).at(0).getLocalContentPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Album 980 is pinned, so its card on the home page carries a pin badge.
    QCoro::waitFor(UserPref::shared().addPinnedAlbum(980));
    // Video thumbnails come from the loopback server too.
    QCoro::waitFor(UserPref::shared().prefs()->setString(QStringLiteral("video_service_thumbnail_host"),
                                                         m_pictures->origin()));
    // A playlist of one video is synced through Methods, which creates the imported album this
    // test opens.
    YTExplodePlaylist fetched;
    fetched.playlist = {QStringLiteral("PLzoom"), QStringLiteral("বড় লেখা"), QStringLiteral("কেউ"), QString()};
    fetched.videos << YTVideo{QStringLiteral("zoomvid1"), QStringLiteral("প্রথম ভিডিও"), QStringLiteral("কেউ"), 90s, {}};
    QCoro::waitFor(Methods::syncYoutubePlaylist(fetched));
    // Guards run in reverse order: popRoute first, then the window is destroyed, then this
    // clean-up, then the zoom reset. The page is therefore gone before its imported album is
    // deleted.
    const auto cleanUp = qScopeGuard([&] {
      QFile::remove(path);
      QCoro::waitFor(UserPref::shared().removePinnedAlbum(980));
      if (const auto imported = QCoro::waitFor(Methods::getMediaAlbumFromYtPlaylist(fetched)))
        QCoro::waitFor(Methods::deleteCP(imported->customPlaylistUuid.value_or(QString())));
    });

    std::unique_ptr<QObject> root;
    QString name = QStringLiteral("pageAlbumContents");
    bool pushed = true;
    if (page == u"audio home") {
      root = show(QStringLiteral("PageAudio { anchors.fill: parent }"));
      name = QStringLiteral("pageAudio");
      pushed = false;
    } else {
      root = show(QStringLiteral("PageHost { anchors.fill: parent; immediate: true\n"
                                 "  initialItem: Item { objectName: \"firstPage\" } }"));
      if (page == u"server album") {
        AppRouter::pushSingleAlbum(*album);
      } else if (page == u"reciter album") {
        AppRouter::pushSingleAlbum(Repo::shared().quranData.qaris.first().second.toMediaAlbum());
      } else if (page == u"imported album") {
        const auto imported = QCoro::waitFor(Methods::getMediaAlbumFromYtPlaylist(fetched));
        QVERIFY(imported);
        AppRouter::pushSingleAlbum(*imported);
      } else {
        AppRouter::pushQariList();
        name = QStringLiteral("pageQariList");
      }
    }
    QVERIFY(root);
    const auto popRoute = qScopeGuard([&] {
      if (pushed) AppRouter::shared().pop();
    });
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QQuickItem *shown = nullptr;
    QTRY_VERIFY((shown = findItem(content(root.get()), name)));
    if (name == u"pageAlbumContents") {
      QTRY_VERIFY(findItem(shown, QStringLiteral("trackRow_0")));
      if (page == u"server album") {
        QTRY_VERIFY(findItem(shown, QStringLiteral("playButton")));
        QVERIFY(findItem(shown, QStringLiteral("downloadButton")));
        // The search box's clear button shows while there is a text; every title matches.
        auto *state = shown->property("pageState").value<PageAlbumContentsState *>();
        // A search for a letter that all three titles contain keeps every row while showing the
        // clear button.
        state->search(QStringLiteral("অ"));
        QTRY_VERIFY(findItem(shown, QStringLiteral("clearSearch")));
        QTRY_COMPARE(state->tracks()->count(), 3);
      }
    } else if (name == u"pageQariList") {
      QQuickItem *search = nullptr;
      QTRY_VERIFY((search = findItem(shown, QStringLiteral("qariSearch"))));
      search->forceActiveFocus();
      // One typed letter makes the reciter search show its clear button.
      QTest::keyClick(window, 'a');
      QTRY_VERIFY(findItem(shown, QStringLiteral("qariClear")));
    } else {
      // The segment of the pinned album (the last one chosen is kept).
      auto *state = shown->property("pageState").value<PageAudioState *>();
      QTRY_VERIFY(state->loaded());
      // The bn segment holds album 980, whose card shows the pin badge.
      state->selectSegment(QStringLiteral("bn"));
      QTRY_VERIFY(findItem(shown, QStringLiteral("pinBadge")));
    }
    QVERIFY(CutGlyphs::settle(window));
    // Every entry that CutGlyphs::below reports for the window's items fails the row, with all of
    // them in the message.
    QStringList cut = CutGlyphs::below(window->contentItem());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    // The menu checks need an album page, so the other pages end here.
    if (name != u"pageAlbumContents") return;

    // The menus: the album's in the app bar, then a track's.
    for (const char *opener : {"albumMenuButton", "trackMenuButton"}) {
      // Reciter albums have no album menu.
      QQuickItem *button = findItem(shown, QLatin1String(opener));
      // Only the album menu button may be missing. A missing track menu button still goes on to
      // click, which then fails.
      if (!button && QLatin1String(opener) == u"albumMenuButton") continue;
      click(button);
      QObject *menu = shown->findChild<QObject *>(QLatin1String(opener) == u"albumMenuButton"
                                                      ? QStringLiteral("albumMenu")
                                                      : QStringLiteral("trackMenu"));
      QVERIFY(menu);
      QTRY_VERIFY(menu->property("opened").toBool());
      QVERIFY(CutGlyphs::settle(window));
      // Glyphs are checked under the menu's frame, the parent of its content item. Then every
      // visible entry narrower than its implicit width by more than half a pixel is added to the
      // list.
      auto *frame = menu->property("contentItem").value<QQuickItem *>()->parentItem();
      cut = CutGlyphs::below(frame);
      for (int i = 0; i < menu->property("count").toInt(); ++i) {
        QQuickItem *entry = nullptr;
        // itemAt is called through the meta-object because the menu is a QML object here.
        QVERIFY(QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i)));
        if (entry && entry->isVisible() && entry->width() + 0.5 < entry->implicitWidth())
          cut << QStringLiteral("%1: %2 of %3").arg(entry->objectName()).arg(entry->width()).arg(entry->implicitWidth());
      }
      QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
      // The menu is closed and must hide before the next opener is clicked.
      QMetaObject::invokeMethod(menu, "close");
      QTRY_VERIFY(!menu->property("visible").toBool());
    }
  }
};

// QTEST_MAIN creates the application object and runs every private slot. The moc include compiles
// the meta-object code for the Q_OBJECT class declared in this file.
QTEST_MAIN(TestAudioScreens)
#include "tst_audio_screens.moc"
