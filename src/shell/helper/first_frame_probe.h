#pragma once

// Start-up measurement for the bench, off unless VELISTO_EXIT_AFTER_FIRST_FRAME
// is set. Then the window's first frame prints one line on standard output,
//   first frame: rss <MB> MB, libraries <count>
// and the process ends there; a number of milliseconds in the variable keeps it
// running that long first and prints "settled: rss <MB> MB, peak <MB> MB".
// The process ends without its destructors: the bench times the start only.
// Header-only, so the bare reference window uses the very same code.

#include <QCoreApplication>
#include <QFile>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace FirstFrameProbe {

inline constexpr char kVariable[] = "VELISTO_EXIT_AFTER_FIRST_FRAME";

// A field of /proc/self/status in MB ("VmRSS", "VmHWM"); -1 when unreadable.
inline double statusMb(const QByteArray &field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : status.readAll().split('\n')) {
    if (!line.startsWith(field + ':')) continue;
    return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
  }
  return -1;
}

// The shared objects mapped into the process right now.
inline int mappedLibraries() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return -1;
  QSet<QByteArray> paths;
  for (const QByteArray &line : maps.readAll().split('\n')) {
    const qsizetype slash = line.indexOf('/');
    if (slash < 0) continue;
    const QByteArray path = line.mid(slash);
    if (path.contains(".so")) paths.insert(path);
  }
  return int(paths.size());
}

[[noreturn]] inline void endNow() {
  std::fflush(stdout);
  std::_Exit(0);
}

inline void watch(QQuickWindow *window) {
  if (!window || !qEnvironmentVariableIsSet(kVariable)) return;
  const int settleMs = qEnvironmentVariableIntValue(kVariable);
  // Direct: with a render thread the signal comes from there, and a queued
  // call would add a turn of the event loop to the figure.
  QObject::connect(
      window, &QQuickWindow::frameSwapped, window,
      [window, settleMs] {
        std::printf("first frame: rss %.1f MB, libraries %d\n", statusMb("VmRSS"), mappedLibraries());
        std::fflush(stdout);
        if (settleMs <= 0) endNow();
        QMetaObject::invokeMethod(
            window,
            [settleMs] {
              QTimer::singleShot(settleMs, qApp, [] {
                std::printf("settled: rss %.1f MB, peak %.1f MB, libraries %d\n", statusMb("VmRSS"),
                            statusMb("VmHWM"), mappedLibraries());
                endNow();
              });
            },
            Qt::QueuedConnection);
      },
      Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
}

} // namespace FirstFrameProbe
