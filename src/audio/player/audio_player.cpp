/*
 * Gives the lower-case name of a player state, for logs.
 */
#include "audio/player/audio_player.h"

QString audioPlayerStateName(AudioPlayerState state) {
  switch (state) {
  case AudioPlayerState::stopped:
    return QStringLiteral("stopped");
  case AudioPlayerState::playing:
    return QStringLiteral("playing");
  case AudioPlayerState::paused:
    return QStringLiteral("paused");
  case AudioPlayerState::completed:
    return QStringLiteral("completed");
  }
  // Reached only for a value outside the four enumerators.
  return QStringLiteral("unknown");
}
