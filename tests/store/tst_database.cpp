/*
 * Tests Database, an asynchronous SQLite wrapper whose calls queue jobs and return QFutures; here
 * they are awaited with the await helper or through QCoro. The cases cover job order across
 * connections, how values bind and come back by storage class, row shapes from rawQuery and
 * rawQueryTable, identifier quoting in the insert, update and query helpers, DbBatch transactions
 * and rollback, errors returned as text, closed handles, open options, single-instance sharing,
 * temp tables that rawQueryFresh keeps current, row copies between connections, stopping with
 * rawQueryUnless, and DbSession running several statements as one job. File databases come from
 * freshPath under TestEnv::root(); the others are ":memory:".
 */
#include "store/repo/database.h"
#include "test_await.h"
#include "test_env.h"

#include <atomic>
#include <memory>

#include <QCoroFuture>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTest>
#include <QThread>

namespace {


// Each call returns a new file name under the db directory. The counter is shared by all names, so
// a first freshPath("order") ends in "order-1.db" and any next call ends in "-2.db", whatever its
// name.
QString freshPath(const QString &name) {
  static int counter = 0;
  const QString dir = TestEnv::root() + QStringLiteral("/db");
  QDir().mkpath(dir);
  return dir + QStringLiteral("/%1-%2.db").arg(name).arg(++counter);
}

// Designated initializers would trip -Wmissing-field-initializers on g++ 12.
DbOpenOptions optionsWith(bool DbOpenOptions::*flag, bool DbOpenOptions::*other = nullptr) {
  // Turns one or two bool flags on in default options through member pointers. For example,
  // optionsWith(&DbOpenOptions::wal, &DbOpenOptions::createIfMissing) returns defaults with both
  // flags set.
  DbOpenOptions options;
  options.*flag = true;
  if (other) options.*other = true;
  return options;
}

// On failure this logs the error and returns the unopened handle instead of failing the test, so a
// broken open shows up as a later failing call or isOpen check. The default createIfMissing lets
// fresh paths be created.
Database openOrFail(const QString &path, DbOpenOptions options = optionsWith(&DbOpenOptions::createIfMissing)) {
  const DbOpenResult opened = await(Database::open(path, options));
  if (!opened.ok()) qWarning() << "open failed:" << *opened.error;
  return opened.db;
}

} // namespace

// QTest runs these private slots in the order they are declared, and each _data slot feeds rows to
// the slot of the same name.
class TstDatabase : public QObject {
  Q_OBJECT

private slots:
  void jobsCompleteInArrivalOrder();
  void bindsByType_data();
  void bindsByType();
  void fts5KeepsIntegerStorageClass();
  void jsonIdList();
  void rowsKeyedByColumnOrAlias();
  void tableRowsInColumnOrder();
  void batchAlternatingStatements();
  void keywordIdentifiersAreQuoted();
  void insertConflictAndDefaults();
  void batchIsAllOrNothing();
  void failuresGiveErrors_data();
  void failuresGiveErrors();
  void closedHandle();
  void openOptions();
  void openRejectsNonDatabase();
  void singleInstanceSharesHandle();
  void derivedTableFollowsWrites();
  void derivedTableRebuildFailure();
  void derivedTableRefreshesWrittenRows();
  void awaitedCallsResumeOnTheCallersThread();
  void sessionRunsStatementsInOneJob();
  void copiedRowsKeepTheirValues();
  void copyFailuresUndoTheBatch_data();
  void copyFailuresUndoTheBatch();
  void unwantedQueryStops_data();
  void unwantedQueryStops();
};

// Two connections to one file: each count on the second sees exactly the
// inserts queued before it on the first, and completions follow the queue.
void TstDatabase::jobsCompleteInArrivalOrder() {
  // The writer creates the table before the reader opens, so every count below runs against an
  // existing table.
  const QString path = freshPath(QStringLiteral("order"));
  Database writer = openOrFail(path);
  QVERIFY(await(writer.execute(QStringLiteral("CREATE TABLE t (n INTEGER)"))).ok());
  Database reader = openOrFail(path);
  QVERIFY(reader.isOpen());

  constexpr int kRounds = 100;
  QMutex mutex;
  QList<int> completed;
  QList<QFuture<DbResult<DbRows>>> counts;
  QList<QFuture<void>> continuations;
  // A mutex is needed because a Launch::Sync continuation runs on the thread that completes the
  // future, which can be a worker thread and not the test thread.
  auto record = [&](int i) {
    QMutexLocker lock(&mutex);
    completed << i;
  };
  // Each round queues an insert on the writer and then a count on the reader, tagged 2i and 2i+1.
  // completed reads 0, 1, 2, … only if the jobs of both connections finish in the one order in
  // which they were queued.
  for (int i = 0; i < kRounds; ++i) {
    continuations << writer.insert(QStringLiteral("t"), {{QStringLiteral("n"), i}})
                         .then(QtFuture::Launch::Sync, [&, i](const DbResult<qint64> &) { record(2 * i); });
    auto count = reader.rawQuery(QStringLiteral("SELECT count(*) AS c FROM t"));
    counts << count;
    continuations << count.then(QtFuture::Launch::Sync, [&, i](const DbResult<DbRows> &) { record(2 * i + 1); });
  }
  for (int i = 0; i < kRounds; ++i) {
    const DbResult<DbRows> r = await(counts.at(i));
    QVERIFY2(r.ok(), qPrintable(r.error.value_or(QString())));
    // Count i runs after inserts 0 to i, so it sees i + 1 rows; for example, the count of round 0
    // sees 1.
    QCOMPARE(r.value.first().value(QStringLiteral("c")), QVariant(qint64(i + 1)));
  }
  // Awaiting a count does not guarantee that its continuation has run, so all continuations are
  // waited for before completed is read.
  for (auto &c : continuations) c.waitForFinished();
  QList<int> expected;
  for (int i = 0; i < 2 * kRounds; ++i) expected << i;
  QCOMPARE(completed, expected);
}

// storage is what SQLite's typeof reports for the bound value, and back is the value read back
// with its exact metatype. int and bool bind as integer and come back as qint64. A whole double
// such as 3.0 stays real and is not narrowed to an integer, numeric text stays text, and both null
// forms bind NULL.
void TstDatabase::bindsByType_data() {
  QTest::addColumn<QVariant>("argument");
  QTest::addColumn<QString>("storage");
  QTest::addColumn<QVariant>("back");

  QTest::newRow("int") << QVariant(42) << "integer" << QVariant(qint64(42));
  QTest::newRow("qint64 beyond 32 bits") << QVariant(qint64(1) << 40) << "integer" << QVariant(qint64(1) << 40);
  QTest::newRow("bool") << QVariant(true) << "integer" << QVariant(qint64(1));
  QTest::newRow("double") << QVariant(2.5) << "real" << QVariant(2.5);
  QTest::newRow("whole double stays real") << QVariant(3.0) << "real" << QVariant(3.0);
  // U+09DC and U+09DF must come back precomposed, byte for byte.
  QTest::newRow("bengali text") << QVariant(QStringLiteral("\u09DC\u09DF সর্বশেষ")) << "text"
                                << QVariant(QStringLiteral("\u09DC\u09DF সর্বশেষ"));
  QTest::newRow("numeric text stays text") << QVariant(QStringLiteral("7")) << "text" << QVariant(QStringLiteral("7"));
  QTest::newRow("blob") << QVariant(QByteArray("\x00\x01\xff", 3)) << "blob" << QVariant(QByteArray("\x00\x01\xff", 3));
  QTest::newRow("invalid") << QVariant() << "null" << QVariant();
  // A qint64-typed QVariant with no value is null, so it binds NULL and comes back as a plain
  // invalid QVariant, not as a qint64.
  QTest::newRow("typed null") << QVariant(QMetaType::fromType<qint64>()) << "null" << QVariant();
}

void TstDatabase::bindsByType() {
  QFETCH(QVariant, argument);
  QFETCH(QString, storage);
  QFETCH(QVariant, back);
  Database db = openOrFail(QStringLiteral(":memory:"));
  // ?1 appears twice, so the one argument feeds both typeof and the returned value.
  const auto r = await(db.rawQuery(QStringLiteral("SELECT typeof(?1) AS t, ?1 AS v"), {argument}));
  QVERIFY2(r.ok(), qPrintable(r.error.value_or(QString())));
  const DbRow row = r.value.first();
  QCOMPARE(row.value(QStringLiteral("t")).toString(), storage);
  const QVariant v = row.value(QStringLiteral("v"));
  // The metatypes are compared on their own, because QVariant equality alone could accept a value
  // of another numeric type that holds the same number.
  QCOMPARE(v.metaType(), back.metaType());
  QCOMPARE(v, back);
}

void TstDatabase::fts5KeepsIntegerStorageClass() {
  Database db = openOrFail(QStringLiteral(":memory:"));
  // FTS5 columns have no type affinity, so post_id stores whatever the insert helper binds; here
  // that must be an integer and not text.
  QVERIFY(await(db.execute(QStringLiteral("CREATE VIRTUAL TABLE f USING fts5(post_id UNINDEXED, body)"))).ok());
  QVERIFY(await(db.insert(QStringLiteral("f"), {{QStringLiteral("post_id"), qint64(7)},
                                                 {QStringLiteral("body"), QStringLiteral("alpha beta")}}))
              .ok());
  const auto r = await(db.rawQuery(QStringLiteral("SELECT typeof(post_id) AS t, post_id FROM f WHERE f MATCH ?"),
                                   {QStringLiteral("beta")}));
  QVERIFY(r.ok());
  QCOMPARE(r.value.size(), 1);
  QCOMPARE(r.value.first().value(QStringLiteral("t")).toString(), QStringLiteral("integer"));
  QCOMPARE(r.value.first().value(QStringLiteral("post_id")), QVariant(qint64(7)));
  // An integer compare only matches because the stored value is an integer.
  const auto byId = await(db.rawQuery(QStringLiteral("SELECT body FROM f WHERE post_id = ?"), {7}));
  QCOMPARE(byId.value.size(), 1);
}

void TstDatabase::jsonIdList() {
  Database db = openOrFail(QStringLiteral(":memory:"));
  QVERIFY(await(db.execute(QStringLiteral("CREATE TABLE p (id INTEGER PRIMARY KEY, name TEXT);"
                                          "INSERT INTO p VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')")))
              .ok());
  // The id list arrives as one JSON text parameter and is expanded by json_each. The 9 matches no
  // row, and ORDER BY id returns a then d whatever the order of the list.
  const auto r = await(db.rawQuery(
      QStringLiteral("SELECT name FROM p WHERE id IN (SELECT value FROM json_each(?)) ORDER BY id"),
      {QStringLiteral("[4,1,9]")}));
  QVERIFY(r.ok());
  QCOMPARE(r.value.size(), 2);
  QCOMPARE(r.value.at(0).value(QStringLiteral("name")).toString(), QStringLiteral("a"));
  QCOMPARE(r.value.at(1).value(QStringLiteral("name")).toString(), QStringLiteral("d"));
}

void TstDatabase::rowsKeyedByColumnOrAlias() {
  Database db = openOrFail(QStringLiteral(":memory:"));
  const auto r = await(db.rawQuery(QStringLiteral("SELECT 1 AS one, 'x' AS \"two words\", NULL AS absent, 0.5")));
  QVERIFY2(r.ok(), qPrintable(r.error.value_or(QString())));
  const DbRow row = r.value.first();
  // A row is keyed by column name or alias, and an unaliased expression is keyed by its text, here
  // "0.5". The keys come out sorted, and a NULL column is present as an invalid value rather than
  // absent.
  QCOMPARE(row.keys(), (QStringList{QStringLiteral("0.5"), QStringLiteral("absent"), QStringLiteral("one"),
                                    QStringLiteral("two words")}));
  QVERIFY(row.contains(QStringLiteral("absent")));
  QVERIFY(!row.value(QStringLiteral("absent")).isValid());

  // A query with no rows succeeds and returns an empty list, not an error.
  const auto none = await(db.rawQuery(QStringLiteral("SELECT 1 WHERE 0")));
  QVERIFY(none.ok());
  QVERIFY(none.value.isEmpty());

  // Of two columns with one name the later one counts, on every row.
  const auto twice = await(db.rawQuery(QStringLiteral("SELECT 1 AS a, 2 AS b, 3 AS a UNION ALL SELECT 4, 5, 6")));
  QVERIFY2(twice.ok(), qPrintable(twice.error.value_or(QString())));
  QCOMPARE(twice.value.size(), 2);
  QCOMPARE(twice.value.at(0), (DbRow{{QStringLiteral("a"), qint64(3)}, {QStringLiteral("b"), qint64(2)}}));
  QCOMPARE(twice.value.at(1), (DbRow{{QStringLiteral("a"), qint64(6)}, {QStringLiteral("b"), qint64(5)}}));
}

void TstDatabase::tableRowsInColumnOrder() {
  Database db = openOrFail(QStringLiteral(":memory:"));
  QVERIFY(await(db.execute(QStringLiteral("CREATE TABLE t (z TEXT, a INTEGER, m BLOB, r REAL)"))).ok());
  // The text mixes a decomposed nukta sequence with precomposed letters. The test expects it back
  // unchanged, so no Unicode normalization happens on the way in or out.
  const QString bengali = QStringLiteral("\u09AA\u09A1\u09BC\u09BE \u09DC\u09DF");
  QVERIFY(await(db.execute(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?), (NULL, 2, NULL, NULL)"),
                           {bengali, 1, QByteArray("\x00\x01", 2), 0.25}))
              .ok());

  // rawQueryTable keeps the columns as a list, duplicates included, and each row as a QVariantList
  // in that order. The repeated alias "a" stays a fifth column and is not merged.
  const auto table = await(db.rawQueryTable(QStringLiteral("SELECT z, a, m, r, a AS a FROM t ORDER BY a")));
  QVERIFY2(table.ok(), qPrintable(table.error.value_or(QString())));
  QCOMPARE(table.value.columns, (QStringList{QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("m"),
                                             QStringLiteral("r"), QStringLiteral("a")}));
  QCOMPARE(table.value.columnIndex(QStringLiteral("m")), 2);
  QCOMPARE(table.value.rows.size(), 2);
  const QVariantList first = table.value.rows.at(0);
  QCOMPARE(first.at(0).toString(), bengali);
  QCOMPARE(first.at(1).typeId(), QMetaType::LongLong);
  QCOMPARE(first.at(2).toByteArray(), QByteArray("\x00\x01", 2));
  QCOMPARE(first.at(3).typeId(), QMetaType::Double);
  // The fifth column is the duplicate alias of a, and for the first row it holds 1.
  QCOMPARE(first.at(4), QVariant(qint64(1)));
  const QVariantList second = table.value.rows.at(1);
  // A NULL cell is an invalid QVariant, as in the keyed rows.
  QVERIFY(!second.at(0).isValid());
  QCOMPARE(second.at(1), QVariant(qint64(2)));

  // The same rows as maps.
  const auto maps = await(db.rawQuery(QStringLiteral("SELECT z, a, m, r FROM t ORDER BY a")));
  QVERIFY(maps.ok());
  // Only the first four columns are compared, since their names are unique and the map form can
  // key them.
  for (qsizetype i = 0; i < maps.value.size(); ++i)
    for (qsizetype column = 0; column < 4; ++column)
      QCOMPARE(maps.value.at(i).value(table.value.columns.at(column)), table.value.rows.at(i).at(column));

  // No row: the columns are still named.
  const auto empty = await(db.rawQueryTable(QStringLiteral("SELECT a, z FROM t WHERE a > ?"), {10}));
  QVERIFY(empty.ok());
  QCOMPARE(empty.value.columns, (QStringList{QStringLiteral("a"), QStringLiteral("z")}));
  QVERIFY(empty.value.rows.isEmpty());

  // Several statements append to one table while their columns agree.
  const auto two = await(db.rawQueryTable(QStringLiteral("SELECT 1 AS x; SELECT 2")));
  QVERIFY(two.ok());
  QCOMPARE(two.value.columns, QStringList{QStringLiteral("x")});
  QCOMPARE(two.value.rows, (QList<QVariantList>{{qint64(1)}, {qint64(2)}}));
  // When the column counts differ, the whole call fails and the rows of the first statement are
  // dropped.
  const auto differing = await(db.rawQueryTable(QStringLiteral("SELECT 1; SELECT 1, 2")));
  QVERIFY(!differing.ok());
  QVERIFY(differing.value.rows.isEmpty());

  // A failed table query also leaves the column list empty.
  const auto failed = await(db.rawQueryTable(QStringLiteral("SELECT * FROM nope")));
  QVERIFY(!failed.ok());
  QVERIFY2(failed.error->contains(QStringLiteral("no such table: nope")), qPrintable(*failed.error));
  QVERIFY(failed.value.columns.isEmpty());
}

// Prepared statements are reused by text: interleaved texts, one text built
// twice, and runs of one text must each bind their own arguments.
void TstDatabase::batchAlternatingStatements() {
  Database db = openOrFail(QStringLiteral(":memory:"));
  QVERIFY(await(db.execute(QStringLiteral("CREATE TABLE s (id INTEGER PRIMARY KEY, name TEXT, n INTEGER)"))).ok());
  const QString insertName = QStringLiteral("INSERT INTO s (id, name) VALUES (?, ?)");
  const QString setN = QStringLiteral("UPDATE s SET n = ? WHERE id = ?");
  // Equal text in a separate string.
  const QString setNCopy = QString(setN.constData(), setN.size());

  DbBatch batch;
  batch.execute(insertName, {1, QStringLiteral("\u0995")});
  batch.execute(insertName, {2, QStringLiteral("\u0996\u09BC")});
  batch.execute(setN, {10, 1});
  batch.insert(QStringLiteral("s"), {{QStringLiteral("id"), 3}, {QStringLiteral("name"), QStringLiteral("c")}});
  // A 5000-character value between runs of the same text checks that long text binds whole.
  batch.execute(insertName, {4, QString(5000, QLatin1Char('d'))});
  batch.execute(setNCopy, {20, 2});
  batch.execute(setN, {30, 3});
  batch.execute(setN, {40, 4});
  // In numbers: n is 10, 20, 30, 40 after the single updates. The two-statement text adds 1 and
  // then doubles, giving 22, 42, 62, 82, so the one argument is bound only to the second
  // statement, which holds the placeholder.
  batch.execute(QStringLiteral("UPDATE s SET n = n + 1; UPDATE s SET n = n * ?"), {2});
  const auto done = await(db.commit(batch));
  QVERIFY2(done.ok(), qPrintable(done.error.value_or(QString())));

  const auto rows = await(db.rawQueryTable(QStringLiteral("SELECT id, name, n FROM s ORDER BY id")));
  QVERIFY(rows.ok());
  QCOMPARE(rows.value.rows,
           (QList<QVariantList>{{qint64(1), QStringLiteral("\u0995"), qint64(22)},
                                {qint64(2), QStringLiteral("\u0996\u09BC"), qint64(42)},
                                {qint64(3), QStringLiteral("c"), qint64(62)},
                                {qint64(4), QString(5000, QLatin1Char('d')), qint64(82)}}));

  // After a failure half-way (and its rollback) the same text runs again.
  DbBatch failing;
  failing.execute(insertName, {5, QStringLiteral("e")});
  failing.execute(insertName, {1, QStringLiteral("duplicate")});
  QVERIFY(!await(db.commit(failing)).ok());
  // One argument for two placeholders is reported with the needed count, so the reused statement
  // is not run with arguments left over from the failed batch.
  const auto tooFew = await(db.execute(insertName, {6}));
  QVERIFY(!tooFew.ok());
  QVERIFY2(tooFew.error->contains(QStringLiteral("needs 2")), qPrintable(*tooFew.error));
  // Id 5 inserts cleanly now, which shows that the rolled-back insert left nothing behind.
  QVERIFY(await(db.execute(insertName, {5, QStringLiteral("e")})).ok());
  // Five rows: ids 1 to 4 from the first batch plus id 5.
  const auto count = await(db.rawQueryTable(QStringLiteral("SELECT count(*), (SELECT name FROM s WHERE id = 5) FROM s")));
  QCOMPARE(count.value.rows, (QList<QVariantList>{{qint64(5), QStringLiteral("e")}}));
}

// Table and column names given to the helpers are quoted, with an embedded double quote doubled,
// so reserved words such as order, desc and current_time work as names. The where and orderBy
// texts are used as written, which is why they quote their own identifiers.
void TstDatabase::keywordIdentifiersAreQuoted() {
  Database db = openOrFail(QStringLiteral(":memory:"));
  QVERIFY(await(db.execute(QStringLiteral(
                    "CREATE TABLE \"order\" (id INTEGER PRIMARY KEY, \"desc\" TEXT, \"current_time\" INTEGER, "
                    "\"we\"\"ird\" TEXT)")))
              .ok());
  const QString table = QStringLiteral("order");
  const QString desc = QStringLiteral("desc");
  const QString time = QStringLiteral("current_time");
  const QString weird = QStringLiteral("we\"ird");

  auto inserted = await(db.insert(table, {{desc, QStringLiteral("first")}, {time, 5}, {weird, QStringLiteral("q")}}));
  QVERIFY2(inserted.ok(), qPrintable(inserted.error.value_or(QString())));
  // insert returns the new rowid, and update below returns the number of rows changed.
  QCOMPARE(inserted.value, qint64(1));
  QVERIFY(await(db.insert(table, {{desc, QStringLiteral("second")}, {time, 9}})).ok());

  auto updated = await(db.update(table, {{time, 6}}, QStringLiteral("\"desc\" = ?"), {QStringLiteral("first")}));
  QVERIFY2(updated.ok(), qPrintable(updated.error.value_or(QString())));
  QCOMPARE(updated.value, qint64(1));

  QueryArgs args;
  // A window expression with an alias can sit among the plain names; it yields total 2 on each
  // row.
  args.columns = {desc, time, weird, QStringLiteral("COUNT(*) OVER () AS total")};
  args.orderBy = QStringLiteral("\"current_time\" DESC");
  const auto rows = await(db.query(table, args));
  QVERIFY2(rows.ok(), qPrintable(rows.error.value_or(QString())));
  QCOMPARE(rows.value.size(), 2);
  // Sorted by current_time descending: "second" (9) comes first and "first" (6) second.
  QCOMPARE(rows.value.at(0).value(desc).toString(), QStringLiteral("second"));
  QCOMPARE(rows.value.at(1).value(time), QVariant(qint64(6)));
  QCOMPARE(rows.value.at(1).value(weird).toString(), QStringLiteral("q"));
  QCOMPARE(rows.value.at(0).value(QStringLiteral("total")), QVariant(qint64(2)));

  // Only the row with current_time 9 matches, so one row is deleted.
  auto deleted = await(db.deleteRows(table, QStringLiteral("\"current_time\" > ?"), {7}));
  QCOMPARE(deleted.value, qint64(1));
}

// insert returns the rowid of the new row. A duplicate key fails with SQLite's constraint text,
// ignore returns 0 because no row was written, and replace overwrites v.
void TstDatabase::insertConflictAndDefaults() {
  Database db = openOrFail(QStringLiteral(":memory:"));
  QVERIFY(await(db.execute(QStringLiteral("CREATE TABLE u (k TEXT PRIMARY KEY, v INTEGER DEFAULT 3)"))).ok());
  const QVariantMap row{{QStringLiteral("k"), QStringLiteral("a")}, {QStringLiteral("v"), 1}};
  QCOMPARE(await(db.insert(QStringLiteral("u"), row)).value, qint64(1));

  const auto dup = await(db.insert(QStringLiteral("u"), row));
  QVERIFY(!dup.ok());
  QVERIFY2(dup.error->contains(QStringLiteral("UNIQUE constraint failed")), qPrintable(*dup.error));

  const auto ignored = await(db.insert(QStringLiteral("u"), row, ConflictAlgorithm::ignore));
  QVERIFY(ignored.ok());
  QCOMPARE(ignored.value, qint64(0));

  QVariantMap replacement = row;
  replacement[QStringLiteral("v")] = 2;
  QVERIFY(await(db.insert(QStringLiteral("u"), replacement, ConflictAlgorithm::replace)).ok());
  QCOMPARE(await(db.rawQuery(QStringLiteral("SELECT v FROM u"))).value.first().value(QStringLiteral("v")),
           QVariant(qint64(2)));

  // An empty map inserts a row of defaults. k may be NULL because a TEXT PRIMARY KEY in SQLite
  // does not imply NOT NULL, and v takes its DEFAULT 3.
  const auto defaults = await(db.insert(QStringLiteral("u"), {}));
  QVERIFY2(defaults.ok(), qPrintable(defaults.error.value_or(QString())));
  QVERIFY(defaults.value > 0);
  QCOMPARE(await(db.rawQuery(QStringLiteral("SELECT v FROM u WHERE rowid = ?"), {defaults.value}))
               .value.first()
               .value(QStringLiteral("v")),
           QVariant(qint64(3)));
}

void TstDatabase::batchIsAllOrNothing() {
  Database db = openOrFail(QStringLiteral(":memory:"));
  QVERIFY(await(db.execute(QStringLiteral("CREATE TABLE b (id INTEGER PRIMARY KEY, name TEXT UNIQUE)"))).ok());

  // commit returns one value per step: rowids 1 and 2 for the inserts, 1 changed row for the
  // update, a null for the plain execute and 0 deleted rows.
  DbBatch good;
  good.insert(QStringLiteral("b"), {{QStringLiteral("name"), QStringLiteral("x")}});
  good.insert(QStringLiteral("b"), {{QStringLiteral("name"), QStringLiteral("y")}});
  good.update(QStringLiteral("b"), {{QStringLiteral("name"), QStringLiteral("z")}}, QStringLiteral("name = ?"),
              {QStringLiteral("y")});
  good.execute(QStringLiteral("UPDATE b SET name = name"));
  good.deleteRows(QStringLiteral("b"), QStringLiteral("name = ?"), {QStringLiteral("none")});
  const auto done = await(db.commit(good));
  QVERIFY2(done.ok(), qPrintable(done.error.value_or(QString())));
  QCOMPARE(done.value, (QVariantList{qint64(1), qint64(2), qint64(1), QVariant(), qint64(0)}));

  DbBatch bad;
  bad.insert(QStringLiteral("b"), {{QStringLiteral("name"), QStringLiteral("w")}});
  bad.deleteRows(QStringLiteral("b"), QStringLiteral("name = ?"), {QStringLiteral("x")});
  bad.insert(QStringLiteral("b"), {{QStringLiteral("name"), QStringLiteral("z")}}); // duplicate
  bad.insert(QStringLiteral("b"), {{QStringLiteral("name"), QStringLiteral("v")}});
  // The failure is at the third of four steps and the error says so. No step values are returned,
  // and the insert of w and the delete of x before it are undone, so x and z remain.
  const auto failed = await(db.commit(bad));
  QVERIFY(!failed.ok());
  QVERIFY2(failed.error->contains(QStringLiteral("3 of 4")), qPrintable(*failed.error));
  QVERIFY(failed.value.isEmpty());

  const auto rows = await(db.rawQuery(QStringLiteral("SELECT name FROM b ORDER BY name")));
  QCOMPARE(rows.value.size(), 2);
  QCOMPARE(rows.value.at(0).value(QStringLiteral("name")).toString(), QStringLiteral("x"));
  QCOMPARE(rows.value.at(1).value(QStringLiteral("name")).toString(), QStringLiteral("z"));

  // The connection is usable, outside any transaction, after the rollback.
  QVERIFY(await(db.execute(QStringLiteral("BEGIN; COMMIT"))).ok());
  QVERIFY(await(db.close()).ok());
}

// The table k is created in the slot, so the constraint rows fail on its key and NOT NULL name.
// Argument-count and type problems are reported by the wrapper with its own wording, and a QDate
// has no binding.
void TstDatabase::failuresGiveErrors_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<QVariantList>("args");
  QTest::addColumn<QString>("expected");

  QTest::newRow("missing table") << "SELECT * FROM nope" << QVariantList{} << "no such table: nope";
  QTest::newRow("syntax error") << "SELEC 1" << QVariantList{} << "syntax error";
  QTest::newRow("constraint") << "INSERT INTO k VALUES (1, 'b')" << QVariantList{} << "UNIQUE constraint failed: k.id";
  QTest::newRow("not null") << "INSERT INTO k (name) VALUES (?)" << QVariantList{QVariant()}
                          << "NOT NULL constraint failed: k.name";
  QTest::newRow("too few arguments") << "SELECT ?, ?" << QVariantList{1} << "1 arguments given, the statement needs 2";
  QTest::newRow("too many arguments") << "SELECT ?" << QVariantList{1, 2} << "2 arguments given, the statement needs 1";
  QTest::newRow("unsupported type") << "SELECT ?" << QVariantList{QVariant(QDate(2020, 1, 1))} << "unsupported type";
  // An error in a later statement of a multi-statement text still fails the whole call.
  QTest::newRow("error in a later statement") << "SELECT 1; SELECT * FROM nope" << QVariantList{}
                                              << "no such table: nope";
}

// Every failure comes back as text, and leaves no statement behind: the
// final close (sqlite3_close, not _v2) fails if one was leaked.
void TstDatabase::failuresGiveErrors() {
  QFETCH(QString, sql);
  QFETCH(QVariantList, args);
  QFETCH(QString, expected);
  Database db = openOrFail(QStringLiteral(":memory:"));
  QVERIFY(await(db.execute(QStringLiteral(
                    "CREATE TABLE k (id INTEGER PRIMARY KEY, name TEXT NOT NULL); INSERT INTO k VALUES (1, 'a')")))
              .ok());
  for (int attempt = 0; attempt < 2; ++attempt) { // the second run may use a cached statement
    const auto query = await(db.rawQuery(sql, args));
    QVERIFY(!query.ok());
    QVERIFY(query.value.isEmpty());
    QVERIFY2(query.error->contains(expected), qPrintable(*query.error));
    // execute returns a status with the same error text as rawQuery for the same failure.
    const auto exec = await(db.execute(sql, args));
    QVERIFY2(exec.error && exec.error->contains(expected), qPrintable(exec.error.value_or(QString())));
  }
  // The connection still answers after all of the failures above.
  QVERIFY(await(db.rawQuery(QStringLiteral("SELECT 1"))).ok());
  const DbStatus closed = await(db.close());
  QVERIFY2(closed.ok(), qPrintable(closed.error.value_or(QString())));
}

void TstDatabase::closedHandle() {
  // Copies of a Database share one handle: closing db also closes copy. Every call on a closed
  // handle fails, and the rawQuery error says "not open".
  Database db = openOrFail(QStringLiteral(":memory:"));
  Database copy = db;
  QVERIFY(await(db.execute(QStringLiteral("CREATE TABLE t (x)"))).ok());
  // Queued before the close: still runs.
  auto before = db.insert(QStringLiteral("t"), {{QStringLiteral("x"), 1}});
  // isOpen turns false at once, while the insert queued ahead of the close still completes.
  auto closing = db.close();
  QVERIFY(!db.isOpen());
  QVERIFY(!copy.isOpen());
  QVERIFY(await(before).ok());
  QVERIFY(await(closing).ok());

  QVERIFY(await(copy.rawQuery(QStringLiteral("SELECT 1"))).error->contains(QStringLiteral("not open")));
  QVERIFY(!await(copy.execute(QStringLiteral("SELECT 1"))).ok());
  QVERIFY(!await(copy.insert(QStringLiteral("t"), {{QStringLiteral("x"), 1}})).ok());
  QVERIFY(!await(copy.update(QStringLiteral("t"), {{QStringLiteral("x"), 1}})).ok());
  QVERIFY(!await(copy.deleteRows(QStringLiteral("t"))).ok());
  QVERIFY(!await(copy.query(QStringLiteral("t"))).ok());
  QVERIFY(!await(copy.commit(DbBatch())).ok());
  QVERIFY(await(copy.close()).ok()); // closing twice is harmless

  // A default-constructed Database behaves like a closed one.
  Database none;
  QVERIFY(!none.isOpen());
  QVERIFY(!await(none.rawQuery(QStringLiteral("SELECT 1"))).ok());
}

void TstDatabase::openOptions() {
  const QString path = freshPath(QStringLiteral("options"));
  // wal together with createIfMissing creates the file in WAL mode, and after a write the "-wal"
  // file exists beside it.
  Database rw = openOrFail(path, optionsWith(&DbOpenOptions::wal, &DbOpenOptions::createIfMissing));
  QVERIFY(rw.isOpen());
  QCOMPARE(rw.path(), path);
  QCOMPARE(await(rw.rawQuery(QStringLiteral("PRAGMA journal_mode"))).value.first().value(QStringLiteral("journal_mode")),
           QVariant(QStringLiteral("wal")));
  QVERIFY(await(rw.execute(QStringLiteral("CREATE TABLE t (x); INSERT INTO t VALUES (1)"))).ok());
  QVERIFY(QFile::exists(path + QStringLiteral("-wal")));
  QVERIFY(Database::exists(path));

  // Both readOnly and external reject writes with SQLite's "readonly" error. external also turns
  // trusted_schema off (0), while readOnly leaves it at 1.
  for (const DbOpenOptions options : {optionsWith(&DbOpenOptions::readOnly), optionsWith(&DbOpenOptions::external)}) {
    Database ro = openOrFail(path, options);
    QVERIFY(ro.isOpen());
    QCOMPARE(await(ro.rawQuery(QStringLiteral("SELECT x FROM t"))).value.size(), 1);
    const auto write = await(ro.insert(QStringLiteral("t"), {{QStringLiteral("x"), 2}}));
    QVERIFY(!write.ok());
    QVERIFY2(write.error->contains(QStringLiteral("readonly")), qPrintable(*write.error));
    const auto trusted = await(ro.rawQuery(QStringLiteral("PRAGMA trusted_schema")));
    QCOMPARE(trusted.value.first().value(QStringLiteral("trusted_schema")), QVariant(qint64(options.external ? 0 : 1)));
  }

  const QString missing = freshPath(QStringLiteral("missing"));
  // Default options lack createIfMissing, so opening a missing file fails and creates nothing.
  const DbOpenResult notCreated = await(Database::open(missing, {}));
  QVERIFY(!notCreated.ok());
  QVERIFY(!notCreated.db.isOpen());
  QVERIFY(!QFile::exists(missing));
  QVERIFY(!Database::exists(missing));
}

void TstDatabase::openRejectsNonDatabase() {
  const QString path = freshPath(QStringLiteral("text"));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  // 1080 bytes of plain text. open itself must report "not a database", with and without external,
  // instead of succeeding and failing at the first query.
  file.write(QByteArray("this is a plain text file and certainly not a database").repeated(20));
  file.close();
  for (const DbOpenOptions options : {DbOpenOptions{}, optionsWith(&DbOpenOptions::external)}) {
    const DbOpenResult opened = await(Database::open(path, options));
    QVERIFY(!opened.ok());
    QVERIFY2(opened.error->contains(QStringLiteral("not a database")), qPrintable(*opened.error));
    QVERIFY(!opened.db.isOpen());
  }
}

void TstDatabase::singleInstanceSharesHandle() {
  const QString path = freshPath(QStringLiteral("single"));
  // With singleInstance, opening one file twice yields a shared connection, even when the second
  // path has "/./" in it.
  const DbOpenOptions options = optionsWith(&DbOpenOptions::createIfMissing, &DbOpenOptions::singleInstance);
  Database a = openOrFail(path, options);
  QVERIFY(await(a.execute(QStringLiteral("CREATE TEMP TABLE only_here (x)"))).ok());
  // The same file under another spelling of its path.
  const QFileInfo info(path);
  Database b = openOrFail(info.path() + QStringLiteral("/./") + info.fileName(), options);
  // A temp table is visible only on its own connection.
  QVERIFY(await(b.rawQuery(QStringLiteral("SELECT * FROM only_here"))).ok());

  // Opened without singleInstance, this is a connection of its own, so it cannot see the temp
  // table.
  Database separate = openOrFail(path);
  QVERIFY(!await(separate.rawQuery(QStringLiteral("SELECT * FROM only_here"))).ok());

  QVERIFY(await(a.close()).ok());
  // Once a has closed, reopening gives a new connection without the temp table, so a close also
  // ends the sharing.
  Database c = openOrFail(path, options);
  QVERIFY(c.isOpen());
  QVERIFY(!await(c.rawQuery(QStringLiteral("SELECT * FROM only_here"))).ok());
}

namespace {
// A derived copy of main.t that counts its own rebuilds.
DbDerived copyOfT(const QString &source = QStringLiteral("main.t")) {
  // Each rebuild first creates the builds table if needed and adds one row to it, so COUNT(*) over
  // builds is the number of rebuilds so far. It then drops and recreates the copy from source.
  return {QStringLiteral("copy_of_t"),
          {QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS builds (n)"), QStringLiteral("INSERT INTO temp.builds VALUES (1)"),
           QStringLiteral("DROP TABLE IF EXISTS temp.copy_of_t"),
           QStringLiteral("CREATE TEMP TABLE copy_of_t AS SELECT x FROM ") + source}};
}

// Rebuilds so far and the rows of the copy, as one fresh read sees them.
QPair<qint64, qint64> freshState(const Database &db, const DbDerived &derived = copyOfT()) {
  // Both numbers come from one fresh read, so they describe the same rebuild. Counting x > 0 lets
  // an update to 0 remove a row from the count. A failed read returns (-1, -1), so the comparison
  // fails visibly.
  const auto read = await(db.rawQueryFresh(
      derived, QStringLiteral("SELECT (SELECT COUNT(*) FROM temp.builds) AS builds, "
                              "(SELECT COUNT(*) FROM temp.copy_of_t WHERE x > ?) AS n_rows"),
      {0}));
  if (!read.ok() || read.value.isEmpty()) {
    qWarning() << "fresh read failed:" << read.error.value_or(QString());
    return {-1, -1};
  }
  return {read.value.first().value(QStringLiteral("builds")).toLongLong(),
          read.value.first().value(QStringLiteral("n_rows")).toLongLong()};
}
} // namespace

void TstDatabase::derivedTableFollowsWrites() {
  const QString path = freshPath(QStringLiteral("derived"));
  Database db = openOrFail(path);
  QVERIFY(await(db.execute(QStringLiteral("CREATE TABLE t (x); INSERT INTO t VALUES (1), (2)"))).ok());

  using State = QPair<qint64, qint64>;
  // In numbers: rows 1 and 2 give (1, 2). Inserting 3 gives (2, 3), setting 1 to 0 gives (3, 2),
  // deleting 2 gives (4, 1) and a batch insert of 7 gives (5, 2). Each write costs exactly one
  // rebuild on the next fresh read.
  QCOMPARE(freshState(db), State(1, 2));
  // Reads, including plain ones, leave it as built.
  QVERIFY(await(db.rawQuery(QStringLiteral("SELECT * FROM t"))).ok());
  QCOMPARE(freshState(db), State(1, 2));

  // Every kind of write through the handle makes the next read rebuild it.
  QVERIFY(await(db.insert(QStringLiteral("t"), {{QStringLiteral("x"), 3}})).ok());
  QCOMPARE(freshState(db), State(2, 3));
  QVERIFY(await(db.update(QStringLiteral("t"), {{QStringLiteral("x"), 0}}, QStringLiteral("x = ?"), {1})).ok());
  QCOMPARE(freshState(db), State(3, 2));
  QVERIFY(await(db.deleteRows(QStringLiteral("t"), QStringLiteral("x = ?"), {2})).ok());
  QCOMPARE(freshState(db), State(4, 1));
  DbBatch batch;
  batch.insert(QStringLiteral("t"), {{QStringLiteral("x"), 7}});
  QVERIFY(await(db.commit(batch)).ok());
  QCOMPARE(freshState(db), State(5, 2));
  // A second fresh read with no write in between does not rebuild again.
  QCOMPARE(freshState(db), State(5, 2));

  // A commit through another connection to the same file counts too.
  Database other = openOrFail(path);
  QVERIFY(await(other.execute(QStringLiteral("INSERT INTO t VALUES (8)"))).ok());
  // The other connection's insert of 8 brings the rows to 3, 7 and 8, and it costs one rebuild.
  QCOMPARE(freshState(db), State(6, 3));

  // A second derived table neither rebuilds nor stales the first.
  const DbDerived second{QStringLiteral("second"),
                         {QStringLiteral("DROP TABLE IF EXISTS temp.second"),
                          QStringLiteral("CREATE TEMP TABLE second AS SELECT x FROM main.t")}};
  // The second table does not touch builds, and building it must not mark copy_of_t stale, so the
  // state stays (6, 3).
  QVERIFY(await(db.rawQueryFresh(second, QStringLiteral("SELECT * FROM temp.second"))).ok());
  QCOMPARE(freshState(db), State(6, 3));

  // A reopened connection starts without it; a read-only one can build it.
  QVERIFY(await(db.close()).ok());
  // external opens read-only, yet the temp schema is writable, so the copy can be built; the count
  // starts again at 1 on this connection.
  Database readOnly = openOrFail(path, optionsWith(&DbOpenOptions::external));
  QCOMPARE(freshState(readOnly), State(1, 3));
  QCOMPARE(freshState(readOnly), State(1, 3));
}

void TstDatabase::derivedTableRebuildFailure() {
  const QString path = freshPath(QStringLiteral("derived-failure"));
  const QString auxPath = freshPath(QStringLiteral("derived-aux"));
  Database aux = openOrFail(auxPath);
  QVERIFY(await(aux.execute(QStringLiteral("CREATE TABLE t (x); INSERT INTO t VALUES (5)"))).ok());
  Database db = openOrFail(path);
  QVERIFY(await(db.execute(QStringLiteral("CREATE TABLE t (x)"))).ok());

  // The rebuild reads a schema that is not attached yet.
  const DbDerived fromAux = copyOfT(QStringLiteral("aux.t"));
  // aux is not attached yet, so the last rebuild statement fails and the error names the table
  // being built.
  const auto failed = await(db.rawQueryFresh(fromAux, QStringLiteral("SELECT * FROM temp.copy_of_t")));
  QVERIFY(!failed.ok());
  QVERIFY2(failed.error->contains(QStringLiteral("copy_of_t")), qPrintable(*failed.error));
  QVERIFY(failed.value.isEmpty());
  // Rolled back: not even the rebuild counter is left.
  QVERIFY(!await(db.rawQuery(QStringLiteral("SELECT * FROM temp.builds"))).ok());

  // Attaching writes nothing, yet the next read tries again and succeeds.
  QVERIFY(await(db.execute(QStringLiteral("ATTACH ? AS aux"), {auxPath})).ok());
  // ATTACH changes no data, but the failed rebuild never completed, so the next fresh read builds
  // again and sees the one row of aux.t.
  QCOMPARE(freshState(db, fromAux), (QPair<qint64, qint64>(1, 1)));
  QCOMPARE(freshState(db, fromAux), (QPair<qint64, qint64>(1, 1)));
}

void TstDatabase::unwantedQueryStops_data() {
  // The number of checks that answer "still wanted" before stale first answers true. At 0 the
  // first check stops the query.
  QTest::addColumn<int>("staleAfterChecks"); // -1: wanted to the end
  QTest::newRow("wanted") << -1;
  QTest::newRow("unwanted before it starts") << 0;
  QTest::newRow("unwanted while it runs") << 3;
}

// A long read stops once its answer is no longer wanted; the connection and
// its statement cache serve the next query as before.
void TstDatabase::unwantedQueryStops() {
  QFETCH(int, staleAfterChecks);
  Database db = openOrFail(QStringLiteral(":memory:"));
  const QString counting = QStringLiteral(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) SELECT count(*) AS c FROM n");
  // Shared and atomic, because stale can be called on the worker thread while the test reads the
  // count afterwards.
  auto checks = std::make_shared<std::atomic<int>>(0);
  // For example, with 3 the checks see counts 0, 1 and 2 and answer false, then see 3 and answer
  // true. checks ends at 4, which is staleAfterChecks + 1 as asserted below.
  const auto stale = [checks, staleAfterChecks] { return staleAfterChecks >= 0 && (*checks)++ >= staleAfterChecks; };
  // A 200000-step recursive count runs long enough to be checked several times.
  const auto answer = await(db.rawQueryUnless(stale, counting, {200000}));
  if (staleAfterChecks < 0) {
    QVERIFY(answer.ok());
    QCOMPARE(answer.value.first().value(QStringLiteral("c")), QVariant(qint64(200000)));
  } else {
    QVERIFY(!answer.ok());
    QVERIFY(answer.value.isEmpty());
    QCOMPARE(checks->load(), staleAfterChecks + 1); // stopped at the first check that said so
  }
  // The same text with a small bound runs again after the stop, so the cached statement was reset
  // and not left mid-run.
  const auto next = await(db.rawQuery(counting, {10}));
  QVERIFY2(next.ok(), qPrintable(next.error.value_or(QString())));
  QCOMPARE(next.value.first().value(QStringLiteral("c")), QVariant(qint64(10)));
  // The handler is gone: a plain query runs to its end.
  QVERIFY(await(db.rawQuery(counting, {200000})).ok());
}

// Defines main for the slots. The slot definitions that follow are declared in TstDatabase, so
// they still run.
QTEST_GUILESS_MAIN(TstDatabase)
namespace {
// An FTS5 table and a derived copy of it that follows the rows written through
// the same connection, counting its full rebuilds.
constexpr const char *kDocsSchema = "CREATE VIRTUAL TABLE docs USING fts5(site, body)";

// The parts are the name, the full rebuild, a table list naming docs_content (the content table
// FTS5 keeps for docs), and two refresh statements. Each refresh statement takes a JSON list of
// rowids: the first deletes those rows from the copy, and the second copies back the ones still
// present in main.docs.
DbDerived followedCopy() {
  return {QStringLiteral("docs_copy"),
          {QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS builds (n)"), QStringLiteral("INSERT INTO temp.builds VALUES (1)"),
           QStringLiteral("DROP TABLE IF EXISTS temp.docs_copy"),
           QStringLiteral("CREATE TEMP TABLE docs_copy (rid INTEGER PRIMARY KEY, site, body)"),
           QStringLiteral("INSERT INTO temp.docs_copy SELECT rowid, site, body FROM main.docs")},
          {QStringLiteral("docs_content")},
          {QStringLiteral("DELETE FROM temp.docs_copy WHERE rid IN (SELECT value FROM json_each(?))"),
           QStringLiteral("INSERT INTO temp.docs_copy SELECT p.rowid, p.site, p.body FROM json_each(?) AS j "
                          "CROSS JOIN main.docs AS p ON p.rowid = j.value")}};
}

// Full rebuilds so far, and whether the copy equals the table.
QPair<qint64, bool> followedState(const Database &db) {
  // Concatenates rowid:site:body in rowid order. Comparing the two listings with IS treats two
  // NULLs as equal, so an empty table and an empty copy count as the same.
  const QString listing = QStringLiteral("SELECT group_concat(rid || ':' || site || ':' || body, '|') FROM "
                                         "(SELECT %1 AS rid, site, body FROM %2 ORDER BY 1)");
  const auto read = await(db.rawQueryFresh(
      followedCopy(),
      QStringLiteral("SELECT (SELECT COUNT(*) FROM temp.builds) AS builds, (") +
          listing.arg(QStringLiteral("rowid"), QStringLiteral("main.docs")) + QStringLiteral(") IS (") +
          listing.arg(QStringLiteral("rid"), QStringLiteral("temp.docs_copy")) + QStringLiteral(") AS same")));
  if (!read.ok() || read.value.isEmpty()) {
    qWarning() << "fresh read failed:" << read.error.value_or(QString());
    return {-1, false};
  }
  // same is true only when the listing of the table and that of the copy match exactly.
  return {read.value.first().value(QStringLiteral("builds")).toLongLong(),
          read.value.first().value(QStringLiteral("same")).toLongLong() == 1};
}
} // namespace

void TstDatabase::derivedTableRefreshesWrittenRows() {
  const QString path = freshPath(QStringLiteral("followed"));
  Database db = openOrFail(path);
  QVERIFY(await(db.execute(QString::fromLatin1(kDocsSchema))).ok());
  QVERIFY(await(db.execute(QStringLiteral("INSERT INTO docs (rowid, site, body) VALUES (1, 'a', 'one'), (2, 'b', 'two')"))).ok());
  using State = QPair<qint64, bool>;
  // The first fresh read builds the copy once, and every write after it must keep the count at 1.
  QCOMPARE(followedState(db), State(1, true));

  // Every kind of write through the handle: the copy follows without a rebuild.
  const QStringList writes{
      QStringLiteral("INSERT INTO docs (site, body) VALUES ('c', 'three')"),
      QStringLiteral("UPDATE docs SET body = 'uno' WHERE rowid = 1"),
      QStringLiteral("DELETE FROM docs WHERE rowid = 2"),
      QStringLiteral("INSERT OR REPLACE INTO docs (rowid, site, body) VALUES (1, 'a', 'eins')"),
      QStringLiteral("INSERT INTO docs (site, body) SELECT site || 'x', body FROM docs"),
      QStringLiteral("DELETE FROM docs"),
      QStringLiteral("INSERT INTO docs (rowid, site, body) VALUES (2, 'b', 'again')"),
  };
  // Each kind of write, including replace, insert-select and delete-all, must leave the copy equal
  // to the table without a full rebuild, so only the written rows are refreshed.
  for (const QString &write : writes) {
    QVERIFY2(await(db.execute(write)).ok(), qPrintable(write));
    QVERIFY2(followedState(db) == State(1, true), qPrintable(write));
  }
  DbBatch batch;
  batch.insert(QStringLiteral("docs"), {{QStringLiteral("site"), QStringLiteral("d")}, {QStringLiteral("body"), QStringLiteral("four")}});
  batch.update(QStringLiteral("docs"), {{QStringLiteral("body"), QStringLiteral("zwei")}}, QStringLiteral("rowid = ?"), {2});
  QVERIFY(await(db.commit(batch)).ok());
  QCOMPARE(followedState(db), State(1, true));
  // A batch that fails writes nothing; the rows it touched are read again.
  DbBatch failing;
  failing.update(QStringLiteral("docs"), {{QStringLiteral("body"), QStringLiteral("lost")}}, QStringLiteral("rowid = ?"), {2});
  failing.execute(QStringLiteral("INSERT INTO missing_table VALUES (1)"));
  // The failing batch is rolled back, row 2 keeps "zwei", and the copy must still match, with no
  // rebuild.
  QVERIFY(!await(db.commit(failing)).ok());
  QCOMPARE(followedState(db), State(1, true));

  // Writes through another connection, and very many rows, rebuild it.
  Database other = openOrFail(path);
  QVERIFY(await(other.execute(QStringLiteral("INSERT INTO docs (site, body) VALUES ('e', 'five')"))).ok());
  // A write through another connection cannot be tracked per row here, so it costs one full
  // rebuild.
  QCOMPARE(followedState(db), State(2, true));
  QVERIFY(await(db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 25000) "
                                          "INSERT INTO docs (site, body) SELECT 'f', 'many' FROM n"))).ok());
  // Inserting 25000 rows through the same connection also leads to a full rebuild rather than a
  // refresh of each row, and so does deleting them again.
  QCOMPARE(followedState(db), State(3, true));
  QVERIFY(await(db.execute(QStringLiteral("DELETE FROM docs WHERE site = 'f'"))).ok());
  QCOMPARE(followedState(db), State(4, true));
  QCOMPARE(followedState(db), State(4, true));
}

namespace {
// db is taken by value, so the coroutine holds its own copy across suspensions. Each of the four
// entries records that the coroutine resumed on the caller's thread and that the result was the
// expected one.
QCoro::Task<QList<bool>> awaitOnThisThread(Database db) {
  QList<bool> onCaller;
  QThread *const caller = QThread::currentThread();
  const QString sql = QStringLiteral("SELECT 1 AS one");
  // Awaited while the job runs, and once it finished before the co_await.
  const DbResult<DbRows> running = co_await db.rawQuery(sql);
  onCaller << (QThread::currentThread() == caller && running.ok());
  auto finishedFirst = db.rawQuery(sql);
  // The future is finished before the co_await, which covers resuming without waiting.
  finishedFirst.waitForFinished();
  const DbResult<DbRows> finished = co_await finishedFirst;
  onCaller << (QThread::currentThread() == caller && finished.ok());
  const DbStatus closed = co_await db.close();
  onCaller << (QThread::currentThread() == caller && closed.ok());
  // A call after the close must also resume on the caller's thread, with a failing result.
  const DbResult<DbRows> afterClose = co_await db.rawQuery(sql);
  onCaller << (QThread::currentThread() == caller && !afterClose.ok());
  co_return onCaller;
}
} // namespace

void TstDatabase::awaitedCallsResumeOnTheCallersThread() {
  Database db = openOrFail(freshPath(QStringLiteral("resume")));
  // waitFor runs the coroutine to its end, and all four checks must hold.
  QCOMPARE(QCoro::waitFor(awaitOnThisThread(db)), QList<bool>({true, true, true, true}));
}

void TstDatabase::sessionRunsStatementsInOneJob() {
  Database first = openOrFail(freshPath(QStringLiteral("session-a")));
  Database second = openOrFail(freshPath(QStringLiteral("session-b")));
  QVERIFY(await(first.execute(QStringLiteral("CREATE TABLE t (x); INSERT INTO t VALUES (1), (2)"))).ok());
  QVERIFY(await(second.execute(QStringLiteral("CREATE TABLE u (y); INSERT INTO u VALUES (10)"))).ok());

  // Queued behind the insert before it and ahead of the one after it.
  QFuture<DbStatus> before = first.execute(QStringLiteral("INSERT INTO t VALUES (3)"));
  // run queues one job behind the insert of 3 and ahead of the insert of 4. Inside it, the session
  // runs statements on either connection directly, so the count sees exactly 3 rows.
  QFuture<QStringList> read = Database::run<QStringList>([first, second](DbSession &session) {
    QStringList seen;
    const auto t = session.rawQuery(first, QStringLiteral("SELECT COUNT(*) AS n FROM t"));
    seen << (t.ok() ? t.value.first().value(QStringLiteral("n")).toString() : *t.error);
    QueryArgs args;
    args.where = QStringLiteral("y > ?");
    args.whereArgs = {5};
    // The where text and its argument filter u, so only y = 10 comes back.
    const auto u = session.query(second, QStringLiteral("u"), args);
    seen << (u.ok() ? u.value.first().value(QStringLiteral("y")).toString() : *u.error);
    // Errors inside a session come back as results and do not end the job, so seen still gets all
    // four entries.
    const auto missing = session.rawQuery(first, QStringLiteral("SELECT * FROM nowhere"));
    seen << (missing.ok() ? QStringLiteral("no error") : QStringLiteral("error"));
    // A default-constructed Database is not open, so this entry is "error".
    const auto closed = session.rawQuery(Database(), QStringLiteral("SELECT 1"));
    seen << (closed.ok() ? QStringLiteral("no error") : QStringLiteral("error"));
    return seen;
  });
  QFuture<DbStatus> after = first.execute(QStringLiteral("INSERT INTO t VALUES (4)"));
  QCOMPARE(await(read), QStringList({QStringLiteral("3"), QStringLiteral("10"), QStringLiteral("error"),
                                     QStringLiteral("error")}));
  QVERIFY(await(before).ok());
  QVERIFY(await(after).ok());
}

#include "tst_database.moc"

// Rows copied from another connection keep storage class and bytes (a text
// that is not valid UTF-8 included); the step's own arguments follow the
// copied columns; a step whose source gives no row writes nothing.
void TstDatabase::copiedRowsKeepTheirValues() {
  // The source is a file, so the writer later in this test can open a second connection to it.
  const QString sourcePath = freshPath(QStringLiteral("copy-source"));
  Database source = openOrFail(sourcePath);
  QVERIFY(await(source.execute(QStringLiteral("CREATE TABLE s (a, b, c, d, e)"))).ok());
  QVERIFY(await(source.execute(QStringLiteral("INSERT INTO s (rowid, a, b, c, d, e) VALUES "
                                              "(1, 7, 2.5, 'সর্বশেষ', x'00ff', NULL), "
                                              "(2, '7', 3.0, CAST(x'c328' AS TEXT), x'', 'late')")))
              .ok());
  Database target = openOrFail(QStringLiteral(":memory:"));
  QVERIFY(await(target.execute(QStringLiteral("CREATE TABLE t (a, b, c, d, e, tag)"))).ok());

  DbBatch batch;
  batch.execute(QStringLiteral("INSERT INTO t (tag) VALUES ('before')"));
  // Each step is a pair of source arguments and step arguments. The copied columns bind as ?1 to
  // ?5 and the step's own arguments follow as ?6 and ?7. In numbers: step 1 passes a null ?6, so e
  // = ?5 = NULL. Step 3 passes "replaced", so e = COALESCE("replaced", "late") = "replaced". Step
  // 99 finds no row and writes nothing.
  batch.copyRows(source, QStringLiteral("SELECT a, b, c, d, e FROM s WHERE rowid = ?"),
                 QStringLiteral("INSERT INTO t (a, b, c, d, e, tag) VALUES (?1, ?2, ?3, ?4, COALESCE(?6, ?5), ?7)"),
                 {{{1}, {QVariant(), QStringLiteral("one")}},
                  {{99}, {QVariant(), QStringLiteral("none")}},
                  {{2}, {QStringLiteral("replaced"), QStringLiteral("two")}}});
  const auto done = await(target.commit(std::move(batch)));
  QVERIFY2(done.ok(), qPrintable(done.error.value_or(QString())));
  // One value per batch step: null for the plain execute and 2 for the copy, the number of rows it
  // wrote.
  QCOMPARE(done.value, (QVariantList{QVariant(), qint64(2)}));

  const auto rows = await(target.rawQuery(QStringLiteral(
      "SELECT tag, typeof(a) AS ta, typeof(b) AS tb, typeof(c) AS tc, typeof(d) AS td, hex(c) AS hc, hex(d) AS hd, "
      "e FROM t WHERE a IS NOT NULL ORDER BY rowid")));
  QVERIFY(rows.ok());
  QCOMPARE(rows.value.size(), 2);
  const DbRow one = rows.value.at(0), two = rows.value.at(1);
  QCOMPARE(one.value(QStringLiteral("tag")).toString(), QStringLiteral("one"));
  QCOMPARE(one.value(QStringLiteral("ta")).toString(), QStringLiteral("integer"));
  QCOMPARE(one.value(QStringLiteral("tb")).toString(), QStringLiteral("real"));
  // Comparing hex shows that the text arrives as the same UTF-8 bytes.
  QCOMPARE(one.value(QStringLiteral("hc")).toString(), QString::fromLatin1(QStringLiteral("সর্বশেষ").toUtf8().toHex().toUpper()));
  QCOMPARE(one.value(QStringLiteral("hd")).toString(), QStringLiteral("00FF"));
  QVERIFY(one.value(QStringLiteral("e")).isNull());
  QCOMPARE(two.value(QStringLiteral("ta")).toString(), QStringLiteral("text"));
  QCOMPARE(two.value(QStringLiteral("tb")).toString(), QStringLiteral("real"));
  // The invalid text arrives as the same two bytes and keeps its text storage class.
  QCOMPARE(two.value(QStringLiteral("hc")).toString(), QStringLiteral("C328"));
  // The empty blob stays a blob and does not become NULL.
  QCOMPARE(two.value(QStringLiteral("td")).toString(), QStringLiteral("blob"));
  QCOMPARE(two.value(QStringLiteral("e")).toString(), QStringLiteral("replaced"));

  // The source's read transaction ended with the copy: another connection can write it.
  Database writer = openOrFail(sourcePath);
  // This write would fail with a lock error if the copy had left a read transaction open on the
  // source.
  QVERIFY(await(writer.execute(QStringLiteral("DELETE FROM s"))).ok());
  QVERIFY(await(writer.close()).ok());
  QVERIFY(await(source.close()).ok());
  QVERIFY(await(target.close()).ok());
}

void TstDatabase::copyFailuresUndoTheBatch_data() {
  QTest::addColumn<QString>("sourceSql");
  QTest::addColumn<QString>("targetSql");
  QTest::addColumn<QVariantList>("targetArgs");
  QTest::addColumn<bool>("closeSource");
  QTest::addColumn<QString>("error");
  const QString select = QStringLiteral("SELECT a FROM s WHERE rowid = ?");
  const QString insert = QStringLiteral("INSERT INTO t (a, tag) VALUES (?1, ?2)");
  // Each row must fail inside the copy step and roll back the insert before it. With no step
  // arguments, ?2 in the target statement has nothing to bind.
  QTest::newRow("too few step arguments") << select << insert << QVariantList{} << false << "statements need";
  // The literal NULL tag violates the NOT NULL on tag.
  QTest::newRow("constraint") << select << QStringLiteral("INSERT INTO t (a, tag) VALUES (?1, NULL)") << QVariantList{}
                              << false << "NOT NULL constraint failed";
  QTest::newRow("bad source") << QStringLiteral("SELECT nope FROM s WHERE rowid = ?") << insert
                              << QVariantList{QStringLiteral("x")} << false << "no such column: nope";
  QTest::newRow("two statements") << select << insert + QStringLiteral("; SELECT 1") << QVariantList{QStringLiteral("x")}
                                  << false << "one statement expected";
  // Here the source is closed before the commit, and the copy step reports it when it runs.
  QTest::newRow("closed source") << select << insert << QVariantList{QStringLiteral("x")} << true << "not open";
}

void TstDatabase::copyFailuresUndoTheBatch() {
  QFETCH(QString, sourceSql);
  QFETCH(QString, targetSql);
  QFETCH(QVariantList, targetArgs);
  QFETCH(bool, closeSource);
  QFETCH(QString, error);
  Database source = openOrFail(freshPath(QStringLiteral("copy-fail")));
  QVERIFY(await(source.execute(QStringLiteral("CREATE TABLE s (a); INSERT INTO s (rowid, a) VALUES (1, 'a')"))).ok());
  Database target = openOrFail(QStringLiteral(":memory:"));
  QVERIFY(await(target.execute(QStringLiteral("CREATE TABLE t (a, tag NOT NULL)"))).ok());
  // The copy step keeps the source handle, so closing it now shows up at commit time, not when the
  // step is added.
  if (closeSource) QVERIFY(await(source.close()).ok());

  DbBatch batch;
  batch.execute(QStringLiteral("INSERT INTO t (a, tag) VALUES ('first', 'first')"));
  batch.copyRows(source, sourceSql, targetSql, {{{1}, targetArgs}});
  const auto failed = await(target.commit(std::move(batch)));
  QVERIFY(!failed.ok());
  QVERIFY2(failed.error->contains(error), qPrintable(*failed.error));
  const auto count = await(target.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM t")));
  // Zero rows: the "first" insert was rolled back together with the failed copy.
  QCOMPARE(count.value.first().value(QStringLiteral("n")).toLongLong(), qint64(0));
  // Neither connection is left inside a transaction.
  QVERIFY(await(target.execute(QStringLiteral("BEGIN; COMMIT"))).ok());
  // A closed source cannot run a statement, so it is checked only when it is still open.
  if (!closeSource) QVERIFY(await(source.execute(QStringLiteral("BEGIN; COMMIT"))).ok());
}
