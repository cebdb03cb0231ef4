#include "picture_server.h"
#include "qml_test_host.h"
#include "stdout_capture.h"
#include "test_content_db.h"
#include "test_env.h"

#include "reading/home/my_home_page_state.h"
#include "shell/app_router.h"
#include "shell/helper/fonts.h"
#include "shell/model/app_theme_data.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/helper/user_pref.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <memory>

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
  void drawerHomeEntryGoesToBlog();
  void cardOpensReaderFromArchivePage();
  void screenshots();

private:
  std::unique_ptr<QQuickItem> open(const QString &file, const QVariantMap &properties = {});
  QQuickItem *find(QQuickItem *root, const QString &name) {
    const QList<QQuickItem *> all = itemsNamed(root, name);
    return all.isEmpty() ? nullptr : all.first();
  }
  void setPosition(const QString &position) {
    QCoro::waitFor(ThemeProvider::shared().changeTabBarPosition(position, true));
  }

  QTemporaryDir m_dir;
  QQmlEngine m_engine;
  QQuickWindow m_window;
};

void TestHomeQml::initTestCase() {
  const std::optional<QString> error = QmlTestHost::prepareApp(m_dir, true);
  QVERIFY2(!error, qPrintable(error.value_or(QString())));
  QVERIFY(QmlTestHost::loadSettingsAndTheme());
  QmlTestHost::watchEngine(m_engine);
  m_window.resize(700, 900);
}

void TestHomeQml::init() {
  QmlTestHost::resetRouter();
}

void TestHomeQml::cleanup() {
  QStringList warnings = std::exchange(g_qmlWarnings, {});
  // The sample posts' pictures live on a host that tests never reach.
  warnings.removeIf([](const QString &w) { return w.contains(QLatin1String("QQuickImage")); });
  QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

std::unique_ptr<QQuickItem> TestHomeQml::open(const QString &file, const QVariantMap &properties) {
  QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/Velisto/Reading/qml/") + file));
  if (component.isError()) qWarning("%s", qPrintable(component.errorString()));
  QVariantMap all = properties;
  all.insert(QStringLiteral("width"), m_window.width());
  all.insert(QStringLiteral("height"), m_window.height());
  auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(all));
  if (!item) return nullptr;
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
  QFETCH(QString, position);
  setPosition(position);
  auto home = open(QStringLiteral("MyHomePage.qml"));
  QVERIFY(home);
  m_window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&m_window));
  auto *state = home->property("homeState").value<MyHomePageState *>();
  QVERIFY(state);
  QCOMPARE(state->tabIndex(), MyHomePageState::kAudioTab);
  QTRY_VERIFY(find(home.get(), position == u"top" ? QStringLiteral("topTabBar") : QStringLiteral("bottomTabBar")));
  QVERIFY(find(home.get(), QStringLiteral("hostedViewMissing")) || find(home.get(), QStringLiteral("audioTab")));
  QVERIFY(!find(home.get(), QStringLiteral("addFolderButton")));
  QQuickItem *blog = find(home.get(), QStringLiteral("homeTab_blog"));
  QVERIFY(blog);
  blog->forceActiveFocus();
  QTest::keyClick(&m_window, Qt::Key_Space);
  QCOMPARE(state->tabIndex(), MyHomePageState::kBlogTab);
  QTRY_VERIFY(state->hasArchive() && !state->loadRunning());
  QTRY_VERIFY(!itemsNamed(home.get(), QStringLiteral("articleCardHorizontal")).isEmpty() ||
              !itemsNamed(home.get(), QStringLiteral("articleCardVertical")).isEmpty());
  QMetaObject::invokeMethod(find(home.get(), QStringLiteral("homeTab_bookmark")), "clicked");
  QTRY_VERIFY(find(home.get(), QStringLiteral("addFolderButton")));
  // The other position, live.
  setPosition(position == u"top" ? QStringLiteral("bottom") : QStringLiteral("top"));
  QTRY_VERIFY(find(home.get(), position == u"top" ? QStringLiteral("bottomTabBar") : QStringLiteral("topTabBar")));
  QCOMPARE(state->tabIndex(), MyHomePageState::kBookmarkTab);
  setPosition(QStringLiteral("top"));
  m_window.hide();
}

void TestHomeQml::drawerHomeEntryGoesToBlog() {
  setPosition(QStringLiteral("top"));
  auto home = open(QStringLiteral("MyHomePage.qml"));
  QVERIFY(home);
  m_window.show();
  auto *state = home->property("homeState").value<MyHomePageState *>();
  QTRY_VERIFY(find(home.get(), QStringLiteral("drawerButton")));
  QMetaObject::invokeMethod(find(home.get(), QStringLiteral("drawerButton")), "clicked");
  QQuickItem *drawer = find(home.get(), QStringLiteral("appDrawer"));
  QVERIFY(drawer);
  QTRY_VERIFY(drawer->property("opened").toBool());
  // The drawer's home signal is what its "/" entry emits.
  QMetaObject::invokeMethod(drawer, "home");
  QCOMPARE(state->tabIndex(), MyHomePageState::kBlogTab);
  QMetaObject::invokeMethod(drawer, "close");
  QTRY_VERIFY(!drawer->property("opened").toBool());
  m_window.hide();
}

void TestHomeQml::cardOpensReaderFromArchivePage() {
  AppRouter::shared().push(QString(), QStringLiteral("PageSinglePostType"),
                           {{QStringLiteral("postType"), QStringLiteral("post")}});
  auto page = open(QStringLiteral("PageSinglePostType.qml"), {{QStringLiteral("routeIndex"), 1}});
  QVERIFY(page);
  m_window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&m_window));
  QTRY_VERIFY(!itemsNamed(page.get(), QStringLiteral("cardTapArea")).isEmpty());
  QQuickItem *tap = itemsNamed(page.get(), QStringLiteral("cardTapArea")).first();
  QTest::qWait(50);
  QTest::mouseClick(&m_window, Qt::LeftButton, {}, tap->mapToScene(QPointF(tap->width() - 20, tap->height() / 2)).toPoint());
  QTRY_COMPARE(AppRouter::shared().currentRoute(), AppRouter::singleRouteName());
  m_window.hide();
}

// The home screen's Blog tab in both card styles and bar positions, the
// page-jump dialog, an archive page and the drawer, green and dark; run
// under xvfb-run with VELISTO_SHOT_DIR set to look at them.
void TestHomeQml::screenshots() {
  const QString dir = qEnvironmentVariable("VELISTO_SHOT_DIR");
  if (dir.isEmpty()) QSKIP("VELISTO_SHOT_DIR is not set");
  QDir().mkpath(dir);
  const AppThemeData before = ThemeProvider::shared().appThemeData();
  auto shot = [&](const QString &name) {
    QTest::qWait(400);
    QVERIFY(m_window.grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
  };
  for (const QString &palette : {QStringLiteral("green"), QStringLiteral("dark")}) {
    AppThemeData theme;
    theme.directTheme = palette;
    QCoro::waitFor(ThemeProvider::shared().changeTheme(theme));
    for (const QString &position : {QStringLiteral("top"), QStringLiteral("bottom")}) {
      setPosition(position);
      for (bool vertical : {false, true}) {
        QCoro::waitFor(SettingsProvider::shared().changeArticleCardStyle(vertical ? ArticleCardStyle::vertical
                                                                                  : ArticleCardStyle::horizontal));
        auto home = open(QStringLiteral("MyHomePage.qml"));
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        auto *state = home->property("homeState").value<MyHomePageState *>();
        state->onTabChange(MyHomePageState::kBlogTab);
        QTRY_VERIFY(state->hasArchive() && !state->isLoading());
        shot(QStringLiteral("home_%1_%2_%3").arg(palette, position, vertical ? "vertical" : "horizontal"));
        if (!vertical && position == u"top") {
          QMetaObject::invokeMethod(find(home.get(), QStringLiteral("drawerButton")), "clicked");
          shot(QStringLiteral("drawer_") + palette);
        }
      }
    }
    setPosition(QStringLiteral("top"));
    QCoro::waitFor(SettingsProvider::shared().changeArticleCardStyle(ArticleCardStyle::horizontal));
    AppRouter::shared().push(QString(), QStringLiteral("PageSinglePostType"),
                             {{QStringLiteral("postType"), QStringLiteral("post")}});
    auto page = open(QStringLiteral("PageSinglePostType.qml"), {{QStringLiteral("routeIndex"), AppRouter::shared().depth() - 1}});
    QTRY_VERIFY(!itemsNamed(page.get(), QStringLiteral("cardTapArea")).isEmpty());
    shot(QStringLiteral("archive_") + palette);
    // The page-jump dialog over a listing of many pages.
    ArchiveOptions options;
    options.postType = QStringLiteral("post");
    const Archive big(ArchivePage::post, {}, 240, 0, 4500, {}, options);
    QQmlComponent component(&m_engine);
    component.setData("import QtQuick\nimport Velisto.Reading\nComponentArchive { }", QUrl());
    std::unique_ptr<QQuickItem> archive(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
        {{QStringLiteral("archive"), QVariant::fromValue(big)}, {QStringLiteral("width"), 700},
         {QStringLiteral("height"), 900}})));
    archive->setParentItem(m_window.contentItem());
    for (QQuickItem *button : itemsNamed(archive.get(), QStringLiteral("paginationButton")))
      if (button->property("pageNumber").toInt() == -1) {
        QMetaObject::invokeMethod(button, "clicked");
        break;
      }
    shot(QStringLiteral("jump_") + palette);
  }
  QCoro::waitFor(ThemeProvider::shared().changeTheme(before));
  m_window.hide();
}

QTEST_MAIN(TestHomeQml)
#include "tst_home_qml.moc"
