#include "shell/helper/window_access.h"

#include <QScreen>
#include <QWindow>

QWindowAccess::QWindowAccess(QWindow *window) : m_window(window) {}

std::optional<QRectF> QWindowAccess::currentScreenVisibleFrame() const {
  if (!m_window || !m_window->screen()) return std::nullopt;
  return QRectF(m_window->screen()->availableGeometry());
}

QRectF QWindowAccess::frame() const {
  if (!m_window) return {};
  return QRectF(m_window->frameGeometry());
}

void QWindowAccess::setFrame(const QRectF &rect) {
  if (!m_window) return;
  // The stored size is the view's, the stored centre the frame's: add the
  // decorations around the view so neither drifts from one start to the next.
  const QMargins margins = m_window->frameMargins();
  const QSizeF frameSize(rect.width() + margins.left() + margins.right(),
                         rect.height() + margins.top() + margins.bottom());
  const QPointF topLeft = rect.center() - QPointF(frameSize.width() / 2, frameSize.height() / 2);
  m_window->resize(rect.size().toSize());
  m_window->setFramePosition(topLeft.toPoint());
}

void QWindowAccess::setTitle(const QString &title) {
  if (m_window) m_window->setTitle(title);
}

QSizeF QWindowAccess::viewSize() const {
  if (!m_window) return {};
  return QSizeF(m_window->width(), m_window->height());
}
