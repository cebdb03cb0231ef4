#include "shell/modal_popups.h"

#include "shell/back_navigation.h"
#include "shell/spoken_note.h"
#include "shell/spoken_text.h"

#include <QAccessible>
#include <QSet>
#include <QTimer>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qaccessiblequickview_p.h>
#include <QtQuick/private/qquickaccessibleattached_p.h>
#include <QtQuick/private/qquickitem_p.h>

#include <algorithm>

namespace {

QQuickItem *overlayOf(const QQuickWindow *window) {
  if (!window || !window->contentItem()) return nullptr;
  for (QQuickItem *child : window->contentItem()->childItems())
    if (child->inherits("QQuickOverlay")) return child;
  return nullptr;
}

QObject *popupOf(const QQuickItem *popupItem) {
  QObject *popup = popupItem ? popupItem->parent() : nullptr;
  return popup && popup->inherits("QQuickPopup") ? popup : nullptr;
}

bool isModalLayer(const QQuickItem *layer) {
  QObject *popup = popupOf(layer);
  return popup && popup->property("modal").toBool() && popup->property("visible").toBool();
}

bool within(const QQuickItem *outer, const QQuickItem *item) {
  return outer && item && (outer == item || outer->isAncestorOf(item));
}

bool isAccessibleItem(QQuickItem *item) { return QQuickItemPrivate::get(item)->isAccessible; }

// A page frame (a Qt Quick Controls Page): Qt 6.4 gives it the page tab role
// back whatever the view declares, and a screen reader then calls every page
// a tab. Only the home screen's tab buttons are tabs.
bool isPageFrame(const QQuickItem *item) {
  // A popup's own item is a Page too.
  return item && item->inherits("QQuickPage") && !item->inherits("QQuickPopupItem");
}

// A text of a page itself, not of a popup over it. It labels no control, so
// it is no label on the bus but a paragraph of the page: Orca 43 reads every
// label a panel holds as the focus enters the panel (a page's excerpts, its
// status line, the notes under its rows), paragraphs it leaves to be read.
bool isPageText(const QQuickItem *item) {
  for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
    if (popupOf(up)) return false;
    if (isPageFrame(up)) return true;
  }
  return false;
}

// A control that speaks for the texts drawn inside it: its name (and a
// card's description) says them, so they are not on the bus beside it, or
// a screen reader entering the page read them as loose labels.
bool speaksForItsTexts(QAccessible::Role role) {
  switch (role) {
  case QAccessible::Button:
  case QAccessible::CheckBox:
  case QAccessible::RadioButton:
  case QAccessible::PageTab:
  case QAccessible::MenuItem:
  case QAccessible::Link:
  case QAccessible::ButtonMenu:
  case QAccessible::ButtonDropDown: return true;
  default: return false;
  }
}

bool isPlainText(QQuickItem *item) {
  QQuickAccessibleAttached *attached = QQuickAccessibleAttached::attachedProperties(item);
  return attached && attached->role() == QAccessible::StaticText;
}

// The page host (a StackView) is a layered pane to Qt: Orca 43 said
// "layered pane" before the page each time the focus came back from a popup.
// It is a plain container, which Orca passes over.
bool isPageHost(const QQuickItem *item) { return item && item->inherits("QQuickStackView"); }

// A menu's popup item, named after its title or else after the control that
// opened it ("Album menu").
QObject *menuOf(const QQuickItem *item) {
  QObject *popup = popupOf(item);
  return popup && popup->inherits("QQuickMenu") ? popup : nullptr;
}

// A menu's own item or its list: the items that hold its entries.
bool holdsMenuEntries(const QQuickItem *item) {
  if (menuOf(item)) return true;
  const QQuickItem *up = item->parentItem();
  QObject *menu = up ? menuOf(up) : nullptr;
  return menu && menu->property("contentItem").value<QQuickItem *>() == item;
}

QString menuName(QObject *menu) {
  if (QString title = menu->property("title").toString(); !title.isEmpty()) return title;
  // The control it opens from (popup(opener, ...) or the button it sits in),
  // however it opened: a screen reader's press leaves the focus elsewhere.
  // Else the control that had the focus.
  for (const char *which : {"parent", "returnFocusItem"}) {
    auto *opener = menu->property(which).value<QQuickItem *>();
    QAccessibleInterface *face = opener ? QAccessible::queryAccessibleInterface(opener) : nullptr;
    if (QString name = face ? face->text(QAccessible::Name) : QString(); !name.isEmpty()) return name;
  }
  return {};
}

// Qt Quick's own file dialog leaves its folder-up button (an icon alone)
// and its file rows (a label inside) without a name.
QString fileDialogName(const QQuickItem *item) {
  if (item->inherits("QQuickFileDialogDelegate")) {
    const QString name = item->property("fileName").toString();
    return item->property("fileIsDir").toBool() ? name + QStringLiteral(", folder") : name;
  }
  const QQuickItem *bar = item->parentItem();
  if (bar && bar->inherits("QQuickFolderBreadcrumbBar") && bar->property("upButton").value<QQuickItem *>() == item)
    return QStringLiteral("Parent folder");
  return {};
}

PopupKeeper *keeperOf(const QQuickItem *popupItem) {
  QObject *popup = popupOf(popupItem);
  return popup ? popup->findChild<PopupKeeper *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// A content item that calls itself a dialog inside a modal popup, whose own
// item is the dialog: it leaves the bus once adopted, but a screen reader that
// met it before keeps it as a parent. Until then it is an unnamed pane, which
// a screen reader passes over instead of saying the title again.
bool isContentDialog(const QQuickItem *item) {
  QQuickAccessibleAttached *attached = QQuickAccessibleAttached::attachedProperties(item);
  if (!attached || attached->role() != QAccessible::Dialog || popupOf(item)) return false;
  for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem())
    if (popupOf(up)) return ModalPopups::isModalPopupItem(up);
  return false;
}

// Every control answers as Qt Quick's own interface does, except that
// nothing behind an open modal popup can be pressed, and the item of a modal
// popup is its one named modal dialog.
class GuardedItem : public QAccessibleQuickItem {
public:
  using QAccessibleQuickItem::QAccessibleQuickItem;

  QAccessible::Role role() const override {
    if (ModalPopups::isModalPopupItem(item())) return QAccessible::Dialog;
    if (isPageFrame(item()) || isContentDialog(item())) return QAccessible::Pane;
    // A popup that holds no focus (a toast, a snack bar) is no dialog: a
    // screen reader would count it as one left open ("1 unfocused dialog").
    if (ModalPopups::isPassingPopupItem(item())) return QAccessible::Pane;
    if (isPageHost(item())) return QAccessible::Client;
    const QAccessible::Role own = QAccessibleQuickItem::role();
    if (own == QAccessible::StaticText && isPageText(item())) return QAccessible::Paragraph;
    return own;
  }
  int childCount() const override { return int(shownChildren().size()); }
  QAccessibleInterface *child(int index) const override {
    const QList<QQuickItem *> items = shownChildren();
    return index >= 0 && index < items.size() ? QAccessible::queryAccessibleInterface(items.at(index)) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface *face) const override {
    auto *child = face ? qobject_cast<QQuickItem *>(face->object()) : nullptr;
    return child ? int(shownChildren().indexOf(child)) : -1;
  }
  QAccessibleInterface *childAt(int x, int y) const override {
    QAccessibleInterface *found = QAccessibleQuickItem::childAt(x, y);
    auto *child = found ? qobject_cast<QQuickItem *>(found->object()) : nullptr;
    return child && !shownChildren().contains(child) ? nullptr : found;
  }
  QAccessibleInterface *parent() const override {
    if (QAccessibleInterface *up = QAccessibleQuickItem::parent()) return up;
    // A closed popup's item leaves the scene. A screen reader that asks
    // where the control it last heard sat still finds the window, as while
    // the popup was open: Orca 43 found no parent in common with the next
    // focus and said the window's name before the page's.
    if (QObject *popup = popupOf(item()))
      if (auto *anchor = popup->property("parent").value<QQuickItem *>(); anchor && anchor->window())
        return QAccessible::queryAccessibleInterface(anchor->window());
    return nullptr;
  }
  // The children on the bus: a control's own texts are not. A menu counts
  // only its shown entries: a screen reader says "1 of 6", not "2 of 7" with
  // the list's scroll indicator (or a hidden entry) among them.
  QList<QQuickItem *> shownChildren() const {
    QList<QQuickItem *> items = childItems();
    if (speaksForItsTexts(role())) items.removeIf(isPlainText);
    if (holdsMenuEntries(item()))
      items.removeIf([](const QQuickItem *child) {
        return !child->isVisible() || child->inherits("QQuickScrollIndicator") || child->inherits("QQuickScrollBar");
      });
    return items;
  }
  // A page's text keeps its text interface as a paragraph.
  void *interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface && role() == QAccessible::Paragraph &&
        QAccessibleQuickItem::role() == QAccessible::StaticText)
      return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleQuickItem::interface_cast(type);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleQuickItem::state();
    if (ModalPopups::isModalPopupItem(item())) {
      state.modal = true;
      // Shown while it fades in, as its content is.
      if (item()->isVisible() && popupOf(item())->property("visible").toBool()) state.invisible = false;
    }
    return state;
  }
  // Every text leaves in its spoken form (SpokenText).
  QString text(QAccessible::Text which) const override { return SpokenText::forBus(ownText(which)); }
  QString text(int startOffset, int endOffset) const override {
    return SpokenText::forBus(QAccessibleQuickItem::text(startOffset, endOffset));
  }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override {
    return SpokenText::forBus(QAccessibleQuickItem::textAtOffset(offset, type, start, end));
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override {
    return SpokenText::forBus(QAccessibleQuickItem::textBeforeOffset(offset, type, start, end));
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override {
    return SpokenText::forBus(QAccessibleQuickItem::textAfterOffset(offset, type, start, end));
  }
  QString ownText(QAccessible::Text which) const {
    if (ModalPopups::isModalPopupItem(item())) {
      const QString own = which == QAccessible::Name          ? ModalPopups::dialogName(item())
                          : which == QAccessible::Description ? ModalPopups::dialogDescription(item())
                                                              : QString();
      if (!own.isEmpty()) return own;
    } else if ((which == QAccessible::Name || which == QAccessible::Description) && isContentDialog(item())) {
      return {};
    } else if (which == QAccessible::Name && isPageFrame(item())) {
      // A page without a shown title still names itself.
      if (QString own = item()->property("accessibleTitle").toString(); !own.isEmpty()) return own;
    } else if (QObject *menu = which == QAccessible::Name ? menuOf(item()) : nullptr) {
      if (QString own = QAccessibleQuickItem::text(which); !own.isEmpty()) return own;
      return menuName(menu);
    }
    QString text = QAccessibleQuickItem::text(which);
    if (which == QAccessible::Name && text.isEmpty()) return fileDialogName(item());
    return text;
  }
  // Qt Quick gives every offset an empty run of attributes (0 to 0): Orca 43
  // then splits a text field's line into no pieces and says nothing of what
  // it holds. One run over the whole text.
  QString attributes(int offset, int *startOffset, int *endOffset) const override {
    QString none = QAccessibleQuickItem::attributes(offset, startOffset, endOffset);
    if (*startOffset == 0 && *endOffset == 0) *endOffset = characterCount();
    return none;
  }
  QStringList actionNames() const override {
    if (ModalPopups::isBehindModal(item())) return {};
    return QAccessibleQuickItem::actionNames();
  }
  void doAction(const QString &action) override {
    if (ModalPopups::isBehindModal(item())) return;
    QAccessibleQuickItem::doAction(action);
  }
};

// The window lists what is shown and in reach: no closed popup, and nothing
// behind an open modal one.
class GuardedWindow : public QAccessibleQuickWindow {
public:
  explicit GuardedWindow(QQuickWindow *window) : QAccessibleQuickWindow(window) {}

  QString text(QAccessible::Text which) const override {
    return SpokenText::forBus(QAccessibleQuickWindow::text(which));
  }

  QAccessibleInterface *child(int index) const override {
    const QList<QQuickItem *> items = roots();
    return index >= 0 && index < items.size() ? QAccessible::queryAccessibleInterface(items.at(index)) : nullptr;
  }
  int childCount() const override { return int(roots().size()); }
  int indexOfChild(const QAccessibleInterface *face) const override {
    auto *item = face ? qobject_cast<QQuickItem *>(face->object()) : nullptr;
    return item ? int(roots().indexOf(item)) : -1;
  }
  QAccessibleInterface *childAt(int x, int y) const override {
    const QList<QQuickItem *> items = roots();
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
      QAccessibleInterface *face = QAccessible::queryAccessibleInterface(*it);
      if (face && face->rect().contains(x, y)) return face;
    }
    return nullptr;
  }

private:
  QList<QQuickItem *> roots() const {
    QList<QQuickItem *> found;
    if (auto *window = qobject_cast<QQuickWindow *>(object()); window && window->contentItem())
      collect(window->contentItem(), found);
    return found;
  }
  static void collect(QQuickItem *parent, QList<QQuickItem *> &found) {
    for (QQuickItem *child : QQuickItemPrivate::get(parent)->paintOrderChildItems()) {
      if (!child->isVisible()) continue;
      if (!isAccessibleItem(child)) {
        collect(child, found);
      } else if (!ModalPopups::isBehindModal(child)) {
        found << child;
      }
    }
  }
};

void toTheBus(QAccessibleEvent *event);

// A name or description set on an item that is not shown (the views of a
// hidden tab or page, built at start-up) is told to the bus once the item
// shows. Qt Quick tells every one at once: at start-up Orca's flood guard
// then dropped what mattered, the first sync's toast among it.
class HeldChanges : public QObject {
public:
  static void hold(QQuickItem *item, QAccessible::Event type) {
    HeldChanges *held = nullptr;
    for (QObject *child : item->children())
      if (auto *own = dynamic_cast<HeldChanges *>(child)) held = own;
    if (!held) held = new HeldChanges(item);
    if (!held->m_types.contains(type)) held->m_types << type;
  }

private:
  explicit HeldChanges(QQuickItem *item) : QObject(item) {
    connect(item, &QQuickItem::visibleChanged, this, [this, item] {
      if (!item->isVisible()) return;
      const QList<QAccessible::Event> types = std::exchange(m_types, {});
      deleteLater();
      for (QAccessible::Event type : types) {
        QAccessibleEvent event(item, type);
        toTheBus(&event);
      }
    });
  }
  QList<QAccessible::Event> m_types;
};

std::function<void(QAccessibleEvent *)> &busForTest() {
  static std::function<void(QAccessibleEvent *)> sink;
  return sink;
}

// Items made in this turn of the event loop: no screen reader can have read
// them yet, so the names their bindings set as they are built need no event
// (a view's build sent one for nearly every control).
QSet<QObject *> &madeThisTurn() {
  static QSet<QObject *> made;
  return made;
}

// A handler installed before ours (the spoken notes' watch of the bus) still
// sees every update we pass on.
QAccessible::UpdateHandler g_handlerBefore = nullptr;

// The focus may land inside a popup's content as the content is made, before
// the popup reports itself opened: the content's own dialog leaves the bus
// before a screen reader hears of the focus, or it reads the title twice (two
// dialogs around the focused control).
void adoptBeforeTelling(const QAccessibleEvent *event) {
  if (event->type() != QAccessible::Focus && event->type() != QAccessible::ObjectShow) return;
  auto *item = qobject_cast<QQuickItem *>(event->object());
  if (!item || !item->window()) return;
  for (QQuickItem *layer : ModalPopups::popupLayers(item->window()))
    if (within(layer, item) && ModalPopups::isModalPopupItem(layer))
      if (PopupKeeper *keeper = keeperOf(layer); keeper && !keeper->adopted()) keeper->adoptContentDialog();
}

void toTheBus(QAccessibleEvent *event) {
  if (const std::unique_ptr<QAccessibleEvent> spoken = SpokenText::mappedTextEvent(event)) {
    toTheBus(spoken.get());
    return;
  }
  if (!SpokenNote::reachesTheBus(event)) return;
  adoptBeforeTelling(event);
  if (event->type() == QAccessible::ObjectCreated) {
    if (madeThisTurn().isEmpty()) QTimer::singleShot(0, [] { madeThisTurn().clear(); });
    madeThisTurn().insert(event->object());
  }
  if (event->type() == QAccessible::NameChanged || event->type() == QAccessible::DescriptionChanged) {
    if (madeThisTurn().contains(event->object())) return;
    auto *item = qobject_cast<QQuickItem *>(event->object());
    if (item && !item->isVisible() && item->window()) {
      HeldChanges::hold(item, event->type());
      return;
    }
  }
  if (busForTest()) {
    busForTest()(event);
    return;
  }
  if (g_handlerBefore) {
    g_handlerBefore(event);
    return;
  }
  if (QPlatformIntegration *platform = QGuiApplicationPrivate::platformIntegration())
    if (QPlatformAccessibility *bridge = platform->accessibility()) bridge->notifyAccessibilityUpdate(event);
}

QAccessibleInterface *guardedFactory(const QString &, QObject *object) {
  if (auto *window = qobject_cast<QQuickWindow *>(object)) return new GuardedWindow(window);
  // A page (a page frame, a popup's own item) may be asked for before it is
  // marked accessible: Qt Quick Controls would answer it as a page tab.
  if (auto *item = qobject_cast<QQuickItem *>(object); item && (isAccessibleItem(item) || item->inherits("QQuickPage")))
    return new GuardedItem(item);
  return nullptr;
}

} // namespace

ModalPopups::ModalPopups(int) {}

ModalPopups &ModalPopups::shared() {
  static ModalPopups *instance = new ModalPopups(0); // lives until the process ends
  return *instance;
}

ModalPopups *ModalPopups::create(QQmlEngine *, QJSEngine *) {
  ModalPopups *popups = &shared();
  QJSEngine::setObjectOwnership(popups, QJSEngine::CppOwnership);
  return popups;
}

void ModalPopups::installAccessibility() {
  // Factories asked last-installed first: after Qt Quick's (made with the
  // first window), ours answers.
  static bool installed = false;
  if (std::exchange(installed, true)) return;
  QAccessible::installFactory(guardedFactory);
  g_handlerBefore = QAccessible::installUpdateHandler(toTheBus);
}

void ModalPopups::setBusForTest(std::function<void(QAccessibleEvent *)> sink) { busForTest() = std::move(sink); }

void ModalPopups::tellTheBus(QAccessibleEvent *event) { toTheBus(event); }

void ModalPopups::watch(QObject *popup) {
  installAccessibility();
  if (!popup || popup->findChild<PopupKeeper *>(QString(), Qt::FindDirectChildrenOnly)) return;
  auto *keeper = new PopupKeeper(popup);
  // Shown by a binding before its completion: it opened unwatched.
  if (popup->property("visible").toBool()) QMetaObject::invokeMethod(keeper, "watchWindow");
  // A content made with the popup leaves the bus before it first shows: a
  // screen reader keeps the parents it has met, and one that met the
  // content's dialog as it showed read the title twice.
  keeper->adoptContentDialog();
}

QQuickItem *ModalPopups::focusToReturn(QQuickItem *inWindow) {
  QQuickWindow *window = inWindow ? inWindow->window() : nullptr;
  QQuickItem *focus = window ? window->activeFocusItem() : nullptr;
  if (!focus) return nullptr;
  for (QQuickItem *layer : popupLayers(window))
    if (within(layer, focus) && popupOf(layer)->inherits("QQuickMenu"))
      if (auto *opener = popupOf(layer)->property("returnFocusItem").value<QQuickItem *>()) return opener;
  return focus;
}

QList<QQuickItem *> ModalPopups::popupLayers(QQuickWindow *window) {
  QList<QQuickItem *> layers;
  if (QQuickItem *overlay = overlayOf(window))
    for (QQuickItem *child : overlay->childItems())
      if (child->isVisible() && popupOf(child)) layers << child;
  std::stable_sort(layers.begin(), layers.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
  return layers;
}

QQuickItem *ModalPopups::topModalItem(QQuickWindow *window) {
  const QList<QQuickItem *> layers = popupLayers(window);
  for (auto it = layers.crbegin(); it != layers.crend(); ++it)
    if (isModalLayer(*it)) return *it;
  return nullptr;
}

bool ModalPopups::focusAllowed(QQuickItem *popupItem, const QQuickItem *focus) {
  if (!focus || within(popupItem, focus)) return true;
  // A menu, list or tip of its own, or a dialog opened over it.
  const QList<QQuickItem *> layers = popupLayers(popupItem->window());
  const qsizetype own = layers.indexOf(popupItem);
  for (qsizetype i = 0; i < layers.size(); ++i)
    if (layers.at(i) != popupItem && within(layers.at(i), focus) && (i > own || !isModalLayer(layers.at(i))))
      return true;
  return false;
}

bool ModalPopups::isBehindModal(const QQuickItem *item) {
  if (!item || !item->window()) return false;
  // The window's root and its overlay hold the popups: they are no page.
  if (item == item->window()->contentItem() || item == overlayOf(item->window())) return false;
  QQuickItem *top = topModalItem(item->window());
  return top && !focusAllowed(top, item);
}

bool ModalPopups::isPassingPopupItem(const QQuickItem *item) {
  QObject *popup = popupOf(item);
  return popup && !popup->property("modal").toBool() && !popup->property("focus").toBool() &&
         !popup->inherits("QQuickMenu") && !popup->inherits("QQuickToolTip");
}

bool ModalPopups::isModalPopupItem(const QQuickItem *item) {
  QObject *popup = popupOf(item);
  return popup && popup->property("modal").toBool() && !popup->inherits("QQuickMenu") &&
         !popup->inherits("QQuickToolTip");
}

namespace {

QString adoptedText(const QQuickItem *popupItem, bool name) {
  PopupKeeper *keeper = keeperOf(popupItem);
  // A content made since (a loader's) is taken in as the name is asked for.
  if (keeper && !keeper->adopted()) keeper->adoptContentDialog();
  QQuickItem *adopted = keeper ? keeper->adopted() : nullptr;
  QQuickAccessibleAttached *attached = adopted ? QQuickAccessibleAttached::attachedProperties(adopted) : nullptr;
  if (!attached) return {};
  return name ? attached->name() : attached->description();
}

} // namespace

QString ModalPopups::dialogName(const QQuickItem *popupItem) {
  QObject *popup = popupOf(popupItem);
  if (!popup) return {};
  if (QString title = popup->property("dialogTitle").toString(); !title.isEmpty()) return title;
  if (QString adopted = adoptedText(popupItem, true); !adopted.isEmpty()) return adopted;
  return popup->property("title").toString();
}

QString ModalPopups::dialogDescription(const QQuickItem *popupItem) {
  QObject *popup = popupOf(popupItem);
  if (!popup) return {};
  if (QString text = popup->property("dialogText").toString(); !text.isEmpty()) return text;
  return adoptedText(popupItem, false);
}

PopupKeeper::PopupKeeper(QObject *popup) : QObject(popup), m_popup(popup) {
  connect(popup, SIGNAL(aboutToShow()), this, SLOT(watchWindow()));
  connect(popup, SIGNAL(opened()), this, SLOT(adoptSlot()));
  connect(popup, SIGNAL(closed()), this, SLOT(stopWatching()));
}

QQuickItem *PopupKeeper::popupItem() const {
  auto *content = m_popup->property("contentItem").value<QQuickItem *>();
  QQuickItem *item = content ? content->parentItem() : nullptr;
  return item && item->parent() == m_popup ? item : nullptr;
}

void PopupKeeper::watchWindow() {
  if (!m_adopted) adoptContentDialog();
  QQuickItem *item = popupItem();
  // On the bus however accessibility came on (a screen reader started late,
  // or tests): the popup's own item is the dialog, its content inside it.
  if (item && ModalPopups::isModalPopupItem(item) && !isAccessibleItem(item))
    QQuickAccessibleAttached::setProperty(item, "role", QVariant::fromValue(QAccessible::Dialog));
  QQuickWindow *window = item ? item->window() : nullptr;
  if (window == m_window && m_focusConnection) return;
  disconnect(m_focusConnection);
  m_window = window;
  m_lastInside = nullptr;
  if (window)
    // After the change settles: a popup that closes lets the focus go.
    m_focusConnection = connect(window, &QQuickWindow::activeFocusItemChanged, this,
                                [this] { QTimer::singleShot(0, this, [this] { keepFocus(); }); });
}

void PopupKeeper::stopWatching() {
  disconnect(m_focusConnection);
  m_focusConnection = {};
  m_lastInside = nullptr;
}

bool PopupKeeper::keepFocus() {
  QQuickItem *item = popupItem();
  if (!item || !m_window || !m_popup->property("opened").toBool() || !m_popup->property("modal").toBool())
    return false;
  QQuickItem *focus = m_window->activeFocusItem();
  if (!focus) return false;
  if (within(item, focus)) {
    m_lastInside = focus;
    return false;
  }
  if (ModalPopups::focusAllowed(item, focus) || ModalPopups::topModalItem(m_window) != item) return false;
  if (m_lastInside && within(item, m_lastInside) && m_lastInside->isVisible() && m_lastInside->isEnabled()) {
    m_lastInside->forceActiveFocus(Qt::PopupFocusReason);
  } else if (auto *first = m_popup->property("initialFocusItem").value<QQuickItem *>(); first && first->isVisible()) {
    first->forceActiveFocus(Qt::PopupFocusReason);
  } else if (!BackNavigation::focusFirstIn(m_popup->property("contentItem").value<QQuickItem *>())) {
    item->forceActiveFocus(Qt::PopupFocusReason);
  }
  return true;
}

void PopupKeeper::adoptContentDialog() {
  QList<QQuickItem *> pending{m_popup->property("contentItem").value<QQuickItem *>()};
  while (!pending.isEmpty()) {
    QQuickItem *next = pending.takeFirst();
    if (!next) continue;
    QQuickAccessibleAttached *attached = QQuickAccessibleAttached::attachedProperties(next);
    if (attached && attached->role() == QAccessible::Dialog) {
      m_adopted = next;
      attached->setIgnored(true);
      return;
    }
    // Below the first accessible items the content is its own.
    if (!isAccessibleItem(next)) pending << next->childItems();
  }
}
