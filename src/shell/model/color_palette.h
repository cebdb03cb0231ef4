#pragma once

#include <QColor>
#include <QObject>
#include <QList>
#include <QPointF>
#include <QString>

// One box shadow of a card.
class BoxShadow {
  Q_GADGET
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

// A named palette; stateless, so one shared object per palette suffices.
class ColorPalette {
public:
  virtual ~ColorPalette() = default;

  virtual QString name() const = 0;
  virtual QColor accent() const = 0;
  virtual QColor background() const = 0;
  virtual QColor text() const = 0;
  virtual QColor hoverCard() const = 0;
  virtual QColor border() const = 0;
  virtual QColor shadow() const = 0;
  virtual QColor shadow2() const = 0;
  virtual QColor placeholder() const = 0;
  virtual QColor link() const = 0;
  virtual QList<BoxShadow> boxShadowCard() const = 0;
  virtual QColor danger() const = 0;
  virtual QColor onAccent() const = 0;
  virtual bool isDark() const = 0;
  // Same value as background; drawn translucent behind the player's panels.
  virtual QColor panelColor() const = 0;

  // "Green", "Dark Blue", ... for the settings and theme pickers.
  QString displayName() const;
  PaletteColors colors() const { return PaletteColors(*this); }

  static QList<BoxShadow> lightCardShadow();
  static QList<BoxShadow> darkCardShadow();
  static QString displayNameOf(const QString &paletteName);
};

class PaletteGreen : public ColorPalette {
public:
  QString name() const override;
  QColor accent() const override;
  QColor background() const override;
  QColor text() const override;
  QColor hoverCard() const override;
  QColor border() const override;
  QColor shadow() const override;
  QColor shadow2() const override;
  QColor placeholder() const override;
  QColor link() const override;
  QList<BoxShadow> boxShadowCard() const override;
  QColor danger() const override;
  QColor onAccent() const override;
  bool isDark() const override;
  QColor panelColor() const override;
};

class PaletteSepia : public ColorPalette {
public:
  QString name() const override;
  QColor accent() const override;
  QColor background() const override;
  QColor text() const override;
  QColor hoverCard() const override;
  QColor border() const override;
  QColor shadow() const override;
  QColor shadow2() const override;
  QColor placeholder() const override;
  QColor link() const override;
  QList<BoxShadow> boxShadowCard() const override;
  QColor danger() const override;
  QColor onAccent() const override;
  bool isDark() const override;
  QColor panelColor() const override;
};

class PaletteBrown : public ColorPalette {
public:
  QString name() const override;
  QColor accent() const override;
  QColor background() const override;
  QColor text() const override;
  QColor hoverCard() const override;
  QColor border() const override;
  QColor shadow() const override;
  QColor shadow2() const override;
  QColor placeholder() const override;
  QColor link() const override;
  QList<BoxShadow> boxShadowCard() const override;
  QColor danger() const override;
  QColor onAccent() const override;
  bool isDark() const override;
  QColor panelColor() const override;
};

class PaletteDark : public ColorPalette {
public:
  QString name() const override;
  QColor accent() const override;
  QColor background() const override;
  QColor text() const override;
  QColor hoverCard() const override;
  QColor border() const override;
  QColor shadow() const override;
  QColor shadow2() const override;
  QColor placeholder() const override;
  QColor link() const override;
  QList<BoxShadow> boxShadowCard() const override;
  QColor danger() const override;
  QColor onAccent() const override;
  bool isDark() const override;
  QColor panelColor() const override;
};

// Dark with a blue background; everything not overridden comes from PaletteDark.
class PaletteDarkBlue : public PaletteDark {
public:
  QString name() const override;
  QColor accent() const override;
  QColor background() const override;
  QColor hoverCard() const override;
  QColor link() const override;
  QColor panelColor() const override;
};
