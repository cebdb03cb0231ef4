/*
 * Stateless index arithmetic for a radio group's keys, exposed to QML.
 */
#include "shell/choice_keys.h"

int ChoiceKeys::step(int index, int count, int key) {
  if (count <= 0) return -1;
  // An index outside the group counts as 0, so Up from -1 among 3 options gives 2.
  const int from = index < 0 || index >= count ? 0 : index;
  switch (key) {
  case Qt::Key_Left:
  case Qt::Key_Up: return (from + count - 1) % count;
  case Qt::Key_Right:
  case Qt::Key_Down: return (from + 1) % count;
  case Qt::Key_Home: return 0;
  case Qt::Key_End: return count - 1;
  default: return -1;
  }
}

int ChoiceKeys::tabStop(int markedIndex, int count) {
  if (count <= 0) return -1;
  return markedIndex >= 0 && markedIndex < count ? markedIndex : 0;
}
