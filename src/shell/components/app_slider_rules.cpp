/*
 * Free functions derive a slider's stops, label and key moves; those given from and to accept them
 * in either order. The QML singleton forwards to them, and applyKey reads a slider's value, from,
 * to and stepSize properties by name, runs keyValue and writes the result back.
 */
#include "shell/components/app_slider_rules.h"

#include "store/helper/extensions.h"

#include <QtGlobal>
#include <QtQuick/private/qquickaccessibleattached_p.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <cmath>

namespace AppSliderRules {

int divisions(double min, double max, int divisions) {
  if (divisions > 0) return divisions;
  const double range = max - min;
  if (!(range > 0) || !std::isfinite(range)) return 0;
  return static_cast<int>(std::trunc(range > 10 ? range : range * 10));
}

double stepSize(double min, double max, int divisions, bool isDuration) {
  const int steps = AppSliderRules::divisions(min, max, divisions);
  // A positive divisions argument skips the range check in divisions(), so max > min is checked
  // again; 0..60 with 120 divisions gives 0.5, raised to 1 for a duration.
  if (steps <= 0 || !(max > min)) return 0;
  const double step = (max - min) / steps;
  return isDuration ? std::max(step, 1.0) : step;
}

bool differsFromState(double value, double stateValue, double from, double to) {
  const double low = std::min(from, to), high = std::max(from, to);
  if (!std::isfinite(stateValue)) stateValue = low;
  return std::abs(value - std::clamp(stateValue, low, high)) > 1e-9;
}

QString label(double value, bool isDuration, const QString &label) {
  if (!label.isEmpty()) return label;
  if (!std::isfinite(value)) value = 0;
  const auto whole = static_cast<long long>(std::trunc(value));
  if (isDuration) return DurationExtension::toMediaTime(std::chrono::seconds(whole < 0 ? 0 : whole));
  return QString::number(whole);
}

double snapped(double value, double from, double to, double stepSize) {
  const double low = std::min(from, to), high = std::max(from, to);
  if (!std::isfinite(value)) return low;
  // Rounds to the nearest stop counted from low, then clamps, since the last stop can pass high:
  // 0..10 with step 3 and value 10.6 rounds to 4 stops, 12, clamped to 10.
  if (stepSize > 0) value = low + std::round((value - low) / stepSize) * stepSize;
  return std::clamp(value, low, high);
}

double keyValue(int key, double value, double from, double to, double stepSize) {
  const double low = std::min(from, to), high = std::max(from, to);
  const double range = high - low;
  // Without a step a key moves a hundredth of the range and a page a tenth: 0..200 gives 2 and 20.
  const double step = stepSize > 0 ? stepSize : range / 100;
  const double page = std::max(step, range / 10);
  if (!std::isfinite(value)) value = low;
  double next;
  switch (key) {
  case Qt::Key_Left:
  case Qt::Key_Down: next = value - step; break;
  case Qt::Key_Right:
  case Qt::Key_Up: next = value + step; break;
  case Qt::Key_PageDown: next = value - page; break;
  case Qt::Key_PageUp: next = value + page; break;
  case Qt::Key_Home: next = low; break;
  case Qt::Key_End: next = high; break;
  default: return std::numeric_limits<double>::quiet_NaN();
  }
  // Back onto a stop of the range, so a page of 20.5 steps lands on one.
  if (stepSize > 0) next = low + std::round((next - low) / stepSize) * stepSize;
  return std::clamp(next, low, high);
}

} // namespace AppSliderRules

bool AppSliderRulesQml::applyKey(QObject *slider, int key) const {
  if (!slider) return false;
  const double value = slider->property("value").toDouble();
  const double next = AppSliderRules::keyValue(key, value, slider->property("from").toDouble(),
                                               slider->property("to").toDouble(),
                                               slider->property("stepSize").toDouble());
  if (std::isnan(next)) return false;
  // Writing only on a change avoids a needless write at an end; a slider key still returns true
  // there, so the key counts as used.
  if (next != value) slider->setProperty("value", next);
  return true;
}

void AppSliderRulesQml::keepValueChangesOffTheBus(QObject *slider) {
  // Only the link from the slider's valueChanged to the attached accessibility object is cut; a
  // null slider or no attached object leaves nothing to do.
  QQuickAccessibleAttached *attached = slider ? QQuickAccessibleAttached::attachedProperties(slider) : nullptr;
  if (attached) QObject::disconnect(slider, SIGNAL(valueChanged()), attached, SLOT(valueChanged()));
}
