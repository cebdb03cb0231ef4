/*
 * Plays one source through libmpv, whose engine starts on the first isValid or setSource call.
 * Settings made before that pass through setFlag, setDouble or setText into m_startOptions and are
 * applied as options at start; after the start they become mpv property writes. setSource only
 * stops the current file and sets m_needsLoad, and the loadfile waits for resume, so a seek made
 * in between becomes the file's start position. mpv's wakeup callback queues drainEvents on the
 * object's thread, which pulls events without blocking and turns property changes and file start
 * or end into the player's signals, with m_loaded deciding whether position and pause reports
 * count.
 */
#include "audio/player/mpv_audio_player.h"

#include "audio/player/mpv_library.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace {

// Values start at 1 and travel as reply_userdata with each observe_property call, so handleEvent
// can tell which property changed; kIdleActive is observed but falls into the default case.
enum ObservedProperty : uint64_t { kTimePos = 1, kDuration, kPause, kIdleActive, kSpeed, kVolume };

// Queued by name, so drainEvents must stay a slot; context is the player passed to
// set_wakeup_callback.
void wakeup(void *context) {
  // Called on one of mpv's threads: hand over to the UI thread and return.
  QMetaObject::invokeMethod(static_cast<QObject *>(context), "drainEvents", Qt::QueuedConnection);
}

// Milliseconds as seconds with three decimals, the text form given to the start property and the
// seek command: 1500 gives "1.500".
QString secondsText(qint64 ms) { return QString::number(double(ms) / 1000.0, 'f', 3); }

} // namespace

MpvAudioPlayer::MpvAudioPlayer(MpvPlayerOptions options, QObject *parent)
    : AudioPlayer(parent), m_options(std::move(options)) {}

// The engine is tried once only: after a failure m_engineTried stays true and every later call
// returns false without reopening the library.
bool MpvAudioPlayer::isValid() {
  if (!m_engineTried) startEngine();
  return m_mpv != nullptr;
}

// Whether the engine runs is the answer; starting it on the first question
// changes nothing a caller can see but the library being open.
bool MpvAudioPlayer::isUsable() const { return const_cast<MpvAudioPlayer *>(this)->isValid(); }

// m_engineTried is set first, so setters called after a failed start skip keepForStart instead of
// queuing options that nothing will apply.
void MpvAudioPlayer::startEngine() {
  m_engineTried = true;
  const QString file = m_options.libraryFile.isEmpty() ? MpvLibrary::defaultFileName() : m_options.libraryFile;
  QString openError;
  // MpvLibrary::open keeps one result per file name, so further players reuse the same function
  // table.
  m_lib = MpvLibrary::open(file, &openError);
  if (!m_lib) {
    // Reported once the state subscribes; the object stays usable but silent.
    QMetaObject::invokeMethod(
        this, [this, openError] { emit logMessage(QStringLiteral("[mpv] ") + openError, true, QString()); },
        Qt::QueuedConnection);
    return;
  }
  m_mpv = m_lib->create();
  if (!m_mpv) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          emit logMessage(QStringLiteral("[mpv] mpv_create failed (is LC_NUMERIC \"C\"?)"), true, QString());
        },
        Qt::QueuedConnection);
    return;
  }
  // A failed option is logged but does not stop the start.
  const auto option = [this](const char *name, const char *value) {
    warnIfFailed(m_lib->set_option_string(m_mpv, name, value), QStringLiteral("option ") + QLatin1String(name));
  };
  // Keeps the embedded engine away from user config, scripts, the terminal, key bindings and any
  // window or video, leaving only audio.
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
  // nullOutput picks mpv's null audio output and untimed only applies under it; otherwise a
  // missing device falls back to null output instead of failing.
  if (m_options.nullOutput) {
    option("ao", "null");
    if (m_options.untimed) option("ao-null-untimed", "yes");
  } else {
    option("audio-fallback-to-null", "yes");
  }
  // What was set before the engine ran (speed, volume, loop).
  for (const auto &[name, value] : std::as_const(m_startOptions)) option(name.constData(), value.constData());
  // The engine now holds these values; from here on setters write properties directly.
  m_startOptions.clear();
  // On failure the handle is destroyed and m_mpv nulled, so isValid stays false and no event is
  // ever drained.
  if (const int status = m_lib->initialize(m_mpv); status < 0) {
    const QString reason = QString::fromUtf8(m_lib->error_string(status));
    m_lib->terminate_destroy(m_mpv);
    m_mpv = nullptr;
    QMetaObject::invokeMethod(
        this, [this, reason] { emit logMessage(QStringLiteral("[mpv] mpv_initialize failed: ") + reason, true, QString()); },
        Qt::QueuedConnection);
    return;
  }
  m_lib->request_log_messages(m_mpv, "warn");
  // Each observed property returns later as a property-change event tagged with its
  // ObservedProperty value.
  m_lib->observe_property(m_mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
  m_lib->observe_property(m_mpv, kDuration, "duration", MPV_FORMAT_DOUBLE);
  m_lib->observe_property(m_mpv, kPause, "pause", MPV_FORMAT_FLAG);
  m_lib->observe_property(m_mpv, kIdleActive, "idle-active", MPV_FORMAT_FLAG);
  m_lib->observe_property(m_mpv, kSpeed, "speed", MPV_FORMAT_DOUBLE);
  m_lib->observe_property(m_mpv, kVolume, "volume", MPV_FORMAT_DOUBLE);
  // m_paused starts true, so a fresh engine stays paused until resume.
  setFlag("pause", m_paused);
  // Installed last, after the options and observers are in place.
  m_lib->set_wakeup_callback(m_mpv, wakeup, this);
}

MpvAudioPlayer::~MpvAudioPlayer() {
  if (!m_mpv) return;
  // After this returns mpv calls nothing of ours; posted calls die with us.
  m_lib->set_wakeup_callback(m_mpv, nullptr, nullptr);
  // The engine's end waits for its threads (the audio output's too), long
  // enough to drop frames at every track change: it ends on a pool thread.
  // The library is never closed, so the function stays valid after us.
  const auto destroy = m_lib->terminate_destroy;
  mpv_handle *mpv = std::exchange(m_mpv, nullptr);
  QThreadPool::globalInstance()->start([destroy, mpv] { destroy(mpv); });
}

// Clears the start position and any pending seek and stops the current file; the new file loads on
// the next resume, even when the URL is unchanged.
void MpvAudioPlayer::setSource(const QUrl &source) {
  if (!m_engineTried) startEngine();
  m_source = source;
  m_startMs = 0;
  m_seekAfterLoadMs.reset();
  m_needsLoad = true;
  m_loaded = false;
  if (m_mpv) {
    // The stop ends the file with a reason that handleEvent reports neither as completed nor as an
    // error.
    const char *args[] = {"stop", nullptr};
    m_lib->command(m_mpv, args);
  }
}

// m_needsLoad is cleared even with no engine or source, so resume does not retry until setSource
// or stop sets it again.
void MpvAudioPlayer::load() {
  m_needsLoad = false;
  m_loaded = false;
  if (!m_mpv || m_source.isEmpty()) return;
  // Seeking before the file is open fails: the start goes with the load.
  setText("start", secondsText(m_startMs));
  // Local files go as plain paths, anything else as its URL text.
  const QByteArray target = (m_source.isLocalFile() ? m_source.toLocalFile() : m_source.toString()).toUtf8();
  // replace drops whatever is open; m_loaded stays false until FILE_LOADED arrives.
  const char *args[] = {"loadfile", target.constData(), "replace", nullptr};
  warnIfFailed(m_lib->command(m_mpv, args), QStringLiteral("loadfile"));
}

// Unpauses first, so the file loaded next starts playing; with no pending load it just continues.
void MpvAudioPlayer::resume() {
  m_paused = false;
  setFlag("pause", false);
  if (m_needsLoad) load();
}

void MpvAudioPlayer::pause() {
  m_paused = true;
  setFlag("pause", true);
}

// Reports stopped at once without waiting for mpv's events and marks the source for reload; with
// no source m_needsLoad stays false and resume does nothing.
void MpvAudioPlayer::stop() {
  if (m_mpv) {
    const char *args[] = {"stop", nullptr};
    m_lib->command(m_mpv, args);
  }
  m_paused = true;
  setFlag("pause", true);
  m_startMs = 0;
  m_seekAfterLoadMs.reset();
  m_needsLoad = !m_source.isEmpty();
  m_loaded = false;
  emit stateChanged(AudioPlayerState::stopped);
}

// Chooses by load state: before loadfile the position becomes the load's start; between loadfile
// and FILE_LOADED it waits in m_seekAfterLoadMs; once loaded it seeks directly. A negative
// position clamps to 0, so -300 ms seeks to "0.000".
void MpvAudioPlayer::seek(std::chrono::milliseconds position) {
  const qint64 ms = std::max<qint64>(0, position.count());
  if (m_needsLoad) {
    m_startMs = ms;
  } else if (!m_loaded) {
    m_seekAfterLoadMs = ms;
  } else if (m_mpv) {
    const QByteArray seconds = secondsText(ms).toUtf8();
    const char *args[] = {"seek", seconds.constData(), "absolute", nullptr};
    warnIfFailed(m_lib->command(m_mpv, args), QStringLiteral("seek"));
  }
}

void MpvAudioPlayer::setPlaybackRate(double rate) { setDouble("speed", rate); }

// mpv's volume runs 0 to 100: 0.5 becomes 50, and 1.7 clamps to 1.0 and becomes 100.
void MpvAudioPlayer::setVolume(double volume) { setDouble("volume", std::clamp(volume, 0.0, 1.0) * 100.0); }

// inf repeats the file without end, so EOF never arrives; any other mode plays once.
void MpvAudioPlayer::setReleaseMode(AudioReleaseMode mode) {
  setText("loop-file", mode == AudioReleaseMode::loop ? QStringLiteral("inf") : QStringLiteral("no"));
}

// Polls with timeout 0 until the queue is empty. The QPointer ends the loop if a slot connected to
// an emitted signal deleted this player; m_mpv is checked because the destructor nulls it.
void MpvAudioPlayer::drainEvents() {
  QPointer<MpvAudioPlayer> self(this);
  while (self && m_mpv) {
    mpv_event *event = m_lib->wait_event(m_mpv, 0);
    if (!event || event->event_id == MPV_EVENT_NONE) break;
    handleEvent(*event);
  }
}

void MpvAudioPlayer::handleEvent(const mpv_event &event) {
  switch (event.event_id) {
  case MPV_EVENT_PROPERTY_CHANGE: {
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    // A property without a value, such as duration before a file opens, is skipped instead of
    // read.
    const bool hasValue = property->format != MPV_FORMAT_NONE && property->data;
    switch (event.reply_userdata) {
    case kTimePos:
      // Positions arriving while no file is loaded are dropped; seconds become milliseconds by
      // truncation, so 12.3456 s gives 12345.
      if (hasValue && m_loaded) emit positionChanged(qint64(*static_cast<double *>(property->data) * 1000.0));
      break;
    case kDuration:
      if (hasValue) emit durationChanged(qint64(*static_cast<double *>(property->data) * 1000.0));
      break;
    case kPause:
      if (hasValue) {
        // m_paused follows mpv's own state too, so a pause that starts inside mpv still reaches
        // stateChanged while loaded.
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
  // The start position applied to this load only; resetting it keeps it from applying to anything
  // after.
  case MPV_EVENT_FILE_LOADED:
    m_loaded = true;
    setText("start", QStringLiteral("none"));
    if (m_seekAfterLoadMs) {
      const qint64 ms = *m_seekAfterLoadMs;
      m_seekAfterLoadMs.reset();
      // m_loaded is already true, so this seek takes the direct branch.
      seek(std::chrono::milliseconds(ms));
    }
    emit stateChanged(m_paused ? AudioPlayerState::paused : AudioPlayerState::playing);
    break;
  case MPV_EVENT_END_FILE: {
    const auto *end = static_cast<const mpv_event_end_file *>(event.data);
    // At the natural end the next resume reloads from 0; with keep-open off and idle on, mpv stays
    // idle in between.
    if (end->reason == MPV_END_FILE_REASON_EOF) {
      m_loaded = false;
      m_needsLoad = true;
      m_startMs = 0;
      emit stateChanged(AudioPlayerState::completed);
      emit completed();
    } else if (end->reason == MPV_END_FILE_REASON_ERROR) {
      // A missing or unreadable file: not a finished track.
      m_loaded = false;
      // m_startMs is kept, so a retry asks for the same start as the failed load.
      m_needsLoad = true;
      emit logMessage(QStringLiteral("[mpv] could not play ") + m_source.toDisplayString() + QStringLiteral(": ") +
                          QString::fromUtf8(m_lib->error_string(end->error)),
                      true, QString());
      emit stateChanged(AudioPlayerState::stopped);
    }
    break;
  }
  case MPV_EVENT_LOG_MESSAGE: {
    const auto *message = static_cast<const mpv_event_log_message *>(event.data);
    const QString text = QStringLiteral("[mpv/") + QString::fromUtf8(message->prefix) + QStringLiteral("] ") +
                         QString::fromUtf8(message->text).trimmed();
    // Only error level and worse are flagged as errors; warnings pass as plain log lines.
    emit logMessage(text, message->log_level <= MPV_LOG_LEVEL_ERROR, QString());
    break;
  }
  default:
    break;
  }
}

// One entry per name, the last value winning and moving to the end: pause, speed 1.5, then speed 2
// leaves pause and speed 2.
void MpvAudioPlayer::keepForStart(const char *name, const QByteArray &value) {
  if (m_engineTried) return; // the engine failed: nothing to keep it for
  const QByteArray key(name);
  m_startOptions.removeIf([&key](const QPair<QByteArray, QByteArray> &option) { return option.first == key; });
  m_startOptions.append({key, value});
}

void MpvAudioPlayer::setFlag(const char *name, bool value) {
  // Before the start a flag is stored as yes or no, the text form set_option_string takes.
  if (!m_mpv) return keepForStart(name, value ? "yes" : "no");
  int flag = value ? 1 : 0;
  warnIfFailed(m_lib->set_property(m_mpv, name, MPV_FORMAT_FLAG, &flag), QLatin1String(name));
}

void MpvAudioPlayer::setDouble(const char *name, double value) {
  // 17 significant digits carry the double through its text form without loss.
  if (!m_mpv) return keepForStart(name, QByteArray::number(value, 'g', 17));
  warnIfFailed(m_lib->set_property(m_mpv, name, MPV_FORMAT_DOUBLE, &value), QLatin1String(name));
}

void MpvAudioPlayer::setText(const char *name, const QString &value) {
  if (!m_mpv) return keepForStart(name, value.toUtf8());
  warnIfFailed(m_lib->set_property_string(m_mpv, name, value.toUtf8().constData()), QLatin1String(name));
}

// mpv reports failure with negative codes; zero and above count as success.
void MpvAudioPlayer::warnIfFailed(int status, const QString &what) {
  if (status >= 0) return;
  emit logMessage(QStringLiteral("[mpv] ") + what + QStringLiteral(": ") + QString::fromUtf8(m_lib->error_string(status)),
                  true, QString());
}
