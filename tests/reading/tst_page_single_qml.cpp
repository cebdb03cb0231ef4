#include "picture_server.h"
#include "qml_test_host.h"
#include "stdout_capture.h"
#include "test_content_db.h"
#include "test_env.h"

#include "reading/article/post_views.h"
#include "reading/bookmark/bookmark_provider.h"
#include "reading/article/post_content_model.h"
#include "reading/article/post_reading_document.h"
#include "reading/single/page_single_state.h"
#include "reading/single/scroll_keys.h"
#include "shell/helper/network_image_cache.h"
#include "shell/app_router.h"
#include "shell/components/key_scroll.h"
#include "shell/helper/fonts.h"
#include "shell/model/app_theme_data.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/helper/methods_db.h"
#include "store/helper/user_pref.h"

#include <QAccessible>
#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <climits>
#include <memory>
#include <numeric>

Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_ReadingPlugin)


class TestPageSingleQml : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void cleanup();
  void iconsAreGlyphs();
  void layout_data();
  void layout();
  void narrowBarTitle_data();
  void narrowBarTitle();
  void scrollMarksAndUndo();
  void keyboardAndPointer();
  void arrowKeysScrollToTheEnd_data();
  void arrowKeysScrollToTheEnd();
  void readMarkWhereTheReaderIs_data();
  void readMarkWhereTheReaderIs();
  void menuAndBackControl();
  void floatingBarComesBackWhole();
  void narrowWindowKeepsAMargin();
  void screenshot();

private:
  // A reader page on the route of the post.
  std::unique_ptr<QQuickItem> openPage(const Post &post, int width = 600);
  // The page in the shown window; empty when either fails.
  std::unique_ptr<QQuickItem> openShown(const Post &post, int width = 600) {
    auto page = openPage(post, width);
    if (!page) return page;
    m_window.show();
    if (!QTest::qWaitForWindowExposed(&m_window)) page.reset();
    return page;
  }
  Post samplePost(qint64 id, const QString &site = QStringLiteral("velisto"));
  PageSingleState *stateOf(QQuickItem *page) {
    return qobject_cast<PageSingleState *>(page->property("pageState").value<QObject *>());
  }
  QQuickItem *flickableOf(QQuickItem *page) {
    return qobject_cast<QQuickItem *>(page->property("flickable").value<QObject *>());
  }

  QTemporaryDir m_dir;
  PictureServer m_pictures;
  QQmlEngine m_engine;
  QQuickWindow m_window;
  int m_readChanged = 0;
};

void TestPageSingleQml::initTestCase() {
  const std::optional<QString> error = QmlTestHost::prepareApp(m_dir, true);
  QVERIFY2(!error, qPrintable(error.value_or(QString())));
  QVERIFY(QmlTestHost::loadSettingsAndTheme());
  ThemeProvider::shared().loadHtmlStyles(false);
  QCoro::waitFor(BookmarkProvider::shared().loadOnce(UserPref::shared().interfaceLanguage()));
  QmlTestHost::watchEngine(m_engine);
  NetworkImageCache::install(m_engine); // pictures load as in the application
  m_window.resize(600, 900);
}

void TestPageSingleQml::init() {
  QmlTestHost::resetRouter();
  m_readChanged = 0;
}

void TestPageSingleQml::cleanup() {
  QCoro::waitFor(BookmarkProvider::shared().waitForPendingWrites());
  // Sample pictures of other sites name reserved hosts that never resolve;
  // whether their lookup fails before the test ends is a matter of timing.
  const QStringList warnings = QmlTestHost::takeWarnings(
      [](const QString &w) { return w.contains(TestEnv::kOffHostRefused); });
  QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

Post TestPageSingleQml::samplePost(qint64 id, const QString &site) {
  const DbResult<std::optional<Post>> found = QCoro::waitFor(Methods::getSingleByID(id, site));
  Post post = found.value.value_or(Post());
  post.postContent.replace(QStringLiteral("https://media.velisto.example"), m_pictures.origin());
  post.thumbnailUrl.replace(QStringLiteral("https://media.velisto.example"), m_pictures.origin());
  return post;
}

std::unique_ptr<QQuickItem> TestPageSingleQml::openPage(const Post &post, int width) {
  AppRouter::pushSingle(std::nullopt, false, [this] { ++m_readChanged; }, post);
  const QVariantMap properties{{QStringLiteral("routeIndex"), AppRouter::shared().depth() - 1},
                               {QStringLiteral("width"), width},
                               {QStringLiteral("height"), 900}};
  return QmlTestHost::fromUrl(m_engine, m_window, QUrl(QStringLiteral("qrc:/Velisto/Reading/qml/PageSingle.qml")),
                              properties);
}

// A name the icon font lacks would show as a word instead of one glyph.
void TestPageSingleQml::iconsAreGlyphs() {
  QStringList icons{QStringLiteral("play_arrow"), QStringLiteral("more_vert"), QStringLiteral("local_offer"),
                    QStringLiteral("arrow_back"), QStringLiteral("arrow_forward"), QStringLiteral("create")};
  PageSingleState state;
  Post read;
  read.isRead = true;
  read.hasPdf = true;
  PageSingle args;
  args.post = read;
  state.start(args);
  for (const QVariant &item : state.menuItems()) icons << item.toMap().value(QStringLiteral("icon")).toString();
  icons << QStringLiteral("check_circle_outline");
  for (const QString &icon : icons) {
    QQmlComponent component(&m_engine);
    component.setData("import QtQuick\nimport Velisto.Shell\nText { font.family: StaticWidget.iconFamily; "
                      "font.pixelSize: 20 }",
                      QUrl());
    std::unique_ptr<QObject> text(component.createWithInitialProperties({{QStringLiteral("text"), icon}}));
    QVERIFY(text);
    QVERIFY2(text->property("implicitWidth").toDouble() <= 24, qPrintable(icon));
  }
}

void TestPageSingleQml::layout_data() {
  QTest::addColumn<QString>("site");
  QTest::addColumn<qint64>("id");
  QTest::addColumn<bool>("prev");
  QTest::addColumn<bool>("next");
  QTest::newRow("middle of its type") << "velisto" << qint64(1002) << true << true;
  QTest::newRow("first of its type") << "velisto" << qint64(1001) << false << true;
  QTest::newRow("magazine site") << "brenmoss" << qint64(1003) << false << false;
}

void TestPageSingleQml::layout() {
  QFETCH(QString, site);
  QFETCH(qint64, id);
  QFETCH(bool, prev);
  QFETCH(bool, next);
  Post post = samplePost(id, site);
  QCoro::waitFor(Methods::markArticleAsUnread(post));
  post.isRead = false;
  auto page = openPage(post);
  QVERIFY(page);
  PageSingleState *state = stateOf(page.get());
  QVERIFY(state);
  QVERIFY(state->hasPost());
  QCOMPARE(state->post().id, id);
  QCOMPARE(itemsNamed(page.get(), QStringLiteral("readerTitle")).first()->property("text").toString(),
           post.postTitle);
  QCOMPARE(itemsNamed(page.get(), QStringLiteral("categoryChip")).size(), post.categories.size());
  QVERIFY(!itemsNamed(page.get(), QStringLiteral("readerBody")).isEmpty());
  QTRY_COMPARE(itemsNamed(page.get(), QStringLiteral("prevLink")).size(), prev ? 1 : 0);
  QTRY_COMPARE(itemsNamed(page.get(), QStringLiteral("nextLink")).size(), next ? 1 : 0);
  // The unread post keeps the banner's place; the banner is not shown
  // until marked, so neither its text nor its Undo reaches the bus.
  const QList<QQuickItem *> place = itemsNamed(page.get(), QStringLiteral("readBannerPlace"));
  QCOMPARE(place.size(), 1);
  QVERIFY(place.first()->height() > 0);
  QVERIFY(itemsNamed(page.get(), QStringLiteral("readBanner")).isEmpty());
  QVERIFY(itemsNamed(page.get(), QStringLiteral("undoButton")).isEmpty());
  QCOMPARE(itemsNamed(page.get(), QStringLiteral("authorBox")).size(), state->showAuthorBox() ? 1 : 0);
  QCOMPARE(itemsNamed(page.get(), QStringLiteral("backButton")).size(), 1);
  QCOMPARE(itemsNamed(page.get(), QStringLiteral("siteFooter")).size(), 1);
  // A theme change redraws the page without warnings.
  QCoro::waitFor(ThemeProvider::shared().changeFontSize(ThemeProvider::shared().fontSize() + 2, true));
  QCoro::waitFor(ThemeProvider::shared().changeFontSize(ThemeProvider::shared().fontSize() - 2, true));
}

// A title longer than the bar is cut off inside the room between Back and
// the actions, and a short one keeps its own width; neither loops on its
// width (cleanup fails on the warning).
void TestPageSingleQml::narrowBarTitle_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<QString>("title");
  const QString longTitle = QStringLiteral("বই পড়ার অভ্যাস: ভালোবাসা থেকে শুরু, মায়ের হাতের রান্না");
  QTest::newRow("long at 420") << 420 << longTitle;
  QTest::newRow("long at 360") << 360 << longTitle;
  QTest::newRow("long at 1100") << 1100 << longTitle;
  QTest::newRow("short at 420") << 420 << QStringLiteral("বই");
}

void TestPageSingleQml::narrowBarTitle() {
  QFETCH(int, width);
  QFETCH(QString, title);
  Post post = samplePost(1001);
  post.postTitle = title;
  auto page = openPage(post, width);
  QVERIFY(page);
  QQuickItem *bar = itemsNamed(page.get(), QStringLiteral("readerAppBar")).first();
  QQuickItem *titleBox = itemsNamed(bar, QStringLiteral("appBarTitle")).first();
  QQuickItem *text = titleBox->property("contentItem").value<QQuickItem *>();
  QVERIFY(text);
  QTRY_VERIFY(titleBox->width() > 0);
  const double back = itemsNamed(bar, QStringLiteral("appBarBack")).first()->width();
  const double actions = itemsNamed(bar, QStringLiteral("appBarActions")).first()->width();
  const double room = width - 2 * std::max(back, actions) - 16;
  QVERIFY2(titleBox->width() <= room + 0.5, qPrintable(QString::number(titleBox->width())));
  QCOMPARE(text->width(), titleBox->width());
  // Cut off exactly when the one-line text is wider than the room.
  const bool cut = text->property("textItem").value<QQuickItem *>()->property("truncated").toBool();
  QCOMPARE(cut, qFuzzyCompare(titleBox->width(), room));
}

void TestPageSingleQml::scrollMarksAndUndo() {
  Post post = samplePost(1001);
  QCoro::waitFor(Methods::markArticleAsUnread(post));
  post.isRead = false;
  auto page = openShown(post);
  QVERIFY(page);
  PageSingleState *state = stateOf(page.get());
  auto *flickable = flickableOf(page.get());
  QVERIFY(flickable);
  // The pictures' heights are known once they have loaded (the neighbours' hosts never answer).
  QTRY_VERIFY(itemsNamed(itemsNamed(page.get(), QStringLiteral("readerBody")).first(),
                         QStringLiteral("postImagePlaceholder")).isEmpty());
  QTest::qWait(0);
  auto extent = [flickable] { return flickable->property("contentHeight").toDouble() - flickable->height(); };
  QVERIFY(extent() > 0);
  flickable->setProperty("contentY", 0.5 * extent());
  QTest::qWait(0);
  QVERIFY(!state->markedNow());
  flickable->setProperty("contentY", 0.9 * extent());
  QTRY_VERIFY(state->markedNow());
  QCOMPARE(m_readChanged, 1);
  QQuickItem *banner = itemsNamed(page.get(), QStringLiteral("readBanner")).first();
  QTRY_COMPARE(banner->opacity(), 1.0);
  // Its Undo is a button on the bus.
  QCOMPARE(QAccessible::queryAccessibleInterface(itemsNamed(page.get(), QStringLiteral("undoButton")).first())->role(),
           QAccessible::Button);
  // Tab reaches the banner's "Undo"; Enter undoes.
  bool onUndo = false;
  for (int i = 0; i < 60 && !onUndo; ++i) {
    QTest::keyClick(&m_window, Qt::Key_Tab);
    onUndo = m_window.activeFocusItem() && m_window.activeFocusItem()->objectName() == u"undoButton";
  }
  QVERIFY(onUndo);
  QTest::keyClick(&m_window, Qt::Key_Return);
  QTRY_VERIFY(itemsNamed(page.get(), QStringLiteral("readBanner")).isEmpty());
  QCOMPARE(m_readChanged, 2);
  flickable->setProperty("contentY", extent());
  QTest::qWait(0);
  QVERIFY(!state->isRead());
  m_window.hide();
}

namespace {

QList<QQuickItem *> allItems(QQuickItem *root) {
  QList<QQuickItem *> items{root};
  for (qsizetype i = 0; i < items.size(); ++i) items << items.at(i)->childItems();
  return items;
}

// What a screen reader reads as text, in the order of the item tree.
void readTexts(QQuickItem *item, QStringList &out) {
  if (!item->isVisible()) return;
  if (QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item)) {
    const QAccessible::Role role = accessible->role();
    if (role == QAccessible::Heading || role == QAccessible::Paragraph || role == QAccessible::StaticText)
      out << accessible->text(QAccessible::Name);
  }
  for (QQuickItem *child : item->childItems()) readTexts(child, out);
}

// Buttons and links a screen reader would announce without a name.
QStringList unnamedControls(QQuickItem *root) {
  QStringList unnamed;
  for (QQuickItem *item : allItems(root)) {
    if (!item->isVisible()) continue;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    if (!accessible) continue;
    const QAccessible::Role role = accessible->role();
    const QString name = accessible->text(QAccessible::Name);
    if ((role == QAccessible::Button || role == QAccessible::Link || role == QAccessible::MenuItem) &&
        (name.trimmed().isEmpty() || name.trimmed().endsWith(QLatin1Char(':'))))
      unnamed << item->objectName() + QStringLiteral(" (") + QString::fromLatin1(item->metaObject()->className()) +
                     QStringLiteral(")");
  }
  return unnamed;
}

} // namespace

// The keyboard reaches the article's links and scrolls from wherever the
// focus is; a click on the previous post's selectable title opens it, a drag
// selects; every control has a name.
void TestPageSingleQml::keyboardAndPointer() {
  Post post = samplePost(1002);
  // Every link names a stored post, so none goes to the desktop's browser.
  post.postContent = samplePost(1001).postContent.replace(
      QStringLiteral("https://velisto.example/shohorer-boi-mela-o-chhatro-r-yali/"),
      QStringLiteral("https://velisto.example/boi-porar-obhyas/"));
  auto page = openShown(post);
  QVERIFY(page);
  PageSingleState *state = stateOf(page.get());
  QTRY_VERIFY(state->hasPrev() && state->hasNext());
  // The body's pictures (the neighbours' name hosts that never answer).
  QQuickItem *body = itemsNamed(page.get(), QStringLiteral("readerBody")).first();
  QTRY_VERIFY(itemsNamed(body, QStringLiteral("postImagePlaceholder")).isEmpty());
  QQuickItem *flickable = flickableOf(page.get());
  // The article holds the focus as one text for screen readers: Ctrl+End
  // takes its caret to the last block, which comes into view, and Ctrl+Home
  // back to the title.
  auto *document = qobject_cast<PostReadingDocument *>(itemsNamed(page.get(), u"readerDocument"_qs).first());
  QVERIFY(document);
  QTRY_VERIFY(document->hasActiveFocus());
  QVERIFY(document->text().startsWith(post.postTitle + u'\n'));
  QTRY_VERIFY(body->property("bodyModel").value<PostContentModel *>()->complete());
  const auto shownInView = [&](QQuickItem *item) {
    const QRectF shown = item->mapRectToItem(flickable, QRectF(0, 0, item->width(), item->height()));
    return shown.top() >= -0.5 && shown.top() < flickable->height();
  };
  QTest::keyClick(&m_window, Qt::Key_End, Qt::ControlModifier);
  const PostReadingDocument::DrawnLine last = document->drawnLines().last();
  QCOMPARE(document->cursorPosition(), last.start);
  QVERIFY(last.item);
  QVERIFY(flickable->property("contentY").toDouble() > flickable->property("originY").toDouble() + 100);
  const double lastTop = last.item->mapToItem(flickable, QPointF(0, last.top)).y();
  QVERIFY(lastTop >= 0 && lastTop + last.height <= flickable->height());
  // Ctrl+Home: the title below the bar, not under it.
  QTest::keyClick(&m_window, Qt::Key_Home, Qt::ControlModifier);
  QCOMPARE(document->cursorPosition(), 0);
  QQuickItem *readerTitle = itemsNamed(page.get(), u"readerTitle"_qs).first();
  QQuickItem *bar = itemsNamed(page.get(), u"readerAppBar"_qs).first();
  QVERIFY(shownInView(readerTitle));
  QVERIFY(readerTitle->mapToItem(flickable, QPointF(0, 0)).y() >= bar->y() + bar->height());
  QVERIFY2(unnamedControls(page.get()).isEmpty(), qPrintable(unnamedControls(page.get()).join(u", ")));
  QAccessibleInterface *next = QAccessible::queryAccessibleInterface(itemsNamed(page.get(), u"nextLink"_qs).first());
  QCOMPARE(next->text(QAccessible::Name), QStringLiteral("Next: ") + state->nextTitle());
  // The round thumbnail of a neighbour is requested from the network.
  if (!state->nextThumbnail().isEmpty()) {
    auto *picture = itemsNamed(page.get(), u"nextLink"_qs).first()->findChild<QQuickItem *>(u"postImage"_qs);
    QVERIFY(picture);
    QCOMPARE(picture->property("source").toUrl(), state->nextThumbnail());
    // It takes its place at the row's start: inside the card, before the title.
    QQuickItem *link = itemsNamed(page.get(), u"nextLink"_qs).first();
    QQuickItem *thumb = itemsNamed(link, u"neighbourThumbnail"_qs).first();
    QQuickItem *card = itemsNamed(link, u"cardBox"_qs).first();
    QQuickItem *title = itemsNamed(link, u"neighbourTitle"_qs).first();
    const auto placed = [&] {
      const QRectF thumbRect = thumb->mapRectToScene(QRectF(0, 0, thumb->width(), thumb->height()));
      return card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).contains(thumbRect) &&
             thumbRect.right() + 16 <= title->mapToScene(QPointF(0, 0)).x() + 0.5;
    };
    QTRY_VERIFY(placed());
  }
  // The title, the date line, then the body.
  QStringList texts;
  readTexts(page.get(), texts);
  const qsizetype titleAt = texts.indexOf(post.postTitle);
  const qsizetype date = texts.indexOf(PostViews::date(QVariant::fromValue(post)));
  const QString firstParagraph =
      QAccessible::queryAccessibleInterface(itemsNamed(page.get(), u"postText"_qs).first())->text(QAccessible::Name);
  QVERIFY2(titleAt >= 0 && date > titleAt, qPrintable(texts.join(u" | ")));
  QVERIFY(!firstParagraph.isEmpty());
  QVERIFY(texts.indexOf(firstParagraph) > date);

  // From the article Tab reaches the app bar's Back and menu first, then
  // the article's own controls; Shift+Tab goes back the same way.
  QVERIFY(document->hasActiveFocus());
  QStringList walked;
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(&m_window, Qt::Key_Tab);
    QQuickItem *at = m_window.activeFocusItem();
    walked << (at && ScrollKeys::isWithin(at, flickable) ? u"article"_qs : at ? at->objectName() : QString());
  }
  QCOMPARE(walked, (QStringList{u"appBarBack"_qs, u"menuButton"_qs, u"article"_qs}));
  QTest::keyClick(&m_window, Qt::Key_Backtab);
  QTest::keyClick(&m_window, Qt::Key_Backtab);
  QCOMPARE(m_window.activeFocusItem()->objectName(), u"appBarBack"_qs);
  QTest::keyClick(&m_window, Qt::Key_Backtab);
  QVERIFY(document->hasActiveFocus());

  // Tab walks to the first link of the body; the keys still scroll from there.
  QQuickItem *link = nullptr;
  for (int i = 0; i < 40 && !link; ++i) {
    QTest::keyClick(&m_window, Qt::Key_Tab);
    if (m_window.activeFocusItem() && m_window.activeFocusItem()->objectName() == u"postLink")
      link = m_window.activeFocusItem();
  }
  QVERIFY(link);
  const double top = flickable->property("contentY").toDouble();
  QTest::keyClick(&m_window, Qt::Key_Down);
  QVERIFY(flickable->property("contentY").toDouble() > top);
  QTest::keyClick(&m_window, Qt::Key_Home);
  QCOMPARE(flickable->property("contentY").toDouble(), flickable->property("originY").toDouble());
  // The menu button (where a closed menu gives the focus back) scrolls too.
  QQuickItem *menuButton = itemsNamed(page.get(), QStringLiteral("menuButton")).first();
  menuButton->forceActiveFocus();
  QTest::keyClick(&m_window, Qt::Key_End);
  QVERIFY(flickable->property("contentY").toDouble() > top);
  link->forceActiveFocus();
  const int depth = AppRouter::shared().depth();
  QTest::keyClick(&m_window, Qt::Key_Return);
  QTRY_COMPARE(AppRouter::shared().depth(), depth + 1);
  QCOMPARE(AppRouter::shared().currentRoute(), AppRouter::singleRouteName());
  AppRouter::shared().pop();

  // The previous post's title: a drag selects, a click opens.
  QQuickItem *title = itemsNamed(itemsNamed(page.get(), u"prevLink"_qs).first(), u"neighbourTitle"_qs).first();
  QQuickItem *edit = title->property("textItem").value<QQuickItem *>();
  QVERIFY(edit);
  flickable->setProperty("contentY", 0);
  const QPointF inView = flickable->mapFromItem(title, QPointF(0, 0));
  flickable->setProperty("contentY", std::max(0.0, inView.y() - 300));
  QTest::qWait(0);
  const QPoint right = title->mapToScene(QPointF(title->width() - 5, title->height() / 2)).toPoint();
  const QPoint left = title->mapToScene(QPointF(title->width() - 5 - edit->property("contentWidth").toDouble() * 0.8,
                                                title->height() / 2)).toPoint();
  QTest::mousePress(&m_window, Qt::LeftButton, {}, right);
  for (int step = 1; step <= 5; ++step) QTest::mouseMove(&m_window, right + (left - right) * step / 5);
  QTest::mouseRelease(&m_window, Qt::LeftButton, {}, left);
  QVERIFY(!edit->property("selectedText").toString().isEmpty());
  QCOMPARE(AppRouter::shared().depth(), depth);
  QTest::mouseClick(&m_window, Qt::LeftButton, {}, left);
  QTRY_COMPARE(AppRouter::shared().depth(), depth + 1);
  QCOMPARE(AppRouter::shared().argumentsAt(depth).value(QStringLiteral("post")).value<Post>().id, state->prevPost()->id);
  m_window.hide();
}

void TestPageSingleQml::arrowKeysScrollToTheEnd_data() {
  QTest::addColumn<QString>("content");
  const QString article = samplePost(1001).postContent;
  // A list, a quote, a table, pictures and the closing line.
  QTest::newRow("an article with pictures") << article.repeated(2);
  QTest::newRow("one long paragraph")
      << QStringLiteral("<p>") + QStringLiteral("শহরের বইমেলায় ছাত্রদের ভিড় প্রতিদিন বাড়ছে। ").repeated(150) +
             QStringLiteral("</p>");
}

// Both users in one table. For the ear: each Down moves the caret to the
// next line as drawn and a screen reader is given that line, none skipped,
// to the last; Up goes back the same way to the title. For the eye: each
// press moves the view by a steady step of at most a line step, never
// back, from the first press to the footer and back to the top.
void TestPageSingleQml::arrowKeysScrollToTheEnd() {
  QFETCH(QString, content);
  Post post = samplePost(1002);
  post.postContent = content;
  auto page = openShown(post);
  QVERIFY(page);
  PageSingleState *state = stateOf(page.get());
  QTRY_VERIFY(state->hasPrev() && state->hasNext());
  QQuickItem *body = itemsNamed(page.get(), u"readerBody"_qs).first();
  QTRY_VERIFY(body->property("bodyModel").value<PostContentModel *>()->complete());
  QTRY_VERIFY(itemsNamed(body, u"postImagePlaceholder"_qs).isEmpty());
  auto *document = qobject_cast<PostReadingDocument *>(itemsNamed(page.get(), u"readerDocument"_qs).first());
  QTRY_VERIFY(document->hasActiveFocus());
  QQuickItem *flickable = flickableOf(page.get());
  QQuickItem *footer = itemsNamed(page.get(), u"siteFooter"_qs).first();
  QAccessibleTextInterface *face = QAccessible::queryAccessibleInterface(document)->textInterface();
  const auto contentY = [&] { return flickable->property("contentY").toDouble(); };
  const double top = flickable->property("originY").toDouble();
  const auto bottom = [&] { return top + flickable->property("contentHeight").toDouble() - flickable->height(); };
  QVERIFY(bottom() - top > 600);
  const auto shows = [&](QQuickItem *item) {
    const QRectF shown = item->mapRectToItem(flickable, QRectF(0, 0, item->width(), item->height()));
    return item->height() > 0 && shown.bottom() > 0 && shown.top() < flickable->height();
  };
  // The lines as drawn cover the text, in order; a paragraph wraps into many.
  const QList<PostReadingDocument::DrawnLine> lines = document->drawnLines();
  QVERIFY(lines.size() > document->readingLines().size());
  QStringList drawn;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QVERIFY(lines.at(i).item && lines.at(i).height > 0);
    QVERIFY(lines.at(i).end > lines.at(i).start);
    const int next = i + 1 < lines.size() ? lines.at(i + 1).start : int(document->text().size());
    QVERIFY(document->text().mid(lines.at(i).end, next - lines.at(i).end).trimmed().isEmpty());
    drawn << PostReadingDocument::spokenForm(document->text().mid(lines.at(i).start, lines.at(i).end - lines.at(i).start));
  }
  QCOMPARE(lines.first().start, 0);
  const auto lineNow = [&] { return PostReadingDocument::drawnLineAt(lines, document->cursorPosition()); };
  // What a screen reader reads for the caret's line.
  const auto lineGiven = [&] {
    int start = -1, end = -1;
    return face->textAtOffset(face->cursorPosition(), QAccessible::LineBoundary, &start, &end);
  };
  QStringList heard;
  QList<double> steps;
  const auto press = [&](Qt::Key key) {
    const double before = contentY();
    const int from = lineNow();
    QTest::keyClick(&m_window, key);
    const double moved = key == Qt::Key_Down ? contentY() - before : before - contentY();
    steps << moved;
    // At most a line: the usual step, or the distance of two lines of text.
    QVERIFY2(moved >= 0 && moved <= 2 * KeyScrollRules::kLine + 0.01, qPrintable(QString::number(moved)));
    // Only a move to the end stops short of a step; lines beside each other
    // (cells of a row) leave the view where it is.
    const int to = lineNow();
    const bool besides = to != from && qFuzzyCompare(lines.at(to).item->mapToScene(QPointF(0, lines.at(to).top)).y(),
                                                     lines.at(from).item->mapToScene(QPointF(0, lines.at(from).top)).y());
    if (!besides && contentY() != (key == Qt::Key_Down ? bottom() : top)) QVERIFY(moved > 0);
    QVERIFY(to == from || to == from + (key == Qt::Key_Down ? 1 : -1));
    if (to != from) heard << lineGiven();
  };
  QCOMPARE(contentY(), top);
  heard << lineGiven();
  int presses = 0;
  while ((contentY() < bottom() || lineNow() < lines.size() - 1) && presses < 3000 && !QTest::currentTestFailed()) {
    press(Qt::Key_Down);
    ++presses;
  }
  if (QTest::currentTestFailed()) return;
  QCOMPARE(heard, drawn);
  QVERIFY(shows(footer));
  // About a line each: far more presses than screens, steps of a line.
  QVERIFY(presses > 2 * (bottom() - top) / flickable->height());
  QVERIFY(std::accumulate(steps.cbegin(), steps.cend(), 0.0) / steps.size() > KeyScrollRules::kLine * 0.75);
  press(Qt::Key_Down); // the end holds
  QCOMPARE(contentY(), bottom());
  heard.clear();
  heard << lineGiven();
  while ((contentY() > top || lineNow() > 0) && presses < 6000 && !QTest::currentTestFailed()) {
    press(Qt::Key_Up);
    ++presses;
  }
  if (QTest::currentTestFailed()) return;
  std::reverse(heard.begin(), heard.end());
  QCOMPARE(heard, drawn);
  QCOMPARE(document->cursorPosition(), 0);
  QVERIFY(document->hasActiveFocus());
  m_window.hide();
}

// The read mark comes from the scroll's 80 % or from the reader's own caret
// keys at the end, never from a few Downs over a tall last block; Ctrl+End
// shows the banner with its Undo, Ctrl+Home the title below the bar.
void TestPageSingleQml::readMarkWhereTheReaderIs_data() {
  QTest::addColumn<QString>("way");
  QTest::addColumn<QString>("content");
  const QString sentence = QStringLiteral("শহরের বইমেলায় ছাত্রদের ভিড় প্রতিদিন বাড়ছে। ");
  const QString paragraph = QStringLiteral("<p>") + sentence.repeated(120) + QStringLiteral("শেষ কথা।</p>");
  QTest::newRow("scrolled to the end") << u"scroll"_qs << paragraph;
  QTest::newRow("Ctrl+End") << u"ctrlEnd"_qs << paragraph;
  QTest::newRow("say-all on the last sentence")
      << u"sayAll"_qs << (QStringLiteral("<p>") + sentence.repeated(3) + QStringLiteral("</p>")).repeated(60) +
                             QStringLiteral("<p>") + sentence + QStringLiteral("শেষ কথা।</p>");
}

void TestPageSingleQml::readMarkWhereTheReaderIs() {
  QFETCH(QString, way);
  QFETCH(QString, content);
  Post post = samplePost(1002);
  post.postContent = content;
  QCoro::waitFor(Methods::markArticleAsUnread(post));
  post.isRead = false;
  auto page = openShown(post);
  QVERIFY(page);
  PageSingleState *state = stateOf(page.get());
  QQuickItem *body = itemsNamed(page.get(), u"readerBody"_qs).first();
  QTRY_VERIFY(body->property("bodyModel").value<PostContentModel *>()->complete());
  auto *document = qobject_cast<PostReadingDocument *>(itemsNamed(page.get(), u"readerDocument"_qs).first());
  QTRY_VERIFY(document->hasActiveFocus());
  QQuickItem *flickable = flickableOf(page.get());
  QQuickItem *bar = itemsNamed(page.get(), u"readerAppBar"_qs).first();
  const auto extent = [&] { return flickable->property("contentHeight").toDouble() - flickable->height(); };
  QVERIFY(extent() > 2000);
  for (int i = 0; i < 5; ++i) QTest::keyClick(&m_window, Qt::Key_Down);
  QVERIFY(document->currentRow() >= 0); // in the body
  QTest::qWait(50);
  QVERIFY(!state->markedNow() && !state->isRead());
  const auto inView = [&](QQuickItem *item) {
    const QRectF shown = item->mapRectToItem(flickable, QRectF(0, 0, item->width(), item->height()));
    return shown.top() >= bar->y() + bar->height() - 0.5 && shown.bottom() <= flickable->height() + 0.5;
  };
  if (way == u"scroll") {
    flickable->setProperty("contentY", 0.5 * extent());
    QTest::qWait(50);
    QVERIFY(!state->markedNow());
    flickable->setProperty("contentY", extent());
  } else if (way == u"ctrlEnd") {
    QTest::keyClick(&m_window, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(flickable->property("contentY").toDouble() < extent()); // the footer below
  } else {
    // Say-all reads on past 80 % of the page: the scroll it makes marks
    // nothing until it ends on the last sentence.
    QAccessibleTextInterface *face = QAccessible::queryAccessibleInterface(document)->textInterface();
    int start = -1, end = -1;
    const int last = int(document->text().lastIndexOf(u"শেষ কথা।"_qs));
    face->textAtOffset(last - 5, QAccessible::SentenceBoundary, &start, &end);
    QVERIFY(document->sayAllActive());
    QVERIFY(flickable->property("contentY").toDouble() > 0.8 * extent());
    QTest::qWait(50);
    QVERIFY(!state->markedNow());
    face->setCursorPosition(start); // stopped before the last sentence: the scroll counts
    QTRY_VERIFY(state->markedNow());
  }
  QTRY_VERIFY(state->markedNow());
  QVERIFY(state->isRead());
  QQuickItem *banner = itemsNamed(page.get(), u"readBanner"_qs).first();
  QTRY_COMPARE(banner->opacity(), 1.0);
  if (way == u"ctrlEnd") {
    QVERIFY(inView(banner));
    QVERIFY(inView(itemsNamed(page.get(), u"undoButton"_qs).first()));
    QTest::keyClick(&m_window, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(document->cursorPosition(), 0);
    QVERIFY(inView(itemsNamed(page.get(), u"readerTitle"_qs).first()));
  }
  QCoro::waitFor(Methods::markArticleAsUnread(post));
  m_window.hide();
}

// The menu's entries are named and pressed over the accessibility bus;
// after the menu closes the keys scroll again; the app bar's shared back
// control pops this one reader.
void TestPageSingleQml::menuAndBackControl() {
  Post post = samplePost(1002);
  QCoro::waitFor(Methods::markArticleAsUnread(post));
  post.isRead = false;
  const int depthBefore = AppRouter::shared().depth();
  auto page = openShown(post);
  QVERIFY(page);
  PageSingleState *state = stateOf(page.get());
  QQuickItem *flickable = flickableOf(page.get());
  QTRY_VERIFY(itemsNamed(page.get(), u"readerDocument"_qs).first()->hasActiveFocus()); // the article holds it

  QQuickItem *menuButton = itemsNamed(page.get(), QStringLiteral("menuButton")).first();
  QTest::mouseClick(&m_window, Qt::LeftButton, {}, menuButton->mapToScene(QPointF(10, 10)).toPoint());
  QObject *menu = page->findChild<QObject *>(QStringLiteral("readerMenu"));
  QVERIFY(menu);
  QTRY_VERIFY(menu->property("opened").toBool());
  QStringList names;
  QQuickItem *markEntry = nullptr;
  QQuickItem *menuContent = menu->property("contentItem").value<QQuickItem *>();
  for (QQuickItem *item : allItems(menuContent)) {
    if (!item->objectName().startsWith(u"menu_")) continue;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    QCOMPARE(accessible->role(), QAccessible::MenuItem);
    names << accessible->text(QAccessible::Name);
    QVERIFY(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    if (item->objectName() == u"menu_markAsRead") markEntry = item;
  }
  QStringList labels;
  for (const QVariant &item : state->menuItems()) labels << item.toMap().value(QStringLiteral("label")).toString();
  QCOMPARE(names, labels);
  QVERIFY(labels.contains(QStringLiteral("Mark as Read")));
  QVERIFY(markEntry);
  QAccessible::queryAccessibleInterface(markEntry)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QTRY_VERIFY(state->isRead());
  QTRY_VERIFY(!menu->property("visible").toBool());
  // The focus came back to the page: the keys scroll again.
  const double top = flickable->property("contentY").toDouble();
  QTest::keyClick(&m_window, Qt::Key_PageDown);
  QVERIFY(flickable->property("contentY").toDouble() > top);
  QCoro::waitFor(Methods::markArticleAsUnread(post));

  // "Bookmark" opens the sheet once the menu has closed: the sheet, inside
  // the window, holds the focus; closed, it hands it back to the page.
  QTest::mouseClick(&m_window, Qt::LeftButton, {}, menuButton->mapToScene(QPointF(10, 10)).toPoint());
  QTRY_VERIFY(menu->property("opened").toBool());
  QQuickItem *bookmarkEntry = nullptr;
  for (QQuickItem *item : allItems(menu->property("contentItem").value<QQuickItem *>()))
    if (item->objectName() == u"menu_bookmark") bookmarkEntry = item;
  QVERIFY(bookmarkEntry);
  QAccessible::queryAccessibleInterface(bookmarkEntry)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QObject *sheet = page->findChild<QObject *>(QStringLiteral("bookmarkSheet"));
  QVERIFY(sheet);
  QTRY_VERIFY(sheet->property("opened").toBool());
  QVERIFY(!menu->property("visible").toBool());
  auto *sheetContent = sheet->property("contentItem").value<QQuickItem *>();
  QTRY_VERIFY(m_window.activeFocusItem() && sheetContent->parentItem()->isAncestorOf(m_window.activeFocusItem()));
  QVERIFY(sheet->property("y").toDouble() >= 0);
  QCOMPARE(sheet->property("y").toDouble() + sheet->property("height").toDouble(), double(m_window.height()));
  QMetaObject::invokeMethod(sheet, "close");
  QTRY_VERIFY(!sheet->property("visible").toBool());
  QTRY_VERIFY(m_window.activeFocusItem() && page->isAncestorOf(m_window.activeFocusItem()));
  const double beforeKeys = flickable->property("contentY").toDouble();
  QTest::keyClick(&m_window, Qt::Key_Up);
  QVERIFY(flickable->property("contentY").toDouble() < beforeKeys);

  // The app bar's back arrow: a named button that pops this reader only.
  const QList<QQuickItem *> back = itemsNamed(page.get(), QStringLiteral("appBarBack"));
  QCOMPARE(back.size(), 1);
  QVERIFY(back.first()->isVisible());
  QAccessibleInterface *arrow = QAccessible::queryAccessibleInterface(back.first());
  QCOMPARE(arrow->text(QAccessible::Name), QStringLiteral("Back"));
  AppRouter::pushSingle(std::nullopt, false, {}, post); // a second reader on top
  QCOMPARE(AppRouter::shared().depth(), depthBefore + 2);
  arrow->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QTRY_COMPARE(AppRouter::shared().depth(), depthBefore + 1);
  m_window.hide();
}

// The page is named after its post; one Up key brings the hidden bar back
// whole, and so does the focus reaching one of its controls.
void TestPageSingleQml::floatingBarComesBackWhole() {
  Post post = samplePost(1001);
  post.postContent = post.postContent.repeated(6);
  auto page = openPage(post);
  QVERIFY(page);
  m_window.show();
  m_window.requestActivate();
  QVERIFY(QTest::qWaitForWindowActive(&m_window));
  QCOMPARE(QAccessible::queryAccessibleInterface(page.get())->text(QAccessible::Name), post.postTitle);
  QQuickItem *flickable = flickableOf(page.get());
  QQuickItem *bar = itemsNamed(page.get(), u"readerAppBar"_qs).first();
  QTRY_VERIFY(flickable->property("contentHeight").toReal() > 3000);
  QTRY_VERIFY(itemsNamed(page.get(), u"readerDocument"_qs).first()->hasActiveFocus()); // the article holds it
  for (int i = 0; i < 4; ++i) QTest::keyClick(&m_window, Qt::Key_PageDown);
  QCOMPARE(bar->y(), -bar->height());
  QTest::keyClick(&m_window, Qt::Key_Up);
  QCOMPARE(bar->y(), 0.0);
  QTest::keyClick(&m_window, Qt::Key_PageDown);
  QCOMPARE(bar->y(), -bar->height());
  QQuickItem *menu = itemsNamed(page.get(), u"menuButton"_qs).value(0);
  QVERIFY(menu);
  menu->forceActiveFocus(Qt::TabFocusReason);
  QTRY_COMPARE(bar->y(), 0.0);
  // Keys go on scrolling from there; the bar stays while it holds the focus.
  const qreal y = flickable->property("contentY").toReal();
  QTest::keyClick(&m_window, Qt::Key_PageDown);
  QVERIFY(flickable->property("contentY").toReal() > y);
  QCOMPARE(bar->y(), 0.0);
}

// At 420 px, zoom 1.5, size 30 and justified, the text keeps clear of both
// window edges.
void TestPageSingleQml::narrowWindowKeepsAMargin() {
  ThemeProvider &theme = ThemeProvider::shared();
  const double zoom = theme.appZoomRatio();
  const double size = theme.fontSize();
  const bool justify = theme.justifyContent();
  QCoro::waitFor(theme.changeAppZoomRatio(1.5, false));
  QCoro::waitFor(theme.changeFontSize(30, false));
  QCoro::waitFor(theme.changeJustifyContent(true, true));
  m_window.resize(420, 900);
  auto page = openShown(samplePost(1001), 420);
  QVERIFY(page);
  QTRY_VERIFY(!itemsNamed(page.get(), u"postText"_qs).isEmpty());
  for (QQuickItem *text : itemsNamed(page.get(), u"postText"_qs)) {
    const QRectF box = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
    QVERIFY2(box.left() >= PageSingleState::kMinSideMargin && box.right() <= 420 - PageSingleState::kMinSideMargin,
             qPrintable(QStringLiteral("%1..%2").arg(box.left()).arg(box.right())));
  }
  QQuickItem *title = itemsNamed(page.get(), u"readerTitle"_qs).first();
  QVERIFY(title->mapToScene(QPointF(0, 0)).x() >= PageSingleState::kMinSideMargin);
  page.reset();
  m_window.resize(600, 900);
  QCoro::waitFor(theme.changeAppZoomRatio(zoom, false));
  QCoro::waitFor(theme.changeFontSize(size, false));
  QCoro::waitFor(theme.changeJustifyContent(justify, true));
}


// The reader with a rich sample post in a light and a dark palette; run
// under xvfb-run with VELISTO_SHOT_DIR set to look at it.
void TestPageSingleQml::screenshot() {
  const QString dir = qEnvironmentVariable("VELISTO_SHOT_DIR");
  if (dir.isEmpty()) QSKIP("VELISTO_SHOT_DIR is not set");
  QDir().mkpath(dir);
  const AppThemeData before = ThemeProvider::shared().appThemeData();
  for (const QString &palette : {QStringLiteral("green"), QStringLiteral("dark")}) {
    AppThemeData theme;
    theme.directTheme = palette;
    QCoro::waitFor(ThemeProvider::shared().changeTheme(theme));
    Post post = samplePost(1002);
    const Post rich = samplePost(1001);
    post.postContent = rich.postContent;
    post.thumbnailUrl = rich.thumbnailUrl;
    post.isRead = false;
    auto page = openShown(post);
    QVERIFY(page);
    PageSingleState *state = stateOf(page.get());
    QTRY_VERIFY(state->hasPrev() && state->hasNext());
    QTRY_VERIFY(itemsNamed(itemsNamed(page.get(), QStringLiteral("readerBody")).first(),
                           QStringLiteral("postImagePlaceholder")).isEmpty());
    QTest::qWait(300);
    QVERIFY(m_window.grabWindow().save(dir + QStringLiteral("/reader_") + palette + QStringLiteral("_top.png")));
    auto *flickable = flickableOf(page.get());
    const double extent = flickable->property("contentHeight").toDouble() - flickable->height();
    flickable->setProperty("contentY", extent);
    QTRY_VERIFY(state->markedNow());
    QTest::qWait(800);
    QVERIFY(m_window.grabWindow().save(dir + QStringLiteral("/reader_") + palette + QStringLiteral("_end.png")));
    QCoro::waitFor(Methods::markArticleAsUnread(post));
    m_window.hide();
  }
  QCoro::waitFor(ThemeProvider::shared().changeTheme(before));
}

QTEST_MAIN(TestPageSingleQml)
#include "tst_page_single_qml.moc"
