#pragma once

#include <QImage>
#include <QQmlEngine>
#include <QQuickPaintedItem>

// The palette change's animation: just before the palette changes, the
// window as it looks is taken as a picture and laid over everything; the
// view fades it out (200 ms), so the old colours blend into the new ones.
class PaletteFade : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
public:
  static constexpr int kDurationMs = 200;

  explicit PaletteFade(QQuickItem *parent = nullptr);

  bool showing() const { return !m_frame.isNull(); }
  void paint(QPainter *painter) override;

  // Takes the window's picture (the palette is about to change).
  Q_INVOKABLE void capture();
  // The fade has ended.
  Q_INVOKABLE void clear();

signals:
  void showingChanged();
  // A picture is laid over the window: fade it out.
  void captured();

private:
  QImage m_frame;
};
