/*
 * Setters emit the single changed signal only on a real change, which also refreshes every derived
 * shown* property; a press is swallowed while loading.
 */
#include "reading/components/loading_button_state.h"

void LoadingButtonState::setIsLoading(bool value) {
  if (value == m_isLoading) return;
  m_isLoading = value;
  emit changed();
}

void LoadingButtonState::setColor(const QColor &value) {
  if (value == m_color) return;
  m_color = value;
  emit changed();
}

void LoadingButtonState::setPadding(int side, double value) {
  // side indexes m_padding as the public setters pass it: 0 left, 1 right, 2 top, 3 bottom.
  if (value == m_padding[side]) return;
  m_padding[side] = value;
  emit changed();
}

void LoadingButtonState::press() {
  if (m_isLoading) return;
  emit pressed();
}
