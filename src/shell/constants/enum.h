#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

// The shell's small enums. Their member names double as their text forms.
namespace ShellEnum {
Q_NAMESPACE

enum class ArticleCardStyle { horizontal, vertical };
Q_ENUM_NS(ArticleCardStyle)

// How a site menu entry opens.
enum class NavItemType { postType, page, category };
Q_ENUM_NS(NavItemType)

// The player's loop modes, in the order the loop button cycles through them.
enum class AudioLoopModeX { off, one, all };
Q_ENUM_NS(AudioLoopModeX)

} // namespace ShellEnum

using ShellEnum::ArticleCardStyle;
using ShellEnum::AudioLoopModeX;
using ShellEnum::NavItemType;

// The member name ("horizontal").
QString enumName(ArticleCardStyle style);
QString enumName(NavItemType type);
QString enumName(AudioLoopModeX mode);

// The stored form of a card style: "ArticleCardStyle." + member name.
QString articleCardStyleText(ArticleCardStyle style);
// The style of a stored text; none for any other text.
std::optional<ArticleCardStyle> articleCardStyleFromText(const QString &text);

// A map from the JSON text of a value to the enum member it stands for.
template <typename T> class EnumValues {
public:
  explicit EnumValues(QMap<QString, T> map) : map(std::move(map)) {}

  QMap<QString, T> map;

  // Member to text; built on first use.
  const QMap<T, QString> &reverse() const {
    if (!m_reverse) {
      QMap<T, QString> reversed;
      for (auto it = map.cbegin(); it != map.cend(); ++it) reversed.insert(it.value(), it.key());
      m_reverse = std::move(reversed);
    }
    return *m_reverse;
  }

private:
  mutable std::optional<QMap<T, QString>> m_reverse;
};
