#pragma once

#include "shell/model/site_data.h"
#include "store/model/magazine_year.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

// The slow outside work of the site and settings pages, as replaceable
// functions: the pages' rules are tested against stand-ins, the application
// uses the real network client, sync holder and databases.
struct SiteOps {
  using OnStep = std::function<void(const QString &)>;

  std::function<QCoro::Task<bool>(bool showToast)> hasInternet;
  std::function<QCoro::Task<>(bool showToast)> syncLatestContents;
  // True when the download was merged.
  std::function<QCoro::Task<bool>(QStringList years, OnStep onStep, QString site)> downloadDatabase;
  std::function<void(QString site, QStringList years)> cancelDownload;
  std::function<QCoro::Task<bool>(QString site)> hasSite;
  std::function<QCoro::Task<std::optional<SiteData>>(QString site)> loadSiteData;
  std::function<QCoro::Task<QList<MagazineYear>>()> magazineYears;
  std::function<QCoro::Task<>(int year)> deleteMagazineYear;
  std::function<QCoro::Task<>()> rebuildCategoryIndex;

  static SiteOps &shared();
  static SiteOps defaults();
  static void resetForTest();
};
