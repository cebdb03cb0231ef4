#include "shell/model/color_palette.h"

namespace {
QColor rgb(QRgb value) { return QColor::fromRgb(value | 0xFF000000u); }

// Material design colours used by several palettes.
const QRgb kMaterialGrey = 0x9E9E9E;
const QRgb kMaterialRedAccent = 0xFF5252;
} // namespace

PaletteColors::PaletteColors(const ColorPalette &p)
    : name(p.name()), displayName(p.displayName()), accent(p.accent()), background(p.background()), text(p.text()),
      hoverCard(p.hoverCard()), border(p.border()), shadow(p.shadow()), shadow2(p.shadow2()),
      placeholder(p.placeholder()), link(p.link()), danger(p.danger()), onAccent(p.onAccent()), isDark(p.isDark()),
      panelColor(p.panelColor()) {
  const QList<BoxShadow> shadows = p.boxShadowCard();
  if (!shadows.isEmpty()) cardShadow = shadows.first();
}

QString ColorPalette::displayName() const { return displayNameOf(name()); }

QString ColorPalette::displayNameOf(const QString &paletteName) {
  if (paletteName == u"green") return QStringLiteral("Green");
  if (paletteName == u"sepia") return QStringLiteral("Sepia");
  if (paletteName == u"brown") return QStringLiteral("Brown");
  if (paletteName == u"dark_blue") return QStringLiteral("Dark Blue");
  if (paletteName == u"dark") return QStringLiteral("Dark");
  return paletteName;
}

QList<BoxShadow> ColorPalette::lightCardShadow() {
  return {BoxShadow{QColor::fromRgba(0x1F000000u), QPointF(0, 1), 1, 1}};
}

QList<BoxShadow> ColorPalette::darkCardShadow() {
  return {BoxShadow{QColor::fromRgba(0x1FFFFFFFu), QPointF(0, 1), 1, 1}};
}

// Green
QString PaletteGreen::name() const { return QStringLiteral("green"); }
QColor PaletteGreen::accent() const { return rgb(0x33AF7F); }
QColor PaletteGreen::background() const { return rgb(0xFFFFFF); }
QColor PaletteGreen::text() const { return rgb(0x222222); }
QColor PaletteGreen::hoverCard() const { return rgb(0xEEEEEE); }
QColor PaletteGreen::border() const { return rgb(0xDDDDDD); }
QColor PaletteGreen::shadow() const { return rgb(0xABABAB); }
QColor PaletteGreen::shadow2() const { return rgb(0x878787); }
QColor PaletteGreen::placeholder() const { return rgb(kMaterialGrey); }
QColor PaletteGreen::link() const { return rgb(0x125B78); }
QList<BoxShadow> PaletteGreen::boxShadowCard() const { return lightCardShadow(); }
QColor PaletteGreen::danger() const { return rgb(0xE80F88); }
QColor PaletteGreen::onAccent() const { return rgb(0xFFFFFF); }
bool PaletteGreen::isDark() const { return false; }
QColor PaletteGreen::panelColor() const { return rgb(0xFFFFFF); }

// Sepia
QString PaletteSepia::name() const { return QStringLiteral("sepia"); }
QColor PaletteSepia::accent() const { return rgb(0x675637); }
QColor PaletteSepia::background() const { return rgb(0xF7E7CF); }
QColor PaletteSepia::text() const { return rgb(0x000000); }
QColor PaletteSepia::hoverCard() const { return rgb(0xEDDDC6); }
QColor PaletteSepia::border() const { return rgb(0xD5C6AA); }
QColor PaletteSepia::shadow() const { return rgb(0xABABAB); }
QColor PaletteSepia::shadow2() const { return rgb(0x878787); }
QColor PaletteSepia::placeholder() const { return rgb(kMaterialGrey); }
QColor PaletteSepia::link() const { return rgb(0x269AA1); }
QList<BoxShadow> PaletteSepia::boxShadowCard() const { return lightCardShadow(); }
QColor PaletteSepia::danger() const { return rgb(kMaterialRedAccent); }
QColor PaletteSepia::onAccent() const { return rgb(0xFFFFFF); }
bool PaletteSepia::isDark() const { return false; }
QColor PaletteSepia::panelColor() const { return rgb(0xF7E7CF); }

// Brown
QString PaletteBrown::name() const { return QStringLiteral("brown"); }
QColor PaletteBrown::accent() const { return rgb(0x9D4C1A); }
QColor PaletteBrown::background() const { return rgb(0xFFFFFF); }
QColor PaletteBrown::text() const { return rgb(0x222222); }
QColor PaletteBrown::hoverCard() const { return rgb(0xEEEEEE); }
QColor PaletteBrown::border() const { return rgb(0xDDDDDD); }
QColor PaletteBrown::shadow() const { return rgb(0xABABAB); }
QColor PaletteBrown::shadow2() const { return rgb(0x878787); }
QColor PaletteBrown::placeholder() const { return rgb(kMaterialGrey); }
QColor PaletteBrown::link() const { return rgb(0x1BD0F9); }
QList<BoxShadow> PaletteBrown::boxShadowCard() const { return lightCardShadow(); }
QColor PaletteBrown::danger() const { return rgb(kMaterialRedAccent); }
QColor PaletteBrown::onAccent() const { return rgb(0xFFFFFF); }
bool PaletteBrown::isDark() const { return false; }
QColor PaletteBrown::panelColor() const { return rgb(0xFFFFFF); }

// Dark
QString PaletteDark::name() const { return QStringLiteral("dark"); }
QColor PaletteDark::accent() const { return rgb(0xD7385E); }
QColor PaletteDark::background() const { return rgb(0x1E1E1E); }
QColor PaletteDark::text() const { return rgb(0xFAFBFB); }
QColor PaletteDark::hoverCard() const { return rgb(0x000000); }
QColor PaletteDark::border() const { return rgb(0x636363); }
QColor PaletteDark::shadow() const { return rgb(0x636363); }
QColor PaletteDark::shadow2() const { return rgb(0x999999); }
QColor PaletteDark::placeholder() const { return rgb(kMaterialGrey); }
QColor PaletteDark::link() const { return rgb(0x1BD0F9); }
QList<BoxShadow> PaletteDark::boxShadowCard() const { return darkCardShadow(); }
QColor PaletteDark::danger() const { return rgb(kMaterialRedAccent); }
QColor PaletteDark::onAccent() const { return rgb(0xFFFFFF); }
bool PaletteDark::isDark() const { return true; }
QColor PaletteDark::panelColor() const { return rgb(0x1E1E1E); }

// Dark blue
QString PaletteDarkBlue::name() const { return QStringLiteral("dark_blue"); }
QColor PaletteDarkBlue::accent() const { return rgb(0x3CB188); }
QColor PaletteDarkBlue::background() const { return rgb(0x17202A); }
QColor PaletteDarkBlue::hoverCard() const { return rgb(0x1E2731); }
QColor PaletteDarkBlue::link() const { return rgb(0x4A99E9); }
QColor PaletteDarkBlue::panelColor() const { return rgb(0x17202A); }
