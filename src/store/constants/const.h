#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

// The seven sites and the deployment's compiled defaults. Every default that
// names a host can be overridden in the preference store (see README).
namespace Const {

inline const QString MAIN_SITE = QStringLiteral("velisto");

// The order in which every loop over all sites visits them.
QStringList SITES();
QMap<QString, QString> SITES_TITLE();
QMap<QString, quint32> SITES_COLOR(); // ARGB
QMap<QString, QString> SITES_URL();   // origin without trailing "/"
bool isSiteKey(const QString &key);

// The drawer's fixed entries as the maps NavItem.fromJSON reads ("path", "text", "icon").
QList<QVariantMap> FIXED_NAV_ITEMS();

QUrl CONTACT_EMAIL_URI();
QUrl getV2AllUri(const QStringList &magazineYears, const QStringList &siteKeys,
                 const QDateTime &lastFetchedTime);
QUrl urlGetDatabaseZip(const QString &siteKey, const QStringList &magazineYears);

inline const QString DEFAULT_CONTENT_API_BASE_URL = QStringLiteral("https://api.velisto.example/");
inline const QString DEFAULT_MEDIA_STORAGE_BASE_URL = QStringLiteral("https://media.velisto.example/");
inline const QString DEFAULT_QURAN_ARCHIVE_BASE_URL = QStringLiteral("https://quran-archive.example/");
QStringList DEFAULT_DOWNLOAD_MIRROR_URLS();
QMap<QString, QString> DEFAULT_SITE_ORIGINS();
inline const QString DEFAULT_CONTACT_EMAIL = QStringLiteral("support@velisto.example");
inline const QString DEFAULT_PRODUCT_DOWNLOAD_URL = QStringLiteral("https://velisto.example/download");
QMap<QString, QString> DEFAULT_STORE_URLS(); // "android", "ios"
inline constexpr int DEFAULT_FEATURE_UNLOCK_TAP_COUNT = 7;
inline const QString DEFAULT_VIDEO_SERVICE_ORIGIN = QStringLiteral("https://www.youtube.com");

} // namespace Const

namespace OS {
inline const QString name = QStringLiteral("linux");
QUrl updateUrl();
} // namespace OS

inline constexpr bool IS_DESKTOP = true;
