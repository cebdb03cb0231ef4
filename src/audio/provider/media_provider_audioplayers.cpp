/*
 * Holds the application's audio player state and drives one platform player at a time through it.
 * A play request filters the list and then either toggles the current item or calls startItem.
 * startItem loads the stored activity, replaces the player through setNewPlayer, builds an
 * AudioSource for each playable item with makeSource, and sets the start item's source and resume
 * position. Player events come back through lambdas that drop anything from a player no longer
 * held in m_player. Position events write progress to the media activity, and completion moves on
 * to the next item or loops. m_currentContents and m_sources are matched by content key, not by
 * position, because items without a source are left out of m_sources.
 */
#include "audio/provider/media_provider_audioplayers.h"

#include "audio/player/mpv_audio_player.h"
#include "shell/keyboard_shortcut_widget.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db_media.h"
#include "store/helper/net.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QSet>
#include <QTimer>

#include <QCoroFuture>

#include <exception>

using namespace std::chrono;

namespace {

// The singleton slot is a function-local static so that shared and resetForTest read and overwrite
// the same pointer; the returned reference is what lets resetForTest assign to it.
MediaProviderAudioplayers *&sharedInstance() {
  static MediaProviderAudioplayers *instance = nullptr;
  return instance;
}

// A replaced player may be the one whose event is being handled right now.
void releaseLater(AudioPlayer *player) {
  // Serves as m_player's deleter. Disconnecting every signal first means a player waiting for
  // deletion reaches no receiver. deleteLater then defers the delete to the event loop, so a
  // handler still running on the player's stack returns before the object goes.
  if (!player) return;
  player->disconnect();
  player->deleteLater();
}

// duration_cast truncates, so 2999 ms gives 2; all end-of-track and progress comparisons below
// work in these whole seconds.
qint64 wholeSeconds(milliseconds value) { return duration_cast<seconds>(value).count(); }

// Callers test the result before writing, so a missing store just skips the save.
PrefStore *prefs() { return UserPref::shared().prefs(); }

} // namespace

MediaProviderAudioplayers::MediaProviderAudioplayers(QObject *parent, PlayerFactory factory)
    : MediaProvider(parent), m_factory(std::move(factory)), m_player(nullptr, &releaseLater) {
  // Only the default factory reads the environment; an injected factory decides its own output.
  if (!m_factory) {
    m_factory = [] {
      // VELISTO_AUDIO_OUTPUT=null: mpv's timed null output, for a machine without a sound card
      // (a silent ALSA sink plays faster than real time and floods the views with positions).
      MpvPlayerOptions options;
      options.nullOutput = qEnvironmentVariable("VELISTO_AUDIO_OUTPUT") == QLatin1String("null");
      return std::make_unique<MpvAudioPlayer>(options);
    };
  }
  // The default check asks the network helper; tests swap it through setConnectivityCheck.
  m_connectivityCheck = []() -> QCoro::Task<bool> {
    const bool online = co_await Net::shared().hasInternet(true);
    co_return online;
  };
  // The stored volume is kept in 0..100, e.g. a stored 130 becomes 100; players later receive it
  // divided by 100.
  m_volume = std::clamp(UserPref::shared().currentVolumeData(), 0.0, 100.0);
  m_isStreamMode = UserPref::shared().isStreamMode();
  // Each 1-second tick lets onSleepTimerTick count m_sleepTimerSecondsLeft down by one.
  m_sleepTimer.setInterval(1000);
  connect(&m_sleepTimer, &QTimer::timeout, this, &MediaProviderAudioplayers::onSleepTimerTick);
  // The one player in use; it gets its settings when an item starts.
  m_player.reset(m_factory().release());
}

MediaProviderAudioplayers::~MediaProviderAudioplayers() {
  // Removes the play/pause callback that attachKeyboardShortcut handed to the action.
  if (m_toggleAction) m_toggleAction->setTogglePlayPause(nullptr);
}

MediaProviderAudioplayers &MediaProviderAudioplayers::shared() {
  MediaProviderAudioplayers *&instance = sharedInstance();
  // Built on first use and parented to the application object, which deletes it along with itself.
  if (!instance) instance = new MediaProviderAudioplayers(QCoreApplication::instance());
  return *instance;
}

void MediaProviderAudioplayers::resetForTest(PlayerFactory factory) {
  // Deleting the instance also releases its player through releaseLater. A new instance is made
  // only when a factory is given; otherwise the slot stays empty and the next shared() builds one
  // with the default factory.
  delete sharedInstance();
  sharedInstance() = nullptr;
  if (factory) sharedInstance() = new MediaProviderAudioplayers(QCoreApplication::instance(), std::move(factory));
}

MediaProviderAudioplayers *MediaProviderAudioplayers::create(QQmlEngine *, QJSEngine *) {
  MediaProviderAudioplayers *instance = &shared();
  // shared() owns the instance, so the QML engine must not delete it when collecting garbage.
  QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
  return instance;
}

// ---------------------------------------------------------------------------
// derived values

std::optional<MediaContent> MediaProviderAudioplayers::currentContent() const {
  // A linear search by key. It also gives none when the key's item has left the list, e.g. after
  // syncCurrentContents removed it.
  if (!m_currentContentKey) return std::nullopt;
  for (const MediaContent &content : m_currentContents)
    if (content.toKey() == *m_currentContentKey) return content;
  return std::nullopt;
}

// Tells an empty list (none) apart from a current item missing from the list (-1).
std::optional<int> MediaProviderAudioplayers::_currentContentIndex2() const {
  if (m_currentContents.isEmpty()) return std::nullopt;
  if (m_currentContentKey) {
    for (int i = 0; i < m_currentContents.size(); ++i)
      if (m_currentContents.at(i).toKey() == *m_currentContentKey) return i;
  }
  return -1;
}

// Unknown until the player reports a duration; after that it is duration minus the stored
// position, e.g. 180000 − 45000 = 135000 ms.
std::optional<milliseconds> MediaProviderAudioplayers::remainingDuration() const {
  if (!m_duration) return std::nullopt;
  return *m_duration - m_position;
}

std::optional<MediaContent> MediaProviderAudioplayers::getNextContent() const {
  const std::optional<int> index = _currentContentIndex2();
  // With index -1 the test passes on any non-empty list. For example, a three-item list whose
  // current item was removed gives -1 < 2, so "next" is the first item.
  if (index && *index < m_currentContents.size() - 1) return m_currentContents.at(*index + 1);
  return std::nullopt;
}

std::optional<MediaContent> MediaProviderAudioplayers::getPrevContent() const {
  const std::optional<int> index = _currentContentIndex2();
  // Index -1 and index 0 both give no previous item.
  if (index && *index > 0) return m_currentContents.at(*index - 1);
  return std::nullopt;
}

QString MediaProviderAudioplayers::loopModeName() const { return enumName(m_loopMode); }

QVariant MediaProviderAudioplayers::currentContentValue() const {
  const std::optional<MediaContent> content = currentContent();
  return content ? QVariant::fromValue(*content) : QVariant();
}

QVariant MediaProviderAudioplayers::lastPlayedContentValue() const {
  return m_lastPlayedContent ? QVariant::fromValue(*m_lastPlayedContent) : QVariant();
}

qint64 MediaProviderAudioplayers::remainingMs() const {
  const std::optional<milliseconds> remaining = remainingDuration();
  // QML receives -1 for an unknown remaining time.
  return remaining ? remaining->count() : -1;
}

// ---------------------------------------------------------------------------
// play request

QCoro::Task<std::optional<QString>> MediaProviderAudioplayers::playPauseResumeFromList(MediaContent item,
                                                                                      QList<MediaContent> list) {
  // The provider may be deleted while a call is suspended, e.g. by resetForTest, so each
  // resumption checks self before touching members.
  QPointer self(this);
  // Outside stream mode only downloaded items enter the play list; the requested item itself is
  // not filtered here.
  if (!m_isStreamMode) {
    QList<MediaContent> downloaded;
    for (const MediaContent &content : list)
      if (content.isDownloaded()) downloaded << content;
    list = downloaded;
  }

  // The first request also marks the state initialized, which lets the keyboard shortcut toggle
  // playback from then on.
  if (!m_isInitialized) {
    setInitialized();
    m_currentContents = list;
    const std::optional<QString> error = co_await startItem(item);
    if (!self) co_return std::nullopt;
    if (error) co_return error;
    emit changed();
    co_return std::nullopt;
  }

  const std::optional<MediaContent> current = currentContent();
  m_currentContents = list;
  // With nothing current, or with an item from another album, the new list is started fresh from
  // the requested item.
  if (!current || current->albumId != item.albumId) {
    const std::optional<QString> error = co_await startItem(item);
    if (!self) co_return std::nullopt;
    if (error) co_return error;
    emit changed();
    co_return std::nullopt;
  }

  // The same album: play and pause the current item, or switch items.
  const bool wasPlaying = m_isPlaying;
  // Every same-album case pauses first. The same item is resumed again only when it was paused, so
  // a playing item ends up paused.
  if (m_player) m_player->pause();
  if (item.toKey() == m_currentContentKey.value_or(QString())) {
    if (!wasPlaying) {
      const qint64 durationSeconds = m_duration ? wholeSeconds(*m_duration) : 0;
      // When the duration is unknown its value is 0, so any position rewinds. Worked example:
      // duration 200.9 s gives 200, and position 198.5 s gives 198 ≥ 198, so the item restarts
      // from 0.
      if (wholeSeconds(m_position) >= durationSeconds - 2) {
        if (m_player) m_player->seek(0ms);
        m_position = 0ms;
      }
      if (m_player) m_player->resume();
    }
    // Set right away for the views; the player's next state event confirms or overrides it.
    m_isPlaying = !wasPlaying;
    emit changed();
    co_return std::nullopt;
  }
  // A different item of the same album: the pause above keeps the old track silent while the new
  // one loads.
  const std::optional<QString> error = co_await startItem(item);
  if (!self) co_return std::nullopt;
  if (error) co_return error;
  emit changed();
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> MediaProviderAudioplayers::startItem(MediaContent item) {
  QPointer self(this);
  try {
    // The key is set before the first await. currentContent then already names the new item, and
    // position events from the old player fail the m_playerContentKey test.
    m_currentContentKey = item.toKey();
    const MediaActivity activity = co_await Methods::getOrCreateMediaActivity(item);
    if (!self) co_return std::nullopt;
    const milliseconds resumeAt = activity.position();
    logs(QStringLiteral("now playing: ") + item.title + QStringLiteral(" position: ") +
         QString::number(wholeSeconds(resumeAt)));

    // The old player is stopped and disconnected here; from this point only the new one's events
    // count.
    setNewPlayer();
    // A player whose engine did not start would leave the views "playing"
    // silence for ever.
    if (!m_player || !m_player->isUsable()) {
      // This covers both a factory that produced nothing (setNewPlayer logged it) and an engine
      // that did not start.
      m_isPlaying = false;
      m_isLoading = false;
      emit changed();
      co_return QStringLiteral("An error occurred: the audio player could not start");
    }

    // Recitations always play at their own pace; the stored speed stays.
    if (item.type == 3) {
      // Only the live rate changes; the preference written by cycleSpeed stays, and the next
      // setNewPlayer applies it again.
      m_playbackRate = 1;
      if (m_player) m_player->setPlaybackRate(1);
    }

    QList<AudioSource> made;
    bool startHasSource = false;
    const QString startKey = item.toKey();
    // Stays 0 when the item's key is not in the list.
    int startIndex = 0;
    for (int i = 0; i < m_currentContents.size(); ++i)
      if (m_currentContents.at(i).toKey() == startKey) {
        startIndex = i;
        break;
      }
    const QList<MediaContent> playList = m_currentContents;
    // Sources are rebuilt for the whole list at each start. Failures are toasted and skipped, so
    // m_sources can be shorter than m_currentContents.
    for (int i = 0; i < playList.size(); ++i) {
      const auto [source, errors] = makeSource(playList.at(i));
      if (!source) {
        toast(errors.join(QStringLiteral("\n")), 2000);
        continue;
      }
      made << *source;
      if (i == startIndex) startHasSource = true;
    }
    m_sources = made;

    // This fails when the list is empty or the start item got no source.
    if (playList.isEmpty() || !startHasSource) {
      // The old player is gone already: nothing plays, whatever played before.
      m_isPlaying = false;
      m_isLoading = false;
      m_position = 0ms;
      m_duration.reset();
      emit changed();
      co_return QStringLiteral("Invalid start index: ") + QString::number(startIndex);
    }

    // The new track has not reported yet: nothing of the previous one stays.
    m_position = 0ms;
    m_duration.reset();
    m_isLoading = true;
    emit changed();
    // The start item's source is found by key because m_sources may have gaps.
    const QString startSourceKey = playList.at(startIndex).toKey();
    for (const AudioSource &source : std::as_const(m_sources))
      if (source.contentKey == startSourceKey) {
        if (m_player) m_player->setSource(source.url);
        // onPlayerPositionChanged compares this key with m_currentContentKey before it accepts a
        // position.
        m_playerContentKey = source.contentKey;
        break;
      }

    // Only positions from 1 s on resume: a stored 800 ms starts at 0, and a stored 95 s seeks and
    // shows 95 s at once.
    if (resumeAt >= 1s) {
      if (m_player) m_player->seek(resumeAt);
      m_position = resumeAt;
    }

    // The player opens the file from here on: the spinner stays until it
    // reports the track loaded (or failed), its first state event.
    if (m_player) m_player->resume();
    // Set before any event arrives; m_isLoading stays true until onPlayerStateChanged clears it.
    m_isPlaying = true;
    co_return std::nullopt;
  } catch (const std::exception &e) {
    // This catches failures from the activity lookup or the player calls; the text goes back to
    // the caller to toast.
    const QString what = QString::fromUtf8(e.what());
    logsErr(QStringLiteral("_playWithSession Error: ") + what);
    // No state event may ever come from a player that failed to load: the
    // spinner and the seek lock end here.
    if (self && m_isLoading) {
      m_isLoading = false;
      emit changed();
    }
    co_return QStringLiteral("An error occurred: ") + what;
  }
}

std::pair<std::optional<AudioSource>, QStringList> MediaProviderAudioplayers::makeSource(const MediaContent &item) const {
  using Result = std::pair<std::optional<AudioSource>, QStringList>;
  // In stream mode an item needs a download address with a web scheme; YouTube items are refused
  // outright.
  if (m_isStreamMode) {
    if (item.isYoutubeItem) return Result{std::nullopt, {QStringLiteral("Youtube items are not supported in stream mode")}};
    const std::optional<QUrl> uri = item.downloadUri(Repo::shared().quranData);
    if (!uri) return Result{std::nullopt, {QStringLiteral("downloadUri is null for ") + item.title}};
    // Addresses come from the content API: only web addresses reach the player.
    const QString scheme = uri->scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
      return Result{std::nullopt, {QStringLiteral("unsupported stream address for ") + item.title}};
    return Result{AudioSource{item.toKey(), *uri}, {}};
  }
  // The file itself is not tested here: the play list holds downloaded items.
  const QString path = item.getLocalContentPath();
  // An empty path is the only failure for a local item.
  if (path.isEmpty()) return Result{std::nullopt, {QStringLiteral("no local file path for ") + item.title}};
  return Result{AudioSource{item.toKey(), QUrl::fromLocalFile(path)}, {}};
}

void MediaProviderAudioplayers::releasePlayer() {
  // The key is cleared even when there is no player, so no later position event can match an item
  // from before.
  m_playerContentKey.reset();
  if (!m_player) return;
  // Only this provider's connections are cut here; reset hands the player to releaseLater, which
  // cuts the rest and defers the delete.
  m_player->disconnect(this);
  m_player->stop();
  m_player.reset();
}

void MediaProviderAudioplayers::setNewPlayer() {
  try {
    releasePlayer();
    m_player.reset(m_factory().release());
    // A null player leaves m_player empty after the error is logged; startItem's null check then
    // reports the failure.
    if (!m_player) throw std::runtime_error("no audio player");
    const double storedSpeed = UserPref::shared().mediaPlaySpeed();
    // Only a stored speed other than 1 is pushed, both into m_playbackRate and into the new
    // player.
    if (storedSpeed != 1) {
      m_playbackRate = storedSpeed;
      m_player->setPlaybackRate(storedSpeed);
    }
    // The player takes volume as a fraction, e.g. 75 becomes 0.75.
    m_player->setVolume(m_volume / 100.0);
    // Loop "one" uses the player's own looping; loop "all" is handled in onPlayerComplete.
    m_player->setReleaseMode(m_loopMode == AudioLoopModeX::one ? AudioReleaseMode::loop : AudioReleaseMode::release);
    AudioPlayer *player = m_player.get();
    // Each lambda captures the raw player and compares it with m_player, so a signal from a
    // replaced player is dropped.
    connect(player, &AudioPlayer::stateChanged, this, [this, player](AudioPlayerState state) {
      if (player == m_player.get()) onPlayerStateChanged(state);
    });
    connect(player, &AudioPlayer::durationChanged, this, [this, player](qint64 ms) {
      if (player == m_player.get()) onPlayerDurationChanged(ms);
    });
    connect(player, &AudioPlayer::positionChanged, this, [this, player](qint64 ms) {
      if (player == m_player.get()) onPlayerPositionChanged(ms);
    });
    connect(player, &AudioPlayer::completed, this, [this, player] {
      if (player == m_player.get()) onPlayerComplete();
    });
    connect(player, &AudioPlayer::logMessage, this, [this, player](const QString &m, bool e, const QString &t) {
      if (player == m_player.get()) onPlayerLog(m, e, t);
    });
  } catch (const std::exception &e) {
    logsErr(QStringLiteral("Error in _setNewPlayer: ") + QString::fromUtf8(e.what()));
  }
}

void MediaProviderAudioplayers::setInitialized() {
  m_isInitialized = true;
  // Tells the shortcut action that a play request was made.
  if (m_toggleAction) m_toggleAction->setPlayRequested(true);
}

// ---------------------------------------------------------------------------
// player events

void MediaProviderAudioplayers::onPlayerStateChanged(AudioPlayerState state) {
  logs(QStringLiteral("onPlayerStateChanged ") + audioPlayerStateName(state));
  // Any state event ends loading, and only the playing state counts as playing.
  m_isPlaying = state == AudioPlayerState::playing;
  m_isLoading = false;
  emit changed();
}

void MediaProviderAudioplayers::onPlayerDurationChanged(qint64 durationMs) {
  m_duration = milliseconds(durationMs);
  emit changed();
}

void MediaProviderAudioplayers::onPlayerPositionChanged(qint64 positionMs) {
  // Positions that arrive while paused are ignored.
  if (!m_isPlaying) return;
  // While another item starts, the player still plays the one before: its
  // position is that item's, never the new current item's progress.
  if (!m_playerContentKey || m_playerContentKey != m_currentContentKey) return;
  const milliseconds p(positionMs);
  // Progress moves only when the whole second changes and a duration is known; e.g. 12.1 s
  // followed by 12.9 s stores nothing new.
  if (wholeSeconds(p) == wholeSeconds(m_position) || !m_duration) return;
  m_position = p;
  const std::optional<MediaContent> current = currentContent();
  if (!current) {
    logsErr(QStringLiteral("current content is null in positionStream"));
    return;
  }
  // The last played item is replaced only when the item changes.
  if (!m_lastPlayedContent || m_lastPlayedContent->toKey() != current->toKey()) m_lastPlayedContent = current;
  // An item counts as completed in its last 2 s: with a duration of 240.5 s (240), a position of
  // 238 s is completed.
  const bool completed = wholeSeconds(p) >= wholeSeconds(*m_duration) - 2;
  Methods::updateMediaActivity(current->albumId, current->id, p, completed);
  emit changed();
}

void MediaProviderAudioplayers::dropMissingFiles() {
  // Streams have no file; the current item keeps playing from its open file.
  if (m_isStreamMode) return;
  const QString currentKey = m_currentContentKey.value_or(QString());
  // The loop runs backwards, so removeAt never shifts an entry not yet visited. The current item
  // is kept even when its file is gone.
  for (int i = m_currentContents.size() - 1; i >= 0; --i) {
    const MediaContent content = m_currentContents.at(i);
    const QString key = content.toKey();
    if (key == currentKey || content.isDownloaded()) continue;
    logs(QStringLiteral("deleting ") + content.title);
    m_currentContents.removeAt(i);
    for (int s = 0; s < m_sources.size(); ++s)
      if (m_sources.at(s).contentKey == key) {
        m_sources.removeAt(s);
        break;
      }
  }
}

void MediaProviderAudioplayers::removeContent(const QString &key) {
  // The current item is never removed. Every entry with the key leaves both lists, and changed is
  // emitted only when the play list shrank.
  if (key == m_currentContentKey.value_or(QString())) return;
  bool removed = false;
  for (int i = m_currentContents.size() - 1; i >= 0; --i)
    if (m_currentContents.at(i).toKey() == key) {
      logs(QStringLiteral("deleting ") + m_currentContents.at(i).title);
      m_currentContents.removeAt(i);
      removed = true;
    }
  for (int s = m_sources.size() - 1; s >= 0; --s)
    if (m_sources.at(s).contentKey == key) m_sources.removeAt(s);
  if (removed) emit changed();
}

QCoro::Task<> MediaProviderAudioplayers::onPlayerComplete() {
  logs(QStringLiteral("onPlayerComplete"));
  // Missing files go first, so the next item is one whose file is still present.
  dropMissingFiles();
  const std::optional<MediaContent> next = getNextContent();
  if (next) {
    if (m_player) m_player->pause();
    // Any error text from startItem is discarded here.
    co_await startItem(*next);
    co_return;
  }
  if (m_loopMode == AudioLoopModeX::all && !m_currentContents.isEmpty()) {
    if (m_player) m_player->pause();
    const MediaContent first = m_currentContents.first();
    co_await startItem(first);
    co_return;
  }
  // End of the list without loop "all": the views return to the start, and the player gets no
  // seek.
  m_position = 0ms;
  m_isPlaying = false;
  emit changed();
}

void MediaProviderAudioplayers::onPlayerLog(const QString &message, bool isError, const QString &stackTrace) {
  const QString text = QStringLiteral("[audioplayers] ") + message;
  if (!isError) {
    logs(text);
    return;
  }
  // For an error, the stack trace is appended only when one was given.
  logsErr(stackTrace.isEmpty() ? text : text + QStringLiteral("\nstackTrace: ") + stackTrace);
}

// ---------------------------------------------------------------------------
// operations

void MediaProviderAudioplayers::togglePlayPause() {
  // Pausing hides the warning. Neither branch sets m_isPlaying; the player's state event does.
  if (m_isPlaying) {
    if (m_player) m_player->pause();
    m_showWarning = false;
  } else if (m_player) {
    m_player->resume();
  }
  emit changed();
}

QCoro::Task<> MediaProviderAudioplayers::playNext() {
  const int before = int(m_currentContents.size());
  dropMissingFiles();
  const std::optional<MediaContent> next = getNextContent();
  if (!next) {
    // changed is emitted only when files were dropped and there is nothing to start; startItem
    // emits on its own otherwise.
    if (before != m_currentContents.size()) emit changed();
    co_return;
  }
  if (m_player) m_player->pause();
  co_await startItem(*next);
}

QCoro::Task<> MediaProviderAudioplayers::playPrev() {
  const int before = int(m_currentContents.size());
  dropMissingFiles();
  // A current item missing from the list (index -1) has no previous item.
  const std::optional<MediaContent> prev = getPrevContent();
  if (!prev) {
    if (before != m_currentContents.size()) emit changed();
    co_return;
  }
  if (m_player) m_player->pause();
  co_await startItem(*prev);
}

void MediaProviderAudioplayers::seek(milliseconds position) {
  // Seeks are locked while an item loads. Negative targets become 0, and there is no upper bound.
  if (m_isLoading) return;
  position = std::max(position, 0ms);
  if (m_player) m_player->seek(position);
  m_position = position;
  emit changed();
}

void MediaProviderAudioplayers::seekLeft() {
  if (m_isLoading) return;
  // Moves back 15 s and stops at the start: at 10 s the target is 0.
  const milliseconds target = std::max(m_position - milliseconds(kSeekStep), 0ms);
  if (m_player) m_player->seek(target);
  m_position = target;
  emit changed();
}

void MediaProviderAudioplayers::seekRight() {
  if (m_isLoading) return;
  const milliseconds target = m_position + milliseconds(kSeekStep);
  // Ignored while the duration is unknown or when the target passes it: at 230 s of 240 s, the
  // target of 245 s does nothing.
  if (!m_duration || *m_duration < target) return;
  if (m_player) m_player->seek(target);
  m_position = target;
  emit changed();
}

void MediaProviderAudioplayers::cycleSpeed() {
  // The speed cycles 1 → 1.25 → 1.5 → 1.75 → 2 → 1; any rate of 2 or more returns to 1.
  const double rate = m_playbackRate >= 2 ? 1.0 : m_playbackRate + 0.25;
  if (prefs()) prefs()->setDouble(QStringLiteral("media_play_speed"), rate);
  m_playbackRate = rate;
  if (m_player) m_player->setPlaybackRate(rate);
  emit changed();
}

void MediaProviderAudioplayers::cycleLoopMode() {
  // The order is off → one → all → off; the player loops by itself only for "one".
  switch (m_loopMode) {
  case AudioLoopModeX::off:
    m_loopMode = AudioLoopModeX::one;
    break;
  case AudioLoopModeX::one:
    m_loopMode = AudioLoopModeX::all;
    break;
  case AudioLoopModeX::all:
    m_loopMode = AudioLoopModeX::off;
    break;
  }
  if (m_player)
    m_player->setReleaseMode(m_loopMode == AudioLoopModeX::one ? AudioReleaseMode::loop : AudioReleaseMode::release);
  emit changed();
}

void MediaProviderAudioplayers::setCurrentVolume(double volume) {
  // The new volume is clamped, stored in the preferences, and sent to the player as a fraction.
  m_volume = std::clamp(volume, 0.0, 100.0);
  if (m_player) m_player->setVolume(m_volume / 100.0);
  UserPref::shared().setCurrentVolumeData(m_volume);
  emit changed();
}

void MediaProviderAudioplayers::setSleepTimer(int minutes) {
  // 15 minutes gives 900 ticks. With 0 minutes, the first tick during playback reaches 0 and
  // pauses.
  m_sleepTimerSecondsLeft = minutes * 60;
  emit changed();
  // One countdown at a time: starting again restarts the period.
  m_sleepTimer.start();
}

void MediaProviderAudioplayers::resetSleepTimer() {
  // Only the count is cleared; the timer stops itself at the next tick taken during playback.
  m_sleepTimerSecondsLeft.reset();
  emit changed();
}

void MediaProviderAudioplayers::onSleepTimerTick() {
  // Ticks during a pause return at once, so the countdown measures playing time only.
  if (!m_isPlaying) return;
  if (!m_sleepTimerSecondsLeft) {
    m_sleepTimer.stop();
    return;
  }
  *m_sleepTimerSecondsLeft -= 1;
  if (*m_sleepTimerSecondsLeft > 0) return;
  m_sleepTimerSecondsLeft.reset();
  m_sleepTimer.stop();
  if (m_player) m_player->pause();
  m_isPlaying = false;
  emit changed();
}

void MediaProviderAudioplayers::stop() {
  // The current item, list and position stay; only playback stops.
  if (m_player) m_player->stop();
  m_isPlaying = false;
  emit changed();
}

void MediaProviderAudioplayers::setStreamMode(bool flag) {
  // Unlike toggleStreamMode, this neither clears the list nor saves the preference.
  m_isStreamMode = flag;
  emit changed();
}

void MediaProviderAudioplayers::toggleStreamMode() {
  m_isStreamMode = !m_isStreamMode;
  // Switching modes empties the play list and drops the player. The current key remains, but
  // currentContent finds nothing in the empty list.
  m_currentContents.clear();
  m_sources.clear();
  releasePlayer();
  m_isPlaying = false;
  m_isMiniPlayerHidden = false;
  emit changed();
  if (prefs()) prefs()->setBool(QStringLiteral("is_stream_mode"), m_isStreamMode);
  emit changed();
}

void MediaProviderAudioplayers::syncCurrentContents(QList<MediaContent> list) {
  // Reconciles the play list with a new list: entries missing from it leave, new ones enter, and
  // existing entries keep their order.
  QSet<QString> keys;
  for (const MediaContent &content : list)
    keys.insert(content.toKey());

  for (int i = m_currentContents.size() - 1; i >= 0; --i) {
    const MediaContent content = m_currentContents.at(i);
    if (keys.contains(content.toKey())) continue;
    logs(QStringLiteral("deleting ") + content.title);
    m_currentContents.removeAt(i);
    // Items without a source have none here: remove by key, not by place.
    bool removed = false;
    // The source is removed by key because m_sources may lack entries that m_currentContents has.
    for (int s = 0; s < m_sources.size(); ++s)
      if (m_sources.at(s).contentKey == content.toKey()) {
        m_sources.removeAt(s);
        removed = true;
        break;
      }
    if (!removed)
      logsErr(QStringLiteral("playlist index out of bounds: ") + QString::number(i) + QStringLiteral(", ") +
              QString::number(m_sources.size()) + QLatin1Char(' ') + content.title);
  }

  for (int j = 0; j < list.size(); ++j) {
    const MediaContent &content = list.at(j);
    const QString key = content.toKey();
    bool present = false;
    for (const MediaContent &existing : std::as_const(m_currentContents))
      if (existing.toKey() == key) {
        present = true;
        break;
      }
    if (present) continue;
    const auto [source, errors] = makeSource(content);
    if (!source) {
      toast(errors.join(QStringLiteral("\n")), 2000);
      continue;
    }
    // A new item goes to its index in the new list only when that index is inside both lists;
    // otherwise it is appended. With list [A,B,C] and current [A,C], B (j=1) goes in at 1.
    if (j < m_currentContents.size() && j < m_sources.size()) {
      logs(QStringLiteral("inserting ") + content.title + QStringLiteral(" at ") + QString::number(j));
      m_currentContents.insert(j, content);
      m_sources.insert(j, *source);
    } else {
      logs(QStringLiteral("adding ") + content.title + QStringLiteral(" at ") +
           QString::number(m_currentContents.size()));
      m_currentContents.append(content);
      m_sources.append(*source);
    }
  }

  for (const MediaContent &content : std::as_const(m_currentContents))
    logs(QStringLiteral("currentContents: ") + content.title);
  emit changed();
}

QCoro::Task<> MediaProviderAudioplayers::loadOnce() {
  // The audio home calls this at every build: only the first call loads.
  if (m_loadOnceStarted) co_return;
  // The flag is set before the first await, so calls made while loading return at once;
  // m_loadedOnce turns true only after loading finishes.
  m_loadOnceStarted = true;
  QPointer self(this);
  m_mediaPageSelectedSegment = UserPref::shared().pageMediaSelectedSegment();
  // With no stored activity, the last played item stays as it was.
  const std::optional<MediaActivity> latest = co_await Methods::getLatestMediaActivity();
  if (!self) co_return;
  if (latest) {
    const std::optional<MediaContent> content =
        co_await Methods::getMediaContent(latest->contentId, latest->customPlaylistItemUuid);
    if (!self) co_return;
    m_lastPlayedContent = content;
  }
  m_loadedOnce = true;
  emit changed();
}

void MediaProviderAudioplayers::setMediaPageSelectedSegment(const QString &segment) {
  m_mediaPageSelectedSegment = segment;
  if (prefs()) prefs()->setString(QStringLiteral("page_media_selected_segment"), segment);
  emit changed();
}

QCoro::Task<std::optional<MediaAlbum>> MediaProviderAudioplayers::currentAlbum() {
  const std::optional<MediaContent> current = currentContent();
  if (!current) co_return std::nullopt;
  const std::optional<qint64> albumId = current->albumId;
  // The album is looked up from the current item's album id and cpItemUuid.
  auto loading = Methods::getMediaAlbum2(albumId, current->cpItemUuid);
  const std::optional<MediaAlbum> album = co_await loading;
  co_return album;
}

void MediaProviderAudioplayers::updateShowWarning(bool flag) {
  m_showWarning = flag;
  emit changed();
}

void MediaProviderAudioplayers::hideMiniPlayer() {
  // Hiding lasts until showMiniPlayer or a stream-mode toggle.
  m_isMiniPlayerHidden = true;
  emit changed();
}

void MediaProviderAudioplayers::showMiniPlayer() {
  m_isMiniPlayerHidden = false;
  emit changed();
}

// ---------------------------------------------------------------------------
// start check

QCoro::Task<std::optional<QString>> MediaProviderAudioplayers::checkPreRequirements(MediaContent item) {
  const QString failure = QStringLiteral("Error while checking mpv --version");
  // Stream mode needs connectivity, and local mode needs the file. Only then is mpv run with
  // --version under a 30 s limit.
  if (m_isStreamMode) {
    const bool online = co_await m_connectivityCheck();
    if (!online) co_return QStringLiteral("Internet connection required for stream mode");
  } else if (!item.isDownloaded()) {
    co_return QStringLiteral("File is not available locally and stream mode is disabled");
  }

  // Declared before the process: its destructor may still report a state.
  QPromise<void> stopped;
  stopped.start();
  const QFuture<void> whenStopped = stopped.future();
  // Both the NotRunning state and the time-out call this; the isFinished test finishes the promise
  // only once.
  auto stop = [&stopped, &whenStopped] {
    if (!whenStopped.isFinished()) stopped.finish();
  };
  bool timedOut = false;
  QTimer limit;
  limit.setSingleShot(true);
  QProcess process;
  // stateChanged carries a private tag that QCoro's signal awaiter binds as a
  // null reference: a plain connection takes the state alone. A program that
  // cannot start ends the wait at once: no start time-out.
  QObject::connect(&process, &QProcess::stateChanged, &process, [&stop](QProcess::ProcessState state) {
    if (state == QProcess::NotRunning) stop();
  });
  QObject::connect(&limit, &QTimer::timeout, &process, [&stop, &timedOut] {
    timedOut = true;
    stop();
  });
  const QStringList arguments{QStringLiteral("--version")};
  process.start(m_mpvProgram, arguments);
  // Checked right after start: a process already NotRunning ends the wait without a signal;
  // otherwise the 30 s limit starts.
  if (process.state() == QProcess::NotRunning) stop();
  else limit.start(30s);
  co_await whenStopped;
  limit.stop();
  if (timedOut) {
    // On a time-out the process is killed and a fixed message is returned.
    process.kill();
    co_return failure + QStringLiteral("\n\nException:\n\n") + QStringLiteral("no answer within 30 s");
  }
  if (process.error() == QProcess::FailedToStart)
    co_return failure + QStringLiteral("\n\nException:\n\n") + process.errorString();
  logs(QStringLiteral("mvp --version -> ") + QString::fromUtf8(process.readAllStandardOutput()));
  // Success needs a normal exit with code 0; otherwise the error output is appended to the failure
  // text.
  if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) co_return std::nullopt;
  co_return failure + QStringLiteral("\n\n") + QString::fromUtf8(process.readAllStandardError());
}

// ---------------------------------------------------------------------------

void MediaProviderAudioplayers::attachKeyboardShortcut(TogglePlaybackAction &action) {
  m_toggleAction = &action;
  // The action is told at once whether a play request has already been made.
  action.setPlayRequested(m_isInitialized);
  QPointer self(this);
  // Through the QPointer, the shortcut does nothing after the provider is deleted.
  action.setTogglePlayPause([self] {
    if (self) self->togglePlayPause();
  });
}
