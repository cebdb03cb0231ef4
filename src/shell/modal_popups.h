#pragma once

#include <QList>
#include <functional>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

class QAccessibleEvent;

// While a modal popup (every sheet and dialog) is open it alone is in reach:
// the keyboard focus stays inside it (a menu closing behind it cannot hand
// the focus to the page), Enter presses nothing behind it, and on the
// accessibility bus it is one named modal dialog, the page behind it leaves
// the tree and a screen reader's press there does nothing. Closed popups are
// not on the bus at all.
class ModalPopups : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

public:
  static ModalPopups &shared();
  static ModalPopups *create(QQmlEngine *, QJSEngine *);

  // AppPopup hands itself over once made; from then on its focus is kept.
  Q_INVOKABLE void watch(QObject *popup);
  // Where the focus goes back to when a popup opened now closes: the focused
  // item, or, when that is an entry of a menu (which closes as the popup
  // opens), the item the menu gives the focus back to.
  Q_INVOKABLE static QQuickItem *focusToReturn(QQuickItem *inWindow);

  // The shown popup items of the window, lowest first.
  static QList<QQuickItem *> popupLayers(QQuickWindow *window);
  // The popup item of the topmost open modal popup, or none.
  static QQuickItem *topModalItem(QQuickWindow *window);
  // Whether item lies behind the topmost open modal popup (neither inside it
  // nor inside a popup above it, such as its own menu).
  static bool isBehindModal(const QQuickItem *item);
  // Whether focus is where the popup of popupItem lets it be.
  static bool focusAllowed(QQuickItem *popupItem, const QQuickItem *focus);

  // The bus side: installed once, after Qt Quick's own (the page host's
  // window and every watched popup ask for it).
  static void installAccessibility();
  // Tests see what reaches the bus (none: the platform's bridge).
  static void setBusForTest(std::function<void(QAccessibleEvent *)> sink);
  // What Qt's events go through on their way to the bus (installed with the
  // factory): a name or description set on an item not shown waits until
  // it shows.
  static void tellTheBus(QAccessibleEvent *event);

  // What a screen reader is told of a popup's item: a modal one is a named
  // modal dialog; its title and text come from the AppPopup, a Dialog's
  // title, or the one dialog its content declared (which then leaves the bus,
  // so the dialog is not read twice).
  static bool isModalPopupItem(const QQuickItem *item);
  // A popup item that takes no focus and holds nothing behind it (a toast).
  static bool isPassingPopupItem(const QQuickItem *item);
  static QString dialogName(const QQuickItem *popupItem);
  static QString dialogDescription(const QQuickItem *popupItem);

private:
  explicit ModalPopups(int token);
};

// One per watched popup: keeps the focus inside while it is open and holds
// the content's own dialog that the popup took the name of.
class PopupKeeper : public QObject {
  Q_OBJECT
public:
  explicit PopupKeeper(QObject *popup);

  QQuickItem *popupItem() const;
  QQuickItem *adopted() const { return m_adopted; }
  // The content's first accessible item with the Dialog role leaves the bus;
  // the popup speaks its name and text instead.
  void adoptContentDialog();
  // Brings the focus back inside when it went behind the open popup.
  // Gives whether it moved.
  bool keepFocus();

private slots:
  void watchWindow();
  void stopWatching();
  void adoptSlot() { adoptContentDialog(); }

private:
  QObject *m_popup;
  QPointer<QQuickWindow> m_window;
  QPointer<QQuickItem> m_adopted;
  QPointer<QQuickItem> m_lastInside;
  QMetaObject::Connection m_focusConnection;
};
