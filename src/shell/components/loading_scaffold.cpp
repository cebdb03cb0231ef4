/*
 * Holds the page frame's state for QML: whether the splash shows, which app bar, and whether the
 * busy indicator shows, all worked out on each read from the two holders' load state and three
 * flags. Every change of a flag or of either holder is reported through the one changed signal, so
 * QML re-reads all the notifying properties together.
 */
#include "shell/components/loading_scaffold.h"

#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/helper/assets.h"
#include "store/helper/user_pref.h"

LoadingScaffoldState::LoadingScaffoldState(QObject *parent) : LoadingScaffoldState(nullptr, nullptr, parent) {}

// A null holder is replaced by the shared one, so both pointers start non-null.
LoadingScaffoldState::LoadingScaffoldState(ThemeProvider *theme, SettingsProvider *settings, QObject *parent)
    : QObject(parent), m_theme(theme ? theme : &ThemeProvider::shared()),
      m_settings(settings ? settings : &SettingsProvider::shared()) {
  connect(m_theme, &ThemeProvider::changed, this, &LoadingScaffoldState::changed);
  connect(m_settings, &SettingsProvider::changed, this, &LoadingScaffoldState::changed);
}

bool LoadingScaffoldState::showSplash() const {
  // The pointers are QPointers, so a destroyed holder reads as null and brings the splash back.
  return !m_theme || !m_settings || !m_theme->isLoaded() || !m_settings->isLoaded();
}

void LoadingScaffoldState::setIsLoading(bool value) {
  // An unchanged value emits nothing, so no binding re-reads.
  if (m_isLoading == value) return;
  m_isLoading = value;
  emit changed();
}

void LoadingScaffoldState::setUseAppBar(bool value) {
  if (m_useAppBar == value) return;
  m_useAppBar = value;
  emit changed();
}

void LoadingScaffoldState::setHasCustomAppBar(bool value) {
  if (m_hasCustomAppBar == value) return;
  m_hasCustomAppBar = value;
  emit changed();
}

QString LoadingScaffoldState::appBarKind() const {
  if (showSplash() || !m_useAppBar) return QStringLiteral("none");
  return m_hasCustomAppBar ? QStringLiteral("custom") : QStringLiteral("default");
}

QString LoadingScaffoldState::splashAddress() {
  const QUrl url(UserPref::shared().productDownloadUrl());
  const QString host = url.host();
  // A setting that is no URL is shown as it was written.
  return host.isEmpty() ? UserPref::shared().productDownloadUrl() : host;
}

QUrl LoadingScaffoldState::logoUrl() { return QUrl::fromLocalFile(Assets::path(kLogoAsset)); }

QStringList LoadingScaffoldState::bodyFontFamilies() {
  return {QStringLiteral("NotoSans"), QStringLiteral("SolaimanLipi"), QStringLiteral("Poppins")};
}

void LoadingScaffoldState::orderForTab(QQuickItem *header, QQuickItem *body, QQuickItem *footer) {
  if (!body) return;
  // stackBefore and stackAfter only order siblings, so an item under another parent is left where
  // it is.
  if (header && header->parentItem() == body->parentItem()) header->stackBefore(body);
  if (footer && footer->parentItem() == body->parentItem()) footer->stackAfter(body);
}
