/*
 * Builds, reads and writes the {"errors": {name: message}} error shape used for HTTP answers. A
 * plain sentence becomes one "general" entry, JSON is checked strictly, and a non-200 response
 * becomes a model, with a fallback sentence when its body cannot be read. Each message added here
 * has its first letter upper-cased.
 */
#include "store/model/api.h"

#include "store/helper/logger.h"

namespace {

// Only the first character changes, so "network down" becomes "Network down"; an empty text stays
// empty.
QString upperFirst(QString text) {
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

} // namespace

ErrRespModel ErrRespModel::fromString(const QString &text) {
  ErrRespModel model;
  model.errors.append({QStringLiteral("general"), upperFirst(text)});
  return model;
}

// Names keep their arrival order because the JSON is ordered. The first bad message rejects the
// whole object, and `why` is written only on failure.
std::optional<ErrRespModel> ErrRespModel::fromJson(const nlohmann::ordered_json &object, QString *why) {
  auto fail = [why](const char *reason) -> std::optional<ErrRespModel> {
    if (why) *why = QString::fromLatin1(reason);
    return std::nullopt;
  };
  if (!object.is_object()) return fail("the answer is not a JSON object");
  const auto it = object.find("errors");
  if (it == object.end() || !it->is_object()) return fail("no \"errors\" object");
  if (it->empty()) return fail("\"errors\" is empty");
  ErrRespModel model;
  for (const auto &[name, message] : it->items()) {
    if (!message.is_string() || message.get<std::string>().empty()) return fail("an error message is not a text");
    model.errors.append({QString::fromStdString(name), upperFirst(QString::fromStdString(message.get<std::string>()))});
  }
  return model;
}

nlohmann::ordered_json ErrRespModel::toJson() const {
  nlohmann::ordered_json map = nlohmann::ordered_json::object();
  // A repeated name overwrites the earlier message in the object.
  for (const auto &[name, message] : errors) map[name.toStdString()] = message.toStdString();
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["errors"] = map;
  return out;
}

QString ErrRespModel::joined() const {
  QStringList messages;
  for (const auto &entry : errors) messages << entry.second;
  return messages.join(QLatin1Char('\n'));
}

std::optional<ErrRespModel> ErrRespModel::tryParseFromResponse(const HttpResponse &response) {
  // 404 gets a fixed sentence without the body being read. Any other status other than 200 must
  // carry a valid errors object, or the generic sentence is returned.
  if (response.status == 200) return std::nullopt;
  if (response.status == 404) return fromString(QStringLiteral("The requested resource was not found (404)"));
  QString why;
  const auto parsed = nlohmann::ordered_json::parse(response.body.constData(),
                                                    response.body.constData() + response.body.size(), nullptr, false);
  if (parsed.is_discarded()) {
    why = QStringLiteral("the body is not JSON");
  } else if (auto model = fromJson(parsed, &why)) {
    return model;
  }
  logsErr(QStringLiteral("Failed to parse error response: ") + why);
  return fromString(QStringLiteral("Failed to parse error response"));
}

// Wraps a local failure as a status-400 JSON answer, so tryParseFromResponse reads it back as the
// same single "general" entry.
HttpResponse ErrRespModel::generateErrResp(const QString &text) {
  HttpResponse response;
  response.status = 400;
  response.body = QByteArray::fromStdString(fromString(text).toJson().dump());
  response.contentType = QStringLiteral("application/json; charset=utf-8");
  return response;
}
