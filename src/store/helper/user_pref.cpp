/*
 * Keeps the app's preferences as one JSON object in memory, loaded once from a file and written
 * back whole after every change. PrefStore fills the object in load(), answers each typed getter
 * only when the stored value has that JSON type, and on each setter changes memory, then queues a
 * text snapshot of the whole object to a single writer thread that replaces the file. UserPref is
 * a process-wide singleton owning the PrefStore made by initFromMain(); before that, its getters
 * return their fallbacks and its setters write nothing. List-like settings (pinned ids, mirror
 * URLs, site origins) are kept as JSON text inside string values and parsed again on each read.
 */
#include "store/helper/user_pref.h"

#include "store/constants/const.h"
#include "store/file_util/file_util.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db_upgrades.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>

#include <cstdlib>

using json = nlohmann::ordered_json;

namespace {
// Every lookup and write turns the key into UTF-8 here, the key type of the JSON object, so reads
// and writes of one QString key meet.
std::string key8(const QString &key) { return key.toStdString(); }
} // namespace

PrefStore::PrefStore(QString filePath) : m_path(std::move(filePath)) {}

// Clears the object first, so a missing or unreadable file leaves an empty store and a second load
// drops values held before.
void PrefStore::load() {
  m_data = json::object();
  QFile file(m_path);
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly)) {
    logsErr(QStringLiteral("preferences: cannot read ") + m_path + QStringLiteral(": ") + file.errorString());
    return;
  }
  const QByteArray bytes = file.readAll();
  file.close();
  // With exceptions off, bad text gives a discarded value instead of throwing; an empty file
  // counts as bad text too.
  json parsed = json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
  // Valid JSON that is not an object, such as an array or a number, takes the same path as
  // unparsable text.
  if (!parsed.is_discarded() && parsed.is_object()) {
    m_data = std::move(parsed);
    return;
  }
  // Keep what was there so nothing is silently lost; the next write starts afresh.
  m_corruptBackup = m_path + QStringLiteral(".corrupt-") + QString::number(QDateTime::currentMSecsSinceEpoch());
  // When the rename fails the backup name is cleared, so lastCorruptBackup() is empty, the log
  // names no copy, and the next persist writes over the old file.
  if (!QFile::rename(m_path, m_corruptBackup)) m_corruptBackup.clear();
  logsErr(QStringLiteral("preferences: ") + m_path + QStringLiteral(" is not a JSON object; kept as ") +
          m_corruptBackup + QStringLiteral(", using defaults"));
}

// The pointer points into m_data and holds only until the object is next changed.
const json *PrefStore::find(const QString &key) const {
  const auto it = m_data.find(key8(key));
  return it == m_data.end() ? nullptr : &*it;
}

bool PrefStore::containsKey(const QString &key) const { return find(key) != nullptr; }

std::optional<bool> PrefStore::getBool(const QString &key) const {
  const json *v = find(key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

// Only integer JSON numbers qualify: a stored 3.0 or true gives none.
std::optional<qint64> PrefStore::getInt(const QString &key) const {
  const json *v = find(key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  return v->get<qint64>();
}

std::optional<double> PrefStore::getDouble(const QString &key) const {
  const json *v = find(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<QString> PrefStore::getString(const QString &key) const {
  const json *v = find(key);
  if (!v || !v->is_string()) return std::nullopt;
  return QString::fromStdString(v->get<std::string>());
}

namespace {
// One writer thread: the files reach the disk in the order they were
// written, and the UI thread never waits for the disk's flush.
QThreadPool &prefWriter() {
  // Built once and never deleted; with at most one thread the queued writes run one at a time in
  // the order they were started, so the file ends with the newest snapshot.
  static QThreadPool *pool = [] {
    auto *p = new QThreadPool;
    p->setMaxThreadCount(1);
    // A negative expiry keeps the idle thread alive instead of creating a new one for each write.
    p->setExpiryTimeout(-1);
    // A value set just before the process ends still reaches the disk.
    std::atexit([] { prefWriter().waitForDone(); });
    return p;
  }();
  return *pool;
}

// None, or why the file was not written. Runs on the writer thread, so it
// does not log: the log belongs to the UI thread.
std::optional<QString> writeAtomically(const QString &path, const std::string &text) {
  // Creates the folder on the first run, when the support directory may not exist yet.
  QDir().mkpath(QFileInfo(path).absolutePath());
  // QSaveFile writes a temporary file and replaces the target only in commit(), so a failed write
  // leaves the previous file whole; a failed write() also makes commit() fail.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  file.write(text.data(), qint64(text.size()));
  if (!file.commit()) return file.errorString();
  return std::nullopt;
}
} // namespace

// The whole object is dumped with two-space indentation on the calling thread, so the writer
// thread never reads m_data while the UI thread changes it.
QCoro::Task<bool> PrefStore::persist() {
  // The text is taken now: a later write holds every change before it.
  auto promise = std::make_shared<QPromise<std::optional<QString>>>();
  QFuture<std::optional<QString>> written = promise->future();
  promise->start();
  prefWriter().start([promise, path = m_path, text = m_data.dump(2)] {
    promise->addResult(writeAtomically(path, text));
    promise->finish();
  });
  // Copied before the suspension so the log line after resuming does not read the member.
  const QString path = m_path;
  // Resumed on the thread that wrote the value, the UI thread.
  const std::optional<QString> error = co_await written;
  if (error) logsErr(QStringLiteral("preferences: cannot write ") + path + QStringLiteral(": ") + *error);
  // True only when the writer reported no error.
  co_return !error;
}

// Memory changes before persist() so the snapshot includes the new value; assignment replaces a
// value of any earlier type under the key.
QCoro::Task<bool> PrefStore::setBool(QString key, bool value) {
  m_data[key8(key)] = value;
  QCoro::Task<bool> written = persist();
  co_return co_await std::move(written);
}
QCoro::Task<bool> PrefStore::setInt(QString key, qint64 value) {
  m_data[key8(key)] = value;
  QCoro::Task<bool> written = persist();
  co_return co_await std::move(written);
}
QCoro::Task<bool> PrefStore::setDouble(QString key, double value) {
  m_data[key8(key)] = value;
  QCoro::Task<bool> written = persist();
  co_return co_await std::move(written);
}
QCoro::Task<bool> PrefStore::setString(QString key, QString value) {
  m_data[key8(key)] = value.toStdString();
  QCoro::Task<bool> written = persist();
  co_return co_await std::move(written);
}

// ---------------------------------------------------------------------------

UserPref &UserPref::shared() {
  static UserPref instance;
  return instance;
}

// With the store gone every getter gives its fallback, as before initFromMain().
void UserPref::resetForTest() { shared().m_prefs.reset(); }

QString UserPref::storeFilePath() {
  return FileUtil::appSupportDirFromPlatform() + QStringLiteral("/preferences.json");
}

// The store is filled before it is published, so getters never see a half-read store; a second
// call replaces it by a fresh read of the file.
QCoro::Task<> UserPref::initFromMain() {
  printLine(QStringLiteral("------------- UserPref.initFromMain() --------------"));
  auto store = std::make_unique<PrefStore>(storeFilePath());
  store->load();
  m_prefs = std::move(store);
  co_return;
}

// No store, a missing key or a non-string value all give the fallback; the key is read as Latin-1.
QString UserPref::stringOr(const char *key, const QString &fallback) const {
  if (!m_prefs) return fallback;
  return m_prefs->getString(QString::fromLatin1(key)).value_or(fallback);
}
bool UserPref::boolOr(const char *key, bool fallback) const {
  if (!m_prefs) return fallback;
  return m_prefs->getBool(QString::fromLatin1(key)).value_or(fallback);
}
double UserPref::doubleOr(const char *key, double fallback) const {
  return optDouble(key).value_or(fallback);
}
std::optional<double> UserPref::optDouble(const char *key) const {
  if (!m_prefs) return std::nullopt;
  return m_prefs->getDouble(QString::fromLatin1(key));
}

// Reads text like "[12,7]" as {12, 7}; entries that are not integers, such as 1.5 or "x", are
// skipped, and unparsable text gives an empty list.
QList<qint64> UserPref::intList(const char *key) const {
  QList<qint64> ids;
  const QString text = stringOr(key, QString());
  if (text.isEmpty()) return ids;
  const json parsed = json::parse(text.toStdString(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) return ids;
  for (const auto &v : parsed)
    if (v.is_number_integer()) ids.append(v.get<qint64>());
  return ids;
}

QString UserPref::site() const { return stringOr("site", Const::MAIN_SITE); }
std::optional<QString> UserPref::appThemeData() const {
  return m_prefs ? m_prefs->getString(QStringLiteral("app_theme_data")) : std::nullopt;
}
QString UserPref::contentFont() const { return stringOr("content_font", QStringLiteral("NotoSans")); }
double UserPref::fontSize() const { return doubleOr("font_size", 18); }
bool UserPref::justifyContent() const { return boolOr("justify_content", false); }
QString UserPref::tabBarPosition() const { return stringOr("tab_bar_position", QStringLiteral("top")); }
double UserPref::appZoomRatio() const { return doubleOr("app_zoom_ratio", 1); }
bool UserPref::isFeaturesUnlocked() const { return boolOr("is_features_unlocked", false); }
bool UserPref::isEeUnlocked() const { return boolOr("is_ee_unlocked", false); }
bool UserPref::isFileLogEnabled() const { return boolOr("is_file_log_enabled", false); }
bool UserPref::isNotificationEnabled() const { return boolOr("is_notification_enabled", false); }
QString UserPref::interfaceLanguage() const { return stringOr("interface_language", QStringLiteral("en")); }
int UserPref::launchCount() const {
  if (!m_prefs) return 0;
  return int(m_prefs->getInt(QStringLiteral("launch_count")).value_or(0));
}
std::optional<QString> UserPref::dbVersionMain() const {
  return m_prefs ? m_prefs->getString(QStringLiteral("database_version_str")) : std::nullopt;
}
bool UserPref::didSeedCategoriesSearchTable() const { return boolOr("did_seed_categories_search_table", false); }
std::optional<double> UserPref::lastWindowWidth() const { return optDouble("last_window_width"); }
std::optional<double> UserPref::lastWindowHeight() const { return optDouble("last_window_height"); }
std::optional<double> UserPref::lastCenterX() const { return optDouble("last_center_x"); }
std::optional<double> UserPref::lastCenterY() const { return optDouble("last_center_y"); }
double UserPref::currentVolumeData() const { return doubleOr("current_volume_data", 100); }
double UserPref::mediaPlaySpeed() const { return doubleOr("media_play_speed", 1); }
bool UserPref::isStreamMode() const { return boolOr("is_stream_mode", false); }
QString UserPref::pageMediaSelectedSegment() const {
  return stringOr("page_media_selected_segment", QStringLiteral("bn"));
}
QList<qint64> UserPref::pinnedAlbumIds() const { return intList("pinned_album_ids"); }
QList<qint64> UserPref::pinnedQariIds() const { return intList("pinned_qari_ids"); }
std::optional<QString> UserPref::lastSearchQuery() const {
  return m_prefs ? m_prefs->getString(QStringLiteral("last_search_query")) : std::nullopt;
}
bool UserPref::latestPostsInfo() const { return boolOr("latest_posts_info", true); }

// A missing, non-string or unparsable value falls back to the newest update time across the
// database tables; that fallback is not stored.
QCoro::Task<QDateTime> UserPref::lastFetchedTime() const {
  if (m_prefs) {
    if (const auto text = m_prefs->getString(QStringLiteral("last_fetched_time"))) {
      const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
      if (parsed.isValid()) co_return parsed;
    }
  }
  logsYellow(QStringLiteral("lastFetchedTime is null, returning default"));
  co_return co_await MethodsDBUpgrades::shared().getMaxUpdatedAtByAllTable();
}

QCoro::Task<double> UserPref::setAppZoomRatio(double ratio) {
  // For example 2.0 becomes 1.5 and 0.3 becomes 0.5; the clamped value is returned even without a
  // store.
  const double clamped = std::clamp(ratio, 0.5, 1.5);
  if (m_prefs) co_await m_prefs->setDouble(QStringLiteral("app_zoom_ratio"), clamped);
  co_return clamped;
}

QCoro::Task<> UserPref::setAppThemeData(QString themeJson) {
  if (m_prefs) co_await m_prefs->setString(QStringLiteral("app_theme_data"), themeJson);
}

QCoro::Task<> UserPref::setCurrentVolumeData(double volume) {
  if (m_prefs) co_await m_prefs->setDouble(QStringLiteral("current_volume_data"), volume);
}

namespace {
// Written without spaces: {3, 9} becomes "[3,9]".
QString compactJsonArray(const QList<qint64> &ids) {
  json arr = json::array();
  for (qint64 id : ids) arr.push_back(id);
  return QString::fromStdString(arr.dump());
}
} // namespace

// An id already pinned writes nothing and keeps its place. With limit 4 and stored [8,7,6,5],
// adding 9 removes the front 8 and gives [9,7,6,5].
QCoro::Task<> UserPref::addPinned(const char *key, qint64 id, int limit) {
  QList<qint64> ids = intList(key);
  if (ids.contains(id) || !m_prefs) co_return;
  // The front is the most recent pin; it makes way when the list is full.
  if (ids.size() >= limit) ids.removeFirst();
  ids.prepend(id);
  co_await m_prefs->setString(QString::fromLatin1(key), compactJsonArray(ids));
}

// Removes every copy of the id; an id not in the list writes nothing.
QCoro::Task<> UserPref::removePinned(const char *key, qint64 id) {
  QList<qint64> ids = intList(key);
  if (!ids.contains(id) || !m_prefs) co_return;
  ids.removeAll(id);
  co_await m_prefs->setString(QString::fromLatin1(key), compactJsonArray(ids));
}

// Albums keep at most four pins, qaris six.
QCoro::Task<> UserPref::addPinnedAlbum(qint64 id) { return addPinned("pinned_album_ids", id, 4); }
QCoro::Task<> UserPref::removePinnedAlbum(qint64 id) { return removePinned("pinned_album_ids", id); }
QCoro::Task<> UserPref::addPinnedQari(qint64 id) { return addPinned("pinned_qari_ids", id, 6); }
QCoro::Task<> UserPref::removePinnedQari(qint64 id) { return removePinned("pinned_qari_ids", id); }

// --- deployment settings ----------------------------------------------------

namespace {
QString withTrailingSlash(QString url) {
  if (!url.endsWith(QLatin1Char('/'))) url += QLatin1Char('/');
  return url;
}
} // namespace

QString UserPref::contentApiBaseUrl() const {
  return withTrailingSlash(stringOr("content_api_base_url", Const::DEFAULT_CONTENT_API_BASE_URL));
}
QString UserPref::mediaStorageBaseUrl() const {
  return withTrailingSlash(stringOr("media_storage_base_url", Const::DEFAULT_MEDIA_STORAGE_BASE_URL));
}
QString UserPref::quranArchiveBaseUrl() const {
  return withTrailingSlash(stringOr("quran_archive_base_url", Const::DEFAULT_QURAN_ARCHIVE_BASE_URL));
}

// All or nothing: an empty array or any non-string entry, as in ["a", 3], gives the whole compiled
// list, never part of the stored one.
QStringList UserPref::downloadMirrorUrls() const {
  const QStringList defaults = Const::DEFAULT_DOWNLOAD_MIRROR_URLS();
  const QString text = stringOr("download_mirror_urls", QString());
  if (text.isEmpty()) return defaults;
  const json parsed = json::parse(text.toStdString(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array() || parsed.empty()) return defaults;
  QStringList urls;
  for (const auto &v : parsed) {
    if (!v.is_string()) return defaults;
    urls.append(QString::fromStdString(v.get<std::string>()));
  }
  return urls;
}

QString UserPref::downloadMirrorToken() const { return stringOr("download_mirror_token", QString()); }

QString UserPref::siteOrigin(const QString &siteKey) const {
  const QString fallback = Const::DEFAULT_SITE_ORIGINS().value(siteKey);
  const QString text = stringOr("site_origins", QString());
  if (text.isEmpty()) return fallback;
  const json parsed = json::parse(text.toStdString(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return fallback;
  const auto it = parsed.find(siteKey.toStdString());
  if (it == parsed.end() || !it->is_string()) return fallback;
  QString origin = QString::fromStdString(it->get<std::string>());
  while (origin.endsWith(QLatin1Char('/'))) origin.chop(1);
  return origin;
}

QString UserPref::contactEmail() const { return stringOr("contact_email", Const::DEFAULT_CONTACT_EMAIL); }
QString UserPref::productDownloadUrl() const {
  return stringOr("product_download_url", Const::DEFAULT_PRODUCT_DOWNLOAD_URL);
}
// A platform with no compiled default gives none even when a matching key is stored; otherwise the
// key is "store_url_" plus the platform, as in "store_url_android".
std::optional<QString> UserPref::storeUrl(const QString &platform) const {
  const QString fallback = Const::DEFAULT_STORE_URLS().value(platform);
  if (fallback.isEmpty()) return std::nullopt;
  return stringOr(("store_url_" + platform.toStdString()).c_str(), fallback);
}
QString UserPref::videoServiceOrigin() const {
  QString origin = stringOr("video_service_origin", Const::DEFAULT_VIDEO_SERVICE_ORIGIN);
  while (origin.endsWith(QLatin1Char('/'))) origin.chop(1);
  return origin;
}

// A stored value of zero or less, or a non-integer one, falls back to the default; a stored 5
// gives 5.
int UserPref::featureUnlockTapCount() const {
  if (!m_prefs) return Const::DEFAULT_FEATURE_UNLOCK_TAP_COUNT;
  const qint64 n = m_prefs->getInt(QStringLiteral("feature_unlock_tap_count"))
                       .value_or(Const::DEFAULT_FEATURE_UNLOCK_TAP_COUNT);
  return n > 0 ? int(n) : Const::DEFAULT_FEATURE_UNLOCK_TAP_COUNT;
}
