/*
 * Drives the reading pages' QML (the home screen, the archive pages and the pages pushed over
 * them) under Qt Test, and checks what a user sees and does: tab choice and its spoken note, tab
 * bar position, keyboard scrolling and focus order, accessibility roles and press actions, and
 * leaving by Back. Each test either builds a page into the shared m_window through open() or
 * showHome(), or makes its own window from inline QML. The tests work through shared singletons
 * (AppRouter, BackNavigation, ThemeProvider and SettingsProvider), whose state carries over from
 * one test to the next. init() resets the router before each test, and cleanup() fails the test on
 * any QML warning left over. Tests that move the tab bar put it back at the top before they end,
 * so later tests start from the same layout.
 */
#include "picture_server.h"
#include "qml_test_host.h"
#include "stdout_capture.h"
#include "test_content_db.h"
#include "test_env.h"

#include "reading/home/my_home_page_state.h"
#include "shell/app_router.h"
#include "shell/back_navigation.h"
#include "shell/modal_popups.h"
#include "store/helper/methods_db.h"
#include "shell/helper/fonts.h"
#include "shell/model/app_theme_data.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/helper/user_pref.h"

#include <QAccessible>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSet>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <functional>
#include <memory>

// Registers the statically linked QML modules, so that the inline QML's imports and the qrc pages
// resolve inside the test binary.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_ReadingPlugin)

// The home screen and the archive pages as a user meets them.
class TestHomeQml : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void cleanup();
  void tabsAndBarPositions_data();
  void tabsAndBarPositions();
  void tabBarArrows_data();
  void tabBarArrows();
  void tabNoteNotSaidAgainOnReturn();
  void pageIsEnteredByItsName();
  void drawerHomeEntryGoesToBlog();
  void cardOpensReaderFromArchivePage();
  void homeMenuInsideTheWindow();
  void pushedPagesLeave_data();
  void pushedPagesLeave();
  void topTitleBoldUnpadded();
  void bottomTabBarGrowsWithZoom();
  void layoutFollowsBarPosition_data();
  void layoutFollowsBarPosition();
  void keysScrollTheArchives_data();
  void keysScrollTheArchives();
  void comingBackKeepsTheListsPlace_data();
  void comingBackKeepsTheListsPlace();
  void appBarComesFirstInTheTabOrder_data();
  void appBarComesFirstInTheTabOrder();
  void aTipGoesWithThePointerAndTakesNoClick();
  void aPressActsOnce_data();
  void aPressActsOnce();
  void screenshots();

private:
  // Creates a page from the reading module's qml directory in the resources, sized to the window
  // and shown in it. The caller owns the item. The result is null when the component cannot be
  // created.
  std::unique_ptr<QQuickItem> open(const QString &file, const QVariantMap &properties = {});
  // Returns the first item that itemsNamed gives for the name under root, or null when there is
  // none. Where several items share a name, which one is "first" depends on the order itemsNamed
  // returns them in.
  QQuickItem *find(QQuickItem *root, const QString &name) {
    const QList<QQuickItem *> all = itemsNamed(root, name);
    return all.isEmpty() ? nullptr : all.first();
  }
  // Blocks on the theme provider's coroutine until the new tab bar position is stored, so QML
  // bindings see it before the next check.
  void setPosition(const QString &position) {
    QCoro::waitFor(ThemeProvider::shared().changeTabBarPosition(position, true));
  }
  // The home with its tab bar at position, shown in the window.
  std::unique_ptr<QQuickItem> showHome(const QString &position) {
    setPosition(position);
    auto home = open(QStringLiteral("MyHomePage.qml"));
    m_window.show();
    // On a window that never becomes exposed, the returned null is checked by the caller; the page
    // is still destroyed here through its unique_ptr.
    if (!QTest::qWaitForWindowExposed(&m_window)) return nullptr;
    return home;
  }

  // Kept for the whole run, because initTestCase hands it to prepareApp.
  QTemporaryDir m_dir;
  // The single engine behind every component the tests create. It is declared before m_window, so
  // the window is destroyed first and the engine outlives every page parented into it.
  QQmlEngine m_engine;
  // Host window for pages made by open(). It is sized once in initTestCase, and that size is
  // copied into every opened page.
  QQuickWindow m_window;
};

// Runs once before all tests: it prepares the app around the temporary directory, loads settings
// and theme, and has the engine watched.
void TestHomeQml::initTestCase() {
  // prepareApp returns an error message on failure and nothing on success, so the message becomes
  // the failure text.
  const std::optional<QString> error = QmlTestHost::prepareApp(m_dir, true);
  QVERIFY2(!error, qPrintable(error.value_or(QString())));
  QVERIFY(QmlTestHost::loadSettingsAndTheme());
  QmlTestHost::watchEngine(m_engine);
  // 700 by 900 is the size layoutFollowsBarPosition compares the tab edges against.
  m_window.resize(700, 900);
}

void TestHomeQml::init() {
  // With the router back at its starting state before each test, checks such as depth() == 2 after
  // a single push count from the same base.
  QmlTestHost::resetRouter();
}

void TestHomeQml::cleanup() {
  // std::exchange empties the global list as it takes it, so a failing test does not leave its
  // warnings to the next one.
  QStringList warnings = std::exchange(g_qmlWarnings, {});
  // The sample posts' pictures live on a host that tests never reach.
  warnings.removeIf([](const QString &w) { return w.contains(QLatin1String("QQuickImage")); });
  QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

// Loads the page's component from the reading module's qml resources.
std::unique_ptr<QQuickItem> TestHomeQml::open(const QString &file, const QVariantMap &properties) {
  QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/Velisto/Reading/qml/") + file));
  // A component with errors is only reported. createWithInitialProperties then yields no item, and
  // the null result lets the caller's QVERIFY fail.
  if (component.isError()) qWarning("%s", qPrintable(component.errorString()));
  QVariantMap all = properties;
  // insert replaces any size the caller passed. For example, open(file, {{"width", 100}}) still
  // produces a page 700 wide.
  all.insert(QStringLiteral("width"), m_window.width());
  all.insert(QStringLiteral("height"), m_window.height());
  auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(all));
  if (!item) return nullptr;
  // Only the visual parent is set; the QObject owner stays the returned unique_ptr. Deleting the
  // page therefore also removes it from the window.
  item->setParentItem(m_window.contentItem());
  return std::unique_ptr<QQuickItem>(item);
}

void TestHomeQml::tabsAndBarPositions_data() {
  QTest::addColumn<QString>("position");
  QTest::newRow("top") << "top";
  QTest::newRow("bottom") << "bottom";
}

// Opens on Audio; a tab key switches; the add-folder button only on
// Bookmark; the bar moves while the screen is open.
void TestHomeQml::tabsAndBarPositions() {
  // Run once with the tab bar at the top and once at the bottom.
  QFETCH(QString, position);
  auto home = showHome(position);
  QVERIFY(home);
  // The page exposes its state object through the homeState property, and the checks on tab index
  // and spoken note go through it.
  auto *state = home->property("homeState").value<MyHomePageState *>();
  QVERIFY(state);
  QCOMPARE(state->tabIndex(), MyHomePageState::kAudioTab);
  // The tab bar for the chosen position appears through bindings after creation, hence the retry.
  QTRY_VERIFY(find(home.get(), position == u"top" ? QStringLiteral("topTabBar") : QStringLiteral("bottomTabBar")));
  QVERIFY(find(home.get(), QStringLiteral("hostedViewMissing")) || find(home.get(), QStringLiteral("audioTab")));
  QVERIFY(!find(home.get(), QStringLiteral("addFolderButton")));
  QQuickItem *blog = find(home.get(), QStringLiteral("homeTab_blog"));
  QVERIFY(blog);
  // Keyboard focus on the Blog tab makes the Return below act on it.
  blog->forceActiveFocus();
  // Baseline taken before the press, so the count checks below measure only this test's
  // announcements.
  const int spoken = state->tabNote()->spokenCount();
  QTest::keyClick(&m_window, Qt::Key_Return);
  QCOMPARE(state->tabIndex(), MyHomePageState::kBlogTab);
  // The new tab is said once; the tab already selected says nothing again.
  QCOMPARE(state->tabNote()->spokenCount(), spoken + 1);
  QCOMPARE(state->tabNote()->text(), QStringLiteral("Blog tab selected"));
  QVERIFY(state->tabNote()->showing());
  // Several spokenNote items can exist; the last visible one found is the one checked for its
  // accessible name.
  QQuickItem *note = nullptr;
  for (QQuickItem *candidate : itemsNamed(home.get(), QStringLiteral("spokenNote")))
    if (candidate->property("visible").toBool()) note = candidate;
  QVERIFY(note);
  QCOMPARE(QAccessible::queryAccessibleInterface(note)->text(QAccessible::Name), QStringLiteral("Blog tab selected"));
  // A second Return lands on the tab that is already selected.
  QTest::keyClick(&m_window, Qt::Key_Return);
  QCOMPARE(state->tabNote()->spokenCount(), spoken + 1);
  // The Blog tab's archive must finish loading before any card item can exist.
  QTRY_VERIFY(state->hasArchive() && !state->loadRunning());
  QTRY_VERIFY(!itemsNamed(home.get(), QStringLiteral("articleCardHorizontal")).isEmpty() ||
              !itemsNamed(home.get(), QStringLiteral("articleCardVertical")).isEmpty());
  // Emits the tab's clicked signal directly instead of sending a mouse press.
  QMetaObject::invokeMethod(find(home.get(), QStringLiteral("homeTab_bookmark")), "clicked");
  QTRY_VERIFY(find(home.get(), QStringLiteral("addFolderButton")));
  // The other position, live.
  setPosition(position == u"top" ? QStringLiteral("bottom") : QStringLiteral("top"));
  QTRY_VERIFY(find(home.get(), position == u"top" ? QStringLiteral("bottomTabBar") : QStringLiteral("topTabBar")));
  // The selected tab survives the bar moving to the other edge.
  QCOMPARE(state->tabIndex(), MyHomePageState::kBookmarkTab);
  // Puts the bar back at the top for the tests that follow.
  setPosition(QStringLiteral("top"));
  m_window.hide();
}

void TestHomeQml::drawerHomeEntryGoesToBlog() {
  setPosition(QStringLiteral("top"));
  auto home = open(QStringLiteral("MyHomePage.qml"));
  QVERIFY(home);
  m_window.show();
  auto *state = home->property("homeState").value<MyHomePageState *>();
  // The drawer button comes from bindings after the page is created, hence the retry before
  // invoking it.
  QTRY_VERIFY(find(home.get(), QStringLiteral("drawerButton")));
  QMetaObject::invokeMethod(find(home.get(), QStringLiteral("drawerButton")), "clicked");
  QQuickItem *drawer = find(home.get(), QStringLiteral("appDrawer"));
  QVERIFY(drawer);
  // The drawer opens through an animation, so the opened property is polled.
  QTRY_VERIFY(drawer->property("opened").toBool());
  // The drawer's home signal is what its "/" entry emits.
  QMetaObject::invokeMethod(drawer, "home");
  // The home signal selects the Blog tab.
  QCOMPARE(state->tabIndex(), MyHomePageState::kBlogTab);
  QMetaObject::invokeMethod(drawer, "close");
  // Waits until the drawer has closed so the window hides with no popup open.
  QTRY_VERIFY(!drawer->property("opened").toBool());
  m_window.hide();
}

void TestHomeQml::cardOpensReaderFromArchivePage() {
  // With the router reset to one entry, this push sits at route index 1, which is the routeIndex
  // handed to the page below.
  AppRouter::shared().push(QString(), QStringLiteral("PageSinglePostType"),
                           {{QStringLiteral("postType"), QStringLiteral("post")}});
  auto page = open(QStringLiteral("PageSinglePostType.qml"), {{QStringLiteral("routeIndex"), 1}});
  QVERIFY(page);
  m_window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&m_window));
  // Cards exist only once the post type archive has loaded.
  QTRY_VERIFY(!itemsNamed(page.get(), QStringLiteral("cardTapArea")).isEmpty());
  QQuickItem *tap = itemsNamed(page.get(), QStringLiteral("cardTapArea")).first();
  QTest::qWait(50);
  // The click lands 20 pixels in from the right edge of the first card's tap area, halfway down
  // it.
  QTest::mouseClick(&m_window, Qt::LeftButton, {}, tap->mapToScene(QPointF(tap->width() - 20, tap->height() / 2)).toPoint());
  // A card tap pushes the single reader route.
  QTRY_COMPARE(AppRouter::shared().currentRoute(), AppRouter::singleRouteName());
  m_window.hide();
}

// The menu opens whole inside the window, even from the bar's right edge;
// its entries carry their labels as names and are pressed like clicks.
void TestHomeQml::homeMenuInsideTheWindow() {
  setPosition(QStringLiteral("top"));
  auto home = open(QStringLiteral("MyHomePage.qml"));
  QVERIFY(home);
  m_window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&m_window));
  QTRY_VERIFY(find(home.get(), QStringLiteral("homeMenuButton")));
  QMetaObject::invokeMethod(find(home.get(), QStringLiteral("homeMenuButton")), "clicked");
  // The menu is found through findChild as a QObject under the page, not in the visual item tree
  // that find() walks.
  QObject *menu = home->findChild<QObject *>(QStringLiteral("homeMenu"));
  QVERIFY(menu);
  QTRY_VERIFY(menu->property("opened").toBool());
  // The background is the visible frame, so its scene rectangle is what must fit the window.
  auto *frame = menu->property("background").value<QQuickItem *>();
  QVERIFY(frame);
  const QRectF box = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
  // Only the right, bottom and left edges are checked; on failure the frame's position and size
  // are printed.
  QVERIFY2(box.right() <= m_window.width() && box.bottom() <= m_window.height() && box.left() >= 0,
           qPrintable(QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
  const int count = menu->property("count").toInt();
  QVERIFY(count >= 2);
  QQuickItem *settings = nullptr;
  for (int i = 0; i < count; ++i) {
    QQuickItem *entry = nullptr;
    // Entries are fetched through the menu's invokable itemAt, one index at a time.
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i));
    QVERIFY(entry);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(entry);
    // Each entry's accessible name must equal its visible text.
    QCOMPARE(face->text(QAccessible::Name), entry->property("text").toString());
    if (entry->objectName() == u"homeMenu_settings") settings = entry;
  }
  QVERIFY(settings);
  QAccessibleInterface *face = QAccessible::queryAccessibleInterface(settings);
  QVERIFY(face->actionInterface());
  // Presses the settings entry the way a screen reader would, through the accessible press action.
  face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // Depth 2 means home plus exactly one pushed page, the settings page.
  QTRY_COMPARE(AppRouter::shared().depth(), 2);
  QCOMPARE(AppRouter::shared().top()->pageName, QStringLiteral("PageSettings"));
  // The menu must close after the press.
  QTRY_VERIFY(!menu->property("visible").toBool());
  m_window.hide();
}

namespace {
// A 700 by 700 window whose page host starts on a LoadingScaffold named firstPage. Returning to
// that name is how pushedPagesLeave knows Back took it to the start.
const char *kHostWindow = "import QtQuick\nimport QtQuick.Controls\nimport Velisto.Shell\n"
                          "ApplicationWindow {\n"
                          "  width: 700; height: 700; visible: true\n"
                          "  PageHost {\n"
                          "    anchors.fill: parent\n"
                          "    immediate: true\n"
                          "    initialItem: LoadingScaffold { objectName: 'firstPage'; title: 'First' }\n"
                          "  }\n"
                          "}\n";
}

// Crosses 8 routes with 3 ways out, for 24 rows named like "search, click".
void TestHomeQml::pushedPagesLeave_data() {
  QTest::addColumn<QString>("route");
  QTest::addColumn<QString>("way");
  for (const char *route : {"search", "latest", "lists", "authors", "categories", "post type", "category", "author"})
    for (const char *way : {"click", "press", "Escape"}) QTest::addRow("%s, %s", route, way) << route << way;
}

void TestHomeQml::tabBarArrows_data() {
  QTest::addColumn<QString>("position");
  QTest::newRow("top") << "top";
  QTest::newRow("bottom") << "bottom";
}

// Left and Right on a focused tab select its neighbour and take the focus
// there, round past either end. Each new tab is said once.
void TestHomeQml::tabBarArrows() {
  QFETCH(QString, position);
  auto home = showHome(position);
  QVERIFY(home);
  auto *state = home->property("homeState").value<MyHomePageState *>();
  QVERIFY(state);
  // Key clicks reach only the active window, so activation is awaited before any arrow key.
  m_window.requestActivate();
  QVERIFY(QTest::qWaitForWindowActive(&m_window));
  QQuickItem *audio = nullptr;
  // The assignment inside the retry keeps the tab found on the last try.
  QTRY_VERIFY((audio = find(home.get(), QStringLiteral("homeTab_audio"))));
  // Focus with TabFocusReason, as a keyboard user reaches the tab.
  audio->forceActiveFocus(Qt::TabFocusReason);
  const int spoken = state->tabNote()->spokenCount();
  struct Step { Qt::Key key; const char *tab; int index; };
  // Starting on Audio, Right goes to Blog, then Bookmark, then wraps to Audio. Left then wraps
  // back to Bookmark and goes on to Blog, so the cycle is Audio, Blog, Bookmark.
  const Step steps[] = {{Qt::Key_Right, "homeTab_blog", MyHomePageState::kBlogTab},
                        {Qt::Key_Right, "homeTab_bookmark", MyHomePageState::kBookmarkTab},
                        {Qt::Key_Right, "homeTab_audio", MyHomePageState::kAudioTab},
                        {Qt::Key_Left, "homeTab_bookmark", MyHomePageState::kBookmarkTab},
                        {Qt::Key_Left, "homeTab_blog", MyHomePageState::kBlogTab}};
  // Each step must add exactly one announcement to the running count.
  int said = spoken;
  for (const Step &step : steps) {
    QTest::keyClick(&m_window, step.key);
    QCOMPARE(state->tabIndex(), step.index);
    QQuickItem *tab = find(home.get(), QString::fromLatin1(step.tab));
    QVERIFY(tab);
    QTRY_VERIFY(tab->hasActiveFocus());
    QCOMPARE(state->tabNote()->spokenCount(), ++said);
  }
  QCOMPARE(state->tabNote()->text(), QStringLiteral("Blog tab selected"));
  // tabByArrow takes a tab and a direction: -1 from Audio wraps to Bookmark, and +1 from Bookmark
  // wraps to Audio.
  QCOMPARE(MyHomePageState::tabByArrow(MyHomePageState::kAudioTab, -1), MyHomePageState::kBookmarkTab);
  QCOMPARE(MyHomePageState::tabByArrow(MyHomePageState::kBookmarkTab, 1), MyHomePageState::kAudioTab);
  // A zero direction, or a tab index outside the three tabs such as 7, yields -1.
  QCOMPARE(MyHomePageState::tabByArrow(MyHomePageState::kBlogTab, 0), -1);
  QCOMPARE(MyHomePageState::tabByArrow(7, 1), -1);
  // Restores the top position that the other tests expect.
  setPosition(QStringLiteral("top"));
  m_window.hide();
}

// The note that said the new tab is taken back when a page covers the
// home: shown still as the home came back, it was said again each time.
void TestHomeQml::tabNoteNotSaidAgainOnReturn() {
  setPosition(QStringLiteral("top"));
  // Builds its own window with the home inside a page host, so that pushing a page really covers
  // the home.
  QQmlComponent component(&m_engine);
  component.setData("import QtQuick\nimport QtQuick.Controls\nimport Velisto.Shell\nimport Velisto.Reading\n"
                    "ApplicationWindow {\n  width: 700; height: 700; visible: true\n"
                    "  PageHost { anchors.fill: parent; immediate: true; initialItem: MyHomePage {} }\n}\n",
                    QUrl());
  std::unique_ptr<QQuickWindow> host(qobject_cast<QQuickWindow *>(component.create()));
  QVERIFY2(host, qPrintable(component.errorString()));
  host->requestActivate();
  QVERIFY(QTest::qWaitForWindowActive(host.get()));
  StdoutCapture quiet;
  // The page host's current page appears once the home is built; it is taken as the home.
  QTRY_VERIFY(BackNavigation::shared().page());
  QQuickItem *home = BackNavigation::shared().page();
  auto *state = home->property("homeState").value<MyHomePageState *>();
  QVERIFY(state);
  // Counts the spokenNote items that are visible right now.
  const auto shownNotes = [home] {
    int shown = 0;
    for (QQuickItem *note : itemsNamed(home, QStringLiteral("spokenNote"))) shown += note->isVisible() ? 1 : 0;
    return shown;
  };
  QQuickItem *blog = nullptr;
  QTRY_VERIFY((blog = find(home, QStringLiteral("homeTab_blog"))));
  blog->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(host.get(), Qt::Key_Return);
  QTRY_VERIFY(state->tabNote()->showing());
  // Exactly one note is visible after the Blog tab is chosen.
  QTRY_COMPARE(shownNotes(), 1);
  // The count after the first announcement; the return from the covering page must not add to it.
  const int spoken = state->tabNote()->spokenCount();
  // Pushing search covers the home; depth 2 means it sits on top.
  AppRouter::pushSearch();
  QTRY_COMPARE(AppRouter::shared().depth(), 2);
  QTRY_VERIFY(!state->tabNote()->showing());
  // Escape leaves the search page and the home is the current page again.
  QTest::keyClick(host.get(), Qt::Key_Escape);
  QTRY_COMPARE(AppRouter::shared().depth(), 1);
  QTRY_COMPARE(BackNavigation::shared().page(), home);
  QVERIFY(home->isVisible());
  // No note shows after the return, and nothing was announced again.
  QCOMPARE(shownNotes(), 0);
  QCOMPARE(state->tabNote()->spokenCount(), spoken);
  // A tab chosen after the return is said as before.
  find(home, QStringLiteral("homeTab_audio"))->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(host.get(), Qt::Key_Return);
  QTRY_COMPARE(shownNotes(), 1);
  QCOMPARE(state->tabNote()->text(), QStringLiteral("Audio tab selected"));
}

// A page is a named panel right in a plain container (no layered pane)
// whose texts are paragraphs, no labels: Orca 43 reads every label of a panel
// the focus enters. A card's texts are its description.
void TestHomeQml::pageIsEnteredByItsName() {
  setPosition(QStringLiteral("top"));
  // As the program's window does before any page is made.
  ModalPopups::installAccessibility();
  // The accessibility tree is only built while it is active. The scope guard turns it off again on
  // every way out of the test, failed checks included.
  QAccessible::setActive(true);
  auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
  QQmlComponent component(&m_engine);
  component.setData("import QtQuick\nimport QtQuick.Controls\nimport Velisto.Shell\nimport Velisto.Reading\n"
                    "ApplicationWindow {\n  width: 700; height: 700; visible: true\n"
                    // On the bus as in the program, where Qt makes it a layered pane.
                    "  PageHost { anchors.fill: parent; immediate: true; initialItem: MyHomePage {}\n"
                    "    Accessible.description: '' }\n}\n",
                    QUrl());
  std::unique_ptr<QQuickWindow> host(qobject_cast<QQuickWindow *>(component.create()));
  QVERIFY2(host, qPrintable(component.errorString()));
  QVERIFY(QTest::qWaitForWindowExposed(host.get()));
  StdoutCapture quiet;
  QTRY_VERIFY(BackNavigation::shared().page());
  QQuickItem *home = BackNavigation::shared().page();
  auto *state = home->property("homeState").value<MyHomePageState *>();
  // Switches to Blog directly through the state, without a key or a click.
  state->onTabChange(MyHomePageState::kBlogTab);
  QTRY_VERIFY(!itemsNamed(home, QStringLiteral("articleCardHorizontal")).isEmpty() ||
              !itemsNamed(home, QStringLiteral("articleCardVertical")).isEmpty());
  QAccessibleInterface *page = QAccessible::queryAccessibleInterface(home);
  // The home is a Pane whose accessible parent is the page host as a Client, with no layer in
  // between.
  QCOMPARE(page->role(), QAccessible::Pane);
  QAccessibleInterface *pageHost = page->parent();
  QVERIFY(pageHost);
  QCOMPARE(pageHost->role(), QAccessible::Client);
  // Walks the whole accessible subtree of the page breadth first, queueing each non-null child.
  QList<QAccessibleInterface *> pending{page};
  int texts = 0, cards = 0;
  while (!pending.isEmpty()) {
    QAccessibleInterface *face = pending.takeFirst();
    for (int i = 0; i < face->childCount(); ++i)
      if (QAccessibleInterface *child = face->child(i)) pending << child;
    // No StaticText may appear anywhere under the page; a failure names the offending text.
    QVERIFY2(face->role() != QAccessible::StaticText, qPrintable(face->text(QAccessible::Name)));
    // Named paragraphs are counted, and each must offer the text interface.
    if (face->role() == QAccessible::Paragraph && !face->text(QAccessible::Name).isEmpty()) {
      ++texts;
      QVERIFY(face->textInterface());
    }
    // A card is a button whose description starts with "Article". Its description must carry more
    // than that word alone.
    if (face->role() == QAccessible::Button && face->text(QAccessible::Description).startsWith(u"Article")) {
      ++cards;
      QVERIFY(face->text(QAccessible::Description).size() > QStringLiteral("Article").size());
    }
    // A control's own texts are said by its name, not listed beside it.
    if (face->role() == QAccessible::Button)
      for (int i = 0; i < face->childCount(); ++i)
        QVERIFY2(face->child(i)->role() != QAccessible::Paragraph, qPrintable(face->text(QAccessible::Name)));
  }
  // At least one named paragraph and one card must have been seen, so an empty tree cannot pass.
  QVERIFY(texts > 0);
  QVERIFY(cards > 0);
}

// Every pushed finding page carries the shared Back control at the leading
// edge of its bar (and no arrow of its own), and leaves by it or by a key.
void TestHomeQml::pushedPagesLeave() {
  QFETCH(QString, route);
  QFETCH(QString, way);
  QQmlComponent component(&m_engine);
  component.setData(kHostWindow, QUrl());
  std::unique_ptr<QQuickWindow> host(qobject_cast<QQuickWindow *>(component.create()));
  QVERIFY2(host, qPrintable(component.errorString()));
  host->requestActivate();
  QVERIFY(QTest::qWaitForWindowActive(host.get()));
  // Kept in scope until the test ends.
  StdoutCapture quiet;
  AppRouter &router = AppRouter::shared();
  // Category and author routes need records fetched from this site's content.
  const QString site = SettingsProvider::shared().site();
  if (route == u"search") AppRouter::pushSearch();
  else if (route == u"latest") router.push(QString(), QStringLiteral("PageLatest"), {});
  else if (route == u"lists") router.pushNamed(QStringLiteral("/lists"));
  else if (route == u"authors") router.pushNamed(QStringLiteral("/author"));
  else if (route == u"categories") router.pushNamed(QStringLiteral("/category"));
  else if (route == u"post type")
    router.push(QString(), QStringLiteral("PageSinglePostType"), {{QStringLiteral("postType"), QStringLiteral("post")}});
  else if (route == u"category") {
    // Takes the first category and the first author on the first page the content returns.
    const QList<Category> categories = QCoro::waitFor(Methods::getCategories(QString(), site));
    QVERIFY(!categories.isEmpty());
    AppRouter::category(categories.first());
  } else {
    const auto authors = QCoro::waitFor(Methods::getAuthors(1, QString(), site));
    QVERIFY(authors.ok() && !authors.value.authors.isEmpty());
    AppRouter::author(authors.value.authors.first(), site);
  }
  // Exactly one page pushed over the first page.
  QTRY_COMPARE(router.depth(), 2);
  // Waits until the page host has moved off firstPage to the pushed page.
  QTRY_VERIFY(BackNavigation::shared().page() &&
              BackNavigation::shared().page()->objectName() != QStringLiteral("firstPage"));
  QQuickItem *page = BackNavigation::shared().page();
  QTRY_VERIFY(!itemsNamed(page, QStringLiteral("appBarBack")).isEmpty());
  // Exactly one shared Back control, and no page-level back button beside it.
  QCOMPARE(itemsNamed(page, QStringLiteral("appBarBack")).size(), 1);
  QVERIFY(itemsNamed(page, QStringLiteral("pageBackButton")).isEmpty());
  QQuickItem *back = itemsNamed(page, QStringLiteral("appBarBack")).first();
  // Its left edge lies within 16 pixels of the window's left edge.
  QVERIFY(back->mapToScene(QPointF(0, 0)).x() < 16);
  QAccessibleInterface *face = QAccessible::queryAccessibleInterface(back);
  QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Back"));
  // The row picks the way out: a mouse click at the control's centre, the accessible press action,
  // or the Escape key.
  if (way == u"click")
    QTest::mouseClick(host.get(), Qt::LeftButton, {}, back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).toPoint());
  else if (way == u"press")
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  else
    QTest::keyClick(host.get(), Qt::Key_Escape);
  // Every way out must pop the page and bring back firstPage.
  QTRY_COMPARE(router.depth(), 1);
  QTRY_COMPARE(BackNavigation::shared().page()->objectName(), QStringLiteral("firstPage"));
}

// The top layout's title: style p, bold, no padding around it.
void TestHomeQml::topTitleBoldUnpadded() {
  // The theme in force before the test is saved and restored at the end.
  const AppThemeData before = ThemeProvider::shared().appThemeData();
  for (const QString &palette : {QStringLiteral("green"), QStringLiteral("dark")}) {
    AppThemeData theme;
    theme.directTheme = palette;
    QCoro::waitFor(ThemeProvider::shared().changeTheme(theme));
    // A fresh state for each palette reads the top bar from the theme just applied.
    MyHomePageState state;
    const AppBarData bar = state.topBar();
    QCOMPARE(bar.titleStyle, QStringLiteral("p"));
    QCOMPARE(bar.titleWeight, 700);
    QCOMPARE(bar.titlePaddingH, 0.0);
    QCOMPARE(bar.titlePaddingV, 0.0);
    QVERIFY(bar.titleTappable);
    // Hover and press only tint the bar: the text colour, faint.
    const QColor text = ThemeProvider::shared().paletteColors().text;
    for (const QColor &shade : {bar.titleHoverColor, bar.titleSplashColor}) {
      // Masking with 0xFFFFFF drops the alpha before comparing. For example, text 0xFF202020 and a
      // hover shade 0x14202020 both give 0x202020.
      QCOMPARE(shade.rgb() & 0xFFFFFF, text.rgb() & 0xFFFFFF);
      // The alpha must be above 0 and below 0.2, which keeps the tint faint; a failure names the
      // palette.
      QVERIFY2(shade.alphaF() > 0 && shade.alphaF() < 0.2, qPrintable(palette));
    }
  }
  QCoro::waitFor(ThemeProvider::shared().changeTheme(before));
}

// At a large zoom the bottom bar is as tall as its tabs need, never less than 54.
void TestHomeQml::bottomTabBarGrowsWithZoom() {
  setPosition(QStringLiteral("bottom"));
  // Saved so the zoom can be restored at the end.
  const double zoomBefore = ThemeProvider::shared().appZoomRatio();
  auto home = open(QStringLiteral("MyHomePage.qml"));
  QVERIFY(home);
  m_window.show();
  QTRY_VERIFY(find(home.get(), QStringLiteral("bottomTabBar")));
  QQuickItem *bar = find(home.get(), QStringLiteral("bottomTabBar"));
  // 54 is the bar's height at the zoom the run starts with.
  QCOMPARE(bar->height(), 54.0);
  // Doubles the zoom and waits for the provider to apply it.
  QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(2.0, true));
  QQuickItem *label = itemsNamed(find(home.get(), QStringLiteral("homeTab_blog")), QStringLiteral("tabLabel")).first();
  QTRY_VERIFY(bar->height() > 54.0);
  // Maps the bottom of the Blog tab's label into the bar; at zoom 2 it must still lie inside the
  // grown bar.
  const QPointF bottom = label->mapToItem(bar, QPointF(0, label->height()));
  QVERIFY2(bottom.y() <= bar->height(), qPrintable(QString::number(bottom.y())));
  QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(zoomBefore, true));
  setPosition(QStringLiteral("top"));
  m_window.hide();
}

void TestHomeQml::layoutFollowsBarPosition_data() {
  // Each row is the sequence of positions the bar takes while the screen stays open, starting from
  // the first entry.
  QTest::addColumn<QStringList>("positions");
  QTest::newRow("bottom, then top") << QStringList{"bottom", "top"};
  QTest::newRow("top, bottom, top") << QStringList{"top", "bottom", "top"};
  QTest::newRow("top, then bottom") << QStringList{"top", "bottom"};
  QTest::newRow("bottom, top, bottom") << QStringList{"bottom", "top", "bottom"};
}

// Whichever way the bar moved while the screen was open, the screen fills
// the window: its bar at the very top and its tabs down to the bottom edge.
void TestHomeQml::layoutFollowsBarPosition() {
  QFETCH(QStringList, positions);
  setPosition(positions.first());
  auto home = open(QStringLiteral("MyHomePage.qml"));
  QVERIFY(home);
  m_window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&m_window));
  for (const QString &position : positions) {
    setPosition(position);
    const bool top = position == u"top";
    // Waits for the bar belonging to the new position to exist.
    QTRY_VERIFY(find(home.get(), top ? QStringLiteral("homeTopBar") : QStringLiteral("bottomTabBar")));
    // A short pause lets the layout settle before edges are measured.
    QTest::qWait(20);
    // With the tab bar at the bottom, the bar expected at the very top is homeAppBar rather than
    // homeTopBar.
    QQuickItem *bar = find(home.get(), top ? QStringLiteral("homeTopBar") : QStringLiteral("homeAppBar"));
    QVERIFY(bar);
    QTRY_COMPARE(bar->mapToScene(QPointF(0, 0)).y(), 0.0);
    QQuickItem *tabs = find(home.get(), QStringLiteral("homeTabs"));
    const qreal tabsBottom = tabs->mapToScene(QPointF(0, tabs->height())).y();
    if (top) {
      // With the tab bar at the top, the tabs reach the window's bottom edge, 900 in this window.
      QCOMPARE(tabsBottom, qreal(m_window.height()));
    } else {
      QQuickItem *tabBar = find(home.get(), QStringLiteral("bottomTabBar"));
      QCOMPARE(tabBar->mapToScene(QPointF(0, tabBar->height())).y(), qreal(m_window.height()));
      // With the tab bar at the bottom, the bar ends at the window edge and the tabs end exactly
      // where the bar begins.
      QCOMPARE(tabsBottom, tabBar->mapToScene(QPointF(0, 0)).y());
    }
  }
  setPosition(QStringLiteral("top"));
  m_window.hide();
}

void TestHomeQml::keysScrollTheArchives_data() {
  QTest::addColumn<QString>("file");
  QTest::newRow("post type") << "PageSinglePostType.qml";
  QTest::newRow("category") << "PageSingleCategory.qml";
  QTest::newRow("author") << "PageSingleAuthor.qml";
}

// The page keys scroll an archive as they scroll the reader, from the
// moment it shows and from a focused card.
void TestHomeQml::keysScrollTheArchives() {
  QFETCH(QString, file);
  setPosition(QStringLiteral("top"));
  StdoutCapture quiet;
  const QString site = SettingsProvider::shared().site();
  // Each row pushes the route its page needs before the page is created.
  if (file == u"PageSinglePostType.qml") {
    AppRouter::shared().push(QString(), QStringLiteral("PageSinglePostType"), {{QStringLiteral("postType"), QStringLiteral("post")}});
  } else if (file == u"PageSingleCategory.qml") {
    const QList<Category> categories = QCoro::waitFor(Methods::getCategories(QString(), site));
    QVERIFY(!categories.isEmpty());
    // The category with the most posts is chosen, so its list is long enough to scroll.
    Category biggest = categories.first();
    for (const Category &c : categories)
      if (c.postIds().size() > biggest.postIds().size()) biggest = c;
    AppRouter::category(biggest);
  } else if (file == u"PageSingleAuthor.qml") {
    const auto authors = QCoro::waitFor(Methods::getAuthors(1, QString(), site));
    QVERIFY(authors.ok() && !authors.value.authors.isEmpty());
    AppRouter::author(authors.value.authors.first(), site);
  }
  // A height of 400 keeps the list shorter than its content; the checks below need at least 100
  // pixels of overflow.
  QVariantMap properties{{QStringLiteral("width"), m_window.width()}, {QStringLiteral("height"), 400}};
  // The page is bound to the route that was just pushed, at index depth - 1.
  if (file != u"MyHomePage.qml") properties.insert(QStringLiteral("routeIndex"), AppRouter::shared().depth() - 1);
  QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/Velisto/Reading/qml/") + file));
  std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
  QVERIFY2(page, qPrintable(component.errorString()));
  page->setParentItem(m_window.contentItem());
  m_window.show();
  m_window.requestActivate();
  QVERIFY(QTest::qWaitForWindowActive(&m_window));
  // Only a page that exposes homeState is switched to Blog. For the archive pages the cast yields
  // null and the line does nothing.
  if (auto *state = page->property("homeState").value<MyHomePageState *>()) state->onTabChange(MyHomePageState::kBlogTab);
  QTRY_VERIFY(!itemsNamed(page.get(), QStringLiteral("archiveList")).isEmpty());
  QQuickItem *list = itemsNamed(page.get(), QStringLiteral("archiveList")).first();
  QTRY_VERIFY(list->property("contentHeight").toReal() > list->height() + 100);
  const auto y = [list] { return list->property("contentY").toReal(); };
  // originY is the list's top position, and contentY is compared against it rather than against 0.
  const qreal top = list->property("originY").toReal();
  // Page Down right after the page shows must move the list by more than 100.
  QTest::keyClick(&m_window, Qt::Key_PageDown);
  QVERIFY2(y() > top + 100, qPrintable(QString::number(y())));
  QTest::keyClick(&m_window, Qt::Key_Home);
  // Home returns exactly to the top.
  QCOMPARE(y(), top);
  // From a focused card the arrows move the list.
  QQuickItem *card = itemsNamed(page.get(), QStringLiteral("cardTapArea")).value(0);
  QVERIFY(card);
  QQuickItem *focusable = card;
  while (focusable && !focusable->activeFocusOnTab()) focusable = focusable->parentItem();
  QVERIFY(focusable);
  focusable->forceActiveFocus();
  QTest::keyClick(&m_window, Qt::Key_Down);
  QVERIFY(y() > top);
  QTest::keyClick(&m_window, Qt::Key_End);
  // End scrolls to the last position: contentHeight - height + originY. For example, 3000 - 400 +
  // 0 gives 2600.
  QCOMPARE(y(), list->property("contentHeight").toReal() - list->height() + top);
  m_window.hide();
}

void TestHomeQml::comingBackKeepsTheListsPlace_data() {
  QTest::addColumn<QString>("page");
  QTest::newRow("home, Blog tab") << "home";
  QTest::newRow("post type archive") << "post type";
}

// Back from the reader the list is where the user left it: a card given
// the focus by the keyboard before, another one clicked in a list scrolled
// on since; the clicked card is the one the page was left from.
void TestHomeQml::comingBackKeepsTheListsPlace() {
  QFETCH(QString, page);
  setPosition(QStringLiteral("top"));
  StdoutCapture quiet;
  // A 700 by 500 host starts on the home, or on an empty Item when the archive is pushed over it
  // below.
  std::unique_ptr<QQuickWindow> host = QmlTestHost::pageHostWindow(
      m_engine, 700, 500, page == u"home" ? "'qrc:/Velisto/Reading/qml/MyHomePage.qml'" : "Item {}");
  QVERIFY(host);
  host->requestActivate();
  QVERIFY(QTest::qWaitForWindowActive(host.get()));
  AppRouter &router = AppRouter::shared();
  if (page == u"post type") {
    router.push(QString(), QStringLiteral("PageSinglePostType"), {{QStringLiteral("postType"), QStringLiteral("post")}});
    QTRY_COMPARE(router.depth(), 2);
  }
  // The depth the page sits at; each return from the reader must come back to it.
  const int depth = router.depth();
  QTRY_VERIFY(BackNavigation::shared().page());
  QQuickItem *shown = BackNavigation::shared().page();
  // Only the home is switched to its Blog tab; an archive page has no homeState.
  if (auto *state = shown->property("homeState").value<MyHomePageState *>()) state->onTabChange(MyHomePageState::kBlogTab);
  QTRY_VERIFY(!itemsNamed(shown, QStringLiteral("cardTapArea")).isEmpty());
  QQuickItem *list = itemsNamed(shown, QStringLiteral("archiveList")).value(0);
  QVERIFY(list);
  // At least 300 pixels of overflow, so the scroll to originY + 250 below is possible.
  QTRY_VERIFY(list->property("contentHeight").toReal() > list->height() + 300);
  // The loads of the first build are over, and with them their scrolls to the top.
  const QObject *loader = shown->property("homeState").value<QObject *>();
  if (!loader) loader = shown->property("pageState").value<QObject *>();
  if (loader && loader->property("loadRunning").isValid()) QTRY_VERIFY(!loader->property("loadRunning").toBool());
  QObject *scrollTop = nullptr;
  // The last animation among the list's siblings is taken as the scroll to the top. It must stop
  // first, or it could move the list after the offset is set.
  for (QObject *child : list->parentItem()->children())
    if (child->inherits("QQuickAbstractAnimation")) scrollTop = child;
  QVERIFY(scrollTop);
  QTRY_VERIFY(!scrollTop->property("running").toBool());
  // Climbs from a tap area to the card that takes Tab focus.
  const auto cardOf = [](QQuickItem *tap) {
    while (tap && !tap->activeFocusOnTab()) tap = tap->parentItem();
    return tap;
  };
  // Opens the reader with the given action and returns with Escape. It waits for the same depth
  // and the same page as before.
  const auto openAndComeBack = [&](const std::function<void()> &open) {
    open();
    QTRY_COMPARE(router.currentRoute(), AppRouter::singleRouteName());
    QTRY_VERIFY(BackNavigation::shared().page() != shown);
    QTest::keyClick(host.get(), Qt::Key_Escape);
    QTRY_COMPARE(router.depth(), depth);
    QTRY_COMPARE(BackNavigation::shared().page(), shown);
  };
  // The first card by the keyboard, Enter, Escape.
  QQuickItem *first = cardOf(itemsNamed(shown, QStringLiteral("cardTapArea")).first());
  QVERIFY(first);
  first->forceActiveFocus(Qt::TabFocusReason);
  openAndComeBack([&] { QTest::keyClick(host.get(), Qt::Key_Return); });
  // After the return, keyboard focus is back on the card it was opened from.
  QTRY_VERIFY(first->hasActiveFocus());
  // Scrolled on, a lower card fully in view is clicked.
  const qreal offset = list->property("originY").toReal() + 250;
  list->setProperty("contentY", offset);
  QQuickItem *clicked = nullptr;
  QPoint at;
  for (QQuickItem *tap : itemsNamed(shown, QStringLiteral("cardTapArea"))) {
    const QRectF box = tap->mapRectToItem(list, QRectF(0, 0, tap->width(), tap->height()));
    // Skips hidden tap areas, those closer than 40 pixels to the list's top or 10 to its bottom,
    // and the first card. The click therefore lands on a card that is fully in view.
    if (!tap->isVisible() || box.top() < 40 || box.bottom() > list->height() - 10 || cardOf(tap) == first) continue;
    clicked = cardOf(tap);
    at = tap->mapToScene(QPointF(tap->width() - 20, tap->height() / 2)).toPoint();
    break;
  }
  QVERIFY(clicked);
  openAndComeBack([&] { QTest::mouseClick(host.get(), Qt::LeftButton, {}, at); });
  // The failure text prints the focused item, the clicked card and the first card.
  QTRY_VERIFY2(clicked->hasActiveFocus(), qPrintable(QDebug::toString(host->activeFocusItem()) + QDebug::toString(clicked) + QDebug::toString(first)));
  // The scroll position set before the click is kept exactly.
  QCOMPARE(list->property("contentY").toReal(), offset);
  // Once the queued work of the return has run, the offset still holds.
  QCoreApplication::processEvents();
  QCOMPARE(list->property("contentY").toReal(), offset);
  // The window is destroyed here, while the engine it was built with still exists.
  host.reset();
}

void TestHomeQml::appBarComesFirstInTheTabOrder_data() {
  QTest::addColumn<QString>("position");
  QTest::newRow("tab bar at the top") << "top";
  QTest::newRow("tab bar at the bottom") << "bottom";
}

// Tab walks the app bar first (its menu button, title and actions), then
// the tabs and the content, wherever the tab bar is.
void TestHomeQml::appBarComesFirstInTheTabOrder() {
  QFETCH(QString, position);
  auto home = showHome(position);
  QVERIFY(home);
  auto *state = home->property("homeState").value<MyHomePageState *>();
  // The Blog tab is shown so cards can appear in the focus chain.
  state->onTabChange(MyHomePageState::kBlogTab);
  QTRY_VERIFY(!itemsNamed(home.get(), QStringLiteral("cardTapArea")).isEmpty());
  QTRY_VERIFY(find(home.get(), QStringLiteral("drawerButton")) && find(home.get(), QStringLiteral("drawerButton"))->isVisible());
  QStringList order;
  QSet<QQuickItem *> visited;
  QQuickItem *at = home.get();
  // Follows the forward focus chain for at most 500 steps. It stops early at a null item or at the
  // first item seen twice, which is where the chain wraps.
  for (int guard = 0; guard < 500; ++guard) {
    at = at->nextItemInFocusChain(true);
    if (!at || visited.contains(at)) break;
    visited.insert(at);
    // Only visible items inside the home count, and each object name only at its first occurrence,
    // so the list gives the position in which each name is first reached.
    if (home->isAncestorOf(at) && at->isVisible() && !order.contains(at->objectName())) order << at->objectName();
  }
  const qsizetype drawer = order.indexOf(QStringLiteral("drawerButton"));
  const qsizetype menu = order.indexOf(QStringLiteral("homeMenuButton"));
  const qsizetype tab = order.indexOf(QStringLiteral("homeTab_audio"));
  const qsizetype card = order.indexOf(QStringLiteral("articleCardHorizontal"));
  // The drawer button must come first, then the menu button, then the Audio tab. A card, when one
  // is reached, must come after the menu button.
  QVERIFY2(drawer == 0 && menu > drawer && tab > menu && (card < 0 || card > menu), qPrintable(order.join(u' ')));
  m_window.hide();
}

// A focused icon button's tip goes when the pointer leaves it, and a press
// where the tip shows reaches the control under it.
void TestHomeQml::aTipGoesWithThePointerAndTakesNoClick() {
  std::unique_ptr<QQuickWindow> host = QmlTestHost::pageHostWindow(m_engine, 400, 300);
  QVERIFY(host);
  host->requestActivate();
  QVERIFY(QTest::qWaitForWindowActive(host.get()));
  // A full-width Button counts its taps, and an icon button with a tip sits below it.
  auto holder = QmlTestHost::fromText(m_engine, *host,
                                      "import QtQuick.Controls\n"
                                      "Item { width: 400; height: 300\n"
                                      "  property int taps: 0\n"
                                      "  Button { objectName: 'under'; y: 40; width: 400; height: 60; onClicked: parent.taps++ }\n"
                                      "  IconToolButton { objectName: 'tipButton'; x: 180; y: 110; hoverEnabled: true; iconName: 'sync'; tip: 'Sync all' } }");
  QVERIFY(holder);
  QQuickItem *button = find(holder.get(), QStringLiteral("tipButton"));
  // Looks for a visible tooltip item in the window's overlay. An opacity above 0.9 means it has
  // finished fading in.
  const auto shownTip = [&host]() -> QQuickItem * {
    for (QQuickItem *layer : host->contentItem()->childItems())
      if (layer->inherits("QQuickOverlay"))
        for (QQuickItem *item : layer->childItems())
          if (item->parent() && item->parent()->inherits("QQuickToolTip") && item->isVisible() && item->opacity() > 0.9)
            return item;
    return nullptr;
  };
  // Keyboard focus alone brings the tip up.
  button->forceActiveFocus(Qt::TabFocusReason);
  QTRY_VERIFY(shownTip());
  QQuickItem *tip = shownTip();
  const QPoint inTip = tip->mapToScene(QPointF(tip->width() / 2, tip->height() / 2)).toPoint();
  QQuickItem *under = find(holder.get(), QStringLiteral("under"));
  // The tip's centre lies over the button that counts taps, so a click there shows whether the tip
  // takes the click.
  QVERIFY(under->contains(under->mapFromScene(inTip)));
  QTest::mouseClick(host.get(), Qt::LeftButton, {}, inTip);
  // The click passes through the tip to the button under it: exactly one tap.
  QTRY_COMPARE(holder->property("taps").toInt(), 1);
  // Focused again from the keyboard, then the pointer comes and goes.
  button->forceActiveFocus(Qt::TabFocusReason);
  QTRY_VERIFY(shownTip());
  QTest::mouseMove(host.get(), button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
  QTRY_VERIFY(button->property("hovered").toBool());
  // Moves the pointer to a corner of the window clear of both buttons.
  QTest::mouseMove(host.get(), QPoint(20, 280));
  QTRY_VERIFY(!button->property("hovered").toBool());
  QTRY_VERIFY(!shownTip());
  // The tip goes, but the keyboard focus stays on the button.
  QVERIFY(button->hasActiveFocus());
  holder.reset();
  host.reset();
}

// The home screen's Blog tab in both card styles and bar positions, the
// page-jump dialog, an archive page and the drawer, green and dark; run
// under xvfb-run with VELISTO_SHOT_DIR set to look at them.
// A screen reader's press on the home's controls taps once: one tab
// chosen, one page pushed, one drawer or menu opened.
void TestHomeQml::aPressActsOnce_data() {
  QTest::addColumn<QString>("opener");  // pressed first, to show the control
  QTest::addColumn<QString>("control"); // an object name, or its start
  QTest::addColumn<QString>("effect");
  QTest::newRow("tab") << QString() << "homeTab_blog" << "blog tab";
  QTest::newRow("icon button") << QString() << "drawerButton" << "drawer";
  QTest::newRow("drawer entry") << "drawerButton" << "appDrawerEntry_settings" << "one push";
  QTest::newRow("menu entry") << "homeMenuButton" << "homeMenu_settings" << "one push";
  QTest::newRow("article card") << "homeTab_blog" << "articleCard" << "one push";
}

void TestHomeQml::aPressActsOnce() {
  // opener is empty when the control is on the page from the start.
  QFETCH(QString, opener);
  QFETCH(QString, control);
  QFETCH(QString, effect);
  auto home = showHome(QStringLiteral("top"));
  QVERIFY(home);
  auto *state = home->property("homeState").value<MyHomePageState *>();
  QVERIFY(state);
  // Menus and drawers show in the window's overlay, beside the page.
  auto shown = [this](const QString &start) -> QQuickItem * {
    QList<QQuickItem *> pending{m_window.contentItem()};
    while (!pending.isEmpty()) {
      QQuickItem *item = pending.takeFirst();
      if (item->objectName().startsWith(start) && item->isVisible() && item->width() > 0) return item;
      pending << item->childItems();
    }
    return nullptr;
  };
  if (!opener.isEmpty()) {
    QTRY_VERIFY(shown(opener));
    // The opener is also pressed through accessibility, never clicked.
    QVERIFY(QmlTestHost::pressAccessibly(shown(opener)));
  }
  QQuickItem *target = nullptr;
  QTRY_VERIFY((target = shown(control)));
  QTest::qWait(300); // drawers and menus finish opening
  // Baseline depth, so "one push" can be checked as depth + 1.
  const int depth = AppRouter::shared().depth();
  QObject *drawer = home->findChild<QObject *>(QStringLiteral("appDrawer"));
  QVERIFY(drawer);
  QVERIFY(QmlTestHost::pressAccessibly(target));
  // Waited for as long as a loaded machine needs, then held: a second
  // action would show by now.
  if (effect == u"blog tab") QTRY_COMPARE(state->tabIndex(), MyHomePageState::kBlogTab);
  if (effect == u"drawer") QTRY_VERIFY(drawer->property("opened").toBool());
  if (effect == u"one push") QTRY_COMPARE(AppRouter::shared().depth(), depth + 1);
  QTest::qWait(300);
  if (effect == u"drawer") QVERIFY(drawer->property("opened").toBool());
  if (effect == u"one push") QCOMPARE(AppRouter::shared().depth(), depth + 1);
  // Closes the drawer and waits until the window has no open popup left, so nothing carries into
  // the next row.
  QMetaObject::invokeMethod(drawer, "close");
  QTRY_VERIFY(BackNavigation::openPopups(&m_window).isEmpty());
  m_window.hide();
}

void TestHomeQml::screenshots() {
  const QString dir = qEnvironmentVariable("VELISTO_SHOT_DIR");
  // The test is skipped unless a directory for the images is given.
  if (dir.isEmpty()) QSKIP("VELISTO_SHOT_DIR is not set");
  QDir().mkpath(dir);
  const AppThemeData before = ThemeProvider::shared().appThemeData();
  // Waits 400 ms so animations and loads settle, then saves the window as name.png in the
  // directory.
  auto shot = [&](const QString &name) {
    QTest::qWait(400);
    QVERIFY(m_window.grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
  };
  for (const QString &palette : {QStringLiteral("green"), QStringLiteral("dark")}) {
    AppThemeData theme;
    theme.directTheme = palette;
    // Each palette runs both bar positions and both card styles: four home shots, one drawer shot,
    // one archive shot and one jump shot.
    QCoro::waitFor(ThemeProvider::shared().changeTheme(theme));
    for (const QString &position : {QStringLiteral("top"), QStringLiteral("bottom")}) {
      setPosition(position);
      for (bool vertical : {false, true}) {
        QCoro::waitFor(SettingsProvider::shared().changeArticleCardStyle(vertical ? ArticleCardStyle::vertical
                                                                                  : ArticleCardStyle::horizontal));
        // A new home is made for each combination and is destroyed at the end of its loop pass.
        auto home = open(QStringLiteral("MyHomePage.qml"));
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        auto *state = home->property("homeState").value<MyHomePageState *>();
        state->onTabChange(MyHomePageState::kBlogTab);
        QTRY_VERIFY(state->hasArchive() && !state->isLoading());
        // Names come out like home_green_top_horizontal.
        shot(QStringLiteral("home_%1_%2_%3").arg(palette, position, vertical ? "vertical" : "horizontal"));
        // The drawer is shot once per palette, from the top-bar layout with horizontal cards.
        if (!vertical && position == u"top") {
          QMetaObject::invokeMethod(find(home.get(), QStringLiteral("drawerButton")), "clicked");
          shot(QStringLiteral("drawer_") + palette);
        }
      }
    }
    setPosition(QStringLiteral("top"));
    // The archive shot uses the top bar and horizontal cards.
    QCoro::waitFor(SettingsProvider::shared().changeArticleCardStyle(ArticleCardStyle::horizontal));
    AppRouter::shared().push(QString(), QStringLiteral("PageSinglePostType"),
                             {{QStringLiteral("postType"), QStringLiteral("post")}});
    // The page is bound to the route just pushed, at index depth - 1.
    auto page = open(QStringLiteral("PageSinglePostType.qml"), {{QStringLiteral("routeIndex"), AppRouter::shared().depth() - 1}});
    QTRY_VERIFY(!itemsNamed(page.get(), QStringLiteral("cardTapArea")).isEmpty());
    shot(QStringLiteral("archive_") + palette);
    // The page-jump dialog over a listing of many pages.
    ArchiveOptions options;
    options.postType = QStringLiteral("post");
    // An archive is built by hand with post type options and placed in a ComponentArchive made
    // from inline QML.
    const Archive big(ArchivePage::post, {}, 240, 0, 4500, {}, options);
    QQmlComponent component(&m_engine);
    component.setData("import QtQuick\nimport Velisto.Reading\nComponentArchive { }", QUrl());
    std::unique_ptr<QQuickItem> archive(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
        {{QStringLiteral("archive"), QVariant::fromValue(big)}, {QStringLiteral("width"), 700},
         {QStringLiteral("height"), 900}})));
    archive->setParentItem(m_window.contentItem());
    // Clicks the first pagination button whose pageNumber is -1, and only that one, before the
    // jump shot.
    for (QQuickItem *button : itemsNamed(archive.get(), QStringLiteral("paginationButton")))
      if (button->property("pageNumber").toInt() == -1) {
        QMetaObject::invokeMethod(button, "clicked");
        break;
      }
    shot(QStringLiteral("jump_") + palette);
  }
  // Restores the theme that was in force before the shots.
  QCoro::waitFor(ThemeProvider::shared().changeTheme(before));
  m_window.hide();
}

// Runs the private slots as one test binary. The moc include supplies the meta-object for the
// Q_OBJECT class defined in this .cpp.
QTEST_MAIN(TestHomeQml)
#include "tst_home_qml.moc"
