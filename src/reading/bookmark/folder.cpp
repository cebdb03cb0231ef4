/*
 * Builds folder and folder-item values from rows of the user-data database (Repo's dbSecondary),
 * fills in an item's post when asked, and formats its timestamps. Folder colours go to and from
 * hex text through HexColor, and unreadable text gives grey. FolderName holds the rules a folder
 * name must meet and the messages for the editor and the import; the export reader calls check and
 * importMessage. Folder::fromMap can await _getItemsOf for the items and returns the database
 * error instead of a folder when that query fails.
 */
#include "reading/bookmark/folder.h"

#include "store/helper/extensions.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"
#include "store/helper/search_fold.h"
#include "store/repo/repo.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <atomic>

// Gives none when Repo holds no secondary database; _getItemsOf reports that as an error.
std::optional<Database> bookmarkDb() { return Repo::shared().dbSecondary; }

// ---------------------------------------------------------------- FolderItem

namespace {
// A missing column and an SQL NULL both give none, so an absent author stays distinct from an
// empty name.
std::optional<QString> textOrNone(const QVariant &value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  return value.toString();
}
std::optional<qint64> integerOrNone(const QVariant &value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  bool ok = false;
  // A value that does not convert to an integer, such as non-numeric text, gives none rather than
  // 0.
  const qint64 n = value.toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}
} // namespace

// site, post_title and post_id fall back to an empty string or 0 when absent; author and
// created_at stay optional.
FolderItem FolderItem::fromMap(const QVariantMap &row, qint64 folderId) {
  FolderItem item;
  item.site = row.value(QStringLiteral("site")).toString();
  item.folderId = folderId;
  item.postTitle = row.value(QStringLiteral("post_title")).toString();
  item.authorName = textOrNone(row.value(QStringLiteral("author_name")));
  item.postId = row.value(QStringLiteral("post_id")).toLongLong();
  item.createdAt = integerOrNone(row.value(QStringLiteral("created_at")));
  return item;
}

QCoro::Task<FolderItem> FolderItem::withPost(QVariantMap row, qint64 folderId) {
  FolderItem item = fromMap(row, folderId);
  // When the look-up fails, the item is still returned with its post unset, and the error is
  // logged.
  const DbResult<std::optional<Post>> found = co_await Methods::getSingleByID(item.postId, item.site);
  if (!found.ok())
    logsErr(QStringLiteral("[FolderItem] post look-up failed: ") + *found.error);
  else
    item.post = found.value;
  co_return item;
}

// createdAt is not set here.
FolderItem FolderItem::fromPost(qint64 folderId, const Post &post) {
  FolderItem item;
  item.site = post.site;
  item.folderId = folderId;
  item.postTitle = post.postTitle;
  if (post.author) item.authorName = post.author->displayName;
  item.postId = post.id;
  item.post = post;
  return item;
}

qint64 FolderItem::createdAtTime() {
  // Gives each call a distinct, increasing millisecond stamp across threads: if the clock has not
  // moved on, the last value plus one is used. Example: two calls within millisecond 1000 give
  // 1000 and 1001. On failure, compare_exchange_weak reloads previous and the loop tries again.
  static std::atomic<qint64> last{0};
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  qint64 previous = last.load();
  qint64 next = 0;
  do {
    next = std::max(now, previous + 1);
  } while (!last.compare_exchange_weak(previous, next));
  return next;
}

QString FolderItem::dateFormatted() const {
  // An item with no stamp gives an empty string.
  if (!createdAt) return QString();
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(*createdAt);
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  // The US English locale fixes the month names and the AM/PM marker whatever the system locale
  // is; U+202F puts a narrow no-break space before the marker.
  return us.toString(time.date(), QStringLiteral("MMMM d, yyyy")) + QLatin1Char(' ') +
         // "AP" in the same pattern makes "h" count 12 hours.
         us.toString(time.time(), QStringLiteral("h:mm:ss") + QChar(0x202F) + QStringLiteral("AP"));
}

// ---------------------------------------------------------------- Folder

QColor Folder::colorFromHex(const QString &text) {
  // Unreadable text is logged and shown as grey rather than failing the folder.
  const std::optional<ColorValue> value = HexColor::fromHex(text);
  if (!value) {
    logsErr(QStringLiteral("[Folder] unreadable color_hex: ") + text);
    return QColor(Qt::gray);
  }
  return QColor::fromRgba(value->toArgb());
}

QString Folder::colorToHex(const QColor &color) { return HexColor::toHex(ColorValue::fromArgb(color.rgba())); }

QCoro::Task<DbResult<Folder>> Folder::fromMap(QVariantMap row, bool withItems) {
  Folder folder;
  // A row without an id gives a folder with no id, and then no items are loaded even when
  // withItems is set.
  folder.id = integerOrNone(row.value(QStringLiteral("id")));
  folder.name = row.value(QStringLiteral("name")).toString();
  folder.folderType = row.value(QStringLiteral("folder_type")).toString();
  folder.color = colorFromHex(row.value(QStringLiteral("color_hex")).toString());
  if (withItems && folder.id) {
    DbResult<QList<FolderItem>> items = co_await _getItemsOf(*folder.id);
    // An item query error takes the folder's place: the result carries the error and an empty
    // folder.
    if (!items.ok()) co_return DbResult<Folder>{items.error, {}};
    folder.items = std::move(items.value);
  }
  co_return DbResult<Folder>{std::nullopt, std::move(folder)};
}

QCoro::Task<DbResult<QList<FolderItem>>> Folder::_getItemsOf(qint64 folderId) {
  const std::optional<Database> db = bookmarkDb();
  if (!db) co_return DbResult<QList<FolderItem>>{QStringLiteral("user-data database is not open"), {}};
  const QVariantList args{folderId};
  const DbResult<DbRows> rows = co_await db->rawQuery(
      QStringLiteral("SELECT * FROM items_v2 WHERE folder_id = ? ORDER BY created_at DESC, id DESC"), args);
  if (!rows.ok()) co_return DbResult<QList<FolderItem>>{rows.error, {}};
  QList<FolderItem> items;
  items.reserve(rows.value.size());
  // Items are built without their posts; withPost fills one in when needed.
  for (const DbRow &row : rows.value) items.append(FolderItem::fromMap(row, folderId));
  co_return DbResult<QList<FolderItem>>{std::nullopt, std::move(items)};
}

Folder Folder::defaultInit(const QColor &color, const QString &name) {
  Folder folder;
  folder.name = name;
  folder.color = color;
  // New folders get type kMultiple; their id is left unset.
  folder.folderType = kMultiple;
  return folder;
}

QVariantList Folder::itemsList() const {
  QVariantList list;
  list.reserve(items.size());
  for (const FolderItem &item : items) list.append(QVariant::fromValue(item));
  return list;
}

// ---------------------------------------------------------------- AddBookmarkData

QVariantList AddBookmarkData::foldersList() const {
  QVariantList list;
  list.reserve(folders.size());
  for (const Folder &folder : folders) list.append(QVariant::fromValue(folder));
  return list;
}

QVariantList AddBookmarkData::inFolderList() const {
  QVariantList list;
  list.reserve(inFolder.size());
  for (bool in : inFolder) list.append(in);
  return list;
}

// ---------------------------------------------------------------- FolderName

bool FolderName::isBlank(const QString &name) {
  // What search folds away (joiners a Bengali keyboard leaves) and other
  // characters that draw nothing: a row of them shows no name at all.
  const QString folded = SearchFold::fold(name, false);
  // After folding, a name is blank when every remaining character is a space or a format character
  // (category Cf). Example: a name made of one zero-width joiner is blank.
  for (const char32_t c : folded.toUcs4())
    if (!QChar::isSpace(c) && QChar::category(c) != QChar::Other_Format) return false;
  return true;
}

std::optional<FolderName::Problem> FolderName::check(const QString &name) {
  // Checks run blank, then length, then line break, and the first failure is reported; length
  // counts UTF-16 units, so a character outside the BMP counts as two.
  if (isBlank(name)) return Problem::blank;
  if (name.size() > kMaxLength) return Problem::tooLong;
  for (QChar ch : name) {
    const QChar::Category category = ch.category();
    // Other_Control covers tabs and newlines; line and paragraph separators are caught as well, so
    // a name stays on one line.
    if (category == QChar::Other_Control || category == QChar::Separator_Line ||
        category == QChar::Separator_Paragraph)
      return Problem::lineBreak;
  }
  return std::nullopt;
}

QString FolderName::editorMessage(Problem problem) {
  switch (problem) {
  case Problem::blank: return QStringLiteral("Enter a folder name!");
  case Problem::tooLong: return QStringLiteral("The folder name is longer than %1 characters!").arg(kMaxLength);
  case Problem::lineBreak: return QStringLiteral("The folder name must be one line!");
  }
  // Reached only for a value outside the enum, which gives an empty message.
  return QString();
}

QString FolderName::importMessage(Problem problem) {
  switch (problem) {
  case Problem::blank: return QStringLiteral("Error importing, a folder has no name!");
  case Problem::tooLong:
    return QStringLiteral("Error importing, a folder name is longer than %1 characters!").arg(kMaxLength);
  case Problem::lineBreak: return QStringLiteral("Error importing, a folder name has a line break!");
  }
  return QString();
}
