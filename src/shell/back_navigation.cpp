#include "shell/back_navigation.h"

#include "shell/app_router.h"
#include "shell/keyboard_shortcut_widget.h"
#include "shell/modal_popups.h"
#include "store/helper/global.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// Popup.CloseOnEscape of Qt Quick Controls.
constexpr int kCloseOnEscape = 0x10;

QQuickItem *overlayOf(QQuickWindow *window) {
  if (!window || !window->contentItem()) return nullptr;
  for (QQuickItem *child : window->contentItem()->childItems())
    if (child->inherits("QQuickOverlay")) return child;
  return nullptr;
}

bool isShown(const QQuickItem *item) {
  return item && item->window() && item->isVisible() && item->isEnabled();
}

// Keeps a margin around the focused control where the viewport has room.
double scrollDelta(double top, double bottom, double viewport) {
  const double margin = std::min(8.0, std::max(0.0, (viewport - (bottom - top)) / 2));
  if (bottom - top > viewport) {
    // Taller than the view (an article's text): move only when none of it shows.
    if (bottom <= 0 || top >= viewport) return top;
    return 0;
  }
  if (top < 0) return top - margin;
  if (bottom > viewport) return bottom - viewport + margin;
  return 0;
}

bool moveAxis(QQuickItem *flickable, const char *contentPos, double delta, double origin, double size,
              double before, double after, double viewport) {
  if (delta == 0) return false;
  const double current = flickable->property(contentPos).toDouble();
  const double lowest = origin - before;
  const double highest = std::max(lowest, origin + size + after - viewport);
  const double target = std::clamp(current + delta, lowest, highest);
  if (target == current) return false;
  flickable->setProperty(contentPos, target);
  return true;
}

// A button's own key press (Space to it alone, past the window's keys):
// pressed, released, toggled and clicked as a tap does.
void pressButton(QQuickItem *button) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QCoreApplication::sendEvent(button, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QCoreApplication::sendEvent(button, &release);
}

} // namespace

BackNavigation::BackNavigation(int) {}

BackNavigation &BackNavigation::shared() {
  static BackNavigation *instance = new BackNavigation(0); // lives until the process ends
  return *instance;
}

BackNavigation *BackNavigation::create(QQmlEngine *, QJSEngine *) {
  BackNavigation *back = &shared();
  QJSEngine::setObjectOwnership(back, QJSEngine::CppOwnership);
  return back;
}

void BackNavigation::resetForTest() {
  shared().setPage(nullptr);
  shared().m_leftFocus.clear();
  shared().setKeyboardInput(false);
}

void BackNavigation::setPage(QQuickItem *page) {
  if (m_page == page) return;
  m_page = page;
  emit pageChanged();
}

void BackNavigation::setKeyboardInput(bool keyboard) {
  if (m_keyboardInput == keyboard) return;
  m_keyboardInput = keyboard;
  emit keyboardInputChanged();
}

bool BackNavigation::goBack() {
  if (AppRouter::shared().depth() < 2) return false;
  if (m_page) {
    const QVariant canLeave = m_page->property("canLeave");
    if (canLeave.isValid() && !canLeave.toBool()) {
      const QString message = m_page->property("leaveRefusedMessage").toString();
      if (!message.isEmpty()) toast(message);
      emit leaveRefused(message);
      return false;
    }
    // The page's last word (a rebuild after its downloads) before it goes.
    if (m_page->metaObject()->indexOfSignal("leaving()") >= 0) QMetaObject::invokeMethod(m_page, "leaving");
  }
  return AppRouter::shared().pop();
}

QList<QObject *> BackNavigation::openPopups(QQuickWindow *window) {
  QList<QQuickItem *> items;
  if (QQuickItem *overlay = overlayOf(window))
    for (QQuickItem *child : overlay->childItems()) {
      QObject *popup = child->parent();
      if (!child->isVisible() || !popup || !popup->inherits("QQuickPopup") || popup->inherits("QQuickToolTip"))
        continue;
      const bool modal = popup->property("modal").toBool();
      const bool escapable = (popup->property("closePolicy").toInt() & kCloseOnEscape) != 0;
      if (modal || escapable) items.append(child);
    }
  std::stable_sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
  QList<QObject *> popups;
  for (QQuickItem *item : items) popups.append(item->parent());
  return popups;
}

bool BackNavigation::handleBackKey(QQuickWindow *window) {
  const QList<QObject *> popups = openPopups(window);
  if (!popups.isEmpty()) {
    QObject *top = popups.last();
    if (top->property("closePolicy").toInt() & kCloseOnEscape) QMetaObject::invokeMethod(top, "close");
    // A dialog that stays open keeps the page under it too; one that can
    // be left another way (its Cancel) says so by answering the back keys.
    else if (top->metaObject()->indexOfSignal("backPressed()") >= 0) QMetaObject::invokeMethod(top, "backPressed");
    return true;
  }
  if (BackMode *mode = BackMode::takingBack(window)) {
    emit mode->back();
    return true;
  }
  goBack();
  return true;
}

QQuickItem *BackNavigation::focusReturnTarget(QQuickItem *previous) const {
  QQuickItem *target = isShown(previous) ? previous : m_page.data();
  // A page pushed while the popup closed (an import opening its album) keeps
  // the focus: a control of the page it covers is no place to return to.
  if (target && m_page && target != m_page && !m_page->isAncestorOf(target) && m_page->parentItem() &&
      m_page->parentItem()->isAncestorOf(target)) {
    QQuickItem *last = lastFocusOn(m_page);
    target = last ? last : m_page.data();
  }
  // A menu closing under the dialog it opened leaves the focus in the dialog.
  return ModalPopups::isBehindModal(target) ? nullptr : target;
}

void BackNavigation::returnFocus(QQuickItem *previous) const {
  // From the keyboard the control gets its focus frame back too.
  if (QQuickItem *target = focusReturnTarget(previous)) {
    target->forceActiveFocus(m_keyboardInput ? Qt::TabFocusReason : Qt::PopupFocusReason);
    // It may have it already (the popup's own return): no focus-in then.
    if (m_keyboardInput) showAsKeyboardFocus(target);
  }
}

void BackNavigation::showAsKeyboardFocus(QQuickItem *item) {
  if (!item || !item->hasActiveFocus()) return;
  const QVariant reason = item->property("focusReason");
  if (!reason.isValid()) return;
  // A focus handed back (a popup's own return, a page shown again, one of
  // ours) comes as a popup's or no reason; after a key it is the
  // keyboard's, so the control draws its focus frame.
  const int now = reason.toInt();
  if (now == Qt::PopupFocusReason || now == Qt::OtherFocusReason || now == Qt::ActiveWindowFocusReason)
    item->setProperty("focusReason", QVariant::fromValue(Qt::TabFocusReason));
}

void BackNavigation::pressControl(QQuickItem *control) {
  if (control && control->isEnabled() && !ModalPopups::isBehindModal(control)) pressButton(control);
}

QQuickItem *BackNavigation::activeFocusItemOf(QQuickItem *item) {
  return item && item->window() ? item->window()->activeFocusItem() : nullptr;
}

bool BackNavigation::focusFirstIn(QQuickItem *scope) {
  if (!scope) return false;
  QQuickItem *next = scope->nextItemInFocusChain(true);
  for (int guard = 0; next && guard < 1000; ++guard) {
    if (!scope->isAncestorOf(next) && next != scope) return false;
    if (next != scope && isShown(next)) {
      next->forceActiveFocus(Qt::TabFocusReason);
      return true;
    }
    QQuickItem *after = next->nextItemInFocusChain(true);
    if (after == next) break;
    next = after;
  }
  return false;
}

void BackNavigation::focusPageIfLost(QQuickItem *host, QQuickItem *page) {
  if (!host || !host->window() || !page) return;
  QQuickItem *focused = host->window()->activeFocusItem();
  // The page itself holds it when its own focus scope had no control left
  // to give it (the control it was left from was rebuilt meanwhile).
  const bool lost = !focused || focused == host->window()->contentItem() || focused == host || focused == page ||
                    (host->isAncestorOf(focused) && !page->isAncestorOf(focused));
  if (lost) shared().focusPage(page);
}

void BackNavigation::focusPage(QQuickItem *page) {
  if (!page) return;
  // Not in a window yet (just created): it takes the focus when it is shown.
  if (!page->window()) {
    page->forceActiveFocus(Qt::OtherFocusReason);
    return;
  }
  QQuickItem *focused = page->window()->activeFocusItem();
  if (focused && focused != page && page->isAncestorOf(focused)) return;
  if (QQuickItem *last = lastFocusOn(page); last && !ModalPopups::isBehindModal(last)) {
    last->forceActiveFocus(m_keyboardInput ? Qt::TabFocusReason : Qt::OtherFocusReason);
    return;
  }
  if (focused != page) page->forceActiveFocus(Qt::OtherFocusReason);
}

namespace {
QString accessibleNameOf(QQuickItem *item) {
  QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
  return face ? face->text(QAccessible::Name) : QString();
}

void collectNamed(QQuickItem *node, const QString &objectName, QList<QQuickItem *> &found) {
  for (QQuickItem *child : node->childItems()) {
    if (!child->isVisible()) continue;
    if (child->objectName() == objectName && child->isEnabled()) found.append(child);
    collectNamed(child, objectName, found);
  }
}

// A control rebuilt since (a list's rows reloaded): the shown one of the same
// object name and accessible name, else the only one of that object name
// (its name may tell a new state, "Active" for "Not Active").
QQuickItem *findLike(QQuickItem *page, const QString &objectName, const QString &accessibleName) {
  QList<QQuickItem *> found;
  collectNamed(page, objectName, found);
  for (QQuickItem *item : std::as_const(found))
    if (accessibleNameOf(item) == accessibleName) return item;
  return found.size() == 1 ? found.first() : nullptr;
}
} // namespace

QQuickItem *BackNavigation::lastFocusOn(QQuickItem *page) const {
  if (!page) return nullptr;
  for (const LeftFocus &left : m_leftFocus) {
    if (left.page != page) continue;
    if (left.item && isShown(left.item) && page->isAncestorOf(left.item)) return left.item;
    if (left.objectName.isEmpty()) return nullptr;
    return findLike(page, left.objectName, left.accessibleName);
  }
  return nullptr;
}

void BackNavigation::noteFocus(QQuickItem *focused) {
  m_leftFocus.removeIf([](const LeftFocus &left) { return !left.page; });
  // The page itself holds the focus only until a control takes it.
  if (!m_page || !focused || focused == m_page || !m_page->isAncestorOf(focused)) return;
  LeftFocus left{m_page, focused, focused->objectName(), {}};
  if (!left.objectName.isEmpty()) left.accessibleName = accessibleNameOf(focused);
  for (LeftFocus &kept : m_leftFocus)
    if (kept.page == m_page) {
      kept = left;
      return;
    }
  m_leftFocus.append(left);
}

void BackNavigation::releaseViews(QQuickItem *item) {
  if (!item) return;
  QList<QPointer<QQuickItem>> views;
  const std::function<void(QQuickItem *)> collect = [&](QQuickItem *node) {
    if (node->inherits("QQuickItemView") || node->inherits("QQuickPathView")) views.append(node);
    const QList<QQuickItem *> children = node->childItems();
    for (QQuickItem *child : children) collect(child);
  };
  collect(item);
  // Sheets and dialogs of the page sit in the window's overlay, not below it.
  const QList<QObject *> objects = item->findChildren<QObject *>();
  for (QObject *object : objects)
    if (object->inherits("QQuickPopup"))
      if (auto *content = object->property("contentItem").value<QQuickItem *>()) collect(content);
  for (const QPointer<QQuickItem> &view : std::as_const(views))
    if (view) view->setProperty("model", QVariant());
}

void BackNavigation::releaseViewsWhenLeft(QQuickItem *page) {
  static const char kWatched[] = "_velistoViewsReleasedWhenLeft";
  if (!page || page->property(kWatched).toBool()) return;
  page->setProperty(kWatched, true);
  // A host torn down with its window (it has left the window by then) frees
  // its pages in its own destructor, their popups half gone: nothing to do.
  const QPointer<QQuickItem> host = page->parentItem();
  QObject::connect(page, &QQuickItem::parentChanged, page, [page, host](QQuickItem *parent) {
    if (!parent && host && host->window()) releaseViews(page);
  });
}

namespace {
QList<QPointer<BackMode>> &activeModes() {
  static QList<QPointer<BackMode>> modes;
  return modes;
}
} // namespace

BackMode::~BackMode() { activeModes().removeAll(this); }

void BackMode::setActive(bool active) {
  if (m_active == active) return;
  m_active = active;
  activeModes().removeAll(this);
  if (active) activeModes().append(this);
  emit activeChanged();
}

BackMode *BackMode::takingBack(QQuickWindow *window) {
  QList<QPointer<BackMode>> &modes = activeModes();
  modes.removeIf([](const QPointer<BackMode> &mode) { return mode.isNull(); });
  for (auto mode = modes.crbegin(); mode != modes.crend(); ++mode)
    if ((*mode)->window() == window && (*mode)->isVisible()) return *mode;
  return nullptr;
}

WindowNavigation::WindowNavigation(QObject *parent) : QObject(parent) {}

void WindowNavigation::setWindow(QQuickWindow *window) {
  if (m_window == window) return;
  if (m_window) {
    m_window->removeEventFilter(this);
    disconnect(m_focusConnection);
    disconnect(m_destroyedConnection);
  }
  m_window = window;
  m_filtered = window;
  if (m_window) {
    ModalPopups::installAccessibility();
    m_window->installEventFilter(this);
    m_focusConnection = connect(m_window, &QQuickWindow::activeFocusItemChanged, this, &WindowNavigation::focusChanged);
    m_destroyedConnection = connect(m_window, &QObject::destroyed, this, [this] { m_filtered = nullptr; });
  }
  emit windowChanged();
}

bool WindowNavigation::isBackKey(const QKeyEvent &key, const QObject *focused) {
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  if (key.key() == Qt::Key_Back) return true;
  if (key.key() == Qt::Key_Escape) return modifiers == Qt::NoModifier;
  if (key.key() != Qt::Key_Left || modifiers != Qt::AltModifier) return false;
  if (!KeyboardShortcutWidget::isTextEntry(focused)) return true;
  // Where the platform binds Alt+Left to a cursor move, the field keeps it.
  static const QKeySequence::StandardKey cursorMoves[] = {
      QKeySequence::MoveToPreviousChar,  QKeySequence::MoveToPreviousWord,  QKeySequence::MoveToStartOfLine,
      QKeySequence::MoveToStartOfBlock,  QKeySequence::SelectPreviousWord, QKeySequence::SelectStartOfLine,
      QKeySequence::SelectPreviousChar,  QKeySequence::SelectStartOfBlock};
  return std::none_of(std::begin(cursorMoves), std::end(cursorMoves),
                      [&key](QKeySequence::StandardKey move) { return key.matches(move); });
}

bool WindowNavigation::activates(const QKeyEvent &key, const QObject *focused) {
  if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) return false;
  if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  const auto *item = qobject_cast<const QQuickItem *>(focused);
  return item && item->isEnabled() && item->inherits("QQuickAbstractButton") &&
         !KeyboardShortcutWidget::isTextEntry(focused);
}

bool WindowNavigation::scrollIntoView(QQuickItem *item) {
  if (!item) return false;
  bool moved = false;
  for (QQuickItem *flickable = item->parentItem(); flickable; flickable = flickable->parentItem()) {
    if (!flickable->inherits("QQuickFlickable")) continue;
    auto *content = flickable->property("contentItem").value<QQuickItem *>();
    if (!content || !content->isAncestorOf(item)) continue;
    const QRectF shown = item->mapRectToItem(flickable, QRectF(0, 0, item->width(), item->height()));
    moved |= moveAxis(flickable, "contentY", scrollDelta(shown.top(), shown.bottom(), flickable->height()),
                      flickable->property("originY").toDouble(), flickable->property("contentHeight").toDouble(),
                      flickable->property("topMargin").toDouble(), flickable->property("bottomMargin").toDouble(),
                      flickable->height());
    moved |= moveAxis(flickable, "contentX", scrollDelta(shown.left(), shown.right(), flickable->width()),
                      flickable->property("originX").toDouble(), flickable->property("contentWidth").toDouble(),
                      flickable->property("leftMargin").toDouble(), flickable->property("rightMargin").toDouble(),
                      flickable->width());
  }
  return moved;
}

void WindowNavigation::focusChanged() {
  if (!m_window) return;
  QQuickItem *focused = m_window->activeFocusItem();
  if (BackNavigation::shared().keyboardInput()) BackNavigation::showAsKeyboardFocus(focused);
  BackNavigation::shared().noteFocus(focused);
  scrollIntoView(focused);
}

bool WindowNavigation::eventFilter(QObject *watched, QEvent *event) {
  if (!m_filtered || watched != m_filtered) return false;
  switch (event->type()) {
  case QEvent::KeyPress: {
    BackNavigation::shared().setKeyboardInput(true);
    auto *key = static_cast<QKeyEvent *>(event);
    QQuickItem *focused = m_window->activeFocusItem();
    if (isBackKey(*key, focused)) {
      if (key->isAutoRepeat()) return true; // one press, one route
      const QList<QObject *> popups = BackNavigation::openPopups(m_window);
      // A dialog that stays open sees its Escape (a Cancel of its own),
      // unless it answers the back keys as one.
      if (!popups.isEmpty() && !(popups.last()->property("closePolicy").toInt() & kCloseOnEscape) &&
          popups.last()->metaObject()->indexOfSignal("backPressed()") < 0 && key->key() == Qt::Key_Escape)
        return false;
      return BackNavigation::shared().handleBackKey(m_window);
    }
    // The page behind an open dialog hears no key, whatever holds the focus.
    if (ModalPopups::isBehindModal(focused)) return true;
    if (activates(*key, focused)) {
      if (!key->isAutoRepeat()) pressButton(focused);
      return true;
    }
    return false;
  }
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick: {
    BackNavigation::shared().setKeyboardInput(false);
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::BackButton) return false;
    // The X server's back button may reach the window as a release alone:
    // one click goes back once, on whichever comes first.
    if (event->type() == QEvent::MouseButtonRelease && std::exchange(m_backPressed, false)) return true;
    if (event->type() != QEvent::MouseButtonRelease) m_backPressed = true;
    BackNavigation::shared().handleBackKey(m_window);
    return true;
  }
  default:
    return false;
  }
}
