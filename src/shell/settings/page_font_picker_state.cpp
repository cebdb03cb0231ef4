/*
 * Backs the font picker page. Its texts read the shared ThemeProvider, and its setters round and
 * clamp user input before handing it to the provider. ThemeProvider's changed is forwarded as this
 * object's changed, so every label re-reads after any theme change. build starts the preview post
 * load, which runs at most once at a time.
 */
#include "shell/settings/page_font_picker_state.h"

#include "shell/provider/theme_provider.h"
#include "shell/settings/page_settings_state.h"
#include "shell/settings/page_theme_picker_state.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"

#include <QPointer>

#include <cmath>

PageFontPickerState::PageFontPickerState(QObject *parent) : QObject(parent) {
  // The default fetch logs a database error and still returns the result's value. Being a public
  // member, it can be replaced before build runs.
  randomPost = []() -> QCoro::Task<std::optional<Post>> {
    const DbResult<std::optional<Post>> found = co_await Methods::getSingleByRandom();
    if (found.error) logsErr(QStringLiteral("getSingleByRandom: ") + *found.error);
    co_return found.value;
  };
  connect(&ThemeProvider::shared(), &ThemeProvider::changed, this, &PageFontPickerState::changed);
}

QStringList PageFontPickerState::fonts() { return ThemeProvider::CONTENT_FONTS(); }

QUrl PageFontPickerState::postBodyUrl() { return PageThemePickerState::postBodyUrl(); }

QString PageFontPickerState::displayName(const QString &fontKey) { return PageSettingsState::fontDisplayName(fontKey); }

// Labels are whole numbers: a size of 15.6 shows "16", a line height of 1.5 shows "15", and an
// alpha of 127.9 is truncated to "127".
QString PageFontPickerState::fontSizeLabel(double size) { return QString::number(std::lround(size)); }
QString PageFontPickerState::lineHeightLabel(double factor) { return QString::number(std::lround(factor * 10)); }
QString PageFontPickerState::alphaLabel(double alpha) { return QString::number(int(alpha)); }

QString PageFontPickerState::fontSizeText() const { return fontSizeLabel(ThemeProvider::shared().fontSize()); }
QString PageFontPickerState::lineHeightText() const { return lineHeightLabel(ThemeProvider::shared().lineHeight()); }
QString PageFontPickerState::textAlphaText() const { return alphaLabel(ThemeProvider::shared().textAlpha()); }

void PageFontPickerState::build() {
  logs(QStringLiteral("build() PageFont"));
  // There is no retry after a finished load, even one that found no post, because m_loadedOnce
  // stays true.
  if (!m_samplePost && !m_loadedOnce) _load();
}

QCoro::Task<> PageFontPickerState::_load() {
  QPointer<PageFontPickerState> self(this);
  if (m_loading) co_return;
  m_loading = true;
  std::optional<Post> post = co_await randomPost();
  // If the page was destroyed during the fetch, no member is touched.
  if (!self) co_return;
  m_samplePost = std::move(post);
  m_loading = false;
  m_loadedOnce = true;
  emit changed();
}

void PageFontPickerState::chooseFont(const QString &key) {
  // An unknown key is refused here rather than stored as the default.
  if (!fonts().contains(key)) return;
  ThemeProvider::shared().changeContentFont(key, true);
}

void PageFontPickerState::setFontSize(double size) {
  if (!std::isfinite(size)) return;
  // The size is rounded first, then clamped: 31.4 becomes 31, then 30.
  ThemeProvider::shared().changeFontSize(std::clamp(std::round(size), kMinFontSize, kMaxFontSize), true);
}

void PageFontPickerState::setLineHeight(double factor) {
  if (!std::isfinite(factor)) return;
  // The factor is snapped to tenths, then clamped: 1.26 becomes 1.3, and 0.9 becomes 1.2.
  ThemeProvider::shared().changeLineHeight(std::clamp(std::round(factor * 10) / 10, kMinLineHeight, kMaxLineHeight));
}

void PageFontPickerState::setTextAlpha(double alpha) {
  if (!std::isfinite(alpha)) return;
  // The alpha is clamped, then truncated: 40 becomes 50, and 200.7 becomes 200.
  ThemeProvider::shared().changeTextAlpha(int(std::clamp(alpha, kMinAlpha, kMaxAlpha)));
}

void PageFontPickerState::setJustify(bool on) { ThemeProvider::shared().changeJustifyContent(on, true); }
