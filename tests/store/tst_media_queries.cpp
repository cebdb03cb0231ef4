// The media queries on a copy of the generated content database (with a few
// rows added for the edges) and a fresh user-data database per test.
#include "stdout_capture.h"
#include "test_await.h"
#include "test_env.h"

#include "store/helper/extensions.h"
#include "store/helper/global.h"
#include "store/helper/methods_db_media.h"
#include "store/helper/user_pref.h"
#include "store/model/media/media_ids.h"
#include "store/model/media/media_settings.h"
#include "store/repo/repo.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace {

// Runs the media queries of Methods against a copy of the shipped content database, extended in
// initTestCase with edge rows, and a new user-data database that init opens for each test and
// cleanup closes. Reciter albums and recitations come from a one-reciter catalogue placed in the
// repository under id kQari, so their lookups need no database. Server albums and items, progress
// rows in media_activities, and playlists synced from a video service into custom_playlists and
// custom_playlist_items are read back through Methods and checked against raw rows. init turns the
// feature switch off before each test; only the album tests turn it on.
constexpr qint64 kQari = 7;

DbRows rows(const Database &db, const QString &sql, QVariantList args = {}) {
  return QCoro::waitFor(DatabaseMethods::tryRawQuery(db, sql, args));
}

// A failed setup statement ends the whole run with qFatal, since every later result would rest on
// the missing rows.
void exec(const Database &db, const QString &sql, QVariantList args = {}) {
  const DbStatus status = await(db.execute(sql, args));
  if (!status.ok())
    qFatal("%s: %s", qPrintable(sql), qPrintable(*status.error));
}

QList<qint64> ids(const QList<MediaContent> &contents) {
  QList<qint64> out;
  for (const MediaContent &c : contents)
    out << c.id;
  return out;
}

QList<qint64> albumIds(const QList<MediaAlbum> &albums) {
  QList<qint64> out;
  for (const MediaAlbum &a : albums)
    out << a.id;
  return out;
}

// The thumbnail set here is the address the client reports; playlistImportAndLookups shows the
// stored thumbnail is built from the thumbnail host instead.
YTVideo video(const QString &id) {
  YTVideo v;
  v.id = id;
  v.title = QStringLiteral("ভিডিও ") + id;
  v.author = QStringLiteral("চ্যানেল");
  v.thumbnails.highResUrl = QStringLiteral("https://i.ytimg.example/vi/") + id + QStringLiteral("/hqdefault.jpg");
  return v;
}

// Every playlist built here has id PL123, so repeated syncs update one stored playlist;
// deleteCPKeepsProgress changes the id to get a second.
YTExplodePlaylist playlist(const QStringList &videoIds, const QString &title = QStringLiteral("আমার তালিকা")) {
  YTExplodePlaylist p;
  p.playlist.id = QStringLiteral("PL123");
  p.playlist.title = title;
  p.playlist.author = QStringLiteral("চ্যানেল");
  for (const QString &id : videoIds)
    p.videos << video(id);
  return p;
}

// Item rows of the one stored playlist: watch address -> (sort order, flag, uuid, title).
struct StoredItem {
  qint64 sortOrder;
  bool deleted;
  QString uuid;
  QString title;
};

// Takes the part after v= in a watch address, so watch?v=v2 gives v2; storedItems keys its map by
// it.
QString videoIdOf(const QString &watchUrl) { return watchUrl.section(QStringLiteral("v="), 1); }

} // namespace

class TestMediaQueries : public QObject {
  Q_OBJECT

  QString m_mainPath;
  // Opened once in initTestCase; init restores it, since some tests replace or reset the
  // repository's main handle.
  Database m_main;
  // Gives each test its own user database file.
  int m_userDbCounter = 0;

  // Valid only between init and cleanup, which reset dbSecondary.
  Database user() const { return *Repo::shared().dbSecondary; }

  // Reads every item row of the user database into a map keyed by video id; a flag value of 1
  // marks items the last sync no longer found.
  QMap<QString, StoredItem> storedItems() {
    QMap<QString, StoredItem> out;
    for (const DbRow &r : rows(user(), QStringLiteral("SELECT * FROM custom_playlist_items"))) {
      out.insert(videoIdOf(r.value(QStringLiteral("url")).toString()),
                 {r.value(QStringLiteral("sort_order")).toLongLong(),
                  r.value(QStringLiteral("is_deleted_from_upstream")).toLongLong() == 1,
                  r.value(QStringLiteral("uuid")).toString(), r.value(QStringLiteral("title")).toString()});
    }
    return out;
  }

  // Writes the switch that getAlbums reads to choose between its two queries.
  void setUnlocked(bool on) {
    QCoro::waitFor(UserPref::shared().prefs()->setBool(QStringLiteral("is_features_unlocked"), on));
  }

private slots:
  void initTestCase() {
    UserPref::resetForTest();
    QCoro::waitFor(UserPref::shared().initFromMain());

    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/../assets/velisto.db");
    QVERIFY2(QFile::exists(shipped), qPrintable(shipped));
    m_mainPath = TestEnv::root() + QStringLiteral("/content.db");
    // QFile::copy will not overwrite, so a copy left by an earlier run is removed first.
    QFile::remove(m_mainPath);
    QVERIFY(QFile::copy(shipped, m_mainPath));
    // The copy keeps the source's permissions; owner write lets the edge rows below be added.
    QFile::setPermissions(m_mainPath, QFile::ReadOwner | QFile::WriteOwner);
    const DbOpenResult opened = await(Database::open(m_mainPath));
    QVERIFY(opened.ok());
    m_main = opened.db;

    // Edges the sample lacks: a draft album narrating a post, an album whose
    // two newest items share a time, an item whose album row is missing.
    const QString album = QStringLiteral(
        "INSERT INTO media_albums (id, title, english, thumbnail_url, album_type, language, status, created_at, "
        "updated_at) VALUES (?, ?, ?, ?, 'podcast', 'bn', ?, ?, ?)");
    exec(m_main, album,
         {105, QStringLiteral("খসড়া"), QStringLiteral("draft-album"),
          QStringLiteral("https://media.velisto.example/a/105.jpg"), QStringLiteral("draft"),
          QStringLiteral("2025-01-01T09:00:00+06:00"), QStringLiteral("2025-01-01T09:00:00+06:00")});
    // Album 106's art address cannot be parsed; getLatestMediaContents shows items then fall back
    // to the default art.
    exec(m_main, album,
         {106, QStringLiteral("নতুন"), QStringLiteral("notun"), QStringLiteral("https://[::1"),
          QStringLiteral("published"), QStringLiteral("2025-02-01T09:00:00+06:00"),
          QStringLiteral("2025-02-01T09:00:00+06:00")});
    const QString content = QStringLiteral(
        "INSERT INTO media_contents (id, title, content_type, album_id, stream_url, site, post_type, post_id, "
        "status, created_at, updated_at) VALUES (?, ?, 'audio', ?, 'https://media.velisto.example/x.mp3', ?, ?, ?, "
        "?, ?, ?)");
    // A null QVariant binds SQL NULL, so items 5051 to 5053 belong to no site or post.
    const QVariant null;
    // Item 5041 puts draft album 105 among the albums narrating posts, through post 1002.
    exec(m_main, content,
         {5041, QStringLiteral("খসড়ার পর্ব"), 105, QStringLiteral("velisto"), QStringLiteral("post"), 1002,
          QStringLiteral("published"), QStringLiteral("2025-01-02T09:00:00+06:00"),
          QStringLiteral("2025-01-02T09:00:00+06:00")});
    // Two published items at one time tie as album 106's newest.
    for (qint64 id : {5051, 5052})
      exec(m_main, content,
           {id, QStringLiteral("একই সময়"), 106, null, null, null, QStringLiteral("published"),
            QStringLiteral("2025-02-02T09:00:00+06:00"), QStringLiteral("2025-02-02T09:00:00+06:00")});
    exec(m_main, content,
         {5053, QStringLiteral("পরের খসড়া"), 106, null, null, null, QStringLiteral("draft"),
          QStringLiteral("2025-02-03T09:00:00+06:00"), QStringLiteral("2025-02-03T09:00:00+06:00")});
    // Album 999 has no row.
    exec(m_main, content,
         {5061, QStringLiteral("হারানো অ্যালবাম"), 999, QStringLiteral("tolk"), QStringLiteral("post"), 77,
          QStringLiteral("published"), QStringLiteral("2024-01-01T09:00:00+06:00"),
          QStringLiteral("2024-01-01T09:00:00+06:00")});
    Repo::shared().dbMain = m_main;

    // A one-reciter catalogue with a single section; catalogueRouting resolves the reciter's album
    // and items from this alone.
    nlohmann::ordered_json qari = {
        {"id", kQari},  {"name", "Hamid 'Ali Varen"}, {"relativePath", "hamid"}, {"sectionId", 1}, {"home", true},
        {"letter", "H"}};
    nlohmann::ordered_json catalogue = {{"qaris", {{"7", qari}}}, {"sections", {{"1", {{"id", 1}, {"name", "A"}}}}}};
    Repo::shared().quranData = QuranData::fromJson(catalogue).value();
  }

  // Each test, and each data row, gets a new user database, so progress and playlists start empty.
  void init() {
    const QString path =
        TestEnv::root() + QStringLiteral("/user-") + QString::number(++m_userDbCounter) + QStringLiteral(".db");
    const DBOrErr opened = QCoro::waitFor(Repo::shared().getDBFromPath(path, DatabaseKey::secondary, false));
    QVERIFY(opened.db && !opened.err);
    Repo::shared().dbSecondary = opened.db;
    Repo::shared().dbMain = m_main;
    setUnlocked(false);
  }

  // dbSecondary may already be gone after catalogueRouting; otherwise it is closed before the
  // reset so the file is released.
  void cleanup() {
    if (Repo::shared().dbSecondary)
      await(Repo::shared().dbSecondary->close());
    Repo::shared().dbSecondary.reset();
  }

  void getAlbums_data() {
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<QList<qint64>>("expected");
    // Off: albums narrating posts, draft 105 included, in no set order.
    QTest::newRow("switch off") << false << QList<qint64>{101, 102, 103, 105};
    // On: only published albums, newest first; draft 105 drops out, and 104 and 106 join.
    QTest::newRow("switch on: published, newest first") << true << QList<qint64>{106, 104, 103, 102, 101};
  }
  void getAlbums() {
    QFETCH(bool, unlocked);
    QFETCH(QList<qint64>, expected);
    setUnlocked(unlocked);
    const DbResult<QList<MediaAlbum>> result = QCoro::waitFor(Methods::getAlbums());
    QVERIFY(result.ok());
    QList<qint64> got = albumIds(result.value);
    if (!unlocked)
      std::sort(got.begin(), got.end());
    QCOMPARE(got, expected);
  }

  void getAlbumsFailure_data() {
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<bool>("reportsError");
    // With the main database unopened, the switch-off path reports the error, while the switch-on
    // path returns success with no albums.
    QTest::newRow("switch off runs directly") << false << true;
    QTest::newRow("switch on is guarded") << true << false;
  }
  void getAlbumsFailure() {
    QFETCH(bool, unlocked);
    QFETCH(bool, reportsError);
    setUnlocked(unlocked);
    Repo::shared().dbMain = Database(); // not open: every statement fails
    const DbResult<QList<MediaAlbum>> result = QCoro::waitFor(Methods::getAlbums());
    QCOMPARE(!result.ok(), reportsError);
    QVERIFY(result.value.isEmpty());
  }

  // Reciter albums and recitations come from the catalogue: with both
  // databases gone they still resolve.
  void catalogueRouting() {
    Repo::shared().dbMain.reset();
    Repo::shared().dbSecondary.reset();
    const qint64 albumId = MediaIds::qariAlbumId(kQari);
    const auto album = QCoro::waitFor(Methods::getMediaAlbum(albumId, std::nullopt));
    QVERIFY(album);
    QCOMPARE(album->id, albumId);
    QCOMPARE(album->type, 3);

    const qint64 contentId = MediaIds::quranContentId(kQari, 2);
    const auto content = QCoro::waitFor(Methods::getMediaContent(contentId, std::nullopt));
    QVERIFY(content);
    QCOMPARE(content->title, QStringLiteral("2. Al-Baqarah"));
    QCOMPARE(content->albumId, albumId);

    const QList<MediaContent> contents = QCoro::waitFor(Methods::getContents(*album));
    // 114 items, the first with number 1.
    QCOMPARE(contents.size(), 114);
    QCOMPARE(contents.first().id, MediaIds::quranContentId(kQari, 1));

    QVERIFY(QCoro::waitFor(Methods::getContents(MediaAlbum::getQuranAlbum(QStringLiteral("bn")))).isEmpty());
    QVERIFY(!QCoro::waitFor(Methods::getMediaContent(MediaIds::kQuranContentBase, std::nullopt)));
  }

  void getMediaAlbum_data() {
    QTest::addColumn<qint64>("id");       // -1: none
    QTest::addColumn<qint64>("expected"); // 0: none
    QTest::addColumn<QString>("log");
    QTest::newRow("server album") << qint64(104) << qint64(104) << QString();
    // Album 105 is a draft yet found: lookup by id ignores status.
    QTest::newRow("status plays no part") << qint64(105) << qint64(105) << QString();
    QTest::newRow("missing") << qint64(4242) << qint64(0) << "No album found with id: 4242";
    // A missing id gives no album and a log line.
    QTest::newRow("no id") << qint64(-1) << qint64(0) << "albumId is null in getMediaAlbum";
  }
  void getMediaAlbum() {
    QFETCH(qint64, id);
    QFETCH(qint64, expected);
    QFETCH(QString, log);
    StdoutCapture capture;
    const std::optional<qint64> albumId = id < 0 ? std::nullopt : std::optional<qint64>(id);
    const auto album = QCoro::waitFor(Methods::getMediaAlbum(albumId, std::nullopt));
    QCOMPARE(album ? album->id : 0, expected);
    if (!log.isEmpty())
      QVERIFY2(capture.text().contains(log), qPrintable(capture.text()));
  }

  void getMediaContentByPost_data() {
    QTest::addColumn<qint64>("postId");
    QTest::addColumn<QString>("postType");
    QTest::addColumn<QString>("site");
    QTest::addColumn<qint64>("expected"); // 0: none
    QTest::addColumn<QString>("thumbnail");
    QTest::addColumn<QString>("albumTitle");
    QTest::addColumn<QString>("albumEnglish");
    // Item 5001 narrates post 1001 and takes its album's art and titles.
    QTest::newRow("album art") << qint64(1001) << "post"
                               << "velisto" << qint64(5001)
                               << "https://media.velisto.example/media/albums/boi-porar-golpo.jpg"
                               << QStringLiteral("বই পড়ার গল্প\nলেখকের কণ্ঠে") << "boi-porar-golpo";
    // The same post id on another site and type resolves to 5003, whose own art wins over the
    // album's.
    QTest::newRow("own art") << qint64(1001) << "pearl"
                             << "quorvaldenspire" << qint64(5003)
                             << "https://media.velisto.example/media/contents/shobdo.jpg"
                             << QStringLiteral("বই পড়ার গল্প\nলেখকের কণ্ঠে") << "boi-porar-golpo";
    // Item 5061 names album 999, which has no row: the default art and a placeholder title are
    // used, with an empty English title.
    QTest::newRow("album row missing") << qint64(77) << "post"
                                       << "tolk" << qint64(5061) << MediaSettings::defaultAlbumArtUrl() << "__/__/"
                                       << "";
    // The post type must match as well as the id and site.
    QTest::newRow("other post type") << qint64(1001) << "page"
                                     << "velisto" << qint64(0) << ""
                                     << ""
                                     << "";
    QTest::newRow("unknown site") << qint64(1001) << "post"
                                  << "nowhere" << qint64(0) << ""
                                  << ""
                                  << "";
  }
  void getMediaContentByPost() {
    QFETCH(qint64, postId);
    QFETCH(QString, postType);
    QFETCH(QString, site);
    QFETCH(qint64, expected);
    const auto content = QCoro::waitFor(Methods::getMediaContentByPost(postId, postType, site));
    QCOMPARE(content ? content->id : 0, expected);
    if (!content)
      return;
    QTEST(content->thumbnail, "thumbnail");
    QTEST(content->albumTitle.value_or(QString()), "albumTitle");
    QTEST(content->albumEnglish.value_or(QString()), "albumEnglish");
  }

  void getContents() {
    auto album = QCoro::waitFor(Methods::getMediaAlbum(103, std::nullopt));
    QVERIFY(album);
    // Published only, oldest first.
    QCOMPARE(ids(QCoro::waitFor(Methods::getContents(*album))), (QList<qint64>{5021, 5022}));

    album = QCoro::waitFor(Methods::getMediaAlbum(104, std::nullopt));
    QVERIFY(album);
    // Album 104's published items, oldest first.
    const QList<MediaContent> english = QCoro::waitFor(Methods::getContents(*album));
    QCOMPARE(ids(english), (QList<qint64>{5031, 5032}));
    QCOMPARE(english.first().thumbnail, MediaSettings::defaultAlbumArtUrl()); // art "  " is none
    QCOMPARE(english.first().albumTitle, std::optional<QString>(QStringLiteral("Evening Talks")));
  }

  void getContentsOfImportedAlbum_data() {
    QTest::addColumn<bool>("withUuid");
    QTest::addColumn<int>("toasts");
    QTest::newRow("playlist row gone") << true << 0;
    QTest::newRow("no playlist uuid") << false << 1;
  }
  // An imported album is read by playlist UUID, never by its id: a UUID with no row gives an empty
  // list quietly, while no UUID gives an empty list and one toast carrying a message and the
  // number 3500.
  void getContentsOfImportedAlbum() {
    QFETCH(bool, withUuid);
    QFETCH(int, toasts);
    MediaAlbum album;
    album.isCustom = true;
    album.id = 5001; // a server id: must not be read as one
    if (withUuid)
      album.customPlaylistUuid = generateUuidV4();
    QSignalSpy spy(&ToastService::shared(), &ToastService::toastRequested);
    QVERIFY(QCoro::waitFor(Methods::getContents(album)).isEmpty());
    QCOMPARE(spy.size(), toasts);
    if (toasts) {
      QCOMPARE(spy.first().at(0).toString(), QStringLiteral("Custom playlist not found"));
      QCOMPARE(spy.first().at(1).toInt(), 3500);
    }
  }

  void getLatestMediaContents() {
    const QList<MediaContent> latest = QCoro::waitFor(Methods::getLatestMediaContents());
    const QList<qint64> got = ids(latest);
    // Both of album 106's newest come first; draft album 105 and the
    // album-less 5061 are dropped.
    QCOMPARE(got.size(), 6);
    QCOMPARE((QSet<qint64>{got[0], got[1]}), (QSet<qint64>{5051, 5052}));
    QCOMPARE(got.mid(2), (QList<qint64>{5032, 5022, 5013, 5003}));
    // Album 106's art cannot be parsed, so the default is used.
    QCOMPARE(latest.first().thumbnail, MediaSettings::defaultAlbumArtUrl()); // art does not parse
    QCOMPARE(latest.first().albumEnglish, std::optional<QString>(QStringLiteral("notun")));
    // Present but empty when the album's English title is null.
    QCOMPARE(latest.at(2).albumEnglish, std::optional<QString>(QString())); // album english null
  }

  void getMediaContent_data() {
    QTest::addColumn<qint64>("id");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("log");
    QTest::newRow("server item") << qint64(5012) << true << QString();
    // A draft item is still found by id.
    QTest::newRow("draft item still found") << qint64(5023) << true << QString();
    // Item 5061 resolves to nothing because album 999 is missing; the log names the album id.
    QTest::newRow("album missing") << qint64(5061) << false << "No album found for content with id: 999";
    QTest::newRow("no row") << qint64(4242) << false << "No content found with id: 4242";
  }
  void getMediaContent() {
    QFETCH(qint64, id);
    QFETCH(bool, found);
    QFETCH(QString, log);
    StdoutCapture capture;
    const auto content = QCoro::waitFor(Methods::getMediaContent(id, std::nullopt));
    QCOMPARE(bool(content), found);
    if (content)
      QCOMPARE(content->id, id);
    if (!log.isEmpty())
      QVERIFY2(capture.text().contains(log), qPrintable(capture.text()));
  }

  // The default art comes last; the rest are compared sorted since their order is not checked.
  // Draft album 105's art is included, while 106's unparsable and 104's blank art are not.
  void getAllMediaAlbumArtUrls() {
    QStringList urls = QCoro::waitFor(Methods::getAllMediaAlbumArtUrls());
    QCOMPARE(urls.last(), MediaSettings::defaultAlbumArtUrl());
    urls.removeLast();
    std::sort(urls.begin(), urls.end());
    QCOMPARE(urls, (QStringList{QStringLiteral("https://media.velisto.example/a/105.jpg"),
                                QStringLiteral("https://media.velisto.example/media/albums/boi-porar-golpo.jpg"),
                                QStringLiteral("https://media.velisto.example/media/albums/nodi-o-manush.jpg"),
                                QStringLiteral("https://media.velisto.example/media/albums/ramadaner-dinguli.jpg")}));
  }

  void progressWrites() {
    // The new user database holds no progress yet.
    QVERIFY(!QCoro::waitFor(Methods::hadAnyMediaActivity()));
    QVERIFY(!QCoro::waitFor(Methods::getLatestMediaActivity()));

    const auto content = QCoro::waitFor(Methods::getMediaContent(5001, std::nullopt));
    QVERIFY(content);
    // A new activity copies the item's album, site and post, starting at zero seconds.
    const MediaActivity created = QCoro::waitFor(Methods::getOrCreateMediaActivity(*content));
    QCOMPARE(created.albumId, qint64(101));
    QCOMPARE(created.contentId, qint64(5001));
    QCOMPARE(created.site, std::optional<QString>(QStringLiteral("velisto")));
    QCOMPARE(created.postId, std::optional<qint64>(1001));
    QCOMPARE(created.currentTimeSeconds(), qint64(0));
    QVERIFY(QCoro::waitFor(Methods::hadAnyMediaActivity()));

    // 12900 ms is stored as 12 whole seconds.
    QCoro::waitFor(Methods::updateMediaActivity(101, 5001, 12900ms, false));
    DbRows stored = rows(user(), QStringLiteral("SELECT * FROM media_activities"));
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().value(QStringLiteral("current_time")), QVariant(qint64(12)));
    QCOMPARE(stored.first().value(QStringLiteral("is_completed")), QVariant(qint64(0)));

    // Marking completion leaves the stored time alone.
    QCoro::waitFor(Methods::updateMediaActivityIsCompleted(101, 5001, true));
    stored = rows(user(), QStringLiteral("SELECT * FROM media_activities"));
    QCOMPARE(stored.first().value(QStringLiteral("current_time")), QVariant(qint64(12)));
    QCOMPARE(stored.first().value(QStringLiteral("is_completed")), QVariant(qint64(1)));

    // Found again, not inserted twice.
    const MediaActivity again = QCoro::waitFor(Methods::getOrCreateMediaActivity(*content));
    QVERIFY(again.isCompleted);
    QCOMPARE(again.currentTimeSeconds(), qint64(12));
    QCOMPARE(rows(user(), QStringLiteral("SELECT id FROM media_activities")).size(), 1);
    QCOMPARE(QCoro::waitFor(Methods::getLatestMediaActivity())->contentId, qint64(5001));
  }

  void failedProgressInsertStillAnswers() {
    // With the table dropped, the insert fails.
    exec(user(), QStringLiteral("DROP TABLE media_activities"));
    const auto content = QCoro::waitFor(Methods::getMediaContent(5001, std::nullopt));
    QVERIFY(content);
    StdoutCapture capture;
    const MediaActivity a = QCoro::waitFor(Methods::getOrCreateMediaActivity(*content));
    QCOMPARE(a.contentId, qint64(5001));
    // The call still returns an activity for the item and logs the item's title.
    QVERIFY(capture.text().contains(QStringLiteral("failed to insert new activity for content: ") + content->title));
  }

  void lastPlayed() {
    // No progress on album 102 yet, so no last-played item.
    QVERIFY(!QCoro::waitFor(Methods::getLastPlayedContentOfAlbum(102)));
    for (qint64 id : {5011, 5012, 5013}) {
      const auto c = QCoro::waitFor(Methods::getMediaContent(id, std::nullopt));
      QVERIFY(c);
      QCoro::waitFor(Methods::getOrCreateMediaActivity(*c));
    }
    // Written times are texts with milliseconds; make the order explicit.
    exec(user(), QStringLiteral("UPDATE media_activities SET updated_at = ? WHERE content_id = ?"),
         {QStringLiteral("2030-01-01T00:00:00.000"), 5012});
    // 5012 has the latest update time, so it is both the album's last played item and the latest
    // activity overall.
    QCOMPARE(QCoro::waitFor(Methods::getLastPlayedContentOfAlbum(102))->id, qint64(5012));
    QCOMPARE(QCoro::waitFor(Methods::getLatestMediaActivity())->contentId, qint64(5012));
  }

  void mediaActivitiesMap() {
    for (qint64 id : {5011, 5012}) {
      const auto c = QCoro::waitFor(Methods::getMediaContent(id, std::nullopt));
      QCoro::waitFor(Methods::getOrCreateMediaActivity(*c));
    }
    const QMap<QString, MediaActivity> map = QCoro::waitFor(Methods::getMediaActivities(102, {}));
    // Keys are media-content, the content id and the album id joined with hyphens.
    QCOMPARE(map.keys(),
             (QStringList{QStringLiteral("media-content-5011-102"), QStringLiteral("media-content-5012-102")}));
    // Album 101 has no progress rows in this database.
    QVERIFY(QCoro::waitFor(Methods::getMediaActivities(101, {})).isEmpty());

    // Imported albums are looked up by their items' UUIDs.
    QCoro::waitFor(Methods::syncYoutubePlaylist(playlist({QStringLiteral("a"), QStringLiteral("b")})));
    // Looked up with a one-video list of the same playlist id: the album is found by playlist, and
    // its items are the two stored ones.
    const auto album = QCoro::waitFor(Methods::getMediaAlbumFromYtPlaylist(playlist({QStringLiteral("a")})));
    QVERIFY(album);
    const QList<MediaContent> items = QCoro::waitFor(Methods::getContents(*album));
    QCOMPARE(items.size(), 2);
    // Only the second item gets progress, so the UUID lookup returns just its key.
    QCoro::waitFor(Methods::getOrCreateMediaActivity(items.at(1)));
    const QMap<QString, MediaActivity> byUuid =
        QCoro::waitFor(Methods::getMediaActivities(0, {*items.at(0).cpItemUuid, *items.at(1).cpItemUuid}));
    QCOMPARE(byUuid.keys(), QStringList{items.at(1).toKey()});
  }

  // Two progress rows of one item (from an older install or two players at
  // once): the row changed longest ago counts, on the album page and for the
  // player alike; of rows changed at once the first one.
  void duplicateProgressOldestCounts_data() {
    QTest::addColumn<QString>("firstUpdated");
    QTest::addColumn<QString>("secondUpdated");
    QTest::addColumn<qint64>("expectedSeconds");
    QTest::newRow("second row newer") << "2026-01-01T00:00:00.000" << "2030-01-01T00:00:00.000" << qint64(11);
    QTest::newRow("second row older") << "2026-01-01T00:00:00.000" << "2020-01-01T00:00:00.000" << qint64(22);
    QTest::newRow("changed at once") << "2026-01-01T00:00:00.000" << "2026-01-01T00:00:00.000" << qint64(11);
  }
  void duplicateProgressOldestCounts() {
    QFETCH(QString, firstUpdated);
    QFETCH(QString, secondUpdated);
    QFETCH(qint64, expectedSeconds);
    const QString insert = QStringLiteral("INSERT INTO media_activities (album_id, content_id, \"current_time\", "
                                          "is_completed, created_at, updated_at) VALUES (102, 5011, ?, 0, ?, ?)");
    // Row 11 is inserted first, then row 22: a newer second row gives 11, an older one 22, and
    // equal times give the first inserted, 11.
    exec(user(), insert, {qint64(11), firstUpdated, firstUpdated});
    exec(user(), insert, {qint64(22), secondUpdated, secondUpdated});
    const QMap<QString, MediaActivity> map = QCoro::waitFor(Methods::getMediaActivities(102, {}));
    QCOMPARE(map.keys(), QStringList{QStringLiteral("media-content-5011-102")});
    QCOMPARE(map.first().currentTimeSeconds(), expectedSeconds);
    const auto content = QCoro::waitFor(Methods::getMediaContent(5011, std::nullopt));
    QVERIFY(content);
    // getOrCreateMediaActivity picks the same row instead of inserting a third.
    QCOMPARE(QCoro::waitFor(Methods::getOrCreateMediaActivity(*content)).currentTimeSeconds(), expectedSeconds);
  }

  void storedThumbnailFollowsThumbnailHost_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("expected");
    // Unset host: the default image host.
    QTest::newRow("unset: the default host") << QString() << QStringLiteral("https://img.youtube.com/vi/v1/hqdefault.jpg");
    // The trailing slash is not doubled in the stored address.
    QTest::newRow("configured, trailing slash") << QStringLiteral("https://thumbs.example/")
                                                << QStringLiteral("https://thumbs.example/vi/v1/hqdefault.jpg");
    QTest::newRow("not a web origin: the default") << QStringLiteral("file:///etc")
                                                   << QStringLiteral("https://img.youtube.com/vi/v1/hqdefault.jpg");
  }
  void storedThumbnailFollowsThumbnailHost() {
    QFETCH(QString, host);
    QFETCH(QString, expected);
    PrefStore *prefs = UserPref::shared().prefs();
    QCoro::waitFor(prefs->setString(QStringLiteral("video_service_thumbnail_host"), host));
    // Clears earlier playlists so exactly one row is read back.
    exec(user(), QStringLiteral("DELETE FROM custom_playlist_items"));
    exec(user(), QStringLiteral("DELETE FROM custom_playlists"));
    QCoro::waitFor(Methods::syncYoutubePlaylist(playlist({QStringLiteral("v1"), QStringLiteral("v2")})));
    const DbRows stored = rows(user(), QStringLiteral("SELECT thumbnail_url FROM custom_playlists"));
    // The pref reads back as set, so the stored address was built from it.
    QCOMPARE(prefs->getString(QStringLiteral("video_service_thumbnail_host")).value_or(QString()), host);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().value(QStringLiteral("thumbnail_url")).toString(), expected);
    // Host cleared again so later tests use the default.
    QCoro::waitFor(prefs->setString(QStringLiteral("video_service_thumbnail_host"), QString()));
  }

  void playlistImportAndLookups() {
    const YTExplodePlaylist fetched = playlist({QStringLiteral("v1"), QStringLiteral("v2"), QStringLiteral("v3")});
    QCoro::waitFor(Methods::syncYoutubePlaylist(fetched));

    const auto cp = QCoro::waitFor(Methods::getCPByUrl(YTUrls::playlistPageUrl(QStringLiteral("PL123"))));
    QVERIFY(cp);
    // The thumbnail host's form, not the address the client reported.
    QCOMPARE(cp->thumbnailUrl, std::optional<QString>(QStringLiteral("https://img.youtube.com/vi/v1/hqdefault.jpg")));
    const QMap<QString, StoredItem> items = storedItems();
    QCOMPARE(items.size(), 3);
    // Sort order counts from 1 in fetched order: v2 is second.
    QCOMPARE(items.value(QStringLiteral("v2")).sortOrder, qint64(2));

    const QList<MediaAlbum> albums = QCoro::waitFor(Methods::getCustomAlbums());
    QCOMPARE(albums.size(), 1);
    const MediaAlbum album = albums.first();
    QVERIFY(album.isCustom);
    // The album id is derived from the stored playlist's UUID.
    QCOMPARE(album.id, MediaIds::customId(cp->uuid));

    // Listed through the playlist an item has its own art; by UUID alone the playlist's.
    const QList<MediaContent> contents = QCoro::waitFor(Methods::getContents(album));
    QCOMPARE(contents.size(), 3);
    QCOMPARE(contents.at(1).thumbnail, QStringLiteral("https://img.youtube.com/vi/v2/hqdefault.jpg"));
    QCOMPARE(contents.at(1).albumId, album.id);
    const QString uuid = items.value(QStringLiteral("v2")).uuid;
    const auto single = QCoro::waitFor(Methods::getMediaContent(5001, uuid)); // the UUID wins over the id
    QVERIFY(single);
    QCOMPARE(single->cpItemUuid, std::optional<QString>(uuid));
    // Looked up by UUID alone, the item shows the playlist's art, not its own.
    QCOMPARE(single->thumbnail, *cp->thumbnailUrl);
    QCOMPARE(single->albumId, album.id);

    const auto viaItem = QCoro::waitFor(Methods::getMediaAlbum2(5001, uuid));
    QVERIFY(viaItem);
    QCOMPARE(viaItem->customPlaylistUuid, std::optional<QString>(cp->uuid));
    // An unknown item UUID yields no album even though a server id is given; with no UUID the
    // server id 101 is used.
    QVERIFY(!QCoro::waitFor(Methods::getMediaAlbum2(101, generateUuidV4())));
    QCOMPARE(QCoro::waitFor(Methods::getMediaAlbum2(101, std::nullopt))->id, qint64(101));

    // Last played of the imported album goes through the item's UUID.
    QCoro::waitFor(Methods::getOrCreateMediaActivity(contents.at(2)));
    const auto last = QCoro::waitFor(Methods::getLastPlayedContentOfAlbum(album.id));
    QVERIFY(last);
    QCOMPARE(last->cpItemUuid, contents.at(2).cpItemUuid);
  }

  void playlistResync_data() {
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    // video id -> expected "sortOrder[:deleted]" after the second sync
    QTest::addColumn<QStringList>("expected");
    // The second list v4, v1, v6, v3 takes orders 1 to 4; v2 and v5, gone from it, are flagged and
    // placed after it at order 5.
    QTest::newRow("lost two, gained one")
        << QStringList{"v1", "v2", "v3", "v4", "v5"} << QStringList{"v4", "v1", "v6", "v3"}
        << QStringList{"v1=2", "v2=5:deleted", "v3=4", "v4=1", "v5=5:deleted", "v6=3"};
    // Three new videos take orders 1 to 3; both earlier items are flagged at 4.
    QTest::newRow("all new flags every earlier item")
        << QStringList{"v1", "v2"} << QStringList{"v7", "v8", "v9"}
        << QStringList{"v1=4:deleted", "v2=4:deleted", "v7=1", "v8=2", "v9=3"};
    QTest::newRow("same list again") << QStringList{"v1", "v2"} << QStringList{"v1", "v2"}
                                     << QStringList{"v1=1", "v2=2"};
  }
  void playlistResync() {
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, expected);
    QCoro::waitFor(Methods::syncYoutubePlaylist(playlist(first)));
    const QMap<QString, StoredItem> before = storedItems();
    const DbRow playlistBefore = rows(user(), QStringLiteral("SELECT * FROM custom_playlists")).first();

    QCoro::waitFor(Methods::syncYoutubePlaylist(playlist(second, QStringLiteral("নতুন নাম"))));
    const QMap<QString, StoredItem> after = storedItems();
    QStringList got;
    for (auto it = after.begin(); it != after.end(); ++it)
      got << it.key() + QLatin1Char('=') + QString::number(it->sortOrder) +
                 (it->deleted ? QStringLiteral(":deleted") : QString());
    QCOMPARE(got, expected);

    for (auto it = before.begin(); it != before.end(); ++it) {
      QCOMPARE(after.value(it.key()).uuid, it->uuid);   // identity kept
      QCOMPARE(after.value(it.key()).title, it->title); // title as first stored
    }
    const DbRows playlists = rows(user(), QStringLiteral("SELECT * FROM custom_playlists"));
    QCOMPARE(playlists.size(), 1);
    // The playlist row keeps its UUID and creation time, takes the new title, and takes its
    // thumbnail from the new list's first video.
    QCOMPARE(playlists.first().value(QStringLiteral("uuid")), playlistBefore.value(QStringLiteral("uuid")));
    QCOMPARE(playlists.first().value(QStringLiteral("created_at")), playlistBefore.value(QStringLiteral("created_at")));
    QCOMPARE(playlists.first().value(QStringLiteral("title")).toString(), QStringLiteral("নতুন নাম"));
    QCOMPARE(playlists.first().value(QStringLiteral("thumbnail_url")).toString(),
             YTUrls::videoThumbnailUrl(second.first()));
  }

  void returningVideoClearsItsFlag() {
    QCoro::waitFor(Methods::syncYoutubePlaylist(playlist({QStringLiteral("v1"), QStringLiteral("v2")})));
    QCoro::waitFor(Methods::syncYoutubePlaylist(playlist({QStringLiteral("v1")})));
    QVERIFY(storedItems().value(QStringLiteral("v2")).deleted);
    const QString uuid = storedItems().value(QStringLiteral("v2")).uuid;
    // v2 comes back first in the list: the flag is cleared, its order becomes 1 and its UUID is
    // kept.
    QCoro::waitFor(Methods::syncYoutubePlaylist(playlist({QStringLiteral("v2"), QStringLiteral("v1")})));
    const StoredItem back = storedItems().value(QStringLiteral("v2"));
    QVERIFY(!back.deleted);
    QCOMPARE(back.sortOrder, qint64(1));
    QCOMPARE(back.uuid, uuid);
  }

  void playlistWithoutVideosChangesNothing() {
    // An empty fetch stores no playlist, and no album can be found for it.
    QCoro::waitFor(Methods::syncYoutubePlaylist(playlist({})));
    QVERIFY(rows(user(), QStringLiteral("SELECT * FROM custom_playlists")).isEmpty());
    QVERIFY(!QCoro::waitFor(Methods::getMediaAlbumFromYtPlaylist(playlist({}))));
  }

  void deleteCPKeepsProgress() {
    QCoro::waitFor(Methods::syncYoutubePlaylist(playlist({QStringLiteral("v1"), QStringLiteral("v2")})));
    // Syncing x1 into PL123 flags v1 and v2, so that playlist holds three items; PL999 is a second
    // playlist with one.
    QCoro::waitFor(Methods::syncYoutubePlaylist(playlist({QStringLiteral("x1")})));
    YTExplodePlaylist other = playlist({QStringLiteral("o1")});
    other.playlist.id = QStringLiteral("PL999");
    QCoro::waitFor(Methods::syncYoutubePlaylist(other));

    const auto cp = QCoro::waitFor(Methods::getCPByUrl(YTUrls::playlistPageUrl(QStringLiteral("PL123"))));
    QVERIFY(cp);
    const QList<MediaContent> contents = QCoro::waitFor(Methods::getMediaContentsOfCP(cp->uuid));
    QCOMPARE(contents.size(), 3);
    QCoro::waitFor(Methods::getOrCreateMediaActivity(contents.first()));

    // Deleting removes the playlist and its three items, leaves PL999 and its item, and keeps the
    // progress row.
    QCoro::waitFor(Methods::deleteCP(cp->uuid));
    QVERIFY(!QCoro::waitFor(Methods::getCPByUuid(cp->uuid)));
    QCOMPARE(rows(user(), QStringLiteral("SELECT * FROM custom_playlist_items")).size(), 1); // the other playlist's
    QCOMPARE(rows(user(), QStringLiteral("SELECT * FROM custom_playlists")).size(), 1);
    QCOMPARE(rows(user(), QStringLiteral("SELECT * FROM media_activities")).size(), 1);
    QVERIFY(QCoro::waitFor(Methods::getMediaContentsOfCP(cp->uuid)).isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestMediaQueries)
#include "tst_media_queries.moc"
