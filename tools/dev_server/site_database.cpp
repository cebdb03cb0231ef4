/*
 * Builds a zip holding one SQLite database cut from a content database for a single site, and
 * separately reads query rows from a database file as JSON. buildSiteDatabaseZip makes a temporary
 * directory and has writeDatabase create site.db there. writeDatabase attaches the content
 * database as src, copies four tables' CREATE statements and then the site's rows. writeZip then
 * packs that file under the name from siteDatabaseEntryName, and the zip's bytes are returned. Db
 * wraps one connection and keeps its last failure message in error(). readRows opens its own
 * read-only connection and does not depend on the zip path.
 */
#include "site_database.h"

#include <sqlite3.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace devserver {

namespace {

// Only this site gets its posts filtered by year and its entry name extended with the years.
constexpr const char *kMagazine = "brenmoss";

// Owns one sqlite3 handle for its whole lifetime. A failed open leaves the message in m_error, so
// callers check error() right after construction before running any statement.
class Db {
public:
  explicit Db(const std::string &path) {
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      // sqlite3_open_v2 can fail without allocating a handle, and then there is nothing to ask for
      // a message.
      m_error = m_db ? sqlite3_errmsg(m_db) : "out of memory";
    }
  }
  // sqlite3_close on a null handle is a no-op, so this also holds when the open never allocated
  // one.
  ~Db() { sqlite3_close(m_db); }
  const std::string &error() const { return m_error; }

  // Runs one statement with text arguments; false keeps the message in error().
  bool run(const std::string &sql, const std::vector<std::string> &args = {},
           std::vector<std::string> *firstColumn = nullptr) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      m_error = sqlite3_errmsg(m_db);
      return false;
    }
    // SQLite numbers parameters from 1, hence i + 1. SQLITE_TRANSIENT makes SQLite copy each text,
    // so the arguments need not outlive the call.
    for (size_t i = 0; i < args.size(); ++i)
      sqlite3_bind_text(st, int(i) + 1, args[i].c_str(), int(args[i].size()), SQLITE_TRANSIENT);
    int rc;
    // Every row is stepped even without firstColumn, so INSERT and DDL run to completion. Only
    // column 0 of each row is collected, and NULL becomes an empty string.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      if (firstColumn) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        firstColumn->push_back(text ? text : "");
      }
    }
    // Any step result other than SQLITE_DONE, including a failure midway, reports false. Rows
    // already collected stay in firstColumn.
    if (rc != SQLITE_DONE) m_error = sqlite3_errmsg(m_db);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
  }

private:
  sqlite3 *m_db = nullptr;
  std::string m_error;
};

// Builds the JSON text read by json_each; for example {"2020","2021"} gives ["2020","2021"], and
// an empty list gives [].
std::string jsonArray(const std::vector<std::string> &items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ",";
    out += "\"" + items[i] + "\""; // years are digits only (checked by the caller)
  }
  return out + "]";
}

// Creates and fills the database at path, returning false with *error set at the first failing
// step. Whatever was written stays in the file, which lives in the caller's temporary directory.
bool writeDatabase(const std::string &contentDbPath, const std::string &path, const std::string &site,
                   const std::vector<std::string> &years, std::string *error) {
  Db db(path);
  if (!db.error().empty()) {
    *error = db.error();
    return false;
  }
  // Attaching the content database, rather than opening it separately, lets INSERT ... SELECT copy
  // rows between both files in one statement.
  if (!db.run("ATTACH DATABASE ? AS src", {contentDbPath})) {
    *error = "cannot open the content database: " + db.error();
    return false;
  }
  // Same layout as the content database: reuse its own table statements.
  for (const char *table : {"api72x_properties", "posts", "users", "categories"}) {
    std::vector<std::string> sql;
    // Reads the stored CREATE TABLE text from src's schema; an empty result means the table is
    // missing there. The statement names no schema, so running it creates the table in main.
    if (!db.run("SELECT sql FROM src.sqlite_master WHERE type = 'table' AND name = ?", {table}, &sql) ||
        sql.empty()) {
      *error = std::string("content database has no table ") + table;
      return false;
    }
    if (!db.run(sql.front())) {
      *error = db.error();
      return false;
    }
  }
  // The properties table is copied whole, while users and categories keep only rows whose site
  // matches. && stops at the first failure, so error() still holds that message.
  bool ok = db.run("INSERT INTO main.api72x_properties SELECT * FROM src.api72x_properties") &&
            db.run("INSERT INTO main.users SELECT * FROM src.users WHERE site = ?", {site}) &&
            db.run("INSERT INTO main.categories SELECT * FROM src.categories WHERE site = ?", {site});
  if (ok && site == kMagazine) {
    // A magazine post is kept only when the first four characters of post_date are in years. For
    // example, years {"2021"} keeps a post dated 2021-05-03 and drops one dated 2020-12-31. An
    // empty years list keeps no posts.
    ok = db.run("INSERT INTO main.posts SELECT * FROM src.posts WHERE site = ? "
                "AND substr(post_date, 1, 4) IN (SELECT value FROM json_each(?))",
                {site, jsonArray(years)});
  } else if (ok) {
    ok = db.run("INSERT INTO main.posts SELECT * FROM src.posts WHERE site = ?", {site});
  }
  // The detach is only attempted when every copy succeeded.
  if (!ok || !db.run("DETACH DATABASE src")) {
    *error = db.error();
    return false;
  }
  return true;
}

// Creates zipPath as a new archive, with ZIP_TRUNCATE emptying any existing one, and stores dbPath
// under entry. libzip reads the source file during zip_close, so the database must be complete
// before then.
bool writeZip(const std::string &zipPath, const std::string &dbPath, const std::string &entry, std::string *error) {
  int code = 0;
  zip_t *archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    *error = "cannot create zip (" + std::to_string(code) + ")";
    return false;
  }
  zip_source_t *source = zip_source_file(archive, dbPath.c_str(), 0, -1);
  if (!source || zip_file_add(archive, entry.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
    // zip_file_add takes ownership of the source only on success, so it is freed here only when
    // adding failed.
    if (source) zip_source_free(source);
    *error = zip_strerror(archive);
    zip_discard(archive);
    return false;
  }
  // The data is written in zip_close. On failure the archive stays open and is discarded.
  if (zip_close(archive) != 0) {
    *error = zip_strerror(archive);
    zip_discard(archive);
    return false;
  }
  return true;
}

} // namespace

// For example, site "news" gives "news.db". kMagazine with years {"2020","2021"} gives its name
// followed by "_2020_2021.db", and with no years it ends in "_.db".
std::string siteDatabaseEntryName(const std::string &site, const std::vector<std::string> &years) {
  if (site != kMagazine) return site + ".db";
  std::string name = site + "_";
  for (size_t i = 0; i < years.size(); ++i) name += (i ? "_" : "") + years[i];
  return name + ".db";
}

// Returns the zip bytes, or nullopt with *error set. Both files sit in a QTemporaryDir that
// removes them when it goes out of scope, so only the bytes read here outlive the call.
std::optional<std::string> buildSiteDatabaseZip(const std::string &contentDbPath, const std::string &site,
                                                const std::vector<std::string> &years, std::string *error) {
  QTemporaryDir dir;
  if (!dir.isValid()) {
    *error = "no temporary directory";
    return std::nullopt;
  }
  const std::string entry = siteDatabaseEntryName(site, years);
  // These fixed file names inside the temporary directory are independent of the entry name used
  // inside the zip.
  const std::string dbPath = dir.filePath(QStringLiteral("site.db")).toStdString();
  const std::string zipPath = dir.filePath(QStringLiteral("site.zip")).toStdString();
  if (!writeDatabase(contentDbPath, dbPath, site, years, error)) return std::nullopt;
  if (!writeZip(zipPath, dbPath, entry, error)) return std::nullopt;
  QFile file(QString::fromStdString(zipPath));
  if (!file.open(QIODevice::ReadOnly)) {
    *error = "cannot read the zip";
    return std::nullopt;
  }
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace devserver

namespace devserver {

// Each call opens and closes its own read-only connection, so SQL that writes fails at step and
// returns nullopt.
std::optional<std::vector<nlohmann::ordered_json>> readRows(const std::string &dbPath, const std::string &sql,
                                                            const std::vector<std::string> &args,
                                                            std::string *error) {
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    *error = db ? sqlite3_errmsg(db) : "out of memory";
    // A failed open can still allocate a handle that needs closing; closing null does nothing.
    sqlite3_close(db);
    return std::nullopt;
  }
  sqlite3_stmt *st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(db);
    sqlite3_close(db);
    return std::nullopt;
  }
  for (size_t i = 0; i < args.size(); ++i)
    sqlite3_bind_text(st, int(i) + 1, args[i].c_str(), int(args[i].size()), SQLITE_TRANSIENT);
  std::vector<nlohmann::ordered_json> rows;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    // Values map by each cell's stored type, so one column can give an integer in one row and text
    // in another. Blobs fall to the default branch and are read as text of their byte length. A
    // repeated column name overwrites the earlier key.
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      const char *name = sqlite3_column_name(st, c);
      switch (sqlite3_column_type(st, c)) {
      case SQLITE_INTEGER: row[name] = sqlite3_column_int64(st, c); break;
      case SQLITE_FLOAT: row[name] = sqlite3_column_double(st, c); break;
      case SQLITE_NULL: row[name] = nullptr; break;
      default:
        row[name] = std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                size_t(sqlite3_column_bytes(st, c)));
      }
    }
    rows.push_back(std::move(row));
  }
  // A failing step after some rows discards all of them. The message is read before finalize and
  // close release the handle.
  const bool ok = rc == SQLITE_DONE;
  if (!ok) *error = sqlite3_errmsg(db);
  sqlite3_finalize(st);
  sqlite3_close(db);
  if (!ok) return std::nullopt;
  return rows;
}

} // namespace devserver
