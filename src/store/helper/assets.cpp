/*
 * Resolves asset keys to file paths and reads their bytes. A test root set by setRootForTest takes
 * precedence and is used without checking that the file exists. Otherwise the program's folder and
 * then its parent are probed. The source-tree folder compiled in as VELISTO_SOURCE_ASSETS_DIR is
 * the last resort, returned even when nothing is there.
 */
#include "store/helper/assets.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {
QString g_testRoot;

// Strips one leading "assets/", so "assets/a.json" and "a.json" name the same file.
QString relativeKey(const QString &key) {
  static const QString prefix = QStringLiteral("assets/");
  return key.startsWith(prefix) ? key.mid(prefix.size()) : key;
}
} // namespace

void Assets::setRootForTest(const QString &root) { g_testRoot = root; }

QString Assets::path(const QString &key) {
  const QString rel = relativeKey(key);
  if (!g_testRoot.isEmpty()) return g_testRoot + QStringLiteral("/assets/") + rel;
  if (QCoreApplication::instance()) {
    // Beside the program, or one level up for the tests and benchmarks that
    // live in folders of the build tree.
    const QString appDir = QCoreApplication::applicationDirPath();
    for (const QString &base : {appDir, appDir + QStringLiteral("/..")}) {
      const QString candidate = base + QStringLiteral("/assets/") + rel;
      if (QFileInfo::exists(candidate)) return QFileInfo(candidate).absoluteFilePath();
    }
  }
  return QStringLiteral(VELISTO_SOURCE_ASSETS_DIR "/") + rel;
}

std::optional<QByteArray> Assets::read(const QString &key, QString *error) {
  QFile file(path(key));
  if (!file.open(QIODevice::ReadOnly)) {
    // The open error's text follows the key, so the report shows both the asset asked for and why
    // the open failed.
    if (error) *error = QStringLiteral("Unable to load asset: \"") + key + QStringLiteral("\". ") + file.errorString();
    return std::nullopt;
  }
  return file.readAll();
}
