#pragma once

#include "test_await.h"

#include "reading/bookmark/bookmark_provider.h"
#include "store/helper/methods_db.h"
#include "store/repo/repo.h"

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// The user-data database of the bookmark tests: every test case starts on a
// fresh, migrated file and an empty provider, and reaches it through these.
namespace BookmarkUserDb {

inline Database userDb() { return *Repo::shared().dbSecondary; }

// A fresh, migrated user-data database in dir (user-<n>.db, n counting up),
// opened as Repo's handle, and the provider emptied. Gives an error or none.
inline std::optional<QString> openFresh(const QTemporaryDir &dir, int &counter) {
  const QString path = dir.filePath(QStringLiteral("user-%1.db").arg(++counter));
  const DBOrErr opened = QCoro::waitFor(Repo::shared().getDBFromPath(path, DatabaseKey::secondary, false));
  if (!opened.db) return opened.err.value_or(QStringLiteral("user-data database did not open"));
  Repo::shared().dbSecondary = opened.db;
  BookmarkProvider::resetForTest();
  return std::nullopt;
}

inline DbRows rows(const QString &sql, QVariantList args = {}) {
  const DbResult<DbRows> r = await(userDb().rawQuery(sql, args));
  if (!r.ok()) qFatal("query failed: %s", qPrintable(*r.error));
  return r.value;
}

inline void exec(const Database &db, const QString &sql, QVariantList args = {}) {
  const DbStatus s = await(db.execute(sql, args));
  if (!s.ok()) qFatal("statement failed: %s", qPrintable(*s.error));
}

// A post of the sample content database.
inline Post contentPost(qint64 id, const QString &site = QStringLiteral("velisto")) {
  const DbResult<std::optional<Post>> r = QCoro::waitFor(Methods::getSingleByID(id, site));
  if (!r.ok() || !r.value) qFatal("sample post %lld of %s missing", id, qPrintable(site));
  return *r.value;
}

inline qint64 newFolder(const QString &name, QColor color = QColor::fromRgba(0xff3f51b5)) {
  const auto id = QCoro::waitFor(BookmarkProvider::shared().insertFolder(Folder::defaultInit(color, name)));
  if (!id) qFatal("folder insert failed");
  return *id;
}

} // namespace BookmarkUserDb

// Opens a fresh user-data database in a test slot, failing the test when it does not open.
#define BOOKMARK_FRESH_USER_DB(dir, counter)                                                                            \
  do {                                                                                                                  \
    const std::optional<QString> userDbError = BookmarkUserDb::openFresh((dir), (counter));                            \
    QVERIFY2(!userDbError, qPrintable(userDbError.value_or(QString())));                                               \
  } while (false)
