#pragma once

#include "audio/player/audio_player.h"

#include <QList>
#include <QUrl>

#include <chrono>

// A player that plays nothing: it keeps what it was told and reports the
// state changes a real one would. Tests find it behind the provider with
// dynamic_cast (it declares no signals of its own, so no meta-object).
class FakeAudioPlayer : public AudioPlayer {
public:
  QUrl source;
  QList<qint64> seeks;
  double rate = 1;
  double volume = 1;
  AudioReleaseMode releaseMode = AudioReleaseMode::release;
  bool playing = false;
  bool usable = true;
  int pauses = 0;
  int stops = 0;
  bool holdLoad = false;
  bool hasLoaded = false;

  void setSource(const QUrl &url) override { source = url; }
  void resume() override {
    playing = true;
    // A slow file: the engine reports only once the test says it loaded.
    if (holdLoad && !hasLoaded) return;
    emit stateChanged(AudioPlayerState::playing);
  }
  void pause() override {
    ++pauses;
    if (!playing) return;
    playing = false;
    emit stateChanged(AudioPlayerState::paused);
  }
  void stop() override {
    ++stops;
    playing = false;
    emit stateChanged(AudioPlayerState::stopped);
  }
  void seek(std::chrono::milliseconds position) override { seeks << position.count(); }
  void setPlaybackRate(double value) override { rate = value; }
  void setVolume(double value) override { volume = value; }
  void setReleaseMode(AudioReleaseMode mode) override { releaseMode = mode; }
  bool isUsable() const override { return usable; }

  // The held file opened: the engine reports its state as a real one does.
  void finishLoading() {
    hasLoaded = true;
    emit stateChanged(playing ? AudioPlayerState::playing : AudioPlayerState::paused);
  }

  // What the playback engine reports as it plays.
  void report(qint64 positionSeconds, qint64 durationSeconds) {
    emit durationChanged(durationSeconds * 1000);
    emit positionChanged(positionSeconds * 1000);
  }
};
