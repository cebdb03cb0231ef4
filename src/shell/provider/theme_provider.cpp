/*
 * Keeps the application's theme state (palette, article font, font size, justification, tab bar
 * position, zoom, text alpha and line height) and derives two things from it: view text styles
 * from the size table, and the article stylesheet, kept both as per-selector ArticleStyle values
 * and as a Qt CSS string. Each change method validates its input, starts the preference write,
 * updates its field, rebuilds the stylesheet through loadHtmlStyles, and only then awaits the
 * write. loadFromOnboarding must run first: it applies every stored preference without notifying,
 * then lets the single-shot timer emit changed. checkAutoTheme does nothing until both the load
 * has finished and ensureNotifyOnce has run.
 */
#include "shell/provider/theme_provider.h"

#include "shell/helper/desktop_portal_appearance.h"

#include "store/helper/logger.h"
#include "store/helper/user_pref.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Formats with up to six significant digits, so 16 gives "16px" and 22.5 gives "22.5px".
QString px(double value) { return QString::number(value, 'g', 6) + QStringLiteral("px"); }

// Qt's CSS reads an rgba alpha of at most 1 as a fraction, so write it as one.
QString rgba(const QColor &color) {
  // The alpha is rounded to four decimals: an alpha of 128 gives 0.50196…, times 10000 rounds to
  // 5020, which is written as 0.502.
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(QString::number(std::round(color.alphaF() * 10000) / 10000, 'g', 6));
}

// Only the sides that are set are written; a margin with just top = 20 gives the single
// declaration "margin-top: 20px".
void appendEdges(QStringList &out, const char *property, const BoxEdges &edges) {
  const std::pair<const char *, std::optional<double>> sides[] = {
      {"top", edges.top}, {"right", edges.right}, {"bottom", edges.bottom}, {"left", edges.left}};
  for (const auto &[side, value] : sides) {
    if (value) out << QLatin1String(property) + QLatin1Char('-') + QLatin1String(side) + QStringLiteral(": ") + px(*value);
  }
}

// May be null; storePref then reports false and writes nothing.
PrefStore *prefs() { return UserPref::shared().prefs(); }

// Sets a preference: the store's memory holds it when this returns (the
// task starts at once), the disk has it when the task ends.
template <typename Set> QCoro::Task<bool> storePref(Set set) {
  PrefStore *store = prefs();
  // With no store, the callers' fields still change in memory; only persistence is skipped.
  if (!store) co_return false;
  QCoro::Task<bool> written = set(*store);
  const bool ok = co_await written;
  co_return ok;
}

// A function-local static slot shared by shared() and resetForTest(). Returning a reference lets
// resetForTest null the slot after deleting the holder.
ThemeProvider *&sharedInstance() {
  static ThemeProvider *instance = nullptr;
  return instance;
}

} // namespace

// Each set field becomes one declaration, joined by "; ". Borders, listMarkerContent and
// listStylePosition are never written. Only font sizes are scaled: with fontSize 15 and textScale
// 1.1, the product 16.5 rounds to "17px".
QString ArticleStyle::toQtCss(double textScale) const {
  QStringList out;
  if (backgroundColor) out << QStringLiteral("background-color: ") + rgba(*backgroundColor);
  if (color) out << QStringLiteral("color: ") + rgba(*color);
  if (fontFamily && !fontFamily->isEmpty()) out << QStringLiteral("font-family: '") + *fontFamily + QLatin1Char('\'');
  // Qt's CSS drops a font size of fractional pixels, so it is rounded.
  if (fontSize) out << QStringLiteral("font-size: ") + px(std::round(*fontSize * textScale));
  // The factor is written as a percentage, so 1.7 becomes "170%".
  if (lineHeight) out << QStringLiteral("line-height: ") + QString::number(*lineHeight * 100, 'g', 6) + QLatin1Char('%');
  appendEdges(out, "margin", margin);
  appendEdges(out, "padding", padding);
  // Justify is dropped here because the views justify the text themselves.
  if (textAlign && *textAlign != u"justify") out << QStringLiteral("text-align: ") + *textAlign;
  if (verticalAlign) out << QStringLiteral("vertical-align: ") + *verticalAlign;
  if (listStyleType) out << QStringLiteral("list-style-type: ") + *listStyleType;
  if (fontStyle) out << QStringLiteral("font-style: ") + *fontStyle;
  if (textDecoration) out << QStringLiteral("text-decoration: ") + *textDecoration;
  return out.join(QStringLiteral("; "));
}

// isDefault is false, so iconScale follows the zoom for every palette theme.
ToolkitTheme ToolkitTheme::fromPalette(const ColorPalette &palette) {
  ToolkitTheme theme;
  theme.isDefault = false;
  theme.primary = palette.accent();
  theme.dragHandleColor = palette.shadow();
  theme.iconsScaleWithText = true;
  return theme;
}

// Starts on the green palette until a stored theme is loaded. The timer fires changed once,
// kLoadNotifyDelayMs after it is started.
ThemeProvider::ThemeProvider(QObject *parent) : QObject(parent), m_palette(std::make_shared<PaletteGreen>()) {
  m_loadNotifyTimer.setSingleShot(true);
  m_loadNotifyTimer.setInterval(kLoadNotifyDelayMs);
  connect(&m_loadNotifyTimer, &QTimer::timeout, this, &ThemeProvider::changed);
}

// Created on the first call and parented to the application object.
ThemeProvider &ThemeProvider::shared() {
  ThemeProvider *&instance = sharedInstance();
  if (!instance) instance = new ThemeProvider(QCoreApplication::instance());
  return *instance;
}

// After this, the next shared() call builds a fresh holder with default state.
void ThemeProvider::resetForTest() {
  delete sharedInstance();
  sharedInstance() = nullptr;
}

// The engines are ignored. CppOwnership stops the JS garbage collector from deleting the shared
// holder.
ThemeProvider *ThemeProvider::create(QQmlEngine *, QJSEngine *) {
  ThemeProvider *instance = &shared();
  QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
  return instance;
}

// Sizes are in pixels before zoom. Only h1–h5 carry a weight (700); the p keys leave the weight to
// the caller.
const QList<TextStyleEntry> &ThemeProvider::TEXT_STYLES() {
  static const QList<TextStyleEntry> table{
      {QStringLiteral("h1"), 22, 700}, {QStringLiteral("h2"), 22, 700},         {QStringLiteral("h3"), 22, 700},
      {QStringLiteral("h4"), 20, 700}, {QStringLiteral("h5"), 18, 700},         {QStringLiteral("p"), 16, std::nullopt},
      {QStringLiteral("p2"), 14, std::nullopt}, {QStringLiteral("p3"), 12, std::nullopt},
      {QStringLiteral("p4"), 10, std::nullopt},
  };
  return table;
}

// A linear search of the table; an unknown key gives nullopt.
std::optional<TextStyleEntry> ThemeProvider::styleEntry(const QString &key) {
  for (const TextStyleEntry &entry : TEXT_STYLES()) {
    if (entry.key == key) return entry;
  }
  return std::nullopt;
}

QStringList ThemeProvider::CONTENT_FONTS() {
  return {QStringLiteral("NotoSans"), QStringLiteral("SolaimanLipi"), QStringLiteral("Atma"), QStringLiteral("Galada"),
          QStringLiteral("HindSiliguri")};
}

// A font outside the list, such as "Arial", becomes "NotoSans".
QString ThemeProvider::validContentFont(const QString &font) {
  return CONTENT_FONTS().contains(font) ? font : QStringLiteral("NotoSans");
}

// Returns the first entry whose selector matches exactly, or nullopt.
std::optional<ArticleStyle> ThemeProvider::htmlStyle(const QString &selector) const {
  for (const auto &[name, style] : m_htmlStyles) {
    if (name == selector) return style;
  }
  return std::nullopt;
}

QColor ThemeProvider::withTextAlpha(QColor color) const {
  color.setAlpha(m_textAlpha);
  return color;
}

// The size comes from args.fontSize when given, otherwise from the table. For example, text("h2",
// fontSize 18) at zoom 1.25 gives size 18, pixelSize 22.5 and weight 700. The family defaults to
// "NotoSans", not to the content font.
ResolvedTextStyle ThemeProvider::text(const QString &styleKey, const TextStyleArgs &args) const {
  const std::optional<TextStyleEntry> entry = styleEntry(styleKey);
  ResolvedTextStyle style;
  std::optional<double> size;
  if (args.fontSize) {
    // A size of -1 leaves the style without a size, even when the key has a table entry.
    if (*args.fontSize != -1) size = *args.fontSize;
  } else if (entry) {
    size = entry->size;
  }
  if (size) {
    style.hasSize = true;
    style.size = *size;
  }
  // With no size, size keeps kDefaultSize, so pixelSize becomes 14 times the zoom.
  style.pixelSize = style.size * m_appZoomRatio;
  // Every colour, given or from the palette, has its alpha replaced by textAlpha.
  style.color = withTextAlpha(args.color.value_or(m_palette->text()));
  style.family = args.fontFamily.value_or(QStringLiteral("NotoSans"));
  // A heading's weight wins over the argument.
  const std::optional<int> weight = entry && entry->weight ? entry->weight : args.fontWeight;
  if (weight) {
    style.hasWeight = true;
    style.weight = *weight;
  }
  if (args.lineHeight) {
    style.hasLineHeight = true;
    style.lineHeight = *args.lineHeight;
  }
  return style;
}

// Unlike text(), the size comes only from the table, the weight only from the arguments (a
// heading's 700 is ignored), and args.fontSize and lineHeight are ignored.
ResolvedTextStyle ThemeProvider::getStyle(const QString &styleKey, const TextStyleArgs &args) const {
  const std::optional<TextStyleEntry> entry = styleEntry(styleKey);
  ResolvedTextStyle style;
  if (entry) {
    style.hasSize = true;
    style.size = entry->size;
  }
  style.pixelSize = style.size * m_appZoomRatio;
  style.color = withTextAlpha(args.color.value_or(m_palette->text()));
  style.family = args.fontFamily.value_or(QStringLiteral("NotoSans"));
  if (args.fontWeight) {
    style.hasWeight = true;
    style.weight = *args.fontWeight;
  }
  return style;
}

namespace {
// Turns QML's sentinel values into unset optionals. A fontSize of -1 passes through unchanged, so
// text() reads it as "no size".
TextStyleArgs argsFromQml(const QVariant &color, const QString &fontFamily, double fontSize, int fontWeight,
                          double lineHeight) {
  TextStyleArgs args;
  // A null or invalid variant, or one that does not convert to a valid QColor, leaves the colour
  // unset.
  if (color.isValid() && !color.isNull()) {
    const QColor value = color.value<QColor>();
    if (value.isValid()) args.color = value;
  }
  if (!fontFamily.isEmpty()) args.fontFamily = fontFamily;
  if (!std::isnan(fontSize)) args.fontSize = fontSize;
  if (fontWeight > 0) args.fontWeight = fontWeight;
  if (lineHeight > 0) args.lineHeight = lineHeight;
  return args;
}
} // namespace

ResolvedTextStyle ThemeProvider::textStyle(const QString &styleKey, const QVariant &color, const QString &fontFamily,
                                           double fontSize, int fontWeight, double lineHeight) const {
  return text(styleKey, argsFromQml(color, fontFamily, fontSize, fontWeight, lineHeight));
}

ResolvedTextStyle ThemeProvider::plainStyle(const QString &styleKey, const QVariant &color, const QString &fontFamily,
                                            int fontWeight) const {
  // NaN and 0 leave the size and line height unset; getStyle would ignore them anyway.
  return getStyle(styleKey, argsFromQml(color, fontFamily, std::nan(""), fontWeight, 0));
}

// This is 14 from the p2 entry; 13 applies only if that entry is missing.
double ThemeProvider::getFontSize() const {
  const auto entry = styleEntry(QStringLiteral("p2"));
  return entry ? entry->size : 13;
}

// An unknown key gets size 14. The font is always "NotoSans" and the line height is the current
// m_lineHeight.
ArticleStyle ThemeProvider::getHtmlStyle(const QString &styleKey, const BoxEdges &padding,
                                         const QString &textAlign) const {
  const auto entry = styleEntry(styleKey);
  ArticleStyle style;
  style.color = withTextAlpha(m_palette->text());
  style.fontFamily = QStringLiteral("NotoSans");
  style.fontSize = entry ? entry->size : 14;
  style.lineHeight = m_lineHeight;
  style.textAlign = textAlign;
  style.padding = padding;
  return style;
}

// Rebuilds every rule from the current fields. The append order is the stylesheet order, so the
// "a" rule sits between h3 and h4.
void ThemeProvider::loadHtmlStyles(bool notify) {
  const ColorPalette &p = *m_palette;
  const QColor text = withTextAlpha(p.text());
  HtmlStyles styles;

  ArticleStyle html;
  html.backgroundColor = p.background();
  html.color = text;
  html.fontFamily = m_contentFont;
  html.fontSize = m_fontSize;
  html.padding = BoxEdges::all(0);
  html.margin = BoxEdges::all(0);
  styles.append({QStringLiteral("html"), html});

  ArticleStyle body;
  body.backgroundColor = p.background();
  body.color = text;
  body.fontFamily = m_contentFont;
  body.fontSize = m_fontSize;
  styles.append({QStringLiteral("body"), body});

  ArticleStyle blockquote;
  blockquote.margin.bottom = 15;
  blockquote.padding.left = 20;
  blockquote.padding.right = 20;
  blockquote.padding.bottom = 10;
  blockquote.borderLeft = BorderSide{p.accent(), 1};
  styles.append({QStringLiteral("blockquote"), blockquote});

  // h1–h3 use getHtmlStyle's defaults: left-aligned, no padding.
  for (const char *key : {"h1", "h2", "h3"}) styles.append({QLatin1String(key), getHtmlStyle(QLatin1String(key))});

  ArticleStyle link;
  link.color = withTextAlpha(p.link());
  link.textDecoration = QStringLiteral("none");
  styles.append({QStringLiteral("a"), link});

  for (const char *key : {"h4", "h5"}) styles.append({QLatin1String(key), getHtmlStyle(QLatin1String(key))});

  ArticleStyle paragraph;
  paragraph.margin.top = 20;
  paragraph.padding = BoxEdges::all(0);
  paragraph.lineHeight = m_lineHeight;
  if (m_justifyContent) paragraph.textAlign = QStringLiteral("justify");
  styles.append({QStringLiteral("p"), paragraph});

  ArticleStyle centred;
  centred.textAlign = QStringLiteral("center");
  styles.append({QStringLiteral("p.has-text-align-center"), centred});

  ArticleStyle ul;
  ul.color = p.text(); // opaque: the list keeps the palette's own colour
  ul.padding = BoxEdges::all(0);
  ul.margin.bottom = 20;
  ul.margin.top = 15;
  ul.margin.left = 25;
  styles.append({QStringLiteral("ul"), ul});

  ArticleStyle ol;
  ol.padding = BoxEdges::all(0);
  ol.margin.bottom = 20;
  ol.margin.top = 15;
  ol.margin.left = 25;
  styles.append({QStringLiteral("ol"), ol});

  ArticleStyle li;
  li.margin.top = 0;
  li.margin.left = 0;
  li.lineHeight = m_lineHeight;
  li.listStyleType = QStringLiteral("disc");
  li.listMarkerContent = QStringLiteral("normal");
  li.listStylePosition = QStringLiteral("outside");
  li.fontStyle = QStringLiteral("normal");
  styles.append({QStringLiteral("li"), li});

  BoxEdges captionPadding;
  captionPadding.top = 10;
  // A p3 size (12) with 10px top padding, centred.
  styles.append({QStringLiteral("figcaption"),
                 getHtmlStyle(QStringLiteral("p3"), captionPadding, QStringLiteral("center"))});

  ArticleStyle table;
  table.backgroundColor = p.hoverCard();
  styles.append({QStringLiteral("table"), table});

  ArticleStyle cell;
  cell.textAlign = QStringLiteral("center");
  const BorderSide cellBorder{p.border(), 1};
  cell.borderTop = cell.borderRight = cell.borderBottom = cell.borderLeft = cellBorder;
  cell.verticalAlign = QStringLiteral("middle");
  // The p2 size, which the zoom then scales in the CSS like other font sizes.
  cell.fontSize = getFontSize();
  // The same style is repeated under three selectors.
  for (const char *key : {"tr", "th", "td"}) styles.append({QLatin1String(key), cell});

  ArticleStyle hr;
  hr.borderBottom = BorderSide{p.border(), 1};
  hr.margin = BoxEdges::all(0);
  styles.append({QStringLiteral("hr"), hr});

  // Stored unzoomed; htmlStyle() and htmlStyles() return these values.
  m_htmlStyles = styles;

  QStringList rules;
  for (const auto &[selector, style] : m_htmlStyles) {
    ArticleStyle drawn = style;
    if (selector == u"blockquote") {
      // Qt ignores a blockquote's padding: the margins carry it.
      drawn.margin.left = drawn.margin.left.value_or(0) + drawn.padding.left.value_or(0);
      drawn.margin.right = drawn.margin.right.value_or(0) + drawn.padding.right.value_or(0);
      drawn.margin.bottom = drawn.margin.bottom.value_or(0) + drawn.padding.bottom.value_or(0);
      drawn.padding = {};
    }
    // The list keeps the palette's colour, yet its items follow the text
    // brightness like every other text of the article.
    if (selector == u"ul" && drawn.color) drawn.color = withTextAlpha(*drawn.color);
    // The zoom is passed as the text scale, so a body size of 18 at zoom 1.5 is written as 27px.
    const QString declarations = drawn.toQtCss(m_appZoomRatio);
    // A selector that produced no declarations gets no rule, rather than an empty block.
    if (!declarations.isEmpty()) rules << selector + QStringLiteral(" { ") + declarations + QStringLiteral(" }");
  }
  m_htmlCss = rules.join(QLatin1Char('\n'));
  if (notify) emit changed();
}

// paletteAboutToChange is emitted only when both palettes are non-null and their names differ. The
// toolkit theme is rebuilt on every call, which requires a non-null palette. The stylesheet is not
// rebuilt here; callers run loadHtmlStyles.
void ThemeProvider::setPalette(std::shared_ptr<const ColorPalette> palette) {
  // Told while the views still show the old colours (the window's fade takes its picture now).
  if (m_palette && palette && palette->name() != m_palette->name()) emit paletteAboutToChange();
  m_palette = std::move(palette);
  m_themeData = ToolkitTheme::fromPalette(*m_palette);
}

bool ThemeProvider::takePaletteInForce() {
  auto palette = m_appThemeData.getCurrentPalette();
  // Palettes are compared by name only, so a palette with the same name is never swapped in.
  if (palette->name() == m_palette->name()) return false;
  setPalette(std::move(palette));
  return true;
}

// Returns at once once the load has finished. The QPointer checks stop the remaining steps if the
// holder is deleted during an await. Each step passes notify = false, so no changed signal is
// emitted during the load, but each still validates its value and writes it back to the
// preferences.
QCoro::Task<> ThemeProvider::loadFromOnboarding() {
  if (m_isLoaded) co_return;
  QPointer<ThemeProvider> self(this);
  m_appThemeData = AppThemeData::readStored();
  // A change of the desktop's light/dark setting while the program runs
  // reaches a choice that follows the device at once.
  DesktopPortalAppearance &portal = DesktopPortalAppearance::shared();
  // UniqueConnection keeps repeated loads from connecting the handler twice.
  connect(&portal, &DesktopPortalAppearance::brightnessChanged, this, &ThemeProvider::checkAutoTheme,
          Qt::UniqueConnection);
  portal.start();
  // The desktop's brightness is known without a view, so the palette in
  // force is resolved here at once.
  setPalette(m_appThemeData.getCurrentPalette());

  const UserPref &pref = UserPref::shared();
  co_await changeContentFont(pref.contentFont(), false);
  if (!self) co_return;
  co_await changeFontSize(pref.fontSize(), false);
  if (!self) co_return;
  co_await changeJustifyContent(pref.justifyContent(), false);
  if (!self) co_return;
  co_await changeTabBarPosition(pref.tabBarPosition(), false);
  if (!self) co_return;
  co_await changeAppZoomRatio(pref.appZoomRatio(), false);
  if (!self) co_return;

  loadHtmlStyles(false);
  m_isLoaded = true;
  // changed arrives from the timer after kLoadNotifyDelayMs, not at once.
  m_loadNotifyTimer.start();
}

// The write starts before the fields change; the palette and stylesheet follow, and changed is
// emitted.
QCoro::Task<> ThemeProvider::changeTheme(AppThemeData data) {
  QCoro::Task<> stored = AppThemeData::writeStored(data);
  m_appThemeData = data;
  setPalette(m_appThemeData.getCurrentPalette());
  loadHtmlStyles(true);
  // The views followed at once; the disk write ends after.
  co_await stored;
}

// Re-resolves the palette from the stored theme data and always notifies, even if nothing differs.
QCoro::Task<> ThemeProvider::switchSite() {
  setPalette(m_appThemeData.getCurrentPalette());
  loadHtmlStyles(true);
  co_return;
}

QCoro::Task<> ThemeProvider::changeContentFont(QString font, bool notify) {
  const QString valid = validContentFont(font);
  QCoro::Task<bool> stored = storePref([=](PrefStore &store) { return store.setString(QStringLiteral("content_font"), valid); });
  m_contentFont = valid;
  loadHtmlStyles(notify);
  // The views followed at once; the disk write ends after.
  co_await stored;
}

QCoro::Task<> ThemeProvider::changeFontSize(double size, bool notify) {
  // Out-of-range values are clamped and non-finite ones reset: 40 becomes 30, 8 becomes 12, and
  // NaN becomes 18.
  const double valid = std::isfinite(size) ? std::clamp(size, kMinFontSize, kMaxFontSize) : 18.0;
  QCoro::Task<bool> stored = storePref([=](PrefStore &store) { return store.setDouble(QStringLiteral("font_size"), valid); });
  m_fontSize = valid;
  loadHtmlStyles(notify);
  // The views followed at once; the disk write ends after.
  co_await stored;
}

QCoro::Task<> ThemeProvider::changeJustifyContent(bool value, bool notify) {
  QCoro::Task<bool> stored = storePref([=](PrefStore &store) { return store.setBool(QStringLiteral("justify_content"), value); });
  m_justifyContent = value;
  loadHtmlStyles(notify);
  // The views followed at once; the disk write ends after.
  co_await stored;
}

QCoro::Task<> ThemeProvider::changeTabBarPosition(QString position, bool notify) {
  QString valid = position;
  // Any value other than "top" or "bottom" is logged and stored as "top".
  if (position != u"top" && position != u"bottom") {
    logsErr(QStringLiteral("Invalid tab bar position: ") + position + QStringLiteral(", setting to default: top"));
    valid = QStringLiteral("top");
  }
  QCoro::Task<bool> stored =
      storePref([=](PrefStore &store) { return store.setString(QStringLiteral("tab_bar_position"), valid); });
  // The views follow at once (the sheet's arrows mark the row they land on);
  // the disk write ends after.
  m_tabBarPosition = valid;
  // The stylesheet does not depend on the tab position, so it is not rebuilt.
  if (notify) emit changed();
  co_await stored;
}

// Unlike the other setters, this one waits for the store, then keeps the value the store returns
// (clamped there) before rebuilding.
QCoro::Task<> ThemeProvider::changeAppZoomRatio(double ratio, bool notify) {
  QPointer<ThemeProvider> self(this);
  // The store clamps; NaN would pass std::clamp unchanged.
  const double input = std::isfinite(ratio) ? ratio : 1.0;
  const double stored = co_await UserPref::shared().setAppZoomRatio(input);
  if (!self) co_return;
  m_appZoomRatio = stored;
  // The article text follows the zoom like every other text.
  loadHtmlStyles(notify);
}

QCoro::Task<> ThemeProvider::changeTextAlpha(int alpha) {
  // Out-of-range values are clamped: 300 becomes 255 and -5 becomes 0. The result becomes the
  // alpha of every text colour through withTextAlpha.
  const int valid = std::clamp(alpha, 0, 255);
  QCoro::Task<bool> stored = storePref([=](PrefStore &store) { return store.setInt(QStringLiteral("text_alpha"), valid); });
  m_textAlpha = valid;
  loadHtmlStyles(true);
  // The views followed at once; the disk write ends after.
  co_await stored;
}

QCoro::Task<> ThemeProvider::changeLineHeight(double factor) {
  // Out-of-range values are clamped and non-finite ones reset: 1.0 becomes 1.2 and NaN becomes
  // 1.7.
  const double valid = std::isfinite(factor) ? std::clamp(factor, kMinLineHeight, kMaxLineHeight) : 1.7;
  QCoro::Task<bool> stored = storePref([=](PrefStore &store) { return store.setDouble(QStringLiteral("line_height"), valid); });
  m_lineHeight = valid;
  loadHtmlStyles(true);
  // The views followed at once; the disk write ends after.
  co_await stored;
}

// Only the first call does anything. Setting the flag also lets checkAutoTheme act on later
// brightness changes.
void ThemeProvider::ensureNotifyOnce() {
  if (m_didNotifyOnce) return;
  m_didNotifyOnce = true;
  if (takePaletteInForce()) loadHtmlStyles(true);
}

void ThemeProvider::checkAutoTheme() {
  // Brightness changes before the load and the first notify are ignored; the palette is then
  // resolved when those steps run.
  if (!m_isLoaded || !m_didNotifyOnce) return;
  if (takePaletteInForce()) loadHtmlStyles(true);
}

// The returned task is not awaited, so QML gets neither a result nor a completion signal.
void ThemeProvider::requestContentFont(const QString &font) { changeContentFont(font, true); }
void ThemeProvider::requestFontSize(double size) { changeFontSize(size, true); }
void ThemeProvider::requestJustifyContent(bool value) { changeJustifyContent(value, true); }
void ThemeProvider::requestTabBarPosition(const QString &position) { changeTabBarPosition(position, true); }
void ThemeProvider::requestAppZoomRatio(double ratio) { changeAppZoomRatio(ratio, true); }
void ThemeProvider::requestTextAlpha(int alpha) { changeTextAlpha(alpha); }
void ThemeProvider::requestLineHeight(double factor) { changeLineHeight(factor); }
