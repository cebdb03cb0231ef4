/*
 * Drives the bookmark screens through real QML items in one shown window and checks what a user
 * and a screen reader would meet: the state objects read from each root item's properties, the
 * rows in the user database, the keyboard focus and the accessibility tree. initTestCase prepares
 * the application once, rewrites the sample posts' picture links to a local picture server and
 * shows the shared window. init gives every test slot a fresh user database and router; cleanup
 * waits for pending bookmark writes, then fails the slot on any QML warning gathered meanwhile.
 * make builds a QML file from the reading module's resources at the window's size, and small
 * helpers find items by object name, move focus the way a keyboard does and read accessible names,
 * roles and text. Slots that need real routes and their ways back build their own window around
 * the page host with makeHostWindow.
 */
#include "qml_test_host.h"
#include "stdout_capture.h"
#include "test_content_db.h"
#include "test_env.h"
#include "reading/bookmark_user_db.h"
#include "test_await.h"
#include "picture_server.h"

#include "reading/bookmark/bookmark_provider.h"
#include "reading/bookmark/bookmark_sheets_state.h"
#include "reading/bookmark/page_create_folder_state.h"
#include "reading/bookmark/page_folder_single_state.h"
#include "reading/bookmark/page_folders_state.h"
#include "reading/single/page_single_state.h"
#include "reading/components/shared_views.h"
#include "shell/app_router.h"
#include "shell/constants/app_color.h"
#include "shell/back_navigation.h"
#include "shell/helper/fonts.h"
#include "shell/model/app_theme_data.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/helper/global.h"
#include "store/helper/methods_db.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

#include <algorithm>
#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <memory>

// Registers the statically linked shell and reading QML plugins, so the engine can resolve their
// imports and the qrc paths that make and makeHostWindow load.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_ReadingPlugin)

using namespace BookmarkUserDb;

// The bookmark screens as the user drives them: keys and the controls' own
// press actions, QML warnings failing the test.
class TestBookmarkPagesQml : public QObject {
  Q_OBJECT
private slots:
  // QtTest runs these private slots in declaration order, calls init before and cleanup after each
  // one, and runs a slot that has a _data twin once per row of that table.
  void initTestCase();
  void init();
  void cleanup();
  void createAndEdit();
  void deleteWithCancelAndConfirm();
  void exportImportRoundTrip();
  void exportModeLeftEveryWay_data();
  void exportModeLeftEveryWay();
  void editByMouseConfirmedByEnter();
  void importShowsItsError();
  void addAndRemoveFromReaderSheet();
  void folderPage();
  void failedFirstLoad();
  void editorOneWidthInsideWindow_data();
  void editorOneWidthInsideWindow();
  void longSheetScrollsToTheFocus();
  void leaveEveryFolderPage_data();
  void leaveEveryFolderPage();
  void folderListByKeyboardAndReader();
  void deleteQuestionStartsOnCancel();
  void deleteQuestionAnswersAScreenReader_data();
  void deleteQuestionAnswersAScreenReader();
  void clearKeepsTheKeysInTheBox_data();
  void clearKeepsTheKeysInTheBox();
  void sheetsAndBoxesHaveNames();
  void swatchesAreOneTabStop();
  void listsScrollByKeys_data();
  void listsScrollByKeys();
  void firstFolderRowClearOfTheTop();
  void screenshots();

private:
  // Each built item is owned by the returned pointer; slots reset it to destroy the page before
  // the next step, for example before the user database is swapped.
  std::unique_ptr<QQuickItem> make(const QString &file, const QVariantMap &properties = {});
  // Called from init and also in the middle of exportImportRoundTrip, where it gives the import
  // half an empty profile.
  void freshUserDb();
  // The first item of that name below root, shown or not.
  QQuickItem *one(QQuickItem *root, const QString &name) { return QmlTestHost::firstNamed(root, name); }
  // Tab-reachable controls press on Return like the keyboard user does.
  void pressByKey(QQuickItem *item) {
    // A failing QVERIFY here returns from this helper only, so the calling slot goes on after the
    // failure is recorded.
    QVERIFY(item);
    // The tab reason is what Qt Quick Controls count as keyboard focus, so visualFocus turns on as
    // after a real Tab; waiting for the focus to land keeps Return from reaching the previous
    // holder.
    item->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(item->hasActiveFocus());
    // Return is sent to the window, so it reaches whatever holds active focus, and the window-wide
    // Enter handling given by m_navigation.
    QTest::keyClick(&m_window, Qt::Key_Return);
  }
  void typeText(const QString &text) {
    // Each character becomes a Latin-1 key click; a character outside Latin-1 turns into 0, so
    // only plain ASCII names can be typed this way.
    for (QChar ch : text) QTest::keyClick(&m_window, ch.toLatin1());
  }
  // Searches the QObject tree with findChild, which reaches popup objects that are not visual
  // children of root.
  QObject *popupNamed(QQuickItem *root, const QString &name) { return root->findChild<QObject *>(name); }
  // Whether the window's keyboard focus is on root or below it.
  bool focusInside(QQuickItem *root) {
    // Walks from the focused item up through its visual parents; with no focused item the loop
    // never runs and the answer is false.
    for (QQuickItem *item = m_window.activeFocusItem(); item; item = item->parentItem())
      if (item == root) return true;
    return false;
  }
  qint64 folderCount(const QString &like) {
    // The name is matched with SQL LIKE, so a pattern such as Poems% counts every name with that
    // start and a plain name counts exact matches; the result is the number of returned rows.
    const DbResult<DbRows> r =
        await(Repo::shared().dbSecondary->rawQuery(QStringLiteral("SELECT id FROM folders_v2 WHERE name LIKE ?"), {like}));
    return r.value.size();
  }
  void showPalette(const QString &palette) {
    AppThemeData theme;
    theme.directTheme = palette;
    // Waiting for the change lets the new palette reach the QML bindings before the next shot.
    QCoro::waitFor(ThemeProvider::shared().changeTheme(theme));
  }
  void shoot(const QString &name) {
    // The 400 ms pause gives the scene time to settle before grabbing; the file is the shot
    // directory, the given name and .png.
    QTest::qWait(400);
    QVERIFY(m_window.grabWindow().save(m_shots + QLatin1Char('/') + name + QStringLiteral(".png")));
  }

  QTemporaryDir m_dir;
  int m_userDbCounter = 0;
  // A window with the application's page host, for the routes and their ways back.
  std::unique_ptr<QQuickWindow> makeHostWindow();
  QQuickItem *topPage() const { return BackNavigation::shared().page(); }
  // An object without an accessibility interface reads as an empty name, so a comparison fails
  // instead of crashing.
  static QString accessibleName(QObject *target) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(target);
    return face ? face->text(QAccessible::Name) : QString();
  }
  static QString accessibleText(QObject *target, QAccessible::Text kind) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(target);
    return face ? face->text(kind) : QString();
  }
  static QAccessible::Role accessibleRole(QObject *target) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(target);
    return face ? face->role() : QAccessible::NoRole;
  }
  // The dialog role, its name and its text, as a screen reader reads them.
  void checkDialog(QObject *target, const QString &name, const QString &text) {
    QVERIFY(target);
    QCOMPARE(accessibleRole(target), QAccessible::Dialog);
    QCOMPARE(accessibleName(target), name);
    // A null text skips the description check; callers pass QString() for dialogs whose text is
    // not checked, while an explicitly given empty string would still be compared.
    if (!text.isNull()) QCOMPARE(accessibleText(target, QAccessible::Description), text);
  }

  // Declared before m_window, so at teardown the window is destroyed first while the engine still
  // exists.
  QQmlEngine m_engine;
  // The shared window, 600 by 900 unless a slot resizes it; the slots that resize it set the old
  // size back at their end.
  QQuickWindow m_window;
  // The application's window-wide keys: Enter presses, Escape closes the top popup or goes back.
  WindowNavigation m_navigation;
  QString m_shots;
  // Its origin replaces the picture host in the sample posts, so pictures load from this process.
  PictureServer m_pictures;
};

void TestBookmarkPagesQml::initTestCase() {
  // The whole case stops with the returned message when the application cannot be prepared in the
  // temporary directory.
  const std::optional<QString> error = QmlTestHost::prepareApp(m_dir, false);
  QVERIFY2(!error, qPrintable(error.value_or(QString())));
  // The sample posts' pictures come from the loopback picture server.
  const QVariantList origin{m_pictures.origin(), m_pictures.origin()};
  // Every row of the posts table in the main database is rewritten; replace leaves values without
  // the old host unchanged.
  QVERIFY(await(Repo::shared().dbMain->execute(
                    QStringLiteral("UPDATE posts SET thumbnail_url = replace(thumbnail_url, 'https://media.velisto.example', ?), "
                                   "post_content = replace(post_content, 'https://media.velisto.example', ?)"),
                    origin))
              .ok());
  QVERIFY(QmlTestHost::loadSettingsAndTheme());
  ThemeProvider::shared().loadHtmlStyles(false);
  // Collects the engine's warnings so that cleanup can fail any slot that produced one.
  QmlTestHost::watchEngine(m_engine);
  m_window.resize(600, 900);
  // The window-wide keys act on m_window from here on, before it is shown.
  m_navigation.setWindow(&m_window);
  m_window.show();
  // Key and mouse events sent before exposure could be lost, so the case waits for the window to
  // be on screen.
  QVERIFY(QTest::qWaitForWindowExposed(&m_window));
}

void TestBookmarkPagesQml::freshUserDb() {
  BOOKMARK_FRESH_USER_DB(m_dir, m_userDbCounter);
}

void TestBookmarkPagesQml::init() {
  // Each slot starts with an empty user database and a reset router, so the route depths counted
  // in the slots start from a known stack.
  freshUserDb();
  QmlTestHost::resetRouter();
}

void TestBookmarkPagesQml::cleanup() {
  // Writes still queued by the slot finish first, so any warnings they cause are counted for this
  // slot and not the next.
  QCoro::waitFor(BookmarkProvider::shared().waitForPendingWrites());
  // A short pause lets queued events and deferred QML work run, so late warnings are caught before
  // they are taken.
  QTest::qWait(50);
  const QStringList warnings = QmlTestHost::takeWarnings();
  // Any warning fails the slot even when all its checks passed, and the joined text shows each
  // one.
  QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

std::unique_ptr<QQuickItem> TestBookmarkPagesQml::make(const QString &file, const QVariantMap &properties) {
  // The window's size comes first; the given properties replace existing keys, so a caller can set
  // its own width or height.
  QVariantMap all{{QStringLiteral("width"), m_window.width()}, {QStringLiteral("height"), m_window.height()}};
  all.insert(properties);
  // Every file is taken from the reading module's qml directory in the resources; callers check
  // the result with QVERIFY before using it.
  return QmlTestHost::fromUrl(m_engine, m_window, QUrl(QStringLiteral("qrc:/Velisto/Reading/qml/") + file), all);
}

void TestBookmarkPagesQml::createAndEdit() {
  auto editor = make(QStringLiteral("PageCreateFolder.qml"), {{QStringLiteral("isDialog"), true}});
  QVERIFY(editor);
  // The editor's logic sits in its editorState object, read back so the slot can check name and
  // colour without the view.
  auto *state = qobject_cast<PageCreateFolderState *>(editor->property("editorState").value<QObject *>());
  QVERIFY(state);
  // finished is declared by the QML file, not by QQuickItem, so only the string form of SIGNAL can
  // name it for the spy.
  QSignalSpy finished(editor.get(), SIGNAL(finished()));
  QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);

  // Blanks are refused like an empty name.
  QQuickItem *field = one(editor.get(), QStringLiteral("inputField"));
  QVERIFY(field);
  field->forceActiveFocus();
  typeText(QStringLiteral("   "));
  // The state keeps the typed text as it is, three blanks included; refusing it is left to the
  // action.
  QCOMPARE(state->name(), QStringLiteral("   "));
  pressByKey(one(editor.get(), QStringLiteral("editorAction")));
  // One toast and no finished: a blank name is refused at submit like an empty one.
  QTRY_COMPARE(toasts.count(), 1);
  QCOMPARE(toasts.first().first().toString(), QStringLiteral("Enter a folder name!"));
  QCOMPARE(finished.count(), 0);

  // A swatch by keyboard, then the name and the action.
  pressByKey(one(editor.get(), QStringLiteral("swatch_4")));
  // The swatch's colour is reported as ARGB hex text, alpha first, which is how the state exposes
  // the choice.
  QCOMPARE(state->selectedColorHex(), QStringLiteral("#ff3f51b5"));
  field->forceActiveFocus();
  // Ctrl+A selects the three blanks so the typed name replaces them instead of following them.
  QTest::keyClick(&m_window, Qt::Key_A, Qt::ControlModifier);
  typeText(QStringLiteral("Poems"));
  QQuickItem *action = one(editor.get(), QStringLiteral("editorAction"));
  action->forceActiveFocus();
  QTest::keyClick(&m_window, Qt::Key_Return);
  // Space on the focused button presses it again while the first submit is still storing; one
  // finished signal and one stored folder show that the second press stored nothing.
  QTest::keyClick(&m_window, Qt::Key_Space); // a second press while storing
  QTRY_COMPARE(finished.count(), 1);
  // Gives a second store, had one started, time to land before the count.
  QTest::qWait(100);
  QCOMPARE(folderCount(QStringLiteral("Poems%")), 1);
  editor.reset();

  // Edit: title, button and colour of the folder; the new name is stored.
  const QList<Folder> folders = BookmarkProvider::shared().folders();
  // The folder is taken from the provider's cached list, read again after the create, so its id
  // and colour are the stored ones.
  auto found = std::find_if(folders.cbegin(), folders.cend(), [](const Folder &f) { return f.name == u"Poems"_qs; });
  QVERIFY(found != folders.cend());
  auto edit = make(QStringLiteral("PageCreateFolder.qml"),
                   {{QStringLiteral("isDialog"), true}, {QStringLiteral("folder"), QVariant::fromValue(*found)}});
  QVERIFY(edit);
  QCOMPARE(one(edit.get(), QStringLiteral("editorTitle"))->property("text").toString(), QStringLiteral("Edit: \"Poems\""));
  // Chosen follows the folder's stored colour: swatch_4 from the create step, not the first
  // swatch.
  QCOMPARE(one(edit.get(), QStringLiteral("swatch_4"))->property("chosen").toBool(), true);
  QCOMPARE(one(edit.get(), QStringLiteral("swatch_0"))->property("chosen").toBool(), false);
  QQuickItem *editField = one(edit.get(), QStringLiteral("inputField"));
  editField->forceActiveFocus();
  // The typed text lands after the old name, giving Poems 2, which the exact count below looks
  // for.
  typeText(QStringLiteral(" 2"));
  QSignalSpy editFinished(edit.get(), SIGNAL(finished()));
  QTest::keyClick(&m_window, Qt::Key_Return); // Enter in the name box submits
  QTRY_COMPARE(editFinished.count(), 1);
  QCOMPARE(folderCount(QStringLiteral("Poems 2")), 1);
}

void TestBookmarkPagesQml::deleteWithCancelAndConfirm() {
  QVERIFY(QCoro::waitFor(BookmarkProvider::shared().insertFolder(Folder::defaultInit(Qt::red, u"Doomed"_qs))));
  auto page = make(QStringLiteral("PageFolders.qml"));
  QVERIFY(page);
  auto *state = qobject_cast<PageFoldersState *>(page->property("pageState").value<QObject *>());
  // The state loads first and the list view fills after it, hence two separate waits.
  QTRY_VERIFY(state->loadedOnce());
  QTRY_VERIFY(!itemsNamed(page.get(), QStringLiteral("folderRow")).isEmpty());
  // The export and import row shows because a user folder exists besides the history folder.
  QCOMPARE(one(page.get(), QStringLiteral("exportImportRow"))->isVisible(), true);
  // Only user folders have a menu.
  QQuickItem *doomedMenu = nullptr;
  int visibleMenus = 0;
  for (QQuickItem *row : itemsNamed(page.get(), QStringLiteral("folderRow"))) {
    QQuickItem *menuButton = one(row, QStringLiteral("folderMenuButton"));
    if (menuButton->isVisible()) ++visibleMenus;
    if (one(row, QStringLiteral("folderName"))->property("text").toString() == u"Doomed"_qs) doomedMenu = menuButton;
  }
  // One visible menu button is expected per folder except the history folder, so one fewer than
  // the provider's folders.
  QCOMPARE(visibleMenus, BookmarkProvider::shared().folders().size() - 1);
  // The row index in the provider's order is kept to reopen the question through the state later.
  int doomed = -1;
  for (qsizetype i = 0; i < BookmarkProvider::shared().folders().size(); ++i)
    if (BookmarkProvider::shared().folders()[i].name == u"Doomed"_qs) doomed = int(i);
  QVERIFY(doomedMenu);
  pressByKey(doomedMenu);
  QObject *menu = doomedMenu->findChild<QObject *>(QStringLiteral("folderMenu"));
  // The menu is a popup child of its button, found by object name after the Return press.
  QTRY_VERIFY(menu->property("opened").toBool());
  // Down moves from the first entry to the second, which Return then takes as Delete.
  QTest::keyClick(&m_window, Qt::Key_Down);
  QTest::keyClick(&m_window, Qt::Key_Return); // "Delete"
  QObject *dialog = popupNamed(page.get(), QStringLiteral("deleteDialog"));
  QTRY_VERIFY(dialog->property("opened").toBool());
  QCOMPARE(state->confirmContent(), QStringLiteral("This will delete Doomed"));
  QQuickItem *dialogBody = qobject_cast<QQuickItem *>(dialog->property("contentItem").value<QObject *>());
  // The dialog's title uses the p text style, read from its styleKey property.
  QCOMPARE(one(dialogBody, QStringLiteral("confirmTitle"))->property("styleKey").toString(), QStringLiteral("p"));

  // Cancel closes the dialog and keeps the folder.
  QQuickItem *cancel = nullptr;
  // The buttons live in the popup's object tree, so they are found by object name among its
  // children.
  for (QQuickItem *item : dialog->findChildren<QQuickItem *>())
    if (item->objectName() == u"cancelButton"_qs) cancel = item;
  QVERIFY(cancel);
  // Invoking clicked emits the button's signal directly, without pointer or key handling, so only
  // the dialog's answer to it is tested.
  QMetaObject::invokeMethod(cancel, "clicked");
  QTRY_VERIFY(!dialog->property("visible").toBool());
  QVERIFY(!state->confirmOpen());
  QCOMPARE(folderCount(QStringLiteral("Doomed")), 1);

  // Escape closes it too; then Confirm deletes.
  state->menuSelected(doomed, QStringLiteral("delete"));
  QTRY_VERIFY(dialog->property("opened").toBool());
  QTest::keyClick(&m_window, Qt::Key_Escape);
  QTRY_VERIFY(!dialog->property("visible").toBool());
  QVERIFY(!state->confirmOpen());
  state->menuSelected(doomed, QStringLiteral("delete"));
  QTRY_VERIFY(dialog->property("opened").toBool());
  QQuickItem *confirm = nullptr;
  for (QQuickItem *item : dialog->findChildren<QQuickItem *>())
    if (item->objectName() == u"confirmButton"_qs) confirm = item;
  QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
  QMetaObject::invokeMethod(confirm, "clicked");
  // One toast shows the delete ran once; the dialog then closes and the count by name drops to
  // zero.
  QTRY_COMPARE(toasts.count(), 1);
  QCOMPARE(toasts.first().first().toString(), QStringLiteral("Folder deleted!"));
  QTRY_VERIFY(!dialog->property("visible").toBool());
  QCOMPARE(folderCount(QStringLiteral("Doomed")), 0);
}

void TestBookmarkPagesQml::exportImportRoundTrip() {
  BookmarkProvider &provider = BookmarkProvider::shared();
  const std::optional<qint64> id = QCoro::waitFor(provider.insertFolder(Folder::defaultInit(Qt::red, u"Travel"_qs)));
  QVERIFY(id);
  // Both posts are stored in the folder before the page is built, so the export text carries two
  // items.
  for (qint64 post : {1001, 1002}) {
    const Post found = *QCoro::waitFor(Methods::getSingleByID(post, u"velisto"_qs)).value;
    QVERIFY(QCoro::waitFor(provider.insertPostInFolder(*id, found)).ok());
  }
  auto page = make(QStringLiteral("PageFolders.qml"));
  auto *state = qobject_cast<PageFoldersState *>(page->property("pageState").value<QObject *>());
  QTRY_VERIFY(state->loadedOnce());
  pressByKey(one(page.get(), QStringLiteral("exportButton")));
  QTRY_VERIFY(state->exportMode());
  // The footer with the export controls appears in the mode; it is looked up twice because it may
  // not exist yet.
  QTRY_VERIFY(one(page.get(), QStringLiteral("exportFooter")) && one(page.get(), QStringLiteral("exportFooter"))->isVisible());
  // The Export button went with normal mode: the keys are on the first
  // folder's box, shown as keyboard focus.
  QTRY_VERIFY(m_window.activeFocusItem() && m_window.activeFocusItem()->objectName() == u"folderRow"_qs);
  // Travel is the only user folder and the history folder is left out in export mode, so the first
  // box is Travel's.
  QCOMPARE(accessibleName(m_window.activeFocusItem()), u"Travel"_qs);
  QVERIFY(m_window.activeFocusItem()->property("checkable").toBool());
  QVERIFY(m_window.activeFocusItem()->property("visualFocus").toBool());
  // The index in the provider's list is used as the row index; the next wait requires as many rows
  // as cached folders.
  int travel = -1;
  for (qsizetype i = 0; i < provider.folders().size(); ++i)
    if (provider.folders()[i].name == u"Travel"_qs) travel = int(i);
  QTRY_COMPARE(itemsNamed(page.get(), QStringLiteral("folderRow")).size(), provider.folders().size());
  // With a screen reader running, Qt reads the role and state from
  // checkable and checked: in export mode each row is a check box.
  auto travelRow = [&] { return itemsNamed(page.get(), QStringLiteral("folderRow")).at(travel); };
  QVERIFY(travelRow()->property("checkable").toBool());
  QVERIFY(!travelRow()->property("checked").toBool());
  // Return on the focused box selects it, so the selection holds exactly Travel's id.
  pressByKey(travelRow());
  QCOMPARE(state->selectedIds(), QList<qint64>{*id});
  // The row's icon glyph text switches to check_box once it is selected.
  QTRY_COMPARE(itemsNamed(page.get(), QStringLiteral("folderIcon")).at(travel)->property("text").toString(),
               QStringLiteral("check_box"));
  QTRY_VERIFY(travelRow()->property("checked").toBool());
  QCOMPARE(accessibleName(travelRow()), u"Travel"_qs);
  // Export with a selection opens the sheet holding the text; its body exposes that text as the
  // json property.
  pressByKey(one(page.get(), QStringLiteral("exportConfirm")));
  QObject *sheet = popupNamed(page.get(), QStringLiteral("exportSheet"));
  QTRY_VERIFY(sheet->property("opened").toBool());
  auto *body = qobject_cast<QQuickItem *>(sheet->property("body").value<QObject *>());
  QVERIFY(body);
  const QString json = body->property("json").toString();
  // The text is a JSON array whose first object is Travel, with name as its first key.
  QVERIFY(json.startsWith(QStringLiteral("[{\"name\":\"Travel\"")));
  // Copy puts the whole text on the clipboard and closes the sheet.
  pressByKey(one(body, QStringLiteral("copyButton")));
  QTRY_VERIFY(!sheet->property("visible").toBool());
  QCOMPARE(QGuiApplication::clipboard()->text(), json);
  QTRY_VERIFY(!state->exportMode()); // closing the sheet ends export mode
  // After the mode the rows are plain rows again, no longer check boxes.
  QTRY_VERIFY(!travelRow()->property("checkable").toBool());
  // The keys are back on the control that started it, shown as keyboard focus.
  QTRY_VERIFY(m_window.activeFocusItem() && m_window.activeFocusItem()->objectName() == u"exportButton"_qs);
  QVERIFY(m_window.activeFocusItem()->isVisible());
  QVERIFY(m_window.activeFocusItem()->property("visualFocus").toBool());
  // The page goes before the user database is swapped under the provider.
  page.reset();

  // A fresh profile takes the text in through the import sheet.
  freshUserDb();
  // A user folder is added first: with only the history folder the page shows no Import.
  QCoro::waitFor(provider.insertFolder(Folder::defaultInit(Qt::blue, u"Mine"_qs)));
  auto fresh = make(QStringLiteral("PageFolders.qml"));
  auto *freshState = qobject_cast<PageFoldersState *>(fresh->property("pageState").value<QObject *>());
  QTRY_VERIFY(freshState->loadedOnce());
  pressByKey(one(fresh.get(), QStringLiteral("importButton")));
  QObject *importSheet = popupNamed(fresh.get(), QStringLiteral("importSheet"));
  QTRY_VERIFY(importSheet->property("opened").toBool());
  auto *importBody = qobject_cast<QQuickItem *>(importSheet->property("body").value<QObject *>());
  pressByKey(one(importBody, QStringLiteral("pasteButton")));
  // Paste reads the clipboard, which still holds the exported text, into the import box unchanged.
  QTRY_COMPARE(one(importBody, QStringLiteral("importText"))->property("text").toString(), json);
  pressByKey(one(importBody, QStringLiteral("importConfirm")));
  QTRY_VERIFY(!importSheet->property("visible").toBool());
  // Import closes the sheet and the provider's list gains Travel; the wait reads the list on each
  // try.
  QTRY_VERIFY(std::any_of(provider.folders().cbegin(), provider.folders().cend(),
                          [](const Folder &f) { return f.name == u"Travel"_qs; }));
  Folder imported;
  for (const Folder &f : provider.folders())
    if (f.name == u"Travel"_qs) imported = f;
  // The folder's items are read from the store, not from a view, to check their count and order.
  const QList<FolderItem> items = QCoro::waitFor(provider.getFolderItems(imported)).value;
  QCOMPARE(items.size(), 2);
  // The text lists newest first and import stores in text order: reversed.
  QCOMPARE(items[0].postId, qint64(1001));
  QCOMPARE(items[1].postId, qint64(1002));
}

// Export mode is left like every mode: Cancel, Escape, Alt+Left and the
// mouse's back button; the keys then sit on the shown Export button, so the
// next Tab goes on from there.
void TestBookmarkPagesQml::exportModeLeftEveryWay_data() {
  // keyboard tells whether the way is a key, after which the Export button is expected to draw
  // keyboard focus; after a click or the mouse's back button it is not.
  QTest::addColumn<QString>("way");
  QTest::addColumn<bool>("keyboard");
  QTest::newRow("Cancel by Enter") << "cancel" << true;
  QTest::newRow("Cancel by a click") << "click" << false;
  QTest::newRow("Escape") << "escape" << true;
  QTest::newRow("Alt+Left") << "altLeft" << true;
  QTest::newRow("mouse back button") << "mouseBack" << false;
}

void TestBookmarkPagesQml::exportModeLeftEveryWay() {
  QFETCH(QString, way);
  QFETCH(bool, keyboard);
  // One user folder, so the page offers Export at all.
  QVERIFY(QCoro::waitFor(BookmarkProvider::shared().insertFolder(Folder::defaultInit(Qt::red, u"Travel"_qs))));
  auto page = make(QStringLiteral("PageFolders.qml"));
  auto *state = qobject_cast<PageFoldersState *>(page->property("pageState").value<QObject *>());
  QTRY_VERIFY(state->loadedOnce());
  pressByKey(one(page.get(), QStringLiteral("exportButton")));
  QTRY_VERIFY(state->exportMode());
  // Export mode puts the keys on the first folder's box once its rows are
  // built: the user goes on to Cancel from there.
  QQuickItem *cancel = one(page.get(), QStringLiteral("exportCancel"));
  QTRY_VERIFY(cancel->isVisible());
  // Focus goes to Cancel by the tab reason, so Return and Escape start from there as a keyboard
  // user's would.
  cancel->forceActiveFocus(Qt::TabFocusReason);
  // The click lands 5 pixels inside Cancel's corner; the back button is pressed at 300,300, a
  // point inside the 600 by 900 window.
  if (way == u"cancel") QTest::keyClick(&m_window, Qt::Key_Return);
  else if (way == u"click") QTest::mouseClick(&m_window, Qt::LeftButton, {}, cancel->mapToScene(QPointF(5, 5)).toPoint());
  else if (way == u"escape") QTest::keyClick(&m_window, Qt::Key_Escape);
  else if (way == u"altLeft") QTest::keyClick(&m_window, Qt::Key_Left, Qt::AltModifier);
  else QTest::mouseClick(&m_window, Qt::BackButton, {}, QPoint(300, 300));
  QTRY_VERIFY(!state->exportMode());
  QTRY_VERIFY(m_window.activeFocusItem() && m_window.activeFocusItem()->objectName() == u"exportButton"_qs);
  QQuickItem *button = m_window.activeFocusItem();
  QVERIFY(button->isVisible());
  // Keyboard focus is drawn only when the mode was left with a key.
  QCOMPARE(button->property("visualFocus").toBool(), keyboard);
  // The page's own hand-overs of the keys are done (on a loaded machine the
  // focus can land before they run).
  for (const QString &later : {QStringLiteral("rowFocusLater"), QStringLiteral("exportFocusLater")}) {
    QObject *timer = page->findChild<QObject *>(later);
    QVERIFY(timer);
    QTRY_VERIFY(!timer->property("running").toBool());
  }
  QTRY_VERIFY(m_window.activeFocusItem() && m_window.activeFocusItem()->objectName() == u"exportButton"_qs);
  // The list read again after the mode (the history folder back among the
  // rows), with Import back in its header row.
  QQuickItem *list = one(page.get(), QStringLiteral("folderList"));
  // The list counts every cached folder again, the history folder included.
  QTRY_COMPARE(list->property("count").toInt(), int(BookmarkProvider::shared().folders().size()));
  QQuickItem *import = one(page.get(), QStringLiteral("importButton"));
  QTRY_VERIFY(import->isVisible() && import->isEnabled());
  // The next Tab goes on from there: to Import beside it.
  QTest::keyClick(&m_window, Qt::Key_Tab);
  QVERIFY2(m_window.activeFocusItem() && m_window.activeFocusItem()->objectName() == u"importButton"_qs,
           qPrintable(m_window.activeFocusItem() ? m_window.activeFocusItem()->objectName() + u' ' +
                                                       QString::fromUtf8(m_window.activeFocusItem()->metaObject()->className())
                                                 : QStringLiteral("none")));
}

// Edit opened with the mouse and confirmed with Enter: the keys go to the
// edited folder's row (its menu button went with the rows read again),
// drawn as keyboard focus.
void TestBookmarkPagesQml::editByMouseConfirmedByEnter() {
  // Two user folders, so the edited row is not the only one and the focus has to pick it by name.
  QVERIFY(QCoro::waitFor(BookmarkProvider::shared().insertFolder(Folder::defaultInit(Qt::red, u"Travel"_qs))));
  QVERIFY(QCoro::waitFor(BookmarkProvider::shared().insertFolder(Folder::defaultInit(Qt::blue, u"Poems"_qs))));
  auto page = make(QStringLiteral("PageFolders.qml"));
  auto *state = qobject_cast<PageFoldersState *>(page->property("pageState").value<QObject *>());
  QTRY_VERIFY(state->loadedOnce());
  QQuickItem *menuButton = nullptr;
  QTRY_VERIFY(!itemsNamed(page.get(), QStringLiteral("folderMenuButton")).isEmpty());
  // Each menu button is told apart by its accessible name, which carries its folder's name.
  for (QQuickItem *button : itemsNamed(page.get(), QStringLiteral("folderMenuButton")))
    if (accessibleName(button) == u"Folder menu of Travel"_qs) menuButton = button;
  QVERIFY(menuButton);
  // The click lands 10 pixels inside the button's corner, in scene coordinates.
  QTest::mouseClick(&m_window, Qt::LeftButton, {}, menuButton->mapToScene(QPointF(10, 10)).toPoint());
  QObject *menu = menuButton->findChild<QObject *>(QStringLiteral("folderMenu"));
  QTRY_VERIFY(menu->property("opened").toBool());
  // Entries live in the menu's content item and are found there by object name.
  QQuickItem *edit = one(menu->property("contentItem").value<QQuickItem *>(), QStringLiteral("menuEntry_edit"));
  QVERIFY(edit);
  QTest::mouseClick(&m_window, Qt::LeftButton, {}, edit->mapToScene(QPointF(10, 10)).toPoint());
  QObject *editor = popupNamed(page.get(), QStringLiteral("editorPopup"));
  QTRY_VERIFY(editor->property("opened").toBool());
  auto *content = editor->property("contentItem").value<QQuickItem *>();
  QQuickItem *field = nullptr;
  // The assignment sits inside the wait, so the lookup repeats until the editor's box exists.
  QTRY_VERIFY((field = one(content, QStringLiteral("inputField"))));
  field->forceActiveFocus();
  typeText(QStringLiteral(" 2"));
  // Return in the name box submits the edit, with no press on the action button.
  QTest::keyClick(&m_window, Qt::Key_Return);
  QTRY_VERIFY(!editor->property("visible").toBool());
  // The rows were built again, so the focus must land on the renamed folder's new row, named
  // Travel 2 and drawn as keyboard focus though the edit began with the mouse.
  QTRY_VERIFY(m_window.activeFocusItem() && m_window.activeFocusItem()->objectName() == u"folderRow"_qs);
  QCOMPARE(accessibleName(m_window.activeFocusItem()), u"Travel 2"_qs);
  QVERIFY(m_window.activeFocusItem()->property("visualFocus").toBool());
}

void TestBookmarkPagesQml::importShowsItsError() {
  QCoro::waitFor(BookmarkProvider::shared().insertFolder(Folder::defaultInit(Qt::blue, u"Mine"_qs)));
  auto page = make(QStringLiteral("PageFolders.qml"));
  auto *state = qobject_cast<PageFoldersState *>(page->property("pageState").value<QObject *>());
  QTRY_VERIFY(state->loadedOnce());
  QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
  // Opened through the state; the key path to Import is covered in exportImportRoundTrip.
  state->openImport();
  QObject *sheet = popupNamed(page.get(), QStringLiteral("importSheet"));
  QTRY_VERIFY(sheet->property("opened").toBool());
  auto *body = qobject_cast<QQuickItem *>(sheet->property("body").value<QObject *>());
  // The sheet holds the keys: Tab walks its controls only.
  QTRY_VERIFY(focusInside(body));
  for (int i = 0; i < 5; ++i) {
    QTest::keyClick(&m_window, Qt::Key_Tab);
    QVERIFY(focusInside(body));
  }
  // A three-digit colour, which the import refuses, so the sheet has an error to show.
  QGuiApplication::clipboard()->setText(QStringLiteral("[{\"name\":\"x\",\"color_hex\":\"#fff\",\"items\":[]}]"));
  pressByKey(one(body, QStringLiteral("pasteButton")));
  pressByKey(one(body, QStringLiteral("importConfirm")));
  // The message is read from the alert's message property once the alert is visible.
  QTRY_VERIFY(one(body, QStringLiteral("importError"))->isVisible());
  QCOMPARE(one(body, QStringLiteral("importError"))->property("message").toString(),
           QStringLiteral("Error importing, \"#fff\" is not a folder colour!"));
  // A refused import keeps the sheet open so the text can be changed.
  QVERIFY(sheet->property("visible").toBool());
  // Shown once: in the sheet, not as a toast over its buttons.
  QVERIFY(toasts.isEmpty());
  QTest::keyClick(&m_window, Qt::Key_Escape);
  QTRY_VERIFY(!sheet->property("visible").toBool());
}

void TestBookmarkPagesQml::addAndRemoveFromReaderSheet() {
  BookmarkProvider &provider = BookmarkProvider::shared();
  StdoutCapture quiet;
  QCoro::waitFor(provider.loadOnce(u"en"_qs));
  const std::optional<qint64> id = QCoro::waitFor(provider.insertFolder(Folder::defaultInit(Qt::red, u"Later"_qs)));
  QVERIFY(id);
  // The reader opens on post 1002; the data loaded just below is for 1001.
  const Post post = *QCoro::waitFor(Methods::getSingleByID(1002, u"velisto"_qs)).value;
  // Data of another post first: the sheet must not show its ticks.
  const Post other = *QCoro::waitFor(Methods::getSingleByID(1001, u"velisto"_qs)).value;
  // The provider now holds another post's data; opening the sheet has to replace it, which the
  // isFor check below confirms.
  QCoro::waitFor(provider.loadAddBookmarkData(other));

  AppRouter::pushSingle(std::nullopt, false, [] {}, post);
  // The reader takes the top route's index, where pushSingle put the post.
  auto reader = make(QStringLiteral("PageSingle.qml"), {{QStringLiteral("routeIndex"), AppRouter::shared().depth() - 1}});
  QVERIFY(reader);
  auto *readerState = qobject_cast<PageSingleState *>(reader->property("pageState").value<QObject *>());
  // Selecting the bookmark entry of the reader's menu opens its sheet.
  readerState->selectMenu(QStringLiteral("bookmark"));
  QObject *sheetPopup = popupNamed(reader.get(), QStringLiteral("bookmarkSheet"));
  QTRY_VERIFY(sheetPopup->property("opened").toBool());
  QQuickItem *sheet = nullptr;
  // Popup content is placed in the window's overlay, so the sheet body is searched from the
  // window's content item, not from the reader.
  QTRY_VERIFY((sheet = one(m_window.contentItem(), QStringLiteral("componentAddBookmark"))) != nullptr);
  auto *sheetState = qobject_cast<ComponentAddBookmarkState *>(sheet->property("sheetState").value<QObject *>());
  QTRY_VERIFY(sheetState->ready());
  QVERIFY(provider.addBookmarkData()->isFor(post));
  QList<QQuickItem *> rows = itemsNamed(sheet, QStringLiteral("addBookmarkRow"));
  // The rows are taken again on each try until the list has filled.
  QTRY_VERIFY(!(rows = itemsNamed(sheet, QStringLiteral("addBookmarkRow"))).isEmpty());
  // The glyph text shows an empty box for the folder the post is not in yet.
  QCOMPARE(one(rows.first(), QStringLiteral("tickBox"))->property("text").toString(), QStringLiteral("check_box_outline_blank"));
  // With a screen reader running, Qt's controls take their role and state
  // from checkable and checked: a check box, checked as the tick shows.
  auto rowChecked = [&sheet] {
    QQuickItem *first = itemsNamed(sheet, QStringLiteral("addBookmarkRow")).first();
    return first->property("checkable").toBool() && first->property("checked").toBool();
  };
  QVERIFY(rows.first()->property("checkable").toBool());
  QVERIFY(!rowChecked());
  // The sheet holds the keys: its first row has them, Enter acts on it, not on the reader.
  QTRY_VERIFY(rows.first()->hasActiveFocus());
  // The new state is the row's own state change: the row stays, with the
  // keys, and takes no new focus (a screen reader would read the whole row
  // out again after "checked").
  const QPointer<QQuickItem> tapped = rows.first();
  // Counts every change of the focused item; a rebuilt row taking the focus would add one.
  QSignalSpy focusMoves(&m_window, &QQuickWindow::activeFocusItemChanged);
  QTest::keyClick(&m_window, Qt::Key_Return);
  // The store is asked on each try until the post is found in the folder.
  QTRY_VERIFY(QCoro::waitFor(provider.doesPostExitInFolder(*id, post)).value);
  QTRY_COMPARE(one(itemsNamed(sheet, QStringLiteral("addBookmarkRow")).first(), QStringLiteral("tickBox"))
                   ->property("text").toString(),
               QStringLiteral("check_box"));
  QTRY_VERIFY(rowChecked());
  // The first row is still the same object and still holds the keys, with no focus change
  // recorded.
  QCOMPARE(itemsNamed(sheet, QStringLiteral("addBookmarkRow")).first(), tapped.data());
  QVERIFY(tapped->hasActiveFocus());
  QCOMPARE(focusMoves.count(), 0);
  // Tab walks inside the sheet.
  for (int i = 0; i < 8; ++i) {
    QTest::keyClick(&m_window, Qt::Key_Tab);
    QVERIFY2(focusInside(sheet), qPrintable(QStringLiteral("Tab %1 left the sheet").arg(i + 1)));
  }
  // The accessible press action removes it again, once (twice would put it back).
  QQuickItem *row = itemsNamed(sheet, QStringLiteral("addBookmarkRow")).first();
  // The press action goes through the accessibility interface, as a screen reader's would.
  QAccessible::queryAccessibleInterface(row)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QTRY_VERIFY(!QCoro::waitFor(provider.doesPostExitInFolder(*id, post)).value);
  QTRY_COMPARE(one(itemsNamed(sheet, QStringLiteral("addBookmarkRow")).first(), QStringLiteral("tickBox"))
                   ->property("text").toString(),
               QStringLiteral("check_box_outline_blank"));
  QTRY_VERIFY(!rowChecked());
  // A double handling of the press would toggle the post back in; the pause gives it time before
  // the store is asked again.
  QTest::qWait(200); // a second tap, if any, lands meanwhile
  QVERIFY(!QCoro::waitFor(provider.doesPostExitInFolder(*id, post)).value);
  // A pointer tap flips the row by itself; the row still follows the
  // folders: a change made elsewhere shows on it.
  QTest::mouseClick(&m_window, Qt::LeftButton, {}, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
  QTRY_VERIFY(QCoro::waitFor(provider.doesPostExitInFolder(*id, post)).value);
  QTRY_VERIFY(rowChecked());
  // Toggling through the provider and loading the sheet's data again stands for a change made
  // elsewhere, which the row has to show.
  QCoro::waitFor(provider.togglePostInFolder(id, post));
  QCoro::waitFor(provider.loadAddBookmarkData(post));
  QTRY_VERIFY(!rowChecked());
  // A folder made from the sheet: the editor goes, the sheet lists the new folder and keeps the keys.
  QMetaObject::invokeMethod(one(sheet, QStringLiteral("newFolderButton")), "clicked");
  QObject *newFolderPopup = popupNamed(sheet, QStringLiteral("newFolderPopup"));
  QTRY_VERIFY(newFolderPopup->property("opened").toBool());
  QQuickItem *editor = nullptr;
  // The editor's item is also in the overlay, found from the window's content item, and is built
  // as a dialog.
  QTRY_VERIFY((editor = one(m_window.contentItem(), QStringLiteral("pageCreateFolder"))) != nullptr);
  QVERIFY(editor->property("isDialog").toBool());
  QQuickItem *field = one(editor, QStringLiteral("inputField"));
  QVERIFY(field);
  field->forceActiveFocus();
  typeText(QStringLiteral("Shelf"));
  pressByKey(one(editor, QStringLiteral("editorAction")));
  QTRY_VERIFY(!newFolderPopup->property("visible").toBool());
  QTRY_COMPARE(folderCount(QStringLiteral("Shelf")), qint64(1));
  // The new row is recognised by its accessibleName property, which carries the folder's name.
  QTRY_VERIFY(std::ranges::any_of(itemsNamed(sheet, QStringLiteral("addBookmarkRow")), [](QQuickItem *r) {
    return r->property("accessibleName").toString() == QStringLiteral("Shelf");
  }));
  // After the editor closes the keys must be back inside the sheet.
  QTRY_VERIFY(focusInside(sheet));
  // Escape closes the sheet, and the reader has the keys again.
  QTest::keyClick(&m_window, Qt::Key_Escape);
  QTRY_VERIFY(!sheetPopup->property("visible").toBool());
  // The focused item has to sit inside the reader item once the sheet is gone.
  QTRY_VERIFY(m_window.activeFocusItem() && reader->isAncestorOf(m_window.activeFocusItem()));
}

void TestBookmarkPagesQml::folderPage() {
  BookmarkProvider &provider = BookmarkProvider::shared();
  QCoro::waitFor(provider.load()); // the frame shows its busy state until the folders are loaded
  const std::optional<qint64> id = QCoro::waitFor(provider.insertFolder(Folder::defaultInit(Qt::red, u"Read later"_qs)));
  const Post post = *QCoro::waitFor(Methods::getSingleByID(1001, u"velisto"_qs)).value;
  QVERIFY(QCoro::waitFor(provider.insertPostInFolder(*id, post)).ok());
  // The folder is read back from the store so its fields match what the page loads.
  Folder folder = QCoro::waitFor(provider.getAllFolders(false, QList<qint64>{*id})).value.first();
  // The folder travels as a route argument; the page reads it from the route whose index it is
  // given.
  AppRouter::shared().pushNamedRoute(QStringLiteral("/single-folder"), {{QStringLiteral("folder"), QVariant::fromValue(folder)}});
  auto page = make(QStringLiteral("PageFolderSingle.qml"), {{QStringLiteral("routeIndex"), AppRouter::shared().depth() - 1}});
  QVERIFY(page);
  QTRY_COMPARE(itemsNamed(page.get(), QStringLiteral("folderItemRow")).size(), 1);
  QCOMPARE(one(page.get(), QStringLiteral("itemTitle"))->property("text").toString(), post.postTitle);
  QCOMPARE(one(page.get(), QStringLiteral("itemThumbnail"))->property("radius").toDouble(), 5.0);
  // Delete from the item menu: the empty text shows at once.
  QQuickItem *menuButton = one(page.get(), QStringLiteral("itemMenuButton"));
  pressByKey(menuButton);
  QObject *menu = menuButton->findChild<QObject *>(QStringLiteral("folderMenu"));
  QTRY_VERIFY(menu->property("opened").toBool());
  // Return acts on the menu's first entry, which here removes the item from the folder.
  QTest::keyClick(&m_window, Qt::Key_Return);
  QTRY_VERIFY(one(page.get(), QStringLiteral("emptyFolderText")) &&
              one(page.get(), QStringLiteral("emptyFolderText"))->isVisible());
  // The item is gone from the store too, not only from the view.
  QVERIFY(!QCoro::waitFor(provider.doesPostExitInFolder(*id, post)).value);
}

// A first load that fails shows its message and "Try again" instead of spinning.
void TestBookmarkPagesQml::failedFirstLoad() {
  // The user database is taken away so the first load fails, and put back before Try again.
  const std::optional<Database> user = Repo::shared().dbSecondary;
  Repo::shared().dbSecondary = std::nullopt;
  StdoutCapture quiet;
  auto page = make(QStringLiteral("PageFolders.qml"));
  QTRY_VERIFY(one(page.get(), QStringLiteral("foldersLoadError"))->isVisible());
  // The error replaces the loading spinner instead of showing beside it.
  QVERIFY(!one(page.get(), QStringLiteral("foldersLoading"))->isVisible());
  Repo::shared().dbSecondary = user;
  // Try again by Return loads from the restored database.
  pressByKey(one(page.get(), QStringLiteral("foldersRetry")));
  QTRY_VERIFY(one(page.get(), QStringLiteral("folderList"))->isVisible());
  QVERIFY(!one(page.get(), QStringLiteral("foldersLoadError"))->isVisible());
}

// The folder editor opened from the folder menu and from the reader's sheet
// is one box, inside the window, at a desktop and at a narrow width.
void TestBookmarkPagesQml::editorOneWidthInsideWindow_data() {
  // One desktop and one narrow size; as a dialog, boxWidth gives 550 for a width of 1100 and 388
  // for 420 in the state's own table.
  QTest::addColumn<QSize>("window");
  QTest::newRow("1100 x 760") << QSize(1100, 760);
  QTest::newRow("420 x 760") << QSize(420, 760);
}
void TestBookmarkPagesQml::editorOneWidthInsideWindow() {
  QFETCH(QSize, window);
  const QSize before = m_window.size();
  m_window.resize(window);
  QTRY_COMPARE(m_window.size(), window);
  BookmarkProvider &provider = BookmarkProvider::shared();
  StdoutCapture quiet;
  QCoro::waitFor(provider.loadOnce(u"en"_qs));
  // The expected width comes from the state's formula for a dialog at the new window width, and
  // both the folder menu's editor and the sheet's must match it.
  const double expected = PageCreateFolderState::boxWidth(window.width(), true);
  const auto checkBox = [&](QObject *popup) {
    QTRY_VERIFY(popup->property("opened").toBool());
    QQuickItem *box = nullptr;
    // The editor box is searched from the window's content item because its popup sits in the
    // overlay.
    QTRY_VERIFY((box = one(m_window.contentItem(), QStringLiteral("editorBox"))) != nullptr);
    QCOMPARE(box->width(), expected);
    // The box's rectangle mapped to scene coordinates must fit within the window's rectangle; the
    // failure message gives its position and size.
    const QRectF onWindow = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
    QVERIFY2(QRectF(0, 0, window.width(), window.height()).contains(onWindow),
             qPrintable(QStringLiteral("editor at %1,%2 %3x%4").arg(onWindow.x()).arg(onWindow.y())
                            .arg(onWindow.width()).arg(onWindow.height())));
    // close is invoked on the popup, and the wait makes sure it is gone before the next editor
    // opens.
    QMetaObject::invokeMethod(popup, "close");
    QTRY_VERIFY(!popup->property("visible").toBool());
  };
  {
    auto page = make(QStringLiteral("PageFolders.qml"));
    auto *state = qobject_cast<PageFoldersState *>(page->property("pageState").value<QObject *>());
    QTRY_VERIFY(state->loadedOnce());
    // Its Edit entry opens the page's editor popup, which checkBox then measures.
    state->menuSelected(1, QStringLiteral("edit")); // the first user folder
    checkBox(popupNamed(page.get(), QStringLiteral("editorPopup")));
  }
  {
    // The reader's sheet body, by itself: the reader's own bar is not what is measured here.
    const Post post = *QCoro::waitFor(Methods::getSingleByID(1001, u"velisto"_qs)).value;
    // The sheet body alone, given its post as a property.
    auto sheet = make(QStringLiteral("ComponentAddBookmark.qml"), {{QStringLiteral("post"), QVariant::fromValue(post)}});
    QQuickItem *button = nullptr;
    QTRY_VERIFY((button = one(sheet.get(), QStringLiteral("newFolderButton"))) && button->isVisible());
    QMetaObject::invokeMethod(button, "clicked");
    checkBox(popupNamed(sheet.get(), QStringLiteral("newFolderPopup")));
  }
  m_window.resize(before);
}

// A sheet taller than the window scrolls, and Tab brings each row into view.
void TestBookmarkPagesQml::longSheetScrollsToTheFocus() {
  BookmarkProvider &provider = BookmarkProvider::shared();
  StdoutCapture quiet;
  QCoro::waitFor(provider.loadOnce(u"en"_qs));
  // Thirty new folders on top of those the load set up; the wait below wants at least 33 rows,
  // which makes the sheet taller than the window.
  for (int i = 0; i < 30; ++i) newFolder(QStringLiteral("Shelf %1").arg(i));
  const QSize before = m_window.size();
  m_window.resize(1100, 760);
  QTRY_COMPARE(m_window.size(), QSize(1100, 760));
  const Post post = contentPost(1001);
  AppRouter::pushSingle(std::nullopt, false, [] {}, post);
  auto reader = make(QStringLiteral("PageSingle.qml"), {{QStringLiteral("routeIndex"), AppRouter::shared().depth() - 1}});
  auto *readerState = qobject_cast<PageSingleState *>(reader->property("pageState").value<QObject *>());
  readerState->selectMenu(QStringLiteral("bookmark"));
  QObject *sheetPopup = popupNamed(reader.get(), QStringLiteral("bookmarkSheet"));
  QTRY_VERIFY(sheetPopup->property("opened").toBool());
  QQuickItem *sheet = nullptr;
  QTRY_VERIFY((sheet = one(m_window.contentItem(), QStringLiteral("componentAddBookmark"))) != nullptr);
  QTRY_VERIFY(itemsNamed(sheet, QStringLiteral("addBookmarkRow")).size() >= 33);
  // The first row holds the keys once the rows exist, so the Tabs below start from the top.
  QTRY_VERIFY(itemsNamed(sheet, QStringLiteral("addBookmarkRow")).first()->hasActiveFocus());
  const QRectF window(0, 0, m_window.width(), m_window.height());
  QQuickItem *button = one(sheet, QStringLiteral("newFolderButton"));
  // The new folder button starts out of view below the rows.
  QVERIFY(!window.contains(button->mapRectToScene(QRectF(0, 0, button->width(), button->height()))));
  // Up to 60 Tabs move through the rows towards the button; the loop stops as soon as the button
  // has focus.
  for (int i = 0; i < 60 && !button->hasActiveFocus(); ++i) QTest::keyClick(&m_window, Qt::Key_Tab);
  QVERIFY(button->hasActiveFocus());
  // Once the button holds the keys its rectangle has to come fully into the window.
  QTRY_VERIFY(window.contains(button->mapRectToScene(QRectF(0, 0, button->width(), button->height()))));
  QMetaObject::invokeMethod(sheetPopup, "close");
  QTRY_VERIFY(!sheetPopup->property("visible").toBool());
  // The reader is destroyed before its route is popped and the window size restored.
  reader.reset();
  AppRouter::shared().pop();
  m_window.resize(before);
}

std::unique_ptr<QQuickWindow> TestBookmarkPagesQml::makeHostWindow() {
  QQmlComponent component(&m_engine);
  // A minimal application window: the page host fills it, shows a first page named firstPage at
  // once, and follows the router's later routes.
  component.setData("import QtQuick\nimport QtQuick.Controls\nimport Velisto.Shell\n"
                    "ApplicationWindow {\n"
                    "  width: 1100; height: 760; visible: true\n"
                    "  PageHost {\n"
                    "    anchors.fill: parent\n"
                    "    immediate: true\n"
                    "    initialItem: LoadingScaffold { objectName: 'firstPage'; title: 'First' }\n"
                    "  }\n"
                    "}\n",
                    QUrl());
  // The created window is owned by the returned pointer; a failed create, or a root that is not a
  // window, gives null.
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
  // The component's errors are printed so a failing caller's QVERIFY has a reason in the log.
  if (!window) qWarning("%s", qPrintable(component.errorString()));
  return window;
}

// Every folder page, the emptied one too, and the editor's own route carry
// the shared Back control at the bar's left; it and the back keys pop one route.
void TestBookmarkPagesQml::leaveEveryFolderPage_data() {
  // Four routes times four ways make sixteen rows, each named by route and way through addRow's
  // format.
  QTest::addColumn<QString>("route");
  QTest::addColumn<bool>("emptied");
  QTest::addColumn<QString>("way");
  for (const char *way : {"press action", "click", "Escape", "Alt+Left"}) {
    QTest::addRow("folder list, %s", way) << u"/folders"_qs << false << QString::fromLatin1(way);
    QTest::addRow("folder page, %s", way) << u"/single-folder"_qs << false << QString::fromLatin1(way);
    QTest::addRow("emptied folder page, %s", way) << u"/single-folder"_qs << true << QString::fromLatin1(way);
    QTest::addRow("folder editor page, %s", way) << u"/create-folder"_qs << false << QString::fromLatin1(way);
  }
}
void TestBookmarkPagesQml::leaveEveryFolderPage() {
  QFETCH(QString, route);
  QFETCH(bool, emptied);
  QFETCH(QString, way);
  BookmarkProvider &provider = BookmarkProvider::shared();
  StdoutCapture quiet;
  QCoro::waitFor(provider.loadOnce(u"en"_qs));
  // Each row gets its own host window, destroyed at the end of the row.
  auto window = makeHostWindow();
  QVERIFY(window);
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  // The first page must be on top before a route is pushed, so depth 2 below means exactly one
  // pushed route.
  QTRY_VERIFY(topPage() && topPage()->objectName() == u"firstPage"_qs);

  QVariantMap args;
  // Only the folder page needs a folder argument; it gets one item so it can be emptied.
  if (route == u"/single-folder") {
    const qint64 id = newFolder(u"Leave me"_qs);
    QVERIFY(QCoro::waitFor(provider.insertPostInFolder(id, contentPost(1001))).ok());
    args.insert(QStringLiteral("folder"),
                QVariant::fromValue(QCoro::waitFor(provider.getAllFolders(false, QList<qint64>{id})).value.first()));
  }
  AppRouter::shared().pushNamedRoute(route, args);
  QTRY_COMPARE(AppRouter::shared().depth(), 2);
  QTRY_VERIFY(topPage() && topPage()->objectName() != u"firstPage"_qs);
  QQuickItem *page = topPage();
  // The emptied case removes the only item first, so the Back control is checked on a page showing
  // its empty text.
  if (emptied) {
    auto *state = qobject_cast<PageFolderSingleState *>(page->property("pageState").value<QObject *>());
    QTRY_COMPARE(state->items()->rowCount(), 1);
    state->remove(0);
    QTRY_VERIFY(one(page, QStringLiteral("emptyFolderText")) && one(page, QStringLiteral("emptyFolderText"))->isVisible());
  }
  QList<QQuickItem *> backs;
  QTRY_VERIFY(!(backs = itemsNamed(page, QStringLiteral("appBarBack"))).isEmpty());
  QQuickItem *back = backs.first();
  QCOMPARE(accessibleName(back), QStringLiteral("Back"));
  // At the bar's left edge.
  QVERIFY(back->mapToScene(QPointF(0, 0)).x() < 20);

  // Every way must pop exactly one route and show the first page again.
  if (way == u"press action") QVERIFY(QmlTestHost::pressAccessibly(back));
  else if (way == u"click") QTest::mouseClick(window.get(), Qt::LeftButton, {}, back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).toPoint());
  else if (way == u"Escape") QTest::keyClick(window.get(), Qt::Key_Escape);
  else QTest::keyClick(window.get(), Qt::Key_Left, Qt::AltModifier);
  QTRY_COMPARE(AppRouter::shared().depth(), 1);
  QTRY_VERIFY(topPage() && topPage()->objectName() == u"firstPage"_qs);
  // The window goes first, then pending writes finish before cleanup counts warnings.
  window.reset();
  QCoro::waitFor(provider.waitForPendingWrites());
}

// The folder list with the keyboard and a screen reader: Tab reaches the
// rows and their menu, Enter opens a folder, a menu entry is named and
// pressed through the bus, and the dialog it opens holds the keys and gives
// them back.
void TestBookmarkPagesQml::folderListByKeyboardAndReader() {
  BookmarkProvider &provider = BookmarkProvider::shared();
  StdoutCapture quiet;
  // After loadOnce, one folder is added and the list read again so the new folder is cached before
  // the page is built.
  QCoro::waitFor(provider.loadOnce(u"en"_qs));
  newFolder(u"Keyed"_qs);
  QCoro::waitFor(provider.load());
  auto window = makeHostWindow();
  QVERIFY(window);
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  // The folder list is pushed as a real route on top of the first page, at depth 2.
  AppRouter::shared().pushNamedRoute(QStringLiteral("/folders"), {});
  QTRY_COMPARE(AppRouter::shared().depth(), 2);
  QTRY_VERIFY(topPage() && topPage()->objectName() == u"pageFolders"_qs);
  QQuickItem *page = topPage();
  auto *state = qobject_cast<PageFoldersState *>(page->property("pageState").value<QObject *>());
  QTRY_VERIFY(state->loadedOnce());
  QTRY_VERIFY(!itemsNamed(page, QStringLiteral("folderRow")).isEmpty());

  // On the bus every control has a name, and no icon glyph is read out as text.
  {
    const QStringList glyphs{u"folder"_qs, u"more_vert"_qs, u"upload"_qs, u"download"_qs, u"arrow_back"_qs,
                             u"check_box"_qs, u"check_box_outline_blank"_qs};
    // A breadth-first walk over the accessibility tree from the window; a null child is skipped.
    QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(window.get())};
    int controls = 0;
    while (!pending.isEmpty()) {
      QAccessibleInterface *face = pending.takeFirst();
      if (!face) continue;
      const QString name = face->text(QAccessible::Name);
      // Icon glyphs are drawn as font text; no element's name on the bus may be one of these glyph
      // words.
      QVERIFY2(!glyphs.contains(name), qPrintable(u"glyph on the bus: "_qs + name));
      if (face->role() == QAccessible::Button) {
        ++controls;
        QVERIFY2(!name.trimmed().isEmpty(), "a button without a name");
      }
      for (int i = 0; i < face->childCount(); ++i) pending << face->child(i);
    }
    // At least six buttons have to be met, so an empty or cut-short walk does not pass.
    QVERIFY(controls >= 6);
  }

  // Tab to the row of "Keyed" (newest user folder, after the history folder).
  const auto tabTo = [&](const std::function<bool(QQuickItem *)> &wanted) {
    for (int i = 0; i < 40; ++i) {
      QTest::keyClick(window.get(), Qt::Key_Tab);
      if (wanted(window->activeFocusItem())) return true;
    }
    return false;
  };
  const auto isRowOf = [&](QQuickItem *item, const QString &name) {
    return item && item->objectName() == u"folderRow"_qs && accessibleName(item) == name;
  };
  QVERIFY(tabTo([&](QQuickItem *item) { return isRowOf(item, u"Keyed"_qs); }));
  // Enter on the row opens the folder as a third route whose page title is the folder's name.
  QTest::keyClick(window.get(), Qt::Key_Return);
  QTRY_COMPARE(AppRouter::shared().depth(), 3);
  QTRY_VERIFY(topPage() && topPage()->objectName() == u"pageFolderSingle"_qs);
  QCOMPARE(topPage()->property("title").toString(), u"Keyed"_qs);
  // Escape pops only the folder page; the folder list must be on top again.
  QTest::keyClick(window.get(), Qt::Key_Escape);
  QTRY_COMPARE(AppRouter::shared().depth(), 2);
  QTRY_COMPARE(topPage(), page);

  // The row's accessible press opens the folder as a click does.
  QQuickItem *keyedRow = nullptr;
  for (QQuickItem *row : itemsNamed(page, QStringLiteral("folderRow")))
    if (accessibleName(row) == u"Keyed"_qs) keyedRow = row;
  QVERIFY(keyedRow);
  // The accessible press must open the folder like a click, again to depth 3.
  QVERIFY(QmlTestHost::pressAccessibly(keyedRow));
  QTRY_COMPARE(AppRouter::shared().depth(), 3);
  QTest::keyClick(window.get(), Qt::Key_Escape);
  QTRY_COMPARE(AppRouter::shared().depth(), 2);

  // The menu: Tab reaches its button, Enter opens it on its first entry.
  QVERIFY(tabTo([&](QQuickItem *item) {
    return item && item->objectName() == u"folderMenuButton"_qs && accessibleName(item) == u"Folder menu of Keyed"_qs;
  }));
  QQuickItem *menuButton = window->activeFocusItem();
  QTest::keyClick(window.get(), Qt::Key_Return);
  QObject *menu = menuButton->findChild<QObject *>(QStringLiteral("folderMenu"));
  QTRY_VERIFY(menu->property("opened").toBool());
  // The menu opens with the keys on its first entry, Edit.
  QTRY_VERIFY(window->activeFocusItem() && window->activeFocusItem()->objectName() == u"menuEntry_edit"_qs);
  QCOMPARE(accessibleName(window->activeFocusItem()), u"Edit"_qs);
  // Delete is a sibling of the focused entry, found under the same parent.
  QQuickItem *deleteEntry = one(window->activeFocusItem()->parentItem(), QStringLiteral("menuEntry_delete"));
  QVERIFY(deleteEntry);
  QCOMPARE(accessibleName(deleteEntry), u"Delete"_qs);
  // Confirm never holds the keys on the way to Cancel (a screen reader would say it).
  QStringList focusPath;
  // Every focus change is recorded while the question opens, to show Confirm never held the keys
  // on the way.
  const QMetaObject::Connection watch = connect(window.get(), &QQuickWindow::activeFocusItemChanged, this, [&] {
    focusPath << (window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString());
  });
  QVERIFY(QmlTestHost::pressAccessibly(deleteEntry));
  QObject *dialog = page->findChild<QObject *>(QStringLiteral("deleteDialog"));
  QTRY_VERIFY(dialog->property("opened").toBool());
  // Cancel has the keys first, so a stray Enter deletes nothing.
  QTRY_VERIFY(window->activeFocusItem() && window->activeFocusItem()->objectName() == u"cancelButton"_qs);
  // Disconnected once Cancel has the keys, so later focus moves no longer add to the recorded
  // path.
  disconnect(watch);
  QVERIFY2(!focusPath.contains(u"confirmButton"_qs), qPrintable(focusPath.join(u',')));
  QCOMPARE(accessibleName(window->activeFocusItem()), u"Cancel"_qs);
  // Tab stays inside the dialog.
  QQuickItem *dialogItem = qobject_cast<QQuickItem *>(dialog->property("contentItem").value<QObject *>());
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(window.get(), Qt::Key_Tab);
    QQuickItem *focused = window->activeFocusItem();
    // Four Tabs stay inside the dialog's content item, the content item itself counted.
    QVERIFY(focused && dialogItem && (dialogItem == focused || dialogItem->isAncestorOf(focused)));
  }
  // Escape closes the dialog only; the page stays and gets the keys back.
  QTest::keyClick(window.get(), Qt::Key_Escape);
  QTRY_VERIFY(!dialog->property("visible").toBool());
  QCOMPARE(AppRouter::shared().depth(), 2);
  QCOMPARE(folderCount(QStringLiteral("Keyed")), 1);
  // The keys go back to the page or an item inside it, and the folder is still stored once.
  QTRY_VERIFY(window->activeFocusItem() && (window->activeFocusItem() == page || page->isAncestorOf(window->activeFocusItem())));
  window.reset();
}

// Run under xvfb-run with VELISTO_SHOT_DIR set to look at the screens.
void TestBookmarkPagesQml::screenshots() {
  // Screens are saved only when the environment names a directory; otherwise the slot is skipped.
  m_shots = qEnvironmentVariable("VELISTO_SHOT_DIR");
  if (m_shots.isEmpty()) QSKIP("VELISTO_SHOT_DIR is not set");
  QDir().mkpath(m_shots);
  BookmarkProvider &provider = BookmarkProvider::shared();
  StdoutCapture quiet;
  QCoro::waitFor(provider.loadOnce(u"en"_qs));
  // Two user folders, the first with two posts so its folder page shows two rows.
  const std::optional<qint64> id = QCoro::waitFor(provider.insertFolder(Folder::defaultInit(QColor::fromRgba(0xff3f51b5), u"Read later"_qs)));
  QCoro::waitFor(provider.insertFolder(Folder::defaultInit(QColor::fromRgba(0xffffc107), u"পছন্দের লেখা"_qs)));
  for (qint64 p : {1001, 1002}) {
    Post post = *QCoro::waitFor(Methods::getSingleByID(p, u"velisto"_qs)).value;
    QCoro::waitFor(provider.insertPostInFolder(*id, post));
  }
  QCoro::waitFor(provider.load());
  // Theme and window size are kept to be restored after the shots.
  const AppThemeData before = ThemeProvider::shared().appThemeData();
  const QSize windowBefore = m_window.size();
  // Two sizes times two palettes make four sets of shots, each named by palette and width.
  for (const QSize &size : {QSize(1100, 760), QSize(420, 760)})
  for (const QString &palette : {QStringLiteral("green"), QStringLiteral("dark")}) {
    m_window.resize(size);
    QTRY_COMPARE(m_window.size(), size);
    const QString name = palette + u"_"_qs + QString::number(size.width());
    showPalette(palette);
    {
      auto page = make(QStringLiteral("PageFolders.qml"));
      auto *state = qobject_cast<PageFoldersState *>(page->property("pageState").value<QObject *>());
      QTRY_VERIFY(state->loadedOnce());
      shoot(QStringLiteral("folders_") + name);
      // Export mode with the first row ticked, shot before leaving the mode.
      QCoro::waitFor(state->enterExportMode());
      state->tapFolder(0);
      shoot(QStringLiteral("folders_export_") + name);
      state->leaveExportMode();
      state->openImport();
      QObject *sheet = popupNamed(page.get(), QStringLiteral("importSheet"));
      QTRY_VERIFY(sheet->property("opened").toBool());
      auto *body = qobject_cast<QQuickItem *>(sheet->property("body").value<QObject *>());
      // The same refused colour as in importShowsItsError, so the import sheet shows its error
      // alert for the shot.
      QGuiApplication::clipboard()->setText(QStringLiteral("[{\"name\":\"x\",\"color_hex\":\"#fff\",\"items\":[]}]"));
      auto *importState = qobject_cast<ImportModalState *>(body->property("sheetState").value<QObject *>());
      importState->paste();
      QCoro::waitFor(importState->import());
      shoot(QStringLiteral("import_error_") + name);
      QMetaObject::invokeMethod(sheet, "close");
      QTRY_VERIFY(!sheet->property("visible").toBool());
      // The delete question for row 1, cancelled after the shot so nothing is removed.
      state->menuSelected(1, QStringLiteral("delete"));
      QObject *dialog = popupNamed(page.get(), QStringLiteral("deleteDialog"));
      QTRY_VERIFY(dialog->property("opened").toBool());
      shoot(QStringLiteral("delete_dialog_") + name);
      state->cancelDelete();
      QTRY_VERIFY(!dialog->property("visible").toBool());
      // A second round of export mode, this time confirmed so the export sheet opens.
      QCoro::waitFor(state->enterExportMode());
      state->tapFolder(0);
      QCoro::waitFor(state->startExport());
      QObject *exportSheet = popupNamed(page.get(), QStringLiteral("exportSheet"));
      QTRY_VERIFY(exportSheet->property("opened").toBool());
      shoot(QStringLiteral("export_sheet_") + name);
      QMetaObject::invokeMethod(exportSheet, "close");
      QTRY_VERIFY(!exportSheet->property("visible").toBool());
    }
    {
      Folder folder = QCoro::waitFor(provider.getAllFolders(false, QList<qint64>{*id})).value.first();
      AppRouter::shared().pushNamedRoute(QStringLiteral("/single-folder"), {{QStringLiteral("folder"), QVariant::fromValue(folder)}});
      auto page = make(QStringLiteral("PageFolderSingle.qml"), {{QStringLiteral("routeIndex"), AppRouter::shared().depth() - 1}});
      QTRY_COMPARE(itemsNamed(page.get(), QStringLiteral("folderItemRow")).size(), 2);
      shoot(QStringLiteral("folder_page_") + name);
      AppRouter::shared().pop();
    }
    {
      // The folder list stands behind the editor so the shot shows the dialog over a page.
      auto background = make(QStringLiteral("PageFolders.qml"));
      auto editor = make(QStringLiteral("PageCreateFolder.qml"), {{QStringLiteral("isDialog"), true}});
      auto *state = qobject_cast<PageCreateFolderState *>(editor->property("editorState").value<QObject *>());
      state->setName(u"Poems"_qs);
      state->selectColor(QColor::fromRgba(0xff9c27b0));
      shoot(QStringLiteral("editor_") + name);
    }
    {
      const Post post = *QCoro::waitFor(Methods::getSingleByID(1001, u"velisto"_qs)).value;
      AppRouter::pushSingle(std::nullopt, false, [] {}, post);
      auto reader = make(QStringLiteral("PageSingle.qml"), {{QStringLiteral("routeIndex"), AppRouter::shared().depth() - 1}});
      auto *readerState = qobject_cast<PageSingleState *>(reader->property("pageState").value<QObject *>());
      readerState->selectMenu(QStringLiteral("bookmark"));
      QObject *sheetPopup = popupNamed(reader.get(), QStringLiteral("bookmarkSheet"));
      QTRY_VERIFY(sheetPopup->property("opened").toBool());
      QTRY_VERIFY(!itemsNamed(m_window.contentItem(), QStringLiteral("addBookmarkRow")).isEmpty());
      // The sheet grew to its content after the data arrived.
      QTRY_VERIFY(sheetPopup->property("height").toDouble() > 200);
      shoot(QStringLiteral("add_to_folder_") + name);
      QMetaObject::invokeMethod(sheetPopup, "close");
      AppRouter::shared().pop();
    }
  }
  m_window.resize(windowBefore);
  QCoro::waitFor(ThemeProvider::shared().changeTheme(before));
}

// A stray Enter on the delete question keeps the folder: Cancel has the keys
// first. The question is read with its title and text.
void TestBookmarkPagesQml::deleteQuestionStartsOnCancel() {
  newFolder(u"Keep me"_qs);
  auto page = make(QStringLiteral("PageFolders.qml"));
  auto *state = qobject_cast<PageFoldersState *>(page->property("pageState").value<QObject *>());
  QTRY_VERIFY(state->loadedOnce());
  state->menuSelected(1, QStringLiteral("delete"));
  QObject *dialog = popupNamed(page.get(), QStringLiteral("deleteDialog"));
  QTRY_VERIFY(dialog->property("opened").toBool());
  // The dialog exposes its Cancel button as a property, and that button must hold the keys when it
  // opens.
  QQuickItem *cancel = qobject_cast<QQuickItem *>(dialog->property("cancelButton").value<QObject *>());
  QTRY_VERIFY(cancel && cancel->hasActiveFocus());
  // The popup's own item is the dialog on the bus.
  checkDialog(dialog->property("contentItem").value<QQuickItem *>()->parentItem(), u"ডিলিট?"_qs,
              u"This will delete Keep me"_qs);
  // Return lands on Cancel, so the folder is still stored after the dialog closes.
  QTest::keyClick(&m_window, Qt::Key_Return);
  QTRY_VERIFY(!dialog->property("visible").toBool());
  QCOMPARE(folderCount(QStringLiteral("Keep me")), 1);
}

// A screen reader's press on the delete question's buttons answers it once.
void TestBookmarkPagesQml::deleteQuestionAnswersAScreenReader_data() {
  // button names a property of the dialog holding that button; left is how many folders of that
  // name remain.
  QTest::addColumn<QString>("button");
  QTest::addColumn<qint64>("left"); // folders of the name after the press
  QTest::newRow("Cancel keeps the folder") << u"cancelButton"_qs << qint64(1);
  QTest::newRow("Confirm deletes it") << u"confirmButton"_qs << qint64(0);
}

void TestBookmarkPagesQml::deleteQuestionAnswersAScreenReader() {
  QFETCH(QString, button);
  QFETCH(qint64, left);
  newFolder(u"Asked"_qs);
  auto page = make(QStringLiteral("PageFolders.qml"));
  auto *state = qobject_cast<PageFoldersState *>(page->property("pageState").value<QObject *>());
  QTRY_VERIFY(state->loadedOnce());
  int asked = -1;
  for (qsizetype i = 0; i < BookmarkProvider::shared().folders().size(); ++i)
    if (BookmarkProvider::shared().folders()[i].name == u"Asked"_qs) asked = int(i);
  // The folder's index in the provider's list, used to open the question and, for Cancel, to find
  // the folder again.
  QVERIFY(asked >= 0);
  state->menuSelected(asked, QStringLiteral("delete"));
  QObject *dialog = popupNamed(page.get(), QStringLiteral("deleteDialog"));
  QTRY_VERIFY(dialog->property("opened").toBool());
  // The column's text doubles as the property name; the object read from it receives the
  // accessible press.
  QVERIFY(QmlTestHost::pressAccessibly(dialog->property(button.toUtf8()).value<QObject *>()));
  QTRY_VERIFY(!dialog->property("visible").toBool());
  QVERIFY(!state->confirmOpen());
  // The count settles at 1 after Cancel and 0 after Confirm, the press answered once.
  QTRY_COMPARE(folderCount(QStringLiteral("Asked")), left);
  // After Cancel the kept folder is deleted through the provider, found by the index taken before
  // the question.
  if (left) QVERIFY(QCoro::waitFor(BookmarkProvider::shared().deleteFolder(
      *BookmarkProvider::shared().folders()[asked].id)).ok());
}

// The clear button, by mouse, by Enter or by a screen reader's press,
// empties the box and leaves the keys in it.
void TestBookmarkPagesQml::clearKeepsTheKeysInTheBox_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("click") << u"click"_qs;
  QTest::newRow("enter") << u"enter"_qs;
  QTest::newRow("accessible press") << u"press"_qs;
}
void TestBookmarkPagesQml::clearKeepsTheKeysInTheBox() {
  QFETCH(QString, how);
  auto editor = make(QStringLiteral("PageCreateFolder.qml"), {{QStringLiteral("isDialog"), true}});
  auto *state = qobject_cast<PageCreateFolderState *>(editor->property("editorState").value<QObject *>());
  QQuickItem *field = one(editor.get(), QStringLiteral("inputField"));
  field->forceActiveFocus();
  typeText(QStringLiteral("Old"));
  QQuickItem *clear = one(editor.get(), QStringLiteral("clearButton"));
  // The slot waits for the clear button to show once the box has text.
  QTRY_VERIFY(clear->isVisible());
  // The button's accessible name joins Clear with the box's own name.
  QCOMPARE(accessibleName(clear), u"Clear Folder name"_qs);
  // Three ways to press clear: a click in its middle, Return with tab focus, or the accessible
  // press.
  if (how == u"click") {
    QTest::mouseClick(&m_window, Qt::LeftButton, {}, clear->mapToScene(QPointF(clear->width() / 2, clear->height() / 2)).toPoint());
  } else if (how == u"enter") {
    clear->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(clear->hasActiveFocus());
    QTest::keyClick(&m_window, Qt::Key_Return);
  } else {
    QVERIFY(QmlTestHost::pressAccessibly(clear));
  }
  // The name empties and the keys end up in the box.
  QTRY_COMPARE(state->name(), QString());
  QTRY_VERIFY(field->hasActiveFocus());
  // Typing right after the clear proves the box has the keys: the name becomes New alone.
  typeText(QStringLiteral("New"));
  QCOMPARE(state->name(), u"New"_qs);
}

// Every sheet and dialog of the bookmarks is announced with its title and
// text; the boxes and the colour swatches have names.
void TestBookmarkPagesQml::sheetsAndBoxesHaveNames() {
  newFolder(u"Mine"_qs);
  auto page = make(QStringLiteral("PageFolders.qml"));
  auto *state = qobject_cast<PageFoldersState *>(page->property("pageState").value<QObject *>());
  QTRY_VERIFY(state->loadedOnce());

  state->openImport();
  QObject *importSheet = popupNamed(page.get(), QStringLiteral("importSheet"));
  QTRY_VERIFY(importSheet->property("opened").toBool());
  auto *importBody = qobject_cast<QQuickItem *>(importSheet->property("body").value<QObject *>());
  // A screen reader meets the sheet as the popup's own item, named by the body.
  checkDialog(importSheet->property("contentItem").value<QQuickItem *>()->parentItem(), u"Import Bookmarks"_qs,
              u"Paste your saved export text, then click Import..."_qs);
  // The import box's own input field is named for what goes in it.
  QCOMPARE(accessibleName(one(one(importBody, QStringLiteral("importText")), QStringLiteral("inputField"))),
           u"Pasted export text"_qs);
  QMetaObject::invokeMethod(importSheet, "close");
  QTRY_VERIFY(!importSheet->property("visible").toBool());

  // A folder is ticked and exported so the export sheet opens with text.
  QCoro::waitFor(state->enterExportMode());
  state->tapFolder(0);
  QCoro::waitFor(state->startExport());
  QObject *exportSheet = popupNamed(page.get(), QStringLiteral("exportSheet"));
  QTRY_VERIFY(exportSheet->property("opened").toBool());
  auto *exportBody = qobject_cast<QQuickItem *>(exportSheet->property("body").value<QObject *>());
  checkDialog(exportSheet->property("contentItem").value<QQuickItem *>()->parentItem(), u"Export Bookmarks"_qs,
              u"Copy and save this whole text somewhere! Don't edit this manually, unless you know what you are doing! :)"_qs);
  QQuickItem *exportField = one(one(exportBody, QStringLiteral("exportText")), QStringLiteral("inputField"));
  QCOMPARE(accessibleName(exportField), u"Export text"_qs);
  // The field's accessible value is the export text itself, starting with the Mine folder.
  QVERIFY(accessibleText(exportField, QAccessible::Value).startsWith(u"[{\"name\":\"Mine\""_qs));
  QMetaObject::invokeMethod(exportSheet, "close");
  QTRY_VERIFY(!exportSheet->property("visible").toBool());
  page.reset();

  auto editor = make(QStringLiteral("PageCreateFolder.qml"), {{QStringLiteral("isDialog"), true}});
  // As a dialog the editor's root item is itself announced with its title; its text is not
  // checked.
  checkDialog(editor.get(), u"Create new folder"_qs, QString());
  QCOMPARE(accessibleName(one(editor.get(), QStringLiteral("inputField"))), u"Folder name"_qs);
  auto *editorState = qobject_cast<PageCreateFolderState *>(editor->property("editorState").value<QObject *>());
  // Red is the second swatch; choosing it makes that swatch checked for a screen reader and leaves
  // the first unchecked.
  editorState->selectColor(AppColor::folderColors().at(1));
  QQuickItem *red = one(editor.get(), QStringLiteral("swatch_1"));
  QCOMPARE(accessibleName(red), u"Red"_qs);
  QAccessibleInterface *face = QAccessible::queryAccessibleInterface(red);
  QTRY_VERIFY(face->state().checked);
  QVERIFY(!QAccessible::queryAccessibleInterface(one(editor.get(), QStringLiteral("swatch_0")))->state().checked);
  // What a running screen reader reads: radio buttons, the chosen one checked.
  QVERIFY(red->inherits("QQuickRadioButton"));
  QVERIFY(red->property("checked").toBool());
  QVERIFY(!one(editor.get(), QStringLiteral("swatch_0"))->property("checked").toBool());
  editor.reset();

  const Post post = contentPost(1001);
  auto sheet = make(QStringLiteral("ComponentAddBookmark.qml"), {{QStringLiteral("post"), QVariant::fromValue(post)}});
  // The add sheet's name is its title prefix followed by the post's title.
  checkDialog(sheet.get(), u"Bookmark: "_qs + post.postTitle, QString());
}

// The colours are one Tab stop however many the arrows visit: the chosen
// one. Tab leaves the group and Shift+Tab comes back to the chosen colour.
void TestBookmarkPagesQml::swatchesAreOneTabStop() {
  auto editor = make(QStringLiteral("PageCreateFolder.qml"), {{QStringLiteral("isDialog"), true}});
  QVERIFY(editor);
  auto *state = qobject_cast<PageCreateFolderState *>(editor->property("editorState").value<QObject *>());
  // The first colour is chosen so the walk starts from swatch_0 holding the keys.
  state->selectColor(AppColor::folderColors().at(0));
  QQuickItem *first = one(editor.get(), QStringLiteral("swatch_0"));
  QVERIFY(first);
  first->forceActiveFocus(Qt::TabFocusReason);
  QTRY_VERIFY(first->hasActiveFocus());
  const int count = int(PageCreateFolderState::swatches().size());
  // Right moves to the next swatch each press; with the seven swatches the state offers, six
  // presses reach swatch_6.
  for (int i = 1; i < count; ++i) {
    QTest::keyClick(&m_window, Qt::Key_Right);
    QTRY_VERIFY(one(editor.get(), QStringLiteral("swatch_") + QString::number(i))->hasActiveFocus());
  }
  // Left moves back one, to swatch_5 of seven, and the chosen colour follows the arrow, so
  // swatch_5's colour is now selected.
  QTest::keyClick(&m_window, Qt::Key_Left);
  QQuickItem *chosen = one(editor.get(), QStringLiteral("swatch_") + QString::number(count - 2));
  QTRY_VERIFY(chosen->hasActiveFocus());
  QCOMPARE(state->selectedColorHex(), AppColor::folderColors().at(count - 2).name(QColor::HexArgb));
  // Lists swatches that accept Tab focus; exactly one, the chosen swatch, is expected whether or
  // not it holds the keys.
  const auto stops = [&] {
    QStringList found;
    for (int i = 0; i < count; ++i)
      if (QQuickItem *swatch = one(editor.get(), QStringLiteral("swatch_") + QString::number(i));
          swatch->activeFocusOnTab())
        found << swatch->objectName();
    return found;
  };
  QCOMPARE(stops(), QStringList{chosen->objectName()});
  QTest::keyClick(&m_window, Qt::Key_Tab);
  QTRY_VERIFY(!chosen->hasActiveFocus());
  QCOMPARE(stops(), QStringList{chosen->objectName()});
  // The focused item must no longer lie inside the swatch row.
  QVERIFY(!one(editor.get(), QStringLiteral("swatches"))->isAncestorOf(m_window.activeFocusItem()));
  QTest::keyClick(&m_window, Qt::Key_Backtab);
  QTRY_VERIFY(chosen->hasActiveFocus());
}

// Page Down, Page Up, Home, End and the arrows scroll the folder list and a
// folder's page, from a row that has the keys.
void TestBookmarkPagesQml::listsScrollByKeys_data() {
  // Two rows: the folder list filled with folders, and a folder page filled with items.
  QTest::addColumn<bool>("folderPage");
  QTest::newRow("folder list") << false;
  QTest::newRow("folder page") << true;
}
void TestBookmarkPagesQml::listsScrollByKeys() {
  QFETCH(bool, folderPage);
  BookmarkProvider &provider = BookmarkProvider::shared();
  const qint64 full = newFolder(u"Full"_qs);
  if (folderPage) {
    // Up to 40 posts of the sample site, in id order, each stored in the one folder.
    const DbResult<DbRows> posts = await(Repo::shared().dbMain->rawQuery(
        QStringLiteral("SELECT ID, site FROM posts WHERE site = 'velisto' ORDER BY ID LIMIT 40")));
    for (const DbRow &row : posts.value)
      QVERIFY(QCoro::waitFor(provider.insertPostInFolder(full, contentPost(row.value(u"ID"_qs).toLongLong(),
                                                                            row.value(u"site"_qs).toString()))).ok());
  } else {
    for (int i = 0; i < 40; ++i) newFolder(QStringLiteral("Shelf %1").arg(i));
  }
  std::unique_ptr<QQuickItem> page;
  QString listName;
  QString rowName;
  if (folderPage) {
    Folder folder = QCoro::waitFor(provider.getAllFolders(false, QList<qint64>{full})).value.first();
    AppRouter::shared().pushNamedRoute(QStringLiteral("/single-folder"), {{QStringLiteral("folder"), QVariant::fromValue(folder)}});
    page = make(QStringLiteral("PageFolderSingle.qml"), {{QStringLiteral("routeIndex"), AppRouter::shared().depth() - 1}});
    listName = u"folderItems"_qs;
    rowName = u"folderItemRow"_qs;
  } else {
    page = make(QStringLiteral("PageFolders.qml"));
    listName = u"folderList"_qs;
    rowName = u"folderRow"_qs;
  }
  QTRY_VERIFY(itemsNamed(page.get(), rowName).size() > 3);
  QQuickItem *list = one(page.get(), listName);
  // At least twice the list's height, so Page Down and Page Up have room to move in both
  // directions.
  QTRY_VERIFY(list->property("contentHeight").toDouble() > list->height() * 2);
  // The list's header takes its Export and Import row once the folders are there.
  if (!folderPage) QTRY_VERIFY(one(page.get(), QStringLiteral("exportImportRow"))->isVisible());
  // Lets the list settle its layout before the keys are sent.
  QTest::qWait(200);
  QQuickItem *first = itemsNamed(page.get(), rowName).first();
  first->forceActiveFocus(Qt::TabFocusReason);
  QTRY_VERIFY(first->hasActiveFocus());
  // Scroll position measured from the list's origin, since contentY can start at a value other
  // than zero.
  const auto y = [list] { return list->property("contentY").toDouble() - list->property("originY").toDouble(); };
  QTest::keyClick(&m_window, Qt::Key_Home);
  QTRY_COMPARE(y(), 0.0);
  QTest::keyClick(&m_window, Qt::Key_Down);
  // Down moves by the shared scroll step, exactly kScrollStep from the top.
  QTRY_COMPARE(y(), SharedViews::kScrollStep);
  QTest::keyClick(&m_window, Qt::Key_PageDown);
  // Page Down moves by most of a page, more than 80 percent of the list's height.
  QTRY_VERIFY(y() > list->height() * 0.8);
  QTest::keyClick(&m_window, Qt::Key_End);
  const double bottom = list->property("contentHeight").toDouble() - list->height();
  // End reaches the bottom, content height minus list height, within a pixel.
  QTRY_VERIFY(qAbs(y() - bottom) < 1);
  QTest::keyClick(&m_window, Qt::Key_PageUp);
  // Page Up moves back more than 80 percent of a page from the bottom.
  QTRY_VERIFY(y() < bottom - list->height() * 0.8);
  QTest::keyClick(&m_window, Qt::Key_Home);
  QTRY_COMPARE(y(), 0.0);
}

// The first folder row sits below the top of the list with room for its
// focus ring, which a list flush under the app bar would cut.
void TestBookmarkPagesQml::firstFolderRowClearOfTheTop() {
  // Built embedded, as the list appears under the application's bar.
  auto page = make(QStringLiteral("PageFolders.qml"), {{QStringLiteral("embedded"), true}});
  auto *state = qobject_cast<PageFoldersState *>(page->property("pageState").value<QObject *>());
  QTRY_VERIFY(state->loadedOnce());
  QQuickItem *list = one(page.get(), QStringLiteral("folderList"));
  QQuickItem *row = nullptr;
  QTRY_VERIFY((row = itemsNamed(page.get(), QStringLiteral("folderRow")).value(0)) != nullptr);
  const QPointF top = row->mapToItem(list, QPointF(0, 0));
  // The first row's top, in the list's coordinates, has to be at least 8 pixels down.
  QVERIFY2(top.y() >= 8, qPrintable(QString::number(top.y())));
}

// QTEST_MAIN creates the application object the GUI slots need and runs them; the moc include
// supplies the meta-object code for this file's Q_OBJECT class.
QTEST_MAIN(TestBookmarkPagesQml)
#include "tst_bookmark_pages_qml.moc"
