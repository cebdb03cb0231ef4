/*
 * Renders the reading QML components (article cards, the reader's author row and the paged
 * archive) from a sample content database, then checks their layout, their navigation through the
 * shared AppRouter and their page-change signals. initTestCase prepares the app once, init resets
 * the router before each test, and cleanup fails any test that left QML warnings other than known
 * network failures. Posts come from samplePost, which points their thumbnails at the local
 * PictureServer. Each test builds its component from QML text through create, into the one shared
 * engine and window.
 */
#include "picture_server.h"
#include "qml_test_host.h"
#include "stdout_capture.h"
#include "test_content_db.h"
#include "test_env.h"

#include "reading/archive/component_archive_state.h"
#include "reading/article/article_cards.h"
#include "shell/app_router.h"
#include "shell/helper/fonts.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/helper/methods_db.h"
#include "store/helper/user_pref.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <memory>

// Statically linked QML plugins must be imported explicitly, or types such as
// ArticleCardHorizontal and ComponentArchive would not resolve in the engine.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_ReadingPlugin)


// The article cards, the page buttons and the paged archive, rendered.
class TestArchiveViewsQml : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void cleanup();
  void cardsKeepTheirLayout_data();
  void cardsKeepTheirLayout();
  void cardOpensReaderAndReportsBack();
  void selectableTextsClickThrough_data();
  void selectableTextsClickThrough();
  void archiveShowsPageAndButtons();
  void gapOpensLazyJumpDialog();

private:
  // The returned pointer owns the item, so each test's component is destroyed when the test
  // function returns.
  std::unique_ptr<QQuickItem> create(const QString &qml, const QVariantMap &properties = {});
  Post samplePost(qint64 id);

  QTemporaryDir m_dir;
  // Serves the thumbnails that samplePost redirects here; it has no "/missing.png", which the
  // failing-thumbnail rows rely on.
  PictureServer m_pictures;
  QQmlEngine m_engine;
  // One window shared by every test; create places each component in it.
  QQuickWindow m_window;
};

void TestArchiveViewsQml::initTestCase() {
  // An engaged optional carries the failure message, which becomes the test's failure text.
  const std::optional<QString> error = QmlTestHost::prepareApp(m_dir, true);
  QVERIFY2(!error, qPrintable(error.value_or(QString())));
  QVERIFY(QmlTestHost::loadSettingsAndTheme());
  // Set up once for the whole run; cleanup then checks g_qmlWarnings after every test.
  QmlTestHost::watchEngine(m_engine);
  // Wide enough for the 560-wide cards, and exactly the size the archive tests give
  // ComponentArchive.
  m_window.resize(600, 900);
}

void TestArchiveViewsQml::init() {
  // The router is a process-wide singleton; the tests expect depth 1 before acting (2 after one
  // push), so the stack must start fresh each time.
  QmlTestHost::resetRouter();
}

void TestArchiveViewsQml::cleanup() {
  // Taking the list also empties it, so the next test starts with no warnings.
  QStringList warnings = std::exchange(g_qmlWarnings, {});
  // The failing-thumbnail rows ask for a picture the server does not have.
  warnings.removeIf([](const QString &w) { return w.contains(QLatin1String("/missing.png - server replied")); });
  // The sample listing's own thumbnails name reserved hosts that never resolve;
  // whether their lookup fails before the test ends is a matter of timing.
  warnings.removeIf([](const QString &w) { return w.contains(TestEnv::kOffHostRefused); });
  // Any warning left over fails the test and is printed in full.
  QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

Post TestArchiveViewsQml::samplePost(qint64 id) {
  // Runs the query coroutine to completion; a missing post falls back to a default-constructed
  // Post.
  const DbResult<std::optional<Post>> found = QCoro::waitFor(Methods::getSingleByID(id, QStringLiteral("velisto")));
  Post post = found.value.value_or(Post());
  post.thumbnailUrl.replace(QStringLiteral("https://media.velisto.example"), m_pictures.origin());
  return post;
}

std::unique_ptr<QQuickItem> TestArchiveViewsQml::create(const QString &qml, const QVariantMap &properties) {
  return QmlTestHost::fromText(m_engine, m_window, qml.toUtf8(), properties);
}

void TestArchiveViewsQml::cardsKeepTheirLayout_data() {
  QTest::addColumn<QString>("card");
  QTest::addColumn<QString>("change");
  // Two cards times eight changes gives sixteen rows.
  for (const char *card : {"ArticleCardHorizontal", "ArticleCardVertical"}) {
    const QString c = QString::fromLatin1(card);
    QTest::newRow(qPrintable(c + " as stored")) << c << "";
    QTest::newRow(qPrintable(c + " no thumbnail")) << c << "noThumbnail";
    QTest::newRow(qPrintable(c + " failing thumbnail")) << c << "missingThumbnail";
    QTest::newRow(qPrintable(c + " no author, no categories")) << c << "noAuthor";
    QTest::newRow(qPrintable(c + " empty body")) << c << "emptyBody";
    QTest::newRow(qPrintable(c + " huge excerpt")) << c << "hugeBody";
    QTest::newRow(qPrintable(c + " markup title")) << c << "markupTitle";
    QTest::newRow(qPrintable(c + " read")) << c << "read";
  }
}

// Odd posts still give a card of bounded height, with the title as plain text.
void TestArchiveViewsQml::cardsKeepTheirLayout() {
  QFETCH(QString, card);
  QFETCH(QString, change);
  Post post = samplePost(1001);
  // Set on every row, so only the "read" row shows a read badge.
  post.isRead = change == u"read";
  if (change == u"noThumbnail") post.thumbnailUrl.clear();
  if (change == u"missingThumbnail") post.thumbnailUrl = m_pictures.origin() + QStringLiteral("/missing.png");
  if (change == u"noAuthor") {
    post.author.reset();
    post.categories.clear();
  }
  if (change == u"emptyBody") post.postContent.clear();
  if (change == u"hugeBody") post.postContent = QString(10000, QLatin1Char('x'));
  if (change == u"markupTitle") post.postTitle = QStringLiteral("<b>bold</b> &amp; more");
  auto item = create(card + QStringLiteral(" { width: 560 }"), {{QStringLiteral("post"), QVariant::fromValue(post)}});
  QVERIFY(item);
  m_window.show();
  // Waits until no placeholder is left, so the height read below is measured after the thumbnail
  // has loaded or failed.
  QTRY_VERIFY(itemsNamed(item.get(), QStringLiteral("postImagePlaceholder")).isEmpty());
  const double height = item->implicitHeight();
  const bool horizontal = card == u"ArticleCardHorizontal";
  // Bounds are looser for the vertical card, which stacks its picture above the text.
  QVERIFY2(height > 60 && height < (horizontal ? 260 : 700), qPrintable(QString::number(height)));
  QCOMPARE(itemsNamed(item.get(), QStringLiteral("readBadge")).size(), post.isRead ? 1 : 0);
  // However long the body, a card lays out only the excerpt it shows.
  const QList<QQuickItem *> excerpts = itemsNamed(item.get(), QStringLiteral("excerpt"));
  QCOMPARE(excerpts.size(), 1);
  // Caps of 103 and 203 characters for the horizontal and vertical excerpt.
  QVERIFY(excerpts.first()->property("text").toString().size() <= (horizontal ? 103 : 203));
  if (change == u"hugeBody") QVERIFY(excerpts.first()->property("text").toString().endsWith(QStringLiteral("...")));
  QQuickItem *title = itemsNamed(item.get(), QStringLiteral("cardTitle")).first();
  // The card must show exactly what ArticleCards::cardTitle produces for the same post.
  QCOMPARE(title->property("text").toString(), ArticleCards::cardTitle(post));
  if (change == u"markupTitle") {
    QQuickItem *text = title->property("textItem").value<QQuickItem *>();
    // Plain text keeps "<b>bold</b>" literal instead of rendering it bold.
    QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
  }
  if (horizontal) {
    // The failing-thumbnail row still has a non-empty URL, so it too expects the card shadow and a
    // thumbnail item.
    const bool shadow = !post.thumbnailUrl.isEmpty();
    // The card's own shadow; a picture's error box carries one of its own.
    qsizetype cardShadows = 0;
    for (QQuickItem *found : itemsNamed(item.get(), QStringLiteral("cardShadow")))
      if (found->parentItem() == item.get()) ++cardShadows;
    QCOMPARE(cardShadows, shadow ? 1 : 0);
    QCOMPARE(itemsNamed(item.get(), QStringLiteral("thumbnail")).size(), shadow ? 1 : 0);
  }
}

void TestArchiveViewsQml::cardOpensReaderAndReportsBack() {
  const Post post = samplePost(1002);
  // Counts every call made to its onReadChanged function.
  auto target = create(QStringLiteral("Item { property int reports: 0; function onReadChanged() { reports++ } }"));
  QVERIFY(target);
  auto card = create(QStringLiteral("ArticleCardHorizontal { width: 560 }"),
                     {{QStringLiteral("post"), QVariant::fromValue(post)},
                      {QStringLiteral("readTarget"), QVariant::fromValue<QObject *>(target.get())}});
  QVERIFY(card);
  m_window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&m_window));
  // Enter on the focused card opens the reader.
  card->forceActiveFocus();
  // The key goes to the window, which delivers it to the card given focus above.
  QTest::keyClick(&m_window, Qt::Key_Return);
  QCOMPARE(AppRouter::shared().currentRoute(), AppRouter::singleRouteName());
  const AppRouter::Route *route = AppRouter::shared().top();
  QCOMPARE(route->arguments.value(QStringLiteral("post")).value<Post>().id, post.id);
  // Reporting for the top route should call the card's readTarget exactly once.
  AppRouter::shared().reportReadChanged(AppRouter::shared().depth() - 1);
  QCOMPARE(target->property("reports").toInt(), 1);
  // A host that went away is not called.
  target.reset();
  // No assertion here: passing means this call neither crashes nor leaves a warning for cleanup.
  AppRouter::shared().reportReadChanged(AppRouter::shared().depth() - 1);
}

void TestArchiveViewsQml::selectableTextsClickThrough_data() {
  QTest::addColumn<QString>("view");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("drag");
  QTest::addColumn<QString>("route");
  const QString card = QStringLiteral("ArticleCardVertical { width: 560 }");
  // The reader's author row: centred in the reader's scrolling column, its
  // view made from the post.
  const QString reader = QStringLiteral(
      "Flickable { id: f; property var post; width: 560; height: 400; contentHeight: 800;"
      " PostCardAuthor { y: 40; width: 560; alignment: Qt.AlignHCenter; post: f.post } }");
  // Drag rows carry an empty route because the drag branch checks depth and selection, not the
  // route name.
  QTest::newRow("author name, click") << card << "authorName" << false << "/single-author";
  QTest::newRow("author name, drag") << card << "authorName" << true << "";
  QTest::newRow("date, click") << card << "dateText" << false << AppRouter::singleRouteName();
  QTest::newRow("date, drag") << card << "dateText" << true << "";
  QTest::newRow("reading time, click") << card << "estimatedText" << false << AppRouter::singleRouteName();
  QTest::newRow("reader's author name, click") << reader << "authorName" << false << "/single-author";
  QTest::newRow("reader's author name, drag") << reader << "authorName" << true << "";
}

// The selectable texts of the vertical card and the reader's author row: a
// click does what the box under it does (the author row opens the author, the
// card the post); a drag selects.
void TestArchiveViewsQml::selectableTextsClickThrough() {
  QFETCH(QString, view);
  QFETCH(QString, text);
  QFETCH(bool, drag);
  QFETCH(QString, route);
  const Post post = samplePost(1001);
  QVERIFY(post.author);
  // The reader hands its post once loaded, after the row was made.
  const bool late = view.startsWith(u"Flickable");
  auto card = create(view, late ? QVariantMap() : QVariantMap{{QStringLiteral("post"), QVariant::fromValue(post)}});
  QVERIFY(card);
  // Setting the post after creation checks that the row fills itself in when the post arrives.
  if (late) card->setProperty("post", QVariant::fromValue(post));
  m_window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&m_window));
  // value(0) yields nullptr when nothing matches, so the next check fails cleanly instead of
  // crashing.
  QQuickItem *label = itemsNamed(card.get(), text).value(0);
  QVERIFY(label);
  // Waits for layout; before that the label has no width to aim at.
  QTRY_VERIFY(label->width() > 0);
  // Two pixels in from the left edge, vertically centred, so the drag starts on the text.
  const QPoint start = label->mapToScene(QPointF(2, label->height() / 2)).toPoint();
  if (drag) {
    QTest::mousePress(&m_window, Qt::LeftButton, {}, start);
    // Fifteen moves of 4 px, each after a 20 ms delay, reaching 60 px to the right.
    for (int dx = 4; dx <= 60; dx += 4) QTest::mouseMove(&m_window, start + QPoint(dx, 0), 20);
    QTest::mouseRelease(&m_window, Qt::LeftButton, {}, start + QPoint(60, 0), 20);
    QTest::qWait(50);
    // Depth 1 means the drag pushed no route.
    QCOMPARE(AppRouter::shared().depth(), 1);
    // The drag selected text instead.
    QQuickItem *edit = label->property("textItem").value<QQuickItem *>();
    QVERIFY(!edit->property("selectedText").toString().isEmpty());
  } else {
    QTest::mouseClick(&m_window, Qt::LeftButton, {}, label->mapToScene(QPointF(label->width() / 2, label->height() / 2)).toPoint());
    // Depth 2 is one route pushed onto the reset stack.
    QTRY_COMPARE(AppRouter::shared().depth(), 2);
    QCOMPARE(AppRouter::shared().currentRoute(), route);
  }
}

void TestArchiveViewsQml::archiveShowsPageAndButtons() {
  const DbResult<Archive> page =
      QCoro::waitFor(Methods::getArchiveOfPostType(QStringLiteral("post"), true, 1, QStringLiteral("velisto")));
  QVERIFY(page.ok());
  auto archive = create(QStringLiteral("ComponentArchive { width: 600; height: 900 }"),
                        {{QStringLiteral("archive"), QVariant::fromValue(page.value)}});
  QVERIFY(archive);
  m_window.show();
  // Both styles are counted because which one appears depends on the stored setting.
  const int cards = int(itemsNamed(archive.get(), QStringLiteral("articleCardHorizontal")).size()) +
                    int(itemsNamed(archive.get(), QStringLiteral("articleCardVertical")).size());
  QCOMPARE(cards, page.value.countOnPage());
  // The tool row shows the style switcher off the magazine site; a tap
  // changes every card's style.
  QCOMPARE(itemsNamed(archive.get(), QStringLiteral("cardStyleSwitcher")).size(), 1);
  QVERIFY(itemsNamed(archive.get(), QStringLiteral("viewAllLatest")).isEmpty());
  const bool wasVertical = SettingsProvider::shared().isHorizontalArticleCardStyle() == false;
  // Taps the style the cards are not in now, so every card must switch to it.
  QMetaObject::invokeMethod(itemsNamed(archive.get(), wasVertical ? QStringLiteral("styleHorizontal")
                                                                  : QStringLiteral("styleVertical")).first(), "clicked");
  QTRY_COMPARE(int(itemsNamed(archive.get(), wasVertical ? QStringLiteral("articleCardHorizontal")
                                                         : QStringLiteral("articleCardVertical")).size()),
               page.value.countOnPage());
  // Puts the setting back so later tests and later runs see the style they started with.
  QCoro::waitFor(SettingsProvider::shared().changeArticleCardStyle(wasVertical ? ArticleCardStyle::vertical
                                                                               : ArticleCardStyle::horizontal));
  const QList<QQuickItem *> buttons = itemsNamed(archive.get(), QStringLiteral("paginationButton"));
  // Buttons appear only above nine posts, then one per entry of pages().
  QCOMPARE(buttons.size(), page.value.totalCount() > 9 ? page.value.pages().size() : 0);
  // The footer is shown only for a non-empty listing.
  QCOMPARE(itemsNamed(archive.get(), QStringLiteral("siteFooter")).size(), page.value.totalCount() > 0 ? 1 : 0);
  if (buttons.size() < 2) QSKIP("the sample site has a single page");
  QSignalSpy chosen(archive.get(), SIGNAL(pageChange(int)));
  // The second button must emit the page number at the same position in pages().
  QMetaObject::invokeMethod(buttons.at(1), "clicked");
  QCOMPARE(chosen.size(), 1);
  QCOMPARE(chosen.first().first().toInt(), page.value.pages().at(1));
}

// A listing of 20,000 pages: the dialog makes only the buttons in view.
void TestArchiveViewsQml::gapOpensLazyJumpDialog() {
  ArchiveOptions options;
  options.postType = QStringLiteral("post");
  // 5000 is the page later expected to show as current in the jump dialog.
  const Archive big(ArchivePage::post, {}, 5000, 0, 180000, {}, options);
  // The gap marker has to be among the pages, or there would be no gap button to open the dialog.
  QVERIFY(big.pages().contains(PageNumberExt::dotDotDot));
  auto archive = create(QStringLiteral("ComponentArchive { width: 600; height: 900 }"),
                        {{QStringLiteral("archive"), QVariant::fromValue(big)}});
  QVERIFY(archive);
  m_window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&m_window));
  QQuickItem *gap = nullptr;
  for (QQuickItem *button : itemsNamed(archive.get(), QStringLiteral("paginationButton")))
    if (button->property("pageNumber").toInt() == PageNumberExt::dotDotDot) gap = button;
  QVERIFY(gap);
  QSignalSpy chosen(archive.get(), SIGNAL(pageChange(int)));
  QMetaObject::invokeMethod(gap, "clicked");
  // The dialog is looked up from the window's content item, not the archive.
  QTRY_COMPARE(itemsNamed(m_window.contentItem(), QStringLiteral("pageJumpGrid")).size(), 1);
  QQuickItem *grid = itemsNamed(m_window.contentItem(), QStringLiteral("pageJumpGrid")).first();
  // The grid's count covers every page, even though only some buttons exist.
  QCOMPARE(grid->property("count").toInt(), big.maxPage());
  const QList<QQuickItem *> made = itemsNamed(grid, QStringLiteral("pageJumpButton"));
  // Fewer than 500 buttons made against a count of every page shows the grid creates only what is
  // in view.
  QVERIFY2(made.size() > 0 && made.size() < 500, qPrintable(QString::number(made.size())));
  // The current page is in view; choosing a page closes the dialog.
  QQuickItem *current = nullptr;
  for (QQuickItem *button : made)
    if (button->property("pageNumber").toInt() == 5000) current = button;
  QVERIFY(current);
  QVERIFY(current->property("isCurrent").toBool());
  // Any made button will do; the signal must carry that button's page number.
  QMetaObject::invokeMethod(made.first(), "clicked");
  QCOMPARE(chosen.size(), 1);
  QCOMPARE(chosen.first().first().toInt(), made.first()->property("pageNumber").toInt());
  QTRY_COMPARE(itemsNamed(m_window.contentItem(), QStringLiteral("pageJumpGrid")).size(), 0);
}

// Creates the application and runs the private slots, with init and cleanup around each test.
QTEST_MAIN(TestArchiveViewsQml)
#include "tst_archive_views_qml.moc"
