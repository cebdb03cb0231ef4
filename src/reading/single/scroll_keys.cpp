#include "reading/single/scroll_keys.h"

#include "shell/components/key_scroll.h"
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

std::optional<double> ScrollKeys::target(int key, Qt::KeyboardModifiers modifiers, double contentY, double originY,
                                         double contentHeight, double viewHeight) {
  const double y = KeyScrollRules::target(key, int(modifiers), contentY, originY, contentHeight, viewHeight);
  if (std::isnan(y)) return std::nullopt;
  return y;
}

namespace {

bool isFlickable(const QQuickItem *item) { return item->inherits("QQuickFlickable"); }

bool scrollsVertically(const QQuickItem *item) {
  return item->isVisible() && item->height() > 0 &&
         item->property("contentHeight").toDouble() > item->height() + 0.5;
}

} // namespace

QQuickItem *ScrollKeys::scrollableIn(QQuickItem *item) {
  if (!item) return nullptr;
  if (isFlickable(item)) return item;
  // Breadth first: the page's own list comes before any list inside it.
  QList<QQuickItem *> pending{item};
  while (!pending.isEmpty()) {
    QQuickItem *next = pending.takeFirst();
    if (!next->isVisible()) continue;
    if (next != item && isFlickable(next) && scrollsVertically(next)) return next;
    pending << next->childItems();
  }
  return nullptr;
}

bool ScrollKeys::scroll(QQuickItem *item, int key, int modifiers) {
  QQuickItem *flickable = scrollableIn(item);
  if (!flickable) return false;
  const std::optional<double> y =
      target(key, Qt::KeyboardModifiers(modifiers), flickable->property("contentY").toDouble(),
             flickable->property("originY").toDouble(), flickable->property("contentHeight").toDouble(),
             flickable->height());
  if (!y) return false;
  flickable->setProperty("contentY", *y);
  return true;
}

bool ScrollKeys::isWithin(QQuickItem *item, QQuickItem *ancestor) {
  if (!ancestor) return false;
  for (QQuickItem *at = item; at; at = at->parentItem())
    if (at == ancestor) return true;
  return false;
}

void ScrollKeys::focusPage(QQuickItem *page) {
  if (!page) return;
  const QQuickWindow *window = page->window();
  if (window && isWithin(window->activeFocusItem(), page)) return;
  page->forceActiveFocus(Qt::OtherFocusReason);
}
