/*
 * Exercises the helper extensions: the guarded database wrappers in DatabaseMethods, which absorb
 * a failure, return an empty or zero result and print one error report, plus the string, hex
 * colour, duration and relative-time helpers. Each guarded failure case runs the wrapper and then
 * the bare Database call with the same arguments, so the printed report can be matched against the
 * access layer's own error text. init opens a fresh in-memory database before every test function
 * and data row, with table t holding the single row (1, 'a'). Most helpers are checked through
 * data-driven rows.
 */
#include "stdout_capture.h"
#include "store/helper/extensions.h"
#include "store/helper/logger.h"
#include "test_await.h"
#include "test_env.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {



// Selects which guarded wrapper a row of guardedFailureLogsOneReport drives; the Bare variants
// pass only the required arguments, so every optional field in the report prints as null.
enum class Op { query, queryBare, rawQuery, rawQueryBare, insert, update, deleteRows, execute };

} // namespace

// Registers Op with the meta-type system so QTest::addColumn<Op> and QFETCH can carry it.
Q_DECLARE_METATYPE(Op)

class TstExtensions : public QObject {
  Q_OBJECT

private slots:
  void init();

  void guardedFailureLogsOneReport_data();
  void guardedFailureLogsOneReport();
  void guardedOperationsPassResultsThrough();
  void describeValues_data();
  void describeValues();

  void onlyAlphabet_data();
  void onlyAlphabet();
  void ucfirst_data();
  void ucfirst();
  void uniqueByIncrement_data();
  void uniqueByIncrement();
  void fromHex_data();
  void fromHex();
  void toHex_data();
  void toHex();
  void durations_data();
  void durations();
  void getTimeAgo_data();
  void getTimeAgo();

private:
  // Replaced in each init, so no test or data row sees rows that another one wrote.
  Database m_db;
};

// Qt Test calls init before each data row as well, which matters because
// guardedFailureLogsOneReport inserts row 2 every time; a second insert of that row into a kept
// table would break the UNIQUE name.
void TstExtensions::init() {
  // The in-memory path gives a private database that disappears once m_db is replaced.
  const DbOpenResult opened = await(Database::open(QStringLiteral(":memory:"), {}));
  QVERIFY(opened.ok());
  m_db = opened.db;
  // name is UNIQUE so that the insert and update rows below can be made to fail on a constraint.
  QVERIFY(await(m_db.execute(QStringLiteral(
                    "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT UNIQUE); INSERT INTO t VALUES (1, 'a')")))
              .ok());
}

// %E stands for the access layer's own error text for the same call.
void TstExtensions::guardedFailureLogsOneReport_data() {
  // Each report is the exact multi-line text the wrapper prints, including leading blank lines and
  // trailing indentation; tryInsert, tryUpdate and tryDelete put no comma after the error text
  // while tryQuery, tryRawQuery and tryExecute do, and the rows follow that byte for byte.
  QTest::addColumn<Op>("op");
  QTest::addColumn<QString>("report");

  // Options that are set print as given, with lists in brackets; unset ones print as null.
  QTest::newRow("tryQuery, missing table")
      << Op::query
      << "\n\n          Error in tryQuery: %E, \n          table: missing,\n          distict: null,\n"
         "          columns: [a, b],\n          where: a = ?,\n          whereArgs: [1, x]\n"
         "          groupBy: null,\n          having: null,\n          orderBy: a DESC,\n"
         "          limit: 5,\n          offset: null,\n      ";
  QTest::newRow("tryQuery, nothing named")
      << Op::queryBare
      << "\n\n          Error in tryQuery: %E, \n          table: missing,\n          distict: null,\n"
         "          columns: null,\n          where: null,\n          whereArgs: null\n"
         "          groupBy: null,\n          having: null,\n          orderBy: null,\n"
         "          limit: null,\n          offset: null,\n      ";
  // SELEC makes the statement fail to parse, and the QVariant() argument prints as null inside the
  // argument list.
  QTest::newRow("tryRawQuery")
      << Op::rawQuery
      << "\n\n            Error in tryRawQuery: %E, \n            sql: SELEC ?, ?,\n"
         "            arguments: [1, null],\n        ";
  QTest::newRow("tryRawQuery, no arguments")
      << Op::rawQueryBare
      << "\n\n            Error in tryRawQuery: %E, \n            sql: SELECT * FROM missing,\n"
         "            arguments: null,\n        ";
  // Inserting id 1 again breaks the primary key; the values map prints in key order, id before
  // name.
  QTest::newRow("tryInsert, constraint")
      << Op::insert
      << "\n\n          Error in tryInsert: %E\n          table: t,\n          values: {id: 1, name: b},\n"
         "          nullColumnHack: null,\n          conflictAlgorithm: null,\n      ";
  // Once the test adds row (2, 'b'), setting id 1 on the row named b collides with row 1.
  QTest::newRow("tryUpdate, constraint")
      << Op::update
      << "\n\n          Error in tryUpdate: %E\n          table: t,\n          values: {id: 1},\n"
         "          where: name = ?,\n          whereArgs: [b],\n          conflictAlgorithm: null,\n      ";
  QTest::newRow("tryDelete, missing table")
      << Op::deleteRows
      << "\n\n          Error in tryDelete: %E\n          table: missing,\n          where: id > 2,\n"
         "          whereArgs: null,\n      ";
  // An empty argument list prints as [], unlike the bare rawQuery row where no list prints as
  // null.
  QTest::newRow("tryExecute")
      << Op::execute
      << "\n\n          Error in tryExecute: %E, \n          sql: DROP TABLE missing,\n"
         "          arguments: [],\n      ";
}

// Runs the guarded wrapper and then the bare call for one Op, then checks that the wrapper
// returned zero or an empty list, that the bare call did fail, that exactly one log entry was
// added and that stdout holds the report with %E replaced by the bare call's error.
void TstExtensions::guardedFailureLogsOneReport() {
  QFETCH(Op, op);
  QFETCH(QString, report);
  // Make the update collide: row 2 takes id 1.
  QVERIFY(await(m_db.insert(QStringLiteral("t"), {{QStringLiteral("id"), 2}, {QStringLiteral("name"), QStringLiteral("b")}}))
              .ok());

  const QString missing = QStringLiteral("missing");
  std::optional<QString> direct;
  // Starts at -1 so that a case which never assigns it fails the zero comparison.
  qint64 guardedValue = -1;
  // The bare Database calls fall inside the counted window too, so the difference of exactly one
  // also shows that they log nothing.
  const int before = Logger::counter();
  // Stdout is captured from here until text() is read, covering both calls.
  StdoutCapture capture;
  switch (op) {
  case Op::query: {
    DatabaseMethods::QueryOptions options;
    options.columns = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    options.where = QStringLiteral("a = ?");
    options.whereArgs = QVariantList{1, QStringLiteral("x")};
    options.orderBy = QStringLiteral("a DESC");
    options.limit = 5;
    // For queries the number of returned rows is compared, and an empty list counts as zero.
    guardedValue = QCoro::waitFor(DatabaseMethods::tryQuery(m_db, missing, options)).size();
    // Rebuilds the same options as QueryArgs so the bare call fails with the same error text that
    // the report embeds.
    QueryArgs args;
    args.columns = *options.columns;
    args.where = *options.where;
    args.whereArgs = *options.whereArgs.list;
    args.orderBy = *options.orderBy;
    args.limit = 5;
    direct = await(m_db.query(missing, args)).error;
    break;
  }
  case Op::queryBare:
    guardedValue = QCoro::waitFor(DatabaseMethods::tryQuery(m_db, missing)).size();
    direct = await(m_db.query(missing)).error;
    break;
  case Op::rawQuery: {
    const QVariantList args{1, QVariant()};
    guardedValue = QCoro::waitFor(DatabaseMethods::tryRawQuery(m_db, QStringLiteral("SELEC ?, ?"), args)).size();
    direct = await(m_db.rawQuery(QStringLiteral("SELEC ?, ?"), args)).error;
    break;
  }
  case Op::rawQueryBare:
    guardedValue = QCoro::waitFor(DatabaseMethods::tryRawQuery(m_db, QStringLiteral("SELECT * FROM missing"))).size();
    direct = await(m_db.rawQuery(QStringLiteral("SELECT * FROM missing"))).error;
    break;
  case Op::insert: {
    const QVariantMap values{{QStringLiteral("id"), 1}, {QStringLiteral("name"), QStringLiteral("b")}};
    // tryInsert yields the new row id, and zero on failure.
    guardedValue = QCoro::waitFor(DatabaseMethods::tryInsert(m_db, QStringLiteral("t"), values));
    direct = await(m_db.insert(QStringLiteral("t"), values)).error;
    break;
  }
  case Op::update: {
    const QVariantMap values{{QStringLiteral("id"), 1}};
    guardedValue = QCoro::waitFor(DatabaseMethods::tryUpdate(m_db, QStringLiteral("t"), values, QStringLiteral("name = ?"),
                                                             QVariantList{QStringLiteral("b")}));
    direct = await(m_db.update(QStringLiteral("t"), values, QStringLiteral("name = ?"), {QStringLiteral("b")})).error;
    break;
  }
  case Op::deleteRows:
    guardedValue = QCoro::waitFor(DatabaseMethods::tryDelete(m_db, missing, QStringLiteral("id > 2")));
    direct = await(m_db.deleteRows(missing, QStringLiteral("id > 2"))).error;
    break;
  case Op::execute:
    // tryExecute yields no value, so guardedValue is set by hand to pass the shared zero check.
    QCoro::waitFor(DatabaseMethods::tryExecute(m_db, QStringLiteral("DROP TABLE missing"), QVariantList{}));
    guardedValue = 0;
    direct = await(m_db.execute(QStringLiteral("DROP TABLE missing"))).error;
    break;
  }
  const QString out = capture.text();

  QCOMPARE(guardedValue, qint64(0));
  QVERIFY(direct.has_value());
  QCOMPARE(Logger::counter() - before, 1);
  // Substitutes the access layer's message for %E; the newlines added around it make the match
  // cover whole lines, not a fragment.
  const QString expected = QString(report).replace(QStringLiteral("%E"), *direct);
  QVERIFY2(out.contains(QLatin1Char('\n') + expected + QLatin1Char('\n')), qPrintable(out));
  QVERIFY(out.contains(QStringLiteral("\x1b[31m"))); // logged as an error
}

// Checks that on success each wrapper returns what the bare call would and that no log entry is
// written.
void TstExtensions::guardedOperationsPassResultsThrough() {
  const int before = Logger::counter();
  const QString t = QStringLiteral("t");

  // No id is given, so SQLite assigns the next rowid after 1, which is 2.
  const qint64 id = QCoro::waitFor(DatabaseMethods::tryInsert(m_db, t, {{QStringLiteral("name"), QStringLiteral("b")}}));
  QCOMPARE(id, qint64(2));

  // Rows with id >= 1 in descending order are 2 then 1; limit 1 with offset 1 skips row 2 and
  // leaves only the row named a.
  DatabaseMethods::QueryOptions options;
  options.columns = QStringList{QStringLiteral("name")};
  options.where = QStringLiteral("id >= ?");
  options.whereArgs = QVariantList{1};
  options.orderBy = QStringLiteral("id DESC");
  options.limit = 1;
  options.offset = 1;
  const DbRows rows = QCoro::waitFor(DatabaseMethods::tryQuery(m_db, t, options));
  QCOMPARE(rows.size(), 1);
  QCOMPARE(rows.first(), (DbRow{{QStringLiteral("name"), QStringLiteral("a")}}));

  // tryUpdate returns the number of changed rows, here one.
  QCOMPARE(QCoro::waitFor(DatabaseMethods::tryUpdate(m_db, t, {{QStringLiteral("name"), QStringLiteral("c")}},
                                                     QStringLiteral("id = ?"), QVariantList{2})),
           qint64(1));
  // Adds a third row, so the table holds a, c and d and the deletes below remove 2 rows and then
  // 1.
  QCoro::waitFor(DatabaseMethods::tryExecute(m_db, QStringLiteral("INSERT INTO t (name) VALUES (?)"),
                                             QVariantList{QStringLiteral("d")}));
  const DbRows raw = QCoro::waitFor(DatabaseMethods::tryRawQuery(m_db, QStringLiteral("SELECT name FROM t ORDER BY id")));
  QCOMPARE(raw.size(), 3);
  QCOMPARE(raw.at(1).value(QStringLiteral("name")).toString(), QStringLiteral("c"));
  QCOMPARE(QCoro::waitFor(DatabaseMethods::tryDelete(m_db, t, QStringLiteral("id > ?"), QVariantList{1})), qint64(2));
  // A nullopt where clause deletes every remaining row, which by now is only row 1.
  QCOMPARE(QCoro::waitFor(DatabaseMethods::tryDelete(m_db, t, std::nullopt)), qint64(1));
  // An unchanged counter shows that none of the successful calls logged.
  QCOMPARE(Logger::counter(), before);
}

// describe prints values the way the reports above do: null for an invalid QVariant, lists and
// string lists in brackets, maps as key: value in braces, a whole double with .0, and bytes as
// their unsigned numbers.
void TstExtensions::describeValues_data() {
  QTest::addColumn<QVariant>("value");
  QTest::addColumn<QString>("text");
  QTest::newRow("null") << QVariant() << "null";
  QTest::newRow("nested list") << QVariant(QVariantList{1, QStringLiteral("x"), QVariant(), QVariantList{true}})
                               << "[1, x, null, [true]]";
  QTest::newRow("string list") << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")}) << "[a, b]";
  QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2.5}})
                       << "{a: 1, b: 2.5}";
  QTest::newRow("whole double") << QVariant(3.0) << "3.0";
  QTest::newRow("bytes") << QVariant(QByteArray("\x01\xff", 2)) << "[1, 255]";
  QTest::newRow("empty list") << QVariant(QVariantList{}) << "[]";
}

void TstExtensions::describeValues() {
  QFETCH(QVariant, value);
  QFETCH(QString, text);
  QCOMPARE(DatabaseMethods::describe(value), text);
}

void TstExtensions::onlyAlphabet_data() {
  QTest::addColumn<QString>("in");
  QTest::addColumn<QString>("out");
  QTest::newRow("punctuation and digits") << "Hello, World 42!" << "HelloWorld";
  // Only letters A to Z and a to z survive, so the Bengali word, the spaces, Ü and ï all go and
  // Ünï leaves just n.
  QTest::newRow("non-latin letters go") << "বাংলা abc Ünï" << "abcn";
  QTest::newRow("empty") << "" << "";
}

void TstExtensions::onlyAlphabet() {
  QFETCH(QString, in);
  QFETCH(QString, out);
  QCOMPARE(StringExtension::onlyAlphabet(in), out);
}

void TstExtensions::ucfirst_data() {
  QTest::addColumn<QString>("in");
  QTest::addColumn<QString>("out");
  // ucfirst upper-cases the first character and lower-cases the rest; with a leading digit, the
  // digit stays and the remaining letters are still lowered.
  QTest::newRow("mixed case") << "hELLO" << "Hello";
  QTest::newRow("empty") << "" << "";
  QTest::newRow("one letter") << "a" << "A";
  QTest::newRow("leading digit") << "1ABC" << "1abc";
}

void TstExtensions::ucfirst() {
  QFETCH(QString, in);
  QFETCH(QString, out);
  QCOMPARE(StringExtension::ucfirst(in), out);
}

void TstExtensions::uniqueByIncrement_data() {
  QTest::addColumn<QString>("in");
  QTest::addColumn<QString>("out");
  // The first parenthesised number is incremented and every identical copy of that group text
  // changes with it; when there is no numeric group, (1) is appended.
  QTest::newRow("no number") << "Folder" << "Folder (1)";
  QTest::newRow("number") << "Folder (1)" << "Folder (2)";
  QTest::newRow("every copy of the group") << "A (2) B (2)" << "A (3) B (3)";
  QTest::newRow("only the first group") << "A (2) (5)" << "A (3) (5)";
  QTest::newRow("carry") << "Folder (9)" << "Folder (10)";
  QTest::newRow("not digits") << "Folder (x)" << "Folder (x) (1)";
  // (12) stays because the matched text includes the parentheses, so (2) does not match inside
  // (12).
  QTest::newRow("longer group with same tail untouched") << "A (2) (12)" << "A (3) (12)";
  // The increment is done on the decimal digits, so a number past the 64-bit range still carries
  // into a new leading digit.
  QTest::newRow("beyond 64 bits") << "B (99999999999999999999)" << "B (100000000000000000000)";
}

void TstExtensions::uniqueByIncrement() {
  QFETCH(QString, in);
  QFETCH(QString, out);
  QCOMPARE(StringExtension::uniqueByIncrement(in), out);
}

void TstExtensions::fromHex_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("valid");
  QTest::addColumn<uint>("argb");
  // Six digits get alpha ff and eight are read as aarrggbb; the # is optional and case does not
  // matter, while a non-hex digit, an empty string or a lone # gives nullopt.
  QTest::newRow("#rrggbb is opaque") << "#33af7f" << true << 0xff33af7fu;
  QTest::newRow("rrggbb is opaque") << "33af7f" << true << 0xff33af7fu;
  QTest::newRow("alpha kept") << "#8033af7f" << true << 0x8033af7fu;
  QTest::newRow("no hash, eight digits") << "ff33af7f" << true << 0xff33af7fu;
  QTest::newRow("upper case") << "#FF33AF7F" << true << 0xff33af7fu;
  QTest::newRow("not hexadecimal") << "#zz33af" << false << 0u;
  QTest::newRow("empty") << "" << false << 0u;
  QTest::newRow("hash only") << "#" << false << 0u;
}

void TstExtensions::fromHex() {
  QFETCH(QString, text);
  QFETCH(bool, valid);
  QFETCH(uint, argb);
  const std::optional<ColorValue> color = HexColor::fromHex(text);
  QCOMPARE(color.has_value(), valid);
  if (!valid) return;
  QCOMPARE(color->toArgb(), argb);
  // Checks both the packed value and equality with a colour built from that same packed value.
  QCOMPARE(*color, ColorValue::fromArgb(argb));
}

void TstExtensions::toHex_data() {
  QTest::addColumn<double>("a");
  QTest::addColumn<double>("r");
  QTest::addColumn<double>("g");
  QTest::addColumn<double>("b");
  QTest::addColumn<QString>("hex");
  // Components are doubles in 0..1; toHex scales each by 255, rounds to nearest, keeps the low 8
  // bits and prints #aarrggbb in lower case, two digits each. This row is a round trip from the
  // packed value.
  const ColorValue green = ColorValue::fromArgb(0xFF33AF7F);
  QTest::newRow("app green") << green.a << green.r << green.g << green.b << "#ff33af7f";
  QTest::newRow("zero pads") << 0.0 << 10 / 255.0 << 11 / 255.0 << 12 / 255.0 << "#000a0b0c";
  // 0.5 × 255 = 127.5 rounds to 128 = 0x80, and 0.2 × 255 = 51 = 0x33.
  QTest::newRow("rounds to nearest") << 1.0 << 0.5 << 0.2 << 0.0 << "#ff803300";
  // 2.0 × 255 = 510 = 0x1fe, whose low 8 bits are fe.
  QTest::newRow("low 8 bits") << 2.0 << 0.0 << 0.0 << 0.0 << "#fe000000";
}

void TstExtensions::toHex() {
  QFETCH(double, a);
  QFETCH(double, r);
  QFETCH(double, g);
  QFETCH(double, b);
  QFETCH(QString, hex);
  QCOMPARE(HexColor::toHex(ColorValue{a, r, g, b}), hex);
}

// toMediaTime prints hh:mm:ss and toHumanTime prints hours and minutes with the unit words shown;
// both truncate, and hours are neither wrapped at 24 nor capped at two digits.
void TstExtensions::durations_data() {
  QTest::addColumn<qint64>("ms");
  QTest::addColumn<QString>("media");
  QTest::addColumn<QString>("human");
  QTest::newRow("zero") << qint64(0) << "00:00:00" << "00 ঘণ্টা 00 মিনিট";
  // 3,725,000 ms is 3725 s, which is 1 h, 2 min and 5 s.
  QTest::newRow("3725 s") << qint64(3'725'000) << "01:02:05" << "01 ঘণ্টা 02 মিনিট";
  QTest::newRow("five minutes") << qint64(300'000) << "00:05:00" << "00 ঘণ্টা 05 মিনিট";
  // 59,999 ms truncates to 59 s, which still reads as 00 minutes in the human form.
  QTest::newRow("seconds truncate") << qint64(59'999) << "00:00:59" << "00 ঘণ্টা 00 মিনিট";
  QTest::newRow("100 hours") << qint64(360'000'000) << "100:00:00" << "100 ঘণ্টা 00 মিনিট";
}

void TstExtensions::durations() {
  QFETCH(qint64, ms);
  QFETCH(QString, media);
  QFETCH(QString, human);
  QCOMPARE(DurationExtension::toMediaTime(std::chrono::milliseconds(ms)), media);
  QCOMPARE(DurationExtension::toHumanTime(std::chrono::milliseconds(ms)), human);
}

// The rows fix the thresholds: under 60 s and any future time read Just now; then minutes, hours
// and days follow, with singular wording for 1; 31 days reads 1 month, 365 days still reads 12
// months and 366 days reads 1 year.
void TstExtensions::getTimeAgo_data() {
  QTest::addColumn<qint64>("secondsAgo");
  QTest::addColumn<QString>("text");
  constexpr qint64 minute = 60, hour = 3600, day = 86400;
  QTest::newRow("59 s") << qint64(59) << "Just now";
  QTest::newRow("future") << -10 * day << "Just now";
  QTest::newRow("1 minute") << minute << "1 minute ago";
  QTest::newRow("59 minutes") << 59 * minute + 59 << "59 minutes ago";
  QTest::newRow("1 hour") << hour << "1 hour ago";
  QTest::newRow("just under a day") << day - 1 << "23 hours ago";
  QTest::newRow("1 day") << day << "1 day ago";
  QTest::newRow("2 days") << 2 * day << "2 days ago";
  QTest::newRow("30 days") << 30 * day << "30 days ago";
  QTest::newRow("31 days") << 31 * day << "1 month ago";
  QTest::newRow("60 days") << 60 * day << "2 months ago";
  QTest::newRow("365 days") << 365 * day << "12 months ago";
  QTest::newRow("366 days") << 366 * day << "1 year ago";
  QTest::newRow("730 days") << 730 * day << "2 years ago";
}

void TstExtensions::getTimeAgo() {
  QFETCH(qint64, secondsAgo);
  QFETCH(QString, text);
  // Elapsed time counts, so the zone the time is written in does not matter.
  const QDateTime now(QDate(2024, 3, 10), QTime(12, 0), Qt::UTC);
  // A negative secondsAgo puts the compared time in the future, which is the future row.
  QCOMPARE(DateTimeExtension::getTimeAgo(now.addSecs(-secondsAgo), now), text);
  QCOMPARE(DateTimeExtension::getTimeAgo(now.addSecs(-secondsAgo).toLocalTime(), now), text);
}

// Runs the tests on a core application object with no GUI.
QTEST_GUILESS_MAIN(TstExtensions)
#include "tst_extensions.moc"
