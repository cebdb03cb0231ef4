#pragma once

#include "store/helper/os_specific.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// Stands in for xdg-open: a script in dir that appends every address it is
// asked to open, one per line, to the returned record file. The error text
// when the script cannot be written.
inline std::optional<QString> installRecordingOpener(const QTemporaryDir &dir, QString *record) {
  const QString script = dir.filePath(QStringLiteral("opener.sh"));
  *record = dir.filePath(QStringLiteral("opened.txt"));
  QFile file(script);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  file.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + record->toUtf8() + "\"\n");
  file.close();
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  OsSpecific::setOpenerForTest(script);
  return std::nullopt;
}
