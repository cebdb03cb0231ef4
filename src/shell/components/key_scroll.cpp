/*
 * Turns a scrolling key into a new contentY for the Flickable a page holds. target works on plain
 * numbers and clamps to the content, scrollableIn finds the view by a breadth-first walk, and
 * scroll reads the view's properties, asks target and writes the result back.
 */
#include "shell/components/key_scroll.h"

#include <QList>
#include <QQuickItem>

#include <algorithm>
#include <cmath>
#include <limits>

namespace KeyScrollRules {

double target(int key, int modifiers, double contentY, double originY, double contentHeight, double height) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  // Shift alone still scrolls; any of Alt, Ctrl or Meta makes the key not a scrolling key.
  if (modifiers & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) return none;
  const double top = originY;
  // Content 1000 high in a 400 view with originY 0 gives bottom 600; content shorter than the view
  // gives bottom equal to top, so every key lands on top.
  const double bottom = std::max(top, contentHeight - height + originY);
  double y = contentY;
  switch (key) {
  case Qt::Key_Down: y += kLine; break;
  case Qt::Key_Up: y -= kLine; break;
  case Qt::Key_PageDown: y += height * kPageShare; break;
  case Qt::Key_PageUp: y -= height * kPageShare; break;
  case Qt::Key_Home: y = top; break;
  case Qt::Key_End: y = bottom; break;
  default: return none;
  }
  // Page Down from 500 with height 400 goes to 860 and is clamped to 600.
  return std::clamp(y, top, bottom);
}

} // namespace KeyScrollRules

namespace {
bool isFlickable(const QQuickItem *item) { return item && item->inherits("QQuickFlickable"); }

// Shown with room to draw (a collapsed list is not scrolled blind, one cut
// by the window's edge still is) and taller inside than out.
bool canScroll(const QQuickItem *item) {
  return item->width() > 0 && item->height() > 0 &&
         item->property("contentHeight").toDouble() > item->height() + 0.5;
}
} // namespace

QQuickItem *KeyScroll::scrollableIn(QQuickItem *scope) {
  if (!scope) return nullptr;
  if (isFlickable(scope)) return scope;
  // Breadth first: the page's own list comes before any list inside it.
  QList<QQuickItem *> pending = scope->childItems();
  while (!pending.isEmpty()) {
    QQuickItem *item = pending.takeFirst();
    // A hidden item is dropped together with its whole subtree.
    if (!item->isVisible()) continue;
    if (isFlickable(item) && canScroll(item)) return item;
    pending << item->childItems();
  }
  return nullptr;
}

bool KeyScroll::scroll(QQuickItem *scope, int key, int modifiers) {
  QQuickItem *flick = scrollableIn(scope);
  if (!flick) return false;
  const double y = KeyScrollRules::target(key, modifiers, flick->property("contentY").toDouble(),
                                          flick->property("originY").toDouble(),
                                          flick->property("contentHeight").toDouble(), flick->height());
  if (std::isnan(y)) return false;
  flick->setProperty("contentY", y);
  return true;
}
