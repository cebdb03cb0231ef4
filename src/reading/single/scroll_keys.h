#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>

#include <optional>

// The reading pages' side of the scrolling keys: where a key takes a view,
// and the focus that lets the keys reach a page. The pages hand the keys
// themselves to the shell's KeyScroll.
class ScrollKeys : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
public:
  explicit ScrollKeys(QObject *parent = nullptr) : QObject(parent) {}

  // Where the key takes a view shown at contentY; none for a key that does
  // not scroll (or comes with Alt or Ctrl, which belong to shortcuts).
  static std::optional<double> target(int key, Qt::KeyboardModifiers modifiers, double contentY, double originY,
                                      double contentHeight, double viewHeight);
  // Gives the page the keyboard focus unless something on it holds it
  // already, so the keys reach the page's handler once it is shown.
  Q_INVOKABLE static void focusPage(QQuickItem *page);
  // Whether item is the ancestor or lies inside it.
  Q_INVOKABLE static bool isWithin(QQuickItem *item, QQuickItem *ancestor);
};
