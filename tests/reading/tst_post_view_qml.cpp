/*
 * Qt Quick tests for the article reader's QML pieces: the post body, the card pieces, how text
 * follows the reader's theme settings, and how pictures are loaded again after a sync.
 * initTestCase prepares an application in a temporary directory, points video stills at the
 * loopback picture server, loads settings and HTML styles, and installs the network image cache on
 * one shared engine. Each test builds items from inline QML through load(), which passes them to
 * QmlTestHost with that engine and the shared window. cleanup fails any test that left QML
 * warnings, so tests that expect a failed image load remove those warnings from g_qmlWarnings
 * themselves. The theme settings are shared by every test, so tests that change them set them back
 * before they end.
 */
#include "picture_server.h"
#include "qml_test_host.h"
#include "stdout_capture.h"
#include "test_await.h"
#include "test_content_db.h"
#include "test_env.h"

#include "reading/article/picture_retry.h"
#include "reading/article/post_content_model.h"
#include "shell/helper/network_image_cache.h"
#include "shell/helper/fonts.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/helper/methods_db.h"
#include "store/helper/user_pref.h"

#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QAccessible>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextDocument>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <memory>

// Registers the statically built plugins so that the types named in the inline QML below
// (PostBody, the card pieces, VText) resolve in the engine.
Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velisto_ReadingPlugin)


class TestPostViewQml : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void cleanup();
  void body();
  void bodyWithoutPost();
  void bodyFollowsTheReadersText_data();
  void blocksReadAloudInOrder();
  void bodyFollowsTheReadersText();
  void cardPieces_data();
  void cardPieces();
  void longBodyBuildsInSteps();
  void failedPictureLoadsAgainAfterSync();
  void movedPictures_data();
  void movedPictures();
  void staleCardFollowsTheStoredPicture();
  void headingsFollowTheZoom();
  void screenshot();

private:
  std::unique_ptr<QQuickItem> load(const QByteArray &qml, const QVariantMap &properties);
  Post samplePost(qint64 id);

  // Holds the application data prepared in initTestCase for the whole run.
  QTemporaryDir m_dir;
  // Loopback HTTP server whose origin replaces the media host in the sample posts.
  PictureServer m_pictures;
  // Declared before m_window, so the window and its items are destroyed before the engine that
  // made them.
  QQmlEngine m_engine;
  // Every item made by load() is placed in this window; it is only shown for screenshots.
  QQuickWindow m_window;
};

void TestPostViewQml::initTestCase() {
  // Writable: a test changes what a sync would have stored.
  const std::optional<QString> error = QmlTestHost::prepareApp(m_dir, false);
  // prepareApp returns an error text on failure and an empty optional on success.
  QVERIFY2(!error, qPrintable(error.value_or(QString())));
  // The video stills come from the loopback server too.
  QVERIFY(QCoro::waitFor(UserPref::shared().prefs()->setString(QStringLiteral("video_service_thumbnail_host"),
                                                               m_pictures.origin())));
  // Kept alive until the end of initTestCase, so it covers every step below.
  StdoutCapture quiet;
  // An empty result means the onboarding settings loaded without error.
  QVERIFY(!QCoro::waitFor(SettingsProvider::shared().loadFromOnboarding()).has_value());
  ThemeProvider::shared().loadHtmlStyles(false);
  QmlTestHost::watchEngine(m_engine);
  NetworkImageCache::install(m_engine); // pictures load as in the application
  // The width matches the screenshot layout, which is 600 wide.
  m_window.resize(600, 900);
}

// Runs after each test function; any QML warning the test did not remove fails it, with all
// warnings listed one per line.
void TestPostViewQml::cleanup() {
  const QStringList warnings = QmlTestHost::takeWarnings();
  QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

// Returns the root item made from the inline QML with the given properties set; tests check it for
// null before use.
std::unique_ptr<QQuickItem> TestPostViewQml::load(const QByteArray &qml, const QVariantMap &properties) {
  return QmlTestHost::fromText(m_engine, m_window, qml, properties);
}

// Reads the stored post with that id for the site "velisto"; if none is found the default Post
// comes back, which callers catch by checking the id.
Post TestPostViewQml::samplePost(qint64 id) {
  const DbResult<std::optional<Post>> found = QCoro::waitFor(Methods::getSingleByID(id, QStringLiteral("velisto")));
  Post post = found.value.value_or(Post());
  // Pictures from loopback; one of them is missing.
  post.postContent.replace(QStringLiteral("https://media.velisto.example"), m_pictures.origin());
  post.thumbnailUrl.replace(QStringLiteral("https://media.velisto.example"), m_pictures.origin());
  return post;
}

void TestPostViewQml::body() {
  Post post = samplePost(1001);
  QVERIFY(post.id == 1001);
  // Adds a picture the server lacks, a file source the view must refuse, and two frames, only one
  // of which the view shows as a video.
  post.postContent += QStringLiteral("<img src=\"") + m_pictures.origin() +
                      QStringLiteral("/missing.jpg\"><img src=\"file:///etc/hostname\">"
                                     "<iframe src=\"https://www.youtube.com/embed/dQw4w9WgXcQ\"></iframe>"
                                     "<iframe src=\"https://video.example/embed/bm1985\"></iframe>");
  auto view = load("PostBody { width: 500 }", {{QStringLiteral("post"), QVariant::fromValue(post)}});
  QVERIFY(view);
  QTRY_VERIFY(view->property("bodyModel").value<PostContentModel *>()->complete());
  QCOMPARE(itemsNamed(view.get(), QStringLiteral("postSeparator")).size(), 1);
  // Three boxes: the sample's own figure, the missing picture and the file source.
  QCOMPARE(itemsNamed(view.get(), QStringLiteral("postImageBox")).size(), 3);
  // A picture is named by its description, one without by what it is.
  QStringList pictureNames;
  for (QQuickItem *box : itemsNamed(view.get(), QStringLiteral("postImageBox")))
    pictureNames << QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name);
  // Only the first picture has a description, so it alone carries text after "Image".
  QCOMPARE(pictureNames, (QStringList{QStringLiteral("Image: বই\u09DFের তাক"), QStringLiteral("Image"), QStringLiteral("Image")}));
  QCOMPARE(itemsNamed(view.get(), QStringLiteral("postVideo")).size(), 1);
  QCOMPARE(itemsNamed(view.get(), QStringLiteral("postFrame")).size(), 1);
  QCOMPARE(itemsNamed(view.get(), QStringLiteral("postVideoPlay")).size(), 1);
  const QList<QQuickItem *> texts = itemsNamed(view.get(), QStringLiteral("postText"));
  // The sample post gives at least six text blocks before the appended pieces.
  QVERIFY(texts.size() >= 6);
  bool quoted = false;
  // At least one quote bar must have been laid out with a height, showing a quote drew.
  for (QQuickItem *bar : itemsNamed(view.get(), QStringLiteral("quoteBar"))) quoted = quoted || bar->height() > 0;
  QVERIFY(quoted);
  // The loaded picture, the missing one and the refused file source.
  QTRY_COMPARE(itemsNamed(view.get(), QStringLiteral("postImage")).size(), 2); // the figure and the video still
  // The two errors are the missing picture and the refused file source.
  QTRY_COMPARE(itemsNamed(view.get(), QStringLiteral("postImageError")).size(), 2);
  // No placeholder may remain once every load has ended one way or the other.
  QVERIFY(itemsNamed(view.get(), QStringLiteral("postImagePlaceholder")).isEmpty());
  // Qt Quick reports every failed image load; this one is meant to fail.
  g_qmlWarnings.removeIf([](const QString &warning) {
    return warning.contains(QStringLiteral("Error transferring")) && warning.contains(QStringLiteral("/missing.jpg"));
  });
  // Blocks stack without gaps or overlaps.
  view->ensurePolished();
  // Polishing first lets the column settle its children, so the height reflects every block.
  QVERIFY(view->implicitHeight() > 1000);
  // A theme change redraws the runs without warnings.
  QCoro::waitFor(ThemeProvider::shared().changeFontSize(22, true));
  // Returns the size to 18, the value the other tests start from; cleanup then catches any warning
  // the restyle raised.
  QCoro::waitFor(ThemeProvider::shared().changeFontSize(18, true));
}

void TestPostViewQml::bodyWithoutPost() {
  // With no post the body must lay out to nothing rather than fail.
  auto view = load("PostBody { width: 300 }", {});
  QVERIFY(view);
  QCOMPARE(view->implicitHeight(), 0.0);
  // Each card piece must load without a post; a binding that read a missing post would leave a
  // warning for cleanup.
  for (const char *name : {"PostCardAuthor", "PostCardAuthorArchive", "PostCardImage", "PostCardExcerpt",
                           "PostCardDate", "PostCardEstimated"}) {
    auto piece = load(QByteArray(name) + " { width: 300 }", {});
    QVERIFY2(piece, name);
  }
}

namespace {

// The reader's text settings, each change stored and announced as the settings pages make it.
void setReaderText(const QString &font, double size, double zoom, int alpha) {
  // Each change is awaited before the next, so every one is stored and announced in turn.
  ThemeProvider &theme = ThemeProvider::shared();
  QCoro::waitFor(theme.changeContentFont(font, true));
  QCoro::waitFor(theme.changeFontSize(size, true));
  QCoro::waitFor(theme.changeAppZoomRatio(zoom, true));
  // Alpha runs 0 to 255; 255 is full brightness.
  QCoro::waitFor(theme.changeTextAlpha(alpha));
}

// The character format a body block draws its first text with.
QTextCharFormat firstFormat(QQuickItem *text) {
  auto *document = text->property("textDocument").value<QQuickTextDocument *>();
  if (!document) return {};
  for (QTextBlock block = document->textDocument()->begin(); block.isValid(); block = block.next())
    if (!block.text().isEmpty()) return block.begin().fragment().charFormat();
  return {};
}

// First family in the format's list, or an empty string when the list is empty.
QString familyOf(QQuickItem *text) { return firstFormat(text).fontFamilies().toStringList().value(0); }

} // namespace

// Each row is a font, size and zoom; size times zoom over 18 is the scale checked later, e.g.
// Galada gives 30 × 1.5 / 18 = 2.5 and Hind Siliguri 12 × 0.5 / 18 ≈ 0.33.
void TestPostViewQml::bodyFollowsTheReadersText_data() {
  QTest::addColumn<QString>("font");
  QTest::addColumn<double>("size");
  QTest::addColumn<double>("zoom");
  QTest::addColumn<bool>("justify");
  QTest::newRow("Atma at 24") << "Atma" << 24.0 << 1.0 << false;
  QTest::newRow("Solaiman Lipi at zoom 1.5") << "SolaimanLipi" << 18.0 << 1.5 << false;
  QTest::newRow("Galada at 30 and zoom 1.5") << "Galada" << 30.0 << 1.5 << false;
  QTest::newRow("Hind Siliguri at 12 and zoom 0.5") << "HindSiliguri" << 12.0 << 0.5 << false;
  QTest::newRow("brightness only") << "NotoSans" << 18.0 << 1.0 << false;
  QTest::newRow("justified") << "NotoSans" << 18.0 << 1.0 << true;
}

// Paragraphs, list items, quotes and table cells draw in the reader's font,
// size, colour and brightness, at every zoom: in a body made after the
// change and in one that was open while it happened.
void TestPostViewQml::bodyFollowsTheReadersText() {
  QFETCH(QString, font);
  QFETCH(double, size);
  QFETCH(double, zoom);
  QFETCH(bool, justify);
  // Starts from the baseline, so the "before" measurements do not depend on earlier tests.
  setReaderText(QStringLiteral("NotoSans"), 18, 1.0, 255);
  Post post;
  post.id = 7;
  post.site = QStringLiteral("velisto");
  post.postType = QStringLiteral("post");
  // The inline grey on the paragraph checks that the article's own colour is overridden.
  post.postContent = QStringLiteral(
      "<p style=\"color: #808080\">ভোরবেলা জানালা খুলে দিলে শহরের শব্দ ধীরে ধীরে ঘরে ঢোকে, আর পাতার ওপর আলো এসে পড়ে। "
      "সেই আলোয় বই পড়ার অভ্যাস তৈরি হয়।</p><ul><li>প্রথম কথা</li></ul>"
      "<blockquote><p>উদ্ধৃতি</p></blockquote><table><tr><td>ঘর</td></tr></table>");
  const QVariantMap properties{{QStringLiteral("post"), QVariant::fromValue(post)}};
  auto live = load("PostBody { width: 400 }", properties);
  QVERIFY(live);
  const QList<QQuickItem *> texts = itemsNamed(live.get(), QStringLiteral("postText"));
  // One text block each for the paragraph, the list, the quote and the table, in that order.
  QCOMPARE(texts.size(), 4); // paragraph, list, quote, table
  QCOMPARE(familyOf(texts.first()), QStringLiteral("NotoSans"));
  QCOMPARE(firstFormat(texts.first()).intProperty(QTextFormat::FontPixelSize), 18);
  // Height of the paragraph before the change, compared with its height after.
  const qreal before = texts.first()->implicitHeight();
  QVERIFY(before > 0);

  // Alpha 120 lets the check tell the reader's brightness apart from full opacity.
  setReaderText(font, size, zoom, 120);
  QCoro::waitFor(ThemeProvider::shared().changeJustifyContent(justify, true));
  // Made after the change, so its blocks are styled from the start, while "live" must restyle.
  auto fresh = load("PostBody { width: 400 }", properties);
  QVERIFY(fresh);
  const QList<QQuickItem *> freshTexts = itemsNamed(fresh.get(), QStringLiteral("postText"));
  QCOMPARE(freshTexts.size(), texts.size());
  // Both bodies are checked alike: the one open during the change and the one made after it.
  for (const QList<QQuickItem *> &body : {texts, freshTexts}) {
    // The open body restyles a few blocks at a time.
    QTRY_COMPARE(familyOf(body.last()), font);
    for (int i = 0; i < body.size(); ++i) {
      const QTextCharFormat format = firstFormat(body.at(i));
      QCOMPARE(familyOf(body.at(i)), font);
      // The article's own grey gives way to the reader's colour and brightness.
      QCOMPARE(format.foreground().color().rgb(), ThemeProvider::shared().palette().text().rgb());
      QCOMPARE(format.foreground().color().alpha(), 120);
      // Table cells keep the stylesheet's size; it follows the zoom.
      QCOMPARE(format.intProperty(QTextFormat::FontPixelSize), qRound((i == 3 ? 14 : size) * zoom));
    }
  }
  const qreal after = texts.first()->implicitHeight();
  QCOMPARE(freshTexts.first()->implicitHeight(), after);
  // With the scale above 1 the paragraph must grow by more than 15%, below 1 shrink by more than
  // 15%; at scale 1 the height is compared only for NotoSans, because another font at the same
  // size may lay out taller or shorter.
  const double scale = size * zoom / 18;
  if (scale > 1) QVERIFY2(after > before * 1.15, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
  else if (scale < 1) QVERIFY2(after < before * 0.85, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
  else if (font == u"NotoSans") QCOMPARE(after, before);
  // The paragraph's lines are laid out again, justified: the open body draws
  // as a body made justified from the start.
  QCOMPARE(texts.first()->property("horizontalAlignment").toInt(), justify ? int(Qt::AlignJustify) : int(Qt::AlignLeft));
  // Compares pixels: a body restyled to justified while open must draw the same as one built
  // justified.
  if (justify) {
    // Drawn in a window of its own, so the other views stay unshown.
    fresh.reset();
    live.reset();
    QQuickWindow window;
    window.resize(600, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Starts ragged, so the grab below holds the unjustified drawing.
    QCoro::waitFor(ThemeProvider::shared().changeJustifyContent(false, true));
    auto open = QmlTestHost::fromText(m_engine, window, "PostBody { width: 400 }", properties);
    QTRY_VERIFY(open->property("bodyModel").value<PostContentModel *>()->complete());
    const QImage ragged = window.grabWindow();
    QCoro::waitFor(ThemeProvider::shared().changeJustifyContent(true, true));
    // Waits until the open body has redrawn in the new alignment.
    QTRY_VERIFY(window.grabWindow() != ragged);
    const QImage drawnOpen = window.grabWindow();
    open.reset();
    // Built after the switch, so it is justified from the start; its grab must match the restyled
    // one.
    auto justified = QmlTestHost::fromText(m_engine, window, "PostBody { width: 400 }", properties);
    QTRY_VERIFY(justified->property("bodyModel").value<PostContentModel *>()->complete());
    QCOMPARE(window.grabWindow(), drawnOpen);
  }
  // Puts back left alignment and the baseline text for the tests that follow.
  QCoro::waitFor(ThemeProvider::shared().changeJustifyContent(false, true));
  setReaderText(QStringLiteral("NotoSans"), 18, 1.0, 255);
}

// A screen reader finds the article as text: headings, paragraphs, quotes,
// list items, table cells and captions, in reading order; each link is a
// tab stop of its own that Enter opens.
void TestPostViewQml::blocksReadAloudInOrder() {
  Post post;
  post.id = 8;
  post.site = QStringLiteral("velisto");
  post.postType = QStringLiteral("post");
  // The heading holds runs of spaces, an entity and a link with bold inside, so the expected text
  // shows spaces collapsed, "&amp;" read as "&" and the link's markup flattened.
  post.postContent = QStringLiteral(
      "<h2>প্রথম   অধ্যায়</h2><p>ভোরের আলো &amp; <a href=\"https://x.example/a\">পাখির <b>গান</b></a>।</p>"
      "<blockquote><p>উদ্ধৃতি এক</p></blockquote><ul><li>এক</li><li>দুই</li></ul>"
      "<table><caption>সারণি</caption><tr><td>ঘর ১</td><td>ঘর ২</td></tr></table>"
      "<figure><figcaption>ছবির কথা</figcaption></figure>"
      "<p>আরও পড়ুন: <a href=\"https://velisto.example/boi-porar-obhyas/\">বই পড়ার অভ্যাস</a></p>\n");
  auto view = load("PostBody { width: 400 }", {{QStringLiteral("post"), QVariant::fromValue(post)}});
  QVERIFY(view);
  QStringList read;
  for (QQuickItem *text : itemsNamed(view.get(), QStringLiteral("postText"))) {
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(text);
    QVERIFY(accessible);
    // Roles other than heading and paragraph are written as their number, so a wrong role shows in
    // the failure.
    const QString role = accessible->role() == QAccessible::Heading     ? QStringLiteral("heading")
                         : accessible->role() == QAccessible::Paragraph ? QStringLiteral("paragraph")
                                                                        : QString::number(accessible->role());
    read << role + QStringLiteral(": ") + accessible->text(QAccessible::Name);
  }
  // List items, and a table's caption and cells, are read as one text with a line break between
  // parts.
  const QStringList expected{
      QStringLiteral("heading: প্রথম অধ্যায়"),
      QStringLiteral("paragraph: ভোরের আলো & পাখির গান।"),
      QStringLiteral("paragraph: উদ্ধৃতি এক"),
      QStringLiteral("paragraph: এক\nদুই"),
      QStringLiteral("paragraph: সারণি\nঘর ১\nঘর ২"),
      QStringLiteral("paragraph: ছবির কথা"),
      QStringLiteral("paragraph: আরও পড়ুন: বই পড়ার অভ্যাস"),
  };
  QCOMPARE(read, expected);

  const QList<QQuickItem *> links = itemsNamed(view.get(), QStringLiteral("postLink"));
  // One stop per link: the one in the first paragraph and the one in the last.
  QCOMPARE(links.size(), 2);
  QVERIFY(links.first()->activeFocusOnTab());
  QAccessibleInterface *link = QAccessible::queryAccessibleInterface(links.first());
  QCOMPARE(link->role(), QAccessible::Link);
  QCOMPARE(link->text(QAccessible::Name), QStringLiteral("পাখির গান"));
  // The press action is what lets assistive technology open the link.
  QVERIFY(link->actionInterface() && link->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  // The stop sits over the link's words, inside its paragraph.
  QVERIFY(links.first()->width() > 10 && links.first()->height() > 10);
  // The link follows other words in its paragraph, so its stop starts to the right of the
  // paragraph's left edge.
  QVERIFY(links.first()->x() > 0);
  // A restyle keeps the stop (and a focus on it).
  QCoro::waitFor(ThemeProvider::shared().changeFontSize(22, true));
  // The same item pointer after a restyle means the stop was kept rather than rebuilt, so focus on
  // it survives.
  QTRY_VERIFY(itemsNamed(view.get(), QStringLiteral("postLink")).first() == links.first());
  QCoro::waitFor(ThemeProvider::shared().changeFontSize(18, true));
}

// Each row gives the author's nicename and post type, and what the card should show: the author
// row, the archive name, an excerpt and the reading time.
void TestPostViewQml::cardPieces_data() {
  QTest::addColumn<QString>("nicename");
  QTest::addColumn<QString>("type");
  QTest::addColumn<bool>("authorRow");
  QTest::addColumn<QString>("archiveName");
  QTest::addColumn<bool>("excerpt");
  QTest::addColumn<QString>("estimated");
  QTest::newRow("post by an author") << "rahim" << "post" << true << "রহিম উদ্দিন" << true << "7 MIN READ";
  QTest::newRow("poster by admin") << "admin" << "poster" << false << "রহিম উদ্দিন" << false << "";
  QTest::newRow("unknown author") << "not-found" << "history" << false << "" << true << "7 MIN READ";
}

void TestPostViewQml::cardPieces() {
  QFETCH(QString, nicename);
  QFETCH(QString, type);
  QFETCH(bool, authorRow);
  QFETCH(QString, archiveName);
  QFETCH(bool, excerpt);
  QFETCH(QString, estimated);
  Post post;
  post.id = 5;
  post.site = QStringLiteral("velisto");
  post.postType = type;
  post.postDate = QStringLiteral("2025-12-26T10:00:00");
  post.postEstimated = 7;
  post.postContent = QStringLiteral("<p>ভোরবেলা জানালা খুলে দিলে</p>");
  post.thumbnailUrl = m_pictures.origin() + QStringLiteral("/t.png");
  // Author id 2 with a display name; only the nicename varies between rows.
  post.author = Author{2, QStringLiteral("রহিম উদ্দিন"), nicename};
  // Every card piece sits in one column bound to the same post, so a single load checks all of
  // them.
  auto view = load("Column { width: 400; property var post\n"
                   "PostCardAuthor { width: parent.width; post: parent.post; alignment: Qt.AlignHCenter }\n"
                   "PostCardAuthorArchive { width: parent.width; post: parent.post; paddingTop: 5 }\n"
                   "PostCardImage { width: parent.width; post: parent.post; horizontal: true }\n"
                   "PostCardImage { width: parent.width; post: parent.post; horizontal: false }\n"
                   "PostCardExcerpt { width: parent.width; post: parent.post; length: 14; maxLines: 2 }\n"
                   "Row { PostCardDate { post: parent.parent.post } PostCardEstimated { post: parent.parent.post } } }",
                   {{QStringLiteral("post"), QVariant::fromValue(post)}});
  QVERIFY(view);
  const QList<QQuickItem *> names = itemsNamed(view.get(), QStringLiteral("authorName"));
  QStringList shown;
  for (QQuickItem *name : names) shown << name->property("text").toString();
  QStringList expectedNames;
  if (authorRow) expectedNames << QStringLiteral("রহিম উদ্দিন");
  if (!archiveName.isEmpty()) expectedNames << archiveName;
  // Names appear in column order: the author row first, then the archive line.
  QCOMPARE(shown, expectedNames);
  const QList<QQuickItem *> excerpts = itemsNamed(view.get(), QStringLiteral("excerpt"));
  QCOMPARE(excerpts.size(), excerpt ? 1 : 0);
  // The first 14 UTF-16 units, "ভোরবেলা জানালা", are kept and an ellipsis follows.
  if (excerpt) QCOMPARE(excerpts.first()->property("text").toString(), QStringLiteral("ভোরবেলা জানালা..."));
  // The stored date is shown as month name, day and year.
  QCOMPARE(itemsNamed(view.get(), QStringLiteral("dateLine")).first()->property("textStr").toString(),
           QStringLiteral("December 26, 2025"));
  const QList<QQuickItem *> times = itemsNamed(view.get(), QStringLiteral("estimatedLine"));
  QCOMPARE(times.size(), estimated.isEmpty() ? 0 : 1);
  // A reading time of 7 appears as "7 MIN READ".
  if (!estimated.isEmpty()) QCOMPARE(times.first()->property("textStr").toString(), estimated);
  const QList<QQuickItem *> thumbnails = itemsNamed(view.get(), QStringLiteral("thumbnail"));
  QCOMPARE(thumbnails.size(), 2);
  // The horizontal card image is a 100 by 100 square.
  QCOMPARE(thumbnails.at(0)->width(), 100.0);
  QCOMPARE(thumbnails.at(0)->height(), 100.0);
  // The vertical image fills the 400 width at a height of 250, a width-to-height ratio of 1.6.
  QCOMPARE(thumbnails.at(1)->width(), 400.0);
  QCOMPARE(thumbnails.at(1)->height(), 250.0);
  // Both thumbnails must load from the loopback server.
  QTRY_COMPARE(itemsNamed(view.get(), QStringLiteral("postImage")).size(), 2);
}

// A long article opens with its first blocks and builds the rest in the
// frames after; then every block is there, in reading order.
void TestPostViewQml::longBodyBuildsInSteps() {
  Post post = samplePost(1001);
  QString html;
  // Two hundred numbered paragraphs, so order and completeness can be checked one by one.
  for (int i = 0; i < 200; ++i) html += QStringLiteral("<p>অনুচ্ছেদ %1: নদীর ধারে একটি গ্রাম।</p>").arg(i);
  post.postContent = html;
  auto view = load("PostBody { width: 500 }", {{QStringLiteral("post"), QVariant::fromValue(post)}});
  QVERIFY(view);
  auto *model = view->property("bodyModel").value<PostContentModel *>();
  QVERIFY(model);
  // The model holds every row at once; only the items are made in steps.
  QCOMPARE(model->count(), 200);
  const qsizetype first = itemsNamed(view.get(), QStringLiteral("postText")).size();
  // Right after loading, at least the first batch exists but not all 200.
  QVERIFY2(first >= PostContentModel::kFirstRows && first < 200, qPrintable(QString::number(first)));
  // Checked before any wait, so the test fails if the body built everything at once.
  QVERIFY(!model->complete());
  QTRY_VERIFY(model->complete());
  view->ensurePolished();
  const QList<QQuickItem *> texts = itemsNamed(view.get(), QStringLiteral("postText"));
  QCOMPARE(texts.size(), 200);
  qreal lastY = -1;
  for (int i = 0; i < texts.size(); ++i) {
    QCOMPARE(QAccessible::queryAccessibleInterface(texts[i])->text(QAccessible::Name),
             QStringLiteral("অনুচ্ছেদ %1: নদীর ধারে একটি গ্রাম।").arg(i));
    const qreal y = texts[i]->mapToItem(view.get(), QPointF(0, 0)).y();
    // Each block must sit strictly below the one before, so none are missing, reordered or
    // overlapping.
    QVERIFY(y > lastY);
    lastY = y;
  }
}

namespace {

// Answers 404 until it is told that the picture has arrived, then a PNG.
class LatePictureServer : public QObject {
public:
  LatePictureServer() {
    // A 60 by 40 picture encoded once into m_png and served on every request after "arrived" is
    // set.
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QBuffer buffer(&m_png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Each read counts one request and answers with a complete response, whose Content-Length
        // is the body size, then closes the connection.
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          socket->readAll();
          ++requests;
          const QByteArray body = arrived ? m_png : QByteArray("not yet");
          socket->write(QByteArray(arrived ? "HTTP/1.1 200 OK\r\nContent-Type: image/png"
                                           : "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain") +
                        "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
          socket->disconnectFromHost();
        });
        // Sockets delete themselves once the client side has disconnected.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    // Port 0 lets the system pick a free port; origin() reads it back.
    m_server.listen(QHostAddress::LocalHost, 0);
  }
  QString origin() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_server.serverPort()); }
  // Set by the test to switch answers from 404 to the picture.
  bool arrived = false;
  // Counted per readyRead, which the test reads to see how often the picture was fetched.
  int requests = 0;

private:
  QTcpServer m_server;
  QByteArray m_png;
};

} // namespace

// A picture that failed because it was not there yet shows once a sync
// ends; one that loaded is not fetched again.
void TestPostViewQml::failedPictureLoadsAgainAfterSync() {
  LatePictureServer late;
  // The aliases let the property map set each image's source when the column is made.
  auto view = load("Column { width: 300\n"
                   "  property alias lateSource: lateImage.source\n"
                   "  property alias fineSource: fineImage.source\n"
                   "  PostBodyImage { id: lateImage; objectName: 'late'; width: 300 }\n"
                   "  PostBodyImage { id: fineImage; objectName: 'fine'; width: 300 } }",
                   {{QStringLiteral("lateSource"), QUrl(late.origin() + QStringLiteral("/late.png"))},
                    {QStringLiteral("fineSource"), QUrl(m_pictures.origin() + QStringLiteral("/fine.png"))}});
  QVERIFY(view);
  QQuickItem *lateBox = itemsNamed(view.get(), QStringLiteral("late")).first();
  QQuickItem *fineBox = itemsNamed(view.get(), QStringLiteral("fine")).first();
  QTRY_VERIFY(!itemsNamed(lateBox, QStringLiteral("postImageError")).isEmpty());
  QTRY_VERIFY(!itemsNamed(fineBox, QStringLiteral("postImage")).isEmpty());
  // The fine picture's source, kept to show that the sync does not reload it.
  const QUrl fineShown = fineBox->findChild<QQuickItem *>(QStringLiteral("postImage"))->property("source").toUrl();
  late.arrived = true;
  // Ending a sync after the picture arrives is what makes the failed one load again.
  PictureRetry::shared().syncEnded();
  QTRY_VERIFY(!itemsNamed(lateBox, QStringLiteral("postImage")).isEmpty());
  QVERIFY(itemsNamed(lateBox, QStringLiteral("postImageError")).isEmpty());
  // One failed request, then one retry after the sync, and no more.
  QCOMPARE(late.requests, 2);
  QCOMPARE(fineBox->findChild<QQuickItem *>(QStringLiteral("postImage"))->property("source").toUrl(), fineShown);
  // The failed first load left a warning that cleanup would otherwise count.
  g_qmlWarnings.removeIf([](const QString &warning) { return warning.contains(QStringLiteral("/late.png")); });
}

// What a sync changed between two states of a post: its thumbnail, and its
// body's pictures one by one while the body holds as many.
void TestPostViewQml::movedPictures_data() {
  QTest::addColumn<QString>("thumbBefore");
  QTest::addColumn<QString>("thumbAfter");
  QTest::addColumn<QString>("bodyBefore");
  QTest::addColumn<QString>("bodyAfter");
  QTest::addColumn<QStringList>("moves"); // "from -> to"
  // "old.test" sources stand for what was stored before the sync, the loopback ones for what it
  // stored after.
  const QString a = QStringLiteral("https://old.test/a.jpg"), b = QStringLiteral("https://old.test/b.jpg");
  const QString a2 = QStringLiteral("http://127.0.0.1:9/a.png"), b2 = QStringLiteral("http://127.0.0.1:9/b.png");
  // Each body is a short paragraph followed by one picture with the given source.
  const auto img = [](const QString &src) { return QStringLiteral("<p>x</p><img src=\"") + src + QStringLiteral("\"/>"); };
  QTest::newRow("nothing changed") << a << a << img(b) << img(b) << QStringList();
  QTest::newRow("thumbnail moved") << a << a2 << QString() << QString() << QStringList{a + " -> " + a2};
  QTest::newRow("thumbnail removed") << a << QString() << QString() << QString() << QStringList();
  QTest::newRow("thumbnail added") << QString() << a2 << QString() << QString() << QStringList();
  QTest::newRow("body picture moved") << a << a << img(b) << img(b2) << QStringList{b + " -> " + b2};
  QTest::newRow("both moved") << a << a2 << img(b) << img(b2) << QStringList{a + " -> " + a2, b + " -> " + b2};
  // When the bodies hold different numbers of pictures, none are matched up.
  QTest::newRow("body holds another count") << a << a << img(b) << img(b2) + img(a2) << QStringList();
  // A source that cannot be loaded as a picture gives no move.
  QTest::newRow("unloadable source") << QStringLiteral("javascript:x") << a2 << QString() << QString() << QStringList();
}

void TestPostViewQml::movedPictures() {
  QFETCH(QString, thumbBefore);
  QFETCH(QString, thumbAfter);
  QFETCH(QString, bodyBefore);
  QFETCH(QString, bodyAfter);
  QFETCH(QStringList, moves);
  Post before;
  before.site = QStringLiteral("velisto");
  before.id = 1;
  before.thumbnailUrl = thumbBefore;
  before.postContent = bodyBefore;
  // After starts as a copy of before, so only the thumbnail and body differ between them.
  Post after = before;
  after.thumbnailUrl = thumbAfter;
  after.postContent = bodyAfter;
  // Maps each old picture address to the one that replaced it.
  const QHash<QUrl, QUrl> found = PictureRetry::movedPictures(before, after);
  QStringList shown;
  for (auto it = found.cbegin(); it != found.cend(); ++it) shown << it.key().toString() + " -> " + it.value().toString();
  // A QHash has no set order, so both lists are sorted before comparing.
  shown.sort();
  moves.sort();
  QCOMPARE(shown, moves);
}

// A card that holds its post as read before the sync, whose picture the
// sync moved, shows the stored picture; a post read again is not read again
// until the next sync, so a picture that is simply missing causes no loop.
void TestPostViewQml::staleCardFollowsTheStoredPicture() {
  const QString stored = m_pictures.origin() + QStringLiteral("/stored-1002.png");
  // Stores a new thumbnail for post 1002, as a sync would have done.
  QVERIFY(QCoro::waitFor(Repo::shared().dbMain->execute(
                             QStringLiteral("UPDATE posts SET thumbnail_url = ? WHERE site = 'velisto' AND ID = 1002"),
                             {stored}))
              .ok());
  Post stale = samplePost(1002);
  const QString old = m_pictures.origin() + QStringLiteral("/missing-old-1002.png");
  // The card holds an older copy whose thumbnail the server does not have.
  stale.thumbnailUrl = old;
  auto view = load("PostCardImage { width: 400; horizontal: true }", {{QStringLiteral("post"), QVariant::fromValue(stale)}});
  QVERIFY(view);
  QQuickItem *image = view->findChild<QQuickItem *>(QStringLiteral("postImage"));
  QVERIFY(image);
  QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
  // The fragment is stripped before comparing, so only the address counts.
  QCOMPARE(image->property("source").toUrl().adjusted(QUrl::RemoveFragment), QUrl(stored));
  // The card learned the stored address by reading the post again.
  QCOMPARE(PictureRetry::shared().current(QUrl(old)), QUrl(stored));

  // Noted again before the next sync: not read again.
  QSignalSpy moves(&PictureRetry::shared(), &PictureRetry::movesChanged);
  Post staler = stale;
  staler.thumbnailUrl = m_pictures.origin() + QStringLiteral("/missing-older-1002.png");
  PictureRetry::shared().notePost(QVariant::fromValue(staler));
  // Gives time for any read that might wrongly start.
  QTest::qWait(200);
  QCOMPARE(moves.count(), 0);
  // With no read, the address is left as it was.
  QCOMPARE(PictureRetry::shared().current(QUrl(staler.thumbnailUrl)), QUrl(staler.thumbnailUrl));
  // After the next sync it is.
  PictureRetry::shared().syncEnded();
  PictureRetry::shared().notePost(QVariant::fromValue(staler));
  QTRY_COMPARE(PictureRetry::shared().current(QUrl(staler.thumbnailUrl)), QUrl(stored));
  g_qmlWarnings.removeIf([](const QString &warning) { return warning.contains(QStringLiteral("/missing-old")); });
}

// The application zoom scales every text of the article, headings too.
void TestPostViewQml::headingsFollowTheZoom() {
  ThemeProvider &theme = ThemeProvider::shared();
  // Saved so the test can put back the zoom it found.
  const double zoom = theme.appZoomRatio();
  Post post = samplePost(1001);
  post.postContent = QStringLiteral("<h2>একটি শিরোনাম</h2><p>নদীর ধারে একটি গ্রাম।</p>");
  // Sets the zoom, builds a fresh body and returns, for each text block, the size of the last
  // fragment in its first block: the pixel size, or the point size at 96 per inch, e.g. 12 pt × 96
  // / 72 = 16 px.
  auto sizes = [&](double ratio) {
    QCoro::waitFor(theme.changeAppZoomRatio(ratio, true));
    auto view = load("PostBody { width: 500 }", {{QStringLiteral("post"), QVariant::fromValue(post)}});
    QList<qreal> found;
    for (QQuickItem *text : itemsNamed(view.get(), QStringLiteral("postText"))) {
      auto *document = text->property("textDocument").value<QQuickTextDocument *>();
      const QTextBlock block = document->textDocument()->firstBlock();
      QFont font = block.charFormat().font();
      for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) font = it.fragment().charFormat().font();
      found << (font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72);
    }
    return found;
  };
  const QList<qreal> plain = sizes(1.0);
  const QList<qreal> zoomed = sizes(1.5);
  QCoro::waitFor(theme.changeAppZoomRatio(zoom, true));
  QCOMPARE(plain.size(), 2);
  QCOMPARE(zoomed.size(), 2);
  // Zoom 1.5 must scale each size by 1.5, within 0.06 to allow for rounding.
  for (int i = 0; i < 2; ++i)
    QVERIFY2(qAbs(zoomed[i] / plain[i] - 1.5) < 0.06, qPrintable(QStringLiteral("%1: %2 -> %3").arg(i).arg(plain[i]).arg(zoomed[i])));
  // The heading stays above the body at every zoom.
  QVERIFY(zoomed[0] > zoomed[1]);
}


// A full sample post as the reader lays it out; run under xvfb-run with
// VELISTO_SHOT_DIR set to look at it.
void TestPostViewQml::screenshot() {
  const QString dir = qEnvironmentVariable("VELISTO_SHOT_DIR");
  // Without the directory the test is skipped, so normal runs write no files.
  if (dir.isEmpty()) QSKIP("VELISTO_SHOT_DIR is not set");
  // Two sample posts, each saved as its own picture.
  for (const qint64 id : {qint64(1001), qint64(998)}) {
    Post post = samplePost(id);
    // Builds a reader page: the title, author, date and reading time, the thumbnail unless empty,
    // then the body.
    auto view = load("Rectangle { width: 600; height: column.implicitHeight + 40; color: ThemeProvider.palette.background\n"
                     "property var post\n"
                     "Column { id: column; x: 25; y: 20; width: 550; spacing: 5\n"
                     "VText { width: parent.width; text: parent.parent.post.postTitle; styleKey: \"h2\"; "
                     "fontFamily: ThemeProvider.contentFont; fontSize: ThemeProvider.fontSize * 1.3; fontWeight: 700; "
                     "align: Text.AlignHCenter; useSelectableText: true }\n"
                     "PostCardAuthor { width: parent.width; post: parent.parent.post; alignment: Qt.AlignHCenter }\n"
                     "Row { anchors.horizontalCenter: parent.horizontalCenter; spacing: 10\n"
                     "PostCardDate { post: parent.parent.parent.post } PostCardEstimated { post: parent.parent.parent.post } }\n"
                     "PostCardImage { width: parent.width; post: parent.parent.post; horizontal: false; "
                     "hide: parent.parent.post.thumbnailUrl === \"\" }\n"
                     "PostBody { width: parent.width; post: parent.parent.post } } }",
                     {{QStringLiteral("post"), QVariant::fromValue(post)}});
    QVERIFY(view);
    m_window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    // Waits until every picture has finished loading or failed.
    QTRY_VERIFY(itemsNamed(view.get(), QStringLiteral("postImagePlaceholder")).isEmpty());
    // The window grows to the full page height so the grab holds the whole article.
    m_window.resize(600, int(view->height()));
    // A short wait lets the resized window draw before it is grabbed.
    QTest::qWait(500);
    const QImage shot = m_window.grabWindow();
    QDir().mkpath(dir);
    // Saved as post_<id>.png in the chosen directory.
    QVERIFY(shot.save(dir + QStringLiteral("/post_") + QString::number(id) + QStringLiteral(".png")));
  }
}

// Supplies main(), which builds the application object and runs the private slots in order, with
// initTestCase first and cleanup after each test.
QTEST_MAIN(TestPostViewQml)
#include "tst_post_view_qml.moc"
