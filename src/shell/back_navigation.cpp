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
#include <QScopeGuard>
#include <QTimer>
#include <QtQuick/private/qquickflickable_p.h>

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
  ++m_givingFocusBack;
  const auto settled = qScopeGuard([this] { --m_givingFocusBack; });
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

// Sees the window's pointer events before any filter of the window's own
// (a drawer's takes the presses it may drag from): tooltips are made
// transparent before the press is delivered, and a pressed card takes the
// focus.
class WindowNavigation::PointerWatch : public QObject {
public:
  explicit PointerWatch(WindowNavigation *navigation) : m_navigation(navigation) {
    QCoreApplication::instance()->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonDblClick)
      return false;
    if (watched != m_navigation->m_filtered || !m_navigation->m_window) return false;
    m_navigation->pointerEvent(static_cast<QMouseEvent *>(event));
    return false;
  }

private:
  WindowNavigation *m_navigation;
};

WindowNavigation::~WindowNavigation() = default;

void WindowNavigation::pointerEvent(QMouseEvent *mouse) {
  letPointerThroughTips(m_window);
  // A pressed card or tile is the control the page is left from, as a
  // pressed button is: it takes the focus (where it is, without a scroll).
  if (mouse->type() != QEvent::MouseButtonPress || mouse->button() != Qt::LeftButton) return;
  QQuickItem *stop = tabStopAt(m_window, mouse->scenePosition());
  if (!stop || stop->hasActiveFocus() || ModalPopups::isBehindModal(stop)) return;
  m_pointerFocusing = true;
  stop->forceActiveFocus(Qt::MouseFocusReason);
  m_pointerFocusing = false;
}

void WindowNavigation::setWindow(QQuickWindow *window) {
  if (m_window == window) return;
  m_pointerWatch.reset();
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
    m_pointerWatch = std::make_unique<PointerWatch>(this);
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
    const double covered = coveredTop(flickable);
    moved |= moveAxis(flickable, "contentY",
                      scrollDelta(shown.top() - covered, shown.bottom() - covered, flickable->height() - covered),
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

double WindowNavigation::coveredTop(QQuickItem *flickable) {
  QQuickItem *parent = flickable ? flickable->parentItem() : nullptr;
  if (!parent) return 0;
  const QRectF view = flickable->mapRectToScene(QRectF(0, 0, flickable->width(), flickable->height()));
  const QList<QQuickItem *> siblings = parent->childItems();
  const qsizetype own = siblings.indexOf(flickable);
  double covered = 0;
  for (qsizetype i = 0; i < siblings.size(); ++i) {
    QQuickItem *sibling = siblings.at(i);
    if (i == own || !sibling->isVisible() || sibling->opacity() <= 0) continue;
    // Drawn over the view: a higher z, or the same z and declared later.
    const bool over = sibling->z() > flickable->z() || (sibling->z() == flickable->z() && i > own);
    if (!over) continue;
    const QRectF bar = sibling->mapRectToScene(QRectF(0, 0, sibling->width(), sibling->height()));
    // A bar across the view's top edge, shown or slid away above it: a move
    // up brings a sliding bar back, so the whole of it counts. Something
    // that covers the whole view (a splash, a dimmer) is no bar.
    if (bar.width() < view.width() / 2 || bar.height() >= view.height() / 2 || bar.top() > view.top() ||
        bar.bottom() < view.top() - 0.5 || bar.right() <= view.left() || bar.left() >= view.right())
      continue;
    // Slid away whole, only a bar raised over the view is one (a header
    // laid out above the view is not).
    if (bar.bottom() <= view.top() + 0.5 && sibling->z() <= flickable->z()) continue;
    covered = std::max(covered, bar.height());
  }
  return covered;
}

namespace {
bool isTabStop(const QQuickItem *item) {
  return item->activeFocusOnTab() && item->isVisible() && item->isEnabled();
}

// The shown item a press at scenePos goes to: the topmost, deepest one that
// takes the left button (the window's overlay only through its popups).
QQuickItem *pressedAt(QQuickItem *item, QPointF scenePos) {
  if (!item->isVisible() || !item->isEnabled() || item->opacity() <= 0) return nullptr;
  const QPointF local = item->mapFromScene(scenePos);
  if (item->clip() && !item->contains(local)) return nullptr;
  QList<QQuickItem *> children = item->childItems();
  std::stable_sort(children.begin(), children.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
  for (auto child = children.crbegin(); child != children.crend(); ++child)
    if (QQuickItem *found = pressedAt(*child, scenePos)) return found;
  if (item->inherits("QQuickOverlay")) return nullptr;
  return item->contains(local) && (item->acceptedMouseButtons() & Qt::LeftButton) ? item : nullptr;
}
} // namespace

void WindowNavigation::letPointerThroughTips(QQuickWindow *window) {
  QQuickItem *overlay = overlayOf(window);
  if (!overlay) return;
  for (QQuickItem *child : overlay->childItems()) {
    QObject *popup = child->parent();
    if (!popup || !popup->inherits("QQuickToolTip") || child->containmentMask()) continue;
    // Contains no point: presses, releases and hover reach what lies under it.
    auto *nothing = new QQuickItem;
    nothing->setParent(child);
    child->setContainmentMask(nothing);
  }
}

QQuickItem *WindowNavigation::tabStopAt(QQuickWindow *window, QPointF scenePos) {
  if (!window || !window->contentItem()) return nullptr;
  for (QQuickItem *item = pressedAt(window->contentItem(), scenePos); item; item = item->parentItem()) {
    // A control, a text field or a popup decides its own focus on a press.
    if (item->inherits("QQuickControl") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit") ||
        item->inherits("QQuickPopupItem") || item->inherits("QQuickOverlay"))
      return nullptr;
    if (isTabStop(item)) return item;
  }
  return nullptr;
}

QQuickItem *WindowNavigation::focusAfterLoss(const QList<QPointer<QQuickItem>> &ancestors) {
  const auto usable = [](QQuickItem *item) { return item && isShown(item) && !ModalPopups::isBehindModal(item); };
  // The row or card that held it.
  for (qsizetype i = 1; i < ancestors.size(); ++i)
    if (usable(ancestors.at(i)) && isTabStop(ancestors.at(i))) return ancestors.at(i);
  // Still there, hidden or disabled: the control after it, near it.
  QQuickItem *gone = ancestors.value(0);
  QQuickItem *near = nullptr;
  for (qsizetype i = 1; i < ancestors.size() && !near; ++i)
    if (usable(ancestors.at(i))) near = ancestors.at(i);
  if (gone && near && near->isAncestorOf(gone)) {
    // In the tree's order, as Tab goes (the focus chain skips from a
    // disabled control to the start).
    bool passed = false;
    QQuickItem *next = nullptr;
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *node) {
      for (QQuickItem *child : node->childItems()) {
        if (next) return;
        if (child == gone) {
          passed = true;
          continue;
        }
        if (!child->isVisible() || !child->isEnabled()) continue;
        if (passed && isTabStop(child) && usable(child)) {
          next = child;
          return;
        }
        walk(child);
      }
    };
    walk(near);
    if (next) return next;
  }
  for (qsizetype i = 1; i < ancestors.size(); ++i) {
    QQuickItem *around = ancestors.at(i);
    if (!usable(around)) continue;
    // The first control left inside it.
    QQuickItem *next = around->nextItemInFocusChain(true);
    for (int guard = 0; next && next != around && guard < 1000; ++guard) {
      if (!around->isAncestorOf(next)) break;
      if (isShown(next) && isTabStop(next)) return next;
      QQuickItem *after = next->nextItemInFocusChain(true);
      if (after == next) break;
      next = after;
    }
  }
  return nullptr;
}

void WindowNavigation::watchFocused(QQuickItem *focused) {
  for (const QMetaObject::Connection &watch : std::as_const(m_focusWatch)) disconnect(watch);
  m_focusWatch.clear();
  m_focusPath.clear();
  for (QQuickItem *item = focused; item; item = item->parentItem()) m_focusPath.append(item);
  if (!focused || !m_window || focused == m_window->contentItem()) return;
  const auto check = [this] {
    if (std::exchange(m_focusCheckQueued, true)) return;
    // After the change has settled (a list rebuilt, a dialog's focus given back).
    QTimer::singleShot(0, this, [this, generation = m_focusGeneration] {
      m_focusCheckQueued = false;
      if (generation == m_focusGeneration) checkFocusShown(m_focusPath, leftRowOf(m_focusPath));
    });
  };
  m_focusWatch << connect(focused, &QQuickItem::visibleChanged, this, check)
               << connect(focused, &QQuickItem::enabledChanged, this, check)
               << connect(focused, &QQuickItem::parentChanged, this, check)
               << connect(focused, &QObject::destroyed, this, check);
}

// A list scrolled by the user lets go of the rows it no longer shows, the
// focused one among them: that row is not gone, and no neighbour takes the
// focus (it would pull the list back to it). The focus falls back as the row
// is let go, before the list tells of its move: where the row stood is kept
// then, and compared with what the list shows once all settled.
WindowNavigation::LeftRow WindowNavigation::leftRowOf(const QList<QPointer<QQuickItem>> &path) {
  for (qsizetype i = 1; i + 1 < path.size(); ++i) {
    // Asked by name, not by a cast: an item of the path may be half
    // destroyed by now, a plain item already.
    QQuickItem *view = path.at(i + 1);
    if (!view || !view->inherits("QQuickFlickable")) continue;
    auto *flickable = static_cast<QQuickFlickable *>(view);
    QQuickItem *row = path.at(i - 1);
    if (row && path.at(i) == flickable->contentItem())
      return {flickable, QRectF(row->x(), row->y(), row->width(), row->height())};
  }
  return {};
}

bool WindowNavigation::scrolledAway(const LeftRow &left) {
  if (!left.view) return false;
  const QRectF shown(left.view->contentX(), left.view->contentY(), left.view->width(), left.view->height());
  return !left.place.intersects(shown);
}

void WindowNavigation::checkFocusShown(const QList<QPointer<QQuickItem>> &path, const LeftRow &left) {
  if (!m_window || path.isEmpty() || scrolledAway(left)) return;
  QQuickItem *focused = m_window->activeFocusItem();
  QQuickItem *was = path.first();
  // Still there: its focus was dropped on purpose, or it kept it.
  if (was && isShown(was) && was->window() == m_window) return;
  // The focus went on to another control meanwhile.
  if (focused && focused != m_window->contentItem() && focused != was && !path.contains(focused)) return;
  if (QQuickItem *target = focusAfterLoss(path))
    target->forceActiveFocus(BackNavigation::shared().keyboardInput() ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

void WindowNavigation::focusChanged() {
  if (!m_window) return;
  QQuickItem *focused = m_window->activeFocusItem();
  if (BackNavigation::shared().keyboardInput()) BackNavigation::showAsKeyboardFocus(focused);
  BackNavigation::shared().noteFocus(focused);
  // The focus fell back from a control on what held it (or on nothing), as
  // it does when the control leaves: once all settled, a neighbour takes it
  // if the control is gone.
  const QList<QPointer<QQuickItem>> before = m_focusPath;
  const LeftRow left = leftRowOf(before);
  const bool fellBack = !before.isEmpty() && before.first() != focused &&
                        (!focused || focused == m_window->contentItem() || before.contains(focused));
  watchFocused(focused);
  // A check made stale by a later move of the focus is dropped.
  const quint64 generation = ++m_focusGeneration;
  if (fellBack)
    QTimer::singleShot(0, this, [this, before, left, generation] {
      if (generation == m_focusGeneration) checkFocusShown(before, left);
    });
  // Given to a control that is hidden by now (a page shown again whose
  // control left meanwhile).
  else if (focused && !isShown(focused))
    QTimer::singleShot(0, this, [this, generation] {
      if (generation == m_focusGeneration) checkFocusShown(m_focusPath, {});
    });
  // A page's focus handed back and a press's own focus leave the list where
  // the user left it; a page being shown again (not yet the current one)
  // gets its focus back before the navigator says so.
  const BackNavigation &back = BackNavigation::shared();
  QQuickItem *page = back.page();
  const bool pageComingBack = page && focused && page->parentItem() && page->parentItem()->isAncestorOf(focused) &&
                              !page->isAncestorOf(focused);
  const QVariant reason = focused ? focused->property("focusReason") : QVariant();
  const bool byPointer = m_pointerFocusing || (reason.isValid() && reason.toInt() == Qt::MouseFocusReason);
  if (!byPointer && !pageComingBack && !back.givingFocusBack()) scrollIntoView(focused);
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
