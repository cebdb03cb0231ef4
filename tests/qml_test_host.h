#pragma once

#include "qml_warnings.h"
#include "stdout_capture.h"
#include "test_content_db.h"

#include "shell/app_router.h"
#include "shell/helper/fonts.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/helper/user_pref.h"

#include <QAccessible>
#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// What the view tests share: the application's style and fonts, the sample
// databases, settings and theme as after onboarding, and one window that the
// items under test hang in, with every QML warning collected.
namespace QmlTestHost {

inline constexpr const char *kImports = "import QtQuick\nimport Velisto.Shell\nimport Velisto.Reading\n";

// Style, fonts, preferences and the sample databases in dir. Gives an error text or none.
inline std::optional<QString> prepareApp(const QTemporaryDir &dir, bool contentReadOnly) {
  if (!dir.isValid()) return QStringLiteral("no temporary folder");
  QQuickStyle::setStyle(QStringLiteral("Material"));
  Fonts::registerAll();
  QGuiApplication::setFont(QFont(QStringLiteral("NotoSans")));
  QCoro::waitFor(UserPref::shared().initFromMain());
  return useSampleDatabases(dir, contentReadOnly);
}

// Settings and theme as onboarding leaves them; their log lines stay out of the output.
inline bool loadSettingsAndTheme() {
  StdoutCapture quiet;
  if (QCoro::waitFor(SettingsProvider::shared().loadFromOnboarding()).has_value()) return false;
  QCoro::waitFor(ThemeProvider::shared().loadFromOnboarding());
  return true;
}

// Collects QML warnings from now on and lets the engine find the modules.
inline void watchEngine(QQmlEngine &engine) {
  static bool installed = false;
  if (!std::exchange(installed, true)) g_previousHandler = qInstallMessageHandler(collectQmlWarnings);
  engine.addImportPath(QStringLiteral("qrc:/"));
}

inline void resetRouter() {
  AppRouter::resetForTest();
  AppRouter::shared().reportInitialRoute();
}

// A screen reader's press on the object: false when it offers none.
// The first item of that name below root (root itself included), shown or not.
inline QQuickItem *firstNamed(QQuickItem *root, const QString &name) {
  QList<QQuickItem *> pending{root};
  while (!pending.isEmpty()) {
    QQuickItem *item = pending.takeFirst();
    if (item->objectName() == name) return item;
    pending << item->childItems();
  }
  return nullptr;
}

// Whether target is in the accessible tree below face (a bounded walk).
inline bool onTheBusBelow(QAccessibleInterface *face, QObject *target, int most = 20000) {
  QList<QAccessibleInterface *> pending{face};
  for (int guard = 0; !pending.isEmpty() && guard < most; ++guard) {
    QAccessibleInterface *next = pending.takeFirst();
    if (!next) continue;
    if (next != face && next->object() == target) return true;
    for (int i = 0; i < next->childCount(); ++i) pending << next->child(i);
  }
  return false;
}

inline bool pressAccessibly(QObject *target) {
  QAccessibleInterface *face = QAccessible::queryAccessibleInterface(target);
  if (!face || !face->actionInterface()) return false;
  if (!face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction())) return false;
  face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  return true;
}

// The warnings since the last call, without those a test expects.
inline QStringList takeWarnings(const std::function<bool(const QString &)> &expected = {}) {
  QStringList warnings = std::exchange(g_qmlWarnings, {});
  if (expected) warnings.removeIf(expected);
  return warnings;
}

inline std::unique_ptr<QQuickItem> adopt(QQmlComponent &component, QQuickWindow &window,
                                         const QVariantMap &properties) {
  if (component.isError()) qWarning("%s", qPrintable(component.errorString()));
  auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties));
  if (!item) return nullptr;
  item->setParentItem(window.contentItem());
  return std::unique_ptr<QQuickItem>(item);
}

// An item from QML text (the module imports are put in front), in the window.
inline std::unique_ptr<QQuickItem> fromText(QQmlEngine &engine, QQuickWindow &window, const QByteArray &qml,
                                            const QVariantMap &properties = {}) {
  QQmlComponent component(&engine);
  component.setData(QByteArray(kImports) + qml, QUrl());
  return adopt(component, window, properties);
}

// An item from a QML file of the application, in the window.
inline std::unique_ptr<QQuickItem> fromUrl(QQmlEngine &engine, QQuickWindow &window, const QUrl &url,
                                           const QVariantMap &properties = {}) {
  QQmlComponent component(&engine, url);
  return adopt(component, window, properties);
}

// A window around the application's page host (no transitions), so pushed
// pages get the Back control and the window-wide keys as in the program.
// The router starts afresh with one route under the given first page.
inline std::unique_ptr<QQuickWindow> pageHostWindow(QQmlEngine &engine, int width = 900, int height = 760,
                                                    const QByteArray &firstPage = "Item {}") {
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport QtQuick.Controls\nimport Velisto.Shell\n"
                    "ApplicationWindow {\n  visible: true\n"
                    "  PageHost { anchors.fill: parent; immediate: true; initialItem: " +
                        firstPage + " }\n  ToastOverlay { anchors.fill: parent }\n}\n",
                    QUrl());
  if (component.isError()) qWarning("%s", qPrintable(component.errorString()));
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
  if (!window) return nullptr;
  window->resize(width, height);
  resetRouter();
  return window;
}

} // namespace QmlTestHost
