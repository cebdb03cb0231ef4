/*
 * Keeps one service that QML and C++ share, holding the confirmation request's title, text and two
 * callbacks until something calls closeConfirm. shared() makes it on first use, parented to the
 * application object. create() hands QML that same object under C++ ownership, so the QML engine
 * never deletes it. attachWindow has to run once a window exists, so that the QML host item
 * drawing the popups is created and placed in it.
 */
#include "reading/components/dialog_service.h"

#include "store/helper/logger.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

namespace {
DialogService *g_shared = nullptr;
const char *const kHostUrl = "qrc:/Velisto/Reading/qml/ReadingDialogHost.qml";
} // namespace

DialogService::DialogService(QObject *parent) : QObject(parent) {}

DialogService &DialogService::shared() {
  if (!g_shared) g_shared = new DialogService(QCoreApplication::instance());
  return *g_shared;
}

void DialogService::resetForTest() {
  if (!g_shared) return;
  // The host goes first so a test starts with no item left in the old window; the QPointer reads
  // null if the window already destroyed it.
  if (g_shared->m_host) delete g_shared->m_host.data();
  delete g_shared;
  g_shared = nullptr;
}

DialogService *DialogService::create(QQmlEngine *, QJSEngine *) {
  DialogService *service = &shared();
  QQmlEngine::setObjectOwnership(service, QQmlEngine::CppOwnership);
  return service;
}

void DialogService::attachWindow(QQuickWindow *window, QQmlEngine *engine) {
  if (!window) return;
  // A host that already exists is only moved under the new window's content item, never created
  // twice.
  if (m_host) {
    m_host->setParentItem(window->contentItem());
    return;
  }
  if (!engine) engine = qmlEngine(window);
  if (!engine) {
    logsErr(QStringLiteral("DialogService: the window has no QML engine"));
    return;
  }
  QQmlComponent component(engine, QUrl(QString::fromLatin1(kHostUrl)));
  QObject *object = component.create(engine->rootContext());
  auto *item = qobject_cast<QQuickItem *>(object);
  if (!item) {
    logsErr(QStringLiteral("DialogService: ") + component.errorString());
    delete object;
    return;
  }
  // Both parents are set: the QObject parent ties the item's lifetime to the content item, and the
  // visual parent makes it drawn there.
  item->setParent(window->contentItem());
  item->setParentItem(window->contentItem());
  m_host = item;
}

void DialogService::showConfirm(const QString &title, const QString &content, std::function<void()> onConfirm,
                                std::function<void()> onCancel) {
  m_confirmTitle = title;
  m_confirmContent = content;
  m_onConfirm = std::move(onConfirm);
  m_onCancel = std::move(onCancel);
  m_confirmOpen = true;
  emit changed();
}

// The dialog stays open after the callback runs unless that callback calls closeConfirm.
void DialogService::pressConfirm() {
  if (!m_confirmOpen) return;
  // A copy: the callback may replace the request.
  const auto callback = m_onConfirm;
  if (callback) callback();
}

void DialogService::pressCancel() {
  if (!m_confirmOpen) return;
  // Copied before the call for the same reason as in pressConfirm.
  const auto callback = m_onCancel;
  if (callback) callback();
}

void DialogService::closeConfirm() {
  if (!m_confirmOpen) return;
  m_confirmOpen = false;
  // Clearing the callbacks releases whatever they captured.
  m_onConfirm = nullptr;
  m_onCancel = nullptr;
  emit changed();
}
