// The search page, the latest posts page and the three index pages: their
// rules in C++, with held-back answers for overlapping loads and the sample
// database for real searches.
#include "stdout_capture.h"
#include "test_await.h"
#include "test_content_db.h"
#include "test_env.h"

#include "reading/article/article_cards.h"
#include "reading/latest/page_latest_state.h"
#include "reading/lists/page_lists_states.h"
#include "reading/search/page_search_state.h"
#include "reading/components/shared_views.h"
#include "shell/app_router.h"
#include "shell/provider/settings_provider.h"
#include "store/helper/global.h"
#include "store/helper/methods_db.h"
#include "store/helper/user_pref.h"
#include "store/provider/generic_provider.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTimer>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// One recorded call of a held-back query.
struct Call {
  // The three arguments exactly as the page state passed them. Tests read calls.first() or
  // calls.last() to see which page, site and text a search asked for.
  int page = 0;
  QString site;
  QString text;
};

// An answer of `total` matches, after `delayMs`; a total below 0 is a
// missing count (none), -2 a failed statement.
struct Answer {
  // Besides the match count, total picks the outcome. 0 or more gives a page of results. -2 sets
  // only an error. Any other negative value, such as -1, leaves both value and error unset.
  int total = 0;
  // At 0 or below the lambda never suspends, so its result is ready as soon as it is called. A
  // positive delay keeps the search pending, so a later search can start before this one answers.
  int delayMs = 0;
};

// Builds the page the search would return at 9 posts per page, with the requested total carried in
// the Archive. The posts all belong to velisto and have ids from 1000 upward; the ids start again
// at 1000 on every page.
SearchData searchPage(int page, int total) {
  SearchData data;
  QList<Post> posts;
  // Posts left for this page, capped at 9. For total 12, page 2: 12 - 1*9 = 3 posts. For total 30,
  // page 1: 30 is capped to 9. Page 0 or below counts as page 1, and a page past the end clamps to
  // 0.
  const int onPage = std::clamp(total - (std::max(page, 1) - 1) * 9, 0, 9);
  for (int i = 0; i < onPage; ++i) {
    Post post;
    post.id = 1000 + i;
    post.site = QStringLiteral("velisto");
    post.postTitle = QStringLiteral("পোস্ট %1").arg(i);
    posts << post;
  }
  data.archive = Archive(ArchivePage::search, posts, page, int(posts.size()), total, {});
  return data;
}

// A stand-in for Methods::search that answers each text as told.
struct FakeSearch {
  // Answers are keyed by the exact text. A text with no entry gets Answer{} (0 matches, no delay),
  // which typingSearchesOnceAfterThePause relies on.
  QMap<QString, Answer> answers;
  // Appended when a search starts, before any delay. Its size therefore counts searches begun, not
  // searches answered.
  QList<Call> calls;

  // The returned lambda captures this. Each test declares the FakeSearch before the state that
  // holds the lambda, so the state is destroyed first.
  PageSearchState::SearchCall call() {
    return [this](int page, QString site, QString text) -> QCoro::Task<DbResult<std::optional<SearchData>>> {
      // Recorded before the sleep, so an overlapping search shows up in calls at once.
      calls << Call{page, site, text};
      const Answer answer = answers.value(text);
      // Suspending here lets a second search start and finish while this one is pending.
      // newestSearchWins needs that to make answers arrive out of order.
      if (answer.delayMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(answer.delayMs));
      DbResult<std::optional<SearchData>> result;
      if (answer.total == -2) result.error = QStringLiteral("no such table: posts");
      else if (answer.total >= 0) result.value = searchPage(page, answer.total);
      co_return result;
    };
  }
};

} // namespace

// m_dir owns the temporary directory that the sample databases are placed in. It lives as long as
// the test object, so the databases outlive every test function.
class TestFindingPages : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;

  // Both an empty optional and an empty string store an empty QString. waitFor blocks until the
  // write completes, so a state created next reads the new value.
  void setStoredQuery(const std::optional<QString> &query) {
    PrefStore *prefs = UserPref::shared().prefs();
    QCoro::waitFor(prefs->setString(PageSearchState::kQueryKey, query.value_or(QString())));
  }
  // Each state built here searches through the given FakeSearch instead of the database. It also
  // gets a fixed list of three sites, velisto first, so tests can check which site a search used.
  std::unique_ptr<PageSearchState> searchState(FakeSearch &fake) {
    auto state = std::make_unique<PageSearchState>();
    state->setSearchCallForTest(fake.call());
    state->setSitesForTest(QStringList{"velisto", "pelun", "brenmoss"});
    return state;
  }

private slots:
  // The preferences are initialised before the sample databases are installed, and both before the
  // onboarding settings load. Every later test, real or fake, reads the stored query and the site
  // data from these.
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    QCoro::waitFor(UserPref::shared().initFromMain());
    const std::optional<QString> error = useSampleDatabases(m_dir, false);
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    StdoutCapture quiet;
    // StdoutCapture keeps the loader's output out of the test log. The test requires the load to
    // return no value.
    QVERIFY(!QCoro::waitFor(SettingsProvider::shared().loadFromOnboarding()).has_value());
  }
  // Qt Test runs init() before every test function. Emptying the stored query keeps one test's
  // query from being searched when a later state starts.
  void init() { setStoredQuery(QString()); }

  // ---- search page

  void statusLine_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("boxAfter");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("status");
    QTest::newRow("matches") << "abc" << "abc" << 12 << "'abc' - Found 12 items";
    // Clearing the box without submitting keeps the last query's line.
    QTest::newRow("cleared box names the last query") << "abc" << "" << 12 << "'abc' - Found 12 items";
    // Typing shows no count for a text not yet searched.
    QTest::newRow("the count stays with the query it answers") << "abc" << "abx" << 12 << "'abc' - Found 12 items";
    // Zero matches still gives a status line, and hasResults() is still true for it.
    QTest::newRow("no match") << "abc" << "abc" << 0 << "'abc' - Found 0 items";
    QTest::newRow("quotes as typed") << "it's \"x\"" << "it's \"x\"" << 3 << "'it's \"x\"' - Found 3 items";
    // Nothing submitted leaves the line empty and the title plain "Search".
    QTest::newRow("nothing searched") << "" << "" << 0 << "";
  }
  // Submits once, waits for the answer, then edits the box without submitting. The status and
  // title must still describe the submitted query, not the box.
  void statusLine() {
    QFETCH(QString, typed);
    QFETCH(QString, boxAfter);
    QFETCH(int, total);
    QFETCH(QString, status);
    FakeSearch fake;
    fake.answers[typed] = {total, 0};
    auto state = searchState(fake);
    state->textEdited(typed);
    state->submit();
    // QTRY_VERIFY keeps processing events until the condition holds or the default timeout passes,
    // so the zero-delay answer gets handled.
    QTRY_VERIFY(!state->isSearching());
    state->textEdited(boxAfter);
    QCOMPARE(state->statusText(), status);
    // hasResults() follows whether a search ran, not whether it found anything. The "no match" row
    // expects true with total 0.
    QCOMPARE(state->hasResults(), !typed.isEmpty());
    if (!typed.isEmpty()) QCOMPARE(state->title(), QString("Page 1 - Search"));
    else QCOMPARE(state->title(), QString("Search"));
  }

  // One row per button rule at 9 posts per page. 8 matches show no buttons, while exactly 9
  // already show one. 10 matches need ceil(10/9) = 2 pages, and 27 need 3.
  void pageButtons_data() {
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("page");
    QTest::addColumn<QList<int>>("buttons");
    QTest::newRow("8: none") << 8 << 1 << QList<int>{};
    QTest::newRow("9: one button") << 9 << 1 << QList<int>{1};
    QTest::newRow("10: two") << 10 << 1 << QList<int>{1, 2};
    QTest::newRow("0: none") << 0 << 1 << QList<int>{};
    QTest::newRow("page 2 of 3") << 27 << 2 << QList<int>{1, 2, 3};
  }
  // choosePage() searches at the chosen page using the text typed so far, without submit(). The
  // scroll request must come once, at the moment of choosing.
  void pageButtons() {
    QFETCH(int, total);
    QFETCH(int, page);
    QFETCH(QList<int>, buttons);
    FakeSearch fake;
    fake.answers["q"] = {total, 0};
    auto state = searchState(fake);
    state->textEdited("q");
    // The spy is created after textEdited so only choosePage's emission is counted.
    QSignalSpy scroll(state.get(), &PageSearchState::scrollTopRequested);
    state->choosePage(page);
    // Checked before waiting, so the scroll request must come as the page is chosen, not when its
    // answer arrives.
    QCOMPARE(scroll.size(), 1);
    QTRY_VERIFY(!state->isSearching());
    QCOMPARE(state->pages(), buttons);
    QCOMPARE(state->showPageButtons(), !buttons.isEmpty());
    QCOMPARE(state->currentPage(), page);
    QCOMPARE(state->title(), QStringLiteral("Page %1 - Search").arg(page));
    // The page passed to the search must be the chosen one.
    QCOMPARE(fake.calls.last().page, page);
  }

  // Overlapping searches: whatever order the answers come in, the newest
  // search started decides the results, the status and the busy state.
  void newestSearchWins_data() {
    // Delays in milliseconds for the first search ("a", 5 matches) and the second ("ab", 2
    // matches).
    QTest::addColumn<int>("olderDelay");
    QTest::addColumn<int>("newerDelay");
    QTest::newRow("older answers last") << 300 << 20;
    QTest::newRow("older answers first") << 20 << 300;
  }
  // Trace of the "older answers first" row: "a" answers at 20 ms and "ab" at 300 ms. At about 80
  // ms only the older answer is in, so the page must still be busy. In the other row the newer
  // answer arrives first and ends the busy state, while "a" is still pending.
  void newestSearchWins() {
    QFETCH(int, olderDelay);
    QFETCH(int, newerDelay);
    FakeSearch fake;
    fake.answers["a"] = {5, olderDelay};
    fake.answers["ab"] = {2, newerDelay};
    auto state = searchState(fake);
    state->textEdited("a");
    state->submit();
    state->textEdited("ab");
    state->submit();
    QVERIFY(state->isSearching());
    // 60 ms past the quicker answer: one search has answered and the other has not.
    QTest::qWait(std::min(olderDelay, newerDelay) + 60);
    // Only the newer answer may end the busy state.
    QCOMPARE(state->isSearching(), newerDelay > olderDelay);
    // Waits well past the slower answer, so both answers have been handled by the checks below.
    QTest::qWait(std::max(olderDelay, newerDelay) + 60);
    QVERIFY(!state->isSearching());
    // Total, query and status all come from "ab", even in the row where "a" answers after it.
    QCOMPARE(state->totalCount(), 2);
    QCOMPARE(state->lastQuery(), QString("ab"));
    QCOMPARE(state->statusText(), QString("'ab' - Found 2 items"));
    // Said once, for the search that shows; the older one ends silently.
    QCOMPARE(state->statusNote()->spokenCount(), 1);
    // The spoken text is the newest search's line.
    QCOMPARE(state->statusNote()->text(), QString("'ab' - Found 2 items"));
  }

  // A screen reader hears the status line when a search ends, not at every
  // key that redraws it; a failure is the toast's to say.
  void statusIsSaidWhenASearchEnds() {
    // Zero-delay answers: Bengali text finds 22, "zz" finds none, and "bad" fails its statement.
    FakeSearch fake;
    fake.answers["বই"] = {22, 0};
    fake.answers["zz"] = {0, 0};
    fake.answers["bad"] = {-2, 0};
    auto state = searchState(fake);
    SpokenNote *note = state->statusNote();
    // Typing alone starts a search after the debounce. The note stays hidden until that search
    // ends.
    state->textEdited("বই");
    QVERIFY(!note->showing());
    QTRY_VERIFY(!state->isSearching() && state->hasResults());
    QVERIFY(note->showing());
    QCOMPARE(note->text(), QString("'বই' - Found 22 items"));
    QCOMPARE(note->spokenCount(), 1);
    // Typing redraws the line; it is not said again until a search ends.
    state->textEdited("z");
    // Still one: typing alone said nothing.
    QCOMPARE(note->spokenCount(), 1);
    state->textEdited("zz");
    state->submit();
    QTRY_VERIFY(!state->isSearching());
    QCOMPARE(note->text(), QString("'zz' - Found 0 items"));
    QCOMPARE(note->spokenCount(), 2);
    // The same result again is said again.
    state->submit();
    // submit() with an unchanged box still runs a search, and its end is said once more.
    QTRY_VERIFY(!state->isSearching());
    QCOMPARE(note->spokenCount(), 3);
    // Captures the failure's log output.
    StdoutCapture quiet;
    state->textEdited("bad");
    state->submit();
    // The note is hidden both right after submitting the failing search and after it ends. The
    // spoken count stays at 3.
    QVERIFY(!note->showing());
    QTRY_VERIFY(!state->isSearching());
    QVERIFY(!note->showing());
    QCOMPARE(note->spokenCount(), 3);
  }

  // The two failure kinds FakeSearch can produce: -1 returns neither value nor error, -2 returns
  // an error.
  void failureKeepsWhatShows_data() {
    QTest::addColumn<int>("failure");
    QTest::newRow("missing count") << -1;
    QTest::newRow("failed statement") << -2;
  }
  // Puts page 2 of a 12-match result on show: 3 posts, pages {1, 2} since ceil(12/9) = 2. A failed
  // search must then raise exactly one toast and leave title, total and page buttons as they were.
  void failureKeepsWhatShows() {
    QFETCH(int, failure);
    FakeSearch fake;
    fake.answers["ok"] = {12, 0};
    fake.answers["bad"] = {failure, 0};
    auto state = searchState(fake);
    state->textEdited("ok");
    state->choosePage(2);
    QTRY_VERIFY(!state->isSearching());
    // The spy starts after the good search, so only the failure's toasts count.
    QSignalSpy toasts(&ToastService::shared(), &ToastService::toastRequested);
    StdoutCapture quiet;
    state->textEdited("bad");
    state->submit();
    QTRY_VERIFY(!state->isSearching());
    QCOMPARE(toasts.size(), 1);
    // The first emission's first argument is the toast's text.
    QCOMPARE(toasts.first().first().toString(), QString("Error in searching."));
    QCOMPARE(state->title(), QString("Page 2 - Search"));
    QCOMPARE(state->totalCount(), 12);
    QCOMPARE(state->pages(), (QList<int>{1, 2}));
  }

  // Before its search ends the status line shows no count: opening with a
  // stored query never shows (or says) "Found 0 items" first.
  void noCountBeforeTheSearchEnds() {
    // The stored query answers after 100 ms, so there is a window in which the search has started
    // but not ended.
    setStoredQuery(QStringLiteral("বই"));
    FakeSearch fake;
    fake.answers["বই"] = {22, 100};
    fake.answers["বইমেলা"] = {3, 100};
    auto state = searchState(fake);
    QStringList seen;
    // Records the status line at every change signal. removeDuplicates() later drops repeats but
    // keeps the order in which texts first appeared.
    connect(state.get(), &PageSearchState::changed, state.get(), [&] { seen << state->statusText(); });
    state->start();
    QTRY_VERIFY(state->hasResults() && !state->isSearching());
    seen.removeDuplicates();
    // Only two distinct lines are allowed: empty while searching, then the count. No "Found 0
    // items" in between.
    QCOMPARE(seen, (QStringList{QString(), "'বই' - Found 22 items"}));
    seen.clear();
    state->textEdited("বইমেলা");
    // Right after typing, the line still names the query that was answered.
    QCOMPARE(state->statusText(), QString("'বই' - Found 22 items"));
    // Waits for both the debounce and the search it starts, each of which can hold the second
    // answer back.
    QTRY_VERIFY(!state->debouncePending() && !state->isSearching());
    seen.removeDuplicates();
    QCOMPARE(seen, (QStringList{"'বই' - Found 22 items", "'বইমেলা' - Found 3 items"}));
  }

  // Joiners alone (a Bengali keyboard leaves them in the box) search
  // nothing: the box counts as empty and what shows stays.
  void joinersAloneSearchNothing_data() {
    QTest::addColumn<QString>("text");
    // Zero-width non-joiner alone.
    QTest::newRow("a non-joiner") << QStringLiteral("\u200C");
    QTest::newRow("joiners") << QStringLiteral("\u200D\u200C");
  }
  // The joiner text has an answer of 40 matches, so any search for it would show up in both calls
  // and the status. Neither may change.
  void joinersAloneSearchNothing() {
    QFETCH(QString, text);
    FakeSearch fake;
    fake.answers["abc"] = {4, 0};
    fake.answers[text] = {40, 0};
    auto state = searchState(fake);
    state->textEdited("abc");
    state->submit();
    QTRY_VERIFY(!state->isSearching());
    state->textEdited(text);
    state->submit();
    // Checked straight after submit(): no search started for the joiners.
    QVERIFY(!state->isSearching());
    QCOMPARE(fake.calls.size(), 1);
    QCOMPARE(state->lastQuery(), QString("abc"));
    QCOMPARE(state->statusText(), QString("'abc' - Found 4 items"));
    // The stored query keeps "abc", so a box of joiners is not written to the preferences.
    QCOMPARE(UserPref::shared().prefs()->getString(PageSearchState::kQueryKey), QString("abc"));
  }

  // Four edits 50 ms apart. At the last check, 50 ms after the final edit, no search has run yet.
  // Then exactly one search runs, for the final text at page 1. 300 ms more bring no second
  // search.
  void typingSearchesOnceAfterThePause() {
    FakeSearch fake;
    auto state = searchState(fake);
    for (const char *text : {"ব", "বই", "বইম", "বইমে"}) {
      state->textEdited(text);
      QTest::qWait(50);
    }
    QVERIFY(fake.calls.isEmpty());
    QTRY_COMPARE(fake.calls.size(), 1);
    QCOMPARE(fake.calls.first().text, QString("বইমে"));
    QCOMPARE(fake.calls.first().page, 1);
    QTest::qWait(300);
    QCOMPARE(fake.calls.size(), 1);
  }

  // start() loads the site chips asynchronously, hence the QTRY on sites(). Emptying the box and
  // waiting out the debounce must run no search. Picking a chip must then only mark the chip,
  // leaving the status and the stored query on "abc".
  void emptyBoxChangesNothing() {
    FakeSearch fake;
    fake.answers["abc"] = {4, 0};
    auto state = searchState(fake);
    state->start();
    state->textEdited("abc");
    state->submit();
    QTRY_VERIFY(!state->isSearching());
    QTRY_COMPARE(state->sites().size(), 3);
    state->textEdited("");
    QTRY_VERIFY(!state->debouncePending());
    // A chip with an empty box only marks the chip.
    state->selectSite("pelun");
    QCOMPARE(state->selectedSite(), QString("pelun"));
    QCOMPARE(fake.calls.size(), 1);
    QCOMPARE(state->statusText(), QString("'abc' - Found 4 items"));
    QCOMPARE(UserPref::shared().prefs()->getString(PageSearchState::kQueryKey), QString("abc"));
    const QVariantList chips = state->siteChips();
    QCOMPARE(chips.size(), 3);
    // Chips follow the order of the sites list, so index 1 is "pelun".
    QCOMPARE(chips[1].toMap().value("selected").toBool(), true);
    QCOMPARE(chips[0].toMap().value("selected").toBool(), false);
  }

  // With text in the box, choosing a chip runs a search. The first search made must carry the
  // chip's site.
  void chipSearchesItsSite() {
    FakeSearch fake;
    auto state = searchState(fake);
    state->textEdited("x");
    state->selectSite("brenmoss");
    QTRY_COMPARE(fake.calls.size(), 1);
    QCOMPARE(fake.calls.first().site, QString("brenmoss"));
  }

  void storedQueryIsSearchedOnOpening_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("stored query") << "বই";
    QTest::newRow("none") << "";
  }
  // start() reads the stored query into the box and searches it once, at page 1 on the first site.
  // The second start() must not add a call. With nothing stored, no search runs and the status
  // stays empty.
  void storedQueryIsSearchedOnOpening() {
    QFETCH(QString, stored);
    setStoredQuery(stored);
    FakeSearch fake;
    fake.answers[stored] = {3, 0};
    auto state = searchState(fake);
    state->start();
    state->start(); // later builds start nothing
    QCOMPARE(state->query(), stored);
    // The sites arrive asynchronously after start().
    QTRY_VERIFY(!state->sites().isEmpty());
    if (stored.isEmpty()) {
      QVERIFY(fake.calls.isEmpty());
      QVERIFY(!state->hasResults());
      QCOMPARE(state->statusText(), QString());
      return;
    }
    QTRY_VERIFY(state->hasResults());
    QCOMPARE(fake.calls.size(), 1);
    QCOMPARE(fake.calls.first().site, QString("velisto"));
    QCOMPARE(fake.calls.first().page, 1);
    QCOMPARE(state->statusText(), QStringLiteral("'%1' - Found 3 items").arg(stored));
  }

  // Awkward queries on the sample database, on a plain-text site and on the
  // magazine's full-text index: an answer (maybe nothing found), never an
  // error; the highlight cuts no character apart.
  void awkwardQueries_data() {
    // finds is only checked on velisto. When false, nothing is required of the total; every row
    // still must answer without an error.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("finds");
    QTest::newRow("only spaces") << "   " << false;
    QTest::newRow("double quote") << "\"" << false;
    QTest::newRow("star") << "*" << false;
    QTest::newRow("NEAR(") << "NEAR(" << false;
    QTest::newRow("minus") << "-বই" << false;
    QTest::newRow("colon") << "post_title:বই" << false;
    // 5000 copies of one Bengali letter.
    QTest::newRow("5,000 characters") << QString(5000, QChar(0x09AC)) << false;
    QTest::newRow("mixed Bengali and Latin") << "বই abc" << false;
    // Decomposed and precomposed spellings of the same letter, as separate rows.
    QTest::newRow("decomposed nukta") << QString::fromUtf8("\u09AA\u09A1\u09BC") << false;
    QTest::newRow("precomposed") << QString::fromUtf8("\u09AA\u09DC") << true;
    QTest::newRow("emoji") << QString::fromUtf8("\U0001F4DA") << false;
    QTest::newRow("percent") << "%" << false;
    QTest::newRow("Bengali word") << "বই" << true;
  }
  // Runs the real Methods::search on page 1 of both sites. For each post returned, the highlight
  // runs must be non-empty and start neither with a low surrogate nor with a combining mark. They
  // must not end with a high surrogate, and joined back together they must equal the title.
  void awkwardQueries() {
    QFETCH(QString, text);
    QFETCH(bool, finds);
    StdoutCapture quiet;
    for (const QString site : {"velisto", "brenmoss"}) {
      const auto result = QCoro::waitFor(Methods::search(1, site, text));
      QVERIFY2(result.ok(), qPrintable(site + ": " + result.error.value_or("")));
      QVERIFY(result.value.has_value());
      const Archive &archive = result.value->archive;
      // A non-empty result is only required on velisto, for rows marked finds.
      if (site == QLatin1String("velisto") && finds) QVERIFY(archive.totalCount() > 0);
      for (const Post &post : archive.posts()) {
        QString joined;
        for (const HighlightRun &run : SharedViews::highlightRuns(post.postTitle, text, true)) {
          QVERIFY(!run.text.isEmpty());
          // A run that begins with a low surrogate or ends with a high one would split a character
          // between two runs.
          QVERIFY2(!run.text.front().isLowSurrogate() && !run.text.back().isHighSurrogate(), qPrintable(run.text));
          QVERIFY2(!run.text.front().isMark(), qPrintable(run.text)); // no vowel sign cut from its letter
          joined += run.text;
        }
        // Highlighting may only split the title, never drop or add text.
        QCOMPARE(joined, post.postTitle);
      }
    }
  }

  // Stored titles hold entities and surrogate pairs; a highlight keeps them whole.
  void highlightKeepsEntitiesAndCharacters_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expectedHtmlPart");
    QTest::newRow("entity text") << "Tom &amp; Jerry" << "amp" << "&amp;<span";
    // The matched ampersand is escaped inside the highlight span.
    QTest::newRow("ampersand") << "A & B" << "&" << "&amp;</span>";
    QTest::newRow("emoji") << QString::fromUtf8("বই \U0001F4DA পড়ি") << QString::fromUtf8("\U0001F4DA")
                           << QString::fromUtf8("\U0001F4DA</span>");
    // The title's tags are shown escaped as text, not as markup.
    QTest::newRow("angle brackets") << "<b>বই</b>" << "বই" << "&lt;b&gt;<span";
    // The vowel sign after the match belongs to its letter's cluster.
    QTest::newRow("vowel sign kept with its letter") << "পুরোনো শহরের গলি" << "শহর"
                                                   << "\">শহরে</span>র গলি";
    // Matching "ক" extends the highlight over the whole conjunct "ক্ষ", virama included.
    QTest::newRow("virama kept") << "ক্ষমা" << "ক" << "\">ক্ষ</span>মা";
  }
  // Checks the HTML for the expected fragment, printing the HTML on failure. It also checks that
  // the plain runs for the same title and query add up to the title exactly.
  void highlightKeepsEntitiesAndCharacters() {
    QFETCH(QString, title);
    QFETCH(QString, query);
    QFETCH(QString, expectedHtmlPart);
    const QString html = SharedViews::highlightedRichText(title, query, true, QColor(Qt::yellow));
    QVERIFY2(html.contains(expectedHtmlPart), qPrintable(html));
    QString plain;
    for (const HighlightRun &run : SharedViews::highlightRuns(title, query, true)) plain += run.text;
    QCOMPARE(plain, title);
  }

  // A result card opens the reader as the page's cards do: with the query
  // that found it highlighted, and a read change there re-reads the marks.
  void realSearchResultOpensTheReaderWithTheHighlight() {
    // No search call is set, so this state searches the sample database and its own site list;
    // every result must come from velisto. A page shows min(total, 9) posts.
    auto state = std::make_unique<PageSearchState>();
    StdoutCapture quiet;
    state->textEdited("বই");
    state->submit();
    QTRY_VERIFY(!state->isSearching());
    QVERIFY(state->totalCount() > 0);
    QCOMPARE(state->posts().size(), std::min(state->totalCount(), 9));
    for (const QVariant &post : state->posts()) QCOMPARE(post.value<Post>().site, QString("velisto"));
    // Typing on meanwhile does not change what the shown results answer.
    state->textEdited("বইমেলা");
    // Editing the box must not rebuild the cards: they still match the posts of the submitted
    // search.
    QCOMPARE(state->cards()->rowCount(), state->posts().size());
    const QVariant first = state->cards()->data(state->cards()->index(0), ArticleCardModel::PostRole);
    QCOMPARE(first.value<Post>().id, state->posts().first().value<Post>().id);
    // resetForTest and reportInitialRoute leave the router at depth 1, so opening a card must make
    // it 2.
    AppRouter::resetForTest();
    AppRouter::shared().reportInitialRoute();
    ArticleCards::open(first, state->lastQuery(), state.get());
    QCOMPARE(AppRouter::shared().depth(), 2);
    // The reader gets lastQuery() ("বই") as its highlight, not the newer box text "বইমেলা".
    QCOMPARE(AppRouter::shared().top()->arguments.value("highlightText").toString(), QString("বই"));
    QSignalSpy changed(state.get(), &PageSearchState::changed);
    QVERIFY(AppRouter::shared().top()->onReadChanged);
    // Calling the reader's read-change hook must lead the page to emit changed. QTRY allows this
    // to happen after the call returns.
    AppRouter::shared().top()->onReadChanged();
    QTRY_VERIFY(!changed.isEmpty());
  }

  // ---- latest posts page

  void stackBars_data() {
    // Bars shown under a stack of a given size: one fewer than the posts, capped at 2. So 1 gives
    // 0, 3 gives 2, and 200 still gives 2.
    QTest::addColumn<int>("posts");
    QTest::addColumn<int>("bars");
    QTest::newRow("1") << 1 << 0;
    QTest::newRow("2") << 2 << 1;
    QTest::newRow("3") << 3 << 2;
    QTest::newRow("200") << 200 << 2;
  }
  void stackBars() {
    QFETCH(int, posts);
    QFETCH(int, bars);
    QCOMPARE(PageLatestState::barCount(posts), bars);
  }

  // The stack index is stored as a string key ("1"). Closing removes the key instead of storing
  // false. Setting a state that already holds emits nothing, so the open, repeat and close give 2
  // emissions.
  void stackOpenState() {
    PageLatestState state;
    QSignalSpy stacks(&state, &PageLatestState::stacksChanged);
    QSignalSpy open(&state, &PageLatestState::openChanged);
    QVERIFY(!state.isOpen(1)); // missing counts as closed
    state.setOpen(1, true);
    QVERIFY(state.isOpen(1));
    QVERIFY(!state.isOpen(2));
    QCOMPARE(state.openStacks(), (QVariantMap{{"1", true}}));
    state.setOpen(1, true);
    state.setOpen(1, false);
    QVERIFY(!state.isOpen(1));
    QVERIFY(state.openStacks().isEmpty());
    // Opening and closing leaves the stacks (and so their cards) alone.
    QCOMPARE(open.size(), 2);
    QCOMPARE(stacks.size(), 0);
    // A site with no colour gets transparent. velisto's bar is drawn at about half opacity.
    QCOMPARE(PageLatestState::barColor("nosite"), QColor(Qt::transparent));
    QVERIFY(qAbs(PageLatestState::barColor("velisto").alphaF() - 0.5) < 0.01);
  }

  // resetForTest empties the shared provider so this state triggers a fresh load. The state
  // reports loading from construction, before build().
  void latestPageLoadsOnceAndWaits() {
    GenericProvider::resetForTest();
    PageLatestState state;
    QVERIFY(state.isLoading());
    state.build();
    state.build(); // a build while the stacks load starts no second load
    QCoro::Task<> again = GenericProvider::shared().onceLoadLatestPosts();
    // A once-load task obtained right after the builds must already be ready.
    QVERIFY(again.isReady());
    QTRY_VERIFY(state.stacksLoaded());
    QTRY_VERIFY(!state.isLoading());
    const QVariantList stacks = state.stacks();
    QVERIFY(!stacks.isEmpty());
    const QVariantMap first = stacks.first().toMap();
    QVERIFY(!state.isOpen(first.value("index").toInt()));
    // A notification of the holder that changes no stack does not renew them.
    QSignalSpy renewed(&state, &PageLatestState::stacksChanged);
    // The spy is created after the stacks loaded, so it only sees a renewal caused by this
    // notification.
    emit GenericProvider::shared().changed();
    QCOMPARE(renewed.size(), 0);
    QCOMPARE(state.stacks(), stacks);
  }

  // The pull's indicator spins until the sync ends; pulls meanwhile start
  // no second sync.
  void latestPullToRefresh() {
    // The sync is replaced by a coroutine that waits on a single-shot timer. The test then decides
    // when each sync ends: start(0) fires it on the next event-loop pass.
    PageLatestState state;
    int syncs = 0;
    QTimer gate;
    gate.setSingleShot(true);
    state.setSyncForTest([&]() -> QCoro::Task<> {
      ++syncs;
      co_await nextEmission(&gate, &QTimer::timeout);
    });
    QVERIFY(!state.refreshing());
    QSignalSpy changed(&state, &PageLatestState::changed);
    state.pullToRefresh();
    QVERIFY(state.refreshing());
    // A pull during the running sync is ignored: syncs stays at 1.
    state.pullToRefresh();
    QCOMPARE(syncs, 1);
    gate.start(0);
    QTRY_VERIFY(!state.refreshing());
    // Two changes: refreshing turning on, then off. The ignored pull added none.
    QCOMPARE(changed.size(), 2);
    state.pullToRefresh();
    QCOMPARE(syncs, 2);
    gate.start(0);
    QTRY_VERIFY(!state.refreshing());
  }

  // The alert shows over the stacks only with the hidden switch on, never
  // over the first load's spinner, and once closed not again.
  void infoAlert_data() {
    QTest::addColumn<bool>("unlocked");
    QTest::newRow("switch on") << true;
    QTest::newRow("switch off") << false;
  }
  // Each row sets the unlock switch and re-arms the alert key to true, so both rows start with the
  // alert wanted. resetForTest forces a fresh load, so the state goes through its first load
  // before the alert can show.
  void infoAlert() {
    QFETCH(bool, unlocked);
    PrefStore *prefs = UserPref::shared().prefs();
    QCoro::waitFor(prefs->setBool("is_features_unlocked", unlocked));
    QCoro::waitFor(prefs->setBool(PageLatestState::kInfoKey, true));
    GenericProvider::resetForTest();
    PageLatestState state;
    state.build();
    // The database thread may answer before the load awaits it: then the
    // stacks are in at once. Until they are, no alert.
    if (!state.stacksLoaded()) QVERIFY(!state.showAlert());
    QTRY_VERIFY(state.stacksLoaded());
    QCOMPARE(state.showAlert(), unlocked);
    state.closeInfo();
    QVERIFY(!state.showAlert());
    // The write of false is asynchronous, hence the QTRY.
    QTRY_COMPARE(prefs->getBool(PageLatestState::kInfoKey), std::optional<bool>(false));
    PageLatestState later;
    later.build();
    // A new state reads the stored false and shows no alert, whatever the switch says.
    QVERIFY(!later.showAlert());
    // Resets the switch so later tests start with it off.
    QCoro::waitFor(prefs->setBool("is_features_unlocked", false));
  }

  // ---- index pages

  void contentListRowsAndChips() {
    QList<QStringList> calls;
    PageListsState state;
    // Every call records its type, filter and site, then answers three items with a count of 3.
    state.setContentCallForTest([&calls](QString type, QString filter, QString site) -> QCoro::Task<DbResult<Content>> {
      calls << QStringList{type, filter, site};
      Content content;
      for (int i = 0; i < 3; ++i) content.items << ContentData{QStringLiteral("লেখা %1").arg(i), 10 + i, QString()};
      content.count = 3;
      DbResult<Content> result;
      result.value = content;
      co_return result;
    });
    QVERIFY(state.isLoading());
    state.build();
    // A second build while loading must not start a second content call.
    state.build();
    QTRY_VERIFY(!state.isLoading());
    QCOMPARE(calls.size(), 1);
    // Defaults: type "post", empty filter, site velisto.
    QCOMPARE(calls.first(), (QStringList{"post", "", "velisto"}));
    const QVariantList rows = state.rows();
    QCOMPARE(rows.size(), 3);
    // Rows are numbered counting down from the count. With 3 items the first row is "3." and the
    // last "1.".
    QCOMPARE(rows[0].toMap().value("title").toString(), QString("3. লেখা 0"));
    QCOMPARE(rows[2].toMap().value("title").toString(), QString("1. লেখা 2"));
    // Typing then a chip: the chip's type with the typed filter.
    state.filterEdited("বই");
    QTRY_COMPARE(calls.size(), 2);
    QCOMPARE(calls.last(), (QStringList{"post", "বই", "velisto"}));
    // The chip keeps the filter typed before it.
    state.selectPostType("poster");
    QTRY_COMPARE(calls.size(), 3);
    QCOMPARE(calls.last(), (QStringList{"poster", "বই", "velisto"}));
    QTRY_COMPARE(state.postType(), QString("poster"));
    // The chips follow the site's description, without "page".
    QStringList types = SettingsProvider::shared().siteData()->postTypes;
    types.removeAll("page");
    const QVariantList chips = state.chips();
    // Chips only show when more than one type is left; otherwise the list is empty.
    QCOMPARE(chips.size(), types.size() > 1 ? types.size() : 0);
    for (const QVariant &chip : chips)
      QCOMPARE(chip.toMap().value("selected").toBool(), chip.toMap().value("type").toString() == "poster");
  }

  // A failing content call must still end loading, with a count of 0 and no rows. StdoutCapture
  // holds the error's log output.
  void contentListFailureEndsLoading() {
    PageListsState state;
    state.setContentCallForTest([](QString, QString, QString) -> QCoro::Task<DbResult<Content>> {
      DbResult<Content> failed;
      failed.error = QStringLiteral("disk I/O error");
      co_return failed;
    });
    StdoutCapture quiet;
    state.build();
    QTRY_VERIFY(!state.isLoading());
    QCOMPARE(state.count(), 0);
    QVERIFY(state.rows().isEmpty());
  }

  // Uses the real sample database, which must have more than three items. Filtering for "বই" must
  // give a smaller, non-empty count. The first row's number, the text before the first dot, must
  // equal that filtered count, as in the count-down numbering above.
  void realContentListRenumbersWhenFiltered() {
    PageListsState state;
    state.build();
    QTRY_VERIFY(!state.isLoading());
    const int all = state.count();
    QVERIFY(all > 3);
    state.filterEdited("বই");
    QTRY_VERIFY(!state.debouncePending() && !state.isLoading());
    QTRY_COMPARE(state.filter(), QString("বই"));
    const int filtered = state.count();
    QVERIFY(filtered > 0 && filtered < all);
    QCOMPARE(state.rows().first().toMap().value("title").toString().section('.', 0, 0), QString::number(filtered));
  }

  // totalPages is passed to the page as the answer's page count, and onPage is the number of
  // authors returned. "95 authors" is 3 pages of 40, since ceil(95/40) = 3. A single page shows no
  // buttons. The empty state shows only when a filter matches nobody, not when the box is empty.
  void authorPages_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("totalPages");
    QTest::addColumn<int>("onPage");
    QTest::addColumn<QList<int>>("buttons");
    QTest::addColumn<bool>("empty");
    QTest::newRow("95 authors") << "" << 3 << 40 << QList<int>{1, 2, 3} << false;
    QTest::newRow("40 or fewer") << "" << 1 << 40 << QList<int>{} << false;
    QTest::newRow("filter matches nobody") << "zz" << 0 << 0 << QList<int>{} << true;
    QTest::newRow("no authors, empty box") << "" << 0 << 0 << QList<int>{} << false;
  }
  // build() loads the first page; a filter row then types into the box. The test waits out both
  // the debounce and the load before reading the buttons and the list.
  void authorPages() {
    QFETCH(QString, filter);
    QFETCH(int, totalPages);
    QFETCH(int, onPage);
    QFETCH(QList<int>, buttons);
    QFETCH(bool, empty);
    PageAuthorListState state;
    // Captures the row's values by copy, so the call is independent of the test's locals.
    state.setAuthorsCallForTest([=](int, QString, QString) -> QCoro::Task<DbResult<AuthorListData>> {
      AuthorListData data{totalPages, {}};
      for (int i = 0; i < onPage; ++i) data.authors << Author{i + 1, QStringLiteral("লেখক %1").arg(i), "n"};
      DbResult<AuthorListData> result;
      result.value = data;
      co_return result;
    });
    state.build();
    if (!filter.isEmpty()) state.filterEdited(filter);
    QTRY_VERIFY(!state.isLoading() && !state.debouncePending());
    QTRY_COMPARE(state.filter(), filter);
    QCOMPARE(state.pageNumbers(), buttons);
    QCOMPARE(state.showEmpty(), empty);
    QCOMPARE(state.authors().size(), onPage);
  }

  // getAuthors is called directly, with no debounce. "a" answers after 300 ms and "ab" after 20
  // ms. At 150 ms only "ab" has answered, and it must already end loading. At 450 ms the older
  // answer has arrived but must change neither the filter nor the page.
  void olderListAnswerIsDropped() {
    PageAuthorListState state;
    state.setAuthorsCallForTest([](int page, QString filter, QString) -> QCoro::Task<DbResult<AuthorListData>> {
      co_await QCoro::sleepFor(filter == "a" ? 300ms : 20ms);
      AuthorListData data{2, {Author{page, filter, "n"}}};
      DbResult<AuthorListData> result;
      result.value = data;
      co_return result;
    });
    state.getAuthors(1, "a", "velisto");
    state.getAuthors(2, "ab", "velisto");
    QTest::qWait(150);
    QVERIFY(!state.isLoading());
    QCOMPARE(state.filter(), QString("ab"));
    QTest::qWait(300);
    QCOMPARE(state.filter(), QString("ab"));
    QCOMPARE(state.page(), 2);
  }

  // Runs against the sample database. A filter that matches nobody shows the empty state. Clearing
  // it brings authors back and returns to page 1.
  void realAuthorAndCategoryLists() {
    PageAuthorListState authors;
    authors.build();
    QTRY_VERIFY(!authors.isLoading());
    QVERIFY(!authors.authors().isEmpty());
    authors.filterEdited("nobody-is-called-this");
    QTRY_VERIFY(!authors.debouncePending() && !authors.isLoading());
    QTRY_VERIFY(authors.showEmpty());
    authors.filterEdited("");
    QTRY_VERIFY(!authors.debouncePending() && !authors.isLoading());
    QTRY_VERIFY(!authors.authors().isEmpty());
    QCOMPARE(authors.page(), 1);

    PageCategoryListState categories;
    categories.build();
    QTRY_VERIFY(!categories.isLoading());
    const QVariantList rows = categories.categoryRows();
    QVERIFY(!rows.isEmpty());
    // Rows keep the order of categories(), and each row's count equals its category's number of
    // post ids.
    for (int i = 0; i < rows.size(); ++i)
      QCOMPARE(rows[i].toMap().value("count").toInt(), int(categories.categories()[i].postIds().size()));
    categories.filterEdited("itih");
    QTRY_VERIFY(!categories.debouncePending() && !categories.isLoading());
    // On the sample data this filter leaves exactly one category.
    QTRY_COMPARE(categories.categoryRows().size(), 1);
  }

  // postCount counts the elements of a JSON array of any type. Invalid JSON, empty text, an object
  // or a bare number all count as 0.
  void categoryCount_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("count");
    QTest::newRow("empty array") << "[]" << 0;
    QTest::newRow("three") << "[1,2,3]" << 3;
    QTest::newRow("strings count too") << "[\"4\",5]" << 2;
    QTest::newRow("not JSON") << "[1,2" << 0;
    QTest::newRow("empty text") << "" << 0;
    QTest::newRow("object") << "{\"a\":1}" << 0;
    QTest::newRow("number") << "7" << 0;
  }
  void categoryCount() {
    QFETCH(QString, json);
    QFETCH(int, count);
    QCOMPARE(PageCategoryListState::postCount(json), count);
  }
};

// QTEST_MAIN supplies main() and the application object whose event loop the timers, signals and
// coroutines above run on. The moc include is needed because the Q_OBJECT class is defined in this
// file.
QTEST_MAIN(TestFindingPages)
#include "tst_finding_pages.moc"
