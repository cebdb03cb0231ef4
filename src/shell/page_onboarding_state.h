#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

// The start-up page: opens the databases (copying or merging the shipped
// content database with a percentage on screen), records the launch, loads
// the theme and the site state, starts the background sync and replaces
// itself with "/". A failure stays on the page as text.
class PageOnboardingState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorTextOrEmpty NOTIFY changed)
  Q_PROPERTY(bool started READ started NOTIFY changed)
  Q_PROPERTY(bool finished READ finished NOTIFY changed)
  Q_PROPERTY(int percentage READ percentage NOTIFY changed)
  Q_PROPERTY(QString percentageText READ percentageText NOTIFY changed)
  Q_PROPERTY(QStringList bodyViews READ bodyViews NOTIFY changed)

public:
  static constexpr int kInstalledBuildNumber = 125;
  static inline const QString kUpgradeStatus = QStringLiteral("updating to 3.4.6");
  static inline const QString kFirstStartStatus = QStringLiteral("setting up for the first time");
  static inline const QString kInitialStatus = QStringLiteral("initializing");

  // Work that belongs to parts not written yet. Each is awaited or started
  // where the start-up chain names it; a later component installs its own.
  using AsyncHook = std::function<QCoro::Task<>()>;
  // Net.tryFeatureUnlock; by default it turns the hidden feature switch on.
  static void setTryFeatureUnlock(AsyncHook hook);
  // GenericProvider.onceSyncLatestContents, started without waiting; by
  // default nothing syncs yet.
  static void setOnceSyncLatestContents(AsyncHook hook);
  static void resetHooksForTest();
  // The default feature unlock: logs and stores "is_features_unlocked" true.
  static QCoro::Task<> defaultTryFeatureUnlock();

  explicit PageOnboardingState(QObject *parent = nullptr);

  QString statusText() const { return m_statusText; }
  std::optional<QString> errorText() const { return m_errorText; }
  QString errorTextOrEmpty() const { return m_errorText.value_or(QString()); }
  bool started() const { return m_started; }
  bool finished() const { return m_finished; }
  int percentage() const { return m_percentage; }
  QString percentageText() const;

  // The page's views from top to bottom: "percentage", "gap", "error",
  // "spinner", "status" (a gap follows the spinner).
  static QStringList buildBody(int percentage, bool finished, bool hasError);
  QStringList bodyViews() const { return buildBody(m_percentage, m_finished, m_errorText.has_value()); }

  // The page was built: logs the flags, and the first time starts the
  // initialisation without waiting.
  Q_INVOKABLE void build();

  QCoro::Task<> _regularAppInit();

signals:
  void changed();

private:
  void showError(const QString &text);

  QString m_statusText = kInitialStatus;
  std::optional<QString> m_errorText;
  bool m_started = false;
  bool m_finished = false;
  int m_percentage = -1;
};
