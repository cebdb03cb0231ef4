#pragma once

#include <QMap>
#include <QString>

#include <optional>

// The audio format of an item's local file; also its extension.
enum class FileFormat { MP3, M4A, OPUS };

// Texts as the rows and the catalogue write them. Anything unknown is MP3,
// the format every older row was stored in.
struct FileFormatValues {
  static const QMap<QString, FileFormat> &map();
  static FileFormat fromText(const std::optional<QString> &text);
  // "mp3", "m4a", "opus": the row text and the file extension.
  static QString toText(FileFormat format);
};
