/*
 * Holds a button's colour and four paddings as set by the caller. The shown* getters report what
 * is drawn: while loading, a fixed grey and fixed horizontal and vertical paddings replace the
 * stored ones. The stored values stay untouched, so they come back once loading ends. One changed
 * signal backs every property, so any setter notifies them all. press() emits pressed only when
 * not loading.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>

// The busy button: what it looks like and whether a press counts.
class LoadingButtonState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY changed)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  Q_PROPERTY(double paddingLeft READ paddingLeft WRITE setPaddingLeft NOTIFY changed)
  Q_PROPERTY(double paddingRight READ paddingRight WRITE setPaddingRight NOTIFY changed)
  Q_PROPERTY(double paddingTop READ paddingTop WRITE setPaddingTop NOTIFY changed)
  Q_PROPERTY(double paddingBottom READ paddingBottom WRITE setPaddingBottom NOTIFY changed)
  Q_PROPERTY(QColor shownColor READ shownColor NOTIFY changed)
  Q_PROPERTY(double shownPaddingLeft READ shownPaddingLeft NOTIFY changed)
  Q_PROPERTY(double shownPaddingRight READ shownPaddingRight NOTIFY changed)
  Q_PROPERTY(double shownPaddingTop READ shownPaddingTop NOTIFY changed)
  Q_PROPERTY(double shownPaddingBottom READ shownPaddingBottom NOTIFY changed)
public:
  // Busy paddings replace all four sides: 40 on the left and right, 15 on the top and bottom.
  static constexpr double kBusyPaddingH = 40;
  static constexpr double kBusyPaddingV = 15;
  static constexpr double kRadius = 6;
  static constexpr double kIndicatorSize = 20;
  static constexpr double kIndicatorMargin = 2.5;
  static constexpr double kIndicatorGap = 10;
  // The toolkit's grey of a busy button.
  static inline const QColor kBusyColor = QColor(0x9e, 0x9e, 0x9e);

  explicit LoadingButtonState(QObject *parent = nullptr) : QObject(parent) {}

  bool isLoading() const { return m_isLoading; }
  void setIsLoading(bool value);
  QColor color() const { return m_color; }
  void setColor(const QColor &value);
  double paddingLeft() const { return m_padding[0]; }
  double paddingRight() const { return m_padding[1]; }
  double paddingTop() const { return m_padding[2]; }
  double paddingBottom() const { return m_padding[3]; }
  void setPaddingLeft(double v) { setPadding(0, v); }
  void setPaddingRight(double v) { setPadding(1, v); }
  void setPaddingTop(double v) { setPadding(2, v); }
  void setPaddingBottom(double v) { setPadding(3, v); }

  // Because the stored colour is kept, a setColor made while busy shows once isLoading turns
  // false.
  QColor shownColor() const { return m_isLoading ? kBusyColor : m_color; }
  double shownPaddingLeft() const { return m_isLoading ? kBusyPaddingH : m_padding[0]; }
  double shownPaddingRight() const { return m_isLoading ? kBusyPaddingH : m_padding[1]; }
  double shownPaddingTop() const { return m_isLoading ? kBusyPaddingV : m_padding[2]; }
  double shownPaddingBottom() const { return m_isLoading ? kBusyPaddingV : m_padding[3]; }

  // A press while busy does nothing.
  Q_INVOKABLE void press();

signals:
  void changed();
  void pressed();

private:
  void setPadding(int side, double value);

  bool m_isLoading = false;
  QColor m_color;
  // Left, right, top, bottom, all zero until set.
  double m_padding[4] = {0, 0, 0, 0};
};
