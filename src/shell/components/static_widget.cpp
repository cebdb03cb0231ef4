/*
 * Backs the shared small views with static helpers: angle conversion, opening the site home,
 * copying a post's share text after an awaited database lookup, opening settings, a text
 * document's line height and the modal dim colour. requestCopyShortLink starts the copy task
 * without awaiting it.
 */
#include "shell/components/static_widget.h"

#include "shell/app_router.h"
#include "shell/helper/fonts.h"
#include "shell/helper/util.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <numbers>

QString StaticWidget::iconFamily() { return Fonts::iconFamily(); }

double StaticWidget::radiansToDegrees(double radians) { return radians * 180.0 / std::numbers::pi; }

QString StaticWidget::siteHomeUrl(const QString &host) { return QStringLiteral("https://") + host; }

void StaticWidget::openSiteHome(const QString &host) {
  Util::launchURLInSystem(siteHomeUrl(host)); // started without waiting
}

QCoro::Task<> StaticWidget::copyShortLink(QString siteKey, qint64 postId) {
  const DbResult<std::optional<Post>> found = co_await Methods::getSingleByID(postId, siteKey);
  // A failed query and a post that is not found are both only logged, and nothing is copied.
  if (!found.ok() || !found.value) {
    logs(QStringLiteral("Error getting post, ID: ") + QString::number(postId));
    co_return;
  }
  Util::copyToCB(found.value->getTextShare(), QStringLiteral("Copied content url!"));
}

void StaticWidget::requestCopyShortLink(const QString &siteKey, qint64 postId) {
  copyShortLink(siteKey, postId); // started without waiting
}

void StaticWidget::openSettings() { AppRouter::pushSettings(); }

void StaticWidget::applyLineHeight(QQuickTextDocument *document, double factor) {
  if (!document || !document->textDocument()) return;
  QTextBlockFormat format;
  // A factor of 1.5 becomes a proportional height of 150 percent.
  if (factor > 0)
    format.setLineHeight(factor * 100, QTextBlockFormat::ProportionalHeight);
  else
    format.setLineHeight(0, QTextBlockFormat::SingleHeight);
  // Changing the format notifies a text change; leave a document that has it alone.
  bool same = true;
  for (QTextBlock block = document->textDocument()->begin(); same && block.isValid(); block = block.next()) {
    const QTextBlockFormat current = block.blockFormat();
    // For single height the stored number does not matter; otherwise type and value must both
    // match in every block.
    same = current.lineHeightType() == format.lineHeightType() &&
           (format.lineHeightType() == QTextBlockFormat::SingleHeight || current.lineHeight() == format.lineHeight());
  }
  if (same) return;
  QTextCursor cursor(document->textDocument());
  cursor.select(QTextCursor::Document);
  // Merging changes only the line height and keeps each block's other formatting.
  cursor.mergeBlockFormat(format);
}

// Alpha 153 over a dark palette, 102 over a light one.
QColor StaticWidget::modalDimColor(bool isDark) { return QColor(0, 0, 0, isDark ? 153 : 102); }
