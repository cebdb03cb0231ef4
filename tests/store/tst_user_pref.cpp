/*
 * Exercises the UserPref preference store against a real JSON file in the test's app support
 * directory. Each test starts from an empty directory and a freshly initialised shared store.
 * Several tests check a value three ways: in memory, in the file read back by readStoreFile, and
 * after reopen, which drops the shared instance and loads a new one from disk. Helpers write raw
 * bytes into the store file to feed it malformed or wrongly typed content. Some tests put a plain
 * file where the directory should be, so that writes fail. Store calls return QCoro tasks, which
 * QCoro::waitFor drives to completion on this thread.
 */
#include "stdout_capture.h"
#include "test_env.h"

#include "store/helper/logger.h"
#include "store/helper/user_pref.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

class TestUserPref : public QObject {
  Q_OBJECT

  static json readStoreFile() {
    QFile f(UserPref::storeFilePath());
    // A missing file gives a null json, so checks on its keys fail instead of the helper throwing.
    if (!f.open(QIODevice::ReadOnly)) return json();
    // Parsing with exceptions off turns unreadable text into a discarded value rather than an
    // exception.
    return json::parse(f.readAll().toStdString(), nullptr, false);
  }
  static void writeStoreFile(const QByteArray &bytes) {
    // init deletes the whole directory, so the parent must be recreated before the file can be
    // opened for writing.
    QDir().mkpath(QFileInfo(UserPref::storeFilePath()).absolutePath());
    QFile f(UserPref::storeFilePath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  static void reopen() {
    // resetForTest drops the shared instance, so the next initFromMain reads only what reached the
    // disk; values that exist only in memory are lost here.
    UserPref::resetForTest();
    QCoro::waitFor(UserPref::shared().initFromMain());
  }

private slots:
  void init() {
    // Removing the directory makes every test start with no store file, which is what the default
    // checks and the "creates nothing on disk" checks rely on.
    QDir(TestEnv::appSupportDir()).removeRecursively();
    reopen();
  }

  void freshStoreDefaults() {
    const UserPref &p = UserPref::shared();
    // These defaults are the values that the later tests with bad input and an uninitialised store
    // compare against.
    QCOMPARE(p.site(), u"velisto"_qs);
    QCOMPARE(p.fontSize(), 18.0);
    QCOMPARE(p.appZoomRatio(), 1.0);
    QCOMPARE(p.currentVolumeData(), 100.0);
    QCOMPARE(p.mediaPlaySpeed(), 1.0);
    QCOMPARE(p.pageMediaSelectedSegment(), u"bn"_qs);
    QCOMPARE(p.interfaceLanguage(), u"en"_qs);
    QCOMPARE(p.tabBarPosition(), u"top"_qs);
    QCOMPARE(p.contentFont(), u"NotoSans"_qs);
    QCOMPARE(p.launchCount(), 0);
    QVERIFY(p.pinnedAlbumIds().isEmpty());
    QVERIFY(p.pinnedQariIds().isEmpty());
    // latestPostsInfo has a value on a fresh store, while the database version, last search query,
    // window geometry and theme stay unset.
    QVERIFY(p.latestPostsInfo());
    QVERIFY(!p.isFeaturesUnlocked());
    QVERIFY(!p.isStreamMode());
    QVERIFY(!p.dbVersionMain());
    QVERIFY(!p.lastSearchQuery());
    QVERIFY(!p.lastWindowWidth() && !p.lastWindowHeight() && !p.lastCenterX() && !p.lastCenterY());
    QVERIFY(!p.appThemeData());
    // Opening the store creates nothing on disk.
    QVERIFY(!QFile::exists(UserPref::storeFilePath()));
  }

  void gettersBeforeInitGiveDefaults() {
    UserPref::resetForTest();
    // With no initFromMain after the reset there is no backing store, yet the getters below must
    // still answer with defaults and not dereference it.
    QVERIFY(UserPref::shared().prefs() == nullptr);
    QCOMPARE(UserPref::shared().site(), u"velisto"_qs);
    QCOMPARE(UserPref::shared().fontSize(), 18.0);
    QVERIFY(UserPref::shared().pinnedAlbumIds().isEmpty());
  }

  void zoomClamp_data() {
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("stored");
    // Together the rows show the accepted range is 0.5 to 1.5: 2.0 is cut to 1.5, 0.3 is raised to
    // 0.5, and 1.25 and 0.5 pass unchanged.
    QTest::newRow("above") << 2.0 << 1.5;
    QTest::newRow("below") << 0.3 << 0.5;
    QTest::newRow("inside") << 1.25 << 1.25;
    QTest::newRow("edge low") << 0.5 << 0.5;
  }
  void zoomClamp() {
    QFETCH(double, ratio);
    QFETCH(double, stored);
    // The setter's result is the clamped value actually stored, not the requested one.
    QCOMPARE(QCoro::waitFor(UserPref::shared().setAppZoomRatio(ratio)), stored);
    QCOMPARE(UserPref::shared().appZoomRatio(), stored);
    reopen();
    QCOMPARE(UserPref::shared().appZoomRatio(), stored);
  }

  void pins_data() {
    QTest::addColumn<bool>("album");
    QTest::addColumn<int>("limit");
    // Albums keep at most 4 pins and reciters at most 6; one test body covers both lists.
    QTest::newRow("albums") << true << 4;
    QTest::newRow("reciters") << false << 6;
  }
  void pins() {
    QFETCH(bool, album);
    QFETCH(int, limit);
    auto &p = UserPref::shared();
    auto add = [&](int id) { QCoro::waitFor(album ? p.addPinnedAlbum(id) : p.addPinnedQari(id)); };
    auto ids = [&] { return album ? p.pinnedAlbumIds() : p.pinnedQariIds(); };
    const char *key = album ? "pinned_album_ids" : "pinned_qari_ids";

    QList<qint64> expected;
    // Each pin goes to the front, so with a limit of 4, adding 1 to 4 gives [4,3,2,1].
    for (int id = 1; id <= limit; ++id) {
      add(id);
      expected.prepend(id);
    }
    QCOMPARE(ids(), expected);
    // Full: the newest pin (front) makes way for the new one.
    add(100);
    // With [4,3,2,1], adding 100 replaces the front entry, giving [100,3,2,1] and keeping the
    // length at the limit.
    expected[0] = 100;
    QCOMPARE(ids(), expected);
    // Pinning a pinned id changes nothing.
    add(2);
    QCOMPARE(ids(), expected);
    // Stored as a compact JSON text.
    const json stored = readStoreFile();
    QVERIFY(stored[key].is_string());
    // Compact text has no spaces, as pinExampleFromFourAlbums shows with "[4,3,2,1]".
    QVERIFY(stored[key].get<std::string>().find(' ') == std::string::npos);
    reopen();
    QCOMPARE(ids(), expected);
  }

  void pinExampleFromFourAlbums() {
    auto &p = UserPref::shared();
    for (int id : {1, 2, 3, 4}) QCoro::waitFor(p.addPinnedAlbum(id));
    QCOMPARE(readStoreFile()["pinned_album_ids"].get<std::string>(), std::string("[4,3,2,1]"));
    QCoro::waitFor(p.addPinnedAlbum(5));
    QCOMPARE(readStoreFile()["pinned_album_ids"].get<std::string>(), std::string("[5,3,2,1]"));
    // Removal keeps the order of the remaining pins: [5,3,2,1] without 3 is [5,2,1].
    QCoro::waitFor(p.removePinnedAlbum(3));
    QCOMPARE(p.pinnedAlbumIds(), (QList<qint64>{5, 2, 1}));
  }

  void removingUnpinnedWritesNothing() {
    QCoro::waitFor(UserPref::shared().removePinnedAlbum(7));
    QCoro::waitFor(UserPref::shared().removePinnedQari(7));
    // Removing ids that were never pinned must not create the store file.
    QVERIFY(!QFile::exists(UserPref::storeFilePath()));
  }

  void typesSurviveTheFile() {
    auto *s = UserPref::shared().prefs();
    QCoro::waitFor(s->setInt(u"launch_count"_qs, 3));
    QCoro::waitFor(s->setDouble(u"font_size"_qs, 20.0));
    QCoro::waitFor(s->setBool(u"justify_content"_qs, true));
    QCoro::waitFor(s->setString(u"site"_qs, u"pelun"_qs));
    const json stored = readStoreFile();
    // Each setter keeps its JSON type in the file: an int stays an integer and a double stays a
    // float even when it is whole, as with 20.0.
    QVERIFY(stored["launch_count"].is_number_integer());
    QVERIFY(stored["font_size"].is_number_float());
    QVERIFY(stored["justify_content"].is_boolean());
    reopen();
    QCOMPARE(UserPref::shared().launchCount(), 3);
    QCOMPARE(UserPref::shared().fontSize(), 20.0);
    QVERIFY(UserPref::shared().justifyContent());
    QCOMPARE(UserPref::shared().site(), u"pelun"_qs);
    // Bengali text is kept byte for byte (no normalisation).
    const QString query = QString::fromUtf8("\xe0\xa6\xa1\xe0\xa6\xbc"); // ড + nukta, not ড়
    // The reopened store is a new object: the pointer taken above is gone.
    QCoro::waitFor(UserPref::shared().prefs()->setString(u"last_search_query"_qs, query));
    reopen();
    QCOMPARE(UserPref::shared().lastSearchQuery().value(), query);
  }

  void burstOfWritesEndsWithTheLast() {
    // Memory has each value at once; the disk writes keep their order.
    auto *s = UserPref::shared().prefs();
    // These tasks are dropped without waiting, yet the in-memory value is already 49 when the loop
    // ends.
    for (int i = 1; i < 50; ++i) s->setInt(u"launch_count"_qs, i);
    QCOMPARE(UserPref::shared().launchCount(), 49);
    // Awaiting the last write returns true only once it is on disk; the file then holds 50, not an
    // earlier value of the burst.
    QVERIFY(QCoro::waitFor(s->setInt(u"launch_count"_qs, 50)));
    QCOMPARE(readStoreFile()["launch_count"].get<int>(), 50);
    reopen();
    QCOMPARE(UserPref::shared().launchCount(), 50);
  }

  void wrongShapeGivesDefault_data() {
    QTest::addColumn<QByteArray>("file");
    // Each row gives keys the wrong JSON type, such as a string for a number or an integer 1 for a
    // bool. Every getter below must then fall back to its default instead of converting the value.
    QTest::newRow("strings for numbers") << QByteArray("{\"font_size\":\"big\",\"launch_count\":\"3\",\"site\":5}");
    QTest::newRow("double for int") << QByteArray("{\"launch_count\":2.5,\"is_stream_mode\":1}");
    // Pins are stored as a string of JSON text. Text that holds an object, or an array that is not
    // all integers, yields an empty list.
    QTest::newRow("pins not an array") << QByteArray("{\"pinned_album_ids\":\"{\\\"a\\\":1}\",\"font_size\":null}");
    QTest::newRow("pins mixed") << QByteArray("{\"pinned_album_ids\":\"[\\\"x\\\",true]\"}");
  }
  void wrongShapeGivesDefault() {
    QFETCH(QByteArray, file);
    writeStoreFile(file);
    reopen();
    const UserPref &p = UserPref::shared();
    QCOMPARE(p.fontSize(), 18.0);
    QCOMPARE(p.launchCount(), 0);
    QCOMPARE(p.site(), u"velisto"_qs);
    QVERIFY(!p.isStreamMode());
    QVERIFY(p.pinnedAlbumIds().isEmpty());
  }

  void corruptFileIsKeptAside() {
    // Truncated JSON cannot be parsed, so the store starts empty and keeps the site default even
    // though the text names another site.
    writeStoreFile("{\"site\": \"pelun\", trunc");
    reopen();
    QCOMPARE(UserPref::shared().site(), u"velisto"_qs);
    const QString backup = UserPref::shared().prefs()->lastCorruptBackup();
    // The backup sits beside the store file, named with the store path plus ".corrupt-" and a
    // suffix, and keeps the original bytes unchanged.
    QVERIFY(backup.startsWith(UserPref::storeFilePath() + u".corrupt-"_qs));
    QFile kept(backup);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("{\"site\": \"pelun\", trunc"));
    // The next write starts a valid store and leaves the backup alone.
    QCoro::waitFor(UserPref::shared().prefs()->setString(u"site"_qs, u"qz"_qs));
    reopen();
    QCOMPARE(UserPref::shared().site(), u"qz"_qs);
    QVERIFY(QFile::exists(backup));
  }

  void jsonArrayAtTopIsCorrupt() {
    // Valid JSON whose top level is not an object is treated like unreadable text and is backed
    // up.
    writeStoreFile("[1,2]");
    reopen();
    QVERIFY(!UserPref::shared().prefs()->lastCorruptBackup().isEmpty());
  }

  void writeFailureKeepsMemoryValue() {
    // The directory cannot be made: the value is still seen in memory.
    QDir(TestEnv::appSupportDir()).removeRecursively();
    // A plain file at the directory's path makes creating the store directory fail, so every write
    // to disk fails.
    QFile blocker(TestEnv::appSupportDir());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    reopen();
    // The setter returns false for the failed disk write, but the new value is already in memory.
    QVERIFY(!QCoro::waitFor(UserPref::shared().prefs()->setString(u"site"_qs, u"ulvo"_qs)));
    QCOMPARE(UserPref::shared().site(), u"ulvo"_qs);
    // The blocker is removed so that later tests can use this path as a directory again; init
    // removes only directories.
    QFile::remove(TestEnv::appSupportDir());
  }

  // The log's counter and file belong to the UI thread: a failed write is
  // logged when the setter resumes there, never from the writer thread.
  void writeFailureLoggedOnTheUiThread() {
    QDir(TestEnv::appSupportDir()).removeRecursively();
    QFile blocker(TestEnv::appSupportDir());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    reopen();
    StdoutCapture out;
    const int before = Logger::counter();
    // The task is kept, not awaited, so that the logging can be observed before and after the
    // setter resumes.
    QCoro::Task<bool> writing = UserPref::shared().prefs()->setString(u"site"_qs, u"ulvo"_qs);
    // A writer that was already done resumes the setter at once, on this thread.
    const int afterCall = Logger::counter();
    // Time enough for the writer thread to fail; no event reaches this thread meanwhile.
    QThread::msleep(300);
    // The log counter must not move while this thread sleeps, because the writer thread must not
    // log on its own.
    QCOMPARE(Logger::counter(), afterCall);
    QVERIFY(!QCoro::waitFor(std::move(writing)));
    // Waiting runs this thread's event loop, where the setter resumes after the failure and logs
    // exactly one entry.
    QCOMPARE(Logger::counter(), before + 1);
    QVERIFY(out.text().contains(u"preferences: cannot write "_qs + UserPref::storeFilePath()));
    out.restore();
    QFile::remove(TestEnv::appSupportDir());
  }

  void lastFetchedTime() {
    auto &p = UserPref::shared();
    // Nothing stored and no content: 1 January 2020, local midnight.
    const QDateTime fallback = QCoro::waitFor(p.lastFetchedTime());
    QCOMPARE(fallback, QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::LocalTime));
    QCoro::waitFor(p.prefs()->setString(u"last_fetched_time"_qs, u"2025-12-26T15:12:24+06:00"_qs));
    const QDateTime stored = QCoro::waitFor(p.lastFetchedTime());
    // The stored time carries a +06:00 offset, so 15:12:24 local is 09:12:24 in UTC.
    QCOMPARE(stored.toUTC(), QDateTime(QDate(2025, 12, 26), QTime(9, 12, 24), Qt::UTC));
  }

  void deploymentSettings() {
    auto &p = UserPref::shared();
    // The compiled base URL ends in a slash, and a stored one without it gets one added, as the
    // next lines show.
    QVERIFY(p.contentApiBaseUrl().endsWith(u'/'));
    QCOMPARE(p.downloadMirrorUrls().size(), 4);
    QVERIFY(p.downloadMirrorToken().isEmpty());
    QCoro::waitFor(p.prefs()->setString(u"content_api_base_url"_qs, u"http://127.0.0.1:8080"_qs));
    QCOMPARE(p.contentApiBaseUrl(), u"http://127.0.0.1:8080/"_qs);
    // The mirror setting is a JSON array of strings stored as text; a valid one replaces the
    // compiled list of four.
    QCoro::waitFor(p.prefs()->setString(u"download_mirror_urls"_qs, u"[\"http://127.0.0.1:1\",\"http://127.0.0.1:2\"]"_qs));
    QCOMPARE(p.downloadMirrorUrls(), (QStringList{u"http://127.0.0.1:1"_qs, u"http://127.0.0.1:2"_qs}));
    // A bad shape falls back to the compiled list.
    QCoro::waitFor(p.prefs()->setString(u"download_mirror_urls"_qs, u"[1,2]"_qs));
    QCOMPARE(p.downloadMirrorUrls().size(), 4);
    QCoro::waitFor(p.prefs()->setString(u"site_origins"_qs, u"{\"pelun\":\"http://127.0.0.1:9/\"}"_qs));
    QCOMPARE(p.siteOrigin(u"pelun"_qs), u"http://127.0.0.1:9"_qs);
    // A site missing from the stored map still gets an https origin.
    QVERIFY(p.siteOrigin(u"qz"_qs).startsWith(u"https://"_qs));
  }
};

// Creates a QCoreApplication without a GUI and runs the private slots, calling init before each
// one.
QTEST_GUILESS_MAIN(TestUserPref)
#include "tst_user_pref.moc"
