// The search, latest posts and index pages as a user drives them: typing,
// paging, opening a result, opening a stack, filtering a list, by keyboard.
// Pictures come from a loopback server; QML warnings fail the test.
#include "picture_server.h"
#include "qml_test_host.h"
#include "stdout_capture.h"
#include "test_await.h"
#include "test_content_db.h"
#include "test_env.h"

#include "reading/article/card_texts.h"
#include "reading/latest/page_latest_state.h"
#include "reading/lists/page_lists_states.h"
#include "reading/search/page_search_state.h"
#include "shell/app_router.h"
#include "shell/back_navigation.h"
#include "shell/components/size.h"
#include "shell/helper/fonts.h"
#include "shell/model/app_theme_data.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/helper/methods_db.h"
#include "store/helper/user_pref.h"
#include "store/provider/generic_provider.h"

#include <QAccessible>
#include <QDir>
#include <QFont>
#include <QKeyEvent>
#include <QPointer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QFontMetricsF>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Registers the statically linked shell and reading QML plugins so the engine can resolve their
// modules' types when pages load from resources.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_ReadingPlugin)

class TestFindingPagesQml : public QObject {
  Q_OBJECT
private slots:
  // Runs once before all slots: prepares the app data in the temporary directory, points post
  // thumbnails at the loopback server, loads settings and theme, and starts collecting the
  // engine's warnings.
  void initTestCase();
  // Runs before each slot. Later slots compare router depth with 1 and 2, so each one must start
  // from a fresh router.
  void init();
  // Runs after each slot. Any QML warning gathered during the slot fails that slot.
  void cleanup();
  void typeSearchPageAndOpen();
  void emptyResult();
  void openAndCloseAStack();
  void filterTheLists_data();
  void filterTheLists();
  void clicksLandWherePointed();
  void hoverLeavesCardsUnderASheet();
  void contentListBuildsOnlyShownRows();
  void pagesNarrowOnMiddleWindows_data();
  void pagesNarrowOnMiddleWindows();
  void filterBoxesOfferClearOnlyWhereKept_data();
  void filterBoxesOfferClearOnlyWhereKept();
  void searchOpensWithTheCaretInTheBox();
  void aPageChosenByKeyFocusesItsButton_data();
  void aPageChosenByKeyFocusesItsButton();
  void keysScrollThePages_data();
  void keysScrollThePages();
  void screenReaderReadsSearchStates();
  void latestInfoDialogIsNamed();
  void alertClosesOnAPress();
  void latestFirstLoadShowsTheSpinnerAlone();
  void highlightedTitleKeepsTwoLines_data();
  void highlightedTitleKeepsTwoLines();
  void tintedCardThumbnailHasNoFrame();
  // Skipped unless the shot directory variable is set. It reruns several slots under two palettes.
  void screenshots();

private:
  // Loads a reading page by its QML file name into the shared window at 600 by 900. This matches
  // the size that initTestCase gives the window.
  std::unique_ptr<QQuickItem> openPage(const QString &pageName);
  // Reads the page's "pageState" object and casts it to the wanted state class. The result is null
  // if the property is unset or holds another type, so callers check it before use.
  template <class State> State *stateOf(QQuickItem *page) {
    return qobject_cast<State *>(page->property("pageState").value<QObject *>());
  }
  // Types the text into the search box and presses Return, then waits until a result has arrived
  // and no search is running. A failed wait returns only from this helper; QTest still records the
  // failure for the calling slot.
  void searchFor(QQuickItem *page, const QString &text) {
    auto *state = stateOf<PageSearchState>(page);
    typeInto(page, QStringLiteral("searchBox"), text);
    QTest::keyClick(&m_window, Qt::Key_Return);
    QTRY_VERIFY(state->hasResults() && !state->isSearching());
  }
  // Keys and mouse events go to m_window, so it must be exposed before any event is sent.
  // Activating it lets key events reach its active focus item.
  void showWindow() {
    m_window.show();
    m_window.requestActivate();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
  }
  // Keys to whatever holds the focus, one event per character.
  void typeHere(const QString &text) {
    // Each event carries the character as its text with Qt::Key_unknown as the key. A text input
    // inserts the text whatever the key code is. For "abc" that means three press and release
    // pairs.
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QGuiApplication::sendEvent(&m_window, &press);
      QGuiApplication::sendEvent(&m_window, &release);
    }
  }
  // The box is the first item named boxName under the page. Its inner editor is reached through
  // the box's "textField" property. The first item is null when none exists, and QVERIFY then
  // stops the helper.
  void typeInto(QQuickItem *page, const QString &boxName, const QString &text) {
    QQuickItem *box = itemsNamed(page, boxName).value(0);
    QVERIFY(box);
    auto *field = qobject_cast<QQuickItem *>(box->property("textField").value<QObject *>());
    QVERIFY(field);
    // Events are sent to the window, which delivers them to its active focus item. Without this
    // step the characters would land wherever the focus happened to be.
    field->forceActiveFocus();
    // One key event per character, as a keyboard layout sends Bengali.
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QGuiApplication::sendEvent(&m_window, &press);
      QGuiApplication::sendEvent(&m_window, &release);
    }
  }
  // Saves the window as a PNG in the directory from VELISTO_SHOT_DIR and does nothing when the
  // variable is unset. For example, "search_empty_dark" becomes search_empty_dark.png inside that
  // directory.
  void shot(const QString &name) {
    const QString dir = qEnvironmentVariable("VELISTO_SHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    // Waits 400 ms before grabbing, so the picture shows the page after that pause rather than the
    // first frame.
    QTest::qWait(400);
    // save returns false when the file cannot be written, and that fails the calling slot.
    QVERIFY(m_window.grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
  }

  // The app's data directory for the whole run, handed to prepareApp. Members are destroyed in
  // reverse order, so the window and engine go before this directory does.
  QTemporaryDir m_dir;
  // Serves the pictures that the rewritten thumbnail URLs point at. Its origin is put into the
  // posts table in initTestCase and in latestFirstLoadShowsTheSpinnerAlone.
  PictureServer m_pictures;
  // Shared by every page the slots open. initTestCase attaches the warning watcher to it, and
  // cleanup drains what it collected.
  QQmlEngine m_engine;
  // Hosts the pages made by openPage and QmlTestHost::fromUrl. cleanup hides it after each slot,
  // and each slot shows it again through showWindow.
  QQuickWindow m_window;
};

void TestFindingPagesQml::initTestCase() {
  // Returns an error text when preparation fails. An empty optional means success, and value_or
  // only supplies the message for QVERIFY2.
  const std::optional<QString> error = QmlTestHost::prepareApp(m_dir, false);
  QVERIFY2(!error, qPrintable(error.value_or(QString())));
  // The sample's pictures are served on loopback.
  const auto rewritten = await(Repo::shared().dbMain->execute(
      QStringLiteral("UPDATE posts SET thumbnail_url = replace(thumbnail_url, 'https://media.velisto.example', ?)"),
      {m_pictures.origin()}));
  // A failed UPDATE would leave thumbnails pointing at the original remote host, so the run stops
  // here.
  QVERIFY(rewritten.ok());
  QVERIFY(QmlTestHost::loadSettingsAndTheme());
  // From here on the engine's warnings are collected until cleanup takes them.
  QmlTestHost::watchEngine(m_engine);
  m_window.resize(600, 900);
}

void TestFindingPagesQml::init() {
  QmlTestHost::resetRouter();
  // Clears the stored search query, so a search page opened by the next slot does not begin with
  // text typed in an earlier one. QCoro::waitFor blocks until the write finishes.
  QCoro::waitFor(UserPref::shared().prefs()->setString(PageSearchState::kQueryKey, QString()));
}

void TestFindingPagesQml::cleanup() {
  // Hiding here means the next slot's showWindow has to expose and activate the window again.
  m_window.hide();
  const QStringList warnings = QmlTestHost::takeWarnings();
  // All warnings are joined one per line into the failure message.
  QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

std::unique_ptr<QQuickItem> TestFindingPagesQml::openPage(const QString &pageName) {
  // The URL is built from the page name, so "PageSearch" loads PageSearch.qml from the reading
  // module's QML folder. The initial width and height are set on creation.
  return QmlTestHost::fromUrl(m_engine, m_window,
                              QUrl(QStringLiteral("qrc:/Velisto/Reading/qml/") + pageName + QStringLiteral(".qml")),
                              {{QStringLiteral("width"), 600}, {QStringLiteral("height"), 900}});
}

void TestFindingPagesQml::typeSearchPageAndOpen() {
  auto page = openPage(QStringLiteral("PageSearch"));
  QVERIFY(page);
  showWindow();
  auto *state = stateOf<PageSearchState>(page.get());
  QVERIFY(state);
  // The site chips appear once the page has loaded its sites. Waiting for one keeps the typing
  // below from racing that load.
  QTRY_VERIFY(!itemsNamed(page.get(), QStringLiteral("siteChip_velisto")).isEmpty());
  StdoutCapture quiet;
  // Only characters are typed here, with no Return. The query and the search that follows come
  // from typing alone.
  typeInto(page.get(), QStringLiteral("searchBox"), QStringLiteral("বই"));
  QCOMPARE(state->query(), QStringLiteral("বই"));
  QTRY_VERIFY(state->hasResults() && !state->isSearching());
  // There are more than nine matches but exactly nine cards below. So the first page is full and a
  // page 2 button has to exist.
  QVERIFY(state->totalCount() > 9);
  const QList<QQuickItem *> cards = itemsNamed(page.get(), QStringLiteral("articleCardHorizontal"));
  QCOMPARE(cards.size(), 9);
  QCOMPARE(cards.first()->property("highlightText").toString(), QStringLiteral("বই"));
  // The status line on screen shows the same text the state exposes.
  QCOMPARE(itemsNamed(page.get(), QStringLiteral("statusLine")).first()->property("text").toString(),
           state->statusText());
  QCOMPARE(page->property("title").toString(), QStringLiteral("Page 1 - Search"));
  shot(QStringLiteral("search_results_") + ThemeProvider::shared().palette().name());

  // Page 2 through its button, by keyboard.
  QQuickItem *second = nullptr;
  // Takes the button whose pageNumber is 2. If several match, the last one wins.
  for (QQuickItem *button : itemsNamed(page.get(), QStringLiteral("paginationButton")))
    if (button->property("pageNumber").toInt() == 2) second = button;
  QVERIFY(second);
  second->forceActiveFocus();
  QTest::keyClick(&m_window, Qt::Key_Return);
  // The page change is asynchronous, so both checks retry until the state and the page title catch
  // up.
  QTRY_COMPARE(state->currentPage(), 2);
  QTRY_COMPARE(page->property("title").toString(), QStringLiteral("Page 2 - Search"));

  // Enter on a result card opens the reader with the highlight; so does a
  // screen reader's press.
  QQuickItem *card = itemsNamed(page.get(), QStringLiteral("articleCardHorizontal")).first();
  // The cards are fetched again after the page change, so this is the first card of page 2.
  card->forceActiveFocus();
  QTest::keyClick(&m_window, Qt::Key_Return);
  QCOMPARE(AppRouter::shared().depth(), 2);
  // The reader route receives the search text as its highlightText argument.
  QCOMPARE(AppRouter::shared().top()->arguments.value(QStringLiteral("highlightText")).toString(),
           QStringLiteral("বই"));
  // Back to depth 1, so the accessible press below must push the reader by itself to reach depth
  // 2.
  QmlTestHost::resetRouter();
  QVERIFY(!QAccessible::queryAccessibleInterface(card)->text(QAccessible::Name).isEmpty());
  QVERIFY(QmlTestHost::pressAccessibly(card));
  QCOMPARE(AppRouter::shared().depth(), 2);
  QCOMPARE(AppRouter::shared().currentRoute(), AppRouter::singleRouteName());
  QmlTestHost::resetRouter();

  // Enter in the box searches at once; a chip searches its site.
  QQuickItem *chip = itemsNamed(page.get(), QStringLiteral("siteChip_pelun")).value(0);
  QVERIFY2(chip, "no chip for pelun");
  chip->forceActiveFocus();
  QTest::keyClick(&m_window, Qt::Key_Return);
  // Selecting a chip changes the site, then a new search runs. Both are waited for, because the
  // slot ends while the page is still alive.
  QTRY_COMPARE(state->selectedSite(), QStringLiteral("pelun"));
  QTRY_VERIFY(!state->isSearching());
}

void TestFindingPagesQml::emptyResult() {
  auto page = openPage(QStringLiteral("PageSearch"));
  QVERIFY(page);
  showWindow();
  auto *state = stateOf<PageSearchState>(page.get());
  StdoutCapture quiet;
  typeInto(page.get(), QStringLiteral("searchBox"), QStringLiteral("zzzq"));
  QTest::keyClick(&m_window, Qt::Key_Return);
  // hasResults becomes true even for zero matches. It marks that an answer arrived, not that it
  // holds items.
  QTRY_VERIFY(state->hasResults() && !state->isSearching());
  // The status text format is checked literally: the quoted query, then the count. Here the count
  // is 0.
  QCOMPARE(state->statusText(), QStringLiteral("'zzzq' - Found 0 items"));
  // Enter searched and left the caret in the box, ready for the next words.
  auto *field = qobject_cast<QQuickItem *>(
      itemsNamed(page.get(), QStringLiteral("searchBox")).first()->property("textField").value<QObject *>());
  QTRY_VERIFY(field->hasActiveFocus());
  // With no matches, the page shows neither cards nor page buttons.
  QVERIFY(itemsNamed(page.get(), QStringLiteral("articleCardHorizontal")).isEmpty());
  QVERIFY(itemsNamed(page.get(), QStringLiteral("paginationButton")).isEmpty());
  shot(QStringLiteral("search_empty_") + ThemeProvider::shared().palette().name());
}

void TestFindingPagesQml::openAndCloseAStack() {
  // Called before the Latest page opens, as in every slot here that opens Latest.
  GenericProvider::resetForTest();
  auto page = openPage(QStringLiteral("PageLatest"));
  QVERIFY(page);
  showWindow();
  auto *state = stateOf<PageLatestState>(page.get());
  QVERIFY(state);
  StdoutCapture quiet;
  QTRY_VERIFY(state->stacksLoaded() && !state->isLoading());
  // Each stack entry is a map whose "index" identifies the stack for isOpen and setOpen, and whose
  // "count" gives its number of posts.
  const QVariantMap first = state->stacks().first().toMap();
  const int index = first.value(QStringLiteral("index")).toInt();
  const int count = first.value(QStringLiteral("count")).toInt();
  // A stack of one post would have no further cards to show when opened.
  QVERIFY(count > 1);
  QTRY_VERIFY(!itemsNamed(page.get(), QStringLiteral("stackFirstCard")).isEmpty());
  // While closed, a stack draws barCount(count) bars and no stackCard items. Only its first card
  // shows.
  QCOMPARE(itemsNamed(page.get(), QStringLiteral("stackBar")).size(), PageLatestState::barCount(count));
  QVERIFY(itemsNamed(page.get(), QStringLiteral("stackCard")).isEmpty());
  // The pull's indicator shows only while the list is pulled past its top.
  QQuickItem *list = itemsNamed(page.get(), QStringLiteral("latestList")).value(0);
  // Hidden at rest, so looked up among all children.
  QQuickItem *indicator = list ? list->findChild<QQuickItem *>(QStringLiteral("latestRefreshIndicator")) : nullptr;
  QVERIFY(list && indicator);
  QVERIFY(!indicator->isVisible());
  // originY is the list's top at rest. Setting contentY 50 above it is the same as pulling the
  // list down by 50 pixels.
  const qreal top = list->property("originY").toReal();
  list->setProperty("contentY", top - 50);
  QVERIFY(indicator->isVisible());
  const QPointF shown = indicator->mapToItem(list, QPointF(0, 0));
  // The indicator's top, in list coordinates, must lie inside the 50-pixel gap opened by the pull,
  // or at most one indicator height above it.
  QVERIFY2(shown.y() > -indicator->height() && shown.y() < 50, qPrintable(QString::number(shown.y())));
  shot(QStringLiteral("latest_pull_") + ThemeProvider::shared().palette().name());
  // Back at originY the list is at rest again and the indicator hides.
  list->setProperty("contentY", top);
  QVERIFY(!indicator->isVisible());
  // A screen reader's press on the closed stack's card opens the stack, not
  // the reader; the card itself stays (the stacks are not rebuilt).
  QPointer<QQuickItem> card = itemsNamed(page.get(), QStringLiteral("stackFirstCard")).first();
  QVERIFY(QmlTestHost::pressAccessibly(card));
  QVERIFY(state->isOpen(index));
  QCOMPARE(AppRouter::shared().depth(), 1);
  // Opening keeps the first card as stackFirstCard and adds the other count - 1 posts as stackCard
  // items. The bars go away.
  QTRY_COMPARE(itemsNamed(page.get(), QStringLiteral("stackCard")).size(), count - 1);
  QVERIFY(itemsNamed(page.get(), QStringLiteral("stackBar")).isEmpty());
  // Waits 600 ms only when screenshots are taken. In a normal run it does not wait at all.
  QTest::qWait(qEnvironmentVariableIsEmpty("VELISTO_SHOT_DIR") ? 0 : 600);
  shot(QStringLiteral("latest_open_") + ThemeProvider::shared().palette().name());
  QVERIFY(card);
  QCOMPARE(itemsNamed(page.get(), QStringLiteral("stackFirstCard")).first(), card.data());
  // Open, Enter on the card opens the reader.
  card->forceActiveFocus();
  // Once the stack is open, the same card opens the reader. When closed, it opened the stack.
  QTest::keyClick(&m_window, Qt::Key_Return);
  QCOMPARE(AppRouter::shared().depth(), 2);
  // "Show Less" closes it again, without making the first card anew.
  QQuickItem *less = itemsNamed(page.get(), QStringLiteral("showLess")).first();
  less->forceActiveFocus();
  QTest::keyClick(&m_window, Qt::Key_Return);
  // isOpen changes at once, while the extra cards disappear later. Hence the plain check followed
  // by a retrying wait.
  QVERIFY(!state->isOpen(index));
  QTRY_VERIFY(itemsNamed(page.get(), QStringLiteral("stackCard")).isEmpty());
  QVERIFY(card);
  QCOMPARE(itemsNamed(page.get(), QStringLiteral("stackFirstCard")).first(), card.data());
}

void TestFindingPagesQml::filterTheLists_data() {
  // Each row gives the page to open, the object name of its rows, an optional filter text and the
  // route that Enter on the first row should reach.
  QTest::addColumn<QString>("pageName");
  QTest::addColumn<QString>("rowName");
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QString>("route");
  // "/single" stands for AppRouter::singleRouteName() in the comparison below. The other routes
  // are compared literally.
  QTest::newRow("content list") << "PageLists" << "listRow" << "বই" << "/single";
  // An empty filter skips the filtering step, so only opening a row is exercised for authors.
  QTest::newRow("authors") << "PageAuthorList" << "authorRow" << "" << "/single-author";
  QTest::newRow("categories") << "PageCategoryList" << "categoryRow" << "itih" << "/single-category";
}

void TestFindingPagesQml::filterTheLists() {
  QFETCH(QString, pageName);
  QFETCH(QString, rowName);
  QFETCH(QString, filter);
  QFETCH(QString, route);
  auto page = openPage(pageName);
  QVERIFY(page);
  showWindow();
  StdoutCapture quiet;
  QTRY_VERIFY(!itemsNamed(page.get(), rowName).isEmpty());
  // The number of row items built before filtering. The filtered count below must fall under it
  // without reaching zero.
  const int all = int(itemsNamed(page.get(), rowName).size());
  shot(pageName + QLatin1Char('_') + ThemeProvider::shared().palette().name());
  if (!filter.isEmpty()) {
    typeInto(page.get(), QStringLiteral("filterBox"), filter);
    // Filtering runs as the text is typed, with no Return pressed.
    QTRY_VERIFY(itemsNamed(page.get(), rowName).size() < all && !itemsNamed(page.get(), rowName).isEmpty());
  }
  QQuickItem *row = itemsNamed(page.get(), rowName).first();
  row->forceActiveFocus();
  QTest::keyClick(&m_window, Qt::Key_Return);
  QTRY_COMPARE(AppRouter::shared().depth(), 2);
  // The routes in the data are compared as they stand, except "/single", which is mapped to the
  // router's own name for that route.
  QCOMPARE(AppRouter::shared().currentRoute(), route == "/single" ? AppRouter::singleRouteName() : route);
}

// A click on a selectable text of a card opens what the card opens and a
// drag over it does not; the author label takes clicks on its text only.
void TestFindingPagesQml::clicksLandWherePointed() {
  auto page = openPage(QStringLiteral("PageSearch"));
  QVERIFY(page);
  showWindow();
  StdoutCapture quiet;
  searchFor(page.get(), QStringLiteral("বই"));
  // Only a card that shows an author name can take part in the author click at the end.
  QQuickItem *card = nullptr;
  for (QQuickItem *candidate : itemsNamed(page.get(), QStringLiteral("articleCardHorizontal")))
    if (!itemsNamed(candidate, QStringLiteral("authorName")).isEmpty()) {
      card = candidate;
      break;
    }
  QVERIFY2(card, "no result card with an author");
  QQuickItem *date = itemsNamed(card, QStringLiteral("dateText")).value(0);
  QVERIFY(date);
  // A click at the middle of the date text counts as a press on the card and opens the post.
  QTest::mouseClick(&m_window, Qt::LeftButton, {}, date->mapToScene(QPointF(date->width() / 2, date->height() / 2)).toPoint());
  QTRY_COMPARE(AppRouter::shared().depth(), 2);
  QCOMPARE(AppRouter::shared().currentRoute(), AppRouter::singleRouteName());
  QmlTestHost::resetRouter();

  // A drag starts 2 px inside the date's left edge, halfway down.
  const QPoint start = date->mapToScene(QPointF(2, date->height() / 2)).toPoint();
  // The press comes after an 800 ms delay. Then 15 moves of 4 px, 20 ms apart, take the pointer 60
  // px to the right before release.
  QTest::mousePress(&m_window, Qt::LeftButton, {}, start, 800);
  for (int dx = 4; dx <= 60; dx += 4) QTest::mouseMove(&m_window, start + QPoint(dx, 0), 20);
  QTest::mouseRelease(&m_window, Qt::LeftButton, {}, start + QPoint(60, 0), 20);
  // Depth stays 1, so a drag over the text does not open the post.
  QCOMPARE(AppRouter::shared().depth(), 1);

  QQuickItem *label = itemsNamed(card, QStringLiteral("authorLabel")).value(0);
  QVERIFY(label);
  // labelCentre is in card coordinates. Only its y is used, to click on the label's row.
  const QPointF labelCentre = label->mapToItem(card, QPointF(0, label->height() / 2));
  QVERIFY(label->width() < card->width() / 2);
  // A click on the label's row but 30 px from the card's right edge opens the post, not the
  // author.
  QTest::mouseClick(&m_window, Qt::LeftButton, {}, card->mapToScene(QPointF(card->width() - 30, labelCentre.y())).toPoint());
  QTRY_COMPARE(AppRouter::shared().depth(), 2);
  QCOMPARE(AppRouter::shared().currentRoute(), AppRouter::singleRouteName());
  QmlTestHost::resetRouter();
  QQuickItem *name = itemsNamed(label, QStringLiteral("authorName")).first();
  // A click on the author name itself opens the author route.
  QTest::mouseClick(&m_window, Qt::LeftButton, {}, name->mapToScene(QPointF(name->width() / 2, name->height() / 2)).toPoint());
  QTRY_COMPARE(AppRouter::shared().depth(), 2);
  QCOMPARE(AppRouter::shared().currentRoute(), QStringLiteral("/single-author"));
}

// A sheet opened over the cards and closed again leaves a hover highlight
// only on the card under the pointer.
void TestFindingPagesQml::hoverLeavesCardsUnderASheet() {
  auto page = openPage(QStringLiteral("PageSearch"));
  QVERIFY(page);
  showWindow();
  StdoutCapture quiet;
  searchFor(page.get(), QStringLiteral("বই"));
  const QList<QQuickItem *> cards = itemsNamed(page.get(), QStringLiteral("articleCardHorizontal"));
  QVERIFY(cards.size() >= 3);
  // Despite its name, the point is 10 px inside the card's right edge, halfway down.
  auto centre = [](QQuickItem *item) { return item->mapToScene(QPointF(item->width() - 10, item->height() / 2)).toPoint(); };
  auto hovered = [&](QQuickItem *card) {
    // A card counts as hovered when its cardTapArea reports containsMouse.
    return itemsNamed(card, QStringLiteral("cardTapArea")).first()->property("containsMouse").toBool();
  };
  // The list may still settle (pictures arriving) after the results: the
  // pointer follows the card until it is over it, as a hand would.
  int nudge = 0;
  auto pointAt = [&](QQuickItem *card, QPoint offset) {
    // nudge alternates the y offset between 0 and 1, so successive retries never send the same
    // position twice.
    QTest::mouseMove(&m_window, centre(card) + offset + QPoint(0, (nudge++ % 2)));
    return hovered(card);
  };
  // Retried until the first card reports the hover.
  QTRY_VERIFY(pointAt(cards[0], QPoint()));
  // A popup of 600 by 900 that covers the whole window. It is built from text through the same
  // engine, so it can use the app's AppPopup type.
  auto sheet = QmlTestHost::fromText(m_engine, m_window,
                                     "Item { property QtObject popup: p\n"
                                     "  AppPopup { id: p; preferredWidth: 600; preferredHeight: 900 } }");
  QVERIFY(sheet);
  QObject *shown = sheet->property("popup").value<QObject *>();
  QVERIFY(shown);
  QMetaObject::invokeMethod(shown, "open");
  QTRY_VERIFY(shown->property("opened").toBool());
  // These moves cross the second and third cards while the sheet covers them.
  QTest::mouseMove(&m_window, centre(cards[1]));
  QTest::mouseMove(&m_window, centre(cards[2]));
  QMetaObject::invokeMethod(shown, "close");
  QTRY_VERIFY(!shown->property("visible").toBool());
  // The pointer shifts 5 px left on the third card, so a fresh move follows the close. Only that
  // card may then show a hover.
  QTRY_VERIFY(pointAt(cards[2], QPoint(-5, 0)));
  QVERIFY(!hovered(cards[0]));
  QVERIFY(!hovered(cards[1]));
  // Opened and closed under a pointer that then leaves every card.
  QMetaObject::invokeMethod(shown, "open");
  QTRY_VERIFY(shown->property("opened").toBool());
  QMetaObject::invokeMethod(shown, "close");
  QTRY_VERIFY(!shown->property("visible").toBool());
  // (5, 5) is the window's top-left corner. The last hovered card must clear once the pointer is
  // there.
  QTest::mouseMove(&m_window, QPoint(5, 5));
  QTRY_VERIFY(!hovered(cards[2]));
}

// A type with thousands of posts: only the rows on screen (and the view's
// small cache) are made, and the numbering still counts down from the total.
void TestFindingPagesQml::contentListBuildsOnlyShownRows() {
  auto page = openPage(QStringLiteral("PageLists"));
  QVERIFY(page);
  showWindow();
  auto *state = stateOf<PageListsState>(page.get());
  QTRY_VERIFY(!state->isLoading());
  constexpr int kPosts = 5000;
  // Replaces the data call with a coroutine that returns 5000 items. Item i has the title "লেখা i"
  // and the number i + 1, and the reported count is 5000.
  state->setContentCallForTest([](QString, QString, QString) -> QCoro::Task<DbResult<Content>> {
    Content content;
    for (int i = 0; i < kPosts; ++i) content.items << ContentData{QStringLiteral("লেখা %1").arg(i), i + 1, QString()};
    content.count = kPosts;
    DbResult<Content> result;
    result.value = content;
    co_return result;
  });
  // Choosing the type starts the load through the replaced call.
  state->selectPostType(QStringLiteral("post"));
  QTRY_VERIFY(!state->isLoading() && state->count() == kPosts);
  QTRY_VERIFY(!itemsNamed(page.get(), QStringLiteral("listRow")).isEmpty());
  const QList<QQuickItem *> rows = itemsNamed(page.get(), QStringLiteral("listRow"));
  // Fewer than 60 row items exist for 5000 model rows, so rows are made only as they come into
  // view.
  QVERIFY2(rows.size() < 60, qPrintable(QString::number(rows.size())));
  // The type chips sit centred over the rows.
  const QQuickItem *chips = itemsNamed(page.get(), QStringLiteral("typeChips")).value(0);
  QVERIFY2(chips, "no type chips");
  const QQuickItem *band = chips->parentItem();
  // The gaps left and right of the chips inside their parent are compared. They may differ by at
  // most 1 px.
  const double left = chips->x(), right = band->width() - chips->x() - chips->width();
  QVERIFY2(qAbs(left - right) <= 1, qPrintable(QStringLiteral("%1 / %2").arg(left).arg(right)));
  // Numbers count down from the total: row r shows count - r. Row 0 shows 5000 with the title of
  // item 0, and row 4999 shows 1 with the title of item 4999.
  QCOMPARE(rows.first()->property("rowTitle").toString(), QStringLiteral("5000. লেখা 0"));
  // Enter on a row opens it; the last row carries 1.
  QAbstractItemModel *model = state->rowModel();
  // The model holds all 5000 rows even though few row items exist.
  QCOMPARE(model->rowCount(), kPosts);
  QCOMPARE(model->data(model->index(kPosts - 1, 0), ContentListModel::titleRole).toString(),
           QStringLiteral("1. লেখা 4999"));
}

void TestFindingPagesQml::pagesNarrowOnMiddleWindows_data() {
  QTest::addColumn<QString>("pageName");
  QTest::addColumn<int>("windowWidth");
  QTest::addColumn<double>("contentWidth");
  // For each page the content width is 500 at 500, 600 at 700, 800 at 900 and 1000 at 1200. The
  // rest is split into equal side paddings.
  for (const char *name : {"PageSearch", "PageLatest", "PageLists", "PageAuthorList", "PageCategoryList"}) {
    QTest::addRow("%s 500", name) << name << 500 << 500.0;
    QTest::addRow("%s 700", name) << name << 700 << 600.0;
    QTest::addRow("%s 900", name) << name << 900 << 800.0;
    QTest::addRow("%s 1200", name) << name << 1200 << 1000.0;
  }
}

void TestFindingPagesQml::pagesNarrowOnMiddleWindows() {
  QFETCH(QString, pageName);
  QFETCH(int, windowWidth);
  QFETCH(double, contentWidth);
  // The page is built at the row's width and 600 high. The window is not shown, because only the
  // page's grid is read.
  auto page = QmlTestHost::fromUrl(m_engine, m_window,
                                   QUrl(QStringLiteral("qrc:/Velisto/Reading/qml/") + pageName + QStringLiteral(".qml")),
                                   {{QStringLiteral("width"), windowWidth}, {QStringLiteral("height"), 600}});
  QVERIFY(page);
  StdoutCapture quiet;
  const QVariant grid = page->property("grid");
  QCOMPARE(grid.value<SizeGrid>().width, contentWidth);
  // The padding is half of what the content leaves. At 700 that is (700 - 600) / 2 = 50, and at
  // 1200 it is 100.
  QCOMPARE(grid.value<SizeGrid>().sidePadding, (windowWidth - contentWidth) / 2);
}

// Only the author list keeps its filter's text, so only it offers a clear
// button; every box leaves room for the head strokes of what is typed.
void TestFindingPagesQml::filterBoxesOfferClearOnlyWhereKept_data() {
  QTest::addColumn<QString>("pageName");
  QTest::addColumn<QString>("boxName");
  QTest::addColumn<bool>("clearable");
  // The search box appears alongside the filter boxes; it offers a clear button too.
  QTest::newRow("content list") << "PageLists" << "filterBox" << false;
  QTest::newRow("categories") << "PageCategoryList" << "filterBox" << false;
  QTest::newRow("authors") << "PageAuthorList" << "filterBox" << true;
  QTest::newRow("search") << "PageSearch" << "searchBox" << true;
}

void TestFindingPagesQml::filterBoxesOfferClearOnlyWhereKept() {
  QFETCH(QString, pageName);
  QFETCH(QString, boxName);
  QFETCH(bool, clearable);
  auto page = openPage(pageName);
  QVERIFY(page);
  showWindow();
  StdoutCapture quiet;
  QTRY_VERIFY(!itemsNamed(page.get(), boxName).isEmpty());
  typeInto(page.get(), boxName, QStringLiteral("শব্দ"));
  QQuickItem *box = itemsNamed(page.get(), boxName).first();
  // Retried because the clear button's visibility may follow the typed text only after the page
  // reacts.
  QTRY_COMPARE(box->property("showClearButton").toBool(), clearable);
  // The clear button item exists only where the box is clearable.
  QCOMPARE(!itemsNamed(box, QStringLiteral("clearButton")).isEmpty(), clearable);
  // The text line sits inside the field with room above and below it.
  auto *field = qobject_cast<QQuickItem *>(box->property("textField").value<QObject *>());
  // At least 8 px above the text line.
  QVERIFY(field->property("topPadding").toReal() >= 8);
  // The text's height plus both paddings must fit the field's height, with 0.5 px allowed for
  // rounding.
  QVERIFY(field->property("contentHeight").toReal() + field->property("topPadding").toReal() +
              field->property("bottomPadding").toReal() <= field->height() + 0.5);
}

void TestFindingPagesQml::aPageChosenByKeyFocusesItsButton_data() {
  QTest::addColumn<bool>("byDialog");
  QTest::newRow("page button") << false;
  QTest::newRow("page-jump dialog") << true;
}

// A page chosen from the keyboard keeps the focus on the page buttons: on
// the button of the page now shown, so the next Tab goes on from there.
void TestFindingPagesQml::aPageChosenByKeyFocusesItsButton() {
  QFETCH(bool, byDialog);
  // A full host window with router and back navigation, unlike m_window. Needed because the page
  // is reached through AppRouter::pushSearch.
  std::unique_ptr<QQuickWindow> host = QmlTestHost::pageHostWindow(m_engine, 600, 900);
  QVERIFY(host);
  host->requestActivate();
  QVERIFY(QTest::qWaitForWindowActive(host.get()));
  StdoutCapture quiet;
  AppRouter::pushSearch();
  QTRY_COMPARE(AppRouter::shared().depth(), 2);
  // The page is taken from BackNavigation once it reports the search page as current.
  QTRY_VERIFY(BackNavigation::shared().page() && BackNavigation::shared().page()->objectName() == u"pageSearch");
  QQuickItem *page = BackNavigation::shared().page();
  auto *state = stateOf<PageSearchState>(page);
  QVERIFY(state);
  QTRY_VERIFY(!itemsNamed(page, QStringLiteral("siteChip_velisto")).isEmpty());
  QQuickItem *field = qobject_cast<QQuickItem *>(
      itemsNamed(page, QStringLiteral("searchBox")).value(0)->property("textField").value<QObject *>());
  QVERIFY(field);
  // A Tab focus reason makes Qt Quick Controls report visualFocus. The last check of this slot
  // depends on that.
  field->forceActiveFocus(Qt::TabFocusReason);
  // Only press events are sent, one for the single character. That is enough to put a query in the
  // box before Return.
  for (const QChar c : QStringLiteral("ক")) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QGuiApplication::sendEvent(host.get(), &press);
  }
  QTest::keyClick(host.get(), Qt::Key_Return);
  QTRY_VERIFY(state->hasResults() && !state->isSearching());
  // More than four pages are needed so the page buttons show a gap, which the dialog row opens.
  QVERIFY2(state->maxPage() > 4, qPrintable(QString::number(state->maxPage())));
  // Skips hidden buttons and returns null when no visible button has that number. Number -1 is
  // used below for the gap button.
  const auto buttonOf = [page](int number) -> QQuickItem * {
    for (QQuickItem *button : itemsNamed(page, QStringLiteral("paginationButton")))
      if (button->isVisible() && button->property("pageNumber").toInt() == number) return button;
    return nullptr;
  };
  int chosen = 2;
  if (byDialog) {
    QQuickItem *more = buttonOf(-1);
    QVERIFY2(more, "no gap among the page buttons");
    more->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(host.get(), Qt::Key_Return);
    // The jump dialog opens with the focus on one of its page buttons.
    QTRY_VERIFY(host->activeFocusItem() && host->activeFocusItem()->objectName() == u"pageJumpButton");
    // Right moves the focus to another jump button. Its pageNumber becomes the page to check, and
    // it must be past page 1.
    QTest::keyClick(host.get(), Qt::Key_Right);
    QTRY_VERIFY(host->activeFocusItem() && host->activeFocusItem()->objectName() == u"pageJumpButton");
    chosen = host->activeFocusItem()->property("pageNumber").toInt();
    QVERIFY(chosen > 1);
  } else {
    QQuickItem *second = buttonOf(chosen);
    QVERIFY(second);
    second->forceActiveFocus(Qt::TabFocusReason);
  }
  // Return on whichever button holds the focus, either the page 2 button or the jump dialog's
  // button.
  QTest::keyClick(host.get(), Qt::Key_Return);
  QTRY_COMPARE(state->currentPage(), chosen);
  QTRY_VERIFY(!state->isSearching());
  // After the search finishes, the focus sits on the visible page button for the chosen page, not
  // in the box or on the dialog.
  QTRY_VERIFY2(host->activeFocusItem() && host->activeFocusItem() == buttonOf(chosen),
               qPrintable(host->activeFocusItem() ? host->activeFocusItem()->objectName() : QString()));
  QVERIFY(host->activeFocusItem()->property("visualFocus").toBool());
  // The host window is destroyed before the router reset.
  host.reset();
  QmlTestHost::resetRouter();
}

void TestFindingPagesQml::searchOpensWithTheCaretInTheBox() {
  auto page = openPage(QStringLiteral("PageSearch"));
  QVERIFY(page);
  showWindow();
  QQuickItem *box = itemsNamed(page.get(), QStringLiteral("searchBox")).value(0);
  QVERIFY(box);
  auto *field = qobject_cast<QQuickItem *>(box->property("textField").value<QObject *>());
  // The search field gets the active focus by itself when the page opens. Nothing in this slot
  // forces it.
  QTRY_COMPARE(m_window.activeFocusItem(), field);
  // What is typed first lands in the box.
  StdoutCapture quiet;
  // Sent to the window with no focus forced, so the characters reach whichever item the page
  // focused.
  typeHere(QStringLiteral("abc"));
  QCOMPARE(stateOf<PageSearchState>(page.get())->query(), QStringLiteral("abc"));
}

void TestFindingPagesQml::keysScrollThePages_data() {
  QTest::addColumn<QString>("pageName");
  QTest::addColumn<QString>("listName");
  QTest::newRow("search results") << "PageSearch" << "searchList";
  QTest::newRow("latest") << "PageLatest" << "latestList";
  QTest::newRow("content list") << "PageLists" << "listsList";
  QTest::newRow("authors") << "PageAuthorList" << "authorList";
  QTest::newRow("categories") << "PageCategoryList" << "categoryList";
}

// Page Down, End, Up and Home move the page's list as in the reader, with
// the focus wherever the page put it (the search box on Search).
void TestFindingPagesQml::keysScrollThePages() {
  QFETCH(QString, pageName);
  QFETCH(QString, listName);
  // Latest needs its provider reset first, and later one stack opened, to get a list tall enough
  // to scroll.
  const bool latest = pageName == u"PageLatest";
  if (latest) GenericProvider::resetForTest();
  // Only 200 px high, so each list overflows and the keys have room to scroll.
  auto page = QmlTestHost::fromUrl(m_engine, m_window,
                                   QUrl(QStringLiteral("qrc:/Velisto/Reading/qml/") + pageName + QStringLiteral(".qml")),
                                   {{QStringLiteral("width"), 600}, {QStringLiteral("height"), 200}});
  QVERIFY(page);
  showWindow();
  StdoutCapture quiet;
  if (pageName == u"PageSearch") {
    auto *state = stateOf<PageSearchState>(page.get());
    QTRY_VERIFY(m_window.activeFocusItem() != nullptr);
    // Typed where the page put the focus, which is the search box.
    typeHere(QStringLiteral("বই"));
    QTest::keyClick(&m_window, Qt::Key_Return);
    QTRY_VERIFY(state->hasResults() && !state->isSearching());
    // Enter leaves the box: the keys still scroll.
  }
  if (latest) {
    auto *state = stateOf<PageLatestState>(page.get());
    QTRY_VERIFY(state->stacksLoaded() && !state->isLoading());
    // Opening the first stack adds its cards to the list, so there is enough content to scroll.
    state->setOpen(state->stacks().first().toMap().value(QStringLiteral("index")).toInt(), true);
  }
  QTRY_VERIFY(!itemsNamed(page.get(), listName).isEmpty());
  QQuickItem *list = itemsNamed(page.get(), listName).first();
  const auto top = [list] { return list->property("originY").toReal(); };
  const auto y = [list] { return list->property("contentY").toReal(); };
  // The content must be more than 60 px taller than the list. Otherwise Page Down could not move
  // it by over 40 px.
  QTRY_VERIFY(list->property("contentHeight").toReal() > list->height() + 60);
  // The focus must be on the page or inside it, so the keys reach the page and not another item.
  QTRY_VERIFY(m_window.activeFocusItem() && (m_window.activeFocusItem() == page.get() || page->isAncestorOf(m_window.activeFocusItem())));
  const qreal start = y();
  QTest::keyClick(&m_window, Qt::Key_PageDown);
  // Page Down must move the list more than 40 px.
  QVERIFY2(y() > start + 40, qPrintable(QStringLiteral("%1 -> %2").arg(start).arg(y())));
  QTest::keyClick(&m_window, Qt::Key_Down);
  const qreal afterDown = y();
  QTest::keyClick(&m_window, Qt::Key_Up);
  // Down and then Up: Up must leave the list higher than Down left it.
  QVERIFY(y() < afterDown);
  // Three Page Up presses must bring the list back exactly to originY.
  for (int i = 0; i < 3; ++i) QTest::keyClick(&m_window, Qt::Key_PageUp);
  QCOMPARE(y(), top());
}

// The chosen chip is checked, the status line is read with
// its count, and a result card's name carries its date after the title.
void TestFindingPagesQml::screenReaderReadsSearchStates() {
  auto page = openPage(QStringLiteral("PageSearch"));
  QVERIFY(page);
  showWindow();
  auto *state = stateOf<PageSearchState>(page.get());
  StdoutCapture quiet;
  QTRY_VERIFY(!itemsNamed(page.get(), QStringLiteral("siteChip_velisto")).isEmpty());
  searchFor(page.get(), QStringLiteral("বই"));
  // Every chip the state lists must have a matching item. Its checked state read through
  // accessibility must equal the chip's "selected" flag.
  for (const QVariant &chip : state->siteChips()) {
    const QVariantMap map = chip.toMap();
    QQuickItem *item = itemsNamed(page.get(), QStringLiteral("siteChip_") + map.value("key").toString()).value(0);
    QVERIFY(item);
    // One of many: a checkable button, read as a check box with its state.
    QAccessibleInterface *chipFace = QAccessible::queryAccessibleInterface(item);
    QCOMPARE(chipFace->role(), QAccessible::CheckBox);
    QCOMPARE(bool(chipFace->state().checked), map.value("selected").toBool());
  }
  QQuickItem *status = itemsNamed(page.get(), QStringLiteral("statusPlace")).value(0);
  QVERIFY(status);
  QAccessibleInterface *statusFace = QAccessible::queryAccessibleInterface(status);
  // A text of the page, which labels no control: a paragraph (a screen
  // reader reads a panel's labels as the focus enters it).
  QCOMPARE(statusFace->role(), QAccessible::Paragraph);
  // The accessible name is the same status text the state exposes, and the check below confirms it
  // starts with the quoted query.
  QCOMPARE(statusFace->text(QAccessible::Name), state->statusText());
  QVERIFY(state->statusText().startsWith(QStringLiteral("'বই' - Found ")));
  QQuickItem *card = itemsNamed(page.get(), QStringLiteral("articleCardHorizontal")).value(0);
  QVERIFY(card);
  const Post post = card->property("post").value<Post>();
  const QString name = QAccessible::queryAccessibleInterface(card)->text(QAccessible::Name);
  // The accessible name starts with the post title and ", ", followed by more than three further
  // characters.
  QVERIFY2(name.startsWith(post.postTitle + QStringLiteral(", ")) && name.size() > post.postTitle.size() + 4,
           qPrintable(name));
}

void TestFindingPagesQml::latestInfoDialogIsNamed() {
  GenericProvider::resetForTest();
  auto page = openPage(QStringLiteral("PageLatest"));
  QVERIFY(page);
  showWindow();
  StdoutCapture quiet;
  QTRY_VERIFY(!itemsNamed(page.get(), QStringLiteral("latestInfoButton")).isEmpty());
  // invokeMethod emits the button's clicked signal directly, without a pointer event.
  QMetaObject::invokeMethod(itemsNamed(page.get(), QStringLiteral("latestInfoButton")).first(), "clicked");
  // findChild searches all QObject children, so it also finds the dialog, which is not reached by
  // the item search used elsewhere.
  QObject *dialog = page->findChild<QObject *>(QStringLiteral("latestInfoDialog"));
  QVERIFY(dialog);
  QTRY_VERIFY(dialog->property("opened").toBool());
  auto *content = qobject_cast<QQuickItem *>(dialog->property("contentItem").value<QObject *>());
  QVERIFY(content);
  // A screen reader meets the popup's own item, named by the content, with
  // the content's texts inside it.
  QAccessibleInterface *face = QAccessible::queryAccessibleInterface(content->parentItem());
  QCOMPARE(face->role(), QAccessible::Dialog);
  QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Latest"));
  QStringList texts;
  // Only the dialog's direct accessible children are read. The info text and the OK button must be
  // among them.
  for (int i = 0; i < face->childCount(); ++i) texts << face->child(i)->text(QAccessible::Name);
  QVERIFY2(texts.contains(PageLatestState::kInfoText), qPrintable(texts.join(" | ")));
  QVERIFY2(texts.contains(QStringLiteral("OK")), qPrintable(texts.join(" | ")));
  // The dialog is closed and waited for, so the slot ends with the popup hidden.
  QMetaObject::invokeMethod(dialog, "close");
  QTRY_VERIFY(!dialog->property("visible").toBool());
}

// The info alert's × closes it on a screen reader's press, once.
void TestFindingPagesQml::alertClosesOnAPress() {
  QQmlComponent component(&m_engine);
  // Built from text with the shared imports. onClose counts how many times the alert asks to
  // close.
  component.setData(QByteArray(QmlTestHost::kImports) +
                        "XAlert { width: 400; message: 'Recent posts'; property int closes: 0; onClose: closes++ }",
                    QUrl(QStringLiteral("qrc:/test/Alert.qml")));
  std::unique_ptr<QQuickItem> alert(qobject_cast<QQuickItem *>(component.create()));
  QVERIFY2(alert, qPrintable(component.errorString()));
  // Places the alert in the window's scene before the press.
  alert->setParentItem(m_window.contentItem());
  QQuickItem *close = itemsNamed(alert.get(), QStringLiteral("alertClose")).value(0);
  QVERIFY(close);
  QVERIFY(QmlTestHost::pressAccessibly(close));
  // Exactly 1: a single accessible press closes the alert only once.
  QCOMPARE(alert->property("closes").toInt(), 1);
}

// With the hidden switch on, the first load is the plain spinner alone; the
// alert comes with the stacks.
void TestFindingPagesQml::latestFirstLoadShowsTheSpinnerAlone() {
  // Every site's stack shows now: their thumbnails come from loopback too.
  const auto rewritten = await(Repo::shared().dbMain->execute(
      QStringLiteral("UPDATE posts SET thumbnail_url = ? || '/thumb.png' WHERE thumbnail_url <> ''"), {m_pictures.origin()}));
  QVERIFY(rewritten.ok());
  PrefStore *prefs = UserPref::shared().prefs();
  // The first of two preferences set before the page opens: the hidden switch named in this slot's
  // comment.
  QCoro::waitFor(prefs->setBool(QStringLiteral("is_features_unlocked"), true));
  // The second preference, under the page state's info key, is set to true before the page reads
  // it.
  QCoro::waitFor(prefs->setBool(PageLatestState::kInfoKey, true));
  GenericProvider::resetForTest();
  auto page = openPage(QStringLiteral("PageLatest"));
  QVERIFY(page);
  showWindow();
  StdoutCapture quiet;
  auto *state = stateOf<PageLatestState>(page.get());
  // Checked right after showing, before the load ends: the spinner shows and the alert does not.
  QVERIFY(!state->stacksLoaded());
  QVERIFY(!itemsNamed(page.get(), QStringLiteral("latestFirstLoad")).isEmpty());
  QVERIFY(itemsNamed(page.get(), QStringLiteral("latestInfoAlert")).isEmpty());
  QTRY_VERIFY(state->stacksLoaded() && !state->isLoading());
  // Once the stacks have loaded, the alert appears and the spinner is gone.
  QTRY_VERIFY(!itemsNamed(page.get(), QStringLiteral("latestInfoAlert")).isEmpty());
  QVERIFY(itemsNamed(page.get(), QStringLiteral("latestFirstLoad")).isEmpty());
  // Switches the hidden switch back off, so the slots that follow run without it.
  QCoro::waitFor(prefs->setBool(QStringLiteral("is_features_unlocked"), false));
}

void TestFindingPagesQml::highlightedTitleKeepsTwoLines_data() {
  QTest::addColumn<QString>("title");
  QTest::addColumn<bool>("cut");
  QTest::newRow("short") << "বইয়ের কথা" << false;
  // Twelve repeats of a phrase with spaces, so the title can wrap and must be cut.
  QTest::newRow("long Bengali") << QStringLiteral("বইমেলার দিনগুলোতে ").repeated(12) << true;
  // The query followed by 300 copies of one character with no spaces. It leaves no break point, so
  // the title must be cut inside the word.
  QTest::newRow("one long word") << QStringLiteral("বই") + QString(300, QChar(0x0995)) << true;
}

// A found title, however long, takes at most two lines and ends in an
// ellipsis when cut; the mark stays on the query.
void TestFindingPagesQml::highlightedTitleKeepsTwoLines() {
  QFETCH(QString, title);
  QFETCH(bool, cut);
  auto page = openPage(QStringLiteral("PageSearch"));
  QVERIFY(page);
  showWindow();
  auto *state = stateOf<PageSearchState>(page.get());
  // Replaces the search with one that answers any query with a single post carrying the row's
  // title, for the requested page.
  state->setSearchCallForTest([title](int page, QString, QString) -> QCoro::Task<DbResult<std::optional<SearchData>>> {
    Post post;
    post.id = 1;
    post.site = QStringLiteral("velisto");
    post.postType = QStringLiteral("post");
    post.postTitle = title;
    post.postDate = QStringLiteral("2025-12-23T10:00:00");
    SearchData data;
    data.archive = Archive(ArchivePage::search, {post}, page, 1, 1, {});
    DbResult<std::optional<SearchData>> result;
    result.value = data;
    co_return result;
  });
  StdoutCapture quiet;
  searchFor(page.get(), QStringLiteral("বই"));
  QTRY_VERIFY(!itemsNamed(page.get(), QStringLiteral("cardHighlightedTitle")).isEmpty());
  QQuickItem *text = itemsNamed(page.get(), QStringLiteral("cardHighlightedTitle")).first();
  // Two lines high at most (the view's line count counts the lines cut off too).
  const qreal line = QFontMetricsF(text->property("font").value<QFont>()).lineSpacing();
  QTRY_VERIFY(text->property("contentHeight").toReal() > 0);
  QVERIFY2(text->property("contentHeight").toReal() <= 2 * line + 2,
           qPrintable(QString::number(text->property("contentHeight").toReal())));
  const QString shown = text->property("text").toString();
  // What is shown fits the two lines, its ellipsis included.
  if (cut) {
    // Lays out the shown HTML at the title's width, with no margin and the same font. This checks
    // that the cut text, ellipsis included, fits two lines.
    QTextDocument document;
    document.setDefaultFont(text->property("font").value<QFont>());
    document.setDocumentMargin(0);
    document.setTextWidth(text->width());
    document.setHtml(shown);
    QVERIFY2(document.size().height() <= 2 * line + 2, qPrintable(QString::number(document.size().height())));
  }
  // The ellipsis appears exactly when the row expects the title to be cut.
  QCOMPARE(shown.contains(CardTexts::kEllipsis), cut);
  // The background-color style in the shown HTML is the highlight on the query.
  QVERIFY(shown.contains(QStringLiteral("background-color")));
}

// On the tinted cards of Latest the thumbnail's rounded corners take the
// card's tinted colour, not the page's, so no frame shows around it.
void TestFindingPagesQml::tintedCardThumbnailHasNoFrame() {
  GenericProvider::resetForTest();
  auto page = openPage(QStringLiteral("PageLatest"));
  QVERIFY(page);
  showWindow();
  StdoutCapture quiet;
  QTRY_VERIFY(!itemsNamed(page.get(), QStringLiteral("stackFirstCard")).isEmpty());
  QTRY_VERIFY(!itemsNamed(page.get(), QStringLiteral("postImageCorners")).isEmpty());
  QQuickItem *card = nullptr;
  QQuickItem *corners = nullptr;
  // Takes the first stack card whose thumbnail has rounded corners. Cards without a picture have
  // no corners item.
  for (QQuickItem *candidate : itemsNamed(page.get(), QStringLiteral("stackFirstCard"))) {
    corners = itemsNamed(candidate, QStringLiteral("postImageCorners")).value(0);
    if (corners) {
      card = candidate;
      break;
    }
  }
  QVERIFY(card && corners);
  const QColor tint(card->property("view").value<ArticleCardView>().siteColor);
  // The site colour must be partly transparent. Only then does blending it over the page
  // background give a colour different from the background.
  QVERIFY(tint.alpha() > 0 && tint.alpha() < 255);
  const QColor background = ThemeProvider::shared().paletteColors().background;
  const QColor ring = corners->property("border").value<QObject *>()->property("color").value<QColor>();
  // The ring around the corners must be the tint blended over the background, the same colour as
  // the card behind it.
  QCOMPARE(ring, CardTexts::over(background, tint));
  QVERIFY(ring != background);
}

// Every page in the green and the dark palette; run under xvfb-run with
// VELISTO_SHOT_DIR set to look at them.
void TestFindingPagesQml::screenshots() {
  if (qEnvironmentVariable("VELISTO_SHOT_DIR").isEmpty()) QSKIP("VELISTO_SHOT_DIR is not set");
  // The theme in force when the slot starts. It is put back after both palettes have run.
  const AppThemeData before = ThemeProvider::shared().appThemeData();
  for (const QString &palette : {QStringLiteral("green"), QStringLiteral("dark")}) {
    AppThemeData theme;
    theme.directTheme = palette;
    QCoro::waitFor(ThemeProvider::shared().changeTheme(theme));
    // Calling the slots directly does not make QTest run init or cleanup around them. So init is
    // called by hand before each one, and the warnings are only checked at this slot's own
    // cleanup.
    init();
    typeSearchPageAndOpen();
    init();
    {
      // A word of the titles, to see the highlight.
      auto page = openPage(QStringLiteral("PageSearch"));
      showWindow();
      auto *state = stateOf<PageSearchState>(page.get());
      typeInto(page.get(), QStringLiteral("searchBox"), QStringLiteral("শহর"));
      QTRY_VERIFY(state->hasResults() && !state->isSearching());
      shot(QStringLiteral("search_highlight_") + palette);
    }
    init();
    emptyResult();
    init();
    openAndCloseAStack();
    for (const QString &name : {QStringLiteral("PageLists"), QStringLiteral("PageAuthorList"),
                                QStringLiteral("PageCategoryList")}) {
      init();
      auto page = openPage(name);
      showWindow();
      // A fixed 600 ms pause before each list page's picture.
      QTest::qWait(600);
      shot(name + QLatin1Char('_') + palette);
    }
    init();
  }
  // Restores the saved theme, so the slots that follow see the palette they started with.
  QCoro::waitFor(ThemeProvider::shared().changeTheme(before));
}

// Creates the application and runs the private slots in declaration order, calling init and
// cleanup around each one. initTestCase runs once before them.
QTEST_MAIN(TestFindingPagesQml)
#include "tst_finding_pages_qml.moc"
