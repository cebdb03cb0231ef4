#pragma once

#include <QMap>
#include <QString>

// Addresses the media records build on. Hosts come from the preference store
// (UserPref), so the demo servers can stand in for them.
namespace MediaSettings {

// The public recitation archive, ending with "/".
QString quranArchiveBaseUrl();
// Reciter id text to the reciter's own storage location (no trailing "/").
QMap<QString, QString> qariStorageLocations();
// Art shown for albums and items without usable art.
QString defaultAlbumArtUrl();
QString quranAlbumArtUrlEn();
QString quranAlbumArtUrlBn();

} // namespace MediaSettings
