#pragma once

#include <QList>
#include <QObject>
#include <QQmlEngine>

// The keys of every menu, however it was opened: Up and Down step through
// the entries and wrap at the ends, Home and End go to the first and last.
// Qt's Menu neither wraps nor knows Home and End, and before an entry has
// the focus (a menu opened by the mouse) some of its keys go nowhere.
class MenuKeys : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
public:
  explicit MenuKeys(QObject *parent = nullptr) : QObject(parent) {}

  // The entry the key moves to from current (-1: none highlighted) among the
  // entries, of which only the selectable ones take the highlight; -1 when
  // the key moves nothing or no entry is selectable.
  static int target(int current, const QList<bool> &selectable, int key);
  // Gives menu (a Menu) those keys; calling it again changes nothing.
  Q_INVOKABLE static void attach(QObject *menu);
};
