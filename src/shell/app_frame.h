#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <memory>

#include <QQuickWindow>
class WindowAccess;

// The application frame around the navigator: the surface colours, the text
// scale, the bottom padding that keeps pages clear of the docked mini player,
// and the window title/geometry check that runs whenever the frame changes.
class AppFrame : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
  Q_PROPERTY(bool hasCurrentContent READ hasCurrentContent WRITE setHasCurrentContent NOTIFY changed)
  Q_PROPERTY(bool isMiniPlayerHidden READ isMiniPlayerHidden WRITE setIsMiniPlayerHidden NOTIFY changed)
  Q_PROPERTY(double bottomPadding READ bottomPadding NOTIFY changed)
  Q_PROPERTY(double miniPlayerHeight READ miniPlayerHeight CONSTANT)
  Q_PROPERTY(QUrl miniPlayerUrl READ miniPlayerUrl CONSTANT)
  Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY changed)
  Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY changed)
  Q_PROPERTY(QColor dangerColor READ dangerColor WRITE setDangerColor NOTIFY changed)
  // The window has shown its first frame: what the start-up page does not
  // show is built after it.
  Q_PROPERTY(bool firstFrameShown READ firstFrameShown NOTIFY firstFrameShownChanged)

public:
  static constexpr double kMiniPlayerHeight = 76;
  // The bar floats this far above the window's bottom edge; pages keep both free.
  static constexpr double kMiniPlayerBottomGap = 16;
  // A drag or a resize sends a change per pixel; store once it settles.
  static constexpr int kWindowCheckDebounceMs = 300;

  explicit AppFrame(QObject *parent = nullptr);
  ~AppFrame() override;

  QQuickWindow *window() const { return m_window; }
  void setWindow(QQuickWindow *window);
  // Tests put a fake here; setWindow installs the real one.
  void setWindowAccess(std::unique_ptr<WindowAccess> access);

  bool hasCurrentContent() const { return m_hasCurrentContent; }
  void setHasCurrentContent(bool value);
  bool isMiniPlayerHidden() const { return m_isMiniPlayerHidden; }
  void setIsMiniPlayerHidden(bool value);
  double bottomPadding() const;
  double miniPlayerHeight() const { return kMiniPlayerHeight; }
  // The audio module's bar; empty where that module is not linked in.
  static QUrl miniPlayerUrl();

  // Until the theme state exists: scale 1, a light surface.
  double textScale() const { return m_textScale; }
  void setTextScale(double scale);
  QColor backgroundColor() const { return m_backgroundColor; }
  void setBackgroundColor(const QColor &color);
  QColor dangerColor() const { return m_dangerColor; }
  void setDangerColor(const QColor &color);
  bool firstFrameShown() const { return m_firstFrameShown; }

  // One run of the window check: nothing before initDone, the one-time
  // restore until bootDone, afterwards store the geometry when it changed.
  QCoro::Task<> checkWindowSizeChange();
  // Runs the check once the window has been still for the debounce time.
  Q_INVOKABLE void scheduleWindowCheck();

signals:
  void windowChanged();
  void changed();
  void firstFrameShownChanged();

private:
  QCoro::Task<> runWindowCheck();

  QPointer<QQuickWindow> m_window;
  std::unique_ptr<WindowAccess> m_access;
  QTimer m_debounce;
  bool m_checkRunning = false;
  bool m_checkPending = false;
  bool m_firstFrameLogged = false;
  bool m_firstFrameShown = false;

  bool m_hasCurrentContent = false;
  bool m_isMiniPlayerHidden = false;
  double m_textScale = 1;
  QColor m_backgroundColor = QColor(0xFF, 0xFF, 0xFF);
  QColor m_dangerColor = QColor(0xD3, 0x2F, 0x2F);
};
