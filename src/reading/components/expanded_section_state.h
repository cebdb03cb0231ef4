#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariantAnimation>

// The expand/collapse section's animation: a 500 ms controller from 0
// (closed) to 1 (open) and the fast-out-slow-in curve over it. The view
// scales its height by `progress`.
class ExpandedSectionState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(bool expand READ expand WRITE setExpand NOTIFY expandChanged)
  Q_PROPERTY(double value READ value NOTIFY valueChanged)
  Q_PROPERTY(double progress READ progress NOTIFY valueChanged)
  Q_PROPERTY(bool running READ running NOTIFY runningChanged)
public:
  static constexpr int kDurationMs = 500;

  explicit ExpandedSectionState(QObject *parent = nullptr);

  // cubic(0.4, 0.0, 0.2, 1.0)
  static QEasingCurve fastOutSlowIn();

  bool expand() const { return m_expand; }
  void setExpand(bool expand);
  // The controller's linear position and the curved one shown.
  double value() const { return m_value; }
  double progress() const;
  bool running() const { return m_animation.state() == QAbstractAnimation::Running; }
  // The run's length: the full duration for the whole way, less from midway.
  int currentRunDurationMs() const { return m_animation.duration(); }
  QAbstractAnimation::Direction direction() const { return m_direction; }

  // Created outside QML: the first expand check, as QML's completion runs it.
  void start() { componentComplete(); }

  void classBegin() override {}
  void componentComplete() override;

signals:
  void expandChanged();
  void valueChanged();
  void runningChanged();
  void finished();

private:
  // Runs the controller towards open or closed from where it stands.
  void expandCheck();

  QVariantAnimation m_animation;
  QEasingCurve m_curve;
  QAbstractAnimation::Direction m_direction = QAbstractAnimation::Forward;
  double m_value = 0;
  bool m_expand = false;
  bool m_completed = false;
};
