/*
 * Turns a playlist id or address into a YTExplodePlaylist, either by running a command-line
 * program that prints the flat playlist as JSON or, when the playlist_service_url setting holds a
 * valid http(s) base, by a GET to that base's /v1/playlist endpoint. fetch normalises the input
 * through playlistAddress and picks the path with serviceUrl, and both paths end in parse, which
 * reads the same JSON shape. The program name and timeout are file-level globals shared by every
 * client object. Failures that come from the program or service are logged in full and reduced, by
 * describeFailure or by the HTTP status, to one of three fixed sentences.
 */
#include "store/helper/yt_playlist_client.h"

#include "store/helper/logger.h"
#include "store/helper/user_pref.h"

#include <QCoroNetworkReply>
#include <QCoroProcess>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <cmath>

using nlohmann::json;

namespace {

// A name containing '/' is used as a path as given; a bare name is searched on PATH when a fetch
// starts.
QString g_program = QStringLiteral("yt-dlp");
// Used both as the program's run limit and as the service request's transfer timeout, and read
// afresh by each fetch.
std::chrono::milliseconds g_timeout = YtPlaylistClient::kDefaultTimeout;

// Returns the first listed key whose value is a JSON string. With keys uploader, channel and
// {"uploader": null, "channel": "X"} the result is "X"; a missing or non-string value is skipped,
// and no match gives an empty string.
QString textOf(const json &object, std::initializer_list<const char *> keys) {
  for (const char *key : keys) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
  }
  return {};
}

// The service's usual thumbnail names, by the set's slots.
YTThumbnailSet thumbnailsOf(const json &entry, const QString &videoId) {
  // Every slot starts with its conventional file name under the video's folder, so each slot has
  // an address even when the entry lists no thumbnails.
  const QString base = QStringLiteral("https://i.ytimg.com/vi/") + videoId + QLatin1Char('/');
  YTThumbnailSet set{base + QStringLiteral("default.jpg"), base + QStringLiteral("mqdefault.jpg"),
                     base + QStringLiteral("hqdefault.jpg"), base + QStringLiteral("sddefault.jpg"),
                     base + QStringLiteral("maxresdefault.jpg")};
  const auto it = entry.find("thumbnails");
  if (it == entry.end() || !it->is_array()) return set;
  // A listed thumbnail replaces the slot whose name its file starts with, so "hqdefault.webp"
  // lands in highResUrl. A later entry for the same slot wins, and a file matching no name, or
  // with no string url, is ignored.
  for (const json &thumb : *it) {
    if (!thumb.is_object()) continue;
    const QString url = textOf(thumb, {"url"});
    const QString file = QUrl(url).fileName();
    if (file.startsWith(QStringLiteral("maxresdefault"))) set.maxResUrl = url;
    else if (file.startsWith(QStringLiteral("sddefault"))) set.standardResUrl = url;
    else if (file.startsWith(QStringLiteral("hqdefault"))) set.highResUrl = url;
    else if (file.startsWith(QStringLiteral("mqdefault"))) set.mediumResUrl = url;
    else if (file.startsWith(QStringLiteral("default"))) set.lowResUrl = url;
  }
  return set;
}

} // namespace

// describeFailure and the service's status choose among these three sentences.
const QString YtPlaylistClient::kUnreachable =
    QStringLiteral("The video service could not be reached, please check the internet connection");
const QString YtPlaylistClient::kNotFound =
    QStringLiteral("The playlist was not found, please check the link and that the playlist is public");
const QString YtPlaylistClient::kFailed = QStringLiteral("The playlist could not be fetched, please try again later");

// Matches lowercase substrings of the error text in three tiers: answers about the playlist first,
// then connection trouble, then a loose "not found" or "unavailable". "HTTP Error 404: Not Found"
// hits the first tier and gives kNotFound; "HTTP Error 503: Service Unavailable" misses it and
// gives kUnreachable. Text matching nothing gives kFailed.
QString YtPlaylistClient::describeFailure(const QString &output) {
  const QString text = output.toLower();
  auto any = [&text](std::initializer_list<const char *> parts) {
    for (const char *part : parts)
      if (text.contains(QLatin1String(part))) return true;
    return false;
  };
  // An answer about the playlist itself comes first: "Unable to download
  // webpage: HTTP Error 404" reached the service.
  if (any({"does not exist", "http error 404", "http error 410", "private", "unviewable", "unsupported url",
           "is not a valid url", "incomplete youtube id", "has been removed", "not a playlist", "no entries"}))
    return kNotFound;
  if (any({"http error 5", "service unavailable", "unable to download", "failed to resolve", "name resolution",
           "temporary failure", "getaddrinfo", "connection refused", "connection reset", "network is unreachable",
           "no route to host", "timed out", "did not finish", "urlopen error", "errno", "ssl", "remote end closed",
           "could not be reached"}))
    return kUnreachable;
  // Checked only after the network list, so "service unavailable" counts as unreachable and not as
  // a missing playlist.
  if (any({"not found", "unavailable"})) return kNotFound;
  return kFailed;
}

// Reads the setting on each call. Trailing slashes are dropped so that appending "/v1/playlist"
// gives exactly one slash; a value ending in "//" loses both.
QString YtPlaylistClient::serviceUrl() {
  const PrefStore *prefs = UserPref::shared().prefs();
  // Without a preference store no service is configured, and the program is used.
  if (!prefs) return {};
  QString stored = prefs->getString(QStringLiteral("playlist_service_url")).value_or(QString()).trimmed();
  while (stored.endsWith(QLatin1Char('/'))) stored.chop(1);
  if (stored.isEmpty()) return {};
  const QUrl url(stored, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // A value with a query is refused because fetchFromService appends a path to the base text. Any
  // refusal is logged and falls back to the program.
  if (!url.isValid() || (scheme != u"https" && scheme != u"http") || url.host().isEmpty() || url.hasQuery()) {
    logsErr(QStringLiteral("playlist_service_url is not an http(s) base URL, the playlist program is used"));
    return {};
  }
  return stored;
}

QString YtPlaylistClient::program() { return g_program; }
// Affects every client for fetches that start after the call.
void YtPlaylistClient::setProgram(const QString &program) { g_program = program; }
std::chrono::milliseconds YtPlaylistClient::timeout() { return g_timeout; }
void YtPlaylistClient::setTimeout(std::chrono::milliseconds timeout) { g_timeout = timeout; }

// Text of 2 to 64 letters, digits, '_' or '-' counts as an id, so a plain word like "abc" becomes
// a playlist page address too. Anything else must parse strictly as an http or https URL with a
// host, and it is returned as QUrl re-serialises it.
std::optional<QString> YtPlaylistClient::playlistAddress(const QString &urlOrId) {
  const QString text = urlOrId.trimmed();
  static const QRegularExpression id(QStringLiteral("^[A-Za-z0-9_-]{2,64}$"));
  if (id.match(text).hasMatch()) return YTUrls::playlistPageUrl(text);
  const QUrl url(text, QUrl::StrictMode);
  if (url.isValid() && (url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http")) &&
      !url.host().isEmpty())
    return url.toString();
  return std::nullopt;
}

// Parses without exceptions (the false flag) and stops at the first problem: a root that is not an
// object, a missing entries array, an empty playlist id, or an entry that is not an object or has
// no id. Entries are counted from 1 in the message, and videos keep the array's order.
Result<YTExplodePlaylist> YtPlaylistClient::parse(const QByteArray &bytes) {
  using R = Result<YTExplodePlaylist>;
  const json root = json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
  if (root.is_discarded() || !root.is_object()) return R::errStr(QStringLiteral("The playlist program printed no JSON object"));
  const auto entries = root.find("entries");
  if (entries == root.end() || !entries->is_array())
    return R::errStr(QStringLiteral("The address is not a playlist (no entries)"));
  YTExplodePlaylist out;
  out.playlist.id = textOf(root, {"id"});
  out.playlist.title = textOf(root, {"title"});
  if (out.playlist.id.isEmpty()) return R::errStr(QStringLiteral("The playlist has no id"));
  out.playlist.author = textOf(root, {"uploader", "channel"});
  out.playlist.description = textOf(root, {"description"});
  int index = 0;
  for (const json &entry : *entries) {
    ++index;
    if (!entry.is_object()) return R::errStr(QStringLiteral("Playlist entry %1 is not an object").arg(index));
    YTVideo video;
    video.id = textOf(entry, {"id"});
    if (video.id.isEmpty()) return R::errStr(QStringLiteral("Playlist entry %1 has no id").arg(index));
    video.title = textOf(entry, {"title"});
    video.author = textOf(entry, {"uploader", "channel"});
    const auto duration = entry.find("duration");
    // Rounds to whole seconds, so 212.6 becomes 213 s. A negative, non-numeric or missing duration
    // leaves YTVideo's default in place.
    if (duration != entry.end() && duration->is_number() && duration->get<double>() >= 0)
      video.duration = std::chrono::seconds(qint64(std::llround(duration->get<double>())));
    video.thumbnails = thumbnailsOf(entry, video.id);
    out.videos.append(video);
  }
  return R::ok(out);
}

// The address is checked before anything runs. A configured service replaces the program entirely;
// when the service fails, the program is not tried.
QCoro::Task<Result<YTExplodePlaylist>> YtPlaylistClient::fetch(QString urlOrId) {
  using R = Result<YTExplodePlaylist>;
  const std::optional<QString> address = playlistAddress(urlOrId);
  if (!address) co_return R::errStr(QStringLiteral("Not a playlist address or id: ") + urlOrId);
  const QString base = serviceUrl();
  if (!base.isEmpty()) {
    auto fromService = fetchFromService(base, *address);
    const R result = co_await fromService;
    co_return result;
  }
  auto fromProgram = fetchFromProgram(*address);
  const R result = co_await fromProgram;
  co_return result;
}

QCoro::Task<Result<YTExplodePlaylist>> YtPlaylistClient::fetchFromProgram(QString address) {
  using R = Result<YTExplodePlaylist>;
  const QString name = program();
  // The process lives in the coroutine frame, so it stays alive across the awaits below and is
  // destroyed when the task ends.
  QProcess process;
  // "--" ends the options, so no address is read as one.
  const QStringList args{QStringLiteral("--flat-playlist"), QStringLiteral("-J"), QStringLiteral("--"), address};
  // QProcess reports a missing program only through a signal the wait below
  // does not see, so look for it first.
  const QString found = name.contains(QLatin1Char('/')) ? (QFileInfo(name).isExecutable() ? name : QString())
                                                         : QStandardPaths::findExecutable(name);
  // This early error names the program in its own message, not one of the three fixed sentences.
  if (found.isEmpty())
    co_return R::errStr(QStringLiteral("The playlist program \"") + name +
                        QStringLiteral("\" could not be started: it is not installed or not executable"));
  // Opened read-only: the program gets no input, and only its output and error streams are read.
  process.start(found, args, QIODevice::ReadOnly);
  // Starting gets its own 5 s limit, separate from the configurable run timeout.
  const std::chrono::milliseconds startLimit(5000);
  auto startWait = qCoro(process).waitForStarted(startLimit);
  const bool started = co_await startWait;
  if (!started)
    co_return R::errStr(QStringLiteral("The playlist program \"") + name +
                        QStringLiteral("\" could not be started: ") + process.errorString());
  const std::chrono::milliseconds limit = timeout();
  auto finishWait = qCoro(process).waitForFinished(limit);
  const bool finished = co_await finishWait;
  // On timeout the process is killed and given 2 s to exit so it does not outlive the QProcess.
  // The run is then reported as unreachable; with the default 60000 ms the log says 60 s.
  if (!finished) {
    process.kill();
    const std::chrono::milliseconds killLimit(2000);
    auto killWait = qCoro(process).waitForFinished(killLimit);
    co_await killWait;
    logsErr(QStringLiteral("The playlist program did not finish within %1 s").arg(limit.count() / 1000.0));
    co_return R::errStr(kUnreachable);
  }
  // A crash or any non-zero exit code counts as failure, and only standard error is read for the
  // cause.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    const QString detail = QString::fromUtf8(process.readAllStandardError()).trimmed();
    // The program's own words are for the log; the user gets one sentence.
    logsErr(QStringLiteral("The playlist program failed (exit code %1): ").arg(process.exitCode()) + detail);
    co_return R::errStr(describeFailure(detail));
  }
  // A clean exit can still give unusable output. parse's message then goes through
  // describeFailure: "not a playlist (no entries)" gives kNotFound, and the other parse messages
  // give kFailed.
  const R parsed = parse(process.readAllStandardOutput());
  if (parsed.isError()) {
    logsErr(QStringLiteral("The playlist program's answer was not usable: ") + parsed.errMsg());
    co_return R::errStr(describeFailure(parsed.errMsg()));
  }
  co_return parsed;
}

// Sends GET <base>/v1/playlist with the address as the single url parameter. A 200 body goes
// through parse; any other status maps to a fixed sentence.
QCoro::Task<Result<YTExplodePlaylist>> YtPlaylistClient::fetchFromService(QString base, QString address) {
  using R = Result<YTExplodePlaylist>;
  // The manager lives in the coroutine frame, so it outlives the reply until the task returns.
  QNetworkAccessManager nam;
  QUrl url(base + QStringLiteral("/v1/playlist"));
  QUrlQuery query;
  // Encoded as a value: the address never adds keys of its own.
  query.addQueryItem(QStringLiteral("url"), QString::fromLatin1(QUrl::toPercentEncoding(address)));
  url.setQuery(query);
  QNetworkRequest request(url);
  request.setTransferTimeout(int(timeout().count()));
  QNetworkReply *reply = nam.get(request);
  auto answered = qCoro(reply).waitForFinished();
  co_await answered;
  // deleteLater defers deletion to the event loop, so the reply can still be read below.
  reply->deleteLater();
  const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // A reply without an HTTP status, such as a failed lookup or a refused connection, leaves status
  // 0 and is reported as unreachable below.
  const int status = statusValue.isValid() ? statusValue.toInt() : 0;
  const QByteArray body = reply->readAll();
  if (status == 200) {
    const R parsed = parse(body);
    if (parsed.isError()) {
      logsErr(QStringLiteral("The playlist service's answer was not usable: ") + parsed.errMsg());
      co_return R::errStr(describeFailure(parsed.errMsg()));
    }
    co_return parsed;
  }
  // Only the first 500 bytes of the body go to the log.
  logsErr(QStringLiteral("The playlist service failed (status %1): ").arg(status) + reply->errorString() +
          QLatin1Char(' ') + QString::fromUtf8(body.left(500)));
  // 403 is treated like a missing playlist; 0 and every 5xx count as unreachable; any other
  // status, such as 400, gives kFailed.
  if (status == 404 || status == 410 || status == 403) co_return R::errStr(kNotFound);
  if (status == 0 || status >= 500) co_return R::errStr(kUnreachable);
  co_return R::errStr(kFailed);
}
