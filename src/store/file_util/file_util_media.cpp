/*
 * Manages the media folder under the support directory and the file actions on tracks and albums:
 * saving a copy, sharing a link, deleting a file, opening a folder, and locating and removing an
 * album's folder. initFromMain sets m_rootMediaDirPath, and albumDirectory refuses to work while
 * it is empty. shareContent asks m_saveDialog for a target, which gives a path, an empty string on
 * cancel, or none. The copy then runs through offUiThread into saveCopy. The MediaContent
 * overloads convert to MediaItemFile and forward to the item versions.
 */
#include "store/file_util/file_util_media.h"

#include "store/file_util/file_util.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/off_thread.h"
#include "store/helper/os_specific.h"
#include "store/helper/safe_path.h"
#include "store/model/media/media_album.h"
#include "store/model/media/media_content.h"
#include "store/model/media/media_ids.h"
#include "store/repo/repo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <QCoroFuture>

// Function-local static, created on the first call.
FileUtilMedia &FileUtilMedia::shared() {
  static FileUtilMedia instance;
  return instance;
}

// With no dialog set, shareContent of a local file toasts the picking error until one is set
// again.
void FileUtilMedia::resetForTest() {
  shared().m_rootMediaDirPath.clear();
  shared().m_saveDialog = nullptr;
}

QCoro::Task<> FileUtilMedia::initFromMain() {
  printLine(QStringLiteral("------------ FileUtilMedia.initFromMain() -------------------"));
  // This is empty if FileUtil has not set its support directory.
  m_rootMediaDirPath = FileUtil::shared().getADirInAppSupportDir(QStringLiteral("media"));
  FileUtil::ensureDirectory(m_rootMediaDirPath);
  printLine(QStringLiteral("_rootMediaDirPath: ") + m_rootMediaDirPath);
  co_return;
}

namespace {

// The desktop's opener cannot be started: said as every other link says it.
bool reportMissingOpener() {
  // openerMissing gives a reason text when the desktop opener cannot be started. The caller
  // returns early whenever this returns true.
  const std::optional<QString> missing = OsSpecific::openerMissing();
  if (!missing) return false;
  const QString error = QStringLiteral("Could not open url, err; ") + *missing;
  logsErr(error);
  toast(error);
  return true;
}

// canonicalFilePath is empty for a file that does not exist, so a target not yet created never
// counts as the same file; symlinks are resolved before the comparison.
bool sameFile(const QString &a, const QString &b) {
  const QString left = QFileInfo(a).canonicalFilePath();
  return !left.isEmpty() && left == QFileInfo(b).canonicalFilePath();
}

} // namespace

// Runs on a pool thread for Share: it neither logs nor toasts.
std::optional<QString> FileUtilMedia::saveCopy(const QString &source, const QString &target) {
  // Saving over the source would replace the very file being read.
  if (sameFile(source, target)) return QStringLiteral("This is the track's own file: choose another place to save it");
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return QStringLiteral("Could not read the track: ") + in.errorString();
  // Written beside the target and renamed over it only when complete, so a
  // failed copy leaves whatever was there before.
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) return QStringLiteral("Could not save the file: ") + out.errorString();
  // Reads 1 MiB at a time, so a large track is never held whole in memory.
  constexpr qint64 kChunk = 1 << 20;
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(kChunk);
    // An empty chunk with no error is just the end of the file; the loop then stops on atEnd.
    if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
      out.cancelWriting();
      return QStringLiteral("Could not read the track: ") + in.errorString();
    }
    if (out.write(chunk) != chunk.size()) {
      // The text is read before cancelWriting, which sets an error of its own on the device.
      const QString why = out.errorString();
      out.cancelWriting();
      return QStringLiteral("Could not save the file: ") + why;
    }
  }
  // commit moves the finished temporary file over the target; until then the target is untouched.
  if (!out.commit()) return QStringLiteral("Could not save the file: ") + out.errorString();
  return std::nullopt;
}

QCoro::Task<> FileUtilMedia::shareContent(MediaItemFile item) {
  const QFileInfo local(item.localContentPath);
  if (!item.localContentPath.isEmpty() && local.isFile()) {
    std::optional<QString> chosen;
    // With no dialog set, chosen stays none and the failure toast follows.
    if (m_saveDialog) {
      const QString title = QStringLiteral("Save ") + item.title;
      auto asking = m_saveDialog(title, local.fileName(), local.suffix());
      chosen = co_await asking;
    }
    if (!chosen) {
      toast(QStringLiteral("something went wrong while picking the location"));
      co_return;
    }
    // Cancelled: the user knows, nothing went wrong.
    if (chosen->isEmpty()) co_return;
    // A track may be hundreds of megabytes: copied on a pool thread, so the
    // window keeps drawing and answering meanwhile.
    const QString source = local.absoluteFilePath();
    const QString target = *chosen;
    // Source and target are captured by value, so the pool task does not depend on this
    // coroutine's locals.
    QFuture<std::optional<QString>> copying = offUiThread([source, target] { return saveCopy(source, target); });
    const std::optional<QString> error = co_await copying;
    if (error) {
      logsErr(QStringLiteral("shareContent: ") + *error);
      toast(*error);
      co_return;
    }
    toast(QStringLiteral("File saved at: ") + *chosen);
    co_return;
  }
  // Without a local file, the track's title and stream URL are shared as text through the opener.
  if (reportMissingOpener()) co_return;
  OsSpecific::shareText(QStringLiteral("Listen to: ") + item.title + QStringLiteral("\n\n") + item.streamUrl +
                        QStringLiteral("\n\nOr download \"velisto\" app"));
}

// A file that is missing, including an empty path, counts as deleted.
QCoro::Task<std::optional<QString>> FileUtilMedia::deleteLocalFile(MediaItemFile item) {
  QFile file(item.localContentPath);
  if (!file.exists()) co_return std::nullopt;
  if (!file.remove()) co_return QStringLiteral("error: ") + file.errorString();
  co_return std::nullopt;
}

void FileUtilMedia::openInFileExplorer(const MediaItemFile &item) {
  // The folder must exist before the opener is even checked for.
  if (!item.localAlbumPath.isEmpty() && QFileInfo(item.localAlbumPath).isDir()) {
    if (reportMissingOpener()) return;
    FileUtil::openInFileExplorer(item.localAlbumPath);
  } else {
    toast(QStringLiteral("Directory not found!"));
  }
}

QCoro::Task<> FileUtilMedia::shareContent(MediaContent content) { return shareContent(content.toItemFile()); }
QCoro::Task<std::optional<QString>> FileUtilMedia::deleteLocalFile(MediaContent content) {
  return deleteLocalFile(content.toItemFile());
}
void FileUtilMedia::openInFileExplorer(const MediaContent &content) { openInFileExplorer(content.toItemFile()); }

// error may be null. Custom albums skip the track-count check. Type 3 looks under root/Quran for
// the qari whose album id matches, and the name stays empty if none matches. Other albums use
// their English name, or the id (for example 42 gives root/42).
QString FileUtilMedia::albumDirectory(const MediaAlbum &album, int trackCount, const QString &root, QString *error) {
  auto refuse = [error](const QString &why) {
    if (error) *error = why;
    return QString();
  };
  if (root.isEmpty()) return refuse(QStringLiteral("The media folder is not ready"));
  // An imported playlist's folder is named by the playlist alone; the others
  // are found through a track.
  if (trackCount <= 0 && !album.isCustom)
    return refuse(QStringLiteral("This album has no tracks, nothing was deleted"));
  QString base = root;
  QString name;
  if (album.isCustom) {
    name = album.customPlaylistUuid.value_or(QString());
  } else if (album.type == 3) {
    base = root + QStringLiteral("/Quran");
    for (const auto &entry : Repo::shared().quranData.qaris)
      if (MediaIds::qariAlbumId(entry.second.id) == album.id) name = entry.second.albumDirName();
  } else {
    name = (album.english && !album.english->isEmpty()) ? *album.english : QString::number(album.id);
  }
  const std::optional<QString> joined = SafePath::join(base, name);
  // isInside rejects a name that would leave the media root, for example one holding "..", and the
  // root itself counts as no folder of its own.
  if (!joined || !SafePath::isInside(root, *joined))
    return refuse(QStringLiteral("This album has no folder of its own, nothing was deleted"));
  return *joined;
}

std::optional<QString> FileUtilMedia::deleteAlbumDirectory(const MediaAlbum &album, int trackCount) {
  QString error;
  const QString dir = albumDirectory(album, trackCount, m_rootMediaDirPath, &error);
  // Refusals are logged here with the reason albumDirectory gave.
  if (dir.isEmpty()) {
    logsErr(QStringLiteral("deleteAlbumDirectory: ") + error);
    return error;
  }
  QDir folder(dir);
  // A folder that is already gone counts as success; a partial removal gives an error and leaves
  // the rest of the folder in place.
  if (folder.exists() && !folder.removeRecursively()) return QStringLiteral("Some files could not be removed");
  return std::nullopt;
}
