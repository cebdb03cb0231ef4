#include "store/repo/database.h"

#include "store/helper/search_fold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPromise>
#include <QRegularExpression>
#include <QThread>
#include <QVarLengthArray>
#include <QWaitCondition>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <algorithm>
#include <unordered_map>

namespace {

// ---------------------------------------------------------------- worker

class DbWorker final : public QThread {
public:
  // Never destroyed: handles may be dropped during static destruction, after
  // the thread has stopped; their jobs then run on the caller's thread.
  static DbWorker &shared() {
    static DbWorker *instance = [] {
      auto *w = new DbWorker;
      w->setObjectName(QStringLiteral("velisto-db"));
      w->start();
      // Stop while Qt is still fully alive; the static guard covers runs
      // without an application object.
      if (QCoreApplication::instance()) qAddPostRoutine([] { DbWorker::shared().stop(); });
      return w;
    }();
    static struct StopAtExit {
      ~StopAtExit() { instance->stop(); }
    } guard;
    return *instance;
  }

  void post(std::function<void()> job) {
    {
      QMutexLocker lock(&m_mutex);
      if (!m_stopped) {
        m_jobs.push_back(std::move(job));
        m_queued.fetch_add(1, std::memory_order_release);
        // While it stays awake after a job it sees the count; no wake-up call.
        if (m_sleeping) m_wake.wakeOne();
        return;
      }
    }
    job();
  }

  void stop() {
    {
      QMutexLocker lock(&m_mutex);
      if (m_stopRequested) return;
      m_stopRequested = true;
      m_queued.fetch_add(1, std::memory_order_release);
      m_wake.wakeOne();
    }
    if (QThread::currentThread() != this) wait();
  }

protected:
  void run() override;

private:
  // The statements of a page come in a burst, each one sent when the answer
  // to the previous one has been handled: staying awake that long saves the
  // wake-up from sleep between them, which costs more than the statement.
  static constexpr auto kStayAwake = std::chrono::microseconds(60);
  void stayAwakeBriefly(quint64 seen);

  QMutex m_mutex;
  QWaitCondition m_wake;
  std::deque<std::function<void()>> m_jobs;
  std::atomic<quint64> m_queued{0}; // jobs posted so far (and stop requests)
  bool m_sleeping = false;
  bool m_stopRequested = false;
  bool m_stopped = false;
};

// ---------------------------------------------------------------- connections
// Everything below is touched only from inside jobs, i.e. on the worker
// thread (or, after it stopped, on the one thread still posting).

// Prepared statements reused by SQL text, keyed by the QString itself so a
// hit costs no UTF-8 conversion. A statement is taken out while it runs and
// put back reset, so a nested use can never see it half-stepped. The one put
// back last stays out of the hash: a batch of one statement over many rows
// takes and puts it without hashing its text.
class StatementCache {
public:
  static constexpr int kCapacity = 48;

  sqlite3_stmt *take(const QString &sql) {
    if (m_hot && sameText(m_hotSql, sql)) {
      sqlite3_stmt *stmt = m_hot;
      m_hot = nullptr;
      m_hotSql = QString();
      return stmt;
    }
    return m_stmts.take(sql);
  }

  // Bound texts are not copied by SQLite: the bindings go with the reset.
  void put(const QString &sql, sqlite3_stmt *stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (m_hot) {
      if (sameText(m_hotSql, sql)) {
        sqlite3_finalize(m_hot);
      } else {
        if (m_stmts.size() >= kCapacity - 1) clearCold();
        if (auto *old = m_stmts.take(m_hotSql)) sqlite3_finalize(old);
        m_stmts.insert(m_hotSql, m_hot);
      }
    }
    m_hot = stmt;
    m_hotSql = sql;
  }

  void clear() {
    clearCold();
    if (m_hot) sqlite3_finalize(m_hot);
    m_hot = nullptr;
    m_hotSql = QString();
  }

private:
  // Texts handed on from one builder share their data: no compare needed.
  static bool sameText(const QString &a, const QString &b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
  }
  void clearCold() {
    for (auto *stmt : std::as_const(m_stmts)) sqlite3_finalize(stmt);
    m_stmts.clear();
  }

  QHash<QString, sqlite3_stmt *> m_stmts;
  sqlite3_stmt *m_hot = nullptr;
  QString m_hotSql;
};

// What the database looked like when a derived table was last built: this
// connection's own writes, other connections' commits and the schema.
struct DerivedStamp {
  qint64 changes = 0;
  qint64 dataVersion = 0;
  qint64 schemaVersion = 0;
  bool operator==(const DerivedStamp &) const = default;
};

// A built derived table, and the row ids written in its watched tables since.
struct DerivedState {
  DerivedStamp stamp;
  QList<QByteArray> watched;
  QStringList refresh;
  std::vector<qint64> written;
  // Too many rows written to follow them: the next use rebuilds.
  bool overflow = false;
};

// Beyond this many rows written a rebuild is about as quick as a refresh.
constexpr size_t kMaxFollowedRows = 20'000;

struct Connection {
  sqlite3 *db = nullptr;
  StatementCache cache;
  QHash<QString, DerivedState> derived;
  // Rows written by rebuilds themselves; left out of the stamp so that
  // rebuilding one derived table does not make another one stale.
  qint64 derivedChanges = 0;
};

// Leaked on purpose, like the worker: a handle dropped during static
// destruction still closes its connection through here.
std::unordered_map<quint64, Connection> &connections() {
  static auto *map = new std::unordered_map<quint64, Connection>;
  return *map;
}

// SQLite's update hook: every row written in a table with row ids, FTS5's
// own shadow tables included (the hook never fires for the virtual table).
void onRowWritten(void *connection, int, const char *database, const char *table, sqlite3_int64 rowId) {
  auto *c = static_cast<Connection *>(connection);
  if (c->derived.isEmpty() || qstrcmp(database, "main") != 0) return;
  for (DerivedState &state : c->derived) {
    if (state.overflow) continue;
    for (const QByteArray &watched : std::as_const(state.watched)) {
      if (qstricmp(watched.constData(), table) != 0) continue;
      if (state.written.size() >= kMaxFollowedRows) {
        state.overflow = true;
        state.written = {};
      } else {
        state.written.push_back(rowId);
      }
      break;
    }
  }
}

QString sqliteError(sqlite3 *db, int rc) {
  const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
  return message + QStringLiteral(" (code ") + QString::number(db ? sqlite3_extended_errcode(db) : rc) +
         QLatin1Char(')');
}

// sqlite3_close (not _v2) so a leaked statement shows up as an error.
std::optional<QString> closeConnection(Connection &c) {
  if (!c.db) return std::nullopt;
  c.cache.clear();
  const int rc = sqlite3_close(c.db);
  std::optional<QString> error;
  if (rc != SQLITE_OK) {
    error = QStringLiteral("close failed: ") + sqliteError(c.db, rc);
    sqlite3_close_v2(c.db);
  }
  c.db = nullptr;
  return error;
}

void DbWorker::stayAwakeBriefly(quint64 seen) {
  const auto until = std::chrono::steady_clock::now() + kStayAwake;
  int spins = 0;
  while (m_queued.load(std::memory_order_acquire) == seen) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    // A clock read costs more than a pause; look at it now and then.
    if (++spins % 32 == 0 && std::chrono::steady_clock::now() >= until) return;
  }
}

void DbWorker::run() {
  QMutexLocker lock(&m_mutex);
  for (;;) {
    if (m_jobs.empty() && !m_stopRequested) {
      const quint64 seen = m_queued.load(std::memory_order_relaxed);
      lock.unlock();
      stayAwakeBriefly(seen);
      lock.relock();
      while (m_jobs.empty() && !m_stopRequested) {
        m_sleeping = true;
        m_wake.wait(&m_mutex);
        m_sleeping = false;
      }
    }
    if (m_jobs.empty()) {
      // Under the lock, so a job posted meanwhile runs inline only after this.
      for (auto &[id, c] : connections()) closeConnection(c);
      connections().clear();
      m_stopped = true;
      break;
    }
    std::function<void()> job = std::move(m_jobs.front());
    m_jobs.pop_front();
    lock.unlock();
    job();
    job = nullptr; // what it captured goes before the next job starts
    lock.relock();
  }
}

using DbDetail::submit;

// Resumes awaiting coroutines on the thread they wait on; one per thread.
class Resumer final : public QObject {
public:
  static QEvent::Type eventType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
  }
  struct ResumeEvent final : QEvent {
    explicit ResumeEvent(std::coroutine_handle<> handle) : QEvent(eventType()), handle(handle) {}
    std::coroutine_handle<> handle;
  };
  static Resumer *forThisThread() {
    thread_local std::unique_ptr<Resumer> resumer(new Resumer);
    return resumer.get();
  }

protected:
  bool event(QEvent *event) override {
    if (event->type() != eventType()) return QObject::event(event);
    static_cast<ResumeEvent *>(event)->handle.resume();
    return true;
  }
};

// ---------------------------------------------------------------- statements

QString describeSql(const QString &sql) {
  constexpr int kMax = 300;
  QString text = sql.simplified();
  if (text.size() > kMax) text = text.left(kMax) + QStringLiteral("…");
  return text;
}

// UTF-8 texts bound without a copy by SQLite; they live until the statement
// has run and its bindings are cleared.
using BoundTexts = QVarLengthArray<QByteArray, 16>;

std::optional<QString> bindValue(sqlite3_stmt *stmt, int index, const QVariant &value, BoundTexts &texts) {
  int rc = SQLITE_OK;
  if (!value.isValid() || value.isNull()) {
    rc = sqlite3_bind_null(stmt, index);
  } else {
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
      rc = sqlite3_bind_int64(stmt, index, value.toLongLong());
      break;
    case QMetaType::ULongLong: {
      const qulonglong v = value.toULongLong();
      if (v > qulonglong(std::numeric_limits<qint64>::max()))
        return QStringLiteral("argument %1 does not fit in a 64-bit integer").arg(index);
      rc = sqlite3_bind_int64(stmt, index, qint64(v));
      break;
    }
    case QMetaType::Double:
    case QMetaType::Float:
      rc = sqlite3_bind_double(stmt, index, value.toDouble());
      break;
    case QMetaType::QString:
    case QMetaType::QChar: {
      texts.append(value.typeId() == QMetaType::QString
                       ? static_cast<const QString *>(value.constData())->toUtf8()
                       : QString(value.toChar()).toUtf8());
      const QByteArray &utf8 = texts.last();
      rc = sqlite3_bind_text64(stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_STATIC, SQLITE_UTF8);
      break;
    }
    case QMetaType::QByteArray: {
      // The argument list outlives the statement's run.
      const auto *bytes = static_cast<const QByteArray *>(value.constData());
      rc = sqlite3_bind_blob64(stmt, index, bytes->isNull() ? "" : bytes->constData(), sqlite3_uint64(bytes->size()),
                               SQLITE_STATIC);
      break;
    }
    default:
      return QStringLiteral("argument %1 has unsupported type %2").arg(index).arg(QString::fromLatin1(value.typeName()));
    }
  }
  if (rc != SQLITE_OK) return QStringLiteral("binding argument %1 failed: ").arg(index) + QString::fromUtf8(sqlite3_errstr(rc));
  return std::nullopt;
}

QVariant columnValue(sqlite3_stmt *stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
  case SQLITE_INTEGER:
    return QVariant(qint64(sqlite3_column_int64(stmt, i)));
  case SQLITE_FLOAT:
    return QVariant(sqlite3_column_double(stmt, i));
  case SQLITE_TEXT: {
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
    return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt, i)));
  }
  case SQLITE_BLOB: {
    const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt, i));
    const int size = sqlite3_column_bytes(stmt, i);
    return QVariant(size > 0 ? QByteArray(data, size) : QByteArray(""));
  }
  default:
    return QVariant();
  }
}

bool onlyBlankLeft(const char *tail) {
  for (; *tail; ++tail) {
    if (*tail != ' ' && *tail != '\t' && *tail != '\n' && *tail != '\r' && *tail != ';') return false;
  }
  return true;
}

// Where the rows of a statement text go: maps keyed by column name, or one
// table of value lists (or nowhere).
struct RowSink {
  DbRows *maps = nullptr;
  DbTable *table = nullptr;
  bool tableHasColumns = false;
};

QStringList columnNames(sqlite3_stmt *stmt) {
  QStringList names;
  const int count = sqlite3_column_count(stmt);
  names.reserve(count);
  for (int i = 0; i < count; ++i) names << QString::fromUtf8(sqlite3_column_name(stmt, i));
  return names;
}

// The column names of one statement, created once and shared by its row
// maps, with the columns in key order so each row is built by appending.
// Of columns with the same name the last one counts, as with map inserts.
struct MapLayout {
  QStringList names;
  QVarLengthArray<int, 32> order;

  explicit MapLayout(sqlite3_stmt *stmt) : names(columnNames(stmt)) {
    for (int i = 0; i < names.size(); ++i) order.append(i);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return names.at(a) < names.at(b); });
    qsizetype kept = 0;
    for (qsizetype i = 0; i < order.size(); ++i) {
      if (i + 1 < order.size() && names.at(order.at(i)) == names.at(order.at(i + 1))) continue;
      order[kept++] = order.at(i);
    }
    order.resize(kept);
  }

  DbRow row(sqlite3_stmt *stmt) const {
    std::map<QString, QVariant> values;
    for (int i : order) values.emplace_hint(values.end(), names.at(i), columnValue(stmt, i));
    return DbRow(std::move(values));
  }
};

// Runs every statement of the text; arguments are consumed in order by the
// statements' parameters. Rows of all statements go to the sink.
std::optional<QString> runSql(Connection &c, const QString &sql, const QVariantList &args, RowSink &sink) {
  qsizetype argIndex = 0;
  QByteArray utf8; // only when the text has to be prepared
  const char *cursor = nullptr;
  const char *end = nullptr;
  bool first = true;

  while (first || cursor < end) {
    sqlite3_stmt *stmt = nullptr;
    bool cacheable = false;
    if (first) stmt = c.cache.take(sql);
    if (stmt) {
      cacheable = true;
    } else {
      if (first) {
        utf8 = sql.toUtf8();
        cursor = utf8.constData();
        end = cursor + utf8.size();
        if (cursor == end) break;
      }
      const char *tail = nullptr;
      const int rc = sqlite3_prepare_v2(c.db, cursor, int(end - cursor), &stmt, &tail);
      if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return sqliteError(c.db, rc) + QStringLiteral(", sql: ") + describeSql(sql);
      }
      cacheable = first && onlyBlankLeft(tail);
      cursor = tail ? tail : end;
    }
    first = false;
    if (!stmt) continue; // blank text or a comment

    BoundTexts texts;
    // Finalised or returned to the cache on every path out of this scope,
    // before the bound texts go.
    struct Release {
      Connection &c;
      const QString &sql;
      sqlite3_stmt *stmt;
      bool cacheable;
      ~Release() {
        if (cacheable) c.cache.put(sql, stmt);
        else sqlite3_finalize(stmt);
      }
    } release{c, sql, stmt, cacheable};

    const int params = sqlite3_bind_parameter_count(stmt);
    if (argIndex + params > args.size()) {
      return QStringLiteral("%1 arguments given, the statement needs %2, sql: ")
                 .arg(args.size())
                 .arg(argIndex + params) +
             describeSql(sql);
    }
    for (int p = 1; p <= params; ++p) {
      if (auto error = bindValue(stmt, p, args.at(argIndex++), texts))
        return *error + QStringLiteral(", sql: ") + describeSql(sql);
    }

    std::optional<MapLayout> layout;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      if (sink.maps) {
        if (!layout) layout.emplace(stmt);
        sink.maps->append(layout->row(stmt));
      } else if (sink.table) {
        const int count = sqlite3_column_count(stmt);
        if (!sink.tableHasColumns) {
          sink.table->columns = columnNames(stmt);
          sink.tableHasColumns = true;
        } else if (count != sink.table->columns.size()) {
          return QStringLiteral("the statements give rows of different columns, sql: ") + describeSql(sql);
        }
        QVariantList row;
        row.reserve(count);
        for (int i = 0; i < count; ++i) row.append(columnValue(stmt, i));
        sink.table->rows.append(std::move(row));
      }
    }
    if (rc != SQLITE_DONE) return sqliteError(c.db, rc) + QStringLiteral(", sql: ") + describeSql(sql);
    // An empty result still names its columns.
    if (sink.table && !sink.tableHasColumns && sqlite3_column_count(stmt) > 0) {
      sink.table->columns = columnNames(stmt);
      sink.tableHasColumns = true;
    }
  }
  if (argIndex != args.size()) {
    return QStringLiteral("%1 arguments given, the statement needs %2, sql: ").arg(args.size()).arg(argIndex) +
           describeSql(sql);
  }
  return std::nullopt;
}

std::optional<QString> runSql(Connection &c, const QString &sql, const QVariantList &args, DbRows *rows) {
  RowSink sink;
  sink.maps = rows;
  return runSql(c, sql, args, sink);
}

// Statement texts of the layer itself, made once.
#define VELISTO_SQL(name, text)                                                                                        \
  const QString &name() {                                                                                              \
    static const QString sql = QStringLiteral(text);                                                                   \
    return sql;                                                                                                        \
  }
VELISTO_SQL(sqlStamp, "SELECT data_version, schema_version FROM pragma_data_version, pragma_schema_version")
VELISTO_SQL(sqlDerivedBegin, "SAVEPOINT velisto_derived")
VELISTO_SQL(sqlDerivedRelease, "RELEASE velisto_derived")
VELISTO_SQL(sqlDerivedRollback, "ROLLBACK TO velisto_derived")
VELISTO_SQL(sqlBatchBegin, "SAVEPOINT velisto_batch")
VELISTO_SQL(sqlBatchRelease, "RELEASE velisto_batch")
VELISTO_SQL(sqlBatchRollback, "ROLLBACK TO velisto_batch")
#undef VELISTO_SQL

std::optional<QString> readStamp(Connection &c, DerivedStamp *stamp) {
  DbRows rows;
  if (auto error = runSql(c, sqlStamp(), {}, &rows)) return error;
  if (rows.isEmpty()) return QStringLiteral("no data version");
  stamp->changes = qint64(sqlite3_total_changes64(c.db)) - c.derivedChanges;
  stamp->dataVersion = rows.first().value(QStringLiteral("data_version")).toLongLong();
  stamp->schemaVersion = rows.first().value(QStringLiteral("schema_version")).toLongLong();
  return std::nullopt;
}

// Runs the statements inside a savepoint of their own; the rows they write
// are left out of the stamps.
std::optional<QString> runDerivedStatements(Connection &c, const QStringList &statements, const QVariantList &args) {
  const qint64 before = qint64(sqlite3_total_changes64(c.db));
  std::optional<QString> error = runSql(c, sqlDerivedBegin(), {}, nullptr);
  const bool started = !error;
  for (qsizetype i = 0; i < statements.size() && !error; ++i) error = runSql(c, statements.at(i), args, nullptr);
  if (!error) error = runSql(c, sqlDerivedRelease(), {}, nullptr);
  if (error && started) {
    runSql(c, sqlDerivedRollback(), {}, nullptr);
    runSql(c, sqlDerivedRelease(), {}, nullptr);
  }
  c.derivedChanges += qint64(sqlite3_total_changes64(c.db)) - before;
  return error;
}

// Brings the rows written since the last build or refresh up to date; an
// error leaves the table to a rebuild.
std::optional<QString> refreshDerived(Connection &c, DerivedState &state, const QStringList &refresh) {
  std::sort(state.written.begin(), state.written.end());
  state.written.erase(std::unique(state.written.begin(), state.written.end()), state.written.end());
  QString ids;
  ids.reserve(qsizetype(state.written.size()) * 8 + 2);
  ids += QLatin1Char('[');
  for (size_t i = 0; i < state.written.size(); ++i) {
    if (i) ids += QLatin1Char(',');
    ids += QString::number(state.written[i]);
  }
  ids += QLatin1Char(']');
  if (auto error = runDerivedStatements(c, refresh, {ids})) return error;
  state.written.clear();
  return readStamp(c, &state.stamp);
}

// Right after a job wrote rows that a derived table follows, outside any
// open transaction: the reads that follow a sync find it up to date. A
// failure is left to the next use, which rebuilds.
void refreshFollowed(Connection &c) {
  if (!sqlite3_get_autocommit(c.db)) return;
  for (auto it = c.derived.begin(); it != c.derived.end(); ++it) {
    DerivedState &state = *it;
    if (state.written.empty() || state.overflow || state.refresh.isEmpty()) continue;
    DerivedStamp now;
    if (readStamp(c, &now)) return;
    if (now.dataVersion != state.stamp.dataVersion || now.schemaVersion != state.stamp.schemaVersion) continue;
    if (refreshDerived(c, state, state.refresh)) state.overflow = true;
  }
}

// Brings the derived table up to date: nothing when nothing was written since
// its last build, a refresh of the rows written when only this connection
// wrote them, else a rebuild.
std::optional<QString> ensureDerived(Connection &c, const DbDerived &derived) {
  const QString &name = derived.name;
  DerivedStamp now;
  if (auto error = readStamp(c, &now)) return QStringLiteral("derived table ") + name + QStringLiteral(": ") + *error;
  const auto found = c.derived.find(name);
  if (found != c.derived.end()) {
    DerivedState &state = *found;
    if (state.stamp == now) {
      state.written.clear();
      return std::nullopt;
    }
    const bool onlyOwnWrites =
        state.stamp.dataVersion == now.dataVersion && state.stamp.schemaVersion == now.schemaVersion;
    if (onlyOwnWrites && !state.overflow && !derived.refresh.isEmpty() && !state.watched.isEmpty() &&
        !refreshDerived(c, state, derived.refresh))
      return std::nullopt;
    c.derived.erase(found);
  }

  if (auto error = runDerivedStatements(c, derived.rebuild, {}))
    return QStringLiteral("rebuild of derived table ") + name + QStringLiteral(" failed: ") + *error;

  DerivedState built;
  if (auto stampError = readStamp(c, &built.stamp))
    return QStringLiteral("derived table ") + name + QStringLiteral(": ") + *stampError;
  if (!derived.refresh.isEmpty()) {
    for (const QString &table : derived.watched) built.watched << table.toUtf8();
    built.refresh = derived.refresh;
  }
  c.derived.insert(name, built);
  return std::nullopt;
}

const char *conflictClause(ConflictAlgorithm conflict) {
  switch (conflict) {
  case ConflictAlgorithm::none: return "";
  case ConflictAlgorithm::rollback: return " OR ROLLBACK";
  case ConflictAlgorithm::abort: return " OR ABORT";
  case ConflictAlgorithm::fail: return " OR FAIL";
  case ConflictAlgorithm::ignore: return " OR IGNORE";
  case ConflictAlgorithm::replace: return " OR REPLACE";
  }
  return "";
}

// A bare column name, as opposed to an expression ("COUNT(*)", "a AS b",
// "t.id") or a name the caller already quoted.
bool isBareColumnName(const QString &text) {
  static const QRegularExpression expression(QStringLiteral("^\"|[\\s().*,']"));
  return !text.isEmpty() && !expression.match(text).hasMatch();
}

} // namespace

// ---------------------------------------------------------------- handle state

struct Database::Shared {
  quint64 id = 0;
  QString path;
  std::atomic<bool> closeRequested{false};

  ~Shared() {
    const quint64 ownId = id;
    // The last copy is gone; close the connection in queue order.
    DbWorker::shared().post([ownId] {
      auto it = connections().find(ownId);
      if (it == connections().end()) return;
      closeConnection(it->second);
      connections().erase(it);
    });
  }
};

namespace {

QString normalisedKey(const QString &path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

QHash<QString, std::weak_ptr<Database::Shared>> &singleInstances() {
  static auto *map = new QHash<QString, std::weak_ptr<Database::Shared>>;
  return *map;
}

QString notOpen(const std::shared_ptr<Database::Shared> &d) {
  QString text = QStringLiteral("database is not open");
  if (d) text += QStringLiteral(": ") + d->path;
  return text;
}

Connection *findConnection(const std::shared_ptr<Database::Shared> &d) {
  if (!d) return nullptr;
  auto it = connections().find(d->id);
  return it != connections().end() ? &it->second : nullptr;
}

template <class T, class Run>
DbFuture<T> onConnection(const std::shared_ptr<Database::Shared> &d, Run run) {
  return submit<T>([d, run = std::move(run)]() mutable -> T {
    Connection *c = findConnection(d);
    if (!c) {
      T failed;
      failed.error = notOpen(d);
      return failed;
    }
    T result = run(*c);
    if (!c->derived.isEmpty()) refreshFollowed(*c);
    return result;
  });
}

QVariantList concat(QVariantList a, const QVariantList &b) {
  a.append(b);
  return a;
}

DbResult<qint64> runChange(Connection &c, const QString &sql, const QVariantList &args, bool rowId) {
  DbResult<qint64> result;
  if (auto error = runSql(c, sql, args, nullptr)) {
    result.error = error;
    return result;
  }
  const qint64 changes = sqlite3_changes64(c.db);
  result.value = rowId ? (changes > 0 ? qint64(sqlite3_last_insert_rowid(c.db)) : 0) : changes;
  return result;
}

// One statement of a copy, from the connection's cache or prepared now; put
// back (reset) when the holder goes.
struct HeldStatement {
  Connection &c;
  const QString &sql;
  sqlite3_stmt *stmt = nullptr;
  HeldStatement(Connection &c, const QString &sql) : c(c), sql(sql) {}
  ~HeldStatement() {
    if (stmt) c.cache.put(sql, stmt);
  }
  std::optional<QString> prepare() {
    stmt = c.cache.take(sql);
    if (stmt) return std::nullopt;
    const QByteArray utf8 = sql.toUtf8();
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(c.db, utf8.constData(), int(utf8.size()), &stmt, &tail);
    if (rc != SQLITE_OK || !stmt || !onlyBlankLeft(tail)) {
      const QString error = rc != SQLITE_OK ? sqliteError(c.db, rc) : QStringLiteral("one statement expected");
      sqlite3_finalize(stmt);
      stmt = nullptr;
      return error + QStringLiteral(", sql: ") + describeSql(sql);
    }
    return std::nullopt;
  }
};

std::optional<QString> bindAll(sqlite3_stmt *stmt, int first, const QVariantList &args, BoundTexts &texts,
                               const QString &sql) {
  for (qsizetype i = 0; i < args.size(); ++i)
    if (auto error = bindValue(stmt, first + int(i), args.at(i), texts)) return *error + QStringLiteral(", sql: ") + describeSql(sql);
  return std::nullopt;
}

// The values go from the source's row to the target's parameters as SQLite
// values: same storage class, same bytes.
DbResult<qint64> runCopy(Connection &c, const DbCopy &copy, const QString &targetSql) {
  DbResult<qint64> result;
  Connection *source = findConnection(copy.sourceShared());
  if (!source) {
    result.error = notOpen(copy.sourceShared());
    return result;
  }
  // One read transaction for all the steps: without it every lookup takes
  // and drops the file lock and checks for a hot journal (system calls that
  // cost more than the lookup).
  struct ReadTransaction {
    Connection *source = nullptr;
    ~ReadTransaction() {
      if (source) runSql(*source, QStringLiteral("COMMIT"), {}, nullptr);
    }
  } read;
  if (source != &c && sqlite3_get_autocommit(source->db)) {
    if ((result.error = runSql(*source, QStringLiteral("BEGIN"), {}, nullptr))) return result;
    read.source = source;
  }
  HeldStatement from(*source, copy.sourceSql);
  HeldStatement to(c, targetSql);
  if ((result.error = from.prepare()) || (result.error = to.prepare())) return result;
  const int columns = sqlite3_column_count(from.stmt);
  const int sourceParams = sqlite3_bind_parameter_count(from.stmt);
  const int targetParams = sqlite3_bind_parameter_count(to.stmt);
  for (const DbCopyStep &step : copy.steps) {
    if (step.sourceArgs.size() != sourceParams || columns + step.targetArgs.size() != targetParams) {
      result.error = QStringLiteral("copy step has %1 + %2 arguments, the statements need %3 + %4, sql: ")
                         .arg(step.sourceArgs.size())
                         .arg(columns + step.targetArgs.size())
                         .arg(sourceParams)
                         .arg(targetParams) +
                     describeSql(targetSql);
      return result;
    }
    BoundTexts sourceTexts;
    if ((result.error = bindAll(from.stmt, 1, step.sourceArgs, sourceTexts, copy.sourceSql))) return result;
    int rc;
    while ((rc = sqlite3_step(from.stmt)) == SQLITE_ROW) {
      BoundTexts targetTexts;
      for (int i = 0; i < columns; ++i) sqlite3_bind_value(to.stmt, i + 1, sqlite3_column_value(from.stmt, i));
      if ((result.error = bindAll(to.stmt, columns + 1, step.targetArgs, targetTexts, targetSql))) return result;
      int written;
      while ((written = sqlite3_step(to.stmt)) == SQLITE_ROW) {
      }
      if (written != SQLITE_DONE) {
        result.error = sqliteError(c.db, written) + QStringLiteral(", sql: ") + describeSql(targetSql);
        return result;
      }
      result.value += sqlite3_changes64(c.db);
      sqlite3_reset(to.stmt);
      sqlite3_clear_bindings(to.stmt);
    }
    if (rc != SQLITE_DONE) {
      result.error = sqliteError(source->db, rc) + QStringLiteral(", sql: ") + describeSql(copy.sourceSql);
      return result;
    }
    sqlite3_reset(from.stmt);
    sqlite3_clear_bindings(from.stmt);
  }
  return result;
}

} // namespace

// ---------------------------------------------------------------- builders

QString Database::quoteIdentifier(const QString &name) {
  QString escaped = name;
  escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString Database::buildQuery(const QString &table, const QueryArgs &args) {
  QString sql = args.distinct ? QStringLiteral("SELECT DISTINCT ") : QStringLiteral("SELECT ");
  if (args.columns.isEmpty()) {
    sql += QLatin1Char('*');
  } else {
    QStringList columns;
    for (const QString &column : args.columns) columns << (isBareColumnName(column) ? quoteIdentifier(column) : column);
    sql += columns.join(QStringLiteral(", "));
  }
  sql += QStringLiteral(" FROM ") + quoteIdentifier(table);
  if (!args.where.isEmpty()) sql += QStringLiteral(" WHERE ") + args.where;
  if (!args.groupBy.isEmpty()) sql += QStringLiteral(" GROUP BY ") + args.groupBy;
  if (!args.having.isEmpty()) sql += QStringLiteral(" HAVING ") + args.having;
  if (!args.orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + args.orderBy;
  // SQLite takes OFFSET only after a LIMIT; -1 means no limit.
  if (args.limit || args.offset) sql += QStringLiteral(" LIMIT ") + QString::number(args.limit.value_or(-1));
  if (args.offset) sql += QStringLiteral(" OFFSET ") + QString::number(*args.offset);
  return sql;
}

QString Database::buildInsert(const QString &table, const QStringList &columns, ConflictAlgorithm conflict) {
  QString sql = QStringLiteral("INSERT") + QLatin1String(conflictClause(conflict)) + QStringLiteral(" INTO ") +
                quoteIdentifier(table);
  if (columns.isEmpty()) return sql + QStringLiteral(" DEFAULT VALUES");
  QStringList quoted, marks;
  for (const QString &column : columns) {
    quoted << quoteIdentifier(column);
    marks << QStringLiteral("?");
  }
  return sql + QStringLiteral(" (") + quoted.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
         marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString Database::buildUpdate(const QString &table, const QStringList &columns, const QString &where,
                              ConflictAlgorithm conflict) {
  QStringList sets;
  for (const QString &column : columns) sets << quoteIdentifier(column) + QStringLiteral(" = ?");
  QString sql = QStringLiteral("UPDATE") + QLatin1String(conflictClause(conflict)) + QLatin1Char(' ') +
                quoteIdentifier(table) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  return sql;
}

QString Database::buildDelete(const QString &table, const QString &where) {
  QString sql = QStringLiteral("DELETE FROM ") + quoteIdentifier(table);
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  return sql;
}

// ---------------------------------------------------------------- batch

void DbBatch::execute(QString sql, QVariantList args) { m_ops.append({Kind::execute, std::move(sql), std::move(args), {}}); }

void DbBatch::insert(QString table, QVariantMap values, ConflictAlgorithm conflict) {
  m_ops.append({Kind::insert, Database::buildInsert(table, values.keys(), conflict), values.values(), {}});
}

void DbBatch::update(QString table, QVariantMap values, QString where, QVariantList whereArgs,
                     ConflictAlgorithm conflict) {
  Op op{Kind::update, Database::buildUpdate(table, values.keys(), where, conflict),
        concat(values.values(), whereArgs), {}};
  if (values.isEmpty()) op.error = QStringLiteral("update of ") + table + QStringLiteral(" without values");
  m_ops.append(std::move(op));
}

void DbBatch::deleteRows(QString table, QString where, QVariantList whereArgs) {
  m_ops.append({Kind::deleteRows, Database::buildDelete(table, where), std::move(whereArgs), {}});
}

void DbBatch::copyRows(Database source, QString sourceSql, QString targetSql, QList<DbCopyStep> steps) {
  auto copy = std::make_shared<DbCopy>(DbCopy{std::move(source), std::move(sourceSql), std::move(steps)});
  m_ops.append({Kind::copyRows, std::move(targetSql), {}, {}, std::move(copy)});
}

// ---------------------------------------------------------------- operations

bool Database::exists(const QString &path) { return QFileInfo(path).isFile(); }

DbFuture<DbOpenResult> Database::open(QString path, DbOpenOptions options) {
  return submit<DbOpenResult>([path, options]() -> DbOpenResult {
    DbOpenResult result;
    const bool memory = path.isEmpty() || path == QLatin1String(":memory:");
    const QString key = memory ? QString() : normalisedKey(path);
    if (options.singleInstance && !memory) {
      if (auto existing = singleInstances().value(key).lock();
          existing && !existing->closeRequested && connections().count(existing->id)) {
        result.db = Database(existing);
        return result;
      }
    }

    const bool readOnly = options.readOnly || options.external;
    int flags = SQLITE_OPEN_NOMUTEX; // only the worker thread touches it
    flags |= readOnly ? SQLITE_OPEN_READONLY
                      : SQLITE_OPEN_READWRITE | (options.createIfMissing ? SQLITE_OPEN_CREATE : 0);

    Connection c;
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &c.db, flags, nullptr);
    auto fail = [&](const QString &what) {
      result.error = QStringLiteral("cannot open database ") + path + QStringLiteral(": ") + what;
      closeConnection(c);
      return result;
    };
    if (rc != SQLITE_OK) return fail(sqliteError(c.db, rc));
    sqlite3_extended_result_codes(c.db, 1);
    sqlite3_busy_timeout(c.db, 5000);
    // Search compares stored and typed texts in one form (store/helper/search_fold.h).
    if (const int folded = SearchFold::registerFunction(c.db); folded != SQLITE_OK) return fail(sqliteError(c.db, folded));

    if (options.external) {
      sqlite3_db_config(c.db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
      sqlite3_db_config(c.db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
      if (auto error = runSql(c, QStringLiteral("PRAGMA trusted_schema=OFF"), {}, nullptr)) return fail(*error);
    }
    // Derived tables live in the temp database: in memory, their writes
    // (refreshes after a sync) cost no file reads.
    if (auto error = runSql(c, QStringLiteral("PRAGMA temp_store=MEMORY"), {}, nullptr)) return fail(*error);
    // SQLite reads the header lazily; read it now so a file that is not a
    // database fails here and not at the first query.
    if (auto error = runSql(c, QStringLiteral("SELECT count(*) FROM sqlite_master"), {}, nullptr)) return fail(*error);

    if (options.wal && !readOnly) {
      DbRows rows;
      if (auto error = runSql(c, QStringLiteral("PRAGMA journal_mode=WAL"), {}, &rows)) return fail(*error);
      const QString mode = rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("journal_mode")).toString();
      if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("journal mode stayed ") + mode);
      if (auto error = runSql(c, QStringLiteral("PRAGMA synchronous=NORMAL"), {}, nullptr)) return fail(*error);
    }

    static quint64 nextId = 0;
    auto d = std::make_shared<Shared>();
    d->id = ++nextId;
    d->path = path;
    Connection &kept = connections().emplace(d->id, std::move(c)).first->second;
    // Map nodes stay where they are: the hook may keep the address.
    sqlite3_update_hook(kept.db, onRowWritten, &kept);
    if (options.singleInstance && !memory) singleInstances().insert(key, d);
    result.db = Database(d);
    return result;
  });
}

DbFuture<DbResult<DbRows>> Database::rawQuery(QString sql, QVariantList args) const {
  return onConnection<DbResult<DbRows>>(d, [sql = std::move(sql), args = std::move(args)](Connection &c) {
    DbResult<DbRows> result;
    result.error = runSql(c, sql, args, &result.value);
    if (result.error) result.value.clear();
    return result;
  });
}

DbFuture<DbResult<DbRows>> Database::rawQueryUnless(std::function<bool()> stale, QString sql, QVariantList args) const {
  return onConnection<DbResult<DbRows>>(
      d, [stale = std::move(stale), sql = std::move(sql), args = std::move(args)](Connection &c) mutable {
        DbResult<DbRows> result;
        if (stale && stale()) {
          result.error = QStringLiteral("interrupted: the answer is no longer wanted");
          return result;
        }
        if (stale)
          sqlite3_progress_handler(
              c.db, 4000, [](void *wanted) { return (*static_cast<std::function<bool()> *>(wanted))() ? 1 : 0; },
              &stale);
        result.error = runSql(c, sql, args, &result.value);
        if (stale) sqlite3_progress_handler(c.db, 0, nullptr, nullptr);
        if (result.error) result.value.clear();
        return result;
      });
}

DbFuture<DbResult<DbTable>> Database::rawQueryTable(QString sql, QVariantList args) const {
  return onConnection<DbResult<DbTable>>(d, [sql = std::move(sql), args = std::move(args)](Connection &c) {
    DbResult<DbTable> result;
    RowSink sink;
    sink.table = &result.value;
    result.error = runSql(c, sql, args, sink);
    if (result.error) result.value = DbTable();
    return result;
  });
}

DbFuture<DbResult<DbRows>> Database::rawQueryFresh(DbDerived derived, QString sql, QVariantList args) const {
  return onConnection<DbResult<DbRows>>(
      d, [derived = std::move(derived), sql = std::move(sql), args = std::move(args)](Connection &c) {
        DbResult<DbRows> result;
        result.error = ensureDerived(c, derived);
        if (!result.error) result.error = runSql(c, sql, args, &result.value);
        if (result.error) result.value.clear();
        return result;
      });
}

DbFuture<DbStatus> Database::execute(QString sql, QVariantList args) const {
  return onConnection<DbStatus>(d, [sql = std::move(sql), args = std::move(args)](Connection &c) {
    return DbStatus{runSql(c, sql, args, nullptr)};
  });
}

DbFuture<DbResult<DbRows>> Database::query(QString table, QueryArgs args) const {
  return rawQuery(buildQuery(table, args), args.whereArgs);
}

DbFuture<DbResult<qint64>> Database::insert(QString table, QVariantMap values, ConflictAlgorithm conflict) const {
  return onConnection<DbResult<qint64>>(
      d, [sql = buildInsert(table, values.keys(), conflict), args = values.values()](Connection &c) {
        return runChange(c, sql, args, true);
      });
}

DbFuture<DbResult<qint64>> Database::update(QString table, QVariantMap values, QString where, QVariantList whereArgs,
                                           ConflictAlgorithm conflict) const {
  std::optional<QString> error;
  if (values.isEmpty()) error = QStringLiteral("update of ") + table + QStringLiteral(" without values");
  return onConnection<DbResult<qint64>>(
      d, [sql = buildUpdate(table, values.keys(), where, conflict),
          args = concat(values.values(), whereArgs), error](Connection &c) {
        if (error) return DbResult<qint64>{error, 0};
        return runChange(c, sql, args, false);
      });
}

DbFuture<DbResult<qint64>> Database::deleteRows(QString table, QString where, QVariantList whereArgs) const {
  return onConnection<DbResult<qint64>>(d, [sql = buildDelete(table, where), whereArgs](Connection &c) {
    return runChange(c, sql, whereArgs, false);
  });
}

DbFuture<DbResult<QVariantList>> Database::commit(DbBatch batch) const {
  return onConnection<DbResult<QVariantList>>(d, [ops = std::move(batch.m_ops)](Connection &c) {
    DbResult<QVariantList> result;
    // A savepoint works both inside and outside an open transaction.
    if (auto error = runSql(c, sqlBatchBegin(), {}, nullptr)) {
      result.error = QStringLiteral("batch could not start: ") + *error;
      return result;
    }
    for (qsizetype i = 0; i < ops.size() && !result.error; ++i) {
      const DbBatch::Op &op = ops.at(i);
      std::optional<QString> error = op.error;
      if (!error) {
        if (op.kind == DbBatch::Kind::execute) {
          error = runSql(c, op.sql, op.args, nullptr);
          if (!error) result.value.append(QVariant());
        } else if (op.kind == DbBatch::Kind::copyRows) {
          auto copied = runCopy(c, *op.copy, op.sql);
          error = copied.error;
          if (!error) result.value.append(copied.value);
        } else {
          auto changed = runChange(c, op.sql, op.args, op.kind == DbBatch::Kind::insert);
          error = changed.error;
          if (!error) result.value.append(changed.value);
        }
      }
      if (error) {
        result.error = QStringLiteral("batch operation %1 of %2 failed: ").arg(i + 1).arg(ops.size()) + *error;
      }
    }
    if (!result.error) {
      if (auto error = runSql(c, sqlBatchRelease(), {}, nullptr))
        result.error = QStringLiteral("batch could not commit: ") + *error;
    }
    if (result.error) {
      // Some errors already rolled the transaction back; then these fail harmlessly.
      runSql(c, sqlBatchRollback(), {}, nullptr);
      runSql(c, sqlBatchRelease(), {}, nullptr);
      result.value.clear();
    }
    return result;
  });
}

DbFuture<DbStatus> Database::close() const {
  if (d) d->closeRequested = true;
  return submit<DbStatus>([d = d]() -> DbStatus {
    if (!d) return DbStatus{notOpen(d)};
    auto it = connections().find(d->id);
    if (it == connections().end()) return {};
    auto error = closeConnection(it->second);
    connections().erase(it);
    return DbStatus{error};
  });
}

bool Database::isOpen() const { return d && !d->closeRequested; }

QString Database::path() const { return d ? d->path : QString(); }

// ---------------------------------------------------------------- hand-off

void DbDetail::post(std::function<void()> job) { DbWorker::shared().post(std::move(job)); }

bool DbDetail::Wake::suspend(std::coroutine_handle<> handle) {
  m_handle = handle;
  m_receiver = Resumer::forThisThread();
  int expected = pending;
  // Release: the database thread reads handle and receiver after seeing `waiting`.
  return m_state.compare_exchange_strong(expected, waiting, std::memory_order_acq_rel);
}

void DbDetail::Wake::done() {
  if (m_state.exchange(finished, std::memory_order_acq_rel) == waiting)
    QCoreApplication::postEvent(m_receiver, new Resumer::ResumeEvent(m_handle));
}

// ---------------------------------------------------------------- sessions

DbResult<DbRows> DbSession::rawQuery(const Database &db, const QString &sql, const QVariantList &args) {
  DbResult<DbRows> result;
  Connection *c = findConnection(db.d);
  if (!c) {
    result.error = notOpen(db.d);
    return result;
  }
  result.error = runSql(*c, sql, args, &result.value);
  if (result.error) result.value.clear();
  return result;
}

DbResult<DbRows> DbSession::rawQueryFresh(const Database &db, const DbDerived &derived, const QString &sql,
                                          const QVariantList &args) {
  DbResult<DbRows> result;
  Connection *c = findConnection(db.d);
  if (!c) {
    result.error = notOpen(db.d);
    return result;
  }
  result.error = ensureDerived(*c, derived);
  if (!result.error) result.error = runSql(*c, sql, args, &result.value);
  if (result.error) result.value.clear();
  return result;
}

DbResult<DbRows> DbSession::query(const Database &db, const QString &table, const QueryArgs &args) {
  return rawQuery(db, Database::buildQuery(table, args), args.whereArgs);
}
