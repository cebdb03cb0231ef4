#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include <functional>

#include <QQuickItem>
class QQuickWindow;

// Opens the confirmation dialog and the full-screen loading layer, both QML
// popups, so C++ code can ask without a view of its own. The popups live in
// a host item that attachWindow puts into the application window.
class DialogService : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool confirmOpen READ confirmOpen NOTIFY changed)
  Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
  Q_PROPERTY(QString confirmContent READ confirmContent NOTIFY changed)
public:
  // The parent is required so QML cannot make a second service.
  explicit DialogService(QObject *parent);

  static DialogService &shared();
  static void resetForTest();
  static DialogService *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

  // Puts the popups' host into the window (once; a later window moves it).
  // The engine defaults to the one that made the window.
  void attachWindow(QQuickWindow *window, QQmlEngine *engine = nullptr);
  QQuickItem *host() const { return m_host; }

  // The confirmation dialog. It never closes itself: a callback closes it
  // with closeConfirm(). A new request replaces the one shown.
  void showConfirm(const QString &title, const QString &content, std::function<void()> onConfirm,
                   std::function<void()> onCancel);
  Q_INVOKABLE void pressConfirm();
  Q_INVOKABLE void pressCancel();
  Q_INVOKABLE void closeConfirm();
  bool confirmOpen() const { return m_confirmOpen; }
  QString confirmTitle() const { return m_confirmTitle; }
  QString confirmContent() const { return m_confirmContent; }

signals:
  void changed();

private:
  QPointer<QQuickItem> m_host;
  bool m_confirmOpen = false;
  QString m_confirmTitle;
  QString m_confirmContent;
  std::function<void()> m_onConfirm;
  std::function<void()> m_onCancel;
};
