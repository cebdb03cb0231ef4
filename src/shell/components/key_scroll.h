#pragma once

#include <QObject>
#include <QQmlEngine>

class QQuickItem;

// The desktop's scrolling keys for a page: arrows by a line, Page Up/Down
// by most of a screen, Home and End to the ends.
namespace KeyScrollRules {
constexpr double kLine = 40;
constexpr double kPageShare = 0.9;
// Where the view's top goes for the key, within the content; NaN for a key
// (or a key with Alt or Ctrl) that does not scroll.
double target(int key, int modifiers, double contentY, double originY, double contentHeight, double height);
} // namespace KeyScrollRules

class KeyScroll : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
public:
  explicit KeyScroll(QObject *parent = nullptr) : QObject(parent) {}
  // Scrolls the Flickable scope, or the first shown one inside it that can
  // scroll; gives whether the key was a scrolling key for it.
  Q_INVOKABLE static bool scroll(QQuickItem *scope, int key, int modifiers);
  static QQuickItem *scrollableIn(QQuickItem *scope);
};
