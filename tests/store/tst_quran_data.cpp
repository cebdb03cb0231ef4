/*
 * Checks the Quran catalogue model: surah names and zero-padded numbers, reciter parsing from
 * JSON, and the ids, titles and file paths of the album and recitation items built from a reciter.
 * Most tests parse the small two-reciter catalogue from fixture() with QuranData::fromJson and
 * look items up by album or content id. The expected values follow content id = 20,000,000 +
 * reciter id × 65,536 + surah number and album id = 10,000,000 + reciter id. Lookups that miss are
 * checked through the text they print, captured with StdoutCapture. The last tests load a
 * catalogue from a written file, from a missing file with the empty fallback, and from the shipped
 * asset.
 */
#include "stdout_capture.h"
#include "test_env.h"

#include "store/helper/user_pref.h"
#include "store/model/media/media_ids.h"
#include "store/model/quran_data/quran_data.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using nlohmann::ordered_json;

namespace {

// Expected thumbnail for reciter albums and recitation items in these tests; qariAlbum and
// recitationItem both compare against it.
const QString kArtEn = QStringLiteral("https://api.velisto.example/static/images/quran-album-en.png");

// Builds a reciter object with home true and letter "A" and the members the tests treat as
// required; fileFormat is left out, so the parsed reciter falls back to MP3 unless a caller adds
// it.
ordered_json qariJson(int id, const std::string &name, const std::string &path, int section) {
  return {{"id", id}, {"name", name}, {"relativePath", path}, {"sectionId", section}, {"home", true}, {"letter", "A"}};
}

// Reciters 12 and 7 in two sections; 12 keeps its files in a nested archive folder.
ordered_json fixture() {
  ordered_json qaris = ordered_json::object();
  qaris["12"] = qariJson(12, "Yusuf 'Abd Brannoch", "yusuf/murattal", 1);
  qaris["7"] = qariJson(7, "Hamid Varen", "hamid_varen", 2);
  // Only reciter 7 names a format, so reciter 12 exercises the MP3 default and reciter 7 gives the
  // M4A items checked in contentsOfAlbum.
  qaris["7"]["fileFormat"] = "m4a";
  // Section "2" is inserted before "1", so keepsTheAssetOrder can tell kept insertion order from
  // sorted key order.
  ordered_json sections = ordered_json::object();
  sections["2"] = {{"id", 2}, {"name", "Murattal"}};
  sections["1"] = {{"id", 1}, {"name", "Popular"}};
  return {{"qaris", qaris}, {"sections", sections}};
}

// Parses the fixture afresh on each call; value() assumes the fixture parses.
QuranData catalogue() { return QuranData::fromJson(fixture()).value(); }

// Collects reciter keys in the catalogue's own order, so comparing the list also checks ordering.
QStringList qariKeys(const QuranData &data) {
  QStringList keys;
  for (const auto &entry : data.qaris)
    keys.append(entry.first);
  return keys;
}

} // namespace

class TestQuranData : public QObject {
  Q_OBJECT

private slots:
  // Resets user preferences once before all tests, so every test reads the same preference state.
  void initTestCase() { UserPref::resetForTest(); }

  // Rows cover both ends of the 1–114 range, names with an apostrophe at the start or in the
  // middle, and numbers just outside the range, which yield an "Invalid Surah: n" text instead of
  // failing.
  void suraNames_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");
    QTest::newRow("1") << 1 << "Al-Fatihah";
    QTest::newRow("3 keeps its apostrophe") << 3 << "Ali 'Imran";
    QTest::newRow("36") << 36 << "Ya-Sin";
    QTest::newRow("80 starts with an apostrophe") << 80 << "'Abasa";
    QTest::newRow("114") << 114 << "An-Nas";
    QTest::newRow("0") << 0 << "Invalid Surah: 0";
    QTest::newRow("115") << 115 << "Invalid Surah: 115";
    QTest::newRow("-1") << -1 << "Invalid Surah: -1";
  }
  void suraNames() {
    QFETCH(int, number);
    QFETCH(QString, name);
    QCOMPARE(SuraData::getSuraName(number), name);
  }

  void suraNameList() {
    // The list is indexed from 0, so index 1 is surah 2 and index 112 is surah 113; the set size
    // proves no two names repeat.
    const QStringList &names = SuraData::_sura_names();
    QCOMPARE(names.size(), 114);
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 114);
    QCOMPARE(names.at(1), QStringLiteral("Al-Baqarah"));
    QCOMPARE(names.at(55), QStringLiteral("Al-Waqi'ah"));
    QCOMPARE(names.at(112), QStringLiteral("Al-Falaq"));
  }

  // suraStr pads to three digits: 9 becomes "009", 99 becomes "099", and 100 and above stay as
  // they are.
  void suraStr_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1 << "001";
    QTest::newRow("9") << 9 << "009";
    QTest::newRow("10") << 10 << "010";
    QTest::newRow("99") << 99 << "099";
    QTest::newRow("100") << 100 << "100";
    QTest::newRow("114") << 114 << "114";
  }
  void suraStr() {
    QFETCH(int, number);
    QFETCH(QString, text);
    QCOMPARE((Surah{number, QString()}.suraStr()), text);
  }

  void recitationItem_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("stem");
    // For surah 1 the id is 20,000,000 + 12 × 65,536 + 1 = 20,786,433; the title uses the bare
    // number while the file stem uses the padded one.
    QTest::newRow("surah 1") << 1 << qint64(20'000'000 + 12 * 65'536 + 1) << "1. Al-Fatihah"
                             << "001. Al-Fatihah";
    QTest::newRow("surah 114") << 114 << qint64(20'000'000 + 12 * 65'536 + 114) << "114. An-Nas"
                               << "114. An-Nas";
  }
  void recitationItem() {
    QFETCH(int, number);
    QFETCH(qint64, id);
    QFETCH(QString, title);
    QFETCH(QString, stem);
    // Reciter 12's relativePath holds a slash, which the album name turns into an underscore; with
    // no fileFormat the item is MP3.
    const Qari qari = catalogue().findQari(QStringLiteral("12")).value();
    const MediaContent c = Surah{number, SuraData::getSuraName(number)}.toMediaContent(qari);
    QCOMPARE(c.id, id);
    QCOMPARE(c.title, title);
    QCOMPARE(c.english, std::optional<QString>(stem));
    QCOMPARE(c.albumEnglish, std::optional<QString>(QStringLiteral("yusuf_murattal")));
    // 10,000,012 is 10,000,000 + reciter 12; toKey below joins the content id and this album id.
    QCOMPARE(c.albumId, qint64(10'000'012));
    QCOMPARE(c.albumTitle, std::optional<QString>(qari.name));
    QCOMPARE(c.fileFormat, FileFormat::MP3);
    QCOMPARE(c.thumbnail, kArtEn);
    QCOMPARE(c.type, 3);
    QCOMPARE(c.surah, std::optional<Surah>(Surah{number, SuraData::getSuraName(number)}));
    // Fields that only server items carry stay empty on a recitation item.
    QVERIFY(!c.streamUrl && !c.duration && !c.createdAt && !c.postId && !c.isYoutubeItem);
    QCOMPARE(c.qariId(), std::optional<QString>(QStringLiteral("12")));
    QCOMPARE(c.toKey(), QStringLiteral("media-content-") + QString::number(id) + QStringLiteral("-10000012"));
    // The local path is root/Quran/album folder/padded stem plus the format's extension.
    QCOMPARE(c.getLocalContentPath(QStringLiteral("/m")),
             QStringLiteral("/m/Quran/yusuf_murattal/") + stem + QStringLiteral(".mp3"));
  }

  // Each row parses one reciter and checks three derived values: the English name with apostrophes
  // dropped, the folder name with every slash turned into an underscore, and the extension, where
  // an unrecognised format such as wav or a null format falls back to mp3.
  void qariRules_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QVariant>("fileFormat"); // invalid: member left out
    QTest::addColumn<QString>("extension");
    QTest::newRow("plain") << "Hamid Varen"
                           << "Hamid Varen"
                           << "hamid"
                           << "hamid" << QVariant() << "mp3";
    QTest::newRow("apostrophes") << "'Abd al-Ba'ith"
                                 << "Abd al-Baith"
                                 << "abd"
                                 << "abd" << QVariant("opus") << "opus";
    QTest::newRow("nested path") << "N"
                                 << "N"
                                 << "a/b/c"
                                 << "a_b_c" << QVariant("m4a") << "m4a";
    QTest::newRow("wav reads as mp3") << "N"
                                      << "N"
                                      << "n"
                                      << "n" << QVariant("wav") << "mp3";
    QTest::newRow("null format") << "N"
                                 << "N"
                                 << "n"
                                 << "n" << QVariant::fromValue(nullptr) << "mp3";
  }
  void qariRules() {
    QFETCH(QString, name);
    QFETCH(QString, english);
    QFETCH(QString, path);
    QFETCH(QString, directory);
    QFETCH(QVariant, fileFormat);
    QFETCH(QString, extension);
    ordered_json object = qariJson(5, name.toStdString(), path.toStdString(), 1);
    // An invalid QVariant leaves fileFormat out, a null one writes JSON null, and otherwise the
    // text is stored as given; the null and absent rows expect the same mp3 result.
    if (fileFormat.isValid())
      object["fileFormat"] =
          fileFormat.isNull() ? ordered_json(nullptr) : ordered_json(fileFormat.toString().toStdString());
    const auto qari = Qari::fromJson(object);
    QVERIFY(qari);
    QCOMPARE(qari->english(), english);
    QCOMPARE(qari->albumDirName(), directory);
    // Surah 2 always gives the stem "002. Al-Baqarah", so only the folder and extension differ
    // from row to row.
    const MediaContent c = Surah{2, SuraData::getSuraName(2)}.toMediaContent(*qari);
    QCOMPARE(c.getLocalContentPath(QStringLiteral("/m")),
             QStringLiteral("/m/Quran/") + directory + QStringLiteral("/002. Al-Baqarah.") + extension);
  }

  // The album keeps the reciter's name as title and the apostrophe-free form as English; it is
  // published, has the same type 3 as the items, and is neither custom nor tied to a language.
  void qariAlbum() {
    const MediaAlbum a = catalogue().findQari(QStringLiteral("12"))->toMediaAlbum();
    QCOMPARE(a.id, qint64(10'000'012));
    QCOMPARE(a.title, QStringLiteral("Yusuf 'Abd Brannoch"));
    QCOMPARE(a.english, std::optional<QString>(QStringLiteral("Yusuf Abd Brannoch")));
    QCOMPARE(a.getThumbnailUrlOrDefault(), kArtEn);
    QCOMPARE(a.status, QStringLiteral("published"));
    QCOMPARE(a.type, 3);
    QVERIFY(!a.isCustom);
    QVERIFY(!a.language);
  }

  // ordered_json keeps insertion order and the catalogue preserves it: sections come out "2" then
  // "1", not sorted by key.
  void keepsTheAssetOrder() {
    const QuranData data = catalogue();
    QCOMPARE(qariKeys(data), (QStringList{"12", "7"}));
    QCOMPARE(data.sections.at(0).first, QStringLiteral("2"));
    QCOMPARE(data.sections.at(1).second.name, QStringLiteral("Popular"));
  }

  // 99,999,999 is read as reciter 89,999,999, which is looked up and logged as missing; 9,999,999
  // lies below the 10,000,000 base, so it yields nothing and prints nothing.
  void contentsOfAlbum_data() {
    QTest::addColumn<qint64>("albumId");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("log"); // "" for none
    QTest::newRow("reciter 7") << qint64(10'000'007) << 114 << "";
    QTest::newRow("unknown reciter") << qint64(10'000'999) << 0 << "qari not found: 999";
    QTest::newRow("Quran root album") << qint64(99'999'999) << 0 << "qari not found: 89999999";
    QTest::newRow("server album") << qint64(9'999'999) << 0 << "";
  }
  void contentsOfAlbum() {
    QFETCH(qint64, albumId);
    QFETCH(int, count);
    QFETCH(QString, log);
    StdoutCapture capture;
    const QList<MediaContent> contents = catalogue().getContentsByAlbumId(albumId);
    const QString printed = capture.text();
    QCOMPARE(contents.size(), count);
    if (log.isEmpty())
      QVERIFY2(printed.isEmpty(), qPrintable(printed));
    else
      QVERIFY2(printed.contains(log), qPrintable(printed));
    // Items come in surah order and each takes reciter 7's M4A format; with zero items the loop
    // checks nothing.
    for (int i = 0; i < contents.size(); ++i) {
      QCOMPARE(contents.at(i).surah->number, i + 1);
      QCOMPARE(contents.at(i).id, MediaIds::quranContentId(7, i + 1));
      QCOMPARE(contents.at(i).fileFormat, FileFormat::M4A);
    }
  }

  // Only 10,000,000 + a known reciter id resolves; 12 alone lies below that base, and 13 is no
  // reciter in the fixture.
  void albumById_data() {
    QTest::addColumn<qint64>("albumId");
    QTest::addColumn<bool>("found");
    QTest::newRow("reciter 12") << qint64(10'000'012) << true;
    QTest::newRow("unknown reciter") << qint64(10'000'013) << false;
    QTest::newRow("below the reciter base") << qint64(12) << false;
    QTest::newRow("Quran root album") << qint64(99'999'999) << false;
  }
  void albumById() {
    QFETCH(qint64, albumId);
    QFETCH(bool, found);
    const auto album = catalogue().getAlbumById(albumId);
    QCOMPARE(album.has_value(), found);
    if (album) QCOMPARE(album->id, albumId);
  }

  // 20,458,754 = 20,000,000 + 7 × 65,536 + 2, i.e. reciter 7, surah 2. The base itself decodes to
  // surah 0 and 20,458,867 to surah 115, both rejected as surahs; reciter 999 fails the reciter
  // lookup; an id below the base prints nothing.
  void contentById_data() {
    QTest::addColumn<qint64>("contentId");
    QTest::addColumn<QString>("title"); // "" for none
    QTest::addColumn<QString>("log");
    QTest::newRow("reciter 7 surah 2") << qint64(20'458'754) << "2. Al-Baqarah"
                                       << "";
    QTest::newRow("reciter 12 surah 114") << qint64(20'000'000 + 12 * 65'536 + 114) << "114. An-Nas"
                                          << "";
    QTest::newRow("exactly the base") << qint64(20'000'000) << ""
                                      << "surah not found: 20000000";
    QTest::newRow("surah 115") << qint64(20'458'752 + 115) << ""
                               << "surah not found: 20458867";
    QTest::newRow("unknown reciter") << qint64(20'000'000 + 999 * 65'536 + 3) << ""
                                     << "qari or surah not found: 999, 3 for contentId: " +
                                            QString::number(20'000'000 + 999 * 65'536 + 3);
    QTest::newRow("server id") << qint64(19'999'999) << ""
                               << "";
    // An imported item whose hash bits look like reciter 7, surah 2.
    QTest::newRow("custom id") << qint64(MediaIds::kCustomIdBase + 458'754 + 20'000'000) << ""
                               << "not a recitation id: ";
  }
  void contentById() {
    QFETCH(qint64, contentId);
    QFETCH(QString, title);
    QFETCH(QString, log);
    StdoutCapture capture;
    const auto content = catalogue().getContentByQuranContentId(contentId);
    const QString printed = capture.text();
    // A missed lookup compares as an empty title, matching the rows that expect none.
    QCOMPARE(content ? content->title : QString(), title);
    if (content) QCOMPARE(content->id, contentId);
    if (log.isEmpty())
      QVERIFY2(printed.isEmpty(), qPrintable(printed));
    else
      QVERIFY2(printed.contains(log), qPrintable(printed));
  }

  // getQariId is static and reads the reciter straight from the id: (20,458,754 − 20,000,000) /
  // 65,536 = 7 in integer division, and reciter ids above 999 decode as well.
  void qariIdOfContent() {
    QCOMPARE(QuranData::getQariId(20'458'754), QStringLiteral("7"));
    QCOMPARE(QuranData::getQariId(20'000'000 + 1001 * 65'536 + 1), QStringLiteral("1001"));
  }

  // Keys "70000", "0013" and "-4" are all dropped, and the first two are logged; "31", added after
  // them, still loads, so parsing goes on past a skipped entry.
  void skipsReciterIdsNoRecitationCanName() {
    ordered_json asset = fixture();
    asset["qaris"]["70000"] = qariJson(70000, "Too big", "big", 1);
    asset["qaris"]["0013"] = qariJson(13, "Padded key", "padded", 1);
    asset["qaris"]["-4"] = qariJson(-4, "Negative", "neg", 1);
    asset["qaris"]["31"] = qariJson(31, "Last", "last", 1);
    StdoutCapture capture;
    const auto data = QuranData::fromJson(asset);
    QVERIFY(data);
    QCOMPARE(qariKeys(*data), (QStringList{"12", "7", "31"}));
    const QString printed = capture.text();
    QVERIFY(printed.contains(QStringLiteral("skipped qari \"70000\"")));
    QVERIFY(printed.contains(QStringLiteral("skipped qari \"0013\"")));
  }

  // Each row breaks the asset a different way, from unreadable text and a wrong top-level shape to
  // a missing or mistyped member, and each must fail the whole parse and log the same prefix.
  void badAssets_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("{\"qaris\": {");
    QTest::newRow("an array") << QByteArray("[]");
    QTest::newRow("qaris is an array") << QByteArray("{\"qaris\": [], \"sections\": {}}");
    QTest::newRow("qaris missing") << QByteArray("{\"sections\": {}}");
    QTest::newRow("sections is a text") << QByteArray("{\"qaris\": {}, \"sections\": \"1\"}");
    QTest::newRow("qari is a number") << QByteArray("{\"qaris\": {\"1\": 1}, \"sections\": {}}");
    QTest::newRow("qari without name") << QByteArray(
        "{\"qaris\": {\"1\": {\"id\": 1, \"relativePath\": \"a\", \"sectionId\": 1, \"letter\": \"A\"}},"
        " \"sections\": {}}");
    QTest::newRow("id as text") << QByteArray(
        "{\"qaris\": {\"1\": {\"id\": \"1\", \"name\": \"n\", \"relativePath\": \"a\", \"sectionId\": 1,"
        " \"letter\": \"A\"}}, \"sections\": {}}");
    QTest::newRow("id as real") << QByteArray(
        "{\"qaris\": {\"1\": {\"id\": 1.5, \"name\": \"n\", \"relativePath\": \"a\", \"sectionId\": 1,"
        " \"letter\": \"A\"}}, \"sections\": {}}");
    QTest::newRow("home as text") << QByteArray(
        "{\"qaris\": {\"1\": {\"id\": 1, \"name\": \"n\", \"relativePath\": \"a\", \"sectionId\": 1,"
        " \"letter\": \"A\", \"home\": \"yes\"}}, \"sections\": {}}");
    QTest::newRow("fileFormat as number")
        << QByteArray("{\"qaris\": {\"1\": {\"id\": 1, \"name\": \"n\", \"relativePath\": \"a\", \"sectionId\": 1,"
                      " \"letter\": \"A\", \"fileFormat\": 3}}, \"sections\": {}}");
    QTest::newRow("section without name") << QByteArray("{\"qaris\": {}, \"sections\": {\"1\": {\"id\": 1}}}");
  }
  void badAssets() {
    QFETCH(QByteArray, text);
    StdoutCapture capture;
    QVERIFY(!QuranData::fromJsonText(text));
    QVERIFY2(capture.text().contains(QStringLiteral("Error loading quran_data.json: ")), qPrintable(capture.text()));
  }

  // Unlike a mistyped member, an explicit null home is accepted and reads as false, while the
  // absent fileFormat reads as MP3.
  void optionalMembers() {
    const QByteArray text("{\"qaris\": {\"1\": {\"id\": 1, \"name\": \"n\", \"relativePath\": \"a\", \"sectionId\": 1,"
                          " \"letter\": \"A\", \"home\": null}}, \"sections\": {}}");
    const auto data = QuranData::fromJsonText(text);
    QVERIFY(data);
    QVERIFY(!data->findQari(QStringLiteral("1"))->home);
    QCOMPARE(data->findQari(QStringLiteral("1"))->fileFormat, FileFormat::MP3);
  }

  // loadFromBundle is a coroutine that waitFor runs to completion; the fixture is written to a
  // temporary folder and must read back with its key order.
  void loadFromBundle() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quran_data.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(fixture().dump()));
    file.close();
    const auto loaded = QCoro::waitFor(QuranData::loadFromBundle(path));
    QVERIFY(loaded);
    QCOMPARE(qariKeys(*loaded), (QStringList{"12", "7"}));

    StdoutCapture capture;
    // A missing file yields no catalogue and logs the same prefix as bad text does.
    const auto missing = QCoro::waitFor(QuranData::loadFromBundle(dir.filePath(QStringLiteral("absent.json"))));
    QVERIFY(!missing);
    QVERIFY(capture.text().contains(QStringLiteral("Error loading quran_data.json: ")));
    // The start-up keeps the empty catalogue: nothing resolves, nothing crashes.
    const QuranData fallback = missing.value_or(QuranData::empty());
    QVERIFY(fallback.isEmpty());
    QVERIFY(fallback.getContentsByAlbumId(10'000'007).isEmpty());
    QVERIFY(!fallback.getContentByQuranContentId(20'458'754));
    QVERIFY(!fallback.getAlbumById(10'000'007));
  }

  // With no path argument the shipped asset is loaded, and these checks hold its content to the
  // parser's rules.
  void shippedAsset() {
    const auto data = QCoro::waitFor(QuranData::loadFromBundle());
    QVERIFY(data);
    QCOMPARE(qariKeys(*data), (QStringList{"1001", "7", "12", "58", "23", "31", "44", "63"}));
    QStringList sectionKeys;
    for (const auto &entry : data->sections)
      sectionKeys.append(entry.first);
    QCOMPARE(sectionKeys, (QStringList{"1", "2", "3"}));

    const Qari stored = data->findQari(QStringLiteral("1001")).value();
    QCOMPARE(stored.fileFormat, FileFormat::OPUS);
    QSet<int> homeSections;
    // Each reciter's key must equal its id, its section must exist, it must list all 114 surahs,
    // and its first item must give a valid download address.
    for (const auto &[key, qari] : data->qaris) {
      QCOMPARE(key, QString::number(qari.id));
      bool sectionKnown = false;
      for (const auto &section : data->sections)
        sectionKnown = sectionKnown || section.second.id == qari.sectionId;
      QVERIFY2(sectionKnown, qPrintable(key));
      if (qari.home) homeSections.insert(qari.sectionId);
      const QList<MediaContent> contents = data->getContentsByAlbumId(MediaIds::qariAlbumId(qari.id));
      QCOMPARE(contents.size(), 114);
      const auto uri = QCoro::waitFor(contents.first().getDownloadUri(*data));
      QVERIFY(uri && uri->isValid());
    }
    // At least two distinct sections must hold a home reciter.
    QVERIFY(homeSections.size() >= 2);

    // Reciter 1001 is stored as OPUS: the download file name is just the padded number, while the
    // local name adds the surah name, and both end in .opus.
    const auto first = data->getContentsByAlbumId(MediaIds::qariAlbumId(1001)).first();
    QCOMPARE(QCoro::waitFor(first.getDownloadUri(*data))->toString(),
             QStringLiteral("https://media.velisto.example/media/quran/tarvel-ommund-keshar/001.opus"));
    QCOMPARE(first.getLocalContentPath(QStringLiteral("/m")),
             QStringLiteral("/m/Quran/tarvel_ommund_keshar/001. Al-Fatihah.opus"));
  }
};

// Creates a QCoreApplication without GUI and runs every slot of TestQuranData.
QTEST_GUILESS_MAIN(TestQuranData)
#include "tst_quran_data.moc"
