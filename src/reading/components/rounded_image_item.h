#pragma once

#include <QColor>
#include <QImage>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QUrl>

// An image scaled to cover its box and clipped to rounded corners (Qt Quick
// alone clips only to rectangles).
class RoundedImageItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY sourceChanged)
  // When set, the image's shape is drawn in this colour (a monochrome icon).
  Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY tintChanged)
public:
  explicit RoundedImageItem(QQuickItem *parent = nullptr);

  QUrl source() const { return m_source; }
  void setSource(const QUrl &source);
  double radius() const { return m_radius; }
  void setRadius(double radius);
  bool loaded() const { return !m_image.isNull(); }
  QColor tint() const { return m_tint; }
  void setTint(const QColor &tint);
  // The image with every pixel in the colour, keeping its alpha.
  static QImage tinted(const QImage &image, const QColor &color);

  // The part of an image of this size that covers a box of that size.
  static QRectF coverSourceRect(const QSizeF &imageSize, const QSizeF &boxSize);

  void paint(QPainter *painter) override;

signals:
  void sourceChanged();
  void radiusChanged();
  void tintChanged();

private:
  QUrl m_source;
  QImage m_image;
  double m_radius = 0;
  QColor m_tint;
};
