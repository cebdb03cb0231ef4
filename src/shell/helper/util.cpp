#include "shell/helper/util.h"

#include "shell/helper/app_flags.h"
#include "shell/helper/window_access.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/os_specific.h"
#include "store/helper/user_pref.h"

QCoro::Task<> Util::launchURIInSystem(QUrl uri) {
  if (!OsSpecific::launchUri(uri)) {
    // Only a refused scheme or a malformed URI lands here; xdg-open's own
    // failures arrive later and are logged by the opener.
    const QString error = QStringLiteral("Could not open url, err; refused to open ") + uri.toString();
    logsErr(error);
    toast(error);
  }
  co_return;
}

QCoro::Task<> Util::bootScreen(WindowAccess *window) {
  const std::optional<QRectF> screen = window->currentScreenVisibleFrame();
  if (!screen) {
    AppFlags::shared().setBootDone();
    logsErr(QStringLiteral("Couldn't get current screen"));
    co_return;
  }
  window->setTitle(QStringLiteral("Velisto"));

  const UserPref &pref = UserPref::shared();
  const std::optional<double> width = pref.lastWindowWidth();
  const std::optional<double> height = pref.lastWindowHeight();
  if (width && height) {
    logs(QStringLiteral("restoring last window size: ") + QString::number(*width) + QStringLiteral(" x ") +
         QString::number(*height));
    const QPointF screenCentre = screen->center();
    const QPointF centre(pref.lastCenterX().value_or(screenCentre.x()), pref.lastCenterY().value_or(screenCentre.y()));
    window->setFrame(QRectF(centre.x() - *width / 2, centre.y() - *height / 2, *width, *height));
  }
  AppFlags::shared().setBootDone();
  co_return;
}
