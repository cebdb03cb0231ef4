// The article body rewrite: whatever arrives, the blocks hold only what the
// allow-list keeps.
#include "fuzz_common.h"

#include "reading/article/post_content.h"

#include <QRegularExpression>
#include <QUrl>

VELISTO_FUZZ_INIT

namespace {
bool safeHref(const QString &escaped) {
  QString href = escaped;
  href.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  href.replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  if (href.startsWith(QLatin1Char('/'))) return true;
  const QString scheme = QUrl(href).scheme().toLower();
  return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The first byte picks a highlight word out of the input, as a search would.
  const QString all = QString::fromUtf8(fuzz::bytes(data, size));
  std::optional<QString> highlight;
  if (!all.isEmpty() && (all.front().unicode() & 1)) highlight = all.mid(1, 4);
  static const QRegularExpression forbidden(
      QStringLiteral("<\\s*(script|style|iframe|form|input|object|embed)\\b|\\son[a-z]+\\s*="),
      QRegularExpression::CaseInsensitiveOption);
  // Text is escaped, so every "<" opens a real tag; only tags are judged, with
  // their quoted values left out ("onclick=" inside a title or a text is harmless).
  static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\""));
  static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
  for (const PostContentBlock &block : PostContent::render(all, highlight, QStringLiteral("velisto"))) {
    if (block.kind != u"text") continue;
    for (auto it = tag.globalMatch(block.html); it.hasNext();) {
      const QString bare = it.next().captured(0).remove(quoted);
      fuzz::check(!forbidden.match(bare).hasMatch(), "a dropped tag or an event attribute survived", block.html);
    }
    for (auto it = href.globalMatch(block.html); it.hasNext();)
      fuzz::check(safeHref(it.next().captured(1)), "a link of another scheme survived", block.html);
  }
  return 0;
}
