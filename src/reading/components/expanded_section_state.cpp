/*
 * Drives a 0-to-1 value with a QVariantAnimation and exposes an eased copy of it through a cubic
 * Bezier curve. A change to expand starts a run only after componentComplete (or start) has run.
 * Until then the flag is just stored, and the first check animates towards it.
 */
#include "reading/components/expanded_section_state.h"

#include <QPointF>

#include <algorithm>
#include <cmath>

ExpandedSectionState::ExpandedSectionState(QObject *parent) : QObject(parent), m_curve(fastOutSlowIn()) {
  m_animation.setDuration(kDurationMs);
  // Each animation step is copied into m_value, which progress() reads and the next run starts
  // from.
  connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    m_value = v.toDouble();
    emit valueChanged();
  });
  connect(&m_animation, &QAbstractAnimation::stateChanged, this, [this] { emit runningChanged(); });
  connect(&m_animation, &QAbstractAnimation::finished, this, &ExpandedSectionState::finished);
}

QEasingCurve ExpandedSectionState::fastOutSlowIn() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
  return curve;
}

double ExpandedSectionState::progress() const {
  // The spline is only nearly exact at its ends.
  if (m_value <= 0) return 0;
  if (m_value >= 1) return 1;
  return m_curve.valueForProgress(m_value);
}

void ExpandedSectionState::setExpand(bool expand) {
  if (expand == m_expand) return;
  m_expand = expand;
  emit expandChanged();
  if (m_completed) expandCheck();
}

void ExpandedSectionState::componentComplete() {
  if (m_completed) return;
  m_completed = true;
  expandCheck();
}

void ExpandedSectionState::expandCheck() {
  const double target = m_expand ? 1.0 : 0.0;
  m_direction = m_expand ? QAbstractAnimation::Forward : QAbstractAnimation::Backward;
  // Stopping first lets a reversal begin from the current position instead of finishing the old
  // run.
  m_animation.stop();
  const double distance = std::abs(target - m_value);
  if (distance <= 0) return; // already there
  // Constant speed: the whole way takes the full duration.
  m_animation.setStartValue(m_value);
  m_animation.setEndValue(target);
  // Example: collapsing from 0.3 gives a distance of 0.3, so the run lasts lround(500 × 0.3) = 150
  // ms; at least 1 ms is kept for a tiny distance.
  m_animation.setDuration(std::max(1, int(std::lround(kDurationMs * distance))));
  m_animation.start();
}
