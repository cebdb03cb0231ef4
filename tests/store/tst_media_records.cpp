/*
 * Table-driven Qt tests for the media record types: content, album, activity and author rows,
 * their ids, keys, local file paths and download URIs. Rows from the content database enter
 * through the fromJson factories, which reject values of the wrong kind and log which column
 * failed. The parsed records then yield keys, paths on disk and progress rows. The ids under test
 * are arithmetic: recitation albums and contents live in fixed numeric ranges, and custom playlist
 * ids are hashed above those ranges. Each test builds its own rows and records, so test order does
 * not matter beyond initTestCase resetting shared preference and file state first.
 */
#include "test_rows.h"
#include "stdout_capture.h"
#include "test_env.h"

#include "store/file_util/file_util_media.h"
#include "store/helper/user_pref.h"
#include "store/model/media/file_format.h"
#include "store/model/media/media_activity.h"
#include "store/model/media/media_album.h"
#include "store/model/media/media_author.h"
#include "store/model/media/media_content.h"
#include "store/model/media/media_ids.h"
#include "store/model/quran_data/quran_data.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace std::chrono_literals;

namespace {

// Local root that path expectations are built from; it is only used as text, and the test that
// needs real files uses a QTemporaryDir instead.
const QString kRoot = QStringLiteral("/srv/velisto/media");
// Quran album art expected per language segment: the English one for "en", the Bengali one for
// other segments.
const QString kArtEn = QStringLiteral("https://api.velisto.example/static/images/quran-album-en.png");
const QString kArtBn = QStringLiteral("https://api.velisto.example/static/images/quran-album-bn.png");
// Default album art, expected whenever an album has no usable thumbnail URL of its own.
const QString kArtDefault = QStringLiteral("https://api.velisto.example/static/images/album-art-default.png");

// A valid media_contents row as the content database gives it.
QVariantMap contentRow() {
  // Each content *RowKinds test starts from this row and changes one column, so every other column
  // here must stay valid; file_extension "m4a" and english "episode-1" drive the expected format
  // and file name.
  return {
      {QStringLiteral("id"), qint64(12)},
      {QStringLiteral("title"), QStringLiteral("পর্ব ১")},
      {QStringLiteral("english"), QStringLiteral("episode-1")},
      {QStringLiteral("desc"), QVariant()},
      {QStringLiteral("content_type"), QStringLiteral("audio")},
      {QStringLiteral("album_id"), qint64(5)},
      {QStringLiteral("thumbnail_url"), QStringLiteral("https://img.example/12.png")},
      {QStringLiteral("stream_url"), QStringLiteral("https://media.example/talks/episode-1.m4a")},
      {QStringLiteral("site"), QStringLiteral("brenmoss")},
      {QStringLiteral("post_id"), qint64(4411)},
      {QStringLiteral("post_type"), QStringLiteral("post")},
      {QStringLiteral("file_extension"), QStringLiteral("m4a")},
      {QStringLiteral("duration"), qint64(1800)},
      {QStringLiteral("size"), qint64(123456)},
      {QStringLiteral("status"), QStringLiteral("published")},
      {QStringLiteral("created_at"), QStringLiteral("2024-03-01T10:00:00.000Z")},
      {QStringLiteral("updated_at"), QStringLiteral("2024-03-02T10:00:00.000Z")},
  };
}

// The two-line title feeds mainTitle, and updated_at uses a space instead of "T" and no zone
// marker, so the album parser is expected to accept both timestamp forms.
QVariantMap albumRow() {
  return {
      {QStringLiteral("id"), qint64(5)},
      {QStringLiteral("title"), QStringLiteral("Talks\nSecond line")},
      {QStringLiteral("english"), QStringLiteral("talks")},
      {QStringLiteral("desc"), QVariant()},
      {QStringLiteral("thumbnail_url"), QStringLiteral("https://img.example/5.png")},
      {QStringLiteral("album_type"), QStringLiteral("audio")},
      {QStringLiteral("language"), QStringLiteral("bn")},
      {QStringLiteral("author_id"), qint64(3)},
      {QStringLiteral("status"), QStringLiteral("published")},
      {QStringLiteral("created_at"), QStringLiteral("2024-03-01T10:00:00.000Z")},
      {QStringLiteral("updated_at"), QStringLiteral("2024-03-02 10:00:00")},
  };
}

// current_time is whole seconds, is_completed is an integer flag and the timestamps carry
// milliseconds but no zone, which is the form toDBRow writes back.
QVariantMap activityRow() {
  return {
      {QStringLiteral("id"), qint64(1)},
      {QStringLiteral("album_id"), qint64(5)},
      {QStringLiteral("content_id"), qint64(12)},
      {QStringLiteral("site"), QStringLiteral("velisto")},
      {QStringLiteral("post_id"), qint64(77)},
      {QStringLiteral("post_type"), QStringLiteral("post")},
      {QStringLiteral("custom_playlist_item_uuid"), QVariant()},
      {QStringLiteral("current_time"), qint64(75)},
      {QStringLiteral("is_completed"), qint64(0)},
      {QStringLiteral("created_at"), QStringLiteral("2024-05-01T08:00:00.000")},
      {QStringLiteral("updated_at"), QStringLiteral("2024-05-01T09:30:00.250")},
  };
}


// A catalogue with one reciter kept in the maker's storage and one in the archive.
QuranData smallCatalogue() {
  // Reciters are keyed by their id as text. Only "1001" names a fileFormat, and "12" has a
  // relativePath containing "/", which the path and URI tests rely on.
  nlohmann::ordered_json asset = {
      {"qaris",
       {{"1001",
         {{"id", 1001},
          {"name", "Tarvel"},
          {"relativePath", "tarvel"},
          {"sectionId", 1},
          {"letter", "T"},
          {"fileFormat", "opus"}}},
        {"12",
         {{"id", 12},
          {"name", "Yusuf"},
          {"relativePath", "yusuf_brannoch/murattal"},
          {"sectionId", 1},
          {"letter", "Y"}}}}},
      {"sections", {{"1", {{"id", 1}, {"name", "Popular"}}}}},
  };
  // value() assumes the asset parses; a parse failure would stop every test that builds this
  // catalogue.
  return QuranData::fromJson(asset).value();
}

// Minimal server content with id 12 and album 5. The optional names decide the local directory and
// file stem, and the format decides the extension.
MediaContent serverItem(const std::optional<QString> &albumEnglish, const std::optional<QString> &english,
                        FileFormat format = FileFormat::MP3) {
  MediaContent c;
  c.id = 12;
  c.albumId = 5;
  c.title = QStringLiteral("t");
  c.albumEnglish = albumEnglish;
  c.english = english;
  c.fileFormat = format;
  return c;
}

// Turns a data-table pair into an optional, so an absent value and an empty string stay distinct
// cases.
std::optional<QString> opt(const QString &text, bool present) {
  return present ? std::optional<QString>(text) : std::nullopt;
}

} // namespace

// Each slot with a _data partner runs once per newRow; QFETCH reads the columns in the order they
// were added.
class TestMediaRecords : public QObject {
  Q_OBJECT

private slots:
  // Clears the user preferences and the file helper state before any test reads them.
  void initTestCase() {
    UserPref::resetForTest();
    FileUtilMedia::resetForTest();
  }

  // Only the exact lowercase texts map to their own format; any other text, including upper case,
  // empty or absent, falls back to MP3, and toText then gives "mp3".
  void fileFormatFromText_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("text");
    QTest::addColumn<FileFormat>("format");
    QTest::addColumn<QString>("extension");
    QTest::newRow("mp3") << true << "mp3" << FileFormat::MP3 << "mp3";
    QTest::newRow("m4a") << true << "m4a" << FileFormat::M4A << "m4a";
    QTest::newRow("opus") << true << "opus" << FileFormat::OPUS << "opus";
    QTest::newRow("wav") << true << "wav" << FileFormat::MP3 << "mp3";
    QTest::newRow("empty") << true << "" << FileFormat::MP3 << "mp3";
    QTest::newRow("upper case is another text") << true << "OPUS" << FileFormat::MP3 << "mp3";
    QTest::newRow("none") << false << "" << FileFormat::MP3 << "mp3";
  }
  void fileFormatFromText() {
    QFETCH(bool, present);
    QFETCH(QString, text);
    QFETCH(FileFormat, format);
    QFETCH(QString, extension);
    const FileFormat read = FileFormatValues::fromText(opt(text, present));
    QCOMPARE(read, format);
    QCOMPARE(FileFormatValues::toText(read), extension);
  }

  // A recitation content id is 20,000,000 + qari × 65,536 + surah. For example 20,786,433 −
  // 20,000,000 = 786,433 = 12 × 65,536 + 1, which decodes to reciter "12" and surah 1.
  void recitationIdDecoding_data() {
    QTest::addColumn<qint64>("contentId");
    QTest::addColumn<int>("surah"); // 0: no surah
    QTest::addColumn<QString>("qari");
    QTest::newRow("reciter 7 surah 2") << qint64(20'000'000 + 7 * 65'536 + 2) << 2 << "7";
    QTest::newRow("reciter 12 surah 1") << qint64(20'786'433) << 1 << "12";
    // Low bits 0 and 115 give no surah, so only surah numbers 1 to 114 decode to a value.
    QTest::newRow("base itself is surah 0") << qint64(20'000'000) << 0 << "0";
    QTest::newRow("first recitation") << qint64(20'000'001) << 1 << "0";
    QTest::newRow("surah 114") << qint64(20'000'114) << 114 << "0";
    QTest::newRow("surah 115") << qint64(20'000'115) << 0 << "0";
    QTest::newRow("low bits 0 of reciter 7") << qint64(20'000'000 + 7 * 65'536) << 0 << "7";
    QTest::newRow("highest reciter, surah 114") << qint64(4'314'901'874) << 114 << "65535";
    // An id below the base is still decoded: the expected reciter is "65535" and there is no
    // surah.
    QTest::newRow("below the base") << qint64(19'999'999) << 0 << "65535";
  }
  void recitationIdDecoding() {
    QFETCH(qint64, contentId);
    QFETCH(int, surah);
    QFETCH(QString, qari);
    // value_or(0) maps "no surah" to the table's 0 marker.
    QCOMPARE(MediaIds::surahNumberOf(contentId).value_or(0), surah);
    QCOMPARE(MediaIds::qariIdOf(contentId), qari);
  }

  // qariAlbumId adds the qari to 10,000,000. The largest content id is 20,000,000 + 65,535 ×
  // 65,536 + 114 = 4,314,901,874, and the custom-id tests use it as their lower bound.
  void idArithmetic() {
    QCOMPARE(MediaIds::qariAlbumId(7), qint64(10'000'007));
    QCOMPARE(MediaIds::quranContentId(7, 2), qint64(20'458'754));
    QCOMPARE(MediaIds::quranContentId(65'535, 114), qint64(4'314'901'874));
    QCOMPARE(MediaIds::kQuranAlbumId, qint64(99'999'999));
  }

  // Expected FNV-1a 64-bit hashes of the UTF-8 bytes and the custom ids derived from them. The two
  // UUID rows show that case changes the hash, so callers must pass UUIDs in a consistent case.
  void stableHash_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint64>("fnv");
    QTest::addColumn<qint64>("id");
    QTest::newRow("empty") << "" << quint64(0xcbf29ce484222325ULL) << qint64(735'463'826'662'181);
    QTest::newRow("a") << "a" << quint64(0xaf63dc4c8601ec8cULL) << qint64(1'086'654'743'964'812);
    QTest::newRow("foobar") << "foobar" << quint64(0x85944171f73967e8ULL) << qint64(1'197'866'231'621'608);
    QTest::newRow("uuid") << "3f2504e0-4f89-41d3-9a0c-0305e82c3301" << quint64(0x3fde1cd4be7e9771ULL)
                          << qint64(3'972'358'318'495'601);
    QTest::newRow("same uuid upper case")
        << "3F2504E0-4F89-41D3-9A0C-0305E82C3301" << quint64(0x638106a37b08c1b1ULL) << qint64(288'782'780'252'593);
    QTest::newRow("UTF-8 bytes") << QStringLiteral("কুরআন") << quint64(0xa7ffe78ff408b11eULL)
                                 << qint64(4'476'738'701'144'350);
  }
  // Hashes the same UTF-8 bytes that customId uses, and each derived id must be recognised as
  // custom.
  void stableHash() {
    QFETCH(QString, text);
    QFETCH(quint64, fnv);
    QFETCH(qint64, id);
    QCOMPARE(MediaIds::fnv1a64(text.toUtf8()), fnv);
    QCOMPARE(MediaIds::customId(text), id);
    QVERIFY(MediaIds::isCustomId(id));
  }

  // Custom ids have to stay clear of every fixed id space and fit the 53-bit integer range a
  // double (and so a QML number) holds exactly.
  void stableHashStaysInItsRange() {
    // Above every fixed space and exact as a QML number.
    for (int i = 0; i < 2000; ++i) {
      const qint64 id = MediaIds::customId(QUuid::createUuid().toString(QUuid::WithoutBraces));
      QVERIFY(id > 4'314'901'874);
      QVERIFY(id < (qint64(1) << 53));
    }
    // Fixed ids, including the largest possible recitation id, must never pass as custom.
    QVERIFY(!MediaIds::isCustomId(MediaIds::kQuranAlbumId));
    QVERIFY(!MediaIds::isCustomId(4'314'901'874));
  }

  // Keys take the form "media-content-<contentId>-<albumId>". When a playlist item UUID is set,
  // the form becomes "media-content-yt-<contentId>-<albumId>-<uuid>", and an empty UUID counts as
  // none.
  void contentKey_data() {
    QTest::addColumn<qint64>("albumId");
    QTest::addColumn<qint64>("contentId");
    QTest::addColumn<bool>("hasUuid");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("key");
    QTest::newRow("server item") << qint64(5) << qint64(12) << false << ""
                                 << "media-content-12-5";
    QTest::newRow("recitation") << qint64(10'000'007) << qint64(20'458'754) << false << ""
                                << "media-content-20458754-10000007";
    QTest::newRow("playlist video")
        << qint64(3'972'358'318'495'601) << qint64(2'062'677'306'824'789) << true
        << "00000000-0000-4000-8000-000000000000"
        << "media-content-yt-2062677306824789-3972358318495601-00000000-0000-4000-8000-000000000000";
    QTest::newRow("empty uuid is none") << qint64(5) << qint64(12) << true << ""
                                        << "media-content-12-5";
  }
  void contentKey() {
    QFETCH(qint64, albumId);
    QFETCH(qint64, contentId);
    QFETCH(bool, hasUuid);
    QFETCH(QString, uuid);
    QFETCH(QString, key);
    QCOMPARE(MediaContent::getMediaContentKey(albumId, contentId, opt(uuid, hasUuid)), key);

    // The item and its progress row name the same thing.
    MediaContent content;
    content.id = contentId;
    content.albumId = albumId;
    content.cpItemUuid = opt(uuid, hasUuid);
    QCOMPARE(content.toKey(), key);
    QCOMPARE(MediaActivity::newFromContent(content).toContentKey(), key);
  }

  // The album directory is the album's english name, or the album id when that is missing or
  // empty. The file is the content's english name or its id, plus the format's extension.
  void localPaths_data() {
    QTest::addColumn<MediaContent>("content");
    QTest::addColumn<QString>("albumPath"); // relative to the root; "" when refused
    QTest::addColumn<QString>("contentPath");
    QTest::newRow("server item") << serverItem(QStringLiteral("talks"), QStringLiteral("episode-1")) << "talks"
                                 << "talks/episode-1.mp3";
    QTest::newRow("m4a") << serverItem(QStringLiteral("talks"), QStringLiteral("e"), FileFormat::M4A) << "talks"
                         << "talks/e.m4a";
    QTest::newRow("opus") << serverItem(QStringLiteral("talks"), QStringLiteral("e"), FileFormat::OPUS) << "talks"
                          << "talks/e.opus";
    QTest::newRow("no english: content id") << serverItem(QStringLiteral("talks"), std::nullopt) << "talks"
                                            << "talks/12.mp3";
    QTest::newRow("no album english: album id") << serverItem(std::nullopt, QStringLiteral("e")) << "5"
                                                << "5/e.mp3";
    QTest::newRow("empty names count as none") << serverItem(QString(""), QString("")) << "5"
                                               << "5/12.mp3";
    QTest::newRow("Bengali names kept") << serverItem(QStringLiteral("আলোচনা"), QStringLiteral("পর্ব"))
                                        << QStringLiteral("আলোচনা") << QStringLiteral("আলোচনা/পর্ব.mp3");
    // ".", "..", any "/" or a NUL in a segment makes it refused: both paths come back empty and a
    // message is logged.
    QTest::newRow("album ..") << serverItem(QStringLiteral(".."), QStringLiteral("e")) << ""
                              << "";
    QTest::newRow("album .") << serverItem(QStringLiteral("."), QStringLiteral("e")) << ""
                             << "";
    QTest::newRow("album with /") << serverItem(QStringLiteral("a/../../etc"), QStringLiteral("e")) << ""
                                  << "";
    QTest::newRow("album with NUL") << serverItem(QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
                                                  QStringLiteral("e"))
                                    << ""
                                    << "";
    // A refused file name still leaves the album path valid; only the content path is emptied.
    QTest::newRow("file with /") << serverItem(QStringLiteral("talks"), QStringLiteral("../../x")) << "talks"
                                 << "";
    QTest::newRow("file with NUL") << serverItem(QStringLiteral("talks"), QStringLiteral("x") + QChar(0)) << "talks"
                                   << "";
    // ".." as a file stem is allowed because joined with ".mp3" it becomes the single name
    // "...mp3", not a parent reference.
    QTest::newRow("file stem .. stays a name") << serverItem(QStringLiteral("talks"), QStringLiteral("..")) << "talks"
                                               << "talks/...mp3";

    // Recitations go under "Quran/". The reciter's relativePath has "/" replaced by "_", and the
    // file is named by the three-digit surah number, a dot, a space and the surah name.
    MediaContent recitation =
        Surah{1, SuraData::getSuraName(1)}.toMediaContent(smallCatalogue().findQari(QStringLiteral("12")).value());
    QTest::newRow("recitation below Quran") << recitation << "Quran/yusuf_brannoch_murattal"
                                            << "Quran/yusuf_brannoch_murattal/001. Al-Fatihah.mp3";
    // Setting albumEnglish to ".." refuses the recitation directory, so the recitation path is
    // built from albumEnglish and goes through the same segment check.
    MediaContent badRecitation = recitation;
    badRecitation.albumEnglish = QStringLiteral("..");
    QTest::newRow("recitation directory ..") << badRecitation << ""
                                             << "";
  }
  void localPaths() {
    QFETCH(MediaContent, content);
    QFETCH(QString, albumPath);
    QFETCH(QString, contentPath);
    // Maps the table's relative path onto kRoot; an empty entry means the expected full path is
    // empty too.
    const auto full = [](const QString &rel) { return rel.isEmpty() ? QString() : kRoot + QLatin1Char('/') + rel; };
    // Captures stdout so the test can check whether the refusal message was printed.
    StdoutCapture capture;
    QCOMPARE(content.getLocalAlbumPath(kRoot), full(albumPath));
    QCOMPARE(content.getLocalContentPath(kRoot), full(contentPath));
    // A trailing "/" on the root changes nothing.
    QCOMPARE(content.getLocalContentPath(kRoot + QLatin1Char('/')), full(contentPath));
    // The log must show the refusal exactly when the content path is empty, and a refused item can
    // never count as downloaded.
    const bool refused = contentPath.isEmpty();
    QCOMPARE(capture.text().contains(QStringLiteral("refused path segment")), refused);
    if (refused) QVERIFY(!content.isDownloaded(kRoot));
  }

  // An empty root gives no paths at all, and nothing counts as downloaded.
  void pathsWithoutRoot() {
    StdoutCapture capture;
    const MediaContent c = serverItem(QStringLiteral("talks"), QStringLiteral("e"));
    QCOMPARE(c.getLocalAlbumPath(QString()), QString());
    QCOMPARE(c.getLocalContentPath(QString()), QString());
    QVERIFY(!c.isDownloaded(QString()));
  }

  // isDownloaded checks for a file at getLocalContentPath, so the test creates that file in a
  // temporary root step by step.
  void isDownloadedTestsTheFile() {
    QTemporaryDir root;
    const MediaContent c = serverItem(QStringLiteral("talks"), QStringLiteral("e"));
    QVERIFY(!c.isDownloaded(root.path()));
    // mkpath creates a directory at the file's path; isDownloaded must still answer false, because
    // only a file counts.
    QVERIFY(QDir().mkpath(c.getLocalContentPath(root.path()))); // a directory is no file
    QVERIFY(!c.isDownloaded(root.path()));
    // The directory must be removed before a file can be created at the same path.
    QVERIFY(QDir().rmdir(c.getLocalContentPath(root.path())));
    QFile file(c.getLocalContentPath(root.path()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(c.isDownloaded(root.path()));

    // toItemFile carries the title and both full paths, joined under the given root.
    const MediaItemFile item = c.toItemFile(root.path());
    QCOMPARE(item.title, c.title);
    QCOMPARE(item.localContentPath, root.path() + QStringLiteral("/talks/e.mp3"));
    QCOMPARE(item.localAlbumPath, root.path() + QStringLiteral("/talks"));
  }

  // The arguments after the row are the fallback art, the album's english name and the album
  // title, which the content row itself does not hold.
  void contentFromRow() {
    const auto c = MediaContent::fromJson(contentRow(), kArtDefault, QStringLiteral("talks"), QStringLiteral("Talks"));
    QVERIFY(c);
    QCOMPARE(c->id, qint64(12));
    QCOMPARE(c->title, QStringLiteral("পর্ব ১"));
    QCOMPARE(c->english, std::optional<QString>(QStringLiteral("episode-1")));
    QCOMPARE(c->albumId, qint64(5));
    QCOMPARE(c->albumEnglish, std::optional<QString>(QStringLiteral("talks")));
    QCOMPARE(c->albumTitle, std::optional<QString>(QStringLiteral("Talks")));
    QCOMPARE(c->fileFormat, FileFormat::M4A);
    QCOMPARE(c->streamUrl, std::optional<QUrl>(QUrl(QStringLiteral("https://media.example/talks/episode-1.m4a"))));
    QCOMPARE(c->duration, std::optional<std::chrono::seconds>(1800s));
    QCOMPARE(c->site, std::optional<QString>(QStringLiteral("brenmoss")));
    QCOMPARE(c->postId, std::optional<qint64>(4411));
    QCOMPARE(c->postType, std::optional<QString>(QStringLiteral("post")));
    // The "Z" suffix makes createdAt a UTC instant, so it is compared after toUTC.
    QCOMPARE(c->createdAt->toUTC(), QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC));
    QCOMPARE(c->thumbnail, QStringLiteral("https://img.example/12.png"));
    // content_type "audio" maps to type 1, the type getDownloadUri treats as server or recitation
    // audio.
    QCOMPARE(c->type, 1);
    QVERIFY(!c->isYoutubeItem);
    QVERIFY(!c->surah);
    QCOMPARE(c->getLocalContentPath(kRoot), kRoot + QStringLiteral("/talks/episode-1.m4a"));
  }

  // A missing, null or empty thumbnail_url falls back to the art passed to fromJson.
  void contentRowThumbnail_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("thumbnail");
    QTest::newRow("own art") << QVariant(QStringLiteral("https://img.example/x.png")) << "https://img.example/x.png";
    QTest::newRow("empty") << QVariant(QString("")) << "album-art";
    QTest::newRow("null") << QVariant() << "album-art";
    QTest::newRow("missing") << kRemove << "album-art";
  }
  void contentRowThumbnail() {
    QFETCH(QVariant, value);
    QFETCH(QString, thumbnail);
    const auto c = MediaContent::fromJson(withColumn(contentRow(), QStringLiteral("thumbnail_url"), value),
                                          QStringLiteral("album-art"), std::nullopt, std::nullopt);
    QVERIFY(c);
    QCOMPARE(c->thumbnail, thumbnail);
  }

  // Required columns must be present, non-null and of the exact kind: ids must be integers, not
  // text or reals. english and duration may be null, and deleted_at is optional but must parse as
  // a time when present. A numeric file_extension or thumbnail_url is accepted.
  void contentRowKinds_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("id missing") << "id" << kRemove << false;
    QTest::newRow("id as text") << "id" << QVariant(QStringLiteral("12")) << false;
    QTest::newRow("id as real") << "id" << QVariant(12.0) << false;
    QTest::newRow("album_id null") << "album_id" << QVariant() << false;
    QTest::newRow("title as number") << "title" << QVariant(qint64(3)) << false;
    QTest::newRow("content_type missing") << "content_type" << kRemove << false;
    QTest::newRow("status null") << "status" << QVariant() << false;
    QTest::newRow("stream_url missing") << "stream_url" << kRemove << false;
    QTest::newRow("stream_url no URL") << "stream_url" << QVariant(QStringLiteral("http://[::1")) << false;
    QTest::newRow("created_at a word") << "created_at" << QVariant(QStringLiteral("yesterday")) << false;
    QTest::newRow("updated_at missing") << "updated_at" << kRemove << false;
    QTest::newRow("english as number") << "english" << QVariant(qint64(1)) << false;
    QTest::newRow("english null") << "english" << QVariant() << true;
    QTest::newRow("desc as number") << "desc" << QVariant(qint64(1)) << false;
    QTest::newRow("duration as text") << "duration" << QVariant(QStringLiteral("1800")) << false;
    QTest::newRow("duration null") << "duration" << QVariant() << true;
    QTest::newRow("size as text") << "size" << QVariant(QStringLiteral("1")) << false;
    QTest::newRow("post_id as text") << "post_id" << QVariant(QStringLiteral("4411")) << false;
    QTest::newRow("post_type as number") << "post_type" << QVariant(qint64(1)) << false;
    // The base row has no deleted_at, so these two rows add the column rather than replace it.
    QTest::newRow("deleted_at a word") << "deleted_at" << QVariant(QStringLiteral("never")) << false;
    QTest::newRow("deleted_at a time") << "deleted_at" << QVariant(QStringLiteral("2024-04-01T00:00:00Z")) << true;
    QTest::newRow("file_extension as number") << "file_extension" << QVariant(qint64(3)) << true;
    QTest::newRow("thumbnail_url as number") << "thumbnail_url" << QVariant(qint64(3)) << true;
  }
  // Rows named "missing" pass kRemove, which drops the column from the base row.
  void contentRowKinds() {
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    StdoutCapture capture;
    const auto c =
        MediaContent::fromJson(withColumn(contentRow(), column, value), kArtDefault, std::nullopt, std::nullopt);
    QCOMPARE(c.has_value(), accepted);
    if (!accepted) {
      const QString log = capture.text();
      // The rejection message must name the failing column, so a bad row can be traced from the
      // log alone.
      QVERIFY2(log.contains(QStringLiteral("MediaContent.fromJson: bad row: ")), qPrintable(log));
      QVERIFY2(log.contains(column), qPrintable(log));
    }
  }

  // Server items stream their URL, playlist videos use their watch URL, and recitations are
  // resolved through the catalogue. Every other type gets no URI.
  void downloadUri_data() {
    QTest::addColumn<MediaContent>("content");
    QTest::addColumn<QString>("uri"); // "" for none
    QTest::addColumn<QString>("log");

    MediaContent server = serverItem(QStringLiteral("talks"), QStringLiteral("e"));
    server.streamUrl = QUrl(QStringLiteral("https://media.example/talks/e.mp3"));
    QTest::newRow("server item streams its URL") << server << "https://media.example/talks/e.mp3"
                                                 << "";
    // This item's streamUrl is unset, so no URI comes back and nothing is logged.
    QTest::newRow("server item without URL") << serverItem(QStringLiteral("talks"), std::nullopt) << ""
                                             << "";

    MediaContent video = server;
    video.isYoutubeItem = true;
    video.youtubeUrl = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    QTest::newRow("playlist video uses its watch URL") << video << "https://www.youtube.com/watch?v=abcdefghijk"
                                                       << "";

    const QuranData catalogue = smallCatalogue();
    // Reciter "1001" names its own format, and its expected URI is on a different host from the
    // archive's and ends in ".opus".
    MediaContent stored = Surah{2, SuraData::getSuraName(2)}.toMediaContent(*catalogue.findQari("1001"));
    QTest::newRow("reciter in the storage table")
        << stored << "https://media.velisto.example/media/quran/tarvel-ommund-keshar/002.opus"
        << "";
    // Reciter "12" has no format; the expected archive URI joins its relativePath with the
    // three-digit surah number and ".mp3".
    MediaContent archived = Surah{114, SuraData::getSuraName(114)}.toMediaContent(*catalogue.findQari("12"));
    QTest::newRow("reciter in the archive")
        << archived << "https://quran-archive.example/quran/yusuf_brannoch/murattal/114.mp3"
        << "";

    MediaContent noSurah = archived;
    // A recitation that has lost its surah yields no URI and logs its id and title.
    noSurah.surah.reset();
    QTest::newRow("recitation without surah")
        << noSurah << ""
        << "surah is null for qari audio, id: " + QString::number(archived.id) + ", title: 114. An-Nas";
    // A reciter id missing from the catalogue cannot be resolved; the log names the content id and
    // title.
    Qari stranger = *catalogue.findQari("12");
    stranger.id = 99;
    MediaContent unknown = Surah{3, SuraData::getSuraName(3)}.toMediaContent(stranger);
    QTest::newRow("reciter not in the catalogue")
        << unknown << ""
        << "qari is null for qari audio, id: " + QString::number(unknown.id) + ", title: 3. Ali 'Imran";

    MediaContent other = server;
    // type 2 falls into the "no URI" branch without logging anything.
    other.type = 2;
    QTest::newRow("any other type") << other << ""
                                    << "";
  }
  void downloadUri() {
    QFETCH(MediaContent, content);
    QFETCH(QString, uri);
    QFETCH(QString, log);
    StdoutCapture capture;
    // getDownloadUri is a coroutine; waitFor runs it to completion, and an empty optional maps to
    // "" for comparison.
    const auto got = QCoro::waitFor(content.getDownloadUri(smallCatalogue()));
    QCOMPARE(got ? got->toString() : QString(), uri);
    if (!log.isEmpty()) QVERIFY2(capture.text().contains(log), qPrintable(capture.text()));
  }

  // The album type "audio" maps to type 1. Rows read from the database are never custom albums.
  void albumFromRow() {
    const auto a = MediaAlbum::fromJson(albumRow());
    QVERIFY(a);
    QCOMPARE(a->id, qint64(5));
    QCOMPARE(a->title, QStringLiteral("Talks\nSecond line"));
    // mainTitle is the first line of the title.
    QCOMPARE(a->mainTitle(), QStringLiteral("Talks"));
    QCOMPARE(a->english, std::optional<QString>(QStringLiteral("talks")));
    QCOMPARE(a->status, QStringLiteral("published"));
    QCOMPARE(a->language, std::optional<QString>(QStringLiteral("bn")));
    QCOMPARE(a->getThumbnailUrlOrDefault(), QStringLiteral("https://img.example/5.png"));
    QCOMPARE(a->type, 1);
    QVERIFY(!a->isCustom);
  }

  // Album rows reject a wrong kind in any of these columns, including a numeric thumbnail_url that
  // content rows accept; english may be null and desc may be missing.
  void albumRowKinds_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("id as text") << "id" << QVariant(QStringLiteral("5")) << false;
    QTest::newRow("title missing") << "title" << kRemove << false;
    QTest::newRow("album_type null") << "album_type" << QVariant() << false;
    QTest::newRow("status as number") << "status" << QVariant(qint64(1)) << false;
    QTest::newRow("created_at a word") << "created_at" << QVariant(QStringLiteral("soon")) << false;
    QTest::newRow("updated_at missing") << "updated_at" << kRemove << false;
    QTest::newRow("author_id as text") << "author_id" << QVariant(QStringLiteral("3")) << false;
    QTest::newRow("language as number") << "language" << QVariant(qint64(1)) << false;
    QTest::newRow("thumbnail_url as number") << "thumbnail_url" << QVariant(qint64(1)) << false;
    QTest::newRow("deleted_at a word") << "deleted_at" << QVariant(QStringLiteral("x")) << false;
    QTest::newRow("english null") << "english" << QVariant() << true;
    QTest::newRow("desc missing") << "desc" << kRemove << true;
  }
  // Only the rejection message is checked here, not the column name.
  void albumRowKinds() {
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    StdoutCapture capture;
    QCOMPARE(MediaAlbum::fromJson(withColumn(albumRow(), column, value)).has_value(), accepted);
    if (!accepted) QVERIFY(capture.text().contains(QStringLiteral("MediaAlbum.fromJson: bad row: ")));
  }

  // stored tells whether thumbnailUrl was kept; shown is what getThumbnailUrlOrDefault returns.
  void albumArt_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a URL") << QVariant(QStringLiteral("https://img.example/a.png")) << true
                           << "https://img.example/a.png";
    // A kept URL is normalised, so scheme and host come back in lower case.
    QTest::newRow("normalised") << QVariant(QStringLiteral("HTTPS://IMG.example/a.png")) << true
                                << "https://img.example/a.png";
    QTest::newRow("blanks") << QVariant(QStringLiteral("  ")) << false << kArtDefault;
    QTest::newRow("null") << QVariant() << false << kArtDefault;
    // A value that is not a usable URI is still stored, but the default art is shown instead.
    QTest::newRow("no URI") << QVariant(QStringLiteral("http://[::1")) << true << kArtDefault;
  }
  void albumArt() {
    QFETCH(QVariant, value);
    QFETCH(bool, stored);
    QFETCH(QString, shown);
    const auto a = MediaAlbum::fromJson(withColumn(albumRow(), QStringLiteral("thumbnail_url"), value));
    QVERIFY(a);
    QCOMPARE(a->thumbnailUrl.has_value(), stored);
    QCOMPARE(a->getThumbnailUrlOrDefault(), shown);
  }

  // Text up to the first newline; a title without a newline, or an empty one, comes back whole.
  void mainTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("main");
    QTest::newRow("one line") << "Talks"
                              << "Talks";
    QTest::newRow("two lines") << "Talks\nসিরিজ"
                               << "Talks";
    QTest::newRow("three lines") << "A\nB\nC"
                                 << "A";
    QTest::newRow("empty") << ""
                           << "";
  }
  void mainTitle() {
    QFETCH(QString, title);
    QFETCH(QString, main);
    MediaAlbum a;
    a.title = title;
    QCOMPARE(a.mainTitle(), main);
  }

  // "en" gives the English title and art. The other segments in these rows, including "all", get
  // the Bengali title and art.
  void quranAlbum_data() {
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("art");
    QTest::newRow("en") << "en"
                        << "Quran" << kArtEn;
    QTest::newRow("bn") << "bn" << QStringLiteral("কুরআন") << kArtBn;
    QTest::newRow("all") << "all" << QStringLiteral("কুরআন") << kArtBn;
  }
  void quranAlbum() {
    QFETCH(QString, segment);
    QFETCH(QString, title);
    QFETCH(QString, art);
    const MediaAlbum a = MediaAlbum::getQuranAlbum(segment);
    // Matches MediaIds::kQuranAlbumId, so every language shares one album id.
    QCOMPARE(a.id, qint64(99'999'999));
    QCOMPARE(a.title, title);
    QCOMPARE(a.getThumbnailUrlOrDefault(), art);
    QCOMPARE(a.english, std::optional<QString>(QStringLiteral("quran")));
    QCOMPARE(a.language, std::optional<QString>(segment));
    QCOMPARE(a.status, QStringLiteral("published"));
    QCOMPARE(a.type, 1);
    QVERIFY(!a.isCustom);
  }

  // The table index selects the author, album or content copier. The column lists are compared in
  // order, so their order is part of the contract.
  void rowCopiers_data() {
    QTest::addColumn<int>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("media_authors") << 0 << QStringList{"id",         "name",       "source_url", "thumbnail_url",
                                                       "created_at", "updated_at", "deleted_at"};
    QTest::newRow("media_albums") << 1
                                  << QStringList{"id",          "title",      "english",   "desc",      "thumbnail_url",
                                                 "r2_base_url", "album_type", "language",  "author_id", "status",
                                                 "created_at",  "updated_at", "deleted_at"};
    QTest::newRow("media_contents") << 2 << QStringList{"id",           "title",      "english",       "desc",
                                                        "content_type", "album_id",   "thumbnail_url", "stream_url",
                                                        "site",         "post_id",    "post_type",     "file_extension",
                                                        "duration",     "size",       "sha",           "status",
                                                        "created_at",   "updated_at", "deleted_at"};
  }
  // The input row has one listed column, one timestamp and one unknown column, so the copy shows
  // what is kept, dropped and filled.
  void rowCopiers() {
    QFETCH(int, table);
    QFETCH(QStringList, columns);
    const QVariantMap row{{QStringLiteral("id"), qint64(9)},
                          {QStringLiteral("created_at"), QStringLiteral("2024-01-01T00:00:00Z")},
                          {QStringLiteral("not_a_column"), QStringLiteral("x")}};
    const QVariantMap copy = table == 0   ? MediaAuthor::toDBRow(row)
                             : table == 1 ? MediaAlbum::toDBRow(row)
                                          : MediaContent::toDBRow(row);
    const QStringList listed = table == 0   ? MediaAuthor::dbColumns()
                               : table == 1 ? MediaAlbum::dbColumns()
                                            : MediaContent::dbColumns();
    QCOMPARE(listed, columns);
    QStringList sorted = columns;
    sorted.sort();
    // QVariantMap keys come out sorted. Equality with the sorted column list shows the unknown key
    // was dropped and each listed column is present, the absent ones as null.
    QCOMPARE(copy.keys(), sorted);
    QCOMPARE(copy.value(QStringLiteral("id")), QVariant(qint64(9)));
    QCOMPARE(copy.value(QStringLiteral("created_at")), QVariant(QStringLiteral("2024-01-01T00:00:00Z")));
    QVERIFY(copy.value(QStringLiteral("deleted_at")).isNull());
  }

  // The row's timestamps have no zone marker, so they are read as local times and compared with
  // QDateTime values built in local time.
  void activityFromRow() {
    const auto a = MediaActivity::fromJson(activityRow());
    QVERIFY(a);
    QCOMPARE(a->albumId, qint64(5));
    QCOMPARE(a->contentId, qint64(12));
    QCOMPARE(a->site, std::optional<QString>(QStringLiteral("velisto")));
    QCOMPARE(a->postId, std::optional<qint64>(77));
    // Stored seconds become milliseconds: 75 becomes 75,000 ms.
    QCOMPARE(a->currentTime, std::chrono::milliseconds(75s));
    QVERIFY(!a->isCompleted);
    QVERIFY(!a->customPlaylistItemUuid);
    QCOMPARE(a->createdAt, QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
    QCOMPARE(a->updatedAt, QDateTime(QDate(2024, 5, 1), QTime(9, 30, 0, 250)));
    QCOMPARE(a->toContentKey(), QStringLiteral("media-content-12-5"));
  }

  // completed is only checked for accepted rows. Any positive is_completed means completed, while
  // 0 and negative values do not.
  void activityRowKinds_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("completed");
    QTest::newRow("id missing") << "id" << kRemove << false << false;
    QTest::newRow("album_id as text") << "album_id" << QVariant(QStringLiteral("5")) << false << false;
    QTest::newRow("content_id null") << "content_id" << QVariant() << false << false;
    QTest::newRow("current_time as real") << "current_time" << QVariant(12.5) << false << false;
    QTest::newRow("is_completed as text") << "is_completed" << QVariant(QStringLiteral("1")) << false << false;
    QTest::newRow("created_at missing") << "created_at" << kRemove << false << false;
    QTest::newRow("updated_at a word") << "updated_at" << QVariant(QStringLiteral("now")) << false << false;
    QTest::newRow("site as number") << "site" << QVariant(qint64(1)) << false << false;
    QTest::newRow("is_completed 1") << "is_completed" << QVariant(qint64(1)) << true << true;
    QTest::newRow("is_completed 2") << "is_completed" << QVariant(qint64(2)) << true << true;
    QTest::newRow("is_completed -1") << "is_completed" << QVariant(qint64(-1)) << true << false;
    QTest::newRow("item uuid") << "custom_playlist_item_uuid" << QVariant(QStringLiteral("u")) << true << false;
  }
  // Rejected rows must log the activity rejection message; accepted rows are checked for their
  // completed flag instead.
  void activityRowKinds() {
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    QFETCH(bool, completed);
    StdoutCapture capture;
    const auto a = MediaActivity::fromJson(withColumn(activityRow(), column, value));
    QCOMPARE(a.has_value(), accepted);
    if (a)
      QCOMPARE(a->isCompleted, completed);
    else
      QVERIFY(capture.text().contains(QStringLiteral("MediaActivity.fromJson: bad row: ")));
  }

  // toDBRow writes whole seconds, an integer completed flag and local times with milliseconds and
  // no zone; it leaves out the row id, which the table assigns.
  void activityToRow() {
    MediaActivity a = MediaActivity::fromJson(activityRow()).value();
    a.currentTime = 12900ms;
    a.isCompleted = true;
    a.createdAt = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC); // 06:00 in Dhaka
    const QVariantMap row = a.toDBRow();
    QCOMPARE(row.keys(),
             (QStringList{"album_id", "content_id", "created_at", "current_time", "custom_playlist_item_uuid",
                          "is_completed", "post_id", "post_type", "site", "updated_at"}));
    // 12,900 ms is truncated to 12 seconds, not rounded, so about a second of progress is lost on
    // the round trip.
    QCOMPARE(row.value(QStringLiteral("current_time")), QVariant(qint64(12)));
    QCOMPARE(row.value(QStringLiteral("is_completed")), QVariant(qint64(1)));
    // The UTC instant is written as local wall time, so this expected text only holds when the
    // tests run in a UTC+6 time zone.
    QCOMPARE(row.value(QStringLiteral("created_at")), QVariant(QStringLiteral("2024-01-01T06:00:00.000")));
    QCOMPARE(row.value(QStringLiteral("updated_at")), QVariant(QStringLiteral("2024-05-01T09:30:00.250")));
    QVERIFY(row.value(QStringLiteral("custom_playlist_item_uuid")).isNull());

    // What is written reads back (with the row id the table adds).
    QVariantMap stored = row;
    stored.insert(QStringLiteral("id"), qint64(3));
    const auto back = MediaActivity::fromJson(stored);
    QVERIFY(back);
    QCOMPARE(back->currentTime, std::chrono::milliseconds(12s));
    QVERIFY(back->isCompleted);
    QCOMPARE(back->createdAt, a.createdAt);
  }

  // The resume position is the stored whole seconds minus 10 s, never below 0, and 0 once
  // completed. For example, 12,900 ms → 12 s → 2 s, and 75 s → 65 s.
  void resumePosition_data() {
    QTest::addColumn<qint64>("currentMs");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<qint64>("positionMs");
    QTest::newRow("9 s") << qint64(9000) << false << qint64(0);
    QTest::newRow("10 s") << qint64(10000) << false << qint64(0);
    QTest::newRow("12.9 s uses whole seconds") << qint64(12900) << false << qint64(2000);
    QTest::newRow("75 s") << qint64(75000) << false << qint64(65000);
    QTest::newRow("completed") << qint64(75000) << true << qint64(0);
    QTest::newRow("0") << qint64(0) << false << qint64(0);
  }
  void resumePosition() {
    QFETCH(qint64, currentMs);
    QFETCH(bool, completed);
    QFETCH(qint64, positionMs);
    MediaActivity a;
    a.currentTime = std::chrono::milliseconds(currentMs);
    a.isCompleted = completed;
    QCOMPARE(a.position(), std::chrono::milliseconds(positionMs));
  }

  // QML reads these records through their meta-object properties. key must equal toKey, and
  // mainTitle and thumbnail must give the first title line and the default art.
  void gadgetPropertiesForViews() {
    // QML reads the records through their meta-objects.
    MediaContent c = serverItem(QStringLiteral("talks"), QStringLiteral("e"));
    const QMetaObject &content = MediaContent::staticMetaObject;
    QCOMPARE(content.property(content.indexOfProperty("key")).readOnGadget(&c).toString(),
             QStringLiteral("media-content-12-5"));
    MediaAlbum a;
    a.title = QStringLiteral("Main\nSecond");
    const QMetaObject &album = MediaAlbum::staticMetaObject;
    QCOMPARE(album.property(album.indexOfProperty("mainTitle")).readOnGadget(&a).toString(), QStringLiteral("Main"));
    // A default-constructed album has no thumbnail URL, so the property returns the default art.
    QCOMPARE(album.property(album.indexOfProperty("thumbnail")).readOnGadget(&a).toString(), kArtDefault);
  }

  // newFromContent copies the ids, the post fields and the playlist item UUID, and starts with no
  // progress and not completed.
  void activityFromContent() {
    MediaContent c = MediaContent::fromJson(contentRow(), kArtDefault, std::nullopt, std::nullopt).value();
    c.cpItemUuid = QStringLiteral("item-1");
    const QDateTime before = QDateTime::currentDateTime();
    const MediaActivity a = MediaActivity::newFromContent(c);
    QCOMPARE(a.albumId, c.albumId);
    QCOMPARE(a.contentId, c.id);
    QCOMPARE(a.site, c.site);
    QCOMPARE(a.postId, c.postId);
    QCOMPARE(a.postType, c.postType);
    QCOMPARE(a.customPlaylistItemUuid, c.cpItemUuid);
    QCOMPARE(a.currentTime, 0ms);
    QVERIFY(!a.isCompleted);
    // createdAt is taken from the clock during the call, so it must fall between the two readings,
    // and updatedAt starts equal to it.
    QVERIFY(a.createdAt >= before && a.createdAt <= QDateTime::currentDateTime());
    QCOMPARE(a.updatedAt, a.createdAt);
  }
};

// Runs the tests without a GUI application, which these record and path tests do not need.
QTEST_GUILESS_MAIN(TestMediaRecords)
#include "tst_media_records.moc"
