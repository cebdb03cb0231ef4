/*
 * Implements the display rules the player views bind to, plus a QML singleton that forwards to
 * them. The free functions turn widths, heights, times in milliseconds, rates and optional media
 * content into sizes, labels and slider values, treating negative or missing input as zero or a
 * placeholder. PlayerViewRulesQml first converts what QML sends: a negative timer means none, a
 * QVariant not holding MediaContent means no content, and a key that does not scroll comes back as
 * NaN.
 */
#include "audio/player/player_view_rules.h"

#include "shell/components/key_scroll.h"
#include "store/helper/extensions.h"
#include "store/model/media/media_settings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

using namespace std::chrono;

namespace PlayerViewRules {

bool isShortLayout(double availableHeight, bool showWarning) {
  return availableHeight < (showWarning ? kShortHeightWithWarning : kShortHeight);
}

bool isNarrowLayout(double availableWidth) { return availableWidth < kNarrowWidth; }

// Below 360 wide the icons shrink from 18 to 16.
double actionIconSize(double windowWidth) { return windowWidth < kSmallIconWidth ? 16 : 18; }

// 500 high gives 150; from about 734 up it stays at 220.
double artSize(double windowHeight) { return std::min(windowHeight * 0.3, 220.0); }

// 500 high gives 40; from 750 up it stays at 60.
double miniArtSize(double windowHeight) { return std::min(windowHeight * 0.08, 60.0); }

QString timerLabel(std::optional<int> secondsLeft) {
  if (!secondsLeft) return QStringLiteral("Timer");
  // A negative count shows as "0m 0s".
  const int left = std::max(*secondsLeft, 0);
  return QString::number(left / 60) + QStringLiteral("m ") + QString::number(left % 60) + QStringLiteral("s");
}

QString timerAccessibleName(std::optional<int> secondsLeft) {
  if (!secondsLeft) return QStringLiteral("Sleep timer");
  return QStringLiteral("Sleep timer, ") + timerLabel(secondsLeft);
}

QString speedLabel(double rate) {
  // The rates are quarter steps: two decimals at most, trailing zeros dropped.
  QString text = QString::number(rate, 'f', 2);
  while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QStringLiteral(".0"))) text.chop(1);
  return text + QLatin1Char('x');
}

QString speedAccessibleName(double rate) { return QStringLiteral("Speed ") + speedLabel(rate); }

bool showsSpeed(const std::optional<MediaContent> &content) { return content && content->type == 1; }

// A mode outside the three enumerators, possible with an int cast from QML, also gets "Loop Off".
QString loopLabel(AudioLoopModeX mode) {
  switch (mode) {
  case AudioLoopModeX::one:
    return QStringLiteral("Loop One");
  case AudioLoopModeX::all:
    return QStringLiteral("Loop All");
  case AudioLoopModeX::off:
    break;
  }
  return QStringLiteral("Loop Off");
}

// Off and all share the plain repeat icon.
QString loopIcon(AudioLoopModeX mode) {
  return mode == AudioLoopModeX::one ? QStringLiteral("repeat_one") : QStringLiteral("repeat");
}

// Both are truncated to whole seconds before dividing: 90500 of 181999 ms gives 90 / 181, about
// 0.497.
double progress(qint64 positionMs, qint64 durationMs) {
  const qint64 total = durationMs / 1000;
  if (durationMs < 0 || total < 1) return 0;
  return std::clamp(double(std::max<qint64>(positionMs, 0) / 1000) / double(total), 0.0, 1.0);
}

QString remainingText(qint64 remainingMs) {
  if (remainingMs < 0) return QStringLiteral("00:00:00");
  return DurationExtension::toMediaTime(milliseconds(remainingMs));
}

QString positionText(qint64 positionMs) { return DurationExtension::toMediaTime(milliseconds(std::max<qint64>(positionMs, 0))); }

QString positionAccessibleName(qint64 positionMs) { return QStringLiteral("Elapsed ") + positionText(positionMs); }

QString remainingAccessibleName(qint64 remainingMs) {
  return QStringLiteral("Remaining ") + remainingText(remainingMs);
}

QString spokenTime(qint64 ms) {
  const qint64 total = std::max<qint64>(ms, 0) / 1000;
  // Hours are not capped at a day: 90061000 ms gives "25:01:01".
  const qint64 hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
  const QString ss = QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
  if (hours > 0) return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(ss);
  return QStringLiteral("%1:%2").arg(minutes).arg(ss);
}

QString seekSpokenText(qint64 positionMs, qint64 durationMs) {
  const qint64 duration = std::max<qint64>(durationMs, 0);
  // The position clamps into 0..duration, so 200000 of 180000 ms reads "3:00 of 3:00".
  return spokenTime(std::clamp<qint64>(positionMs, 0, duration)) + QStringLiteral(" of ") + spokenTime(duration);
}

QString seekAccessibleName(qint64 positionMs, qint64 durationMs) {
  return QStringLiteral("Seek, ") + seekSpokenText(positionMs, durationMs);
}

// Truncated: 181999 ms gives 181.
int seekMax(qint64 durationMs) { return durationMs < 0 ? 0 : int(durationMs / 1000); }

int seekValue(qint64 positionMs, qint64 durationMs) {
  if (durationMs < 0) return 0;
  // Whole seconds of position clamped to seekMax; with a duration below a second the value is 0.
  return int(std::clamp<qint64>(positionMs / 1000, 0, seekMax(durationMs)));
}

QString titleText(const std::optional<MediaContent> &content) {
  // An empty title counts as none.
  if (!content || content->title.isEmpty()) return QStringLiteral("---");
  return content->title;
}

QString albumText(const std::optional<MediaContent> &content) {
  // A title of several lines shows only its first.
  if (!content || !content->albumTitle || content->albumTitle->isEmpty()) return QStringLiteral("---");
  return content->albumTitle->section(QLatin1Char('\n'), 0, 0);
}

QString artUrl(const std::optional<MediaContent> &content) {
  if (!content || content->thumbnail.isEmpty()) return MediaSettings::defaultAlbumArtUrl();
  return content->thumbnail;
}

// site and postType must be present and non-empty, and postId must test true.
bool canOpenArticle(const std::optional<MediaContent> &content) {
  return content && content->site && !content->site->isEmpty() && content->postId && content->postType &&
         !content->postType->isEmpty();
}

} // namespace PlayerViewRules

// KeyScrollRules::target returns NaN for a key that does not scroll; that becomes nullopt here.
std::optional<double> AudioKeyScroll::target(int key, int modifiers, double contentY, double originY,
                                             double contentHeight, double viewHeight) {
  const double y = KeyScrollRules::target(key, modifiers, contentY, originY, contentHeight, viewHeight);
  if (std::isnan(y)) return std::nullopt;
  return y;
}

// Only a QVariant holding exactly MediaContent counts; an invalid value or any other type means no
// content, with no conversion tried.
std::optional<MediaContent> PlayerViewRulesQml::contentOf(const QVariant &value) {
  if (!value.isValid() || value.metaType() != QMetaType::fromType<MediaContent>()) return std::nullopt;
  return value.value<MediaContent>();
}

// QML has no optional int, so any negative count means no running timer: -1 gives "Timer".
QString PlayerViewRulesQml::timerLabel(int secondsLeft) const {
  return PlayerViewRules::timerLabel(secondsLeft < 0 ? std::nullopt : std::optional<int>(secondsLeft));
}
QString PlayerViewRulesQml::timerAccessibleName(int secondsLeft) const {
  return PlayerViewRules::timerAccessibleName(secondsLeft < 0 ? std::nullopt : std::optional<int>(secondsLeft));
}
double PlayerViewRulesQml::keyScrollTarget(int key, int modifiers, double contentY, double originY,
                                           double contentHeight, double viewHeight) const {
  // Back to NaN for QML, which has no optional.
  return AudioKeyScroll::target(key, modifiers, contentY, originY, contentHeight, viewHeight)
      .value_or(std::numeric_limits<double>::quiet_NaN());
}
bool PlayerViewRulesQml::showsSpeed(const QVariant &content) const { return PlayerViewRules::showsSpeed(contentOf(content)); }
QString PlayerViewRulesQml::titleText(const QVariant &content) const { return PlayerViewRules::titleText(contentOf(content)); }
QString PlayerViewRulesQml::albumText(const QVariant &content) const { return PlayerViewRules::albumText(contentOf(content)); }
QString PlayerViewRulesQml::artUrl(const QVariant &content) const { return PlayerViewRules::artUrl(contentOf(content)); }
bool PlayerViewRulesQml::canOpenArticle(const QVariant &content) const {
  return PlayerViewRules::canOpenArticle(contentOf(content));
}
