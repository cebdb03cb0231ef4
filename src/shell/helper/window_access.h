#pragma once

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QWindow;

// What the window restore needs of the desktop. The real one wraps a QWindow;
// tests drive the geometry rules through a fake.
class WindowAccess {
public:
  virtual ~WindowAccess() = default;

  // The visible (available) frame of the window's current screen; none when
  // the desktop reports no screen.
  virtual std::optional<QRectF> currentScreenVisibleFrame() const = 0;
  // The window's frame in screen coordinates, decorations included.
  virtual QRectF frame() const = 0;
  // Places the window so its frame is centred on rect's centre with a view
  // of rect's size.
  virtual void setFrame(const QRectF &rect) = 0;
  virtual void setTitle(const QString &title) = 0;
  // The view's logical size (without decorations).
  virtual QSizeF viewSize() const = 0;
};

class QWindowAccess : public WindowAccess {
public:
  explicit QWindowAccess(QWindow *window);

  std::optional<QRectF> currentScreenVisibleFrame() const override;
  QRectF frame() const override;
  void setFrame(const QRectF &rect) override;
  void setTitle(const QString &title) override;
  QSizeF viewSize() const override;

private:
  QPointer<QWindow> m_window;
};
