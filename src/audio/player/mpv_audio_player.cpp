#include "audio/player/mpv_audio_player.h"

#include <QMetaObject>
#include <algorithm>
#include <QPointer>

#include <mpv/client.h>

namespace {

enum ObservedProperty : uint64_t { kTimePos = 1, kDuration, kPause, kIdleActive, kSpeed, kVolume };

void wakeup(void *context) {
  // Called on one of mpv's threads: hand over to the UI thread and return.
  QMetaObject::invokeMethod(static_cast<QObject *>(context), "drainEvents", Qt::QueuedConnection);
}

QString secondsText(qint64 ms) { return QString::number(double(ms) / 1000.0, 'f', 3); }

} // namespace

MpvAudioPlayer::MpvAudioPlayer(MpvPlayerOptions options, QObject *parent) : AudioPlayer(parent) {
  m_mpv = mpv_create();
  if (!m_mpv) {
    // Reported once the state subscribes; the object stays usable but silent.
    QMetaObject::invokeMethod(
        this,
        [this] {
          emit logMessage(QStringLiteral("[mpv] mpv_create failed (is LC_NUMERIC \"C\"?)"), true, QString());
        },
        Qt::QueuedConnection);
    return;
  }
  const auto option = [this](const char *name, const char *value) {
    warnIfFailed(mpv_set_option_string(m_mpv, name, value), QStringLiteral("option ") + QLatin1String(name));
  };
  option("config", "no");
  option("terminal", "no");
  option("input-default-bindings", "no");
  option("input-vo-keyboard", "no");
  option("load-scripts", "no");
  option("osc", "no");
  option("ytdl", "no");
  option("vid", "no");
  option("audio-display", "no");
  option("force-window", "no");
  option("idle", "yes");
  // At the end mpv goes idle and reports the end; playing again reloads.
  option("keep-open", "no");
  option("audio-client-name", "velisto");
  if (options.nullOutput) {
    option("ao", "null");
    if (options.untimed) option("ao-null-untimed", "yes");
  } else {
    option("audio-fallback-to-null", "yes");
  }
  if (const int status = mpv_initialize(m_mpv); status < 0) {
    const QString reason = QString::fromUtf8(mpv_error_string(status));
    mpv_terminate_destroy(m_mpv);
    m_mpv = nullptr;
    QMetaObject::invokeMethod(
        this, [this, reason] { emit logMessage(QStringLiteral("[mpv] mpv_initialize failed: ") + reason, true, QString()); },
        Qt::QueuedConnection);
    return;
  }
  mpv_request_log_messages(m_mpv, "warn");
  mpv_observe_property(m_mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
  mpv_observe_property(m_mpv, kDuration, "duration", MPV_FORMAT_DOUBLE);
  mpv_observe_property(m_mpv, kPause, "pause", MPV_FORMAT_FLAG);
  mpv_observe_property(m_mpv, kIdleActive, "idle-active", MPV_FORMAT_FLAG);
  mpv_observe_property(m_mpv, kSpeed, "speed", MPV_FORMAT_DOUBLE);
  mpv_observe_property(m_mpv, kVolume, "volume", MPV_FORMAT_DOUBLE);
  setFlag("pause", true);
  mpv_set_wakeup_callback(m_mpv, wakeup, this);
}

MpvAudioPlayer::~MpvAudioPlayer() {
  if (!m_mpv) return;
  // After this returns mpv calls nothing of ours; posted calls die with us.
  mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
  mpv_terminate_destroy(m_mpv);
}

void MpvAudioPlayer::setSource(const QUrl &source) {
  m_source = source;
  m_startMs = 0;
  m_seekAfterLoadMs.reset();
  m_needsLoad = true;
  m_loaded = false;
  if (m_mpv) {
    const char *args[] = {"stop", nullptr};
    mpv_command(m_mpv, args);
  }
}

void MpvAudioPlayer::load() {
  m_needsLoad = false;
  m_loaded = false;
  if (!m_mpv || m_source.isEmpty()) return;
  // Seeking before the file is open fails: the start goes with the load.
  setText("start", secondsText(m_startMs));
  const QByteArray target = (m_source.isLocalFile() ? m_source.toLocalFile() : m_source.toString()).toUtf8();
  const char *args[] = {"loadfile", target.constData(), "replace", nullptr};
  warnIfFailed(mpv_command(m_mpv, args), QStringLiteral("loadfile"));
}

void MpvAudioPlayer::resume() {
  m_paused = false;
  setFlag("pause", false);
  if (m_needsLoad) load();
}

void MpvAudioPlayer::pause() {
  m_paused = true;
  setFlag("pause", true);
}

void MpvAudioPlayer::stop() {
  if (m_mpv) {
    const char *args[] = {"stop", nullptr};
    mpv_command(m_mpv, args);
  }
  m_paused = true;
  setFlag("pause", true);
  m_startMs = 0;
  m_seekAfterLoadMs.reset();
  m_needsLoad = !m_source.isEmpty();
  m_loaded = false;
  emit stateChanged(AudioPlayerState::stopped);
}

void MpvAudioPlayer::seek(std::chrono::milliseconds position) {
  const qint64 ms = std::max<qint64>(0, position.count());
  if (m_needsLoad) {
    m_startMs = ms;
  } else if (!m_loaded) {
    m_seekAfterLoadMs = ms;
  } else if (m_mpv) {
    const QByteArray seconds = secondsText(ms).toUtf8();
    const char *args[] = {"seek", seconds.constData(), "absolute", nullptr};
    warnIfFailed(mpv_command(m_mpv, args), QStringLiteral("seek"));
  }
}

void MpvAudioPlayer::setPlaybackRate(double rate) { setDouble("speed", rate); }

void MpvAudioPlayer::setVolume(double volume) { setDouble("volume", std::clamp(volume, 0.0, 1.0) * 100.0); }

void MpvAudioPlayer::setReleaseMode(AudioReleaseMode mode) {
  setText("loop-file", mode == AudioReleaseMode::loop ? QStringLiteral("inf") : QStringLiteral("no"));
}

void MpvAudioPlayer::drainEvents() {
  QPointer<MpvAudioPlayer> self(this);
  while (self && m_mpv) {
    mpv_event *event = mpv_wait_event(m_mpv, 0);
    if (!event || event->event_id == MPV_EVENT_NONE) break;
    handleEvent(*event);
  }
}

void MpvAudioPlayer::handleEvent(const mpv_event &event) {
  switch (event.event_id) {
  case MPV_EVENT_PROPERTY_CHANGE: {
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    const bool hasValue = property->format != MPV_FORMAT_NONE && property->data;
    switch (event.reply_userdata) {
    case kTimePos:
      if (hasValue && m_loaded) emit positionChanged(qint64(*static_cast<double *>(property->data) * 1000.0));
      break;
    case kDuration:
      if (hasValue) emit durationChanged(qint64(*static_cast<double *>(property->data) * 1000.0));
      break;
    case kPause:
      if (hasValue) {
        m_paused = *static_cast<int *>(property->data) != 0;
        if (m_loaded) emit stateChanged(m_paused ? AudioPlayerState::paused : AudioPlayerState::playing);
      }
      break;
    case kSpeed:
      if (hasValue) m_reportedSpeed = *static_cast<double *>(property->data);
      break;
    case kVolume:
      if (hasValue) m_reportedVolume = *static_cast<double *>(property->data);
      break;
    default:
      break;
    }
    break;
  }
  case MPV_EVENT_FILE_LOADED:
    m_loaded = true;
    setText("start", QStringLiteral("none"));
    if (m_seekAfterLoadMs) {
      const qint64 ms = *m_seekAfterLoadMs;
      m_seekAfterLoadMs.reset();
      seek(std::chrono::milliseconds(ms));
    }
    emit stateChanged(m_paused ? AudioPlayerState::paused : AudioPlayerState::playing);
    break;
  case MPV_EVENT_END_FILE: {
    const auto *end = static_cast<const mpv_event_end_file *>(event.data);
    if (end->reason == MPV_END_FILE_REASON_EOF) {
      m_loaded = false;
      m_needsLoad = true;
      m_startMs = 0;
      emit stateChanged(AudioPlayerState::completed);
      emit completed();
    } else if (end->reason == MPV_END_FILE_REASON_ERROR) {
      // A missing or unreadable file: not a finished track.
      m_loaded = false;
      m_needsLoad = true;
      emit logMessage(QStringLiteral("[mpv] could not play ") + m_source.toDisplayString() + QStringLiteral(": ") +
                          QString::fromUtf8(mpv_error_string(end->error)),
                      true, QString());
      emit stateChanged(AudioPlayerState::stopped);
    }
    break;
  }
  case MPV_EVENT_LOG_MESSAGE: {
    const auto *message = static_cast<const mpv_event_log_message *>(event.data);
    const QString text = QStringLiteral("[mpv/") + QString::fromUtf8(message->prefix) + QStringLiteral("] ") +
                         QString::fromUtf8(message->text).trimmed();
    emit logMessage(text, message->log_level <= MPV_LOG_LEVEL_ERROR, QString());
    break;
  }
  default:
    break;
  }
}

void MpvAudioPlayer::setFlag(const char *name, bool value) {
  if (!m_mpv) return;
  int flag = value ? 1 : 0;
  warnIfFailed(mpv_set_property(m_mpv, name, MPV_FORMAT_FLAG, &flag), QLatin1String(name));
}

void MpvAudioPlayer::setDouble(const char *name, double value) {
  if (!m_mpv) return;
  warnIfFailed(mpv_set_property(m_mpv, name, MPV_FORMAT_DOUBLE, &value), QLatin1String(name));
}

void MpvAudioPlayer::setText(const char *name, const QString &value) {
  if (!m_mpv) return;
  warnIfFailed(mpv_set_property_string(m_mpv, name, value.toUtf8().constData()), QLatin1String(name));
}

void MpvAudioPlayer::warnIfFailed(int status, const QString &what) {
  if (status >= 0) return;
  emit logMessage(QStringLiteral("[mpv] ") + what + QStringLiteral(": ") + QString::fromUtf8(mpv_error_string(status)),
                  true, QString());
}
