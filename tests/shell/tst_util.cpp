/*
 * Tests the shell utilities: link taps that open a post in the reader or hand the link to the
 * desktop, post and video id parsing, launching links with a working or broken opener, clipboard
 * copying, app bar styling, paging, string cutting and random values. initTestCase loads
 * preferences, the sample databases and a recording opener that writes each launched URI into
 * m_record. init runs before every data row: it puts the router back at its initial route and
 * deletes the record, so each row sees only its own launches. Launch checks read the record
 * through opened() and use QTRY_COMPARE, which retries until the line appears or the timeout ends.
 */
#include "recording_opener.h"
#include "test_content_db.h"
#include "test_await.h"
#include "test_env.h"
#include "stdout_capture.h"

#include "shell/app_router.h"
#include "shell/helper/util.h"
#include "shell/model/color_palette.h"
#include "store/constants/const.h"
#include "store/helper/global.h"
#include "store/helper/os_specific.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

namespace {

// Each line of the opener's record is one URI the desktop was asked to open.
QStringList opened(const QString &record) {
  // A missing record gives an empty list, which is how a row sees that nothing was launched, since
  // init deletes the file. SkipEmptyParts drops the empty entry after the last newline.
  QFile file(record);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

// Data-driven suite: each slot named x is fed row by row from x_data. Rows share one router, one
// toast service and one preference store, so every row must set or reset what it relies on.
class TestUtil : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  // Set by installRecordingOpener to the file the recording opener appends to.
  QString m_record;

private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();

  void linkTap_data();
  void linkTap();
  void postIdFromUrl_data();
  void postIdFromUrl();
  void videoId_data();
  void videoId();
  void launchText_data();
  void launchText();
  void launchWithoutOpener_data();
  void launchWithoutOpener();

  void copyToClipboard_data();
  void copyToClipboard();
  void appBars_data();
  void appBars();

  void pageAndOffset_data();
  void pageAndOffset();
  void maxString_data();
  void maxString();
  void randomValues();
};

// Order matters: preferences come first, then the sample databases, then the opener. Any failure
// aborts the whole suite, since each later row needs all three.
void TestUtil::initTestCase() {
  QVERIFY(m_dir.isValid());
  QCoro::waitFor(UserPref::shared().initFromMain());

  const std::optional<QString> error = useSampleDatabases(m_dir, true);
  // The optional holds an error text only on failure, so value_or just supplies something
  // printable.
  QVERIFY2(!error, qPrintable(error.value_or(QString())));

  const std::optional<QString> openerError = installRecordingOpener(m_dir, &m_record);
  QVERIFY2(!openerError, qPrintable(openerError.value_or(QString())));
}

// Puts back the stock opener name that installRecordingOpener replaced.
void TestUtil::cleanupTestCase() { OsSpecific::setOpenerForTest(QStringLiteral("xdg-open")); }

void TestUtil::init() {
  // Without this reset a post opened by one row would stay on the stack, and the next row's depth
  // check of 1 would fail.
  AppRouter::resetForTest();
  AppRouter::shared().reportInitialRoute();
  // Deleting the record makes opened() start empty for this row.
  QFile::remove(m_record);
}

// Each row gives a site and a link, then the post the reader should show (0 for none), the URI the
// desktop should receive (empty for none) and a text the log must contain (empty for no check).
void TestUtil::linkTap_data() {
  QTest::addColumn<QString>("site");
  QTest::addColumn<QString>("link"); // "<none>": no link
  QTest::addColumn<qint64>("postId"); // the reader opened with this post of site; 0: none
  QTest::addColumn<QString>("browser"); // what the desktop was asked to open; empty: nothing
  QTest::addColumn<QString>("log");

  // One post of type "post" per site, by its slug on the site's own origin.
  for (const QString &site : Const::SITES()) {
    const DbResult<DbRows> rows = await(Repo::shared().dbMain->rawQuery(
        QStringLiteral("SELECT ID, post_name FROM posts WHERE site = ? AND post_type = 'post' LIMIT 1"), {site}));
    QVERIFY(!rows.value.isEmpty());
    const QString url = Const::SITES_URL().value(site) + u'/' + rows.value.first().value("post_name").toString();
    QTest::addRow("slug on %s", qPrintable(site))
        << site << url << rows.value.first().value("ID").toLongLong() << QString() << QStringLiteral("getPostFromWebUrl slug: ");
  }

  const QString brenmoss = QStringLiteral("brenmoss");
  const QString velisto = QStringLiteral("velisto");
  const QString slug = QStringLiteral("prochchhod-nodi-o-manush"); // brenmoss 1001
  QTest::newRow("main site, relative slug")
      << velisto << "/boi-porar-obhyas" << qint64(1001) << QString() << "getPostFromWebUrl slug: boi-porar-obhyas";
  // A relative slug with no stored post falls back to the browser, with the site origin put in
  // front.
  QTest::newRow("main site, relative slug not stored")
      << velisto << "/no-such-post" << qint64(0) << "https://velisto.example/no-such-post" << "";
  QTest::newRow("trailing slash") << brenmoss << "https://brenmoss.example/" + slug + "/" << qint64(1001) << QString()
                                  << "";
  QTest::newRow("query and fragment do not count")
      << brenmoss << "https://brenmoss.example/" + slug + "?utm=1&b=2#top" << qint64(1001) << QString() << "";
  QTest::newRow("www and upper-case host") << brenmoss << "http://WWW.Brenmoss.example/" + slug << qint64(1001)
                                           << QString() << "";
  QTest::newRow("type and slug") << brenmoss << "https://brenmoss.example/series/boiyer-patay-proshno-o-uttor"
                                 << qint64(1011) << QString()
                                 << "postTypeAndSlug: [series, boiyer-patay-proshno-o-uttor]";
  QTest::newRow("id form") << brenmoss << "https://brenmoss.example/id/1003" << qint64(1003) << QString()
                           << "getPostFromWebUrl id: 1003";
  QTest::newRow("ID form, relative") << brenmoss << "/ID/1003" << qint64(1003) << QString() << "";
  // ID followed by letters is not an id, so it is read as type ID and slug abc. Nothing matches,
  // and the absolute link goes to the browser.
  QTest::newRow("ID with letters: type and slug, not found")
      << brenmoss << "https://brenmoss.example/ID/abc" << qint64(0) << "https://brenmoss.example/ID/abc"
      << "postTypeAndSlug: [ID, abc]";
  // Three path segments yield no slug, so the link goes to the browser unchanged.
  QTest::newRow("date path of three segments")
      << brenmoss << "https://brenmoss.example/2019/01/" + slug << qint64(0)
      << "https://brenmoss.example/2019/01/" + slug << "getPostFromWebUrl slug: null";
  QTest::newRow("origin only") << brenmoss << "https://brenmoss.example/" << qint64(0) << "https://brenmoss.example/"
                               << "getPostFromWebUrl slug: null";
  // The host must equal the site domain. The following rows show that a domain inside the query,
  // or a host that merely starts with the domain, still counts as foreign.
  QTest::newRow("other host") << brenmoss << "https://elsewhere.example/" + slug << qint64(0)
                              << "https://elsewhere.example/" + slug
                              << "url is not from this site: https://elsewhere.example/" + slug +
                                     ", domain: brenmoss.example";
  QTest::newRow("other host naming the domain in its query")
      << brenmoss << "https://elsewhere.example/" + slug + "?from=brenmoss.example" << qint64(0)
      << "https://elsewhere.example/" + slug + "?from=brenmoss.example" << "url is not from this site";
  QTest::newRow("host that only starts with the domain")
      << brenmoss << "https://brenmoss.example.evil.example/" + slug << qint64(0)
      << "https://brenmoss.example.evil.example/" + slug << "url is not from this site";
  QTest::newRow("main site, other host") << velisto << "https://elsewhere.example/boi-porar-obhyas" << qint64(0)
                                         << "https://elsewhere.example/boi-porar-obhyas"
                                         << "url is not from this site";
  // A link to a different known site is not resolved on this site. It goes to the browser without
  // a log check.
  QTest::newRow("another site's link on this site")
      << velisto << "https://brenmoss.example/" + slug << qint64(0) << "https://brenmoss.example/" + slug << "";
  QTest::newRow("mail link") << brenmoss << "mailto:editor@brenmoss.example" << qint64(0)
                             << "mailto:editor@brenmoss.example" << "";
  // For ftp, javascript and file links nothing reaches the opener; the refusal is logged and
  // toasted.
  QTest::newRow("ftp is refused") << brenmoss << "ftp://brenmoss.example/" + slug << qint64(0) << QString()
                                  << "launchUri: refused to open ftp://brenmoss.example/" + slug;
  QTest::newRow("javascript is refused") << brenmoss << "javascript:alert(1)" << qint64(0) << QString()
                                         << "launchUri: refused to open javascript:alert(1)";
  QTest::newRow("file is refused") << brenmoss << "file:///etc/passwd" << qint64(0) << QString()
                                   << "launchUri: refused";
  // An unknown site has no origin: a relative link cannot be completed, while an absolute one
  // still goes to the browser.
  QTest::newRow("relative link on a site without origin")
      << "nosuch" << "/x" << qint64(0) << QString() << "baseURL is null for site: nosuch";
  QTest::newRow("absolute link on a site without origin")
      << "nosuch" << "https://nosuch.example/x" << qint64(0) << "https://nosuch.example/x"
      << "siteDomain is null for site: nosuch";
  QTest::newRow("no link") << brenmoss << "<none>" << qint64(0) << QString() << "tryPostLaunchByUrl null, brenmoss";
}

void TestUtil::linkTap() {
  QFETCH(QString, site);
  QFETCH(QString, link);
  QFETCH(qint64, postId);
  QFETCH(QString, browser);
  QFETCH(QString, log);

  // The spy and the capture are set up before the call, so toasts and prints made during it are
  // seen.
  QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
  int readChanges = 0;
  StdoutCapture out;
  QCoro::waitFor(Util::tryPostLaunchByUrl([&readChanges] { ++readChanges; }, site,
                                          link == u"<none>" ? std::nullopt : std::optional<QString>(link)));
  const QString printed = out.text();
  // The capture ends before any check, so a failed QVERIFY2 can print the captured text.
  out.restore();
  if (!log.isEmpty()) QVERIFY2(printed.contains(log), qPrintable(printed));

  AppRouter &router = AppRouter::shared();
  // A resolved post must be pushed as the single route, with the post in the arguments at index 1.
  // Reporting a read change at that index must run the callback exactly once.
  if (postId != 0) {
    QCOMPARE(router.currentRoute(), AppRouter::singleRouteName());
    const Post post = router.argumentsAt(1).value(QStringLiteral("post")).value<Post>();
    QCOMPARE(post.site, site);
    QCOMPARE(post.id, postId);
    router.reportReadChanged(1); // the callback reached the reader
    QCOMPARE(readChanges, 1);
  } else {
    // With no post, the stack must still hold only the initial route.
    QCOMPARE(router.depth(), 1);
  }
  if (!browser.isEmpty()) QTRY_COMPARE(opened(m_record), QStringList{browser});
  // A refused scheme is told to the user; nothing else toasts here.
  const bool refused = log.contains(QLatin1String("refused"));
  QCOMPARE(toasts.count(), refused ? 1 : 0);
  if (refused)
    QVERIFY(toasts.first().first().toString().startsWith(QStringLiteral("Could not open url, err; refused to open ")));
}

// Only a two-segment path whose first segment is exactly id or ID, and whose second is plain
// decimal digits, yields an id. A trailing slash, query and fragment are ignored; -1 marks no id.
void TestUtil::postIdFromUrl_data() {
  QTest::addColumn<QString>("link");
  QTest::addColumn<qint64>("id"); // -1: none

  QTest::newRow("id") << "https://velisto.example/id/12" << qint64(12);
  QTest::newRow("ID") << "https://velisto.example/ID/12" << qint64(12);
  QTest::newRow("relative, slash, query") << "/id/12/?a=1#f" << qint64(12);
  QTest::newRow("mixed case is no id") << "https://velisto.example/Id/12" << qint64(-1);
  QTest::newRow("letters") << "https://velisto.example/id/12a" << qint64(-1);
  QTest::newRow("sign") << "https://velisto.example/id/-3" << qint64(-1);
  QTest::newRow("hex") << "https://velisto.example/id/0x1F" << qint64(-1);
  QTest::newRow("id alone") << "https://velisto.example/id" << qint64(-1);
  QTest::newRow("three segments") << "https://velisto.example/a/id/12" << qint64(-1);
  QTest::newRow("query holds the id") << "https://velisto.example/?id=12" << qint64(-1);
}

void TestUtil::postIdFromUrl() {
  QFETCH(QString, link);
  QFETCH(qint64, id);
  const std::optional<qint64> found = Util::getPostIDFromWebUrl(link);
  // value_or(-1) lets one compare cover both found and not found.
  QCOMPARE(found.value_or(-1), id);
}

// Rows with empty settings check the default hosts. The last four store other hosts, under which
// the defaults stop matching.
void TestUtil::videoId_data() {
  QTest::addColumn<QString>("origin");    // video_service_origin; empty: the default
  QTest::addColumn<QString>("shortHost"); // video_service_short_link_host; empty: the default
  QTest::addColumn<QString>("link");
  QTest::addColumn<QString>("id"); // empty: none

  const QString id = QStringLiteral("dQw4w9WgXcQ");
  QTest::newRow("watch") << "" << "" << "https://www.youtube.com/watch?v=" + id << id;
  QTest::newRow("watch, more parameters") << "" << "" << "https://m.youtube.com/watch?v=" + id + "&t=10s" << id;
  QTest::newRow("v after other parameters") << "" << "" << "https://youtube.com/watch?feature=share&v=" + id << id;
  QTest::newRow("embed") << "" << "" << "http://www.youtube.com/embed/" + id << id;
  QTest::newRow("v path, no scheme") << "" << "" << "youtube.com/v/" + id << id;
  QTest::newRow("short link with a query") << "" << "" << "https://youtu.be/" + id + "?si=Ab_c-9" << id;
  QTest::newRow("case is ignored") << "" << "" << "HTTPS://WWW.YOUTU.BE/" + id << id;
  // The id has 11 characters, so 10 characters are rejected, with or without a query after them.
  QTest::newRow("id of 10 characters") << "" << "" << "https://youtu.be/dQw4w9WgXc" << "";
  QTest::newRow("10 characters then a query") << "" << "" << "https://youtu.be/dQw4w9WgXc?x=1" << "";
  QTest::newRow("blank after the id") << "" << "" << "https://youtu.be/" + id + " more" << "";
  QTest::newRow("watch without v") << "" << "" << "https://www.youtube.com/watch?" + id << "";
  QTest::newRow("playlist") << "" << "" << "https://www.youtube.com/playlist?list=PL" + id << "";
  QTest::newRow("host that only starts alike") << "" << "" << "https://youtube.com.evil.example/watch?v=" + id << "";
  QTest::newRow("other service") << "" << "" << "https://vimeo.com/watch?v=" + id << "";
  // An origin with a trailing slash still matches links on that host.
  QTest::newRow("hosts from settings") << "https://video.example/" << "v.example"
                                       << "https://video.example/watch?v=" + id << id;
  QTest::newRow("short host from settings") << "https://video.example" << "v.example" << "v.example/" + id << id;
  QTest::newRow("default hosts no longer match") << "https://video.example" << "v.example"
                                                 << "https://youtu.be/" + id << "";
  // The dots in the stored hosts are taken literally, so videoXexample does not match
  // video.example.
  QTest::newRow("dots in settings are no wildcards") << "https://video.example" << "v.example"
                                                     << "https://videoXexample/watch?v=" + id << "";
}

// Both preferences are written on every row, so a custom host from one row cannot carry into the
// next.
void TestUtil::videoId() {
  QFETCH(QString, origin);
  QFETCH(QString, shortHost);
  QFETCH(QString, link);
  QFETCH(QString, id);

  PrefStore *prefs = UserPref::shared().prefs();
  QCoro::waitFor(prefs->setString(QStringLiteral("video_service_origin"),
                                  origin.isEmpty() ? Const::DEFAULT_VIDEO_SERVICE_ORIGIN : origin));
  QCoro::waitFor(prefs->setString(QStringLiteral("video_service_short_link_host"), shortHost));
  const std::optional<QString> found = Util::getYoutubeVideoIdFromUrl(link);
  QCOMPARE(found.value_or(QString()), id);
}

void TestUtil::launchText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("opened");
  QTest::addColumn<QString>("log");
  // The space must reach the opener percent-encoded, as %20.
  QTest::newRow("web link") << "https://velisto.example/a b" << "https://velisto.example/a%20b" << "";
  QTest::newRow("empty") << "" << "" << "launchURLInSystem uri is null for url: ";
  QTest::newRow("broken host") << "http://[::1" << "" << "launchURLInSystem uri is null for url: http://[::1";
}

// The :: in ::opened picks the file helper rather than the opened column fetched into a local of
// the same name.
void TestUtil::launchText() {
  QFETCH(QString, text);
  QFETCH(QString, opened);
  QFETCH(QString, log);
  StdoutCapture out;
  QCoro::waitFor(Util::launchURLInSystem(text));
  const QString printed = out.text();
  out.restore();
  if (!log.isEmpty()) QVERIFY2(printed.contains(log), qPrintable(printed));
  if (!opened.isEmpty()) QTRY_COMPARE(::opened(m_record), QStringList{opened});
}

// Three ways the opener can fail: a name not found on the path, a path whose directory does not
// exist, and an existing empty file.
void TestUtil::launchWithoutOpener_data() {
  QTest::addColumn<QString>("opener");
  QTest::newRow("not on the path") << "velisto-no-such-opener";
  QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("gone/xdg-open"));
  QTest::newRow("not executable") << m_dir.filePath(QStringLiteral("plain-file"));
}

void TestUtil::launchWithoutOpener() {
  QFETCH(QString, opener);
  // Created on every row, so the not-executable row points at a file that exists.
  QFile plain(m_dir.filePath(QStringLiteral("plain-file")));
  QVERIFY(plain.open(QIODevice::WriteOnly));
  plain.close();
  // The recording opener is saved here and put back before any check. Otherwise a failed check
  // would leave a broken opener for later rows.
  const QString recording = OsSpecific::opener();
  OsSpecific::setOpenerForTest(opener);
  QFile::remove(m_record);
  QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
  StdoutCapture out;
  QCoro::waitFor(Util::launchURLInSystem(QStringLiteral("https://velisto.example/a")));
  const QString printed = out.text();
  out.restore();
  OsSpecific::setOpenerForTest(recording);
  // The toast and the log both carry the opener name given, and both report that no program to
  // open links is installed.
  const QString expected = QStringLiteral("Could not open url, err; ") + opener +
                           QStringLiteral(" could not be started, no program to open links is installed");
  QCOMPARE(toasts.size(), 1);
  QCOMPARE(toasts.first().first().toString(), expected);
  QVERIFY2(printed.contains(expected), qPrintable(printed));
  // No record proves that nothing was launched.
  QVERIFY(!QFileInfo::exists(m_record));
  // With the opener back the same link opens.
  QCoro::waitFor(Util::launchURLInSystem(QStringLiteral("https://velisto.example/a")));
  QTRY_COMPARE(::opened(m_record), QStringList{QStringLiteral("https://velisto.example/a")});
}

void TestUtil::copyToClipboard_data() {
  QTest::addColumn<QString>("snackMsg"); // "<none>": not given
  QTest::addColumn<QString>("toastMsg");
  QTest::addColumn<QString>("snack"); // empty: no snack bar
  QTest::addColumn<QString>("toast");
  const QString none = QStringLiteral("<none>");
  QTest::newRow("neither message") << none << none << "Copied" << "";
  QTest::newRow("snack message") << "Copied content url!" << none << "Copied content url!" << "";
  QTest::newRow("toast message only toasts") << none << "কপি হয়েছে" << "" << "কপি হয়েছে";
  // If a toast message is given, it is the only thing shown: no snack bar appears, even when a
  // snack message is also given.
  QTest::newRow("toast wins over snack") << "Copied content url!" << "কপি হয়েছে" << "" << "কপি হয়েছে";
}

void TestUtil::copyToClipboard() {
  QFETCH(QString, snackMsg);
  QFETCH(QString, toastMsg);
  QFETCH(QString, snack);
  QFETCH(QString, toast);
  auto given = [](const QString &text) { return text == u"<none>" ? std::nullopt : std::optional<QString>(text); };

  QSignalSpy snacks(&ToastService::shared(), &ToastService::snackRequested);
  QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
  // Bengali text with a newline checks that the clipboard keeps non-ASCII text and line breaks as
  // they are.
  const QString text = QStringLiteral("নদী ও মানুষ\nhttps://velisto.example/id/1001");
  Util::copyToCB(text, given(snackMsg), given(toastMsg));
  QCOMPARE(QGuiApplication::clipboard()->text(), text);
  QCOMPARE(snacks.count(), snack.isEmpty() ? 0 : 1);
  if (!snack.isEmpty()) QCOMPARE(snacks.first().first().toString(), snack);
  QCOMPARE(toasts.count(), toast.isEmpty() ? 0 : 1);
  if (!toast.isEmpty()) {
    QCOMPARE(toasts.first().first().toString(), toast);
    // The second argument of the toast signal must be 2000.
    QCOMPARE(toasts.first().at(1).toInt(), 2000);
  }
}

// Per palette: the expected border width, and whether the status bar uses dark icons. The light
// palette gets 0.5 and dark icons; both dark palettes get 0.25 and light icons.
void TestUtil::appBars_data() {
  QTest::addColumn<QString>("palette");
  QTest::addColumn<double>("line");
  QTest::addColumn<bool>("darkIcons");
  QTest::newRow("light") << "green" << 0.5 << true;
  QTest::newRow("dark") << "dark" << 0.25 << false;
  QTest::newRow("dark blue") << "dark_blue" << 0.25 << false;
}

void TestUtil::appBars() {
  QFETCH(QString, palette);
  QFETCH(double, line);
  QFETCH(bool, darkIcons);

  PaletteColors colors;
  // Any name other than green or dark falls through to the dark blue palette.
  if (palette == u"green") colors = PaletteGreen().colors();
  else if (palette == u"dark") colors = PaletteDark().colors();
  else colors = PaletteDarkBlue().colors();

  const AppBarData bar = Util::defaultAppBar(colors, QStringLiteral("সেটিংস"));
  QCOMPARE(bar.title, QStringLiteral("সেটিংস"));
  QCOMPARE(bar.titleStyle, QStringLiteral("h4"));
  QVERIFY(bar.centerTitle && bar.titleTappable && !bar.floating);
  QCOMPARE(bar.backgroundColor, colors.background);
  QCOMPARE(bar.statusBarColor, colors.background);
  QCOMPARE(bar.iconColor, colors.text);
  QCOMPARE(bar.shadowColor, colors.shadow);
  QCOMPARE(bar.borderColor, colors.shadow);
  QCOMPARE(bar.borderWidth, line);
  QCOMPARE(bar.statusBarDarkIcons, darkIcons);
  QCOMPARE(bar.titleHoverColor, colors.hoverCard);
  QCOMPARE(bar.titleSplashColor, colors.link);
  QCOMPARE(bar.titleRadius, 5.0);
  QCOMPARE(bar.titlePaddingH, 5.0);
  QCOMPARE(bar.titlePaddingV, 2.5);
  // A missing title yields an empty string.
  QCOMPARE(Util::defaultAppBar(colors, std::nullopt).title, QString());

  // The sliver bar shares the palette-derived colours and border width of the plain bar, but
  // floats, snaps and does not react to taps on its title.
  const AppBarData sliver = Util::defaultSliverAppBar(colors, QStringLiteral("নদী"));
  QVERIFY(!sliver.titleTappable && sliver.floating && sliver.snap);
  QCOMPARE(sliver.toolbarHeight, 56.0);
  QCOMPARE(sliver.bottomAreaHeight, 0.5);
  QCOMPARE(sliver.borderWidth, line);
  QCOMPARE(sliver.backgroundColor, bar.backgroundColor);
  QCOMPARE(sliver.statusBarDarkIcons, darkIcons);
}

// Page 0 and page 1 both give page 1 at offset 0. Page 3 must give offset 18. When firstOnly is
// set, page 5 is forced back to page 1 at offset 0.
void TestUtil::pageAndOffset_data() {
  QTest::addColumn<int>("page");
  QTest::addColumn<bool>("firstOnly");
  QTest::addColumn<int>("wantPage");
  QTest::addColumn<int>("offset");
  QTest::newRow("shuffled page") << 0 << false << 1 << 0;
  QTest::newRow("first") << 1 << false << 1 << 0;
  QTest::newRow("third") << 3 << false << 3 << 18;
  QTest::newRow("first only") << 5 << true << 1 << 0;
}

void TestUtil::pageAndOffset() {
  QFETCH(int, page);
  QFETCH(bool, firstOnly);
  QFETCH(int, wantPage);
  QFETCH(int, offset);
  // The extra parentheses keep the comma in the brace list from splitting the macro arguments.
  QCOMPARE(Util::getPageAndOffset(page, firstOnly), (Paging::PageAndOffset{wantPage, offset}));
}

// n counts UTF-16 code units. The three letters নদী are three units, so n = 3 keeps them and adds
// "...". A string of exactly n units is not cut and gets no "...".
void TestUtil::maxString_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("n");
  QTest::addColumn<QString>("result");
  QTest::newRow("exactly n") << "abcdefghij" << 10 << "abcdefghij";
  QTest::newRow("cut") << "abcdefghij" << 4 << "abcd...";
  QTest::newRow("bengali, code units kept") << "নদী ও মানুষ" << 3 << "নদী...";
  QTest::newRow("empty") << "" << 0 << "";
}

void TestUtil::maxString() {
  QFETCH(QString, text);
  QFETCH(int, n);
  QFETCH(QString, result);
  QCOMPARE(Util::maxString(text, n), result);
}

void TestUtil::randomValues() {
  // Static, so the pattern is compiled once for all 50 checks.
  static const QRegularExpression form(QStringLiteral("^[a-z0-9]{6}$"));
  QSet<QString> texts;
  // 50 strings must each have six lowercase letters or digits, and all 50 must be distinct.
  for (int i = 0; i < 50; ++i) {
    const QString text = Util::getRandomStr();
    QVERIFY2(form.match(text).hasMatch(), qPrintable(text));
    texts.insert(text);
  }
  // Names of partial files made in the same millisecond must differ too.
  QCOMPARE(texts.size(), 50);

  QSet<int> seen;
  // The bound is inclusive: randRanged(2) must stay within 0 to 2, and 300 draws must hit all
  // three values. A bound of 0 must return 0.
  for (int i = 0; i < 300; ++i) {
    const int value = Util::randRanged(2);
    QVERIFY(value >= 0 && value <= 2);
    seen.insert(value);
  }
  QCOMPARE(seen, (QSet<int>{0, 1, 2}));
  QCOMPARE(Util::randRanged(0), 0);
}

// QTEST_MAIN builds the application object and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestUtil)
#include "tst_util.moc"
