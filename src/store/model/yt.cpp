#include "store/model/yt.h"

#include "store/helper/user_pref.h"

#include <QUrl>

namespace {
// Ids are plain letters, digits, "-" and "_"; anything else must not open a
// second query key.
QString encoded(const QString &id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }
} // namespace

QString YTUrls::webOrigin() { return UserPref::shared().videoServiceOrigin(); }

QString YTUrls::playlistPageUrl(const QString &playlistId) {
  return webOrigin() + QStringLiteral("/playlist?list=") + encoded(playlistId);
}

QString YTUrls::watchUrl(const QString &videoId) {
  return webOrigin() + QStringLiteral("/watch?v=") + encoded(videoId);
}
