/*
 * Loads a local image when the source is set. Each paint clips to a rounded rectangle the size of
 * the item, recolours the image if a tint is set, and draws the centred part that covers the box.
 * Every setter schedules a repaint with update().
 */
#include "reading/components/rounded_image_item.h"

#include <QPainter>
#include <QPainterPath>

RoundedImageItem::RoundedImageItem(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void RoundedImageItem::setSource(const QUrl &source) {
  if (source == m_source) return;
  m_source = source;
  // Only local files: the placeholder ships with the application.
  m_image = source.isLocalFile() ? QImage(source.toLocalFile()) : QImage();
  emit sourceChanged();
  update();
}

void RoundedImageItem::setRadius(double radius) {
  if (radius == m_radius) return;
  m_radius = radius;
  emit radiusChanged();
  update();
}

void RoundedImageItem::setTint(const QColor &tint) {
  if (tint == m_tint) return;
  m_tint = tint;
  emit tintChanged();
  update();
}

QImage RoundedImageItem::tinted(const QImage &image, const QColor &color) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&out);
  // SourceIn keeps each pixel's alpha and replaces its colour, so transparent pixels stay
  // transparent.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(out.rect(), color);
  return out;
}

QRectF RoundedImageItem::coverSourceRect(const QSizeF &imageSize, const QSizeF &boxSize) {
  if (imageSize.isEmpty() || boxSize.isEmpty()) return {};
  // Example: a 200×100 image in a 50×50 box gives scale max(0.25, 0.5) = 0.5, so the part shown is
  // 100×100 at (50, 0), the middle square with its sides cropped.
  const double scale = std::max(boxSize.width() / imageSize.width(), boxSize.height() / imageSize.height());
  const QSizeF shown(boxSize.width() / scale, boxSize.height() / scale);
  return {QPointF((imageSize.width() - shown.width()) / 2, (imageSize.height() - shown.height()) / 2), shown};
}

void RoundedImageItem::paint(QPainter *painter) {
  if (m_image.isNull() || width() <= 0 || height() <= 0) return;
  const QRectF box(0, 0, width(), height());
  QPainterPath path;
  path.addRoundedRect(box, m_radius, m_radius);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setClipPath(path);
  // The tinted copy is made anew on each paint rather than stored.
  const QImage &shown = m_tint.isValid() ? tinted(m_image, m_tint) : m_image;
  painter->drawImage(box, shown, coverSourceRect(shown.size(), box.size()));
}
