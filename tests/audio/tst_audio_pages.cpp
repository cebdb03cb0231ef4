// The rules of the audio screens: the home's grids and resume card, the album
// page's header, rows, menus, search and deletions, and the reciter list.
#include "fake_audio_player.h"
#include "test_content_db.h"
#include "test_env.h"

#include "audio/download/media_download_provider.h"
#include "audio/pages/album_track_model.h"
#include "audio/pages/page_album_contents_state.h"
#include "audio/pages/page_audio_state.h"
#include "audio/pages/page_qari_list_state.h"
#include "audio/player/audio_player.h"
#include "audio/provider/media_provider_audioplayers.h"
#include "store/file_util/file_util.h"
#include "store/file_util/file_util_media.h"
#include "store/helper/extensions.h"
#include "store/helper/global.h"
#include "store/helper/methods_db.h"
#include "store/helper/methods_db_media.h"
#include "store/helper/os_specific.h"
#include "store/helper/user_pref.h"
#include "store/model/media/media_ids.h"
#include "store/repo/repo.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Registers TrackMenuInput with the meta-type system so trackMenu_data can use it as a QTest
// column and trackMenu can read it back with QFETCH.
Q_DECLARE_METATYPE(TrackMenuInput)

namespace {

// Builds an in-memory album titled "Album <id>"; english is set only when given, so album(9, "bn")
// keeps the default english, and the directory guard then expects the folder "9".
MediaAlbum album(qint64 id, const QString &language, const QString &english = QString()) {
  MediaAlbum a;
  a.id = id;
  a.title = QStringLiteral("Album ") + QString::number(id);
  a.language = language;
  if (!english.isEmpty()) a.english = english;
  return a;
}

// A custom album with an empty language and the given playlist uuid; an empty uuid is the case
// albumMenu and albumDirectoryGuard expect to be cut down or refused.
MediaAlbum custom(qint64 id, const QString &uuid) {
  MediaAlbum a = album(id, QString());
  a.isCustom = true;
  a.customPlaylistUuid = uuid;
  return a;
}

// Keeps the input order, so grid comparisons check order as well as membership.
QList<qint64> ids(const QList<MediaAlbum> &albums) {
  QList<qint64> out;
  for (const MediaAlbum &a : albums) out << a.id;
  return out;
}

// Only id, album id and title are set; duration and the rest keep their defaults, which
// headerLines and headerDurationIsBengali rely on for the tracks they leave untouched.
MediaContent track(qint64 id, qint64 albumId, const QString &title = QStringLiteral("t")) {
  MediaContent c;
  c.id = id;
  c.albumId = albumId;
  c.title = title;
  return c;
}

// The relative path is "q<id>", so reciter 3 maps to "<root>/Quran/q3" in reciterAlbumDirectory.
Qari qari(int id, const QString &name, int section, bool home, const QString &letter) {
  Qari q;
  q.id = id;
  q.name = name;
  q.sectionId = section;
  q.home = home;
  q.letter = letter;
  q.relativePath = QStringLiteral("q") + QString::number(id);
  return q;
}

// Two sections and seven reciters whose letters are out of id order, so sorting shows up: section
// 1 holds reciters 1 to 4 with letters c, a, a, b, and 4 is not on the home page; section 2 has
// letters z, a, m but is expected in name-descending order. Reciter 1's name has a second line for
// the search and subtitle tests.
QuranData catalogue() {
  QuranData d;
  QariSection one;
  one.id = 1;
  one.name = QStringLiteral("Famous");
  QariSection two;
  two.id = 2;
  two.name = QStringLiteral("Others");
  d.sections = {{QStringLiteral("1"), one}, {QStringLiteral("2"), two}};
  // Abel and Bela share letter "a" and appear in that order, which is the tie the sort test
  // expects to keep.
  const QList<Qari> all{qari(1, QStringLiteral("Cara\nSecond line"), 1, true, QStringLiteral("c")),
                        qari(2, QStringLiteral("Abel"), 1, true, QStringLiteral("a")),
                        qari(3, QStringLiteral("Bela"), 1, true, QStringLiteral("a")),
                        qari(4, QStringLiteral("Hidden"), 1, false, QStringLiteral("b")),
                        qari(5, QStringLiteral("Mira"), 2, true, QStringLiteral("z")),
                        qari(6, QStringLiteral("Zed"), 2, true, QStringLiteral("a")),
                        qari(7, QStringLiteral("Amal"), 2, true, QStringLiteral("m"))};
  // Reciters are keyed by their id as text, in the same way the sections are keyed "1" and "2".
  for (const Qari &q : all) d.qaris.append({QString::number(q.id), q});
  return d;
}

// Takes only the first line of each name, e.g. "Cara\nSecond line" gives "Cara", so expected lists
// name single lines.
QStringList names(const QList<Qari> &qaris) {
  QStringList out;
  for (const Qari &q : qaris) out << q.name.section(QLatin1Char('\n'), 0, 0);
  return out;
}

// A fixed timestamp with a two-digit minute, e.g. iso(5) gives "2026-01-01T00:05:00.000Z"; item n
// of an album gets minute n, so its items have distinct creation times.
QString iso(int minute) { return QStringLiteral("2026-01-01T00:%1:00.000Z").arg(minute, 2, 10, QLatin1Char('0')); }

// A file even root cannot remove (the immutable attribute); false where the
// file system or the user's rights do not allow it.
bool setImmutable(const QString &path, bool on) {
  // Read-only is enough: the flag ioctls act on the open descriptor, not on the file's data.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  // Reads the current flags first so only the immutable bit changes and every other attribute is
  // written back as it was.
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    // Sets or clears just FS_IMMUTABLE_FL in the copy that was read.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  // False if either ioctl failed; the descriptor is closed in both cases before returning.
  return ok;
}

// A program path that does not exist; missingOpenerIsSaid installs it as the link opener and
// expects it quoted in the toast.
const QString kNoOpener = QStringLiteral("/nonexistent/opener");

} // namespace

// Album, home and reciter-list rules, checked against sample databases set up once in
// initTestCase; init() empties the media root before each test, so files on disk exist only where
// a test writes them.
class TestAudioPages : public QObject {
  Q_OBJECT

  QTemporaryDir m_dbDir;
  // Takes connections and never answers: a download from it runs until stopped.
  QTcpServer m_silent;

  // Every test file path is built under this root; init() wipes and recreates it.
  static QString mediaRoot() { return FileUtilMedia::shared().rootMediaDirPath(); }

  // Inserts an album row and `items` content rows straight into the main database; item ids are
  // id*100+n, e.g. 96001 to 96003 for album 960. Each item's english is "item-n" with extension
  // mp3, and the tests put files at "<root>/<album english>/item-n.mp3" for these rows.
  void insertAlbum(qint64 id, const QString &english, int items,
                   const QString &streamBase = QStringLiteral("http://127.0.0.1:9/")) {
    // The album's english, e.g. "page-album", is the folder name the tests write files into.
    QVariantMap row{{QStringLiteral("id"), id},
                    {QStringLiteral("title"), QStringLiteral("পাতা অ্যালবাম ") + QString::number(id)},
                    {QStringLiteral("english"), english},
                    {QStringLiteral("album_type"), QStringLiteral("audiobook")},
                    {QStringLiteral("language"), QStringLiteral("bn")},
                    {QStringLiteral("author_id"), 1},
                    {QStringLiteral("status"), QStringLiteral("published")},
                    {QStringLiteral("created_at"), iso(0)},
                    {QStringLiteral("updated_at"), iso(0)}};
    // A QVERIFY here returns from this helper only; the failure is still recorded for the running
    // test.
    QVERIFY(QCoro::waitFor(DatabaseMethods::tryInsert(*Repo::shared().dbMain, QStringLiteral("media_albums"), row)) > 0);
    for (int n = 1; n <= items; ++n) {
      // The title holds literal "<b>" markup so the search and highlight checks can show that
      // remote markup is treated as text.
      QVariantMap item{{QStringLiteral("id"), id * 100 + n},
                       {QStringLiteral("title"), QStringLiteral("<b>পর্ব</b> ") + QString::number(n)},
                       {QStringLiteral("english"), QStringLiteral("item-") + QString::number(n)},
                       {QStringLiteral("content_type"), QStringLiteral("audio")},
                       {QStringLiteral("album_id"), id},
                       {QStringLiteral("stream_url"), streamBase + QString::number(n)},
                       {QStringLiteral("file_extension"), QStringLiteral("mp3")},
                       {QStringLiteral("duration"), 1800},
                       {QStringLiteral("status"), QStringLiteral("published")},
                       {QStringLiteral("created_at"), iso(n)},
                       {QStringLiteral("updated_at"), iso(n)}};
      // Inserted one by one, so a failed insert stops the loop at that item.
      QVERIFY(QCoro::waitFor(DatabaseMethods::tryInsert(*Repo::shared().dbMain, QStringLiteral("media_contents"), item)) >
              0);
    }
  }

  // Creates the parent folders, then a three-byte file; the tests check only whether it exists.
  static void writeFile(const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("ID3");
  }

  // An album missing from the database comes back as a default MediaAlbum rather than an empty
  // optional.
  static MediaAlbum stored(qint64 id) {
    const auto a = QCoro::waitFor(Methods::getMediaAlbum(id));
    return a.value_or(MediaAlbum{});
  }

  // A page state on its own holders, loaded.
  struct Page {
    // Each Page owns its own download provider, player and state, so no test shares them; members
    // are destroyed in reverse order, the state first, before the services it points to.
    std::unique_ptr<MediaDownloadProvider> downloads{new MediaDownloadProvider(nullptr)};
    // The factory hands the provider a FakeAudioPlayer, so playback runs without real audio
    // output.
    std::unique_ptr<MediaProviderAudioplayers> player{
        new MediaProviderAudioplayers(nullptr, [] { return std::make_unique<FakeAudioPlayer>(); })};
    std::unique_ptr<PageAlbumContentsState> state{new PageAlbumContentsState};
    explicit Page(const MediaAlbum &a) {
      // /bin/true exits at once, so any external player program the provider starts does nothing.
      player->setMpvProgram(QStringLiteral("/bin/true"));
      // Connectivity is always reported as available, so downloads start without a network check.
      downloads->setConnectivityCheck([]() -> QCoro::Task<bool> { co_return true; });
      // Services are attached before setAlbum and the load, which use them to read download and
      // playing state.
      state->useServices(downloads.get(), player.get());
      state->setAlbum(a);
      // Blocks until the first load finishes, so contents, rows and flags are ready once the
      // constructor returns.
      QCoro::waitFor(state->initialLoad());
    }
    // Plays the album's first item with the whole album as the play list; an empty optional from
    // playPauseResumeFromList means no error.
    void play(const MediaAlbum &a) {
      const QList<MediaContent> list = QCoro::waitFor(Methods::getContents(a));
      QVERIFY(!list.isEmpty());
      QVERIFY(!QCoro::waitFor(player->playPauseResumeFromList(list.first(), list)).has_value());
      QVERIFY(player->isPlaying());
    }
  };

private slots:
  // Order matters: file utilities and preferences are initialised before the sample databases are
  // opened, and the albums are inserted only after that.
  void initTestCase() {
    QVERIFY(!QCoro::waitFor(FileUtil::shared().initFromMain()));
    QCoro::waitFor(FileUtilMedia::shared().initFromMain());
    UserPref::resetForTest();
    QCoro::waitFor(UserPref::shared().initFromMain());
    QVERIFY(m_dbDir.isValid());
    // The sample databases live in the temporary folder and are removed with it; a returned string
    // is the reason they could not be set up.
    const std::optional<QString> error = useSampleDatabases(m_dbDir, false);
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    // Albums with three, two and zero items cover a partial download, a listened toggle and an
    // empty album.
    insertAlbum(960, QStringLiteral("page-album"), 3);
    insertAlbum(961, QStringLiteral("other-album"), 2);
    insertAlbum(962, QStringLiteral("empty-album"), 0);
    // Port 0 lets the system pick a free port, read back below with serverPort().
    QVERIFY(m_silent.listen(QHostAddress::LocalHost, 0));
    // Each accepted socket is parented to the server and never read or written, so it stays open
    // and a download from it waits until cancelled.
    connect(&m_silent, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *held = m_silent.nextPendingConnection()) held->setParent(&m_silent);
    });
    // Album 963 streams its single item from the silent server, which tapAgainCancelsDownload
    // needs.
    insertAlbum(963, QStringLiteral("silent-album"), 1,
                QStringLiteral("http://127.0.0.1:%1/").arg(m_silent.serverPort()));
  }

  // Removing and recreating the root means no test sees files or folders left by another.
  void init() {
    QDir(mediaRoot()).removeRecursively();
    QDir().mkpath(mediaRoot());
  }

  // --- audio home ---------------------------------------------------------

  void homeLayout_data() {
    // 801 gives three columns and 800 gives two, so three columns start only above 800; cards are
    // 200 wide at 800 and above and 170 at 400.
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("card");
    QTest::newRow("801 wide") << 801.0 << 3 << 200.0;
    QTest::newRow("800 wide") << 800.0 << 2 << 200.0;
    QTest::newRow("400 wide") << 400.0 << 2 << 170.0;
    QTest::newRow("1000 wide") << 1000.0 << 3 << 200.0;
  }
  void homeLayout() {
    QFETCH(double, width);
    QFETCH(int, columns);
    QFETCH(double, card);
    // Both are pure functions of the width, so no state is built.
    QCOMPARE(PageAudioState::columnsFor(width), columns);
    QCOMPARE(PageAudioState::cardWidthFor(width), card);
  }

  // Grids for one segment: the pinned grid, then the album grid with the custom album and the
  // Quran entry after the server albums.
  void homeGrids_data() {
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QList<qint64>>("pinnedGrid");
    QTest::addColumn<QList<qint64>>("albumGrid");
    // The Quran entry is expected as the album grid's last id.
    const qint64 quran = MediaIds::kQuranAlbumId;
    // Albums: 1 bn pinned, 2 bn, 3 en pinned; custom 70.
    QTest::newRow("all: every album once") << QStringLiteral("all") << QList<qint64>{1, 3} << QList<qint64>{2, 70, quran};
    // Album 3 is English, so "bn" drops it from both grids.
    QTest::newRow("bn") << QStringLiteral("bn") << QList<qint64>{1} << QList<qint64>{2, 70, quran};
    // The only English album is pinned: the album grid is empty, with no custom or Quran entry.
    QTest::newRow("en, nothing unpinned") << QStringLiteral("en") << QList<qint64>{3} << QList<qint64>{};
  }
  // The pinned ids are {3, 1} but the "all" pinned grid is {1, 3}, so the grid follows the album
  // list's order, not the pin order.
  void homeGrids() {
    QFETCH(QString, segment);
    QFETCH(QList<qint64>, pinnedGrid);
    QFETCH(QList<qint64>, albumGrid);
    const QList<MediaAlbum> albums{album(1, "bn"), album(2, "bn"), album(3, "en")};
    const QList<MediaAlbum> customs{custom(70, "u-70")};
    const QList<qint64> pinned{3, 1};
    // The final flag selects the pinned grid when true and the album grid when false.
    QCOMPARE(ids(PageAudioState::listAlbums(albums, customs, pinned, segment, true)), pinnedGrid);
    const QList<MediaAlbum> grid = PageAudioState::listAlbums(albums, customs, pinned, segment, false);
    QCOMPARE(ids(grid), albumGrid);
    // The trailing Quran entry takes the segment as its language text, e.g. "all" or "bn".
    if (!grid.isEmpty()) QCOMPARE(grid.last().languageText(), segment);
  }

  // A pin for an album outside the segment's language neither shows it as pinned nor puts it in
  // the album grid.
  void homePinnedOtherLanguage() {
    // Pinned but English: in neither grid of "bn".
    const QList<MediaAlbum> albums{album(1, "en"), album(2, "bn")};
    QVERIFY(PageAudioState::listAlbums(albums, {}, {1}, "bn", true).isEmpty());
    QVERIFY(!ids(PageAudioState::listAlbums(albums, {}, {1}, "bn", false)).contains(1));
  }

  // The home's list: each grid cut into rows of the column count, the last
  // row short; "No albums found" in place of an empty album grid.
  void homeRows_data() {
    // Pinned and grid albums are built from counts; the shape and span strings list one value per
    // row.
    QTest::addColumn<int>("pinnedCount");
    QTest::addColumn<int>("gridCount");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("shape"); // per row: its card count, or n for "No albums found"
    QTest::addColumn<QString>("spans");
    // Five albums in two columns make rows of 2, 2, 1, yet the short last row still spans 2.
    QTest::newRow("2 columns, odd grid") << 0 << 5 << 2 << "2 2 1" << "2 2 2";
    // Pinned and grid albums never share a row: four pinned in three columns make 3 and 1, then
    // the six grid albums make 3 and 3.
    QTest::newRow("3 columns, pinned then grid") << 4 << 6 << 3 << "3 1 3 3" << "3 3 3 3";
    // With fewer albums than columns the row spans only its card count, 2 rather than 3.
    QTest::newRow("grid shorter than a row") << 0 << 2 << 3 << "2" << "2";
    QTest::newRow("one album only") << 1 << 1 << 3 << "1 1" << "1 1";
    // An empty album grid becomes one "No albums found" row with span 0.
    QTest::newRow("empty grid") << 2 << 0 << 2 << "2 n" << "2 0";
    // 200 albums in three columns make 66 rows of 3 (198 albums) and a last row of 2, 67 rows in
    // all, each spanning 3.
    QTest::newRow("200 albums") << 0 << 200 << 3 << QString("3 ").repeated(66) + "2" << QString("3 ").repeated(67).trimmed();
  }
  void homeRows() {
    QFETCH(int, pinnedCount);
    QFETCH(int, gridCount);
    QFETCH(int, columns);
    QFETCH(QString, shape);
    QFETCH(QString, spans);
    QList<MediaAlbum> pinned, grid;
    QList<qint64> pinnedIds;
    for (int i = 0; i < pinnedCount; ++i) {
      pinned << album(100 + i, "bn");
      pinnedIds << 100 + i;
    }
    for (int i = 0; i < gridCount; ++i) grid << album(500 + i, "bn");
    // The pinned ids decide which cards carry the badge; the column count decides the row length.
    const QList<AudioHomeRow> rows = AudioHomeModel::albumRows(pinned, grid, pinnedIds, columns);
    QStringList gotShape, gotSpans, order;
    for (const AudioHomeRow &row : rows) {
      // A noAlbums row is recorded as "n", whatever cells it holds.
      gotShape << (row.kind == AudioHomeRow::Kind::noAlbums ? QStringLiteral("n") : QString::number(row.cells.size()));
      gotSpans << QString::number(row.span);
      for (const QVariant &cell : row.cells) {
        const QVariantMap c = cell.toMap();
        // Pinned cards carry the badge, the others not; the card opens its own album.
        QCOMPARE(c.value("pinned").toBool(), pinnedIds.contains(c.value("id").toLongLong()));
        // Each card's "album" value must hold the album with the card's own id.
        QCOMPARE(c.value("album").value<MediaAlbum>().id, c.value("id").toLongLong());
        order << c.value("id").toString();
      }
    }
    QCOMPARE(gotShape.join(' '), shape.trimmed());
    QCOMPARE(gotSpans.join(' '), spans);
    QStringList expected;
    for (const MediaAlbum &a : pinned + grid) expected << QString::number(a.id);
    QCOMPARE(order, expected); // row by row, in list order, each album once
    // When each list has one album, both rows are flagged single.
    if (pinnedCount == 1 && gridCount == 1) QVERIFY(rows[0].single && rows[1].single);
    // A grid with more than one album never ends in a single row, even when its last row has one
    // card, as with five albums in two columns.
    if (gridCount > 1) QVERIFY(!rows.last().single);
  }

  // With the flag false the result is one noContents row even though content exists; with it true
  // and no content it is noContents too; with two items it is a heading and one row per item.
  void homeLatestRows() {
    MediaContent c = track(1, 9, QStringLiteral("<b>New</b>"));
    QCOMPARE(AudioHomeModel::latestRows({c}, false).size(), 1);
    QCOMPARE(AudioHomeModel::latestRows({c}, false).first().kind, AudioHomeRow::Kind::noContents);
    QCOMPARE(AudioHomeModel::latestRows({}, true).first().kind, AudioHomeRow::Kind::noContents);
    const QList<AudioHomeRow> rows = AudioHomeModel::latestRows({c, track(2, 9, QStringLiteral("Two"))}, true);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].kind, AudioHomeRow::Kind::latestHeading);
    // The title is passed on with its markup as given.
    QCOMPARE(rows[1].latest.value("title").toString(), QStringLiteral("<b>New</b>"));
    // The index counts from 0, so the second item is 1.
    QCOMPARE(rows[2].latest.value("index").toInt(), 1);
    // No thumbnail: the default album art.
    QVERIFY(!rows[1].latest.value("thumbnail").toString().isEmpty());
  }

  // The bar shows only when there is a progress entry, download-all is on and the album is known
  // and not complete; -1 leaves the flag unset.
  void albumProgressBar_data() {
    QTest::addColumn<bool>("hasProgress");
    QTest::addColumn<int>("downloadingEntry"); // -1 none, 0 false, 1 true
    QTest::addColumn<int>("downloadedEntry");
    QTest::addColumn<bool>("shown");
    QTest::newRow("running, not complete") << true << 1 << 0 << true;
    QTest::newRow("no progress entry") << false << 1 << 0 << false;
    QTest::newRow("download-all off") << true << 0 << 0 << false;
    QTest::newRow("all-downloaded unknown") << true << 1 << -1 << false;
    QTest::newRow("complete") << true << 1 << 1 << false;
  }
  void albumProgressBar() {
    QFETCH(bool, hasProgress);
    QFETCH(int, downloadingEntry);
    QFETCH(int, downloadedEntry);
    QFETCH(bool, shown);
    MediaDownloadProvider d(nullptr);
    // Album 5 is the album id used by track(501, 5) below.
    if (downloadingEntry >= 0) d.setAlbumDownloadingStatus(5, downloadingEntry == 1);
    // Left unset, the album's downloaded state is unknown, which hides the bar.
    if (downloadedEntry >= 0) d.setAlbumDownloadStatus(5, downloadedEntry == 1);
    if (hasProgress) {
      // The progress map is filled by a first download request; an empty
      // connectivity answer ends it at once but keeps the entry.
      d.setConnectivityCheck([]() -> QCoro::Task<bool> { co_return false; });
      // The false connectivity answer ends the request at once without a transfer.
      QCoro::waitFor(d.downloadContent(track(501, 5), false, nullptr));
      // Set again after the request, so showsAlbumProgress sees the row's chosen value whatever
      // the request did to the flag.
      d.setAlbumDownloadingStatus(5, downloadingEntry == 1);
    }
    // Checks only the provider's maps for album 5; no page state is involved.
    QCOMPARE(PageAudioState::showsAlbumProgress(d, 5), shown);
  }

  // The first argument says whether the player is playing; the second is the playing item, the
  // third the last played one.
  void resumeCard() {
    MediaContent playing = track(1, 9, QStringLiteral("Now"));
    playing.thumbnail = QStringLiteral("http://127.0.0.1/a.png");
    const MediaContent last = track(2, 9, QString());

    // Playing: the card shows "Currently Playing" with the playing item's title and is marked
    // playing.
    const auto nowCard = PageAudioState::resumeCard(true, playing, last);
    QVERIFY(nowCard);
    QCOMPARE(nowCard->label, QStringLiteral("Currently Playing"));
    QCOMPARE(nowCard->title, QStringLiteral("Now"));
    QVERIFY(nowCard->playing);
    // Playing with no current item still gives a card, titled "...".
    QCOMPARE(PageAudioState::resumeCard(true, std::nullopt, last)->title, QStringLiteral("..."));

    // Paused: the player's record of the last played item, whatever it now is.
    const auto resume = PageAudioState::resumeCard(false, playing, last);
    QCOMPARE(resume->label, QStringLiteral("Resume"));
    QCOMPARE(resume->title, QStringLiteral("..."));
    // The last item has no thumbnail, yet the card's thumbnail is not empty.
    QVERIFY(!resume->thumbnail.isEmpty());
    // Paused with no last item gives no card at all.
    QVERIFY(!PageAudioState::resumeCard(false, playing, std::nullopt));
  }

  // --- album page ---------------------------------------------------------

  void headerLines_data() {
    // Type 1 yields header lines; type 3, the reciter album, yields none.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("tracks");
    QTest::addColumn<int>("listened");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QStringList>("lines");
    // An empty album still reports zero tracks and 0 / 0 listened, with no duration line.
    QTest::newRow("empty album") << 1 << 0 << 0 << qint64(0)
                                 << QStringList{QStringLiteral("Tracks: 0"), QStringLiteral("Listened Tracks: 0 / 0")};
    // Three tracks of 3 h 5 min, the first without a duration, total 2 × 11100 s = 22200 s, the 6
    // h 10 min given to toHumanTime.
    QTest::newRow("with duration")
        << 1 << 3 << 1 << qint64(3 * 3600 + 5 * 60)
        << QStringList{QStringLiteral("Tracks: 3"), QStringLiteral("Listened Tracks: 1 / 3"),
                       QStringLiteral("Duration: ") + DurationExtension::toHumanTime(std::chrono::seconds(2 * (3 * 3600 + 5 * 60)))};
    QTest::newRow("reciter album") << 3 << 3 << 1 << qint64(60) << QStringList{};
  }
  void headerLines() {
    QFETCH(int, type);
    QFETCH(int, tracks);
    QFETCH(int, listened);
    QFETCH(qint64, seconds);
    QFETCH(QStringList, lines);
    MediaAlbum a = album(9, "bn");
    a.type = type;
    QList<MediaContent> contents;
    QMap<QString, MediaActivity> activities;
    // One activity per track, keyed by the track's key; the first `listened` tracks are completed.
    for (int i = 0; i < tracks; ++i) {
      MediaContent c = track(i + 1, 9);
      c.duration = std::chrono::seconds(seconds);
      contents << c;
      MediaActivity act;
      act.isCompleted = i < listened;
      activities.insert(c.toKey(), act);
    }
    if (tracks > 0) contents[0].duration.reset(); // a missing duration counts 0
    // Duration is summed over the album's tracks and listened counts come from the activities map.
    QCOMPARE(PageAlbumContentsState::headerLinesFor(a, contents, activities), lines);
  }

  // Track 2 has no duration, so the total is 2 h 30 min; for a "bn" album it is written with a
  // zero-padded hour and units in the album's language.
  void headerDurationIsBengali() {
    MediaAlbum a = album(9, "bn");
    MediaContent c = track(1, 9);
    c.duration = std::chrono::seconds(2 * 3600 + 30 * 60);
    const QStringList lines = PageAlbumContentsState::headerLinesFor(a, {c, track(2, 9)}, {});
    QCOMPARE(lines.last(), QStringLiteral("Duration: 02 ঘণ্টা 30 মিনিট"));
  }

  void rowBackground_data() {
    // The highlight is kept until the scroll to the row ends; after that, a missing file dims the
    // row unless in stream mode.
    QTest::addColumn<bool>("highlightRow");
    QTest::addColumn<bool>("scrolled");
    QTest::addColumn<bool>("downloaded");
    QTest::addColumn<bool>("stream");
    QTest::addColumn<int>("background");
    QTest::newRow("flash before the scroll ends") << true << false << false << false << int(RowBackground::highlight);
    QTest::newRow("flash over") << true << true << true << false << int(RowBackground::normal);
    QTest::newRow("not downloaded") << false << false << false << false << int(RowBackground::dimmed);
    QTest::newRow("stream mode never dims") << false << false << false << true << int(RowBackground::normal);
    QTest::newRow("downloaded") << false << false << true << false << int(RowBackground::normal);
  }
  void rowBackground() {
    QFETCH(bool, highlightRow);
    QFETCH(bool, scrolled);
    QFETCH(bool, downloaded);
    QFETCH(bool, stream);
    QFETCH(int, background);
    // The enum is compared as int so the data rows can store it in an int column.
    QCOMPARE(int(AlbumTrackModel::rowBackground(highlightRow, scrolled, downloaded, stream)), background);
  }

  // Copy Download Link is last in all four rows; Download appears only when nothing is downloaded
  // or downloading.
  void trackMenu_data() {
    QTest::addColumn<TrackMenuInput>("input");
    QTest::addColumn<QStringList>("labels");
    TrackMenuInput fresh;
    QTest::newRow("not downloaded") << fresh
                                    << QStringList{"Mark as Listened", "Download", "Copy Download Link"};
    TrackMenuInput downloading;
    downloading.downloading = true;
    QTest::newRow("downloading") << downloading << QStringList{"Mark as Listened", "Copy Download Link"};
    TrackMenuInput stream;
    stream.streamMode = true;
    stream.listened = true;
    // Stream mode shows Play instead of the file actions, and a listened track offers to mark it
    // not listened.
    QTest::newRow("stream mode") << stream
                                 << QStringList{"Mark as Not-Listened", "Play", "Copy Download Link"};
    TrackMenuInput playing;
    playing.downloadedOn = true;
    playing.playing = true;
    playing.hasArticle = true;
    // A downloaded, playing track that narrates an article gets View Article, Pause, Share and
    // Delete before the link entry.
    QTest::newRow("downloaded, playing, narrates an article")
        << playing
        << QStringList{"Mark as Listened", "View Article", "Pause", "Share (File)", "Delete Local File",
                       "Copy Download Link"};
  }
  void trackMenu() {
    QFETCH(TrackMenuInput, input);
    QFETCH(QStringList, labels);
    QStringList got;
    // Only the labels are compared, in the order the menu lists them.
    for (const TrackMenuItem &item : AlbumTrackModel::trackMenu(input)) got << item.label;
    QCOMPARE(got, labels);
  }

  void progressRing_data() {
    // 0 and 1 percent show an indeterminate ring; from 2 up the ring shows the percentage.
    QTest::addColumn<int>("percent");
    QTest::addColumn<bool>("indeterminate");
    QTest::newRow("0") << 0 << true;
    QTest::newRow("1") << 1 << true;
    QTest::newRow("2") << 2 << false;
  }
  void progressRing() {
    QFETCH(int, percent);
    QFETCH(bool, indeterminate);
    QCOMPARE(AlbumTrackModel::indeterminate(percent), indeterminate);
  }

  // The title is escaped and each case-insensitive match is wrapped in a yellow span, keeping the
  // title's own case.
  void highlightEscapesRemoteText_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("rich");
    const QString open = QStringLiteral("<span style=\"background-color:#ffff00;color:#000000\">");
    QTest::newRow("markup in a title") << QStringLiteral("<img src=x>Talk") << QStringLiteral("talk")
                                       << QStringLiteral("&lt;img src=x&gt;") + open + QStringLiteral("Talk</span>");
    // The query is matched against the raw title, so "<b" finds its place in "a<b>"; the match is
    // escaped inside the span and the rest after it.
    QTest::newRow("query of markup") << QStringLiteral("a<b>") << QStringLiteral("<b")
                                     << QStringLiteral("a") + open + QStringLiteral("&lt;b</span>&gt;");
    // Both letters of "Aa" match "a", so there are two spans.
    QTest::newRow("every occurrence") << QStringLiteral("Aa") << QStringLiteral("a")
                                      << open + QStringLiteral("A</span>") + open + QStringLiteral("a</span>");
  }
  void highlightEscapesRemoteText() {
    QFETCH(QString, title);
    QFETCH(QString, query);
    QFETCH(QString, rich);
    // A static helper, so no model or page is built.
    QCOMPARE(AlbumTrackModel::highlightRich(title, query), rich);
  }

  // A server album's menu is open folder, resume playlist and delete local files; a custom album
  // with a uuid gets five entries, and one without a uuid three.
  void albumMenu() {
    QStringList server;
    for (const auto &item : PageAlbumContentsState::albumMenu(album(9, "bn"))) server << item.value;
    QCOMPARE(server, (QStringList{"open_local_directory", "resume_playlist", "delete_local_album_files"}));
    QCOMPARE(PageAlbumContentsState::albumMenu(custom(70, "u")).size(), 5);
    QCOMPARE(PageAlbumContentsState::albumMenu(custom(70, "")).size(), 3);
  }

  // Only item 2 of album 960 has a file, so the album counts as not downloaded while its count is
  // 3.
  void loadSearchAndFlags() {
    const MediaAlbum a = stored(960);
    writeFile(mediaRoot() + QStringLiteral("/page-album/item-2.mp3"));
    Page page(a);
    PageAlbumContentsState &s = *page.state;
    QCOMPARE(s.contents().size(), 3);
    // The default true makes a missing entry fail the check.
    QCOMPARE(page.downloads->albumDownloaded().value(960, true), false);
    QCOMPARE(page.downloads->albumContentsCount().value(960), 3);
    QCOMPARE(s.tracks()->count(), 3);
    const QModelIndex second = s.tracks()->index(1);
    // Row 1 has a file, so it offers play; row 0 has none and is dimmed.
    QCOMPARE(second.data(AlbumTrackModel::ShowPlayRole).toBool(), true);
    QCOMPARE(s.tracks()->index(0).data(AlbumTrackModel::BackgroundRole).toString(), QStringLiteral("dimmed"));
    QCOMPARE(s.downloadAllText(), QStringLiteral("Download all audio"));

    // The search runs on the raw title: "b> 3" occurs in item 3's "</b> 3" and in no other title.
    s.search(QStringLiteral("b> 3"));
    QCOMPARE(s.tracks()->count(), 1);
    // The remote title's markup is text, also in the highlighted form.
    QVERIFY(s.tracks()->index(0).data(AlbumTrackModel::RichTitleRole).toString().startsWith(QStringLiteral("&lt;b&gt;")));
    s.search(QStringLiteral("nothing like it"));
    // A search with no match empties the rows and shows the no-content state; clearing brings all
    // three back.
    QVERIFY(s.showNoContent());
    QCOMPARE(s.tracks()->count(), 0);
    s.clearSearch();
    QVERIFY(!s.showNoContent());
    QCOMPARE(s.tracks()->count(), 3);
  }

  // Tapping a row without a file starts its download; tapping it again
  // cancels it (and the album's download-all) and leaves no file behind.
  void tapAgainCancelsDownload() {
    // Album 963's one item streams from the silent server, so its download stays active until
    // cancelled.
    Page page(stored(963));
    PageAlbumContentsState &s = *page.state;
    QCOMPARE(s.contents().size(), 1);
    const QString key = s.contents().at(0).toKey();
    s.tapRow(0);
    // QTRY_VERIFY polls, letting the first tap's download get under way.
    QTRY_VERIFY(page.downloads->activeDownloads().contains(key));
    // Marks download-all as running, so the check below shows that the cancel also clears it.
    page.downloads->setAlbumDownloadingStatus(963, true);
    // After 50 ms the download must still be active, proving it waits on the server instead of
    // failing.
    QTest::qWait(50);
    QVERIFY2(page.downloads->activeDownloads().contains(key), "the silent server's download ended by itself");
    s.tapRow(0);
    QTRY_VERIFY(!page.downloads->activeDownloads().contains(key));
    // The default true makes a missing entry fail; it must be present and false.
    QCOMPARE(page.downloads->albumDownloadingStatus().value(963, true), false);
    QVERIFY(!page.downloads->contentDownloaded().value(key, false));
    // Polled, since the cancelled transfer may take a moment to remove its file.
    QTRY_VERIFY(QDir(mediaRoot() + QStringLiteral("/silent-album")).entryList(QDir::Files).isEmpty());
  }

  // With no tracks the album already reads as all downloaded, and the header has just the two
  // count lines.
  void emptyAlbum() {
    Page page(stored(962));
    QCOMPARE(page.state->downloadAllText(), QStringLiteral("All audio downloaded"));
    QCOMPARE(page.state->headerLines(),
             (QStringList{QStringLiteral("Tracks: 0"), QStringLiteral("Listened Tracks: 0 / 0")}));
  }

  // Toggles the first track's listened state; a second Page on the same album then sees the
  // change, so it is stored, not kept in the page.
  void listenedToggle() {
    const MediaAlbum a = stored(961);
    Page page(a);
    const MediaContent first = page.state->contents().first();
    QCoro::waitFor(page.state->toggleListened(first));
    QVERIFY(page.state->headerLines().at(1).startsWith(QStringLiteral("Listened Tracks: 1 / 2")));
    Page again(a);
    QCOMPARE(again.state->headerLines().at(1), QStringLiteral("Listened Tracks: 1 / 2"));
    QCoro::waitFor(again.state->toggleListened(first));
    // A second toggle makes the track not listened again.
    QCOMPARE(again.state->headerLines().at(1), QStringLiteral("Listened Tracks: 0 / 2"));
  }

  // --- deletions ----------------------------------------------------------

  void albumDirectoryGuard_data() {
    // Expected folder relative to the root; an empty value means the call refuses.
    QTest::addColumn<MediaAlbum>("album");
    QTest::addColumn<int>("tracks");
    QTest::addColumn<QString>("dir"); // relative to the root, "" refused
    // A server album's folder is its english name; without english it is its id, "9".
    QTest::newRow("server album") << album(9, "bn", "talks") << 2 << QStringLiteral("talks");
    QTest::newRow("server album without english") << album(9, "bn") << 2 << QStringLiteral("9");
    QTest::newRow("imported playlist") << custom(70, "abc-uuid") << 1 << QStringLiteral("abc-uuid");
    // Its folder is named by the playlist alone.
    QTest::newRow("imported playlist without tracks") << custom(70, "abc-uuid") << 0 << QStringLiteral("abc-uuid");
    // A server album with no tracks is refused.
    QTest::newRow("no tracks") << album(9, "bn", "talks") << 0 << QString();
    // Names of ".." or containing a separator are refused, so a deletion cannot leave the root or
    // reach a nested path.
    QTest::newRow("dot dot") << album(9, "bn", "..") << 2 << QString();
    QTest::newRow("separator") << album(9, "bn", "a/b") << 2 << QString();
    QTest::newRow("playlist without id") << custom(70, "") << 2 << QString();
  }
  void albumDirectoryGuard() {
    QFETCH(MediaAlbum, album);
    QFETCH(int, tracks);
    QFETCH(QString, dir);
    QString error;
    // Returns the absolute folder, or an empty string with a reason in error.
    const QString got = FileUtilMedia::albumDirectory(album, tracks, mediaRoot(), &error);
    if (dir.isEmpty()) {
      QVERIFY(got.isEmpty());
      QVERIFY(!error.isEmpty());
      // Nothing is removed and the reason comes back.
      writeFile(mediaRoot() + QStringLiteral("/keep/a.mp3"));
      // A value from deleteAlbumDirectory is the error; refused cases must return one.
      QVERIFY(FileUtilMedia::shared().deleteAlbumDirectory(album, tracks).has_value());
      QVERIFY(QFile::exists(mediaRoot() + QStringLiteral("/keep/a.mp3")));
    } else {
      QCOMPARE(got, mediaRoot() + QLatin1Char('/') + dir);
      // One file in the album folder and one in a neighbour, to show only the album's folder goes.
      writeFile(got + QStringLiteral("/a.mp3"));
      writeFile(mediaRoot() + QStringLiteral("/neighbour/b.mp3"));
      // No value means success, after which the folder is gone and the neighbour's file stays.
      QVERIFY(!FileUtilMedia::shared().deleteAlbumDirectory(album, tracks).has_value());
      QVERIFY(!QDir(got).exists());
      QVERIFY(QFile::exists(mediaRoot() + QStringLiteral("/neighbour/b.mp3")));
    }
  }

  // Swaps the shared catalogue for the test one and restores it at the end.
  void reciterAlbumDirectory() {
    const QuranData saved = Repo::shared().quranData;
    Repo::shared().quranData = catalogue();
    MediaAlbum a = qari(3, QStringLiteral("Bela"), 1, true, QStringLiteral("a")).toMediaAlbum();
    QString error;
    // A reciter album's folder is "Quran/" plus the reciter's relative path, "q3" for reciter 3.
    QCOMPARE(FileUtilMedia::albumDirectory(a, 114, mediaRoot(), &error), mediaRoot() + QStringLiteral("/Quran/q3"));
    // An id for a reciter outside the catalogue has no path, so the directory is refused.
    a.id = MediaIds::qariAlbumId(99); // not in the catalogue
    QVERIFY(FileUtilMedia::albumDirectory(a, 114, mediaRoot(), &error).isEmpty());
    Repo::shared().quranData = saved;
  }

  void deletingPlayingAlbumStopsIt_data() {
    // Deleting album 960 stops playback only when 960 is the playing album.
    QTest::addColumn<qint64>("playingAlbum");
    QTest::addColumn<bool>("stops");
    QTest::newRow("this album plays") << qint64(960) << true;
    QTest::newRow("another album plays") << qint64(961) << false;
  }
  void deletingPlayingAlbumStopsIt() {
    QFETCH(qint64, playingAlbum);
    QFETCH(bool, stops);
    // Both albums get all their files, so each counts as downloaded when the page loads.
    for (int n = 1; n <= 3; ++n) writeFile(mediaRoot() + QStringLiteral("/page-album/item-%1.mp3").arg(n));
    for (int n = 1; n <= 2; ++n) writeFile(mediaRoot() + QStringLiteral("/other-album/item-%1.mp3").arg(n));
    Page page(stored(960));
    page.play(stored(playingAlbum));

    // Removes the page album's files; the other album's files must stay.
    QCoro::waitFor(page.state->deleteLocalAlbumFiles());
    QVERIFY(!QFile::exists(mediaRoot() + QStringLiteral("/page-album/item-1.mp3")));
    QVERIFY(QFile::exists(mediaRoot() + QStringLiteral("/other-album/item-1.mp3")));
    QCOMPARE(page.player->isPlaying(), !stops);
    // The mini player has no deleted item to show.
    QCOMPARE(page.player->currentContent().has_value(), !stops);
    // No item of the deleted album stays in the player's list.
    for (const MediaContent &c : page.player->currentContents()) QVERIFY(c.albumId != 960);
    // The default true makes a missing entry fail; the first track must be recorded as not
    // downloaded.
    QVERIFY(!page.downloads->contentDownloaded().value(page.state->contents().first().toKey(), true));
  }

  // "Delete Local File": a file that could not be removed keeps its track
  // downloaded and says why.
  void trackDeleteReportsFailure_data() {
    QTest::addColumn<bool>("removable");
    QTest::newRow("removed") << true;
    QTest::newRow("cannot be removed") << false;
  }
  void trackDeleteReportsFailure() {
    // True writes a plain file; false writes a folder in its place, which the delete cannot remove
    // as a file.
    QFETCH(bool, removable);
    Page page(stored(961));
    const MediaContent first = page.state->contents().first();
    // The path the track's file is expected at, taken from the track itself.
    const QString path = first.getLocalContentPath();
    // A folder where the file should be: there, but no file to remove.
    if (removable) writeFile(path);
    else writeFile(path + QStringLiteral("/inside"));
    // Both the track and the album are marked downloaded first, so the test sees what the delete
    // changes.
    page.downloads->setContentDownloadStatus(first.toKey(), true);
    page.downloads->setAlbumDownloadStatus(961, true);
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    // "delete" is the menu value of Delete Local File.
    QCoro::waitFor(page.state->onMenuSelected(first, QStringLiteral("delete")));
    // On failure the track and album stay downloaded and the path still exists; on success all
    // three clear.
    QCOMPARE(page.downloads->contentDownloaded().value(first.toKey()), !removable);
    QCOMPARE(page.downloads->albumDownloaded().value(961), !removable);
    QCOMPARE(QFileInfo::exists(path), !removable);
    QCOMPARE(toasts.size(), removable ? 0 : 1);
    // The failure reaches the user as one toast whose text begins "error: ".
    if (!removable) QVERIFY(toasts.first().first().toString().startsWith(QStringLiteral("error: ")));
  }

  // "Delete Local Album Files": the files that stay keep their tracks
  // downloaded, each says why, and an album none of whose files went stays
  // complete. The player playing the album lets go only of the removed
  // tracks: the playing one keeps playing while its file stays.
  void albumFilesThatStayStayDownloaded_data() {
    // Track numbers whose files are made immutable, so they cannot be deleted.
    QTest::addColumn<QList<int>>("stuck");
    QTest::newRow("none stays") << QList<int>{};
    QTest::newRow("one of three stays") << QList<int>{1};
    QTest::newRow("every file stays") << QList<int>{1, 2, 3};
  }
  void albumFilesThatStayStayDownloaded() {
    QFETCH(QList<int>, stuck);
    for (int n = 1; n <= 3; ++n) writeFile(mediaRoot() + QStringLiteral("/page-album/item-%1.mp3").arg(n));
    // The guard clears the immutable bit when the test ends, skips or fails, so init() can later
    // remove the folder.
    auto release = qScopeGuard([&] {
      for (int n : stuck) setImmutable(mediaRoot() + QStringLiteral("/page-album/item-%1.mp3").arg(n), false);
    });
    // Needs rights and a file system that allow the immutable attribute; otherwise the test is
    // skipped.
    for (int n : stuck)
      if (!setImmutable(mediaRoot() + QStringLiteral("/page-album/item-%1.mp3").arg(n), true))
        QSKIP("no file here can be made impossible to remove");
    Page page(stored(960));
    // All three files exist, so the album loads as downloaded.
    QVERIFY(page.downloads->albumDownloaded().value(960));
    page.play(stored(960)); // track 1, the play list of all three
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    QCoro::waitFor(page.state->deleteLocalAlbumFiles());
    int errors = 0;
    // Each error toast adds one, a bool counting as 0 or 1.
    for (const QList<QVariant> &t : toasts) errors += t.first().toString().startsWith(QStringLiteral("error: "));
    // One error toast per file that stayed.
    QCOMPARE(errors, stuck.size());
    QStringList staying;
    for (int n = 1; n <= 3; ++n) {
      const MediaContent track = page.state->contents().at(n - 1);
      QCOMPARE(QFileInfo::exists(track.getLocalContentPath()), stuck.contains(n));
      QCOMPARE(page.downloads->contentDownloaded().value(track.toKey()), stuck.contains(n));
      if (stuck.contains(n)) staying << track.toKey();
    }
    // The album stays complete only when all three files stayed.
    QCOMPARE(page.downloads->albumDownloaded().value(960), stuck.size() == 3);
    QStringList listed;
    for (const MediaContent &c : page.player->currentContents()) listed << c.toKey();
    // The player's list keeps exactly the tracks whose files stayed, in album order.
    QCOMPARE(listed, staying);
    // Track 1 was playing, so playback continues only when its file stayed.
    QCOMPARE(page.player->isPlaying(), stuck.contains(1));
  }

  // An imported playlist that never had a track is deleted without a word
  // against it, its folder with it.
  void deletePlaylistWithoutTracks() {
    // A custom playlist with no tracks, whose folder holds a stray file.
    const MediaAlbum playlist = custom(77, QStringLiteral("u-empty"));
    writeFile(mediaRoot() + QStringLiteral("/u-empty/stray.m4a-abc123"));
    Page page(playlist);
    QVERIFY(page.state->contents().isEmpty());
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    // closeRequested tells the page to close after the delete.
    QSignalSpy closed(page.state.get(), &PageAlbumContentsState::closeRequested);
    QCoro::waitFor(page.state->deletePlaylist());
    QCOMPARE(closed.size(), 1);
    QCOMPARE(toasts.size(), 0);
    // The folder goes with the stray file in it.
    QVERIFY(!QDir(mediaRoot() + QStringLiteral("/u-empty")).exists());
  }

  // Opening the album's folder, and sharing a track whose file is gone, say
  // so when no program can open them, as every link does.
  void missingOpenerIsSaid_data() {
    // Both actions go through the link opener, replaced below by one that does not exist.
    QTest::addColumn<QString>("action");
    QTest::newRow("open local directory") << "open";
    QTest::newRow("share a missing file") << "share";
  }
  void missingOpenerIsSaid() {
    QFETCH(QString, action);
    OsSpecific::setOpenerForTest(kNoOpener);
    // Restores the opener to xdg-open however the test ends.
    const auto restore = qScopeGuard([] { OsSpecific::setOpenerForTest(QStringLiteral("xdg-open")); });
    // Only item 1 has a file, so contents().at(1), item 2, is the missing file shared below.
    writeFile(mediaRoot() + QStringLiteral("/page-album/item-1.mp3"));
    Page page(stored(960));
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    if (action == u"open") page.state->albumMenuSelected(QStringLiteral("open_local_directory"));
    else QCoro::waitFor(FileUtilMedia::shared().shareContent(page.state->contents().at(1)));
    QCOMPARE(toasts.size(), 1);
    // The toast names the opener that could not be started.
    QCOMPARE(toasts.first().first().toString(),
             QStringLiteral("Could not open url, err; ") + kNoOpener +
                 QStringLiteral(" could not be started, no program to open links is installed"));
  }

  // While download-all runs, deleting the album's files is refused: the file stays and a toast
  // says why.
  void deleteRefusedWhileDownloading() {
    writeFile(mediaRoot() + QStringLiteral("/page-album/item-1.mp3"));
    Page page(stored(960));
    page.downloads->setAlbumDownloadingStatus(960, true);
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    QCoro::waitFor(page.state->deleteLocalAlbumFiles());
    QVERIFY(QFile::exists(mediaRoot() + QStringLiteral("/page-album/item-1.mp3")));
    QCOMPARE(toasts.first().first().toString(), QStringLiteral("You can not delete audio files while it's being downloaded"));
  }

  // --- download all and cancel --------------------------------------------

  void cancelClearsTheAlbum() {
    // No files exist after init(), so download-all starts real work and sets the album's
    // downloading flag.
    Page page(stored(960));
    page.state->downloadAll();
    QCOMPARE(page.downloads->albumDownloadingStatus().value(960), true);
    QVERIFY(page.state->showCancel());
    // Cancel marks the album cancelled, leaves no active download and resets the button text.
    page.state->cancelAll();
    QVERIFY(!page.state->showCancel());
    QCOMPARE(page.downloads->albumCancelled().value(960), true);
    QCOMPARE(page.downloads->activeDownloadsCount(), 0);
    QCOMPARE(page.state->downloadAllText(), QStringLiteral("Download all audio"));
  }

  // With nothing left to download, a download-all ends as it starts.
  void downloadAllWithNothingMissing() {
    // Both files exist, so download-all has nothing to fetch.
    for (int n = 1; n <= 2; ++n) writeFile(mediaRoot() + QStringLiteral("/other-album/item-%1.mp3").arg(n));
    Page page(stored(961));
    page.state->downloadAll();
    // The default true makes a missing entry fail; the flag must be present and false.
    QCOMPARE(page.downloads->albumDownloadingStatus().value(961, true), false);
    QCOMPARE(page.downloads->activeDownloadsCount(), 0);
    QCOMPARE(page.state->downloadAllText(), QStringLiteral("All audio downloaded"));
    QVERIFY(!page.state->showCancel());
  }

  // --- reciter list -------------------------------------------------------

  void qariSort_data() {
    // The search is applied after the section and home filters.
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("order");
    // Letter ascending; equal letters keep the catalogue's order; home only.
    QTest::newRow("section 1") << 1 << QString() << QStringList{"Abel", "Bela", "Cara"};
    // Section 2 ignores letters and sorts by name descending.
    QTest::newRow("section 2: name descending") << 2 << QString() << QStringList{"Zed", "Mira", "Amal"};
    // "EL" finds Abel and Bela; Cara's two lines hold no "el".
    QTest::newRow("search ignores case") << 1 << QStringLiteral("EL") << QStringList{"Abel", "Bela"};
    // Cara matches only through the second line of its name.
    QTest::newRow("second line counts") << 1 << QStringLiteral("second") << QStringList{"Cara"};
    QTest::newRow("no match") << 2 << QStringLiteral("xyz") << QStringList{};
  }
  void qariSort() {
    QFETCH(int, section);
    QFETCH(QString, search);
    QFETCH(QStringList, order);
    // fill takes the catalogue, a section id and a search text.
    QCOMPARE(names(PageQariListState::fill(catalogue(), section, search)), order);
  }

  void qariPinnedAndMainLists() {
    const QuranData data = catalogue();
    // 4 is not shown on the page, 5 is in section 2, 99 is unknown.
    const QList<qint64> pinned{4, 99, 5, 2};
    // Pinned reciters keep the pin order across sections and include the hidden 4; the unknown 99
    // is dropped.
    QCOMPARE(names(PageQariListState::pinnedList(data, pinned, QString())), (QStringList{"Hidden", "Mira", "Abel"}));
    // The search also filters the pinned list.
    QCOMPARE(names(PageQariListState::pinnedList(data, pinned, QStringLiteral("mir"))), QStringList{"Mira"});
    const QList<Qari> shown = PageQariListState::fill(data, 1, QString());
    // The main list is the shown section minus pinned reciters: Abel (2) is pinned, leaving Bela
    // and Cara.
    QCOMPARE(names(PageQariListState::mainList(shown, pinned, QString())), (QStringList{"Bela", "Cara"}));
  }

  void qariCardTexts() {
    const Qari two = qari(1, QStringLiteral("Cara\nSecond line"), 1, true, "c");
    // A positive index prefixes "n. "; the flag or an index of 0 leaves the title bare, and only
    // the first line is used.
    QCOMPARE(PageQariListState::cardTitle(two, 3, false), QStringLiteral("3. Cara"));
    QCOMPARE(PageQariListState::cardTitle(two, 3, true), QStringLiteral("Cara"));
    QCOMPARE(PageQariListState::cardTitle(two, 0, false), QStringLiteral("Cara"));
    // The subtitle is the name's second line.
    QCOMPARE(PageQariListState::cardSubtitle(two), QStringLiteral("Second line"));
  }

  void qariPinLimitAndToasts() {
    // The catalogue gains Nur (8) in section 1 and is restored at the end.
    const QuranData saved = Repo::shared().quranData;
    QuranData data = catalogue();
    data.qaris.append({QStringLiteral("8"), qari(8, QStringLiteral("Nur"), 1, true, "n")});
    Repo::shared().quranData = data;
    // Starts from no pinned reciters.
    for (qint64 id : UserPref::shared().pinnedQariIds()) QCoro::waitFor(UserPref::shared().removePinnedQari(id));

    PageQariListState state;
    // Called before use, as the page's component-complete step.
    state.componentComplete();
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    for (int id = 1; id <= 6; ++id) QCoro::waitFor(state.pin(id));
    // Pins are kept newest first.
    QCOMPARE(UserPref::shared().pinnedQariIds(), (QList<qint64>{6, 5, 4, 3, 2, 1}));
    // A seventh pin makes way by dropping the newest one.
    QCoro::waitFor(state.pin(8));
    // With six pins, a seventh replaces the newest, 6, giving {8, 5, 4, 3, 2, 1}.
    QCOMPARE(UserPref::shared().pinnedQariIds(), (QList<qint64>{8, 5, 4, 3, 2, 1}));
    // The first toast uses the full name, second line included.
    QCOMPARE(toasts.first().first().toString(), QStringLiteral("Pinned Cara\nSecond line"));
    // Pinning a pinned reciter again unpins it.
    QCoro::waitFor(state.pin(8));
    QCOMPARE(toasts.last().first().toString(), QStringLiteral("Unpinned Nur"));
    // Section 1 without its pinned reciters (and the hidden 4): only Nur, numbered from 1.
    QCOMPARE(state.mainCards().size(), 1);
    // Numbering of main cards starts at 1.
    QCOMPARE(state.mainCards().first().toMap().value("title").toString(), QStringLiteral("1. Nur"));
    // Clears the pins so other tests see none.
    for (qint64 id : UserPref::shared().pinnedQariIds()) QCoro::waitFor(UserPref::shared().removePinnedQari(id));
    Repo::shared().quranData = saved;
  }

  // Search text is applied only after a pause; clearing applies at once.
  void qariSearchDebounce() {
    const QuranData saved = Repo::shared().quranData;
    Repo::shared().quranData = catalogue();
    PageQariListState state;
    state.componentComplete();
    // The default section shows Abel, Bela and Cara.
    QCOMPARE(state.shownQaris().size(), 3);
    state.searchChanged(QStringLiteral("ab"));
    state.searchChanged(QStringLiteral("abx"));
    // Two quick changes leave one pending search with "abx" as its text.
    QVERIFY(state.isSearchPending());
    QCOMPARE(state.shownQaris().size(), 3); // nothing before the pause
    // Polled until the pause ends and the search applies.
    QTRY_VERIFY(!state.isSearchPending());
    // "abx" matches nobody, so there are no results and no cards.
    QVERIFY(state.noResults());
    QCOMPARE(state.mainCards().size(), 0);
    state.clearSearch();
    QCOMPARE(state.shownQaris().size(), 3);
    QCOMPARE(state.mainCards().first().toMap().value("title").toString(), QStringLiteral("1. Abel"));
    // Switching to section 2 shows its name-descending order.
    state.selectSection(2);
    QCOMPARE(names(state.shownQaris()), (QStringList{"Zed", "Mira", "Amal"}));
    Repo::shared().quranData = saved;
  }
};

// Runs the tests with a core application only, no GUI.
QTEST_GUILESS_MAIN(TestAudioPages)
#include "tst_audio_pages.moc"
