#pragma once

#include "store/model/post.h"
#include "store/repo/database.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

// One post kept in a folder (a row of `items_v2`). Title and author name are
// the ones the post had when it was added; the post itself is looked up again
// only when a screen shows the item.
class FolderItem {
  Q_GADGET
  QML_VALUE_TYPE(folderItem)
  Q_PROPERTY(QString site MEMBER site)
  Q_PROPERTY(qint64 folderId MEMBER folderId)
  Q_PROPERTY(QString postTitle MEMBER postTitle)
  Q_PROPERTY(QString authorName READ authorNameText)
  Q_PROPERTY(bool hasAuthorName READ hasAuthorName)
  Q_PROPERTY(qint64 postId MEMBER postId)
  Q_PROPERTY(bool hasPost READ hasPost)
  Q_PROPERTY(Post post READ postOrEmpty)
  Q_PROPERTY(QString dateFormatted READ dateFormatted)

public:
  QString site;
  qint64 folderId = 0;
  QString postTitle;
  std::optional<QString> authorName;
  qint64 postId = 0;
  std::optional<qint64> createdAt; // ms since the epoch
  std::optional<Post> post;

  // An `items_v2` row without its post.
  static FolderItem fromMap(const QVariantMap &row, qint64 folderId);
  // The same, with the post looked up in the content database (none when it
  // is not there or the look-up failed).
  static QCoro::Task<FolderItem> withPost(QVariantMap row, qint64 folderId);
  // An item of a post, not yet stamped.
  static FolderItem fromPost(qint64 folderId, const Post &post);
  // Now, in whole ms since the epoch. Strictly increasing within the run, so
  // rows stamped one after the other keep their order even inside one ms.
  static qint64 createdAtTime();

  // "December 26, 2025 3:04:05 PM" (narrow no-break space before AM/PM) in
  // local time; "" without a time.
  QString dateFormatted() const;

  QString authorNameText() const { return authorName.value_or(QString()); }
  bool hasAuthorName() const { return authorName.has_value(); }
  bool hasPost() const { return post.has_value(); }
  Post postOrEmpty() const { return post.value_or(Post{}); }

  bool operator==(const FolderItem &) const = default;
};

// A bookmark folder (a row of `folders_v2`): a user folder or the one
// reading-history folder.
class Folder {
  Q_GADGET
  QML_VALUE_TYPE(folder)
  Q_PROPERTY(bool hasId READ hasId)
  Q_PROPERTY(qint64 id READ idOrZero)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString folderType MEMBER folderType)
  Q_PROPERTY(QColor color MEMBER color)
  Q_PROPERTY(QVariantList items READ itemsList)
  Q_PROPERTY(bool isLastRead READ isLastRead)

public:
  static inline const QString kMultiple = QStringLiteral("multiple");
  static inline const QString kLastRead = QStringLiteral("last_read");

  std::optional<qint64> id; // none until stored
  QString name;
  QString folderType = kMultiple;
  QColor color;
  QList<FolderItem> items; // empty unless asked for

  bool isLastRead() const { return folderType == kLastRead; }

  // A `folders_v2` row; with the flag, also its items, newest first. An
  // error of the item query comes back as the error.
  static QCoro::Task<DbResult<Folder>> fromMap(QVariantMap row, bool withItems);
  // The folder's `items_v2` rows, newest first, without posts.
  static QCoro::Task<DbResult<QList<FolderItem>>> _getItemsOf(qint64 folderId);
  // A new user folder, not stored yet.
  static Folder defaultInit(const QColor &color, const QString &name);

  // The colour of a stored `color_hex` text; a text that does not parse is
  // shown grey rather than hiding the folder.
  static QColor colorFromHex(const QString &text);
  static QString colorToHex(const QColor &color);

  bool hasId() const { return id.has_value(); }
  qint64 idOrZero() const { return id.value_or(0); }
  QVariantList itemsList() const;

  bool operator==(const Folder &) const = default;
};

// What the add-to-folder sheet shows for one post: the user folders and,
// parallel to them, whether the post is in each.
class AddBookmarkData {
  Q_GADGET
  QML_VALUE_TYPE(addBookmarkData)
  Q_PROPERTY(QVariantList folders READ foldersList)
  Q_PROPERTY(QVariantList inFolder READ inFolderList)
  Q_PROPERTY(QString site MEMBER site)
  Q_PROPERTY(qint64 postId MEMBER postId)

public:
  QList<Folder> folders;
  QList<bool> inFolder;
  // The post the data is of, so a sheet never shows another post's ticks.
  QString site;
  qint64 postId = 0;

  bool isFor(const Post &post) const { return post.id == postId && post.site == site; }

  QVariantList foldersList() const;
  QVariantList inFolderList() const;

  bool operator==(const AddBookmarkData &) const = default;
};

// What a folder name may be: not blank, one line, at most kMaxLength
// characters (a name must fit a list row and a dialog title).
namespace FolderName {
inline constexpr int kMaxLength = 200;
enum class Problem { blank, tooLong, lineBreak };
std::optional<Problem> check(const QString &name);
// Nothing but blanks and invisible characters (zero-width joiners and the like).
bool isBlank(const QString &name);
// The editor's message and the import's.
QString editorMessage(Problem problem);
QString importMessage(Problem problem);
} // namespace FolderName

// The user-data handle; none before start-up opened it.
std::optional<Database> bookmarkDb();
