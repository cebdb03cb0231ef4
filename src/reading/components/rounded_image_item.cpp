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

QRectF RoundedImageItem::coverSourceRect(const QSizeF &imageSize, const QSizeF &boxSize) {
  if (imageSize.isEmpty() || boxSize.isEmpty()) return {};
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
  painter->drawImage(box, m_image, coverSourceRect(m_image.size(), box.size()));
}
