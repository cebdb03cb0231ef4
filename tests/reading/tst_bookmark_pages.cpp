#include "stdout_capture.h"
#include "test_await.h"
#include "test_content_db.h"
#include "test_env.h"
#include "reading/bookmark_user_db.h"

#include "reading/bookmark/bookmark_provider.h"
#include "reading/bookmark/bookmark_sheets_state.h"
#include "reading/bookmark/page_create_folder_state.h"
#include "reading/bookmark/page_folder_single_state.h"
#include "reading/bookmark/page_folders_state.h"
#include "shell/app_router.h"
#include "shell/constants/app_color.h"
#include "store/helper/global.h"
#include "store/helper/methods_db.h"
#include "store/repo/repo.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <nlohmann/json.hpp>

// The rules of the folder list, folder page, editor and sheets, without views.
namespace {
using namespace BookmarkUserDb;

int indexOfFolder(const QString &name) {
  const QList<Folder> &folders = BookmarkProvider::shared().folders();
  for (qsizetype i = 0; i < folders.size(); ++i)
    if (folders[i].name == name) return int(i);
  return -1;
}

QStringList toastsOf(const QSignalSpy &spy) {
  QStringList out;
  for (const QList<QVariant> &args : spy) out << args.first().toString();
  return out;
}
} // namespace

class TestBookmarkPages : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  int m_userDbCounter = 0;

private slots:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    const auto error = useSampleDatabases(m_dir, true);
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
  }

  void init() {
    BOOKMARK_FRESH_USER_DB(m_dir, m_userDbCounter);
    AppRouter::resetForTest();
    AppRouter::shared().reportInitialRoute();
  }

  void cleanup() { QCoro::waitFor(BookmarkProvider::shared().waitForPendingWrites()); }

  // Normal -> export (user folders only, empty selection) -> normal (history back).
  void exportModeAndSelection() {
    newFolder(u"A"_qs);
    const qint64 b = newFolder(u"B"_qs);
    StdoutCapture quiet;
    QCoro::waitFor(BookmarkProvider::shared().loadOnce(u"en"_qs));
    PageFoldersState state;
    QVERIFY(state.showExportImport());
    QVERIFY(BookmarkProvider::shared().folders().first().isLastRead());

    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    QCoro::waitFor(state.enterExportMode());
    QVERIFY(state.exportMode());
    QCOMPARE(state.modeHeading(), u"Select folders to export"_qs);
    QVERIFY(!state.showExportImport());
    QVERIFY(!BookmarkProvider::shared().getLastReadFolderFromCache());

    // Nothing selected: a toast, and export mode stays.
    QSignalSpy exports(&state, &PageFoldersState::exportRequested);
    QCoro::waitFor(state.startExport());
    QCOMPARE(toastsOf(toasts), QStringList{u"Please select at least one folder to export!"_qs});
    QVERIFY(state.exportMode());
    QCOMPARE(exports.count(), 0);

    // A tap selects, a second tap unselects; opening a folder does not happen.
    const int depth = AppRouter::shared().depth();
    state.tapFolder(indexOfFolder(u"B"_qs));
    QCOMPARE(state.selectedIds(), QList<qint64>{b});
    state.tapFolder(indexOfFolder(u"A"_qs));
    state.tapFolder(indexOfFolder(u"A"_qs));
    QCOMPARE(state.selectedIds(), QList<qint64>{b});
    QCOMPARE(AppRouter::shared().depth(), depth);

    QCoro::waitFor(state.startExport());
    QCOMPARE(exports.count(), 1);
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(exports.first().first().toString().toStdString());
    QCOMPARE(json.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(json[0]["name"].get<std::string>()), u"B"_qs);

    // Leaving clears the selection and brings the history folder back.
    state.leaveExportMode();
    QVERIFY(!state.exportMode());
    QVERIFY(state.selectedIds().isEmpty());
    QTRY_VERIFY(BookmarkProvider::shared().getLastReadFolderFromCache().has_value());

    // Re-entering starts with an empty selection.
    QCoro::waitFor(state.enterExportMode());
    QVERIFY(state.selectedIds().isEmpty());
  }

  // Whatever reads the list again while export mode is on (the editor
  // closing, a tick in the reader's sheet), the history folder is not offered,
  // cannot be selected and is never exported; the keys start on the first box.
  void exportModeNeverOffersHistory_data() {
    QTest::addColumn<QString>("reload");
    QTest::newRow("a row's Edit closed") << u"editor"_qs;
    QTest::newRow("the add button's editor closed") << u"addButton"_qs;
    QTest::newRow("a tick in the reader's sheet") << u"sheet"_qs;
  }
  void exportModeNeverOffersHistory() {
    QFETCH(QString, reload);
    const qint64 a = newFolder(u"A"_qs);
    StdoutCapture quiet;
    BookmarkProvider &provider = BookmarkProvider::shared();
    QCoro::waitFor(provider.loadOnce(u"en"_qs));
    PageFoldersState state;
    QSignalSpy focus(&state, &PageFoldersState::focusRowRequested);
    QCoro::waitFor(state.enterExportMode());
    QCOMPARE(focus.count(), 1);
    QCOMPARE(focus.first().first().toInt(), 0);

    if (reload == u"editor") {
      state.menuSelected(0, u"edit"_qs);
      QCoro::waitFor(state.closeEditor());
    } else if (reload == u"addButton") {
      PageCreateFolderState editor;
      editor.closed();
      QTRY_VERIFY(provider.getLastReadFolderFromCache().has_value());
    } else {
      ComponentAddBookmarkState sheet;
      const Post post = *QCoro::waitFor(Methods::getSingleByID(1001, u"velisto"_qs)).value;
      sheet.setPost(QVariant::fromValue(post));
      QTRY_VERIFY(sheet.ready());
      QCoro::waitFor(sheet.toggle(0));
    }
    // The cache has the history again, for the reader's history step ...
    QVERIFY(provider.getLastReadFolderFromCache().has_value());
    QVERIFY(state.exportMode());
    // ... but the list shows the user folders only.
    const QList<Folder> shown = state.shownFolders();
    QVERIFY(std::none_of(shown.cbegin(), shown.cend(), [](const Folder &f) { return f.isLastRead(); }));
    QCOMPARE(state.folders().size(), shown.size());
    for (int row = 0; row < shown.size(); ++row) state.tapFolder(row);
    QVERIFY(!state.selectedIds().contains(*provider.getLastReadFolderFromCache()->id));
    QVERIFY(state.selectedIds().contains(a));

    QSignalSpy exports(&state, &PageFoldersState::exportRequested);
    QCoro::waitFor(state.startExport());
    QCOMPARE(exports.count(), 1);
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(exports.first().first().toString().toStdString());
    QCOMPARE(json.size(), std::size_t(shown.size()));
  }

  // A tick changes its row in place: one row's inFolder, no new rows while
  // the folders stay the same (a rebuilt row takes the focus anew and a
  // screen reader reads it again); a new folder makes them again.
  void sheetRowsChangeInPlace() {
    for (const QString &name : {u"A"_qs, u"B"_qs, u"C"_qs}) newFolder(name);
    BookmarkProvider &provider = BookmarkProvider::shared();
    QCoro::waitFor(provider.load());
    ComponentAddBookmarkState sheet;
    const Post post = *QCoro::waitFor(Methods::getSingleByID(1001, u"velisto"_qs)).value;
    sheet.setPost(QVariant::fromValue(post));
    QTRY_VERIFY(sheet.ready());
    AddBookmarkRows *rows = sheet.rowsModel();
    QCOMPARE(rows->rowCount(), 3);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    QSignalSpy settled(&sheet, &ComponentAddBookmarkState::tickSettled);
    QCoro::waitFor(sheet.toggle(1));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
    QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int>{AddBookmarkRows::InFolderRole});
    QVERIFY(sheet.inFolderAt(1) && !sheet.inFolderAt(0) && !sheet.inFolderAt(2));
    QCOMPARE(settled.count(), 1);
    QCOMPARE(settled.first().first().toInt(), 1);
    // A tap on a row that is not there is answered too: its box goes back.
    QCoro::waitFor(sheet.toggle(7));
    QCOMPARE(settled.count(), 2);
    QCOMPARE(changed.count(), 1);

    newFolder(u"D"_qs);
    QCoro::waitFor(provider.loadAddBookmarkData(post));
    QCOMPARE(reset.count(), 1);
    QCOMPARE(rows->rowCount(), 4);
    QCOMPARE(rows->data(rows->index(0), AddBookmarkRows::NameRole).toString(), u"D"_qs);
  }

  // A selection whose folders were deleted meanwhile.
  void exportOfVanishedFolders() {
    const qint64 a = newFolder(u"A"_qs);
    QCoro::waitFor(BookmarkProvider::shared().load());
    PageFoldersState state;
    QCoro::waitFor(state.enterExportMode());
    state.tapFolder(indexOfFolder(u"A"_qs));
    QVERIFY(QCoro::waitFor(BookmarkProvider::shared().deleteFolder(a)).ok());
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    QCoro::waitFor(state.startExport());
    QCOMPARE(toastsOf(toasts), QStringList{u"আপনার কোন ফোল্ডার নেই এক্সপোর্ট করার!"_qs});
  }

  void onlyHistoryOffersNoExportOrImport() {
    QCoro::waitFor(BookmarkProvider::shared().load());
    PageFoldersState state;
    QVERIFY(!state.showExportImport());
    // The history folder has no menu: its menu entries do nothing.
    state.menuSelected(0, u"delete"_qs);
    QVERIFY(!state.confirmOpen());
  }

  // Cancel closes the dialog and keeps the folder; Confirm deletes folder and items.
  void deleteWithCancelAndConfirm() {
    const qint64 a = newFolder(u"Keep or not"_qs);
    QVERIFY(QCoro::waitFor(BookmarkProvider::shared().insertPostInFolder(a, contentPost(1001))).ok());
    QCoro::waitFor(BookmarkProvider::shared().load());
    PageFoldersState state;
    const int index = indexOfFolder(u"Keep or not"_qs);
    state.menuSelected(index, u"delete"_qs);
    QVERIFY(state.confirmOpen());
    QCOMPARE(state.confirmTitle(), u"ডিলিট?"_qs);
    QCOMPARE(state.confirmContent(), u"This will delete Keep or not"_qs);
    state.cancelDelete();
    QVERIFY(!state.confirmOpen());
    QCOMPARE(rows(QStringLiteral("SELECT id FROM folders_v2 WHERE id = ?"), {a}).size(), 1);

    state.menuSelected(index, u"delete"_qs);
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    QCoro::waitFor(state.confirmDelete());
    QVERIFY(!state.confirmOpen());
    QCOMPARE(toastsOf(toasts), QStringList{u"Folder deleted!"_qs});
    QVERIFY(rows(QStringLiteral("SELECT id FROM folders_v2 WHERE id = ?"), {a}).isEmpty());
    QVERIFY(rows(QStringLiteral("SELECT id FROM items_v2 WHERE folder_id = ?"), {a}).isEmpty());
    QCOMPARE(indexOfFolder(u"Keep or not"_qs), -1);
  }

  // The deleted row's controls are gone with it: the keys go to the row
  // that took its place, or the one before it when it was the last.
  void deleteHandsTheKeysOn() {
    newFolder(u"One"_qs);
    newFolder(u"Two"_qs);
    newFolder(u"Three"_qs);
    QCoro::waitFor(BookmarkProvider::shared().load());
    const int rowsBefore = int(BookmarkProvider::shared().folders().size());
    PageFoldersState state;
    QSignalSpy focus(&state, &PageFoldersState::focusRowRequested);
    const auto remove = [&](const QString &name) {
      const int index = indexOfFolder(name);
      state.menuSelected(index, u"delete"_qs);
      QCoro::waitFor(state.confirmDelete());
      return index;
    };
    // Asked for before the change that closes the dialog, so its closing hands the keys on.
    QStringList order;
    connect(&state, &PageFoldersState::focusRowRequested, this, [&] { order << u"focus"_qs; });
    connect(&state, &PageFoldersState::changed, this, [&] { order << u"changed"_qs; });
    const int middle = remove(u"Two"_qs);
    QCOMPARE(order.mid(order.size() - 2), (QStringList{u"focus"_qs, u"changed"_qs}));
    QCOMPARE(focus.size(), 1);
    QCOMPARE(focus.takeFirst().first().toInt(), middle);
    // The oldest folder: the last user row, maybe before the history row.
    const int oldest = remove(u"One"_qs);
    const int rowsAfter = int(BookmarkProvider::shared().folders().size());
    QCOMPARE(rowsAfter, rowsBefore - 2);
    QCOMPARE(focus.takeFirst().first().toInt(), oldest < rowsAfter ? oldest : rowsAfter - 1);
    // A cancelled delete keeps the keys where they are.
    state.menuSelected(indexOfFolder(u"Three"_qs), u"delete"_qs);
    state.cancelDelete();
    QCOMPARE(focus.size(), 0);
  }

  void openingAFolderPushesItsRoute() {
    newFolder(u"A"_qs);
    QCoro::waitFor(BookmarkProvider::shared().load());
    PageFoldersState state;
    state.tapFolder(indexOfFolder(u"A"_qs));
    QCOMPARE(AppRouter::shared().currentRoute(), u"/single-folder"_qs);
    const QVariant folder = AppRouter::shared().argumentsAt(AppRouter::shared().depth() - 1).value(u"folder"_qs);
    QCOMPARE(folder.value<Folder>().name, u"A"_qs);
  }

  void editorValidation_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("toast");
    QTest::newRow("empty") << QString() << u"Enter a folder name!"_qs;
    QTest::newRow("blanks") << u"   "_qs << u"Enter a folder name!"_qs;
    QTest::newRow("tab and line break") << u"\t\n"_qs << u"Enter a folder name!"_qs;
    QTest::newRow("joiners only") << u"\u200d\u200c"_qs << u"Enter a folder name!"_qs;
    QTest::newRow("joiners and a blank") << u"\u200c \u200d"_qs << u"Enter a folder name!"_qs;
    QTest::newRow("line break inside") << u"a\nb"_qs << u"The folder name must be one line!"_qs;
    QTest::newRow("too long") << QString(FolderName::kMaxLength + 1, u'x')
                              << u"The folder name is longer than 200 characters!"_qs;
  }
  void editorValidation() {
    QFETCH(QString, name);
    QFETCH(QString, toast);
    PageCreateFolderState state;
    state.setName(name);
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    QSignalSpy finished(&state, &PageCreateFolderState::finished);
    QCoro::waitFor(state.submit());
    QCOMPARE(toastsOf(toasts), QStringList{toast});
    // The box keeps the keys on Return for a name the action refuses.
    QVERIFY(!state.nameAccepted());
    QCOMPARE(finished.count(), 0);
    QCOMPARE(rows(QStringLiteral("SELECT id FROM folders_v2 WHERE folder_type = 'multiple'")).size(), 0);
  }

  // Create makes the name unique; a second press while the first runs stores nothing more.
  void editorCreatesOnce() {
    newFolder(u"Books"_qs);
    PageCreateFolderState state;
    QCOMPARE(state.title(), u"Create new folder"_qs);
    QCOMPARE(state.buttonText(), u"Create"_qs);
    QVERIFY(AppColor::folderColors().contains(state.selectedColor()));
    state.setName(u"Books"_qs);
    state.selectColor(AppColor::folderColors().at(1));
    QSignalSpy finished(&state, &PageCreateFolderState::finished);
    QCoro::Task<> first = state.submit();
    QVERIFY(state.busy());
    QCoro::Task<> second = state.submit();
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    QCOMPARE(finished.count(), 1);
    const DbRows stored = rows(QStringLiteral("SELECT name, color_hex FROM folders_v2 WHERE name LIKE 'Books%' ORDER BY id"));
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored[1].value(u"name"_qs).toString(), u"Books (1)"_qs);
    QCOMPARE(stored[1].value(u"color_hex"_qs).toString(), u"#fff44336"_qs);
    QVERIFY(indexOfFolder(u"Books (1)"_qs) >= 0); // the list was read again
  }

  // Edit fills the editor once; the unchanged name stays, even when another folder has it.
  void editorEdits() {
    newFolder(u"A"_qs);
    const qint64 a2 = newFolder(u"A (1)"_qs, QColor::fromRgba(0xff009688));
    QCOMPARE(QCoro::waitFor(BookmarkProvider::shared().updateFolder(a2, u"A"_qs, QColor::fromRgba(0xff009688))), true);
    Folder folder = QCoro::waitFor(BookmarkProvider::shared().getAllFolders(false, QList<qint64>{a2})).value.first();
    PageCreateFolderState state;
    state.setFolder(QVariant::fromValue(folder));
    QCOMPARE(state.title(), u"Edit: \"A\""_qs);
    QCOMPARE(state.buttonText(), u"Update"_qs);
    QCOMPARE(state.name(), u"A"_qs);
    // The teal demo colour is none of the swatches: none shows as chosen.
    for (const QVariant &swatch : PageCreateFolderState::swatches()) QVERIFY(!state.isSelected(swatch.value<QColor>()));
    // A second folder set later does not overwrite what the user typed.
    state.setName(u"A"_qs);
    Folder other = folder;
    other.name = u"other"_qs;
    state.setFolder(QVariant::fromValue(other));
    QCOMPARE(state.title(), u"Edit: \"A\""_qs);
    state.selectColor(AppColor::folderColors().at(3));
    QVERIFY(state.isSelected(AppColor::GREEN));
    QCoro::waitFor(state.submit());
    const DbRows stored = rows(QStringLiteral("SELECT name, color_hex FROM folders_v2 WHERE id = ?"), {a2});
    QCOMPARE(stored.first().value(u"name"_qs).toString(), u"A"_qs);
    QCOMPARE(stored.first().value(u"color_hex"_qs).toString(), u"#ff33af7f"_qs);
  }

  void importSheetPasteAndGuard() {
    ImportModalState sheet;
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    // The sheet's messages show in its alert only, never as a toast as well.
    sheet.pasteText(u"  \n "_qs);
    QCOMPARE(sheet.errorText(), u"Your copied data is empty!"_qs);
    QVERIFY(toasts.isEmpty());
    QVERIFY(sheet.text().isEmpty());
    const QString text = u" [{\"name\":\"I\",\"color_hex\":\"#ff000000\",\"items\":[{\"site\":\"velisto\",\"post_id\":1001}]}] "_qs;
    sheet.pasteText(text);
    QCOMPARE(sheet.text(), text); // untrimmed

    // A second press while the import runs imports nothing more.
    QSignalSpy done(&sheet, &ImportModalState::done);
    QCoro::Task<> first = sheet.import();
    QCoro::Task<> second = sheet.import();
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    QCOMPARE(done.count(), 1);
    QCOMPARE(rows(QStringLiteral("SELECT id FROM folders_v2 WHERE name LIKE 'I%'")).size(), 1);

    // A refused text keeps the sheet open with its message.
    QSignalSpy failed(&sheet, &ImportModalState::failed);
    sheet.pasteText(u"[{\"name\":\"x\",\"color_hex\":\"#fff\",\"items\":[]}]"_qs);
    toasts.clear();
    QCoro::waitFor(sheet.import());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(sheet.errorText(), u"Error importing, \"#fff\" is not a folder colour!"_qs);
    QVERIFY(toasts.isEmpty());
    // The next action replaces the old alert: an empty clipboard says so, a
    // good paste clears it, and so do the alert's close button and the next import.
    sheet.pasteText(u""_qs);
    QCOMPARE(sheet.errorText(), u"Your copied data is empty!"_qs);
    sheet.pasteText(u"[]"_qs);
    QVERIFY(sheet.errorText().isEmpty());
    sheet.pasteText(u"nothing"_qs);
    QCoro::waitFor(sheet.import());
    QCOMPARE(sheet.errorText(), u"Error importing, maybe not a valid format!"_qs);
    sheet.dismissError();
    QVERIFY(sheet.errorText().isEmpty());
    QVERIFY(toasts.isEmpty());
  }

  // A paste takes at most what the import takes; a larger clipboard is
  // refused at once, the box is emptied and Import then takes nothing.
  void importSheetPasteLimit_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("taken");
    const qsizetype limit = ExportText::kMaxBytes;
    QTest::newRow("at the limit") << QString(limit, u'x') << true;
    QTest::newRow("one byte over") << QString(limit + 1, u'x') << false;
    // Three bytes a letter in UTF-8: fewer letters than the limit, more bytes.
    QTest::newRow("bengali over in bytes") << QString(limit / 2, QChar(0x0995)) << false;
    QTest::newRow("far over") << QString(8 * limit, u'x') << false;
  }
  void importSheetPasteLimit() {
    QFETCH(QString, clipboard);
    QFETCH(bool, taken);
    ImportModalState sheet;
    sheet.pasteText(u"[]"_qs);
    sheet.pasteText(clipboard);
    QCOMPARE(sheet.text() == clipboard, taken);
    QCOMPARE(sheet.text(), taken ? clipboard : QString());
    QCOMPARE(sheet.errorText(), taken ? QString() : BookmarkProvider::kTooLargeMessage);
    // The one-line box shows the start of the text only.
    QVERIFY(sheet.shownText().size() <= ImportModalState::kShownChars);
    QVERIFY(sheet.text().startsWith(sheet.shownText()));
    if (taken) return;
    const qsizetype before = rows(QStringLiteral("SELECT id FROM folders_v2")).size();
    QSignalSpy failed(&sheet, &ImportModalState::failed);
    QCoro::waitFor(sheet.import());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(sheet.errorText(), u"Paste your exported text first!"_qs);
    QCOMPARE(rows(QStringLiteral("SELECT id FROM folders_v2")).size(), before);
  }

  // While an import runs the box keeps the text it reads.
  void importSheetPasteWaitsForTheImport() {
    ImportModalState sheet;
    const QString text = u"[{\"name\":\"W\",\"color_hex\":\"#ff000000\",\"items\":[]}]"_qs;
    sheet.pasteText(text);
    QCoro::Task<> importing = sheet.import();
    QVERIFY(sheet.busy());
    sheet.pasteText(u"[]"_qs);
    QCOMPARE(sheet.text(), text);
    QCoro::waitFor(std::move(importing));
    QVERIFY(!sheet.busy());
    sheet.pasteText(u"[]"_qs);
    QCOMPARE(sheet.text(), u"[]"_qs);
  }

  // A screen reader names each swatch by its colour.
  void selectedSwatch() {
    PageCreateFolderState state;
    const QVariantList swatches = PageCreateFolderState::swatches();
    state.selectColor(swatches.at(4).value<QColor>());
    QCOMPARE(state.selectedSwatch(), 4);
    // Compared by hex text, alpha included, as the swatches mark it.
    state.selectColor(QColor(swatches.at(1).value<QColor>().name(QColor::HexArgb)));
    QCOMPARE(state.selectedSwatch(), 1);
    state.selectColor(QColor::fromRgba(0xff009688));
    QCOMPARE(state.selectedSwatch(), -1);
    state.setName(u"A"_qs);
    QVERIFY(state.nameAccepted());
  }

  void swatchNames() {
    QStringList names;
    for (const QVariant &swatch : PageCreateFolderState::swatches())
      names << PageCreateFolderState::colorName(swatch.value<QColor>());
    QCOMPARE(names, (QStringList{u"Cyan"_qs, u"Red"_qs, u"Amber"_qs, u"Green"_qs, u"Indigo"_qs, u"Yellow"_qs,
                                 u"Purple"_qs}));
    // The teal demo folder's colour is none of them.
    QCOMPARE(PageCreateFolderState::colorName(QColor::fromRgba(0xff009688)), u"#ff009688"_qs);
  }

  // A first load that fails ends the waiting with a message; "Try again"
  // loads once the store answers.
  void firstLoadFailureShowsError() {
    PageFoldersState page;
    BookmarkProvider &p = BookmarkProvider::shared();
    const std::optional<Database> user = Repo::shared().dbSecondary;
    Repo::shared().dbSecondary = std::nullopt;
    QSignalSpy changed(&page, &PageFoldersState::changed);
    {
      StdoutCapture quiet;
      page.build();
      QTRY_VERIFY(!page.loadError().isEmpty());
    }
    QVERIFY(changed.count() > 0);
    QVERIFY(!page.loadedOnce());
    QCOMPARE(page.loadError(), u"Your bookmarks could not be loaded."_qs);
    QVERIFY(p.isLoading());

    Repo::shared().dbSecondary = user;
    page.retry();
    QTRY_VERIFY(page.loadedOnce());
    QVERIFY(page.loadError().isEmpty());
    QVERIFY(!p.isLoading());
    QVERIFY(p.getLastReadFolderFromCache().has_value());
  }

  // The editor box follows the window only, so the reader's sheet and the
  // Bookmark tab open the same box, always inside the window.
  void editorBoxWidth_data() {
    QTest::addColumn<double>("window");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<double>("width");
    QTest::newRow("wide dialog") << 1100.0 << true << 550.0;
    QTest::newRow("narrow dialog") << 420.0 << true << 388.0;
    QTest::newRow("narrow page") << 420.0 << false << 420.0;
    QTest::newRow("just wider than the box") << 570.0 << true << 538.0;
    QTest::newRow("no window yet") << 0.0 << true << 0.0;
  }
  void editorBoxWidth() {
    QFETCH(double, window);
    QFETCH(bool, dialog);
    QFETCH(double, width);
    QCOMPARE(PageCreateFolderState::boxWidth(window, dialog), width);
  }

  // Items of missing posts are hidden, not removed; "No items" only for a folder without any.
  void folderPageRows() {
    BookmarkProvider &p = BookmarkProvider::shared();
    const qint64 f = newFolder(u"F"_qs);
    QVERIFY(QCoro::waitFor(p.insertPostInFolder(f, contentPost(1001))).ok());
    Post missing;
    missing.id = 777777;
    missing.site = u"velisto"_qs;
    missing.postTitle = u"gone"_qs;
    QVERIFY(QCoro::waitFor(p.insertPostInFolder(f, missing)).ok());
    QVERIFY(QCoro::waitFor(p.insertPostInFolder(f, contentPost(499, u"pelun"_qs))).ok());
    Folder folder = QCoro::waitFor(p.getAllFolders(false, QList<qint64>{f})).value.first();

    PageFolderSingleState state;
    state.start(folder);
    QTRY_VERIFY(state.loaded());
    QCOMPARE(state.items()->rowCount(), 2);
    QCOMPARE(state.items()->items().first().site, u"pelun"_qs); // newest first
    QVERIFY(!state.showEmpty());
    QVERIFY(state.showItemMenu());

    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    const QString title = state.items()->items().first().postTitle;
    QCoro::waitFor(state.removeItem(0));
    QCOMPARE(toastsOf(toasts), QStringList{u"Removed "_qs + title + u" from F"_qs});
    QCOMPARE(state.items()->rowCount(), 1);
    QCoro::waitFor(state.removeItem(0));
    // The missing post's row is left: an empty list, not the empty text.
    QCOMPARE(state.items()->rowCount(), 0);
    QVERIFY(!state.showEmpty());
    QCOMPARE(rows(QStringLiteral("SELECT post_id FROM items_v2 WHERE folder_id = ?"), {f}).size(), 1);

    // Opening an item pushes the reader with the full post.
    Folder g;
    g.id = newFolder(u"G"_qs);
    g.name = u"G"_qs;
    QVERIFY(QCoro::waitFor(p.insertPostInFolder(*g.id, contentPost(1002))).ok());
    PageFolderSingleState page;
    page.start(g);
    QTRY_VERIFY(page.loaded());
    QCoro::waitFor(page.openItem(0));
    QCOMPARE(AppRouter::shared().top()->pageName, u"PageSingle"_qs);
    QCOMPARE(AppRouter::shared().top()->arguments.value(u"post"_qs).value<Post>().id, qint64(1002));
    QVERIFY(AppRouter::shared().top()->arguments.value(u"post"_qs).value<Post>().author.has_value());
  }

  // Coming back to the folder page reads the items again.
  void folderPageReloadsWhenShownAgain() {
    BookmarkProvider &p = BookmarkProvider::shared();
    QCoro::waitFor(p.load());
    const Folder history = *p.getLastReadFolderFromCache();
    AppRouter::shared().pushNamedRoute(u"/single-folder"_qs, {{u"folder"_qs, QVariant::fromValue(history)}});
    PageFolderSingleState state;
    state.setRouteIndex(AppRouter::shared().depth() - 1);
    QTRY_VERIFY(state.loaded());
    QCOMPARE(state.items()->rowCount(), 0);
    QVERIFY(state.showEmpty());
    QVERIFY(!state.showItemMenu());
    AppRouter::pushSingle(std::nullopt, false, [] {}, contentPost(1001));
    QCoro::waitFor(p.insertNewPostToLastRead(contentPost(1001)));
    QCoro::waitFor(p.waitForPendingWrites());
    AppRouter::shared().pop();
    QVERIFY(!state.loaded() || state.items()->rowCount() == 1);
    QTRY_COMPARE(state.items()->rowCount(), 1);
  }
};

QTEST_MAIN(TestBookmarkPages)
#include "tst_bookmark_pages.moc"
