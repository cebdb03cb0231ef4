// The player library, opened when the first track plays: why a library cannot
// be used, and that a player and a play request without one fail cleanly.
#include "local_track.h"
#include "stdout_capture.h"
#include "test_content_db.h"
#include "test_env.h"

#include "audio/player/mpv_audio_player.h"
#include "audio/player/mpv_library.h"
#include "audio/provider/media_provider_audioplayers.h"
#include "store/file_util/file_util.h"
#include "store/file_util/file_util_media.h"
#include "store/helper/user_pref.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <memory>

using namespace std::chrono_literals;

namespace {

// A library name the tests expect the loader not to find; every failure text below starts with
// "could not open " and this name, so the checks can match the reason by its prefix.
const QString kMissing = QStringLiteral("libmpv-not-installed.so.2");

// Player options with mpv's null output and this missing library file, so a player built from them
// only finds out that it has no library when its first track arrives.
MpvPlayerOptions withoutLibrary() {
  MpvPlayerOptions options;
  options.nullOutput = true;
  options.libraryFile = kMissing;
  return options;
}

} // namespace

class TestMpvLibrary : public QObject {
  Q_OBJECT

private slots:
  // The second column is the start of the expected failure reason; an empty one means the open
  // must succeed and hand back a library.
  void openSaysWhyALibraryIsUnusable_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("errorStart"); // empty: usable
    QTest::newRow("not installed") << kMissing << QStringLiteral("could not open libmpv-not-installed.so.2: ");
    // A real system library that has none of mpv's entry points: the reason names the missing
    // "mpv_" symbol rather than a failed open.
    QTest::newRow("another library")
        << QStringLiteral("libz.so.1") << QStringLiteral("libz.so.1 is not a usable libmpv: it has no mpv_");
    // The library the player loads by default; where it is absent, the test below skips instead of
    // failing.
    QTest::newRow("the player library") << MpvLibrary::defaultFileName() << QString();
  }

  void openSaysWhyALibraryIsUnusable() {
    QFETCH(QString, fileName);
    QFETCH(QString, errorStart);
    QString error;
    // open() returns null and writes the reason into error on failure, or returns the loaded
    // library with error left empty.
    const MpvLibrary *library = MpvLibrary::open(fileName, &error);
    if (!errorStart.isEmpty()) {
      QCOMPARE(library, nullptr);
      QVERIFY2(error.startsWith(errorStart), qPrintable(error));
      // Asked again, the same answer (the file is tried once).
      QString again;
      // The second call must give null again and the very same text, so the failure and its reason
      // are kept with the first attempt.
      QCOMPARE(MpvLibrary::open(fileName, &again), nullptr);
      QCOMPARE(again, error);
      return;
    }
    if (!library) QSKIP(qPrintable(QStringLiteral("libmpv is not installed here: ") + error));
    QVERIFY(error.isEmpty());
    // Only the upper 16 bits, the major version of the client API, must agree with the header's;
    // the minor part may differ.
    QCOMPARE(library->client_api_version() >> 16, MPV_CLIENT_API_VERSION >> 16);
    // Each entry point the player calls must have been resolved; the casts to const void * let
    // pointers of different signatures share one list.
    for (const void *function :
         {(const void *)library->error_string, (const void *)library->create, (const void *)library->initialize,
          (const void *)library->terminate_destroy, (const void *)library->set_option_string,
          (const void *)library->request_log_messages, (const void *)library->observe_property,
          (const void *)library->set_wakeup_callback, (const void *)library->wait_event,
          (const void *)library->command, (const void *)library->set_property,
          (const void *)library->set_property_string})
      QVERIFY(function);
    // A second open of a library that loaded hands back the same object, and passing no error
    // pointer is accepted.
    QCOMPARE(MpvLibrary::open(fileName, nullptr), library);
  }

  void playerWithoutLibraryIsSilentAndSaysWhy() {
    MpvAudioPlayer player(withoutLibrary());
    QStringList errors;
    connect(&player, &AudioPlayer::logMessage, this, [&errors](const QString &message, bool isError, const QString &) {
      if (isError) errors << message;
    });
    // Settings before the first track do not open anything.
    player.setVolume(0.5);
    player.setPlaybackRate(1.5);
    player.setReleaseMode(AudioReleaseMode::loop);
    player.pause();
    player.seek(3s);
    player.stop();
    // Lets any queued log message arrive before checking that none was sent.
    QCoreApplication::processEvents();
    QVERIFY(errors.isEmpty());
    QVERIFY(!player.isEngineStarted());

    // The first track tries the library: every call after that does nothing.
    player.setSource(QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("tone.wav"))));
    // Each of these calls comes after the failed attempt and must do nothing, the seek and resume
    // included.
    player.seek(1s);
    player.resume();
    player.setVolume(0.2);
    player.pause();
    player.stop();
    // After the failed attempt the player is marked unusable for good and the engine never
    // started.
    QVERIFY(!player.isUsable());
    QVERIFY(!player.isEngineStarted());
    // Exactly one error, for the one attempt, even though five more calls followed; QTRY_ because
    // the message may arrive through the event loop.
    QTRY_COMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("[mpv] could not open libmpv-not-installed.so.2: ")),
             qPrintable(errors.first()));
    // No engine ever ran, so no speed was reported back, although 1.5 was set before the track.
    QCOMPARE(player.reportedSpeed(), std::nullopt);
  }

  void playRequestWithoutLibraryEndsWithTheStartError() {
    QTemporaryDir dbDir;
    const std::optional<QString> dbError = prepareMediaProfile(dbDir);
    QVERIFY2(!dbError, qPrintable(dbError.value_or(QString())));

    const MediaContent item = localTrack(78, 902);
    QVERIFY(QDir(item.getLocalAlbumPath()).exists());
    // The item's file exists and holds some bytes, so the request is expected to fail on the
    // player and not on a missing track.
    QFile file(item.getLocalContentPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not played");
    file.close();

    // Captures standard output, where the log lines are written, so the reason for the failure can
    // be found in the text.
    StdoutCapture log;
    // Every player the state creates is one without a library.
    MediaProviderAudioplayers state(nullptr, [] { return std::make_unique<MpvAudioPlayer>(withoutLibrary()); });
    const std::optional<QString> result = QCoro::waitFor(state.playPauseResumeFromList(item, {item}));
    // The caller gets a general message; the library's own reason goes only to the log, as checked
    // below.
    QCOMPARE(result, std::optional(QStringLiteral("An error occurred: the audio player could not start")));
    QVERIFY(!state.isPlaying());
    QVERIFY(!state.isLoading());
    // The reason reaches the log.
    QTRY_VERIFY2(log.text().contains(QStringLiteral("[mpv] could not open libmpv-not-installed.so.2: ")),
                 qPrintable(log.text()));
  }
};

// No GUI is needed: the player and the state run under a core application.
QTEST_GUILESS_MAIN(TestMpvLibrary)
#include "tst_mpv_library.moc"
