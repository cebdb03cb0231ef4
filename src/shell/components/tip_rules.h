#pragma once

#include <QObject>
#include <QQmlEngine>

class QQuickItem;

// When a control's tooltip may show again after a press put it away.
class TipRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
public:
  explicit TipRules(QObject *parent = nullptr) : QObject(parent) {}
  // Whether a menu, sheet or dialog is open in item's window: the focus
  // the control lost went there, and the tip stays away until it is back
  // and the user moves on.
  Q_INVOKABLE static bool popupOpenAround(QQuickItem *item);
};
