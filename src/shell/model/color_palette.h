#pragma once

#include <QColor>
#include <QObject>
#include <QList>
#include <QPointF>
#include <QQmlEngine>
#include <QString>

#include <utility>

// One box shadow of a card.
class BoxShadow {
  Q_GADGET
  QML_VALUE_TYPE(boxShadow)
  Q_PROPERTY(QColor color MEMBER color CONSTANT)
  Q_PROPERTY(QPointF offset MEMBER offset CONSTANT)
  Q_PROPERTY(double blurRadius MEMBER blurRadius CONSTANT)
  Q_PROPERTY(double spreadRadius MEMBER spreadRadius CONSTANT)
public:
  QColor color;
  QPointF offset;
  double blurRadius = 0;
  double spreadRadius = 0;

  friend bool operator==(const BoxShadow &a, const BoxShadow &b) {
    return a.color == b.color && a.offset == b.offset && a.blurRadius == b.blurRadius &&
           a.spreadRadius == b.spreadRadius;
  }
};

class ColorPalette;

// A palette's colours as a value QML can bind to.
class PaletteColors {
  Q_GADGET
  QML_VALUE_TYPE(paletteColors)
  Q_PROPERTY(QString name MEMBER name CONSTANT)
  Q_PROPERTY(QString displayName MEMBER displayName CONSTANT)
  Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
  Q_PROPERTY(QColor background MEMBER background CONSTANT)
  Q_PROPERTY(QColor text MEMBER text CONSTANT)
  Q_PROPERTY(QColor hoverCard MEMBER hoverCard CONSTANT)
  Q_PROPERTY(QColor border MEMBER border CONSTANT)
  Q_PROPERTY(QColor shadow MEMBER shadow CONSTANT)
  Q_PROPERTY(QColor shadow2 MEMBER shadow2 CONSTANT)
  Q_PROPERTY(QColor placeholder MEMBER placeholder CONSTANT)
  Q_PROPERTY(QColor link MEMBER link CONSTANT)
  Q_PROPERTY(QColor danger MEMBER danger CONSTANT)
  Q_PROPERTY(QColor onAccent MEMBER onAccent CONSTANT)
  Q_PROPERTY(bool isDark MEMBER isDark CONSTANT)
  Q_PROPERTY(QColor panelColor MEMBER panelColor CONSTANT)
  // The card's one shadow (boxShadowCard holds exactly one).
  Q_PROPERTY(BoxShadow cardShadow MEMBER cardShadow CONSTANT)
public:
  PaletteColors() = default;
  explicit PaletteColors(const ColorPalette &palette);

  QString name;
  QString displayName;
  QColor accent;
  QColor background;
  QColor text;
  QColor hoverCard;
  QColor border;
  QColor shadow;
  QColor shadow2;
  QColor placeholder;
  QColor link;
  QColor danger;
  QColor onAccent;
  bool isDark = false;
  QColor panelColor;
  BoxShadow cardShadow;

  friend bool operator==(const PaletteColors &a, const PaletteColors &b) = default;
};

// A named palette: a fixed table of colours, so one shared object per
// palette suffices. The five palettes differ only in their tables.
class ColorPalette {
public:
  virtual ~ColorPalette() = default;

  QString name() const { return m_colors.name; }
  QColor accent() const { return m_colors.accent; }
  QColor background() const { return m_colors.background; }
  QColor text() const { return m_colors.text; }
  QColor hoverCard() const { return m_colors.hoverCard; }
  QColor border() const { return m_colors.border; }
  QColor shadow() const { return m_colors.shadow; }
  QColor shadow2() const { return m_colors.shadow2; }
  QColor placeholder() const { return m_colors.placeholder; }
  QColor link() const { return m_colors.link; }
  QList<BoxShadow> boxShadowCard() const { return {m_colors.cardShadow}; }
  QColor danger() const { return m_colors.danger; }
  QColor onAccent() const { return m_colors.onAccent; }
  bool isDark() const { return m_colors.isDark; }
  // Same value as background; drawn translucent behind the player's panels.
  QColor panelColor() const { return m_colors.panelColor; }

  // "Green", "Dark Blue", ... for the settings and theme pickers.
  QString displayName() const { return m_colors.displayName; }
  PaletteColors colors() const { return m_colors; }

  static QList<BoxShadow> lightCardShadow();
  static QList<BoxShadow> darkCardShadow();
  static QString displayNameOf(const QString &paletteName);

protected:
  explicit ColorPalette(PaletteColors colors) : m_colors(std::move(colors)) {}

private:
  PaletteColors m_colors;
};

class PaletteGreen : public ColorPalette {
public:
  PaletteGreen();
};

class PaletteSepia : public ColorPalette {
public:
  PaletteSepia();
};

class PaletteBrown : public ColorPalette {
public:
  PaletteBrown();
};

class PaletteDark : public ColorPalette {
public:
  PaletteDark();

protected:
  explicit PaletteDark(PaletteColors colors) : ColorPalette(std::move(colors)) {}
};

// Dark with a blue background; what it does not change comes from PaletteDark.
class PaletteDarkBlue : public PaletteDark {
public:
  PaletteDarkBlue();
};
