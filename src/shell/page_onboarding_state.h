#pragma once

#include <QObject>
#include <QQmlEngine>

// Stand-in for the start-up page: once shown it lets the window handling
// start (initDone).
class PageOnboardingState : public QObject {
  Q_OBJECT
  QML_ELEMENT
public:
  explicit PageOnboardingState(QObject *parent = nullptr);
  Q_INVOKABLE void shown();
};
