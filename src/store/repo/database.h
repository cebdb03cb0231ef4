#pragma once

// The SQLite access layer. One worker thread owns every sqlite3 connection;
// each call is a job on one queue, so jobs finish in the order they were
// started, across all handles. Results come back as DbFuture, a QFuture that
// a coroutine co_awaits cheaply: the awaiting coroutine is resumed on its own
// thread by one posted event, with no watcher. A job that needs several
// statements (a page of posts with their lookups) runs them all in one hand-off
// through Database::run.
//
// Failures never throw: every result carries an optional error text.
//
// Binding: bool and the integer types bind as INTEGER, double/float as REAL,
// QString as UTF-8 TEXT (never normalised), QByteArray as BLOB, an invalid or
// null QVariant as NULL. Any other type is an error. Columns come back by
// storage class: qint64, double, QString, QByteArray, or a null QVariant.
//
// ID lists bind as one JSON text and are expanded in SQL:
//   rawQuery("SELECT * FROM posts WHERE id IN (SELECT value FROM json_each(?))",
//            {QStringLiteral("[3,1,2]")})

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

using DbRow = QVariantMap;
using DbRows = QList<QVariantMap>;

// Rows as value lists in column order, the names given once: a lean read of
// many rows. Values follow the same storage-class rule as rows; columns are
// named even when no row came back (for a text of several statements, those
// of the first one that has result columns; the others must give as many).
struct DbTable {
  QStringList columns;
  QList<QVariantList> rows;
  qsizetype columnIndex(const QString &name) const { return columns.indexOf(name); }
};

// Outcome of an operation without a value (execute, close).
struct DbStatus {
  std::optional<QString> error;
  bool ok() const { return !error.has_value(); }
};

template <class T> struct DbResult {
  std::optional<QString> error;
  T value{};
  bool ok() const { return !error.has_value(); }
};

enum class ConflictAlgorithm { none, rollback, abort, fail, ignore, replace };

struct DbOpenOptions {
  bool readOnly = false;
  // Came from outside (downloaded or shipped): read-only, trusted_schema off,
  // defensive mode on.
  bool external = false;
  // journal_mode=WAL (the user-data database); ignored for read-only opens.
  bool wal = false;
  bool createIfMissing = false;
  // Opening a path that is already open here gives the same handle.
  bool singleInstance = false;
};

// Empty fields are left out of the statement. Bare column names are quoted;
// expressions ("COUNT(*)", "a AS b", "t.id") and names already in double
// quotes go in as written.
struct QueryArgs {
  bool distinct = false;
  QStringList columns;
  QString where;
  QVariantList whereArgs;
  QString groupBy;
  QString having;
  QString orderBy;
  std::optional<qint64> limit;
  std::optional<qint64> offset;
};

class Database;
struct DbCopy;

// One row copy of DbBatch::copyRows: the arguments of the source statement,
// and the target statement's own arguments, bound after the copied columns.
struct DbCopyStep {
  QVariantList sourceArgs;
  QVariantList targetArgs;
};

// Statements committed together by Database::commit, in one transaction.
class DbBatch {
public:
  void execute(QString sql, QVariantList args = {});
  void insert(QString table, QVariantMap values, ConflictAlgorithm conflict = ConflictAlgorithm::none);
  void update(QString table, QVariantMap values, QString where = {}, QVariantList whereArgs = {},
              ConflictAlgorithm conflict = ConflictAlgorithm::none);
  void deleteRows(QString table, QString where = {}, QVariantList whereArgs = {});
  // Rows of another open handle written here without passing through
  // QVariant (large texts are not converted twice): for each step the source
  // statement runs with the step's source arguments, and for each row it
  // gives the target statement runs with that row's columns bound to
  // parameters 1..n and the step's target arguments to n+1 on. Both texts
  // are one statement each. Its entry in the commit's value is the number of
  // rows the target statements changed.
  void copyRows(Database source, QString sourceSql, QString targetSql, QList<DbCopyStep> steps);
  qsizetype size() const { return m_ops.size(); }

  enum class Kind { execute, insert, update, deleteRows, copyRows };
  struct Op {
    Kind kind;
    QString sql;
    QVariantList args;
    std::optional<QString> error; // found while building (e.g. update without values)
    std::shared_ptr<const DbCopy> copy = {};
  };

private:
  friend class Database;
  QList<Op> m_ops;
};

// A TEMP table derived from the connection's own tables (an ordered index
// over an FTS5 table, say). The statements drop and fill it again; they run
// inside a savepoint, so a failing one leaves the previous state.
//
// With `watched` and `refresh` set, writes through the same connection do not
// cost a rebuild: the row ids written in the watched tables of the main
// database are collected, and the refresh statements, each bound to one JSON
// array of those row ids, bring just those rows up to date (they must give the
// right result for ids that are gone or unchanged). Writes by other
// connections, a schema change, or very many rows written still rebuild.
struct DbDerived {
  QString name;
  QStringList rebuild;
  QStringList watched = {};
  QStringList refresh = {};
};

namespace DbDetail {

// Resumes the coroutine that awaits a call, on the coroutine's own thread,
// once the database thread has finished the call.
class Wake {
public:
  // Database thread, after the result is stored.
  void done();
  // Awaiting thread; false when the call finished meanwhile (no suspension).
  bool suspend(std::coroutine_handle<> handle);

private:
  enum : int { pending, waiting, finished };
  std::atomic<int> m_state{pending};
  std::coroutine_handle<> m_handle;
  QObject *m_receiver = nullptr;
};

// Queues a job on the database thread (runs it here when that thread is gone).
void post(std::function<void()> job);

template <class T> struct Call {
  QPromise<T> promise;
  Wake wake;
};

} // namespace DbDetail

// The QFuture of a call, and its own awaiter: `co_await` on it suspends the
// coroutine until the result is there and resumes it with one posted event.
// Use it as a QFuture anywhere else.
template <class T> class DbFuture : public QFuture<T> {
public:
  DbFuture(QFuture<T> future, std::shared_ptr<DbDetail::Wake> wake)
      : QFuture<T>(std::move(future)), m_wake(std::move(wake)) {}

  bool await_ready() const { return this->isFinished(); }
  bool await_suspend(std::coroutine_handle<> handle) { return m_wake->suspend(handle); }
  T await_resume() const { return this->result(); }

private:
  std::shared_ptr<DbDetail::Wake> m_wake;
};

namespace DbDetail {
template <class T, class Work> DbFuture<T> submit(Work work) {
  auto call = std::make_shared<Call<T>>();
  QFuture<T> future = call->promise.future();
  call->promise.start();
  post([call, work = std::move(work)]() mutable {
    call->promise.addResult(work());
    call->promise.finish();
    call->wake.done();
  });
  return DbFuture<T>(std::move(future), std::shared_ptr<Wake>(call, &call->wake));
}
} // namespace DbDetail

class Database;

// The statements of one job (Database::run), on the database thread, one
// after another with nothing else in between. Valid only inside that job;
// each operation behaves as the handle's operation of the same name.
class DbSession {
public:
  DbResult<DbRows> rawQuery(const Database &db, const QString &sql, const QVariantList &args = {});
  DbResult<DbRows> rawQueryFresh(const Database &db, const DbDerived &derived, const QString &sql,
                                 const QVariantList &args = {});
  DbResult<DbRows> query(const Database &db, const QString &table, const QueryArgs &args = {});

private:
  friend class Database;
  DbSession() = default;
};

struct DbOpenResult;

// A cheap copyable handle; copies share one connection. A default-constructed
// handle is not open and every operation on it gives an error.
class Database {
public:
  Database() = default;

  static DbFuture<DbOpenResult> open(QString path, DbOpenOptions options = {});
  // Whether a database file exists at the path (no open, no header check).
  static bool exists(const QString &path);

  DbFuture<DbResult<DbRows>> rawQuery(QString sql, QVariantList args = {}) const;
  DbFuture<DbResult<DbTable>> rawQueryTable(QString sql, QVariantList args = {}) const;
  // rawQuery that gives up with an error once `stale` says its answer is no
  // longer wanted: before it starts and every few thousand steps while it
  // runs. `stale` is called on the database thread. Reads only: an
  // interrupted write would roll back its transaction.
  DbFuture<DbResult<DbRows>> rawQueryUnless(std::function<bool()> stale, QString sql, QVariantList args = {}) const;
  // rawQuery after bringing the derived table up to date, in the same job, so
  // no write can come in between. It is rebuilt when it was never built on
  // this connection or anything was written to the database since (through
  // this connection or another one); otherwise it is used as it stands. A
  // failing rebuild is the query's error and is tried again next time.
  DbFuture<DbResult<DbRows>> rawQueryFresh(DbDerived derived, QString sql, QVariantList args = {}) const;
  DbFuture<DbStatus> execute(QString sql, QVariantList args = {}) const;
  DbFuture<DbResult<DbRows>> query(QString table, QueryArgs args = {}) const;
  // The new row's id; 0 when no row was inserted (e.g. ignored on conflict).
  DbFuture<DbResult<qint64>> insert(QString table, QVariantMap values,
                                   ConflictAlgorithm conflict = ConflictAlgorithm::none) const;
  // The number of rows changed.
  DbFuture<DbResult<qint64>> update(QString table, QVariantMap values, QString where = {},
                                   QVariantList whereArgs = {},
                                   ConflictAlgorithm conflict = ConflictAlgorithm::none) const;
  // The number of rows deleted.
  DbFuture<DbResult<qint64>> deleteRows(QString table, QString where = {},
                                       QVariantList whereArgs = {}) const;
  // All or nothing; the value holds one entry per operation: the row id of an
  // insert, the count of an update or delete, a null QVariant for an execute.
  DbFuture<DbResult<QVariantList>> commit(DbBatch batch) const;
  // Later calls on this handle (and its copies) give errors. Closing twice is fine.
  DbFuture<DbStatus> close() const;

  // Runs the work on the database thread as one job; the session reaches
  // every open handle. For reads that need several statements: one hand-off
  // instead of one per statement. The work must not block or wait for other
  // jobs.
  template <class T> static DbFuture<T> run(std::function<T(DbSession &)> work) {
    return DbDetail::submit<T>([work = std::move(work)]() {
      DbSession session;
      return work(session);
    });
  }

  bool isOpen() const;
  QString path() const;

  // Statement builders, exposed for reuse and tests. Identifiers are always
  // double-quoted with embedded quotes doubled.
  static QString quoteIdentifier(const QString &name);
  static QString buildQuery(const QString &table, const QueryArgs &args);
  static QString buildInsert(const QString &table, const QStringList &columns, ConflictAlgorithm conflict);
  static QString buildUpdate(const QString &table, const QStringList &columns, const QString &where,
                             ConflictAlgorithm conflict);
  static QString buildDelete(const QString &table, const QString &where);

  struct Shared;

private:
  friend class DbSession;
  friend struct DbCopy;
  explicit Database(std::shared_ptr<Shared> d) : d(std::move(d)) {}
  std::shared_ptr<Shared> d;
};

struct DbOpenResult {
  std::optional<QString> error;
  Database db;
  bool ok() const { return !error.has_value(); }
};

struct DbCopy {
  Database source;
  QString sourceSql;
  QList<DbCopyStep> steps;
  const std::shared_ptr<Database::Shared> &sourceShared() const { return source.d; }
};
