/*
 * Each call builds an address from a host read from the shared preference store, so a changed host
 * is used on the next call.
 */
#include "store/model/media/media_settings.h"

#include "store/helper/user_pref.h"

QString MediaSettings::quranArchiveBaseUrl() { return UserPref::shared().quranArchiveBaseUrl(); }

QMap<QString, QString> MediaSettings::qariStorageLocations() {
  // Only one reciter key is mapped. The folder path is appended with no separator, so the storage
  // base must end with "/" for the result to be a path.
  return {{QStringLiteral("1001"),
           UserPref::shared().mediaStorageBaseUrl() + QStringLiteral("media/quran/tarvel-ommund-keshar")}};
}

// The art lives beside the content API on the maker's content server.
QString MediaSettings::defaultAlbumArtUrl() {
  // As with the other art addresses, the content API base must end with "/", because the path is
  // appended directly.
  return UserPref::shared().contentApiBaseUrl() + QStringLiteral("static/images/album-art-default.png");
}
QString MediaSettings::quranAlbumArtUrlEn() {
  return UserPref::shared().contentApiBaseUrl() + QStringLiteral("static/images/quran-album-en.png");
}
QString MediaSettings::quranAlbumArtUrlBn() {
  return UserPref::shared().contentApiBaseUrl() + QStringLiteral("static/images/quran-album-bn.png");
}
