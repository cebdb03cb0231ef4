#pragma once

#include "shell/model/site_data.h"

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <QCoroTask>

#include <functional>

// One row of the site switching page, derived at build time.
class SiteTile {
  Q_GADGET
  QML_VALUE_TYPE(siteTile)
  Q_PROPERTY(QString name MEMBER name CONSTANT)
  Q_PROPERTY(QString title MEMBER title CONSTANT)
  Q_PROPERTY(QString logoUrl MEMBER logoUrl CONSTANT)
  Q_PROPERTY(QString status MEMBER status CONSTANT)
  // "check", "download" or "" (no icon).
  Q_PROPERTY(QString trailingIcon MEMBER trailingIcon CONSTANT)
  Q_PROPERTY(bool isCurrent MEMBER isCurrent CONSTANT)
public:
  QString name;
  QString title;
  QString logoUrl;
  QString status;
  QString trailingIcon;
  bool isCurrent = false;
  friend bool operator==(const SiteTile &, const SiteTile &) = default;
};

// "Change Blog": the seven sites, whether their posts are on the device, the
// switch, the site download and the magazine's years page.
class PageSwitchSiteState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QList<SiteTile> tiles READ tiles NOTIFY changed)
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  // The full-screen loading layer: shown while busy, unless Escape left it
  // during a sync (which runs on and ends with its toast).
  Q_PROPERTY(bool loadingLayerShown READ loadingLayerShown NOTIFY changed)
  Q_PROPERTY(bool downloadDialogOpen READ downloadDialogOpen NOTIFY changed)
  Q_PROPERTY(QString downloadDialogTitle READ downloadDialogTitle NOTIFY changed)

public:
  enum class TapAction { openYears, switchThenOpenYears, close, download, switchAndGoHome };
  Q_ENUM(TapAction)

  explicit PageSwitchSiteState(QObject *parent = nullptr);

  // The status table: current, downloaded, the main site, otherwise.
  static bool isCurrent(const QString &site, const QString &currentSite, bool downloaded);
  static QString statusOf(const QString &site, const QString &currentSite, bool downloaded);
  static QString trailingIconOf(const QString &site, const QString &currentSite, bool downloaded);
  static TapAction tapActionOf(const QString &site, const QString &currentSite, bool downloaded,
                               bool magazineDownloaded);

  const QList<SiteData> &sites() const { return m_sites; }
  QList<SiteTile> tiles() const;
  bool isEmpty() const { return m_sites.isEmpty(); }
  bool busy() const { return m_busy; }
  bool loadingLayerShown() const { return m_busy && !m_layerLeft; }
  Q_INVOKABLE void leaveLoadingLayer();
  bool downloadDialogOpen() const { return !m_downloading.isEmpty(); }
  QString downloadDialogTitle() const { return m_downloadTitle; }

  // Run after the sync button's sync; taken from the route's callback, which
  // the archive that pushed this page gives to reload its list.
  std::function<void()> onSynced;

  Q_INVOKABLE void build();
  Q_INVOKABLE void tap(const QString &site) { tapSite(site); }
  // Closes the dialog and ends the run with nothing kept; refused (and
  // said) once the merge has begun.
  Q_INVOKABLE void cancelDownload();
  Q_INVOKABLE void sync() { runSync(); }

  QCoro::Task<> loadSites();
  QCoro::Task<> tapSite(QString site);
  QCoro::Task<> downloadSite(SiteData data);
  QCoro::Task<> runSync();
  // Switches when the site is not the current one.
  static QCoro::Task<> switchTo(QString site, QString title);
  // The key under which one download of a site runs at a time.
  static QString runKey(const QString &site);

signals:
  void changed();
  void synced();

private:
  int indexOf(const QString &site) const;

  QList<SiteData> m_sites;
  bool m_busy = false;
  bool m_syncing = false;
  bool m_layerLeft = false;
  QString m_downloading; // the site whose dialog is open
  QString m_downloadTitle;
  QString m_downloadStep; // the last step the open run reported
  int m_runSerial = 0;
  int m_currentRun = 0; // the serial of the run whose dialog is open; 0: none
  int m_routeId = 0;
};
