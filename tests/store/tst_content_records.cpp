/*
 * Unit tests for the content record types and their helpers: Paging's page and offset arithmetic,
 * Archive's page-button lists, copies and read-mark reloads, Post's derived texts, dates, author
 * rules and site lookups, and the map conversions of Post, Author, Category and PostActivity.
 * Sample rows built in the anonymous namespace mirror database rows with correctly typed values;
 * the malformed-row tests remove or replace one column at a time and expect the conversion to
 * return nothing and log. Where the code under test prints to standard output, the call is wrapped
 * in StdoutCapture and the captured text is searched.
 */
#include "stdout_capture.h"
#include "test_env.h"

#include "store/helper/paging.h"
#include "store/model/archive.h"
#include "store/model/author.h"
#include "store/model/post.h"
#include "store/model/post_activity.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Text the conversions print when they drop a row; malformedRows also requires the offending
// column name in the same output.
const QString kSkipped = u".fromMap: row skipped"_qs;

// A complete, well-typed posts row: integer columns are qint64, as rows read from sqlite hold
// them, and the content carries the precomposed letters U+09DC and U+09DF.
QVariantMap postRow() {
  return {{u"ID"_qs, qint64(123)},
          {u"site"_qs, u"velisto"_qs},
          {u"post_date"_qs, u"2025-12-26T10:00:00+06:00"_qs},
          {u"post_title"_qs, u"রমযানের প্রস্তুতি"_qs},
          {u"post_modified"_qs, u"2025-12-27T08:00:00+06:00"_qs},
          {u"post_type"_qs, u"post"_qs},
          {u"post_author"_qs, qint64(7)},
          {u"post_estimated"_qs, qint64(4)},
          {u"thumbnail_url"_qs, u"https://velisto.example/img/a.jpg"_qs},
          {u"original_content_link"_qs, u"https://velisto.example/post/ramadan"_qs},
          {u"post_content"_qs, u"<p>পড়ুন \u09DC\u09DF</p>"_qs},
          {u"post_name"_qs, u"ramadan"_qs},
          {u"has_pdf"_qs, qint64(1)},
          {u"uuid"_qs, u"6f1c0e2a-0000-4000-8000-000000000001"_qs}};
}

// Author row whose ID 7 equals the post_author of postRow.
QVariantMap authorRow() {
  return {{u"ID"_qs, qint64(7)},
          {u"site"_qs, u"velisto"_qs},
          {u"display_name"_qs, u"আব্দুল্লাহ"_qs},
          {u"user_nicename"_qs, u"abdullah"_qs},
          {u"uuid"_qs, u"u-7"_qs}};
}

// This category lists post 123, the ID of postRow, plus one other ID.
QVariantMap categoryRow() {
  return {{u"ID"_qs, qint64(3)},
          {u"site"_qs, u"velisto"_qs},
          {u"slug"_qs, u"quran"_qs},
          {u"name"_qs, u"কুরআন"_qs},
          {u"post_ids_json"_qs, u"[123,5]"_qs},
          {u"uuid"_qs, u"c-3"_qs}};
}

// Read-mark row whose times are local, with milliseconds and no offset.
QVariantMap activityRow() {
  return {{u"id"_qs, qint64(11)},
          {u"site"_qs, u"qz"_qs},
          {u"post_id"_qs, qint64(42)},
          {u"post_type"_qs, u"history"_qs},
          {u"has_read"_qs, qint64(1)},
          {u"created_at"_qs, u"2025-03-01T09:15:30.250"_qs},
          {u"updated_at"_qs, u"2025-03-02T10:00:00.000"_qs}};
}

// Author with the fixed id 7; only names vary between callers.
Author author(const QString &displayName, const QString &nicename) {
  Author a;
  a.id = 7;
  a.displayName = displayName;
  a.userNicename = nicename;
  return a;
}

Post post(const QString &site, const QString &type, qint64 id) {
  Post p;
  p.site = site;
  p.postType = type;
  p.id = id;
  return p;
}

// Posts 1 to n on velisto with type post, so their media keys run velisto-post-1, velisto-post-2
// and so on.
QList<Post> posts(int n) {
  QList<Post> list;
  for (int i = 1; i <= n; ++i) list << post(u"velisto"_qs, u"post"_qs, i);
  return list;
}

// Archive with no posts, countOnPage 0 and the given total; postType is always set, so the
// nothing-listed log stays quiet for post listings.
Archive archiveOf(ArchivePage kind, int current, int total, bool forceDisableShuffle = false) {
  return Archive(kind, {}, current, 0, total, {},
                 {.postType = u"post"_qs, .forceDisableShuffle = forceDisableShuffle});
}

QString repeated(const QString &unit, int n) {
  QString text;
  for (int i = 0; i < n; ++i) text += unit;
  return text;
}

} // namespace

class TestContentRecords : public QObject {
  Q_OBJECT

private slots:
  void pageAndOffset_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("firstPageOnly");
    QTest::addColumn<int>("expectedPage");
    QTest::addColumn<qint64>("expectedOffset");
    // Page 0 stands for the shuffled listing and maps to page 1; pages hold nine posts, so offset
    // = (page - 1) * 9, and page 3 gives 18.
    QTest::newRow("shuffled page 0") << 0 << false << 1 << qint64(0);
    QTest::newRow("page 1") << 1 << false << 1 << qint64(0);
    QTest::newRow("page 2") << 2 << false << 2 << qint64(9);
    QTest::newRow("page 3") << 3 << false << 3 << qint64(18);
    // firstPageOnly forces page 1 whatever is asked, and a negative page is raised to 1.
    QTest::newRow("first page only") << 5 << true << 1 << qint64(0);
    QTest::newRow("first page only, page 0") << 0 << true << 1 << qint64(0);
    QTest::newRow("negative page") << -3 << false << 1 << qint64(0);
    // (300000000 - 1) * 9 = 2699999991, beyond the int range, so the offset must be computed in 64
    // bits.
    QTest::newRow("offset beyond int") << 300000000 << false << 300000000 << qint64(2699999991);
  }
  void pageAndOffset() {
    QFETCH(int, page);
    QFETCH(bool, firstPageOnly);
    QFETCH(int, expectedPage);
    QFETCH(qint64, expectedOffset);
    const Paging::PageAndOffset result = Paging::getPageAndOffset(page, firstPageOnly);
    QCOMPARE(result.page, expectedPage);
    QCOMPARE(result.offset, expectedOffset);
  }

  void lastPage_data() {
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("expected");
    // lastPage is total / 9 rounded up, and zero or negative totals give 0: 10 posts give 2 and
    // 100 give 12, eleven full pages plus one post.
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("negative") << -4 << 0;
    QTest::newRow("one post") << 1 << 1;
    QTest::newRow("one full page") << 9 << 1;
    QTest::newRow("one more") << 10 << 2;
    QTest::newRow("two full pages") << 18 << 2;
    QTest::newRow("hundred") << 100 << 12;
  }
  void lastPage() {
    QFETCH(int, total);
    QFETCH(int, expected);
    QCOMPARE(Paging::lastPage(total), expected);
    // Archive.maxPage must agree with Paging::lastPage for the same total.
    QCOMPARE(archiveOf(ArchivePage::post, 1, total).maxPage(), expected);
  }

  void pageButtons_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("forceDisableShuffle");
    QTest::addColumn<QList<int>>("expected");
    // Button values are page numbers, with 0 for the shuffle button and dotDotDot for a gap.
    const int post = int(ArchivePage::post);
    const int gap = PageNumberExt::dotDotDot;
    // Around page 5 of 12: shuffle, the first page, a gap, pages 3 to 7 (two on either side), a
    // gap and the last page.
    QTest::newRow("middle of 12") << post << 5 << 100 << false << QList<int>{0, 1, gap, 3, 4, 5, 6, 7, gap, 12};
    // A gap stands only for skipped pages: with current page 4 the window starts at 2, right after
    // page 1, so no gap appears there; page 9 likewise reaches 11, next to 12.
    QTest::newRow("page 4 of 12: no gap before 2")
        << post << 4 << 100 << false << QList<int>{0, 1, 2, 3, 4, 5, 6, gap, 12};
    QTest::newRow("page 11 of 12") << post << 11 << 100 << false << QList<int>{0, 1, gap, 9, 10, 11, 12};
    QTest::newRow("page 9 of 12: no gap before 12")
        << post << 9 << 100 << false << QList<int>{0, 1, gap, 7, 8, 9, 10, 11, 12};
    // Near the ends the window is cut at the first and last pages: page 1 shows 1 to 3 and page 3
    // shows 1 to 5.
    QTest::newRow("first of 12") << post << 1 << 100 << false << QList<int>{0, 1, 2, 3, gap, 12};
    QTest::newRow("page 3 of 12") << post << 3 << 100 << false << QList<int>{0, 1, 2, 3, 4, 5, gap, 12};
    QTest::newRow("last of 12") << post << 12 << 100 << false << QList<int>{0, 1, gap, 10, 11, 12};
    // Shuffled, current page 0, shows pages 1 and 2, a gap and the last page.
    QTest::newRow("shuffled of 12") << post << 0 << 100 << false << QList<int>{0, 1, 2, gap, 12};
    QTest::newRow("page 4 of 6: no gaps") << post << 4 << 54 << false << QList<int>{0, 1, 2, 3, 4, 5, 6};
    QTest::newRow("one page") << post << 1 << 5 << false << QList<int>{0, 1};
    QTest::newRow("one page, shuffled") << post << 0 << 5 << false << QList<int>{0, 1};
    QTest::newRow("two pages, first") << post << 1 << 10 << false << QList<int>{0, 1, 2};
    QTest::newRow("two pages, second") << post << 2 << 10 << false << QList<int>{0, 1, 2};
    // No posts, or a negative total, gives no buttons at all, not even shuffle.
    QTest::newRow("empty") << post << 1 << 0 << false << QList<int>{};
    QTest::newRow("empty search") << int(ArchivePage::search) << 1 << 0 << false << QList<int>{};
    QTest::newRow("negative total") << post << 1 << -3 << false << QList<int>{};
    // Search, author and category listings have no shuffle button; latest keeps it, and
    // forceDisableShuffle removes it from a post listing.
    QTest::newRow("search, one page") << int(ArchivePage::search) << 1 << 5 << false << QList<int>{1};
    QTest::newRow("author, one page") << int(ArchivePage::author) << 1 << 5 << false << QList<int>{1};
    QTest::newRow("category, middle")
        << int(ArchivePage::category) << 5 << 100 << false << QList<int>{1, gap, 3, 4, 5, 6, 7, gap, 12};
    QTest::newRow("shuffle forced off") << post << 1 << 5 << true << QList<int>{1};
    QTest::newRow("latest keeps shuffle") << int(ArchivePage::latest) << 1 << 5 << false << QList<int>{0, 1};
    // Out-of-range pages: 13 shows 11 and 12, 40 shows the last three pages, as page 12 would, and
    // -5 shows what page 0 shows.
    QTest::newRow("just past the last page") << post << 13 << 100 << false << QList<int>{0, 1, gap, 11, 12};
    QTest::newRow("far past the last page") << post << 40 << 100 << false << QList<int>{0, 1, gap, 10, 11, 12};
    QTest::newRow("far below page 0") << post << -5 << 100 << false << QList<int>{0, 1, 2, gap, 12};
  }
  void pageButtons() {
    QFETCH(int, kind);
    QFETCH(int, current);
    QFETCH(int, total);
    QFETCH(bool, forceDisableShuffle);
    QFETCH(QList<int>, expected);
    Archive archive = archiveOf(ArchivePage(kind), current, total, forceDisableShuffle);
    // pages() must hold the buttons right after construction, and calling buildPages again must
    // give the same list.
    QCOMPARE(archive.pages(), expected);
    archive.buildPages();
    QCOMPARE(archive.pages(), expected);
  }

  void archivePageKinds_data() {
    QTest::addColumn<QString>("postType");
    QTest::addColumn<QString>("expected"); // "" for no entry
    QTest::newRow("post") << u"post"_qs << u"ArchivePage.post"_qs;
    QTest::newRow("poster") << u"poster"_qs << u"ArchivePage.poster"_qs;
    QTest::newRow("ramadan") << u"ramadan"_qs << u"ArchivePage.ramadan"_qs;
    QTest::newRow("poem") << u"poem"_qs << u"ArchivePage.poem"_qs;
    QTest::newRow("another type") << u"video"_qs << QString();
    QTest::newRow("case differs") << u"Post"_qs << QString();
  }
  void archivePageKinds() {
    QFETCH(QString, postType);
    QFETCH(QString, expected);
    const QMap<QString, ArchivePage> pages = ArchivePages();
    // Exactly eight post types have an archive page; lookup is by exact key, so case matters.
    QCOMPARE(pages.size(), 8);
    // A missing type maps to an empty string here, matching the empty expectation of the data
    // rows.
    QCOMPARE(pages.contains(postType) ? archivePageToString(pages.value(postType)) : QString(), expected);
  }

  void archiveLogsWhenNothingListed_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("withPostType");
    QTest::addColumn<bool>("withAuthor");
    QTest::addColumn<bool>("withCategory");
    QTest::addColumn<bool>("expectLog");
    // Post and latest listings log when none of postType, author or category is set, while search
    // never logs; any one of the three silences it.
    QTest::newRow("post, nothing listed") << int(ArchivePage::post) << false << false << false << true;
    QTest::newRow("latest, nothing listed") << int(ArchivePage::latest) << false << false << false << true;
    QTest::newRow("search, nothing listed") << int(ArchivePage::search) << false << false << false << false;
    QTest::newRow("post type") << int(ArchivePage::post) << true << false << false << false;
    QTest::newRow("author") << int(ArchivePage::author) << false << true << false << false;
    QTest::newRow("category") << int(ArchivePage::category) << false << false << true << false;
  }
  void archiveLogsWhenNothingListed() {
    QFETCH(int, kind);
    QFETCH(bool, withPostType);
    QFETCH(bool, withAuthor);
    QFETCH(bool, withCategory);
    QFETCH(bool, expectLog);
    ArchiveOptions options;
    // An empty but present postType counts as given: the check is on presence, not on content.
    if (withPostType) options.postType = QString();
    if (withAuthor) options.author = author(u"a"_qs, u"a"_qs);
    if (withCategory) options.category = Category{u"c"_qs, u"[]"_qs};
    StdoutCapture out;
    // Construction still succeeds after the log: all three posts are kept and the page buttons are
    // built.
    const Archive archive(ArchivePage(kind), posts(3), 1, 3, 3, {}, options);
    const QString log = out.text();
    QCOMPARE(log.contains(u"Archive: postType, author, category can't be null at the same time"_qs), expectLog);
    QCOMPARE(archive.maxPage(), 1);
    QCOMPARE(archive.posts().size(), 3);
    QVERIFY(!archive.pages().isEmpty());
  }

  void copyWithKeepsListingAndRecomputesPages() {
    MediaContent narration;
    narration.id = 77;
    Category category{u"কুরআন"_qs, u"[1,2]"_qs};
    // Category listing on page 5 of 100 posts, with one narration keyed by its media key.
    const Archive original(ArchivePage::category, posts(9), 5, 9, 100, {{u"velisto-post-1"_qs, narration}},
                           {.category = category});
    // copyWith replaces only the post list; page kind, counts, options and narrations come from
    // the original, which keeps its nine posts.
    const Archive copy = original.copyWith(posts(2));
    QCOMPARE(copy.posts().size(), 2);
    QCOMPARE(original.posts().size(), 9);
    QCOMPARE(copy.page(), ArchivePage::category);
    QCOMPARE(copy.currentPage(), 5);
    QCOMPARE(copy.countOnPage(), 9);
    QCOMPARE(copy.totalCount(), 100);
    // maxPage stays 12 because it derives from totalCount, not from the two posts passed in.
    QCOMPARE(copy.maxPage(), 12);
    QCOMPARE(copy.pages(), original.pages());
    QCOMPARE(copy.category(), std::optional<Category>(category));
    QVERIFY(!copy.postType() && !copy.author());
    QCOMPARE(copy.mediaContents().value(u"velisto-post-1"_qs).id, 77);
  }

  void reloadHasReadRereadsEveryPostInOrder() {
    QStringList asked;
    const QString marked = u"velisto-post-2"_qs;
    // Each lookup waits 1 ms on a timer before answering, so the reload truly suspends and
    // resumes; it records the media keys asked, in order, and reports only post 2 as read.
    Archive::ReadMarkLookup lookup = [&asked, marked](Post p) -> QCoro::Task<bool> {
      QTimer timer;
      timer.setSingleShot(true);
      timer.start(1ms);
      co_await timer;
      asked << p.mediaKey();
      co_return p.mediaKey() == marked;
    };
    QCoro::Task<Archive> task = [&] {
      // The archive that starts the reload is gone before the lookups answer.
      QList<Post> list = posts(3);
      // Post 1 starts read so the test can see the lookup's false replace a stored true.
      list[0].isRead = true;
      const Archive shortLived(ArchivePage::post, list, 1, 3, 3, {}, {.postType = u"post"_qs});
      return shortLived.reloadHasRead(lookup);
    }();
    // waitFor runs an event loop until the task finishes, which lets the timers in the lookups
    // fire.
    const Archive reloaded = QCoro::waitFor(std::move(task));
    // Lookups happen one after another in list order, and the ids below show the posts keep that
    // order too.
    QCOMPARE(asked, (QStringList{u"velisto-post-1"_qs, u"velisto-post-2"_qs, u"velisto-post-3"_qs}));
    QList<bool> flags;
    QList<qint64> ids;
    for (const Post &p : reloaded.posts()) {
      flags << p.isRead;
      ids << p.id;
    }
    QCOMPARE(flags, (QList<bool>{false, true, false}));
    QCOMPARE(ids, (QList<qint64>{1, 2, 3}));
    // A one-page post listing: the shuffle button and page 1.
    QCOMPARE(reloaded.pages(), (QList<int>{0, 1}));
  }

  void reloadHasReadWithoutLookupKeepsFlags() {
    QList<Post> list = posts(2);
    list[1].isRead = true;
    const Archive archive(ArchivePage::post, list, 1, 2, 2, {}, {.postType = u"post"_qs});
    StdoutCapture out;
    // An empty lookup function makes reloadHasRead print its own name and return the posts with
    // their flags unchanged.
    const Archive reloaded = QCoro::waitFor(archive.reloadHasRead({}));
    QVERIFY(out.text().contains(u"reloadHasRead"_qs));
    QCOMPARE(reloaded.posts().size(), 2);
    QCOMPARE(reloaded.posts().at(1).isRead, true);
  }

  void mediaKey_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("type");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("expected");
    // mediaKey joins site, post type and ID with hyphens; the ID is written in full, so 2147483648
    // stays intact.
    QTest::newRow("main site post") << u"velisto"_qs << u"post"_qs << qint64(123) << u"velisto-post-123"_qs;
    QTest::newRow("magazine poster") << u"brenmoss"_qs << u"poster"_qs << qint64(0) << u"brenmoss-poster-0"_qs;
    QTest::newRow("id beyond int") << u"qz"_qs << u"history"_qs << qint64(2147483648) << u"qz-history-2147483648"_qs;
  }
  void mediaKey() {
    QFETCH(QString, site);
    QFETCH(QString, type);
    QFETCH(qint64, id);
    QFETCH(QString, expected);
    QCOMPARE(post(site, type, id).mediaKey(), expected);
  }

  void excerpt_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    const QString bn = u"ক"_qs;
    // Up to 100 characters stay whole; longer text is cut to 100, trimmed and given three dots. 99
    // letters, a blank and x make 101; the cut at 100 ends on the blank, which trimming drops.
    QTest::newRow("exactly 100 stays whole") << u"post"_qs << repeated(bn, 100) << repeated(bn, 100);
    QTest::newRow("101 is cut, trimmed, dotted")
        << u"post"_qs << repeated(bn, 99) + u" x"_qs << repeated(bn, 99) + u"..."_qs;
    // Text of 100 characters or fewer is returned as is, blanks included.
    QTest::newRow("short text keeps its blanks") << u"post"_qs << u"  \u09DC  "_qs << u"  \u09DC  "_qs;
    // Posters have no excerpt: an empty string.
    QTest::newRow("poster has none") << u"poster"_qs << u"<p>কবিতা</p>"_qs << QString();
    // Tags are removed and a line break becomes a blank, while &nbsp; is deleted outright.
    QTest::newRow("tags and line break") << u"post"_qs << u"Hello <b>world</b>\nagain"_qs << u"Hello world again"_qs;
    QTest::newRow("nbsp removed, not blanked") << u"post"_qs << u"A&nbsp;B"_qs << u"AB"_qs;
    // Only a tag complete on one line is removed, so the split tag stays and its line break
    // becomes a blank.
    QTest::newRow("tag across a line break survives") << u"post"_qs << u"<a\nhref>x"_qs << u"<a href>x"_qs;
    QTest::newRow("precomposed letters kept")
        << u"post"_qs << u"<p>বা\u09DCি ও \u09DF</p>"_qs << u"বা\u09DCি ও \u09DF"_qs;
    // Twenty 16-character span tags are 320 characters of markup, removed before counting, so the
    // 50 letters stay whole with no dots.
    QTest::newRow("length counted after filtering")
        << u"post"_qs << repeated(u"<span class=\"x\">"_qs, 20) + repeated(bn, 50) << repeated(bn, 50);
    // 99 letters, an emoji of two UTF-16 units and b make 102 units; a cut at 100 would split the
    // pair, so the emoji is dropped entirely and only the dots follow.
    QTest::newRow("cut never splits a surrogate pair")
        << u"post"_qs << repeated(u"a"_qs, 99) + u"\U0001F600b"_qs << repeated(u"a"_qs, 99) + u"..."_qs;
  }
  void excerpt() {
    QFETCH(QString, type);
    QFETCH(QString, content);
    QFETCH(QString, expected);
    Post p = post(u"velisto"_qs, type, 1);
    p.postContent = content;
    QCOMPARE(p.getExcerpt(), expected);
  }

  void removeHtmlTagsHasNoLengthCut() {
    const QString body = repeated(u"<i>ক</i>\n"_qs, 150);
    // removeHtmlTags alone keeps all 150 pieces, each becoming the letter and a blank; the
    // 100-character cut belongs to getExcerpt.
    QCOMPARE(Post::removeHtmlTags(body), repeated(u"ক "_qs, 150));
  }

  void postDates_data() {
    QTest::addColumn<QString>("postDate");
    QTest::addColumn<QString>("readable"); // "" for none
    QTest::addColumn<QString>("yearMonth");
    // A date without an offset is shown as written; an offset or Z converts to UTC first, so 03:00
    // at +06:00 on 1 January becomes 21:00 on 31 December.
    QTest::newRow("local time") << u"2025-12-26T10:00:00"_qs << u"December 26, 2025"_qs << u"December 2025"_qs;
    QTest::newRow("offset shows the UTC date")
        << u"2025-01-01T03:00:00+06:00"_qs << u"December 31, 2024"_qs << u"December 2024"_qs;
    QTest::newRow("local time is not shifted")
        << u"2025-01-01T03:00:00"_qs << u"January 1, 2025"_qs << u"January 2025"_qs;
    QTest::newRow("Z") << u"2025-07-04T00:30:00Z"_qs << u"July 4, 2025"_qs << u"July 2025"_qs;
    // 23:59:59 at -05:00 is 04:59:59 UTC the next day, hence March 6.
    QTest::newRow("negative offset, fraction")
        << u"2024-03-05T23:59:59.123-05:00"_qs << u"March 6, 2024"_qs << u"March 2024"_qs;
    // A blank in place of T is accepted.
    QTest::newRow("blank separator") << u"2025-05-01 10:00:00"_qs << u"May 1, 2025"_qs << u"May 2025"_qs;
    // Unparsable text, empty text, Bengali digits and month 13 all give no date in either form.
    QTest::newRow("not a date") << u"yesterday"_qs << QString() << QString();
    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("Bengali digits") << u"২০২৫-০১-০১T00:00:00"_qs << QString() << QString();
    QTest::newRow("month 13") << u"2025-13-01T00:00:00"_qs << QString() << QString();
  }
  void postDates() {
    QFETCH(QString, postDate);
    QFETCH(QString, readable);
    QFETCH(QString, yearMonth);
    Post p = post(u"velisto"_qs, u"post"_qs, 1);
    p.postDate = postDate;
    QCOMPARE(p.getReadablePostDate().has_value(), !readable.isEmpty());
    QCOMPARE(p.getReadablePostDate().value_or(QString()), readable);
    QCOMPARE(p.getYearMonthPostDate().value_or(QString()), yearMonth);
  }

  void shareTexts_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<bool>("withAuthor");
    QTest::addColumn<QString>("shortUrl");
    QTest::addColumn<QString>("share");
    const QString title = u"রমযানের প্রস্তুতি"_qs;
    // Share text is the title, then " by " and the author name when there is one, a blank line and
    // the short URL. velisto and qz use their origin with /id/ and the post ID; brenmoss and an
    // unknown site use originalContentLink.
    QTest::newRow("main site") << u"velisto"_qs << true << u"https://velisto.example/id/7"_qs
                               << title + u" by আব্দুল্লাহ\n\nhttps://velisto.example/id/7"_qs;
    QTest::newRow("other site") << u"qz"_qs << true << u"https://qz.example/id/7"_qs
                                << title + u" by আব্দুল্লাহ\n\nhttps://qz.example/id/7"_qs;
    QTest::newRow("magazine uses its link") << u"brenmoss"_qs << true << u"https://brenmoss.example/2019/07/x/"_qs
                                            << title + u" by আব্দুল্লাহ\n\nhttps://brenmoss.example/2019/07/x/"_qs;
    QTest::newRow("unknown site falls back to its link")
        << u"nowhere"_qs << true << u"https://brenmoss.example/2019/07/x/"_qs
        << title + u" by আব্দুল্লাহ\n\nhttps://brenmoss.example/2019/07/x/"_qs;
    QTest::newRow("no author") << u"velisto"_qs << false << u"https://velisto.example/id/7"_qs
                               << title + u"\n\nhttps://velisto.example/id/7"_qs;
  }
  void shareTexts() {
    QFETCH(QString, site);
    QFETCH(bool, withAuthor);
    QFETCH(QString, shortUrl);
    QFETCH(QString, share);
    Post p = post(site, u"post"_qs, 7);
    p.postTitle = u"রমযানের প্রস্তুতি"_qs;
    p.originalContentLink = u"https://brenmoss.example/2019/07/x/"_qs;
    if (withAuthor) p.author = author(u"আব্দুল্লাহ"_qs, u"abdullah"_qs);
    QCOMPARE(p.getShortUrl(), shortUrl);
    QCOMPARE(p.getTextShare(), share);
  }

  void fullCopy_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("withAuthor");
    QTest::addColumn<QString>("expected");
    const QString url = u"https://velisto.example/id/7"_qs;
    // Full copy: title, blank line, body, blank line, title again, a "By" line when an author
    // exists, then the short URL. In the body sep becomes *** and tags are stripped, while line
    // breaks are kept.
    QTest::newRow("separator, tags, line breaks")
        << u"<p>প্রথম</p><sep></sep>\n<p>দ্বিতীয়</p>"_qs << true
        << u"শিরোনাম\n\nপ্রথম***\nদ্বিতীয়\n\nশিরোনাম\nBy লেখক\n"_qs + url;
    // As in excerpts, a tag split by a line break is left in place; here the line break itself
    // stays too.
    QTest::newRow("tag across a line break survives")
        << u"<a\nhref>x"_qs << true << u"শিরোনাম\n\n<a\nhref>x\n\nশিরোনাম\nBy লেখক\n"_qs + url;
    QTest::newRow("no author") << u"<b>x</b>"_qs << false << u"শিরোনাম\n\nx\n\nশিরোনাম\n"_qs + url;
  }
  void fullCopy() {
    QFETCH(QString, content);
    QFETCH(bool, withAuthor);
    QFETCH(QString, expected);
    Post p = post(u"velisto"_qs, u"post"_qs, 7);
    p.postTitle = u"শিরোনাম"_qs;
    p.postContent = content;
    if (withAuthor) p.author = author(u"লেখক"_qs, u"lekhok"_qs);
    QCOMPARE(p.getTextFullCopy(), expected);
  }

  void authorVisibility_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("nicename"); // "" for no author
    QTest::addColumn<bool>("unknown");
    QTest::addColumn<bool>("hide");
    // Unknown authors are the nicenames not-found and t9rbQ, matched case-sensitively. The author
    // is hidden when absent, unknown, admin, or equal to the post's own site key; the same name on
    // another site is shown.
    QTest::newRow("no author") << u"velisto"_qs << QString() << false << true;
    QTest::newRow("not-found") << u"velisto"_qs << u"not-found"_qs << true << true;
    QTest::newRow("t9rbQ") << u"velisto"_qs << u"t9rbQ"_qs << true << true;
    QTest::newRow("admin") << u"velisto"_qs << u"admin"_qs << false << true;
    QTest::newRow("site's own name on that site")
        << u"quorvaldenspire"_qs << u"quorvaldenspire"_qs << false << true;
    QTest::newRow("that name elsewhere") << u"velisto"_qs << u"quorvaldenspire"_qs << false << false;
    QTest::newRow("real author") << u"quorvaldenspire"_qs << u"abdullah"_qs << false << false;
    QTest::newRow("case matters") << u"velisto"_qs << u"T9RBQ"_qs << false << false;
  }
  void authorVisibility() {
    QFETCH(QString, site);
    QFETCH(QString, nicename);
    QFETCH(bool, unknown);
    QFETCH(bool, hide);
    Post p = post(site, u"post"_qs, 1);
    if (!nicename.isEmpty()) p.author = author(u"নাম"_qs, nicename);
    QCOMPARE(p.isUnknownAuthor(), unknown);
    QCOMPARE(p.shouldHideAuthor(), hide);
  }

  void hasThumbnail_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("expected");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blank") << u" \t "_qs << false;
    QTest::newRow("absolute") << u"https://velisto.example/a.jpg"_qs << true;
    QTest::newRow("relative reference") << u"/wp-content/uploads/a.jpg"_qs << true;
    QTest::newRow("broken IPv6 host") << u"http://[::1/a.jpg"_qs << false;
    QTest::newRow("port not a number") << u"https://velisto.example:port/a.jpg"_qs << false;
    QTest::newRow("blank inside the host") << u"https://velisto ex.example/a.jpg"_qs << false;
    QTest::newRow("no host") << u"https:///a.jpg"_qs << false;
    QTest::newRow("not a web address") << u"javascript:alert(1)"_qs << false;
  }
  void hasThumbnail() {
    QFETCH(QString, url);
    QFETCH(bool, expected);
    Post p = post(u"velisto"_qs, u"post"_qs, 1);
    p.thumbnailUrl = url;
    QCOMPARE(p.hasThumbnail(), expected);
  }

  void siteLookups_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("url");   // "" for none
    QTest::addColumn<QString>("color"); // "" for none
    // siteColor carries alpha 0.5 and siteColorHex writes it in #aarrggbb form with alpha 80, so
    // the table's FF33AF7F becomes #8033af7f; an unknown site has neither URL nor colour.
    QTest::newRow("main site") << u"velisto"_qs << u"https://velisto.example"_qs << u"#8033af7f"_qs;
    QTest::newRow("tolk") << u"tolk"_qs << u"https://tolk.example"_qs << u"#80273938"_qs;
    QTest::newRow("unknown site") << u"nowhere"_qs << QString() << QString();
  }
  void siteLookups() {
    QFETCH(QString, site);
    QFETCH(QString, url);
    QFETCH(QString, color);
    const Post p = post(site, u"post"_qs, 1);
    QCOMPARE(p.siteURL().has_value(), !url.isEmpty());
    QCOMPARE(p.siteURL().value_or(QString()), url);
    QCOMPARE(p.siteColor().has_value(), !color.isEmpty());
    if (p.siteColor()) QCOMPARE(p.siteColor()->a, 0.5);
    QCOMPARE(p.siteColorHex(), color);
  }

  void postFromRow() {
    const std::optional<Author> writer = Author::fromMap(authorRow());
    const std::optional<Category> category = Category::fromMap(categoryRow());
    QVERIFY(writer && category);
    // The author and the category list are passed in by the caller; isRead starts false since the
    // row holds no read flag.
    const std::optional<Post> p = Post::fromMap(postRow(), writer, {*category});
    QVERIFY(p);
    QCOMPARE(p->id, 123);
    QCOMPARE(p->site, u"velisto"_qs);
    QCOMPARE(p->postDate, u"2025-12-26T10:00:00+06:00"_qs);
    QCOMPARE(p->postTitle, u"রমযানের প্রস্তুতি"_qs);
    QCOMPARE(p->postModified, u"2025-12-27T08:00:00+06:00"_qs);
    QCOMPARE(p->postType, u"post"_qs);
    QCOMPARE(p->postEstimated, 4);
    QCOMPARE(p->thumbnailUrl, u"https://velisto.example/img/a.jpg"_qs);
    QCOMPARE(p->originalContentLink, u"https://velisto.example/post/ramadan"_qs);
    QCOMPARE(p->postContent, u"<p>পড়ুন \u09DC\u09DF</p>"_qs);
    QCOMPARE(p->postName, u"ramadan"_qs);
    QCOMPARE(p->hasPdf, true);
    QCOMPARE(p->isRead, false);
    QCOMPARE(p->author->displayName, u"আব্দুল্লাহ"_qs);
    QCOMPARE(p->author->userNicename, u"abdullah"_qs);
    QCOMPARE(p->author->id, 7);
    QCOMPARE(p->categories.size(), 1);
    QCOMPARE(p->categories.first().name, u"কুরআন"_qs);
    QCOMPARE(p->categories.first().postIds(), (QList<qint64>{123, 5}));

    // What a merge writes reads back as the same post.
    const std::optional<Post> again = Post::fromMap(Post::toDBRow(postRow(), false), writer, {*category});
    QVERIFY(again);
    QCOMPARE(*again, *p);
  }

  void hasPdfColumn_data() {
    QTest::addColumn<QVariant>("value"); // invalid: column left out
    QTest::addColumn<bool>("fromMap");
    QTest::addColumn<int>("toDBRow");
    // fromMap takes only an integer 1, int or 64-bit, as true. toDBRow writes 1 for integer 1 or
    // bool true and 0 for anything else, and the row still builds with has_pdf missing, null or
    // text.
    QTest::newRow("1") << QVariant(qint64(1)) << true << 1;
    QTest::newRow("int 1") << QVariant(1) << true << 1;
    QTest::newRow("0") << QVariant(qint64(0)) << false << 0;
    QTest::newRow("2") << QVariant(qint64(2)) << false << 0;
    QTest::newRow("missing") << QVariant() << false << 0;
    QTest::newRow("null") << QVariant::fromValue(nullptr) << false << 0;
    QTest::newRow("text 1") << QVariant(u"1"_qs) << false << 0;
    QTest::newRow("true") << QVariant(true) << false << 1;
    QTest::newRow("false") << QVariant(false) << false << 0;
  }
  void hasPdfColumn() {
    QFETCH(QVariant, value);
    QFETCH(bool, fromMap);
    QFETCH(int, toDBRow);
    QVariantMap row = postRow();
    row.remove(u"has_pdf"_qs);
    if (value.isValid()) row.insert(u"has_pdf"_qs, value);
    const std::optional<Post> p = Post::fromMap(row, std::nullopt, {});
    QVERIFY(p);
    QCOMPARE(p->hasPdf, fromMap);
    const QVariant written = Post::toDBRow(row, false).value(u"has_pdf"_qs);
    // In every row here the written value is a plain Int, whatever the input type.
    QCOMPARE(written.typeId(), QMetaType::Int);
    QCOMPARE(written.toInt(), toDBRow);
  }

  void mergeRows_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("withUuid");
    QTest::addColumn<QStringList>("columns");
    const QStringList postColumns{u"ID"_qs, u"site"_qs, u"post_date"_qs, u"post_title"_qs, u"post_modified"_qs,
                                  u"post_type"_qs, u"post_author"_qs, u"post_estimated"_qs, u"thumbnail_url"_qs,
                                  u"original_content_link"_qs, u"post_content"_qs, u"post_name"_qs, u"has_pdf"_qs};
    const QStringList authorColumns{u"ID"_qs, u"site"_qs, u"display_name"_qs, u"user_nicename"_qs};
    const QStringList categoryColumns{u"ID"_qs, u"site"_qs, u"slug"_qs, u"name"_qs, u"post_ids_json"_qs};
    QTest::newRow("post") << u"post"_qs << false << postColumns;
    QTest::newRow("post with uuid") << u"post"_qs << true << postColumns + QStringList{u"uuid"_qs};
    QTest::newRow("author") << u"author"_qs << false << authorColumns;
    QTest::newRow("author with uuid") << u"author"_qs << true << authorColumns + QStringList{u"uuid"_qs};
    QTest::newRow("category") << u"category"_qs << false << categoryColumns;
    QTest::newRow("category with uuid") << u"category"_qs << true << categoryColumns + QStringList{u"uuid"_qs};
  }
  void mergeRows() {
    QFETCH(QString, record);
    QFETCH(bool, withUuid);
    QFETCH(QStringList, columns);
    QVariantMap source = record == u"post" ? postRow() : record == u"author" ? authorRow() : categoryRow();
    source.insert(u"rank"_qs, 0.5); // columns of the source beyond the record's stay behind
    const QVariantMap written = record == u"post"     ? Post::toDBRow(source, withUuid)
                                : record == u"author" ? Author::toDBRow(source, withUuid)
                                                      : Category::toDBRow(source, withUuid);
    QStringList sortedColumns = columns;
    sortedColumns.sort();
    // QVariantMap keys come back sorted, hence the sorted expectation; uuid appears only when
    // asked for.
    QCOMPARE(written.keys(), sortedColumns);
    for (const QString &column : columns) {
      // has_pdf is normalised to Int, so its value is checked in hasPdfColumn instead.
      if (column == u"has_pdf") continue;
      QCOMPARE(written.value(column), source.value(column));
    }
  }

  void malformedRows_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value"); // invalid: column removed
    QTest::addColumn<bool>("accepted");
    const QVariant removed;
    const QVariant null = QVariant::fromValue(nullptr);
    QTest::newRow("post: ID as text") << u"post"_qs << u"ID"_qs << QVariant(u"123"_qs) << false;
    QTest::newRow("post: ID as real") << u"post"_qs << u"ID"_qs << QVariant(123.0) << false;
    QTest::newRow("post: ID null") << u"post"_qs << u"ID"_qs << null << false;
    QTest::newRow("post: ID missing") << u"post"_qs << u"ID"_qs << removed << false;
    QTest::newRow("post: estimate as text") << u"post"_qs << u"post_estimated"_qs << QVariant(u"5"_qs) << false;
    // 1 << 40 does not fit post_estimated, so the row is refused rather than truncated.
    QTest::newRow("post: estimate beyond int")
        << u"post"_qs << u"post_estimated"_qs << QVariant(qint64(1) << 40) << false;
    QTest::newRow("post: title as integer") << u"post"_qs << u"post_title"_qs << QVariant(qint64(5)) << false;
    QTest::newRow("post: thumbnail null") << u"post"_qs << u"thumbnail_url"_qs << null << false;
    QTest::newRow("post: content missing") << u"post"_qs << u"post_content"_qs << removed << false;
    QTest::newRow("post: date as blob") << u"post"_qs << u"post_date"_qs << QVariant(QByteArray("2025")) << false;
    // An empty string still counts as text; only null, missing or mistyped values are refused.
    QTest::newRow("post: empty texts are texts") << u"post"_qs << u"thumbnail_url"_qs << QVariant(QString()) << true;
    // Lenient columns: has_pdf, post_author, a category's unparsable post_ids_json and a mark's
    // id, created_at and has_read fall back to defaults instead of refusing the row.
    QTest::newRow("post: has_pdf as text") << u"post"_qs << u"has_pdf"_qs << QVariant(u"yes"_qs) << true;
    QTest::newRow("post: author column unused") << u"post"_qs << u"post_author"_qs << QVariant(u"x"_qs) << true;
    QTest::newRow("author: ID as text") << u"author"_qs << u"ID"_qs << QVariant(u"7"_qs) << false;
    QTest::newRow("author: name null") << u"author"_qs << u"display_name"_qs << null << false;
    QTest::newRow("author: nicename missing") << u"author"_qs << u"user_nicename"_qs << removed << false;
    QTest::newRow("category: ID missing") << u"category"_qs << u"ID"_qs << removed << false;
    QTest::newRow("category: slug as integer") << u"category"_qs << u"slug"_qs << QVariant(qint64(1)) << false;
    QTest::newRow("category: site null") << u"category"_qs << u"site"_qs << null << false;
    QTest::newRow("category: post ids null") << u"category"_qs << u"post_ids_json"_qs << null << false;
    QTest::newRow("category: post ids not JSON")
        << u"category"_qs << u"post_ids_json"_qs << QVariant(u"[1,2"_qs) << true;
    QTest::newRow("mark: post_id as text") << u"mark"_qs << u"post_id"_qs << QVariant(u"42"_qs) << false;
    QTest::newRow("mark: site missing") << u"mark"_qs << u"site"_qs << removed << false;
    QTest::newRow("mark: id as text") << u"mark"_qs << u"id"_qs << QVariant(u"11"_qs) << false;
    QTest::newRow("mark: time as integer") << u"mark"_qs << u"created_at"_qs << QVariant(qint64(5)) << false;
    QTest::newRow("mark: id missing") << u"mark"_qs << u"id"_qs << removed << true;
    QTest::newRow("mark: time not ISO") << u"mark"_qs << u"created_at"_qs << QVariant(u"গতকাল"_qs) << true;
    QTest::newRow("mark: has_read as text") << u"mark"_qs << u"has_read"_qs << QVariant(u"1"_qs) << true;
  }
  void malformedRows() {
    QFETCH(QString, record);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    QVariantMap row = record == u"post"     ? postRow()
                      : record == u"author" ? authorRow()
                      : record == u"mark"   ? activityRow()
                                            : categoryRow();
    row.remove(column);
    if (value.isValid()) row.insert(column, value);
    StdoutCapture out;
    // Set only when a conversion returns a value; refused rows must also log kSkipped and the
    // column name.
    bool built = false;
    if (record == u"post") built = Post::fromMap(row, std::nullopt, {}).has_value();
    else if (record == u"author") built = Author::fromMap(row).has_value();
    else if (record == u"mark") built = PostActivity::fromMap(row).has_value();
    else built = Category::fromMap(row).has_value();
    const QString log = out.text();
    QCOMPARE(built, accepted);
    if (!accepted) {
      QVERIFY2(log.contains(kSkipped) && log.contains(column), qPrintable(log));
    }
  }

  void defaultsOfLenientColumns() {
    QVariantMap mark = activityRow();
    mark.remove(u"id"_qs);
    mark.insert(u"created_at"_qs, u"গতকাল"_qs);
    mark.insert(u"has_read"_qs, u"1"_qs);
    const std::optional<PostActivity> activity = PostActivity::fromMap(mark);
    QVERIFY(activity);
    // A missing id becomes 0, an unparsable time an invalid QDateTime and a text has_read false,
    // while the untouched updated_at still parses.
    QCOMPARE(activity->id, 0);
    QVERIFY(!activity->createdAt.isValid());
    QCOMPARE(activity->hasRead, false);
    QVERIFY(activity->updatedAt.isValid());
  }

  void categoryPostIds_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::addColumn<bool>("logged");
    // Text, fractional and null elements and integers beyond 64-bit range are dropped without a
    // log; only input that is not a JSON array, empty text included, logs Category.postIds and
    // gives an empty list.
    QTest::newRow("integers") << u"[1,22,333]"_qs << QList<qint64>{1, 22, 333} << false;
    QTest::newRow("empty array") << u"[]"_qs << QList<qint64>{} << false;
    QTest::newRow("other elements left out") << u"[1,\"2\",3.5,null,4]"_qs << QList<qint64>{1, 4} << false;
    QTest::newRow("beyond 64 bits left out") << u"[18446744073709551615,5]"_qs << QList<qint64>{5} << false;
    QTest::newRow("not JSON") << u"[1,2"_qs << QList<qint64>{} << true;
    QTest::newRow("object") << u"{\"a\":1}"_qs << QList<qint64>{} << true;
    QTest::newRow("empty text") << QString() << QList<qint64>{} << true;
  }
  void categoryPostIds() {
    QFETCH(QString, json);
    QFETCH(QList<qint64>, expected);
    QFETCH(bool, logged);
    const Category category{u"বিভাগ"_qs, json};
    StdoutCapture out;
    const QList<qint64> ids = category.postIds();
    QCOMPARE(out.text().contains(u"Category.postIds"_qs), logged);
    QCOMPARE(ids, expected);
  }

  void readMarkRows_data() {
    QTest::addColumn<bool>("withoutId");
    QTest::addColumn<QStringList>("keys");
    // Without id the row is ready for insert and has no id key; keys are listed sorted, as
    // QVariantMap returns them.
    const QStringList columns{u"created_at"_qs, u"has_read"_qs, u"post_id"_qs, u"post_type"_qs, u"site"_qs,
                              u"updated_at"_qs};
    QTest::newRow("to insert") << true << columns;
    QTest::newRow("stored") << false << QStringList{u"created_at"_qs, u"has_read"_qs, u"id"_qs, u"post_id"_qs,
                                                     u"post_type"_qs, u"site"_qs, u"updated_at"_qs};
  }
  void readMarkRows() {
    QFETCH(bool, withoutId);
    QFETCH(QStringList, keys);
    Post read = post(u"pelun"_qs, u"series"_qs, 88);
    const QDateTime before = QDateTime::currentDateTime();
    // newFromPost marks the post read now, with id 0 and equal creation and update times.
    PostActivity mark = PostActivity::newFromPost(read);
    QCOMPARE(mark.id, 0);
    QCOMPARE(mark.hasRead, true);
    // The creation time may lie up to 1 ms below the time taken before the call and must not lie
    // after the call.
    QVERIFY(mark.createdAt >= before.addMSecs(-1) && mark.createdAt <= QDateTime::currentDateTime());
    QCOMPARE(mark.updatedAt, mark.createdAt);
    mark.id = 5; // as if stored

    const QVariantMap row = mark.toJson(withoutId);
    QCOMPARE(row.keys(), keys);
    QCOMPARE(row.value(u"site"_qs), QVariant(u"pelun"_qs));
    QCOMPARE(row.value(u"post_id"_qs).toLongLong(), 88);
    QCOMPARE(row.value(u"post_type"_qs), QVariant(u"series"_qs));
    // has_read is written as the integer 1.
    QCOMPARE(row.value(u"has_read"_qs), QVariant(1));
    static const QRegularExpression localTime(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"_qs);
    QVERIFY(localTime.match(row.value(u"created_at"_qs).toString()).hasMatch());

    // The row reads back equal to the mark; written without id it comes back with id 0, hence the
    // reset below.
    const std::optional<PostActivity> back = PostActivity::fromMap(row);
    QVERIFY(back);
    if (withoutId) mark.id = 0;
    QCOMPARE(*back, mark);
  }

  void readMarkTimes_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("expected");
    // Times are written as local time with milliseconds and no offset; a UTC time is converted
    // first, so this row expects a local zone six hours ahead of UTC.
    QTest::newRow("local") << QDateTime(QDate(2025, 3, 1), QTime(9, 15, 30, 250)) << u"2025-03-01T09:15:30.250"_qs;
    QTest::newRow("UTC is written as local time")
        << QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC) << u"2025-01-01T06:00:00.000"_qs;
    // An invalid time writes an empty string.
    QTest::newRow("no time") << QDateTime() << QString();
  }
  void readMarkTimes() {
    QFETCH(QDateTime, time);
    QFETCH(QString, expected);
    PostActivity mark;
    mark.createdAt = time;
    QCOMPARE(mark.toJson(true).value(u"created_at"_qs).toString(), expected);
  }

  void gadgetsExposeTheirFields() {
    // Properties are read through Qt's meta-object system; a name with no property gives an
    // invalid QVariant, which fails the comparison.
    Post p = Post::fromMap(postRow(), Author::fromMap(authorRow()), {}).value();
    auto read = [&p](const char *name) {
      const QMetaObject &meta = Post::staticMetaObject;
      const int index = meta.indexOfProperty(name);
      return index < 0 ? QVariant() : meta.property(index).readOnGadget(&p);
    };
    QCOMPARE(read("mediaKey"), QVariant(u"velisto-post-123"_qs));
    QCOMPARE(read("postTitle"), QVariant(u"রমযানের প্রস্তুতি"_qs));
    QCOMPARE(read("readablePostDate"), QVariant(u"December 26, 2025"_qs));
    QCOMPARE(read("hasAuthor"), QVariant(true));
    QCOMPARE(read("author").value<Author>().displayName, u"আব্দুল্লাহ"_qs);

    const Archive archive = archiveOf(ArchivePage::poem, 1, 5);
    const QMetaObject &meta = Archive::staticMetaObject;
    // Archive exposes page as its ArchivePage.<kind> name and pages as a QList<int>; a five-post
    // poem listing shows shuffle and page 1.
    QCOMPARE(meta.property(meta.indexOfProperty("page")).readOnGadget(&archive), QVariant(u"ArchivePage.poem"_qs));
    QCOMPARE(meta.property(meta.indexOfProperty("pages")).readOnGadget(&archive).value<QList<int>>(),
             (QList<int>{0, 1}));
  }
};

QTEST_GUILESS_MAIN(TestContentRecords)
#include "tst_content_records.moc"
