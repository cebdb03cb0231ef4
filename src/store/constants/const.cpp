/*
 * Builds the fixed tables of site keys, titles, colours and origins, the drawer's fixed entries,
 * and the content-API URLs; each function returns a new container on each call. SITES() sets the
 * site order: isSiteKey, DEFAULT_SITE_ORIGINS and SITES_URL all loop over it. SITES_TITLE and
 * SITES_COLOR are separate literal maps, so a new key needs an entry in each of them as well.
 * Values that name a host are read from UserPref at call time, so an override in the preference
 * store applies with no rebuild.
 */
#include "store/constants/const.h"

#include "store/helper/user_pref.h"

#include <QUrlQuery>

namespace Const {

// Every loop over all sites follows this order; callers get a fresh list on each call.
QStringList SITES() {
  return {QStringLiteral("velisto"), QStringLiteral("brenmoss"), QStringLiteral("quorvaldenspire"),
          QStringLiteral("pelun"),   QStringLiteral("ulvo"),     QStringLiteral("qz"),
          QStringLiteral("tolk")};
}

// Rebuilds the list and does a case-sensitive linear match, so a key with different capitals is
// not a site.
bool isSiteKey(const QString &key) { return SITES().contains(key); }

// QMap keeps its keys sorted, so iterating this map gives alphabetical key order, not SITES()
// order; use it for lookup and order by SITES().
QMap<QString, QString> SITES_TITLE() {
  return {{QStringLiteral("velisto"), QStringLiteral("Velisto")},
          {QStringLiteral("pelun"), QStringLiteral("Pelun")},
          {QStringLiteral("ulvo"), QStringLiteral("Ulvomark")},
          {QStringLiteral("qz"), QStringLiteral("Tessan Ombrik")},
          {QStringLiteral("tolk"), QStringLiteral("Dorel Vashni")},
          {QStringLiteral("brenmoss"), QStringLiteral("Brenmoss Magazine")},
          {QStringLiteral("quorvaldenspire"), QStringLiteral("Quorvalden Spire")}};
}

// A key absent here gives 0 from QMap::value, a fully transparent colour.
QMap<QString, quint32> SITES_COLOR() {
  return {{QStringLiteral("velisto"), 0xFF33AF7Fu},  {QStringLiteral("pelun"), 0xFFFC704Au},
          {QStringLiteral("ulvo"), 0xFFAD5359u},     {QStringLiteral("qz"), 0xFF885125u},
          {QStringLiteral("tolk"), 0xFF273938u},     {QStringLiteral("brenmoss"), 0xFFCC8C34u},
          {QStringLiteral("quorvaldenspire"), 0xFF349F43u}};
}

QMap<QString, QString> DEFAULT_SITE_ORIGINS() {
  QMap<QString, QString> origins;
  for (const QString &key : SITES()) origins.insert(key, QStringLiteral("https://") + key + QStringLiteral(".example"));
  return origins;
}

// Each origin is taken from UserPref, which may hold an override for that key.
QMap<QString, QString> SITES_URL() {
  QMap<QString, QString> origins;
  for (const QString &key : SITES()) origins.insert(key, UserPref::shared().siteOrigin(key));
  return origins;
}

QList<QVariantMap> FIXED_NAV_ITEMS() {
  auto item = [](const char *path, const char *text, const char *icon) {
    return QVariantMap{{QStringLiteral("path"), QString::fromLatin1(path)},
                       {QStringLiteral("text"), QString::fromLatin1(text)},
                       {QStringLiteral("icon"), QString::fromLatin1(icon)}};
  };
  // Icons are Material icon names.
  return {item("share", "Share", "share"),
          item("rate", "App Rating", "star"),
          item("contact", "Contact", "email"),
          item("visit-blog", "Visit Blog", "open_in_new"),
          item("youtube", "YouTube", "videocam"),
          item("facebook", "Facebook Page", "facebook"),
          item("privacy-policy", "Privacy Policy", "privacy_tip")};
}

// The address comes from UserPref. The query is set as decoded text, and QUrl percent-encodes its
// space and non-ASCII letters when the URL is encoded.
QUrl CONTACT_EMAIL_URI() {
  QUrl uri;
  uri.setScheme(QStringLiteral("mailto"));
  uri.setPath(UserPref::shared().contactEmail());
  uri.setQuery(QStringLiteral("subject=velisto&body=আসসালামু 'আলাইকুম"));
  return uri;
}

QStringList DEFAULT_DOWNLOAD_MIRROR_URLS() {
  return {QStringLiteral("https://mirror1.velisto.example"), QStringLiteral("https://mirror2.velisto.example"),
          QStringLiteral("https://mirror3.velisto.example"), QStringLiteral("https://mirror4.velisto.example")};
}

QMap<QString, QString> DEFAULT_STORE_URLS() {
  return {{QStringLiteral("android"), QStringLiteral("https://play.store.example/apps/velisto")},
          {QStringLiteral("ios"), QStringLiteral("https://apps.store.example/app/velisto")}};
}

// The path is joined to the base by plain concatenation, so the base must end in "/". Empty lists
// still send their keys with empty values. The time is sent in UTC as ISO 8601 with milliseconds
// and a trailing "Z".
QUrl getV2AllUri(const QStringList &magazineYears, const QStringList &siteKeys,
                 const QDateTime &lastFetchedTime) {
  QUrl uri(UserPref::shared().contentApiBaseUrl() + QStringLiteral("v2/app/all"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("sites"), siteKeys.join(QLatin1Char(',')));
  query.addQueryItem(QStringLiteral("updated_at"), lastFetchedTime.toUTC().toString(Qt::ISODateWithMs));
  query.addQueryItem(QStringLiteral("brenmoss_magazine_years"), magazineYears.join(QLatin1Char(',')));
  uri.setQuery(query);
  return uri;
}

// Built on the same base as getV2AllUri, so the base needs the same trailing "/".
QUrl urlGetDatabaseZip(const QString &siteKey, const QStringList &magazineYears) {
  QUrl uri(UserPref::shared().contentApiBaseUrl() + QStringLiteral("v1/app/get_database"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("site"), siteKey);
  query.addQueryItem(QStringLiteral("brenmoss_magazine_years"), magazineYears.join(QLatin1Char(',')));
  uri.setQuery(query);
  return uri;
}

} // namespace Const

// A store URL recorded for this platform's name ("linux") takes precedence. Without one, the
// product download page is used.
QUrl OS::updateUrl() {
  if (const auto url = UserPref::shared().storeUrl(OS::name)) return QUrl(*url);
  return QUrl(UserPref::shared().productDownloadUrl());
}
