#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <QFuture>

#include <optional>

class QDateTime;

// The key-value store: one JSON object in preferences.json that keeps the
// store's own types (bool, int, double, text). Values live in memory; every
// write is persisted at once, atomically (write then rename).
class PrefStore {
public:
  explicit PrefStore(QString filePath);

  // Reads the file. A file that does not parse is kept beside as
  // preferences.json.corrupt-<epoch ms> and the store starts empty.
  void load();

  std::optional<bool> getBool(const QString &key) const;
  std::optional<qint64> getInt(const QString &key) const;
  std::optional<double> getDouble(const QString &key) const; // an int reads as a double too
  std::optional<QString> getString(const QString &key) const;
  bool containsKey(const QString &key) const;

  // Each gives whether the value reached the disk; memory holds it either way.
  QCoro::Task<bool> setBool(QString key, bool value);
  QCoro::Task<bool> setInt(QString key, qint64 value);
  QCoro::Task<bool> setDouble(QString key, double value);
  QCoro::Task<bool> setString(QString key, QString value);

  QString filePath() const { return m_path; }
  QString lastCorruptBackup() const { return m_corruptBackup; }

private:
  QCoro::Task<bool> persist();
  const nlohmann::ordered_json *find(const QString &key) const;

  QString m_path;
  QString m_corruptBackup;
  nlohmann::ordered_json m_data = nlohmann::ordered_json::object();
};

class UserPref {
public:
  static UserPref &shared();
  static void resetForTest();

  QCoro::Task<> initFromMain();
  // The open store; null until initFromMain ran.
  PrefStore *prefs() const { return m_prefs.get(); }
  static QString storeFilePath();

  QString site() const;
  // The stored JSON text of the theme choice; the shell decodes it.
  std::optional<QString> appThemeData() const;
  QString contentFont() const;
  double fontSize() const;
  bool justifyContent() const;
  QString tabBarPosition() const;
  double appZoomRatio() const;
  bool isFeaturesUnlocked() const;
  bool isEeUnlocked() const;
  bool isFileLogEnabled() const;
  bool isNotificationEnabled() const;
  QString interfaceLanguage() const;
  int launchCount() const;
  std::optional<QString> dbVersionMain() const;
  bool didSeedCategoriesSearchTable() const;
  std::optional<double> lastWindowWidth() const;
  std::optional<double> lastWindowHeight() const;
  std::optional<double> lastCenterX() const;
  std::optional<double> lastCenterY() const;
  double currentVolumeData() const;
  double mediaPlaySpeed() const;
  bool isStreamMode() const;
  QString pageMediaSelectedSegment() const;
  QList<qint64> pinnedAlbumIds() const;
  QList<qint64> pinnedQariIds() const;
  std::optional<QString> lastSearchQuery() const;
  bool latestPostsInfo() const;

  QCoro::Task<QDateTime> lastFetchedTime() const;

  QCoro::Task<double> setAppZoomRatio(double ratio);
  QCoro::Task<> setAppThemeData(QString themeJson);
  QCoro::Task<> setCurrentVolumeData(double volume);
  QCoro::Task<> addPinnedAlbum(qint64 id);
  QCoro::Task<> removePinnedAlbum(qint64 id);
  QCoro::Task<> addPinnedQari(qint64 id);
  QCoro::Task<> removePinnedQari(qint64 id);

  // Deployment settings: a compiled default in Const, overridable by key.
  QString contentApiBaseUrl() const;
  QString mediaStorageBaseUrl() const;
  QString quranArchiveBaseUrl() const;
  QStringList downloadMirrorUrls() const;
  QString downloadMirrorToken() const; // never log or show it
  QString siteOrigin(const QString &siteKey) const;
  QString contactEmail() const;
  QString productDownloadUrl() const;
  std::optional<QString> storeUrl(const QString &platform) const;
  int featureUnlockTapCount() const;
  QString videoServiceOrigin() const; // without trailing "/"

private:
  UserPref() = default;
  QString stringOr(const char *key, const QString &fallback) const;
  bool boolOr(const char *key, bool fallback) const;
  double doubleOr(const char *key, double fallback) const;
  std::optional<double> optDouble(const char *key) const;
  QList<qint64> intList(const char *key) const;
  QCoro::Task<> addPinned(const char *key, qint64 id, int limit);
  QCoro::Task<> removePinned(const char *key, qint64 id);

  std::unique_ptr<PrefStore> m_prefs;
};
