/*
 * Decodes the server's answer of changes into typed records and turns each record into a
 * QVariantMap row whose keys are the column names. Posts, post authors and post categories arrive
 * grouped by site, and the three media kinds arrive as flat lists. fromRawJson parses the text and
 * V2AllResp::fromJson checks the answer's top-level shape. Then bySite and listOf hand each
 * element to its type's fromJson, which reads fields through the req/opt helpers; these throw
 * runtime_error on a missing or mistyped field. A bad record is caught per element and noted in
 * skipped, while a bad shape aborts the whole answer. Times are parsed to UTC by V2Time::parse and
 * written back with milliseconds by toIso.
 */
#include "store/model/v2_all_resp.h"

#include <QTimeZone>

#include <cstdio>

#include <stdexcept>
#include <string>

using nlohmann::json;

namespace V2Time {

// Accepts only what QDateTime's ISO parser reads to the same instant: fixed
// field widths, real calendar dates, no hour 24, offsets up to 14 hours.
std::optional<qint64> quickUtcMs(QStringView t) {
  // Reads exactly count ASCII digits starting at at into out. It fails on the first non-digit, so
  // a sign or a space in a fixed-width field rejects the text.
  auto digits = [&t](qsizetype at, int count, int &out) {
    out = 0;
    for (int i = 0; i < count; ++i) {
      const char16_t c = t[at + i].unicode();
      if (c < u'0' || c > u'9') return false;
      out = out * 10 + int(c - u'0');
    }
    return true;
  };
  // 20 is the shortest text the fast path can read: "YYYY-MM-DDTHH:MM:SSZ". The check also keeps
  // every fixed index read below inside the text.
  if (t.size() < 20) return std::nullopt;
  int year, month, day, hour, minute, second, ms = 0;
  if (!digits(0, 4, year) || t[4] != u'-' || !digits(5, 2, month) || t[7] != u'-' || !digits(8, 2, day) ||
      t[10] != u'T' || !digits(11, 2, hour) || t[13] != u':' || !digits(14, 2, minute) || t[16] != u':' ||
      !digits(17, 2, second))
    return std::nullopt;
  // Index 19 is the first character after the seconds.
  qsizetype at = 19;
  if (t[at] == u'.') {
    // The fraction must have exactly three digits. Any other width makes the final suffix checks
    // fail, so the text falls through to QDateTime's parser.
    if (t.size() < at + 4 || !digits(at + 1, 3, ms)) return std::nullopt;
    at += 4;
  }
  int offsetMinutes = 0;
  // "Z" is accepted only as the very last character. Trailing text of any kind leaves the fast
  // path.
  if (t.size() == at + 1 && t[at] == u'Z') {
  } else if (t.size() == at + 6 && (t[at] == u'+' || t[at] == u'-') && t[at + 3] == u':') {
    int offsetHours, offsetMins;
    // The offset must be "+HH:MM" or "-HH:MM" and end the text. A minutes part above 59 is
    // rejected.
    if (!digits(at + 1, 2, offsetHours) || !digits(at + 4, 2, offsetMins) || offsetMins > 59) return std::nullopt;
    offsetMinutes = offsetHours * 60 + offsetMins;
    // +14:00 passes and +14:01 returns none. The sign is applied only after this check, so the
    // limit holds both ways.
    if (offsetMinutes > 14 * 60) return std::nullopt;
    if (t[at] == u'-') offsetMinutes = -offsetMinutes;
  } else {
    return std::nullopt;
  }
  // Year 0000, 30 February and hour 24 all return none here, which leaves them to QDateTime's own
  // rules.
  if (year < 1 || !QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second, ms)) return std::nullopt;
  // Days since 1970-01-01 come from the difference of Julian day numbers; earlier dates give a
  // negative count.
  const qint64 days = QDate(year, month, day).toJulianDay() - QDate(1970, 1, 1).toJulianDay();
  // Subtracting the offset turns local wall time into UTC. "1970-01-02T00:00:00+01:00" gives days
  // 1 and offset 60, so ((24 * 60) - 60) * 60000 = 82,800,000 ms, which is 23:00 on 1 January UTC.
  return ((days * 24 + hour) * 60 + minute - offsetMinutes) * 60000 + second * 1000 + ms;
}

// Formatted directly for years 1 to 9999, like QDateTime writes them.
QString utcTextOfMs(qint64 ms) {
  // kDay is the number of milliseconds in a day.
  constexpr qint64 kDay = 86400000;
  qint64 days = ms / kDay;
  qint64 rest = ms % kDay;
  // C++ division rounds toward zero, so a time before the epoch is moved down one day to keep rest
  // in 0..kDay-1. For ms = -1, days becomes -1 and rest 86,399,999, which writes
  // "1969-12-31T23:59:59.999Z".
  if (rest < 0) {
    rest += kDay;
    --days;
  }
  const QDate date = QDate::fromJulianDay(QDate(1970, 1, 1).toJulianDay() + days);
  // Years that cannot be written with four digits go to QDateTime's formatter instead.
  if (date.year() < 1 || date.year() > 9999) return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", date.year(), date.month(), date.day(),
                int(rest / 3600000), int(rest / 60000 % 60), int(rest / 1000 % 60), int(rest % 1000));
  // The pattern always gives 24 Latin-1 characters within the year range:
  // "YYYY-MM-DDTHH:MM:SS.mmmZ".
  return QString::fromLatin1(text, 24);
}

// The fast path is tried first. Only texts it refuses pay for QDateTime's general parser.
std::optional<QDateTime> parse(const QString &text) {
  if (const auto ms = quickUtcMs(text)) return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
  // QDateTime accepts a lone date; a change time must carry its time of day.
  if (!text.contains(QLatin1Char('T')) && !text.contains(QLatin1Char(' '))) return std::nullopt;
  QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!time.isValid()) return std::nullopt;
  // A text with an offset or a "Z" is normalized to UTC, so toIso later writes it in the "Z" form.
  // A text without a zone stays local time.
  if (time.timeSpec() != Qt::LocalTime) time = time.toUTC();
  return time;
}

// UTC values get the fixed 24-character form. Other values, in practice the local times kept by
// parse, use Qt's own ISO text.
QString toIso(const QDateTime &time) {
  if (time.timeSpec() == Qt::UTC) return utcTextOfMs(time.toMSecsSinceEpoch());
  return time.toString(Qt::ISODateWithMs);
}

} // namespace V2Time

namespace {

// The message names the key and the expected kind, for example "\"ID\" must be an integer". listOf
// prefixes it with the record's position.
[[noreturn]] void fail(const char *key, const char *kind) {
  throw std::runtime_error(std::string("\"") + key + "\" must be " + kind);
}

// A JSON null counts the same as a missing key. A required key then throws "must be present", and
// an optional one gives nullptr.
const json *field(const json &object, const char *key, bool required) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    if (required) fail(key, "present");
    return nullptr;
  }
  return &*it;
}

void requireObject(const json &j, const char *what) {
  if (!j.is_object()) throw std::runtime_error(std::string(what) + " must be an object");
}

qint64 reqInt(const json &o, const char *key) {
  const json *v = field(o, key, true);
  if (!v->is_number_integer()) fail(key, "an integer");
  return v->get<qint64>();
}

std::optional<qint64> optInt(const json &o, const char *key) {
  const json *v = field(o, key, false);
  if (!v) return std::nullopt;
  if (!v->is_number_integer()) fail(key, "an integer");
  return v->get<qint64>();
}

QString reqStr(const json &o, const char *key) {
  const json *v = field(o, key, true);
  if (!v->is_string()) fail(key, "a text");
  return QString::fromStdString(v->get<std::string>());
}

std::optional<QString> optStr(const json &o, const char *key) {
  const json *v = field(o, key, false);
  if (!v) return std::nullopt;
  if (!v->is_string()) fail(key, "a text");
  return QString::fromStdString(v->get<std::string>());
}

QDateTime timeOf(const json &v, const char *key) {
  if (!v.is_string()) fail(key, "a date-time text");
  const auto t = V2Time::parse(QString::fromStdString(v.get<std::string>()));
  if (!t) fail(key, "an ISO-8601 date-time");
  return *t;
}

QDateTime reqTime(const json &o, const char *key) { return timeOf(*field(o, key, true), key); }

std::optional<QDateTime> optTime(const json &o, const char *key) {
  const json *v = field(o, key, false);
  if (!v) return std::nullopt;
  return timeOf(*v, key);
}

// An empty QVariant stands for a missing optional value, so the row gets a null column instead of
// an empty text or a zero.
QVariant orNull(const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); }
QVariant orNull(const std::optional<qint64> &v) { return v ? QVariant(*v) : QVariant(); }

// A record that cannot be read is noted in *skipped and left out: one bad
// record must not hold back every other change of the answer.
template <class Record>
QList<Record> listOf(const json &array, const std::string &where, QStringList *skipped) {
  // A value that is not an array is only noted in skipped and yields an empty list. The caller
  // decides whether that shape should instead be fatal.
  QList<Record> out;
  if (!array.is_array()) {
    skipped->append(QString::fromStdString(where + " must be an array"));
    return out;
  }
  out.reserve(qsizetype(array.size()));
  size_t index = 0;
  for (const json &item : array) {
    try {
      // The object check is inside the try, so a number or a text among the records is skipped
      // like any other bad record.
      requireObject(item, "a record");
      out.append(Record::fromJson(item));
    } catch (const std::exception &e) {
      // The note names the path and position, for example "media_contents[3]: \"sha\" must be a
      // text". A record is appended only when its fromJson returns.
      skipped->append(QString::fromStdString(where + "[" + std::to_string(index) + "]: " + e.what()));
    }
    // The index grows for skipped records too, so the positions in the notes match the source
    // array.
    ++index;
  }
  return out;
}

template <class Record>
QMap<QString, QList<Record>> bySite(const json &object, const char *key, QStringList *skipped) {
  // Unlike a bad site list, a section that is not an object of sites throws and fails the whole
  // answer.
  if (!object.is_object()) throw std::runtime_error(std::string("\"") + key + "\" must be an object of sites");
  QMap<QString, QList<Record>> out;
  for (const auto &[site, array] : object.items())
    out.insert(QString::fromStdString(site), listOf<Record>(array, std::string(key) + "." + site, skipped));
  return out;
}

} // namespace

// Every field except deleted_at and has_pdf is required. The first missing or mistyped field
// throws, and the post is skipped.
Post_V2AllResp Post_V2AllResp::fromJson(const json &o) {
  Post_V2AllResp r;
  r.id = reqInt(o, "ID");
  r.uuid = reqStr(o, "uuid");
  r.postDate = reqTime(o, "post_date");
  r.postTitle = reqStr(o, "post_title");
  r.postModified = reqTime(o, "post_modified");
  r.postType = reqStr(o, "post_type");
  r.postAuthor = reqInt(o, "post_author");
  r.postEstimated = reqInt(o, "post_estimated");
  r.thumbnailUrl = reqStr(o, "thumbnail_url");
  r.originalContentLink = reqStr(o, "original_content_link");
  r.postContent = reqStr(o, "post_content");
  r.postName = reqStr(o, "post_name");
  r.deletedAt = optTime(o, "deleted_at");
  // An absent or null has_pdf leaves hasPdf at its initial value. A value that is present must be
  // a JSON boolean.
  if (const json *v = field(o, "has_pdf", false)) {
    if (!v->is_boolean()) fail("has_pdf", "a boolean");
    r.hasPdf = v->get<bool>();
  }
  return r;
}

// Times are stored as ISO text through V2Time::toIso, and hasPdf is stored as the integer 1 or 0.
QVariantMap Post_V2AllResp::toDBRow(const QString &site) const {
  return {{QStringLiteral("ID"), id},
          {QStringLiteral("site"), site},
          {QStringLiteral("post_date"), V2Time::toIso(postDate)},
          {QStringLiteral("post_title"), postTitle},
          {QStringLiteral("post_modified"), V2Time::toIso(postModified)},
          {QStringLiteral("post_type"), postType},
          {QStringLiteral("post_author"), postAuthor},
          {QStringLiteral("post_estimated"), postEstimated},
          {QStringLiteral("thumbnail_url"), thumbnailUrl},
          {QStringLiteral("original_content_link"), originalContentLink},
          {QStringLiteral("post_content"), postContent},
          {QStringLiteral("post_name"), postName},
          {QStringLiteral("uuid"), uuid},
          {QStringLiteral("has_pdf"), qint64(hasPdf ? 1 : 0)}};
}

PostAuthor_V2AllResp PostAuthor_V2AllResp::fromJson(const json &o) {
  PostAuthor_V2AllResp r;
  r.id = reqInt(o, "ID");
  r.userNicename = reqStr(o, "user_nicename");
  r.displayName = reqStr(o, "display_name");
  r.uuid = reqStr(o, "uuid");
  return r;
}

QVariantMap PostAuthor_V2AllResp::toDBRow(const QString &site) const {
  return {{QStringLiteral("ID"), id},
          {QStringLiteral("site"), site},
          {QStringLiteral("user_nicename"), userNicename},
          {QStringLiteral("display_name"), displayName},
          {QStringLiteral("uuid"), uuid}};
}

PostCategory_V2AllResp PostCategory_V2AllResp::fromJson(const json &o) {
  PostCategory_V2AllResp r;
  r.id = reqInt(o, "ID");
  r.slug = reqStr(o, "slug");
  r.name = reqStr(o, "name");
  r.postIdsJson = reqStr(o, "post_ids_json");
  // The text is parsed only to check it; the original text is what gets stored. "[1,2]" passes,
  // while "{}" or "1,2" fails the record.
  const json ids = json::parse(r.postIdsJson.toStdString(), nullptr, false);
  if (ids.is_discarded() || !ids.is_array()) fail("post_ids_json", "a JSON array as text");
  r.uuid = reqStr(o, "uuid");
  return r;
}

QVariantMap PostCategory_V2AllResp::toDBRow(const QString &site) const {
  return {{QStringLiteral("ID"), id},
          {QStringLiteral("site"), site},
          {QStringLiteral("slug"), slug},
          {QStringLiteral("name"), name},
          {QStringLiteral("post_ids_json"), postIdsJson},
          {QStringLiteral("uuid"), uuid}};
}

// english, site, post_id and post_type are optional, and absent or null leaves them empty. Every
// other field is required.
MediaContent_V2AllResp MediaContent_V2AllResp::fromJson(const json &o) {
  MediaContent_V2AllResp r;
  r.id = reqInt(o, "id");
  r.title = reqStr(o, "title");
  r.desc = reqStr(o, "desc");
  r.contentType = reqStr(o, "content_type");
  r.albumId = reqInt(o, "album_id");
  r.thumbnailUrl = reqStr(o, "thumbnail_url");
  r.streamUrl = reqStr(o, "stream_url");
  r.english = optStr(o, "english");
  r.site = optStr(o, "site");
  r.postId = optInt(o, "post_id");
  r.postType = optStr(o, "post_type");
  r.fileExtension = reqStr(o, "file_extension");
  r.duration = reqInt(o, "duration");
  r.size = reqInt(o, "size");
  r.sha = reqStr(o, "sha");
  r.status = reqStr(o, "status");
  r.createdAt = reqTime(o, "created_at");
  r.updatedAt = reqTime(o, "updated_at");
  r.deletedAt = optTime(o, "deleted_at");
  return r;
}

// Optional members go through orNull, so a missing value becomes a null column.
QVariantMap MediaContent_V2AllResp::toDBRow() const {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("title"), title},
          {QStringLiteral("desc"), desc},
          {QStringLiteral("content_type"), contentType},
          {QStringLiteral("album_id"), albumId},
          {QStringLiteral("thumbnail_url"), thumbnailUrl},
          {QStringLiteral("stream_url"), streamUrl},
          {QStringLiteral("english"), orNull(english)},
          {QStringLiteral("site"), orNull(site)},
          {QStringLiteral("post_id"), orNull(postId)},
          {QStringLiteral("post_type"), orNull(postType)},
          {QStringLiteral("file_extension"), fileExtension},
          {QStringLiteral("duration"), duration},
          {QStringLiteral("size"), size},
          {QStringLiteral("sha"), sha},
          {QStringLiteral("status"), status},
          {QStringLiteral("created_at"), V2Time::toIso(createdAt)},
          {QStringLiteral("updated_at"), V2Time::toIso(updatedAt)}};
}

MediaAlbum_V2AllResp MediaAlbum_V2AllResp::fromJson(const json &o) {
  MediaAlbum_V2AllResp r;
  r.id = reqInt(o, "id");
  r.title = reqStr(o, "title");
  r.desc = reqStr(o, "desc");
  r.english = optStr(o, "english");
  r.thumbnailUrl = reqStr(o, "thumbnail_url");
  r.r2BaseUrl = reqStr(o, "r2_base_url");
  r.albumType = reqStr(o, "album_type");
  r.language = reqStr(o, "language");
  r.authorId = reqInt(o, "author_id");
  r.status = reqStr(o, "status");
  r.createdAt = reqTime(o, "created_at");
  r.updatedAt = reqTime(o, "updated_at");
  r.deletedAt = optTime(o, "deleted_at");
  return r;
}

QVariantMap MediaAlbum_V2AllResp::toDBRow() const {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("title"), title},
          {QStringLiteral("english"), orNull(english)},
          {QStringLiteral("desc"), desc},
          {QStringLiteral("thumbnail_url"), thumbnailUrl},
          {QStringLiteral("r2_base_url"), r2BaseUrl},
          {QStringLiteral("album_type"), albumType},
          {QStringLiteral("language"), language},
          {QStringLiteral("author_id"), authorId},
          {QStringLiteral("status"), status},
          {QStringLiteral("created_at"), V2Time::toIso(createdAt)},
          {QStringLiteral("updated_at"), V2Time::toIso(updatedAt)}};
}

MediaAuthor_V2AllResp MediaAuthor_V2AllResp::fromJson(const json &o) {
  MediaAuthor_V2AllResp r;
  r.id = reqInt(o, "id");
  r.name = reqStr(o, "name");
  r.sourceUrl = reqStr(o, "source_url");
  r.thumbnailUrl = reqStr(o, "thumbnail_url");
  r.createdAt = reqTime(o, "created_at");
  r.updatedAt = reqTime(o, "updated_at");
  r.deletedAt = optTime(o, "deleted_at");
  return r;
}

QVariantMap MediaAuthor_V2AllResp::toDBRow() const {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("name"), name},
          {QStringLiteral("source_url"), sourceUrl},
          {QStringLiteral("thumbnail_url"), thumbnailUrl},
          {QStringLiteral("created_at"), V2Time::toIso(createdAt)},
          {QStringLiteral("updated_at"), V2Time::toIso(updatedAt)}};
}

// All six keys must exist. A key that holds null still counts as present here, but the checks that
// follow reject it.
V2AllResp V2AllResp::fromJson(const json &o) {
  requireObject(o, "the answer");
  for (const char *key : {"posts", "post_authors", "post_categories", "media_contents", "media_albums", "media_authors"})
    if (!o.contains(key)) fail(key, "present");
  // The answer's own shape is required; its records are read one by one.
  for (const char *key : {"media_contents", "media_albums", "media_authors"})
    if (!o.at(key).is_array()) fail(key, "an array");
  // The media lists are checked above so that a wrong type fails the answer instead of being only
  // noted by listOf. The per-site sections get the same strictness from bySite.
  V2AllResp r;
  r.posts = bySite<Post_V2AllResp>(o.at("posts"), "posts", &r.skipped);
  r.postAuthors = bySite<PostAuthor_V2AllResp>(o.at("post_authors"), "post_authors", &r.skipped);
  r.postCategories = bySite<PostCategory_V2AllResp>(o.at("post_categories"), "post_categories", &r.skipped);
  r.mediaContents = listOf<MediaContent_V2AllResp>(o.at("media_contents"), "media_contents", &r.skipped);
  r.mediaAlbums = listOf<MediaAlbum_V2AllResp>(o.at("media_albums"), "media_albums", &r.skipped);
  r.mediaAuthors = listOf<MediaAuthor_V2AllResp>(o.at("media_authors"), "media_authors", &r.skipped);
  return r;
}

Result<V2AllResp> V2AllResp::fromRawJson(const QByteArray &utf8) {
  // Parsing without exceptions returns a discarded value on malformed text, and that is answered
  // with the fixed error below.
  const json parsed = json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
  if (parsed.is_discarded()) return Result<V2AllResp>::errStr(QStringLiteral("The answer is not valid JSON"));
  try {
    return Result<V2AllResp>::ok(fromJson(parsed));
  } catch (const std::exception &e) {
    // Only shape errors reach here. Errors in single records were already caught and are reported
    // through skipped.
    return Result<V2AllResp>::errStr(QStringLiteral("Invalid answer: ") + QString::fromUtf8(e.what()));
  }
}
