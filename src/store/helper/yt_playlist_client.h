#pragma once

#include "store/model/api.h"
#include "store/model/yt.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <chrono>

// The video service's playlist client: our own layer over the yt-dlp program
// ("yt-dlp --flat-playlist -J <address>"), which prints the playlist and its
// entries as one JSON object. With the setting "playlist_service_url" (an
// http(s) base URL) the same JSON is asked from "<base>/v1/playlist?url=<address>"
// instead; the demo's stand-in server answers there. Every failure comes back
// as an error result holding one plain sentence; the details go to the log.
class YtPlaylistClient {
public:
  static const QString kUnreachable;
  static const QString kNotFound;
  static const QString kFailed;

  // The setting's base URL without trailing "/", or "" (the program is used).
  static QString serviceUrl();
  // The sentence for a failure, from what the program (or service) said.
  static QString describeFailure(const QString &output);

  // The program to run; "yt-dlp" (looked up on PATH) unless set.
  static QString program();
  static void setProgram(const QString &program);
  static std::chrono::milliseconds timeout();
  static void setTimeout(std::chrono::milliseconds timeout);
  static constexpr std::chrono::milliseconds kDefaultTimeout{60000};

  // A bare playlist id becomes the playlist's page address; an http(s)
  // address stays as it is; anything else is none.
  static std::optional<QString> playlistAddress(const QString &urlOrId);
  // The program's JSON output as the playlist and its videos, in order.
  static Result<YTExplodePlaylist> parse(const QByteArray &json);

  QCoro::Task<Result<YTExplodePlaylist>> fetch(QString urlOrId);

private:
  QCoro::Task<Result<YTExplodePlaylist>> fetchFromProgram(QString address);
  QCoro::Task<Result<YTExplodePlaylist>> fetchFromService(QString base, QString address);
};
