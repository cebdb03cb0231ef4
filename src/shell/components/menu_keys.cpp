#include "shell/components/menu_keys.h"

#include <QKeyEvent>
#include <QQuickItem>

namespace {

// Sits on the menu's frame and its list: a key that a focused entry leaves
// unhandled passes through the list (which would take Up and Down itself
// when it can scroll) on its way to the frame.
class MenuKeyFilter : public QObject {
public:
  explicit MenuKeyFilter(QObject *menu) : QObject(menu), m_menu(menu) { setObjectName(kName); }
  static constexpr const char *kName = "menuKeyFilter";

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    QList<QQuickItem *> entries;
    QList<bool> selectable;
    const int count = m_menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
      QQuickItem *entry = nullptr;
      QMetaObject::invokeMethod(m_menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i));
      entries << entry;
      selectable << (entry && entry->inherits("QQuickMenuItem") && entry->isVisible() && entry->isEnabled() &&
                     entry->activeFocusOnTab());
    }
    const int current = m_menu->property("currentIndex").toInt();
    const int to = MenuKeys::target(current, selectable, key->key());
    if (to < 0) return false;
    m_menu->setProperty("currentIndex", to);
    const bool back = key->key() == Qt::Key_Up || key->key() == Qt::Key_Home;
    entries.at(to)->forceActiveFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
  }

private:
  QObject *m_menu;
};

} // namespace

int MenuKeys::target(int current, const QList<bool> &selectable, int key) {
  const int count = int(selectable.size());
  int from = 0;
  int step = 0;
  switch (key) {
  case Qt::Key_Down:
    from = current < 0 || current >= count ? 0 : current + 1;
    step = 1;
    break;
  case Qt::Key_Up:
    from = current < 0 || current >= count ? count - 1 : current - 1;
    step = -1;
    break;
  case Qt::Key_Home:
    from = 0;
    step = 1;
    break;
  case Qt::Key_End:
    from = count - 1;
    step = -1;
    break;
  default:
    return -1;
  }
  // Up and Down go round; Home and End look from their end only.
  const bool wraps = key == Qt::Key_Up || key == Qt::Key_Down;
  for (int n = 0; n < count; ++n) {
    int i = from + n * step;
    if (wraps)
      i = ((i % count) + count) % count;
    else if (i < 0 || i >= count)
      break;
    if (selectable.at(i)) return i;
  }
  return -1;
}

void MenuKeys::attach(QObject *menu) {
  if (!menu) return;
  QObject *filter = menu->findChild<QObject *>(QLatin1String(MenuKeyFilter::kName), Qt::FindDirectChildrenOnly);
  if (!filter) filter = new MenuKeyFilter(menu);
  auto *list = menu->property("contentItem").value<QQuickItem *>();
  if (!list) return;
  // Installing again only moves the filter to the front.
  list->installEventFilter(filter);
  if (QQuickItem *frame = list->parentItem()) frame->installEventFilter(filter);
}
