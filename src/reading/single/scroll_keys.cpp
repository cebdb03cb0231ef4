/*
 * Computes where a scrolling key takes a reading page through KeyScrollRules, and gives a page
 * keyboard focus through BackNavigation unless the focus already sits on something inside that
 * page.
 */
#include "reading/single/scroll_keys.h"

#include "shell/back_navigation.h"
#include "shell/components/key_scroll.h"

#include <QQuickWindow>

#include <cmath>

std::optional<double> ScrollKeys::target(int key, Qt::KeyboardModifiers modifiers, double contentY, double originY,
                                         double contentHeight, double viewHeight) {
  const double y = KeyScrollRules::target(key, int(modifiers), contentY, originY, contentHeight, viewHeight);
  // A NaN from KeyScrollRules means the key does not scroll, so it becomes no target.
  if (std::isnan(y)) return std::nullopt;
  return y;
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
  if (window && window->activeFocusItem() != page && isWithin(window->activeFocusItem(), page)) return;
  BackNavigation::shared().focusPage(page);
}
