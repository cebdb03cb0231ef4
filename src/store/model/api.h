#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

// An HTTP answer as the mirror code reads it; local failures are made into
// one of these (status 400) so callers handle a single form.
struct HttpResponse {
  int status = 0;
  QByteArray body;
  QString contentType;
};

// {"errors": {name: message}}, names in the order they arrived.
struct ErrRespModel {
  QList<QPair<QString, QString>> errors;

  static ErrRespModel fromString(const QString &text);
  // None (with the reason) when "errors" is missing, not an object, or holds
  // a message that is not a non-empty text.
  static std::optional<ErrRespModel> fromJson(const nlohmann::ordered_json &object, QString *why = nullptr);
  nlohmann::ordered_json toJson() const;
  QString joined() const; // messages, one per line

  static std::optional<ErrRespModel> tryParseFromResponse(const HttpResponse &response);
  static HttpResponse generateErrResp(const QString &text);

  bool operator==(const ErrRespModel &) const = default;
};

template <class T> struct Result {
  std::optional<ErrRespModel> error;
  std::optional<T> data;

  static Result ok(T value) {
    Result r;
    r.data = std::move(value);
    return r;
  }
  static Result err(ErrRespModel e) {
    Result r;
    r.error = std::move(e);
    return r;
  }
  static Result errStr(const QString &text) { return err(ErrRespModel::fromString(text)); }

  bool isError() const { return error.has_value(); }
  QString errMsg() const { return error ? error->joined() : QString(); }
};

// The outcome of one preparation request to a download mirror.
struct YTVideoDownloadStatus {
  QString status; // the mirror's text ("downloading", "ready"), or "server_error"
  std::optional<ErrRespModel> error;
};
