/*
 * Holds the two start-up flags in a singleton that lives as long as the process. Each setter flips
 * its flag once and emits only on that first change.
 */
#include "shell/helper/app_flags.h"

AppFlags &AppFlags::shared() {
  static AppFlags *instance = new AppFlags; // lives until the process ends
  return *instance;
}

// Clears both flags without emitting anything.
void AppFlags::resetForTest() {
  shared().m_initDone = false;
  shared().m_bootDone = false;
}

void AppFlags::setInitDone() {
  if (m_initDone) return;
  m_initDone = true;
  emit initDoneChanged();
}

void AppFlags::setBootDone() {
  if (m_bootDone) return;
  m_bootDone = true;
  emit bootDoneChanged();
}
