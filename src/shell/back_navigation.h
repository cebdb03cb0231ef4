#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

class QKeyEvent;
class QMouseEvent;
class QQuickFlickable;

// The one way back: the app bar's Back button, Escape, Alt+Left, the Back
// key and the mouse's back button all end here. A page that must not close
// says so on its LoadingScaffold (canLeave, leaveRefusedMessage); every way
// back then refuses with that toast.
class BackNavigation : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // The page on top of the navigator; the page host keeps it.
  Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY pageChanged)
  // Whether the last input was a key rather than a pointer (menus opened
  // from the keyboard focus their first entry).
  Q_PROPERTY(bool keyboardInput READ keyboardInput NOTIFY keyboardInputChanged)

public:
  static BackNavigation &shared();
  static BackNavigation *create(QQmlEngine *, QJSEngine *);
  static void resetForTest();

  QQuickItem *page() const { return m_page; }
  void setPage(QQuickItem *page);
  bool keyboardInput() const { return m_keyboardInput; }
  void setKeyboardInput(bool keyboard);

  // Pops one route unless the page refuses (then its message is toasted).
  // Gives whether a route was popped.
  Q_INVOKABLE bool goBack();
  // A back key or button: closes the topmost closable popup of the window
  // first; a popup that cannot be closed that way keeps the page (one that
  // declares a backPressed() signal hears it instead). Gives whether the
  // key was used.
  bool handleBackKey(QQuickWindow *window);

  // The open popups of the window that take part in the back rule, topmost
  // last. Toasts and other popups that close by themselves are left out.
  static QList<QObject *> openPopups(QQuickWindow *window);
  // Where the focus goes when a popup closes: the item that had it before,
  // while it is still shown and enabled, else the current page.
  Q_INVOKABLE QQuickItem *focusReturnTarget(QQuickItem *previous) const;
  Q_INVOKABLE void returnFocus(QQuickItem *previous) const;
  // After a key, a focus handed back is shown as a keyboard focus: the
  // control holding it takes the keyboard's reason (its frame is drawn).
  static void showAsKeyboardFocus(QQuickItem *item);
  // A control pressed as a tap presses it (pressed, toggled, clicked); the
  // press action of screen readers and Enter use it.
  Q_INVOKABLE static void pressControl(QQuickItem *control);
  // The item holding the keyboard focus in item's window, or none.
  Q_INVOKABLE static QQuickItem *activeFocusItemOf(QQuickItem *item);
  // Focuses the first control of the focus chain inside scope (a popup's
  // content); gives whether one took it.
  Q_INVOKABLE static bool focusFirstIn(QQuickItem *scope);
  // After a push or pop: the page takes the focus when it was lost with the
  // page that went, so the arrow and page keys scroll again. A page come back
  // to gives it to the control the user left it from (focusPage).
  Q_INVOKABLE static void focusPageIfLost(QQuickItem *host, QQuickItem *page);
  // Unless the focus is inside the page already: the control that last had
  // the focus on it (the same one, or one rebuilt with its object name and
  // accessible name), else the page itself.
  Q_INVOKABLE void focusPage(QQuickItem *page);
  // The shown control of page that last had the focus there, or none.
  QQuickItem *lastFocusOn(QQuickItem *page) const;
  // The window's focus moved: kept for the current page it lies on.
  void noteFocus(QQuickItem *focused);
  // While a page is given its focus back: the list it lies in stays where
  // the user left it.
  bool givingFocusBack() const { return m_givingFocusBack > 0; }
  // Once the navigator lets the page go (it leaves its parent), the item
  // views inside it give back their delegates while all is whole. Left to
  // the views' own destruction, Qt 6.4 deletes each delegate still inside
  // its view, and the delegate, unparented half destroyed, shows itself to
  // the accessibility bridge: a screen reader that asks about it then
  // crashes the program.
  Q_INVOKABLE static void releaseViewsWhenLeft(QQuickItem *page);
  // Empties every list, grid and path view below item (delegates released
  // and unparented now, deleted later).
  static void releaseViews(QQuickItem *item);

signals:
  void pageChanged();
  void keyboardInputChanged();
  void leaveRefused(const QString &message);

private:
  explicit BackNavigation(int token);
  struct LeftFocus {
    QPointer<QQuickItem> page;
    QPointer<QQuickItem> item;
    QString objectName;
    QString accessibleName;
  };
  QPointer<QQuickItem> m_page;
  bool m_keyboardInput = false;
  int m_givingFocusBack = 0;
  QList<LeftFocus> m_leftFocus;
};

// A mode of a view that the back keys leave before they leave the page
// (the folder list's export mode): while it is active and shown, Escape,
// Alt+Left, the Back key and the mouse's back button send back() instead
// of popping the page. The latest active one comes first.
class BackMode : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
  explicit BackMode(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
  ~BackMode() override;
  bool active() const { return m_active; }
  void setActive(bool active);
  // The mode that takes a back key in window now, or none.
  static BackMode *takingBack(QQuickWindow *window);
signals:
  void activeChanged();
  void back();

private:
  bool m_active = false;
};

// The window-wide desktop keys, installed by the page host: the back keys
// and the mouse's back button, Enter/Return on the focused control, and
// scrolling a newly focused control into view inside every Flickable.
class WindowNavigation : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
public:
  explicit WindowNavigation(QObject *parent = nullptr);
  ~WindowNavigation() override;

  QQuickWindow *window() const { return m_window; }
  void setWindow(QQuickWindow *window);

  // Alt+Left is left to a text field only where the platform makes it move
  // the cursor there.
  static bool isBackKey(const QKeyEvent &key, const QObject *focused);
  // Enter/Return presses the focused button (AbstractButton and its kin).
  static bool activates(const QKeyEvent &key, const QObject *focused);
  // Scrolls every Flickable around item so that item is shown, below a bar
  // that floats over the Flickable's top. Gives whether anything moved.
  static bool scrollIntoView(QQuickItem *item);
  // How much of flickable's top a floating sibling drawn over it (a bar
  // that slides away) covers.
  static double coveredTop(QQuickItem *flickable);
  // The Tab stop that a press at scenePos lands on when it is no control of
  // its own (a card, a tile): such a stop takes no focus by itself.
  static QQuickItem *tabStopAt(QQuickWindow *window, QPointF scenePos);
  // A tooltip shows over other controls and never takes their clicks.
  static void letPointerThroughTips(QQuickWindow *window);
  // Where the focus goes when the control holding it went away (removed,
  // hidden, disabled): the nearest control still shown around where it was.
  static QQuickItem *focusAfterLoss(const QList<QPointer<QQuickItem>> &ancestors);

signals:
  void windowChanged();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  class PointerWatch;
  void pointerEvent(QMouseEvent *mouse);
  void focusChanged();
  void watchFocused(QQuickItem *focused);
  // Where the focused control's row stood in its list as the list let it go.
  struct LeftRow {
    QPointer<QQuickFlickable> view;
    QRectF place;
  };
  static LeftRow leftRowOf(const QList<QPointer<QQuickItem>> &path);
  static bool scrolledAway(const LeftRow &left);
  void checkFocusShown(const QList<QPointer<QQuickItem>> &path, const LeftRow &left);
  QPointer<QQuickWindow> m_window;
  // The focused control and the items around it, innermost first: when it
  // goes, the focus moves to a neighbour that is still there.
  QList<QPointer<QQuickItem>> m_focusPath;
  QList<QMetaObject::Connection> m_focusWatch;
  bool m_focusCheckQueued = false;
  quint64 m_focusGeneration = 0;
  bool m_pointerFocusing = false;
  std::unique_ptr<PointerWatch> m_pointerWatch;
  // The filtered object by address alone: the filter still sees events while
  // the window is half destroyed, when reading m_window would cast a QWindow.
  QObject *m_filtered = nullptr;
  QMetaObject::Connection m_focusConnection;
  QMetaObject::Connection m_destroyedConnection;
  bool m_backPressed = false;
};
