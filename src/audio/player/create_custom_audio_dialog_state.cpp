/*
 * Checks a pasted playlist link and runs its import for the dialog. checkLink trims the text and
 * tests it against the configured video service's hosts and the playlist id shape. create starts
 * createTask, which fetches the playlist, stores it, reloads the album data and opens the album
 * page. abandon bumps m_generation, and a running task whose saved generation no longer matches
 * drops the fetched result. isLoading and errorText change together and each change emits changed;
 * every error in createTask goes through fail.
 */
#include "audio/player/create_custom_audio_dialog_state.h"

#include "shell/app_router.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db_media.h"
#include "store/helper/net.h"
#include "store/helper/user_pref.h"
#include "store/provider/generic_provider.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {
const QString kInvalidLink = QStringLiteral("Please enter a valid youtube playlist URL");
} // namespace

QStringList CreateCustomAudioDialogState::videoServiceHosts() {
  QString host = QUrl(UserPref::shared().videoServiceOrigin()).host().toLower();
  if (host.startsWith(QStringLiteral("www."))) host = host.mid(4);
  else if (host.startsWith(QStringLiteral("m."))) host = host.mid(2);
  if (host.isEmpty()) return {};
  return {host, QStringLiteral("www.") + host, QStringLiteral("m.") + host};
}

// The whole id is 4 to 128 characters: two capitals, then 2 to 126 more. An empty id, as from a
// link with no "list" key, never matches.
bool CreateCustomAudioDialogState::isPlaylistId(const QString &id) {
  // Two capital letters naming the kind (PL, UU, OL...) and the id proper.
  static const QRegularExpression shape(QStringLiteral("^[A-Z]{2}[A-Za-z0-9_-]{2,126}$"));
  return shape.match(id).hasMatch();
}

CreateCustomAudioDialogState::LinkCheck CreateCustomAudioDialogState::checkLink(const QString &text) {
  // Both lengths must exceed the limit. Ten spaces around a 2040-character link make 2050
  // characters, but the link trims to 2040 and goes on to the normal checks.
  LinkCheck check;
  // Measured before trimming: a huge paste is not copied to be checked.
  if (text.size() > kMaxLinkLength && text.trimmed().size() > kMaxLinkLength) {
    check.error = kTooLongMessage;
    return check;
  }
  check.link = text.trimmed();
  if (check.link.isEmpty()) {
    check.error = QStringLiteral("Please enter a valid URL");
    return check;
  }
  // StrictMode leaves a link with stray characters invalid instead of correcting it, so isValid
  // below refuses it.
  const QUrl url(check.link, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // Blanks inside the link, another scheme or a look-alike host all fail here.
  if (!url.isValid() || check.link.contains(QRegularExpression(QStringLiteral("\\s"))) ||
      (scheme != u"http" && scheme != u"https") || !videoServiceHosts().contains(url.host().toLower()) ||
      !url.userInfo().isEmpty() || url.port() != -1) {
    // A matching host with user info or an explicit port is refused as well.
    check.error = kInvalidLink;
    return check;
  }
  // The id is compared in fully decoded form; a missing key yields an empty string, which
  // isPlaylistId rejects.
  const QString id = QUrlQuery(url).queryItemValue(QStringLiteral("list"), QUrl::FullyDecoded);
  if (!isPlaylistId(id)) {
    check.error = QStringLiteral("The link has no playlist id (…?list=…)");
    return check;
  }
  // On success error stays empty and link holds the trimmed text that createTask fetches.
  return check;
}

// False for a missing or hidden dialog, for no focused item, and for focus on the dialog or inside
// it.
bool CreateCustomAudioDialogState::focusLeftForPage(QQuickItem *dialog, QQuickItem *focused) {
  if (!dialog || !dialog->isVisible() || !focused) return false;
  if (focused == dialog || dialog->isAncestorOf(focused)) return false;
  // Walks from the focused item up through its parents: focus anywhere under an item inheriting
  // QQuickPopupItem does not count as leaving for the page.
  for (const QQuickItem *up = focused; up; up = up->parentItem())
    if (up->inherits("QQuickPopupItem")) return false;
  return true;
}

// QML reads this once because the property is CONSTANT.
QString CreateCustomAudioDialogState::hintText() const {
  return UserPref::shared().videoServiceOrigin() + QStringLiteral("/playlist?list=ABCDEFGHIJK");
}

// The single way an error reaches the view: loading stops, the message shows in the field and as a
// toast.
void CreateCustomAudioDialogState::fail(const QString &message) {
  m_isLoading = false;
  m_errorText = message;
  err_toast(message);
  emit changed();
}

void CreateCustomAudioDialogState::create(const QString &text) {
  // A second press during an import is dropped rather than starting a parallel fetch.
  if (m_isLoading) return;
  createTask(text);
}

void CreateCustomAudioDialogState::edited(const QString &text) {
  // Only acts on text over the limit while the too-long message is not already shown. Normal
  // typing never runs checkLink, and further over-limit edits raise no second toast.
  if (m_isLoading || text.size() <= kMaxLinkLength || m_errorText == kTooLongMessage) return;
  const LinkCheck check = checkLink(text);
  // Text that is over the limit only because of surrounding blanks gets some other error or none,
  // and is left for create to report.
  if (check.error == kTooLongMessage) fail(kTooLongMessage);
}

void CreateCustomAudioDialogState::abandon() {
  // The generation is bumped even when idle, so a task that has already started fetching is also
  // dropped. changed is emitted only when there was state to clear.
  ++m_generation;
  if (!m_isLoading && m_errorText.isEmpty()) return;
  m_isLoading = false;
  m_errorText.clear();
  emit changed();
}

// text is taken by value so the coroutine frame keeps its own copy across the suspension.
QCoro::Task<> CreateCustomAudioDialogState::createTask(QString text) {
  // Detects deletion of the dialog state while the fetch is suspended.
  QPointer self(this);
  const LinkCheck check = checkLink(text);
  if (check.error) {
    fail(*check.error);
    co_return;
  }
  m_isLoading = true;
  m_errorText.clear();
  emit changed();
  // Saved after loading starts; any later abandon makes it differ from m_generation.
  const int generation = m_generation;

  const Result<YTExplodePlaylist> result = co_await Net::shared().fetchYoutubePlaylist(check.link);
  // Dismissed meanwhile: nothing is stored and no page opens.
  if (!self || generation != m_generation) co_return;
  if (result.isError()) {
    fail(result.errMsg());
    co_return;
  }
  // A success result with no data still counts as a failure.
  if (!result.data) {
    fail(QStringLiteral("Something went wrong"));
    co_return;
  }
  const YTExplodePlaylist fetched = *result.data;
  if (fetched.videos.isEmpty()) {
    fail(QStringLiteral("No videos found in the playlist"));
    co_return;
  }
  logs(QStringLiteral("playlist: ") + fetched.playlist.title);
  long_toast(QStringLiteral("Saving playlist: ") + fetched.playlist.title);

  // Stored first, then album data reloaded, so the reload sees the new playlist. From here on the
  // generation is not compared: once storing starts the import runs to the end.
  co_await Methods::syncYoutubePlaylist(fetched);
  co_await GenericProvider::shared().loadAlbumData(true);
  // Only touches members if the object still exists.
  if (self) {
    m_isLoading = false;
    emit changed();
    emit finished();
  }
  // The dialog may be gone by now: the page opens without it.
  co_await openImportedAlbum(fetched);
}

// Static and given the playlist by value, so it needs nothing of the dialog. Looks up the stored
// album for the playlist and pushes its page; no album gives an error toast.
QCoro::Task<> CreateCustomAudioDialogState::openImportedAlbum(YTExplodePlaylist fetched) {
  const std::optional<MediaAlbum> album = co_await Methods::getMediaAlbumFromYtPlaylist(fetched);
  if (!album) {
    err_toast(QStringLiteral("Something went wrong"));
    co_return;
  }
  AppRouter::pushSingleAlbum(*album);
}
