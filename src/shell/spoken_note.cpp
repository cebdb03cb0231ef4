#include "shell/spoken_note.h"

#include <QAccessible>
#include <QElapsedTimer>

#include <algorithm>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

namespace {

QAccessible::UpdateHandler g_nextHandler = nullptr;
QElapsedTimer g_sinceUpdate;

// Every update still reaches the bridge as before; only its time is kept.
void countUpdate(QAccessibleEvent *event) {
  g_sinceUpdate.start();
  if (g_nextHandler) {
    g_nextHandler(event);
  } else if (QPlatformIntegration *platform = QGuiApplicationPrivate::platformIntegration()) {
    if (QPlatformAccessibility *bridge = platform->accessibility()) bridge->notifyAccessibilityUpdate(event);
  }
}

bool busQuiet() { return !g_sinceUpdate.isValid() || g_sinceUpdate.elapsed() >= SpokenNote::kQuietMs; }

} // namespace

void SpokenNote::watchAccessibilityUpdates() {
  static bool installed = false;
  if (std::exchange(installed, true)) return;
  g_nextHandler = QAccessible::installUpdateHandler(countUpdate);
}

SpokenNote::SpokenNote(QObject *parent) : QObject(parent) {
  watchAccessibilityUpdates();
  m_wait.setSingleShot(true);
  connect(&m_wait, &QTimer::timeout, this, &SpokenNote::showWhenQuiet);
}

void SpokenNote::say(const QString &text) {
  // Hidden first, even for the same text: only a note that starts showing is
  // spoken.
  hush();
  if (text.isEmpty()) return;
  m_text = text;
  ++m_spokenCount;
  m_asked.start();
  if (busQuiet()) {
    m_showing = true;
  } else {
    m_wait.start(kQuietMs);
  }
  emit changed();
}

void SpokenNote::showWhenQuiet() {
  if (!busQuiet() && m_asked.elapsed() < kLongestWaitMs) {
    m_wait.start(std::max<qint64>(10, kQuietMs - g_sinceUpdate.elapsed()));
    return;
  }
  m_showing = true;
  emit changed();
}

void SpokenNote::hush() {
  m_wait.stop();
  if (!m_showing) return;
  m_showing = false;
  emit changed();
}
