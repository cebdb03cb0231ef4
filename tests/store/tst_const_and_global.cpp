/*
 * Unit tests for constant tables and small global helpers: the ordered site list with its per-site
 * title, colour and origin tables, the fixed navigation entries, the sync and database download
 * URLs, the contact mailto URI, UUID v4 generation, SQL IN placeholder building, route argument
 * parsing, safe path joining and toast durations. initTestCase wipes the app support directory and
 * runs UserPref's initialisation to completion before any test runs, because
 * contactUriAndUpdateUrl compares against values UserPref holds. Each data-driven check pairs a
 * _data slot that adds named rows with a slot that fetches them through QFETCH.
 */
#include "test_env.h"

#include "store/constants/const.h"
#include "store/helper/global.h"
#include "store/helper/safe_path.h"
#include "store/helper/user_pref.h"

#include <QCoroTask>
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSet>
#include <QTest>
#include <QUrlQuery>

class TestConstAndGlobal : public QObject {
  Q_OBJECT

private slots:
  // Starting from an empty support directory means preferences are initialised from scratch rather
  // than from files left by an earlier run.
  void initTestCase() {
    QDir(TestEnv::appSupportDir()).removeRecursively();
    // QCoro::waitFor blocks until the coroutine finishes, so every later test sees a fully
    // initialised UserPref.
    QCoro::waitFor(UserPref::shared().initFromMain());
  }

  void sitesInOrderWithTablesComplete() {
    const QStringList sites = Const::SITES();
    // QCOMPARE on a QStringList checks position as well as content, so this pins the site order
    // too.
    QCOMPARE(sites, (QStringList{u"velisto"_qs, u"brenmoss"_qs, u"quorvaldenspire"_qs, u"pelun"_qs, u"ulvo"_qs,
                                 u"qz"_qs, u"tolk"_qs}));
    for (const QString &site : sites) {
      QVERIFY(Const::SITES_TITLE().contains(site));
      QVERIFY(Const::SITES_COLOR().contains(site));
      const QString origin = Const::SITES_URL().value(site);
      // Each origin must be https and carry no trailing slash; QVERIFY2 prints the offending
      // origin when the check fails.
      QVERIFY2(origin.startsWith(u"https://"_qs) && !origin.endsWith(u'/'), qPrintable(origin));
    }
    QCOMPARE(Const::SITES_TITLE().value(u"qz"_qs), u"Tessan Ombrik"_qs);
    QCOMPARE(Const::SITES_TITLE().value(u"brenmoss"_qs), u"Brenmoss Magazine"_qs);
    QCOMPARE(Const::SITES_COLOR().value(u"velisto"_qs), 0xFF33AF7Fu);
    QCOMPARE(Const::SITES_COLOR().value(u"tolk"_qs), 0xFF273938u);
    QVERIFY(Const::isSiteKey(u"ulvo"_qs));
    // Site keys are matched case-sensitively: the upper-case form is not a key.
    QVERIFY(!Const::isSiteKey(u"ULVO"_qs));
  }

  void fixedNavItemsInOrder() {
    QStringList paths, texts;
    for (const QVariantMap &item : Const::FIXED_NAV_ITEMS()) {
      paths << item.value(u"path"_qs).toString();
      texts << item.value(u"text"_qs).toString();
      // Every entry must carry a non-empty icon; only the path and text orders are pinned exactly.
      QVERIFY(!item.value(u"icon"_qs).toString().isEmpty());
    }
    QCOMPARE(paths, (QStringList{u"share"_qs, u"rate"_qs, u"contact"_qs, u"visit-blog"_qs, u"youtube"_qs,
                                 u"facebook"_qs, u"privacy-policy"_qs}));
    QCOMPARE(texts, (QStringList{u"Share"_qs, u"App Rating"_qs, u"Contact"_qs, u"Visit Blog"_qs, u"YouTube"_qs,
                                 u"Facebook Page"_qs, u"Privacy Policy"_qs}));
  }

  void v2AllUri_data() {
    QTest::addColumn<QStringList>("years");
    QTest::addColumn<QString>("since");
    QTest::addColumn<QString>("expectedUpdatedAt");
    QTest::addColumn<QString>("expectedYears");
    // A +06:00 offset must be shifted to UTC with milliseconds and Z, so 15:12:24 becomes
    // 09:12:24.000Z; with no years the third item is still present, only empty.
    QTest::newRow("offset to utc, no years")
        << QStringList() << u"2025-12-26T15:12:24+06:00"_qs << u"2025-12-26T09:12:24.000Z"_qs << QString();
    QTest::newRow("years") << QStringList{u"2019"_qs, u"2020"_qs} << u"2020-01-01T00:00:00Z"_qs
                           << u"2020-01-01T00:00:00.000Z"_qs << u"2019,2020"_qs;
  }
  void v2AllUri() {
    QFETCH(QStringList, years);
    QFETCH(QString, since);
    QFETCH(QString, expectedUpdatedAt);
    QFETCH(QString, expectedYears);
    const QUrl uri = Const::getV2AllUri(years, {u"velisto"_qs, u"pelun"_qs},
                                        QDateTime::fromString(since, Qt::ISODateWithMs));
    QVERIFY(uri.path().endsWith(u"/v2/app/all"_qs));
    const QUrlQuery query(uri);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    // Exactly three query items in fixed order: sites, then updated_at, then the magazine years
    // list.
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0].first, u"sites"_qs);
    QCOMPARE(items[0].second, u"velisto,pelun"_qs);
    QCOMPARE(items[1].first, u"updated_at"_qs);
    QCOMPARE(items[1].second, expectedUpdatedAt);
    QCOMPARE(items[2].first, u"brenmoss_magazine_years"_qs);
    QCOMPARE(items[2].second, expectedYears);
    // The encoded form reads back as the same instant (no "+" that a server takes for a blank).
    QVERIFY(!uri.toEncoded().contains('+'));
  }

  void databaseZipUri() {
    const QUrl uri = Const::urlGetDatabaseZip(u"brenmoss"_qs, {u"2021"_qs});
    QVERIFY(uri.path().endsWith(u"/v1/app/get_database"_qs));
    QCOMPARE(QUrlQuery(uri).queryItemValue(u"site"_qs), u"brenmoss"_qs);
    QCOMPARE(QUrlQuery(uri).queryItemValue(u"brenmoss_magazine_years"_qs), u"2021"_qs);
    // hasQueryItem confirms the years parameter is really in the query, not just read back through
    // queryItemValue.
    QVERIFY(QUrlQuery(uri).hasQueryItem(u"brenmoss_magazine_years"_qs));
    QCOMPARE(QUrlQuery(Const::urlGetDatabaseZip(u"pelun"_qs, {})).queryItemValue(u"brenmoss_magazine_years"_qs),
             QString());
  }

  void contactUriAndUpdateUrl() {
    const QUrl uri = Const::CONTACT_EMAIL_URI();
    QCOMPARE(uri.scheme(), u"mailto"_qs);
    QCOMPARE(uri.path(), UserPref::shared().contactEmail());
    // FullyDecoded compares the decoded text, so the percent-encoding of the Bengali body and its
    // blanks does not matter.
    QCOMPARE(uri.query(QUrl::FullyDecoded), u"subject=velisto&body=আসসালামু 'আলাইকুম"_qs);
    // Linux has no store page: the product's download page.
    QCOMPARE(OS::updateUrl(), QUrl(UserPref::shared().productDownloadUrl()));
  }

  void uuidV4Form() {
    const QRegularExpression form(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_qs);
    QSet<QString> seen;
    // 500 draws: each must match the version-4 layout (version digit 4, variant digit 8, 9, a or
    // b) and no two may be equal.
    for (int i = 0; i < 500; ++i) {
      const QString id = generateUuidV4();
      QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
      // Index 14 is the version digit: 8 hex digits, a dash, 4 hex digits and a dash come before
      // it.
      QCOMPARE(id.at(14), u'4');
      seen.insert(id);
    }
    QCOMPARE(seen.size(), 500);
  }

  void inClause_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    // Zero items still give a pair of parentheses, not an empty string.
    QTest::newRow("none") << 0 << u"()"_qs;
    QTest::newRow("one") << 1 << u"(?)"_qs;
    QTest::newRow("three") << 3 << u"(?,?,?)"_qs;
  }
  void inClause() {
    QFETCH(int, n);
    QFETCH(QString, expected);
    QVariantList items;
    for (int i = 0; i < n; ++i) items << i;
    QCOMPARE(buildInClause(items), expected);
  }

  void routeArgs() {
    // A null variant and a variant of another type both give no value, never an empty map.
    QVERIFY(!ParseRouteArg<QVariantMap>(QVariant()).has_value());
    QVERIFY(!ParseRouteArg<QVariantMap>(QVariant(5)).has_value());
    const QVariantMap args{{u"id"_qs, 3}};
    QCOMPARE(ParseRouteArg<QVariantMap>(QVariant(args)).value(), args);
  }

  void safeJoin_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    // Only a name that stays a single component below the root is accepted; empty, dot, dotdot,
    // any slash and an embedded NUL are refused, while dots inside a name are fine.
    QTest::newRow("plain") << u"আমার অ্যালবাম"_qs << true;
    QTest::newRow("dots inside") << u"a..b"_qs << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("dot") << u"."_qs << false;
    QTest::newRow("dotdot") << u".."_qs << false;
    QTest::newRow("slash") << u"a/b"_qs << false;
    QTest::newRow("absolute") << u"/etc"_qs << false;
    QTest::newRow("nul") << (u"a"_qs + QChar(u'\0') + u"b"_qs) << false;
  }
  void safeJoin() {
    QFETCH(QString, name);
    QFETCH(bool, ok);
    const auto joined = SafePath::join(u"/media/root"_qs, name);
    QCOMPARE(joined.has_value(), ok);
    if (ok) {
      // An accepted name is joined with exactly one slash, and the result must also pass isInside
      // for the same root.
      QCOMPARE(*joined, u"/media/root/"_qs + name);
      QVERIFY(SafePath::isInside(u"/media/root"_qs, *joined));
    }
  }

  void toastHelpersDurations() {
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    QSignalSpy errors(&ToastService::shared(), &ToastService::errorSnackRequested);
    // toast and long_toast emit toastRequested and err_toast emits errorSnackRequested; argument 1
    // of each signal is the duration in milliseconds: 2000, 3500 and 5000.
    toast(u"a"_qs);
    long_toast(u"b"_qs);
    err_toast(u"c"_qs);
    QCOMPARE(toasts.size(), 2);
    QCOMPARE(toasts.at(0).at(1).toInt(), 2000);
    QCOMPARE(toasts.at(1).at(1).toInt(), 3500);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(1).toInt(), 5000);
  }
};

QTEST_GUILESS_MAIN(TestConstAndGlobal)
#include "tst_const_and_global.moc"
