/*
 * Each setter emits its own signal, then emits showClearButtonChanged only if the computed
 * visibility flipped, by comparing it before and after. The user actions do nothing while the box
 * is disabled.
 */
#include "reading/components/input_box_state.h"

void InputBox1State::setText(const QString &text) {
  if (text == m_text) return;
  // Taken before the change: "a" to "ab" emits no visibility signal, but "" to "a" does.
  const bool shown = showClearButton();
  m_text = text;
  emit textChanged();
  if (shown != showClearButton()) emit showClearButtonChanged();
}

void InputBox1State::setEnabled(bool enabled) {
  if (enabled == m_enabled) return;
  const bool shown = showClearButton();
  m_enabled = enabled;
  emit enabledChanged();
  if (shown != showClearButton()) emit showClearButtonChanged();
}

void InputBox1State::setHasController(bool value) {
  if (value == m_hasController) return;
  const bool shown = showClearButton();
  m_hasController = value;
  emit hasControllerChanged();
  if (shown != showClearButton()) emit showClearButtonChanged();
}

void InputBox1State::setRadius(double radius) {
  const double value = radius < 0 ? kDefaultRadius : radius;
  if (value == m_radius) return;
  m_radius = value;
  emit radiusChanged();
}

void InputBox1State::edit(const QString &text) {
  if (!m_enabled) return;
  setText(text);
  emit edited(text);
}

void InputBox1State::clear() {
  if (!m_enabled) return;
  // Order: the text is emptied first, then edited("") and cleared, then the focus request.
  setText(QString());
  emit edited(QString());
  emit cleared();
  emit focusRequested();
}

void InputBox1State::submit() {
  if (!m_enabled) return;
  // Focus is released before submitted is emitted.
  if (!m_keepsFocusOnSubmit) emit focusReleased();
  emit submitted(m_text);
}
