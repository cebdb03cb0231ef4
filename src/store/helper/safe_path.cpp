/*
 * Builds and checks filesystem paths so that names taken from data stay below a given root.
 */
#include "store/helper/safe_path.h"

#include <QDir>

std::optional<QString> SafePath::join(const QString &root, const QString &name) {
  if (root.isEmpty() || name.isEmpty() || name == u"." || name == u"..") return std::nullopt;
  if (name.contains(QLatin1Char('/')) || name.contains(QChar(u'\0'))) return std::nullopt;
  QString base = root;
  while (base.size() > 1 && base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base + QLatin1Char('/') + name;
}

bool SafePath::isInside(const QString &root, const QString &path) {
  if (root.isEmpty() || path.isEmpty() || path.contains(QChar(u'\0'))) return false;
  const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
  const QString cleanPath = QDir::cleanPath(QDir(path).absolutePath());
  // The length check needs at least one character after the separator, so the root itself is never
  // inside.
  return cleanPath.startsWith(cleanRoot + QLatin1Char('/')) && cleanPath.size() > cleanRoot.size() + 1;
}
