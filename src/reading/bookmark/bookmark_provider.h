#pragma once

#include "reading/bookmark/export_folder.h"
#include "reading/bookmark/folder.h"
#include "store/model/post.h"
#include "store/repo/database.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPair>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <QCoroTask>

#include <optional>

// The bookmark folders and the reading history, kept in `folders_v2` and
// `items_v2` of the user-data database. Caches the folder list for the
// screens (only the history folder with its items) and notifies through
// changed(). One instance for the process; QML reaches it as a singleton.
//
// Writes through the guarded operations log and read as failed; queries and
// deletes run directly and hand their error back.
class BookmarkProvider : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(bool loadedOnce READ loadedOnce NOTIFY changed)
  // Set when the first load of the run failed; empty once one succeeds.
  Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
  Q_PROPERTY(QVariantList folders READ foldersList NOTIFY changed)
  Q_PROPERTY(bool hasActualFolder READ hasActualFolder NOTIFY changed)
  Q_PROPERTY(bool hasAddBookmarkData READ hasAddBookmarkData NOTIFY changed)
  Q_PROPERTY(AddBookmarkData addBookmarkData READ addBookmarkDataOrEmpty NOTIFY changed)

public:
  // The refusal of a text larger than an import takes.
  static inline const QString kTooLargeMessage = QStringLiteral("Error importing, the text is too large!");
  // The history keeps this many posts.
  static constexpr int kLastReadLimit = 15;

  static BookmarkProvider &shared();
  // A fresh empty state (tests only).
  static void resetForTest();
  static BookmarkProvider *create(QQmlEngine *, QJSEngine *);

  bool isLoading() const { return m_isLoading; }
  bool loadedOnce() const { return m_loadedOnce; }
  QString loadError() const { return m_loadError; }
  const QList<Folder> &folders() const { return m_folders; }
  QVariantList foldersList() const;
  const std::optional<AddBookmarkData> &addBookmarkData() const { return m_addBookmarkData; }
  bool hasAddBookmarkData() const { return m_addBookmarkData.has_value(); }
  AddBookmarkData addBookmarkDataOrEmpty() const { return m_addBookmarkData.value_or(AddBookmarkData{}); }

  // --- loading ---

  // Once per run: the demo folders when the user has none, then the list. A
  // call while the first is still running returns at once. A failure sets
  // loadError and notifies, so the screens stop waiting; the next call tries again.
  QCoro::Task<> loadOnce(QString language);
  // The cached list from getAllFolders; the cache is kept on an error.
  QCoro::Task<DbStatus> load(bool notify = true, bool withLastRead = true);
  // The history folder with its items first (when asked and present), then
  // the user folders, newest first; `specificIds`, when not empty, keeps only those.
  QCoro::Task<DbResult<QList<Folder>>> getAllFolders(bool forceGetItems = false,
                                                     std::optional<QList<qint64>> specificIds = std::nullopt,
                                                     bool withLastRead = false);
  QCoro::Task<DbResult<std::optional<Folder>>> getLastReadFolderWithItems();
  std::optional<Folder> getLastReadFolderFromCache() const;
  bool hasActualFolder() const;
  // Newest first; a folder without id has none (and a log line).
  QCoro::Task<DbResult<QList<FolderItem>>> getFolderItems(Folder folder, bool withPost = false);

  // --- folders ---

  // The new folder's id; none when it was not stored. The name is made unique.
  QCoro::Task<std::optional<qint64>> insertFolder(Folder folder);
  // The name itself when no folder has it, else the first free variant
  // ("Books (1)", "Books (2)" ...). `alsoTaken` counts as taken too.
  QCoro::Task<DbResult<QString>> _getUniqueFolderName(QString name, QStringList alsoTaken = {});
  // The first folder row with exactly this name.
  static QCoro::Task<DbResult<std::optional<DbRow>>> querySingle(Database db, QString name);
  // Stores name and colour as given (names may repeat after a rename).
  QCoro::Task<bool> updateFolder(qint64 id, QString name, QColor color);
  // The folder with its items, in one transaction.
  QCoro::Task<DbStatus> deleteFolder(qint64 id);

  // --- items ---

  QCoro::Task<DbResult<bool>> doesPostExitInFolder(qint64 folderId, Post post);
  // Nothing when the post is already in the folder.
  QCoro::Task<DbStatus> insertPostInFolder(qint64 folderId, Post post);
  // Removes the post when it is in the folder, else adds it; no folder:
  // nothing. One transaction, so taps faster than the store still flip the
  // post in and out and never store it twice.
  QCoro::Task<DbStatus> togglePostInFolder(std::optional<qint64> folderId, Post post);
  QCoro::Task<DbResult<AddBookmarkData>> getAddBookmarkData(Post post);
  // Only the data of the post asked for last is kept: an answer for an
  // earlier post that arrives later is dropped.
  QCoro::Task<DbStatus> loadAddBookmarkData(Post post);

  // Records a post opened in the reader: it goes to the top of the history,
  // once, and the history keeps the newest kLastReadLimit posts. The cache
  // changes at once; the writes are started without waiting.
  // A call before the first load of the run has ended waits for it, so the
  // first reader page of a run is recorded too.
  QCoro::Task<> insertNewPostToLastRead(Post post);

  // --- demo folders ---

  QCoro::Task<> insertDemoFolderIfNotAlready(QString language);
  QCoro::Task<> insertDemoFolders(QString language);
  QCoro::Task<> _insertDemoFolder(QString name, QColor color, QList<qint64> postIds);

  // --- export and import ---

  // The folders with their items, newest first, as one compact JSON text.
  QCoro::Task<DbResult<QString>> getExportJSON(QList<Folder> folders);
  // True when folders were imported. Shows its own toasts; a refusal only
  // when `toastRefusal` (a sheet that shows lastImportError itself passes
  // false). A text that fails stores nothing.
  QCoro::Task<bool> importFolders(QString text, bool toastRefusal = true);
  // The line after a successful import that left `count` items out.
  static QString leftOutMessage(qsizetype count);
  // The message of the last import that refused its text; empty after a
  // success.
  QString lastImportError() const { return m_lastImportError; }
  // Stores the folders in the text's order, all in one transaction.
  QCoro::Task<DbStatus> _importExportFolders(QList<ExportFolder> folders);
  // What storing an import came to.
  struct ImportStored {
    std::optional<QString> error;   // for the log; none when stored
    std::optional<QString> message; // for the user, when the text is not to blame
    qsizetype skipped = 0;          // items whose post is not on this device or whose site is unknown
    bool ok() const { return !error; }
  };
  // The same, saying how many items were left out.
  QCoro::Task<ImportStored> _importExportFoldersCounted(QList<ExportFolder> folders);

  // The history writes started without waiting; tests wait for them.
  QCoro::Task<> waitForPendingWrites();

signals:
  void changed();
  // The last history write started without waiting has ended.
  void writesIdle();
  // The first load of the run has ended, well or not.
  void loadOnceEnded();

private:
  explicit BookmarkProvider(int token);

  QCoro::Task<> writeLastRead(qint64 folderId, Post post, bool present);

  bool m_isLoading = true;
  bool m_loadedOnce = false;
  bool m_loadOnceRunning = false;
  QString m_loadError;
  QList<Folder> m_folders;
  std::optional<AddBookmarkData> m_addBookmarkData;
  std::optional<QPair<QString, qint64>> m_addBookmarkWanted;
  int m_pendingWrites = 0;
  QString m_lastImportError;
};
