/*
 * Starts the built program as a child process in throwaway XDG directories, then judges its
 * start-up from its merged output and from the files it leaves. Run prepares the environment and
 * starts the process, collects output through waitForOutput, and kills the process when it goes
 * out of scope. One test turns the data home into a plain file and expects only the error page,
 * with no databases. Another starts normally and checks the first frame, the files it creates, the
 * saved window geometry, that libmpv is not loaded and that no QML error appears. The last writes
 * preferences before start and expects the window size to be restored.
 */
#include "test_env.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The real program, offscreen, with its own XDG directories below root.
class Run {
public:
  explicit Run(const QString &root, const QString &dataHome) {
    for (const char *name : {"config", "cache", "home", "runtime"}) QDir(root).mkpath(QString::fromLatin1(name));
    // The XDG base directory spec asks that the runtime directory be accessible by its owner only.
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    // The offscreen platform lets the window be created without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(env);
    // Stdout and stderr are read as one stream, so log lines are found wherever they are printed.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral(VELISTO_BINARY), {});
  }
  ~Run() {
    m_process.kill();
    // Waits up to 5 s, so no child process outlives the test.
    m_process.waitForFinished(5000);
  }

  // Reads the output until it holds the text or the time is up.
  bool waitForOutput(const QString &text, int timeoutMs = 20000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!m_output.contains(text)) {
      // Returns early once the process has exited, rather than waiting out the deadline for text
      // that can no longer come.
      if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) return false;
      // Waits at most 200 ms at a time, so both the deadline and the process state are checked
      // often.
      m_process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
      m_output += QString::fromUtf8(m_process.readAll());
    }
    return true;
  }
  QString output() const { return m_output; }
  qint64 pid() const { return m_process.processId(); }

private:
  QProcess m_process;
  QString m_output;
};

// Lists every directory named "databases" and every file ending in ".db" anywhere below root,
// hidden ones included.
QStringList databaseTraces(const QString &root) {
  QStringList found;
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo info(it.next());
    if ((info.isDir() && info.fileName() == u"databases") || info.suffix() == u"db") found << info.filePath();
  }
  return found;
}

} // namespace

class TestMainBinary : public QObject {
  Q_OBJECT
private slots:
  void unusableDataDirShowsOnlyTheErrorPage();
  void normalStartReachesTheWindow();
  void secondStartRestoresTheWindow();
};

void TestMainBinary::unusableDataDirShowsOnlyTheErrorPage() {
  QTemporaryDir root;
  const QString dataHome = root.filePath(QStringLiteral("not-a-directory"));
  {
    // Making the data home a one-byte file means no directory can be created there.
    QFile file(dataHome);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  Run run(root.path(), dataHome);
  QVERIFY2(run.waitForOutput(QStringLiteral("MainErrPage: ")), qPrintable(run.output()));

  const QString out = run.output();
  const qsizetype mainLine = out.indexOf(QLatin1String("------------- main() --------------"));
  const qsizetype prefLine = out.indexOf(QLatin1String("------------- UserPref.initFromMain() --------------"));
  const qsizetype fileLine = out.indexOf(QLatin1String("------------ FileUtil.initFromMain() -------------------"));
  // Start-up markers must appear in this order, and the steps after FileUtil must never run.
  QVERIFY2(mainLine >= 0 && mainLine < prefLine && prefLine < fileLine, qPrintable(out));
  QVERIFY(!out.contains(QLatin1String("FileUtilMedia.initFromMain")));
  QVERIFY(!out.contains(QLatin1String("Logger.initFromMain")));
  QVERIFY(!out.contains(QLatin1String("MainApp: first frame")));
  QVERIFY2(databaseTraces(root.path()).isEmpty(), qPrintable(databaseTraces(root.path()).join(u' ')));
}

void TestMainBinary::normalStartReachesTheWindow() {
  QTemporaryDir root;
  const QString dataHome = root.filePath(QStringLiteral("data"));
  QVERIFY(QDir().mkpath(dataHome));
  Run run(root.path(), dataHome);
  QVERIFY2(run.waitForOutput(QStringLiteral("MainApp: first frame")), qPrintable(run.output()));

  const QString out = run.output();
  QVERIFY(out.indexOf(QLatin1String("Logger.initFromMain")) < out.indexOf(QLatin1String("MainApp: first frame")));
  QVERIFY(!out.contains(QLatin1String("MainErrPage")));
  // The program keeps its data in a "velisto" folder under XDG_DATA_HOME.
  const QString support = dataHome + QStringLiteral("/velisto");
  QVERIFY(QFileInfo(support + QStringLiteral("/log.txt")).isFile());
  QVERIFY(QFileInfo(support + QStringLiteral("/databases")).isDir());
  QVERIFY(QFileInfo(support + QStringLiteral("/media")).isDir());

  // Once shown, the window's geometry is remembered ...
  const QString prefs = support + QStringLiteral("/preferences.json");
  // The file is reopened on each try because the geometry is written only after the window has
  // been shown.
  auto storedGeometry = [&prefs] {
    QFile file(prefs);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("\"last_center_y\"");
  };
  QTRY_VERIFY_WITH_TIMEOUT(storedGeometry(), 20000);
  QFile file(prefs);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QVERIFY(file.readAll().contains("\"last_window_width\": 1100"));

  // The player library is opened by the first track, not by the start.
  QFile maps(QStringLiteral("/proc/%1/maps").arg(run.pid()));
  QVERIFY(maps.open(QIODevice::ReadOnly));
  QVERIFY(!maps.readAll().contains("libmpv"));

  // Every QML module resolves in the real binary (the dialog host imports the
  // shell's module from the reading module).
  run.waitForOutput(QStringLiteral("\x01never printed"), 1500);
  for (const char *fault : {"is not a type", "unavailable", "Component is not ready", "module \""})
    QVERIFY2(!run.output().contains(QLatin1String(fault)), qPrintable(run.output()));
}

void TestMainBinary::secondStartRestoresTheWindow() {
  QTemporaryDir root;
  const QString support = root.filePath(QStringLiteral("data/velisto"));
  QVERIFY(QDir().mkpath(support));
  {
    QFile prefs(support + QStringLiteral("/preferences.json"));
    QVERIFY(prefs.open(QIODevice::WriteOnly));
    // Sizes are written as floating-point numbers. The restore message below prints them as whole
    // numbers.
    prefs.write(R"({"last_window_width": 900.0, "last_window_height": 640.0})");
  }
  Run run(root.path(), root.filePath(QStringLiteral("data")));
  QVERIFY2(run.waitForOutput(QStringLiteral("restoring last window size: 900 x 640")), qPrintable(run.output()));
}

QTEST_GUILESS_MAIN(TestMainBinary)
#include "tst_main_binary.moc"
