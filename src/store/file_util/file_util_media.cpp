#include "store/file_util/file_util_media.h"

#include "store/file_util/file_util.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/os_specific.h"
#include "store/helper/safe_path.h"
#include "store/model/media/media_album.h"
#include "store/model/media/media_content.h"
#include "store/model/media/media_ids.h"
#include "store/repo/repo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

FileUtilMedia &FileUtilMedia::shared() {
  static FileUtilMedia instance;
  return instance;
}

void FileUtilMedia::resetForTest() {
  shared().m_rootMediaDirPath.clear();
  shared().m_saveDialog = nullptr;
}

QCoro::Task<> FileUtilMedia::initFromMain() {
  printLine(QStringLiteral("------------ FileUtilMedia.initFromMain() -------------------"));
  m_rootMediaDirPath = FileUtil::shared().getADirInAppSupportDir(QStringLiteral("media"));
  FileUtil::ensureDirectory(m_rootMediaDirPath);
  printLine(QStringLiteral("_rootMediaDirPath: ") + m_rootMediaDirPath);
  co_return;
}

QCoro::Task<> FileUtilMedia::shareContent(MediaItemFile item) {
  const QFileInfo local(item.localContentPath);
  if (!item.localContentPath.isEmpty() && local.isFile()) {
    std::optional<QString> chosen;
    if (m_saveDialog) chosen = co_await m_saveDialog(QStringLiteral("Save ") + item.title, local.fileName(), local.suffix());
    if (!chosen || chosen->isEmpty()) {
      toast(QStringLiteral("something went wrong while picking the location"));
      co_return;
    }
    // QFile::copy does not overwrite: the dialog already asked about that.
    if (QFile::exists(*chosen)) QFile::remove(*chosen);
    if (!QFile::copy(local.absoluteFilePath(), *chosen)) {
      toast(QStringLiteral("something went wrong while picking the location"));
      co_return;
    }
    toast(QStringLiteral("File saved at: ") + *chosen);
    co_return;
  }
  OsSpecific::shareText(QStringLiteral("Listen to: ") + item.title + QStringLiteral("\n\n") + item.streamUrl +
                        QStringLiteral("\n\nOr download \"velisto\" app"));
}

void FileUtilMedia::deletePlaylist(const MediaItemFile &item) {
  // A recursive delete only ever runs inside the media root.
  if (!SafePath::isInside(m_rootMediaDirPath, item.localAlbumPath)) {
    logsErr(QStringLiteral("deletePlaylist: refused to delete outside the media root: ") + item.localAlbumPath);
    return;
  }
  QDir dir(item.localAlbumPath);
  if (dir.exists()) dir.removeRecursively();
}

QCoro::Task<std::optional<QString>> FileUtilMedia::deleteLocalFile(MediaItemFile item) {
  QFile file(item.localContentPath);
  if (!file.exists()) co_return std::nullopt;
  if (!file.remove()) co_return QStringLiteral("error: ") + file.errorString();
  co_return std::nullopt;
}

void FileUtilMedia::openInFileExplorer(const MediaItemFile &item) {
  if (!item.localAlbumPath.isEmpty() && QFileInfo(item.localAlbumPath).isDir()) {
    FileUtil::openInFileExplorer(item.localAlbumPath);
  } else {
    toast(QStringLiteral("Directory not found!"));
  }
}

QCoro::Task<> FileUtilMedia::shareContent(MediaContent content) { return shareContent(content.toItemFile()); }
void FileUtilMedia::deletePlaylist(const MediaContent &content) { deletePlaylist(content.toItemFile()); }
QCoro::Task<std::optional<QString>> FileUtilMedia::deleteLocalFile(MediaContent content) {
  return deleteLocalFile(content.toItemFile());
}
void FileUtilMedia::openInFileExplorer(const MediaContent &content) { openInFileExplorer(content.toItemFile()); }

QString FileUtilMedia::albumDirectory(const MediaAlbum &album, int trackCount, const QString &root, QString *error) {
  auto refuse = [error](const QString &why) {
    if (error) *error = why;
    return QString();
  };
  if (root.isEmpty()) return refuse(QStringLiteral("The media folder is not ready"));
  if (trackCount <= 0) return refuse(QStringLiteral("This album has no tracks, nothing was deleted"));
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
  if (!joined || !SafePath::isInside(root, *joined))
    return refuse(QStringLiteral("This album has no folder of its own, nothing was deleted"));
  return *joined;
}

std::optional<QString> FileUtilMedia::deleteAlbumDirectory(const MediaAlbum &album, int trackCount) {
  QString error;
  const QString dir = albumDirectory(album, trackCount, m_rootMediaDirPath, &error);
  if (dir.isEmpty()) {
    logsErr(QStringLiteral("deleteAlbumDirectory: ") + error);
    return error;
  }
  QDir folder(dir);
  if (folder.exists() && !folder.removeRecursively()) return QStringLiteral("Some files could not be removed");
  return std::nullopt;
}
