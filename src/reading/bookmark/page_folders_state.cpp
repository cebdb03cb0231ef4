/*
 * Runs the folders list page over the shared BookmarkProvider's cached folders, which it does not
 * copy. In normal mode a tap opens "/single-folder"; in export mode a tap toggles the folder's id
 * in m_selectedIds. Export mode is entered only after a fresh load succeeds, and leaving it
 * reloads the list. The item menu's delete goes through a confirm step held in m_confirmFolder,
 * and closeEditor refocuses the edited row. m_busy keeps the load-and-store actions from
 * overlapping, and every await is followed by a check that the page still exists.
 */
#include "reading/bookmark/page_folders_state.h"

#include "reading/bookmark/bookmark_provider.h"
#include "shell/app_router.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/user_pref.h"

#include <algorithm>
#include <utility>
#include <QPointer>

PageFoldersState::PageFoldersState(QObject *parent) : QObject(parent) {
  connect(&BookmarkProvider::shared(), &BookmarkProvider::changed, this, &PageFoldersState::changed);
}

QVariantList PageFoldersState::selectedIdsList() const {
  QVariantList list;
  for (qint64 id : m_selectedIds) list.append(id);
  return list;
}

bool PageFoldersState::loadedOnce() const { return BookmarkProvider::shared().loadedOnce(); }

QString PageFoldersState::loadError() const { return BookmarkProvider::shared().loadError(); }

QList<Folder> PageFoldersState::shownFolders() const {
  QList<Folder> folders = BookmarkProvider::shared().folders();
  // Any load with the history folder (the editor closing, a tick in the
  // reader's sheet) may come while export mode is on: the history is never
  // exported, so it is never offered.
  if (exportMode()) folders.removeIf([](const Folder &f) { return f.isLastRead(); });
  return folders;
}

QVariantList PageFoldersState::folders() const {
  QVariantList list;
  for (const Folder &folder : shownFolders()) list.append(QVariant::fromValue(folder));
  return list;
}

bool PageFoldersState::showExportImport() const {
  return !exportMode() && BookmarkProvider::shared().hasActualFolder();
}

QString PageFoldersState::confirmContent() const {
  return m_confirmFolder ? QStringLiteral("This will delete ") + m_confirmFolder->name : QString();
}

QString PageFoldersState::flagsText() const {
  // Builds the state summary that build() writes to the log.
  return QStringLiteral("PageFolders()\n  mode: %1\n  selectedIds: %2\n  loadedOnce: %3")
      .arg(modeName(), QString::number(m_selectedIds.size()), loadedOnce() ? QStringLiteral("true") : QStringLiteral("false"));
}

void PageFoldersState::build() {
  logs(flagsText());
  BookmarkProvider::shared().loadOnce(UserPref::shared().interfaceLanguage());
}

std::optional<Folder> PageFoldersState::folderAt(int index) const {
  const QList<Folder> folders = shownFolders();
  if (index < 0 || index >= folders.size()) return std::nullopt;
  return folders.at(index);
}

QCoro::Task<> PageFoldersState::enterExportMode() {
  // Returns early when export mode is already on or another action is still pending.
  if (exportMode() || m_busy) co_return;
  QPointer<PageFoldersState> self(this);
  m_busy = true;
  emit changed();
  const DbStatus loaded = co_await BookmarkProvider::shared().load(true, false);
  if (!self) co_return;
  m_busy = false;
  if (!loaded.ok()) {
    // The cache still holds the list with the history folder: choosing from
    // it would export what may no longer be there.
    logsErr(QStringLiteral("[PageFolders] export mode: the folders could not be read: ") +
            loaded.error.value_or(QString()));
    emit changed();
    toast(kExportReadFailed);
    co_return;
  }
  // The selection is cleared on entry, so ids from an earlier export session are not carried over.
  m_selectedIds.clear();
  m_mode = FolderListMode::export_;
  emit changed();
  // The Export button that held the keys is gone: they go to the first box.
  emit focusRowRequested(shownFolders().isEmpty() ? -1 : 0);
}

QCoro::Task<> PageFoldersState::leaveExport() {
  // Read before the mode is reset, so exportModeLeft fires only when export mode was actually on.
  const bool left = exportMode();
  m_mode = FolderListMode::normal;
  m_selectedIds.clear();
  emit changed();
  QPointer<PageFoldersState> self(this);
  co_await BookmarkProvider::shared().load();
  // Once the rows are read again: a new first row would take the keys.
  if (self && left) emit exportModeLeft();
}

void PageFoldersState::tapFolder(int index) {
  const std::optional<Folder> folder = folderAt(index);
  if (!folder) return;
  if (!exportMode()) {
    const QVariantMap arguments{{QStringLiteral("folder"), QVariant::fromValue(*folder)}};
    AppRouter::shared().pushNamedRoute(QStringLiteral("/single-folder"), arguments);
    return;
  }
  // The history folder and unstored folders cannot be selected.
  if (!folder->id || folder->isLastRead()) return;
  // Toggles the id: with the selection [4, 7], tapping 7 leaves [4], and tapping it again gives
  // [4, 7].
  if (!m_selectedIds.removeOne(*folder->id)) m_selectedIds.append(*folder->id);
  emit changed();
}

QCoro::Task<> PageFoldersState::startExport() {
  if (m_busy) co_return;
  if (m_selectedIds.isEmpty()) {
    toast(QStringLiteral("Please select at least one folder to export!"));
    co_return;
  }
  QPointer<PageFoldersState> self(this);
  m_busy = true;
  emit changed();
  BookmarkProvider &provider = BookmarkProvider::shared();
  const DbResult<QList<Folder>> folders = co_await provider.getAllFolders(true, m_selectedIds);
  DbResult<QString> json;
  // The JSON is built only for a non-empty result. Otherwise json keeps no error and an empty
  // value.
  if (folders.ok() && !folders.value.isEmpty()) json = co_await provider.getExportJSON(folders.value);
  if (!self) co_return;
  m_busy = false;
  emit changed();
  // A store that could not be read is not a selection without folders.
  const std::optional<QString> error = !folders.ok() ? folders.error : json.error;
  if (error) {
    logsErr(QStringLiteral("[PageFolders] export failed: ") + *error);
    toast(kExportReadFailed);
    co_return;
  }
  if (folders.value.isEmpty()) {
    toast(QStringLiteral("আপনার কোন ফোল্ডার নেই এক্সপোর্ট করার!"));
    co_return;
  }
  emit exportRequested(json.value);
}

void PageFoldersState::menuSelected(int index, const QString &value) {
  const std::optional<Folder> folder = folderAt(index);
  // The history folder offers neither edit nor delete.
  if (!folder || folder->isLastRead()) return;
  if (value == QStringLiteral("edit")) {
    // Kept so that closeEditor can move the keys back to this folder's row after the reload.
    m_editedId = folder->id;
    emit editRequested(*folder);
  } else if (value == QStringLiteral("delete")) {
    m_deletedRow = index;
    m_confirmFolder = folder;
    emit changed();
  }
}

QCoro::Task<> PageFoldersState::confirmDelete() {
  if (!m_confirmFolder || m_busy) co_return;
  const Folder folder = *m_confirmFolder;
  QPointer<PageFoldersState> self(this);
  m_busy = true;
  emit changed();
  BookmarkProvider &provider = BookmarkProvider::shared();
  DbStatus deleted;
  if (folder.id) deleted = co_await provider.deleteFolder(*folder.id);
  // The list is reloaded whether the delete worked or not, so it shows what the store now holds.
  co_await provider.load();
  if (!self) co_return;
  m_busy = false;
  m_confirmFolder.reset();
  m_mode = FolderListMode::normal;
  // Before the dialog closes, so its closing hands the keys on.
  if (deleted.ok()) emit focusRowRequested(std::min(m_deletedRow, int(shownFolders().size()) - 1));
  emit changed();
  if (!deleted.ok()) {
    logsErr(QStringLiteral("[PageFolders] delete failed: ") + *deleted.error);
    toast(kDeleteFailed);
    co_return;
  }
  toast(QStringLiteral("Folder deleted!"));
}

void PageFoldersState::cancelDelete() {
  // While a delete is running, the confirm dialog cannot be dismissed.
  if (m_busy) return;
  m_confirmFolder.reset();
  emit changed();
}

void PageFoldersState::reload() { BookmarkProvider::shared().load(); }

QCoro::Task<> PageFoldersState::closeEditor() {
  // The edited id is taken and cleared before the await, so an edit started during the reload
  // keeps its own id.
  const std::optional<qint64> edited = std::exchange(m_editedId, std::nullopt);
  QPointer<PageFoldersState> self(this);
  co_await BookmarkProvider::shared().load();
  if (!self || !edited) co_return;
  const QList<Folder> folders = shownFolders();
  for (qsizetype row = 0; row < folders.size(); ++row)
    if (folders.at(row).id == edited) emit focusRowRequested(int(row));
}
