/*
 * Tests the conversions of custom playlist records. Database rows are parsed into CustomPlaylist
 * and CustomPlaylistItem with fromJson and written back with toDBRow, a playlist is built from a
 * fetched YouTube playlist, and both types are mapped into the MediaAlbum and MediaContent types
 * the media code uses. playlistRow and itemRow each give one row that is accepted. The data-driven
 * cases change a single column through withColumn, where kRemove drops the column, and then check
 * acceptance, the logged "bad row" prefix and which optional fields end up set. The last cases
 * check that local paths built from stored uuids refuse segments that would leave the media
 * directory.
 */
#include "test_rows.h"
#include "stdout_capture.h"
#include "test_env.h"

#include "store/helper/user_pref.h"
#include "store/model/custom_playlist.h"
#include "store/model/media/media_activity.h"
#include "store/model/media/media_album.h"
#include "store/model/media/media_content.h"
#include "store/model/media/media_ids.h"
#include "store/model/quran_data/quran_data.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QTest>

namespace {

// Fixed uuids, so the album and content ids, keys and paths derived from them can be compared with
// pinned values in playlistAsAlbum and itemAsContent.
const QString kPlaylistUuid = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");
const QString kItemUuid = QStringLiteral("00000000-0000-4000-8000-000000000000");
const qint64 kPlaylistId = 3'972'358'318'495'601; // the pinned hash of kPlaylistUuid
const qint64 kItemId = 2'062'677'306'824'789;     // the pinned hash of kItemUuid

// A playlist row as it is stored. The time columns are ISO strings with milliseconds and no
// offset, and channel_url is null, so the tests can check that a null column maps to an empty
// optional.
QVariantMap playlistRow() {
  return {
      {QStringLiteral("id"), qint64(1)},
      {QStringLiteral("uuid"), kPlaylistUuid},
      {QStringLiteral("title"), QStringLiteral("তাফসীর সিরিজ")},
      {QStringLiteral("url"), QStringLiteral("https://www.youtube.com/playlist?list=PLabc")},
      {QStringLiteral("channel"), QStringLiteral("Channel")},
      {QStringLiteral("channel_url"), QVariant()},
      {QStringLiteral("thumbnail_url"), QStringLiteral("https://i.ytimg.com/vi/abc/hqdefault.jpg")},
      {QStringLiteral("last_synced_at"), QStringLiteral("2024-06-01T12:00:00.000")},
      {QStringLiteral("created_at"), QStringLiteral("2024-05-01T12:00:00.000")},
      {QStringLiteral("updated_at"), QStringLiteral("2024-06-01T12:00:00.500")},
  };
}

// An item row as it is stored. is_deleted_from_upstream and sort_order are qint64, the type an
// SQLite integer comes back as, and itemRowKinds shows that sort_order in any other type rejects
// the row.
QVariantMap itemRow() {
  return {
      {QStringLiteral("id"), qint64(4)},
      {QStringLiteral("uuid"), kItemUuid},
      {QStringLiteral("playlist_uuid"), kPlaylistUuid},
      {QStringLiteral("title"), QStringLiteral("Video 1")},
      {QStringLiteral("url"), QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk")},
      {QStringLiteral("thumbnail_url"), QStringLiteral("https://i.ytimg.com/vi/abcdefghijk/hqdefault.jpg")},
      {QStringLiteral("channel"), QStringLiteral("Channel")},
      {QStringLiteral("channel_url"), QVariant()},
      {QStringLiteral("is_deleted_from_upstream"), qint64(0)},
      {QStringLiteral("sort_order"), qint64(3)},
      {QStringLiteral("created_at"), QStringLiteral("2024-05-01T12:00:00.000")},
      {QStringLiteral("updated_at"), QStringLiteral("2024-06-01T12:00:00.000")},
  };
}


// A minimal fetched playlist with only id, title and author set. The id becomes the list value of
// the playlist url that fromYoutubePlaylist builds.
YTExplodePlaylist fetched(const QString &id) {
  YTExplodePlaylist p;
  p.playlist.id = id;
  p.playlist.title = QStringLiteral("তাফসীর সিরিজ");
  p.playlist.author = QStringLiteral("Channel");
  return p;
}

} // namespace

class TestCustomPlaylist : public QObject {
  Q_OBJECT

private slots:
  // Runs once before the first case, so every case starts from the same preference state.
  void initTestCase() { UserPref::resetForTest(); }

  // The offset-free time strings parse as local times. The ".500" suffix survives as 500
  // milliseconds, and the null channel_url yields no value rather than an empty string.
  void playlistFromRow() {
    const auto p = CustomPlaylist::fromJson(playlistRow());
    QVERIFY(p);
    QCOMPARE(p->uuid, kPlaylistUuid);
    QCOMPARE(p->title, QStringLiteral("তাফসীর সিরিজ"));
    QCOMPARE(p->url, std::optional<QString>(QStringLiteral("https://www.youtube.com/playlist?list=PLabc")));
    QCOMPARE(p->channel, std::optional<QString>(QStringLiteral("Channel")));
    QVERIFY(!p->channelUrl);
    QCOMPARE(p->lastSyncedAt, std::optional<QDateTime>(QDateTime(QDate(2024, 6, 1), QTime(12, 0))));
    QCOMPARE(p->updatedAt, std::optional<QDateTime>(QDateTime(QDate(2024, 6, 1), QTime(12, 0, 0, 500))));
  }

  // The rules these rows pin down. Required text columns (uuid, title) reject a missing, null or
  // non-text value. Optional text columns reject a number but would accept null. Time columns
  // accept any text, so an empty or unparsable string is kept as no time, but a number rejects the
  // row.
  void playlistRowKinds_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("hasTime"); // of the changed time column, when accepted
    QTest::newRow("uuid missing") << "uuid" << kRemove << false << false;
    QTest::newRow("uuid as number") << "uuid" << QVariant(qint64(1)) << false << false;
    QTest::newRow("title null") << "title" << QVariant() << false << false;
    QTest::newRow("url as number") << "url" << QVariant(qint64(1)) << false << false;
    QTest::newRow("thumbnail_url as number") << "thumbnail_url" << QVariant(qint64(1)) << false << false;
    // An unparsable word is not an error for a time column: the row is accepted and the time is
    // simply absent.
    QTest::newRow("last sync a word") << "last_synced_at" << QVariant(QStringLiteral("yesterday")) << true << false;
    QTest::newRow("last sync as number") << "last_synced_at" << QVariant(qint64(5)) << false << false;
    QTest::newRow("last sync null") << "last_synced_at" << QVariant() << true << false;
    QTest::newRow("created_at empty") << "created_at" << QVariant(QString("")) << true << false;
    // A trailing Z offset still parses, so this is the only row where the changed time column has
    // a value.
    QTest::newRow("created_at with offset")
        << "created_at" << QVariant(QStringLiteral("2024-05-01T06:00:00Z")) << true << true;
  }
  void playlistRowKinds() {
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    QFETCH(bool, hasTime);
    // Started before the call, so the line fromJson prints when it rejects a row is captured.
    StdoutCapture capture;
    const auto p = CustomPlaylist::fromJson(withColumn(playlistRow(), column, value));
    QCOMPARE(p.has_value(), accepted);
    // Only the prefix is checked; the rest of the logged text is free to change.
    if (!p) {
      QVERIFY(capture.text().contains(QStringLiteral("CustomPlaylist.fromJson: bad row: ")));
      return;
    }
    // Picks the field for the changed column. Rows for non-time columns never reach this point,
    // since every one of them is rejected, so the updatedAt fallback only serves that ternary.
    const std::optional<QDateTime> time = column == u"last_synced_at" ? p->lastSyncedAt
                                          : column == u"created_at"   ? p->createdAt
                                                                      : p->updatedAt;
    QCOMPARE(time.has_value(), hasTime);
  }

  // toDBRow writes nine keys in QVariantMap's sorted order and leaves out the row id. Optionals
  // that were reset come out as null values rather than missing keys. updated_at is written back
  // in the same millisecond format it was read in, so parsing the row again yields an identical
  // row.
  void playlistRowRoundTrip() {
    CustomPlaylist p = CustomPlaylist::fromJson(playlistRow()).value();
    p.lastSyncedAt.reset();
    p.thumbnailUrl.reset();
    const QVariantMap row = p.toDBRow();
    QCOMPARE(row.keys(), (QStringList{"channel", "channel_url", "created_at", "last_synced_at", "thumbnail_url",
                                      "title", "updated_at", "url", "uuid"}));
    QVERIFY(row.value(QStringLiteral("last_synced_at")).isNull());
    QVERIFY(row.value(QStringLiteral("thumbnail_url")).isNull());
    QCOMPARE(row.value(QStringLiteral("updated_at")), QVariant(QStringLiteral("2024-06-01T12:00:00.500")));
    const auto back = CustomPlaylist::fromJson(row);
    QVERIFY(back);
    QCOMPARE(back->toDBRow(), row);
  }

  // Only the integer 1 counts as deleted. The values 2, null, a missing column and the text "1"
  // all read as false, and none of them rejects the row.
  void itemDeletedFlag_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("1") << QVariant(qint64(1)) << true;
    QTest::newRow("0") << QVariant(qint64(0)) << false;
    QTest::newRow("2") << QVariant(qint64(2)) << false;
    QTest::newRow("null") << QVariant() << false;
    QTest::newRow("missing") << kRemove << false;
    QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << false;
  }
  void itemDeletedFlag() {
    QFETCH(QVariant, value);
    QFETCH(bool, deleted);
    const auto item =
        CustomPlaylistItem::fromJson(withColumn(itemRow(), QStringLiteral("is_deleted_from_upstream"), value));
    QVERIFY(item);
    QCOMPARE(item->isDeletedFromUpstream, deleted);
  }

  // sort_order must be an integer: text "3" and real 3.0 fail just like a missing column. A
  // numeric created_at fails, while an unparsable word is accepted, as with the playlist time
  // columns. A null url is accepted.
  void itemRowKinds_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("uuid missing") << "uuid" << kRemove << false;
    QTest::newRow("playlist_uuid as number") << "playlist_uuid" << QVariant(qint64(1)) << false;
    QTest::newRow("title null") << "title" << QVariant() << false;
    QTest::newRow("sort_order as text") << "sort_order" << QVariant(QStringLiteral("3")) << false;
    QTest::newRow("sort_order missing") << "sort_order" << kRemove << false;
    QTest::newRow("sort_order as real") << "sort_order" << QVariant(3.0) << false;
    QTest::newRow("created_at as number") << "created_at" << QVariant(qint64(1)) << false;
    QTest::newRow("created_at a word") << "created_at" << QVariant(QStringLiteral("soon")) << true;
    QTest::newRow("url null") << "url" << QVariant() << true;
  }
  void itemRowKinds() {
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    StdoutCapture capture;
    const auto item = CustomPlaylistItem::fromJson(withColumn(itemRow(), column, value));
    QCOMPARE(item.has_value(), accepted);
    // A rejected item logs under its own type's prefix, which tells it apart from playlist
    // rejections.
    if (!item) QVERIFY(capture.text().contains(QStringLiteral("CustomPlaylistItem.fromJson: bad row: ")));
  }

  // Setting the flag true must come back as qint64 1, the only value itemDeletedFlag reads as
  // deleted, so the round trip is stable. The row has eleven keys, again without the row id, and a
  // reset created_at is written as null.
  void itemRowRoundTrip() {
    CustomPlaylistItem item = CustomPlaylistItem::fromJson(itemRow()).value();
    QCOMPARE(item.sortOrder, qint64(3));
    item.isDeletedFromUpstream = true;
    item.createdAt.reset();
    const QVariantMap row = item.toDBRow();
    QCOMPARE(row.keys(),
             (QStringList{"channel", "channel_url", "created_at", "is_deleted_from_upstream", "playlist_uuid",
                          "sort_order", "thumbnail_url", "title", "updated_at", "url", "uuid"}));
    QCOMPARE(row.value(QStringLiteral("is_deleted_from_upstream")), QVariant(qint64(1)));
    QCOMPARE(row.value(QStringLiteral("sort_order")), QVariant(qint64(3)));
    QVERIFY(row.value(QStringLiteral("created_at")).isNull());
    const auto back = CustomPlaylistItem::fromJson(row);
    QVERIFY(back);
    QCOMPARE(back->toDBRow(), row);
  }

  // A stored uuid is kept only when one is passed and it is not empty. Otherwise a new lowercase
  // version-4 uuid is generated, which is what the regular expression below checks.
  void fromFetchedPlaylist_data() {
    QTest::addColumn<bool>("hasUuid");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<bool>("keeps");
    QTest::newRow("import makes a UUID") << false << "" << false;
    QTest::newRow("refresh keeps the stored UUID") << true << kPlaylistUuid << true;
    QTest::newRow("empty UUID is none") << true << "" << false;
  }
  void fromFetchedPlaylist() {
    QFETCH(bool, hasUuid);
    QFETCH(QString, uuid);
    QFETCH(bool, keeps);
    const QDateTime created(QDate(2024, 5, 1), QTime(12, 0));
    const QDateTime updated(QDate(2024, 6, 1), QTime(12, 0));
    // Taken before the call, so lastSyncedAt must lie between this and a time read afterwards.
    // This shows that lastSyncedAt is stamped with the current time and not copied from the
    // updated argument.
    const QDateTime before = QDateTime::currentDateTime();
    const CustomPlaylist p = CustomPlaylist::fromYoutubePlaylist(
        created, fetched(QStringLiteral("PLabc_-9")), QStringLiteral("https://i.ytimg.com/vi/x/hqdefault.jpg"), updated,
        hasUuid ? std::optional<QString>(uuid) : std::nullopt);
    if (keeps)
      QCOMPARE(p.uuid, uuid);
    else
      QVERIFY2(
          QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
              .match(p.uuid)
              .hasMatch(),
          qPrintable(p.uuid));
    QCOMPARE(p.title, QStringLiteral("তাফসীর সিরিজ"));
    QCOMPARE(p.channel, std::optional<QString>(QStringLiteral("Channel")));
    // The id "PLabc_-9" goes into the url unchanged, because letters, digits, underscore and
    // hyphen need no percent-encoding.
    QCOMPARE(p.url, std::optional<QString>(QStringLiteral("https://www.youtube.com/playlist?list=PLabc_-9")));
    QCOMPARE(p.thumbnailUrl, std::optional<QString>(QStringLiteral("https://i.ytimg.com/vi/x/hqdefault.jpg")));
    QCOMPARE(p.createdAt, std::optional<QDateTime>(created));
    QCOMPARE(p.updatedAt, std::optional<QDateTime>(updated));
    QVERIFY(p.lastSyncedAt && *p.lastSyncedAt >= before && *p.lastSyncedAt <= QDateTime::currentDateTime());
    // The fetched playlist carries only an author name, and channelUrl stays unset.
    QVERIFY(!p.channelUrl);
  }

  // The characters & and = in an id are percent-encoded (%26, %3D), so the id stays one list value
  // instead of adding a v query key. Null created, thumbnail and updated arguments are allowed.
  void playlistIdCannotAddQueryKeys() {
    const CustomPlaylist p = CustomPlaylist::fromYoutubePlaylist(std::nullopt, fetched(QStringLiteral("PL1&v=x")),
                                                                 std::nullopt, std::nullopt);
    QCOMPARE(p.url, std::optional<QString>(QStringLiteral("https://www.youtube.com/playlist?list=PL1%26v%3Dx")));
  }

  // The album id is the pinned kPlaylistId derived from the uuid, not the row id 1. The uuid is
  // also carried in english and customPlaylistUuid, and the album keeps a copy of the whole
  // playlist. Status, language and type are the fixed values expected for a custom playlist album.
  void playlistAsAlbum() {
    const CustomPlaylist p = CustomPlaylist::fromJson(playlistRow()).value();
    const MediaAlbum a = MediaAlbum::fromCustomPlaylist(p);
    QCOMPARE(a.id, kPlaylistId);
    QCOMPARE(a.title, p.title);
    QCOMPARE(a.english, std::optional<QString>(kPlaylistUuid));
    QCOMPARE(a.thumbnailUrl, p.thumbnailUrl);
    QCOMPARE(a.status, QStringLiteral("published"));
    QCOMPARE(a.language, std::optional<QString>(QStringLiteral("en")));
    QCOMPARE(a.type, 1);
    QVERIFY(a.isCustom);
    QCOMPARE(a.customPlaylistUuid, std::optional<QString>(kPlaylistUuid));
    QVERIFY(a.customPlaylist);
    QCOMPARE(a.customPlaylist->uuid, kPlaylistUuid);
  }

  // Which art an item shows (its own when listed through its playlist, the
  // playlist's when looked up by UUID) is the lookups' choice:
  // tst_media_queries' playlistImportAndLookups reads it from stored rows.
  void itemAsContent() {
    // The thumbnail, album id and album title are passed in by the caller, so the content does not
    // look the playlist up itself.
    const QString thumbnail = QStringLiteral("https://i.ytimg.com/vi/abc/hqdefault.jpg");
    const CustomPlaylistItem item = CustomPlaylistItem::fromJson(itemRow()).value();
    const QDateTime before = QDateTime::currentDateTime();
    const MediaContent c =
        MediaContent::fromCustomPlaylistItem(thumbnail, kPlaylistId, QStringLiteral("তাফসীর সিরিজ"), item);
    QCOMPARE(c.id, kItemId);
    QCOMPARE(c.title, QStringLiteral("Video 1"));
    QCOMPARE(c.english, std::optional<QString>(kItemUuid));
    QCOMPARE(c.albumEnglish, std::optional<QString>(kPlaylistUuid));
    QCOMPARE(c.albumId, kPlaylistId);
    QCOMPARE(c.albumTitle, std::optional<QString>(QStringLiteral("তাফসীর সিরিজ")));
    QCOMPARE(c.fileFormat, FileFormat::M4A);
    QCOMPARE(c.type, 1);
    QVERIFY(c.isYoutubeItem);
    QCOMPARE(c.youtubeUrl, item.url);
    QCOMPARE(c.cpItemUuid, std::optional<QString>(kItemUuid));
    QCOMPARE(c.thumbnail, thumbnail);
    QCOMPARE(c.thumbnailUrl, item.thumbnailUrl);
    // A fetched item has no known length, so its duration is zero seconds, and createdAt is
    // stamped at conversion time rather than taken from the row.
    QCOMPARE(c.duration, std::optional<std::chrono::seconds>(std::chrono::seconds(0)));
    QVERIFY(c.createdAt && *c.createdAt >= before);
    // The fields used only by streamed, Quran-linked or site content stay empty for a YouTube
    // item.
    QVERIFY(!c.streamUrl && !c.surah && !c.postId && !c.site);

    // The key joins "media-content-yt-", the item id, the album id and the item uuid with hyphens.
    // The activity built from the content must produce the same key, so the activity can later
    // find its content.
    QCOMPARE(c.toKey(), QStringLiteral("media-content-yt-2062677306824789-3972358318495601-") + kItemUuid);
    QCOMPARE(MediaActivity::newFromContent(c).toContentKey(), c.toKey());
    // The album folder is named by the playlist uuid and the file by the item uuid with ".m4a",
    // which matches fileFormat M4A.
    QCOMPARE(c.getLocalAlbumPath(QStringLiteral("/m")), QStringLiteral("/m/") + kPlaylistUuid);
    QCOMPARE(c.getLocalContentPath(QStringLiteral("/m")),
             QStringLiteral("/m/") + kPlaylistUuid + QLatin1Char('/') + kItemUuid + QStringLiteral(".m4a"));
    // The download uri of a YouTube item is its watch url; an empty QuranData is enough here.
    QCOMPARE(QCoro::waitFor(c.getDownloadUri(QuranData::empty()))->toString(),
             QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk"));
  }

  // A playlist uuid of ".." or one containing "/" blanks both the album and the content path. An
  // item uuid containing "/" keeps the album path but blanks the content path.
  void itemWithUnsafeUuids_data() {
    QTest::addColumn<QString>("playlistUuid");
    QTest::addColumn<QString>("itemUuid");
    QTest::addColumn<bool>("albumPathKept");
    QTest::newRow("playlist ..") << ".." << kItemUuid << false;
    QTest::newRow("playlist with /") << "../../home" << kItemUuid << false;
    QTest::newRow("item with /") << kPlaylistUuid << "../../../bin/sh" << true;
  }
  void itemWithUnsafeUuids() {
    QFETCH(QString, playlistUuid);
    QFETCH(QString, itemUuid);
    QFETCH(bool, albumPathKept);
    CustomPlaylistItem item = CustomPlaylistItem::fromJson(itemRow()).value();
    item.playlistUuid = playlistUuid;
    item.uuid = itemUuid;
    // Empty thumbnail and title and album id 1, because only the two uuids feed the paths.
    const MediaContent c = MediaContent::fromCustomPlaylistItem(QString(), 1, QString(), item);
    // Started after the conversion, so the refusal message must come from the path getters
    // themselves.
    StdoutCapture capture;
    QCOMPARE(c.getLocalAlbumPath(QStringLiteral("/m")).isEmpty(), !albumPathKept);
    // Every row blanks the content path: it needs both segments, and each row has one refused
    // segment.
    QCOMPARE(c.getLocalContentPath(QStringLiteral("/m")), QString());
    QVERIFY(capture.text().contains(QStringLiteral("refused path segment")));
  }
};

// Creates a QCoreApplication and runs the private slots in the order they are declared, each _data
// slot supplying rows for the slot of the same name.
QTEST_GUILESS_MAIN(TestCustomPlaylist)
#include "tst_custom_playlist.moc"
