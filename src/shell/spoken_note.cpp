#include "shell/spoken_note.h"

SpokenNote::SpokenNote(QObject *parent) : QObject(parent) {}

void SpokenNote::say(const QString &text) {
  // Hidden first, even for the same text: only a note that starts showing is
  // spoken.
  hush();
  if (text.isEmpty()) return;
  m_text = text;
  m_showing = true;
  ++m_spokenCount;
  emit changed();
}

void SpokenNote::hush() {
  if (!m_showing) return;
  m_showing = false;
  emit changed();
}
