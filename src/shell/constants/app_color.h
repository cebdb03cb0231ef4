#pragma once

#include <QColor>
#include <QList>

class QRandomGenerator;

// The application's own colours.
class AppColor {
public:
  // The green palette's accent; toast background and the main site's colour.
  static const QColor GREEN;

  // The colours a new bookmark folder may get, in draw order.
  static QList<QColor> folderColors();
  // One of folderColors(), every entry reachable (index 0..6 inclusive).
  static QColor randomFolderColor();
  static QColor randomFolderColor(QRandomGenerator &generator);
};
