#include "audio/provider/media_provider_audioplayers.h"
#include "reading/components/dialog_service.h"
#include "shell/app_frame.h"
#include "shell/app_router.h"
#include "shell/keyboard_shortcut_widget.h"
#include "shell/modal_popups.h"
#include "shell/spoken_note.h"
#include "shell/helper/first_frame_probe.h"
#include "shell/helper/fonts.h"
#include "shell/helper/network_image_cache.h"
#include "shell/shell_qml.h"
#include "shell/page_onboarding_state.h"
#include "store/file_util/file_util.h"
#include "store/file_util/file_util_media.h"
#include "store/helper/logger.h"
#include "store/helper/net.h"
#include "store/helper/user_pref.h"
#include "store/provider/generic_provider.h"

#include <QFont>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <clocale>

Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_ReadingPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_AudioPlugin)

namespace {

// Loads one root QML file; a file that does not load leaves nothing to show.
bool loadRoot(QQmlApplicationEngine &engine, const QUrl &url) {
  engine.load(url);
  if (!engine.rootObjects().isEmpty()) return true;
  logsErr(QStringLiteral("could not load ") + url.toString());
  // This may run before exec(), where exit() alone would be ignored.
  QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
  return false;
}

void registerLaterFonts() {
  static bool done = false;
  if (done) return;
  done = true;
  const QStringList missing = Fonts::registerRest();
  if (!missing.isEmpty()) logsErr(QStringLiteral("fonts not loaded: ") + missing.join(QStringLiteral(", ")));
}

QCoro::Task<> asyncMain(QQmlApplicationEngine *engine) {
  co_await UserPref::shared().initFromMain();
  const std::optional<QString> error = co_await FileUtil::shared().initFromMain();
  if (error) {
    // Nothing else starts: no media directory, no logger, no database.
    engine->setInitialProperties({{QStringLiteral("errorText"), *error}});
    if (loadRoot(*engine, ShellQml::url(QStringLiteral("MainErrPage.qml"))))
      logsErr(QStringLiteral("MainErrPage: ") + *error);
    co_return;
  }
  co_await FileUtilMedia::shared().initFromMain();
  Logger::shared().initFromMain();
  // The start-up page unlocks the features and starts the first sync through these.
  PageOnboardingState::setTryFeatureUnlock([]() -> QCoro::Task<> { co_await Net::shared().tryFeatureUnlock(); });
  PageOnboardingState::setOnceSyncLatestContents(
      []() -> QCoro::Task<> { co_await GenericProvider::shared().onceSyncLatestContents(); });
  // The player state is the last of the state holders; Space drives it once
  // a play request was made.
  MediaProviderAudioplayers &player = MediaProviderAudioplayers::shared();
  player.attachKeyboardShortcut(TogglePlaybackAction::shared());
  // Any page after the start-up page may draw any face. Connected before the
  // navigator's own handlers, so this runs before the page is built.
  for (auto signal : {&AppRouter::pushRequested, &AppRouter::replaceRequested})
    QObject::connect(&AppRouter::shared(), signal, qApp, &registerLaterFonts);
  if (loadRoot(*engine, ShellQml::url(QStringLiteral("Main.qml")))) {
    auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
    FirstFrameProbe::watch(window);
    // The first frame shows the start-up page only: the remaining faces and
    // the host of the confirmation dialogs and loading layer come after it.
    const auto afterFirstFrame = [window] {
      registerLaterFonts();
      DialogService::shared().attachWindow(window);
    };
    auto *frame = engine->rootObjects().constFirst()->findChild<AppFrame *>(QStringLiteral("appFrame"));
    if (frame)
      QObject::connect(frame, &AppFrame::firstFrameShownChanged, frame, afterFirstFrame, Qt::SingleShotConnection);
    else
      afterFirstFrame();
    // Pages leave room for the docked mini player while a track is current.
    if (frame) {
      const auto sync = [frame, &player] {
        frame->setHasCurrentContent(player.hasCurrentContent());
        frame->setIsMiniPlayerHidden(player.isMiniPlayerHidden());
      };
      QObject::connect(&player, &MediaProviderAudioplayers::changed, frame, sync);
      sync();
    }
  }
}

} // namespace

int main(int argc, char *argv[]) {
  QCoreApplication::setApplicationName(QStringLiteral("velisto"));
  QGuiApplication app(argc, argv);
  // libmpv refuses to start under any other numeric locale; the application
  // object has just set it from the environment.
  std::setlocale(LC_NUMERIC, "C");
  QQuickStyle::setStyle(QStringLiteral("Material"));

  printLine(QStringLiteral("------------- main() --------------"));
  // The start-up page draws in Poppins and NotoSans; the other faces follow
  // (registerLaterFonts).
  const QStringList missingFonts = Fonts::registerFirstFrame();
  if (!missingFonts.isEmpty()) logsErr(QStringLiteral("fonts not loaded: ") + missingFonts.join(QStringLiteral(", ")));
  // Text without a family of its own still renders Bengali.
  QGuiApplication::setFont(QFont(QStringLiteral("NotoSans")));

  // Before any item exists: an interface made for an item before ours are in
  // place stays Qt Quick's own for good, and its texts would reach a screen
  // reader unmapped (Bengali digits, which stop espeak-ng's voice).
  SpokenNote::watchAccessibilityUpdates();
  ModalPopups::installAccessibility();
  QQmlApplicationEngine engine;
  // The modules are linked in statically; their qmldir files live under qrc:/.
  engine.addImportPath(QStringLiteral("qrc:/"));
  // Network pictures come from and go to the on-disk cache.
  NetworkImageCache::install(engine);
  asyncMain(&engine); // runs up to its first wait now, the rest inside exec()
  return app.exec();
}
