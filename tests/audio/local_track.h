#pragma once

// A profile with the preference store, the application's folders and the
// sample databases, and a track of its media folder: what a play request
// from the player state needs.
#include "test_content_db.h"

#include "store/file_util/file_util.h"
#include "store/file_util/file_util_media.h"
#include "store/helper/user_pref.h"
#include "store/model/media/media_content.h"

#include <QDir>
#include <QTemporaryDir>

#include <QCoroTask>

#include <optional>

// Gives an error text when the profile cannot be made.
inline std::optional<QString> prepareMediaProfile(const QTemporaryDir &dbDir) {
  UserPref::resetForTest();
  QCoro::waitFor(UserPref::shared().initFromMain());
  if (const std::optional<QString> error = QCoro::waitFor(FileUtil::shared().initFromMain())) return error;
  QCoro::waitFor(FileUtilMedia::shared().initFromMain());
  return useSampleDatabases(dbDir, true);
}

// A track whose album folder exists; its file is the caller's to write.
inline MediaContent localTrack(qint64 id, qint64 albumId) {
  MediaContent track;
  track.id = id;
  track.albumId = albumId;
  track.title = QStringLiteral("সুর");
  track.english = QStringLiteral("tone");
  track.albumEnglish = QStringLiteral("tones");
  QDir().mkpath(track.getLocalAlbumPath());
  return track;
}
