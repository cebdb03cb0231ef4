/*
 * Lays a still picture of the window over the view when the shared theme announces a palette
 * change, and drops it on clear.
 */
#include "shell/components/palette_fade.h"

#include "shell/provider/theme_provider.h"

#include <QPainter>
#include <QQuickWindow>

PaletteFade::PaletteFade(QQuickItem *parent) : QQuickPaintedItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  connect(&ThemeProvider::shared(), &ThemeProvider::paletteAboutToChange, this, &PaletteFade::capture);
}

void PaletteFade::capture() {
  QQuickWindow *shown = window();
  // A hidden window or a failed grab leaves any earlier picture in place.
  if (!shown || !shown->isExposed()) return;
  QImage frame = shown->grabWindow();
  if (frame.isNull()) return;
  const bool was = showing();
  m_frame = std::move(frame);
  // Opacity goes back to 1 so a new picture starts fully shown, even mid-fade.
  setOpacity(1);
  update();
  if (!was) emit showingChanged();
  emit captured();
}

void PaletteFade::clear() {
  if (m_frame.isNull()) return;
  m_frame = QImage();
  update();
  emit showingChanged();
}

void PaletteFade::paint(QPainter *painter) {
  if (m_frame.isNull()) return;
  painter->drawImage(boundingRect(), m_frame);
}
