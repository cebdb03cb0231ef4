#pragma once

#include <QObject>
#include <QQmlEngine>

// The keys of a one-of-many group (radio buttons): Tab reaches the group at
// its marked option only, and the arrow keys move inside it, choosing as they
// go, as desktop radio groups do. Screen readers then say the new choice once,
// as the focus lands on it.
class ChoiceKeys : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

public:
  explicit ChoiceKeys(QObject *parent = nullptr) : QObject(parent) {}

  // The option a key moves to from `index` among `count` options: the arrows
  // step and wrap around, Home and End go to the ends; -1 for any other key
  // or an empty group.
  Q_INVOKABLE static int step(int index, int count, int key);
  // The option Tab stops at: the marked one, else the first.
  Q_INVOKABLE static int tabStop(int markedIndex, int count);
};
