/*
 * Holds the frame's surface properties, whose setters emit changed only on a real change, and
 * keeps the window's geometry in the preferences. Moves and resizes restart a single-shot debounce
 * timer; its timeout, or initDone changing, starts runWindowCheck, which runs one
 * checkWindowSizeChange at a time. Before bootDone a check only runs the boot-screen restore and
 * schedules itself again; after it, the view size and frame centre go under four preference keys,
 * each written only when it differs. The first swapped frame is logged once, and firstFrameShown
 * is raised on a later event-loop turn.
 */
#include "shell/app_frame.h"

#include <QFile>

#include "shell/helper/app_flags.h"
#include "shell/helper/util.h"
#include "shell/helper/window_access.h"
#include "store/helper/logger.h"
#include "store/helper/user_pref.h"

#include <QQuickWindow>

namespace {
// A missing stored value counts as changed; an equal one skips the write, so a window that did not
// move writes nothing.
QCoro::Task<> storeIfChanged(PrefStore *prefs, QString key, double value) {
  const std::optional<double> stored = prefs->getDouble(key);
  if (stored && *stored == value) co_return;
  co_await prefs->setDouble(key, value);
}
} // namespace

AppFrame::AppFrame(QObject *parent) : QObject(parent) {
  m_debounce.setSingleShot(true);
  m_debounce.setInterval(kWindowCheckDebounceMs);
  connect(&m_debounce, &QTimer::timeout, this, [this] { runWindowCheck(); });
  connect(&AppFlags::shared(), &AppFlags::initDoneChanged, this, [this] { runWindowCheck(); });
}

AppFrame::~AppFrame() = default;

void AppFrame::setWindow(QQuickWindow *window) {
  if (m_window == window) return;
  // Drops every connection from the old window to this object, so its signals stop scheduling
  // checks.
  if (m_window) disconnect(m_window, nullptr, this, nullptr);
  m_window = window;
  // A new window replaces any access set before, a test fake included; a null window leaves none,
  // and checks then return early.
  m_access = window ? std::make_unique<QWindowAccess>(window) : nullptr;
  if (window) {
    for (auto signal : {&QWindow::widthChanged, &QWindow::heightChanged, &QWindow::xChanged, &QWindow::yChanged})
      connect(window, signal, this, &AppFrame::scheduleWindowCheck);
    // Nothing is stored while the window goes away.
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
      if (!visible) m_debounce.stop();
    });
    connect(window, &QQuickWindow::frameSwapped, this, [this] {
      if (m_firstFrameLogged) return;
      m_firstFrameLogged = true;
      logs(QStringLiteral("MainApp: first frame"));
      // Not inside the frame's own signal: what is built now comes after it.
      QMetaObject::invokeMethod(
          this,
          [this] {
            m_firstFrameShown = true;
            emit firstFrameShownChanged();
          },
          Qt::QueuedConnection);
    });
    // The start-up page may have been quicker than this binding.
    if (AppFlags::shared().initDone()) scheduleWindowCheck();
  }
  emit windowChanged();
}

void AppFrame::setWindowAccess(std::unique_ptr<WindowAccess> access) { m_access = std::move(access); }

void AppFrame::setHasCurrentContent(bool value) {
  if (m_hasCurrentContent == value) return;
  m_hasCurrentContent = value;
  emit changed();
}

void AppFrame::setIsMiniPlayerHidden(bool value) {
  if (m_isMiniPlayerHidden == value) return;
  m_isMiniPlayerHidden = value;
  emit changed();
}

double AppFrame::bottomPadding() const {
  return m_hasCurrentContent && !m_isMiniPlayerHidden ? kMiniPlayerHeight + kMiniPlayerBottomGap : 0;
}

void AppFrame::setTextScale(double scale) {
  if (m_textScale == scale) return;
  m_textScale = scale;
  emit changed();
}

void AppFrame::setBackgroundColor(const QColor &color) {
  if (m_backgroundColor == color) return;
  m_backgroundColor = color;
  emit changed();
}

void AppFrame::setDangerColor(const QColor &color) {
  if (m_dangerColor == color) return;
  m_dangerColor = color;
  emit changed();
}

void AppFrame::scheduleWindowCheck() { m_debounce.start(); }

QCoro::Task<> AppFrame::runWindowCheck() {
  // One check at a time; changes that come meanwhile get one more run.
  if (m_checkRunning) {
    m_checkPending = true;
    co_return;
  }
  // The object may be destroyed while a run is suspended; self then turns null and the loop stops
  // without touching members.
  QPointer self(this);
  m_checkRunning = true;
  // Example: a resize during a running store sets the pending flag, so when that run returns the
  // loop goes once more and stores the latest geometry.
  do {
    self->m_checkPending = false;
    co_await self->checkWindowSizeChange();
  } while (self && self->m_checkPending);
  if (self) self->m_checkRunning = false;
}

QCoro::Task<> AppFrame::checkWindowSizeChange() {
  const AppFlags &flags = AppFlags::shared();
  if (!flags.initDone() || !m_access) co_return;
  QPointer self(this);

  // Until bootDone a check restores the window through the boot screen and stores nothing.
  if (!flags.bootDone()) {
    co_await Util::bootScreen(m_access.get());
    // The restore may not move the window at all (nothing stored yet):
    // store what the desktop gave once it settled.
    if (self) self->scheduleWindowCheck();
    co_return;
  }

  PrefStore *prefs = UserPref::shared().prefs();
  if (!prefs) co_return;
  const QSizeF view = m_access->viewSize();
  if (view.isEmpty()) co_return; // minimised: no geometry worth keeping
  const QPointF centre = m_access->frame().center();
  co_await storeIfChanged(prefs, QStringLiteral("last_window_width"), view.width());
  co_await storeIfChanged(prefs, QStringLiteral("last_window_height"), view.height());
  co_await storeIfChanged(prefs, QStringLiteral("last_center_x"), centre.x());
  co_await storeIfChanged(prefs, QStringLiteral("last_center_y"), centre.y());
}

QUrl AppFrame::miniPlayerUrl() {
  static const QString path = QStringLiteral(":/Velisto/Audio/qml/MiniMediaPlayer.qml");
  // A missing resource gives an empty URL, not one that fails to load.
  if (!QFile::exists(path)) return {};
  return QUrl(QStringLiteral("qrc") + path);
}
