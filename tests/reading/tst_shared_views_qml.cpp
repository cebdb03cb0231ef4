#include "test_env.h"

// The tst_*.qml files beside this source.
#define QUICK_TEST_SOURCE_DIR VELISTO_TEST_FIXTURES "/../reading/qml"

#include "reading/components/dialog_service.h"
#include "shell/helper/fonts.h"

#include <QAccessible>
#include <QFont>
#include <QGuiApplication>
#include <QMutex>
#include <QQmlContext>
#include <QQmlError>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStringList>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_ReadingPlugin)

namespace {

QMutex g_mutex;
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (type == QtWarningMsg || type == QtCriticalMsg) {
    QMutexLocker lock(&g_mutex);
    g_warnings << message;
  }
  if (g_previous) g_previous(type, context, message);
}

} // namespace

// What the QML tests reach in C++: the warnings seen so far and the dialog
// service's C++ side.
class TestHelper : public QObject {
  Q_OBJECT
public:
  int confirms = 0;
  int cancels = 0;

  Q_INVOKABLE QStringList takeWarnings() {
    QMutexLocker lock(&g_mutex);
    return std::exchange(g_warnings, {});
  }
  Q_INVOKABLE void attachDialogs(QQuickItem *item) { DialogService::shared().attachWindow(item->window(), qmlEngine(item)); }
  Q_INVOKABLE QQuickItem *dialogHost() const { return DialogService::shared().host(); }
  // A confirmation whose confirm closes it and whose cancel does not.
  Q_INVOKABLE void askConfirm(const QString &title, const QString &content) {
    confirms = cancels = 0;
    DialogService::shared().showConfirm(
        title, content,
        [this] {
          ++confirms;
          DialogService::shared().closeConfirm();
        },
        [this] { ++cancels; });
  }
  Q_INVOKABLE int confirmCount() const { return confirms; }
  Q_INVOKABLE int cancelCount() const { return cancels; }
  // The dialogs a screen reader finds below the item's window, each as
  // "name|description|modal" ("modal" empty when it is not).
  Q_INVOKABLE QStringList busDialogs(QQuickItem *item) const {
    QAccessible::setActive(true);
    QStringList found;
    QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(item->window())};
    for (int guard = 0; !pending.isEmpty() && guard < 5000; ++guard) {
      QAccessibleInterface *next = pending.takeFirst();
      if (!next) continue;
      if (next->role() == QAccessible::Dialog)
        found << next->text(QAccessible::Name) + u'|' + next->text(QAccessible::Description) + u'|' +
                     (next->state().modal ? QStringLiteral("modal") : QString());
      for (int i = 0; i < next->childCount(); ++i) pending << next->child(i);
    }
    QAccessible::setActive(false);
    return found;
  }
  // Whether the keyboard focus is inside the popup.
  Q_INVOKABLE bool focusInside(QObject *popup) const {
    auto *content = popup->property("contentItem").value<QQuickItem *>();
    QQuickItem *own = content ? content->parentItem() : nullptr;
    QQuickItem *focus = own && own->window() ? own->window()->activeFocusItem() : nullptr;
    return focus && (focus == own || own->isAncestorOf(focus));
  }
};

class Setup : public QObject {
  Q_OBJECT
public slots:
  void applicationAvailable() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The views draw Bengali in NotoSans, as the application does.
    Fonts::registerAll();
    QGuiApplication::setFont(QFont(QStringLiteral("NotoSans")));
  }
  void qmlEngineAvailable(QQmlEngine *engine) {
    // Installed here, after the test library's own handler, so both see them.
    if (!g_previous) g_previous = qInstallMessageHandler(collectWarnings);
    QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError> &errors) {
      QMutexLocker lock(&g_mutex);
      for (const QQmlError &error : errors) g_warnings << error.toString();
    });
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->rootContext()->setContextProperty(QStringLiteral("testHelper"), &m_helper);
  }
  void cleanupTestCase() {
    // A warning no test case took is still a failure.
    const QStringList left = m_helper.takeWarnings();
    if (!left.isEmpty()) {
      std::fprintf(stderr, "QML warnings: %s\n", qPrintable(left.join(QStringLiteral("\n"))));
      std::fflush(stderr);
      std::_Exit(1);
    }
    DialogService::resetForTest();
  }

private:
  TestHelper m_helper;
};

QUICK_TEST_MAIN_WITH_SETUP(shared_views_qml, Setup)

#include "tst_shared_views_qml.moc"
