/*
 * Collects the shell's helpers: opening URLs with the system, mapping a site's link to one of its
 * stored posts, finding a video id in a link, clipboard copying, app-bar styling, window restore
 * at boot, and small string and random helpers. Links flow through tryPostLaunchByUrl to
 * getPostFromWebUrl and the database lookups, and fall back to launchURLInSystem and then
 * launchURIInSystem when no post is found. UtilQml wraps a few of these for QML and turns empty
 * strings into absent options.
 */
#include "shell/helper/util.h"

#include "shell/helper/app_flags.h"
#include "shell/helper/window_access.h"
#include "store/constants/const.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"
#include "store/helper/os_specific.h"
#include "store/helper/user_pref.h"
#include "store/model/post.h"

#include <QClipboard>
#include <QFileInfo>
#include <QStandardPaths>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// FullyDecoded lets segments compare as plain text; SkipEmptyParts turns "/a//b/" into ["a", "b"].
QStringList nonEmptyPathSegments(const QUrl &url) {
  return url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// The form the log lines show lists in: "[a, b]".
QString listText(const QStringList &items) {
  return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString withoutWww(const QString &host) {
  return host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
}

// A site answers http and https alike: only a port of its own tells apart.
int ownPort(const QUrl &url) {
  // Ports 80 and 443 count as none, like an absent port (-1), so an explicit 443 still matches a
  // plain http link.
  const int port = url.port();
  return port == 80 || port == 443 ? -1 : port;
}

// A web link of the site: http or https on the site's host (with or without
// "www.") and port.
bool isLinkOfOrigin(const QUrl &link, const QUrl &origin) {
  const QString scheme = link.scheme().toLower();
  if (scheme != u"http" && scheme != u"https") return false;
  return withoutWww(link.host().toLower()) == withoutWww(origin.host().toLower()) &&
         ownPort(link) == ownPort(origin);
}

QString hostWithPort(const QUrl &url) {
  QString host = url.host().toLower();
  if (url.port() != -1) host += QLatin1Char(':') + QString::number(url.port());
  return host;
}

// Logs the database error with the given prefix, yet still returns whatever value came back.
std::optional<Post> postOrNone(const DbResult<std::optional<Post>> &found, const char *what) {
  if (found.error) logsErr(QString::fromLatin1(what) + *found.error);
  return found.value;
}

} // namespace

// TolerantMode accepts loosely formed input; blank or invalid input is logged and dropped.
QCoro::Task<> Util::launchURLInSystem(QString url) {
  const QUrl uri(url, QUrl::TolerantMode);
  if (url.trimmed().isEmpty() || !uri.isValid()) {
    logsErr(QStringLiteral("launchURLInSystem uri is null for url: ") + url);
    co_return;
  }
  launchURIInSystem(uri); // not awaited
}

std::optional<QString> Util::openerMissing() { return OsSpecific::openerMissing(); }

QCoro::Task<> Util::launchURIInSystem(QUrl uri) {
  auto report = [](const QString &why) {
    const QString error = QStringLiteral("Could not open url, err; ") + why;
    logsErr(error);
    toast(error);
  };
  // Only a refused scheme or a malformed URI lands here.
  if (!OsSpecific::launchUri(uri)) {
    report(QStringLiteral("refused to open ") + uri.toString());
    co_return;
  }
  // Without an opener its start fails later, out of sight (only logged): say
  // it now. Other failures of the opener are its own to log.
  if (const std::optional<QString> missing = openerMissing()) report(*missing);
  co_return;
}

// A tapped picture opens its URL outside the app.
void Util::onImageTap(const QString &url) { launchURLInSystem(url); }

QCoro::Task<> Util::tryPostLaunchByUrl(ReadChangedCallback onReadChanged, QString site,
                                       std::optional<QString> link) {
  logs(QStringLiteral("tryPostLaunchByUrl ") + link.value_or(QStringLiteral("null")) + QStringLiteral(", ") + site);
  if (!link) co_return;
  QString url = *link;
  // A site-relative link is joined onto the site's origin, so "/id/42" becomes origin + "/id/42".
  if (url.startsWith(QLatin1Char('/'))) {
    const QString origin = Const::SITES_URL().value(site);
    if (origin.isEmpty()) {
      logsErr(QStringLiteral("baseURL is null for site: ") + site);
      co_return;
    }
    url = origin + url;
  }
  const std::optional<Post> post = co_await getPostFromWebUrl(site, url);
  // A found post opens in the app; no post, a foreign link or a failed lookup all open the URL in
  // the system.
  if (post) {
    co_await AppRouter::singleById(post->id, std::move(onReadChanged), site);
    co_return;
  }
  co_await launchURLInSystem(url);
}

QCoro::Task<std::optional<Post>> Util::getPostFromWebUrl(QString site, QString link) {
  const QString origin = Const::SITES_URL().value(site);
  if (origin.isEmpty()) {
    logsErr(QStringLiteral("siteDomain is null for site: ") + site);
    co_return std::nullopt;
  }
  QString domain = origin;
  // The scheme-free domain is used only in the log text below.
  domain.remove(QStringLiteral("https://")).remove(QStringLiteral("http://"));

  // StrictMode rejects malformed links that TolerantMode would repair.
  const QUrl url(link, QUrl::StrictMode);
  if (!url.isValid()) {
    logsErr(QStringLiteral("getPostFromWebUrl: not a URI: ") + link);
    co_return std::nullopt;
  }
  // Only links to the site's own host map to its posts; a link elsewhere that
  // merely mentions the domain, or another scheme, opens as it is.
  if (!isLinkOfOrigin(url, QUrl(origin))) {
    logsErr(QStringLiteral("url is not from this site: ") + link + QStringLiteral(", domain: ") + domain);
    co_return std::nullopt;
  }

  const std::optional<qint64> id = getPostIDFromWebUrl(link);
  logs(QStringLiteral("getPostFromWebUrl id: ") + (id ? QString::number(*id) : QStringLiteral("null")));
  // An id link is looked up by id. Otherwise the path shape decides: two segments are post type
  // and slug, one is a slug of type "post", and any other count gives none. Example:
  // "/news/my-slug" calls getSingle("news", site, "my-slug").
  if (id) {
    const DbResult<std::optional<Post>> found = co_await Methods::getSingleByID(*id, site);
    co_return postOrNone(found, "getPostFromWebUrl: ");
  }

  const QStringList segments = nonEmptyPathSegments(url);
  logs(QStringLiteral("getPostFromWebUrl postTypeAndSlug: ") +
       listText(segments.size() == 2 ? segments : QStringList()));
  if (segments.size() == 2) {
    logs(QStringLiteral("postTypeAndSlug: ") + listText(segments));
    const DbResult<std::optional<Post>> found = co_await Methods::getSingle(segments.at(0), site, segments.at(1));
    co_return postOrNone(found, "getPostFromWebUrl: ");
  }
  if (segments.size() == 1) {
    logs(QStringLiteral("getPostFromWebUrl slug: ") + segments.first());
    const DbResult<std::optional<Post>> found = co_await Methods::getSingle(QStringLiteral("post"), site,
                                                                            segments.first());
    co_return postOrNone(found, "getPostFromWebUrl: ");
  }
  logs(QStringLiteral("getPostFromWebUrl slug: null"));
  co_return std::nullopt;
}

// Accepts only paths of exactly "id/<digits>" or "ID/<digits>". The regex rejects signs and spaces
// that toLongLong would take, and toLongLong still fails beyond qint64. Example: "/ID/0042" gives
// 42.
std::optional<qint64> Util::getPostIDFromWebUrl(const QString &link) {
  const QUrl url(link, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QStringList segments = nonEmptyPathSegments(url);
  if (segments.size() != 2 || (segments.at(0) != u"id" && segments.at(0) != u"ID")) return std::nullopt;
  static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
  if (!decimal.match(segments.at(1)).hasMatch()) return std::nullopt;
  bool ok = false;
  const qint64 id = segments.at(1).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return id;
}

QString Util::videoServiceMainHost() {
  const QUrl origin(UserPref::shared().videoServiceOrigin());
  return withoutWww(hostWithPort(origin));
}

QString Util::videoServiceShortLinkHost() {
  // A stored non-blank value overrides the default and is trimmed and lowercased; without
  // preferences the default is used.
  if (const PrefStore *prefs = UserPref::shared().prefs()) {
    const std::optional<QString> stored = prefs->getString(QStringLiteral("video_service_short_link_host"));
    if (stored && !stored->trimmed().isEmpty()) return stored->trimmed().toLower();
  }
  return DEFAULT_VIDEO_SERVICE_SHORT_LINK_HOST;
}

std::optional<QString> Util::getYoutubeVideoIdFromUrl(const QString &link) {
  // Hosts come from settings: escaped, so they only ever match themselves.
  const QString shortHost = QRegularExpression::escape(videoServiceShortLinkHost());
  const QString mainHost = QRegularExpression::escape(videoServiceMainHost());
  const QRegularExpression pattern(
      QStringLiteral("^(?:https?://)?(?:www\\.)?(?:m\\.)?(?:") + shortHost + QStringLiteral("/|") + mainHost +
          QStringLiteral("/(?:embed/|v/|watch\\?v=|watch\\?.+&v=))([A-Za-z0-9_-]{11})\\S*$"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = pattern.match(link);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1);
}

void Util::copyToCB(const QString &text, std::optional<QString> snackMsg, std::optional<QString> toastMsg) {
  // qGuiApp is null outside a GUI application, so there is no clipboard to use.
  QClipboard *clipboard = qGuiApp ? QGuiApplication::clipboard() : nullptr;
  if (!clipboard) {
    logsErr(QStringLiteral("copyToCB: no clipboard"));
    return;
  }
  clipboard->setText(text);
  // A toast message takes the place of the snack; with neither message the snack says "Copied".
  if (toastMsg) {
    toast(*toastMsg);
    return;
  }
  snack(snackMsg.value_or(QStringLiteral("Copied")));
}

void Util::snack(const QString &message) { ToastService::shared().snack(message); }

AppBarData Util::defaultAppBar(const PaletteColors &palette, std::optional<QString> title) {
  AppBarData bar;
  bar.title = title.value_or(QString());
  bar.backgroundColor = palette.background;
  bar.iconColor = palette.text;
  bar.shadowColor = palette.shadow;
  bar.borderColor = palette.shadow;
  // Dark palettes get half the border width.
  bar.borderWidth = palette.isDark ? 0.25 : 0.5;
  bar.statusBarColor = palette.background;
  bar.statusBarDarkIcons = !palette.isDark;
  bar.titleHoverColor = palette.hoverCard;
  bar.titleSplashColor = palette.link;
  return bar;
}

AppBarData Util::defaultSliverAppBar(const PaletteColors &palette, std::optional<QString> title) {
  AppBarData bar = defaultAppBar(palette, std::move(title));
  // The sliver bar floats and snaps back on scroll, and its title does not react to taps.
  bar.titleTappable = false;
  bar.floating = true;
  bar.snap = true;
  bar.toolbarHeight = 56;
  bar.bottomAreaHeight = 0.5;
  return bar;
}

QCoro::Task<> Util::bootScreen(WindowAccess *window) {
  // setBootDone() runs on both paths, including when the screen frame is unavailable.
  const std::optional<QRectF> screen = window->currentScreenVisibleFrame();
  if (!screen) {
    AppFlags::shared().setBootDone();
    logsErr(QStringLiteral("Couldn't get current screen"));
    co_return;
  }
  window->setTitle(QStringLiteral("Velisto"));

  const UserPref &pref = UserPref::shared();
  const std::optional<double> width = pref.lastWindowWidth();
  const std::optional<double> height = pref.lastWindowHeight();
  // Restores only when both width and height are stored; a missing centre coordinate falls back to
  // the screen centre on that axis. Example: 800 x 600 centred at (960, 540) gives the frame (560,
  // 240, 800, 600).
  if (width && height) {
    logs(QStringLiteral("restoring last window size: ") + QString::number(*width) + QStringLiteral(" x ") +
         QString::number(*height));
    const QPointF screenCentre = screen->center();
    const QPointF centre(pref.lastCenterX().value_or(screenCentre.x()), pref.lastCenterY().value_or(screenCentre.y()));
    window->setFrame(QRectF(centre.x() - *width / 2, centre.y() - *height / 2, *width, *height));
  }
  AppFlags::shared().setBootDone();
  co_return;
}

Paging::PageAndOffset Util::getPageAndOffset(int page, bool firstPageOnly) {
  return Paging::getPageAndOffset(page, firstPageOnly);
}

// Negative n counts as 0; longer text is cut to n characters and "..." is added. Example:
// ("abcdef", 3) gives "abc...".
QString Util::maxString(const QString &text, qsizetype n) {
  if (n < 0) n = 0;
  return text.size() > n ? text.left(n) + QStringLiteral("...") : text;
}

// Six characters drawn from 36 lowercase letters and digits; repeats across calls are possible.
QString Util::getRandomStr() {
  static const QString chars = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
  QString out;
  out.reserve(6);
  for (int i = 0; i < 6; ++i) out += chars.at(QRandomGenerator::global()->bounded(int(chars.size())));
  return out;
}

// The bound is inclusive: bounded(n + 1) yields 0 through n.
int Util::randRanged(int n) {
  if (n <= 0) return 0;
  return QRandomGenerator::global()->bounded(n + 1);
}

void UtilQml::launchURLInSystem(const QString &url) { Util::launchURLInSystem(url); }

// Empty strings become absent options, so QML cannot ask for an empty message.
void UtilQml::copyToCB(const QString &text, const QString &snackMsg, const QString &toastMsg) {
  Util::copyToCB(text, snackMsg.isEmpty() ? std::nullopt : std::optional<QString>(snackMsg),
                 toastMsg.isEmpty() ? std::nullopt : std::optional<QString>(toastMsg));
}

AppBarData UtilQml::defaultAppBar(const PaletteColors &palette, const QString &title) {
  return Util::defaultAppBar(palette, title);
}

AppBarData UtilQml::defaultSliverAppBar(const PaletteColors &palette, const QString &title) {
  return Util::defaultSliverAppBar(palette, title);
}
