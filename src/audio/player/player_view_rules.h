#pragma once

#include "shell/constants/enum.h"
#include "store/model/media/media_content.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <optional>

// What the mini player bar and the full player sheet show, computed from the
// player state. The views bind to these and hold no rule of their own.
namespace PlayerViewRules {
inline constexpr double kShortHeight = 500;
inline constexpr double kShortHeightWithWarning = 660;
inline constexpr double kNarrowWidth = 380;
inline constexpr double kSmallIconWidth = 360;

// The sheet stands in a scrolling list below 500 (660 with the warning).
bool isShortLayout(double availableHeight, bool showWarning);
// Action and transport rows scroll sideways below 380.
bool isNarrowLayout(double availableWidth);
double actionIconSize(double windowWidth);
// 30 % of the window height, at most 220.
double artSize(double windowHeight);
// 8 % of the window height, at most 60.
double miniArtSize(double windowHeight);

// "Timer" while none runs, else whole minutes, "m ", seconds within the
// minute and "s", unpadded (1199 gives "19m 59s").
QString timerLabel(std::optional<int> secondsLeft);
// What a screen reader hears for the timer action: "Sleep timer", and while
// one runs its time left ("Sleep timer, 19m 59s").
QString timerAccessibleName(std::optional<int> secondsLeft);
// Shortest decimal with at least one decimal, then "x": 1.0x, 1.25x, 2.0x.
QString speedLabel(double rate);
// "Speed 1.0x": the label alone would be read as a bare number.
QString speedAccessibleName(double rate);
// Only ordinary items (type 1) change speed; recitations play at their pace.
bool showsSpeed(const std::optional<MediaContent> &content);
QString loopLabel(AudioLoopModeX mode);
// The icon font's ligature for the loop action.
QString loopIcon(AudioLoopModeX mode);
// Whole seconds of position over whole seconds of duration, 0..1; 0 while
// the duration is unknown or below a second.
double progress(qint64 positionMs, qint64 durationMs);
// "hh:mm:ss"; "00:00:00" while the duration is unknown (negative).
QString remainingText(qint64 remainingMs);
QString positionText(qint64 positionMs);
// The time row read aloud: "Elapsed 00:01:00", "Remaining 00:03:00".
QString positionAccessibleName(qint64 positionMs);
QString remainingAccessibleName(qint64 remainingMs);
// A time as it is read out: "m:ss", "h:mm:ss" from an hour on (61 s gives
// "1:01").
QString spokenTime(qint64 ms);
// The seek slider read aloud: "Seek, 0:01 of 3:14"; "0:00 of 0:00" before
// a duration.
QString seekAccessibleName(qint64 positionMs, qint64 durationMs);
// The same without the name: "0:01 of 3:14".
QString seekSpokenText(qint64 positionMs, qint64 durationMs);
// The seek slider: 0..duration in whole seconds, 0 of 0 before a duration.
int seekMax(qint64 durationMs);
int seekValue(qint64 positionMs, qint64 durationMs);
QString titleText(const std::optional<MediaContent> &content);
// The first line of the album title, or "---".
QString albumText(const std::optional<MediaContent> &content);
// The item's art or the default album art.
QString artUrl(const std::optional<MediaContent> &content);
// "Open Article" needs a site, a post id and a post type.
bool canOpenArticle(const std::optional<MediaContent> &content);

} // namespace PlayerViewRules

// The keys that scroll the audio pages, as they scroll the reader: arrows by
// 40 px, Page Up/Down by 90 % of the view, Home and End to either end.
namespace AudioKeyScroll {
// The new content position for the key, kept between the ends; none for a
// key that does not scroll (or one held with Alt or Control).
std::optional<double> target(int key, int modifiers, double contentY, double originY, double contentHeight,
                             double viewHeight);
} // namespace AudioKeyScroll

// The rules for QML. Contents arrive as the player state's QVariant form.
class PlayerViewRulesQml : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(PlayerRules)
  QML_SINGLETON
public:
  explicit PlayerViewRulesQml(QObject *parent = nullptr) : QObject(parent) {}
  Q_INVOKABLE bool isShortLayout(double h, bool warning) const { return PlayerViewRules::isShortLayout(h, warning); }
  Q_INVOKABLE bool isNarrowLayout(double w) const { return PlayerViewRules::isNarrowLayout(w); }
  Q_INVOKABLE double actionIconSize(double w) const { return PlayerViewRules::actionIconSize(w); }
  Q_INVOKABLE double artSize(double h) const { return PlayerViewRules::artSize(h); }
  Q_INVOKABLE double miniArtSize(double h) const { return PlayerViewRules::miniArtSize(h); }
  Q_INVOKABLE QString timerLabel(int secondsLeft) const;
  Q_INVOKABLE QString speedLabel(double rate) const { return PlayerViewRules::speedLabel(rate); }
  Q_INVOKABLE QString timerAccessibleName(int secondsLeft) const;
  Q_INVOKABLE QString speedAccessibleName(double rate) const { return PlayerViewRules::speedAccessibleName(rate); }
  Q_INVOKABLE QString positionAccessibleName(double ms) const {
    return PlayerViewRules::positionAccessibleName(qint64(ms));
  }
  Q_INVOKABLE QString remainingAccessibleName(double ms) const {
    return PlayerViewRules::remainingAccessibleName(qint64(ms));
  }
  // NaN for a key that does not scroll.
  Q_INVOKABLE double keyScrollTarget(int key, int modifiers, double contentY, double originY, double contentHeight,
                                     double viewHeight) const;
  Q_INVOKABLE bool showsSpeed(const QVariant &content) const;
  Q_INVOKABLE QString loopLabel(int mode) const { return PlayerViewRules::loopLabel(AudioLoopModeX(mode)); }
  Q_INVOKABLE QString loopIcon(int mode) const { return PlayerViewRules::loopIcon(AudioLoopModeX(mode)); }
  Q_INVOKABLE double progress(double p, double d) const { return PlayerViewRules::progress(qint64(p), qint64(d)); }
  Q_INVOKABLE QString remainingText(double ms) const { return PlayerViewRules::remainingText(qint64(ms)); }
  Q_INVOKABLE QString positionText(double ms) const { return PlayerViewRules::positionText(qint64(ms)); }
  Q_INVOKABLE int seekMax(double d) const { return PlayerViewRules::seekMax(qint64(d)); }
  Q_INVOKABLE int seekValue(double p, double d) const { return PlayerViewRules::seekValue(qint64(p), qint64(d)); }
  Q_INVOKABLE QString titleText(const QVariant &content) const;
  Q_INVOKABLE QString albumText(const QVariant &content) const;
  Q_INVOKABLE QString artUrl(const QVariant &content) const;
  Q_INVOKABLE bool canOpenArticle(const QVariant &content) const;
  static std::optional<MediaContent> contentOf(const QVariant &value);
};
