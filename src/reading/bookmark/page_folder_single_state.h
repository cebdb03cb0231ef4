#pragma once

#include "reading/bookmark/folder.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <QCoroTask>

// The rows of a folder page: the items whose post is in the content
// database, in the loaded order. Rows are taken out in place.
class FolderItemsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS
public:
  enum Role { PostTitleRole = Qt::UserRole + 1, SubtitleRole, ThumbnailRole, HasThumbnailRole };

  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void reset(QList<FolderItem> items);
  void removeAt(int row);
  // Puts a row back (a removal the store refused).
  void insertAt(int row, FolderItem item, QUrl thumbnail);
  const QList<FolderItem> &items() const { return m_items; }

private:
  QList<FolderItem> m_items;
  QList<QUrl> m_thumbnails;
};

// One folder's page ("/single-folder"): its items with their posts, the
// item menu's delete, the reader opened from an item, and a fresh load
// whenever the user comes back to the page.
class PageFolderSingleState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The page's route on the navigator; setting it reads the folder once.
  Q_PROPERTY(int routeIndex READ routeIndex WRITE setRouteIndex NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  // Loaded and the folder has no items at all.
  Q_PROPERTY(bool showEmpty READ showEmpty NOTIFY changed)
  // The items could not be read: shown instead of the empty text.
  Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
  Q_PROPERTY(bool showItemMenu READ showItemMenu NOTIFY changed)
  Q_PROPERTY(FolderItemsModel *items READ items CONSTANT)

public:
  static inline const QString kLoadFailed = QStringLiteral("The posts of this folder could not be read.");
  static QString removeFailedMessage(const QString &title, const QString &folder) {
    return QStringLiteral("Could not remove ") + title + QStringLiteral(" from ") + folder + QLatin1Char('!');
  }

  explicit PageFolderSingleState(QObject *parent = nullptr);

  int routeIndex() const { return m_routeIndex; }
  void setRouteIndex(int index);
  // The folder when the page is not on a route (tests, previews).
  void start(Folder folder);

  QString title() const { return m_folder ? m_folder->name : QString(); }
  bool loaded() const { return m_loaded; }
  bool isLoading() const;
  bool showEmpty() const { return m_loaded && m_allItems == 0 && m_loadError.isEmpty(); }
  QString loadError() const { return m_loadError; }
  bool showItemMenu() const { return m_folder && !m_folder->isLastRead(); }
  FolderItemsModel *items() { return &m_model; }
  const std::optional<Folder> &folder() const { return m_folder; }

  // Every build: the load when not loaded, started without waiting.
  Q_INVOKABLE void build();
  QCoro::Task<> load();
  // Opens the reader with the row's post.
  QCoro::Task<> openItem(int row);
  Q_INVOKABLE void open(int row) { openItem(row); }
  // Takes the row's post out of the folder, with a toast.
  QCoro::Task<> removeItem(int row);
  Q_INVOKABLE void remove(int row) { removeItem(row); }

signals:
  void changed();

private:
  void shownAgain(int routeId);

  int m_routeIndex = -1;
  int m_routeId = -1;
  std::optional<Folder> m_folder;
  bool m_loaded = false;
  bool m_loading = false;
  qsizetype m_allItems = 0;
  QString m_loadError;
  FolderItemsModel m_model;
};
