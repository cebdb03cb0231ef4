#include "shell/constants/app_color.h"

#include <QRandomGenerator>

const QColor AppColor::GREEN = QColor::fromRgba(0xFF33AF7Fu);

QList<QColor> AppColor::folderColors() {
  // Material cyan, red, amber, our green, indigo, yellow, purple.
  static const QList<QColor> colors{
      QColor::fromRgba(0xFF00BCD4u), QColor::fromRgba(0xFFF44336u), QColor::fromRgba(0xFFFFC107u),
      QColor::fromRgba(0xFF33AF7Fu), QColor::fromRgba(0xFF3F51B5u), QColor::fromRgba(0xFFFFEB3Bu),
      QColor::fromRgba(0xFF9C27B0u)};
  return colors;
}

QColor AppColor::randomFolderColor() { return randomFolderColor(*QRandomGenerator::global()); }

QColor AppColor::randomFolderColor(QRandomGenerator &generator) {
  const QList<QColor> colors = folderColors();
  // The upper bound is exclusive, so the last colour can be drawn too.
  return colors.at(generator.bounded(int(colors.size())));
}
