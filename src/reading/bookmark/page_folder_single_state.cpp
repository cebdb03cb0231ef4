/*
 * Runs one folder's page. The folder comes either from the route's "folder" argument or from
 * start(). load() reads its items through BookmarkProvider and resets FolderItemsModel with them.
 * The model keeps the items and their thumbnail URLs in two parallel lists and drops any item
 * whose post is missing. The page loads again when its route is shown again, and when the provider
 * changes it re-emits changed(). Removing an item takes the row out at once, deletes it from
 * `items_v2`, and puts the row back at the same place if the delete fails.
 */
#include "reading/bookmark/page_folder_single_state.h"

#include "reading/article/post_content.h"
#include "reading/bookmark/bookmark_provider.h"
#include "shell/app_router.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"

#include <QCoroFuture>
#include <QPointer>

#include <algorithm>

// ---------------------------------------------------------------- FolderItemsModel

int FolderItemsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

QVariant FolderItemsModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= m_items.size()) return {};
  const FolderItem &item = m_items.at(index.row());
  switch (role) {
  case PostTitleRole: return item.postTitle;
  case SubtitleRole: return item.dateFormatted();
  // The row is a valid index into m_thumbnails because reset, insertAt and removeAt always change
  // both lists together.
  case ThumbnailRole: return m_thumbnails.at(index.row());
  case HasThumbnailRole: return !m_thumbnails.at(index.row()).isEmpty();
  default: return {};
  }
}

QHash<int, QByteArray> FolderItemsModel::roleNames() const {
  return {{PostTitleRole, "postTitle"},
          {SubtitleRole, "subtitle"},
          {ThumbnailRole, "thumbnail"},
          {HasThumbnailRole, "hasThumbnail"}};
}

void FolderItemsModel::reset(QList<FolderItem> items) {
  beginResetModel();
  m_items.clear();
  m_thumbnails.clear();
  // An item whose post is not in the content database shows nothing.
  for (FolderItem &item : items) {
    if (!item.post) continue;
    const Post &post = *item.post;
    // An empty thumbnail URL, or one PostContent cannot make loadable, is stored as an empty QUrl,
    // so HasThumbnailRole reads false for that row.
    m_thumbnails.append(post.thumbnailUrl.isEmpty()
                            ? QUrl()
                            : PostContent::loadableImageUrl(post.thumbnailUrl, post.site).value_or(QUrl()));
    m_items.append(std::move(item));
  }
  endResetModel();
}

void FolderItemsModel::insertAt(int row, FolderItem item, QUrl thumbnail) {
  // The row is clamped to the current size. With 3 rows a requested row of 5 becomes 3, an append,
  // because the list may have been reloaded while a delete was awaited.
  row = std::clamp(row, 0, int(m_items.size()));
  beginInsertRows({}, row, row);
  m_items.insert(row, std::move(item));
  m_thumbnails.insert(row, std::move(thumbnail));
  endInsertRows();
}

void FolderItemsModel::removeAt(int row) {
  if (row < 0 || row >= m_items.size()) return;
  beginRemoveRows({}, row, row);
  m_items.removeAt(row);
  m_thumbnails.removeAt(row);
  endRemoveRows();
}

// ---------------------------------------------------------------- PageFolderSingleState

PageFolderSingleState::PageFolderSingleState(QObject *parent) : QObject(parent) {
  // Relays the provider's changed(), so isLoading, which is read from the provider, refreshes in
  // QML.
  connect(&BookmarkProvider::shared(), &BookmarkProvider::changed, this, &PageFolderSingleState::changed);
  connect(&AppRouter::shared(), &AppRouter::routeShownAgain, this,
          [this](int routeId, const QString &) { shownAgain(routeId); });
}

void PageFolderSingleState::setRouteIndex(int index) {
  if (index == m_routeIndex) return;
  m_routeIndex = index;
  // The route's folder is read once, at the first build.
  if (!m_folder) {
    const AppRouter::Route *route = AppRouter::shared().routeAt(index);
    if (route) {
      m_routeId = route->id;
      if (auto folder = ParseRouteArg<Folder>(route->arguments.value(QStringLiteral("folder")))) m_folder = *folder;
    }
  }
  emit changed();
  build();
}

void PageFolderSingleState::start(Folder folder) {
  m_folder = std::move(folder);
  emit changed();
  build();
}

bool PageFolderSingleState::isLoading() const { return BookmarkProvider::shared().isLoading(); }

void PageFolderSingleState::build() {
  logs(QStringLiteral("build() PageFolderSingle"));
  if (!m_loaded && m_folder) load();
}

QCoro::Task<> PageFolderSingleState::load() {
  // m_loading keeps overlapping builds from starting a second query while one is pending.
  if (m_loading || !m_folder) co_return;
  QPointer<PageFolderSingleState> self(this);
  m_loading = true;
  DbResult<QList<FolderItem>> items = co_await BookmarkProvider::shared().getFolderItems(*m_folder, true);
  if (!self) co_return;
  m_loading = false;
  // A folder that could not be read is not an empty folder.
  m_loadError.clear();
  if (!items.ok()) {
    logsErr(QStringLiteral("[PageFolderSingle] load failed: ") + *items.error);
    m_loadError = kLoadFailed;
  }
  // The count covers every item read, including those the model drops for a missing post. A folder
  // whose items all lack their posts therefore shows neither rows nor the empty text.
  m_allItems = items.value.size();
  m_model.reset(std::move(items.value));
  m_loaded = true;
  emit changed();
}

void PageFolderSingleState::shownAgain(int routeId) {
  // Back from a page this one opened: the history may have a new post on top.
  if (m_routeId < 0 || routeId != m_routeId) return;
  m_loaded = false;
  emit changed();
  build();
}

QCoro::Task<> PageFolderSingleState::openItem(int row) {
  if (row < 0 || row >= m_model.items().size()) co_return;
  const FolderItem item = m_model.items().at(row);
  if (!item.post) co_return;
  // The row holds the post without author and categories: the reader gets the full one.
  const DbResult<std::optional<Post>> full = co_await Methods::getSingleByID(item.postId, item.site);
  // Falls back to the post kept in the row when the look-up fails or the post is no longer in the
  // content database.
  const Post post = full.ok() && full.value ? *full.value : *item.post;
  AppRouter::pushSingle(std::nullopt, false, [] {}, post);
}

QCoro::Task<> PageFolderSingleState::removeItem(int row) {
  // The history folder and an unstored folder offer no delete, which matches showItemMenu.
  if (!m_folder || !m_folder->id || m_folder->isLastRead()) co_return;
  if (row < 0 || row >= m_model.items().size()) co_return;
  const FolderItem item = m_model.items().at(row);
  // The thumbnail is read before removeAt, because the restore needs it and the row's data is gone
  // afterwards.
  const QUrl thumbnail = m_model.data(m_model.index(row), FolderItemsModel::ThumbnailRole).toUrl();
  const QString folderName = m_folder->name;
  const qint64 folderId = *m_folder->id;
  QPointer<PageFolderSingleState> self(this);
  // The row goes at once, so a second press cannot reach the same item.
  m_model.removeAt(row);
  --m_allItems;
  emit changed();
  const std::optional<Database> db = bookmarkDb();
  // This starts as an error, so when no user-data database is open the item counts as not removed
  // and the row comes back.
  DbResult<qint64> removed{QStringLiteral("user-data database is not open"), 0};
  if (db) {
    const QVariantList args{folderId, item.postId, item.site};
    const DbResult<qint64> done = co_await db->deleteRows(
        QStringLiteral("items_v2"), QStringLiteral("folder_id = ? AND post_id = ? AND site = ?"), args);
    removed = done;
  }
  if (!removed.ok()) {
    logsErr(QStringLiteral("[PageFolderSingle] remove failed: ") + *removed.error);
    // The post is still in the folder: its row comes back where it was.
    if (self) {
      m_model.insertAt(row, item, thumbnail);
      ++m_allItems;
      emit changed();
    }
    toast(removeFailedMessage(item.postTitle, folderName));
    co_return;
  }
  toast(QStringLiteral("Removed ") + item.postTitle + QStringLiteral(" from ") + folderName);
}
