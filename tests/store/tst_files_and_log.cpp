/*
 * Tests the file layout, the single-instance lock, the logger and the media file helpers against a
 * scratch support directory supplied by TestEnv. start resets the UserPref, FileUtil,
 * FileUtilMedia and Logger singletons and then initialises them in order, writing the file-log
 * preference before FileUtil and Logger start. init wipes the support directory before every test,
 * so each one begins with no databases, media, log or lock. The share and launch tests replace the
 * save dialog or the opener command, so no real dialog or external program is shown.
 */
#include "stdout_capture.h"
#include "test_env.h"

#include "store/file_util/file_util.h"
#include "store/file_util/file_util_media.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/os_specific.h"
#include "store/helper/user_pref.h"
#include "store/model/media/media_content.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {
// Returns empty bytes when the file cannot be opened, so a missing file and an empty one read the
// same.
QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Parent directories are created first so that tests can place files deep in fresh trees; any
// earlier content is overwritten.
void writeFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(bytes);
}
} // namespace

class TestFilesAndLog : public QObject {
  Q_OBJECT

  static void start(bool fileLog) {
    // Resetting every singleton first lets start run more than once in one test, as
    // secondStartEmptiesTheLog does.
    UserPref::resetForTest();
    FileUtil::resetForTest();
    FileUtilMedia::resetForTest();
    Logger::resetForTest();
    QCoro::waitFor(UserPref::shared().initFromMain());
    QCoro::waitFor(UserPref::shared().prefs()->setBool(u"is_file_log_enabled"_qs, fileLog));
    // initFromMain yields an error string on failure and nullopt on success.
    QVERIFY(!QCoro::waitFor(FileUtil::shared().initFromMain()).has_value());
    QCoro::waitFor(FileUtilMedia::shared().initFromMain());
    Logger::shared().initFromMain();
  }

private slots:
  // Removing the support directory also removes any lock file left behind by an earlier test.
  void init() { QDir(TestEnv::appSupportDir()).removeRecursively(); }

  // Every path sits under the support directory; databases and media are created as directories,
  // and the log file exists even with file logging off.
  void initPreparesTheDirectories() {
    start(false);
    const QString support = TestEnv::appSupportDir();
    QCOMPARE(FileUtil::shared().dirAppSupportPath(), support);
    QCOMPARE(FileUtil::shared().dirDatabasesPath(), support + u"/databases"_qs);
    QCOMPARE(FileUtil::shared().secondaryDBPath(), support + u"/databases/secondary.db"_qs);
    QCOMPARE(FileUtil::shared().mainDBPath(), support + u"/databases/velisto.db"_qs);
    QCOMPARE(FileUtil::shared().logFilePath(), support + u"/log.txt"_qs);
    QCOMPARE(FileUtilMedia::shared().rootMediaDirPath(), support + u"/media"_qs);
    QVERIFY(QFileInfo(support + u"/databases"_qs).isDir());
    QVERIFY(QFileInfo(support + u"/media"_qs).isDir());
    QVERIFY(QFileInfo(support + u"/log.txt"_qs).isFile());
  }

  void secondStartEmptiesTheLog() {
    start(true);
    // With file logging on, logs also appends to the log file, which is what the first check
    // reads.
    logs(u"first run"_qs);
    QVERIFY(readAll(FileUtil::shared().logFilePath()).contains("first run"));
    // The log holds only the current run, whether or not file logging is on.
    start(false);
    QCOMPARE(readAll(FileUtil::shared().logFilePath()), QByteArray());
  }

  // A second copy of the program started while the first is still starting
  // (copying the shipped database, say) ends at once and says so: it leaves
  // the first one's copy in progress and log alone. A lock left by a process
  // that has ended blocks nothing.
  void oneInstanceAtATime() {
    start(true);
    const QString support = TestEnv::appSupportDir();
    // The lock sits in the support directory under the name FileUtil exports, so the test and the
    // code use the same path.
    const QString lockPath = support + QLatin1Char('/') + FileUtil::kInstanceLockName;
    // A half-written bundle copy and a log line represent the first instance's work; both must
    // survive the refused start.
    const QString copy = FileUtil::shared().dirDatabasesPath() + u"/bundle_1766500000000_velisto.db"_qs;
    writeFile(copy, "being written");
    logs(u"first run"_qs);
    // The first instance holds the lock; this process plays the second.
    FileUtil::resetForTest();
    // The reset releases this process's own lock and removes its file, which leaves the path free
    // for first to take.
    QVERIFY(!QFileInfo::exists(lockPath));
    QLockFile first(lockPath);
    // A timeout of 0 tries once without waiting.
    QVERIFY(first.tryLock(0));
    // Anything the refused start prints goes into the capture rather than the test output.
    StdoutCapture out;
    QCOMPARE(QCoro::waitFor(FileUtil::shared().initFromMain()), std::optional<QString>(FileUtil::kAlreadyRunning));
    QCOMPARE(readAll(copy), QByteArray("being written"));
    QVERIFY(readAll(support + u"/log.txt"_qs).contains("first run"));
    QVERIFY(FileUtil::shared().dirDatabasesPath().isEmpty());
    first.unlock();

    // A lock file whose process is gone.
    QProcess ended;
    // true exits at once, so the pid read below belongs to a process that has finished.
    ended.start(u"true"_qs, {});
    QVERIFY(ended.waitForStarted());
    const qint64 deadPid = ended.processId();
    QVERIFY(ended.waitForFinished());
    // Writes the lock in QLockFile's text layout (pid, application name, host name, one per line)
    // so the stale-lock check sees a dead owner on this host.
    writeFile(lockPath, QByteArray::number(deadPid) + "\n" + QCoreApplication::applicationName().toUtf8() + "\n" +
                            QSysInfo::machineHostName().toUtf8() + "\n");
    FileUtil::resetForTest();
    // initFromMain treats the dead owner's lock as stale and takes it.
    QCOMPARE(QCoro::waitFor(FileUtil::shared().initFromMain()), std::nullopt);
    // Held now: another instance would be refused.
    QLockFile second(lockPath);
    QVERIFY(!second.tryLock(0));
    // Resetting FileUtil releases the lock, after which it is free again.
    FileUtil::resetForTest();
    QVERIFY(second.tryLock(0));
  }

  // XDG_DATA_HOME points at a regular file, so the support directory beneath it cannot be created;
  // the variable is restored before the first QVERIFY, which could otherwise return early and
  // leave it set.
  void initFailsWhenTheDirectoryCannotBeMade() {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const QString blocker = TestEnv::root() + u"/not-a-dir"_qs;
    writeFile(blocker, "x");
    qputenv("XDG_DATA_HOME", blocker.toUtf8());
    FileUtil::resetForTest();
    const auto error = QCoro::waitFor(FileUtil::shared().initFromMain());
    qputenv("XDG_DATA_HOME", saved);
    QVERIFY(error.has_value());
    QVERIFY(!error->isEmpty());
    // The failed start leaves the blocking file as it was.
    QVERIFY(QFileInfo(blocker).isFile());
  }

  void tempDbPath_data() {
    QTest::addColumn<QStringList>("years");
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("pattern");
    // The name is the site, a 13-digit number, then each year joined by underscores, and the file
    // goes in the databases directory.
    QTest::newRow("no years") << QStringList() << u"pelun"_qs << u"^pelun_\\d{13}\\.db$"_qs;
    QTest::newRow("years") << QStringList{u"2021"_qs, u"2022"_qs} << u"brenmoss"_qs
                           << u"^brenmoss_\\d{13}_2021_2022\\.db$"_qs;
  }
  void tempDbPath() {
    QFETCH(QStringList, years);
    QFETCH(QString, site);
    QFETCH(QString, pattern);
    start(false);
    const QString path = FileUtil::shared().getTempDBPath(years, site);
    QCOMPARE(QFileInfo(path).absolutePath(), FileUtil::shared().dirDatabasesPath());
    QVERIFY2(QRegularExpression(pattern).match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));
  }

  // ensureDirectory returns nullopt after creating every missing level, and an error prefixed with
  // its own name when a path component is a plain file.
  void ensureDirectoryReportsFailure() {
    const QString file = TestEnv::root() + u"/plain-file"_qs;
    writeFile(file, "x");
    QVERIFY(!FileUtil::ensureDirectory(TestEnv::root() + u"/a/b/c"_qs).has_value());
    QVERIFY(QFileInfo(TestEnv::root() + u"/a/b/c"_qs).isDir());
    const auto error = FileUtil::ensureDirectory(file + u"/sub"_qs);
    QVERIFY(error.has_value());
    QVERIFY(error->startsWith(u"error in ensureDirectory: "_qs));
  }

  void logHeaderFormats_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<bool>("clovers");
    // Each function prints a header in its ANSI colour (green, red or yellow): the new counter
    // value, a space, 25 dashes and the reset code, then the message; logsFind also prints a line
    // of 25 clovers above the header.
    QTest::newRow("logs") << 0 << u"\x1b[32m"_qs << false;
    QTest::newRow("logsErr") << 1 << u"\x1b[31m"_qs << false;
    QTest::newRow("logsYellow") << 2 << u"\x1b[33m"_qs << false;
    QTest::newRow("logsFind") << 3 << u"\x1b[33m"_qs << true;
  }
  void logHeaderFormats() {
    QFETCH(int, which);
    QFETCH(QString, colour);
    QFETCH(bool, clovers);
    start(false);
    const int before = Logger::counter();
    StdoutCapture capture;
    // Non-ASCII text and square brackets must pass through unchanged.
    const QString message = u"ব্যাকআপ [ensure] line"_qs;
    switch (which) {
    case 0: logs(message); break;
    case 1: logsErr(message); break;
    case 2: logsYellow(message); break;
    default: logsFind(message); break;
    }
    const QString out = capture.text();
    // Stdout is restored before the comparisons so their failure output reaches the real stdout.
    capture.restore();
    QString expected;
    if (clovers) expected += QString(u"🍀"_qs).repeated(25) + u'\n';
    // With the counter at 4 beforehand, the header reads the colour code, 5, a space, 25 dashes
    // and the reset code.
    expected += colour + QString::number(before + 1) + u' ' + QString(25, u'-') + u"\x1b[0m\n"_qs + message + u'\n';
    QCOMPARE(out, expected);
    QCOMPARE(Logger::counter(), before + 1);
  }

  // Entries in the file are plainer than on stdout: a dash line, then the entry number, a colon
  // and the message, with no colour codes and no clover line for logsFind.
  void fileLogFormat() {
    start(true);
    const int n = Logger::counter();
    logs(u"one"_qs);
    logsFind(u"two"_qs);
    const QByteArray file = readAll(FileUtil::shared().logFilePath());
    const QByteArray expected = "-----------------------\n" + QByteArray::number(n + 1) + ": one\n" +
                                "-----------------------\n" + QByteArray::number(n + 2) + ": two\n";
    QCOMPARE(file, expected);
  }

  // Re-initialising the logger after the preference is switched off stops further appends, while
  // earlier entries stay in the file.
  void nothingAppendedWhileFileLogIsOff() {
    start(true);
    logs(u"written while on"_qs);
    QCoro::waitFor(UserPref::shared().prefs()->setBool(u"is_file_log_enabled"_qs, false));
    Logger::shared().initFromMain();
    logs(u"written while off"_qs);
    const QByteArray file = readAll(FileUtil::shared().logFilePath());
    QVERIFY(file.contains("written while on"));
    QVERIFY(!file.contains("written while off"));
  }

  // deleteLocalFile removes the file at the item's local path and returns nullopt.
  void mediaDeleteLocalFile() {
    start(false);
    const QString album = FileUtilMedia::shared().rootMediaDirPath() + u"/Album"_qs;
    const QString track = album + u"/12.mp3"_qs;
    writeFile(track, "audio");
    const MediaItemFile item{u"T"_qs, track, album, QString()};
    QVERIFY(!QCoro::waitFor(FileUtilMedia::shared().deleteLocalFile(item)).has_value());
    QVERIFY(!QFile::exists(track));
    // A file that is not there is no error.
    QVERIFY(!QCoro::waitFor(FileUtilMedia::shared().deleteLocalFile(item)).has_value());
  }

  // The save dialog is replaced by a lambda that records its arguments and returns a path;
  // shareContent copies the local file there and sends one toast naming the path.
  void shareSavesACopy() {
    start(false);
    const QString album = FileUtilMedia::shared().rootMediaDirPath() + u"/Album"_qs;
    const QString track = album + u"/1234.mp3"_qs;
    writeFile(track, "audio-bytes");
    QString seenTitle, seenName, seenExt;
    const QString target = TestEnv::root() + u"/saved.mp3"_qs;
    FileUtilMedia::shared().setSaveDialog([&](QString title, QString name, QString ext) -> QCoro::Task<std::optional<QString>> {
      seenTitle = title;
      seenName = name;
      seenExt = ext;
      co_return target;
    });
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    QCoro::waitFor(FileUtilMedia::shared().shareContent({u"সূরা"_qs, track, album, u"https://media.example/1.mp3"_qs}));
    // The dialog title is Save followed by the item title; the suggested name is the local file's
    // name and the extension is its suffix.
    QCOMPARE(seenTitle, u"Save সূরা"_qs);
    QCOMPARE(seenName, u"1234.mp3"_qs);
    QCOMPARE(seenExt, u"mp3"_qs);
    QCOMPARE(readAll(target), QByteArray("audio-bytes"));
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.at(0).at(0).toString(), u"File saved at: "_qs + target);

    // A failed dialog says so.
    FileUtilMedia::shared().setSaveDialog([](QString, QString, QString) -> QCoro::Task<std::optional<QString>> {
      co_return std::nullopt;
    });
    QCoro::waitFor(FileUtilMedia::shared().shareContent({u"T"_qs, track, album, QString()}));
    QCOMPARE(toasts.size(), 2);
    QCOMPARE(toasts.at(1).at(0).toString(), u"something went wrong while picking the location"_qs);
    // A cancelled one (no path) says nothing: the user knows.
    FileUtilMedia::shared().setSaveDialog([](QString, QString, QString) -> QCoro::Task<std::optional<QString>> {
      co_return QString();
    });
    QCoro::waitFor(FileUtilMedia::shared().shareContent({u"T"_qs, track, album, QString()}));
    QCOMPARE(toasts.size(), 2);
  }

  // The suggested name comes from the numeric id plus the format's extension, not from the title.
  void shareSuggestsTheNumericStemOfARecord() {
    start(false);
    MediaContent content;
    content.id = 4711;
    content.albumId = 12;
    content.title = u"আলোচনা"_qs;
    content.fileFormat = FileFormat::M4A;
    const MediaItemFile file = content.toItemFile();
    // The file must exist; without a local file, shareContent sends text instead, as the next test
    // shows.
    writeFile(file.localContentPath, "m4a");
    QString seenName, seenExt;
    FileUtilMedia::shared().setSaveDialog([&](QString, QString name, QString ext) -> QCoro::Task<std::optional<QString>> {
      seenName = name;
      seenExt = ext;
      co_return std::nullopt;
    });
    QCoro::waitFor(FileUtilMedia::shared().shareContent(content));
    QCOMPARE(seenName, u"4711.m4a"_qs);
    QCOMPARE(seenExt, u"m4a"_qs);
  }

  // With no local file, shareContent passes a mailto URI to the opener, which here is a shell
  // script that writes its first argument to a file.
  void shareWithoutFileSendsTheText() {
    start(false);
    const QString record = TestEnv::root() + u"/opened.txt"_qs;
    const QString script = TestEnv::root() + u"/fake-open.sh"_qs;
    writeFile(script, ("#!/bin/sh\nprintf '%s' \"$1\" > '" + record + "'\n").toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    OsSpecific::setOpenerForTest(script);
    QCoro::waitFor(FileUtilMedia::shared().shareContent(
        {u"Talk"_qs, TestEnv::root() + u"/missing.mp3"_qs, QString(), u"https://media.example/a b.mp3"_qs}));
    // The opener runs as a separate process, so the test polls for up to five seconds for its
    // output.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record) && !readAll(record).isEmpty(), 5000);
    OsSpecific::setOpenerForTest(u"xdg-open"_qs);
    const QUrl opened(QString::fromUtf8(readAll(record)));
    QCOMPARE(opened.scheme(), u"mailto"_qs);
    // mid(5) skips the five characters of parameter name and = sign ahead of the body before
    // percent-decoding.
    const QString body = QUrl::fromPercentEncoding(opened.query(QUrl::FullyEncoded).mid(5).toUtf8());
    QCOMPARE(body, u"Listen to: Talk\n\nhttps://media.example/a b.mp3\n\nOr download \"velisto\" app"_qs);
  }

  void openInFileExplorerWithoutDirectoryToasts() {
    start(false);
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    // A directory that does not exist gives the not-found toast.
    FileUtilMedia::shared().openInFileExplorer({u"T"_qs, QString(), TestEnv::root() + u"/nope"_qs, QString()});
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.at(0).at(0).toString(), u"Directory not found!"_qs);
  }

  // Only http, https and mailto URIs are handed to the opener; other schemes, relative paths and
  // option-like text are refused.
  void launchUriOnlyForWebAndMail_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << u"https://velisto.example/a"_qs << true;
    QTest::newRow("http") << u"http://velisto.example/a"_qs << true;
    QTest::newRow("mailto") << u"mailto:support@velisto.example"_qs << true;
    QTest::newRow("file") << u"file:///etc/passwd"_qs << false;
    QTest::newRow("javascript") << u"javascript:alert(1)"_qs << false;
    QTest::newRow("relative") << u"/etc/passwd"_qs << false;
    QTest::newRow("option-like") << u"--help"_qs << false;
  }
  void launchUriOnlyForWebAndMail() {
    QFETCH(QString, uri);
    QFETCH(bool, allowed);
    // With true as the opener, an allowed launch succeeds without opening anything; the default
    // opener is put back afterwards.
    OsSpecific::setOpenerForTest(u"true"_qs);
    QCOMPARE(OsSpecific::launchUri(QUrl(uri)), allowed);
    OsSpecific::setOpenerForTest(u"xdg-open"_qs);
  }
};

// A core application object is enough for QSignalSpy, QProcess and the QTRY polling loop.
QTEST_GUILESS_MAIN(TestFilesAndLog)
#include "tst_files_and_log.moc"
