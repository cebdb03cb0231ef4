// The playlist client over the yt-dlp program, run against a fake program that
// prints a recorded answer or fails on request.
#include "stdout_capture.h"
#include "test_env.h"

#include "store/helper/net.h"
#include "store/helper/yt_playlist_client.h"

#include <QCoroTask>
#include <QFile>
#include <QTest>

class TestYtPlaylistClient : public QObject {
  Q_OBJECT

  QString m_fake;

  // Blocks on the Net coroutine while running the event loop, and returns either the parsed
  // playlist or an error text.
  static Result<YTExplodePlaylist> fetch(const QString &address) {
    return QCoro::waitFor(Net::shared().fetchYoutubePlaylist(address));
  }

private slots:
  void initTestCase() {
    // A copy beside its fixture, executable whatever the checkout kept.
    const QString dir = TestEnv::root() + QStringLiteral("/yt");
    QDir().mkpath(dir);
    for (const char *name : {"fake-yt-dlp.sh", "playlist.json"}) {
      const QString target = dir + QLatin1Char('/') + QString::fromLatin1(name);
      // QFile::copy does not overwrite an existing file, so a copy left by an earlier run is
      // removed first.
      QFile::remove(target);
      QVERIFY(QFile::copy(QStringLiteral(VELISTO_TEST_FIXTURES "/yt/") + QString::fromLatin1(name), target));
    }
    m_fake = dir + QStringLiteral("/fake-yt-dlp.sh");
    // setPermissions replaces the whole mode, so only the owner may read, write and run the copy.
    QFile::setPermissions(m_fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Every test uses the fake program; init sets it again because some failure rows replace it.
    YtPlaylistClient::setProgram(m_fake);
  }

  void init() {
    // The fake program reads these variables: a mode that picks a failure to imitate, and a file
    // to record its arguments in. They are cleared so that one row cannot leak into the next.
    qunsetenv("FAKE_YT_MODE");
    qunsetenv("FAKE_YT_ARGS");
    YtPlaylistClient::setProgram(m_fake);
    // The time limit is restored because failure rows change it.
    YtPlaylistClient::setTimeout(YtPlaylistClient::kDefaultTimeout);
  }

  void fetchesPlaylistInOrder() {
    const QString argsFile = TestEnv::root() + QStringLiteral("/yt-args.txt");
    // The fake writes each argument it received on its own line to this file, which is checked at
    // the end of the test.
    qputenv("FAKE_YT_ARGS", argsFile.toUtf8());
    const Result<YTExplodePlaylist> result = fetch(QStringLiteral("PLx7Ab"));
    QVERIFY2(!result.isError(), qPrintable(result.errMsg()));
    // data is read only after the error check above, so it holds a value here.
    const YTExplodePlaylist &fetched = *result.data;
    QCOMPARE(fetched.playlist.id, QStringLiteral("PLx7Ab"));
    QCOMPARE(fetched.playlist.title, QStringLiteral("বাংলা গান"));
    QCOMPARE(fetched.playlist.author, QStringLiteral("Velisto Channel"));
    QCOMPARE(fetched.videos.size(), 3);
    QCOMPARE(fetched.videos[0].id, QStringLiteral("vid00000001"));
    QCOMPARE(fetched.videos[0].author, QStringLiteral("Singer One"));
    // The expected values come from the playlist.json fixture. The second video has no duration
    // and no author, so those come back as nullopt and an empty string.
    QCOMPARE(fetched.videos[0].duration, std::chrono::seconds(184));
    QCOMPARE(fetched.videos[0].thumbnails.highResUrl, QStringLiteral("https://i.ytimg.com/vi/vid00000001/hqdefault.jpg?sqp=x"));
    QCOMPARE(fetched.videos[0].thumbnails.maxResUrl, QStringLiteral("https://i.ytimg.com/vi/vid00000001/maxresdefault.jpg"));
    QCOMPARE(fetched.videos[1].duration, std::nullopt);
    QCOMPARE(fetched.videos[1].author, QString());
    QCOMPARE(fetched.videos[1].thumbnails.highResUrl, QStringLiteral("https://i.ytimg.com/vi/vid00000002/hqdefault.jpg"));
    QCOMPARE(fetched.videos[2].title, QStringLiteral("তৃতীয়"));
    QCOMPARE(fetched.videos[2].author, QStringLiteral("Singer Three"));

    // An id is asked for by its page address, after the end of the options.
    QFile args(argsFile);
    QVERIFY(args.open(QIODevice::ReadOnly));
    // "--" ends the options, so an id starting with '-' cannot be read as an option; the id is
    // sent as its playlist page URL.
    QCOMPARE(QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("--flat-playlist"), QStringLiteral("-J"), QStringLiteral("--"),
                          YTUrls::playlistPageUrl(QStringLiteral("PLx7Ab"))}));
  }

  // The user reads one plain sentence; the program's own words go to the log.
  void failuresGiveErrorResults_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("logged");
    // A program that cannot start gives an error that names its path. An empty logged column skips
    // the log check.
    QTest::newRow("missing program") << QString() << QStringLiteral("/nonexistent/yt-dlp") << QStringLiteral("PLx7Ab")
                                     << QStringLiteral("The playlist program \"/nonexistent/yt-dlp\" could not be started")
                                     << QString();
    // The program's output runs over several lines, but the user sees only one sentence; its exact
    // words, newline included, appear only in the log.
    QTest::newRow("playlist does not exist")
        << QStringLiteral("fail") << QString() << QStringLiteral("PLx7Ab") << YtPlaylistClient::kNotFound
        << QStringLiteral("The playlist program failed (exit code 1): WARNING: retrying\nERROR: [youtube:tab] PLx: The playlist does not exist.");
    QTest::newRow("private playlist") << QStringLiteral("private") << QString() << QStringLiteral("PLx7Ab")
                                      << YtPlaylistClient::kNotFound << QStringLiteral("This playlist is private");
    QTest::newRow("no network") << QStringLiteral("offline") << QString() << QStringLiteral("PLx7Ab")
                                << YtPlaylistClient::kUnreachable
                                << QStringLiteral("Temporary failure in name resolution>");
    QTest::newRow("unknown failure") << QStringLiteral("odd") << QString() << QStringLiteral("PLx7Ab")
                                     << YtPlaylistClient::kFailed << QStringLiteral("something nobody foresaw");
    // The hang mode only finishes when the 0.3 s limit set below stops it, and that is reported as
    // unreachable.
    QTest::newRow("time-out") << QStringLiteral("hang") << QString() << QStringLiteral("PLx7Ab")
                              << YtPlaylistClient::kUnreachable
                              << QStringLiteral("The playlist program did not finish within 0.3 s");
    QTest::newRow("not JSON") << QStringLiteral("garbage") << QString() << QStringLiteral("PLx7Ab")
                              << YtPlaylistClient::kFailed << QStringLiteral("The playlist program printed no JSON object");
    QTest::newRow("a single video") << QStringLiteral("video") << QString() << QStringLiteral("PLx7Ab")
                                    << YtPlaylistClient::kNotFound
                                    << QStringLiteral("The address is not a playlist (no entries)");
    // A file address is rejected before any program runs, and the error quotes the input.
    QTest::newRow("not an address") << QString() << QString() << QStringLiteral("file:///etc/passwd")
                                    << QStringLiteral("Not a playlist address or id: file:///etc/passwd") << QString();
  }
  void failuresGiveErrorResults() {
    QFETCH(QString, mode);
    QFETCH(QString, program);
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QFETCH(QString, logged);
    // The mode is set only for rows that name one, since init cleared it.
    if (!mode.isEmpty()) qputenv("FAKE_YT_MODE", mode.toUtf8());
    if (!program.isEmpty()) YtPlaylistClient::setProgram(program);
    // Only the hanging program meets the short limit: a slow start on a loaded machine is not a time-out.
    YtPlaylistClient::setTimeout(mode == u"hang" ? std::chrono::milliseconds(300) : std::chrono::milliseconds(30000));
    // stdout is captured during the fetch so that the log text can be checked after it.
    StdoutCapture out;
    const Result<YTExplodePlaylist> result = fetch(address);
    const QString log = out.text();
    out.restore();
    QVERIFY(result.isError());
    // An error result carries no playlist data at all.
    QVERIFY(!result.data);
    QVERIFY2(result.errMsg().startsWith(expected), qPrintable(result.errMsg()));
    // Even when the program printed several lines, the message shown to the user has none.
    QVERIFY2(!result.errMsg().contains(QLatin1Char('\n')), qPrintable(result.errMsg()));
    if (!logged.isEmpty()) QVERIFY2(log.contains(logged), qPrintable(log));
  }

  // describeFailure sorts program output into three sentences. A 404 or an unviewable playlist
  // means not found; a refused connection, a 503 or a timeout means unreachable; empty output
  // means failed.
  void describeFailure_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("expected");
    QTest::newRow("404 page") << "ERROR: [youtube:tab] Unable to download webpage: HTTP Error 404: Not Found"
                              << YtPlaylistClient::kNotFound;
    QTest::newRow("unviewable") << "ERROR: The playlist type is unviewable" << YtPlaylistClient::kNotFound;
    QTest::newRow("refused") << "ERROR: Unable to download webpage: <urlopen error [Errno 111] Connection refused>"
                             << YtPlaylistClient::kUnreachable;
    QTest::newRow("server error") << "ERROR: Unable to download API page: HTTP Error 503: Service Unavailable"
                                  << YtPlaylistClient::kUnreachable;
    QTest::newRow("video unavailable") << "ERROR: Video unavailable" << YtPlaylistClient::kNotFound;
    QTest::newRow("timed out") << "ERROR: Read timed out." << YtPlaylistClient::kUnreachable;
    QTest::newRow("empty") << "" << YtPlaylistClient::kFailed;
  }
  void describeFailure() {
    QFETCH(QString, output);
    QFETCH(QString, expected);
    // describeFailure is called directly, with no program run.
    QCOMPARE(YtPlaylistClient::describeFailure(output), expected);
  }

  void addresses_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // A bare id becomes its playlist page URL, even when it starts with '-'.
    QTest::newRow("id") << "PLx7Ab" << YTUrls::playlistPageUrl(QStringLiteral("PLx7Ab"));
    QTest::newRow("id like an option") << "-PLx" << YTUrls::playlistPageUrl(QStringLiteral("-PLx"));
    QTest::newRow("https address") << "https://www.youtube.com/playlist?list=PLx7Ab"
                                   << "https://www.youtube.com/playlist?list=PLx7Ab";
    // Blank input and schemes other than https give nullopt, which value_or turns into the empty
    // expected string.
    QTest::newRow("blank") << "  " << QString();
    QTest::newRow("other scheme") << "ftp://x.example/p" << QString();
  }
  void addresses() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(YtPlaylistClient::playlistAddress(input).value_or(QString()), expected);
  }
};

// Runs the slots under a QCoreApplication without a GUI, calling init before each test.
QTEST_GUILESS_MAIN(TestYtPlaylistClient)
#include "tst_yt_playlist_client.moc"
