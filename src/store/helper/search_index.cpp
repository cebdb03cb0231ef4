#include "store/helper/search_index.h"

#include "store/helper/logger.h"
#include "store/helper/search_fold.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QHash>

#include <algorithm>

namespace {

enum class State { absent, kept, ready };

// Per database file; touched on the UI thread only.
QHash<QString, State> &states() {
  static QHash<QString, State> map;
  return map;
}

// Row ids to refresh, per batch being built. A refresh only re-reads the
// rows, so an entry left by a batch dropped unfinished does no harm.
QHash<const DbBatch *, QList<qint64>> &pendingRefresh() {
  static QHash<const DbBatch *, QList<qint64>> map;
  return map;
}

State stateOf(const Database &db) { return db.isOpen() ? states().value(db.path(), State::absent) : State::absent; }
void setState(const Database &db, State state) { states().insert(db.path(), state); }

// A leading piece this long finds few enough rows to check them again; a
// phrase of thousands of trigrams would cost more than it saves.
constexpr qsizetype kMaxPhraseChars = 48;
constexpr int kTrigram = 3;

const QString kCreate =
    QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS main.posts_search USING fts5(title_canonical, "
                   "content_canonical, name_canonical, tokenize='trigram case_sensitive 1')");
const QString kInsertInto =
    QStringLiteral("INTO main.posts_search (rowid, title_canonical, content_canonical, name_canonical) ");
// An index exists, and whether it holds the current form (its column names say).
const QString kFound = QStringLiteral(
    "SELECT count(*) AS n, coalesce(sum(instr(sql, 'title_canonical') > 0), 0) AS current FROM main.sqlite_master "
    "WHERE name = 'posts_search' AND type = 'table'");
// What the index holds of a posts row; the magazine's rows stay empty (its
// search does not come here).
QString indexedText(const QString &qualifier, const QString &column) {
  return QStringLiteral("CASE WHEN ") + qualifier + QStringLiteral("site = 'brenmoss' THEN NULL ELSE ") +
         QLatin1String(SearchFold::sqlFunction) + QLatin1Char('(') + qualifier + column + QStringLiteral(") END");
}
const QString kSelectTexts = QStringLiteral("SELECT rowid, ") + indexedText({}, QStringLiteral("post_title")) +
                             QStringLiteral(", ") + indexedText({}, QStringLiteral("post_content")) + QStringLiteral(", ") +
                             indexedText({}, QStringLiteral("post_name")) + QStringLiteral(" FROM main.posts ");
// A row whose texts did not change (a sync that only moved post_modified)
// costs no tokenizing.
const QString kTextsChanged =
    QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM main.posts_search AS s WHERE s.rowid = posts.rowid AND "
                   "s.title_canonical IS ") +
    indexedText(QStringLiteral("posts."), QStringLiteral("post_title")) + QStringLiteral(" AND s.content_canonical IS ") +
    indexedText(QStringLiteral("posts."), QStringLiteral("post_content")) + QStringLiteral(" AND s.name_canonical IS ") +
    indexedText(QStringLiteral("posts."), QStringLiteral("post_name")) + QLatin1Char(')');
const QString kIndexMax = QStringLiteral("(SELECT rowid FROM main.posts_search ORDER BY rowid DESC LIMIT 1)");
const QString kTail = QStringLiteral("WHERE rowid > coalesce(") + kIndexMax + QStringLiteral(", 0) ORDER BY rowid");
// Rows above the indexed tail are left to the fill.
const QString kWithinIndex = QStringLiteral(" AND rowid <= ") + kIndexMax;

QString idsJson(const QList<qint64> &ids) {
  QString json = QStringLiteral("[");
  for (qsizetype i = 0; i < ids.size(); ++i) {
    if (i) json += QLatin1Char(',');
    json += QString::number(ids[i]);
  }
  return json + QLatin1Char(']');
}

// ---- on the database thread

qint64 integerOf(const DbResult<DbRows> &rows, const QString &column) {
  if (!rows.ok() || rows.value.isEmpty()) return 0;
  return rows.value.first().value(column).toLongLong();
}

struct Shape {
  std::optional<QString> error;
  qint64 indexed = 0;  // rows in the index
  qint64 indexMax = 0; // its highest row id
  qint64 below = 0;    // posts rows up to that row id
  qint64 posts = 0;    // all posts rows
  qint64 postsMax = 0;
};

// Counts through the FTS5 shadow tables of row sizes: a few bytes a row,
// where the rows themselves carry whole bodies.
QString postsCountSql(bool docsize, bool bounded) {
  if (docsize)
    return QStringLiteral("SELECT count(*) AS n, max(id) AS m FROM main.posts_docsize") +
           (bounded ? QStringLiteral(" WHERE id <= ?") : QString());
  return QStringLiteral("SELECT count(*) AS n, max(rowid) AS m FROM main.posts") +
         (bounded ? QStringLiteral(" WHERE rowid <= ?") : QString());
}

Shape readShape(DbSession &s, const Database &db) {
  Shape shape;
  const DbResult<DbRows> shadow = s.rawQuery(
      db, QStringLiteral("SELECT count(*) AS n FROM main.sqlite_master WHERE name = 'posts_docsize' AND type = 'table'"));
  if (!shadow.ok()) {
    shape.error = shadow.error;
    return shape;
  }
  const bool docsize = integerOf(shadow, QStringLiteral("n")) > 0;
  const DbResult<DbRows> index =
      s.rawQuery(db, QStringLiteral("SELECT count(*) AS n, max(id) AS m FROM main.posts_search_docsize"));
  const DbResult<DbRows> all = s.rawQuery(db, postsCountSql(docsize, false));
  if (!index.ok() || !all.ok()) {
    shape.error = index.ok() ? all.error : index.error;
    return shape;
  }
  shape.indexed = integerOf(index, QStringLiteral("n"));
  shape.indexMax = integerOf(index, QStringLiteral("m"));
  shape.posts = integerOf(all, QStringLiteral("n"));
  shape.postsMax = integerOf(all, QStringLiteral("m"));
  const DbResult<DbRows> below = s.rawQuery(db, postsCountSql(docsize, true), {shape.indexMax});
  if (!below.ok()) {
    shape.error = below.error;
    return shape;
  }
  shape.below = integerOf(below, QStringLiteral("n"));
  return shape;
}

bool complete(const Shape &shape) { return shape.indexed == shape.posts && shape.indexMax == shape.postsMax; }

struct Step {
  std::optional<QString> error;
  qint64 added = 0;
  qint64 elapsedMs = 0;
};

} // namespace

namespace SearchIndex {

QString fold(const QString &text) { return SearchFold::fold(text); }

std::optional<Match> matchOf(const QString &text) {
  // Counted in the form the index holds: a split letter is one character there.
  const QString folded = fold(text);
  const QList<uint> chars = folded.toUcs4();
  if (chars.size() < kTrigram) return std::nullopt;
  Match match;
  QString piece = folded;
  if (chars.size() > kMaxPhraseChars) {
    piece = QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()), kMaxPhraseChars);
    match.exact = false;
  }
  // One quoted phrase: FTS5 syntax in the text stays text.
  piece.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  match.phrase = QLatin1Char('"') + piece + QLatin1Char('"');
  return match;
}

bool isReady(const Database &db) { return stateOf(db) == State::ready; }
bool isKept(const Database &db) { return stateOf(db) != State::absent; }

QCoro::Task<> attach(Database db) {
  if (!db.isOpen()) co_return;
  // The file may have been replaced since the last look.
  states().remove(db.path());
  const DbResult<DbRows> found = co_await db.rawQuery(kFound);
  // Writes keep only an index of the current form; an older one waits for
  // prepare() to build it again.
  if (integerOf(found, QStringLiteral("current")) > 0) {
    if (!isKept(db)) setState(db, State::kept);
  } else if (integerOf(found, QStringLiteral("n")) > 0) {
    logs(QStringLiteral("search index of an older form: it is built again"));
  }
}

QCoro::Task<bool> prepare(Database db, std::function<void(int)> progress) {
  if (!db.isOpen()) co_return false;
  if (isReady(db)) co_return true;

  // Create, or build again when it holds an older form or posts went missing
  // behind its back.
  // Work for the database thread is built in locals: g++ 12 destroys a
  // temporary inside a co_await expression twice.
  std::function<Shape(DbSession &)> startWork = [db](DbSession &s) {
    const DbResult<DbRows> found = s.rawQuery(db, kFound);
    if (!found.ok()) return Shape{found.error};
    if (integerOf(found, QStringLiteral("n")) > 0 && integerOf(found, QStringLiteral("current")) == 0) {
      const DbResult<DbRows> dropped = s.rawQuery(db, QStringLiteral("DROP TABLE main.posts_search"));
      if (!dropped.ok()) return Shape{dropped.error};
    }
    const DbResult<DbRows> created = s.rawQuery(db, kCreate);
    if (!created.ok()) return Shape{created.error};
    Shape shape = readShape(s, db);
    if (shape.error || shape.indexed == shape.below) return shape;
    for (const QString &sql : {QStringLiteral("DROP TABLE main.posts_search"), kCreate}) {
      const DbResult<DbRows> done = s.rawQuery(db, sql);
      if (!done.ok()) return Shape{done.error};
    }
    return readShape(s, db);
  };
  const Shape start = co_await Database::run<Shape>(std::move(startWork));
  if (start.error) {
    logsErr(QStringLiteral("search index unavailable, searching by scan: ") + *start.error);
    co_return false;
  }
  setState(db, State::kept);
  if (complete(start)) {
    setState(db, State::ready);
    if (progress) progress(100);
    co_return true;
  }

  logs(QStringLiteral("building the search index: ") + QString::number(start.indexed) + QStringLiteral(" of ") +
       QString::number(start.posts) + QStringLiteral(" posts"));
  // Steps of about 40 ms, so that reads queued meanwhile wait little.
  qint64 rows = 100;
  qint64 done = start.indexed;
  int reported = -1;
  for (int round = 0; round < 3; ++round) {
    for (;;) {
      const QString sql = QStringLiteral("INSERT ") + kInsertInto + kSelectTexts + kTail +
                          QStringLiteral(" LIMIT ") + QString::number(rows);
      std::function<Step(DbSession &)> stepWork = [db, sql](DbSession &s) {
        QElapsedTimer timer;
        timer.start();
        const DbResult<DbRows> inserted = s.rawQuery(db, sql);
        if (!inserted.ok()) return Step{inserted.error};
        const DbResult<DbRows> changes = s.rawQuery(db, QStringLiteral("SELECT changes() AS n"));
        return Step{changes.error, integerOf(changes, QStringLiteral("n")), timer.elapsed()};
      };
      const Step step = co_await Database::run<Step>(std::move(stepWork));
      if (step.error) {
        logsErr(QStringLiteral("search index: ") + *step.error);
        co_return false;
      }
      if (step.added == 0) break;
      done += step.added;
      rows = std::clamp<qint64>(step.elapsedMs > 0 ? rows * 40 / step.elapsedMs : rows * 2, 20, 5000);
      const int percent = start.posts > 0 ? int(std::min<qint64>(99, done * 100 / start.posts)) : 99;
      if (progress && percent != reported) progress(percent);
      reported = percent;
    }
    std::function<Shape(DbSession &)> endWork = [db](DbSession &s) { return readShape(s, db); };
    const Shape end = co_await Database::run<Shape>(std::move(endWork));
    if (end.error) {
      logsErr(QStringLiteral("search index: ") + *end.error);
      co_return false;
    }
    if (complete(end)) {
      setState(db, State::ready);
      logs(QStringLiteral("search index ready: ") + QString::number(end.indexed) + QStringLiteral(" posts"));
      if (progress) progress(100);
      co_return true;
    }
  }
  logsErr(QStringLiteral("search index does not match the posts; searching by scan"));
  co_return false;
}

void refreshRows(const Database &db, DbBatch *batch, const QList<qint64> &rowids) {
  if (!batch || rowids.isEmpty() || !isKept(db)) return;
  // Queued until addNewRows(): one statement for all rows, because every
  // statement that reads the index first writes out what FTS5 holds in memory.
  pendingRefresh()[batch] << rowids;
}

void refreshWhere(const Database &db, DbBatch *batch, const QString &where, const QVariantList &args) {
  if (!batch || !isKept(db)) return;
  batch->execute(QStringLiteral("INSERT OR REPLACE ") + kInsertInto + kSelectTexts + QStringLiteral("WHERE (") + where +
                     QLatin1Char(')') + kWithinIndex + kTextsChanged,
                 args);
}

void forgetRows(const Database &db, DbBatch *batch, const QList<qint64> &rowids) {
  if (!batch || rowids.isEmpty() || !isKept(db)) return;
  batch->execute(QStringLiteral("DELETE FROM main.posts_search WHERE rowid IN (SELECT value FROM json_each(?))"),
                 {idsJson(rowids)});
}

void forgetWhere(const Database &db, DbBatch *batch, const QString &where, const QVariantList &args) {
  if (!batch || !isKept(db)) return;
  batch->execute(QStringLiteral("DELETE FROM main.posts_search WHERE rowid IN (SELECT rowid FROM main.posts WHERE ") +
                     where + QLatin1Char(')'),
                 args);
}

void addNewRows(const Database &db, DbBatch *batch) {
  if (!batch) return;
  const QList<qint64> refreshed = pendingRefresh().take(batch);
  if (!isKept(db)) return;
  if (!refreshed.isEmpty())
    batch->execute(QStringLiteral("INSERT OR REPLACE ") + kInsertInto + kSelectTexts +
                       QStringLiteral("WHERE rowid IN (SELECT value FROM json_each(?))") + kWithinIndex + kTextsChanged,
                   {idsJson(refreshed)});
  if (isReady(db)) batch->execute(QStringLiteral("INSERT ") + kInsertInto + kSelectTexts + kTail);
}

QStringList buildStatements() {
  return {QStringLiteral("DROP TABLE IF EXISTS main.posts_search"), kCreate,
          QStringLiteral("INSERT ") + kInsertInto + kSelectTexts + QStringLiteral("ORDER BY rowid")};
}

void resetForTest() {
  states().clear();
  pendingRefresh().clear();
}

} // namespace SearchIndex
