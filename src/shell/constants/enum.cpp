/*
 * Gives the shell enums their text from Qt's meta-enum data, so each text is the member name as
 * declared, and turns card styles to and from their stored "ArticleCardStyle."-prefixed form.
 */
#include "shell/constants/enum.h"

#include <QMetaEnum>

namespace {
template <typename E> QString keyOf(E value) {
  return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value)));
}
} // namespace

QString enumName(ArticleCardStyle style) { return keyOf(style); }
QString enumName(NavItemType type) { return keyOf(type); }
QString enumName(AudioLoopModeX mode) { return keyOf(mode); }

QString articleCardStyleText(ArticleCardStyle style) {
  return QStringLiteral("ArticleCardStyle.") + enumName(style);
}

std::optional<ArticleCardStyle> articleCardStyleFromText(const QString &text) {
  // Only these two members are tried, so any other text, including one cased differently, gives
  // none.
  for (ArticleCardStyle style : {ArticleCardStyle::horizontal, ArticleCardStyle::vertical})
    if (articleCardStyleText(style) == text) return style;
  return std::nullopt;
}
