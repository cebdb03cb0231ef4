#pragma once

#include "shell/model/site_data.h"
#include "store/model/magazine_year.h"

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QSet>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <QCoroTask>

#include <optional>

// One year's row on the magazine years page.
class YearTile {
  Q_GADGET
  QML_VALUE_TYPE(yearTile)
  Q_PROPERTY(int year MEMBER year CONSTANT)
  Q_PROPERTY(QString status MEMBER status CONSTANT)
  Q_PROPERTY(bool isActive MEMBER isActive CONSTANT)
  Q_PROPERTY(bool isDownloading MEMBER isDownloading CONSTANT)
  Q_PROPERTY(bool canDelete MEMBER canDelete CONSTANT)
public:
  int year = 0;
  QString status;
  bool isActive = false;
  bool isDownloading = false;
  bool canDelete = false;
  friend bool operator==(const YearTile &, const YearTile &) = default;
};

// The year rows for the list view, updated in place: a download step
// changes one row, so the view redraws that row instead of rebuilding
// every delegate of the list.
class YearTileModel : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS
public:
  enum Role { TileRole = Qt::UserRole + 1 };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<YearTile> &tiles() const { return m_tiles; }
  // The same years in the same order change their rows; anything else resets.
  void setTiles(QList<YearTile> tiles);

private:
  QList<YearTile> m_tiles;
};

// The magazine's years: which are on the device, up to five downloads at
// once, deletion, and the switch to and from the magazine site.
class PageBrenmossYearsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QList<YearTile> tiles READ tiles NOTIFY changed)
  Q_PROPERTY(YearTileModel *tileModel READ tileModel CONSTANT)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(int downloadCount READ downloadCount NOTIFY changed)
  Q_PROPERTY(int confirmYear READ confirmYear NOTIFY changed)
  Q_PROPERTY(QString confirmText READ confirmText NOTIFY changed)
  Q_PROPERTY(bool canLeave READ canLeave NOTIFY changed)
  Q_PROPERTY(QString leaveRefusedMessage READ leaveRefusedMessage CONSTANT)

public:
  static constexpr int _MAX_CONCURRENT_DOWNLOADS = 5;
  static inline const QString kMainSite = QStringLiteral("velisto");
  static inline const QString kMagazine = QStringLiteral("brenmoss");

  explicit PageBrenmossYearsState(QObject *parent = nullptr);

  // The status line, lower-cased: active, the download step, or not active.
  static QString statusOf(const MagazineYear &year, const std::optional<QString> &downloadStep);
  // Why a merged year stays not active.
  static QString noPostsText(int year);
  // The site to switch to after the years changed, or none.
  static std::optional<QString> siteAfterChange(const QList<MagazineYear> &years, const QString &currentSite);

  void setSites(QList<SiteData> sites) { m_sites = std::move(sites); }
  const QList<SiteData> &sites() const { return m_sites; }
  // Looked up, not assumed: an asset that failed to load leaves a gap.
  std::optional<SiteData> siteNamed(const QString &name) const;
  std::optional<SiteData> defaultSite() const { return siteNamed(kMainSite); }
  std::optional<SiteData> brenmoss() const { return siteNamed(kMagazine); }

  const QList<MagazineYear> &years() const { return m_years; }
  const QMap<int, QString> &downloads() const { return m_downloads; }
  QList<YearTile> tiles() const;
  YearTileModel *tileModel() { return &m_tileModel; }
  bool loading() const { return m_loading; }
  bool started() const { return m_started; }
  bool anyDownloadStarted() const { return m_anyDownloadStarted; }
  int downloadCount() const { return int(m_downloads.size()); }
  int confirmYear() const { return m_confirmYear; }
  QString confirmText() const;

  Q_INVOKABLE void build();
  Q_INVOKABLE void tapYear(int year);
  Q_INVOKABLE void cancelYear(int year);
  Q_INVOKABLE void askDelete(int year);
  Q_INVOKABLE void cancelDelete();
  Q_INVOKABLE void confirmDelete() { deleteConfirmed(); }
  // The page refuses every way back while a year downloads.
  bool canLeave() const { return m_downloads.isEmpty(); }
  static QString leaveRefusedMessage() { return QStringLiteral("Please wait until download is finished"); }
  // The page is being closed (by any way back): rebuild the search index
  // once the page is gone when a download ran.
  Q_INVOKABLE void leaving();

  QCoro::Task<> _load();
  QCoro::Task<> _downloadYear(int year);
  QCoro::Task<> _switchTo(QString site);
  QCoro::Task<> deleteConfirmed();
  QCoro::Task<> afterDeleteCheck();

signals:
  void changed();

private:
  bool isActiveYear(int year) const;

  YearTileModel m_tileModel;
  QList<SiteData> m_sites;
  QList<MagazineYear> m_years;
  QMap<int, QString> m_downloads;
  QMap<int, int> m_runs; // year -> the serial of its running download
  int m_runSerial = 0;
  bool m_started = false;
  bool m_loading = true;
  bool m_anyDownloadStarted = false;
  int m_confirmYear = 0;
  bool m_deleting = false;
};
