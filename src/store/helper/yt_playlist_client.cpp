#include "store/helper/yt_playlist_client.h"

#include <QCoroProcess>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <cmath>

using nlohmann::json;

namespace {

QString g_program = QStringLiteral("yt-dlp");
std::chrono::milliseconds g_timeout = YtPlaylistClient::kDefaultTimeout;

QString textOf(const json &object, std::initializer_list<const char *> keys) {
  for (const char *key : keys) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
  }
  return {};
}

// The service's usual thumbnail names, by the set's slots.
YTThumbnailSet thumbnailsOf(const json &entry, const QString &videoId) {
  const QString base = QStringLiteral("https://i.ytimg.com/vi/") + videoId + QLatin1Char('/');
  YTThumbnailSet set{base + QStringLiteral("default.jpg"), base + QStringLiteral("mqdefault.jpg"),
                     base + QStringLiteral("hqdefault.jpg"), base + QStringLiteral("sddefault.jpg"),
                     base + QStringLiteral("maxresdefault.jpg")};
  const auto it = entry.find("thumbnails");
  if (it == entry.end() || !it->is_array()) return set;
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

QString lastLine(const QByteArray &text) {
  const QStringList lines = QString::fromUtf8(text).trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  return lines.isEmpty() ? QString() : lines.last().trimmed();
}

} // namespace

QString YtPlaylistClient::program() { return g_program; }
void YtPlaylistClient::setProgram(const QString &program) { g_program = program; }
std::chrono::milliseconds YtPlaylistClient::timeout() { return g_timeout; }
void YtPlaylistClient::setTimeout(std::chrono::milliseconds timeout) { g_timeout = timeout; }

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
    if (duration != entry.end() && duration->is_number() && duration->get<double>() >= 0)
      video.duration = std::chrono::seconds(qint64(std::llround(duration->get<double>())));
    video.thumbnails = thumbnailsOf(entry, video.id);
    out.videos.append(video);
  }
  return R::ok(out);
}

QCoro::Task<Result<YTExplodePlaylist>> YtPlaylistClient::fetch(QString urlOrId) {
  using R = Result<YTExplodePlaylist>;
  const std::optional<QString> address = playlistAddress(urlOrId);
  if (!address) co_return R::errStr(QStringLiteral("Not a playlist address or id: ") + urlOrId);

  const QString name = program();
  QProcess process;
  // "--" ends the options, so no address is read as one.
  const QStringList args{QStringLiteral("--flat-playlist"), QStringLiteral("-J"), QStringLiteral("--"), *address};
  // QProcess reports a missing program only through a signal the wait below
  // does not see, so look for it first.
  const QString found = name.contains(QLatin1Char('/')) ? (QFileInfo(name).isExecutable() ? name : QString())
                                                         : QStandardPaths::findExecutable(name);
  if (found.isEmpty())
    co_return R::errStr(QStringLiteral("The playlist program \"") + name +
                        QStringLiteral("\" could not be started: it is not installed or not executable"));
  process.start(found, args, QIODevice::ReadOnly);
  const bool started = co_await qCoro(process).waitForStarted(std::chrono::milliseconds(5000));
  if (!started)
    co_return R::errStr(QStringLiteral("The playlist program \"") + name +
                        QStringLiteral("\" could not be started: ") + process.errorString());
  const bool finished = co_await qCoro(process).waitForFinished(timeout());
  if (!finished) {
    process.kill();
    co_await qCoro(process).waitForFinished(std::chrono::milliseconds(2000));
    co_return R::errStr(QStringLiteral("The playlist program did not finish within %1 s").arg(timeout().count() / 1000.0));
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    const QString detail = lastLine(process.readAllStandardError());
    co_return R::errStr(QStringLiteral("The playlist program failed (exit code %1)").arg(process.exitCode()) +
                        (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail));
  }
  co_return parse(process.readAllStandardOutput());
}
