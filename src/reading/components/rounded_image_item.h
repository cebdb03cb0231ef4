#pragma once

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
public:
  explicit RoundedImageItem(QQuickItem *parent = nullptr);

  QUrl source() const { return m_source; }
  void setSource(const QUrl &source);
  double radius() const { return m_radius; }
  void setRadius(double radius);
  bool loaded() const { return !m_image.isNull(); }

  // The part of an image of this size that covers a box of that size.
  static QRectF coverSourceRect(const QSizeF &imageSize, const QSizeF &boxSize);

  void paint(QPainter *painter) override;

signals:
  void sourceChanged();
  void radiusChanged();

private:
  QUrl m_source;
  QImage m_image;
  double m_radius = 0;
};
