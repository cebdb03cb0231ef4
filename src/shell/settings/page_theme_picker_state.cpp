/*
 * Keeps the theme picker page's state: the theme choice and one random post used as the preview.
 * build() starts a single load that fills both, guarded by m_loading and m_loadedOnce. The choose
 * and sync setters change m_choice, emit changed and hand the result to ThemeProvider.
 * ThemeProvider's own changed signal is forwarded, so QML re-reads the properties whenever the
 * applied palette changes.
 */
#include "shell/settings/page_theme_picker_state.h"

#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "shell/settings/page_settings_state.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"

#include <QFile>
#include <QPointer>

PageThemePickerState::PageThemePickerState(QObject *parent) : QObject(parent) {
  // A database error is logged, but the value is still returned, so a failed query gives an empty
  // preview rather than an error.
  randomPost = []() -> QCoro::Task<std::optional<Post>> {
    const DbResult<std::optional<Post>> found = co_await Methods::getSingleByRandom();
    if (found.error) logsErr(QStringLiteral("getSingleByRandom: ") + *found.error);
    co_return found.value;
  };
  // When the theme changes elsewhere, the properties bound to this page are refreshed too.
  connect(&ThemeProvider::shared(), &ThemeProvider::changed, this, &PageThemePickerState::changed);
}

QStringList PageThemePickerState::lightList() {
  return {QStringLiteral("green"), QStringLiteral("sepia"), QStringLiteral("brown")};
}
QStringList PageThemePickerState::darkList() { return {QStringLiteral("dark_blue"), QStringLiteral("dark")}; }
QStringList PageThemePickerState::directList() { return lightList() + darkList(); }

QUrl PageThemePickerState::postBodyUrl() {
  static const QString path = QStringLiteral(":/Velisto/Reading/qml/PostBody.qml");
  // Turning the resource path into a URL only needs the "qrc" prefix, so ":/X.qml" becomes
  // "qrc:/X.qml". If the file is absent, an empty URL is returned.
  return QFile::exists(path) ? QUrl(QStringLiteral("qrc") + path) : QUrl();
}

QString PageThemePickerState::displayName(const QString &paletteName) {
  return PageSettingsState::paletteDisplayName(paletteName);
}

void PageThemePickerState::build() {
  logs(QStringLiteral("build() PageThemePicker"));
  ThemeProvider::shared().checkAutoTheme();
  // The task is started but not awaited. After one finished load, later builds do not query again.
  if (!m_samplePost && !m_loadedOnce) _load();
  logs(QStringLiteral("build() PageThemePicker: ") + ThemeProvider::shared().palette().name());
}

QCoro::Task<> PageThemePickerState::_load() {
  // The page may be destroyed while the query runs. The guard checked after the await keeps the
  // code from touching freed members.
  QPointer<PageThemePickerState> self(this);
  if (m_loading) co_return;
  m_loading = true;
  std::optional<Post> post = co_await randomPost();
  if (!self) co_return;
  m_samplePost = std::move(post);
  m_choice = AppThemeData::readStored();
  m_loading = false;
  // Without posts the page works without a preview and does not ask again at every build.
  m_loadedOnce = true;
  emit changed();
}

void PageThemePickerState::setSyncWithDevice(bool on) {
  m_choice.isSyncWithDevice = on;
  emit changed();
  ThemeProvider::shared().changeTheme(m_choice.copyWith(on));
}

QCoro::Task<> PageThemePickerState::choose(QString which, QString name) {
  // A name is taken only from its own list, so chooseLight("dark") changes nothing and emits
  // nothing.
  if (which == QStringLiteral("direct") && directList().contains(name)) m_choice.directTheme = name;
  else if (which == QStringLiteral("light") && lightList().contains(name)) m_choice.lightTheme = name;
  else if (which == QStringLiteral("dark") && darkList().contains(name)) m_choice.darkTheme = name;
  else co_return;
  emit changed();
  co_await ThemeProvider::shared().changeTheme(m_choice);
}
