// Checks the generated content database (build dir assets/velisto.db) against
// the layout and the sample-content guarantees the app relies on.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// The only site keys the database may hold, in the same order as the list tst_const_and_global
// expects from Const::SITES; per-site tests add one data row per entry and noUnknownSites refuses
// any other value.
const QStringList kSites = {QStringLiteral("velisto"), QStringLiteral("brenmoss"), QStringLiteral("quorvaldenspire"),
                            QStringLiteral("pelun"),   QStringLiteral("ulvo"),     QStringLiteral("qz"),
                            QStringLiteral("tolk")};

using Rows = QList<QVariantList>;

} // namespace

// Opens the built database read-only once for all tests and checks its schema, row counts,
// cross-table references, text formats and full-text tokenizing with plain SQL through the sqlite3
// C API.
class TstContentDb : public QObject {
  Q_OBJECT

  sqlite3 *m_db = nullptr;

  // Prepares sql, binds args by position, steps every row and converts each column: integers to
  // qlonglong, NULL to an invalid QVariant, and every other storage class read back as UTF-8 text,
  // so reals and blobs come back as strings. A failed prepare logs a warning and returns no rows;
  // a step error just ends the loop with the rows read so far.
  Rows query(const QString &sql, const QVariantList &args = {}) {
    Rows rows;
    sqlite3_stmt *st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), -1, &st, nullptr) != SQLITE_OK) {
      qWarning() << "prepare failed:" << sqlite3_errmsg(m_db) << sql;
      return rows;
    }
    for (int i = 0; i < args.size(); ++i) {
      // Only Int and LongLong variants are bound as integers; every other type, bool and double
      // included, is bound as its text form.
      if (args[i].typeId() == QMetaType::Int || args[i].typeId() == QMetaType::LongLong) {
        sqlite3_bind_int64(st, i + 1, args[i].toLongLong());
      } else {
        const QByteArray v = args[i].toString().toUtf8();
        // SQLITE_TRANSIENT makes sqlite copy the bytes, which is needed because v is destroyed at
        // the end of this block, before the statement is stepped.
        sqlite3_bind_text(st, i + 1, v.constData(), v.size(), SQLITE_TRANSIENT);
      }
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      QVariantList row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER: row << QVariant(qlonglong(sqlite3_column_int64(st, c))); break;
        case SQLITE_NULL: row << QVariant(); break;
        default:
          // The text is fetched before its byte count, so the length refers to the UTF-8 form that
          // was just read.
          row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                   sqlite3_column_bytes(st, c));
        }
      }
      rows << row;
    }
    sqlite3_finalize(st);
    return rows;
  }

  // Returns column 0 of the first row as an integer, or -1 when no row came back, a failed prepare
  // included; comparisons against 0 or against a minimum such as >= 40 then fail instead of
  // passing on a broken query.
  qlonglong scalar(const QString &sql, const QVariantList &args = {}) {
    const Rows rows = query(sql, args);
    return rows.isEmpty() ? -1 : rows.first().value(0).toLongLong();
  }

private slots:
  void initTestCase() {
    // The database is looked for one level above the test binary's directory, under assets; the
    // failure message names the target that produces it.
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../assets/velisto.db");
    QVERIFY2(QFileInfo::exists(path), qPrintable(path + QStringLiteral(" missing: build the content_db target")));
    // Opened read-only: no test writes, so the build output stays as built.
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  }
  void cleanupTestCase() { sqlite3_close(m_db); }

  // Each row names a table, whether its CREATE text must declare an FTS5 virtual table, and its
  // columns in declared order.
  void layout_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("fts5");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("posts") << "posts" << true
                           << QStringList{"ID", "site", "post_date", "post_title", "post_modified", "post_type",
                                          "post_author", "post_estimated", "thumbnail_url", "original_content_link",
                                          "post_content", "post_name", "has_pdf", "uuid"};
    QTest::newRow("users") << "users" << true
                           << QStringList{"ID", "site", "display_name", "user_nicename", "uuid"};
    QTest::newRow("categories") << "categories" << true
                                << QStringList{"ID", "site", "slug", "name", "post_ids_json", "uuid"};
    QTest::newRow("media_authors") << "media_authors" << false
                                   << QStringList{"id", "name", "source_url", "thumbnail_url", "created_at",
                                                  "updated_at", "deleted_at"};
    QTest::newRow("media_albums") << "media_albums" << false
                                  << QStringList{"id", "title", "english", "desc", "thumbnail_url", "r2_base_url",
                                                 "album_type", "language", "author_id", "status", "created_at",
                                                 "updated_at", "deleted_at"};
    QTest::newRow("media_contents") << "media_contents" << false
                                    << QStringList{"id", "title", "english", "desc", "content_type", "album_id",
                                                   "thumbnail_url", "stream_url", "site", "post_id", "post_type",
                                                   "file_extension", "duration", "size", "sha", "status",
                                                   "created_at", "updated_at", "deleted_at"};
    QTest::newRow("api72x_properties") << "api72x_properties" << false << QStringList{"name", "value"};
  }
  void layout() {
    QFETCH(QString, table);
    QFETCH(bool, fts5);
    QFETCH(QStringList, columns);
    // sqlite_master keeps the original CREATE text, so the checks below are plain text searches on
    // it.
    const Rows sql = query(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {table});
    QCOMPARE(sql.size(), 1);
    const QString create = sql.first().value(0).toString();
    QCOMPARE(create.contains(QStringLiteral("USING fts5"), Qt::CaseInsensitive), fts5);
    if (fts5) {
      // Marks and both joiners inside words; without them Bengali splits at vowel signs.
      const QString tokenize = QStringLiteral("tokenize=\"unicode61 categories 'L* N* Co M*' tokenchars '") +
                               QChar(0x200D) + QChar(0x200C) + QStringLiteral("'\"");
      // The whole tokenize option, quotes included, must appear verbatim as a substring of the
      // CREATE text.
      QVERIFY2(create.contains(tokenize), qPrintable(create));
    }
    QStringList actual;
    for (const QVariantList &row : query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
      actual << row.value(0).toString();
    QCOMPARE(actual, columns);
  }

  void tableTypeRow() {
    const Rows rows =
        query(QStringLiteral("SELECT value FROM api72x_properties WHERE name = ?"), {QStringLiteral("table_type")});
    // Exactly one table_type row must exist, and its value must be fts5.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(0).toString(), QStringLiteral("fts5"));
  }

  void postsPerSite_data() {
    QTest::addColumn<QString>("site");
    // One data row per site, named after the site key.
    for (const QString &site : kSites) QTest::newRow(qPrintable(site)) << site;
  }
  void postsPerSite() {
    QFETCH(QString, site);
    // At least 40 posts, one user and one category per site; scalar's -1 on a failed query fails
    // these too.
    QVERIFY(scalar(QStringLiteral("SELECT count(*) FROM posts WHERE site = ?"), {site}) >= 40);
    QVERIFY(scalar(QStringLiteral("SELECT count(*) FROM users WHERE site = ?"), {site}) >= 1);
    QVERIFY(scalar(QStringLiteral("SELECT count(*) FROM categories WHERE site = ?"), {site}) >= 1);
    // Row keys are unique per site.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) - count(DISTINCT ID) FROM posts WHERE site = ?"), {site}), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) - count(DISTINCT post_name) FROM posts WHERE site = ?"), {site}),
             0);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) - count(DISTINCT slug) FROM categories WHERE site = ?"), {site}),
             0);
  }

  void noUnknownSites() {
    // The site list travels as one JSON array text expanded by json_each, so a single bound
    // parameter covers any number of keys.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM posts WHERE site NOT IN (SELECT value FROM json_each(?))"),
                    {QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(kSites)).toJson())}),
             0);
  }

  // IDs are unique only within a site: at least one ID must occur under two or more sites, so a
  // lookup by ID alone is ambiguous and the checks below always pair site with ID.
  void idsRepeatAcrossSites() {
    QVERIFY(scalar(QStringLiteral("SELECT count(*) FROM (SELECT ID FROM posts GROUP BY ID "
                                  "HAVING count(DISTINCT site) > 1)")) >= 1);
  }

  void postTypes_data() {
    QTest::addColumn<QString>("type");
    // Each listed post type must occur on at least one post.
    for (const char *t : {"post", "poster", "history", "pearl", "series", "ramadan", "parenting", "poem"})
      QTest::newRow(t) << QString::fromLatin1(t);
  }
  void postTypes() {
    QFETCH(QString, type);
    QVERIFY(scalar(QStringLiteral("SELECT count(*) FROM posts WHERE post_type = ?"), {type}) >= 1);
  }

  void magazineYears() {
    // The first four characters of post_date are its year; the magazine site must span at least
    // four distinct years.
    QVERIFY(scalar(QStringLiteral("SELECT count(DISTINCT substr(post_date, 1, 4)) FROM posts WHERE site = ?"),
                   {QStringLiteral("brenmoss")}) >= 4);
  }

  // Stored as UTC with milliseconds and "Z", so that text order is time order.
  void datesAreUtcTexts() {
    for (const QVariantList &row : query(QStringLiteral("SELECT site, ID, post_date, post_modified FROM posts"))) {
      for (int c : {2, 3}) {
        const QString text = row.value(c).toString();
        // First the format: four-digit year, seconds with exactly three fractional digits and a
        // trailing Z, as in 2025-12-26T09:12:24.000Z.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")).match(text).hasMatch(),
                 qPrintable(text));
        // Then a real parse, which refuses values the pattern lets through, such as month 13.
        QVERIFY2(QDateTime::fromString(text, Qt::ISODateWithMs).isValid(), qPrintable(text));
      }
      // A post may not be modified before it was published; on failure the message is the site key
      // followed directly by the post ID.
      QVERIFY2(QDateTime::fromString(row.value(2).toString(), Qt::ISODateWithMs) <=
                   QDateTime::fromString(row.value(3).toString(), Qt::ISODateWithMs),
               qPrintable(row.value(0).toString() + QString::number(row.value(1).toLongLong())));
    }
  }

  void wholeWordMatch_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("found");
    // U+09AD U+09BE U+09B2 U+09CB U+09AC U+09BE U+09B8 U+09BE: vowel signs inside the word.
    const QString bhalobasa = QString::fromUtf8("\u09AD\u09BE\u09B2\u09CB\u09AC\u09BE\u09B8\u09BE");
    QTest::newRow("word with vowel signs") << bhalobasa << true;
    // Neither the first letter alone nor the prefix that ends before a vowel sign may match as a
    // whole phrase, which holds only if the signs stay inside the token.
    QTest::newRow("its first letter alone") << bhalobasa.left(1) << false;
    QTest::newRow("its prefix before a sign") << bhalobasa.left(3) << false;
    // U+09B0 ZWJ U+09CD U+09AF U+09BE U+09B2 U+09BF: the joiner stays in the word.
    const QString rally = QString::fromUtf8("\u09B0\u200D\u09CD\u09AF\u09BE\u09B2\u09BF");
    QTest::newRow("word with joiner") << rally << true;
    // Removing the joiner changes the token, so the stripped word must find nothing.
    QTest::newRow("word without its joiner") << QString(rally).remove(QChar(0x200D)) << false;
  }
  void wholeWordMatch() {
    QFETCH(QString, word);
    QFETCH(bool, found);
    // Double quotes make the word an FTS5 phrase, so it matches whole tokens only and is never
    // read as query syntax.
    const QString phrase = QLatin1Char('"') + word + QLatin1Char('"');
    const qlonglong n = scalar(QStringLiteral("SELECT count(*) FROM posts WHERE post_title MATCH ?"), {phrase});
    // -1 would mean the MATCH query failed to prepare, which must not count as "not found".
    QVERIFY(n >= 0);
    QCOMPARE(n > 0, found);
  }

  // Nullable rows allow SQL NULL besides integer storage; the others must hold integers in every
  // row.
  void integersStayIntegers_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("nullable");
    QTest::newRow("posts.ID") << "posts" << "ID" << false;
    QTest::newRow("posts.post_author") << "posts" << "post_author" << false;
    QTest::newRow("posts.post_estimated") << "posts" << "post_estimated" << false;
    QTest::newRow("posts.has_pdf") << "posts" << "has_pdf" << false;
    QTest::newRow("users.ID") << "users" << "ID" << false;
    QTest::newRow("categories.ID") << "categories" << "ID" << false;
    QTest::newRow("media_authors.id") << "media_authors" << "id" << false;
    QTest::newRow("media_albums.id") << "media_albums" << "id" << false;
    QTest::newRow("media_albums.author_id") << "media_albums" << "author_id" << true;
    QTest::newRow("media_contents.album_id") << "media_contents" << "album_id" << false;
    QTest::newRow("media_contents.post_id") << "media_contents" << "post_id" << true;
    QTest::newRow("media_contents.duration") << "media_contents" << "duration" << false;
    QTest::newRow("media_contents.size") << "media_contents" << "size" << false;
  }
  void integersStayIntegers() {
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(bool, nullable);
    // typeof reports the storage class of each value, so text or real values stored in an integer
    // column are caught.
    const QString allowed = nullable ? QStringLiteral("('integer', 'null')") : QStringLiteral("('integer')");
    // The table must have rows, or the zero count below would hold without checking anything.
    QVERIFY(scalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)) > 0);
    // Identifiers cannot be bound as parameters, so table and column are spliced in inside double
    // quotes; %3 is the allowed typeof list.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM \"%1\" WHERE typeof(\"%2\") NOT IN %3")
                        .arg(table, column, allowed)),
             0);
  }

  void hasPdfIsZeroOrOne() {
    // No has_pdf value outside 0 and 1, and at least one post flagged 1 so both values occur.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM posts WHERE has_pdf NOT IN (0, 1)")), 0);
    QVERIFY(scalar(QStringLiteral("SELECT count(*) FROM posts WHERE has_pdf = 1")) > 0);
  }

  void categoriesNameExistingPosts() {
    // Each category is named site/slug in failure messages; its post_ids_json must parse as a JSON
    // array of numbers.
    const Rows cats = query(QStringLiteral("SELECT site, slug, post_ids_json FROM categories"));
    QVERIFY(!cats.isEmpty());
    for (const QVariantList &cat : cats) {
      const QString where = cat.value(0).toString() + QLatin1Char('/') + cat.value(1).toString();
      QJsonParseError err;
      const QJsonDocument doc = QJsonDocument::fromJson(cat.value(2).toString().toUtf8(), &err);
      QVERIFY2(err.error == QJsonParseError::NoError && doc.isArray(), qPrintable(where));
      for (const QJsonValue &id : doc.array()) {
        QVERIFY2(id.isDouble(), qPrintable(where));
        // toInteger converts the JSON number and qlonglong makes query bind it as an integer, so
        // the comparison with ID is numeric; each listed ID must name exactly one post on the
        // category's own site.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM posts WHERE site = ? AND ID = ?"),
                        {cat.value(0), qlonglong(id.toInteger())}),
                 1);
      }
    }
  }

  // json_each expands every category's array, and a post counts as covered when any category on
  // its own site lists its ID.
  void everyPostHasCategory() {
    // Categories of a post are found through post_ids_json; none should be orphaned.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM posts p WHERE NOT EXISTS (SELECT 1 FROM categories c, "
                                   "json_each(c.post_ids_json) j WHERE c.site = p.site AND j.value = p.ID)")),
             0);
  }

  void authorsExist() {
    // Every post_author must name a user on the same site, matching both site and ID.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM posts p WHERE NOT EXISTS "
                                   "(SELECT 1 FROM users u WHERE u.site = p.site AND u.ID = p.post_author)")),
             0);
  }

  void mediaLinks() {
    // Every content row needs an existing album; an album's author may be NULL but, when set, must
    // exist.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM media_contents WHERE album_id NOT IN "
                                   "(SELECT id FROM media_albums)")),
             0);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM media_albums WHERE author_id IS NOT NULL AND author_id NOT IN "
                                   "(SELECT id FROM media_authors)")),
             0);
    const QString linked = QStringLiteral("FROM media_contents m WHERE m.post_id IS NOT NULL");
    // At least one content row must be linked to a post, so the check below is not vacuous.
    QVERIFY(scalar(QStringLiteral("SELECT count(*) ") + linked) >= 1);
    // A narrated post is found by its media key: site, type and ID must all match.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) ") + linked +
                    QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM posts p WHERE p.site = m.site "
                                   "AND p.ID = m.post_id AND p.post_type = m.post_type)")),
             0);
  }

  void htmlFeatures_data() {
    QTest::addColumn<QString>("fragment");
    // Each fragment must occur in at least one post body, so the sample content covers every
    // listed HTML feature, including external images, embeds, links and the sep separator.
    for (const char *f : {"<h2>", "<p>", "<ul>", "<ol>", "<blockquote>", "<table>", "<img src=\"https://",
                          "<iframe ", "<sep></sep>", "<a href=\"https://"})
      QTest::newRow(f) << QString::fromLatin1(f);
  }
  void htmlFeatures() {
    QFETCH(QString, fragment);
    QVERIFY(scalar(QStringLiteral("SELECT count(*) FROM posts WHERE instr(post_content, ?) > 0"), {fragment}) >= 1);
  }

  void externalHostsAreReserved() {
    // Captures scheme and host of every src or href value; static so the pattern is compiled once
    // for all rows.
    static const QRegularExpression url(QStringLiteral("(?:src|href)=\"(https?://[^/\"]+)"));
    for (const QVariantList &row : query(QStringLiteral("SELECT post_content, thumbnail_url FROM posts"))) {
      QString html = row.value(0).toString();
      // The thumbnail is appended in src form so the same pattern checks it too; an empty
      // thumbnail adds nothing.
      if (!row.value(1).toString().isEmpty()) html += QStringLiteral(" src=\"") + row.value(1).toString();
      for (auto it = url.globalMatch(html); it.hasNext();) {
        const QString origin = it.next().captured(1);
        // Every external host must end in .example.
        QVERIFY2(origin.endsWith(QStringLiteral(".example")), qPrintable(origin));
      }
    }
  }

  void inArticleLinksResolve_data() {
    QTest::addColumn<QString>("site");
    for (const QString &site : kSites) QTest::newRow(qPrintable(site)) << site;
  }
  void inArticleLinksResolve() {
    QFETCH(QString, site);
    QSet<QString> slugs;
    for (const QVariantList &row : query(QStringLiteral("SELECT post_name FROM posts WHERE site = ?"), {site}))
      slugs.insert(row.value(0).toString());
    // Matches links to this site's own .example host whose path is one segment followed by a
    // slash, and takes that segment as a post slug; escape keeps the site key's characters
    // literal.
    const QRegularExpression link(QStringLiteral("href=\"https://") + QRegularExpression::escape(site) +
                                  QStringLiteral("\\.example/([^/\"]+)/\""));
    int links = 0;
    for (const QVariantList &row : query(QStringLiteral("SELECT post_content FROM posts WHERE site = ?"), {site})) {
      // ++links runs after each match, so it counts every link checked; at least one such link per
      // site is required.
      for (auto it = link.globalMatch(row.value(0).toString()); it.hasNext(); ++links) {
        const QString slug = it.next().captured(1);
        QVERIFY2(slugs.contains(slug), qPrintable(slug));
      }
    }
    QVERIFY(links > 0);
  }

  void uuidsUnique_data() {
    QTest::addColumn<QString>("table");
    QTest::newRow("posts") << "posts";
    QTest::newRow("users") << "users";
    QTest::newRow("categories") << "categories";
  }
  void uuidsUnique() {
    QFETCH(QString, table);
    // Each uuid must be unique within its table and exactly 36 characters long, the length of the
    // hyphenated UUID form.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) - count(DISTINCT uuid) FROM \"%1\"").arg(table)), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM \"%1\" WHERE length(uuid) <> 36").arg(table)), 0);
  }
};

QTEST_GUILESS_MAIN(TstContentDb)
#include "tst_content_db.moc"
