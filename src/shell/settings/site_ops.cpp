/*
 * defaults() builds a SiteOps whose members each forward to the shared network client, sync
 * provider, repository, bundle loader or database methods. shared() holds one instance for the
 * life of the process, and its members can be reassigned one by one. resetForTest puts every
 * default back at once.
 */
#include "shell/settings/site_ops.h"

#include "store/helper/methods_db.h"
#include "store/helper/methods_db_upgrades.h"
#include "store/helper/net.h"
#include "store/provider/generic_provider.h"
#include "store/repo/repo.h"

SiteOps SiteOps::defaults() {
  SiteOps ops;
  ops.hasInternet = [](bool showToast) { return Net::shared().hasInternet(showToast); };
  ops.syncLatestContents = [](bool showToast) { return GenericProvider::shared().syncLatestContents(showToast); };
  // The lambdas take their arguments by value and move them on into the calls.
  ops.downloadDatabase = [](QStringList years, OnStep onStep, QString site) {
    return Net::shared().downloadDatabase(std::move(years), std::move(onStep), std::move(site));
  };
  ops.cancelDownload = [](QString site, QStringList years) { Net::shared().cancelDatabaseDownload(site, years); };
  ops.hasSite = [](QString site) { return Repo::shared().hasSite(std::move(site)); };
  ops.loadSiteData = [](QString site) { return SiteData::loadFromBundle(std::move(site)); };
  ops.magazineYears = [] { return Methods::getBrenmossMagazineYearsStatus(); };
  ops.deleteMagazineYear = [](int year) { return Methods::deleteBrenmossMagazineYear(year); };
  ops.rebuildCategoryIndex = [] { return MethodsDBUpgrades::shared().seedCategorySearchTable(true); };
  return ops;
}

SiteOps &SiteOps::shared() {
  // The instance is allocated once and never deleted.
  static SiteOps *ops = new SiteOps(defaults()); // lives until the process ends
  return *ops;
}

// The assignment replaces all the functions together, including any that were swapped earlier.
void SiteOps::resetForTest() { shared() = defaults(); }
