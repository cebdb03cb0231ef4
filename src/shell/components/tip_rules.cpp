/*
 * Reports whether the item's window currently has any open popup.
 */
#include "shell/components/tip_rules.h"

#include "shell/back_navigation.h"

#include <QQuickItem>

bool TipRules::popupOpenAround(QQuickItem *item) {
  return item && item->window() && !BackNavigation::openPopups(item->window()).isEmpty();
}
