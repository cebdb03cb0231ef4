/*
 * Tests the text export and import of bookmark folders through BookmarkProvider. Export turns
 * chosen folders into a JSON array, and import reads such text, checks it and writes folders and
 * items into the user database. Sample content databases are set up once in initTestCase, and init
 * gives each test a fresh user database. The provider's coroutines are awaited with
 * QCoro::waitFor. Results are checked through toasts caught by a QSignalSpy on ToastService, rows
 * read back with SQL, and stdout captured by StdoutCapture. Refused imports must leave a snapshot
 * of both tables unchanged.
 */
#include "stdout_capture.h"
#include "test_await.h"
#include "test_content_db.h"
#include "test_env.h"
#include "reading/bookmark_user_db.h"

#include "reading/bookmark/bookmark_provider.h"
#include "reading/bookmark/export_folder.h"
#include "store/helper/global.h"
#include "store/helper/methods_db.h"
#include "store/repo/repo.h"

#include <QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
using namespace BookmarkUserDb;

// Runs SQL straight on the current user database, bypassing the provider, so a test can plant rows
// or alter the schema that import must then cope with.
void exec(const QString &sql, QVariantList args = {}) { BookmarkUserDb::exec(userDb(), sql, std::move(args)); }

// The user folders, newest first, as "name|color|site:id,site:id" (items newest first).
QStringList userFolders() {
  QStringList out;
  // Only folders of type 'multiple' are listed, so folders of any other type stay out of the
  // comparisons.
  for (const DbRow &f : rows(QStringLiteral("SELECT * FROM folders_v2 WHERE folder_type = 'multiple' ORDER BY id DESC"))) {
    QStringList items;
    // created_at sorts the items and id breaks ties, so items stored within the same millisecond
    // still come out in a fixed order.
    for (const DbRow &i : rows(QStringLiteral("SELECT site, post_id FROM items_v2 WHERE folder_id = ? "
                                              "ORDER BY created_at DESC, id DESC"),
                               {f.value(u"id"_qs)}))
      items << i.value(u"site"_qs).toString() + u":"_qs + i.value(u"post_id"_qs).toString();
    // An empty folder yields a string that ends with the bar, e.g. "Empty (1)|#80102030|".
    out << f.value(u"name"_qs).toString() + u"|"_qs + f.value(u"color_hex"_qs).toString() + u"|"_qs +
               items.join(u',');
  }
  return out;
}

// Describes every row of both tables in id order, so any insert, update or delete between two
// calls changes the string; refusal tests compare two snapshots to prove nothing was written.
QString snapshot() {
  QStringList all;
  for (const DbRow &r : rows(QStringLiteral("SELECT * FROM folders_v2 ORDER BY id"))) all << DatabaseMethods::describe(r);
  for (const DbRow &r : rows(QStringLiteral("SELECT * FROM items_v2 ORDER BY id"))) all << DatabaseMethods::describe(r);
  return all.join(u'\n');
}

// Quotes, a backslash, an emoji and the precomposed U+09DF.
const QString kOddName = u"বই \"\u09AA\u09CD\u09B0\u09BF\u09DF\" \\ 📚"_qs;
} // namespace

// Every test runs on a user database made new by init, so folders created by one test never reach
// the next.
class TestBookmarkText : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  int m_userDbCounter = 0;

private slots:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    // Returns an optional error message, with no value on success; QVERIFY2 prints the message
    // when one is set.
    const auto error = useSampleDatabases(m_dir, true);
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
  }

  // Runs before every test function and before each data row, so data-driven rows do not see each
  // other's folders.
  void init() {
    BOOKMARK_FRESH_USER_DB(m_dir, m_userDbCounter);
  }

  // The retired key 'kexo' maps to 'velisto', and other keys such as 'pelun' pass through
  // unchanged. Encoding no folders still gives a valid empty array.
  void retiredSiteKey() {
    QCOMPARE(ExportFolderItem(5, u"kexo"_qs).site, u"velisto"_qs);
    QCOMPARE(ExportFolderItem(5, u"pelun"_qs).site, u"pelun"_qs);
    QCOMPARE(ExportText::encode({}), u"[]"_qs);
  }

  // Round trip: two new folders are exported in a chosen order and imported back, then the copies'
  // names, colours and item order are checked.
  void exportThenImport() {
    BookmarkProvider &p = BookmarkProvider::shared();
    // Colours are ARGB: 0xff33af7f exports as "#ff33af7f", and the half-transparent 0x80102030
    // keeps its alpha byte as "#80102030".
    const qint64 odd = newFolder(kOddName, QColor::fromRgba(0xff33af7f));
    const qint64 empty = newFolder(u"Empty"_qs, QColor::fromRgba(0x80102030));
    QVERIFY(QCoro::waitFor(p.insertPostInFolder(odd, contentPost(1001))).ok());
    QVERIFY(QCoro::waitFor(p.insertPostInFolder(odd, contentPost(499, u"pelun"_qs))).ok());
    // A row stored under the retired key of the main site.
    exec(QStringLiteral("INSERT INTO items_v2 (site, folder_id, post_title, post_id, created_at) VALUES (?, ?, ?, ?, ?)"),
         {u"kexo"_qs, odd, u"old"_qs, 1002, QDateTime::currentMSecsSinceEpoch() + 60000});

    // Fetches just the two folders created above, whatever else the database holds.
    const auto folders = QCoro::waitFor(p.getAllFolders(false, QList<qint64>{odd, empty}));
    QVERIFY(folders.ok());
    QList<Folder> chosen{folders.value[1], folders.value[0]}; // the text follows the given order
    const auto text = QCoro::waitFor(p.getExportJSON(chosen));
    QVERIFY(text.ok());
    // Items export newest first. The planted row is dated a minute ahead, so post 1002 leads, and
    // its 'kexo' key is written as 'velisto'. In the name, quotes and the backslash are
    // JSON-escaped, while the non-ASCII letters and the emoji stay as written.
    QCOMPARE(text.value,
             u"[{\"name\":\"বই \\\"\u09AA\u09CD\u09B0\u09BF\u09DF\\\" \\\\ 📚\",\"color_hex\":\"#ff33af7f\",\"items\":["
             "{\"site\":\"velisto\",\"post_id\":1002},{\"site\":\"pelun\",\"post_id\":499},"
             "{\"site\":\"velisto\",\"post_id\":1001}]},"
             "{\"name\":\"Empty\",\"color_hex\":\"#80102030\",\"items\":[]}]"_qs);

    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    QVERIFY(QCoro::waitFor(p.importFolders(text.value)));
    // One toast for the whole import, carrying the folder count.
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.first().first().toString(), u"Imported 2 folders successfully!"_qs);
    // Names made unique, folders in reverse text order, items in reverse text order.
    const QStringList all = userFolders();
    // Four folders: the two originals plus their two imported copies.
    QCOMPARE(all.size(), 4);
    QCOMPARE(all[0], u"Empty (1)|#80102030|"_qs);
    // The text listed 1002, 499, 1001; read newest first, the copy holds 1001, 499, 1002, so the
    // last item of the text ends up newest.
    QCOMPARE(all[1], kOddName + u" (1)|#ff33af7f|velisto:1001,pelun:499,velisto:1002"_qs);
    // Titles and authors come from the content database.
    const DbRows imported = rows(QStringLiteral("SELECT * FROM items_v2 WHERE site = 'pelun' ORDER BY id DESC LIMIT 1"));
    QCOMPARE(imported.first().value(u"post_title"_qs).toString(), contentPost(499, u"pelun"_qs).postTitle);
  }

  // Each row gives the input text, every toast expected joined by "|", and the expected
  // userFolders() list, newest first.
  void importForms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QStringList>("folders");
    QTest::newRow("empty array") << u"[]"_qs << u"Imported 0 folders successfully!"_qs << QStringList();
    QTest::newRow("retired site key")
        << u"[{\"name\":\"K\",\"color_hex\":\"#ff000000\",\"items\":[{\"site\":\"kexo\",\"post_id\":1001}]}]"_qs
        << u"Imported 1 folders successfully!"_qs << QStringList{u"K|#ff000000|velisto:1001"_qs};
    // The older form has bare post ids, read as 'velisto', and a colour without '#'. "33af7f"
    // gains full alpha as "#ff33af7f", and this form's success toast gives no count.
    QTest::newRow("older form")
        << u"[{\"name\":\"Old\",\"color_hex\":\"33af7f\",\"items\":[1001,1002]}]"_qs << u"Imported successfully!"_qs
        << QStringList{u"Old|#ff33af7f|velisto:1002,velisto:1001"_qs};
    // Of four items, the repeated 1001 is dropped without being counted. Post 999999 and the
    // 'pelun' post 1 make up the two left out, reported in a second toast.
    QTest::newRow("duplicates and missing posts skipped")
        << u"[{\"name\":\"M\",\"color_hex\":\"#ff000000\",\"items\":[{\"site\":\"velisto\",\"post_id\":1001},"
           "{\"site\":\"velisto\",\"post_id\":999999},{\"site\":\"pelun\",\"post_id\":1},"
           "{\"site\":\"velisto\",\"post_id\":1001}]}]"_qs
        << u"Imported 1 folders successfully!|2 posts are not on this device and were left out."_qs
        << QStringList{u"M|#ff000000|velisto:1001"_qs};
    // Names are made unique within one text too. The first D is written as "D" and the later one
    // as "D (1)", which lists first because it is newer.
    QTest::newRow("same name twice in one text")
        << u"[{\"name\":\"D\",\"color_hex\":\"#ff000000\",\"items\":[]},"
           "{\"name\":\"D\",\"color_hex\":\"#ff000000\",\"items\":[]}]"_qs
        << u"Imported 2 folders successfully!"_qs << QStringList{u"D (1)|#ff000000|"_qs, u"D|#ff000000|"_qs};
  }
  // Every toast is collected, not just the first, so a row fails if any expected message is
  // missing or an extra one appears.
  void importForms() {
    QFETCH(QString, text);
    QFETCH(QString, toast);
    QFETCH(QStringList, folders);
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    QVERIFY(QCoro::waitFor(BookmarkProvider::shared().importFolders(text)));
    // Each expected toast, in order, split at "|".
    QStringList shown;
    for (const QList<QVariant> &args : std::as_const(toasts)) shown << args.first().toString();
    QCOMPARE(shown.join(u'|'), toast);
    QCOMPARE(userFolders(), folders);
  }

  // Ten thousand folders of one name already: the text's folders go on
  // counting past them (and past each other), and so does a new folder.
  void namesPastTenThousandCopies() {
    // A recursive CTE inserts 'Books' and 'Books (1)' through 'Books (9999)', 10000 rows in one
    // statement.
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
                        "INSERT INTO folders_v2 (name, color_hex, created_at, folder_type) "
                        "SELECT CASE WHEN i = 0 THEN 'Books' ELSE 'Books (' || i || ')' END, '#ff000000', 0, "
                        "'multiple' FROM n"));
    const QString folder = u"{\"name\":\"%1\",\"color_hex\":\"#ff000000\",\"items\":[]}"_qs;
    // Text order: Books, Books, Books (5), Notes. 'Books (5)' is already taken, so it counts as
    // another copy of 'Books'.
    const QString text = u"["_qs + folder.arg(u"Books"_qs) + u","_qs + folder.arg(u"Books"_qs) + u","_qs +
                         folder.arg(u"Books (5)"_qs) + u","_qs + folder.arg(u"Notes"_qs) + u"]"_qs;
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    QVERIFY(QCoro::waitFor(BookmarkProvider::shared().importFolders(text)));
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.first().first().toString(), u"Imported 4 folders successfully!"_qs);
    newFolder(u"Books"_qs);
    QStringList newest;
    for (const DbRow &r : rows(QStringLiteral("SELECT name FROM folders_v2 WHERE folder_type = 'multiple' "
                                              "ORDER BY id DESC LIMIT 5")))
      newest << r.value(u"name"_qs).toString();
    // Folders are written in text order. The two 'Books' take 10000 and 10001, 'Books (5)' takes
    // 10002, and 'Notes' is free and kept. The later newFolder then takes 10003.
    QCOMPARE(newest, (QStringList{u"Books (10003)"_qs, u"Notes"_qs, u"Books (10002)"_qs, u"Books (10001)"_qs,
                                  u"Books (10000)"_qs}));
  }

  // The exact spacing and line breaks of the log entry are compared, so reformatting that message
  // fails this test.
  void missingPostIsLogged() {
    StdoutCapture out;
    QVERIFY(QCoro::waitFor(BookmarkProvider::shared().importFolders(
        u"[{\"name\":\"M\",\"color_hex\":\"#ff000000\",\"items\":[{\"site\":\"pelun\",\"post_id\":999999}]}]"_qs)));
    QVERIFY(out.text().contains(
        u"Error importFolders: post is null \n              for ID: 999999, \n              site: pelun\n            "_qs));
  }

  // A name is blank when nothing of it draws; joiners inside a word stay part of it.
  void blankFolderNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("blank");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("blanks") << u" \t "_qs << true;
    QTest::newRow("joiners") << u"\u200d\u200c"_qs << true;
    // Zero-width space, word joiner and U+FEFF draw nothing either, so a name made only of them is
    // blank.
    QTest::newRow("zero-width space and word joiner") << u"\u200b\u2060\ufeff"_qs << true;
    QTest::newRow("letter") << u"a"_qs << false;
    // A joiner between letters of one word belongs to the word, so this name is not blank.
    QTest::newRow("joiner inside a word") << u"\u09b0\u200d\u09cd\u09af"_qs << false;
    QTest::newRow("joiner before a letter") << u"\u200c\u0995"_qs << false;
  }
  void blankFolderNames() {
    QFETCH(QString, name);
    QFETCH(bool, blank);
    QCOMPARE(FolderName::isBlank(name), blank);
    // check must report blank exactly when isBlank does, keeping the two in step.
    QCOMPARE(FolderName::check(name) == FolderName::Problem::blank, blank);
  }

  // Every row must be refused with exactly one toast and no change to either table.
  void malformedImportWritesNothing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toast");
    const QString invalid = u"Error importing, maybe not a valid format!"_qs;
    const QString folder = u"{\"name\":\"a\",\"color_hex\":\"#ff000000\",\"items\":[{\"site\":\"velisto\",\"post_id\":1001}]}"_qs;
    // Only an empty text gets its own prompt; a text of spaces is treated like any other
    // unreadable text.
    QTest::newRow("empty") << QString() << u"Paste your exported text first!"_qs;
    QTest::newRow("blanks") << u"   "_qs << invalid;
    QTest::newRow("not json") << u"hello"_qs << invalid;
    // chopped(3) cuts off the last characters, leaving JSON that never closes.
    QTest::newRow("truncated") << (u"["_qs + folder).chopped(3) << invalid;
    QTest::newRow("object, not array") << folder << invalid;
    // Valid JSON but not an array of folders, so it gets the generic message.
    QTest::newRow("another layout") << u"{\"version\":3,\"folders\":[]}"_qs << invalid;
    QTest::newRow("no items") << u"[{\"name\":\"a\",\"color_hex\":\"#ff000000\"}]"_qs << invalid;
    QTest::newRow("name not text") << u"[{\"name\":5,\"color_hex\":\"#ff000000\",\"items\":[]}]"_qs << invalid;
    // post_id must be a JSON integer: a quoted number is refused, not converted.
    QTest::newRow("post_id as text")
        << u"[{\"name\":\"a\",\"color_hex\":\"#ff000000\",\"items\":[{\"site\":\"velisto\",\"post_id\":\"1001\"}]}]"_qs
        << invalid;
    QTest::newRow("post_id as real")
        << u"[{\"name\":\"a\",\"color_hex\":\"#ff000000\",\"items\":[{\"site\":\"velisto\",\"post_id\":1001.0}]}]"_qs
        << invalid;
    // 2^64 − 1 in the older form's bare-id list does not fit, so the whole text is refused.
    QTest::newRow("post_id too large")
        << u"[{\"name\":\"a\",\"color_hex\":\"#ff000000\",\"items\":[18446744073709551615]}]"_qs << invalid;
    QTest::newRow("item without site")
        << u"[{\"name\":\"a\",\"color_hex\":\"#ff000000\",\"items\":[{\"post_id\":1001}]}]"_qs << invalid;
    // Each items array must use one form throughout, either all bare ids or all objects.
    QTest::newRow("forms mixed")
        << u"[{\"name\":\"a\",\"color_hex\":\"#ff000000\",\"items\":[1001,{\"site\":\"velisto\",\"post_id\":1002}]}]"_qs
        << invalid;
    // The valid first folder must not be written before the bad second one is found; the snapshot
    // check proves nothing was kept.
    QTest::newRow("good folder then bad colour")
        << u"["_qs + folder + u",{\"name\":\"b\",\"color_hex\":\"#zz0000\",\"items\":[]}]"_qs
        << u"Error importing, \"#zz0000\" is not a folder colour!"_qs;
    // Values that would read as some other colour, or fit no list row.
    QTest::newRow("colour of one digit less")
        << u"[{\"name\":\"a\",\"color_hex\":\"-1\",\"items\":[]}]"_qs
        << u"Error importing, \"-1\" is not a folder colour!"_qs;
    // Seven digits without '#' fit neither six-digit nor eight-digit colours, so the value is
    // refused.
    QTest::newRow("colour without hash, seven digits")
        << u"[{\"name\":\"a\",\"color_hex\":\"ff33af7\",\"items\":[]}]"_qs
        << u"Error importing, \"ff33af7\" is not a folder colour!"_qs;
    // 10000 characters is far past the 200-character limit named in the message.
    QTest::newRow("name of 10000 characters")
        << u"[{\"name\":\""_qs + QString(10000, u'x') + u"\",\"color_hex\":\"#ff000000\",\"items\":[]}]"_qs
        << u"Error importing, a folder name is longer than 200 characters!"_qs;
    QTest::newRow("name of blanks") << u"[{\"name\":\"   \",\"color_hex\":\"#ff000000\",\"items\":[]}]"_qs
                                    << u"Error importing, a folder has no name!"_qs;
    // A row of joiners shows no name: as blank as one of spaces.
    QTest::newRow("name of joiners") << u"[{\"name\":\"\\u200d\\u200c\",\"color_hex\":\"#ff000000\",\"items\":[]}]"_qs
                                     << u"Error importing, a folder has no name!"_qs;
    QTest::newRow("name of joiners and blanks, raw")
        << u"[{\"name\":\" \u200c\u200b \u2060\",\"color_hex\":\"#ff000000\",\"items\":[]}]"_qs
        << u"Error importing, a folder has no name!"_qs;
    // A tab is treated as a line break in a folder name.
    QTest::newRow("name with a tab") << u"[{\"name\":\"a\\tb\",\"color_hex\":\"#ff000000\",\"items\":[]}]"_qs
                                     << u"Error importing, a folder name has a line break!"_qs;
    // The older form is held to the same colour rule, so a three-digit colour is refused there
    // too.
    QTest::newRow("older form, bad colour") << u"[{\"name\":\"a\",\"color_hex\":\"#fff\",\"items\":[1001]}]"_qs
                                            << u"Error importing, \"#fff\" is not a folder colour!"_qs;
    // 200 nested brackets hold no folders, so they get the generic message.
    QTest::newRow("nested deep") << QString(200, u'[') + QString(200, u']') << invalid;
    // kMaxBytes spaces plus one folder push the text past the size limit, which has its own
    // message.
    QTest::newRow("huge") << u"["_qs + QString(ExportText::kMaxBytes, u' ') + folder + u"]"_qs
                          << u"Error importing, the text is too large!"_qs;
  }
  // Folder 'a' already exists, so any text that reached the writing step would add a renamed copy
  // and change the snapshot.
  void malformedImportWritesNothing() {
    QFETCH(QString, text);
    QFETCH(QString, toast);
    newFolder(u"a"_qs, Qt::red);
    const QString before = snapshot();
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    // importFolders returns false on each refusal.
    QVERIFY(!QCoro::waitFor(BookmarkProvider::shared().importFolders(text)));
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.first().first().toString(), toast);
    QCOMPARE(snapshot(), before);
  }

  // Cases kept as files: each refused with its own message, nothing written.
  void refusedFixtures_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("toast");
    QTest::newRow("three-digit colour") << u"colour-three-digits.json"_qs
                                        << u"Error importing, \"#fff\" is not a folder colour!"_qs;
    QTest::newRow("twelve-digit colour") << u"colour-twelve-digits.json"_qs
                                         << u"Error importing, \"#ff33af7f0000\" is not a folder colour!"_qs;
    QTest::newRow("line break in a name") << u"name-line-break.json"_qs
                                          << u"Error importing, a folder name has a line break!"_qs;
    QTest::newRow("second folder of another shape") << u"second-folder-wrong-shape.json"_qs
                                                    << u"Error importing, maybe not a valid format!"_qs;
  }
  void refusedFixtures() {
    QFETCH(QString, file);
    QFETCH(QString, toast);
    // VELISTO_TEST_FIXTURES is a string literal joined to the subfolder by adjacent-literal
    // concatenation at compile time.
    QFile text(QStringLiteral(VELISTO_TEST_FIXTURES "/bookmarks/") + file);
    QVERIFY(text.open(QIODevice::ReadOnly));
    newFolder(u"Mine"_qs, Qt::red);
    // The folder gets one item, so the snapshot also covers items_v2 rows.
    QVERIFY(QCoro::waitFor(BookmarkProvider::shared().insertPostInFolder(
                               rows(QStringLiteral("SELECT id FROM folders_v2 WHERE name = 'Mine'")).first().value(u"id"_qs).toLongLong(),
                               contentPost(1001)))
                .ok());
    const QString before = snapshot();
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    QVERIFY(!QCoro::waitFor(BookmarkProvider::shared().importFolders(QString::fromUtf8(text.readAll()))));
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.first().first().toString(), toast);
    // After a refusal, lastImportError holds the same text as the toast.
    QCOMPARE(BookmarkProvider::shared().lastImportError(), toast);
    QCOMPARE(snapshot(), before);
  }

  // Posts this device lacks, and items of sites it does not know, are left
  // out, and the user is told how many.
  void postsNotOnDeviceFixture_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("leftOut");
    QTest::addColumn<QStringList>("folders");
    QTest::newRow("two posts missing") << u"posts-not-on-device.json"_qs
                                       << u"2 posts are not on this device and were left out."_qs
                                       << QStringList{u"Kept|#ff33af7f|velisto:1001"_qs};
    QTest::newRow("one item of an unknown site") << u"unknown-site.json"_qs
                                                 << u"1 post is not on this device and was left out."_qs
                                                 << QStringList{u"Elsewhere|#ff33af7f|velisto:1001"_qs};
  }
  // The import still succeeds: the count toast comes first and the left-out notice second, and
  // lastImportError stays empty.
  void postsNotOnDeviceFixture() {
    QFETCH(QString, file);
    QFETCH(QString, leftOut);
    QFETCH(QStringList, folders);
    QFile text(QStringLiteral(VELISTO_TEST_FIXTURES "/bookmarks/") + file);
    QVERIFY(text.open(QIODevice::ReadOnly));
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    QVERIFY(QCoro::waitFor(BookmarkProvider::shared().importFolders(QString::fromUtf8(text.readAll()))));
    QCOMPARE(toasts.count(), 2);
    QCOMPARE(toasts.at(0).first().toString(), u"Imported 1 folders successfully!"_qs);
    QCOMPARE(toasts.at(1).first().toString(), leftOut);
    QCOMPARE(userFolders(), folders);
    QVERIFY(BookmarkProvider::shared().lastImportError().isEmpty());
  }

  void leftOutCount_data() {
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<QString>("message");
    QTest::newRow("one") << qsizetype(1) << u"1 post is not on this device and was left out."_qs;
    QTest::newRow("two") << qsizetype(2) << u"2 posts are not on this device and were left out."_qs;
    QTest::newRow("eleven") << qsizetype(11) << u"11 posts are not on this device and were left out."_qs;
  }
  // Singular wording is used for exactly 1; 2 and 11 take the plural.
  void leftOutCount() {
    QFETCH(qsizetype, count);
    QFETCH(QString, message);
    QCOMPARE(BookmarkProvider::leftOutMessage(count), message);
  }

  // Posts that cannot be read are not posts missing from the device: the
  // import fails with its own message and stores no (empty) folder.
  void unreadablePostsStoreNothing_data() {
    QTest::addColumn<bool>("contentOpen");
    QTest::addColumn<QString>("text");
    const QString current =
        u"[{\"name\":\"R\",\"color_hex\":\"#ff000000\",\"items\":[{\"site\":\"velisto\",\"post_id\":1001}]}]"_qs;
    const QString older = u"[{\"name\":\"R\",\"color_hex\":\"#ff000000\",\"items\":[1001,1002]}]"_qs;
    QTest::newRow("content database closed") << false << current;
    QTest::newRow("content database without posts") << true << current;
    QTest::newRow("older form, content database without posts") << true << older;
  }
  void unreadablePostsStoreNothing() {
    QFETCH(bool, contentOpen);
    QFETCH(QString, text);
    // Keeps the content database handle so it can be put back afterwards.
    const std::optional<Database> content = Repo::shared().dbMain;
    // The user-data database stands in for a content database whose posts cannot be read.
    Repo::shared().dbMain = contentOpen ? std::optional<Database>(userDb()) : std::nullopt;
    const QString before = snapshot();
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    // Captures stdout so the errors logged in this case stay out of the test output.
    StdoutCapture quiet;
    const bool imported = QCoro::waitFor(BookmarkProvider::shared().importFolders(text));
    // Restored before any check, since a failing QVERIFY returns from the slot and would leave
    // later tests on the wrong content database.
    Repo::shared().dbMain = content;
    QVERIFY(!imported);
    const QString message = u"Error importing, the posts on this device could not be read!"_qs;
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.first().first().toString(), message);
    QCOMPARE(BookmarkProvider::shared().lastImportError(), message);
    QCOMPARE(snapshot(), before);
  }

  // A text that fits neither form logs the raw input plus one error per form tried, tagged
  // ExportFolder and OldExportFolder.
  void bothFormErrorsAreLogged() {
    StdoutCapture out;
    QVERIFY(!QCoro::waitFor(BookmarkProvider::shared().importFolders(u"[{\"name\":\"a\"}]"_qs)));
    const QString log = out.text();
    QVERIFY(log.contains(u"importFolders: [{\"name\":\"a\"}]"_qs));
    QVERIFY(log.contains(u"[ExportFolder] Error importFolders: "_qs));
    QVERIFY(log.contains(u"[OldExportFolder] Error importFolders: "_qs));
  }

  void failedWriteLeavesNoFolder() {
    // Items cannot be written: the folders of the same text must not stay either.
    exec(QStringLiteral("ALTER TABLE items_v2 RENAME TO items_elsewhere"));
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    QVERIFY(!QCoro::waitFor(BookmarkProvider::shared().importFolders(
        u"[{\"name\":\"a\",\"color_hex\":\"#ff000000\",\"items\":[{\"site\":\"velisto\",\"post_id\":1001}]}]"_qs)));
    // A write failure surfaces as the generic format message; last() is used because the toast
    // count is not fixed here.
    QCOMPARE(toasts.last().first().toString(), u"Error importing, maybe not a valid format!"_qs);
    // The table gets its name back before counting, so the query below and later tests see the
    // usual schema.
    exec(QStringLiteral("ALTER TABLE items_elsewhere RENAME TO items_v2"));
    QCOMPARE(rows(QStringLiteral("SELECT id FROM folders_v2")).size(), 1); // the history folder only
  }
};

// Runs the tests without a GUI application object; the .moc include supplies the Q_OBJECT code for
// a class defined in this .cpp file.
QTEST_GUILESS_MAIN(TestBookmarkText)
#include "tst_bookmark_text.moc"
