#pragma once

#include <QObject>

// The two process-wide start-up flags. Both start false and are never reset
// during a run: initDone once the start-up page has done its first work,
// bootDone once the window title and geometry were applied (or given up on).
class AppFlags : public QObject {
  Q_OBJECT
public:
  static AppFlags &shared();
  static void resetForTest();

  bool initDone() const { return m_initDone; }
  bool bootDone() const { return m_bootDone; }
  void setInitDone();
  void setBootDone();

signals:
  void initDoneChanged();
  void bootDoneChanged();

private:
  AppFlags() = default;
  bool m_initDone = false;
  bool m_bootDone = false;
};
