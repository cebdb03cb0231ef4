/*
 * Builds the five fixed palettes from table rows. Each row gives a palette's own colours as
 * 0xRRGGBB numbers. colorsOf expands a row into a full PaletteColors, filling in the members
 * shared by every palette and deriving the rest. Dark blue starts from the dark row and overrides
 * a few entries. Each palette class's constructor only passes its expanded colours on to
 * ColorPalette.
 */
#include "shell/model/color_palette.h"

namespace {
// QRgb is 0xAARRGGBB; OR-ing in a full alpha byte makes every table entry opaque, so the tables
// are written without alpha.
QColor rgb(QRgb value) { return QColor::fromRgb(value | 0xFF000000u); }

// Material design colours used by several palettes.
const QRgb kMaterialGrey = 0x9E9E9E;
const QRgb kMaterialRedAccent = 0xFF5252;

struct Table {
  const char *name;
  QRgb accent, background, text, hoverCard, border, shadow, shadow2, link, danger;
  bool isDark;
};

// Placeholder and onAccent are the same everywhere; panelColor is the
// background; the card shadow and the display name follow from the rest.
PaletteColors colorsOf(const Table &t) {
  PaletteColors c;
  c.name = QString::fromLatin1(t.name);
  // Derived from the name, so a name that displayNameOf does not know shows as the raw name.
  c.displayName = ColorPalette::displayNameOf(c.name);
  c.accent = rgb(t.accent);
  c.background = rgb(t.background);
  c.text = rgb(t.text);
  c.hoverCard = rgb(t.hoverCard);
  c.border = rgb(t.border);
  c.shadow = rgb(t.shadow);
  c.shadow2 = rgb(t.shadow2);
  c.placeholder = rgb(kMaterialGrey);
  c.link = rgb(t.link);
  c.danger = rgb(t.danger);
  c.onAccent = rgb(0xFFFFFF);
  c.isDark = t.isDark;
  c.panelColor = c.background;
  // Each shadow list holds one entry, which first() takes; dark palettes get the dark shadow.
  c.cardShadow = (t.isDark ? ColorPalette::darkCardShadow() : ColorPalette::lightCardShadow()).first();
  return c;
}

// clang-format off
//                              accent    backgr.   text      hoverCard border    shadow    shadow2   link      danger
const Table kGreen{"green",     0x33AF7F, 0xFFFFFF, 0x222222, 0xEEEEEE, 0xDDDDDD, 0xABABAB, 0x878787, 0x125B78, 0xE80F88, false};
const Table kSepia{"sepia",     0x675637, 0xF7E7CF, 0x000000, 0xEDDDC6, 0xD5C6AA, 0xABABAB, 0x878787, 0x269AA1, kMaterialRedAccent, false};
const Table kBrown{"brown",     0x9D4C1A, 0xFFFFFF, 0x222222, 0xEEEEEE, 0xDDDDDD, 0xABABAB, 0x878787, 0x1BD0F9, kMaterialRedAccent, false};
const Table kDark{"dark",       0xD7385E, 0x1E1E1E, 0xFAFBFB, 0x000000, 0x636363, 0x636363, 0x999999, 0x1BD0F9, kMaterialRedAccent, true};
// clang-format on

// Dark blue changes only these members of the dark table.
PaletteColors darkBlueColors() {
  // Starts as a copy of kDark, so text, border, both shadows, danger and isDark stay those of
  // dark.
  Table t = kDark;
  t.name = "dark_blue";
  t.accent = 0x3CB188;
  t.background = 0x17202A; // panelColor follows
  t.hoverCard = 0x1E2731;
  t.link = 0x4A99E9;
  return colorsOf(t);
}
} // namespace

QString ColorPalette::displayNameOf(const QString &paletteName) {
  if (paletteName == u"green") return QStringLiteral("Green");
  if (paletteName == u"sepia") return QStringLiteral("Sepia");
  if (paletteName == u"brown") return QStringLiteral("Brown");
  if (paletteName == u"dark_blue") return QStringLiteral("Dark Blue");
  if (paletteName == u"dark") return QStringLiteral("Dark");
  // An unknown name passes through unchanged rather than becoming empty.
  return paletteName;
}

QList<BoxShadow> ColorPalette::lightCardShadow() {
  return {BoxShadow{QColor::fromRgba(0x1F000000u), QPointF(0, 1), 1, 1}};
}

QList<BoxShadow> ColorPalette::darkCardShadow() {
  return {BoxShadow{QColor::fromRgba(0x1FFFFFFFu), QPointF(0, 1), 1, 1}};
}

PaletteColors::PaletteColors(const ColorPalette &palette) : PaletteColors(palette.colors()) {}

PaletteGreen::PaletteGreen() : ColorPalette(colorsOf(kGreen)) {}
PaletteSepia::PaletteSepia() : ColorPalette(colorsOf(kSepia)) {}
PaletteBrown::PaletteBrown() : ColorPalette(colorsOf(kBrown)) {}
PaletteDark::PaletteDark() : ColorPalette(colorsOf(kDark)) {}
// Built through PaletteDark's protected constructor, so a dark-blue palette is also a PaletteDark.
PaletteDarkBlue::PaletteDarkBlue() : PaletteDark(darkBlueColors()) {}
