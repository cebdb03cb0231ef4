#include "shell/spoken_note.h"

#include <QAccessible>
#include <QElapsedTimer>

#include <algorithm>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QtQuick/private/qquickaccessibleattached_p.h>
#include <QtQuick/private/qquickitem_p.h>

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

// The notification items whose showing was told and not yet taken back.
class NoteTold : public QObject {
  Q_OBJECT
public:
  static NoteTold *of(QQuickItem *item) {
    return item->findChild<NoteTold *>(QString(), Qt::FindDirectChildrenOnly);
  }
  static void mark(QQuickItem *item) {
    if (of(item)) return;
    auto *told = new NoteTold(item);
    // SpokenNoteItem's "showing": once it turns off the note may be said anew,
    // whether or not its page was on screen to tell the hiding.
    if (QQuickItem *holder = item->parentItem(); holder && holder->metaObject()->indexOfSignal("showingChanged()") >= 0)
      QObject::connect(holder, SIGNAL(showingChanged()), told, SLOT(forgetWhenHushed()));
  }
  explicit NoteTold(QQuickItem *item) : QObject(item) {}

private slots:
  void forgetWhenHushed() {
    auto *holder = static_cast<QQuickItem *>(parent())->parentItem();
    if (!holder || !holder->property("showing").toBool()) delete this;
  }
};

bool isNotification(QQuickItem *item) {
  QQuickAccessibleAttached *attached = QQuickAccessibleAttached::attachedProperties(item);
  return attached && attached->role() == QAccessible::Notification;
}

bool busQuiet() { return !g_sinceUpdate.isValid() || g_sinceUpdate.elapsed() >= SpokenNote::kQuietMs; }

} // namespace

bool SpokenNote::reachesTheBus(QAccessibleEvent *event) {
  if (event->type() != QAccessible::ObjectShow && event->type() != QAccessible::ObjectHide) return true;
  auto *item = qobject_cast<QQuickItem *>(event->object());
  if (!item || !isNotification(item)) return true;
  const bool ownlyShown = QQuickItemPrivate::get(item)->explicitVisible;
  if (event->type() == QAccessible::ObjectShow) {
    if (NoteTold::of(item)) return false;
    NoteTold::mark(item);
    return true;
  }
  // Hidden by its page (its own visibility still on): the note stays told.
  if (ownlyShown && NoteTold::of(item)) return false;
  delete NoteTold::of(item);
  return true;
}

void SpokenNote::watchAccessibilityUpdates() {
  static bool installed = false;
  if (std::exchange(installed, true)) return;
  g_nextHandler = QAccessible::installUpdateHandler(countUpdate);
}

SpokenNote::SpokenNote(QObject *parent) : QObject(parent) {
  watchAccessibilityUpdates();
  m_wait.setSingleShot(true);
  connect(&m_wait, &QTimer::timeout, this, &SpokenNote::showWhenQuiet);
  m_releaseAfterShow.setSingleShot(true);
  m_releaseAfterShow.setInterval(kReleasedShowMs);
  connect(&m_releaseAfterShow, &QTimer::timeout, this, &SpokenNote::hush);
}

void SpokenNote::release() {
  if (m_wait.isActive()) {
    m_released = true;
    return;
  }
  hush();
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
  if (std::exchange(m_released, false)) m_releaseAfterShow.start();
  emit changed();
}

void SpokenNote::hush() {
  m_wait.stop();
  m_releaseAfterShow.stop();
  m_released = false;
  if (!m_showing) return;
  m_showing = false;
  emit changed();
}

#include "spoken_note.moc"
