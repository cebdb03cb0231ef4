/*
 * Builds links on the video service from the stored preferences, percent-encoding each id so it
 * stays one query value. Page and watch links sit on the origin from the user preferences.
 * Thumbnail links use the stored host setting only when it parses as an http or https URL with a
 * host; otherwise they use the fixed default host.
 */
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

QString YTUrls::thumbnailHost() {
  if (const PrefStore *prefs = UserPref::shared().prefs()) {
    QString stored = prefs->getString(QStringLiteral("video_service_thumbnail_host")).value_or(QString()).trimmed();
    while (stored.endsWith(QLatin1Char('/'))) stored.chop(1);
    // Trailing slashes are already cut, so "/vi/" joins without doubling; an empty, hostless or
    // non-http(s) setting falls through to the default.
    const QUrl url(stored, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == u"https" || scheme == u"http") && !url.host().isEmpty()) return stored;
  }
  return QStringLiteral("https://img.youtube.com");
}

QString YTUrls::videoThumbnailUrl(const QString &videoId) {
  return thumbnailHost() + QStringLiteral("/vi/") + encoded(videoId) + QStringLiteral("/hqdefault.jpg");
}
