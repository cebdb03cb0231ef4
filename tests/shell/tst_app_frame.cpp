/*
 * Qt Test cases for the program's shell. They cover restoring window size and position through an
 * injected fake window, the bottom padding kept clear for the mini player, the Space playback
 * shortcut, the error page's mail report, routing, and toasts, snack bars and spoken accessibility
 * notes. Shared singletons (preferences, flags, router, playback action) are reset in init()
 * before each test function, and cleanup() fails a test on any collected QML warning. Coroutines
 * are awaited with QCoro::waitFor, and timer-driven behaviour is checked by polling with QTRY_*.
 * The accessibility cases hand events to the installed update handler or a test hook themselves.
 */
#include "qml_warnings.h"
#include "recording_opener.h"
#include "spoken_notes.h"
#include "test_env.h"

#include "shell/helper/network_image_cache.h"
#include "shell/app_frame.h"
#include "shell/app_router.h"
#include "shell/helper/app_flags.h"
#include "shell/helper/util.h"
#include "shell/helper/window_access.h"
#include "shell/keyboard_shortcut_widget.h"
#include "shell/main_err_page_state.h"
#include "shell/modal_popups.h"
#include "shell/provider/theme_provider.h"
#include "shell/shell_qml.h"
#include "shell/spoken_note.h"
#include "shell/toast_overlay_state.h"
#include "store/constants/const.h"
#include "store/helper/global.h"
#include "store/file_util/file_util.h"
#include "store/helper/assets.h"
#include "store/helper/os_specific.h"
#include "store/helper/user_pref.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFile>
#include <QFontMetricsF>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <cstdio>
#include <unistd.h>

// Registers the statically linked shell QML plugin so that the inline QML below can resolve its
// module import.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)

namespace {

// A desktop window without a desktop: the restore reads and writes this.
class FakeWindowAccess : public WindowAccess {
public:
  // Empty means the current screen cannot be found, which is the row where the restore applies
  // nothing.
  std::optional<QRectF> screen;
  // The default frame is 800 x 600 at (100, 50), so its centre is (500, 350). The debounce test's
  // stored values start from this.
  QRectF currentFrame{100, 50, 800, 600};
  std::optional<QString> title;
  // Records only calls made through setFrame, so a test can tell a restore from a frame the test
  // changed directly.
  std::optional<QRectF> lastSetFrame;
  // Counts viewSize() calls, one per window check, so the debounce test can count how many checks
  // really ran. It is mutable because the getter is const.
  mutable int viewSizeReads = 0;

  std::optional<QRectF> currentScreenVisibleFrame() const override { return screen; }
  QRectF frame() const override { return currentFrame; }
  void setFrame(const QRectF &rect) override {
    lastSetFrame = rect;
    currentFrame = rect; // no decorations
  }
  void setTitle(const QString &text) override { title = text; }
  QSizeF viewSize() const override {
    ++viewSizeReads;
    return currentFrame.size();
  }
};

// Standard output of this process while it lives (the log lines go there).
class StdoutCapture {
public:
  // Flushes first so that output buffered before the capture still reaches the real stdout and not
  // the temporary file.
  StdoutCapture() {
    std::fflush(stdout);
    // Keeps a duplicate of the original descriptor so restore() can put stdout back afterwards.
    m_saved = dup(fileno(stdout));
    m_file = std::tmpfile();
    // Points descriptor 1 at the temporary file, so the log lines written by the code under test
    // land there.
    dup2(fileno(m_file), fileno(stdout));
  }
  ~StdoutCapture() { restore(); }
  QString text() {
    // Restoring flushes stdout into the file before it is read. Without this, buffered log lines
    // could be missing from the returned text.
    restore();
    std::rewind(m_file);
    QByteArray bytes;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, m_file)) bytes.append(buffer, qsizetype(n));
    return QString::fromUtf8(bytes);
  }

private:
  void restore() {
    // Guarded by m_saved = -1, so calling text() and then the destructor restores stdout only
    // once.
    if (m_saved < 0) return;
    std::fflush(stdout);
    dup2(m_saved, fileno(stdout));
    close(m_saved);
    m_saved = -1;
  }
  int m_saved = -1;
  FILE *m_file = nullptr;
};

// The four preference keys under which the window's last size and centre are stored.
const QStringList kWindowKeys = {QStringLiteral("last_window_width"), QStringLiteral("last_window_height"),
                                 QStringLiteral("last_center_x"), QStringLiteral("last_center_y")};

// A fresh preference store holding only the given doubles.
void freshPrefs(const QVariantMap &doubles = {}) {
  // Deleting the file before resetting means the new store cannot load values left by an earlier
  // test.
  QFile::remove(UserPref::storeFilePath());
  UserPref::resetForTest();
  QCoro::waitFor(UserPref::shared().initFromMain());
  // Each value is awaited in turn, so all of them are stored before the test builds its frame.
  // Integer literals in the map are turned into doubles here.
  for (auto it = doubles.cbegin(); it != doubles.cend(); ++it)
    QCoro::waitFor(UserPref::shared().prefs()->setDouble(it.key(), it.value().toDouble()));
}

// Returns an empty optional when the key was never written, which the tests use to prove that
// nothing was stored.
std::optional<double> stored(const QString &key) { return UserPref::shared().prefs()->getDouble(key); }


} // namespace

// Qt Test runs initTestCase once, then init and cleanup around every test function and every data
// row.
class TestAppFrame : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();

  void windowRestore_data();
  void windowRestore();
  void nothingBeforeInitDone();
  void storesOnlyWhatChanged();
  void initDoneStartsRestoreAndMovesAreDebounced();

  void bottomPadding_data();
  void bottomPadding();

  void spaceKey_data();
  void spaceKey();

  void errorMailUri_data();
  void errorMailUri();
  void errorPageSendsTheMail();
  void errorPageSendButtonAnswersAPress();
  void errorPageShowsAtMostTwentyLines_data();
  void errorPageShowsAtMostTwentyLines();

  void refusedLinkIsToasted();
  void routerReportsPushesAndPops();

  void toastsAreSpokenOnce_data();
  void toastsAreSpokenOnce();
  void noteWaitsForAQuietBus();
  void aShortToastIsSaidOnceTheBusIsQuiet();
  void noteNotSaidAgainWithItsPage();

  void mainWindow();
};

void TestAppFrame::initTestCase() {
  // The style must be set before any QML component is created, or it has no effect.
  QQuickStyle::setStyle(QStringLiteral("Material"));
  // Routes Qt messages to the warning collector. The previous handler is kept so messages can
  // still be passed on.
  g_previousHandler = qInstallMessageHandler(collectQmlWarnings);
}

// Each row starts with flags, router and playback action reset and an empty preference file, so no
// row sees state left by another.
void TestAppFrame::init() {
  AppFlags::resetForTest();
  AppRouter::resetForTest();
  TogglePlaybackAction::resetForTest();
  g_qmlWarnings.clear();
  freshPrefs();
}

// Any QML warning collected during the test, such as a binding error, fails it and is printed.
void TestAppFrame::cleanup() { QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join(u'\n'))); }

void TestAppFrame::windowRestore_data() {
  QTest::addColumn<bool>("hasScreen");
  QTest::addColumn<QVariantMap>("prefs");
  QTest::addColumn<QString>("title");       // empty: never set
  QTest::addColumn<QRectF>("restoredFrame"); // null: the window was left alone
  QTest::addColumn<QString>("logLine");

  // The visible frame (1920 x 1040 below a 40 px panel) is centred at (960, 560).
  const QString velisto = QStringLiteral("Velisto");
  // With nothing stored, the check only sets the title and leaves the frame alone.
  QTest::newRow("first start, nothing stored") << true << QVariantMap{} << velisto << QRectF() << QString();
  // The visible frame's centre is (960, 560), so x = 960 - 1000/2 = 460 and y = 560 - 700/2 = 210.
  QTest::newRow("size without centre: centred on the visible frame")
      << true << QVariantMap{{"last_window_width", 1000}, {"last_window_height", 700}} << velisto
      << QRectF(460, 210, 1000, 700) << QStringLiteral("restoring last window size: 1000 x 700");
  // The stored centre wins: x = 700 - 1000.5/2 = 199.75 and y = 400 - 700/2 = 50. The log prints
  // the fractional width.
  QTest::newRow("size and centre")
      << true
      << QVariantMap{{"last_window_width", 1000.5}, {"last_window_height", 700},
                     {"last_center_x", 700}, {"last_center_y", 400}}
      << velisto << QRectF(199.75, 50, 1000.5, 700) << QStringLiteral("restoring last window size: 1000.5 x 700");
  // The missing y falls back to the screen centre alone: x = 700 - 500 = 200 and y = 560 - 350 =
  // 210. No log line is checked for this row.
  QTest::newRow("only the centre's y missing")
      << true << QVariantMap{{"last_window_width", 1000}, {"last_window_height", 700}, {"last_center_x", 700}}
      << velisto << QRectF(200, 210, 1000, 700) << QString();
  // The size is applied only when both width and height are stored. A centre with half a size is
  // ignored.
  QTest::newRow("width without height: only the title")
      << true << QVariantMap{{"last_window_width", 1000}, {"last_center_x", 700}, {"last_center_y", 400}}
      << velisto << QRectF() << QString();
  QTest::newRow("height without width: only the title")
      << true << QVariantMap{{"last_window_height", 700}} << velisto << QRectF() << QString();
  // Without a screen not even the title is set, and the failure is logged instead.
  QTest::newRow("no screen: nothing applied")
      << false << QVariantMap{{"last_window_width", 1000}, {"last_window_height", 700}} << QString() << QRectF()
      << QStringLiteral("Couldn't get current screen");
}

void TestAppFrame::windowRestore() {
  QFETCH(bool, hasScreen);
  QFETCH(QVariantMap, prefs);
  QFETCH(QString, title);
  QFETCH(QRectF, restoredFrame);
  QFETCH(QString, logLine);

  freshPrefs(prefs);
  auto owned = std::make_unique<FakeWindowAccess>();
  FakeWindowAccess *fake = owned.get();
  if (hasScreen) fake->screen = QRectF(0, 40, 1920, 1040);
  // The frame is kept before the check so that rows expecting no restore can prove the window is
  // unchanged.
  const QRectF desktopFrame = fake->currentFrame;
  AppFlags::shared().setInitDone(); // before the frame exists: the checks below are the only ones
  AppFrame frame;
  frame.setWindowAccess(std::move(owned));

  // The capture starts just before the check, so only the log lines of this restore are inspected.
  StdoutCapture out;
  QCoro::waitFor(frame.checkWindowSizeChange());
  const QString log = out.text();

  QVERIFY(AppFlags::shared().bootDone());
  QCOMPARE(fake->title.value_or(QString()), title);
  // A null expected rect means no setFrame call, an untouched frame and no restore log line.
  if (restoredFrame.isNull()) {
    QVERIFY(!fake->lastSetFrame);
    QCOMPARE(fake->currentFrame, desktopFrame);
    QVERIFY(!log.contains(QLatin1String("restoring last window size")));
  } else {
    QCOMPARE(fake->lastSetFrame.value_or(QRectF()), restoredFrame);
  }
  if (!logLine.isEmpty()) QVERIFY2(log.contains(logLine), qPrintable(log));

  // The next check stores what the window now is, and never restores again.
  fake->title.reset();
  fake->lastSetFrame.reset();
  QCoro::waitFor(frame.checkWindowSizeChange());
  QVERIFY(!fake->title);
  QVERIFY(!fake->lastSetFrame);
  // Because setFrame updates currentFrame, the stored values equal the restored frame in restoring
  // rows and the default frame otherwise.
  QCOMPARE(stored("last_window_width"), fake->currentFrame.width());
  QCOMPARE(stored("last_window_height"), fake->currentFrame.height());
  QCOMPARE(stored("last_center_x"), fake->currentFrame.center().x());
  QCOMPARE(stored("last_center_y"), fake->currentFrame.center().y());
}

// Without setInitDone the check must do nothing: no title, no boot flag and none of the four keys
// stored.
void TestAppFrame::nothingBeforeInitDone() {
  auto owned = std::make_unique<FakeWindowAccess>();
  FakeWindowAccess *fake = owned.get();
  fake->screen = QRectF(0, 0, 1280, 800);
  AppFrame frame;
  frame.setWindowAccess(std::move(owned));

  QCoro::waitFor(frame.checkWindowSizeChange());
  QVERIFY(!fake->title);
  QVERIFY(!AppFlags::shared().bootDone());
  for (const QString &key : kWindowKeys) QVERIFY2(!stored(key), qPrintable(key));
}

void TestAppFrame::storesOnlyWhatChanged() {
  auto owned = std::make_unique<FakeWindowAccess>();
  FakeWindowAccess *fake = owned.get();
  fake->screen = QRectF(0, 0, 1280, 800);
  AppFlags::shared().setInitDone();
  AppFrame frame;
  frame.setWindowAccess(std::move(owned));
  // Nothing is stored, so the first check only sets the title and the second writes the current
  // frame.
  QCoro::waitFor(frame.checkWindowSizeChange()); // restore
  QCoro::waitFor(frame.checkWindowSizeChange()); // first store

  // Every write rewrites the whole file: a check that writes nothing leaves it gone.
  QVERIFY(QFile::remove(UserPref::storeFilePath()));
  // The frame is unchanged since the last store, so no value is written and the deleted file stays
  // absent.
  QCoro::waitFor(frame.checkWindowSizeChange());
  QVERIFY(!QFile::exists(UserPref::storeFilePath()));

  // A width change from 800 to 900 moves the centre x from 500 to 100 + 900/2 = 550. The y centre
  // stays at 50 + 300 = 350.
  fake->currentFrame = QRectF(100, 50, 900, 600);
  QCoro::waitFor(frame.checkWindowSizeChange());
  QVERIFY(QFile::exists(UserPref::storeFilePath()));
  QCOMPARE(stored("last_window_width"), 900.0);
  QCOMPARE(stored("last_window_height"), 600.0);
  QCOMPARE(stored("last_center_x"), 550.0);
  QCOMPARE(stored("last_center_y"), 350.0);
}

// Here the frame exists before init is marked done, so the flag's change itself must start the
// restore.
void TestAppFrame::initDoneStartsRestoreAndMovesAreDebounced() {
  auto owned = std::make_unique<FakeWindowAccess>();
  FakeWindowAccess *fake = owned.get();
  fake->screen = QRectF(0, 0, 1280, 800);
  AppFrame frame;
  frame.setWindowAccess(std::move(owned));

  // The title is set synchronously within setInitDone, while the store comes later from the timer,
  // hence the QTRY checks after it.
  AppFlags::shared().setInitDone();
  QCOMPARE(fake->title, QStringLiteral("Velisto"));
  // Nothing was stored, so nothing moved the window: it is stored once it settled.
  QTRY_COMPARE(stored("last_window_width"), 800.0);
  // The four values are written one after another, each to disk.
  QTRY_COMPARE(stored("last_center_y"), 350.0);

  // A drag: many moves, one check.
  const int readsBefore = fake->viewSizeReads;
  // Twenty scheduled checks 5 px apart fall inside one debounce window. They collapse into one
  // check that sees the final centre: 500 + 20 * 5 = 600.
  for (int i = 0; i < 20; ++i) {
    fake->currentFrame.translate(5, 0);
    frame.scheduleWindowCheck();
  }
  // Exactly one viewSize read proves that a single check ran for the whole drag.
  QTRY_COMPARE(fake->viewSizeReads, readsBefore + 1);
  QCOMPARE(stored("last_center_x"), 600.0);
  // Waiting twice the debounce shows that no trailing check runs after the first.
  QTest::qWait(2 * AppFrame::kWindowCheckDebounceMs);
  QCOMPARE(fake->viewSizeReads, readsBefore + 1);
}

void TestAppFrame::bottomPadding_data() {
  QTest::addColumn<bool>("hasCurrentContent");
  QTest::addColumn<bool>("isMiniPlayerHidden");
  QTest::addColumn<double>("padding");
  QTest::newRow("nothing playing") << false << false << 0.0;
  // 92 is the mini player slot's height of 76 plus the 16 it floats above the bottom edge, as the
  // main window test measures.
  QTest::newRow("current track, mini player shown") << true << false << 92.0; // the bar and its gap
  QTest::newRow("current track, full player open") << true << true << 0.0;
  // The hidden flag alone adds nothing: padding needs current content and a shown mini player
  // together.
  QTest::newRow("no track, hidden flag left over") << false << true << 0.0;
}

void TestAppFrame::bottomPadding() {
  QFETCH(bool, hasCurrentContent);
  QFETCH(bool, isMiniPlayerHidden);
  QFETCH(double, padding);
  // Start from the opposite state so the notification is exercised too.
  AppFrame frame;
  // Setting the opposite values first means both later setters really change a value and so must
  // notify.
  frame.setHasCurrentContent(!hasCurrentContent);
  frame.setIsMiniPlayerHidden(!isMiniPlayerHidden);
  QSignalSpy changed(&frame, &AppFrame::changed);
  frame.setHasCurrentContent(hasCurrentContent);
  frame.setIsMiniPlayerHidden(isMiniPlayerHidden);
  QCOMPARE(frame.bottomPadding(), padding);
  // Two notifications, one per setter that changed a value.
  QCOMPARE(changed.count(), 2);
}

void TestAppFrame::spaceKey_data() {
  QTest::addColumn<QString>("focus"); // objectName of the focused item, empty for none
  QTest::addColumn<bool>("playRequested");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::addColumn<int>("toggles");
  QTest::addColumn<QString>("typed"); // what the focused text control holds afterwards

  // Without a play request, Space is not taken as the shortcut even when nothing is focused.
  QTest::newRow("nothing played yet") << QString() << false << Qt::KeyboardModifiers() << 0 << QString();
  QTest::newRow("after a play request") << QString() << true << Qt::KeyboardModifiers() << 1 << QString();
  QTest::newRow("focused button, after a play request")
      << QStringLiteral("button") << true << Qt::KeyboardModifiers() << 1 << QString();
  QTest::newRow("text field keeps Space") << QStringLiteral("field") << true << Qt::KeyboardModifiers() << 0
                                          << QStringLiteral(" ");
  QTest::newRow("text area keeps Space") << QStringLiteral("area") << true << Qt::KeyboardModifiers() << 0
                                         << QStringLiteral(" ");
  // A read-only TextEdit does not take the key as typing, so the shortcut fires and its text stays
  // unchanged.
  QTest::newRow("read-only text toggles") << QStringLiteral("readOnly") << true << Qt::KeyboardModifiers() << 1
                                          << QStringLiteral("article");
  // Any modifier makes the key something other than the shortcut.
  QTest::newRow("shift+space is not the shortcut")
      << QString() << true << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0 << QString();
}

void TestAppFrame::spaceKey() {
  QFETCH(QString, focus);
  QFETCH(bool, playRequested);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QFETCH(int, toggles);
  QFETCH(QString, typed);

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData(R"(
    import QtQuick
    import QtQuick.Controls
    import Velisto.Shell
    Window {
      id: win
      width: 300; height: 300; visible: true
      KeyboardShortcutWidget { window: win }
      Column {
        TextField { objectName: "field" }
        TextArea { objectName: "area" }
        TextEdit { objectName: "readOnly"; readOnly: true; text: "article" }
        Button { objectName: "button"; text: "b" }
      }
    })",
                    QUrl());
  // Ownership of the created window stays with this scope, so it is destroyed at the end of each
  // row.
  std::unique_ptr<QObject> root(component.create());
  QVERIFY2(root, qPrintable(component.errorString()));
  auto *window = qobject_cast<QQuickWindow *>(root.get());
  QVERIFY(window);
  // Key clicks reach the window's items only once it is active, so the test waits for activation
  // before pressing Space.
  window->requestActivate();
  QVERIFY(QTest::qWaitForWindowActive(window));

  int toggled = 0;
  // The playback action calls back into this counter instead of a real player, so the test counts
  // the toggles directly.
  TogglePlaybackAction::shared().setTogglePlayPause([&toggled] { ++toggled; });
  TogglePlaybackAction::shared().setPlayRequested(playRequested);
  // An empty focus name leaves focus where the window put it. A name that is not found also yields
  // null, and that row then skips the focus checks.
  QQuickItem *target = focus.isEmpty() ? nullptr : root->findChild<QQuickItem *>(focus);
  if (target) {
    target->forceActiveFocus();
    QCOMPARE(window->activeFocusItem(), target);
  }

  QTest::keyClick(window, Qt::Key_Space, modifiers);
  QCOMPARE(toggled, toggles);
  // Rows whose typed value is a null QString have no text to check. The text controls must show
  // the space typed into them.
  if (target && !typed.isNull()) QCOMPARE(target->property("text").toString(), typed);
}

void TestAppFrame::errorMailUri_data() {
  QTest::addColumn<QString>("error");
  QTest::addColumn<QByteArray>("encodedBody");

  // "আসসালামু 'আলাইকুম" and a new line, as UTF-8 percent-encoding.
  const QByteArray greeting = "%E0%A6%86%E0%A6%B8%E0%A6%B8%E0%A6%BE%E0%A6%B2%E0%A6%BE%E0%A6%AE%E0%A7%81%20%27"
                              "%E0%A6%86%E0%A6%B2%E0%A6%BE%E0%A6%87%E0%A6%95%E0%A7%81%E0%A6%AE%0A";
  // The body is the fixed greeting line, a newline, then the error, all percent-encoded as UTF-8.
  QTest::newRow("plain") << QStringLiteral("disk full") << greeting + "disk%20full";
  // &, = and # are escaped as %26, %3D and %23, so they cannot end the body or start a fragment.
  QTest::newRow("query delimiters stay inside the body") << QStringLiteral("a&b=c#d") << greeting + "a%26b%3Dc%23d";
  // % and + are escaped too (%25, %2B), so a decoder cannot read + as a space or a literal % as an
  // escape.
  QTest::newRow("percent and plus") << QStringLiteral("100% + more") << greeting + "100%25%20%2B%20more";
  QTest::newRow("bengali") << QStringLiteral("ফাইল নেই")
                           << greeting + "%E0%A6%AB%E0%A6%BE%E0%A6%87%E0%A6%B2%20%E0%A6%A8%E0%A7%87%E0%A6%87";
  QTest::newRow("several lines") << QStringLiteral("line1\nline2") << greeting + "line1%0Aline2";
  // An empty error leaves only the greeting and its newline in the body.
  QTest::newRow("empty") << QString() << greeting;
}

void TestAppFrame::errorMailUri() {
  QFETCH(QString, error);
  QFETCH(QByteArray, encodedBody);

  const QUrl uri = MainErrPageState::emailUri(QStringLiteral("support@velisto.example"), error);
  // The encoded form is compared byte for byte, which fixes the parameter order: subject first,
  // then body.
  QCOMPARE(uri.toEncoded(), "mailto:support@velisto.example?subject=velisto&body=" + encodedBody);
  QCOMPARE(uri.path(), QStringLiteral("support@velisto.example"));
  const QUrlQuery query(uri);
  QCOMPARE(query.queryItemValue(QStringLiteral("subject")), QStringLiteral("velisto"));
  // Fully decoding the body must give back the greeting line followed by the exact error text.
  QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
           QStringLiteral("আসসালামু 'আলাইকুম\n") + error);
}

void TestAppFrame::errorPageSendsTheMail() {
  // A stand-in for xdg-open that writes down what it was asked to open.
  QTemporaryDir dir;
  // A shell script stands in for the system opener and writes its first argument into the record
  // file.
  const QString script = dir.filePath(QStringLiteral("opener.sh"));
  const QString record = dir.filePath(QStringLiteral("opened.txt"));
  {
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // printf with '%s' writes the URI without a trailing newline, so the file holds exactly the
    // encoded URI that was opened.
    file.write("#!/bin/sh\nprintf '%s' \"$1\" > \"" + record.toUtf8() + "\"\n");
  }
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  OsSpecific::setOpenerForTest(script);
  // The destructor puts the default opener back on every exit, including an early return from a
  // failed QVERIFY.
  struct RestoreOpener {
    ~RestoreOpener() { OsSpecific::setOpenerForTest(QStringLiteral("xdg-open")); }
  } restoreOpener;

  MainErrPageState state;
  state.setErrorText(QStringLiteral("cannot create /x/log.txt"));
  // The report line shows the path part of the contact mailto address, which is the address
  // itself.
  QCOMPARE(state.reportText(), QStringLiteral("Please report to: ") + Const::CONTACT_EMAIL_URI().path());
  state.sendEmail();
  // The opener runs as a separate process, so the test polls until the record file exists and is
  // not empty.
  QTRY_VERIFY(QFile::exists(record) && QFileInfo(record).size() > 0);

  QFile opened(record);
  QVERIFY(opened.open(QIODevice::ReadOnly));
  // The opened URI must match the mail address built from the same address and error text.
  QCOMPARE(opened.readAll(),
           MainErrPageState::emailUri(Const::CONTACT_EMAIL_URI().path(), state.errorText()).toEncoded());
}

// A screen reader's press on the send button sends the mail.
void TestAppFrame::errorPageSendButtonAnswersAPress() {
  QTemporaryDir dir;
  QString record;
  // The helper returns a message when it fails to install the recording opener, and that message
  // is printed with the failure.
  const std::optional<QString> error = installRecordingOpener(dir, &record);
  QVERIFY2(!error, qPrintable(error.value_or(QString())));
  struct RestoreOpener {
    ~RestoreOpener() { OsSpecific::setOpenerForTest(QStringLiteral("xdg-open")); }
  } restoreOpener;
  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  // The page takes its error text as an initial property, set before the root object is created.
  engine.setInitialProperties({{QStringLiteral("errorText"), QStringLiteral("cannot create /x/log.txt")}});
  engine.load(ShellQml::url(QStringLiteral("MainErrPage.qml")));
  QCOMPARE(engine.rootObjects().size(), 1);
  auto *send = engine.rootObjects().first()->findChild<QQuickItem *>(QStringLiteral("sendEmailButton"));
  QVERIFY(send);
  // The press goes through the button's accessibility action interface, the path a screen reader
  // uses, and not through a mouse click.
  QAccessibleInterface *face = QAccessible::queryAccessibleInterface(send);
  QVERIFY(face && face->actionInterface());
  face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QTRY_VERIFY(QFile::exists(record) && QFileInfo(record).size() > 0);
  QFile opened(record);
  QVERIFY(opened.open(QIODevice::ReadOnly));
  // The encoded URI holds no raw line break, because the body's newline becomes %0A. So this
  // counts line breaks written around what the recording opener received.
  QCOMPARE(opened.readAll().count('\n'), 1);
}

void TestAppFrame::errorPageShowsAtMostTwentyLines_data() {
  QTest::addColumn<int>("lines");
  QTest::newRow("short error, all of it") << 3;
  QTest::newRow("long error, twenty lines and a scroll bar") << 60;
}

// Builds an error with the given number of lines and checks that the box is tall enough for at
// most twenty of them.
void TestAppFrame::errorPageShowsAtMostTwentyLines() {
  QFETCH(int, lines);
  QStringList text;
  for (int i = 1; i <= lines; ++i) text << QStringLiteral("line %1").arg(i);

  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  engine.setInitialProperties({{QStringLiteral("errorText"), text.join(u'\n')}});
  engine.load(ShellQml::url(QStringLiteral("MainErrPage.qml")));
  QCOMPARE(engine.rootObjects().size(), 1);
  auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
  QVERIFY(QTest::qWaitForWindowExposed(window));

  auto *area = window->findChild<QQuickItem *>(QStringLiteral("errorArea"));
  auto *box = window->findChild<QQuickItem *>(QStringLiteral("errorBox"));
  QVERIFY(area && box);
  QCOMPARE(area->property("text").toString(), text.join(u'\n'));
  QVERIFY(area->property("readOnly").toBool());
  // Line spacing is measured with the text area's own font, so the check holds at any zoom or font
  // size.
  const double line = QFontMetricsF(area->property("font").value<QFont>()).lineSpacing();
  const double padding = area->property("topPadding").toDouble() + area->property("bottomPadding").toDouble();
  // The number of visible lines is the box height without the top and bottom padding, divided by
  // the line spacing.
  const double shownLines = (box->height() - padding) / line;
  // Within half a line of the expected count: 3 for a 3-line error, and twenty for a 60-line one.
  QVERIFY2(shownLines > qMin(lines, 20) - 0.5 && shownLines < qMin(lines, 20) + 0.5, qPrintable(QString::number(shownLines)));
}

// An ftp URL is refused before any opener runs, and the failure becomes exactly one toast with
// this message.
void TestAppFrame::refusedLinkIsToasted() {
  QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
  QCoro::waitFor(Util::launchURIInSystem(QUrl(QStringLiteral("ftp://files.example/a"))));
  QCOMPARE(toasts.count(), 1);
  QCOMPARE(toasts.first().first().toString(),
           QStringLiteral("Could not open url, err; refused to open ftp://files.example/a"));
}

// Checks that the router keeps its stack, emits the observer's push and pop signals, and only asks
// the view to change for real navigations.
void TestAppFrame::routerReportsPushesAndPops() {
  AppRouter &router = AppRouter::shared();
  QSignalSpy pushed(&ROUTE_OBSERVER, &RouteObserver::didPush);
  QSignalSpy popped(&ROUTE_OBSERVER, &RouteObserver::didPop);
  QSignalSpy pushRequests(&router, &AppRouter::pushRequested);
  QSignalSpy popRequests(&router, &AppRouter::popRequested);

  // Reporting the initial route emits didPush but does not request a push, which is why there are
  // two didPush signals and one pushRequested.
  router.reportInitialRoute();
  // An unknown route is refused with no signal. Popping the only route is refused as well.
  QVERIFY(!router.pushNamed(QStringLiteral("/no-such-page")));
  QVERIFY(!router.pop()); // the initial route stays
  // The second entry of the stack (index 1) keeps the arguments it was pushed with.
  QVERIFY(router.pushNamed(QStringLiteral("/onboarding"), {{QStringLiteral("a"), 1}}));
  QCOMPARE(router.argumentsAt(1).value(QStringLiteral("a")).toInt(), 1);
  QVERIFY(router.pop());

  QCOMPARE(pushed.count(), 2);
  // didPush carries the new route and the previous one, which is empty for the initial route.
  QCOMPARE(pushed.at(0), (QVariantList{QStringLiteral("/onboarding"), QString()}));
  QCOMPARE(pushed.at(1), (QVariantList{QStringLiteral("/onboarding"), QStringLiteral("/onboarding")}));
  QCOMPARE(pushRequests.count(), 1);
  QCOMPARE(pushRequests.first().at(0).toUrl(), AppRouter::routeUrl(QStringLiteral("/onboarding")));
  QCOMPARE(popped.count(), 1);
  QCOMPARE(popRequests.count(), 1);
  QCOMPARE(router.stack(), QStringList{QStringLiteral("/onboarding")});
}

// Starts the whole main window with stored size 900 x 640 and checks start-up, layout, toasts and
// snack bars together.
void TestAppFrame::mainWindow() {
  freshPrefs({{"last_window_width", 900}, {"last_window_height", 640}});
  // The start-up page opens the databases: the shipped assets with the generated content database.
  const QString assets = QDir::tempPath() + QStringLiteral("/velisto-frame-assets-") + QString::number(getpid());
  // The process id in the directory name keeps simultaneous runs apart. Removing the directory
  // first clears anything a crashed run left behind.
  QDir(assets).removeRecursively();
  QVERIFY(QDir().mkpath(assets + QStringLiteral("/assets")));
  // The shipped assets are symlinked and not copied, and the generated database next to the binary
  // is linked beside them.
  const QDir source(QFileInfo(QStringLiteral(VELISTO_SOURCE_ASSETS_DIR)).canonicalFilePath());
  for (const QFileInfo &entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
    QFile::link(entry.filePath(), assets + QStringLiteral("/assets/") + entry.fileName());
  QFile::link(QCoreApplication::applicationDirPath() + QStringLiteral("/../assets/velisto.db"),
              assets + QStringLiteral("/assets/velisto.db"));
  Assets::setRootForTest(assets);
  // The destructor restores the asset root and deletes the temporary tree on every exit from the
  // test.
  struct RestoreAssets {
    QString dir;
    ~RestoreAssets() {
      Assets::setRootForTest(QString());
      QDir(dir).removeRecursively();
    }
  } restoreAssets{assets};
  FileUtil::resetForTest();
  // Initialisation must succeed here, and an empty result means it did.
  QVERIFY(!QCoro::waitFor(FileUtil::shared().initFromMain()));
  QSignalSpy pushes(&ROUTE_OBSERVER, &RouteObserver::didPush);

  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  NetworkImageCache::install(engine); // as main() does
  engine.load(ShellQml::url(QStringLiteral("Main.qml")));
  QCOMPARE(engine.rootObjects().size(), 1);
  auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
  QVERIFY(window);
  auto *frame = window->findChild<AppFrame *>(QStringLiteral("appFrame"));
  QVERIFY(frame);
  // The first frame shows the start-up page only: the mini player's view is
  // built after it.
  auto *miniPlayerLoader = window->findChild<QObject *>(QStringLiteral("miniPlayerLoader"));
  QVERIFY(miniPlayerLoader);
  // Before the window is exposed, no frame has been shown and the mini player loader is inactive.
  QVERIFY(!frame->firstFrameShown());
  QVERIFY(!miniPlayerLoader->property("active").toBool());
  QSignalSpy firstFrame(frame, &AppFrame::firstFrameShownChanged);
  QVERIFY(QTest::qWaitForWindowExposed(window));
  // The first frame flips the flag once, and that switches the mini player loader on.
  QTRY_VERIFY(frame->firstFrameShown());
  QCOMPARE(firstFrame.count(), 1);
  QVERIFY(miniPlayerLoader->property("active").toBool());

  // The navigator shows the start route, which lets the window handling start.
  auto *navigator = window->findChild<QQuickItem *>(QStringLiteral("navigator"));
  QVERIFY(navigator);
  auto *page = navigator->property("currentItem").value<QObject *>();
  QVERIFY2(page, navigator->property("currentItem").typeName());
  QCOMPARE(page->objectName(), QStringLiteral("pageOnboarding"));
  QCOMPARE(AppRouter::shared().currentRoute(), QStringLiteral("/onboarding"));
  QCOMPARE(pushes.count(), 1);
  QCOMPARE(pushes.first().first().toString(), QStringLiteral("/onboarding"));
  // Start-up opens the databases, so init may take long. The timeout here is 120 seconds instead
  // of the QTRY default.
  QTRY_VERIFY_WITH_TIMEOUT(AppFlags::shared().initDone(), 120000);
  QTRY_VERIFY(AppFlags::shared().bootDone());
  QCOMPARE(window->title(), QStringLiteral("Velisto"));
  // The stored 900 x 640 is applied once boot is done, which is later than the first frame.
  QTRY_COMPARE(window->size(), QSize(900, 640));
  QVERIFY(!window->findChild<QQuickItem *>(QStringLiteral("navigatorFallback"))->isVisible());

  // The mini player's slot and the padding that keeps pages clear of it.
  auto *slot = window->findChild<QQuickItem *>(QStringLiteral("miniPlayerSlot"));
  QVERIFY(slot);
  // The 76-high slot is anchored to the bottom of the content item. With no current content, the
  // navigator uses the full height.
  QCOMPARE(slot->height(), 76.0);
  QCOMPARE(slot->y() + slot->height(), window->contentItem()->height());
  QCOMPARE(navigator->height(), window->contentItem()->height());
  // Once there is current content, the padding of 76 + 16 = 92 is taken off the navigator's
  // height.
  frame->setHasCurrentContent(true);
  // The bar floats 16 above the bottom edge: the pages end above both.
  QCOMPARE(navigator->height(), window->contentItem()->height() - 92);

  // A toast raised from code, then one that replaces it.
  toast(QStringLiteral("first"), 60000);
  auto *toastPopup = window->findChild<QObject *>(QStringLiteral("toastPopup"));
  QVERIFY(toastPopup);
  QTRY_VERIFY(toastPopup->property("opened").toBool());
  // The second toast reuses the open popup, and only the label text changes while it stays
  // visible.
  toast(QStringLiteral("second"), 60000);
  QCOMPARE(window->findChild<QQuickItem *>(QStringLiteral("toastLabel"))->property("text").toString(),
           QStringLiteral("second"));
  QVERIFY(toastPopup->property("visible").toBool());
  const double outer = window->contentItem()->height();
  const double height = toastPopup->property("height").toDouble();
  QVERIFY(height > 0);
  // The toast is placed below centre by the factor 1.618 / 2. For example, a 600-high window with
  // a 40-high toast gives y = 560 * 0.809 = 453.04. It is centred horizontally.
  QCOMPARE(toastPopup->property("y").toDouble(), (outer - height) * 1.618 / 2);
  QCOMPARE(toastPopup->property("x").toDouble(),
           (window->contentItem()->width() - toastPopup->property("width").toDouble()) / 2);

  // A snack bar: style "p" in the palette's on-accent colour on its accent
  // colour, at the zoom; an error snack bar is white on red in style "p2".
  auto *snackPopup = window->findChild<QObject *>(QStringLiteral("snackPopup"));
  QVERIFY(snackPopup);
  auto *snackLabel = window->findChild<QQuickItem *>(QStringLiteral("snackLabel"));
  QVERIFY(snackLabel);
  const ColorPalette &palette = ThemeProvider::shared().palette();
  const double zoom = ThemeProvider::shared().appZoomRatio();
  // The check runs after the popup opens and compares the drawn text's font size, family and
  // colour, and the background colour.
  const auto snackShows = [&](const QString &text, int pixelSize, const QColor &textColor, const QColor &background) {
    QTRY_VERIFY(snackPopup->property("opened").toBool());
    QCOMPARE(snackLabel->property("text").toString(), text);
    auto *drawn = snackLabel->property("textItem").value<QQuickItem *>();
    QVERIFY(drawn);
    QCOMPARE(drawn->property("font").value<QFont>().pixelSize(), pixelSize);
    QCOMPARE(drawn->property("font").value<QFont>().family(), QStringLiteral("NotoSans"));
    QCOMPARE(drawn->property("color").value<QColor>(), textColor);
    auto *box = snackPopup->property("background").value<QQuickItem *>();
    QVERIFY(box);
    QCOMPARE(box->property("color").value<QColor>(), background);
  };
  ToastService::shared().snack(QStringLiteral("Copied"), 60000);
  // The size scales with the zoom and is rounded. A zoom of 1.25 gives qRound(16 * 1.25) = 20.
  snackShows(QStringLiteral("Copied"), qRound(16 * zoom), palette.onAccent(), palette.accent());
  // The error snack bar replaces it and is gone after its time.
  ToastService::shared().errorSnack(QStringLiteral("broken"), 1000);
  // The error style fixes white text on an opaque red, whatever the palette. After 1000 ms the
  // popup must hide.
  snackShows(QStringLiteral("broken"), qRound(14 * zoom), QColor(Qt::white), QColor::fromRgba(0xFFF44336));
  QTRY_VERIFY(!snackPopup->property("visible").toBool());
}

// Each row lists what the overlay is asked to show and the exact order of notes the screen reader
// should hear, one per request.
void TestAppFrame::toastsAreSpokenOnce_data() {
  // Steps: "toast:text", "snack:text", "error:text" (2 s each), "gone" (the
  // last toast's time passes).
  QTest::addColumn<QStringList>("steps");
  QTest::addColumn<QStringList>("spoken");
  QTest::newRow("a toast") << QStringList{"toast:Folder deleted!"} << QStringList{"Folder deleted!"};
  QTest::newRow("a toast replacing the one on screen")
      << QStringList{"toast:first", "toast:second"} << QStringList{"first", "second"};
  QTest::newRow("the same text twice") << QStringList{"toast:Copied!", "toast:Copied!"}
                                       << QStringList{"Copied!", "Copied!"};
  QTest::newRow("a toast after the last one went")
      << QStringList{"toast:Enter a folder name!", "gone", "toast:Enter a folder name!"}
      << QStringList{"Enter a folder name!", "Enter a folder name!"};
  QTest::newRow("a snack bar beside a toast") << QStringList{"toast:Refreshing", "snack:Copied"}
                                              << QStringList{"Refreshing", "Copied"};
  QTest::newRow("an error snack bar after a toast, which goes")
      << QStringList{"toast:Refreshing", "error:broken", "toast:again"}
      << QStringList{"Refreshing", "broken", "again"};
}

// Builds a bare window with the toast overlay and records every spoken note while the steps are
// replayed.
void TestAppFrame::toastsAreSpokenOnce() {
  QFETCH(QStringList, steps);
  QFETCH(QStringList, spoken);
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport QtQuick.Controls\nimport Velisto.Shell\n"
                    "ApplicationWindow { width: 400; height: 300; visible: true\n"
                    "  ToastOverlay { anchors.fill: parent } }\n",
                    QUrl());
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
  QVERIFY2(window, qPrintable(component.errorString()));
  // The recorder must find two notes in the window and report no faults before any step runs.
  SpokenNotes said(window.get());
  QCOMPARE(said.notes(), 2);
  QCOMPARE(said.faults(), QStringList());
  auto *toastPopup = window->findChild<QObject *>(QStringLiteral("toastPopup"));
  auto *snackPopup = window->findChild<QObject *>(QStringLiteral("snackPopup"));
  QVERIFY(toastPopup && snackPopup);
  for (const QString &step : steps) {
    // section() keeps everything after the first colon. "gone" has no colon and yields an empty
    // text, which sends it to the waiting branch.
    const QString text = step.section(u':', 1);
    if (step.startsWith(u"toast:")) {
      toast(text, 2000);
      QTRY_VERIFY(toastPopup->property("opened").toBool());
    } else if (step.startsWith(u"snack:") || step.startsWith(u"error:")) {
      if (step.startsWith(u"snack:"))
        ToastService::shared().snack(text, 2000);
      else
        ToastService::shared().errorSnack(text, 2000);
      QTRY_VERIFY(snackPopup->property("opened").toBool());
    } else {
      // A toast lasts 2 s, so 5 s leaves room for it to hide by itself.
      QTRY_VERIFY_WITH_TIMEOUT(!toastPopup->property("visible").toBool(), 5000);
    }
  }
  // Nothing more comes while they stay or go.
  QTest::qWait(100);
  // take() returns the notes heard so far. Equal text said twice must be heard twice, and nothing
  // must be heard twice for a single request.
  QCOMPARE(said.take(), spoken);
}

// A note shown when its page hides shows again with the page: it is not
// told to the bus again (Orca would say it again). A note said anew, while
// the page is shown or away, is told.
void TestAppFrame::noteNotSaidAgainWithItsPage() {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport QtQuick.Controls\nimport Velisto.Shell\n"
                    "ApplicationWindow { width: 400; height: 300; visible: true\n"
                    "  property alias page: page; property alias note: note\n"
                    "  Item { id: page; anchors.fill: parent\n"
                    "    SpokenNoteItem { id: note; text: 'Found 3 items'; showing: false } } }\n",
                    QUrl());
  QStringList told;
  // The hook sees every accessibility event. Only ObjectShow events from objects with the
  // Notification role are recorded, by their name.
  ModalPopups::setBusForTest([&told](QAccessibleEvent *event) {
    if (event->type() != QAccessible::ObjectShow) return;
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(event->object());
    if (face && face->role() == QAccessible::Notification) told << face->text(QAccessible::Name);
  });
  // The guard removes the hook on every exit, so later tests do not write into this test's list.
  auto done = qScopeGuard([] { ModalPopups::setBusForTest(nullptr); });
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
  QVERIFY2(window, qPrintable(component.errorString()));
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  auto *page = window->property("page").value<QQuickItem *>();
  auto *note = window->findChild<QQuickItem *>(QStringLiteral("spokenNote"));
  QObject *noteItem = window->property("note").value<QObject *>();
  QVERIFY(page && note && noteItem);
  // Offscreen there is no bridge: Qt's own show and hide events are told by
  // hand, as Qt sends them as the effective visibility changes.
  const auto tell = [note](QAccessible::Event type) {
    QAccessibleEvent event(note, type);
    ModalPopups::tellTheBus(&event);
  };
  // Tells the bus only when the note's effective visibility really changed, the same condition
  // under which Qt emits show and hide events.
  const auto show = [&](bool showing) {
    const bool was = note->isVisible();
    noteItem->setProperty("showing", showing);
    if (note->isVisible() != was) tell(showing ? QAccessible::ObjectShow : QAccessible::ObjectHide);
  };
  const auto showPage = [&](bool shown) {
    const bool was = note->isVisible();
    page->setVisible(shown);
    if (note->isVisible() != was) tell(shown ? QAccessible::ObjectShow : QAccessible::ObjectHide);
  };
  // The first show is told at once. The page hiding and showing again then leaves the list at one
  // entry.
  show(true);
  QCOMPARE(told, QStringList{u"Found 3 items"_qs});
  // The page goes and comes back: the note was said.
  showPage(false);
  showPage(true);
  QCOMPARE(told, QStringList{u"Found 3 items"_qs});
  // Said again while shown, as each say() does.
  show(false);
  show(true);
  QCOMPARE(told, (QStringList{u"Found 3 items"_qs, u"Found 3 items"_qs}));
  // A new note said while the page is away is told as the page shows.
  showPage(false);
  show(false);
  noteItem->setProperty("text", u"Found 4 items"_qs);
  show(true);
  showPage(true);
  QCOMPARE(told, (QStringList{u"Found 3 items"_qs, u"Found 3 items"_qs, u"Found 4 items"_qs}));
}

// Orca drops a notification that reaches it inside a flood of other events:
// a note said while the program still sends updates shows once they stop,
// and one said on a quiet bus at once.
void TestAppFrame::noteWaitsForAQuietBus() {
  // Offscreen there is no bridge, so Qt hands updates to no handler: they
  // go to the installed one here, as the bridge's updates do.
  SpokenNote note;
  // Installing null returns the current handler. Putting it back at once leaves everything
  // unchanged and gives the test a way to send updates itself.
  const QAccessible::UpdateHandler bus = QAccessible::installUpdateHandler(nullptr);
  QAccessible::installUpdateHandler(bus);
  QVERIFY(bus);
  QObject changing;
  QAccessibleEvent update(&changing, QAccessible::NameChanged);
  // One update marks the bus as busy just before the note is said.
  bus(&update);
  // The text and the count change at once, but the note is shown only after the bus has stayed
  // quiet.
  note.say(QStringLiteral("Folder deleted!"));
  QCOMPARE(note.text(), QStringLiteral("Folder deleted!"));
  QCOMPARE(note.spokenCount(), 1);
  QVERIFY(!note.showing());
  // A list filling in: updates every 50 ms for twice the quiet time.
  QElapsedTimer flood;
  flood.start();
  // Updates every 50 ms never leave a gap as long as the quiet time, so the note must stay hidden
  // for the whole flood.
  while (flood.elapsed() < 2 * SpokenNote::kQuietMs) {
    bus(&update);
    QTest::qWait(50);
    QVERIFY(!note.showing());
  }
  QTRY_VERIFY(note.showing());

  // Said again once the bus has been quiet for the quiet time: at once.
  QTest::qWait(SpokenNote::kQuietMs);
  note.say(QStringLiteral("Folder deleted!"));
  QVERIFY(note.showing());
  QCOMPARE(note.spokenCount(), 2);

  // A bus that never falls quiet still hears the note, late.
  bus(&update);
  // A fresh update makes the bus busy again. The loop below keeps it busy, so only the
  // longest-wait limit can make the note show.
  note.say(QStringLiteral("Saved"));
  QVERIFY(!note.showing());
  QElapsedTimer endless;
  endless.start();
  // Stops after twice the longest wait, so a note that never shows fails instead of hanging.
  while (!note.showing() && endless.elapsed() < 2 * SpokenNote::kLongestWaitMs) {
    bus(&update);
    QTest::qWait(50);
  }
  QVERIFY(note.showing());
}

// A toast shorter than the bus stays busy: its note is not dropped with the
// toast but said once the bus is quiet (within the note's own limit), then
// taken back.
void TestAppFrame::aShortToastIsSaidOnceTheBusIsQuiet() {
  ToastOverlayState overlay;
  const QAccessible::UpdateHandler bus = QAccessible::installUpdateHandler(nullptr);
  QAccessible::installUpdateHandler(bus);
  QVERIFY(bus);
  QObject changing;
  QAccessibleEvent update(&changing, QAccessible::NameChanged);
  bus(&update);
  // A toast that lasts exactly one quiet time hides while the bus is still flooded.
  constexpr int kToastMs = SpokenNote::kQuietMs;
  overlay.showToast(QStringLiteral("URL copied in clipboard!"), kToastMs);
  SpokenNote *note = overlay.toastNote();
  QVERIFY(overlay.toastVisible());
  QVERIFY(!note->showing());
  QElapsedTimer flood;
  flood.start();
  // The flood lasts three toast lengths, so the toast is gone long before the bus falls quiet.
  while (flood.elapsed() < 3 * kToastMs) {
    bus(&update);
    QTest::qWait(50);
    QVERIFY(!note->showing());
  }
  // The toast is already gone, yet its note is still waiting and shows only when the flood ends.
  QVERIFY(!overlay.toastVisible());
  QTRY_VERIFY(note->showing());
  QCOMPARE(note->text(), QStringLiteral("URL copied in clipboard!"));
  QCOMPARE(note->spokenCount(), 1);
  // Once released, the note is taken back within four times its show time, without being said a
  // second time.
  QTRY_VERIFY_WITH_TIMEOUT(!note->showing(), 4 * SpokenNote::kReleasedShowMs);
  QCOMPARE(note->spokenCount(), 1);
}

// QTEST_MAIN creates the application and runs the slots. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestAppFrame)
#include "tst_app_frame.moc"
