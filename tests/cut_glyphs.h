#pragma once

#include "shell/components/static_widget.h"

#include <QFont>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStringList>

// Icon-font glyphs that do not show whole: a glyph in a box narrower than
// itself is elided to "…" (a button's label) or runs out of its item.
namespace CutGlyphs {

// The shown icon glyphs below root that are cut, each as "name: glyph w/implicit w".
inline QStringList below(QQuickItem *root) {
  QStringList cut;
  QList<QQuickItem *> pending{root};
  while (!pending.isEmpty()) {
    QQuickItem *item = pending.takeFirst();
    if (!item || !item->isVisible() || item->opacity() <= 0) continue;
    pending << item->childItems();
    if (!item->inherits("QQuickText")) continue;
    if (item->property("font").value<QFont>().family() != StaticWidget::iconFamily()) continue;
    const bool truncated = item->property("truncated").toBool();
    if (!truncated && item->implicitWidth() <= item->width() + 0.5) continue;
    QString owner;
    for (QQuickItem *up = item; up && owner.isEmpty(); up = up->parentItem()) owner = up->objectName();
    cut << QStringLiteral("%1: %2 %3/%4%5")
               .arg(owner, item->property("text").toString())
               .arg(item->width())
               .arg(item->implicitWidth())
               .arg(truncated ? QStringLiteral(" elided") : QString());
  }
  return cut;
}

// Lets the window lay out what changed (the layouts polish before a frame).
inline bool settle(QQuickWindow *window) {
  QSignalSpy frame(window, &QQuickWindow::frameSwapped);
  window->update();
  return frame.wait(5000);
}

} // namespace CutGlyphs
