#include "shell/toast_overlay_state.h"

#include "shell/provider/theme_provider.h"
#include "store/helper/global.h"

namespace {
constexpr int kDefaultToastMs = 2000;
constexpr int kDefaultSnackMs = 4000;
} // namespace

ToastOverlayState::ToastOverlayState(QObject *parent) : QObject(parent) {
  m_toastTimer.setSingleShot(true);
  m_snackTimer.setSingleShot(true);
  // The texts stay so the closing animation still shows them.
  // A note still waiting for a quiet bus outlives its toast: it is said
  // once the bus is quiet (up to its limit).
  connect(&m_toastTimer, &QTimer::timeout, this, [this] {
    m_toastVisible = false;
    m_toastNote.release();
    emit changed();
  });
  connect(&m_snackTimer, &QTimer::timeout, this, [this] {
    m_snackVisible = false;
    m_snackNote.release();
    emit changed();
  });

  // The snack bar's colours come from the palette in force.
  connect(&ThemeProvider::shared(), &ThemeProvider::changed, this, &ToastOverlayState::changed);

  ToastService &service = ToastService::shared();
  connect(&service, &ToastService::toastRequested, this, &ToastOverlayState::showToast);
  connect(&service, &ToastService::errorSnackRequested, this,
          [this](const QString &text, int ms) { showSnack(text, ms, true); });
  connect(&service, &ToastService::snackRequested, this,
          [this](const QString &text, int ms) { showSnack(text, ms, false); });
}

QColor ToastOverlayState::toastColor() const { return QColor::fromRgba(0xFF33AF7F); }

QColor ToastOverlayState::snackColor() const {
  return m_snackIsError ? QColor::fromRgba(0xFFF44336) : ThemeProvider::shared().palette().accent();
}

QColor ToastOverlayState::snackTextColor() const {
  return m_snackIsError ? QColor(Qt::white) : ThemeProvider::shared().palette().onAccent();
}

QString ToastOverlayState::snackStyleKey() const {
  return m_snackIsError ? QStringLiteral("p2") : QStringLiteral("p");
}

double ToastOverlayState::alignedY(double outerHeight, double innerHeight, double alignY) {
  return (outerHeight - innerHeight) * (1 + alignY) / 2;
}

void ToastOverlayState::showToast(const QString &text, int durationMs) {
  // Said before the toast opens: a note inside a closed toast starts showing
  // with it, so it is spoken once either way.
  m_toastNote.say(text);
  m_toastText = text;
  m_toastVisible = true;
  m_toastTimer.start(durationMs > 0 ? durationMs : kDefaultToastMs);
  emit changed();
}

void ToastOverlayState::showSnack(const QString &text, int durationMs, bool isError) {
  // A toast on screen announced work that has just failed ("Refreshing ...");
  // it does not stay beside the error.
  if (isError && m_toastVisible) {
    m_toastTimer.stop();
    m_toastVisible = false;
    m_toastNote.hush();
  }
  m_snackNote.say(text);
  m_snackText = text;
  m_snackIsError = isError;
  m_snackVisible = true;
  m_snackTimer.start(durationMs > 0 ? durationMs : kDefaultSnackMs);
  emit changed();
}
