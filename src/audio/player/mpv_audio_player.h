#pragma once

#include "audio/player/audio_player.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

struct mpv_handle;
struct mpv_event;

struct MpvLibrary;

struct MpvPlayerOptions {
  // Tests: no sound device at all, and decoding as fast as it goes.
  bool nullOutput = false;
  bool untimed = false;
  // Empty: MpvLibrary::defaultFileName().
  QString libraryFile;
};

// The audio player over the libmpv client API. mpv reports from its own
// threads through the wakeup callback, which only posts a queued call; the
// events are drained on the UI thread.
// The engine (and the library, see MpvLibrary) starts with the first source
// or the first isUsable(); settings made before that become its start options.
class MpvAudioPlayer : public AudioPlayer {
  Q_OBJECT
public:
  explicit MpvAudioPlayer(MpvPlayerOptions options = {}, QObject *parent = nullptr);
  ~MpvAudioPlayer() override;

  // Starts the engine when it has not been tried yet. False when libmpv
  // could not be opened or could not start (mpv_create needs LC_NUMERIC "C").
  bool isValid();
  bool isUsable() const override;
  bool isEngineStarted() const { return m_mpv != nullptr; }

  void setSource(const QUrl &source) override;
  void resume() override;
  void pause() override;
  void stop() override;
  void seek(std::chrono::milliseconds position) override;
  void setPlaybackRate(double rate) override;
  void setVolume(double volume) override;
  void setReleaseMode(AudioReleaseMode mode) override;

  // What mpv last reported for its speed and volume (0 to 100).
  std::optional<double> reportedSpeed() const { return m_reportedSpeed; }
  std::optional<double> reportedVolume() const { return m_reportedVolume; }

private slots:
  void drainEvents();

private:
  void startEngine();
  void handleEvent(const mpv_event &event);
  void load();
  void keepForStart(const char *name, const QByteArray &value);
  void setFlag(const char *name, bool value);
  void setDouble(const char *name, double value);
  void setText(const char *name, const QString &value);
  void warnIfFailed(int status, const QString &what);

  MpvPlayerOptions m_options;
  const MpvLibrary *m_lib = nullptr;
  mpv_handle *m_mpv = nullptr;
  bool m_engineTried = false;
  // Option name and value, for the engine's start.
  QList<QPair<QByteArray, QByteArray>> m_startOptions;
  QUrl m_source;
  qint64 m_startMs = 0;
  std::optional<qint64> m_seekAfterLoadMs;
  bool m_needsLoad = false; // the next resume loads the source
  bool m_loaded = false;    // a file is open and its state events count
  bool m_paused = true;
  std::optional<double> m_reportedSpeed;
  std::optional<double> m_reportedVolume;
};
