#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <functional>

#include <QQuickWindow>

// What Space does: toggle play and pause, but only once a play request was
// made in this run. The player state fills in the toggle and raises the flag.
class TogglePlaybackAction : public QObject {
  Q_OBJECT
public:
  static TogglePlaybackAction &shared();
  static void resetForTest();

  bool playRequested() const { return m_playRequested; }
  void setPlayRequested(bool requested) { m_playRequested = requested; }
  void setTogglePlayPause(std::function<void()> toggle) { m_toggle = std::move(toggle); }

  // Gives whether it toggled.
  bool invoke();

signals:
  void toggled();

private:
  TogglePlaybackAction() = default;
  bool m_playRequested = false;
  std::function<void()> m_toggle;
};

// The window-wide Space key. It watches the window's key presses before any
// item sees them, so it works wherever the focus is, except in a text field.
class KeyboardShortcutWidget : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
public:
  explicit KeyboardShortcutWidget(QObject *parent = nullptr);

  QQuickWindow *window() const { return m_window; }
  void setWindow(QQuickWindow *window);

  // True for the items that take typed text (TextInput, TextEdit and the
  // controls built on them, unless read-only).
  static bool isTextEntry(const QObject *item);
  // The Space press on this window: gives whether it was used up (always,
  // outside a text field).
  bool handleSpace();

signals:
  void windowChanged();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QPointer<QQuickWindow> m_window;
};
