#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace Util {

// The shipped asset under this key ("assets/wp_sites/velisto.json") decoded
// as JSON, keys in file order. A missing asset or text that does not parse
// gives none, the reason in error, and a log line.
std::optional<nlohmann::ordered_json> readAssetFileAsJSON(const QString &key, QString *error = nullptr);

} // namespace Util
