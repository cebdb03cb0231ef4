#pragma once

#include "shell/model/app_theme_data.h"
#include "shell/model/color_palette.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <utility>

// One entry of the text style table.
struct TextStyleEntry {
  QString key;
  double size = 0;
  std::optional<int> weight; // only the headings carry one
};

// The optional arguments of ThemeProvider::text and getStyle. A fontSize of
// -1 asks for no size at all.
struct TextStyleArgs {
  std::optional<QColor> color;
  std::optional<QString> fontFamily;
  std::optional<double> fontSize;
  std::optional<int> fontWeight;
  std::optional<double> lineHeight;
};

// A text style resolved for a view. Where the style has no size, weight or
// line height, the view uses the toolkit's defaults (pixelSize, weight and
// lineHeight then hold those defaults, zoomed).
class ResolvedTextStyle {
  Q_GADGET
  Q_PROPERTY(bool hasSize MEMBER hasSize CONSTANT)
  Q_PROPERTY(double size MEMBER size CONSTANT)
  Q_PROPERTY(double pixelSize MEMBER pixelSize CONSTANT)
  Q_PROPERTY(QColor color MEMBER color CONSTANT)
  Q_PROPERTY(QString family MEMBER family CONSTANT)
  Q_PROPERTY(bool hasWeight MEMBER hasWeight CONSTANT)
  Q_PROPERTY(int weight MEMBER weight CONSTANT)
  Q_PROPERTY(bool hasLineHeight MEMBER hasLineHeight CONSTANT)
  Q_PROPERTY(double lineHeight MEMBER lineHeight CONSTANT)
public:
  // The toolkit's default text size and weight.
  static constexpr double kDefaultSize = 14;
  static constexpr int kDefaultWeight = 400;

  bool hasSize = false;
  double size = kDefaultSize; // as the style says, before zoom
  double pixelSize = kDefaultSize; // what is drawn: size times the zoom
  QColor color;
  QString family;
  bool hasWeight = false;
  int weight = kDefaultWeight;
  bool hasLineHeight = false;
  double lineHeight = 1;
};

// Pixel lengths per side; an unset side is not part of the style.
struct BoxEdges {
  std::optional<double> top, right, bottom, left;
  static BoxEdges all(double value) { return {value, value, value, value}; }
  friend bool operator==(const BoxEdges &, const BoxEdges &) = default;
};

struct BorderSide {
  QColor color;
  double width = 1;
  friend bool operator==(const BorderSide &, const BorderSide &) = default;
};

// The article renderer's style of one selector.
struct ArticleStyle {
  std::optional<QColor> backgroundColor;
  std::optional<QColor> color;
  std::optional<QString> fontFamily;
  std::optional<double> fontSize; // pixels
  std::optional<double> lineHeight; // a plain factor
  BoxEdges margin;
  BoxEdges padding;
  std::optional<QString> textAlign; // "left", "center", "justify"
  std::optional<QString> verticalAlign;
  std::optional<BorderSide> borderTop, borderRight, borderBottom, borderLeft;
  std::optional<QString> listStyleType;
  std::optional<QString> listMarkerContent;
  std::optional<QString> listStylePosition;
  std::optional<QString> fontStyle;
  std::optional<QString> textDecoration;

  // The declarations Qt's rich text draws (no braces), font sizes times the
  // text scale. Justification and CSS borders are left out: the views align
  // and draw those themselves.
  QString toQtCss(double textScale = 1) const;
  friend bool operator==(const ArticleStyle &, const ArticleStyle &) = default;
};

// Selector to style, in stylesheet order.
using HtmlStyles = QList<std::pair<QString, ArticleStyle>>;

// The toolkit theme given to the application frame.
class ToolkitTheme {
  Q_GADGET
  QML_VALUE_TYPE(toolkitTheme)
  Q_PROPERTY(bool isDefault MEMBER isDefault CONSTANT)
  Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
  Q_PROPERTY(QColor dragHandleColor MEMBER dragHandleColor CONSTANT)
  Q_PROPERTY(bool iconsScaleWithText MEMBER iconsScaleWithText CONSTANT)
public:
  // True for the toolkit's own theme (the colours are then invalid).
  bool isDefault = true;
  QColor primary;
  QColor dragHandleColor;
  bool iconsScaleWithText = false;

  static ToolkitTheme fromPalette(const ColorPalette &palette);
  friend bool operator==(const ToolkitTheme &, const ToolkitTheme &) = default;
};

// The application's theme state: palette, article typography, stylesheet,
// tab bar position and zoom. Every text view takes its style from here.
class ThemeProvider : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(PaletteColors palette READ paletteColors NOTIFY changed)
  Q_PROPERTY(QString contentFont READ contentFontText NOTIFY changed)
  Q_PROPERTY(bool justifyContent READ justifyContent NOTIFY changed)
  Q_PROPERTY(AppThemeData appThemeData READ appThemeData NOTIFY changed)
  Q_PROPERTY(ToolkitTheme themeData READ themeData NOTIFY changed)
  Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY changed)
  Q_PROPERTY(bool didNotifyOnce READ didNotifyOnce NOTIFY changed)
  Q_PROPERTY(double fontSize READ fontSize NOTIFY changed)
  Q_PROPERTY(int textAlpha READ textAlpha NOTIFY changed)
  Q_PROPERTY(double lineHeight READ lineHeight NOTIFY changed)
  Q_PROPERTY(QString htmlCss READ htmlCss NOTIFY changed)
  Q_PROPERTY(QString tabBarPosition READ tabBarPosition NOTIFY changed)
  Q_PROPERTY(double appZoomRatio READ appZoomRatio NOTIFY changed)
  Q_PROPERTY(double iconScale READ iconScale NOTIFY changed)

public:
  static constexpr int kLoadNotifyDelayMs = 500;
  static constexpr double kMinZoom = 0.5;
  static constexpr double kMaxZoom = 1.5;
  // The font picker's ranges; a stored value outside is clamped.
  static constexpr double kMinFontSize = 12;
  static constexpr double kMaxFontSize = 30;
  static constexpr double kMinLineHeight = 1.2;
  static constexpr double kMaxLineHeight = 3;

  // The parent is required so QML cannot make a second holder.
  explicit ThemeProvider(QObject *parent);

  // The application's holder (parent: the application object).
  static ThemeProvider &shared();
  static void resetForTest();
  // QML's singleton factory: the shared holder, owned by C++.
  static ThemeProvider *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

  static const QList<TextStyleEntry> &TEXT_STYLES();
  static std::optional<TextStyleEntry> styleEntry(const QString &key);
  // The five article fonts in picker order; anything else becomes "NotoSans".
  static QStringList CONTENT_FONTS();
  static QString validContentFont(const QString &font);

  // Fields.
  const ColorPalette &palette() const { return *m_palette; }
  PaletteColors paletteColors() const { return m_palette->colors(); }
  std::optional<QString> contentFont() const { return m_contentFont; }
  QString contentFontText() const { return m_contentFont.value_or(QString()); }
  bool justifyContent() const { return m_justifyContent; }
  AppThemeData appThemeData() const { return m_appThemeData; }
  ToolkitTheme themeData() const { return m_themeData; }
  bool isLoaded() const { return m_isLoaded; }
  bool didNotifyOnce() const { return m_didNotifyOnce; }
  double fontSize() const { return m_fontSize; }
  int textAlpha() const { return m_textAlpha; }
  double lineHeight() const { return m_lineHeight; }
  const HtmlStyles &htmlStyles() const { return m_htmlStyles; }
  std::optional<ArticleStyle> htmlStyle(const QString &selector) const;
  // The stylesheet for QTextDocument::setDefaultStyleSheet: htmlStyles with
  // the zoom applied to every font size.
  QString htmlCss() const { return m_htmlCss; }
  QString tabBarPosition() const { return m_tabBarPosition; }
  double appZoomRatio() const { return m_appZoomRatio; }
  // Icons follow the text scale when the toolkit theme says so (every
  // palette's theme does; the toolkit's own default does not).
  double iconScale() const { return m_themeData.iconsScaleWithText ? m_appZoomRatio : 1.0; }

  // Text builders.
  ResolvedTextStyle text(const QString &styleKey, const TextStyleArgs &args = {}) const;
  ResolvedTextStyle getStyle(const QString &styleKey, const TextStyleArgs &args = {}) const;
  // QML's form of text(): an invalid colour, an empty family, a NaN size,
  // a weight of 0 or a line height of 0 or less mean "not given".
  Q_INVOKABLE ResolvedTextStyle textStyle(const QString &styleKey, const QVariant &color, const QString &fontFamily,
                                          double fontSize, int fontWeight, double lineHeight) const;
  // Same conversions, with getStyle's rules.
  Q_INVOKABLE ResolvedTextStyle plainStyle(const QString &styleKey, const QVariant &color, const QString &fontFamily,
                                           int fontWeight) const;
  Q_INVOKABLE double getFontSize() const;
  ArticleStyle getHtmlStyle(const QString &styleKey, const BoxEdges &padding = {},
                            const QString &textAlign = QStringLiteral("left")) const;
  // A colour with its alpha replaced by textAlpha.
  QColor withTextAlpha(QColor color) const;

  // State changes: each stores its preference first, then changes the field.
  QCoro::Task<> loadFromOnboarding();
  QCoro::Task<> changeTheme(AppThemeData data);
  QCoro::Task<> switchSite();
  QCoro::Task<> changeContentFont(QString font, bool notify);
  QCoro::Task<> changeFontSize(double size, bool notify);
  QCoro::Task<> changeJustifyContent(bool value, bool notify);
  QCoro::Task<> changeTabBarPosition(QString position, bool notify);
  QCoro::Task<> changeAppZoomRatio(double ratio, bool notify);
  QCoro::Task<> changeTextAlpha(int alpha);
  QCoro::Task<> changeLineHeight(double factor);
  void ensureNotifyOnce();
  void checkAutoTheme();
  void loadHtmlStyles(bool notify);

  // QML calls these without waiting.
  Q_INVOKABLE void requestContentFont(const QString &font);
  Q_INVOKABLE void requestFontSize(double size);
  Q_INVOKABLE void requestJustifyContent(bool value);
  Q_INVOKABLE void requestTabBarPosition(const QString &position);
  Q_INVOKABLE void requestAppZoomRatio(double ratio);
  Q_INVOKABLE void requestTextAlpha(int alpha);
  Q_INVOKABLE void requestLineHeight(double factor);
  Q_INVOKABLE void requestEnsureNotifyOnce() { ensureNotifyOnce(); }
  Q_INVOKABLE void requestCheckAutoTheme() { checkAutoTheme(); }

signals:
  void changed();
  // The palette in force is about to be replaced by one of another name.
  void paletteAboutToChange();

private:
  // Takes the palette in force when its name differs; gives whether it did.
  bool takePaletteInForce();
  void setPalette(std::shared_ptr<const ColorPalette> palette);

  std::shared_ptr<const ColorPalette> m_palette;
  std::optional<QString> m_contentFont;
  bool m_justifyContent = false;
  AppThemeData m_appThemeData = AppThemeData::DEFAULT;
  ToolkitTheme m_themeData;
  bool m_isLoaded = false;
  bool m_didNotifyOnce = false;
  double m_fontSize = 12.0;
  int m_textAlpha = 255;
  double m_lineHeight = 1.7;
  HtmlStyles m_htmlStyles;
  QString m_htmlCss;
  QString m_tabBarPosition = QStringLiteral("top");
  double m_appZoomRatio = 1.0;
  QTimer m_loadNotifyTimer;
};
