// The libmpv player on short tones made by sox, with mpv's null output
// running untimed; and the player state on top of it, end to end.
#include "local_track.h"
#include "test_content_db.h"
#include "test_env.h"

#include "audio/player/mpv_audio_player.h"
#include "audio/provider/media_provider_audioplayers.h"
#include "store/file_util/file_util.h"
#include "store/file_util/file_util_media.h"
#include "store/helper/extensions.h"
#include "store/helper/methods_db_media.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Generous: the wait ends with the event, this only bounds a broken run
// (on a loaded machine mpv may take many seconds to start and report).
constexpr int kWaitMs = 60000;

bool makeTone(const QString &path, int seconds) {
  QProcess sox;
  sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                    QStringLiteral("-c"), QStringLiteral("1"), path, QStringLiteral("synth"),
                                    QString::number(seconds), QStringLiteral("sine"), QStringLiteral("440")});
  return sox.waitForFinished(30000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0 &&
         QFileInfo(path).size() > 0;
}

std::unique_ptr<MpvAudioPlayer> nullPlayer(bool untimed = true) {
  MpvPlayerOptions options;
  options.nullOutput = true;
  options.untimed = untimed;
  return std::make_unique<MpvAudioPlayer>(options);
}

struct Recorder {
  QList<AudioPlayerState> states;
  QList<qint64> positions;
  QList<qint64> durations;
  QStringList errors;
  int completions = 0;

  explicit Recorder(AudioPlayer &player) {
    QObject::connect(&player, &AudioPlayer::stateChanged, &player, [this](AudioPlayerState s) { states << s; });
    QObject::connect(&player, &AudioPlayer::positionChanged, &player, [this](qint64 ms) { positions << ms; });
    QObject::connect(&player, &AudioPlayer::durationChanged, &player, [this](qint64 ms) { durations << ms; });
    QObject::connect(&player, &AudioPlayer::completed, &player, [this] { ++completions; });
    QObject::connect(&player, &AudioPlayer::logMessage, &player, [this](const QString &m, bool isError, const QString &) {
      if (isError) errors << m;
    });
  }
};

} // namespace

class TestMpvAudioPlayer : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  QString m_tone;

private slots:
  void initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty()) QSKIP("sox is not installed");
    m_tone = m_dir.filePath(QStringLiteral("তিলাওয়াত tone.wav"));
    QVERIFY(makeTone(m_tone, 2));
  }

  void playsToTheEndAndAgain() {
    std::unique_ptr<MpvAudioPlayer> player = nullPlayer();
    if (!player->isValid()) QSKIP("libmpv could not start here");
    Recorder rec(*player);
    QSignalSpy completed(player.get(), &AudioPlayer::completed);

    player->setVolume(0.5);
    player->setPlaybackRate(1.5);
    player->setSource(QUrl::fromLocalFile(m_tone));
    player->seek(500ms); // before loading: the start of the load
    player->resume();
    QVERIFY(completed.wait(kWaitMs));
    QVERIFY(rec.errors.isEmpty());
    QVERIFY(rec.states.contains(AudioPlayerState::playing));
    QCOMPARE(rec.states.last(), AudioPlayerState::completed);
    QVERIFY(!rec.durations.isEmpty());
    QVERIFY2(qAbs(rec.durations.last() - 2000) < 50, qPrintable(QString::number(rec.durations.last())));
    QVERIFY(!rec.positions.isEmpty());
    QVERIFY2(rec.positions.first() >= 450, qPrintable(QString::number(rec.positions.first())));
    QCOMPARE(player->reportedSpeed(), std::optional(1.5));
    QCOMPARE(player->reportedVolume(), std::optional(50.0));

    // After the end mpv is idle: playing again reloads from the start.
    rec.positions.clear();
    player->resume();
    QVERIFY(completed.wait(kWaitMs));
    QCOMPARE(rec.completions, 2);
    QVERIFY(!rec.positions.isEmpty());
    QVERIFY2(rec.positions.first() < 450, qPrintable(QString::number(rec.positions.first())));
  }

  void settingsBeforeTheFirstTrackReachTheEngine() {
    if (!nullPlayer()->isValid()) QSKIP("libmpv could not start here");
    std::unique_ptr<MpvAudioPlayer> player = nullPlayer();
    Recorder rec(*player);
    // As the state sets up each new player: the engine waits for a track.
    player->setPlaybackRate(1.5);
    player->setVolume(0.5);
    player->setReleaseMode(AudioReleaseMode::loop);
    QVERIFY(!player->isEngineStarted());
    player->setSource(QUrl::fromLocalFile(m_tone));
    QVERIFY(player->isEngineStarted());
    player->resume();
    const auto wrapped = [&] {
      for (int i = 1; i < rec.positions.size(); ++i)
        if (rec.positions.at(i - 1) > 1500 && rec.positions.at(i) < 500) return true;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(wrapped(), kWaitMs);
    QCOMPARE(rec.completions, 0);
    QCOMPARE(player->reportedSpeed(), std::optional(1.5));
    QCOMPARE(player->reportedVolume(), std::optional(50.0));
    // Once running, the same setting goes to the engine directly.
    player->setReleaseMode(AudioReleaseMode::release);
    QTRY_COMPARE_WITH_TIMEOUT(rec.completions, 1, kWaitMs);
    QVERIFY(rec.errors.isEmpty());
  }

  void loopsWithoutEnding() {
    std::unique_ptr<MpvAudioPlayer> player = nullPlayer();
    if (!player->isValid()) QSKIP("libmpv could not start here");
    Recorder rec(*player);
    player->setReleaseMode(AudioReleaseMode::loop);
    player->setSource(QUrl::fromLocalFile(m_tone));
    player->resume();
    // The position runs past the end of the tone and comes back to its start.
    const auto wrapped = [&] {
      for (int i = 1; i < rec.positions.size(); ++i)
        if (rec.positions.at(i - 1) > 1500 && rec.positions.at(i) < 500) return true;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(wrapped(), kWaitMs);
    QCOMPARE(rec.completions, 0);
    player->stop();
    QCOMPARE(rec.states.last(), AudioPlayerState::stopped);
  }

  void missingFileIsNotAFinishedTrack() {
    std::unique_ptr<MpvAudioPlayer> player = nullPlayer();
    if (!player->isValid()) QSKIP("libmpv could not start here");
    Recorder rec(*player);
    player->setSource(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing.mp3"))));
    player->resume();
    QTRY_VERIFY_WITH_TIMEOUT(rec.states.contains(AudioPlayerState::stopped), kWaitMs);
    QCOMPARE(rec.completions, 0);
    QVERIFY(!rec.errors.isEmpty());
  }

  void stateWritesProgressToTheEnd() {
    if (!nullPlayer()->isValid()) QSKIP("libmpv could not start here");
    QTemporaryDir dbDir;
    const std::optional<QString> error = prepareMediaProfile(dbDir);
    QVERIFY2(!error, qPrintable(error.value_or(QString())));

    const MediaContent c = localTrack(77, 901);
    QVERIFY(QDir(c.getLocalAlbumPath()).exists());
    QVERIFY(makeTone(c.getLocalContentPath(), 3));

    // In real time, so that every second of the tone is reported.
    MediaProviderAudioplayers state(nullptr, [] { return std::unique_ptr<AudioPlayer>(nullPlayer(false)); });
    const std::optional<QString> result = QCoro::waitFor(state.playPauseResumeFromList(c, {c}));
    QCOMPARE(result, std::nullopt);
    // Loop off, no next item: stopped at 0 with the item still current.
    QTRY_VERIFY_WITH_TIMEOUT(!state.isPlaying() && state.duration().has_value(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(state.position(), 0ms, kWaitMs);
    QCOMPARE(state.currentContent()->toKey(), c.toKey());
    // The progress writes are started without waiting: wait for the last.
    const auto stored = [] {
      const DbRows rows = QCoro::waitFor(DatabaseMethods::tryRawQuery(
          *Repo::shared().dbSecondary, QStringLiteral("SELECT \"current_time\", is_completed FROM media_activities "
                                                      "WHERE content_id = 77 AND album_id = 901")));
      if (rows.size() != 1) return QPair<qint64, qint64>{-1, -1};
      return QPair<qint64, qint64>{rows.first().value(QStringLiteral("current_time")).toLongLong(),
                                   rows.first().value(QStringLiteral("is_completed")).toLongLong()};
    };
    // Second 1 of 3 is already within 2 s of the end.
    QTRY_VERIFY_WITH_TIMEOUT(stored().second == 1 && stored().first >= 1, kWaitMs);
  }
};

QTEST_GUILESS_MAIN(TestMpvAudioPlayer)
#include "tst_mpv_audio_player.moc"
