/*
 * Loads a shipped asset and parses it into nlohmann's order-keeping JSON type. A read failure or a
 * parse failure becomes one reason, which is logged and handed back.
 */
#include "shell/helper/asset_json.h"

#include "store/helper/assets.h"
#include "store/helper/logger.h"

std::optional<nlohmann::ordered_json> Util::readAssetFileAsJSON(const QString &key, QString *error) {
  QString reason;
  const std::optional<QByteArray> bytes = Assets::read(key, &reason);
  if (bytes) {
    try {
      return nlohmann::ordered_json::parse(bytes->constBegin(), bytes->constEnd());
    } catch (const nlohmann::json::exception &e) {
      // A parse error replaces the read reason; only JSON exceptions are caught here.
      reason = QStringLiteral("asset \"") + key + QStringLiteral("\" is not valid JSON: ") +
               QString::fromUtf8(e.what());
    }
  }
  logsErr(QStringLiteral("readAssetFileAsJSON: ") + reason);
  if (error) *error = reason;
  return std::nullopt;
}
