#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>

#include <optional>

// The keys that scroll a page as they scroll the reader: the arrows by a
// line, Page Up and Page Down by most of the view, Home and End to the ends.
// A page hands its key presses here; the QML only forwards them.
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
  // Scrolls the item when it is a flickable, else the first shown flickable
  // inside it that can scroll vertically. True when the key was used.
  Q_INVOKABLE static bool scroll(QQuickItem *item, int key, int modifiers);
  // The flickable scroll() moves for the item, or null.
  static QQuickItem *scrollableIn(QQuickItem *item);
  // Gives the page the keyboard focus unless something on it holds it
  // already, so the keys reach the page's handler once it is shown.
  Q_INVOKABLE static void focusPage(QQuickItem *page);
  // Whether item is the ancestor or lies inside it.
  Q_INVOKABLE static bool isWithin(QQuickItem *item, QQuickItem *ancestor);
};
