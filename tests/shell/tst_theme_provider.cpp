/*
 * Tests for the theme provider: default state, text styles resolved from a key, a zoom and call
 * arguments, clamping of each change and its write to the preference store, loading from stored
 * values, the delayed first notification, palettes that follow the desktop's brightness, the
 * article stylesheet and how Qt rich text draws it, the bundled fonts' Bengali and Latin coverage,
 * and the VText item's bindings. Before each test, init sets light desktop brightness and rebuilds
 * an empty store. After each test, cleanup fails it if any QML warning was collected. Most tests
 * build their own unparented provider; the VText tests reset and use the shared one.
 */
#include "qml_warnings.h"
#include "test_env.h"

#include "stdout_capture.h"

#include "shell/helper/desktop_brightness.h"
#include "shell/helper/fonts.h"
#include "shell/model/app_theme_data.h"
#include "shell/provider/theme_provider.h"
#include "store/helper/user_pref.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QFontMetrics>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <cmath>

Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)

using Brightness = DesktopBrightness::Brightness;

namespace {

// Chosen apart from -1, which the style table passes as a real size argument ("size -1 is none")
// and which must reach the provider.
constexpr double kUnset = -1000; // a data-table cell meaning "argument not given"

// A fresh preference store holding only the given values.
void freshPrefs(const QVariantMap &values = {}) {
  // The file is removed before the singleton is reset, so the store that initFromMain builds next
  // has nothing on disk to read back from an earlier test.
  QFile::remove(UserPref::storeFilePath());
  UserPref::resetForTest();
  // Each store call is a coroutine; waitFor blocks until it finishes, so the values are in place
  // before the test builds a provider.
  QCoro::waitFor(UserPref::shared().initFromMain());
  PrefStore *store = UserPref::shared().prefs();
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    const QVariant &v = it.value();
    // The QVariant type picks the setter: a literal 7.0 is a Double and 100 is an Int. Any other
    // type, such as the theme choice's JSON text, is stored as a string.
    if (v.typeId() == QMetaType::Bool) QCoro::waitFor(store->setBool(it.key(), v.toBool()));
    else if (v.typeId() == QMetaType::Int) QCoro::waitFor(store->setInt(it.key(), v.toInt()));
    else if (v.typeId() == QMetaType::Double) QCoro::waitFor(store->setDouble(it.key(), v.toDouble()));
    else QCoro::waitFor(store->setString(it.key(), v.toString()));
  }
}

// Dereferences prefs() unchecked; it is only called after freshPrefs has run initFromMain, which
// init does before every test.
PrefStore &store() { return *UserPref::shared().prefs(); }

// The sync flag picks between the light and dark names, which follow the desktop; without it, the
// direct name is the one used.
AppThemeData choice(bool sync, const QString &light, const QString &dark, const QString &direct) {
  AppThemeData data;
  data.isSyncWithDevice = sync;
  data.lightTheme = light;
  data.darkTheme = dark;
  data.directTheme = direct;
  return data;
}


// The families whose faces drew the text, in order.
QStringList drawingFamilies(const QString &text, const QFont &font, bool *allGlyphsFound) {
  // One line with no width set, so the whole text is laid out on it and glyphRuns covers every
  // character.
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QStringList families;
  *allGlyphsFound = true;
  for (const QGlyphRun &run : layout.glyphRuns()) {
    // Each run carries the face that drew it; characters drawn by a fallback face come out as a
    // separate run with that face's family.
    families << run.rawFont().familyName();
    for (quint32 glyph : run.glyphIndexes()) {
      // Glyph index 0 is a font's missing-glyph slot, so any 0 marks a character that no face
      // could draw.
      if (glyph == 0) *allGlyphsFound = false;
    }
  }
  return families;
}

} // namespace

// Every slot builds what it checks from the fresh store that init leaves, except the VText tests,
// which also reset the shared provider around their work.
class TestThemeProvider : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    // The previous handler is kept in g_previousHandler; from here on, warnings land in
    // g_qmlWarnings for cleanup to inspect.
    g_previousHandler = qInstallMessageHandler(collectQmlWarnings);
    // An empty list from registerAll is the pass condition; the list is joined into the failure
    // message otherwise.
    QVERIFY2(Fonts::registerAll().isEmpty(), qPrintable(Fonts::registerAll().join(u'\n')));
  }
  void init() {
    // Cleared here so that cleanup sees only warnings raised by the test that just ran.
    g_qmlWarnings.clear();
    // Light brightness is pinned so that sync-with-device choices resolve the same way on any
    // machine.
    DesktopBrightness::setForTest(Brightness::light);
    freshPrefs();
  }
  void cleanup() {
    DesktopBrightness::resetForTest();
    QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join(u'\n')));
  }

  void constructedState() {
    // A provider that has never loaded: every value below is the constructor's, not the store's.
    ThemeProvider theme(nullptr);
    QCOMPARE(theme.palette().name(), u"green"_qs);
    // Same name as the shared green palette but a different address, so the provider holds its own
    // copy.
    QVERIFY(theme.palette().name() == u"green" && &theme.palette() != AppThemeData::paletteNamed(u"green"_qs).get());
    QCOMPARE(theme.contentFont(), std::nullopt);
    // 12 before any load, while a load from an empty store gives 18.
    QCOMPARE(theme.fontSize(), 12.0);
    QCOMPARE(theme.textAlpha(), 255);
    QCOMPARE(theme.lineHeight(), 1.7);
    QCOMPARE(theme.tabBarPosition(), u"top"_qs);
    QCOMPARE(theme.appZoomRatio(), 1.0);
    QVERIFY(!theme.isLoaded() && !theme.didNotifyOnce() && !theme.justifyContent());
    QVERIFY(theme.htmlStyles().isEmpty());
    QVERIFY(theme.themeData().isDefault);
    QCOMPARE(theme.appThemeData(), AppThemeData::DEFAULT);
  }

  void styleTableTimesZoom_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("hasSize");
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("weight"); // 0: none

    // Key, size and weight per row; weight 0 means the style carries none.
    const QList<std::tuple<const char *, double, int>> table{
        {"h1", 22, 700}, {"h2", 22, 700}, {"h3", 22, 700}, {"h4", 20, 700}, {"h5", 18, 700},
        {"p", 16, 0},    {"p2", 14, 0},   {"p3", 12, 0},   {"p4", 10, 0},
    };
    for (double zoom : {1.0, 0.5, 1.5}) {
      for (const auto &[key, size, weight] : table)
        QTest::addRow("%s x%g", key, zoom) << QString::fromLatin1(key) << zoom << true << size << weight;
      // An unknown key gets no size of its own: hasSize is false and size falls back to
      // kDefaultSize, which the body still multiplies by the zoom.
      QTest::addRow("x x%g", zoom) << u"x"_qs << zoom << false << ResolvedTextStyle::kDefaultSize << 0;
    }
  }
  void styleTableTimesZoom() {
    QFETCH(QString, key);
    QFETCH(double, zoom);
    QFETCH(bool, hasSize);
    QFETCH(double, size);
    QFETCH(int, weight);
    ThemeProvider theme(nullptr);
    // The false leaves the change unannounced; the zoom is applied either way.
    QCoro::waitFor(theme.changeAppZoomRatio(zoom, false));

    const ResolvedTextStyle style = theme.text(key);
    QCOMPARE(style.hasSize, hasSize);
    QCOMPARE(style.size, size);
    // The logical size times the zoom, e.g. h4 at x1.5 is 20 × 1.5 = 30.
    QCOMPARE(style.pixelSize, size * zoom);
    QCOMPARE(style.hasWeight, weight != 0);
    if (weight) QCOMPARE(style.weight, weight);
    // The content font is unset (nullopt) on a new provider, yet resolved styles still name
    // NotoSans.
    QCOMPARE(style.family, u"NotoSans"_qs);
    QCOMPARE(style.color, theme.palette().text());
    QVERIFY(!style.hasLineHeight);
  }

  void styleResolutionRules_data() {
    QTest::addColumn<QString>("builder");
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("fontSize");
    QTest::addColumn<int>("fontWeight");
    QTest::addColumn<bool>("hasSize");
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("weight"); // 0: none

    // Headings keep weight 700 even when 400 is asked for.
    QTest::newRow("heading stays bold") << u"text"_qs << u"h2"_qs << kUnset << 400 << true << 22.0 << 700;
    QTest::newRow("p made bold") << u"text"_qs << u"p"_qs << kUnset << 700 << true << 16.0 << 700;
    // An unknown key reports size 14 without hasSize. This passes only if kDefaultSize is also 14,
    // since the zoom table expects kDefaultSize for the same key.
    QTest::newRow("unknown key") << u"text"_qs << u"x"_qs << kUnset << 500 << false << 14.0 << 500;
    // A size of -1 drops the size altogether: hasSize false, default size.
    QTest::newRow("size -1 is none") << u"text"_qs << u"p"_qs << -1.0 << 0 << false << 14.0 << 0;
    QTest::newRow("size argument wins") << u"text"_qs << u"p"_qs << 30.0 << 0 << true << 30.0 << 0;
    // getStyle gives headings no weight of their own but takes the weight argument; it ignores a
    // size argument (30 asked, 16 kept).
    QTest::newRow("getStyle heading: no weight") << u"getStyle"_qs << u"h1"_qs << kUnset << 0 << true << 22.0 << 0;
    QTest::newRow("getStyle ignores size") << u"getStyle"_qs << u"p"_qs << 30.0 << 0 << true << 16.0 << 0;
    QTest::newRow("getStyle weight argument") << u"getStyle"_qs << u"h3"_qs << kUnset << 300 << true << 22.0 << 300;
    QTest::newRow("getStyle unknown key") << u"getStyle"_qs << u"x"_qs << kUnset << 0 << false << 14.0 << 0;
  }
  void styleResolutionRules() {
    QFETCH(QString, builder);
    QFETCH(QString, key);
    QFETCH(double, fontSize);
    QFETCH(int, fontWeight);
    QFETCH(bool, hasSize);
    QFETCH(double, size);
    QFETCH(int, weight);
    ThemeProvider theme(nullptr);
    TextStyleArgs args;
    // kUnset and a weight of 0 leave the optional fields empty, so these rows exercise the key's
    // own values.
    if (fontSize != kUnset) args.fontSize = fontSize;
    if (fontWeight) args.fontWeight = fontWeight;
    const ResolvedTextStyle style = builder == u"text" ? theme.text(key, args) : theme.getStyle(key, args);
    QCOMPARE(style.hasSize, hasSize);
    QCOMPARE(style.size, size);
    QCOMPARE(style.hasWeight, weight != 0);
    if (weight) QCOMPARE(style.weight, weight);

    // QML's entry point gives the same answer.
    const ResolvedTextStyle fromQml =
        builder == u"text" ? theme.textStyle(key, QVariant(), QString(), fontSize == kUnset ? std::nan("") : fontSize,
                                             fontWeight, 0)
                           : theme.plainStyle(key, QVariant(), QString(), fontWeight);
    QCOMPARE(fromQml.hasSize, style.hasSize);
    QCOMPARE(fromQml.size, style.size);
    QCOMPARE(fromQml.weight, style.weight);
  }

  void textAlphaReplacesEveryColour() {
    ThemeProvider theme(nullptr);
    // With text alpha 100, any colour comes out with alpha 100: an opaque red given in the
    // arguments becomes (255, 0, 0, 100).
    QCoro::waitFor(theme.changeTextAlpha(100));
    const QColor opaqueRed(255, 0, 0);
    TextStyleArgs args;
    args.color = opaqueRed;
    args.fontFamily = u"Atma"_qs;
    args.lineHeight = 1.4;
    const ResolvedTextStyle given = theme.text(u"p"_qs, args);
    QCOMPARE(given.color, QColor(255, 0, 0, 100));
    QCOMPARE(given.family, u"Atma"_qs);
    QVERIFY(given.hasLineHeight);
    QCOMPARE(given.lineHeight, 1.4);
    QCOMPARE(theme.getStyle(u"p"_qs, args).color.alpha(), 100);
    QCOMPARE(theme.text(u"p"_qs).color.alpha(), 100);
    QCOMPARE(theme.textStyle(u"p"_qs, QVariant::fromValue(opaqueRed), QString(), std::nan(""), 0, 0).color.alpha(),
             100);

    // The list rule keeps the palette's text colour at full alpha 255, while links and body text
    // carry the alpha of 100.
    QCOMPARE(theme.htmlStyle(u"ul"_qs)->color, theme.palette().text());
    QCOMPARE(theme.htmlStyle(u"ul"_qs)->color->alpha(), 255);
    QCOMPARE(theme.htmlStyle(u"a"_qs)->color->alpha(), 100);
    QCOMPARE(theme.htmlStyle(u"body"_qs)->color->alpha(), 100);
  }

  void changeOperationsValidate_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<bool>("notifies");

    // The font must match a known family exactly; an unknown name or the wrong case ("atma") falls
    // back to NotoSans, both in the field and in the store.
    QTest::newRow("font kept") << u"font"_qs << QVariant(u"Galada"_qs) << u"content_font"_qs << QVariant(u"Galada"_qs) << true;
    QTest::newRow("font unknown") << u"font"_qs << QVariant(u"Comic"_qs) << u"content_font"_qs << QVariant(u"NotoSans"_qs) << true;
    QTest::newRow("font wrong case") << u"font"_qs << QVariant(u"atma"_qs) << u"content_font"_qs << QVariant(u"NotoSans"_qs) << true;
    QTest::newRow("tab bottom") << u"tab"_qs << QVariant(u"bottom"_qs) << u"tab_bar_position"_qs << QVariant(u"bottom"_qs) << true;
    // Only top and bottom are accepted; left becomes top and prints the message checked at the
    // end.
    QTest::newRow("tab left") << u"tab"_qs << QVariant(u"left"_qs) << u"tab_bar_position"_qs << QVariant(u"top"_qs) << true;
    // Zoom is clamped to 0.5–1.5 and NaN becomes 1.0; the font size is capped at 30 and NaN
    // becomes 18; alpha is clamped to 0–255; the line height is capped at 3.
    QTest::newRow("zoom 3") << u"zoom"_qs << QVariant(3.0) << u"app_zoom_ratio"_qs << QVariant(1.5) << true;
    QTest::newRow("zoom 0.1") << u"zoom"_qs << QVariant(0.1) << u"app_zoom_ratio"_qs << QVariant(0.5) << true;
    QTest::newRow("zoom 1.2") << u"zoom"_qs << QVariant(1.2) << u"app_zoom_ratio"_qs << QVariant(1.2) << true;
    QTest::newRow("zoom NaN") << u"zoom"_qs << QVariant(std::nan("")) << u"app_zoom_ratio"_qs << QVariant(1.0) << true;
    QTest::newRow("size 20") << u"size"_qs << QVariant(20.0) << u"font_size"_qs << QVariant(20.0) << true;
    QTest::newRow("size 100") << u"size"_qs << QVariant(100.0) << u"font_size"_qs << QVariant(30.0) << true;
    QTest::newRow("size NaN") << u"size"_qs << QVariant(std::nan("")) << u"font_size"_qs << QVariant(18.0) << true;
    QTest::newRow("alpha 50") << u"alpha"_qs << QVariant(50) << u"text_alpha"_qs << QVariant(50) << true;
    QTest::newRow("alpha 300") << u"alpha"_qs << QVariant(300) << u"text_alpha"_qs << QVariant(255) << true;
    QTest::newRow("alpha -5") << u"alpha"_qs << QVariant(-5) << u"text_alpha"_qs << QVariant(0) << true;
    QTest::newRow("line height 2") << u"line"_qs << QVariant(2.0) << u"line_height"_qs << QVariant(2.0) << true;
    QTest::newRow("line height 9") << u"line"_qs << QVariant(9.0) << u"line_height"_qs << QVariant(3.0) << true;
    QTest::newRow("justify") << u"justify"_qs << QVariant(true) << u"justify_content"_qs << QVariant(true) << true;
    // The silent rows pass notify false and expect no signal; every other row expects exactly one.
    QTest::newRow("font, silent") << u"font-silent"_qs << QVariant(u"Atma"_qs) << u"content_font"_qs << QVariant(u"Atma"_qs) << false;
    QTest::newRow("zoom, silent") << u"zoom-silent"_qs << QVariant(0.7) << u"app_zoom_ratio"_qs << QVariant(0.7) << false;
  }
  void changeOperationsValidate() {
    QFETCH(QString, op);
    QFETCH(QVariant, input);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    QFETCH(bool, notifies);
    ThemeProvider theme(nullptr);
    QSignalSpy spy(&theme, &ThemeProvider::changed);
    // Captures printed output for the one row that must report an invalid tab position.
    StdoutCapture out;

    QVariant field;
    QVariant stored;
    if (op.startsWith(u"font")) {
      // Only the font and zoom paths take the notify column; tab, size and justify always pass
      // true, and alpha and line height take no flag but still emit once.
      QCoro::waitFor(theme.changeContentFont(input.toString(), notifies));
      field = *theme.contentFont();
      // The store must hold the clamped value, not the input, so the two comparisons below check
      // both copies.
      stored = *store().getString(key);
      // The body rule of the stylesheet takes the accepted family, so a rejected font shows up as
      // NotoSans there too.
      QCOMPARE(theme.htmlStyle(u"body"_qs)->fontFamily, expected.toString());
    } else if (op == u"tab") {
      QCoro::waitFor(theme.changeTabBarPosition(input.toString(), true));
      field = theme.tabBarPosition();
      stored = *store().getString(key);
    } else if (op.startsWith(u"zoom")) {
      QCoro::waitFor(theme.changeAppZoomRatio(input.toDouble(), notifies));
      field = theme.appZoomRatio();
      stored = *store().getDouble(key);
    } else if (op == u"size") {
      QCoro::waitFor(theme.changeFontSize(input.toDouble(), true));
      field = theme.fontSize();
      stored = *store().getDouble(key);
      QCOMPARE(theme.htmlStyle(u"html"_qs)->fontSize, expected.toDouble());
    } else if (op == u"alpha") {
      QCoro::waitFor(theme.changeTextAlpha(input.toInt()));
      field = theme.textAlpha();
      // getInt's result is converted to int so that the QVariant compares equal to the table's
      // int.
      stored = int(*store().getInt(key));
    } else if (op == u"line") {
      QCoro::waitFor(theme.changeLineHeight(input.toDouble()));
      field = theme.lineHeight();
      stored = *store().getDouble(key);
      QCOMPARE(theme.htmlStyle(u"p"_qs)->lineHeight, expected.toDouble());
    } else if (op == u"justify") {
      QCoro::waitFor(theme.changeJustifyContent(input.toBool(), true));
      field = theme.justifyContent();
      stored = *store().getBool(key);
      QCOMPARE(theme.htmlStyle(u"p"_qs)->textAlign, u"justify"_qs);
    }
    QCOMPARE(field, expected);
    QCOMPARE(stored, expected);
    QCOMPARE(spy.count(), notifies ? 1 : 0);

    // True only for the rejected "left" row.
    const bool invalidTab = op == u"tab" && input != expected;
    QCOMPARE(out.text().contains(u"Invalid tab bar position: left, setting to default: top"), invalidTab);
  }

  void loadRewritesStoredValues() {
    // Every stored value here is out of range or unknown, and the theme choice is not synced and
    // names sepia directly.
    freshPrefs({{u"content_font"_qs, u"Bogus"_qs},
                {u"tab_bar_position"_qs, u"side"_qs},
                {u"app_zoom_ratio"_qs, 7.0},
                {u"font_size"_qs, 50.0},
                {u"text_alpha"_qs, 100},
                {u"line_height"_qs, 2.0},
                {u"app_theme_data"_qs, choice(false, u"green"_qs, u"dark"_qs, u"sepia"_qs).toJsonText()}});
    ThemeProvider theme(nullptr);
    QCoro::waitFor(theme.loadFromOnboarding());

    QVERIFY(theme.isLoaded());
    // Bogus becomes NotoSans, side becomes top, 7.0 is clamped to 1.5 and 50 to 30; the store is
    // then rewritten with the corrected values.
    QCOMPARE(theme.contentFont(), u"NotoSans"_qs);
    QCOMPARE(theme.tabBarPosition(), u"top"_qs);
    QCOMPARE(theme.appZoomRatio(), 1.5);
    QCOMPARE(theme.fontSize(), 30.0);
    QCOMPARE(theme.palette().name(), u"sepia"_qs);
    // themeData is derived from the palette: primary from its accent, the drag handle from its
    // shadow.
    QCOMPARE(theme.themeData().primary, theme.palette().accent());
    QCOMPARE(theme.themeData().dragHandleColor, theme.palette().shadow());
    QCOMPARE(store().getString(u"content_font"_qs), u"NotoSans"_qs);
    QCOMPARE(store().getString(u"tab_bar_position"_qs), u"top"_qs);
    QCOMPARE(store().getDouble(u"app_zoom_ratio"_qs), 1.5);
    QCOMPARE(store().getDouble(u"font_size"_qs), 30.0);
    // Never stored before, yet read back as false: the load writes it.
    QCOMPARE(store().getBool(u"justify_content"_qs), false);
    // Alpha and line height start fresh every run; the store keeps them.
    QCOMPARE(theme.textAlpha(), 255);
    QCOMPARE(theme.lineHeight(), 1.7);
    // The 2.0 stays in the store even though the provider starts at 1.7.
    QCOMPARE(store().getDouble(u"line_height"_qs), 2.0);
    QCOMPARE(theme.htmlStyle(u"html"_qs)->fontFamily, u"NotoSans"_qs);
  }

  void loadDefaultsOnFreshStore() {
    ThemeProvider theme(nullptr);
    QCoro::waitFor(theme.loadFromOnboarding());
    QCOMPARE(theme.contentFont(), u"NotoSans"_qs);
    // An empty store gives 18, not the constructor's 12, and the 18 is written back.
    QCOMPARE(theme.fontSize(), 18.0);
    QCOMPARE(theme.appZoomRatio(), 1.0);
    QCOMPARE(theme.palette().name(), u"green"_qs);
    QCOMPARE(store().getDouble(u"font_size"_qs), 18.0);
  }

  void loadNotifiesOnceAfterDelay() {
    ThemeProvider theme(nullptr);
    QSignalSpy spy(&theme, &ThemeProvider::changed);
    QCoro::waitFor(theme.loadFromOnboarding());
    // The load itself emits nothing; the single notification comes later.
    QCOMPARE(spy.count(), 0);
    // Four times the delay, as slack for a slow machine.
    QVERIFY(spy.wait(ThemeProvider::kLoadNotifyDelayMs * 4));
    QCOMPARE(spy.count(), 1);

    QCoro::waitFor(theme.changeAppZoomRatio(0.8, false));
    // Ignored, since the provider is already loaded: the 0.8 set after the first load survives.
    QCoro::waitFor(theme.loadFromOnboarding()); // a second load does nothing
    QCOMPARE(theme.appZoomRatio(), 0.8);
    // Waits past the delay to show that no second delayed signal comes.
    QTest::qWait(ThemeProvider::kLoadNotifyDelayMs + 200);
    QCOMPARE(spy.count(), 1);
  }

  void paletteFollowsDeviceOnlyAfterFirstNotify() {
    // Synced: light picks green, dark picks dark_blue.
    freshPrefs({{u"app_theme_data"_qs, choice(true, u"green"_qs, u"dark_blue"_qs, u"green"_qs).toJsonText()}});
    ThemeProvider theme(nullptr);
    QSignalSpy spy(&theme, &ThemeProvider::changed);
    QCoro::waitFor(theme.loadFromOnboarding());
    QCOMPARE(theme.palette().name(), u"green"_qs);

    DesktopBrightness::setForTest(Brightness::dark);
    // Dark brightness is ignored until the first notification has happened, so the palette stays
    // green and nothing is emitted.
    theme.checkAutoTheme(); // before ensureNotifyOnce: no effect
    QCOMPARE(theme.palette().name(), u"green"_qs);
    QCOMPARE(spy.count(), 0);

    // The first call applies the device's brightness (dark gives dark_blue), rebuilds the html
    // background and emits once.
    theme.ensureNotifyOnce();
    QVERIFY(theme.didNotifyOnce());
    QCOMPARE(theme.palette().name(), u"dark_blue"_qs);
    QCOMPARE(theme.htmlStyle(u"html"_qs)->backgroundColor, theme.palette().background());
    QCOMPARE(spy.count(), 1);

    theme.ensureNotifyOnce(); // only the first call acts
    theme.checkAutoTheme();   // same palette: no notification
    QCOMPARE(spy.count(), 1);

    DesktopBrightness::setForTest(Brightness::light);
    // Back to light: green again and a second signal, so a real palette change is what makes
    // checkAutoTheme emit.
    theme.checkAutoTheme();
    QCOMPARE(theme.palette().name(), u"green"_qs);
    QCOMPARE(spy.count(), 2);
  }

  void changeThemeStoresAndNotifies() {
    ThemeProvider theme(nullptr);
    QSignalSpy spy(&theme, &ThemeProvider::changed);
    const AppThemeData dark = choice(false, u"green"_qs, u"dark_blue"_qs, u"dark"_qs);
    // Not synced, so the direct name "dark" is used; the choice is stored where readStored finds
    // it.
    QCoro::waitFor(theme.changeTheme(dark));
    QCOMPARE(theme.appThemeData(), dark);
    QCOMPARE(theme.palette().name(), u"dark"_qs);
    QCOMPARE(AppThemeData::readStored(), dark);
    QCOMPARE(spy.count(), 1);
    // The table background takes the palette's hoverCard colour, so it changes with the palette.
    QCOMPARE(theme.htmlStyle(u"table"_qs)->backgroundColor, theme.palette().hoverCard());

    // A stored name outside the five: a green palette, the choice unchanged.
    const AppThemeData unknown = choice(false, u"green"_qs, u"dark_blue"_qs, u"purple"_qs);
    StdoutCapture out;
    // Emits even though it falls back: the count goes from 1 to 2 here and switchSite makes it 3.
    QCoro::waitFor(theme.changeTheme(unknown));
    QCOMPARE(theme.palette().name(), u"green"_qs);
    QCOMPARE(theme.appThemeData().directTheme, u"purple"_qs);
    QVERIFY(out.text().contains(u"Theme not found: purple"));

    QCoro::waitFor(theme.switchSite());
    QCOMPARE(spy.count(), 3);
  }

  void stylesheetStructure() {
    ThemeProvider theme(nullptr);
    // Silent changes still update the styles read below.
    QCoro::waitFor(theme.changeContentFont(u"Atma"_qs, false));
    QCoro::waitFor(theme.changeFontSize(20, false));
    const ColorPalette &p = theme.palette();

    QStringList selectors;
    // htmlStyles keeps its order, which the list checks, including "a" sitting between h3 and h4.
    for (const auto &[selector, style] : theme.htmlStyles()) selectors << selector;
    QCOMPARE(selectors, (QStringList{u"html"_qs, u"body"_qs, u"blockquote"_qs, u"h1"_qs, u"h2"_qs, u"h3"_qs, u"a"_qs,
                                     u"h4"_qs, u"h5"_qs, u"p"_qs, u"p.has-text-align-center"_qs, u"ul"_qs, u"ol"_qs,
                                     u"li"_qs, u"figcaption"_qs, u"table"_qs, u"tr"_qs, u"th"_qs, u"td"_qs, u"hr"_qs}));

    const ArticleStyle html = *theme.htmlStyle(u"html"_qs);
    // Only the html rule takes the content font and size; the headings below keep NotoSans and
    // fixed sizes whatever was chosen.
    QCOMPARE(html.fontFamily, u"Atma"_qs);
    QCOMPARE(html.fontSize, 20.0);
    QCOMPARE(html.margin, BoxEdges::all(0));
    QCOMPARE(html.padding, BoxEdges::all(0));
    for (const auto &[key, size] : {std::pair{"h1", 22.0}, {"h4", 20.0}, {"h5", 18.0}, {"figcaption", 12.0}}) {
      const ArticleStyle heading = *theme.htmlStyle(QLatin1String(key));
      QCOMPARE(heading.fontFamily, u"NotoSans"_qs);
      QCOMPARE(heading.fontSize, size);
      QCOMPARE(heading.lineHeight, 1.7);
    }
    const ArticleStyle caption = *theme.htmlStyle(u"figcaption"_qs);
    QCOMPARE(caption.textAlign, u"center"_qs);
    QCOMPARE(caption.padding.top, 10.0);
    QCOMPARE(theme.htmlStyle(u"h2"_qs)->textAlign, u"left"_qs);
    const ArticleStyle quote = *theme.htmlStyle(u"blockquote"_qs);
    QCOMPARE(quote.borderLeft, (BorderSide{p.accent(), 1}));
    QCOMPARE(quote.padding.left, 20.0);
    QCOMPARE(quote.margin.bottom, 15.0);
    QCOMPARE(theme.htmlStyle(u"p"_qs)->textAlign, std::nullopt);
    const ArticleStyle td = *theme.htmlStyle(u"td"_qs);
    // Rows and cells share a single rule.
    QCOMPARE(td, *theme.htmlStyle(u"tr"_qs));
    QCOMPARE(td.fontSize, 14.0);
    QCOMPARE(td.borderTop, (BorderSide{p.border(), 1}));
    QCOMPARE(td.verticalAlign, u"middle"_qs);
    QCOMPARE(theme.htmlStyle(u"hr"_qs)->borderBottom, (BorderSide{p.border(), 1}));
    const ArticleStyle li = *theme.htmlStyle(u"li"_qs);
    QCOMPARE(li.listStyleType, u"disc"_qs);
    QCOMPARE(li.listStylePosition, u"outside"_qs);
    QCOMPARE(li.fontStyle, u"normal"_qs);
    // An unknown selector yields a style of size 14; getFontSize also reports 14 here although the
    // font size was set to 20.
    QCOMPARE(theme.getHtmlStyle(u"zz"_qs).fontSize, 14.0);
    QCOMPARE(theme.getFontSize(), 14.0);
  }

  // The article stylesheet follows the zoom: its sizes are drawn zoomed,
  // while htmlStyles keeps the logical sizes; icons follow once a palette's
  // toolkit theme is in force.
  void stylesheetAndIconsFollowZoom_data() {
    QTest::addColumn<double>("zoom");
    QTest::newRow("x0.5") << 0.5;
    QTest::newRow("x1") << 1.0;
    QTest::newRow("x1.5") << 1.5;
    QTest::newRow("x1.25: fractional sizes round") << 1.25;
    QTest::newRow("x0.7") << 0.7;
  }
  void stylesheetAndIconsFollowZoom() {
    QFETCH(double, zoom);
    ThemeProvider theme(nullptr);
    QCOMPARE(theme.iconScale(), 1.0); // the toolkit's own theme: icons fixed
    QCoro::waitFor(theme.changeFontSize(18, false));
    // Putting a palette's theme in force is what makes iconScale follow the zoom from here on.
    QCoro::waitFor(theme.changeTheme(AppThemeData::DEFAULT));
    QSignalSpy notified(&theme, &ThemeProvider::changed);
    QCoro::waitFor(theme.changeAppZoomRatio(zoom, true));
    // Exactly one notification for a notified zoom change.
    QCOMPARE(notified.size(), 1);
    QCOMPARE(theme.iconScale(), zoom);
    // htmlStyles keeps the logical sizes (body 18, h1 22) at any zoom; only the css text is
    // scaled.
    QCOMPARE(theme.htmlStyle(u"body"_qs)->fontSize, 18.0);
    QCOMPARE(theme.htmlStyle(u"h1"_qs)->fontSize, 22.0);

    QTextDocument doc;
    // The css is read back through Qt's own parser, and each size is taken from the first fragment
    // of the matching block.
    doc.setDefaultStyleSheet(theme.htmlCss());
    doc.setHtml(u"<body><p>অনুচ্ছেদ</p><h4>শিরোনাম</h4><table><tr><td>ঘর</td></tr></table></body>"_qs);
    const auto pixelSizeOf = [&](const QString &text) {
      for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        if (block.text() == text) return block.begin().fragment().charFormat().intProperty(QTextFormat::FontPixelSize);
      return -1;
    };
    // Zoomed and rounded, e.g. x1.25 gives 18 × 1.25 = 22.5, which qRound makes 23; x0.7 gives 20
    // × 0.7 = 14 for the h4.
    QCOMPARE(pixelSizeOf(u"অনুচ্ছেদ"_qs), qRound(18 * zoom));
    QCOMPARE(pixelSizeOf(u"শিরোনাম"_qs), qRound(20 * zoom));
    // Table cells are frames, not top-level blocks: read the css instead.
    QVERIFY(theme.htmlCss().contains(u"font-size: "_qs + QString::number(qRound(14 * zoom)) + u"px"_qs));

    // A silent zoom change still rebuilds the stylesheet.
    QCoro::waitFor(theme.changeAppZoomRatio(1.2, false));
    QCOMPARE(notified.size(), 1);
    // At 1.2 the 18 px body becomes 18 × 1.2 = 21.6, rounded to 22 px, while the signal count
    // stays at 1.
    QVERIFY(theme.htmlCss().contains(u"font-size: 22px"_qs));
  }

  void stylesheetCssDrawsInQtRichText() {
    ThemeProvider theme(nullptr);
    QCoro::waitFor(theme.changeTextAlpha(100));
    QCoro::waitFor(theme.changeJustifyContent(true, false));
    // With a line height of 2, the css writes line-height: 200%.
    QCoro::waitFor(theme.changeLineHeight(2));
    const QString css = theme.htmlCss();
    QVERIFY(css.contains(u"\np { line-height: 200%; margin-top: 20px; padding-top: 0px"));
    QVERIFY(css.contains(u"line-height: 200%"));
    QVERIFY2(!css.contains(u"justify"), qPrintable(css)); // views justify, Qt's CSS cannot
    // The blockquote rule carries margins only; its left border from htmlStyles is not written,
    // nor is any other border.
    QVERIFY(css.contains(u"blockquote { margin-right: 20px; margin-bottom: 25px; margin-left: 20px }"));
    QVERIFY(!css.contains(u"border"));

    QTextDocument doc;
    doc.setDefaultStyleSheet(css);
    doc.setHtml(u"<body><h1>শিরোনাম</h1><p>অনুচ্ছেদ <a href=\"https://x.example/\">লিংক</a></p>"
                u"<blockquote>উদ্ধৃতি</blockquote><ul><li>এক</li></ul></body>"_qs);
    const ColorPalette &p = theme.palette();

    QTextBlock h1 = doc.begin();
    QCOMPARE(h1.text(), u"শিরোনাম"_qs);
    const QTextCharFormat h1Format = h1.begin().fragment().charFormat();
    // Qt sizes <h1>..<h5> by level whatever the CSS says; the size is in the
    // format, for a rewrite to other elements to carry.
    QCOMPARE(h1Format.intProperty(QTextFormat::FontPixelSize), 22);
    QCOMPARE(h1Format.fontFamilies().toStringList().value(0), u"NotoSans"_qs);
    // Text colour is the palette's text RGB with the alpha of 100.
    QCOMPARE(h1Format.foreground().color(), QColor(p.text().red(), p.text().green(), p.text().blue(), 100));

    QTextBlock paragraph = h1.next();
    QCOMPARE(paragraph.blockFormat().topMargin(), 20.0);
    // 200% reaches Qt as a proportional line height of 200.
    QCOMPARE(paragraph.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    QCOMPARE(paragraph.blockFormat().lineHeight(), 200.0);
    bool sawLink = false;
    for (auto it = paragraph.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (!format.isAnchor()) continue;
      sawLink = true;
      // Links take the palette's link colour at alpha 100 and are not underlined.
      QCOMPARE(format.foreground().color(), QColor(p.link().red(), p.link().green(), p.link().blue(), 100));
      QVERIFY(!format.fontUnderline());
    }
    QVERIFY(sawLink);

    QTextBlock quote = paragraph.next();
    QCOMPARE(quote.text(), u"উদ্ধৃতি"_qs);
    // The blockquote's 20 px left margin from the css.
    QCOMPARE(quote.blockFormat().leftMargin(), 20.0);

    QTextBlock item = quote.next();
    QCOMPARE(item.text(), u"এক"_qs);
    QVERIFY(item.textList());
    // The disc marker set for li reaches the list format.
    QCOMPARE(item.textList()->format().style(), QTextListFormat::ListDisc);
  }

  void everyFamilyRendersBengaliAndLatin_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("bengaliFace");
    // NotoSans and SolaimanLipi draw Bengali themselves; every other article family leans on its
    // second family for Bengali.
    for (const QString &family : Fonts::articleFamilies())
      QTest::newRow(qPrintable(family)) << family << (family == u"NotoSans" || family == u"SolaimanLipi"
                                                          ? family
                                                          : Fonts::secondFamily(family));
    // Poppins is not an article family; it is expected to take NotoSans for Bengali.
    QTest::newRow("Poppins") << u"Poppins"_qs << u"NotoSans"_qs;
  }
  void everyFamilyRendersBengaliAndLatin() {
    QFETCH(QString, family);
    QFETCH(QString, bengaliFace);
    QVERIFY(QFontDatabase::families().contains(family));
    QFont font(family);
    font.setPixelSize(20);
    // QFontInfo confirms the family itself was matched, not a substitute.
    QCOMPARE(QFontInfo(font).family(), family);

    // Precomposed U+09DC and U+09DF must find glyphs too.
    const QString bengali = u"বাংলা ভাষা \u09DC\u09DF"_qs;
    bool allFound = false;
    const QStringList bengaliFaces = drawingFamilies(bengali, font, &allFound);
    QVERIFY2(allFound, qPrintable(bengaliFaces.join(u',')));
    QVERIFY2(bengaliFaces.contains(bengaliFace, Qt::CaseInsensitive), qPrintable(bengaliFaces.join(u',')));
    // Beyond the layout, the face's raw font must hold each character, the precomposed two
    // included.
    QRawFont raw = QRawFont::fromFont(QFont(bengaliFace), QFontDatabase::Bengali);
    for (QChar c : u"বাংলা\u09DC\u09DF"_qs) QVERIFY2(raw.supportsCharacter(c), qPrintable(bengaliFace));

    const QStringList latinFaces = drawingFamilies(u"Hello World"_qs, font, &allFound);
    QVERIFY(allFound);
    // A family that draws Bengali itself is expected to draw Latin through its second family; any
    // other family draws Latin itself. For Poppins the Bengali face differs from the family, so
    // Poppins draws Latin.
    const QString latinFace = bengaliFace == family && family != u"Poppins" ? Fonts::secondFamily(family) : family;
    QVERIFY2(latinFaces.contains(latinFace, Qt::CaseInsensitive), qPrintable(latinFaces.join(u',')));

    QFont bold(font);
    bold.setWeight(QFont::Bold);
    // Bold must cover both scripts as well.
    QVERIFY(QFontMetrics(bold).inFont(u'ক') && QFontMetrics(bold).inFont(u'A'));
  }

  void iconFontAndRenaming() {
    QVERIFY(QFontDatabase::families().contains(Fonts::iconFamily()));
    // Data that is not a font gives an empty result, whether it is a plain string or a zero-filled
    // buffer.
    QVERIFY(Fonts::renameFamily(QByteArray("not a font"), u"X"_qs).isEmpty());
    QVERIFY(Fonts::renameFamily(QByteArray(40, '\0'), u"X"_qs).isEmpty());
    QVERIFY(Fonts::registerAll().isEmpty()); // a second call registers nothing new
  }

  void vtextBindsResolvedStyle_data() {
    QTest::addColumn<QString>("properties");
    QTest::addColumn<bool>("selectable");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("family");
    // Zoom 1.5 scales every size: h2 22 × 1.5 = 33 at weight 700 despite the 400; the given size
    // 20 gives 30; p3 12 gives 18.
    QTest::newRow("heading") << u"styleKey: \"h2\"; fontWeight: 400"_qs << false << 33 << 700 << u"NotoSans"_qs;
    QTest::newRow("family and size") << u"styleKey: \"p\"; fontFamily: \"Galada\"; fontSize: 20"_qs << false << 30
                                     << 400 << u"Galada"_qs;
    QTest::newRow("selectable") << u"styleKey: \"p3\"; useSelectableText: true"_qs << true << 18 << 400
                                << u"NotoSans"_qs;
  }
  void vtextBindsResolvedStyle() {
    QFETCH(QString, properties);
    QFETCH(bool, selectable);
    QFETCH(int, pixelSize);
    QFETCH(int, weight);
    QFETCH(QString, family);
    // VText reads the shared provider, so it is reset before and after, keeping the zoom and alpha
    // set here out of other tests.
    ThemeProvider::resetForTest();
    ThemeProvider &theme = ThemeProvider::shared();
    QCoro::waitFor(theme.changeAppZoomRatio(1.5, true));
    QCoro::waitFor(theme.changeTextAlpha(120));

    {
    // The braces end the engine and the item before the closing reset.
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_qs);
    QQmlComponent component(&engine);
    // A qrc URL, with the qrc import path set above, for the module to resolve from.
    component.setData(("import Velisto.Shell\nVText { text: \"বাংলা\"; maxLines: 2; " + properties + " }").toUtf8(),
                      QUrl(u"qrc:/test/VTextTest.qml"_qs));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *item = root->property("textItem").value<QQuickItem *>();
    QVERIFY(item);
    // useSelectableText swaps the inner item for a text edit; otherwise it is not one.
    QCOMPARE(item->inherits("QQuickTextEdit"), selectable);
    const QFont font = item->property("font").value<QFont>();
    QCOMPARE(font.pixelSize(), pixelSize);
    QCOMPARE(font.weight(), weight);
    QCOMPARE(font.family(), family);
    QCOMPARE(item->property("color").value<QColor>().alpha(), 120);
    QCOMPARE(item->property("text").toString(), u"বাংলা"_qs);

    QCoro::waitFor(theme.changeAppZoomRatio(1.0, true));
    // The binding follows a later zoom change: 33 / 1.5 = 22, 30 / 1.5 = 20, 18 / 1.5 = 12.
    QCOMPARE(item->property("font").value<QFont>().pixelSize(), qRound(pixelSize / 1.5));
    }
    ThemeProvider::resetForTest();
  }

  // The selectable form keeps to maxLines (at least one line) and draws
  // with the line height, like the plain form.
  void selectableTextHonoursMaxLinesAndLineHeight_data() {
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<double>("lineHeight");
    QTest::addColumn<int>("expectedLines"); // -1: every line of the text
    QTest::newRow("no cap") << 0 << 0.0 << -1;
    QTest::newRow("one line") << 1 << 0.0 << 1;
    QTest::newRow("two lines") << 2 << 0.0 << 2;
    QTest::newRow("two lines, line height 2") << 2 << 2.0 << 2;
  }
  void selectableTextHonoursMaxLinesAndLineHeight() {
    QFETCH(int, maxLines);
    QFETCH(double, lineHeight);
    QFETCH(int, expectedLines);
    ThemeProvider::resetForTest();
    {
      QQmlEngine engine;
      engine.addImportPath(u"qrc:/"_qs);
      const auto make = [&](bool selectable) {
        QQmlComponent component(&engine);
        // Fourteen words in 120 px wrap to more than two lines, which is checked below so that
        // caps of one and two lines matter.
        const QString qml = u"import Velisto.Shell\nVText { width: 120; styleKey: \"p\"; text: \"এক দুই তিন চার পাঁচ ছয় সাত "
                            u"আট নয় দশ এগারো বারো তেরো চৌদ্দ\"; maxLines: %1; lineHeight: %2; useSelectableText: %3 }"_qs
                                .arg(maxLines)
                                .arg(lineHeight)
                                .arg(selectable ? u"true"_qs : u"false"_qs);
        component.setData(qml.toUtf8(), QUrl(u"qrc:/test/VTextLines.qml"_qs));
        std::unique_ptr<QObject> root(component.create());
        if (!root) qWarning("%s", qPrintable(component.errorString()));
        return root;
      };
      std::unique_ptr<QObject> selectable = make(true);
      std::unique_ptr<QObject> plain = make(false);
      QVERIFY(selectable && plain);
      auto *edit = selectable->property("textItem").value<QQuickItem *>();
      QVERIFY(edit);
      // lineCount gives every line of the text, the hidden ones included, and stands for the "-1"
      // rows.
      const int allLines = edit->property("lineCount").toInt();
      QVERIFY2(allLines > 2, qPrintable(QString::number(allLines)));
      const int lines = expectedLines < 0 ? allLines : expectedLines;
      const double height = qobject_cast<QQuickItem *>(selectable.get())->implicitHeight();
      // Every line is as high as the plain text's, line height included.
      const double plainHeight = qobject_cast<QQuickItem *>(plain.get())->implicitHeight();
      auto *plainText = plain->property("textItem").value<QQuickItem *>();
      // The plain item's height per line, line height included, is the yardstick for the
      // selectable one.
      const double plainLine = plainHeight / plainText->property("lineCount").toInt();
      // Each selectable line may differ by at most 15% from a plain line.
      QVERIFY2(qAbs(height / lines - plainLine) <= plainLine * 0.15,
               qPrintable(QStringLiteral("%1 lines in %2, plain line %3").arg(lines).arg(height).arg(plainLine)));
      // The edit's height matches the implicit height, and it clips only when a cap is set, hiding
      // the lines past maxLines.
      QCOMPARE(edit->height(), height);
      QCOMPARE(edit->clip(), maxLines > 0);
    }
    ThemeProvider::resetForTest();
  }
};

// QTEST_MAIN supplies the application object that the fonts, QML engines and text layouts need.
QTEST_MAIN(TestThemeProvider)
#include "tst_theme_provider.moc"
