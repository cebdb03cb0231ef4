// The desktop seams in a window: the shared Back control, every way back
// (button, screen reader, Escape, Alt+Left, Back key, mouse back), a page
// that refuses to close, popups that hold and return the focus, menu items
// that screen readers press, Enter and Space, focus scrolled into view.
#include "cut_glyphs.h"
#include "qml_test_host.h"
#include "qml_warnings.h"

#include "shell/app_router.h"
#include "shell/back_navigation.h"
#include "shell/modal_popups.h"
#include "shell/components/menu_keys.h"
#include "shell/components/tip_rules.h"
#include "shell/keyboard_shortcut_widget.h"
#include "shell/model/app_theme_data.h"
#include "shell/provider/theme_provider.h"
#include "store/helper/global.h"

#include <QAccessible>
#include <QCoroTask>
#include <QFile>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Links the statically built shell QML module so the "import Velisto.Shell" lines of the generated
// QML resolve.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)

namespace {

// Every item of that name below root in the visual tree, shown or not.
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name) {
  // Breadth-first: root itself is checked first and each item's children are queued after their
  // siblings, so the first match is the shallowest. Hidden items are walked too, which lets tests
  // find controls that are not shown.
  QList<QQuickItem *> found;
  QList<QQuickItem *> pending{root};
  while (!pending.isEmpty()) {
    QQuickItem *item = pending.takeFirst();
    if (item->objectName() == name) found << item;
    // Only items whose parentItem chain leads back to root are found this way.
    pending << item->childItems();
  }
  return found;
}


// How many dialogs the accessible tree below face holds.
int dialogsBelow(QAccessibleInterface *face) {
  // Counts Dialog roles below face, never face itself, by walking the accessible children
  // breadth-first.
  int count = 0;
  QList<QAccessibleInterface *> pending{face};
  // The guard caps the walk at 5000 visited interfaces, so a tree that refers back into itself
  // still lets the count return.
  for (int guard = 0; !pending.isEmpty() && guard < 5000; ++guard) {
    QAccessibleInterface *next = pending.takeFirst();
    // A child index may give no interface; it is skipped.
    if (!next) continue;
    if (next != face && next->role() == QAccessible::Dialog) ++count;
    for (int i = 0; i < next->childCount(); ++i) pending << next->child(i);
  }
  return count;
}

// What a way back does to the window.
enum class Way { Button, PressAction, Escape, AltLeft, BackKey, MouseBack, MouseBackReleaseOnly, AltLeftInField };

} // namespace

// Registering Way lets it be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Way)

class TestBackNavigation : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  // Declared before m_window, so on destruction the window goes first and the engine that made its
  // components after it; cleanupTestCase resets them in the same order.
  std::unique_ptr<QQmlEngine> m_engine;
  std::unique_ptr<QQuickWindow> m_window;
  // Receives the test window in initTestCase and is detached from it in cleanupTestCase before the
  // window is destroyed.
  KeyboardShortcutWidget m_space;
  // Toast texts requested from ToastService during the current test; init empties the list.
  QStringList m_toasts;

  // The page BackNavigation holds as the top one, which every way back acts on.
  QQuickItem *topPage() const { return BackNavigation::shared().page(); }
  // Null when the page holds no appBarBack item; the shallowest one is taken when there are
  // several.
  QQuickItem *backOf(QQuickItem *page) const {
    const QList<QQuickItem *> found = itemsNamed(page, QStringLiteral("appBarBack"));
    return found.isEmpty() ? nullptr : found.first();
  }
  // The first route counts in the depth, so pushing count pages waits for count + 1. Waiting also
  // for the pushed page on top with its Back control visible makes sure the push has finished
  // before a test acts on it.
  void pushPages(int count) {
    for (int i = 0; i < count; ++i) AppRouter::shared().push(QString(), QStringLiteral("PageAdvanceSettings"), {});
    QTRY_COMPARE(AppRouter::shared().depth(), count + 1);
    QTRY_VERIFY(topPage() && topPage()->objectName() == QStringLiteral("pageAdvanceSettings"));
    QTRY_VERIFY(backOf(topPage()) && backOf(topPage())->isVisible());
  }
  // An item from QML text (the shell imports put in front) inside parent.
  QQuickItem *make(const QByteArray &qml, QQuickItem *parent) {
    // The imports are put in front of the given text, so callers write only the root object.
    QQmlComponent component(m_engine.get());
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Velisto.Shell\n" + qml, QUrl());
    auto *made = qobject_cast<QQuickItem *>(component.create());
    if (!made) qWarning("%s", qPrintable(component.errorString()));
    else made->setParentItem(parent);
    return made;
  }
  // The holder's popup (its "popup" property), opened; null when it did not open.
  static QObject *openedPopupOf(QQuickItem *holder) {
    // The holder exposes its popup through a "popup" property alias; a null holder or a missing
    // property gives null.
    QObject *popup = holder ? holder->property("popup").value<QObject *>() : nullptr;
    // invokeMethod fails when the object has no open method, which also yields null.
    if (!popup || !QMetaObject::invokeMethod(popup, "open")) return nullptr;
    // Waits for "opened" rather than "visible", so an opening transition has finished; if it does
    // not come within qWaitFor's timeout, null.
    return QTest::qWaitFor([popup] { return popup->property("opened").toBool(); }) ? popup : nullptr;
  }
  void goBackBy(Way way) {
    QQuickItem *page = topPage();
    switch (way) {
    // The Back control is clicked 12 px in from its top left corner, mapped to window coordinates.
    case Way::Button: QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, backOf(page)->mapToScene(QPointF(12, 12)).toPoint()); break;
    case Way::PressAction: QVERIFY(QmlTestHost::pressAccessibly(backOf(page))); break;
    case Way::Escape: QTest::keyClick(m_window.get(), Qt::Key_Escape); break;
    case Way::AltLeft: QTest::keyClick(m_window.get(), Qt::Key_Left, Qt::AltModifier); break;
    case Way::BackKey: QTest::keyClick(m_window.get(), Qt::Key_Back); break;
    // The mouse back button is pressed in the middle of the 600 × 400 window, over the page rather
    // than a control.
    case Way::MouseBack: QTest::mouseClick(m_window.get(), Qt::BackButton, {}, QPoint(300, 200)); break;
    // Only the release of the back button arrives, as on the platform the row names; the page must
    // still go back.
    case Way::MouseBackReleaseOnly: QTest::mouseRelease(m_window.get(), Qt::BackButton, {}, QPoint(300, 200)); break;
    case Way::AltLeftInField: {
      // A text field holding text is made on the page and focused: Alt+Left must still go back
      // instead of being kept by the field.
      QQuickItem *field = make("TextField { text: 'abc' }", page);
      field->forceActiveFocus();
      QTest::keyClick(m_window.get(), Qt::Key_Left, Qt::AltModifier);
      break;
    }
    }
  }

private slots:
  void initTestCase() {
    // Sets the application up in the temporary directory; a returned string is the error, printed
    // on failure.
    const std::optional<QString> error = QmlTestHost::prepareApp(m_dir, true);
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QVERIFY(QmlTestHost::loadSettingsAndTheme());
    m_engine = std::make_unique<QQmlEngine>();
    QmlTestHost::watchEngine(*m_engine);
    // A 600 × 400 window whose first route is a LoadingScaffold titled "First" with objectName
    // firstPage, which cleanup waits for after each test.
    m_window = QmlTestHost::pageHostWindow(*m_engine, 600, 400,
                                           "LoadingScaffold { objectName: 'firstPage'; title: 'First' }");
    QVERIFY(m_window);
    m_space.setWindow(m_window.get());
    // The window must be active for QTest's key events to reach the focused item.
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // Records every toast text, so tests can check the message shown by a page that refuses to
    // close.
    connect(&ToastService::shared(), &ToastService::toastRequested, this,
            [this](const QString &text, int) { m_toasts << text; });
  }
  void init() {
    // Each test starts with the router on its first route and the playback toggle reset, since
    // enterPressesSpacePlays changes it.
    QmlTestHost::resetRouter();
    m_toasts.clear();
    TogglePlaybackAction::resetForTest();
  }
  void cleanup() {
    while (AppRouter::shared().depth() > 1) AppRouter::shared().pop();
    QTRY_COMPARE(topPage()->objectName(), QStringLiteral("firstPage"));
    // Warnings from the watched engine fail the test that produced them.
    const QStringList warnings = QmlTestHost::takeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
  }
  void cleanupTestCase() {
    // Order matters: the widget lets go of the window, then the window goes, then the engine.
    m_space.setWindow(nullptr);
    m_window.reset();
    m_engine.reset();
  }

  // The Back control exists on every page but is shown and named only on pushed ones.
  void backControlOnPushedRoutesOnly() {
    QQuickItem *first = topPage();
    QVERIFY(first);
    // The first route is no pushed page, so its Back control stays hidden.
    QVERIFY(!first->property("isPushedPage").toBool());
    QVERIFY(backOf(first) && !backOf(first)->isVisible());
    pushPages(1);
    QVERIFY(topPage()->property("isPushedPage").toBool());
    // On a pushed page, Back is a button a screen reader announces as "Back".
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(backOf(topPage()));
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Back"));
    QCOMPARE(face->role(), QAccessible::Button);
  }

  // Every way back is tried against a page that lets itself be left and one that refuses.
  void eachWayPopsOneRoute_data() {
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("canLeave");
    // Eight ways, each in two rows, sixteen rows in all.
    const std::pair<const char *, Way> ways[] = {
        {"back button", Way::Button},         {"screen reader press", Way::PressAction},
        {"Escape", Way::Escape},              {"Alt+Left", Way::AltLeft},
        {"Back key", Way::BackKey},           {"mouse back button", Way::MouseBack},
        {"mouse back button, its release alone (X11)", Way::MouseBackReleaseOnly},
        {"Alt+Left in a text field", Way::AltLeftInField}};
    for (const auto &[name, way] : ways) {
      QTest::addRow("%s", name) << way << true;
      QTest::addRow("%s, page refuses", name) << way << false;
    }
  }
  // Any way back pops exactly one route, or none when the page refuses and shows why.
  void eachWayPopsOneRoute() {
    QFETCH(Way, way);
    QFETCH(bool, canLeave);
    // Two pushes give depth 3, so a single pop is told apart from popping to the first route.
    pushPages(2);
    QQuickItem *page = topPage();
    const QString message = QStringLiteral("Please wait until download is finished");
    // With canLeave false the way back must show leaveRefusedMessage as a toast instead of
    // popping.
    page->setProperty("canLeave", canLeave);
    page->setProperty("leaveRefusedMessage", message);
    // leaving must be emitted once for a page actually left and never for a refused one.
    QSignalSpy leaving(page, SIGNAL(leaving()));
    goBackBy(way);
    if (canLeave) {
      // The pop runs asynchronously, so depth and the new top page are awaited.
      QTRY_COMPARE(AppRouter::shared().depth(), 2);
      QCOMPARE(leaving.count(), 1);
      QVERIFY(m_toasts.isEmpty());
      QTRY_VERIFY(topPage() != page);
    } else {
      // Refused: the toast holds exactly the message, the depth stays 3 and the same page stays on
      // top.
      QCOMPARE(m_toasts, QStringList{message});
      QCOMPARE(AppRouter::shared().depth(), 3);
      QCOMPARE(topPage(), page);
      QCOMPARE(leaving.count(), 0);
    }
  }

  // Covers both directions of a route change: the focus a new page sets for itself, and the focus
  // returned on popping.
  void pagesKeepOrRegainTheFocus() {
    // A page that focuses its own control when it opens keeps it.
    QTemporaryDir pages;
    // The page is a QML file written to a temporary directory, so it can be pushed by URL like any
    // page.
    QFile file(pages.filePath(QStringLiteral("OwnFocus.qml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("import QtQuick\nimport QtQuick.Controls\n"
               "FocusScope { objectName: 'ownPage'\n TextField { id: own; objectName: 'own' }\n"
               " Component.onCompleted: own.forceActiveFocus() }\n");
    file.close();
    // Emitting pushRequested directly pushes a URL that has no registered name.
    emit AppRouter::shared().pushRequested(QUrl::fromLocalFile(file.fileName()));
    QTRY_COMPARE(topPage()->objectName(), QStringLiteral("ownPage"));
    // The page's own forceActiveFocus in onCompleted must not be overridden by the push.
    QTRY_COMPARE(m_window->activeFocusItem()->objectName(), QStringLiteral("own"));
    emit AppRouter::shared().popRequested(1);
    QTRY_COMPARE(topPage()->objectName(), QStringLiteral("firstPage"));

    // The focus that leaves with a popped page lands on the page shown again.
    pushPages(1);
    // The focus sits on the Back control of the pushed page and leaves with it when Escape pops
    // the page.
    backOf(topPage())->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_COMPARE(topPage()->objectName(), QStringLiteral("firstPage"));
    // The focus lands on the first page or an item inside it, never on nothing.
    QTRY_VERIFY(m_window->activeFocusItem() &&
                (m_window->activeFocusItem() == topPage() || topPage()->isAncestorOf(m_window->activeFocusItem())));
  }

  // Back on a page, the focus is on the control the user left it from: the
  // same one, or the one rebuilt in its place (a list reloaded meanwhile).
  void aPageComeBackToFocusesTheControlLeft_data() {
    QTest::addColumn<bool>("rebuilt");
    QTest::addColumn<QString>("newName");
    QTest::newRow("same control") << false << QStringLiteral("Two");
    QTest::newRow("rebuilt control") << true << QStringLiteral("Two");
    QTest::newRow("rebuilt with a new state in its name") << true << QStringLiteral("Two, active");
  }
  void aPageComeBackToFocusesTheControlLeft() {
    QFETCH(bool, rebuilt);
    QFETCH(QString, newName);
    // Three buttons, row_0 to row_2, come from names; changing names makes the Repeater destroy
    // them and build new ones.
    QQuickItem *holder = make("Column { property var names: ['One', 'Two', 'Three']\n"
                              "  Repeater { model: parent.names\n"
                              "    Button { required property var modelData; required property int index\n"
                              "      objectName: 'row_' + index; text: modelData; Accessible.name: text } } }",
                              topPage());
    // QPointer becomes null when the button is destroyed, which tells a rebuilt row from the same
    // one.
    QPointer<QQuickItem> left = itemsNamed(holder, QStringLiteral("row_1")).value(0);
    QVERIFY(left);
    left->forceActiveFocus(Qt::TabFocusReason);
    pushPages(1);
    // The pushed page takes the focus away from row_1.
    QTRY_VERIFY(m_window->activeFocusItem() != left);
    if (rebuilt) {
      // The list is reloaded while the first page is covered; the second name may change, as in
      // "Two, active".
      holder->setProperty("names", QStringList{QStringLiteral("One"), newName, QStringLiteral("Three")});
      QTRY_VERIFY(!left);
    }
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_COMPARE(topPage()->objectName(), QStringLiteral("firstPage"));
    // The control is found again by its objectName, row_1, even when its text changed, and holds
    // the focus after the pop.
    QTRY_VERIFY2(m_window->activeFocusItem() && m_window->activeFocusItem()->objectName() == QStringLiteral("row_1"),
                 qPrintable(m_window->activeFocusItem() ? m_window->activeFocusItem()->objectName() : QString()));
    QCOMPARE(m_window->activeFocusItem()->property("text").toString(), newName);
    // The same object survives only when nothing was rebuilt.
    QCOMPARE(bool(left), !rebuilt);
    // The holder was made on the first page, which cleanup does not remove, so the test deletes
    // what it made.
    delete holder;
  }

  // A page pushed while a popup of the page below closes (an import opening
  // its album) keeps the focus: the popup's opener, covered, is passed by.
  void aPushedPageKeepsTheFocusFromAClosingPopup() {
    QQuickItem *holder = make("Column { property alias popup: p\n"
                              "  Button { objectName: 'opener'; text: 'Menu'; onClicked: p.open() }\n"
                              "  AppPopup { id: p; width: 200; height: 100\n"
                              "    Button { objectName: 'inside'; text: 'OK' } } }",
                              topPage());
    QObject *popup = holder->property("popup").value<QObject *>();
    QQuickItem *below = topPage();
    QQuickItem *opener = itemsNamed(holder, QStringLiteral("opener")).first();
    opener->forceActiveFocus(Qt::TabFocusReason);
    // Return on the focused opener clicks it and opens the popup.
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    QTRY_VERIFY(popup->property("opened").toBool());
    pushPages(1);
    // As while the push slides in: the page below still shows.
    below->setVisible(true);
    QMetaObject::invokeMethod(popup, "close");
    QTRY_VERIFY(!popup->property("visible").toBool());
    // Closing the popup must not send the focus back to its covered opener: it stays with the
    // pushed page.
    QTRY_VERIFY(m_window->activeFocusItem() && (m_window->activeFocusItem() == topPage() ||
                                                topPage()->isAncestorOf(m_window->activeFocusItem())));
    QVERIFY(m_window->activeFocusItem() != opener);
    // Restores the covered page's visibility before the holder is removed.
    below->setVisible(false);
    delete holder;
  }

  // Keyboard focus on an icon button shows the accent ring; a click's focus
  // and hovering do not.
  void iconButtonsRingTheKeyboardFocus_data() {
    QTest::addColumn<QByteArray>("qml");
    QTest::newRow("settings") << QByteArray("BtnSettings {}");
  }
  void iconButtonsRingTheKeyboardFocus() {
    QFETCH(QByteArray, qml);
    QQuickItem *button = make(qml, topPage());
    QVERIFY(button);
    // The ring is looked up by objectName among the button's QObject children each time it is
    // needed.
    const auto ring = [button] { return button->findChild<QQuickItem *>(QStringLiteral("focusRing")); };
    QVERIFY(ring());
    QVERIFY(!ring()->isVisible());
    // A focus given by the mouse must not show the ring.
    button->forceActiveFocus(Qt::MouseFocusReason);
    QVERIFY(!ring()->isVisible());
    // The focus is cleared first, so the following Tab-reason focus is a real change.
    button->setFocus(false);
    button->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(ring()->isVisible());
    // The ring's border colour is the theme's accent.
    QCOMPARE(ring()->property("border").value<QObject *>()->property("color").value<QColor>(),
             ThemeProvider::shared().palette().accent());
    delete button;
  }
  void backButtonRingsTheKeyboardFocus() {
    pushPages(1);
    QQuickItem *back = backOf(topPage());
    QQuickItem *ring = back->findChild<QQuickItem *>(QStringLiteral("focusRing"));
    QVERIFY(ring);
    QVERIFY(!ring->isVisible());
    back->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(ring->isVisible());
  }

  // Going back from the first route does nothing.
  void nothingBelowTheFirstRoute() {
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    // goBack reports false when there is no route below; neither it nor the Escape before it
    // changes the depth.
    QVERIFY(!BackNavigation::shared().goBack());
    QCOMPARE(AppRouter::shared().depth(), 1);
  }

  void escapeClosesTheTopPopupFirst_data() {
    QTest::addColumn<bool>("closable");
    // The sheet keeps the default close policy; the dialog row sets Popup.NoAutoClose, so only it
    // can close itself.
    QTest::newRow("sheet") << true;
    QTest::newRow("dialog that only closes itself") << false;
  }
  void escapeClosesTheTopPopupFirst() {
    QFETCH(bool, closable);
    pushPages(1);
    QQuickItem *holder = make(QByteArray("Item { property alias popup: p\n AppPopup { id: p; width: 200; height: 100\n") +
                                  (closable ? "" : "closePolicy: Popup.NoAutoClose\n") +
                                  "Button { objectName: 'inside'; text: 'OK' } } }",
                              topPage());
    QObject *popup = openedPopupOf(holder);
    QVERIFY(popup);
    // openPopups lists the open popups of the window, here exactly this one.
    QCOMPARE(BackNavigation::openPopups(m_window.get()), QList<QObject *>{popup});
    // Escape, the mouse back button and Alt+Left all go to the popup first: none of them pops the
    // route.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTest::mouseClick(m_window.get(), Qt::BackButton, {}, QPoint(5, 5));
    QTest::keyClick(m_window.get(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(AppRouter::shared().depth(), 2);
    // The default popup has closed, the NoAutoClose one has not; the test closes it itself.
    QTRY_COMPARE(popup->property("visible").toBool(), !closable);
    if (!closable) QMetaObject::invokeMethod(popup, "close");
    QTRY_VERIFY(!popup->property("visible").toBool());
    // With no popup left, Escape goes back to the first route.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_COMPARE(AppRouter::shared().depth(), 1);
    delete holder;
  }

  // A popup keeps Tab and Enter inside itself and gives the focus back on closing, or to the page
  // when its opener has gone.
  void popupKeepsTheFocusAndGivesItBack() {
    pushPages(1);
    QQuickItem *holder = make("Column {\n"
                              "  id: root\n"
                              "  property alias popup: p\n"
                              "  property int pressed: 0\n"
                              "  Button { objectName: 'opener'; text: 'Open'; onClicked: p.open() }\n"
                              "  AppPopup { id: p; width: 300; height: 200\n"
                              "    contentItem: Column {\n"
                              "      Button { objectName: 'one'; text: 'One'; onClicked: root.pressed++ }\n"
                              "      Button { objectName: 'two'; text: 'Two' }\n"
                              "    } } }",
                              topPage());
    QObject *popup = holder->property("popup").value<QObject *>();
    QQuickItem *opener = itemsNamed(holder, QStringLiteral("opener")).first();
    opener->forceActiveFocus(Qt::TabFocusReason);
    // Opening moves the focus onto the first button inside the popup.
    QTest::keyClick(m_window.get(), Qt::Key_Return); // Enter opens it
    QTRY_VERIFY(popup->property("opened").toBool());
    QCOMPARE(m_window->activeFocusItem()->objectName(), QStringLiteral("one"));
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(m_window.get(), Qt::Key_Tab);
      seen << m_window->activeFocusItem()->objectName();
    }
    // Tab stays inside the open popup, alternating between its two buttons.
    QCOMPARE(seen, (QStringList{"two", "one", "two", "one"}));
    // Enter presses the focused "one" button and the route stays, so Enter was not taken for
    // navigation.
    QTest::keyClick(m_window.get(), Qt::Key_Enter);
    QCOMPARE(holder->property("pressed").toInt(), 1);
    QCOMPARE(AppRouter::shared().depth(), 2); // Enter stayed inside
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!popup->property("visible").toBool());
    // Closing hands the focus back to the button that opened the popup.
    QTRY_COMPARE(m_window->activeFocusItem(), opener);

    // When the opener went meanwhile, the page takes the focus.
    QMetaObject::invokeMethod(popup, "open");
    QTRY_VERIFY(popup->property("opened").toBool());
    // The opener is destroyed while the popup is open; on closing, the focus goes to the page
    // instead.
    delete opener;
    QMetaObject::invokeMethod(popup, "close");
    QTRY_VERIFY(!popup->property("visible").toBool());
    QTRY_VERIFY(topPage()->hasActiveFocus());
    delete holder;
  }

  // A focus given back after a keyboard action shows as a keyboard focus
  // (the control's frame drawn); after the mouse it does not.
  void returnedFocusShowsAsKeyboardFocus_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("shown");
    QTest::newRow("dialog, Escape") << "dialog" << true;
    QTest::newRow("dialog, its button by Enter") << "dialogButton" << true;
    QTest::newRow("menu, Escape") << "menu" << true;
    QTest::newRow("menu entry, then its dialog, Escape") << "menuDialog" << true;
    QTest::newRow("page popped by Escape") << "page" << true;
    QTest::newRow("dialog opened and closed by the mouse") << "mouse" << false;
  }
  void returnedFocusShowsAsKeyboardFocus() {
    QFETCH(QString, way);
    QFETCH(bool, shown);
    pushPages(1);
    QQuickItem *holder = make("Item {\n"
                              "  y: 120; width: 600; height: 280\n"
                              "  property alias popup: p\n"
                              "  Button { objectName: 'opener'; text: 'Open'; onClicked: p.open() }\n"
                              "  Button { objectName: 'menuOpener'; y: 60; text: 'More'; onClicked: m.open() }\n"
                              "  AppMenu { id: m; AppMenuItem { text: 'Edit'; onTriggered: p.open() } }\n"
                              "  AppPopup { id: p; x: 300; y: 200; width: 250; height: 150\n"
                              "    contentItem: Column {\n"
                              "      Button { objectName: 'close'; text: 'Close'; onClicked: p.close() }\n"
                              "    } } }",
                              topPage());
    QObject *popup = holder->property("popup").value<QObject *>();
    // Rows starting with "menu" go through menuOpener and its menu; the others use opener
    // directly.
    QQuickItem *opener = itemsNamed(holder, way.startsWith(u"menu") ? u"menuOpener"_qs : u"opener"_qs).first();
    opener->forceActiveFocus(Qt::TabFocusReason);
    // A Tab-reason focus shows as visualFocus; the test checks whether it shows again after the
    // round trip.
    QVERIFY(opener->property("visualFocus").toBool());
    if (way == u"page") {
      // A third route is pushed over the page holding opener, then popped with Escape.
      AppRouter::shared().push(QString(), QStringLiteral("PageAdvanceSettings"), {});
      QTRY_COMPARE(AppRouter::shared().depth(), 3);
      QTRY_VERIFY(topPage() && !topPage()->isAncestorOf(opener));
      QTest::keyClick(m_window.get(), Qt::Key_Escape);
      QTRY_COMPARE(AppRouter::shared().depth(), 2);
    } else if (way == u"mouse") {
      // Mouse path: a click opens the popup and a click on its Close button closes it.
      QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, opener->mapToScene(QPointF(10, 10)).toPoint());
      QTRY_VERIFY(popup->property("opened").toBool());
      // The Close button is searched from the popup's own content item.
      QQuickItem *close = itemsNamed(popup->property("contentItem").value<QQuickItem *>(), u"close"_qs).first();
      QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, close->mapToScene(QPointF(10, 10)).toPoint());
    } else {
      // Return clicks the focused opener: it opens the popup, or the menu for the menu rows.
      QTest::keyClick(m_window.get(), Qt::Key_Return);
      if (way.startsWith(u"menu")) {
        // The menu puts the focus on an entry; for menuDialog a second Return triggers "Edit",
        // which opens the popup.
        QTRY_VERIFY(m_window->activeFocusItem() && m_window->activeFocusItem()->inherits("QQuickMenuItem"));
        if (way == u"menuDialog") QTest::keyClick(m_window.get(), Qt::Key_Return);
      }
      // In the plain menu row the popup never opens; the Escape that follows closes only the menu.
      if (way != u"menu") QTRY_VERIFY(popup->property("opened").toBool());
      // dialogButton presses the focused Close button with Return; every other row leaves with
      // Escape.
      QTest::keyClick(m_window.get(), way == u"dialogButton" ? Qt::Key_Return : Qt::Key_Escape);
    }
    QTRY_VERIFY(!popup->property("visible").toBool());
    QTRY_COMPARE(m_window->activeFocusItem(), opener);
    // The focus must still be on opener after the zero wait, so no late closing handler moves it.
    QTest::qWait(0); // every closing handler has run
    QCOMPARE(m_window->activeFocusItem(), opener);
    // Shown after each keyboard path, not after the mouse.
    QCOMPARE(opener->property("visualFocus").toBool(), shown);
    delete holder;
  }

  // A dialog that stays open (no close on Escape, none on a tap outside)
  // and declares backPressed() hears every back key as its Cancel, once a
  // key, and the page under it stays.
  void stayingDialogHearsTheBackKeys_data() {
    // Way is stored as an int here and cast back in the switch below.
    QTest::addColumn<int>("way");
    QTest::newRow("Escape") << int(Way::Escape);
    QTest::newRow("Alt+Left") << int(Way::AltLeft);
    QTest::newRow("Back key") << int(Way::BackKey);
    QTest::newRow("mouse back") << int(Way::MouseBack);
  }
  void stayingDialogHearsTheBackKeys() {
    QFETCH(int, way);
    pushPages(1);
    // NoAutoClose means neither Escape nor a click outside closes the popup; only its backPressed
    // handler does, counting each call.
    QQuickItem *holder = make("Item {\n"
                              "  id: root\n"
                              "  property alias popup: p\n"
                              "  property int cancels: 0\n"
                              "  AppPopup { id: p; width: 250; height: 150; closePolicy: Popup.NoAutoClose\n"
                              "    signal backPressed()\n"
                              "    onBackPressed: { root.cancels++; p.close() }\n"
                              "    contentItem: Button { objectName: 'cancel'; text: 'Cancel' } } }",
                              topPage());
    QObject *popup = openedPopupOf(holder);
    QVERIFY(popup);
    switch (Way(way)) {
    case Way::Escape: QTest::keyClick(m_window.get(), Qt::Key_Escape); break;
    case Way::AltLeft: QTest::keyClick(m_window.get(), Qt::Key_Left, Qt::AltModifier); break;
    case Way::BackKey: QTest::keyClick(m_window.get(), Qt::Key_Back); break;
    // The remaining row, mouse back, clicks that button in the middle of the window.
    default: QTest::mouseClick(m_window.get(), Qt::BackButton, {}, QPoint(300, 200)); break;
    }
    QTRY_VERIFY(!popup->property("visible").toBool());
    // Exactly one cancel per key, and the route under the dialog stays at depth 2.
    QCOMPARE(holder->property("cancels").toInt(), 1);
    QCOMPARE(AppRouter::shared().depth(), 2);
    delete holder;
  }

  // Each row is a popup or menu placed where it would overflow the 600 × 400 window.
  void popupsAndMenusStayInsideTheWindow_data() {
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<int>("margin"); // kept from every edge of the window
    // The dialog asks for 300 × 600 at 500, 300: it must fit the window with no margin required.
    QTest::newRow("dialog asking for more than the window")
        << QByteArray("AppPopup { id: p; x: 500; y: 300; preferredWidth: 300; preferredHeight: 600 }") << 0;
    // Opened at 590, 390, near the bottom right corner; the menu has to end up at least 8 px from
    // each edge.
    QTest::newRow("menu opened at the bottom right corner")
        << QByteArray("AppMenu { id: p; x: 590; y: 390\n AppMenuItem { text: 'Add Youtube Playlist to the library' }\n"
                      " AppMenuItem { text: 'Settings' } }")
        << 8;
    QTest::newRow("menu opened past the right edge")
        << QByteArray("AppMenu { id: p; x: 450; y: 40\n AppMenuItem { text: 'Search' }\n"
                      " AppMenuItem { text: 'Settings' } }")
        << 8;
  }
  void popupsAndMenusStayInsideTheWindow() {
    QFETCH(QByteArray, qml);
    QFETCH(int, margin);
    QQuickItem *holder = make("Item { property alias popup: p\n" + qml + " }", topPage());
    QObject *popup = openedPopupOf(holder);
    QVERIFY(popup);
    // The popup's own item is the parent of its content item; its rectangle in window coordinates
    // is what must fit.
    auto *item = popup->property("contentItem").value<QQuickItem *>()->parentItem();
    const QRectF inWindow = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // The allowed area is the window shrunk by margin on every side: with 8, x from 8 to 592 and y
    // from 8 to 392.
    QVERIFY2(QRectF(margin, margin, m_window->width() - 2 * margin, m_window->height() - 2 * margin).contains(inWindow),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(inWindow.x()).arg(inWindow.y()).arg(inWindow.width()).arg(inWindow.height())));
    QMetaObject::invokeMethod(popup, "close");
    QTRY_VERIFY(!popup->property("visible").toBool());
    delete holder;
  }

  // Every dialog and sheet of the application is one named modal dialog on
  // the bus, its popup's own item: the title and text the popup gives, or
  // those of the one dialog its content declared, which then leaves the bus
  // (a screen reader would read it twice, inside an unnamed one). Closed, it
  // is not on the bus at all.
  void popupIsOneNamedModalDialog_data() {
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::newRow("title and text on the popup")
        << QByteArray("AppPopup { id: p; dialogTitle: 'Delete?'; dialogText: 'This will delete 2024 from your device'\n"
                      " Column { Label { text: 'Delete?' } Button { text: 'Cancel' } } }")
        << "Delete?" << "This will delete 2024 from your device";
    QTest::newRow("a content that calls itself a dialog")
        << QByteArray("AppPopup { id: p\n contentItem: Column { Accessible.role: Accessible.Dialog\n"
                      "  Accessible.name: 'Latest'; Accessible.description: 'Recent contents.'\n"
                      "  Label { text: 'Latest' } Button { text: 'OK' } } }")
        << "Latest" << "Recent contents.";
  }
  void popupIsOneNamedModalDialog() {
    QFETCH(QByteArray, qml);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QAccessible::setActive(true);
    QQuickItem *holder = make("Item { property alias popup: p\n" + qml + " }", topPage());
    QObject *popup = holder->property("popup").value<QObject *>();
    auto *popupItem = popup->property("contentItem").value<QQuickItem *>()->parentItem();
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(m_window.get());
    auto onTheBus = [&] { return QmlTestHost::onTheBusBelow(window, popupItem); };
    // Before it opens, the popup's item is not below the window on the bus and no dialog is
    // counted.
    QVERIFY(!onTheBus());
    QCOMPARE(dialogsBelow(window), 0);
    // A content that calls itself a dialog is off the bus before the popup
    // first shows: a screen reader that met it as it showed keeps it as the
    // parent of the controls inside.
    auto *content = popup->property("contentItem").value<QQuickItem *>();
    // The expression runs with the content item as scope object and reads its attached Accessible
    // properties: a content declaring the Dialog role must already be ignored before the popup
    // first opens.
    QQmlExpression contentOnTheBus(qmlContext(holder), content,
                                   QStringLiteral("Accessible.role === Accessible.Dialog && !Accessible.ignored"));
    QCOMPARE(contentOnTheBus.evaluate().toBool(), false);
    QMetaObject::invokeMethod(popup, "open");
    QTRY_VERIFY(popup->property("opened").toBool());
    QVERIFY(onTheBus());
    // The popup's own item is the one dialog: modal, named and described by the popup's
    // dialogTitle and dialogText or by the content's declared name and description.
    QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(popupItem);
    QCOMPARE(dialog->role(), QAccessible::Dialog);
    QVERIFY(dialog->state().modal);
    QCOMPARE(dialog->text(QAccessible::Name), name);
    QCOMPARE(dialog->text(QAccessible::Description), description);
    QCOMPARE(dialogsBelow(window), 1);
    // Only for the row named by dialogTitle: changing the title renames the open dialog at once.
    if (popup->property("dialogTitle").toString() == name) {
      popup->setProperty("dialogTitle", QStringLiteral("Downloading: Tolk"));
      QCOMPARE(dialog->text(QAccessible::Name), QStringLiteral("Downloading: Tolk"));
    }
    QMetaObject::invokeMethod(popup, "close");
    QTRY_VERIFY(!popup->property("visible").toBool());
    // Closed, the popup's item leaves the bus and no dialog is left below the window.
    QVERIFY(!onTheBus());
    QCOMPARE(dialogsBelow(window), 0);
    delete holder;
    QAccessible::setActive(false);
  }

  // A content that calls itself a dialog and puts the focus inside as it is
  // made (before the popup has opened): when the focus reaches the bus the
  // focused control already has one dialog around it, or a screen reader says
  // the title twice.
  void focusAsTheContentIsMadeMeetsOneDialog() {
    // The Loader builds the content only while the popup is visible, and the built FocusScope
    // forces the focus into its field while it is being completed.
    const QByteArray qml("AppPopup { id: p\n contentItem: Loader { active: p.visible; focus: true\n"
                         "  sourceComponent: FocusScope { Accessible.role: Accessible.Dialog\n"
                         "   Accessible.name: 'Create new folder'\n"
                         "   Component.onCompleted: field.forceActiveFocus(Qt.PopupFocusReason)\n"
                         "   TextField { id: field; Accessible.name: 'Folder name' } } } }");
    QAccessible::setActive(true);
    auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    // Named dialogs around the focused field, as a screen reader walks up.
    auto dialogsAround = [](QObject *focused) {
      int dialogs = 0;
      for (QAccessibleInterface *up = QAccessible::queryAccessibleInterface(focused)->parent(); up; up = up->parent())
        if (up->role() == QAccessible::Dialog && !up->text(QAccessible::Name).isEmpty()) ++dialogs;
      return dialogs;
    };
    QList<int> dialogsAroundFocus;
    // Each focus event ModalPopups passes on to the bus is intercepted here, recording how many
    // named dialogs surround the focused object at that moment.
    ModalPopups::setBusForTest([&](QAccessibleEvent *event) {
      if (event->type() == QAccessible::Focus) dialogsAroundFocus << dialogsAround(event->object());
    });
    // The scope guards run in reverse order: the focus connection is dropped first, then the bus
    // sink is removed, then accessibility is switched off.
    auto sink = qScopeGuard([] { ModalPopups::setBusForTest({}); });
    // The offscreen platform has no bridge: the focus is told as Qt tells it,
    // at once, while the focus moves; a screen reader may have asked before.
    QMetaObject::Connection telling =
        connect(m_window.get(), &QQuickWindow::activeFocusItemChanged, this, [&, this] {
          QQuickItem *focus = m_window->activeFocusItem();
          if (!focus || !focus->inherits("QQuickTextInput")) return;
          dialogsAroundFocus << dialogsAround(focus);
          QAccessibleEvent told(focus, QAccessible::Focus);
          ModalPopups::tellTheBus(&told);
        });
    auto untell = qScopeGuard([telling] { disconnect(telling); });
    QQuickItem *holder = make("Item { property alias popup: p\n" + qml + " }", topPage());
    QObject *popup = openedPopupOf(holder);
    QVERIFY(popup);
    // Two samples, the direct one and the one seen through the bus sink, and each must find
    // exactly one named dialog.
    QCOMPARE(dialogsAroundFocus, (QList<int>{1, 1}));
    auto *popupItem = popup->property("contentItem").value<QQuickItem *>()->parentItem();
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(m_window.get());
    QCOMPARE(dialogsBelow(window), 1);
    // The popup's item carries a name, so a reader can announce the dialog it meets.
    QVERIFY(!QAccessible::queryAccessibleInterface(popupItem)->text(QAccessible::Name).isEmpty());
    QMetaObject::invokeMethod(popup, "close");
    QTRY_VERIFY(!popup->property("visible").toBool());
    delete holder;
  }

  // A name set on an item that is not shown (a hidden tab's views, built at
  // start-up) reaches the bus once it shows, not while hidden: Orca's flood
  // guard dropped the first sync's toast among such changes.
  void namesOfHiddenItemsWaitUntilShown() {
    // Each event that reaches the bus is recorded with its object and type, in order.
    QList<QPair<QObject *, QAccessible::Event>> told;
    ModalPopups::setBusForTest([&told](QAccessibleEvent *event) { told << qMakePair(event->object(), event->type()); });
    auto sink = qScopeGuard([] { ModalPopups::setBusForTest({}); });
    QQuickItem *holder = make("Item { Item { id: tab; objectName: 'tab'; visible: false\n"
                              "  Button { objectName: 'card'; text: 'One' } } }",
                              topPage());
    QQuickItem *tab = itemsNamed(holder, QStringLiteral("tab")).first();
    QQuickItem *card = itemsNamed(holder, QStringLiteral("card")).first();
    QQuickItem *shown = topPage();
    // Two name changes and a description change on a card inside the hidden tab: none may be told
    // yet.
    for (QAccessible::Event type : {QAccessible::NameChanged, QAccessible::DescriptionChanged, QAccessible::NameChanged}) {
      QAccessibleEvent event(card, type);
      ModalPopups::tellTheBus(&event);
    }
    // A name change on a shown item passes at once, and so does a Focus event, even on the hidden
    // card.
    QAccessibleEvent onShown(shown, QAccessible::NameChanged);
    ModalPopups::tellTheBus(&onShown);
    QAccessibleEvent focus(card, QAccessible::Focus);
    ModalPopups::tellTheBus(&focus);
    QCOMPARE(told, (QList<QPair<QObject *, QAccessible::Event>>{{shown, QAccessible::NameChanged}, {card, QAccessible::Focus}}));
    told.clear();
    // Showing the tab releases what was held, once per kind: the two NameChanged events become
    // one, followed by the DescriptionChanged.
    tab->setVisible(true);
    QCOMPARE(told, (QList<QPair<QObject *, QAccessible::Event>>{{card, QAccessible::NameChanged},
                                                              {card, QAccessible::DescriptionChanged}}));
    told.clear();
    // Nothing is held any longer, so hiding and showing again tells nothing.
    tab->setVisible(false);
    tab->setVisible(true);
    QVERIFY(told.isEmpty());

    // Named as it is made: nothing to tell, no reader has met it yet; a
    // later change is told.
    QAccessibleEvent made(card, QAccessible::ObjectCreated);
    // ObjectCreated passes; a NameChanged right after it is dropped.
    ModalPopups::tellTheBus(&made);
    QAccessibleEvent named(card, QAccessible::NameChanged);
    ModalPopups::tellTheBus(&named);
    QCOMPARE(told, (QList<QPair<QObject *, QAccessible::Event>>{{card, QAccessible::ObjectCreated}}));
    told.clear();
    // QTRY_VERIFY evaluates this expression again on each poll, so the lambda sends a new
    // NameChanged every time until one reaches the sink.
    QTRY_VERIFY([&] {
      QAccessibleEvent renamed(card, QAccessible::NameChanged);
      ModalPopups::tellTheBus(&renamed);
      return !told.isEmpty();
    }());
    // The last event told is a name change on the card.
    QCOMPARE(told.last(), qMakePair(static_cast<QObject *>(card), QAccessible::NameChanged));
    delete holder;
  }

  // A text field tells what it holds: its text is one run of attributes
  // (Orca reads a line by the runs; a run of no length says nothing).
  void aTextFieldIsOneRunOfText() {
    QAccessible::setActive(true);
    auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    // The text mixes base letters and combining signs, so characterCount must match its UTF-16
    // length.
    QQuickItem *field = make("TextField { text: 'বইপড়া' ; Accessible.name: 'Search' }", topPage());
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(field);
    QVERIFY(face && face->textInterface());
    QCOMPARE(face->textInterface()->characterCount(), int(QStringLiteral("বইপড়া").size()));
    // Offsets at the start, in the middle and at the last character all report the same run, from
    // 0 to the whole length.
    for (int offset : {0, 2, face->textInterface()->characterCount() - 1}) {
      int start = -1, end = -1;
      // attributes writes the run's bounds into start and end; the returned attribute text itself
      // is not checked.
      face->textInterface()->attributes(offset, &start, &end);
      QCOMPARE(start, 0);
      QCOMPARE(end, face->textInterface()->characterCount());
    }
    QCOMPARE(face->textInterface()->text(0, face->textInterface()->characterCount()), QStringLiteral("বইপড়া"));
    delete field;
  }

  // A popup that takes no focus (a toast) is no dialog on the bus: a screen
  // reader would count it as a dialog left open beside the window.
  void aToastIsNoDialog() {
    QAccessible::setActive(true);
    auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    // modal false and focus false make a popup that takes no focus; NoAutoClose keeps it open
    // until it is closed here.
    QQuickItem *holder = make("Item { property alias popup: p\n"
                              "  Popup { id: p; modal: false; focus: false; closePolicy: Popup.NoAutoClose\n"
                              "    contentItem: Label { text: 'Synced 2 posts' } } }",
                              topPage());
    QObject *popup = openedPopupOf(holder);
    QVERIFY(popup);
    auto *popupItem = popup->property("contentItem").value<QQuickItem *>()->parentItem();
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(m_window.get());
    // Its item is a plain Pane on the bus, and the window has no dialog below it.
    QCOMPARE(QAccessible::queryAccessibleInterface(popupItem)->role(), QAccessible::Pane);
    QCOMPARE(dialogsBelow(window), 0);
    QMetaObject::invokeMethod(popup, "close");
    QTRY_VERIFY(!popup->property("visible").toBool());
    delete holder;
  }

  // While a dialog is open the page behind it is out of reach: it leaves
  // the bus, presses nothing for a screen reader, the keyboard or the mouse,
  // and a menu that closes after opening the dialog cannot hand the focus
  // back to the page. The focus comes back to the menu's opener on closing.
  void modalPopupHoldsThePage_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("Tab cycles inside") << "tab";
    QTest::newRow("Enter with the focus forced behind") << "enter";
    QTest::newRow("screen reader press behind") << "press";
    QTest::newRow("mouse on the page") << "mouse";
  }
  // Every way of reaching the page behind an open dialog is tried; afterwards the page works
  // again.
  void modalPopupHoldsThePage() {
    QFETCH(QString, way);
    QAccessible::setActive(true);
    pushPages(1);
    QQuickItem *holder = make("Item {\n"
                              "  id: root; width: 600; height: 400\n"
                              "  property alias popup: p\n"
                              "  property int pagePresses: 0\n"
                              "  Button { objectName: 'pageButton'; text: 'Play'; Accessible.name: text\n"
                              "    Accessible.onPressAction: root.pagePresses++; onClicked: root.pagePresses++ }\n"
                              "  Button { id: opener; objectName: 'opener'; y: 60; text: 'More'; onClicked: m.open() }\n"
                              "  AppMenu { id: m; AppMenuItem { text: 'Delete Playlist'; onTriggered: p.open() } }\n"
                              "  AppPopup { id: p; x: 300; y: 200; width: 250; height: 150; dialogTitle: 'Delete?'\n"
                              "    contentItem: Column {\n"
                              "      Button { objectName: 'one'; text: 'Confirm' }\n"
                              "      Button { objectName: 'two'; text: 'Cancel' }\n"
                              "    } } }",
                              topPage());
    QObject *popup = holder->property("popup").value<QObject *>();
    QQuickItem *opener = itemsNamed(holder, QStringLiteral("opener")).first();
    QQuickItem *pageButton = itemsNamed(holder, QStringLiteral("pageButton")).first();
    opener->forceActiveFocus(Qt::TabFocusReason);
    // Return on the opener opens the menu with an entry focused.
    QTest::keyClick(m_window.get(), Qt::Key_Return); // the menu, its entry focused
    QTRY_VERIFY(m_window->activeFocusItem() && m_window->activeFocusItem()->inherits("QQuickMenuItem"));
    // Return on the entry triggers it, which opens the dialog while the menu closes behind it.
    QTest::keyClick(m_window.get(), Qt::Key_Return); // the dialog; the menu closes behind it
    QTRY_VERIFY(popup->property("opened").toBool());
    QTRY_COMPARE(m_window->activeFocusItem()->objectName(), QStringLiteral("one"));
    // 300 ms outlasts the menu's closing; the focus must not have been handed back to the page by
    // it.
    QTest::qWait(300); // the menu's closing is over
    QCOMPARE(m_window->activeFocusItem()->objectName(), QStringLiteral("one"));

    // The page is off the bus, only the dialog is there.
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(m_window.get());
    // The page button is no longer on the bus under the window and offers no accessible actions.
    QVERIFY(!QmlTestHost::onTheBusBelow(window, pageButton));
    QVERIFY(QAccessible::queryAccessibleInterface(pageButton)->actionInterface()->actionNames().isEmpty());

    if (way == "tab") {
      QStringList seen;
      for (int i = 0; i < 4; ++i) {
        // Tab and Backtab alternate; with two buttons both just move between Confirm and Cancel.
        QTest::keyClick(m_window.get(), i % 2 ? Qt::Key_Backtab : Qt::Key_Tab);
        seen << m_window->activeFocusItem()->objectName();
      }
      QCOMPARE(seen, (QStringList{"two", "one", "two", "one"}));
    } else if (way == "enter") {
      // The focus is forced onto the page button behind the dialog; Return must not press it, and
      // the focus ends on the dialog's first button.
      pageButton->forceActiveFocus(Qt::OtherFocusReason);
      QTest::keyClick(m_window.get(), Qt::Key_Return);
      QTRY_COMPARE(m_window->activeFocusItem()->objectName(), QStringLiteral("one"));
    } else if (way == "press") {
      // The host's press helper reports failure, and a direct press action through the interface
      // has no effect either.
      QVERIFY(!QmlTestHost::pressAccessibly(pageButton));
      QAccessible::queryAccessibleInterface(pageButton)->actionInterface()->doAction(
          QAccessibleActionInterface::pressAction());
    } else {
      QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, pageButton->mapToScene(QPointF(10, 10)).toPoint());
    }
    // Lets any queued press arrive before counting presses and checking the depth.
    QTest::qWait(0);
    QCOMPARE(holder->property("pagePresses").toInt(), 0);
    QCOMPARE(AppRouter::shared().depth(), 2);

    // Escape is sent only if the dialog is still open, so a path that already closed it is
    // allowed.
    if (popup->property("visible").toBool()) QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!popup->property("visible").toBool());
    // The focus returns to the menu's opener, not to the menu entry that opened the dialog.
    QTRY_COMPARE(m_window->activeFocusItem(), opener);
    // With the dialog gone, the page button is back on the bus and a screen reader press reaches
    // it exactly once.
    QVERIFY(QmlTestHost::onTheBusBelow(window, pageButton));
    QVERIFY(QmlTestHost::pressAccessibly(pageButton));
    QCOMPARE(holder->property("pagePresses").toInt(), 1);
    delete holder;
    QAccessible::setActive(false);
  }

  // A tooltip put away by a press stays away while the menu it opened is up:
  // the controls ask whether a popup is open around them.
  void popupOpenAroundAControl() {
    QQuickItem *holder = make("Item { property alias menu: m\n property alias button: b\n"
                              " ToolButton { id: b; text: 'more_vert' }\n"
                              " AppMenu { id: m\n AppMenuItem { text: 'Search' } } }",
                              topPage());
    QObject *menu = holder->property("menu").value<QObject *>();
    auto *button = holder->property("button").value<QQuickItem *>();
    // popupOpenAround is false with no popup open, true while the menu beside the button is open,
    // false after it closes, and false for null.
    QVERIFY(!TipRules::popupOpenAround(button));
    QMetaObject::invokeMethod(menu, "open");
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(TipRules::popupOpenAround(button));
    QMetaObject::invokeMethod(menu, "close");
    QTRY_VERIFY(!menu->property("visible").toBool());
    QVERIFY(!TipRules::popupOpenAround(button));
    QVERIFY(!TipRules::popupOpenAround(nullptr));
    delete holder;
  }

  // A palette change blends: the window as it looked is laid over it, and
  // only a change to another palette does that.
  void paletteChangeLaysTheOldLookOver() {
    // The fade covers the window's whole 600 × 400 content item.
    QQuickItem *fade = make("PaletteFade { width: 600; height: 400 }", m_window->contentItem());
    QVERIFY(fade);
    QSignalSpy captured(fade, SIGNAL(captured()));
    // Switching to the default theme first gives a known palette; any capture that caused is
    // dropped.
    QCoro::waitFor(ThemeProvider::shared().changeTheme(AppThemeData::DEFAULT));
    captured.clear();
    AppThemeData dark = AppThemeData::DEFAULT;
    dark.directTheme = QStringLiteral("dark");
    // Switching to dark captures the old look once and shows it over the window.
    QCoro::waitFor(ThemeProvider::shared().changeTheme(dark));
    QCOMPARE(captured.count(), 1);
    QVERIFY(fade->property("showing").toBool());
    // Asking again for the palette already in use captures nothing.
    QCoro::waitFor(ThemeProvider::shared().changeTheme(dark)); // the same palette: nothing
    QCOMPARE(captured.count(), 1);
    // clear removes the overlay; going back to the default palette then captures a second time.
    QMetaObject::invokeMethod(fade, "clear");
    QVERIFY(!fade->property("showing").toBool());
    QCoro::waitFor(ThemeProvider::shared().changeTheme(AppThemeData::DEFAULT));
    QCOMPARE(captured.count(), 2);
    delete fade;
  }

  // The same entry chosen by a screen reader press or by the keyboard.
  void menuItemsAreNamedAndPressed_data() {
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("screen reader press") << false;
    QTest::newRow("keyboard: first entry focused, Enter") << true;
  }
  // A page is a panel named after its title (a page without a shown title
  // names itself), never a page tab; a menu is named after its title or the
  // control that opened it.
  void pagesAndMenusAreNamedForWhatTheyAre() {
    QAccessible::setActive(true);
    auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    QQuickItem *first = topPage();
    QAccessibleInterface *firstFace = QAccessible::queryAccessibleInterface(first);
    // The first page is a Pane named after its title "First", not a page tab.
    QCOMPARE(firstFace->role(), QAccessible::Pane);
    QCOMPARE(firstFace->text(QAccessible::Name), QStringLiteral("First"));
    pushPages(1);
    QAccessibleInterface *pushed = QAccessible::queryAccessibleInterface(topPage());
    QCOMPARE(pushed->role(), QAccessible::Pane);
    // The pushed settings page is a Pane named "Advanced".
    QCOMPARE(pushed->text(QAccessible::Name), QStringLiteral("Advanced"));

    QQuickItem *holder = make("Item {\n"
                              "  property alias plain: m; property alias titled: t\n"
                              "  Button { objectName: 'opener'; text: 'Album menu'; Accessible.name: text; onClicked: m.open() }\n"
                              "  AppMenu { id: m; AppMenuItem { text: 'Delete Playlist' } }\n"
                              "  AppMenu { id: t; title: 'Track menu'; AppMenuItem { text: 'Share' } } }",
                              topPage());
    QQuickItem *opener = itemsNamed(holder, QStringLiteral("opener")).first();
    // Each menu opens with opener focused: the untitled one takes the opener's accessible name
    // "Album menu", the titled one its own title.
    for (const char *which : {"plain", "titled"}) {
      QObject *menu = holder->property(which).value<QObject *>();
      opener->forceActiveFocus(Qt::TabFocusReason);
      QMetaObject::invokeMethod(menu, "open");
      QTRY_VERIFY(menu->property("opened").toBool());
      auto *popupItem = menu->property("contentItem").value<QQuickItem *>()->parentItem();
      QAccessibleInterface *face = QAccessible::queryAccessibleInterface(popupItem);
      QVERIFY(face);
      // The menu's own popup item has the PopupMenu role.
      QCOMPARE(face->role(), QAccessible::PopupMenu);
      QCOMPARE(face->text(QAccessible::Name), QString::fromLatin1(which) == u"plain" ? QStringLiteral("Album menu")
                                                                                  : QStringLiteral("Track menu"));
      QMetaObject::invokeMethod(menu, "close");
      QTRY_VERIFY(!menu->property("visible").toBool());
    }
    delete holder;
  }

  void menuItemsAreNamedAndPressed() {
    QFETCH(bool, byKeyboard);
    QQuickItem *holder = make("Button {\n"
                              "  id: root\n"
                              "  objectName: 'menuButton'; text: 'Menu'\n"
                              "  property alias menu: m\n"
                              "  property string chosen\n"
                              "  onClicked: m.open()\n"
                              "  AppMenu { id: m\n"
                              "    AppMenuItem { text: 'Search'; iconName: 'search'; onTriggered: root.chosen = text }\n"
                              "    AppMenuItem { text: 'Settings'; onTriggered: root.chosen = text }\n"
                              "  } }",
                              topPage());
    QObject *menu = holder->property("menu").value<QObject *>();
    // The holder is itself the button: Return clicks it and opens the menu, while the other row
    // opens the menu directly.
    holder->forceActiveFocus(Qt::TabFocusReason);
    if (byKeyboard) QTest::keyClick(m_window.get(), Qt::Key_Return);
    else QMetaObject::invokeMethod(menu, "open");
    QTRY_VERIFY(menu->property("opened").toBool());
    QQuickItem *first = nullptr;
    // itemAt is called through the meta-object and writes the first entry into first.
    QVERIFY(QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0)));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(first);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Search"));
    if (byKeyboard) {
      // Opened from the keyboard, the first entry already has the focus, so one Return chooses it.
      QCOMPARE(m_window->activeFocusItem(), first);
      QTest::keyClick(m_window.get(), Qt::Key_Return);
    } else {
      // The other row presses the entry through the accessibility helper.
      QVERIFY(QmlTestHost::pressAccessibly(first));
    }
    QCOMPARE(holder->property("chosen").toString(), QStringLiteral("Search"));
    QTRY_VERIFY(!menu->property("visible").toBool());
    // After the choice the menu closes and the focus returns to the button that opened it.
    QTRY_COMPARE(m_window->activeFocusItem(), holder);
    delete holder;
  }

  // Up and Down step and wrap, Home and End go to the ends; entries that
  // cannot take the highlight are passed over.
  void menuKeyTargets_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<bool>>("selectable");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("target");
    // Only entries 1, 3 and 4 can take the highlight; -1 as current means none highlighted, and as
    // a result, no target.
    const QList<bool> some{false, true, false, true, true, false};
    // Down from none goes to the first selectable entry, 1; Up from none goes to the last, 4.
    QTest::newRow("Down, none highlighted: first") << -1 << some << int(Qt::Key_Down) << 1;
    QTest::newRow("Up, none highlighted: last") << -1 << some << int(Qt::Key_Up) << 4;
    // Down from 1 passes over 2 to 3; Down from 4 wraps to 1 and Up from 1 wraps to 4.
    QTest::newRow("Down over a gap") << 1 << some << int(Qt::Key_Down) << 3;
    QTest::newRow("Down from the last wraps") << 4 << some << int(Qt::Key_Down) << 1;
    QTest::newRow("Up from the first wraps") << 1 << some << int(Qt::Key_Up) << 4;
    QTest::newRow("Home") << 4 << some << int(Qt::Key_Home) << 1;
    QTest::newRow("End") << 1 << some << int(Qt::Key_End) << 4;
    // With a single entry, Down wraps onto itself.
    QTest::newRow("one entry: Down stays") << 0 << QList<bool>{true} << int(Qt::Key_Down) << 0;
    QTest::newRow("nothing selectable") << -1 << QList<bool>{false, false} << int(Qt::Key_Down) << -1;
    QTest::newRow("no entries") << -1 << QList<bool>{} << int(Qt::Key_End) << -1;
    // Keys other than Up, Down, Home and End give -1, so the menu leaves them alone.
    QTest::newRow("another key") << 1 << some << int(Qt::Key_Left) << -1;
  }
  void menuKeyTargets() {
    QFETCH(int, current);
    QFETCH(QList<bool>, selectable);
    QFETCH(int, key);
    QFETCH(int, target);
    QCOMPARE(MenuKeys::target(current, selectable, key), target);
  }

  // The same keys in a real menu, opened by a click or from the keyboard:
  // the entry they reach has the focus and Return chooses it.
  void menuKeysWalkTheEntries_data() {
    QTest::addColumn<bool>("byKeyboard");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("reached");
    // A key sequence with the entry expected after it, once for a menu opened by the mouse and
    // once from the keyboard.
    struct Row {
      const char *name;
      QList<int> keys;
      const char *byMouse;
      const char *byKeyboard;
    };
    // The menu holds Search, Hidden (invisible), Settings, Off (disabled) and About, so only
    // indices 0, 2 and 4 are reached. By mouse nothing is highlighted: Down gives Search, four
    // Downs Search, Settings, About, Search. By keyboard Search is highlighted: Down gives
    // Settings, four Downs Settings, About, Search, Settings. Up from either start gives About.
    const QList<Row> rows{
        {"Down", {Qt::Key_Down}, "Search", "Settings"},
        {"Up", {Qt::Key_Up}, "About", "About"},
        {"Up Up", {Qt::Key_Up, Qt::Key_Up}, "Settings", "Settings"},
        {"Down past the end wraps", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, "Search", "Settings"},
        {"Home", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Home}, "Search", "Search"},
        {"End", {Qt::Key_End}, "About", "About"},
        {"End then Down wraps", {Qt::Key_End, Qt::Key_Down}, "Search", "Search"},
    };
    for (const Row &row : rows) {
      QTest::addRow("mouse, %s", row.name) << false << row.keys << QString::fromLatin1(row.byMouse);
      QTest::addRow("keyboard, %s", row.name) << true << row.keys << QString::fromLatin1(row.byKeyboard);
    }
  }
  void menuKeysWalkTheEntries() {
    QFETCH(bool, byKeyboard);
    QFETCH(QList<int>, keys);
    QFETCH(QString, reached);
    QQuickItem *holder = make("Button {\n"
                              "  id: root\n"
                              "  x: 20; y: 150; text: 'Menu'\n"
                              "  property alias menu: m\n"
                              "  property string chosen\n"
                              "  onClicked: m.open()\n"
                              "  AppMenu { id: m\n"
                              "    AppMenuItem { text: 'Search'; onTriggered: root.chosen = text }\n"
                              "    AppMenuItem { text: 'Hidden'; visible: false; onTriggered: root.chosen = text }\n"
                              "    AppMenuItem { text: 'Settings'; onTriggered: root.chosen = text }\n"
                              "    AppMenuItem { text: 'Off'; enabled: false; onTriggered: root.chosen = text }\n"
                              "    AppMenuItem { text: 'About'; onTriggered: root.chosen = text }\n"
                              "  } }",
                              topPage());
    // The holder is deleted when the function returns, also when a check returns early.
    const auto removeHolder = qScopeGuard([holder] { delete holder; });
    QObject *menu = holder->property("menu").value<QObject *>();
    if (byKeyboard) {
      holder->forceActiveFocus(Qt::TabFocusReason);
      QTest::keyClick(m_window.get(), Qt::Key_Return);
    } else {
      // A click 10 px inside the button opens the menu without highlighting any entry.
      QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, holder->mapToScene(QPointF(10, 10)).toPoint());
    }
    QTRY_VERIFY(menu->property("opened").toBool());
    // A keyboard opening highlights the first entry, index 0; a mouse opening none, -1.
    QCOMPARE(menu->property("currentIndex").toInt(), byKeyboard ? 0 : -1);
    for (const int key : keys) QTest::keyClick(m_window.get(), Qt::Key(key));
    QQuickItem *current = nullptr;
    // The entry at currentIndex must be the expected one and hold the focus, and Return must
    // choose it.
    QVERIFY(QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, current),
                                      Q_ARG(int, menu->property("currentIndex").toInt())));
    QVERIFY(current);
    QCOMPARE(current->property("text").toString(), reached);
    QCOMPARE(m_window->activeFocusItem(), current);
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    QCOMPARE(holder->property("chosen").toString(), reached);
    QTRY_VERIFY(!menu->property("visible").toBool());
  }

  // A menu is as wide as its longest entry at every zoom, its glyphs whole,
  // and stays inside the window: the entries of the home menu's kind (a
  // glyph and a styled label) and plain ones.
  void menuFitsItsLongestEntry_data() {
    QTest::addColumn<double>("zoom");
    // Five zoom ratios, from half size to one and a half times.
    for (const double zoom : {0.5, 1.0, 1.3, 1.4, 1.5}) QTest::addRow("zoom %.1f", zoom) << zoom;
  }
  void menuFitsItsLongestEntry() {
    QFETCH(double, zoom);
    // The zoom is applied before the menu is made; the scope guard sets 1.0 again even when a
    // check fails.
    QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(zoom, true));
    const auto resetZoom = qScopeGuard([] { QCoro::waitFor(ThemeProvider::shared().changeAppZoomRatio(1.0, true)); });
    // The first entry draws its own glyph and styled label, the second scales its font with the
    // zoom, the third is plain; the background asks for 220 px.
    QQuickItem *holder = make("Item { property alias menu: m\n"
                              " AppMenu { id: m; x: 300; y: 20; padding: 8\n"
                              "  background: Rectangle { implicitWidth: 220 }\n"
                              "  AppMenuItem { id: e; text: 'Add Youtube Playlist'; iconName: 'add'\n"
                              "   contentItem: Row { spacing: 5\n"
                              "    Text { text: e.iconName; font.family: StaticWidget.iconFamily\n"
                              "      font.pixelSize: 20 * ThemeProvider.iconScale }\n"
                              "    VText { text: e.text; styleKey: 'p' } } }\n"
                              "  AppMenuItem { text: 'Delete Local Album Files'; iconName: 'delete'\n"
                              "   font.pixelSize: 14 * ThemeProvider.appZoomRatio }\n"
                              "  AppMenuItem { text: 'Search'; iconName: 'search' }\n"
                              " } }",
                              topPage());
    const auto removeHolder = qScopeGuard([holder] { delete holder; });
    QObject *menu = holder->property("menu").value<QObject *>();
    QMetaObject::invokeMethod(menu, "open");
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(CutGlyphs::settle(m_window.get()));
    auto *frame = menu->property("contentItem").value<QQuickItem *>()->parentItem();
    for (int i = 0; i < menu->property("count").toInt(); ++i) {
      QQuickItem *entry = nullptr;
      QVERIFY(QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i)));
      // Each entry's width must reach its implicit width, allowing half a pixel for rounding.
      QVERIFY2(entry->width() + 0.5 >= entry->implicitWidth(),
               qPrintable(QStringLiteral("%1: %2 of %3").arg(entry->property("text").toString())
                              .arg(entry->width()).arg(entry->implicitWidth())));
    }
    // Glyphs that CutGlyphs reports as cut below the frame are listed and fail the test.
    const QStringList cut = CutGlyphs::below(frame);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    const QRectF inWindow = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
    // The frame stays at least 8 px from each edge of the window.
    QVERIFY(QRectF(8, 8, m_window->width() - 16, m_window->height() - 16).contains(inWindow));
    QMetaObject::invokeMethod(menu, "close");
    QTRY_VERIFY(!menu->property("visible").toBool());
  }

  // Enter and Return press the focused control, while Space is kept for playback once something
  // was played.
  void enterPressesSpacePlays() {
    QQuickItem *button = make("Button { property int taps: 0; text: 'B'; onClicked: taps++ }", topPage());
    QQuickItem *toggle = make("Switch { y: 60; text: 'S' }", topPage());
    int toggled = 0;
    // Replaces the playback toggle with a counter; init resets it for the next test.
    TogglePlaybackAction::shared().setTogglePlayPause([&toggled] { ++toggled; });
    button->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m_window.get(), Qt::Key_Space); // nothing played yet: still no press
    // Space did not press the focused button.
    QCOMPARE(button->property("taps").toInt(), 0);
    // Return and Enter each press the button once.
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    QTest::keyClick(m_window.get(), Qt::Key_Enter);
    QCOMPARE(button->property("taps").toInt(), 2);
    // Once playback was requested, Space toggles playback and still presses nothing.
    TogglePlaybackAction::shared().setPlayRequested(true);
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    QCOMPARE(toggled, 1);
    QCOMPARE(button->property("taps").toInt(), 2);
    toggle->forceActiveFocus(Qt::TabFocusReason);
    // Return on a focused switch toggles it like a press.
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    QVERIFY(toggle->property("checked").toBool());
    delete button;
    delete toggle;
  }

  void focusedControlScrollsIntoView() {
    // Ten 40 px buttons fill 400 px of a 200 px tall Flickable, followed by a 120 px ListView of
    // twenty rows, so both views must scroll.
    QQuickItem *outer = make("Flickable {\n"
                             "  width: 300; height: 200; contentHeight: column.height\n"
                             "  property alias inner: inner\n"
                             "  Column { id: column\n"
                             "    Repeater { model: 10; Button { objectName: 'b' + index; text: 'B' + index; height: 40 } }\n"
                             "    ListView { id: inner; width: 300; height: 120; model: 20\n"
                             "      delegate: Button { objectName: 'r' + index; text: 'R' + index; height: 40 } }\n"
                             "  } }",
                             topPage());
    // True when the item's rectangle, mapped into view, lies between its top and bottom.
    auto visibleIn = [](QQuickItem *item, QQuickItem *view) {
      const QRectF r = item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
      return r.top() >= 0 && r.bottom() <= view->height();
    };
    QQuickItem *last = itemsNamed(outer, QStringLiteral("b9")).first();
    // b9 spans 360 to 400 in the content, beyond the 200 px view until focusing scrolls it.
    last->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(visibleIn(last, outer));
    auto *inner = outer->property("inner").value<QQuickItem *>();
    QQuickItem *row = itemsNamed(inner, QStringLiteral("r2")).first();
    // r2 spans 80 to 120 inside the inner list; it must show there and in the outer view as well.
    row->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(visibleIn(row, inner));
    QVERIFY(visibleIn(row, outer));
    QQuickItem *top = itemsNamed(outer, QStringLiteral("b0")).first();
    top->forceActiveFocus(Qt::BacktabFocusReason);
    // Going back to b0 scrolls the outer view to its very top.
    QCOMPARE(outer->property("contentY").toDouble(), 0.0);
    delete outer;
  }

  // A bar floating over a list's top (the reader's, which slides away and
  // comes back as the list moves up): a control focused under it, or where
  // it comes back to, comes out below it.
  void focusedControlShowsBelowAFloatingBar_data() {
    QTest::addColumn<qreal>("barY");
    QTest::newRow("bar in") << 0.0;
    QTest::newRow("bar half out") << -30.0;
    QTest::newRow("bar slid away") << -56.0;
  }
  void focusedControlShowsBelowAFloatingBar() {
    QFETCH(qreal, barY);
    // The bar is 56 px tall; a focused control must show from 56 px down, within 8 px more.
    const qreal shownFrom = 56;
    QQuickItem *holder = make("Item {\n"
                              "  width: 300; height: 200\n"
                              "  property alias list: list\n"
                              "  property alias bar: bar\n"
                              "  Rectangle { id: bar; z: 2; width: parent.width; height: 56 }\n"
                              "  Flickable { id: list; anchors.fill: parent; contentHeight: column.height\n"
                              "    Column { id: column\n"
                              "      Repeater { model: 20; Button { objectName: 'c' + index; text: 'C' + index; height: 40 } } } } }",
                              topPage());
    auto *list = holder->property("list").value<QQuickItem *>();
    // barY 0 shows the bar fully, -30 leaves half of it, -56 puts it wholly above the top.
    holder->property("bar").value<QQuickItem *>()->setY(barY);
    // Scrolling to 200 puts c5, at 5 × 40 = 200, exactly on the list's top edge, behind the bar.
    list->setProperty("contentY", 200.0);
    // c5 begins at 200: at the list's top edge, under the bar.
    QQuickItem *chip = itemsNamed(holder, QStringLiteral("c5")).first();
    chip->forceActiveFocus(Qt::BacktabFocusReason);
    const qreal y = chip->mapToItem(list, QPointF(0, 0)).y();
    // Even with the bar slid away, the control lands below where the bar would come back to.
    QVERIFY2(y >= shownFrom && y <= shownFrom + 8, qPrintable(QString::number(y)));
    delete holder;
  }

  // A focused control that goes away (hidden, disabled, removed from its
  // list) hands the focus to a neighbour still shown: the row that held it,
  // else the next control, else the first one left around it.
  void focusLeavesAControlThatGoes_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");
    QTest::newRow("hidden") << "hidden" << "c";
    QTest::newRow("disabled") << "disabled" << "c";
    QTest::newRow("removed from its list") << "removed" << "a";
    QTest::newRow("hidden inside a row that takes the focus") << "hidden in row" << "row";
  }
  void focusLeavesAControlThatGoes() {
    QFETCH(QString, how);
    QFETCH(QString, expected);
    // Buttons a, b and c come from names; the ItemDelegate row takes the focus itself and holds
    // the button inRow.
    QQuickItem *holder = make("Column {\n"
                              "  property var names: ['a', 'b', 'c']\n"
                              "  Repeater { model: parent.names\n"
                              "    Button { required property var modelData; objectName: modelData; text: modelData } }\n"
                              "  ItemDelegate { objectName: 'row'; text: 'Row'; focusPolicy: Qt.StrongFocus\n"
                              "    Button { objectName: 'inRow'; text: 'Delete' } } }",
                              topPage());
    // inRow is the control that goes in the last row, b in the others.
    const QString lost = how == u"hidden in row" ? QStringLiteral("inRow") : QStringLiteral("b");
    QQuickItem *control = itemsNamed(holder, lost).first();
    control->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(control->hasActiveFocus());
    // Hiding and disabling act on the control itself; "removed" reloads names without b, so the
    // Repeater destroys it.
    if (how == u"hidden" || how == u"hidden in row") control->setVisible(false);
    else if (how == u"disabled") control->setEnabled(false);
    else holder->setProperty("names", QStringList{QStringLiteral("a"), QStringLiteral("c")});
    // Hidden or disabled b passes the focus to the next control, c; a destroyed b to a; hidden
    // inRow to the row holding it.
    QTRY_VERIFY2(m_window->activeFocusItem() && m_window->activeFocusItem()->objectName() == expected,
                 qPrintable(m_window->activeFocusItem() ? m_window->activeFocusItem()->objectName() : QString()));
    // Wherever the focus lands, it is on a shown item.
    QVERIFY(m_window->activeFocusItem()->isVisible());
    delete holder;
  }
};

// Creates the application and runs every private slot in order, with init and cleanup around each
// test.
QTEST_MAIN(TestBackNavigation)
#include "tst_back_navigation.moc"
