/*
 * Tests the colour palettes, the stored theme choice, and how the two are resolved against the
 * desktop's light or dark setting. Palettes come from a shared registry in AppThemeData. Their
 * colours are checked both through direct accessors and through the PaletteColors gadget that QML
 * reads. AppThemeData is then followed from JSON text, through UserPref storage, to the palette in
 * force. Desktop brightness is either derived from the application palette or pinned with
 * setForTest, and cleanup unpins it after every test so a pinned value never leaks into the next
 * test. The preference test relies on initTestCase having removed the support directory, so
 * nothing is stored when it starts.
 */
#include "test_env.h"

#include "stdout_capture.h"

#include "shell/constants/app_color.h"
#include "shell/helper/desktop_brightness.h"
#include "shell/model/app_theme_data.h"
#include "shell/model/color_palette.h"
#include "store/helper/user_pref.h"

#include <QDir>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QPalette>
#include <QQmlEngine>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <QCoroTask>

#include <nlohmann/json.hpp>

using Brightness = DesktopBrightness::Brightness;
// Registering the enum lets QTest::addColumn and QFETCH carry Brightness values in the data-driven
// tests below.
Q_DECLARE_METATYPE(Brightness)

namespace {
// Aborts the whole run with qFatal when the registry has no palette of that name, so later tests
// never dereference a null pointer.
std::shared_ptr<const ColorPalette> registryPalette(const QString &name) {
  auto palette = AppThemeData::paletteNamed(name);
  if (!palette) qFatal("no palette %s", qPrintable(name));
  return palette;
}

// Builds a theme choice field by field; the argument order is sync flag, light, dark, direct, and
// every expected value below depends on it.
AppThemeData choice(bool sync, const QString &light, const QString &dark, const QString &direct) {
  AppThemeData data;
  data.isSyncWithDevice = sync;
  data.lightTheme = light;
  data.darkTheme = dark;
  data.directTheme = direct;
  return data;
}
} // namespace

class TestPalettes : public QObject {
  Q_OBJECT

private slots:
  // Wiping the support directory before UserPref starts is what lets
  // storedChoiceThroughPreferences assume nothing is stored yet.
  void initTestCase() {
    QDir(TestEnv::appSupportDir()).removeRecursively();
    QCoro::waitFor(UserPref::shared().initFromMain());
  }
  // QtTest calls this after each test function, so a brightness pinned by one test never decides
  // another.
  void cleanup() { DesktopBrightness::resetForTest(); }

  // Produces one row per palette and member, 5 × 12 = 60 rows named like "green.accent". Each
  // colour list must stay in the same order as members, because row i pairs members[i] with
  // colours[i].
  void everyColourOfEveryPalette_data() {
    QTest::addColumn<QString>("palette");
    QTest::addColumn<QString>("member");
    QTest::addColumn<uint>("argb");

    const QStringList members{u"accent"_qs, u"background"_qs, u"text"_qs,  u"hoverCard"_qs,
                              u"border"_qs, u"shadow"_qs,     u"shadow2"_qs, u"placeholder"_qs,
                              u"link"_qs,   u"danger"_qs,     u"onAccent"_qs, u"panelColor"_qs};
    const QList<std::pair<QString, QList<uint>>> table{
        {u"green"_qs,
         {0xFF33AF7F, 0xFFFFFFFF, 0xFF222222, 0xFFEEEEEE, 0xFFDDDDDD, 0xFFABABAB, 0xFF878787, 0xFF9E9E9E,
          0xFF125B78, 0xFFE80F88, 0xFFFFFFFF, 0xFFFFFFFF}},
        {u"sepia"_qs,
         {0xFF675637, 0xFFF7E7CF, 0xFF000000, 0xFFEDDDC6, 0xFFD5C6AA, 0xFFABABAB, 0xFF878787, 0xFF9E9E9E,
          0xFF269AA1, 0xFFFF5252, 0xFFFFFFFF, 0xFFF7E7CF}},
        {u"brown"_qs,
         {0xFF9D4C1A, 0xFFFFFFFF, 0xFF222222, 0xFFEEEEEE, 0xFFDDDDDD, 0xFFABABAB, 0xFF878787, 0xFF9E9E9E,
          0xFF1BD0F9, 0xFFFF5252, 0xFFFFFFFF, 0xFFFFFFFF}},
        {u"dark_blue"_qs,
         {0xFF3CB188, 0xFF17202A, 0xFFFAFBFB, 0xFF1E2731, 0xFF636363, 0xFF636363, 0xFF999999, 0xFF9E9E9E,
          0xFF4A99E9, 0xFFFF5252, 0xFFFFFFFF, 0xFF17202A}},
        {u"dark"_qs,
         {0xFFD7385E, 0xFF1E1E1E, 0xFFFAFBFB, 0xFF000000, 0xFF636363, 0xFF636363, 0xFF999999, 0xFF9E9E9E,
          0xFF1BD0F9, 0xFFFF5252, 0xFFFFFFFF, 0xFF1E1E1E}},
    };
    for (const auto &[palette, colours] : table) {
      for (qsizetype i = 0; i < members.size(); ++i) {
        QTest::addRow("%s.%s", qPrintable(palette), qPrintable(members[i]))
            << palette << members[i] << colours[i];
      }
    }
  }

  // Checks each expected colour twice: once through the palette's own accessor, and once through
  // the gadget property of the same name.
  void everyColourOfEveryPalette() {
    QFETCH(QString, palette);
    QFETCH(QString, member);
    QFETCH(uint, argb);

    const auto p = registryPalette(palette);
    const QHash<QString, QColor> direct{
        {u"accent"_qs, p->accent()},       {u"background"_qs, p->background()},
        {u"text"_qs, p->text()},           {u"hoverCard"_qs, p->hoverCard()},
        {u"border"_qs, p->border()},       {u"shadow"_qs, p->shadow()},
        {u"shadow2"_qs, p->shadow2()},     {u"placeholder"_qs, p->placeholder()},
        {u"link"_qs, p->link()},           {u"danger"_qs, p->danger()},
        {u"onAccent"_qs, p->onAccent()},   {u"panelColor"_qs, p->panelColor()},
    };
    QCOMPARE(direct.value(member).rgba(), QRgb(argb));

    // The value QML binds to carries the same colour under the same name.
    const PaletteColors colours = p->colors();
    // The member strings double as Q_PROPERTY names on PaletteColors. indexOfProperty returns -1
    // for a name the gadget lacks, which QVERIFY then reports.
    const int index = PaletteColors::staticMetaObject.indexOfProperty(qPrintable(member));
    QVERIFY(index >= 0);
    const QVariant viaGadget = PaletteColors::staticMetaObject.property(index).readOnGadget(&colours);
    QCOMPARE(viaGadget.value<QColor>().rgba(), QRgb(argb));
  }

  // Light palettes share one card-shadow colour and dark palettes share another, so the row's
  // isDark flag and its shadow colour move together.
  void flagsNamesAndCardShadow_data() {
    QTest::addColumn<QString>("palette");
    QTest::addColumn<bool>("isDark");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<uint>("shadowArgb");

    QTest::newRow("green") << u"green"_qs << false << u"Green"_qs << 0x1F000000u;
    QTest::newRow("sepia") << u"sepia"_qs << false << u"Sepia"_qs << 0x1F000000u;
    QTest::newRow("brown") << u"brown"_qs << false << u"Brown"_qs << 0x1F000000u;
    QTest::newRow("dark_blue") << u"dark_blue"_qs << true << u"Dark Blue"_qs << 0x1FFFFFFFu;
    QTest::newRow("dark") << u"dark"_qs << true << u"Dark"_qs << 0x1FFFFFFFu;
  }

  void flagsNamesAndCardShadow() {
    QFETCH(QString, palette);
    QFETCH(bool, isDark);
    QFETCH(QString, displayName);
    QFETCH(uint, shadowArgb);

    const auto p = registryPalette(palette);
    QCOMPARE(p->name(), palette);
    QCOMPARE(p->isDark(), isDark);
    QCOMPARE(p->displayName(), displayName);
    // Every registered palette uses its background as its panel colour.
    QCOMPARE(p->panelColor(), p->background());

    // The card shadow is a single BoxShadow with offset (0, 1), blur 1 and spread 1; only its
    // colour varies by palette.
    const QList<BoxShadow> shadows = p->boxShadowCard();
    QCOMPARE(shadows.size(), 1);
    QCOMPARE(shadows[0].color.rgba(), QRgb(shadowArgb));
    QCOMPARE(shadows[0].offset, QPointF(0, 1));
    QCOMPARE(shadows[0].blurRadius, 1.0);
    QCOMPARE(shadows[0].spreadRadius, 1.0);

    const PaletteColors colours = p->colors();
    QCOMPARE(colours.name, palette);
    QCOMPARE(colours.isDark, isDark);
    // The gadget's cardShadow must equal the first entry of boxShadowCard, so QML and C++ draw the
    // same shadow.
    QCOMPARE(colours.cardShadow, shadows[0]);
  }

  // The registry is ordered and holds exactly these five entries. Its order (dark before
  // dark_blue) differs from the row order used in the colour table above.
  void registryHoldsFiveSharedPalettes() {
    QStringList keys;
    for (const auto &entry : AppThemeData::PALETTES()) keys << entry.first;
    QCOMPARE(keys, (QStringList{u"green"_qs, u"sepia"_qs, u"brown"_qs, u"dark"_qs, u"dark_blue"_qs}));
    for (const auto &[key, palette] : AppThemeData::PALETTES()) QCOMPARE(palette->name(), key);
    // Repeated lookups return the same shared object, not a fresh copy per call.
    QCOMPARE(AppThemeData::paletteNamed(u"sepia"_qs).get(), AppThemeData::paletteNamed(u"sepia"_qs).get());
    QVERIFY(!AppThemeData::paletteNamed(u"blue"_qs));
    // dark_blue is built as a PaletteDark, which the dynamic_cast confirms.
    QVERIFY(dynamic_cast<const PaletteDark *>(AppThemeData::paletteNamed(u"dark_blue"_qs).get()));
  }

  void paletteColoursReadableFromQml() {
    QQmlEngine engine;
    const PaletteColors colours = registryPalette(u"dark_blue"_qs)->colors();
    // toScriptValue exposes the gadget's properties to the JS engine, the same way QML sees them.
    // The concatenation checks the name, display name, flag and nested shadow in one string;
    // blurRadius 1.0 prints as "1" in JS.
    engine.globalObject().setProperty(u"p"_qs, engine.toScriptValue(colours));
    const QJSValue summary =
        engine.evaluate(u"p.name + '|' + p.displayName + '|' + p.isDark + '|' + p.cardShadow.blurRadius"_qs);
    QVERIFY2(!summary.isError(), qPrintable(summary.toString()));
    QCOMPARE(summary.toString(), u"dark_blue|Dark Blue|true|1"_qs);
    const QJSValue accent = engine.evaluate(u"p.accent"_qs);
    QCOMPARE(accent.toVariant().value<QColor>().rgba(), QRgb(0xFF3CB188));
  }

  // The default does not follow the device and uses green, dark_blue and green; copyWith changes
  // only the sync flag and keeps the three names.
  void defaultChoice() {
    QCOMPARE(AppThemeData::DEFAULT, choice(false, u"green"_qs, u"dark_blue"_qs, u"green"_qs));
    QCOMPARE(AppThemeData::DEFAULT.copyWith(true), choice(true, u"green"_qs, u"dark_blue"_qs, u"green"_qs));
    const AppThemeData custom = choice(true, u"sepia"_qs, u"dark"_qs, u"brown"_qs);
    QCOMPARE(custom.copyWith(false), choice(false, u"sepia"_qs, u"dark"_qs, u"brown"_qs));
  }

  void jsonRoundTrip_data() {
    QTest::addColumn<AppThemeData>("data");
    QTest::addColumn<QString>("text");

    // Serialised text has no spaces and uses snake_case keys in a fixed order: sync flag, light,
    // dark, direct.
    QTest::newRow("default") << AppThemeData::DEFAULT
                             << u"{\"is_sync_with_device\":false,\"light_theme\":\"green\","
                                "\"dark_theme\":\"dark_blue\",\"direct_theme\":\"green\"}"_qs;
    QTest::newRow("following") << choice(true, u"sepia"_qs, u"dark"_qs, u"brown"_qs)
                               << u"{\"is_sync_with_device\":true,\"light_theme\":\"sepia\","
                                  "\"dark_theme\":\"dark\",\"direct_theme\":\"brown\"}"_qs;
    // Unknown names are kept as stored; they only resolve to green.
    QTest::newRow("unknown name") << choice(false, u"green"_qs, u"dark_blue"_qs, u"blue"_qs)
                                  << u"{\"is_sync_with_device\":false,\"light_theme\":\"green\","
                                     "\"dark_theme\":\"dark_blue\",\"direct_theme\":\"blue\"}"_qs;
  }

  // Round-trips through both forms: text via toJsonText/fromJsonText, and the JSON value via
  // toJson/fromJson, whose result is an optional.
  void jsonRoundTrip() {
    QFETCH(AppThemeData, data);
    QFETCH(QString, text);

    QCOMPARE(data.toJsonText(), text);
    QCOMPARE(AppThemeData::fromJsonText(text), data);
    QCOMPARE(AppThemeData::fromJson(data.toJson()), std::optional<AppThemeData>(data));
  }

  void readingStoredText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<AppThemeData>("expected");
    QTest::addColumn<bool>("logsError");

    // A missing key takes its own default. A missing sync flag means true, unlike DEFAULT's false,
    // so "{}" does not yield DEFAULT.
    const AppThemeData missingKeys = choice(true, u"green"_qs, u"dark_blue"_qs, u"green"_qs);
    QTest::newRow("empty object follows device") << u"{}"_qs << missingKeys << false;
    QTest::newRow("nulls take key defaults")
        << u"{\"is_sync_with_device\":null,\"light_theme\":null,\"dark_theme\":null,\"direct_theme\":null}"_qs
        << missingKeys << false;
    QTest::newRow("partial") << u"{\"is_sync_with_device\":false,\"direct_theme\":\"sepia\"}"_qs
                             << choice(false, u"green"_qs, u"dark_blue"_qs, u"sepia"_qs) << false;
    QTest::newRow("keys in another order")
        << u"{\"direct_theme\":\"dark\",\"dark_theme\":\"dark\",\"light_theme\":\"brown\",\"is_sync_with_device\":true}"_qs
        << choice(true, u"brown"_qs, u"dark"_qs, u"dark"_qs) << false;
    QTest::newRow("extra key ignored") << u"{\"is_sync_with_device\":true,\"accent\":\"#fff\"}"_qs << missingKeys
                                       << false;
    // Any wrongly typed value rejects the whole text, not just that key. That is why "flag as
    // number" gives DEFAULT with sync off rather than missingKeys, and why it logs an error.
    QTest::newRow("flag as text") << u"{\"is_sync_with_device\":\"true\"}"_qs << AppThemeData::DEFAULT << true;
    QTest::newRow("flag as number") << u"{\"is_sync_with_device\":1}"_qs << AppThemeData::DEFAULT << true;
    QTest::newRow("name as number") << u"{\"light_theme\":5}"_qs << AppThemeData::DEFAULT << true;
    QTest::newRow("name as object") << u"{\"direct_theme\":{\"name\":\"dark\"}}"_qs << AppThemeData::DEFAULT
                                    << true;
    // Only a top-level object is accepted; an array, a bare string, null, malformed text or an
    // empty QString all fall back to DEFAULT and log.
    QTest::newRow("array") << u"[{\"direct_theme\":\"dark\"}]"_qs << AppThemeData::DEFAULT << true;
    QTest::newRow("json text") << u"\"dark\""_qs << AppThemeData::DEFAULT << true;
    QTest::newRow("json null") << u"null"_qs << AppThemeData::DEFAULT << true;
    QTest::newRow("not json") << u"{is_sync_with_device: true"_qs << AppThemeData::DEFAULT << true;
    QTest::newRow("empty text") << QString() << AppThemeData::DEFAULT << true;
  }

  void readingStoredText() {
    QFETCH(QString, text);
    QFETCH(AppThemeData, expected);
    QFETCH(bool, logsError);

    // Output is captured only around the read and restored before any QCOMPARE, so the framework's
    // own failure messages are printed normally.
    StdoutCapture capture;
    const AppThemeData data = AppThemeData::fromJsonText(text);
    const QString printed = capture.text();
    capture.restore();
    QCOMPARE(data, expected);
    // The error message must appear exactly for the rows marked logsError; the valid rows,
    // including ones with nulls or extra keys, must stay silent.
    QCOMPARE(printed.contains(u"cannot read the stored theme choice"_qs), logsError);
  }

  void paletteInForce_data() {
    QTest::addColumn<AppThemeData>("data");
    QTest::addColumn<Brightness>("brightness");
    QTest::addColumn<QString>("themeName");
    QTest::addColumn<QString>("paletteName");
    QTest::addColumn<bool>("fallback");

    // With the sync flag on, brightness picks light or dark; with it off, the direct theme wins
    // whatever the desktop says.
    const AppThemeData follow = choice(true, u"sepia"_qs, u"dark"_qs, u"brown"_qs);
    const AppThemeData fixed = choice(false, u"sepia"_qs, u"dark"_qs, u"brown"_qs);
    QTest::newRow("default, light") << AppThemeData::DEFAULT << Brightness::light << u"green"_qs << u"green"_qs
                                    << false;
    QTest::newRow("default, dark ignores desktop")
        << AppThemeData::DEFAULT << Brightness::dark << u"green"_qs << u"green"_qs << false;
    QTest::newRow("follow, light") << follow << Brightness::light << u"sepia"_qs << u"sepia"_qs << false;
    QTest::newRow("follow, dark") << follow << Brightness::dark << u"dark"_qs << u"dark"_qs << false;
    QTest::newRow("fixed, light") << fixed << Brightness::light << u"brown"_qs << u"brown"_qs << false;
    QTest::newRow("fixed, dark") << fixed << Brightness::dark << u"brown"_qs << u"brown"_qs << false;
    QTest::newRow("default follow, dark") << AppThemeData::DEFAULT.copyWith(true) << Brightness::dark
                                          << u"dark_blue"_qs << u"dark_blue"_qs << false;
    // An unknown name is still reported as the theme name, but resolves to green and logs.
    // Matching is case-sensitive, so "Dark" does not find "dark". An unknown dark name only
    // matters when the dark side is chosen, as the in-light row shows.
    QTest::newRow("unknown direct") << choice(false, u"green"_qs, u"dark_blue"_qs, u"blue"_qs)
                                    << Brightness::light << u"blue"_qs << u"green"_qs << true;
    QTest::newRow("unknown dark, in dark") << choice(true, u"sepia"_qs, u"Dark"_qs, u"green"_qs)
                                           << Brightness::dark << u"Dark"_qs << u"green"_qs << true;
    QTest::newRow("unknown dark, in light") << choice(true, u"sepia"_qs, u"Dark"_qs, u"green"_qs)
                                            << Brightness::light << u"sepia"_qs << u"sepia"_qs << false;
  }

  void paletteInForce() {
    QFETCH(AppThemeData, data);
    QFETCH(Brightness, brightness);
    QFETCH(QString, themeName);
    QFETCH(QString, paletteName);
    QFETCH(bool, fallback);

    // getCurrentTheme returns the stored name, including one the registry lacks; only
    // getCurrentPalette resolves it.
    QCOMPARE(data.getCurrentTheme(brightness), themeName);

    StdoutCapture capture;
    const auto palette = data.getCurrentPalette(brightness);
    const QString printed = capture.text();
    capture.restore();
    QCOMPARE(palette->name(), paletteName);
    QCOMPARE(printed.contains(u"Theme not found: "_qs + themeName), fallback);
    // The fallback is a new green, never the registry's shared object.
    QCOMPARE(palette.get() == AppThemeData::paletteNamed(paletteName).get(), !fallback);

    // Without an explicit brightness the desktop's (here pinned) one decides.
    DesktopBrightness::setForTest(brightness);
    QCOMPARE(data.getCurrentTheme(), themeName);
    QCOMPARE(data.getCurrentPalette()->name(), paletteName);
  }

  // The palette is re-resolved on every call from the brightness at that moment, so switching the
  // desktop changes the next result without touching the choice.
  void desktopSwitchChangesNextResolution() {
    const AppThemeData follow = choice(true, u"brown"_qs, u"dark"_qs, u"green"_qs);
    DesktopBrightness::setForTest(Brightness::dark);
    QCOMPARE(follow.getCurrentPalette().get(), AppThemeData::paletteNamed(u"dark"_qs).get());
    DesktopBrightness::setForTest(Brightness::light);
    QCOMPARE(follow.getCurrentPalette()->name(), u"brown"_qs);
  }

  void brightnessFromPalette_data() {
    QTest::addColumn<QColor>("window");
    QTest::addColumn<Brightness>("expected");

    // Only the Window colour decides. Mid grey 0x808080 still counts as light while 0x7E7E7E is
    // dark, so the boundary lies between them.
    QTest::newRow("white") << QColor(0xFFFFFFu) << Brightness::light;
    QTest::newRow("fusion light grey") << QColor(0xEFEFEFu) << Brightness::light;
    QTest::newRow("mid grey") << QColor(0x808080u) << Brightness::light;
    QTest::newRow("just below mid") << QColor(0x7E7E7Eu) << Brightness::dark;
    QTest::newRow("breeze dark") << QColor(0x31363Bu) << Brightness::dark;
    QTest::newRow("black") << QColor(0x000000u) << Brightness::dark;
  }

  void brightnessFromPalette() {
    QFETCH(QColor, window);
    QFETCH(Brightness, expected);

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    QCOMPARE(DesktopBrightness::fromPalette(palette), expected);

    // Unpinned, the application's palette is what counts.
    const QPalette saved = QGuiApplication::palette();
    QGuiApplication::setPalette(palette);
    QCOMPARE(DesktopBrightness::current(), expected);
    // A pinned value overrides the application palette; pinning the opposite brightness proves
    // current() no longer follows it.
    DesktopBrightness::setForTest(expected == Brightness::dark ? Brightness::light : Brightness::dark);
    QVERIFY(DesktopBrightness::current() != expected);
    QGuiApplication::setPalette(saved);
  }

  void storedChoiceThroughPreferences() {
    // Works only because initTestCase removed the support directory; with nothing stored,
    // readStored falls back to DEFAULT.
    QVERIFY(!UserPref::shared().appThemeData());
    QCOMPARE(AppThemeData::readStored(), AppThemeData::DEFAULT);

    const AppThemeData picked = choice(true, u"sepia"_qs, u"dark"_qs, u"brown"_qs);
    // writeStored is a coroutine, so it is awaited before the stored text is read back. The
    // preference holds exactly the toJsonText form.
    QCoro::waitFor(AppThemeData::writeStored(picked));
    QCOMPARE(UserPref::shared().appThemeData(), std::optional<QString>(picked.toJsonText()));
    QCOMPARE(AppThemeData::readStored(), picked);

    // Writes an array straight into the preference, bypassing AppThemeData, to show that
    // unreadable stored text reads back as DEFAULT.
    QCoro::waitFor(UserPref::shared().setAppThemeData(u"[1]"_qs));
    StdoutCapture capture;
    QCOMPARE(AppThemeData::readStored(), AppThemeData::DEFAULT);
  }

  void folderColours() {
    // The folder-colour GREEN equals the green palette's accent from the colour table.
    QCOMPARE(AppColor::GREEN.rgba(), QRgb(0xFF33AF7F));
    QList<QRgb> listed;
    for (const QColor &c : AppColor::folderColors()) listed << c.rgba();
    QCOMPARE(listed, (QList<QRgb>{0xFF00BCD4, 0xFFF44336, 0xFFFFC107, 0xFF33AF7F, 0xFF3F51B5, 0xFFFFEB3B,
                                  0xFF9C27B0}));

    // A fixed seed makes the draws repeatable. Across 500 draws, every result must come from the
    // list and all seven entries must appear, so a range that never reaches the last entry fails.
    QRandomGenerator generator(20240611);
    QSet<QRgb> drawn;
    for (int i = 0; i < 500; ++i) {
      const QRgb colour = AppColor::randomFolderColor(generator).rgba();
      QVERIFY(listed.contains(colour));
      drawn.insert(colour);
    }
    // The last colour must be reachable too.
    QCOMPARE(drawn.size(), listed.size());
    // The overload without a generator is not driven by the seeded one, so only membership in the
    // list is checked.
    QVERIFY(listed.contains(AppColor::randomFolderColor().rgba()));
  }
};

// QTEST_MAIN supplies main and the application object that the QGuiApplication palette calls need.
// The moc include is required because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TestPalettes)
#include "tst_palettes.moc"
