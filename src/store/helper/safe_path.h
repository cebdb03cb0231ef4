#pragma once

#include <QString>

#include <optional>

// The one way a path is built from data (album and track names, site keys,
// downloaded entry names): a single name segment below a root.
namespace SafePath {

// root + "/" + name, or none when the name is empty, ".", "..", or holds a
// "/" or a NUL, so the result can never leave the root.
std::optional<QString> join(const QString &root, const QString &name);

// Whether path lies strictly inside root once both are made absolute and clean.
bool isInside(const QString &root, const QString &path);

} // namespace SafePath
