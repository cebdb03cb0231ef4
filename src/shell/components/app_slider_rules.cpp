#include "shell/components/app_slider_rules.h"

#include "store/helper/extensions.h"

#include <chrono>
#include <cmath>

namespace AppSliderRules {

int divisions(double min, double max, int divisions) {
  if (divisions > 0) return divisions;
  const double range = max - min;
  if (!(range > 0) || !std::isfinite(range)) return 0;
  return static_cast<int>(std::trunc(range > 10 ? range : range * 10));
}

double stepSize(double min, double max, int divisions) {
  const int steps = AppSliderRules::divisions(min, max, divisions);
  if (steps <= 0 || !(max > min)) return 0;
  return (max - min) / steps;
}

QString label(double value, bool isDuration, const QString &label) {
  if (!label.isEmpty()) return label;
  if (!std::isfinite(value)) value = 0;
  const auto whole = static_cast<long long>(std::trunc(value));
  if (isDuration) return DurationExtension::toMediaTime(std::chrono::seconds(whole < 0 ? 0 : whole));
  return QString::number(whole);
}

} // namespace AppSliderRules
