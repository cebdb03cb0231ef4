/*
 * Tests the shared SettingsProvider: picking the site from the stored preference at onboarding,
 * falling back to the main site when a site's description cannot be loaded, switching sites, the
 * drawer items built from a site's menu, the article card style and its storage, the list of
 * active sites, and reading all of it from QML. State is shared across tests: preferences persist
 * through UserPref, the content database is opened once from the generated velisto.db, and
 * useAssets points Assets at a folder of hand-made site descriptions. init() restores the default
 * asset root and resets the provider before each test, so each one begins unloaded and reads the
 * shipped descriptions unless it replaces them.
 */
#include "test_env.h"

#include "stdout_capture.h"
#include "test_await.h"

#include "shell/model/site_data.h"
#include "shell/provider/settings_provider.h"
#include "store/constants/const.h"
#include "store/helper/assets.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>
#include <nlohmann/json.hpp>

// Registers the statically linked shell QML plugin that readableFromQml imports as Velisto.Shell.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)

using Json = nlohmann::ordered_json;

namespace {
// The provider under test; init() resets it so each test loads it again.
SettingsProvider &provider() { return SettingsProvider::shared(); }

// The raw preference text, used to check what a call stored.
std::optional<QString> storedText(const QString &key) { return UserPref::shared().prefs()->getString(key); }
// Waits for the write to finish so the next load reads the new value.
void store(const QString &key, const QString &value) {
  QCoro::waitFor(UserPref::shared().prefs()->setString(key, value));
}

// Top-level paths only; sub items are not included.
QStringList paths(const QList<NavItem> &items) {
  QStringList list;
  for (const NavItem &item : items) list << item.path;
  return list;
}

// Reads through Assets::path, so it takes the shipped description only while init()'s default root
// is in effect; a missing file aborts the whole run.
Json shippedAsset(const QString &site) {
  QFile f(Assets::path(QStringLiteral("assets/wp_sites/") + site + QStringLiteral(".json")));
  if (!f.open(QIODevice::ReadOnly)) qFatal("no shipped asset for %s", qPrintable(site));
  return Json::parse(f.readAll().toStdString());
}

// An asset folder of the test's own, holding the given descriptions only.
QString g_root;
int g_rootCounter = 0;
// Each call writes a new numbered folder, so no file from an earlier call is found; an empty map
// leaves a folder with no site descriptions at all.
void useAssets(const QMap<QString, Json> &sites) {
  g_root = TestEnv::root() + QStringLiteral("/assets-") + QString::number(++g_rootCounter);
  QDir().mkpath(g_root + QStringLiteral("/assets/wp_sites"));
  for (auto it = sites.cbegin(); it != sites.cend(); ++it) {
    QFile f(g_root + QStringLiteral("/assets/wp_sites/") + it.key() + QStringLiteral(".json"));
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write fixture");
    f.write(QByteArray::fromStdString(it.value().dump()));
  }
  Assets::setRootForTest(g_root);
}

QStringList g_qmlWarnings;
QtMessageHandler g_previousHandler = nullptr;
// Records warnings and criticals, then forwards every message to the handler that was installed
// before.
void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (type == QtWarningMsg || type == QtCriticalMsg) g_qmlWarnings.append(message);
  if (g_previousHandler) g_previousHandler(type, context, message);
}
} // namespace

class TestSettingsProvider : public QObject {
  Q_OBJECT

private slots:
  // Removing the app support folder first gives a run with no stored preferences;
  // addActiveSiteKeepsOrderOnce calls this again to reopen the database it dropped.
  void initTestCase() {
    QDir(TestEnv::appSupportDir()).removeRecursively();
    QCoro::waitFor(UserPref::shared().initFromMain());
    // The generated content database: every site has posts and categories there.
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../assets/velisto.db");
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    DbOpenOptions options;
    options.external = true;
    const DbOpenResult opened = await(Database::open(path, options));
    QVERIFY(opened.ok());
    Repo::shared().dbMain = opened.db;
  }
  void init() {
    Assets::setRootForTest(QString());
    SettingsProvider::resetForTest();
  }

  // An unknown stored key falls back to the main site; both drawers end with the same five
  // entries.
  void loadFromOnboarding_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("site");
    QTest::addColumn<QStringList>("drawer");
    const QStringList tail{QStringLiteral("/author"), QStringLiteral("/lists"), QStringLiteral("/category"),
                           QStringLiteral("/about"), QStringLiteral("/contact")};
    QTest::newRow("stored site") << QStringLiteral("pelun") << QStringLiteral("pelun")
                                 << QStringList{QStringLiteral("/"), QStringLiteral("/parenting/"),
                                                QStringLiteral("/category/shikkha"), QStringLiteral("/category/shastho/"),
                                                QStringLiteral("/category/projukti/")} +
                                        tail;
    QTest::newRow("unknown stored key") << QStringLiteral("xyz") << QStringLiteral("velisto")
                                        << QStringList{QStringLiteral("/"), QStringLiteral("/series/"),
                                                       QStringLiteral("/category/jibon-o-samaj"),
                                                       QStringLiteral("/category/poribar/"),
                                                       QStringLiteral("/category/itihas/"),
                                                       QStringLiteral("/category/sahitto/")} +
                                               tail;
  }
  // The second load after storing another site shows that loading happens once: the site stays and
  // no second changed signal arrives.
  void loadFromOnboarding() {
    QFETCH(QString, stored);
    QFETCH(QString, site);
    QFETCH(QStringList, drawer);
    store(QStringLiteral("site"), stored);
    QSignalSpy changed(&provider(), &SettingsProvider::changed);
    QCOMPARE(QCoro::waitFor(provider().loadFromOnboarding()), std::nullopt);
    QVERIFY(provider().isLoaded());
    QCOMPARE(provider().site(), site);
    QVERIFY(provider().siteData());
    QCOMPARE(provider().siteData()->name, site);
    QCOMPARE(paths(provider().drawerItems()), drawer);
    // With the full content database every site in Const::SITES is active.
    QCOMPARE(provider().activeSites(), Const::SITES());
    QCOMPARE(changed.count(), 1);
    // Horizontal is what the provider reports here, before cardStyle stores a choice.
    QCOMPARE(provider().articleCardStyle(), ArticleCardStyle::horizontal);

    // Once per run.
    store(QStringLiteral("site"), QStringLiteral("tolk"));
    QCOMPARE(QCoro::waitFor(provider().loadFromOnboarding()), std::nullopt);
    QCOMPARE(provider().site(), site);
    QCOMPARE(changed.count(), 1);
  }

  // The site's description lacks "frontend", so it fails to load: the provider logs the error,
  // falls back to the main site and still counts as loaded with no error returned.
  void storedSiteWithBrokenAssetFallsBack() {
    Json broken = shippedAsset(QStringLiteral("ulvo"));
    broken.erase("frontend");
    useAssets({{QStringLiteral("velisto"), shippedAsset(QStringLiteral("velisto"))}, {QStringLiteral("ulvo"), broken}});
    store(QStringLiteral("site"), QStringLiteral("ulvo"));
    StdoutCapture out;
    QCOMPARE(QCoro::waitFor(provider().loadFromOnboarding()), std::nullopt);
    QCOMPARE(provider().site(), QStringLiteral("velisto"));
    QCOMPARE(provider().siteData()->name, QStringLiteral("velisto"));
    QVERIFY(provider().isLoaded());
    const QString log = out.text();
    QVERIFY(log.contains(QStringLiteral("error loading site data: ")));
    QVERIFY(log.contains(QStringLiteral("failed to load site data for ulvo")));
  }

  // With no descriptions at all even the main site cannot load, so the error is returned and
  // nothing is loaded or announced.
  void mainSiteRequired() {
    useAssets({});
    store(QStringLiteral("site"), QStringLiteral("qz"));
    QSignalSpy changed(&provider(), &SettingsProvider::changed);
    const std::optional<QString> error = QCoro::waitFor(provider().loadFromOnboarding());
    QVERIFY(error);
    QVERIFY2(error->startsWith(QStringLiteral("failed to load site data for velisto")), qPrintable(*error));
    QVERIFY(!provider().isLoaded());
    QVERIFY(!provider().siteData());
    QCOMPARE(changed.count(), 0);
  }

  // Keys that are not a site's exact name, including the empty, path-like and differently cased
  // ones, show and store the main site; a known key whose description is missing shows the main
  // site but stores the key as given.
  void switchSite_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("assetMissing");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stored");
    QTest::newRow("valid key") << QStringLiteral("tolk") << false << QStringLiteral("tolk") << QStringLiteral("tolk");
    QTest::newRow("magazine") << QStringLiteral("brenmoss") << false << QStringLiteral("brenmoss")
                              << QStringLiteral("brenmoss");
    QTest::newRow("unknown key") << QStringLiteral("xyz") << false << QStringLiteral("velisto")
                                 << QStringLiteral("velisto");
    QTest::newRow("empty key") << QString() << false << QStringLiteral("velisto") << QStringLiteral("velisto");
    QTest::newRow("path-like key") << QStringLiteral("../qz") << false << QStringLiteral("velisto")
                                   << QStringLiteral("velisto");
    QTest::newRow("other case") << QStringLiteral("Pelun") << false << QStringLiteral("velisto")
                                << QStringLiteral("velisto");
    QTest::newRow("asset missing") << QStringLiteral("qz") << true << QStringLiteral("velisto") << QStringLiteral("qz");
  }
  // The provider is loaded on pelun before the assets are swapped, so only the switch meets the
  // missing description.
  void switchSite() {
    QFETCH(QString, key);
    QFETCH(bool, assetMissing);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    store(QStringLiteral("site"), QStringLiteral("pelun"));
    QCOMPARE(QCoro::waitFor(provider().loadFromOnboarding()), std::nullopt);
    if (assetMissing) useAssets({{QStringLiteral("velisto"), shippedAsset(QStringLiteral("velisto"))}});
    const QStringList activeBefore = provider().activeSites();

    QSignalSpy changed(&provider(), &SettingsProvider::changed);
    StdoutCapture out;
    QCOMPARE(QCoro::waitFor(provider().switchSite(key)), std::nullopt);
    QCOMPARE(provider().site(), shown);
    QCOMPARE(provider().siteData()->name, shown);
    QCOMPARE(storedText(QStringLiteral("site")), std::optional(stored));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(provider().activeSites(), activeBefore);
    // The failure line is logged only in the row whose description is missing.
    QCOMPARE(out.text().contains(QStringLiteral("failed to load site data for ") + key), assetMissing);
    // The drawer follows the site shown.
    QCOMPARE(paths(provider().drawerItems()).first(), QStringLiteral("/"));
    // The drawer's second entry is the shown site's second menu item, so this needs menus of at
    // least two entries.
    QCOMPARE(provider().drawerItems()[1].path, provider().siteData()->frontend.navItems[1].path);
  }

  // The shipped menus name only categories that the shipped content holds.
  void everyShippedMenuFullyShown_data() {
    // One row per site in Const::SITES.
    QTest::addColumn<QString>("site");
    for (const QString &site : Const::SITES()) QTest::newRow(qPrintable(site)) << site;
  }
  // The menu flattened one level, top items each followed by their sub items, must equal the
  // drawer, so no shipped item is left out.
  void everyShippedMenuFullyShown() {
    QFETCH(QString, site);
    QCOMPARE(QCoro::waitFor(provider().switchSite(site)), std::nullopt);
    QCOMPARE(provider().site(), site);
    QStringList flattened;
    for (const NavItem &item : provider().siteData()->frontend.navItems) {
      flattened << item.path;
      flattened << paths(item.subItems);
    }
    QCOMPARE(paths(provider().drawerItems()), flattened);
  }

  // A hand-made menu for the main site, checked against the categories in the content database.
  void drawerLeavesOutMissingCategories() {
    Json site = shippedAsset(QStringLiteral("velisto"));
    // Builds a menu item with the same path and text, adding sub_items only when they are given.
    auto nav = [](const char *path, Json subItems = Json()) {
      Json item{{"path", path}, {"text", path}};
      if (!subItems.is_null()) item["sub_items"] = subItems;
      return item;
    };
    site["frontend"]["nav_items"] = Json::array({
        nav("/"),
        nav("/category/nei-ekhane", Json::array({nav("/series"), nav("/category/itihas")})),
        nav("/category/"),
        nav("/category/itihas/", Json::array({nav("/category/nei"), nav("/about", Json::array({nav("/deeper")}))})),
        nav("/contact"),
        nav("/category/sahitto"),
        nav("/category/golpo"), // a magazine section: not a category of this site
    });
    useAssets({{QStringLiteral("velisto"), site}});
    store(QStringLiteral("site"), QStringLiteral("velisto"));
    // The expected drawer leaves out "/category/nei-ekhane" with its sub items, "/contact" and
    // "/category/golpo", keeps "/category/nei" and "/about" as sub items of "/category/itihas/",
    // and drops "/deeper" from the level below.
    QCOMPARE(QCoro::waitFor(provider().loadFromOnboarding()), std::nullopt);
    // Sub items are not checked; the deeper level is not flattened.
    QCOMPARE(paths(provider().drawerItems()),
             (QStringList{QStringLiteral("/"), QStringLiteral("/category/"), QStringLiteral("/category/itihas/"),
                          QStringLiteral("/category/nei"), QStringLiteral("/about"), QStringLiteral("/category/sahitto")}));
  }

  // Each change announces once and stores the style under "article_card_style" as
  // "ArticleCardStyle.vertical" or "ArticleCardStyle.horizontal".
  void cardStyle() {
    QCOMPARE(QCoro::waitFor(provider().loadFromOnboarding()), std::nullopt);
    QSignalSpy changed(&provider(), &SettingsProvider::changed);
    QCoro::waitFor(provider().changeArticleCardStyle(ArticleCardStyle::vertical));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(storedText(QStringLiteral("article_card_style")), std::optional(QStringLiteral("ArticleCardStyle.vertical")));
    QCOMPARE(provider().articleCardStyle(), ArticleCardStyle::vertical);
    QVERIFY(!provider().isHorizontalArticleCardStyle());

    QCoro::waitFor(provider().changeArticleCardStyle(ArticleCardStyle::horizontal));
    QCOMPARE(storedText(QStringLiteral("article_card_style")),
             std::optional(QStringLiteral("ArticleCardStyle.horizontal")));
    QVERIFY(provider().isHorizontalArticleCardStyle());

    // The magazine shows vertical cards whatever was chosen; the choice stays.
    QCOMPARE(QCoro::waitFor(provider().switchSite(QStringLiteral("brenmoss"))), std::nullopt);
    QVERIFY(provider().isBrenmoss());
    // On brenmoss the style shown is vertical while the stored choice stays horizontal; switching
    // to qz shows the choice again.
    QCOMPARE(provider().articleCardStyle(), ArticleCardStyle::vertical);
    QVERIFY(!provider().isHorizontalArticleCardStyle());
    QCOMPARE(provider().chosenArticleCardStyle(), ArticleCardStyle::horizontal);
    QCOMPARE(QCoro::waitFor(provider().switchSite(QStringLiteral("qz"))), std::nullopt);
    QVERIFY(!provider().isBrenmoss());
    QCOMPARE(provider().articleCardStyle(), ArticleCardStyle::horizontal);
  }

  // With the main database dropped only the main site is active; adding qz twice appends it once,
  // after the main site, and announces nothing.
  void addActiveSiteKeepsOrderOnce() {
    QCOMPARE(QCoro::waitFor(provider().loadFromOnboarding()), std::nullopt);
    Repo::shared().dbMain.reset(); // a device holding only the main site's posts
    SettingsProvider::resetForTest();
    QCOMPARE(QCoro::waitFor(provider().loadFromOnboarding()), std::nullopt);
    QCOMPARE(provider().activeSites(), QStringList{QStringLiteral("velisto")});
    QSignalSpy changed(&provider(), &SettingsProvider::changed);
    provider().addActiveSite(QStringLiteral("qz"));
    provider().addActiveSite(QStringLiteral("qz"));
    QCOMPARE(provider().activeSites(), (QStringList{QStringLiteral("velisto"), QStringLiteral("qz")}));
    QCOMPARE(changed.count(), 0);
    // Reopens the content database, since the tests after this one need every site's posts.
    initTestCase(); // the content database back for the tests after this one
  }

  // Loads a site whose description exists only in the test's asset set and reads the provider's
  // properties from QML.
  void readableFromQml() {
    store(QStringLiteral("site"), QStringLiteral("quorvaldenspire"));
    QCOMPARE(QCoro::waitFor(provider().loadFromOnboarding()), std::nullopt);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    g_qmlWarnings.clear();
    // The collecting handler is installed only around component creation and restored right after,
    // so only warnings from building the object are checked.
    g_previousHandler = qInstallMessageHandler(collectWarnings);
    QQmlComponent component(&engine);
    component.setData("import QtQml\n"
                      "import Velisto.Shell\n"
                      "QtObject {\n"
                      "  property string site: SettingsProvider.site\n"
                      "  property string title: SettingsProvider.siteData.title\n"
                      "  property string host: SettingsProvider.siteData.frontend.host\n"
                      "  property string typeName: SettingsProvider.siteData.frontend.postTypeNames['pearl']\n"
                      "  property int entries: SettingsProvider.drawerItems.length\n"
                      "  property string firstText: SettingsProvider.drawerItems[0].text\n"
                      "  property bool horizontal: SettingsProvider.isHorizontalArticleCardStyle\n"
                      "  property bool loaded: SettingsProvider.isLoaded\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/tst_settings_provider.qml")));
    std::unique_ptr<QObject> object(component.create());
    qInstallMessageHandler(g_previousHandler);
    QVERIFY2(object, qPrintable(component.errorString()));
    QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join(QLatin1Char('\n'))));
    QCOMPARE(object->property("site").toString(), QStringLiteral("quorvaldenspire"));
    QCOMPARE(object->property("title").toString(), QStringLiteral("Quorvalden Spire"));
    QCOMPARE(object->property("host").toString(), QStringLiteral("quorvaldenspire.example"));
    QCOMPARE(object->property("typeName").toString(), QStringLiteral("মুক্তো"));
    // The QML count must match the C++ drawer, so the list reaches QML whole.
    QCOMPARE(object->property("entries").toInt(), provider().drawerItems().size());
    QCOMPARE(object->property("firstText").toString(), QStringLiteral("প্রথম পাতা"));
    QVERIFY(object->property("horizontal").toBool());
    QVERIFY(object->property("loaded").toBool());
  }
};

QTEST_MAIN(TestSettingsProvider)
#include "tst_settings_provider.moc"
