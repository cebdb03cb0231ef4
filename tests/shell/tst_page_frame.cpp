/*
 * Checks the shell's page frame: the width and side-padding math of XSize, the splash and app bar
 * choice of LoadingScaffoldState, the list KeyScroll moves, the custom app bar's title controller,
 * and the QML pieces built on them, each loaded into a window by createWindow. Before each test,
 * init wipes the preferences and resets the theme and settings holders. Every test therefore
 * starts with nothing loaded and loads what it needs through loadSettings or the theme's
 * loadFromOnboarding. QML warnings are collected from initTestCase on, and cleanup fails any test
 * that left one, which is also how binding loops are caught. The last test loads Main.qml and
 * follows a theme load through to the AppFrame.
 */
#include "qml_warnings.h"
#include "test_env.h"

#include "stdout_capture.h"

#include "shell/app_frame.h"
#include "shell/components/custom_app_bar.h"
#include "shell/components/key_scroll.h"
#include "shell/components/loading_scaffold.h"
#include "shell/components/size.h"
#include "shell/components/static_widget.h"
#include "shell/helper/fonts.h"
#include "shell/model/app_theme_data.h"
#include "shell/model/site_data.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "shell/shell_qml.h"
#include "store/helper/user_pref.h"

#include <QDir>
#include <QFont>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

// Links the statically built shell QML module in, so "import Velisto.Shell" resolves in the
// windows made below.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)

namespace {


// Removes the data directory before UserPref reads it again, so each test sees empty preferences;
// splashAddressComesFromTheSetting relies on that.
void freshPrefs() {
  QDir(TestEnv::appSupportDir()).removeRecursively();
  UserPref::resetForTest();
  QCoro::waitFor(UserPref::shared().initFromMain());
}

void loadSettings() {
  // An empty result means the settings loaded; an error text fails the test and is printed.
  const std::optional<QString> error = QCoro::waitFor(SettingsProvider::shared().loadFromOnboarding());
  QVERIFY2(!error, qPrintable(error.value_or(QString())));
  QVERIFY(SettingsProvider::shared().isLoaded());
}

// A window holding the QML given, in the shell module.
std::unique_ptr<QObject> createWindow(QQmlEngine &engine, const QString &body) {
  // The body is placed inside an ApplicationWindow of 800 by 600 that is visible at once. On a QML
  // error the message is logged and a null pointer is returned, which each caller's
  // QVERIFY(window) catches.
  QQmlComponent component(&engine);
  const QString qml = QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\n"
                                     "import Velisto.Shell\n"
                                     "ApplicationWindow { width: 800; height: 600; visible: true\n") +
                      body + QStringLiteral("\n}\n");
  component.setData(qml.toUtf8(), QUrl());
  std::unique_ptr<QObject> root(component.create());
  if (!root) qWarning("%s", qPrintable(component.errorString()));
  return root;
}

} // namespace

class TestPageFrame : public QObject {
  Q_OBJECT

private slots:
  // Material is chosen before any QML is loaded, and the handler collects QML warnings for
  // cleanup.
  void initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    g_previousHandler = qInstallMessageHandler(collectQmlWarnings);
  }
  // Each test starts with no warnings, empty preferences, and neither the theme nor the settings
  // loaded.
  void init() {
    g_qmlWarnings.clear();
    freshPrefs();
    ThemeProvider::resetForTest();
    SettingsProvider::resetForTest();
  }
  void cleanup() { QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join(u'\n'))); }

  void spaceGrid_data();
  void spaceGrid();
  void spaceSingle_data();
  void spaceSingle();
  void sizesInQml();

  void splashUntilBothHoldersLoaded_data();
  void splashUntilBothHoldersLoaded();
  void appBarKind_data();
  void appBarKind();
  void splashAddressComesFromTheSetting();
  void scaffoldInQml();
  void keysScrollAShownList_data();
  void keysScrollAShownList();
  void loadingCenterInLayout();
  void iconButtonsKeepLigatureNames_data();
  void iconButtonsKeepLigatureNames();

  void customAppBarTitle();
  void customAppBarBorder_data();
  void customAppBarBorder();

  void shortLinkWithoutPostLogs();
  void shortLinkIsAButtonOverItsLabel();
  void iconLabelRowPlacesByMainAlign_data();
  void iconLabelRowPlacesByMainAlign();
  void iconLabelWrapCentres_data();
  void iconLabelWrapCentres();
  void imageBoxesCarryTheCardShadow_data();
  void imageBoxesCarryTheCardShadow();
  void dividerIsOneShadowLine();
  void iconsFollowTheTextScale();
  void siteFooterShowsTheCurrentSite();

  void themeNotificationReachesTheFrame();
};

// Columns are the window width and the card style, then the expected content width and side
// padding. With vertical cards the width steps down 1000, 800, 600, taking the widest step that
// fits, and below 640 the single column takes the whole window. The padding is half of what is
// left: 900 gives 800 and (900 - 800) / 2 = 50, and 640 gives 600 and 20. Horizontal cards are
// only capped at 1000.
void TestPageFrame::spaceGrid_data() {
  QTest::addColumn<double>("window");
  QTest::addColumn<int>("style"); // -1: none given
  QTest::addColumn<double>("width");
  QTest::addColumn<double>("sidePadding");
  const int vertical = int(ArticleCardStyle::vertical);
  const int horizontal = int(ArticleCardStyle::horizontal);
  QTest::newRow("1200 vertical: the cap") << 1200.0 << vertical << 1000.0 << 100.0;
  QTest::newRow("1000 vertical") << 1000.0 << vertical << 1000.0 << 0.0;
  QTest::newRow("900 vertical: 800") << 900.0 << vertical << 800.0 << 50.0;
  QTest::newRow("800 exactly: stays 800") << 800.0 << vertical << 800.0 << 0.0;
  QTest::newRow("700 vertical: 600") << 700.0 << vertical << 600.0 << 50.0;
  QTest::newRow("650 vertical") << 650.0 << vertical << 600.0 << 25.0;
  QTest::newRow("640: two columns") << 640.0 << vertical << 600.0 << 20.0;
  QTest::newRow("639: one column") << 639.0 << vertical << 639.0 << 0.0;
  QTest::newRow("600 exactly") << 600.0 << vertical << 600.0 << 0.0;
  QTest::newRow("no style counts as vertical") << 700.0 << -1 << 600.0 << 50.0;
  QTest::newRow("900 horizontal: only the cap") << 900.0 << horizontal << 900.0 << 0.0;
  QTest::newRow("1200 horizontal") << 1200.0 << horizontal << 1000.0 << 100.0;
}

void TestPageFrame::spaceGrid() {
  QFETCH(double, window);
  QFETCH(int, style);
  QFETCH(double, width);
  QFETCH(double, sidePadding);
  // -1 maps to no style, which the no-style row shows counts as vertical.
  const std::optional<ArticleCardStyle> cards = style < 0 ? std::nullopt : std::optional(ArticleCardStyle(style));
  const SizeGrid size = xSize::getSpaceGrid(window, cards);
  QCOMPARE(size.width, width);
  QCOMPARE(size.sidePadding, sidePadding);
  // The padding is applied on the left and right only, none at top or bottom.
  QCOMPARE(size.LRPadding(), QMarginsF(sidePadding, 0, sidePadding, 0));
}

// A single column is capped at 550 and centred: 1000 gives 550 and (1000 - 550) / 2 = 225. At 550
// or less it takes the whole window.
void TestPageFrame::spaceSingle_data() {
  QTest::addColumn<double>("window");
  QTest::addColumn<double>("width");
  QTest::addColumn<double>("sidePadding");
  QTest::newRow("1000") << 1000.0 << 550.0 << 225.0;
  QTest::newRow("550 exactly") << 550.0 << 550.0 << 0.0;
  QTest::newRow("narrow") << 400.0 << 400.0 << 0.0;
}

void TestPageFrame::spaceSingle() {
  QFETCH(double, window);
  QFETCH(double, width);
  QFETCH(double, sidePadding);
  const SizeSingle size = xSize::getSpaceSingle(window);
  QCOMPARE(size.width, width);
  QCOMPARE(size.sidePadding, sidePadding);
}

// The same math through the XSize QML singleton, whose grid flag selects horizontal cards.
// grid(700, false) gives 600 and 50, like the vertical row for 700; grid(900, true) gives 900 and
// 0; single(1000) gives 550 and 225.
void TestPageFrame::sizesInQml() {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  auto window = createWindow(engine, QStringLiteral(
      "readonly property var grid: XSize.grid(700, false)\n"
      "readonly property var wide: XSize.grid(900, true)\n"
      "readonly property var single: XSize.single(1000)\n"
      "readonly property string summary: [grid.width, grid.sidePadding,\n"
      "  wide.width, wide.sidePadding, single.width, single.sidePadding].join(\",\")"));
  QVERIFY(window);
  QCOMPARE(window->property("summary").toString(), QStringLiteral("600,50,900,0,550,225"));
}

// The splash stays until both the theme and the settings holder have loaded; either one alone is
// not enough.
void TestPageFrame::splashUntilBothHoldersLoaded_data() {
  QTest::addColumn<bool>("themeLoaded");
  QTest::addColumn<bool>("settingsLoaded");
  QTest::addColumn<bool>("splash");
  QTest::newRow("neither") << false << false << true;
  QTest::newRow("theme only: the site holder still loading") << true << false << true;
  QTest::newRow("site only") << false << true << true;
  QTest::newRow("both") << true << true << false;
}

void TestPageFrame::splashUntilBothHoldersLoaded() {
  QFETCH(bool, themeLoaded);
  QFETCH(bool, settingsLoaded);
  QFETCH(bool, splash);
  QObject owner;
  // A theme holder of the test's own, parented to owner, used next to the shared settings holder
  // that init reset.
  ThemeProvider theme(&owner);
  LoadingScaffoldState state(&theme, &SettingsProvider::shared());
  // While loading, the splash covers the page, so the busy indicator stays off until the splash
  // goes.
  state.setIsLoading(true);
  QVERIFY(state.showSplash());
  QVERIFY(!state.showBusy()); // the splash stands for everything
  QSignalSpy changed(&state, &LoadingScaffoldState::changed);

  if (themeLoaded) {
    QCoro::waitFor(theme.loadFromOnboarding());
    QTRY_VERIFY(changed.count() > 0); // the holder's notification, 500 ms after loading
  }
  if (settingsLoaded) loadSettings();
  QCOMPARE(state.showSplash(), splash);
  QCOMPARE(state.appBarKind(), splash ? QStringLiteral("none") : QStringLiteral("default"));
  // Once the splash is gone the busy indicator shows, since isLoading is still set.
  QCOMPARE(state.showBusy(), !splash);
  if (themeLoaded || settingsLoaded) QVERIFY(changed.count() > 0);
}

// useAppBar false gives "none" whatever the custom flag says; otherwise a custom bar replaces the
// default one.
void TestPageFrame::appBarKind_data() {
  QTest::addColumn<bool>("useAppBar");
  QTest::addColumn<bool>("custom");
  QTest::addColumn<QString>("kind");
  QTest::newRow("standard") << true << false << "default";
  QTest::newRow("custom replaces the standard") << true << true << "custom";
  QTest::newRow("no app bar, custom given: none") << false << true << "none";
  QTest::newRow("no app bar") << false << false << "none";
}

void TestPageFrame::appBarKind() {
  QFETCH(bool, useAppBar);
  QFETCH(bool, custom);
  QFETCH(QString, kind);
  QObject owner;
  ThemeProvider theme(&owner);
  // Both holders are loaded first, so the splash does not force "none".
  QCoro::waitFor(theme.loadFromOnboarding());
  loadSettings();
  LoadingScaffoldState state(&theme, &SettingsProvider::shared());
  state.setUseAppBar(useAppBar);
  state.setHasCustomAppBar(custom);
  QCOMPARE(state.appBarKind(), kind);
}

void TestPageFrame::splashAddressComesFromTheSetting() {
  // With no stored download URL the address is a built-in host. Once a URL is stored, only its
  // host part is shown.
  QCOMPARE(LoadingScaffoldState::splashAddress(), QStringLiteral("velisto.example"));
  QCoro::waitFor(UserPref::shared().prefs()->setString(QStringLiteral("product_download_url"),
                                                       QStringLiteral("https://get.velisto.example/app")));
  QCOMPARE(LoadingScaffoldState::splashAddress(), QStringLiteral("get.velisto.example"));
  // The logo URL points to a local file that must exist.
  QVERIFY(QFileInfo::exists(LoadingScaffoldState::logoUrl().toLocalFile()));
}

// The list the scrolling keys move in a page (a scope 600 high): the first
// shown one, breadth first, with room to draw and more to show than it has.
void TestPageFrame::keysScrollAShownList_data() {
  QTest::addColumn<QString>("children"); // of the scope
  QTest::addColumn<QString>("chosen");   // the list's object name; empty: none
  // Builds a Flickable's text, 300 by 300 with 2000 of content by default, so it has more to show.
  // The more argument is inserted before the closing brace, for example "visible: false; ".
  auto list = [](const QString &name, const QString &more = QString(), int width = 300, int height = 300,
                 int contentHeight = 2000) {
    return QStringLiteral("Flickable { objectName: '%1'; width: %2; height: %3; contentHeight: %4; ")
               .arg(name)
               .arg(width)
               .arg(height)
               .arg(contentHeight) +
           more + "}";
  };
  QTest::newRow("a shown list") << list("a") << "a";
  QTest::newRow("a hidden list is passed by") << list("a", "visible: false; ") + list("b") << "b";
  QTest::newRow("inside a hidden item") << "Item { visible: false; " + list("a") + "}" + list("b") << "b";
  // A list with no height or no width has no room to draw and is passed over.
  QTest::newRow("collapsed to no height") << list("a", {}, 300, 0) + list("b") << "b";
  QTest::newRow("collapsed to no width") << list("a", {}, 0, 300) + list("b") << "b";
  // Being only partly on screen does not rule a list out.
  QTest::newRow("partly below the window's edge") << list("a", "y: 450; ") << "a";
  QTest::newRow("partly left of the page") << list("a", "x: -200; ") << "a";
  // Content no taller than the list leaves nothing to scroll.
  QTest::newRow("a list with nothing more to show") << list("a", {}, 300, 300, 300) + list("b") << "b";
  // The search is breadth first: outer, a direct child of the scope, wins over inner, which sits
  // one level deeper even though it comes first.
  QTest::newRow("the page's own list before one inside it")
      << "Item { width: 300; height: 300; " + list("inner") + "}" + list("outer") << "outer";
  QTest::newRow("no list") << QStringLiteral("Item { width: 300; height: 300 }") << "";
}

void TestPageFrame::keysScrollAShownList() {
  QFETCH(QString, children);
  QFETCH(QString, chosen);
  QQmlEngine engine;
  // The children are placed directly in the scope item that KeyScroll searches.
  auto window = createWindow(engine, "Item { objectName: 'scope'; anchors.fill: parent; " + children + " }");
  QVERIFY(window);
  QQuickItem *scope = window->findChild<QQuickItem *>(QStringLiteral("scope"));
  QVERIFY(scope);
  QQuickItem *found = KeyScroll::scrollableIn(scope);
  QCOMPARE(found ? found->objectName() : QString(), chosen);
  // A flickable given as the scope is the one scrolled, whatever it holds.
  if (found) QCOMPARE(KeyScroll::scrollableIn(found), found);
  // The End key scrolls only when a list was found, and the return value says whether it did.
  QCOMPARE(KeyScroll::scroll(scope, Qt::Key_End, 0), !chosen.isEmpty());
  // After End, the chosen list has moved down from its top.
  if (found) QVERIFY(found->property("contentY").toDouble() > 0);
}

// plain is a scaffold with a title; bare turns its app bar off yet gives a custom one.
void TestPageFrame::scaffoldInQml() {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  auto window = createWindow(engine, QStringLiteral(
      "property alias plain: plain\nproperty alias bare: bare\n"
      "Column { anchors.fill: parent\n"
      "  LoadingScaffold { id: plain; objectName: \"plain\"; width: 400; height: 250; title: \"শিরোনাম\"\n"
      "    body: Component { Label { objectName: \"plainBody\"; text: \"body\" } } }\n"
      "  LoadingScaffold { id: bare; objectName: \"bare\"; width: 400; height: 250; useAppBar: false\n"
      "    customAppBar: Component { CustomAppBar { title: \"custom\" } }\n"
      "    body: Component { Label { text: \"bare body\" } } }\n"
      "}"));
  QVERIFY(window);
  auto *plain = window->property("plain").value<QQuickItem *>();
  auto *bare = window->property("bare").value<QQuickItem *>();
  QVERIFY(plain && bare);

  // Before loading: only the splash.
  QVERIFY(plain->property("showsSplash").toBool());
  // Neither the body nor the app bar is created while the splash shows.
  QVERIFY(!plain->property("bodyItem").value<QQuickItem *>());
  QVERIFY(!plain->property("appBarItem").value<QQuickItem *>());
  auto *address = plain->findChild<QQuickItem *>(QStringLiteral("splashAddress"));
  QVERIFY(address);
  // With no download URL stored, the splash shows the built-in address.
  QCOMPARE(address->property("text").toString(), QStringLiteral("velisto.example"));

  QCoro::waitFor(ThemeProvider::shared().loadFromOnboarding());
  loadSettings();
  // QTRY waits for the theme holder's change notification, which follows its load after a delay.
  QTRY_VERIFY(!plain->property("showsSplash").toBool());
  auto *body = plain->property("bodyItem").value<QQuickItem *>();
  QVERIFY(body);
  QCOMPARE(body->objectName(), QStringLiteral("plainBody"));
  auto *bar = plain->property("appBarItem").value<QQuickItem *>();
  QVERIFY(bar);
  // The standard bar takes its title from the scaffold's title.
  QCOMPARE(bar->property("barData").value<AppBarData>().title, QStringLiteral("শিরোনাম"));
  // useAppBar false wins over a custom bar.
  QVERIFY(!bare->property("appBarItem").value<QQuickItem *>());
  QVERIFY(bare->property("bodyItem").value<QQuickItem *>());

  // Busy: the indicator instead of the body.
  plain->setProperty("isLoading", true);
  // Setting isLoading removes the body that was already shown.
  QVERIFY(!plain->property("bodyItem").value<QQuickItem *>());
  QVERIFY(plain->findChild<QQuickItem *>(QStringLiteral("scaffoldBusy"))->property("visible").toBool());
}

// Two LoadingCenter items sit in a ColumnLayout: one sized by the layout, one at its natural size.
void TestPageFrame::loadingCenterInLayout() {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  auto window = createWindow(engine, QStringLiteral(
      "property alias layout: layout\n"
      "ColumnLayout { id: layout; anchors.fill: parent\n"
      "  LoadingCenter { objectName: \"sized\"; Layout.fillWidth: true; Layout.fillHeight: true }\n"
      "  LoadingCenter { objectName: \"natural\"; Layout.alignment: Qt.AlignHCenter }\n"
      "}"));
  QVERIFY(window);
  auto *quickWindow = qobject_cast<QQuickWindow *>(window.get());
  QVERIFY(quickWindow);
  // The window must be exposed before the layout gives its items their final sizes.
  QVERIFY(QTest::qWaitForWindowExposed(quickWindow));
  auto *layout = window->property("layout").value<QQuickItem *>();
  QVERIFY(layout);
  // QTRY waits until the layout has a height before anything is measured.
  QTRY_VERIFY(layout->height() > 0);

  for (const QString &name : {QStringLiteral("sized"), QStringLiteral("natural")}) {
    auto *center = layout->findChild<QQuickItem *>(name);
    QVERIFY2(center, qPrintable(name));
    auto *indicator = center->findChild<QQuickItem *>(QStringLiteral("loadingCenterIndicator"));
    auto *track = center->findChild<QQuickItem *>(QStringLiteral("loadingCenterTrack"));
    QVERIFY(indicator && track);
    // The natural size is the indicator's, and the indicator sits in the middle.
    QVERIFY(center->implicitWidth() > 0 && center->implicitHeight() > 0);
    QCOMPARE(center->implicitWidth(), indicator->implicitWidth());
    const QPointF middle = indicator->mapToItem(center, QPointF(indicator->width() / 2, indicator->height() / 2));
    // (anchors place the indicator on whole pixels)
    QVERIFY(qAbs(middle.x() - center->width() / 2) <= 0.5 && qAbs(middle.y() - center->height() / 2) <= 0.5);
    // The track lies under the arc, inside the indicator's padding.
    QCOMPARE(track->width(), indicator->property("availableWidth").toReal());
    // The track's border uses the palette's link colour.
    QCOMPARE(track->property("border").value<QObject *>()->property("color").value<QColor>(),
             ThemeProvider::shared().paletteColors().link);
  }
  auto *sized = layout->findChild<QQuickItem *>(QStringLiteral("sized"));
  // The layout-sized item fills the layout's width.
  QCOMPARE(sized->width(), layout->width());
  // The QML warning check in cleanup() catches a binding loop.
}

// Each row names an icon button component and the ligature text it must keep.
void TestPageFrame::iconButtonsKeepLigatureNames_data() {
  QTest::addColumn<QString>("component");
  QTest::addColumn<QString>("ligature");
  QTest::newRow("settings") << "BtnSettings" << "settings";
}

void TestPageFrame::iconButtonsKeepLigatureNames() {
  QFETCH(QString, component);
  QFETCH(QString, ligature);
  // The icon font must be registered for the ligature to draw as one glyph.
  Fonts::registerAll();
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  auto window = createWindow(engine, QStringLiteral("property alias button: button\n"
                                                    "property alias plain: plain\n"
                                                    "Row { %1 { id: button }\n"
                                                    "  ToolButton { id: plain; text: \"add\"; font.family: StaticWidget.iconFamily } }")
                                         .arg(component));
  QVERIFY(window);
  // Material upper-cases a tool button's label; without the fix the ligature is lost.
  auto *plain = window->property("plain").value<QQuickItem *>();
  QVERIFY(plain);
  // This is the control case: a plain tool button with the same font comes out upper-cased.
  QCOMPARE(plain->property("font").value<QFont>().capitalization(), QFont::AllUppercase);

  auto *button = window->property("button").value<QQuickItem *>();
  QVERIFY(button);
  QCOMPARE(button->property("text").toString(), ligature);
  auto *label = button->property("contentItem").value<QQuickItem *>();
  QVERIFY(label);
  const QFont font = label->property("font").value<QFont>();
  QCOMPARE(label->property("text").toString(), ligature);
  // Mixed case keeps the label's letters as written, which the ligature lookup needs.
  QCOMPARE(font.capitalization(), QFont::MixedCase);
  QCOMPARE(font.family(), StaticWidget::iconFamily());
  // Drawn as one square glyph, not as the letters of its name.
  QVERIFY2(label->implicitWidth() <= font.pixelSize() + 0.5,
           qPrintable(QString::number(label->implicitWidth())));
}

// The controller changes the title of a bar that has started, and setTitle reports whether it did
// anything.
void TestPageFrame::customAppBarTitle() {
  CustomAppBarController controller;
  QVERIFY(!controller.setTitle(QStringLiteral("early"))); // no bar built yet

  auto state = std::make_unique<CustomAppBarState>();
  // The controller is attached before start, and start shows the title set up to then.
  state->setController(&controller);
  state->setTitle(QStringLiteral("হোম"));
  state->start();
  QCOMPARE(state->shownTitle(), QStringLiteral("হোম"));
  QCOMPARE(state->appBar().title, QStringLiteral("হোম"));

  // Only the controller replaces the shown title.
  state->setTitle(QStringLiteral("ignored"));
  QCOMPARE(state->shownTitle(), QStringLiteral("হোম"));
  QSignalSpy changed(state.get(), &CustomAppBarState::changed);
  QVERIFY(controller.setTitle(QStringLiteral("অডিও")));
  QCOMPARE(state->shownTitle(), QStringLiteral("অডিও"));
  // One title set by the controller fires the change signal once.
  QCOMPARE(changed.count(), 1);

  // A bar that is gone takes nothing; neither does a disposed controller.
  state.reset();
  // With the bar gone, setTitle still returns true; only dispose makes it return false and clears
  // hasSetTitle.
  QVERIFY(controller.setTitle(QStringLiteral("after the bar")));
  controller.dispose();
  QVERIFY(!controller.hasSetTitle());
  QVERIFY(!controller.setTitle(QStringLiteral("after dispose")));
}

// The light palettes get a border of 1, the dark ones 0.25.
void TestPageFrame::customAppBarBorder_data() {
  QTest::addColumn<QString>("palette");
  QTest::addColumn<double>("borderWidth");
  QTest::newRow("green") << "green" << 1.0;
  QTest::newRow("sepia") << "sepia" << 1.0;
  QTest::newRow("dark") << "dark" << 0.25;
  QTest::newRow("dark_blue") << "dark_blue" << 0.25;
}

void TestPageFrame::customAppBarBorder() {
  QFETCH(QString, palette);
  QFETCH(double, borderWidth);
  // paletteNamed returns nothing for an unknown name, which fails the check here.
  const auto found = AppThemeData::paletteNamed(palette);
  QVERIFY(found);
  const PaletteColors colors(*found);
  // Each bar colour comes straight from the palette: border, background, icon from text, and
  // shadow. The title uses the h4 style and is centred.
  const AppBarData bar = CustomAppBarState::barData(colors, QStringLiteral("t"));
  QCOMPARE(bar.borderWidth, borderWidth);
  QCOMPARE(bar.borderColor, colors.border);
  QCOMPARE(bar.backgroundColor, colors.background);
  QCOMPARE(bar.iconColor, colors.text);
  QCOMPARE(bar.shadowColor, colors.shadow);
  QCOMPARE(bar.titleStyle, QStringLiteral("h4"));
  QVERIFY(bar.centerTitle);
}

void TestPageFrame::shortLinkWithoutPostLogs() {
  // A host becomes an https URL with no trailing slash.
  QCOMPARE(StaticWidget::siteHomeUrl(QStringLiteral("pelun.example")), QStringLiteral("https://pelun.example"));
  StdoutCapture out;
  // An ID with no post behind it ends in the logged error instead of a copied link.
  QCoro::waitFor(StaticWidget::copyShortLink(QStringLiteral("velisto"), 987654));
  QVERIFY(out.text().contains(QLatin1String("Error getting post, ID: 987654")));
}

namespace {
// The window's first item of that name below the property's item.
QQuickItem *named(QObject *window, const char *property, const QString &name) {
  auto *root = window->property(property).value<QQuickItem *>();
  if (!root) return nullptr;
  return name.isEmpty() ? root : root->findChild<QQuickItem *>(name);
}
} // namespace

// A tap on the ID itself (a selectable text) still copies the link, and the
// control is a keyboard-reachable button.
void TestPageFrame::shortLinkIsAButtonOverItsLabel() {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  auto window = createWindow(engine, QStringLiteral("property alias link: link\n"
                                                    "ShortLinkWithIcon { id: link; site: \"velisto\"; postId: 987654 }"));
  QVERIFY(window);
  auto *link = named(window.get(), "link", QString());
  auto *label = named(window.get(), "link", QStringLiteral("iconLabelWrapLabel"));
  QVERIFY(link && label);
  // The control is an abstract button, and its text is the post ID.
  QVERIFY(link->inherits("QQuickAbstractButton"));
  QCOMPARE(link->property("text").toString(), QStringLiteral("987654"));
  QVERIFY(link->activeFocusOnTab());
  auto *quickWindow = qobject_cast<QQuickWindow *>(window.get());
  QVERIFY(quickWindow);
  // The window is shown and exposed before the click, so the mouse event reaches the scene.
  quickWindow->show();
  QVERIFY(QTest::qWaitForWindowExposed(quickWindow));
  StdoutCapture out;
  // The click goes to the label's centre in scene coordinates, on top of the selectable text.
  const QPointF centre = label->mapToScene(QPointF(label->width() / 2, label->height() / 2));
  QTest::mouseClick(quickWindow, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  // The copy finishes later, so QTRY waits for its log line.
  QTRY_VERIFY(out.text().contains(QLatin1String("Error getting post, ID: 987654")));
}

// share is the part of the free width placed left of the content: a content 100 wide in the
// 400-wide row sits at 0, 150 or 300.
void TestPageFrame::iconLabelRowPlacesByMainAlign_data() {
  QTest::addColumn<QString>("align");
  QTest::addColumn<double>("share"); // of the free width left of the content
  QTest::newRow("start") << "Qt.AlignLeft" << 0.0;
  QTest::newRow("centre") << "Qt.AlignHCenter" << 0.5;
  QTest::newRow("end") << "Qt.AlignRight" << 1.0;
}

void TestPageFrame::iconLabelRowPlacesByMainAlign() {
  QFETCH(QString, align);
  QFETCH(double, share);
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  auto window = createWindow(engine, QStringLiteral("property alias row: row\n"
                                                    "IconLabelRow { id: row; width: 400; icon: \"timer\"; label: \"৫ মিনিট\"; "
                                                    "iconSpacing: 6; mainAlign: %1 }").arg(align));
  QVERIFY(window);
  auto *row = named(window.get(), "row", QString());
  auto *content = named(window.get(), "row", QStringLiteral("iconLabelRowContent"));
  QVERIFY(row && content);
  // The content must be narrower than the row for the alignment to show.
  QVERIFY(content->width() > 0 && content->width() < 400);
  // The row's natural width is its content's width.
  QCOMPARE(row->implicitWidth(), content->width());
  QCOMPARE(content->property("spacing").toDouble(), 6.0);
  QCOMPARE(content->x(), (400 - content->width()) * share);
}

// At 30, the icon, gap and label no longer fit on one line, so the label goes below the icon. The
// third row passes a text component of its own.
void TestPageFrame::iconLabelWrapCentres_data() {
  QTest::addColumn<double>("width");
  QTest::addColumn<bool>("oneLine");
  QTest::addColumn<bool>("ownText");
  QTest::newRow("wide: one centred line") << 400.0 << true << false;
  QTest::newRow("narrow: label on a line of its own") << 30.0 << false << false;
  QTest::newRow("a text view of its own") << 400.0 << true << true;
}

void TestPageFrame::iconLabelWrapCentres() {
  QFETCH(double, width);
  QFETCH(bool, oneLine);
  QFETCH(bool, ownText);
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  // Inserted before textStr, so the own component is given alongside the string.
  const QString text = ownText ? QStringLiteral("text: Component { Text { objectName: \"own\"; text: \"নিজের\" } }\n")
                               : QString();
  auto window = createWindow(engine, QStringLiteral("property alias wrap: wrap\n"
                                                    "IconLabelWrap { id: wrap; width: %1; icon: \"link\"; spacing: 8; "
                                                    "%2textStr: \"123456\" }").arg(width).arg(text));
  QVERIFY(window);
  auto *wrap = named(window.get(), "wrap", QString());
  auto *icon = named(window.get(), "wrap", QStringLiteral("iconLabelWrapIcon"));
  auto *label = named(window.get(), "wrap", QStringLiteral("iconLabelWrapLabel"));
  QVERIFY(wrap && icon && label);
  // The label holds the shown text as its item, which is the own Text when one is given.
  auto *shown = label->property("item").value<QQuickItem *>();
  QVERIFY(shown);
  QCOMPARE(shown->objectName() == u"own", ownText);
  if (!ownText) QCOMPARE(shown->property("text").toString(), QStringLiteral("123456"));
  if (oneLine) {
    // Icon, gap, label; the run centred across the width and both centred down it.
    QCOMPARE(label->x() - (icon->x() + icon->implicitWidth()), 8.0);
    const double left = icon->x();
    const double right = width - (label->x() + label->width());
    // The margins on both sides are equal, within half a pixel.
    QVERIFY2(qAbs(left - right) <= 0.5, qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
    QVERIFY(qAbs((icon->y() + icon->height() / 2) - (label->y() + label->height() / 2)) <= 0.5);
  } else {
    // When wrapped, the label starts below the icon, both are centred across the width, and the
    // height is the two stacked with no spacing.
    QVERIFY(label->y() >= icon->y() + icon->implicitHeight());
    QVERIFY(qAbs(icon->x() + icon->width() / 2 - width / 2) <= 0.5);
    QVERIFY(qAbs(label->x() + label->width() / 2 - width / 2) <= 0.5);
    QCOMPARE(wrap->implicitHeight(), icon->implicitHeight() + label->height());
  }
}

// Two image boxes, each of which must carry the palette's card shadow.
void TestPageFrame::imageBoxesCarryTheCardShadow_data() {
  QTest::addColumn<QString>("box");
  QTest::newRow("error") << "ImageErr { id: box; side: 100 }";
  QTest::newRow("placeholder") << "ImagePlaceholder { id: box; width: 120; height: 80; borderRadius: 5 }";
}

void TestPageFrame::imageBoxesCarryTheCardShadow() {
  QFETCH(QString, box);
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  auto window = createWindow(engine, QStringLiteral("property alias box: box\n") + box);
  QVERIFY(window);
  auto *item = named(window.get(), "box", QString());
  auto *shadow = named(window.get(), "box", QStringLiteral("cardShadow"));
  QVERIFY(item && shadow);
  // No border: the pen keeps Qt's unset defaults, which draw nothing.
  QCOMPARE(item->property("border").value<QObject *>()->property("width").toDouble(), 1.0);
  QCOMPARE(item->property("border").value<QObject *>()->property("color").value<QColor>(), QColor(Qt::black));
  // The first of the palette's card shadows is the one drawn.
  const BoxShadow expected = ThemeProvider::shared().palette().boxShadowCard().first();
  // Under the box, as large as the box and its spread, moved by the offset.
  QVERIFY(shadow->z() < 0);
  QCOMPARE(shadow->width(), item->width());
  QList<QQuickItem *> layers = shadow->childItems();
  // There are two layers under the box; the last is the coloured one checked here.
  QCOMPARE(layers.size(), 2);
  QCOMPARE(layers.last()->property("color").value<QColor>(), expected.color);
  // The layer is moved by the offset and grown by the spread on each side. An offset of 2 down and
  // a spread of 1 would put it 1 below the box's top and make it 2 wider.
  QCOMPARE(layers.last()->x(), expected.offset.x() - expected.spreadRadius);
  QCOMPARE(layers.last()->y(), expected.offset.y() - expected.spreadRadius);
  QCOMPARE(layers.last()->width(), item->width() + 2 * expected.spreadRadius);
}

void TestPageFrame::dividerIsOneShadowLine() {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  auto window = createWindow(engine, QStringLiteral("property alias line: line\n"
                                                    "Column { width: 300; Divider { id: line; width: parent.width } }"));
  QVERIFY(window);
  auto *line = named(window.get(), "line", QString());
  QVERIFY(line);
  // The divider is one pixel high, in the palette's shadow colour.
  QCOMPARE(line->height(), 1.0);
  QCOMPARE(line->property("color").value<QColor>(), ThemeProvider::shared().palette().shadow());
}

// The icon sizes follow the app zoom. The settings button's base is 24 pixels and the row's icon
// 16, so 1.5 gives 36 and 24, and 0.5 gives 12 and 8.
void TestPageFrame::iconsFollowTheTextScale() {
  Fonts::registerAll();
  ThemeProvider &theme = ThemeProvider::shared();
  QCoro::waitFor(theme.changeTheme(AppThemeData::DEFAULT)); // a palette's toolkit theme
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  auto window = createWindow(engine, QStringLiteral("property alias button: button\n"
                                                    "property alias row: row\n"
                                                    "Column { BtnSettings { id: button }\n"
                                                    "  IconLabelRow { id: row; icon: \"timer\"; label: \"x\"; iconSize: 16 } }"));
  QVERIFY(window);
  auto *button = named(window.get(), "button", QString());
  auto *row = named(window.get(), "row", QStringLiteral("iconLabelRowContent"));
  QVERIFY(button && row);
  // The icon is the content's first child, ahead of the label.
  auto *rowIcon = row->childItems().first();
  // The last zoom is 1.0, so the run ends at the normal scale.
  for (double zoom : {1.5, 0.5, 1.0}) {
    QCoro::waitFor(theme.changeAppZoomRatio(zoom, true));
    QCOMPARE(button->property("font").value<QFont>().pixelSize(), qRound(24 * zoom));
    QCOMPARE(rowIcon->property("font").value<QFont>().pixelSize(), qRound(16 * zoom));
  }
}

void TestPageFrame::siteFooterShowsTheCurrentSite() {
  // Loaded first, so the footer has a current site to show.
  loadSettings();
  const SiteData site = SettingsProvider::shared().siteDataOrEmpty();
  // Both texts must be non-empty for the comparisons below to mean anything.
  QVERIFY(!site.frontend.desc.isEmpty() && !site.frontend.host.isEmpty());
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  auto window = createWindow(engine, QStringLiteral("property alias siteFooter: footer\nSiteFooter { id: footer; width: 400 }"));
  QVERIFY(window);
  auto *footer = window->property("siteFooter").value<QQuickItem *>();
  QVERIFY(footer);
  auto *title = footer->findChild<QQuickItem *>(QStringLiteral("siteFooterTitle"));
  auto *desc = footer->findChild<QQuickItem *>(QStringLiteral("siteFooterDesc"));
  QVERIFY(title && desc);
  QCOMPARE(title->property("text").toString(), site.title());
  QCOMPARE(desc->property("text").toString(), site.frontend.desc);
  // What a tap on the title opens.
  QCOMPARE(footer->property("host").toString(), site.frontend.host);
}

void TestPageFrame::themeNotificationReachesTheFrame() {
  // A dark theme that does not follow the device, and a zoom of 1.25, are stored before Main.qml
  // is loaded, for the theme holder to read when it loads.
  AppThemeData dark;
  dark.isSyncWithDevice = false;
  dark.directTheme = QStringLiteral("dark");
  QCoro::waitFor(AppThemeData::writeStored(dark));
  QCoro::waitFor(UserPref::shared().setAppZoomRatio(1.25));

  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  engine.load(ShellQml::url(QStringLiteral("Main.qml")));
  QCOMPARE(engine.rootObjects().size(), 1);
  auto *frame = engine.rootObjects().first()->findChild<AppFrame *>(QStringLiteral("appFrame"));
  QVERIFY(frame);
  // The colour the frame shows before the theme has loaded.
  const QColor before = frame->backgroundColor();

  ThemeProvider &theme = ThemeProvider::shared();
  QSignalSpy notified(&theme, &ThemeProvider::changed);
  QCoro::waitFor(theme.loadFromOnboarding());
  if (notified.isEmpty()) QCOMPARE(frame->backgroundColor(), before); // the frame waits for the notification
  // QTRY waits for the delayed notification to carry the dark background to the frame.
  QTRY_COMPARE(frame->backgroundColor(), theme.paletteColors().background);
  QVERIFY(theme.paletteColors().isDark);
  QVERIFY(frame->backgroundColor() != before);
  QCOMPARE(frame->dangerColor(), theme.paletteColors().danger);
  // The stored zoom reaches the frame as its text scale.
  QCOMPARE(frame->textScale(), 1.25);
}

QTEST_MAIN(TestPageFrame)
#include "tst_page_frame.moc"
