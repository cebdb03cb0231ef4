#pragma once

#include "audio/player/audio_player.h"
#include "audio/provider/media_provider.h"
#include "shell/constants/enum.h"
#include "store/model/media/media_album.h"
#include "store/model/media/media_content.h"

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class TogglePlaybackAction;

// Where the player reads one item from.
struct AudioSource {
  QString contentKey;
  QUrl url;
};

// The application's one audio player state: the play list (the items of one
// album), the current item, position, duration, loop, speed, volume, stream
// mode, the sleep timer and the flags the player views need. It owns one
// platform player at a time and replaces it for every item it starts.
class MediaProviderAudioplayers : public MediaProvider {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool isInitialized READ isInitialized NOTIFY changed)
  Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY changed)
  Q_PROPERTY(bool isMiniPlayerHidden READ isMiniPlayerHidden NOTIFY changed)
  Q_PROPERTY(int loopMode READ loopModeValue NOTIFY changed)
  Q_PROPERTY(QString loopModeName READ loopModeName NOTIFY changed)
  Q_PROPERTY(bool hasCurrentContent READ hasCurrentContent NOTIFY changed)
  Q_PROPERTY(QVariant currentContent READ currentContentValue NOTIFY changed)
  Q_PROPERTY(QString currentContentKey READ currentContentKeyText NOTIFY changed)
  Q_PROPERTY(QVariant lastPlayedContent READ lastPlayedContentValue NOTIFY changed)
  // Milliseconds as double for QML, whose tools know no 64-bit integer;
  // exact far past any track's length.
  Q_PROPERTY(double positionMs READ positionMs NOTIFY changed)
  Q_PROPERTY(double durationMs READ durationMs NOTIFY changed)
  Q_PROPERTY(double remainingMs READ remainingMs NOTIFY changed)
  Q_PROPERTY(QString mediaPageSelectedSegment READ mediaPageSelectedSegment NOTIFY changed)
  Q_PROPERTY(double volume READ volume NOTIFY changed)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(bool isStreamMode READ isStreamMode NOTIFY changed)
  Q_PROPERTY(bool showWarning READ showWarning NOTIFY changed)
  Q_PROPERTY(double playbackRate READ playbackRate NOTIFY changed)
  Q_PROPERTY(int sleepTimerSecondsLeft READ sleepTimerSecondsLeftValue NOTIFY changed)
  Q_PROPERTY(bool loadedOnce READ loadedOnce NOTIFY changed)
  Q_PROPERTY(bool hasPrevContent READ hasPrevContent NOTIFY changed)
  Q_PROPERTY(bool hasNextContent READ hasNextContent NOTIFY changed)

public:
  using PlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;
  using ConnectivityCheck = std::function<QCoro::Task<bool>()>;

  static constexpr std::chrono::seconds kSeekStep{15};
  static constexpr std::chrono::seconds kResumeRewind{10};

  // Without a factory the players are libmpv players.
  explicit MediaProviderAudioplayers(QObject *parent, PlayerFactory factory = {});
  ~MediaProviderAudioplayers() override;

  static MediaProviderAudioplayers &shared();
  // Tests may hand the new shared state a player factory of their own.
  static void resetForTest(PlayerFactory factory = {});
  static MediaProviderAudioplayers *create(QQmlEngine *, QJSEngine *);

  // Tests replace the connectivity check and the program of the start check.
  void setConnectivityCheck(ConnectivityCheck check) { m_connectivityCheck = std::move(check); }
  void setMpvProgram(const QString &program) { m_mpvProgram = program; }

  // --- fields ---
  bool isInitialized() const { return m_isInitialized; }
  bool isPlaying() const { return m_isPlaying; }
  bool isMiniPlayerHidden() const { return m_isMiniPlayerHidden; }
  AudioLoopModeX loopMode() const { return m_loopMode; }
  AudioPlayer *player() const { return m_player.get(); }
  const std::optional<MediaContent> &lastPlayedContent() const { return m_lastPlayedContent; }
  const QList<AudioSource> &sources() const { return m_sources; }
  const QList<MediaContent> &currentContents() const { return m_currentContents; }
  const std::optional<QString> &currentContentKey() const { return m_currentContentKey; }
  std::optional<std::chrono::milliseconds> duration() const { return m_duration; }
  std::chrono::milliseconds position() const { return m_position; }
  QString mediaPageSelectedSegment() const { return m_mediaPageSelectedSegment; }
  double volume() const { return m_volume; }
  bool isLoading() const { return m_isLoading; }
  bool isStreamMode() const { return m_isStreamMode; }
  bool showWarning() const { return m_showWarning; }
  double playbackRate() const { return m_playbackRate; }
  std::optional<int> sleepTimerSecondsLeft() const { return m_sleepTimerSecondsLeft; }
  bool loadedOnce() const { return m_loadedOnce; }

  // --- derived ---
  std::optional<MediaContent> currentContent() const;
  // None for an empty play list, -1 when the current item is not in it.
  std::optional<int> _currentContentIndex2() const;
  std::optional<std::chrono::milliseconds> remainingDuration() const;
  std::optional<MediaContent> getNextContent() const;
  std::optional<MediaContent> getPrevContent() const;

  // --- operations ---
  // The play request: gives an error text for the caller to toast, or none.
  QCoro::Task<std::optional<QString>> playPauseResumeFromList(MediaContent item, QList<MediaContent> list);
  // The checks before a play request from a screen.
  QCoro::Task<std::optional<QString>> checkPreRequirements(MediaContent item);
  Q_INVOKABLE void togglePlayPause();
  QCoro::Task<> playNext();
  QCoro::Task<> playPrev();
  // The views' forms: started without waiting.
  Q_INVOKABLE void requestPlayNext() { playNext(); }
  Q_INVOKABLE void requestPlayPrev() { playPrev(); }
  void seek(std::chrono::milliseconds position);
  Q_INVOKABLE void seekMs(double positionMs) { seek(std::chrono::milliseconds(qint64(positionMs))); }
  Q_INVOKABLE void seekLeft();
  Q_INVOKABLE void seekRight();
  Q_INVOKABLE void cycleSpeed();
  Q_INVOKABLE void cycleLoopMode();
  Q_INVOKABLE void setCurrentVolume(double volume);
  Q_INVOKABLE void setSleepTimer(int minutes);
  Q_INVOKABLE void resetSleepTimer();
  Q_INVOKABLE void stop();
  void setStreamMode(bool flag);
  void toggleStreamMode();
  void syncCurrentContents(QList<MediaContent> list);
  // A track whose file was deleted leaves the play list (the current one
  // stays: it plays on from its open file).
  Q_INVOKABLE void removeContent(const QString &key);
  QCoro::Task<> loadOnce();
  Q_INVOKABLE void setMediaPageSelectedSegment(const QString &segment);
  QCoro::Task<std::optional<MediaAlbum>> currentAlbum();
  Q_INVOKABLE void updateShowWarning(bool flag);
  Q_INVOKABLE void hideMiniPlayer();
  Q_INVOKABLE void showMiniPlayer();

  // One tick of the sleep timer's 1-second timer.
  void onSleepTimerTick();
  bool isSleepTimerRunning() const { return m_sleepTimer.isActive(); }

  // Space toggles play and pause once a play request was made.
  void attachKeyboardShortcut(TogglePlaybackAction &action);

  // QML forms of the fields.
  int loopModeValue() const { return int(m_loopMode); }
  QString loopModeName() const;
  bool hasCurrentContent() const { return currentContent().has_value(); }
  QVariant currentContentValue() const;
  QString currentContentKeyText() const { return m_currentContentKey.value_or(QString()); }
  QVariant lastPlayedContentValue() const;
  qint64 positionMs() const { return m_position.count(); }
  qint64 durationMs() const { return m_duration ? m_duration->count() : -1; }
  qint64 remainingMs() const;
  bool hasPrevContent() const { return getPrevContent().has_value(); }
  bool hasNextContent() const { return getNextContent().has_value(); }
  int sleepTimerSecondsLeftValue() const { return m_sleepTimerSecondsLeft.value_or(-1); }

signals:
  void changed();

private:
  QCoro::Task<std::optional<QString>> startItem(MediaContent item);
  // An item's source, or its error texts.
  std::pair<std::optional<AudioSource>, QStringList> makeSource(const MediaContent &item) const;
  void setNewPlayer();
  void releasePlayer();
  void setInitialized();
  // Outside stream mode, items whose file is gone leave the play list, so
  // that next, previous and the end of a track never land on them.
  void dropMissingFiles();

  void onPlayerStateChanged(AudioPlayerState state);
  void onPlayerDurationChanged(qint64 durationMs);
  void onPlayerPositionChanged(qint64 positionMs);
  QCoro::Task<> onPlayerComplete();
  void onPlayerLog(const QString &message, bool isError, const QString &stackTrace);

  PlayerFactory m_factory;
  ConnectivityCheck m_connectivityCheck;
  QString m_mpvProgram = QStringLiteral("mpv");
  TogglePlaybackAction *m_toggleAction = nullptr;

  bool m_isInitialized = false;
  bool m_isPlaying = false;
  bool m_isMiniPlayerHidden = false;
  AudioLoopModeX m_loopMode = AudioLoopModeX::off;
  std::unique_ptr<AudioPlayer, void (*)(AudioPlayer *)> m_player;
  std::optional<MediaContent> m_lastPlayedContent;
  QList<AudioSource> m_sources;
  QList<MediaContent> m_currentContents;
  std::optional<QString> m_currentContentKey;
  // The item whose source the current player holds.
  std::optional<QString> m_playerContentKey;
  std::optional<std::chrono::milliseconds> m_duration;
  std::chrono::milliseconds m_position{0};
  QString m_mediaPageSelectedSegment = QStringLiteral("all");
  double m_volume = 100;
  bool m_isLoading = false;
  bool m_isStreamMode = false;
  bool m_showWarning = false;
  double m_playbackRate = 1;
  std::optional<int> m_sleepTimerSecondsLeft;
  bool m_loadedOnce = false;
  bool m_loadOnceStarted = false;

  QTimer m_sleepTimer;
};
