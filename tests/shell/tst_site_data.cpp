/*
 * Checks how site descriptions are read from JSON and from the asset bundle, how menu entries are
 * parsed, typed and turned into actions, and how the enum text helpers map values. Most parsing
 * tests begin with minimalSite(), change or remove one value by JSON pointer, and check either the
 * defaults or the error text that is returned. The bundle tests point Assets at a temporary root
 * through Assets::setRootForTest, and cleanup() resets it after every test function. StdoutCapture
 * collects the log lines, so tests can check what was logged as well as what was returned.
 */
#include "test_env.h"

#include "stdout_capture.h"

#include "shell/constants/enum.h"
#include "shell/helper/asset_json.h"
#include "shell/model/nav_item.h"
#include "shell/model/site_data.h"
#include "store/constants/const.h"
#include "store/helper/assets.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>
#include <QUrl>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;
using Kind = NavItemAction::Kind;
// QTest::addColumn and QFETCH can only carry types registered with the meta-type system, so the
// optional and enum column types are declared here.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<NavItemType>)
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(std::optional<ArticleCardStyle>)

namespace {
// The smallest description with every required key.
Json minimalSite() {
  // Only the required keys are present, so post_types, pages, nav_items and show_post_est_time are
  // absent and must take their defaults. The title has a " - " tagline, so title() returns
  // "Velisto". ordered_json keeps this key order when the object is dumped to a file.
  return Json{{"name", "velisto"},
              {"pdf_generation", {{"post_type_names", {{"post", "ব্লগ"}}}}},
              {"is_jetpack_enabled", true},
              {"frontend",
               {{"name", "velisto"},
                {"host", "velisto.example"},
                {"logo_url", "https://velisto.example/logo.png"},
                {"footer_title", "Velisto"},
                {"title", "Velisto - লেখা"},
                {"desc", "বর্ণনা"},
                {"post_type_names", {{"post", "ব্লগ"}}}}}};
}

// Only path and text are set. The default text "x" is why the logged error in the "magazine: no
// slug" row reads "text: x".
NavItem item(const QString &path, const QString &text = QStringLiteral("x")) {
  NavItem n;
  n.path = path;
  n.text = text;
  return n;
}

// The parent folders are made first because QFile::open does not create directories. Truncate
// replaces any content left by an earlier run. A failing QVERIFY returns only from this helper,
// but it still marks the current test as failed.
void writeFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}
} // namespace

// Qt Test runs each private slot as a test function. A slot named X_data fills the rows that X
// then reads with QFETCH.
class TestSiteData : public QObject {
  Q_OBJECT

private slots:
  // Qt calls cleanup after every test function, so an asset root set by one bundle test cannot
  // leak into the tests that follow.
  void cleanup() { Assets::setRootForTest(QString()); }

  // --- the shipped descriptions ---

  void everyShippedAssetMatchesItsSite_data() {
    QTest::addColumn<QString>("site");
    // Adds one row per shipped site key, and the key is also the row name.
    for (const QString &site : Const::SITES()) QTest::newRow(qPrintable(site)) << site;
  }
  void everyShippedAssetMatchesItsSite() {
    QFETCH(QString, site);
    QString error;
    // On failure this returns nullopt and fills error, which QVERIFY2 prints.
    const std::optional<SiteData> data = SiteData::readFromBundle(site, &error);
    QVERIFY2(data, qPrintable(error));
    QCOMPARE(data->name, site);
    // A description read from the bundle must not be marked as downloaded.
    QVERIFY(!data->downloaded);
    const Frontend &f = data->frontend;
    QCOMPARE(QStringLiteral("https://") + f.host, Const::SITES_URL().value(site));
    const QUrl logo(f.logoURL);
    QCOMPARE(logo.scheme(), QStringLiteral("https"));
    QVERIFY(logo.host().endsWith(QStringLiteral(".example")));
    QVERIFY(!data->title().isEmpty());
    QVERIFY(!data->title().contains(QStringLiteral(" - ")));
    QVERIFY(!f.desc.isEmpty());

    // Every post type has a Bengali display name; reading times only for known types.
    QVERIFY(data->postTypes.contains(QStringLiteral("post")));
    for (const QString &type : data->postTypes) {
      const QString name = f.postTypeNames.value(type);
      QVERIFY2(!name.isEmpty(), qPrintable(type));
      // The first character must lie in the Unicode Bengali block, U+0980 to U+09FF. U+09BC is the
      // combining nukta, so names must use the precomposed letters instead.
      QVERIFY2(name.front().unicode() >= 0x0980 && name.front().unicode() <= 0x09FF, qPrintable(type));
      QVERIFY2(!name.contains(QChar(0x09BC)), "nukta forms must stay precomposed");
    }
    QVERIFY(!f.showPostEstTime.isEmpty());
    // Reading time may only be shown for types the site actually lists.
    for (const QString &type : f.showPostEstTime) QVERIFY(data->postTypes.contains(type));

    // The menu reaches every kind of entry; contact is shown only below the top level.
    QSet<NavItemType> kinds;
    bool contactBelow = false;
    // Only top-level entries and their direct sub-items are checked. A top-level "/contact" can
    // never appear, because fromJSON drops it there.
    for (const NavItem &top : f.navItems) {
      QVERIFY(top.path != QStringLiteral("/contact"));
      QList<NavItem> level{top};
      level.append(top.subItems);
      for (const NavItem &entry : level) {
        if (entry.path == QStringLiteral("/contact")) contactBelow = true;
        // "/author" gets its own action kind in forSiteEntry (see siteEntryAction), so it is not
        // given a NavItemType here.
        if (entry.path == QStringLiteral("/author")) continue;
        const std::optional<NavItemType> type = entry.getType(f.pages, data->postTypes);
        QVERIFY2(type, qPrintable(entry.path));
        kinds.insert(*type);
      }
    }
    // The set must equal all three kinds, so every shipped menu reaches at least one post type,
    // one page and one category.
    QCOMPARE(kinds, (QSet<NavItemType>{NavItemType::postType, NavItemType::page, NavItemType::category}));
    QVERIFY(contactBelow);
  }

  // --- reading a description ---

  void titleBeforeFirstDash_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::newRow("name and tagline") << QStringLiteral("Velisto - জ্ঞানের আলো") << QStringLiteral("Velisto");
    // Only " - " with spaces on both sides splits the title, and only at its first occurrence. A
    // bare hyphen inside a word is kept.
    QTest::newRow("only the first dash") << QStringLiteral("A - B - C") << QStringLiteral("A");
    QTest::newRow("no dash") << QStringLiteral("Tessan Ombrik") << QStringLiteral("Tessan Ombrik");
    QTest::newRow("hyphen without spaces") << QStringLiteral("শিশু-কিশোর") << QStringLiteral("শিশু-কিশোর");
  }
  void titleBeforeFirstDash() {
    QFETCH(QString, title);
    QFETCH(QString, expected);
    // The other fields of a default SiteData do not affect title().
    SiteData data;
    data.frontend.title = title;
    QCOMPARE(data.title(), expected);
  }

  void minimalDescriptionTakesDefaults() {
    // The error pointer is optional, and here it is left out.
    const std::optional<SiteData> data = SiteData::fromJSON(minimalSite());
    QVERIFY(data);
    QCOMPARE(data->postTypes, QStringList());
    QCOMPARE(data->frontend.pages, QStringList());
    QCOMPARE(data->frontend.showPostEstTime, QStringList());
    QVERIFY(data->frontend.navItems.isEmpty());
    QCOMPARE(data->frontend.postTypeNames.value(QStringLiteral("post")), QStringLiteral("ব্লগ"));
    QCOMPARE(data->title(), QStringLiteral("Velisto"));
  }

  void badDescriptionFails_data() {
    QTest::addColumn<QString>("pointer"); // JSON pointer of the value to change
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QString>("value"); // JSON text of the new value
    QTest::addColumn<QString>("reason");
    // Each row names a JSON pointer. When remove is true, the value there is erased; otherwise it
    // is replaced by the parsed value text. reason only has to be a substring of the error, so
    // rows can leave out the parent prefix, as in frontend."host".
    auto row = [](const char *name, const char *pointer, bool remove, const char *value, const char *reason) {
      QTest::newRow(name) << QString::fromLatin1(pointer) << remove << QString::fromLatin1(value)
                          << QString::fromLatin1(reason);
    };
    row("name missing", "/name", true, "", "\"name\" is missing");
    row("name not text", "/name", false, "7", "\"name\" must be a string");
    row("pdf missing", "/pdf_generation", true, "", "\"pdf_generation\" is missing");
    // The expected text starts after the opening quote, so it matches whatever prefix the nested
    // key is given.
    row("pdf names missing", "/pdf_generation/post_type_names", true, "", "post_type_names\" is missing");
    row("pdf not object", "/pdf_generation", false, "[]", "\"pdf_generation\" is not an object");
    row("jetpack missing", "/is_jetpack_enabled", true, "", "\"is_jetpack_enabled\" is missing");
    row("jetpack as text", "/is_jetpack_enabled", false, "\"yes\"", "must be a boolean");
    row("post types not list", "/post_types", false, "\"post\"", "\"post_types\" must be an array of strings");
    row("number in post types", "/post_types", false, "[\"post\", 3]", "\"post_types\" must be an array of strings");
    // wp_meta_keys is absent from minimalSite. This row shows that an optional key is still
    // type-checked once it is present.
    row("meta keys not strings", "/wp_meta_keys", false, "[{}]", "\"wp_meta_keys\" must be an array of strings");
    row("frontend missing", "/frontend", true, "", "\"frontend\" is missing");
    row("frontend host missing", "/frontend/host", true, "", "frontend.\"host\" is missing");
    row("footer title not text", "/frontend/footer_title", false, "false", "frontend.\"footer_title\" must be a string");
    row("type names not object", "/frontend/post_type_names", false, "[]", "must be an object");
    row("type name not text", "/frontend/post_type_names/post", false, "1", "must hold strings only");
    // A null element is refused, although a null list as a whole is accepted (see
    // nullOptionalKeysReadAsMissing).
    row("pages with null", "/frontend/pages", false, "[null]", "frontend.\"pages\" must be an array of strings");
    row("nav items not list", "/frontend/nav_items", false, "{}", "\"nav_items\" must be an array");
    row("nav item without text", "/frontend/nav_items", false, "[{\"path\": \"/\"}]", "\"text\" must be a string");
    // An error two levels down, in a sub-item's path, must still fail the whole description.
    row("deep nav item bad", "/frontend/nav_items", false,
        "[{\"path\": \"/\", \"text\": \"a\", \"sub_items\": [{\"path\": 1, \"text\": \"b\"}]}]",
        "\"path\" must be a string");
  }
  void badDescriptionFails() {
    QFETCH(QString, pointer);
    QFETCH(bool, remove);
    QFETCH(QString, value);
    QFETCH(QString, reason);
    Json json = minimalSite();
    // For removal, parent_pointer finds the containing object and back() gives the last token. For
    // example, "/frontend/host" erases "host" from json["frontend"]. For replacement, json[at]
    // also creates keys that are absent, such as "/post_types".
    const Json::json_pointer at(pointer.toStdString());
    if (remove) json.at(at.parent_pointer()).erase(at.back());
    else json[at] = Json::parse(value.toStdString());
    QString error;
    QVERIFY(!SiteData::fromJSON(json, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
  }

  void nullOptionalKeysReadAsMissing() {
    Json json = minimalSite();
    // A null optional key is read as missing, not refused as the wrong type.
    json["post_types"] = nullptr;
    json["frontend"]["pages"] = nullptr;
    json["frontend"]["nav_items"] = nullptr;
    const std::optional<SiteData> data = SiteData::fromJSON(json);
    QVERIFY(data);
    QVERIFY(data->postTypes.isEmpty() && data->frontend.pages.isEmpty() && data->frontend.navItems.isEmpty());
  }

  void contactDroppedAtTopLevelOnly() {
    Json json = minimalSite();
    // Three entries go in. The exact top-level "/contact" is dropped, the "/contact" under
    // "/lists" is kept, and "/contact/" is kept because the match needs the exact path. So two
    // entries remain.
    json["frontend"]["nav_items"] = Json::array(
        {{{"path", "/contact"}, {"text", "যোগাযোগ"}},
         {{"path", "/lists"}, {"text", "সূচি"}, {"sub_items", {{{"path", "/contact"}, {"text", "যোগাযোগ"}}}}},
         {{"path", "/contact/"}, {"text", "not exactly"}}});
    const std::optional<SiteData> data = SiteData::fromJSON(json);
    QVERIFY(data);
    const QList<NavItem> &items = data->frontend.navItems;
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0].path, QStringLiteral("/lists"));
    QCOMPARE(items[0].subItems.size(), 1);
    QCOMPARE(items[0].subItems[0].path, QStringLiteral("/contact"));
    QCOMPARE(items[1].path, QStringLiteral("/contact/"));
  }

  void parseStringList_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("expected");
    // A null list reads as empty. Order and duplicates are kept. A non-string element, an object,
    // or a bare string all give nullopt instead of a partial list.
    QTest::newRow("null") << QStringLiteral("null") << true << QStringList();
    QTest::newRow("empty") << QStringLiteral("[]") << true << QStringList();
    QTest::newRow("texts in order") << QStringLiteral("[\"b\", \"a\", \"b\"]") << true
                                    << QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("bengali kept") << QStringLiteral("[\"পড়া\"]") << true << QStringList{QStringLiteral("পড়া")};
    QTest::newRow("a number") << QStringLiteral("[\"a\", 1]") << false << QStringList();
    QTest::newRow("an object") << QStringLiteral("{}") << false << QStringList();
    QTest::newRow("a text") << QStringLiteral("\"a\"") << false << QStringList();
  }
  void parseStringList() {
    QFETCH(QString, json);
    QFETCH(bool, ok);
    QFETCH(QStringList, expected);
    const std::optional<QStringList> list = SiteData::parseStringList(Json::parse(json.toStdString()));
    QCOMPARE(list.has_value(), ok);
    if (ok) QCOMPARE(*list, expected);
  }

  void pdfGenerationChecked() {
    // An empty name map is enough, but no other key can take the place of post_type_names.
    QVERIFY(PdfGeneration::fromJSON(Json{{"post_type_names", Json::object()}}));
    QString error;
    QVERIFY(!PdfGeneration::fromJSON(Json{{"post_types", {"post"}}}, &error));
    QVERIFY(error.contains(QStringLiteral("post_type_names")));
  }

  // --- a broken bundle never crashes ---

  void badAssetGivesNoneAndLogs_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<QString>("reason");
    // The key names the file assets/wp_sites/<key>.json. The "bad utf-8" row puts byte 0xff inside
    // a string, which the JSON parser refuses. The "missing asset" row writes no file.
    QTest::newRow("not json") << QStringLiteral("velisto") << QByteArray("{\"name\": ") << QStringLiteral("not valid JSON");
    QTest::newRow("an array") << QStringLiteral("velisto") << QByteArray("[1, 2]") << QStringLiteral("is not an object");
    QTest::newRow("bad utf-8") << QStringLiteral("velisto") << QByteArray("{\"name\": \"\xff\"}")
                               << QStringLiteral("not valid JSON");
    QTest::newRow("missing asset") << QStringLiteral("qz") << QByteArray() << QStringLiteral("Unable to load asset");
    // "../velisto" would resolve to the assets/velisto.json written below, so the key itself must
    // be refused before any file is looked up. An empty key is refused in the same way.
    QTest::newRow("key leaving the folder") << QStringLiteral("../velisto") << QByteArray()
                                            << QStringLiteral("invalid site key");
    QTest::newRow("empty key") << QString() << QByteArray() << QStringLiteral("invalid site key");
  }
  void badAssetGivesNoneAndLogs() {
    QFETCH(QString, key);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    // Each row gets its own folder, named by the data tag, and the folder is cleared first so
    // files from an earlier run cannot change the result.
    const QString root = TestEnv::root() + QStringLiteral("/bad-assets-") + QTest::currentDataTag();
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/assets/wp_sites"));
    // The key that must never be reached by "../velisto".
    writeFile(root + QStringLiteral("/assets/velisto.json"), minimalSite().dump().c_str());
    // Empty content means the row writes no file at all.
    if (!content.isEmpty()) writeFile(root + QStringLiteral("/assets/wp_sites/") + key + QStringLiteral(".json"), content);
    Assets::setRootForTest(root);

    StdoutCapture out;
    QString error;
    // Both the synchronous reader and the coroutine loader must fail on the same input.
    // QCoro::waitFor runs the coroutine until it finishes. The prefixed log line must then appear
    // in the captured stdout.
    QVERIFY(!SiteData::readFromBundle(key, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(QCoro::waitFor(SiteData::loadFromBundle(key)) == std::nullopt);
    QVERIFY(out.text().contains(QStringLiteral("error loading site data: ")));
  }

  void assetReaderKeepsKeyOrder() {
    const QString root = TestEnv::root() + QStringLiteral("/ordered");
    // Written with "b" before "a", and with 1.0 as a float literal, to show that key order
    // survives reading and that 1.0 stays a float instead of becoming an integer.
    writeFile(root + QStringLiteral("/assets/x.json"), QByteArray("{\"b\": 1.0, \"a\": 2}"));
    Assets::setRootForTest(root);
    const std::optional<Json> json = Util::readAssetFileAsJSON(QStringLiteral("assets/x.json"));
    QVERIFY(json);
    QCOMPARE(json->begin().key(), std::string("b"));
    QVERIFY(json->at("b").is_number_float());
  }

  // --- menu entries ---

  void navItemFromJson() {
    // Sub-items are parsed recursively, here two levels deep. An absent icon leaves the optional
    // empty.
    const Json json{{"path", "/category/itihas"},
                    {"text", "ইতিহাস"},
                    {"sub_items", {{{"path", "/a"}, {"text", "A"}, {"sub_items", {{{"path", "/b"}, {"text", "B"}}}}}}}};
    const std::optional<NavItem> nav = NavItem::fromJSON(json);
    QVERIFY(nav);
    QCOMPARE(nav->text, QStringLiteral("ইতিহাস"));
    QVERIFY(!nav->icon);
    QCOMPARE(nav->subItems.size(), 1);
    QCOMPARE(nav->subItems[0].subItems[0].path, QStringLiteral("/b"));

    QString error;
    // Each wrong shape fails on its own: sub_items as text, icon as a number, and an array in
    // place of an object.
    QVERIFY(!NavItem::fromJSON(Json{{"path", "/"}, {"text", "a"}, {"sub_items", "no"}}, &error));
    QVERIFY(error.contains(QStringLiteral("\"sub_items\" must be an array")));
    QVERIFY(!NavItem::fromJSON(Json{{"path", "/"}, {"text", "a"}, {"icon", 3}}, &error));
    QVERIFY(!NavItem::fromJSON(Json::array(), &error));
    QVERIFY(error.contains(QStringLiteral("not an object")));

    // A menu nested without end is refused, not followed down the stack.
    Json deep{{"path", "/"}, {"text", "a"}};
    // Wrapping 100 times gives 101 nested items. The parser must stop at some smaller depth and
    // report it, instead of recursing all the way down.
    for (int i = 0; i < 100; ++i) deep = Json{{"path", "/"}, {"text", "a"}, {"sub_items", {deep}}};
    QVERIFY(!NavItem::fromJSON(deep, &error));
    QVERIFY(error.contains(QStringLiteral("nested too deeply")));
  }

  void fixedNavItemsFollowConst() {
    // Must mirror Const::FIXED_NAV_ITEMS entry by entry and in the same order. Each item takes
    // path, text and icon name from its map and has no sub-items.
    const QList<NavItem> items = NavItem::fixedNavItems();
    const QList<QVariantMap> source = Const::FIXED_NAV_ITEMS();
    QCOMPARE(items.size(), source.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
      QCOMPARE(items[i].path, source[i].value(QStringLiteral("path")).toString());
      QCOMPARE(items[i].text, source[i].value(QStringLiteral("text")).toString());
      QVERIFY(items[i].hasIcon());
      QCOMPARE(items[i].iconName(), source[i].value(QStringLiteral("icon")).toString());
      QVERIFY(items[i].subItems.isEmpty());
    }
    QCOMPARE(items.first().path, QStringLiteral("share"));
    QCOMPARE(items.last().path, QStringLiteral("privacy-policy"));
  }

  void slugAndCategory_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::optional<QString>>("slug");
    QTest::addColumn<bool>("category");
    // The slug is the last segment that is not blank once trimmed, returned untrimmed (" b ").
    // isCategory is true only when the path has the "/category/" prefix, so "/category" is a plain
    // slug while "/category/" counts as a category whose slug is "category".
    QTest::newRow("root") << QStringLiteral("/") << std::optional<QString>() << false;
    QTest::newRow("empty") << QString() << std::optional<QString>() << false;
    QTest::newRow("blank segments") << QStringLiteral("/ / /") << std::optional<QString>() << false;
    QTest::newRow("post type") << QStringLiteral("/series/") << std::optional(QStringLiteral("series")) << false;
    QTest::newRow("category") << QStringLiteral("/category/itihas") << std::optional(QStringLiteral("itihas")) << true;
    QTest::newRow("category trailing slashes") << QStringLiteral("/category/golpo//")
                                               << std::optional(QStringLiteral("golpo")) << true;
    QTest::newRow("untrimmed segment") << QStringLiteral("/a/ b /") << std::optional(QStringLiteral(" b ")) << false;
    QTest::newRow("category alone") << QStringLiteral("/category") << std::optional(QStringLiteral("category"))
                                    << false;
    QTest::newRow("category prefix only") << QStringLiteral("/category/") << std::optional(QStringLiteral("category"))
                                          << true;
    QTest::newRow("bengali slug") << QStringLiteral("/category/পড়া") << std::optional(QStringLiteral("পড়া")) << true;
  }
  void slugAndCategory() {
    QFETCH(QString, path);
    QFETCH(std::optional<QString>, slug);
    QFETCH(bool, category);
    QCOMPARE(item(path).getSlug(), slug);
    QCOMPARE(item(path).isCategory(), category);
  }

  void navItemType_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::optional<NavItemType>>("type");
    using T = std::optional<NavItemType>;
    QTest::newRow("home") << QStringLiteral("/") << T(NavItemType::postType);
    QTest::newRow("post type") << QStringLiteral("/series/") << T(NavItemType::postType);
    QTest::newRow("page") << QStringLiteral("/about") << T(NavItemType::page);
    QTest::newRow("in both: post type wins") << QStringLiteral("/both") << T(NavItemType::postType);
    QTest::newRow("category") << QStringLiteral("/category/itihas/") << T(NavItemType::category);
    QTest::newRow("category page slug") << QStringLiteral("/category") << T(NavItemType::page);
    QTest::newRow("category without slug") << QStringLiteral("/category/") << T(NavItemType::category);
    QTest::newRow("unknown") << QStringLiteral("/poster") << T();
    QTest::newRow("no segment") << QStringLiteral("//") << T();
  }
  void navItemType() {
    QFETCH(QString, path);
    QFETCH(std::optional<NavItemType>, type);
    // "both" is in both lists, and the post type is checked first. "category" is a page slug, so
    // "/category" reads as a page. "/" reads as a post type even though it has no slug.
    const QStringList pages{QStringLiteral("about"), QStringLiteral("category"), QStringLiteral("both")};
    const QStringList postTypes{QStringLiteral("post"), QStringLiteral("series"), QStringLiteral("both")};
    StdoutCapture out;
    QCOMPARE(item(path).getType(pages, postTypes), type);
    // The log line appears exactly when no type is found, and it ends with the path.
    QCOMPARE(out.text().contains(QStringLiteral("NavItemType not found for ") + path), !type.has_value());
  }

  void siteEntryAction_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("slug");
    QTest::addColumn<QString>("logError");
    QTest::addColumn<QString>("toast");
    // On the velisto site, an unknown type gives Kind::error with a log text and a toast. In the
    // rows labelled magazine, every path with a slug other than "/" and "/author" becomes a
    // category, even an unknown one. Only a missing slug gives an error there.
    const QString v = QStringLiteral("velisto"), b = QStringLiteral("brenmoss");
    QTest::newRow("home") << v << QStringLiteral("/") << Kind::home << QString() << QString() << QString();
    QTest::newRow("author") << v << QStringLiteral("/author") << Kind::author << QString() << QString() << QString();
    QTest::newRow("post type") << v << QStringLiteral("/series/") << Kind::postType << QStringLiteral("series")
                               << QString() << QString();
    QTest::newRow("page") << v << QStringLiteral("/lists") << Kind::page << QStringLiteral("lists") << QString()
                          << QString();
    QTest::newRow("category") << v << QStringLiteral("/category/itihas") << Kind::category << QStringLiteral("itihas")
                              << QString() << QString();
    QTest::newRow("unknown type") << v << QStringLiteral("/poster") << Kind::error << QString()
                                  << QStringLiteral("navItemType is null") << QStringLiteral("you shouldn't see this v1");
    QTest::newRow("magazine: home") << b << QStringLiteral("/") << Kind::home << QString() << QString() << QString();
    QTest::newRow("magazine: author") << b << QStringLiteral("/author") << Kind::author << QString() << QString()
                                      << QString();
    QTest::newRow("magazine: post type as category") << b << QStringLiteral("/series") << Kind::category
                                                     << QStringLiteral("series") << QString() << QString();
    QTest::newRow("magazine: page as category") << b << QStringLiteral("/lists") << Kind::category
                                                << QStringLiteral("lists") << QString() << QString();
    QTest::newRow("magazine: unknown as category") << b << QStringLiteral("/golpo") << Kind::category
                                                   << QStringLiteral("golpo") << QString() << QString();
    QTest::newRow("magazine: no slug") << b << QStringLiteral("//") << Kind::error << QString()
                                       << QStringLiteral("slug is null for NavItem(path: //, text: x)")
                                       << QStringLiteral("you shouldn't see this v2");
  }
  void siteEntryAction() {
    QFETCH(QString, site);
    QFETCH(QString, path);
    QFETCH(Kind, kind);
    QFETCH(QString, slug);
    QFETCH(QString, logError);
    QFETCH(QString, toast);
    const QStringList pages{QStringLiteral("lists"), QStringLiteral("about")};
    const QStringList postTypes{QStringLiteral("post"), QStringLiteral("series")};
    // Fields a kind does not use stay as empty strings, which is why most rows expect QString().
    const NavItemAction action = NavItemAction::forSiteEntry(item(path), site, pages, postTypes);
    QCOMPARE(action.kind, kind);
    QCOMPARE(action.slug, slug);
    QCOMPARE(action.logError, logError);
    QCOMPARE(action.toastText, toast);
  }

  // --- enums ---

  void cardStyleTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<ArticleCardStyle>>("style");
    using S = std::optional<ArticleCardStyle>;
    // Only the exact, case-sensitive "ArticleCardStyle.<name>" form is accepted. A bare name,
    // different case or empty text gives nullopt.
    QTest::newRow("horizontal") << QStringLiteral("ArticleCardStyle.horizontal") << S(ArticleCardStyle::horizontal);
    QTest::newRow("vertical") << QStringLiteral("ArticleCardStyle.vertical") << S(ArticleCardStyle::vertical);
    QTest::newRow("bare name") << QStringLiteral("vertical") << S();
    QTest::newRow("other case") << QStringLiteral("ArticleCardStyle.Vertical") << S();
    QTest::newRow("empty") << QString() << S();
  }
  void cardStyleTexts() {
    QFETCH(QString, text);
    QFETCH(std::optional<ArticleCardStyle>, style);
    QCOMPARE(articleCardStyleFromText(text), style);
    // For valid rows, turning the style back into text must give the same string.
    if (style) QCOMPARE(articleCardStyleText(*style), text);
  }

  void enumOrderAndValues() {
    // The numeric values of the enums are fixed, and enumName returns the member name as text.
    QCOMPARE(int(NavItemType::postType), 0);
    QCOMPARE(int(NavItemType::category), 2);
    QCOMPARE(enumName(NavItemType::page), QStringLiteral("page"));
    QCOMPARE((QList<int>{int(AudioLoopModeX::off), int(AudioLoopModeX::one), int(AudioLoopModeX::all)}),
             (QList<int>{0, 1, 2}));
    QCOMPARE(enumName(AudioLoopModeX::all), QStringLiteral("all"));

    // EnumValues maps custom texts to enum values, and reverse() gives the opposite map. Members
    // not listed, such as all, appear in neither direction.
    const EnumValues<AudioLoopModeX> values({{QStringLiteral("none"), AudioLoopModeX::off},
                                             {QStringLiteral("single"), AudioLoopModeX::one}});
    QCOMPARE(values.map.value(QStringLiteral("single")), AudioLoopModeX::one);
    QCOMPARE(values.reverse().value(AudioLoopModeX::off), QStringLiteral("none"));
    QVERIFY(!values.map.contains(QStringLiteral("all")));
  }
};


// Runs the tests with a QCoreApplication and no GUI. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSiteData)
#include "tst_site_data.moc"
