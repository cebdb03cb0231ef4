/*
 * Converts FileFormat to and from its row text. fromText and toText agree on the three texts, and
 * a missing or unknown text falls back to MP3.
 */
#include "store/model/media/file_format.h"

const QMap<QString, FileFormat> &FileFormatValues::map() {
  static const QMap<QString, FileFormat> values{
      {QStringLiteral("mp3"), FileFormat::MP3},
      {QStringLiteral("m4a"), FileFormat::M4A},
      {QStringLiteral("opus"), FileFormat::OPUS},
  };
  return values;
}

FileFormat FileFormatValues::fromText(const std::optional<QString> &text) {
  // A null column reads as MP3, just like an unknown text.
  if (!text) return FileFormat::MP3;
  return map().value(*text, FileFormat::MP3);
}

QString FileFormatValues::toText(FileFormat format) {
  switch (format) {
  case FileFormat::M4A:
    return QStringLiteral("m4a");
  case FileFormat::OPUS:
    return QStringLiteral("opus");
  case FileFormat::MP3:
    break;
  }
  return QStringLiteral("mp3");
}
