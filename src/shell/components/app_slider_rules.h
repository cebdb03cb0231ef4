#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// The application slider's derived values: how many steps it has and what
// its bubble reads. Kept out of QML so the font picker and the player share
// one tested rule.
namespace AppSliderRules {
// A positive `divisions` is kept. Otherwise the range itself when it is
// greater than 10, else ten times the range, truncated (0..5 gives 50,
// 0..30 gives 30, 1..60 gives 59). A range of 0 or less gives 0.
int divisions(double min, double max, int divisions = 0);
// The distance between two neighbouring stops; 0 leaves the slider
// continuous. A duration steps by whole seconds at least: the player seeks
// to whole seconds, so a finer stop of a short track would not move it.
double stepSize(double min, double max, int divisions = 0, bool isDuration = false);
// The slider's value is not the state's (brought into the range): the user
// moved it (a key, a screen reader's set), not a binding.
bool differsFromState(double value, double stateValue, double from, double to);
// The nearest stop within the range: what a reader's set is taken as.
double snapped(double value, double from, double to, double stepSize);
// A non-empty `label` is kept. Otherwise the value's whole seconds as
// "hh:mm:ss" for a duration, else its integer part.
QString label(double value, bool isDuration, const QString &label = {});
// The value a key press gives: Left/Down one step down, Right/Up one step
// up, Page Down/Up a tenth of the range (at least a step), Home and End the
// ends; always within the range. NaN for a key that does not move it.
double keyValue(int key, double value, double from, double to, double stepSize);
} // namespace AppSliderRules

class AppSliderRulesQml : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(AppSliderRules)
  QML_SINGLETON
public:
  explicit AppSliderRulesQml(QObject *parent = nullptr) : QObject(parent) {}
  Q_INVOKABLE int divisions(double min, double max, int divisions) const {
    return AppSliderRules::divisions(min, max, divisions);
  }
  Q_INVOKABLE double stepSize(double min, double max, int divisions, bool isDuration) const {
    return AppSliderRules::stepSize(min, max, divisions, isDuration);
  }
  Q_INVOKABLE double snapped(double value, double from, double to, double stepSize) const {
    return AppSliderRules::snapped(value, from, to, stepSize);
  }
  Q_INVOKABLE bool differsFromState(double value, double stateValue, double from, double to) const {
    return AppSliderRules::differsFromState(value, stateValue, from, to);
  }
  Q_INVOKABLE QString label(double value, bool isDuration, const QString &label) const {
    return AppSliderRules::label(value, isDuration, label);
  }
  // Moves the slider as keyValue says; gives whether the key was one of
  // the slider's. Written from C++, so the value's binding stays.
  Q_INVOKABLE bool applyKey(QObject *slider, int key) const;
  // Qt Quick tells the bus of every new value (a screen reader reads it out
  // bare); the value itself stays readable and settable.
  Q_INVOKABLE static void keepValueChangesOffTheBus(QObject *slider);
};
