/*
 * A started bar state installs a title setter on its controller, through which outside calls
 * replace the shown title; before start() the title property is only stored. Every change, theme
 * changes included, emits the one changed() signal.
 */
#include "shell/components/custom_app_bar.h"

#include "shell/provider/theme_provider.h"

void CustomAppBarController::installSetTitle(std::function<void(const QString &)> setter) {
  m_setTitle = std::move(setter);
  emit setTitleChanged();
}

bool CustomAppBarController::setTitle(const QString &title) {
  if (!m_setTitle) return false;
  m_setTitle(title);
  return true;
}

void CustomAppBarController::dispose() {
  if (!m_setTitle) return;
  m_setTitle = nullptr;
  emit setTitleChanged();
}

CustomAppBarState::CustomAppBarState(QObject *parent) : QObject(parent) {
  connect(&ThemeProvider::shared(), &ThemeProvider::changed, this, &CustomAppBarState::changed);
}

void CustomAppBarState::setController(CustomAppBarController *controller) {
  if (m_controller == controller) return;
  m_controller = controller;
  emit changed();
}

void CustomAppBarState::setTitle(const QString &title) {
  if (m_title == title) return;
  m_title = title;
  emit changed();
}

AppBarData CustomAppBarState::barData(const PaletteColors &palette, const QString &shownTitle) {
  AppBarData bar = Util::defaultAppBar(palette, shownTitle);
  bar.borderColor = palette.border;
  bar.borderWidth = palette.isDark ? 0.25 : 1;
  return bar;
}

AppBarData CustomAppBarState::appBar() const {
  return barData(ThemeProvider::shared().paletteColors(), m_shownTitle);
}

void CustomAppBarState::start() {
  // Runs once; a controller set after start() gets no setter.
  if (m_started) return;
  m_started = true;
  m_shownTitle = m_title;
  if (m_controller) {
    QPointer self(this);
    // The setter holds a QPointer, so a call outliving the state does nothing; a later install
    // replaces it.
    m_controller->installSetTitle([self](const QString &title) {
      if (!self) return;
      self->m_shownTitle = title;
      emit self->changed();
    });
  }
  emit changed();
}
