#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>

enum class AudioPlayerState { stopped, playing, paused, completed };

// Loop: the player repeats the track by itself. Release: it stops at the end.
enum class AudioReleaseMode { release, loop };

QString audioPlayerStateName(AudioPlayerState state);

// One platform audio player, used for one track. The player state owns it and
// replaces it for every item it starts; events reach the state as signals on
// the UI thread.
class AudioPlayer : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  ~AudioPlayer() override = default;

  // The track played by the next resume, from its start or from the last seek.
  virtual void setSource(const QUrl &source) = 0;
  virtual void resume() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void seek(std::chrono::milliseconds position) = 0;
  virtual void setPlaybackRate(double rate) = 0;
  // 0 to 1.
  virtual void setVolume(double volume) = 0;
  virtual void setReleaseMode(AudioReleaseMode mode) = 0;
  // False for a player that could not start its engine: it plays nothing
  // and reports nothing.
  virtual bool isUsable() const { return true; }

signals:
  void stateChanged(AudioPlayerState state);
  void positionChanged(qint64 positionMs);
  void durationChanged(qint64 durationMs);
  // The track played to its end (not sent for an error or a stop).
  void completed();
  void logMessage(const QString &message, bool isError, const QString &stackTrace);
};
