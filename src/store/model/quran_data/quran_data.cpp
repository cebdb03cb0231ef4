/*
 * Loads the bundled reciter catalogue from JSON and turns its reciters and surahs into media
 * albums and contents with MediaIds ids. loadFromFile reads the file, fromJsonText parses it and
 * logs any failure, and fromJson validates each reciter and section through their own fromJson,
 * stopping at the first malformed entry. QuranData keeps reciters and sections as key/value pairs
 * in JSON order. The lookups scan these lists by key and build the album, or all 114 contents, on
 * each call.
 */
#include "store/model/quran_data/quran_data.h"

#include "store/helper/assets.h"
#include "store/helper/logger.h"
#include "store/model/media/media_ids.h"
#include "store/model/media/media_settings.h"

#include <QFile>

using nlohmann::ordered_json;

namespace {

// A null pointer lets a caller skip the message. A later failure overwrites an earlier one.
void setError(QString *error, const QString &text) {
  if (error) *error = text;
}

// get<std::string> throws on a non-string, so callers check the member's kind first.
QString qs(const ordered_json &value) { return QString::fromStdString(value.get<std::string>()); }

// A member that is present but null counts as missing, so optional members may be null.
bool isAbsent(const ordered_json &object, const char *key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_null();
}

// Checks a member's kind; a wrong or missing required member names itself.
bool check(const ordered_json &object, const char *key, bool (ordered_json::*isKind)() const noexcept, const char *kind,
           bool required, QString *error, const QString &where) {
  if (isAbsent(object, key)) {
    if (!required) return true;
    setError(error, where + QStringLiteral(": \"") + QLatin1String(key) + QStringLiteral("\" missing"));
    return false;
  }
  // isKind is a pointer to a member predicate such as is_string, called on the member. For
  // example, "id": "7" fails is_number_integer and produces "qari: "id" is not an integer".
  if (!(object.at(key).*isKind)()) {
    setError(error,
             where + QStringLiteral(": \"") + QLatin1String(key) + QStringLiteral("\" is not ") + QLatin1String(kind));
    return false;
  }
  return true;
}

} // namespace

std::optional<Qari> Qari::fromJson(const ordered_json &object, QString *error) {
  const QString where = QStringLiteral("qari");
  if (!object.is_object()) {
    setError(error, where + QStringLiteral(" is not an object"));
    return std::nullopt;
  }
  // The && chain stops at the first failing check, so the error names only the first bad member.
  // home and fileFormat may be absent or null.
  const bool ok = check(object, "id", &ordered_json::is_number_integer, "an integer", true, error, where) &&
                  check(object, "name", &ordered_json::is_string, "a text", true, error, where) &&
                  check(object, "relativePath", &ordered_json::is_string, "a text", true, error, where) &&
                  check(object, "sectionId", &ordered_json::is_number_integer, "an integer", true, error, where) &&
                  check(object, "home", &ordered_json::is_boolean, "a boolean", false, error, where) &&
                  check(object, "letter", &ordered_json::is_string, "a text", true, error, where) &&
                  check(object, "fileFormat", &ordered_json::is_string, "a text", false, error, where);
  if (!ok) return std::nullopt;
  // Both ids are read as 64-bit values so that numbers outside int are caught, not truncated.
  const auto id = object.at("id").get<qint64>();
  const auto sectionId = object.at("sectionId").get<qint64>();
  if (id < INT_MIN || id > INT_MAX || sectionId < INT_MIN || sectionId > INT_MAX) {
    setError(error, where + QStringLiteral(": id out of range"));
    return std::nullopt;
  }
  Qari q;
  q.id = int(id);
  q.name = qs(object.at("name"));
  q.relativePath = qs(object.at("relativePath"));
  q.sectionId = int(sectionId);
  // A missing or null home means false.
  q.home = !isAbsent(object, "home") && object.at("home").get<bool>();
  q.letter = qs(object.at("letter"));
  q.fileFormat = FileFormatValues::fromText(
      isAbsent(object, "fileFormat") ? std::nullopt : std::optional(qs(object.at("fileFormat"))));
  return q;
}

QString Qari::english() const {
  QString text = name;
  // Only apostrophes are removed; for example "a'b" becomes "ab".
  text.remove(QLatin1Char('\''));
  return text;
}

QString Qari::albumDirName() const {
  QString dir = relativePath;
  // Slashes become underscores, so "a/b" names the single folder "a_b".
  dir.replace(QLatin1Char('/'), QLatin1Char('_'));
  return dir;
}

MediaAlbum Qari::toMediaAlbum() const {
  MediaAlbum a;
  // The album id is 10,000,000 plus the reciter id; reciter 7 gives 10,000,007.
  a.id = MediaIds::qariAlbumId(id);
  a.title = name;
  a.english = english();
  a.thumbnailUrl = MediaSettings::quranAlbumArtUrlEn();
  a.status = QStringLiteral("published");
  // This is the same type value, 3, that Surah::toMediaContent sets on each content.
  a.type = 3;
  a.isCustom = false;
  return a;
}

std::optional<QariSection> QariSection::fromJson(const ordered_json &object, QString *error) {
  const QString where = QStringLiteral("section");
  if (!object.is_object()) {
    setError(error, where + QStringLiteral(" is not an object"));
    return std::nullopt;
  }
  if (!check(object, "id", &ordered_json::is_number_integer, "an integer", true, error, where) ||
      !check(object, "name", &ordered_json::is_string, "a text", true, error, where))
    return std::nullopt;
  const auto id = object.at("id").get<qint64>();
  if (id < INT_MIN || id > INT_MAX) {
    setError(error, where + QStringLiteral(": id out of range"));
    return std::nullopt;
  }
  QariSection s;
  s.id = int(id);
  s.name = qs(object.at("name"));
  return s;
}

MediaContent Surah::toMediaContent(const Qari &qari) const {
  MediaContent c;
  // For reciter 7 and surah 2: 20,000,000 + 7 × 65,536 + 2 = 20,458,754.
  c.id = MediaIds::quranContentId(qari.id, number);
  // The title starts with the plain number, for example "2. " and the name. The English form
  // starts with suraStr() instead.
  c.title = QString::number(number) + QStringLiteral(". ") + name;
  c.english = suraStr() + QStringLiteral(". ") + name;
  c.albumEnglish = qari.albumDirName();
  c.albumId = MediaIds::qariAlbumId(qari.id);
  c.albumTitle = qari.name;
  c.fileFormat = qari.fileFormat;
  c.thumbnail = MediaSettings::quranAlbumArtUrlEn();
  c.type = 3;
  c.surah = *this;
  return c;
}

QString QuranData::assetPath() { return Assets::path(QStringLiteral("assets/quran_data.json")); }

std::optional<QuranData> QuranData::fromJson(const ordered_json &object, QString *error) {
  // Member reads such as get<bool> can throw. The catch turns any exception into the error text
  // instead of letting it escape.
  try {
    if (!object.is_object()) {
      setError(error, QStringLiteral("the catalogue is not an object"));
      return std::nullopt;
    }
    const auto qarisIt = object.find("qaris");
    const auto sectionsIt = object.find("sections");
    if (qarisIt == object.end() || !qarisIt->is_object()) {
      setError(error, QStringLiteral("\"qaris\" is not an object"));
      return std::nullopt;
    }
    if (sectionsIt == object.end() || !sectionsIt->is_object()) {
      setError(error, QStringLiteral("\"sections\" is not an object"));
      return std::nullopt;
    }
    QuranData data;
    // ordered_json keeps the file's key order, so reciters and sections come out in catalogue
    // order.
    for (const auto &[key, value] : qarisIt->items()) {
      const QString name = QString::fromStdString(key);
      QString reason;
      const auto qari = Qari::fromJson(value, &reason);
      // One malformed reciter fails the whole catalogue, and its key is added to the message, for
      // example "qari: "name" missing (qaris.7)".
      if (!qari) {
        setError(error, reason + QStringLiteral(" (qaris.") + name + QLatin1Char(')'));
        return std::nullopt;
      }
      // Recitation ids hold the reciter id in 16 bits and lookups go by its
      // decimal text: a reciter outside that could never be played.
      if (qari->id < 0 || qari->id > MediaIds::kQariIdMax || name != QString::number(qari->id)) {
        logsErr(QStringLiteral("quran_data.json: skipped qari \"") + name + QStringLiteral("\" with id ") +
                QString::number(qari->id));
        continue;
      }
      data.qaris.append({name, *qari});
    }
    for (const auto &[key, value] : sectionsIt->items()) {
      const QString name = QString::fromStdString(key);
      QString reason;
      const auto section = QariSection::fromJson(value, &reason);
      if (!section) {
        setError(error, reason + QStringLiteral(" (sections.") + name + QLatin1Char(')'));
        return std::nullopt;
      }
      data.sections.append({name, *section});
    }
    return data;
  } catch (const std::exception &e) {
    setError(error, QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

std::optional<QuranData> QuranData::fromJsonText(const QByteArray &text) {
  QString error;
  std::optional<QuranData> data;
  try {
    // Parse errors throw and are caught below, so one log line covers both parse and validation
    // failures.
    const ordered_json parsed = ordered_json::parse(text.constBegin(), text.constEnd());
    data = fromJson(parsed, &error);
  } catch (const std::exception &e) {
    error = QString::fromUtf8(e.what());
  }
  // Only failures are logged; the caller just gets none.
  if (!data) logsErr(QStringLiteral("Error loading quran_data.json: ") + error);
  return data;
}

std::optional<QuranData> QuranData::loadFromFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    logsErr(QStringLiteral("Error loading quran_data.json: cannot open ") + path + QStringLiteral(": ") +
            file.errorString());
    return std::nullopt;
  }
  return fromJsonText(file.readAll());
}

// Nothing is awaited, so the file is read and parsed in one step inside the task.
QCoro::Task<std::optional<QuranData>> QuranData::loadFromBundle(QString path) { co_return loadFromFile(path); }

std::optional<Qari> QuranData::findQari(const QString &key) const {
  // This is a linear scan; the first pair with a matching key wins.
  for (const auto &[k, qari] : qaris)
    if (k == key) return qari;
  return std::nullopt;
}

std::optional<QariSection> QuranData::findSection(const QString &key) const {
  for (const auto &[k, section] : sections)
    if (k == key) return section;
  return std::nullopt;
}

std::optional<MediaAlbum> QuranData::getAlbumById(qint64 albumId) const {
  // Ids below the reciter base give none, and album 10,000,007 looks up key "7". A larger id, such
  // as the Quran root 99,999,999, gives key "89999999". No kept reciter has that key, because kept
  // keys are at most "65535".
  if (albumId < MediaIds::kQariAlbumBase) return std::nullopt;
  const auto qari = findQari(QString::number(albumId - MediaIds::kQariAlbumBase));
  if (!qari) return std::nullopt;
  return qari->toMediaAlbum();
}

QList<MediaContent> QuranData::getContentsByAlbumId(qint64 albumId) const {
  // Unlike getAlbumById, a missing reciter here is logged.
  if (albumId < MediaIds::kQariAlbumBase) return {};
  const QString key = QString::number(albumId - MediaIds::kQariAlbumBase);
  const auto qari = findQari(key);
  if (!qari) {
    logsErr(QStringLiteral("qari not found: ") + key);
    return {};
  }
  QList<MediaContent> contents;
  contents.reserve(MediaIds::kSurahCount);
  // Surahs 1 to 114 are built in order, with names from SuraData.
  for (int n = 1; n <= MediaIds::kSurahCount; ++n)
    contents.append(Surah{n, SuraData::getSuraName(n)}.toMediaContent(*qari));
  return contents;
}

std::optional<MediaContent> QuranData::getContentByQuranContentId(qint64 contentId) const {
  if (contentId < MediaIds::kQuranContentBase) return std::nullopt;
  // Past the 16-bit reciter field the id belongs to another space (imported
  // items) and would otherwise alias a recitation.
  if (((contentId - MediaIds::kQuranContentBase) >> 32) != 0) {
    logsErr(QStringLiteral("not a recitation id: ") + QString::number(contentId));
    return std::nullopt;
  }
  // surahNumberOf gives none when the low 16 bits are outside 1..114, for example 0 or 200.
  const auto surahNumber = MediaIds::surahNumberOf(contentId);
  if (!surahNumber) {
    logsErr(QStringLiteral("surah not found: ") + QString::number(contentId));
    return std::nullopt;
  }
  // The key is the reciter field in decimal, which matches the catalogue keys because fromJson
  // keeps only keys equal to the id's decimal text.
  const QString key = getQariId(contentId);
  const QString name = SuraData::getSuraName(*surahNumber);
  const auto qari = findQari(key);
  if (!qari) {
    logsErr(QStringLiteral("qari or surah not found: ") + key + QStringLiteral(", ") + QString::number(*surahNumber) +
            QStringLiteral(" for contentId: ") + QString::number(contentId));
    return std::nullopt;
  }
  return Surah{*surahNumber, name}.toMediaContent(*qari);
}

QString QuranData::getQariId(qint64 contentId) { return MediaIds::qariIdOf(contentId); }
