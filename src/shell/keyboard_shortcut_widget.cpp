#include "shell/keyboard_shortcut_widget.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

TogglePlaybackAction &TogglePlaybackAction::shared() {
  static TogglePlaybackAction *instance = new TogglePlaybackAction; // lives until the process ends
  return *instance;
}

void TogglePlaybackAction::resetForTest() {
  shared().m_playRequested = false;
  shared().m_toggle = nullptr;
}

bool TogglePlaybackAction::invoke() {
  if (!m_playRequested) return false;
  if (m_toggle) m_toggle();
  emit toggled();
  return true;
}

KeyboardShortcutWidget::KeyboardShortcutWidget(QObject *parent) : QObject(parent) {}

void KeyboardShortcutWidget::setWindow(QQuickWindow *window) {
  if (m_window == window) return;
  if (m_window) m_window->removeEventFilter(this);
  m_window = window;
  if (m_window) m_window->installEventFilter(this);
  emit windowChanged();
}

bool KeyboardShortcutWidget::isTextEntry(const QObject *item) {
  // The classes are private; their names are stable across Qt 6.
  // A read-only text (the article, a selectable label) takes no typing.
  return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) &&
         !item->property("readOnly").toBool();
}

bool KeyboardShortcutWidget::handleSpace() {
  if (m_window && isTextEntry(m_window->activeFocusItem())) return false;
  // One meaning everywhere outside text: play/pause. It never presses the
  // focused control (Enter does), also before anything played.
  TogglePlaybackAction::shared().invoke();
  return true;
}

bool KeyboardShortcutWidget::eventFilter(QObject *watched, QEvent *event) {
  // The type first: a window being destroyed still sends events, and
  // reading the pointer then would cast a half-destroyed window.
  if (event->type() != QEvent::KeyPress || watched != m_window) return false;
  auto *key = static_cast<QKeyEvent *>(event);
  if (key->key() != Qt::Key_Space || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  if (key->isAutoRepeat()) {
    // Holding Space must not flicker the player; the text field still repeats.
    return !isTextEntry(m_window->activeFocusItem());
  }
  return handleSpace();
}
