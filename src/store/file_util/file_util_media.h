#pragma once

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

// The root of the downloaded audio files and the actions on one item's file.
// The item is described by its title, its file, its album directory and its
// stream address; the media records hand these over.
struct MediaItemFile {
  QString title;
  QString localContentPath;
  QString localAlbumPath;
  QString streamUrl;
};

struct MediaContent;
struct MediaAlbum;

class FileUtilMedia {
public:
  static FileUtilMedia &shared();
  static void resetForTest();

  QCoro::Task<> initFromMain();
  QString rootMediaDirPath() const { return m_rootMediaDirPath; }

  // Saves a copy of a downloaded file where the save dialog says, or shares
  // a link to a missing one.
  QCoro::Task<> shareContent(MediaItemFile item);
  // Copies source over target through a temporary file beside it; the reason
  // when nothing was saved (target is source, unreadable, unwritable).
  static std::optional<QString> saveCopy(const QString &source, const QString &target);
  QCoro::Task<std::optional<QString>> deleteLocalFile(MediaItemFile item);
  void openInFileExplorer(const MediaItemFile &item);

  // The same actions on a media record (its file below the media root).
  QCoro::Task<> shareContent(MediaContent content);
  QCoro::Task<std::optional<QString>> deleteLocalFile(MediaContent content);
  void openInFileExplorer(const MediaContent &content);

  // The album's own folder below root, worked out from the album alone: an
  // imported playlist's id, a reciter's folder below "Quran", or a server
  // album's English name (its id when it has none). Sets error and gives ""
  // when an album other than a playlist has no tracks, or the name is no
  // single safe segment.
  static QString albumDirectory(const MediaAlbum &album, int trackCount, const QString &root, QString *error);
  // Removes that folder, recursively, only when it lies strictly inside the
  // media root. Gives the reason when nothing was removed.
  std::optional<QString> deleteAlbumDirectory(const MediaAlbum &album, int trackCount);

  // The platform's save dialog (title, suggested file name, allowed extension
  // without dot) gives the chosen path, an empty path when the user cancelled
  // it, or none when it failed. The shell installs it; without one, sharing a
  // downloaded file behaves as a failed dialog.
  using SaveDialog = std::function<QCoro::Task<std::optional<QString>>(QString, QString, QString)>;
  void setSaveDialog(SaveDialog dialog) { m_saveDialog = std::move(dialog); }

private:
  FileUtilMedia() = default;
  QString m_rootMediaDirPath;
  SaveDialog m_saveDialog;
};
