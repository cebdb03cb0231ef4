// The audio player state driven through a fake player, on the sample content
// database and a fresh user-data database.
#include "fake_audio_player.h"
#include "stdout_capture.h"
#include "test_content_db.h"
#include "test_env.h"

#include "audio/player/audio_player.h"
#include "audio/provider/media_provider_audioplayers.h"
#include "audio/provider/save_file_chooser.h"
#include "shell/keyboard_shortcut_widget.h"
#include "store/file_util/file_util.h"
#include "store/file_util/file_util_media.h"
#include "store/helper/extensions.h"
#include "store/helper/global.h"
#include "store/helper/methods_db_media.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

using namespace std::chrono_literals;

// Does what it is told and reports what a player would: state changes come
// at once; positions, durations and ends only when the test sends them.
namespace {

// Album id of the test items; kAlbum + 1 stands for a different album, so a request with it starts
// a new list instead of moving within the current one.
constexpr qint64 kAlbum = 900;

// Runs SQL on the user-data database and blocks until the coroutine ends; the args fill the ?
// placeholders in order.
DbRows userRows(const QString &sql, QVariantList args = {}) {
  return QCoro::waitFor(DatabaseMethods::tryRawQuery(*Repo::shared().dbSecondary, sql, args));
}

// Valid only after UserPref::shared().initFromMain() in initTestCase has run; before that the
// dereferenced store is not set up.
PrefStore &prefs() { return *UserPref::shared().prefs(); }

} // namespace

// init() gives each test function a fresh provider whose player factory makes FakeAudioPlayers and
// records each one; cleanup() deletes the provider again, so no player or list carries over
// between tests.
class TestMediaProvider : public QObject {
  Q_OBJECT

  QTemporaryDir m_dbDir;
  // Owned by the test: created in init() and deleted in cleanup(), so it is null between test
  // functions.
  MediaProviderAudioplayers *m_state = nullptr;
  // QPointer entries turn null once the provider deletes a replaced player, so the list can hold
  // every player made in a test without dangling.
  QList<QPointer<FakeAudioPlayer>> m_players;
  // The factory reads this when it creates a player, so setting it affects only players made
  // afterwards.
  bool m_holdLoads = false; // new players report nothing until told the file loaded

  // dynamic_cast yields null when the provider has no player, for example after toggleStreamMode,
  // and callers must not dereference it then.
  FakeAudioPlayer *player() const { return dynamic_cast<FakeAudioPlayer *>(m_state->player()); }

  // An item of the test album; downloaded means its file exists.
  static MediaContent item(qint64 id, bool downloaded = true, int type = 1, qint64 albumId = kAlbum) {
    MediaContent c;
    c.id = id;
    c.albumId = albumId;
    // Fields come from the id, so item(7) has english "item-7" and albumEnglish "album-900"; the
    // share tests expect "item-7.mp3" as the suggested file name.
    c.title = QStringLiteral("পর্ব ") + QString::number(id);
    c.english = QStringLiteral("item-") + QString::number(id);
    c.albumEnglish = QStringLiteral("album-") + QString::number(albumId);
    c.type = type;
    // Every item also gets a web stream address, which is what reaches the player in stream mode.
    c.streamUrl = QUrl(QStringLiteral("https://media.velisto.example/") + QString::number(id) + QStringLiteral(".mp3"));
    // Taken after id, albumId and type are filled in; creating a file at this path is what makes
    // the item count as downloaded.
    const QString path = c.getLocalContentPath();
    if (downloaded) {
      // The album folder may not exist yet, so its parent directories are made first.
      QDir().mkpath(QFileInfo(path).absolutePath());
      QFile file(path);
      // Opening for writing creates an empty file, which is enough for the item to count as
      // downloaded.
      file.open(QIODevice::WriteOnly);
    } else {
      // Ids repeat from test to test, so a file left by an earlier test is removed to keep the
      // item not downloaded.
      QFile::remove(path);
    }
    return c;
  }

  // Example: album(5, {2, 4}) gives ids 1 to 5 with files only for 2 and 4; list.at(3) is then id
  // 4.
  static QList<MediaContent> album(int count, const QList<int> &downloaded) {
    QList<MediaContent> out;
    for (int id = 1; id <= count; ++id)
      out << item(id, downloaded.contains(id));
    return out;
  }

  // Blocks until the request ends; nullopt means it started or toggled, otherwise the value is the
  // error text.
  std::optional<QString> play(const MediaContent &c, const QList<MediaContent> &list) {
    return QCoro::waitFor(m_state->playPauseResumeFromList(c, list));
  }

  // The activity row is created first, so the update that follows has a row to change; seconds
  // goes in as the stored position.
  void storeProgress(const MediaContent &c, qint64 seconds, bool completed) {
    QCoro::waitFor(Methods::getOrCreateMediaActivity(c));
    QCoro::waitFor(Methods::updateMediaActivity(c.albumId, c.id, std::chrono::seconds(seconds), completed));
  }

  // Plays 'c' of 'list' and lets the player report position and duration.
  void playAt(const MediaContent &c, const QList<MediaContent> &list, qint64 positionSeconds, qint64 durationSeconds) {
    // The request has to succeed before the fake can report anything.
    QCOMPARE(play(c, list), std::nullopt);
    // The fake sends the position and the duration, both in seconds.
    player()->report(positionSeconds, durationSeconds);
    // Confirms the report was taken; a report the provider ignores, such as one without a known
    // duration, leaves the position unchanged.
    QCOMPARE(m_state->position(), std::chrono::milliseconds(positionSeconds * 1000));
  }

  // Maps an empty optional to "none", so QCOMPARE compares and prints plain strings in both cases.
  QString keyOf(const std::optional<MediaContent> &c) const { return c ? c->toKey() : QStringLiteral("none"); }

private slots:
  // Order matters: preferences first, then file paths and media storage, then the sample databases
  // placed in m_dbDir, which lives as long as the test object.
  void initTestCase() {
    UserPref::resetForTest();
    QCoro::waitFor(UserPref::shared().initFromMain());
    // initFromMain returns an optional error; nullopt means it set up.
    QVERIFY(!QCoro::waitFor(FileUtil::shared().initFromMain()).has_value());
    QCoro::waitFor(FileUtilMedia::shared().initFromMain());
    QVERIFY(m_dbDir.isValid());
    const std::optional<QString> error = useSampleDatabases(m_dbDir, true);
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
  }

  // Each test starts with no progress rows and default preferences (speed 1, volume 100, stream
  // mode off), set before the provider is built because the provider reads them at construction.
  void init() {
    userRows(QStringLiteral("DELETE FROM media_activities"));
    QCoro::waitFor(prefs().setDouble(QStringLiteral("media_play_speed"), 1));
    QCoro::waitFor(prefs().setDouble(QStringLiteral("current_volume_data"), 100));
    QCoro::waitFor(prefs().setBool(QStringLiteral("is_stream_mode"), false));
    m_players.clear();
    m_holdLoads = false;
    // The factory captures this and reads m_holdLoads each time the provider asks for a player.
    m_state = new MediaProviderAudioplayers(nullptr, [this] {
      auto fake = std::make_unique<FakeAudioPlayer>();
      fake->holdLoad = m_holdLoads;
      // The raw pointer is recorded before ownership moves to the provider; the QPointer turns
      // null if the provider later deletes it.
      m_players << fake.get();
      return std::unique_ptr<AudioPlayer>(std::move(fake));
    });
  }

  void cleanup() {
    delete m_state;
    m_state = nullptr;
    // TogglePlaybackAction is shared by all tests, so whatever spaceKeyTogglesOnceInitialised
    // attached to it is cleared here.
    TogglePlaybackAction::resetForTest();
  }

  // Uses its own provider on the stack, built after the preferences below are written, to show
  // which stored values the constructor reads.
  void constructionValues() {
    QCoro::waitFor(prefs().setDouble(QStringLiteral("current_volume_data"), 35));
    QCoro::waitFor(prefs().setBool(QStringLiteral("is_stream_mode"), true));
    QCoro::waitFor(prefs().setDouble(QStringLiteral("media_play_speed"), 1.5));
    MediaProviderAudioplayers state(nullptr, [] { return std::make_unique<FakeAudioPlayer>(); });
    QVERIFY(!state.isInitialized());
    // A player exists right after construction even though the provider does not yet count as
    // initialized.
    QVERIFY(state.player());
    // The stored volume comes back on the same 0 to 100 scale: 35 in, 35.0 out.
    QCOMPARE(state.volume(), 35.0);
    QVERIFY(state.isStreamMode());
    // The stored speed applies once a player is set up for an item.
    QCOMPARE(state.playbackRate(), 1.0);
    // With no stored segment the media page segment reads "all"; loop mode starts off, and no
    // content, index or remaining time is set.
    QCOMPARE(state.mediaPageSelectedSegment(), QStringLiteral("all"));
    QCOMPARE(state.loopMode(), AudioLoopModeX::off);
    QCOMPARE(state.currentContent(), std::nullopt);
    QCOMPARE(state._currentContentIndex2(), std::nullopt);
    QCOMPARE(state.remainingDuration(), std::nullopt);
  }

  // The start position is ten seconds before the stored one, never below zero: 45 gives 35, 10
  // gives 0, 9 gives 0; a completed row or no row gives 0.
  void resumePosition_data() {
    QTest::addColumn<int>("storedSeconds");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<int>("startSeconds");
    QTest::newRow("0:45 starts at 0:35") << 45 << false << 35;
    QTest::newRow("0:09 starts at 0") << 9 << false << 0;
    QTest::newRow("0:10 starts at 0") << 10 << false << 0;
    QTest::newRow("completed starts at 0") << 200 << true << 0;
    // -1 marks the row where no progress is written before playing.
    QTest::newRow("never played starts at 0") << -1 << false << 0;
  }
  void resumePosition() {
    QFETCH(int, storedSeconds);
    QFETCH(bool, completed);
    QFETCH(int, startSeconds);
    // Both items are downloaded; the request is for list.at(1), id 2.
    const QList<MediaContent> list = album(2, {1, 2});
    if (storedSeconds >= 0) storeProgress(list.at(1), storedSeconds, completed);

    // The spy is made before the request, so the notifications from starting are counted.
    QSignalSpy changed(m_state, &MediaProviderAudioplayers::changed);
    QCOMPARE(play(list.at(1), list), std::nullopt);
    QVERIFY(m_state->isInitialized());
    QVERIFY(m_state->isPlaying());
    // Loading is already over because the fake reports at once when m_holdLoads is false.
    QVERIFY(!m_state->isLoading());
    QVERIFY(!changed.isEmpty());
    QCOMPARE(keyOf(m_state->currentContent()), list.at(1).toKey());
    // Not in stream mode, the player gets the local file of the item.
    QCOMPARE(player()->source, QUrl::fromLocalFile(list.at(1).getLocalContentPath()));
    QVERIFY(player()->playing);
    QCOMPARE(m_state->position(), std::chrono::milliseconds(startSeconds * 1000));
    // A seek happens only for a non-zero start; starting at 0 leaves the fake's seek list empty.
    QCOMPARE(player()->seeks, startSeconds ? QList<qint64>{startSeconds * 1000} : QList<qint64>{});
    // The row exists from the first play on.
    QCOMPARE(userRows(QStringLiteral("SELECT id FROM media_activities WHERE content_id = ?"), {list.at(1).id}).size(), 1);
  }

  // Only downloaded items enter the play list; with files for 2 and 4, the requested id 4 is the
  // second of two, so it has no next item and id 2 before it.
  void onlyDownloadedItemsPlay() {
    const QList<MediaContent> list = album(5, {2, 4});
    QCOMPARE(play(list.at(3), list), std::nullopt);
    QCOMPARE(m_state->currentContents().size(), 2);
    QCOMPARE(m_state->currentContents().at(0).id, 2);
    QCOMPARE(m_state->currentContents().at(1).id, 4);
    QCOMPARE(m_state->sources().size(), 2);
    QCOMPARE(keyOf(m_state->currentContent()), list.at(3).toKey());
    QCOMPARE(m_state->getNextContent(), std::nullopt);
    QCOMPARE(keyOf(m_state->getPrevContent()), list.at(1).toKey());

    // Nothing of the album on disk: nothing can start.
    MediaProviderAudioplayers fresh(nullptr, [] { return std::make_unique<FakeAudioPlayer>(); });
    // Three items and none of them on disk.
    const QList<MediaContent> none = album(3, {});
    // With nothing downloaded the request fails with an error string instead of nullopt, and
    // nothing starts.
    QCOMPARE(QCoro::waitFor(fresh.playPauseResumeFromList(none.at(1), none)), QStringLiteral("Invalid start index: 0"));
    QVERIFY(!fresh.isPlaying());
  }

  // In stream mode each video item of the list is rejected with its own toast: three items give
  // three toasts with the same text and second argument.
  void streamModeRefusesPlaylistVideos() {
    m_state->setStreamMode(true);
    QList<MediaContent> list;
    for (int id = 1; id <= 3; ++id) {
      MediaContent c = item(id, false);
      c.isYoutubeItem = true;
      // Each video item gets its own uuid and address, as distinct playlist entries.
      c.cpItemUuid = QStringLiteral("uuid-") + QString::number(id);
      c.youtubeUrl = QStringLiteral("https://www.youtube.example/watch?v=") + QString::number(id);
      list << c;
    }
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    // Here the error names index 2, the requested item's place in the full list.
    QCOMPARE(play(list.at(2), list), QStringLiteral("Invalid start index: 2"));
    QCOMPARE(toasts.size(), 3);
    for (const QList<QVariant> &args : toasts) {
      QCOMPARE(args.at(0).toString(), QStringLiteral("Youtube items are not supported in stream mode"));
      QCOMPARE(args.at(1).toInt(), 2000);
    }
    QVERIFY(!m_state->isPlaying());
  }

  // In stream mode an item without a stream address and one with a non-web address are both
  // dropped with a toast each, leaving one source: the requested item.
  void streamModeSources() {
    m_state->setStreamMode(true);
    QList<MediaContent> list = album(3, {});
    // streamUrl is an optional; reset leaves the first item with no address at all.
    list[0].streamUrl.reset();
    list[1].streamUrl = QUrl(QStringLiteral("file:///etc/passwd"));
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    QCOMPARE(play(list.at(2), list), std::nullopt);
    // In stream mode the player gets the stream address, not a local file.
    QCOMPARE(player()->source, *list.at(2).streamUrl);
    QCOMPARE(m_state->sources().size(), 1);
    QCOMPARE(toasts.size(), 2);
    // The toast names the dropped item by its title.
    QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("downloadUri is null for ") + list.at(0).title);
    // Only web addresses reach the player.
    QCOMPARE(toasts.at(1).at(0).toString(), QStringLiteral("unsupported stream address for ") + list.at(1).title);
  }

  // Asking again for the track that is current: paused within two seconds of the end restarts at 0
  // (3:58 of 4:00), paused three seconds before the end resumes (3:57), and playing pauses.
  void playOnCurrentItem_data() {
    QTest::addColumn<bool>("pausedFirst");
    QTest::addColumn<int>("positionSeconds");
    QTest::addColumn<int>("durationSeconds");
    QTest::addColumn<bool>("expectPlaying");
    QTest::addColumn<int>("expectPosition");
    QTest::newRow("paused at 3:58 of 4:00 restarts") << true << 238 << 240 << true << 0;
    QTest::newRow("paused at 3:57 of 4:00 resumes") << true << 237 << 240 << true << 237;
    QTest::newRow("playing pauses") << false << 100 << 240 << false << 100;
  }
  void playOnCurrentItem() {
    QFETCH(bool, pausedFirst);
    QFETCH(int, positionSeconds);
    QFETCH(int, durationSeconds);
    QFETCH(bool, expectPlaying);
    QFETCH(int, expectPosition);
    const QList<MediaContent> list = album(2, {1, 2});
    playAt(list.at(0), list, positionSeconds, durationSeconds);
    // Pausing first makes the repeated request a resume or restart instead of a pause.
    if (pausedFirst) m_state->togglePlayPause();
    QCOMPARE(m_state->isPlaying(), !pausedFirst);
    // Kept to show that the repeated request reuses the same player.
    FakeAudioPlayer *before = player();

    QCOMPARE(play(list.at(0), list), std::nullopt);
    QCOMPARE(player(), before); // the same track goes on, no new player
    QCOMPARE(m_state->isPlaying(), expectPlaying);
    QCOMPARE(player()->playing, expectPlaying);
    QCOMPARE(m_state->position(), std::chrono::milliseconds(expectPosition * 1000));
    // A seek to 0 is recorded only in the restart case.
    QCOMPARE(player()->seeks.contains(0), expectPosition == 0);
  }

  // Another item of the playing list gets a new player, and the old position and duration are
  // dropped with the old track.
  void otherItemOfAlbumStartsIt() {
    const QList<MediaContent> list = album(3, {1, 2, 3});
    playAt(list.at(0), list, 50, 240);
    FakeAudioPlayer *before = player();
    QCOMPARE(play(list.at(2), list), std::nullopt);
    QVERIFY(player() != before);
    QCOMPARE(keyOf(m_state->currentContent()), list.at(2).toKey());
    // Nothing of the previous track stays with the new one.
    QCOMPARE(m_state->position(), 0ms);
    QCOMPARE(m_state->duration(), std::nullopt);
    QCOMPARE(player()->source, QUrl::fromLocalFile(list.at(2).getLocalContentPath()));
  }

  // seekRight jumps 15 seconds only if that stays within the 240-second duration: 220 gives 235,
  // 225 gives exactly 240, and 230 would give 245, so nothing happens; seekLeft goes back 15,
  // never below 0; seek goes to the given time.
  void seeking_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("positionSeconds");
    QTest::addColumn<int>("expectSeconds");
    QTest::addColumn<bool>("expectSeek");
    QTest::newRow("right at 3:50 of 4:00 does nothing") << "right" << 230 << 230 << false;
    QTest::newRow("right at 3:40 goes to 3:55") << "right" << 220 << 235 << true;
    QTest::newRow("right at 3:45 reaches the end") << "right" << 225 << 240 << true;
    QTest::newRow("left at 0:10 goes to 0") << "left" << 10 << 0 << true;
    QTest::newRow("left at 1:00 goes to 0:45") << "left" << 60 << 45 << true;
    QTest::newRow("seek to 2:00") << "seek" << 30 << 120 << true;
  }
  void seeking() {
    QFETCH(QString, op);
    QFETCH(int, positionSeconds);
    QFETCH(int, expectSeconds);
    QFETCH(bool, expectSeek);
    const QList<MediaContent> list = album(1, {1});
    playAt(list.at(0), list, positionSeconds, 240);
    // The list is cleared so that only the seek from the operation below is compared.
    player()->seeks.clear();
    if (op == u"right") m_state->seekRight();
    else if (op == u"left") m_state->seekLeft();
    else m_state->seek(120s);
    QCOMPARE(m_state->position(), std::chrono::milliseconds(expectSeconds * 1000));
    QCOMPARE(player()->seeks, expectSeek ? QList<qint64>{expectSeconds * 1000} : QList<qint64>{});
    // Remaining time is the duration minus the new position, e.g. 240 - 235 = 5 seconds.
    QCOMPARE(m_state->remainingDuration(), std::optional(std::chrono::milliseconds((240 - expectSeconds) * 1000)));
  }

  // Starting from speed 1 set in init(), each cycleSpeed call goes 1.25, 1.5, 1.75, 2, then back
  // to 1; each step reaches the provider, the player and the stored preference.
  void speed() {
    const QList<MediaContent> list = album(1, {1});
    QCOMPARE(play(list.at(0), list), std::nullopt);
    const QList<double> expected{1.25, 1.5, 1.75, 2, 1, 1.25};
    for (double rate : expected) {
      m_state->cycleSpeed();
      QCOMPARE(m_state->playbackRate(), rate);
      QCOMPARE(player()->rate, rate);
      QCOMPARE(UserPref::shared().mediaPlaySpeed(), rate);
    }
  }

  // The stored speed 1.5 applies to a type-1 item, but the type-3 item of album 10000007 below
  // plays at 1 while the stored preference stays 1.5.
  void recitationPlaysAtSpeedOne() {
    QCoro::waitFor(prefs().setDouble(QStringLiteral("media_play_speed"), 1.5));
    const QList<MediaContent> server{item(1)};
    QCOMPARE(play(server.at(0), server), std::nullopt);
    QCOMPARE(m_state->playbackRate(), 1.5);
    QCOMPARE(player()->rate, 1.5);

    // A different album, so a new player is set up and the speed is applied to it afresh.
    const QList<MediaContent> recitations{item(20000001, true, 3, 10000007)};
    QCOMPARE(play(recitations.at(0), recitations), std::nullopt);
    QCOMPARE(m_state->playbackRate(), 1.0);
    QCOMPARE(player()->rate, 1.0);
    QCOMPARE(UserPref::shared().mediaPlaySpeed(), 1.5);
  }

  // cycleLoopMode goes off, one, all, off; only "one" sets the player's release mode to loop, and
  // all other modes leave it at release.
  void loopModeCycle() {
    const QList<MediaContent> list = album(1, {1});
    QCOMPARE(play(list.at(0), list), std::nullopt);
    QCOMPARE(player()->releaseMode, AudioReleaseMode::release);
    m_state->cycleLoopMode();
    QCOMPARE(m_state->loopMode(), AudioLoopModeX::one);
    QCOMPARE(player()->releaseMode, AudioReleaseMode::loop);
    // A new player keeps looping one.
    QCOMPARE(play(item(2, true, 1, kAlbum + 1), {item(2, true, 1, kAlbum + 1)}), std::nullopt);
    QCOMPARE(player()->releaseMode, AudioReleaseMode::loop);
    m_state->cycleLoopMode();
    QCOMPARE(m_state->loopMode(), AudioLoopModeX::all);
    QCOMPARE(player()->releaseMode, AudioReleaseMode::release);
    m_state->cycleLoopMode();
    QCOMPARE(m_state->loopMode(), AudioLoopModeX::off);
    QCOMPARE(player()->releaseMode, AudioReleaseMode::release);
  }

  // Two cycleLoopMode calls from off reach "all"; see loopModeCycle.
  void completion_data() {
    QTest::addColumn<int>("loops"); // cycleLoopMode calls: 0 off, 2 all
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<int>("expectIndex"); // -1: stops
    QTest::newRow("off, middle item: next") << 0 << 1 << 2;
    // With loop off, the end of the last track stops: same player, position 0, paused, still on
    // that track.
    QTest::newRow("off, last item: stops at 0") << 0 << 2 << -1;
    // With loop all, the end of the last track wraps to the first.
    QTest::newRow("all, last item: first") << 2 << 2 << 0;
    QTest::newRow("all, middle item: next") << 2 << 0 << 1;
  }
  void completion() {
    QFETCH(int, loops);
    QFETCH(int, startIndex);
    QFETCH(int, expectIndex);
    const QList<MediaContent> list = album(3, {1, 2, 3});
    for (int i = 0; i < loops; ++i)
      m_state->cycleLoopMode();
    // Playing at 239 of 240 seconds, so the completed signal below comes at the track's end.
    playAt(list.at(startIndex), list, 239, 240);
    FakeAudioPlayer *before = player();
    // The fake's completed signal is emitted directly, as a real player would at the end of a
    // track.
    emit before->completed();
    if (expectIndex < 0) {
      QCOMPARE(player(), before);
      QCOMPARE(m_state->position(), 0ms);
      QVERIFY(!m_state->isPlaying());
      QCOMPARE(keyOf(m_state->currentContent()), list.at(startIndex).toKey());
      return;
    }
    // The next start waits for its progress row.
    QTRY_COMPARE(keyOf(m_state->currentContent()), list.at(expectIndex).toKey());
    QTRY_VERIFY(m_state->isPlaying());
    // A move to another track always brings a new player.
    QVERIFY(player() != before);
    QCOMPARE(player()->source, QUrl::fromLocalFile(list.at(expectIndex).getLocalContentPath()));
  }

  void nextAndPrevious() {
    const QList<MediaContent> list = album(3, {1, 2, 3});
    QCOMPARE(play(list.at(0), list), std::nullopt);
    // The first item of the list has no previous item.
    QCOMPARE(m_state->getPrevContent(), std::nullopt);
    QCoro::waitFor(m_state->playNext());
    QCOMPARE(keyOf(m_state->currentContent()), list.at(1).toKey());
    QCoro::waitFor(m_state->playNext());
    QCOMPARE(keyOf(m_state->currentContent()), list.at(2).toKey());
    FakeAudioPlayer *last = player();
    QCoro::waitFor(m_state->playNext()); // none after the last
    QCOMPARE(player(), last);
    QCOMPARE(keyOf(m_state->currentContent()), list.at(2).toKey());
    QCoro::waitFor(m_state->playPrev());
    QCOMPARE(keyOf(m_state->currentContent()), list.at(1).toKey());
    QVERIFY(m_state->isPlaying());
  }

  // A start that cannot find a source after something played: the old
  // player is released, so nothing may claim to play.
  void failedStartAfterPlayingClearsState_data() {
    QTest::addColumn<bool>("streamMode");
    QTest::addColumn<QString>("expected");
    // Another album whose items have no file: the request fails with index 0.
    QTest::newRow("another album, nothing downloaded") << false << QStringLiteral("Invalid start index: 0");
    // Stream mode with playlist video items: every item is refused, and the error names the
    // requested index 1.
    QTest::newRow("stream mode, playlist videos") << true << QStringLiteral("Invalid start index: 1");
  }
  void failedStartAfterPlayingClearsState() {
    QFETCH(bool, streamMode);
    QFETCH(QString, expected);
    const QList<MediaContent> list = album(2, {1, 2});
    playAt(list.at(0), list, 30, 240);
    QVERIFY(m_state->isPlaying());
    // A QPointer, because the provider may delete the old player when it releases it.
    QPointer<FakeAudioPlayer> old = player();
    QList<MediaContent> other;
    for (int id = 1; id <= 2; ++id) {
      // Same ids as the playing list but in album kAlbum + 1 and not downloaded, so none of them
      // can start from a file.
      MediaContent c = item(id, false, 1, kAlbum + 1);
      if (streamMode) {
        c.isYoutubeItem = true;
        c.cpItemUuid = QStringLiteral("uuid-") + QString::number(id);
      }
      other << c;
    }
    // Stream mode is switched on only after the first play, so that play used local files.
    if (streamMode) m_state->setStreamMode(true);
    QSignalSpy changed(m_state, &MediaProviderAudioplayers::changed);
    QCOMPARE(play(other.at(1), other), expected);
    // The old player is either deleted or no longer the current one.
    QVERIFY(old.isNull() || old != player());
    QVERIFY(!m_state->isPlaying());
    QVERIFY(!m_state->isLoading());
    QCOMPARE(m_state->position(), 0ms);
    QCOMPARE(m_state->duration(), std::nullopt);
    QVERIFY(changed.size() >= 1);
    // The released player's late reports change nothing.
    if (old) old->report(100, 240);
    QVERIFY(!m_state->isPlaying());
  }

  // A track whose file was deleted leaves the play list: next, previous and
  // the end of a track go past it.
  void deletedTrackIsSkipped_data() {
    // Column comments: step picks how the move is made, and expectIndex -1 means the start item
    // stays.
    QTest::addColumn<QString>("step"); // next, prev, complete, removed
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<QList<int>>("deleted"); // indexes whose file goes
    QTest::addColumn<int>("expectIndex");    // -1: stays on the start item
    QTest::addColumn<int>("listSize");
    // Start at 0 with index 1 gone: next goes to index 2, and three items remain.
    QTest::newRow("next over one") << "next" << 0 << QList<int>{1} << 2 << 3;
    QTest::newRow("prev over one") << "prev" << 3 << QList<int>{2} << 1 << 3;
    // Start at 1 with indexes 2 and 3 gone: no next item, the track stays, and two items remain.
    QTest::newRow("next over the last two") << "next" << 1 << QList<int>{2, 3} << -1 << 2;
    // Start at 0 with indexes 1 and 2 gone: the end of the track leads to index 3, and two items
    // remain.
    QTest::newRow("end of track over one") << "complete" << 0 << QList<int>{1, 2} << 3 << 2;
    // The provider is told of the removal through removeContent, so the list shrinks before any
    // move.
    QTest::newRow("told by the album page") << "removed" << 0 << QList<int>{1} << 2 << 3;
  }
  void deletedTrackIsSkipped() {
    QFETCH(QString, step);
    QFETCH(int, startIndex);
    QFETCH(QList<int>, deleted);
    QFETCH(int, expectIndex);
    QFETCH(int, listSize);
    const QList<MediaContent> list = album(4, {1, 2, 3, 4});
    // Playing at 239 of 240 seconds, so the "complete" step is a real track end.
    playAt(list.at(startIndex), list, 239, 240);
    for (int index : deleted) {
      QVERIFY(QFile::remove(list.at(index).getLocalContentPath()));
      // Only the "removed" rows tell the provider; in the others it has to find the missing files
      // on its own when it moves.
      if (step == u"removed") m_state->removeContent(list.at(index).toKey());
    }
    if (step == u"removed") {
      QCOMPARE(m_state->currentContents().size(), listSize);
      QCOMPARE(keyOf(m_state->getNextContent()), list.at(expectIndex).toKey());
    }
    FakeAudioPlayer *before = player();
    if (step == u"prev") QCoro::waitFor(m_state->playPrev());
    else if (step == u"complete") emit before->completed();
    else QCoro::waitFor(m_state->playNext());
    // -1 expects the track to stay on the start item.
    const QString expectKey = list.at(expectIndex < 0 ? startIndex : expectIndex).toKey();
    QTRY_COMPARE(keyOf(m_state->currentContent()), expectKey);
    QCOMPARE(m_state->currentContents().size(), listSize);
    QCOMPARE(m_state->sources().size(), listSize);
    // Every item left in the list has its file.
    for (const MediaContent &c : m_state->currentContents()) QVERIFY(c.isDownloaded());
    if (expectIndex < 0) {
      QCOMPARE(player(), before);
      QCOMPARE(m_state->getNextContent(), std::nullopt);
      return;
    }
    QTRY_VERIFY(m_state->isPlaying());
    QCOMPARE(player()->source, QUrl::fromLocalFile(list.at(expectIndex).getLocalContentPath()));
  }

  // The playing track's own file going does not stop it or take it from the list.
  void deletedCurrentTrackStays() {
    // Removing the current track's key keeps it current; next goes from it to item 3, and previous
    // from item 3 goes past it to item 1, leaving two items.
    const QList<MediaContent> list = album(3, {1, 2, 3});
    playAt(list.at(1), list, 20, 240);
    QVERIFY(QFile::remove(list.at(1).getLocalContentPath()));
    m_state->removeContent(list.at(1).toKey());
    QCoro::waitFor(m_state->playNext());
    QCOMPARE(keyOf(m_state->currentContent()), list.at(2).toKey());
    QCoro::waitFor(m_state->playPrev());
    QCOMPARE(keyOf(m_state->currentContent()), list.at(0).toKey());
    QCOMPARE(m_state->currentContents().size(), 2);
  }

  // What the dialog answers becomes the path saved to: a file URL, or the
  // bare path Qt's dialog gives for a typed name; never a remote address,
  // a relative name or a folder. The file's own type is kept.
  void dialogAnswersBecomePaths_data() {
    QTest::addColumn<QUrl>("answer");
    QTest::addColumn<QString>("path");
    QTest::newRow("file URL") << QUrl::fromLocalFile(QStringLiteral("/tmp/a/b.mp3")) << QStringLiteral("/tmp/a/b.mp3");
    // A bare path without a scheme is taken as it stands.
    QTest::newRow("bare path") << QUrl(QStringLiteral("/tmp/a/b.mp3")) << QStringLiteral("/tmp/a/b.mp3");
    QTest::newRow("bare, Bengali and a blank") << QUrl(QStringLiteral("/tmp/a/সুর ১.mp3"))
                                               << QStringLiteral("/tmp/a/সুর ১.mp3");
    // The # and % stay literal characters of the file name.
    QTest::newRow("bare with # and %") << QUrl(QStringLiteral("/tmp/a/song#1 100%.mp3"))
                                       << QStringLiteral("/tmp/a/song#1 100%.mp3");
    // A name without a suffix gets ".mp3" added.
    QTest::newRow("bare without the type") << QUrl(QStringLiteral("/tmp/a/b")) << QStringLiteral("/tmp/a/b.mp3");
    // A different suffix is kept and ".mp3" is appended: b.wav becomes b.wav.mp3.
    QTest::newRow("other type") << QUrl::fromLocalFile(QStringLiteral("/tmp/a/b.wav"))
                                << QStringLiteral("/tmp/a/b.wav.mp3");
    QTest::newRow("relative") << QUrl(QStringLiteral("b.mp3")) << QString();
    QTest::newRow("remote") << QUrl(QStringLiteral("http://127.0.0.1/b.mp3")) << QString();
    QTest::newRow("host without scheme") << QUrl(QStringLiteral("//127.0.0.1/b.mp3")) << QString();
    QTest::newRow("folder") << QUrl::fromLocalFile(QDir::tempPath()) << QString();
    QTest::newRow("empty") << QUrl() << QString();
  }
  void dialogAnswersBecomePaths() {
    QFETCH(QUrl, answer);
    QFETCH(QString, path);
    // The second argument is the suffix the saved path must end with.
    QCOMPARE(SaveFileChooser::acceptedPath(answer, QStringLiteral("mp3")), path);
  }

  // "Share" of a downloaded track: the save dialog is asked with the title,
  // the file's name and its type, and the file is copied where it answers.
  void shareSavesThroughTheDialog_data() {
    QTest::addColumn<bool>("withView");
    QTest::addColumn<QString>("answer"); // a file name in the target folder; "" cancels; "http" a remote URL
    QTest::addColumn<QString>("saved");  // the file expected there; "" none
    QTest::addColumn<QString>("toast");  // what is said after it; "" nothing
    const QString failed = QStringLiteral("something went wrong while picking the location");
    // The suggested name comes from the item's english field plus the suffix, "item-7.mp3".
    QTest::newRow("saved under the suggested name") << true << "item-7.mp3" << "item-7.mp3" << "";
    // The typed name has no suffix, so ".mp3" is added to it.
    QTest::newRow("another name, its type added") << true << "গান" << "গান.mp3" << "";
    QTest::newRow("cancelled: nothing said") << true << "" << "" << "";
    // A remote answer is refused with the failure toast.
    QTest::newRow("not a local file") << true << "http" << "" << failed;
    // With no view attached the dialog is never opened, so asked stays 0 and the failure toast
    // follows.
    QTest::newRow("no dialog can be shown") << false << "item-7.mp3" << "" << failed;
  }
  void shareSavesThroughTheDialog() {
    QFETCH(bool, withView);
    QFETCH(QString, answer);
    QFETCH(QString, saved);
    QFETCH(QString, toast);
    QTemporaryDir target;
    QVERIFY(target.isValid());
    const MediaContent track = item(7);
    {
      QFile file(track.getLocalContentPath());
      QVERIFY(file.open(QIODevice::WriteOnly));
      // Known bytes, so the copy can be compared with the source.
      file.write("ID3 audio bytes");
    }
    SaveFileChooser chooser(nullptr);
    chooser.install();
    // The guard clears FileUtilMedia's save dialog on every way out of the test, QCOMPARE's early
    // returns included, so later tests cannot reach this stack chooser.
    const auto restore = qScopeGuard([] { FileUtilMedia::shared().setSaveDialog({}); });
    // Only a chooser with a view can show the dialog.
    if (withView) chooser.attachView();
    int asked = 0;
    connect(&chooser, &SaveFileChooser::openRequested, this, [&] {
      ++asked;
      // Marks the dialog as visible before it answers.
      chooser.dialogShown();
      QCOMPARE(chooser.title(), QStringLiteral("Save পর্ব 7"));
      QCOMPARE(chooser.selectedFile().fileName(), QStringLiteral("item-7.mp3"));
      QCOMPARE(chooser.nameFilters(), QStringList{QStringLiteral("MP3 audio (*.mp3)")});
      QCOMPARE(chooser.defaultSuffix(), QStringLiteral("mp3"));
      QVERIFY(chooser.isAsking());
      // The dialog answers later, as a person would.
      QTimer::singleShot(0, &chooser, [&chooser, answer, &target] {
        if (answer.isEmpty()) chooser.reject();
        else if (answer == u"http") chooser.accept(QUrl(QStringLiteral("http://127.0.0.1/x.mp3")));
        else chooser.accept(QUrl::fromLocalFile(target.filePath(answer)));
      });
    });
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    QCoro::waitFor(FileUtilMedia::shared().shareContent(track));
    QCOMPARE(asked, withView ? 1 : 0);
    // No question stays open after any outcome: saved, cancelled or failed.
    QVERIFY(!chooser.isAsking());
    if (saved.isEmpty()) {
      QCOMPARE(toasts.size(), toast.isEmpty() ? 0 : 1);
      if (!toast.isEmpty()) QCOMPARE(toasts.first().first().toString(), toast);
      // On cancel or failure no file appears in the target folder.
      QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList());
      return;
    }
    QCOMPARE(toasts.size(), 1);
    const QString path = target.filePath(saved);
    // On success exactly one toast names the full saved path.
    QCOMPARE(toasts.first().first().toString(), QStringLiteral("File saved at: ") + path);
    QFile copy(path);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("ID3 audio bytes"));
  }

  // A chosen file that exists is replaced only when the user says so; the
  // track's own file is never its copy.
  void shareAsksBeforeReplacing_data() {
    QTest::addColumn<QString>("first");  // the name chosen first; "track" the track's own file
    QTest::addColumn<bool>("replace");   // the answer to the replace question
    QTest::addColumn<QString>("second"); // the name chosen after a "no"
    QTest::addColumn<QString>("toast");  // its start, "saved" for "File saved at: " + the file
    // An existing old.mp3 is chosen and the replace is confirmed.
    QTest::newRow("replace confirmed") << "old.mp3" << true << "" << "saved";
    // The replace is declined, the dialog reopens, and new.mp3 is chosen.
    QTest::newRow("declined, then another name") << "old.mp3" << false << "new.mp3" << "saved";
    // Choosing the track's own file still asks the question, and the toast then refuses with "This
    // is the track's own file".
    QTest::newRow("the track's own file") << "track" << true << "" << "This is the track's own file";
  }
  void shareAsksBeforeReplacing() {
    QFETCH(QString, first);
    QFETCH(bool, replace);
    QFETCH(QString, second);
    QFETCH(QString, toast);
    QTemporaryDir target;
    QVERIFY(target.isValid());
    const MediaContent track = item(7);
    auto write = [](const QString &path, const QByteArray &bytes) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(bytes);
    };
    write(track.getLocalContentPath(), "ID3 audio bytes");
    // An existing file under the target name is what raises the replace question.
    write(target.filePath(QStringLiteral("old.mp3")), "older file");
    const QString firstPath = first == u"track" ? track.getLocalContentPath() : target.filePath(first);
    // The second answer differs from the first only when the first was declined.
    const QString finalPath = second.isEmpty() ? firstPath : target.filePath(second);

    SaveFileChooser chooser(nullptr);
    chooser.install();
    const auto restore = qScopeGuard([] { FileUtilMedia::shared().setSaveDialog({}); });
    chooser.attachView();
    int opened = 0;
    int questions = 0;
    // The first opening answers with firstPath, any later one with finalPath.
    connect(&chooser, &SaveFileChooser::openRequested, this, [&] {
      ++opened;
      chooser.dialogShown();
      const QString path = opened == 1 ? firstPath : finalPath;
      QTimer::singleShot(0, &chooser, [&chooser, path] { chooser.accept(QUrl::fromLocalFile(path)); });
    });
    connect(&chooser, &SaveFileChooser::replaceRequested, this, [&] {
      ++questions;
      QVERIFY(chooser.isConfirmingReplace());
      QCOMPARE(chooser.replaceQuestion(),
               QStringLiteral("\"") + QFileInfo(firstPath).fileName() +
                   QStringLiteral("\" already exists. Do you want to replace it?"));
      // The replace answer also comes on a later event-loop turn.
      QTimer::singleShot(0, &chooser, [&chooser, replace] {
        if (replace) chooser.confirmReplace();
        else chooser.declineReplace();
      });
    });
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    QCoro::waitFor(FileUtilMedia::shared().shareContent(track));
    QCOMPARE(questions, 1);
    // Declining reopens the dialog once.
    QCOMPARE(opened, replace ? 1 : 2);
    // The reopened dialog starts at the first choice.
    if (!replace) QCOMPARE(chooser.selectedFile(), QUrl::fromLocalFile(firstPath)); // back where the user was
    QVERIFY(!chooser.isAsking());
    QCOMPARE(toasts.size(), 1);
    const QString shown = toasts.first().first().toString();
    if (toast == u"saved") QCOMPARE(shown, QStringLiteral("File saved at: ") + finalPath);
    else QVERIFY2(shown.startsWith(toast), qPrintable(shown));

    auto bytes = [](const QString &path) {
      QFile file(path);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
    };
    // The download is never lost, a declined file never touched.
    QCOMPARE(bytes(track.getLocalContentPath()), QByteArray("ID3 audio bytes"));
    // old.mp3 gets the track's bytes only when it was chosen and the replace was confirmed.
    QCOMPARE(bytes(target.filePath(QStringLiteral("old.mp3"))),
             first == u"old.mp3" && replace ? QByteArray("ID3 audio bytes") : QByteArray("older file"));
    QCOMPARE(bytes(finalPath), QByteArray("ID3 audio bytes"));
    // Nothing half-written is left beside the copy or the track.
    QStringList expected{QStringLiteral("old.mp3")};
    if (!second.isEmpty()) expected << second;
    expected.sort();
    QCOMPARE(QDir(target.path()).entryList(QDir::Files, QDir::Name), expected);
    const QFileInfo own(track.getLocalContentPath());
    // The name pattern catches any temporary file named after the track in its folder.
    QCOMPARE(QDir(own.absolutePath()).entryList({own.fileName() + QLatin1Char('*')}, QDir::Files),
             QStringList{own.fileName()});
  }

  // The copy behind Share: through a file beside the target, renamed into place.
  void saveCopy_data() {
    // "self" targets the source itself and "self by link" a symlink to it; other values are names
    // in a fresh folder.
    QTest::addColumn<QString>("target"); // in a fresh folder; "self", "self by link"
    QTest::addColumn<bool>("saved");
    QTest::newRow("new file") << "copy.mp3" << true;
    QTest::newRow("over an older file") << "older.mp3" << true;
    QTest::newRow("the source itself") << "self" << false;
    QTest::newRow("the source through a link") << "self by link" << false;
    // A missing folder and an existing folder as target both fail.
    QTest::newRow("a folder that does not exist") << "missing/copy.mp3" << false;
    QTest::newRow("a folder") << "folder" << false;
  }
  void saveCopy() {
    QFETCH(QString, target);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("source.mp3"));
    auto write = [](const QString &path, const QByteArray &bytes) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(bytes);
    };
    // 3 << 20 is 3,145,728 bytes; with "end" the source is 3,145,731 bytes.
    write(source, QByteArray(3 << 20, 'a') + "end"); // more than one chunk
    write(dir.filePath(QStringLiteral("older.mp3")), "older");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // A symlink to the source; copying onto it has to be refused like copying onto the source
    // itself.
    QVERIFY(QFile::link(source, dir.filePath(QStringLiteral("link.mp3"))));
    const QString path = target == u"self"           ? source
                         : target == u"self by link" ? dir.filePath(QStringLiteral("link.mp3"))
                                                     : dir.filePath(target);
    // The folder listing before the copy; comparing it with the one after shows any leftover
    // temporary file.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

    const std::optional<QString> error = FileUtilMedia::saveCopy(source, path);
    // nullopt means the copy was saved.
    QCOMPARE(!error.has_value(), saved);
    QFile in(source);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray original = in.readAll();
    // The source is unchanged whatever the outcome.
    QCOMPARE(original.size(), (3 << 20) + 3);
    if (saved) {
      QFile out(path);
      QVERIFY(out.open(QIODevice::ReadOnly));
      QCOMPARE(out.readAll(), original);
    }
    QStringList after = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    QStringList expected = before;
    // A new name joins the listing; an overwritten name such as older.mp3 is already in it.
    if (saved && !expected.contains(target)) expected << target;
    expected.sort();
    after.sort();
    QCOMPARE(after, expected);
  }

  // The view going away answers an open question with a cancel.
  void shareDialogClosedWithItsView() {
    SaveFileChooser chooser(nullptr);
    // The view is attached but the chooser is not installed, so choose is called directly.
    chooser.attachView();
    connect(&chooser, &SaveFileChooser::openRequested, &chooser, [&chooser] {
      chooser.dialogShown();
      // The view goes away on a later turn, while the question is still open.
      QTimer::singleShot(0, &chooser, [&chooser] { chooser.detachView(); });
    });
    // choose starts asking at once, before its task is awaited.
    auto asked = chooser.choose(QStringLiteral("Save x"), QStringLiteral("x.mp3"), QStringLiteral("mp3"));
    QVERIFY(chooser.isAsking());
    // Losing the view answers the question with nullopt, the same as a cancel.
    QCOMPARE(QCoro::waitFor(std::move(asked)), std::nullopt);
    QCOMPARE(chooser.viewCount(), 0);
  }

  // A Share whose question was left without Save or Cancel still answers,
  // and the next Share opens the dialog again and saves.
  void everyShareAnswers_data() {
    // "not shown": the first opening is ignored; "closed": the dialog shows and closes without an
    // answer.
    QTest::addColumn<QString>("left"); // how the first question is left
    QTest::newRow("no view showed the dialog") << "not shown";
    QTest::newRow("the dialog closed without an answer") << "closed";
  }
  void everyShareAnswers() {
    QFETCH(QString, left);
    QTemporaryDir target;
    QVERIFY(target.isValid());
    const MediaContent track = item(7);
    {
      QFile file(track.getLocalContentPath());
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("ID3 audio bytes");
    }
    SaveFileChooser chooser(nullptr);
    chooser.install();
    const auto restore = qScopeGuard([] { FileUtilMedia::shared().setSaveDialog({}); });
    chooser.attachView();
    int asked = 0;
    connect(&chooser, &SaveFileChooser::openRequested, this, [&] {
      // Only the first opening is left without an answer; every later one saves to copy.mp3.
      if (++asked == 1) {
        if (left == u"closed") {
          chooser.dialogShown();
          QTimer::singleShot(0, &chooser, [&chooser] { chooser.dialogClosed(); });
        }
        return;
      }
      chooser.dialogShown();
      QTimer::singleShot(0, &chooser, [&chooser, &target] {
        chooser.dialogClosed(); // hidden first, then the answer
        chooser.accept(QUrl::fromLocalFile(target.filePath(QStringLiteral("copy.mp3"))));
      });
    });
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    // The first share is started but not awaited; QTRY_VERIFY below runs the event loop until its
    // question ends.
    auto first = FileUtilMedia::shared().shareContent(track);
    // A dialog that was never shown failed; one closed without an answer
    // (Escape, a back key) was the user's cancel, which says nothing.
    const bool failed = left != u"closed";
    QTRY_VERIFY(!chooser.isAsking());
    QCoro::waitFor(std::move(first));
    QCOMPARE(toasts.size(), failed ? 1 : 0);
    if (failed)
      QCOMPARE(toasts.first().first().toString(), QStringLiteral("something went wrong while picking the location"));
    // The second share opens the dialog again and saves.
    QCoro::waitFor(FileUtilMedia::shared().shareContent(track));
    QCOMPARE(asked, 2);
    QCOMPARE(toasts.size(), failed ? 2 : 1);
    QCOMPARE(toasts.last().first().toString(),
             QStringLiteral("File saved at: ") + target.filePath(QStringLiteral("copy.mp3")));
  }

  // Share copies a large track off the UI thread: the event loop goes on
  // turning while it is written, and the copy arrives whole.
  void largeShareKeepsTheWindowAnswering() {
    QTemporaryDir target;
    QVERIFY(target.isValid());
    const MediaContent track = item(8);
    // One MiB per block; 48 blocks make a 48 MiB track, checked below as 48 << 20 = 50,331,648
    // bytes.
    const QByteArray block(1 << 20, 'x');
    {
      QFile file(track.getLocalContentPath());
      QVERIFY(file.open(QIODevice::WriteOnly));
      for (int i = 0; i < 48; ++i) file.write(block);
    }
    // The 48 MiB file is removed on any way out of the test.
    const auto removeTrack = qScopeGuard([track] { QFile::remove(track.getLocalContentPath()); });
    SaveFileChooser chooser(nullptr);
    chooser.install();
    const auto restore = qScopeGuard([] { FileUtilMedia::shared().setSaveDialog({}); });
    chooser.attachView();
    const QString path = target.filePath(QStringLiteral("big.mp3"));
    // A zero-interval timer counts the event-loop turns that happen while the copy runs.
    QTimer ticker;
    ticker.setInterval(0);
    int ticks = 0;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    connect(&chooser, &SaveFileChooser::openRequested, this, [&] {
      chooser.dialogShown();
      QTimer::singleShot(0, &chooser, [&] {
        // Started right before the answer, so only turns during the copy are counted.
        ticker.start();
        chooser.accept(QUrl::fromLocalFile(path));
      });
    });
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    // The final toast stops the ticker, so turns after the copy are not counted.
    connect(&ToastService::shared(), &ToastService::toastRequested, &ticker, &QTimer::stop);
    QCoro::waitFor(FileUtilMedia::shared().shareContent(track));
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.first().first().toString(), QStringLiteral("File saved at: ") + path);
    // At least three turns must pass during the copy.
    QVERIFY2(ticks >= 3, qPrintable(QStringLiteral("the event loop turned %1 times during the copy").arg(ticks)));
    QCOMPARE(QFileInfo(path).size(), qint64(48) << 20);
    // Nothing half-written beside it.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList{QStringLiteral("big.mp3")});
  }

  void replacedPlayerIsNotHeard() {
    const QList<MediaContent> list = album(2, {1, 2});
    playAt(list.at(0), list, 10, 240);
    QPointer<FakeAudioPlayer> old = player();
    bool oldStopped = false;
    // Records whether the old player was told to stop.
    connect(old, &AudioPlayer::stateChanged, this, [&](AudioPlayerState state) {
      if (state == AudioPlayerState::stopped) oldStopped = true;
    });
    QCoro::waitFor(m_state->playNext());
    QVERIFY(old != player());
    QVERIFY(oldStopped); // stopped before its successor came
    // A late report from the old player, if it still exists, must not change the new track's
    // position or duration.
    if (old) old->report(200, 999);
    QCOMPARE(m_state->position(), 0ms);
    QCOMPARE(m_state->duration(), std::nullopt);
  }

  void progressWrites() {
    const QList<MediaContent> list = album(1, {1});
    const MediaContent &c = list.at(0);
    QCOMPARE(play(c, list), std::nullopt);
    // Returns {-1, -1} when the item has no row yet.
    const auto stored = [&] {
      const DbRows rows = userRows(
          QStringLiteral("SELECT \"current_time\", is_completed FROM media_activities WHERE content_id = ? AND album_id = ?"),
          {c.id, c.albumId});
      return rows.isEmpty() ? QPair<qint64, qint64>{-1, -1}
                            : QPair<qint64, qint64>{rows.first().value(QStringLiteral("current_time")).toLongLong(),
                                                    rows.first().value(QStringLiteral("is_completed")).toLongLong()};
    };

    // Without a known duration nothing is stored.
    emit player()->positionChanged(5000);
    // The position report was dropped because no duration was known.
    QCOMPARE(m_state->position(), 0ms);

    // A duration of 100,000 ms makes later position reports count.
    emit player()->durationChanged(100'000);
    emit player()->positionChanged(50'200);
    QCOMPARE(m_state->position(), 50'200ms);
    // 50,200 ms is stored as whole seconds: 50, not completed.
    QTRY_COMPARE(stored(), (QPair<qint64, qint64>{50, 0}));
    QCOMPARE(keyOf(m_state->lastPlayedContent()), c.toKey());

    // Within the same second: no write, no notification.
    QSignalSpy changed(m_state, &MediaProviderAudioplayers::changed);
    // 50,900 ms is still second 50, so nothing changes and nothing is written.
    emit player()->positionChanged(50'900);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(m_state->position(), 50'200ms);

    emit player()->positionChanged(97'100);
    // At 97 of 100 seconds the row is not yet completed.
    QTRY_COMPARE(stored(), (QPair<qint64, qint64>{97, 0}));
    emit player()->positionChanged(98'000);
    // At 98 of 100 seconds the row is marked completed.
    QTRY_COMPARE(stored(), (QPair<qint64, qint64>{98, 1}));

    // Paused: positions are not taken.
    m_state->togglePlayPause();
    // A report of 60,000 ms while paused is ignored, and the row keeps 98.
    emit player()->positionChanged(60'000);
    QCOMPARE(m_state->position(), 98'000ms);
    QTRY_COMPARE(stored(), (QPair<qint64, qint64>{98, 1}));
  }

  // Switching albums while one plays: the old track reports on until its
  // player goes, and none of that is the new item's progress.
  void switchKeepsPositionsWithTheirItem() {
    const QList<MediaContent> first = album(1, {1});
    const QList<MediaContent> second{item(11, true, 1, kAlbum + 1)};
    // The new item has a row with 0 seconds, which the switch reads.
    storeProgress(second.at(0), 0, false);
    playAt(first.at(0), first, 30, 240);
    QPointer<FakeAudioPlayer> old = player();
    // Not awaited yet: the switch is still in progress when the old player reports below.
    auto switching = m_state->playPauseResumeFromList(second.at(0), second);
    // The new item's progress is being read; the old track still plays.
    QVERIFY(old);
    // The old track reports 95 of 240 seconds during the switch.
    old->report(95, 240);
    QCOMPARE(QCoro::waitFor(std::move(switching)), std::nullopt);
    QCOMPARE(keyOf(m_state->currentContent()), second.at(0).toKey());
    // The new item starts at its stored 0, not at the old track's 95.
    QCOMPARE(m_state->position(), 0ms);
    const DbRows rows = userRows(QStringLiteral("SELECT \"current_time\" FROM media_activities WHERE content_id = ?"),
                                 {second.at(0).id});
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(QStringLiteral("current_time")).toLongLong(), 0);
    // The new player's own reports are the new item's.
    player()->report(12, 100);
    QTRY_COMPARE(userRows(QStringLiteral("SELECT \"current_time\" FROM media_activities WHERE content_id = ?"),
                          {second.at(0).id})
                     .first()
                     .value(QStringLiteral("current_time"))
                     .toLongLong(),
                 12);
  }

  // The spinner of a play request shows while the player opens the file and
  // goes with the player's first report; seeking waits for it.
  void loadingShowsUntilThePlayerReports() {
    // New players report nothing until finishLoading, which keeps the provider loading.
    m_holdLoads = true;
    const QList<MediaContent> list = album(2, {1, 2});
    QCOMPARE(play(list.at(0), list), std::nullopt);
    QVERIFY(m_state->isLoading());
    QVERIFY(m_state->isPlaying());
    m_state->seekRight();
    m_state->seek(5000ms);
    // While loading, no seek reaches the player.
    QVERIFY(player()->seeks.isEmpty());
    QSignalSpy changed(m_state, &MediaProviderAudioplayers::changed);
    // The first report ends loading and notifies.
    player()->finishLoading();
    QVERIFY(!m_state->isLoading());
    QVERIFY(m_state->isPlaying());
    QVERIFY(!changed.isEmpty());
    m_state->seek(5000ms);
    // After loading, a seek of 5000 ms goes through.
    QCOMPARE(player()->seeks, QList<qint64>{5000});
  }

  // When the list no longer holds the playing item, a position report only logs a message and
  // writes nothing; the row keeps 0.
  void progressWithoutCurrentItem() {
    const QList<MediaContent> list = album(1, {1});
    QCOMPARE(play(list.at(0), list), std::nullopt);
    emit player()->durationChanged(100'000);
    // The download manager dropped the playing item from the list.
    m_state->syncCurrentContents({});
    // Captures standard output while it exists, so the log line can be checked.
    StdoutCapture out;
    emit player()->positionChanged(30'000);
    QVERIFY(out.text().contains(QStringLiteral("current content is null in positionStream")));
    QCOMPARE(userRows(QStringLiteral("SELECT \"current_time\" FROM media_activities")).first().value(QStringLiteral("current_time")).toLongLong(), 0);
  }

  // The volume is kept from 0 to 100 and given to the player from 0 to 1: 40 becomes 0.4, 250 is
  // clamped to 100.
  void volume() {
    const QList<MediaContent> list = album(1, {1});
    QCOMPARE(play(list.at(0), list), std::nullopt);
    QCOMPARE(player()->volume, 1.0);
    m_state->setCurrentVolume(40);
    QCOMPARE(m_state->volume(), 40.0);
    QCOMPARE(player()->volume, 0.4);
    QCOMPARE(UserPref::shared().currentVolumeData(), 40.0);
    m_state->setCurrentVolume(250);
    QCOMPARE(m_state->volume(), 100.0);
    // Set back to 40 before the new player, to show a new player takes it.
    m_state->setCurrentVolume(40);
    QCOMPARE(play(item(2, true, 1, kAlbum + 1), {item(2, true, 1, kAlbum + 1)}), std::nullopt);
    QCOMPARE(player()->volume, 0.4); // a new player takes the volume
  }

  void sleepTimer() {
    const QList<MediaContent> list = album(1, {1});
    QCOMPARE(play(list.at(0), list), std::nullopt);
    // The argument is in minutes: 1 gives 60 seconds left.
    m_state->setSleepTimer(1);
    QCOMPARE(m_state->sleepTimerSecondsLeft(), std::optional(60));
    QVERIFY(m_state->isSleepTimerRunning());
    // Each tick while playing takes one second: 20 ticks leave 40.
    for (int i = 0; i < 20; ++i)
      m_state->onSleepTimerTick();
    QCOMPARE(m_state->sleepTimerSecondsLeft(), std::optional(40));

    // Paused time does not count.
    m_state->togglePlayPause();
    // Ticks while paused take nothing.
    for (int i = 0; i < 100; ++i)
      m_state->onSleepTimerTick();
    QCOMPARE(m_state->sleepTimerSecondsLeft(), std::optional(40));
    m_state->togglePlayPause();

    // Setting it again starts from the new value.
    m_state->setSleepTimer(1);
    for (int i = 0; i < 59; ++i)
      m_state->onSleepTimerTick();
    QVERIFY(m_state->isPlaying());
    QCOMPARE(m_state->sleepTimerSecondsLeft(), std::optional(1));
    m_state->onSleepTimerTick();
    QVERIFY(!m_state->isPlaying());
    QVERIFY(!player()->playing);
    QCOMPARE(m_state->sleepTimerSecondsLeft(), std::nullopt);
    QVERIFY(!m_state->isSleepTimerRunning());

    // A cleared countdown stops its timer at the next tick.
    m_state->togglePlayPause();
    m_state->setSleepTimer(5);
    // Resetting clears the seconds left, but the timer keeps running until its next tick.
    m_state->resetSleepTimer();
    QCOMPARE(m_state->sleepTimerSecondsLeft(), std::nullopt);
    QVERIFY(m_state->isSleepTimerRunning());
    m_state->onSleepTimerTick();
    QVERIFY(!m_state->isSleepTimerRunning());
    QVERIFY(m_state->isPlaying());
  }

  // Toggling stream mode writes the preference and clears the list, the current content and the
  // player; it also unhides the mini player, while the provider stays initialized.
  void toggleStreamMode() {
    const QList<MediaContent> list = album(2, {1, 2});
    QCOMPARE(play(list.at(0), list), std::nullopt);
    m_state->hideMiniPlayer();
    m_state->toggleStreamMode();
    QVERIFY(m_state->isStreamMode());
    QVERIFY(UserPref::shared().isStreamMode());
    QVERIFY(m_state->currentContents().isEmpty());
    QCOMPARE(m_state->currentContent(), std::nullopt);
    QCOMPARE(m_state->player(), nullptr);
    QVERIFY(!m_state->isPlaying());
    QVERIFY(!m_state->isMiniPlayerHidden());
    QVERIFY(m_state->isInitialized());
    m_state->togglePlayPause(); // no player: nothing happens

    // The next request sets up a new player as usual.
    QCOMPARE(play(list.at(1), list), std::nullopt);
    QVERIFY(m_state->player());
    // In stream mode the player gets the stream address even though the item's file exists.
    QCOMPARE(player()->source, *list.at(1).streamUrl);
    // setStreamMode changes only the provider and leaves the stored preference as it was.
    m_state->setStreamMode(false);
    QVERIFY(!m_state->isStreamMode());
    QVERIFY(UserPref::shared().isStreamMode()); // not written
  }

  // Replacing the list rebuilds the sources in the same order, one per item with matching keys,
  // and leaves the playing player and its source alone.
  void syncCurrentContents() {
    const QList<MediaContent> full = album(4, {2, 4});
    QCOMPARE(play(full.at(3), full), std::nullopt);
    FakeAudioPlayer *playing = player();
    const QUrl source = playing->source;

    const QList<MediaContent> downloaded = album(4, {1, 2, 3, 4});
    m_state->syncCurrentContents(downloaded);
    QList<qint64> ids;
    for (const MediaContent &c : m_state->currentContents())
      ids << c.id;
    QCOMPARE(ids, (QList<qint64>{1, 2, 3, 4}));
    QCOMPARE(m_state->sources().size(), 4);
    for (int i = 0; i < 4; ++i)
      QCOMPARE(m_state->sources().at(i).contentKey, m_state->currentContents().at(i).toKey());
    // The playing track is untouched; the new items are reachable.
    QCOMPARE(player(), playing);
    QCOMPARE(playing->source, source);
    // Before id 4 is now id 3, which was not in the list before.
    QCOMPARE(keyOf(m_state->getPrevContent()), downloaded.at(2).toKey());

    // Shrinking back to ids 2 and 4 shrinks the sources too.
    m_state->syncCurrentContents({downloaded.at(1), downloaded.at(3)});
    ids.clear();
    for (const MediaContent &c : m_state->currentContents())
      ids << c.id;
    QCOMPARE(ids, (QList<qint64>{2, 4}));
    QCOMPARE(m_state->sources().size(), 2);
  }

  // loadOnce reads the stored page segment and takes the most recently updated progress row as the
  // last played content.
  void loadOnce() {
    QCoro::waitFor(prefs().setString(QStringLiteral("page_media_selected_segment"), QStringLiteral("en")));
    const DbRows rows = QCoro::waitFor(DatabaseMethods::tryRawQuery(
        *Repo::shared().dbMain, QStringLiteral("SELECT id FROM media_contents ORDER BY id LIMIT 2")));
    // The sample content database has to hold at least two items.
    QCOMPARE(rows.size(), 2);
    const std::optional<MediaContent> older =
        QCoro::waitFor(Methods::getMediaContent(rows.at(0).value(QStringLiteral("id")).toLongLong()));
    const std::optional<MediaContent> newer =
        QCoro::waitFor(Methods::getMediaContent(rows.at(1).value(QStringLiteral("id")).toLongLong()));
    QVERIFY(older && newer);
    storeProgress(*older, 30, false);
    QTest::qWait(5); // the newer row gets a later update time
    storeProgress(*newer, 40, false);

    QCoro::waitFor(m_state->loadOnce());
    // loadedOnce turns true after the first load.
    QVERIFY(m_state->loadedOnce());
    QCOMPARE(m_state->mediaPageSelectedSegment(), QStringLiteral("en"));
    QCOMPARE(keyOf(m_state->lastPlayedContent()), newer->toKey());

    // Only the first call loads.
    m_state->setMediaPageSelectedSegment(QStringLiteral("latest"));
    QCOMPARE(UserPref::shared().pageMediaSelectedSegment(), QStringLiteral("latest"));
    QCoro::waitFor(m_state->loadOnce());
    QCOMPARE(m_state->mediaPageSelectedSegment(), QStringLiteral("latest"));
  }

  void currentAlbum() {
    // Before anything plays there is no current album.
    QCOMPARE(QCoro::waitFor(m_state->currentAlbum()), std::nullopt);
    const DbRows rows = QCoro::waitFor(DatabaseMethods::tryRawQuery(
        *Repo::shared().dbMain, QStringLiteral("SELECT id, album_id FROM media_contents ORDER BY id LIMIT 1")));
    std::optional<MediaContent> c =
        QCoro::waitFor(Methods::getMediaContent(rows.at(0).value(QStringLiteral("id")).toLongLong()));
    QVERIFY(c);
    // Its file, so that it plays.
    QDir().mkpath(c->getLocalAlbumPath());
    QFile file(c->getLocalContentPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(play(*c, {*c}), std::nullopt);
    const std::optional<MediaAlbum> album = QCoro::waitFor(m_state->currentAlbum());
    QVERIFY(album);
    // The current album is the one the playing item belongs to.
    QCOMPARE(album->id, rows.at(0).value(QStringLiteral("album_id")).toLongLong());
  }

  void checkPreRequirements_data() {
    QTest::addColumn<QString>("program"); // "" : the system's mpv
    QTest::addColumn<bool>("streamMode");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("downloaded");
    QTest::addColumn<QString>("expectStart"); // "" : no error
    // A downloaded item with mpv present passes without any connectivity check.
    QTest::newRow("downloaded, mpv present") << "" << false << false << true << "";
    QTest::newRow("not downloaded") << "" << false << true << false
                                    << "File is not available locally and stream mode is disabled";
    QTest::newRow("stream mode offline") << "" << true << false << false
                                         << "Internet connection required for stream mode";
    QTest::newRow("stream mode online") << "" << true << true << false << "";
    // A missing program gives an error that carries an exception section.
    QTest::newRow("mpv missing") << "/nonexistent/mpv" << false << false << true
                                 << "Error while checking mpv --version\n\nException:\n\n";
    // A program that fails gives an error that carries what it wrote to stderr.
    QTest::newRow("mpv fails") << "failing" << false << false << true
                               << "Error while checking mpv --version\n\nbroken build\n";
  }
  void checkPreRequirements() {
    QFETCH(QString, program);
    QFETCH(bool, streamMode);
    QFETCH(bool, online);
    QFETCH(bool, downloaded);
    QFETCH(QString, expectStart);
    // Rows that use the system's mpv are skipped when it is not installed.
    if (program.isEmpty() && QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty())
      QSKIP("the mpv program is not installed");
    QTemporaryDir dir;
    if (program == u"failing") {
      // A shell script named mpv that writes to stderr and exits with 3.
      program = dir.filePath(QStringLiteral("mpv"));
      QFile script(program);
      QVERIFY(script.open(QIODevice::WriteOnly));
      script.write("#!/bin/sh\necho 'broken build' >&2\nexit 3\n");
      script.close();
      // It must be executable to be run as mpv.
      script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (!program.isEmpty()) m_state->setMpvProgram(program);
    m_state->setStreamMode(streamMode);
    int checks = 0;
    // The connectivity check is replaced by a coroutine that counts calls and returns the row's
    // online flag.
    m_state->setConnectivityCheck([online, &checks]() -> QCoro::Task<bool> {
      ++checks;
      co_return online;
    });
    const std::optional<QString> result = QCoro::waitFor(m_state->checkPreRequirements(item(1, downloaded)));
    // Connectivity is checked once in stream mode and never otherwise.
    QCOMPARE(checks, streamMode ? 1 : 0);
    if (expectStart.isEmpty()) {
      QCOMPARE(result, std::nullopt);
    } else {
      QVERIFY(result);
      // The error only has to start with the expected text; what follows can vary.
      QVERIFY2(result->startsWith(expectStart), qPrintable(*result));
    }
  }

  void spaceKeyTogglesOnceInitialised() {
    TogglePlaybackAction &action = TogglePlaybackAction::shared();
    m_state->attachKeyboardShortcut(action);
    // Before anything plays, invoking the action does nothing and returns false.
    QVERIFY(!action.invoke());
    const QList<MediaContent> list = album(1, {1});
    QCOMPARE(play(list.at(0), list), std::nullopt);
    QVERIFY(action.playRequested());
    // Once a play was requested, each invoke toggles playback and returns true.
    QVERIFY(action.invoke());
    QVERIFY(!m_state->isPlaying());
    QVERIFY(action.invoke());
    QVERIFY(m_state->isPlaying());
  }

  void flags() {
    // The warning is raised by hand and cleared by the pause below.
    m_state->updateShowWarning(true);
    QVERIFY(m_state->showWarning());
    const QList<MediaContent> list = album(1, {1});
    QCOMPARE(play(list.at(0), list), std::nullopt);
    m_state->togglePlayPause(); // pausing clears the warning
    QVERIFY(!m_state->showWarning());
    m_state->hideMiniPlayer();
    QVERIFY(m_state->isMiniPlayerHidden());
    m_state->showMiniPlayer();
    QVERIFY(!m_state->isMiniPlayerHidden());
    m_state->stop();
    QVERIFY(!m_state->isPlaying());
    // stop() calls the player's stop exactly once.
    QCOMPARE(player()->stops, 1);
  }

  void playerLogs() {
    const QList<MediaContent> list = album(1, {1});
    QCOMPARE(play(list.at(0), list), std::nullopt);
    StdoutCapture out;
    // Log messages go to standard output with an "[audioplayers]" prefix; an error also prints its
    // stack trace.
    emit player()->logMessage(QStringLiteral("buffering"), false, QString());
    emit player()->logMessage(QStringLiteral("decoder failed"), true, QStringLiteral("#0 demux"));
    const QString text = out.text();
    QVERIFY(text.contains(QStringLiteral("[audioplayers] buffering")));
    QVERIFY(text.contains(QStringLiteral("[audioplayers] decoder failed")));
    QVERIFY(text.contains(QStringLiteral("stackTrace: #0 demux")));
  }
};

// Runs without a GUI application, since no window or QML item is made here.
QTEST_GUILESS_MAIN(TestMediaProvider)
#include "tst_media_provider.moc"
