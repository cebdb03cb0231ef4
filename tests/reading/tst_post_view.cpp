/*
 * Tests for the article reader: `PostContent` turns post HTML into typed blocks and marks search
 * hits, `PostContentModel` serves those blocks as rows styled by `ThemeProvider`,
 * `PostReadingDocument` joins them into one caret- and screen-reader-readable text, and
 * `PostViews` derives the card fields (author, excerpt, date, reading time, thumbnail).
 * `initTestCase` must run first: it loads user preferences, installs the sample databases into
 * `m_dir` and replaces the system opener with one that appends every opened target as a line of
 * the file at `m_record`. `init` runs before each test and each data row; it resets the router to
 * its initial route and deletes that record, so router depth and the opened list start fresh. Each
 * `_data` slot fills a table that the slot of the same name reads row by row with `QFETCH`.
 */
#include "recording_opener.h"
#include "stdout_capture.h"
#include "test_await.h"
#include "test_content_db.h"
#include "test_env.h"

#include "reading/article/post_content.h"
#include "reading/article/post_content_model.h"
#include "reading/article/post_reading_document.h"
#include "reading/article/post_views.h"
#include "shell/app_router.h"
#include "shell/provider/theme_provider.h"
#include "store/constants/const.h"
#include "store/helper/methods_db.h"
#include "store/helper/os_specific.h"
#include "store/helper/user_pref.h"

#include <QAccessible>
#include <QFile>
#include <QKeyEvent>
#include <QSet>
#include <QSignalSpy>
#include <QTextBoundaryFinder>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

namespace {

// Builds a post with fixed id 7, a Bengali title, an ISO date string and an author whose nicename
// is `rahim`. Tests then change the author, type, site or date to pick the branch they exercise.
Post makePost(const QString &site = QStringLiteral("velisto"), const QString &type = QStringLiteral("post"),
              const QString &content = QString()) {
  Post post;
  post.id = 7;
  post.site = site;
  post.postType = type;
  post.postTitle = QStringLiteral("শিরোনাম");
  post.postDate = QStringLiteral("2025-12-26T10:00:00");
  post.postContent = content;
  post.author = Author{3, QStringLiteral("রহিম উদ্দিন"), QStringLiteral("rahim")};
  return post;
}

// One line per block: kind, payload and " [quote]" for quotation blocks.
QStringList summary(const QList<PostContentBlock> &blocks) {
  // Lets a whole block list be compared with one `QCOMPARE` against a list of strings.
  QStringList lines;
  for (const PostContentBlock &block : blocks) {
    // Kinds other than the four with a payload (`sep`, `empty`) appear as the bare kind, which is
    // how `sep` and `empty` rows are written in the expected lists.
    QString line = block.kind;
    if (block.kind == u"text") line += QLatin1Char(':') + block.html;
    else if (block.kind == u"image") line += QLatin1Char(':') + block.imageUrl.toString();
    else if (block.kind == u"video") line += QLatin1Char(':') + block.videoId + QLatin1Char(' ') + block.imageUrl.toString();
    else if (block.kind == u"frame") line += QLatin1Char(':') + block.src;
    // The quote flag is added after the payload, so a quoted text block reads
    // `text:<blockquote>... [quote]`.
    if (block.inQuote) line += QStringLiteral(" [quote]");
    lines << line;
  }
  return lines;
}

// A reading document over a post of that content, under that header; the
// post and the model stay, to be changed by the test.
struct Reading {
  // Tests edit this post and hand it to `model.setPost` again to switch the document to a new
  // text.
  Post post;
  PostContentModel model;
  PostReadingDocument document;
  // The order matters: the model gets its post before the document is attached to it, and the
  // header comes last. As `readingCaret` shows, neither step builds the text.
  Reading(qint64 id, const QString &content, const QStringList &header) {
    post.id = id;
    post.site = QStringLiteral("velisto");
    post.postContent = content;
    model.setPost(post);
    document.setModel(&model);
    document.setHeader(header);
  }
};

// Markers that `PostContent::highlight` puts around each match; the highlight rows build their
// expected HTML from them.
const QString kMark = PostContent::kHighlightOpen;
const QString kEnd = PostContent::kHighlightClose;

} // namespace

// Each private slot is one test function. Qt Test runs `initTestCase` once, `init` before every
// test or data row, and `cleanupTestCase` at the end.
class TestPostView : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();

  void blocks_data();
  void blocks();
  void readingText_data();
  void readingText();
  void readingCaret();
  void readingLanguages_data();
  void readingLanguages();
  void readingWordsAndEnd();
  void readingDigitsReachTheBusAsAscii();
  void imageErrorsAreLogged();
  void hostileInputEnds_data();
  void hostileInputEnds();
  void highlight_data();
  void highlight();

  void modelFollowsTheTheme();
  void longBodyRestylesEveryBlock();
  void linksGoThroughTheLinkHandler();

  void authorRow_data();
  void authorRow();
  void authorLabel_data();
  void authorLabel();
  void authorTap();
  void excerpt_data();
  void excerpt();
  void dates_data();
  void dates();
  void readingTime_data();
  void readingTime();
  void thumbnail();

private:
  // Holds the sample databases and the opener's record file. Being a member, it lives for the
  // whole run and is removed with the test object.
  QTemporaryDir m_dir;
  // Path filled in by `installRecordingOpener`. Tests read the file back as newline-separated
  // targets, one per open.
  QString m_record;
};

void TestPostView::initTestCase() {
  QVERIFY(m_dir.isValid());
  // `QCoro::waitFor` blocks until the coroutine finishes, so preferences are loaded before the
  // databases are installed.
  QCoro::waitFor(UserPref::shared().initFromMain());
  // The returned optional holds an error message; an empty optional means success, and `QVERIFY2`
  // prints the message otherwise.
  const std::optional<QString> error = useSampleDatabases(m_dir, true);
  QVERIFY2(!error, qPrintable(error.value_or(QString())));

  // From here on, external opens write to `m_record` instead of launching anything.
  const std::optional<QString> openerError = installRecordingOpener(m_dir, &m_record);
  QVERIFY2(!openerError, qPrintable(openerError.value_or(QString())));
}

// Puts the desktop opener back so the override ends with the test run.
void TestPostView::cleanupTestCase() { OsSpecific::setOpenerForTest(QStringLiteral("xdg-open")); }

void TestPostView::init() {
  // A fresh router has depth 1. `authorTap` and `linksGoThroughTheLinkHandler` count pushed routes
  // from there.
  AppRouter::resetForTest();
  AppRouter::shared().reportInitialRoute();
  // Without this, opens from an earlier test would stay in the file and break the exact counts of
  // 2 and 3 in `linksGoThroughTheLinkHandler`.
  QFile::remove(m_record);
}

// Rows give post HTML and the lines it reads as. Each line is `row: text`, with row -1 for the
// header and otherwise the index of the block the line came from.
void TestPostView::readingText_data() {
  QTest::addColumn<QString>("html");
  // The header passed in the test has only one non-empty entry, so -1 appears once in every
  // expected list.
  QTest::addColumn<QStringList>("expected"); // "row: text", -1 for the header

  const QString title = QStringLiteral("-1: শিরোনাম");
  // Heading, linked paragraph and quotation are three blocks. The link's text reads inline with no
  // trace of its address.
  QTest::newRow("heading, paragraph and quote in order")
      << QStringLiteral("<h2>প্রথম অধ্যায়</h2><p>ভোরের <a href=\"https://x.example/\">আলো</a>।</p>"
                        "<blockquote><p>উদ্ধৃতি</p></blockquote>")
      << QStringList{title, QStringLiteral("0: প্রথম অধ্যায়"), QStringLiteral("1: ভোরের আলো।"),
                     QStringLiteral("2: উদ্ধৃতি")};
  // Items of one list share its block row. The second list counts from its `start` of 4, and
  // bullet items read with no marker.
  QTest::newRow("ordered lists read with their numbers, from their start")
      << QStringLiteral("<ol><li>এক</li><li>দুই</li></ol><ol start=\"4\"><li>চার</li></ol><ul><li>ফুল</li></ul>")
      << QStringList{title, QStringLiteral("0: 1. এক"), QStringLiteral("0: 2. দুই"), QStringLiteral("1: 4. চার"),
                     QStringLiteral("2: ফুল")};
  // The inner list restarts at 1 and the outer one goes on at 2 afterwards. All four lines keep
  // row 0 because the nested list is inside the same block.
  QTest::newRow("a list inside a list counts on its own")
      << QStringLiteral("<ol><li>এক<ol><li>ক</li><li>খ</li></ol></li><li>দুই</li></ol>")
      << QStringList{title, QStringLiteral("0: 1. এক"), QStringLiteral("0: 1. ক"), QStringLiteral("0: 2. খ"),
                     QStringLiteral("0: 2. দুই")};
  // The double space in the alt text collapses to one. A figure gives an image row 0 and a caption
  // row 1, and an image without alt reads just `Image`.
  QTest::newRow("images read their description, captions follow")
      << QStringLiteral("<figure><img src=\"https://media.velisto.example/a.jpg\" alt=\"নদীর  ঘাট\">"
                        "<figcaption>ছবির কথা</figcaption></figure><img src=\"https://media.velisto.example/b.jpg\">")
      << QStringList{title, QStringLiteral("0: Image: নদীর ঘাট"), QStringLiteral("1: ছবির কথা"),
                     QStringLiteral("2: Image")};
  // Rows run ক 0, separator 1, YouTube video 2, other frame 3 (read as its address), bare `<img>`
  // 4 and খ 5. Block 4 gives no line, so the row numbers skip from 3 to 5.
  QTest::newRow("separator, video, frame; an empty element reads nothing")
      << QStringLiteral("<p>ক</p><sep></sep><iframe src=\"https://www.youtube.com/embed/dQw4w9WgXcQ\"></iframe>"
                        "<iframe src=\"https://video.example/embed/1\"></iframe><img><p>খ</p>")
      << QStringList{title, QStringLiteral("0: ক"), QStringLiteral("1: * * *"), QStringLiteral("2: Video"),
                     QStringLiteral("3: https://video.example/embed/1"), QStringLiteral("5: খ")};
}

// The article reads as one text: the header, then every block in order,
// one line per paragraph, item, cell or caption.
void TestPostView::readingText() {
  // Each line's `start` is checked as well as its text, so the document's text must be exactly the
  // lines joined by single newlines.
  QFETCH(QString, html);
  QFETCH(QStringList, expected);
  StdoutCapture quiet; // an img without attributes logs its error
  // Uses the same rendering path the model uses, then builds lines without a document object.
  const QList<PostContentBlock> blocks = PostContent::render(html, std::nullopt, QStringLiteral("velisto"));
  // Empty header lines (a hidden author) are left out.
  const QList<PostReadingDocument::Line> lines =
      PostReadingDocument::lines({QStringLiteral("শিরোনাম"), QString()}, blocks);
  // Worked example: the title শিরোনাম is 7 UTF-16 units, so the first body line must start at 8 (7
  // plus one newline).
  QStringList read;
  int start = 0;
  for (const PostReadingDocument::Line &line : lines) {
    read << QString::number(line.row) + QStringLiteral(": ") + line.text;
    QCOMPARE(line.start, start);
    start += int(line.text.size()) + 1;
  }
  // Compared after the loop, so a missing or extra line shows as a list difference rather than an
  // index error.
  QCOMPARE(read, expected);
}

// The caret moves by lines, characters, to the ends with Ctrl+Home and
// Ctrl+End and from a screen reader; each move is told on the bus.
void TestPostView::readingCaret() {
  // Content gives a paragraph, a two-item list and a paragraph: four body lines under two header
  // lines.
  Post post;
  post.id = 5;
  post.site = QStringLiteral("velisto");
  post.postContent = QStringLiteral("<p>ক</p><ol><li>এক</li><li>দুই</li></ol><p>শেষ</p>");
  PostContentModel model;
  model.setPost(post);
  PostReadingDocument document;
  // The page hands the model and the header over one by one: the text is built once.
  QSignalSpy built(&document, &PostReadingDocument::textChanged);
  document.setModel(&model);
  document.setHeader({QStringLiteral("শিরোনাম")});
  document.setHeader({QStringLiteral("শিরোনাম"), QStringLiteral("লেখক")});
  // Three setup calls and no build yet, so the text is built lazily.
  QCOMPARE(built.count(), 0);
  // The first read builds the text: header lines, then each block's lines, with list items
  // numbered.
  QCOMPARE(document.text(), QStringLiteral("শিরোনাম\nলেখক\nক\n1. এক\n2. দুই\nশেষ"));
  // Exactly one `textChanged`, from that first `text()`.
  QCOMPARE(built.count(), 1);

  // Static because `installUpdateHandler` takes a plain function pointer, so the lambda cannot
  // capture a local list.
  static QList<int> moves;
  moves.clear();
  QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
    if (event->type() == QAccessible::TextCaretMoved)
      moves << static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition();
  });
  // Sends the key straight to the document object, since this GUI-less run has no window. The
  // result says whether the document handled the key; an unaccepted key goes on to the page.
  const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&document, &event);
    return event.isAccepted();
  };
  // Maps the caret offset to its reading line through `lineAt`, so the checks compare text rather
  // than raw offsets.
  const auto lineText = [&] { return document.readingLines().at(document.lineAt(document.cursorPosition())).text; };
  // Down and Up move the caret a line at a time (not drawn: a line of the
  // text), each line in turn; Left and Right by a character.
  QStringList down;
  // The text has six lines and the caret starts on the first. Presses one to five reach লেখক
  // through শেষ; the sixth stays on শেষ and is still accepted.
  for (int i = 0; i < 6; ++i) {
    QVERIFY(press(Qt::Key_Down));
    down << lineText();
  }
  QCOMPARE(down, (QStringList{QStringLiteral("লেখক"), QStringLiteral("ক"), QStringLiteral("1. এক"),
                              QStringLiteral("2. দুই"), QStringLiteral("শেষ"), QStringLiteral("শেষ")}));
  // After Up the caret is at the start of `2. দুই`, offset 21 in the 31-unit text.
  QVERIFY(press(Qt::Key_Up));
  QCOMPARE(lineText(), QStringLiteral("2. দুই"));
  // From offset 21, Right gives 22 and two Lefts give 20. Offset 20 is the newline that ends `1.
  // এক`, so Left crosses line ends.
  const int lineStart = document.cursorPosition();
  QVERIFY(press(Qt::Key_Right));
  QCOMPARE(document.cursorPosition(), lineStart + 1);
  QVERIFY(press(Qt::Key_Left));
  // This second Left is the one that moves past the line start.
  QVERIFY(press(Qt::Key_Left));
  QCOMPARE(document.cursorPosition(), lineStart - 1);
  QVERIFY(press(Qt::Key_Home, Qt::ControlModifier));
  // Up on the first line is still accepted and leaves the caret at 0.
  QVERIFY(press(Qt::Key_Up)); // the first line holds
  QCOMPARE(document.cursorPosition(), 0);
  QVERIFY(press(Qt::Key_End, Qt::ControlModifier));
  QCOMPARE(lineText(), QStringLiteral("শেষ"));
  QVERIFY(press(Qt::Key_Home, Qt::ControlModifier));
  QCOMPARE(document.cursorPosition(), 0);
  // Other keys go on to the page too.
  QVERIFY(!press(Qt::Key_PageDown));
  QVERIFY(!press(Qt::Key_Down, Qt::AltModifier));

  // A screen reader reads it as text and sets the caret.
  QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&document);
  QVERIFY(accessible);
  // The accessible object reports static text named after the first header line, focusable but
  // read-only.
  QCOMPARE(accessible->role(), QAccessible::StaticText);
  QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("শিরোনাম"));
  QVERIFY(accessible->state().focusable && accessible->state().readOnly);
  QAccessibleTextInterface *text = accessible->textInterface();
  QVERIFY(text);
  QCOMPARE(text->characterCount(), int(document.text().size()));
  int start = -1, end = -1;
  // Start of the last line, one past the final newline. Here it is 28: the title's 7 units, লেখক's
  // 4, ক's 1, `1. এক`'s 5 and `2. দুই`'s 6, plus 5 newlines.
  const int last = int(document.text().lastIndexOf(QLatin1Char('\n'))) + 1;
  QCOMPARE(text->textAtOffset(last, QAccessible::LineBoundary, &start, &end), QStringLiteral("শেষ"));
  QCOMPARE(start, last);
  // Setting the caret through the accessibility interface moves the document's own caret, and the
  // interface then reads back the same offset.
  text->setCursorPosition(last);
  QCOMPARE(document.cursorPosition(), last);
  QCOMPARE(text->cursorPosition(), last);
  QAccessible::installUpdateHandler(nullptr);
  // Caret events reach the handler only when accessibility is active, which this GUI-less run may
  // not be. The check is skipped otherwise.
  if (QAccessible::isActive()) QCOMPARE(moves.last(), last);

  // Another post starts again from the top.
  post.postContent = QStringLiteral("<p>নতুন</p>");
  // A new post rebuilds the text under the same header and resets the caret to 0.
  model.setPost(post);
  QCOMPARE(document.text(), QStringLiteral("শিরোনাম\nলেখক\nনতুন"));
  QCOMPARE(document.cursorPosition(), 0);
}

// Bengali stretches of the text carry the language bn (spaces, digits and
// punctuation with the letters before them); Latin ones carry none.
void TestPostView::readingLanguages_data() {
  // Each expected run is written `language:text`. The empty language stands for Latin text, and an
  // empty input gives no runs at all.
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("runs");
  QTest::newRow("Bengali alone") << QStringLiteral("বই পড়া ১২।") << QStringList{QStringLiteral("bn:বই পড়া ১২।")};
  QTest::newRow("Latin alone") << QStringLiteral("Demo 1.") << QStringList{QStringLiteral(":Demo 1.")};
  // The space and ১ after অডিও stay with the Bengali run. The newline after `button.` stays with
  // the Latin run, so শেষ starts a new run.
  QTest::newRow("mixed, neutrals follow the letters before")
      << QStringLiteral("ডেমো অডিও ১ push button.\nশেষ")
      << QStringList{QStringLiteral("bn:ডেমো অডিও ১ "), QStringLiteral(":push button.\n"), QStringLiteral("bn:শেষ")};
  // Digits at the very start have no letters before them, so they join the first letters' run,
  // here the Bengali one.
  QTest::newRow("leading digits go with the first letters")
      << QStringLiteral("12 টি Books") << QStringList{QStringLiteral("bn:12 টি "), QStringLiteral(":Books")};
  // The zero-width joiner sits between two Bengali letters and does not split the run.
  QTest::newRow("joiners stay inside the word")
      << QStringLiteral("র\u200D্যাব") << QStringList{QStringLiteral("bn:র\u200D্যাব")};
  QTest::newRow("empty") << QString() << QStringList{};
}

// Checks both the runs computed from the test's text and those the accessible interface reports
// for a whole document.
void TestPostView::readingLanguages() {
  QFETCH(QString, text);
  QFETCH(QStringList, runs);
  QStringList found;
  // Each run must start where the previous one ended, and the last must end at the text's length:
  // the runs tile the text with no gap or overlap.
  int at = 0;
  for (const PostReadingDocument::LanguageRun &run : PostReadingDocument::languageRuns(text)) {
    QCOMPARE(run.start, at);
    at = run.end;
    found << run.language + QLatin1Char(':') + text.mid(run.start, run.end - run.start);
  }
  QCOMPARE(found, runs);
  QCOMPARE(at, int(text.size()));

  // The screen reader's text attributes say the same, run by run.
  Reading reading(6, QStringLiteral("<p>ডেমো অডিও ১ push button.</p>"), {QStringLiteral("Title")});
  PostReadingDocument &document = reading.document;
  QAccessibleTextInterface *face = QAccessible::queryAccessibleInterface(&document)->textInterface();
  int start = -1, end = -1;
  // Latin text has no attributes. The returned range 0 to 6 is the whole run around offset 0.
  QCOMPARE(face->attributes(0, &start, &end), QString());
  QCOMPARE(std::pair(start, end), std::pair(0, 6));
  // From offset 6 the run is Bengali up to the space before `push`, the same split `languageRuns`
  // gives.
  QCOMPARE(face->attributes(6, &start, &end), QStringLiteral("language:bn;"));
  QCOMPARE(document.text().mid(start, end - start), QStringLiteral("ডেমো অডিও ১ "));
}

// Ctrl+Left and Ctrl+Right move by word (a Bengali word whole, with its
// signs); reaching the last line by the caret keys, or a screen reader's
// say-all ending on the last sentence, tells the page once.
void TestPostView::readingWordsAndEnd() {
  // The text is `শিরোনাম\nপ্রথম লাইন\nশেষ কথা`: a header and two body lines.
  Reading reading(7, QStringLiteral("<p>প্রথম লাইন</p><p>শেষ কথা</p>"), {QStringLiteral("শিরোনাম")});
  PostReadingDocument &document = reading.document;
  QCOMPARE(document.text(), QStringLiteral("শিরোনাম\nপ্রথম লাইন\nশেষ কথা"));
  // Counts `endReached`, which the page hears when the reader reaches the last line.
  QSignalSpy ends(&document, &PostReadingDocument::endReached);
  const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&document, &event);
    return event.isAccepted();
  };
  const QString &text = document.text();
  // Takes the text from the caret to the next word boundary Qt finds. This returns a Bengali word
  // together with its vowel signs and hasanta, which is what a word stop must land on.
  const auto wordAtCaret = [&] {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(document.cursorPosition());
    const qsizetype to = finder.toNextBoundary();
    return text.mid(document.cursorPosition(), to - document.cursorPosition());
  };
  // After two presses the caret is on লাইন at offset 14: the 7-unit title, its newline, the 5
  // units of প্রথম and a space.
  QVERIFY(press(Qt::Key_Right, Qt::ControlModifier));
  QVERIFY(press(Qt::Key_Right, Qt::ControlModifier));
  QCOMPARE(wordAtCaret(), QStringLiteral("লাইন"));
  QVERIFY(press(Qt::Key_Left, Qt::ControlModifier));
  QCOMPARE(wordAtCaret(), QStringLiteral("প্রথম"));
  QVERIFY(press(Qt::Key_Left, Qt::ControlModifier));
  QCOMPARE(document.cursorPosition(), 0);
  // At offset 0 there is no earlier word. The key is still accepted and the caret does not move.
  QVERIFY(press(Qt::Key_Left, Qt::ControlModifier)); // stays at the start
  QCOMPARE(document.cursorPosition(), 0);
  QCOMPARE(ends.count(), 0);

  // Down onto the first body line is no end; onto the last one it is.
  QVERIFY(press(Qt::Key_Down));
  QCOMPARE(ends.count(), 0);
  // The second Down lands on the last line and emits `endReached` once.
  QVERIFY(press(Qt::Key_Down));
  QCOMPARE(ends.count(), 1);
  QVERIFY(press(Qt::Key_Home, Qt::ControlModifier));
  QVERIFY(press(Qt::Key_End, Qt::ControlModifier));
  // Reaching the last line again by Ctrl+End does not repeat the signal; it is told once per text.
  QCOMPARE(ends.count(), 1); // once a text

  // Say-all reading on to the last line tells nothing until it ends there
  // and sets the caret on the last sentence (not the one before it in the
  // same line); a new text tells it again.
  reading.post.postContent = QStringLiteral("<p>এক</p><p>দুই কথা। শেষ কথা।</p>");
  reading.model.setPost(reading.post);
  QCOMPARE(document.text(), QStringLiteral("শিরোনাম\nএক\nদুই কথা। শেষ কথা।"));
  // The trailing underscore keeps this spy apart from the `reading` fixture. It should see say-all
  // turn on and then off.
  QSignalSpy reading_(&document, &PostReadingDocument::sayAllActiveChanged);
  QAccessibleTextInterface *face = QAccessible::queryAccessibleInterface(&document)->textInterface();
  int start = -1, end = -1;
  const int lastLine = int(text.indexOf(QStringLiteral("দুই")));
  const int lastSentence = int(text.indexOf(QStringLiteral("শেষ")));
  // Asking for the sentence at the last sentence's offset returns it from its own start. After
  // this query the document reports say-all as active.
  face->textAtOffset(lastSentence, QAccessible::SentenceBoundary, &start, &end);
  QCOMPARE(start, lastSentence);
  // Say-all is on, but no end is told yet, because the caret has not been set.
  QVERIFY(document.sayAllActive());
  QCOMPARE(ends.count(), 1);
  // Setting the caret on এক, off the last line, ends say-all without telling the end.
  face->setCursorPosition(int(text.indexOf(QStringLiteral("এক"))));
  QVERIFY(!document.sayAllActive()); // ended or stopped there
  QCOMPARE(ends.count(), 1);
  // The start of the last line is not its last sentence, so this still tells no end.
  face->setCursorPosition(lastLine);
  QCOMPARE(ends.count(), 1);
  // Landing on the last sentence of the new text tells the end again, its second time over the two
  // texts.
  face->setCursorPosition(lastSentence);
  QCOMPARE(ends.count(), 2);
  // Two changes: say-all went on with the sentence query and off with the first caret move.
  QCOMPARE(reading_.count(), 2);
}

// A screen reader gets Bengali digits as ASCII ones, one for one (so every
// offset stays), in the name and the text; the document keeps its own.
void TestPostView::readingDigitsReachTheBusAsAscii() {
  // Table cells each read as a line, so the text is the header, ইতিহাস and ৩০.
  Reading reading(8, QStringLiteral("<table><tr><td>ইতিহাস</td><td>৩০</td></tr></table>"),
                  {QStringLiteral("পর্ব ১২")});
  PostReadingDocument &document = reading.document;
  QCOMPARE(document.text(), QStringLiteral("পর্ব ১২\nইতিহাস\n৩০"));
  QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&document);
  // The accessible name turns Bengali digits into ASCII, while `document.text()` keeps ১২ and ৩০.
  QCOMPARE(face->text(QAccessible::Name), QStringLiteral("পর্ব 12"));
  QAccessibleTextInterface *text = face->textInterface();
  // Digits map one unit for one, so the character count is the document's length and offsets mean
  // the same on both sides.
  QCOMPARE(text->characterCount(), int(document.text().size()));
  QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("পর্ব 12\nইতিহাস\n30"));
  int start = -1, end = -1;
  // The last offset lies on the last line, which comes back as `30`.
  QCOMPARE(text->textAtOffset(int(document.text().size()) - 1, QAccessible::LineBoundary, &start, &end),
           QStringLiteral("30"));
  // All ten Bengali digits map in order, and an ASCII digit passes through unchanged.
  QCOMPARE(PostReadingDocument::spokenForm(QStringLiteral("০১২৩৪৫৬৭৮৯ 9")), QStringLiteral("0123456789 9"));
}

// Rows give a site, raw post HTML and the blocks `buildBlocks` must make, in `summary`'s format.
void TestPostView::blocks_data() {
  QTest::addColumn<QString>("site");
  QTest::addColumn<QString>("html");
  QTest::addColumn<QStringList>("expected");

  const QString velisto = QStringLiteral("velisto");
  // The main site's origin, so the expected URL for a site-relative image path can be built from
  // it.
  const QString origin = Const::SITES_URL().value(velisto);
  // Every table in the output carries exactly these attributes, whatever the source table had.
  const QString table = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"6\" width=\"100%\">");

  // Bengali with the precomposed U+09DC and U+09DF stays as it is.
  QTest::newRow("paragraphs, Bengali kept")
      << velisto << QStringLiteral("<p>বই পড়া ও সময়</p>\n<p>দুই</p>")
      << QStringList{QStringLiteral("text:<p>বই পড়া ও সময়</p>"), QStringLiteral("text:<p>দুই</p>")};
  // Inline content before the first block tag becomes one text run with no wrapper, and the
  // heading after it is a block of its own.
  QTest::newRow("top-level inline content forms one run")
      << velisto << QStringLiteral("Hello <b>world</b> &amp; more<h2>H</h2>")
      << QStringList{QStringLiteral("text:Hello <b>world</b> &amp; more"), QStringLiteral("text:<h2>H</h2>")};
  // Scripts, styles, forms with their controls, and noscript are dropped with their contents; only
  // the paragraph's own text is left.
  QTest::newRow("scripts, styles and forms go")
      << velisto
      << QStringLiteral("<p>a<script>alert(1)</script></p><style>p{color:red}</style><form><input value=x>"
                        "<button>b</button></form><noscript>n</noscript>")
      << QStringList{QStringLiteral("text:<p>a</p>")};
  // The event handler and the id are removed, and of the classes only the centring one is kept.
  QTest::newRow("event attributes go, the centring class stays")
      << velisto << QStringLiteral("<p onclick=\"steal()\" id=\"x\" class=\"big has-text-align-center\">a</p>")
      << QStringList{QStringLiteral("text:<p class=\"has-text-align-center\">a</p>")};
  // Of the style, only alignment and the two plain colours stay; the `background-image` URL is
  // removed. The kept declarations are written back as `name: value` pairs separated by `; `.
  QTest::newRow("inline styles keep alignment and plain colours only")
      << velisto
      << QStringLiteral("<p style=\"text-align:center; background-image:url(file:///etc/passwd); "
                        "background-color: #fee; color: #123\">a</p>")
      << QStringList{QStringLiteral("text:<p style=\"text-align: center; background-color: #fee; color: #123\">a</p>")};
  // The reader's text colour, brightness and size win over the article's own.
  QTest::newRow("inline sizes and a text colour without its background go")
      << velisto
      << QStringLiteral("<p style=\"color: #999; font-size: 9px\">a <span style=\"color:red;font-family:Arial\">b</span>"
                        "<font size=\"7\" color=\"red\">c</font></p>")
      << QStringList{QStringLiteral("text:<p>a <span>b</span><span>c</span></p>")};
  // The https and site-relative links stay, a protocol-relative link gains `https:`, and mail
  // stays. The javascript link (even with a leading space and mixed case), the file link and an
  // anchor without href become plain spans. The `&amp;` in the query stays escaped, and the event
  // attribute is dropped.
  QTest::newRow("links: web, mail and site paths kept; scripts and files not")
      << velisto
      << QStringLiteral("<p><a href=\"https://x.example/a?b=1&amp;c=2\" onmouseover=\"e()\">w</a>"
                        "<a href=\"/id/5\">r</a><a href=\"//cdn.example/p\">p</a><a href=\"mailto:a@b.example\">m</a>"
                        "<a href=\" JavaScript:alert(1)\">j</a><a href=\"file:///etc/passwd\">f</a><a>n</a></p>")
      << QStringList{QStringLiteral(
             "text:<p><a href=\"https://x.example/a?b=1&amp;c=2\">w</a><a href=\"/id/5\">r</a>"
             "<a href=\"https://cdn.example/p\">p</a><a href=\"mailto:a@b.example\">m</a>"
             "<span>j</span><span>f</span><span>n</span></p>")};
  // A figure becomes an image block followed by a text block holding its caption as a `figcaption`
  // paragraph inside a div.
  QTest::newRow("image in a figure with its caption")
      << velisto
      << QStringLiteral("<figure><img src=\"https://media.example/a.jpg\" alt=\"x\" width=\"1200\" />"
                        "<figcaption>ছবি</figcaption></figure>")
      << QStringList{QStringLiteral("image:https://media.example/a.jpg"),
                     QStringLiteral("text:<div><p class=\"figcaption\">ছবি</p></div>")};
  // The image splits the paragraph into three blocks. The open bold is closed before the image and
  // opened again after it, so each text block is well formed.
  QTest::newRow("an image inside a paragraph splits it")
      << velisto << QStringLiteral("<p>আগে <b>ও<img src=\"http://media.example/i.png\">পরে</b></p>")
      << QStringList{QStringLiteral("text:<p>আগে <b>ও</b></p>"), QStringLiteral("image:http://media.example/i.png"),
                     QStringLiteral("text:<p><b>পরে</b></p>")};
  // The site path resolves against the site's origin, and the protocol-relative source gains
  // `https:`. File, data, javascript and blank sources still give image blocks, but with an empty
  // URL, so nothing loads.
  QTest::newRow("image sources: site paths resolve, other schemes never load")
      << velisto
      << QStringLiteral("<img src=\"/uploads/a.jpg\"><img src=\"//cdn.example/b.jpg\"><img src=\"file:///etc/x.png\">"
                        "<img src=\"data:image/png;base64,AAAA\"><img src=\"javascript:alert(1)\"><img src=\" \">")
      << QStringList{QStringLiteral("image:") + origin + QStringLiteral("/uploads/a.jpg"),
                     QStringLiteral("image:https://cdn.example/b.jpg"), QStringLiteral("image:"),
                     QStringLiteral("image:"), QStringLiteral("image:"), QStringLiteral("image:")};
  // A site the constants do not know has no origin, so its site path cannot resolve.
  QTest::newRow("a site path on an unknown site does not load")
      << QStringLiteral("nosuch") << QStringLiteral("<img src=\"/a.jpg\">") << QStringList{QStringLiteral("image:")};
  // An image with no attributes, or with attributes but no `src`, is an `empty` block. That
  // differs from a rejected source above, which stays an `image`.
  QTest::newRow("images without attributes or source draw nothing")
      << velisto << QStringLiteral("<img><img alt=\"x\">")
      << QStringList{QStringLiteral("empty"), QStringLiteral("empty")};
  QTest::newRow("separator between paragraphs")
      << velisto << QStringLiteral("<p>a</p><sep></sep><p>b</p>")
      << QStringList{QStringLiteral("text:<p>a</p>"), QStringLiteral("sep"), QStringLiteral("text:<p>b</p>")};
  // The id comes from the embed path with its query dropped. The thumbnail URL is the default
  // thumbnail host plus `/vi/<id>/0.jpg`.
  QTest::newRow("video frame with an id")
      << velisto << QStringLiteral("<iframe width=\"560\" src=\"https://www.youtube.com/embed/dQw4w9WgXcQ?rel=0\"></iframe>")
      << QStringList{QStringLiteral("video:dQw4w9WgXcQ ") + PostContent::kDefaultVideoThumbnailHost +
                     QStringLiteral("/vi/dQw4w9WgXcQ/0.jpg")};
  // When no video id is taken from the embed path, the block is a plain frame showing its source.
  QTest::newRow("video frame without a recognisable id shows its source")
      << velisto << QStringLiteral("<iframe src=\"https://www.youtube.com/embed/short\"></iframe>")
      << QStringList{QStringLiteral("frame:https://www.youtube.com/embed/short")};
  // A frame from another host shows its source, and a frame with no `src` gives an `empty` block.
  QTest::newRow("other frame shows its source; a frame without source nothing")
      << velisto << QStringLiteral("<iframe src=\"https://video.example/embed/bm1985\"></iframe><iframe></iframe>")
      << QStringList{QStringLiteral("frame:https://video.example/embed/bm1985"), QStringLiteral("empty")};
  // The whole quotation stays one text block flagged `inQuote`, inner paragraph included.
  QTest::newRow("quotation")
      << velisto << QStringLiteral("<blockquote><p>উক্তি</p></blockquote><p>b</p>")
      << QStringList{QStringLiteral("text:<blockquote><p>উক্তি</p></blockquote> [quote]"), QStringLiteral("text:<p>b</p>")};
  // The caption moves above the table as a `figcaption` paragraph, and a `tbody` is added. The
  // class, width style and `onclick` are dropped, `colspan` stays, and the non-numeric `rowspan`
  // goes.
  QTest::newRow("table with cell spans and its caption above it")
      << velisto
      << QStringLiteral("<table class=\"x\" style=\"width:9000px\"><caption>তালিকা</caption><tr><th colspan=\"2\" "
                        "onclick=\"x\">বছর</th></tr><tr><td rowspan=\"bad\">১৯৮৫</td><td>৪২</td></tr></table>")
      << QStringList{QStringLiteral("text:<p class=\"figcaption\">তালিকা</p>") + table +
                     QStringLiteral("<tbody><tr><th colspan=\"2\">বছর</th></tr>"
                                    "<tr><td>১৯৮৫</td><td>৪২</td></tr></tbody></table>")};
  // The missing `</li>` is closed, and the list's `start` attribute is kept.
  QTest::newRow("lists")
      << velisto << QStringLiteral("<ol start=\"3\"><li>এক</li><li>দুই</ol>")
      << QStringList{QStringLiteral("text:<ol start=\"3\"><li>এক</li><li>দুই</li></ol>")};
  // Two container tags come in but only one div wraps the output. `del` is drawn as `s` and `mark`
  // as a plain span.
  QTest::newRow("unknown tags are transparent, renamed ones drawn")
      << velisto << QStringLiteral("<section><custom-el>a <del>b</del> <mark>c</mark></custom-el></section>")
      << QStringList{QStringLiteral("text:<div>a <s>b</s> <span>c</span></div>")};
  // Bold and italic still open at `</p>` are closed there, then opened again around the text that
  // follows, which becomes its own run.
  QTest::newRow("malformed nesting is repaired")
      << velisto << QStringLiteral("<p><b>bold <i>both</p>after")
      << QStringList{QStringLiteral("text:<p><b>bold <i>both</i></b></p>"),
                     QStringLiteral("text:<b><i>after</i></b>")};
  // Whitespace, an empty paragraph, a non-breaking space alone and a comment make no block at all.
  QTest::newRow("blank content has no blocks")
      << velisto << QStringLiteral(" \n<p> </p><div>&nbsp;</div><!-- c -->") << QStringList{};
  // A null string is handled like blank content: no blocks.
  QTest::newRow("empty content") << velisto << QString() << QStringList{};
}

// Runs only the block builder, without the model or the theme.
void TestPostView::blocks() {
  QFETCH(QString, site);
  QFETCH(QString, html);
  QFETCH(QStringList, expected);
  StdoutCapture quiet; // the image rows log errors
  // Comparing summaries shows a wrong kind, URL or markup as a readable list difference.
  QCOMPARE(summary(PostContent::buildBlocks(html, site)), expected);
}

// Two images that draw nothing should each print a distinct error, and the paragraph after them
// must still come through.
void TestPostView::imageErrorsAreLogged() {
  StdoutCapture out;
  const QList<PostContentBlock> blocks =
      PostContent::buildBlocks(QStringLiteral("<img><img alt=\"x\" width=\"3\"><p>rest</p>"), QStringLiteral("velisto"));
  const QString printed = out.text();
  // The printed text is taken first, then the capture is ended before the checks below run.
  out.restore();
  QCOMPARE(summary(blocks), (QStringList{QStringLiteral("empty"), QStringLiteral("empty"), QStringLiteral("text:<p>rest</p>")}));
  // An image with no attributes at all logs `attrs is null`, while one with attributes but no
  // source logs them back in its message.
  QVERIFY2(printed.contains(QStringLiteral("attrs is null for img tag: extensionContext: ")), qPrintable(printed));
  QVERIFY2(printed.contains(QStringLiteral("src is null for img tag: {alt: x, width: 3}")), qPrintable(printed));
}

// Each row is pathological input that must still finish parsing, together with text the joined
// block HTML must contain.
void TestPostView::hostileInputEnds_data() {
  QTest::addColumn<QString>("html");
  QTest::addColumn<QString>("mustContain"); // in the joined runs
  // 100,000 unclosed divs, far past any depth the rich text can lay out.
  QTest::newRow("deep divs") << QStringLiteral("<div>").repeated(100000) + QStringLiteral("deep")
                             << QStringLiteral("deep");
  QTest::newRow("deep formatting tags") << QStringLiteral("<b>").repeated(50000) + QStringLiteral("bold")
                                        << QStringLiteral("bold");
  QTest::newRow("deep closed spans") << QStringLiteral("<span>").repeated(20000) + QStringLiteral("x") +
                                            QStringLiteral("</span>").repeated(20000) + QStringLiteral("<p>after</p>")
                                     << QStringLiteral("<p>after</p>");
  QTest::newRow("deep quotations") << QStringLiteral("<blockquote>").repeated(5000) + QStringLiteral("q")
                                   << QStringLiteral("q");
  // 20,000 unclosed links, each opening before its text.
  QTest::newRow("many unclosed links") << QStringLiteral("<a href=\"https://x.example\">l").repeated(20000)
                                       << QStringLiteral("l");
  // A 1,048,576-unit title attribute and an image source of the same length. The title is dropped,
  // leaving `<p>t</p>`.
  QTest::newRow("huge attribute") << QStringLiteral("<p title=\"") + QString(1 << 20, u'a') +
                                         QStringLiteral("\">t</p><img src=\"https://x.example/") +
                                         QString(1 << 20, u'b') + QStringLiteral("\">")
                                  << QStringLiteral("<p>t</p>");
  QTest::newRow("unterminated tag") << QStringLiteral("<p>ok</p><p title=\"abc") << QStringLiteral("<p>ok</p>");
  // Runs of brackets, stray closing tags, a NUL inside the text and 10,000 trailing `<`. The text
  // around the NUL must survive.
  QTest::newRow("stray brackets and NULs") << QStringLiteral("<<<>>><p>a\u0000b</p></></div></p><") + QString(10000, u'<')
                                           << QStringLiteral("a");
  // No text is required here; the row checks that 3,000 repeats of separator, frame and paragraph
  // finish within the limits below.
  QTest::newRow("many separators and frames") << QStringLiteral("<sep><iframe src=x><p>").repeated(3000)
                                              << QString();
}

void TestPostView::hostileInputEnds() {
  QFETCH(QString, html);
  QFETCH(QString, mustContain);
  StdoutCapture quiet;
  // Output from rejected images is captured so it does not flood the test log.
  const QList<PostContentBlock> blocks = PostContent::buildBlocks(html, QStringLiteral("velisto"));
  QString runs;
  for (const PostContentBlock &block : blocks) {
    runs += block.html;
    // Whatever comes in, a block's source stays within 2,097,152 (1 << 21) units.
    QVERIFY(block.src.size() <= (1 << 21));
    // An image block in these rows must carry no URL, since sources this long or this broken are
    // not loaded.
    if (block.kind == u"image") QVERIFY(block.imageUrl.isEmpty()); // too long to load
  }
  // On failure, only the first 300 units of the joined runs are printed, so the log stays
  // readable.
  QVERIFY2(runs.contains(mustContain), qPrintable(runs.left(300)));
  // Never deeper than the rich text can lay out.
  QVERIFY(runs.count(QStringLiteral("<div>")) <= PostContent::kMaxRichTextDepth * int(blocks.size() + 1));
}

// Rows give post HTML, the search text and the HTML after marking. An empty search text stands for
// no highlight at all.
void TestPostView::highlight_data() {
  QTest::addColumn<QString>("content");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expected");
  // A single match is wrapped in the open and close markers, and the text around it is untouched.
  QTest::newRow("a word") << "<p>Hello world again</p>" << "world" << "<p>Hello " + kMark + "world" + kEnd + " again</p>";
  QTest::newRow("every exact-case occurrence in the run")
      << "<p>ab ab</p><p>xab</p>" << "ab" << "<p>" + kMark + "ab" + kEnd + " " + kMark + "ab" + kEnd + "</p><p>x" + kMark + "ab" + kEnd + "</p>";
  QTest::newRow("pattern characters are literal") << "<p>f(x) = a+b*2</p><p>aab</p>" << "a+b*"
                                                  << "<p>f(x) = " + kMark + "a+b*" + kEnd + "2</p><p>aab</p>";
  QTest::newRow("parentheses") << "<p>(সূত্র) এবং সূত্র</p>" << "(সূত্র)" << "<p>" + kMark + "(সূত্র)" + kEnd + " এবং সূত্র</p>";
  // This text holds a full stop and is left unmarked, although `world` occurs in it.
  QTest::newRow("a run with a full stop is never marked") << "<p>Hello world. Bye</p>" << "world"
                                                          << "<p>Hello world. Bye</p>";
  // The danda does not block marking the way the full stop does: both occurrences are marked.
  QTest::newRow("Bengali sentences end with the danda")
      << "<p>আমি বই পড়ি। তুমি বই পড়ো।</p>" << "বই"
      << "<p>আমি " + kMark + "বই" + kEnd + " পড়ি। তুমি " + kMark + "বই" + kEnd + " পড়ো।</p>";
  // The search finds `Hello` regardless of case but marks nothing, because only an exact-case
  // match is marked.
  QTest::newRow("another letter case is found, not marked") << "<p>Hello world</p>" << "hello" << "<p>Hello world</p>";
  QTest::newRow("only the exact case is marked") << "<p>Hello hello</p>" << "hello"
                                                 << "<p>Hello " + kMark + "hello" + kEnd + "</p>";
  // The word appears only inside an attribute value, which is not text.
  QTest::newRow("attributes are not text") << "<a title=\"world\">x</a>" << "world" << "<a title=\"world\">x</a>";
  // ড়, ঢ় and য় are found in either spelling; the stored letters are marked as stored.
  QTest::newRow("typed য + nukta, stored য়")
      << QString::fromUtf8("<p>\u09B8\u09AE\u09DF \u09A8\u09C7\u0987</p>") << QString::fromUtf8("\u09B8\u09AE\u09AF\u09BC")
      << QString::fromUtf8("<p>") + kMark + QString::fromUtf8("\u09B8\u09AE\u09DF") + kEnd + QString::fromUtf8(" \u09A8\u09C7\u0987</p>");
  // Typed as the one-code-point letter, it matches the two-code-point spelling in the post, and
  // the stored form is what gets wrapped.
  QTest::newRow("typed ড়, stored ড + nukta")
      << QString::fromUtf8("<p>\u09AC\u09A1\u09BC</p>") << QString::fromUtf8("\u09AC\u09DC")
      << QString::fromUtf8("<p>") + kMark + QString::fromUtf8("\u09AC\u09A1\u09BC") + kEnd + QString::fromUtf8("</p>");
  // The search text in two code points matches both the one-code-point and the two-code-point
  // forms in the same paragraph.
  QTest::newRow("typed ঢ + nukta, stored ঢ় and ঢ + nukta")
      << QString::fromUtf8("<p>\u09DD \u09A2\u09BC</p>") << QString::fromUtf8("\u09A2\u09BC")
      << QString::fromUtf8("<p>") + kMark + QString::fromUtf8("\u09DD") + kEnd + " " + kMark + QString::fromUtf8("\u09A2\u09BC") + kEnd + "</p>";
  // Without the nukta, ড stays a different letter, so nothing matches.
  QTest::newRow("ড without its nukta is another letter")
      << QString::fromUtf8("<p>\u09AC\u09A1</p>") << QString::fromUtf8("\u09AC\u09DC") << QString::fromUtf8("<p>\u09AC\u09A1</p>");
  // So are ো, ৌ in one sign or two and a hasanta with or without a zero-width (non-)joiner.
  QTest::newRow("typed ো in two signs, stored in one, and back")
      << QStringLiteral("<p>\u09A4\u09CBরণ \u09A4\u09C7\u09BEরণ</p>") << QStringLiteral("\u09A4\u09C7\u09BEর")
      << "<p>" + kMark + QStringLiteral("\u09A4\u09CBর") + kEnd + QStringLiteral("ণ ") + kMark +
             QStringLiteral("\u09A4\u09C7\u09BEর") + kEnd + QStringLiteral("ণ</p>");
  // Typed as the single ৌ sign, it matches the two signs stored in the post, and both are wrapped.
  QTest::newRow("typed ৌ in one sign, stored in two")
      << QStringLiteral("<p>ম\u09C7\u09D7ন</p>") << QStringLiteral("ম\u09CC")
      << "<p>" + kMark + QStringLiteral("ম\u09C7\u09D7") + kEnd + QStringLiteral("ন</p>");
  // The search has no zero-width non-joiner. It matches the stored spelling with one and the
  // spelling without, and the marker keeps the non-joiner inside.
  QTest::newRow("typed without the non-joiner, stored with it and without")
      << QStringLiteral("<p>অঙ\u09CD\u200Cক অঙ\u09CDক</p>") << QStringLiteral("ঙ\u09CDক")
      << "<p>অ" + kMark + QStringLiteral("ঙ\u09CD\u200Cক") + kEnd + " অ" + kMark + QStringLiteral("ঙ\u09CDক") + kEnd +
             "</p>";
  // The joiner in the search text is ignored, so the stored spelling without it is matched.
  QTest::newRow("typed with the joiner, stored without")
      << QStringLiteral("<p>র\u09CDযাব</p>") << QStringLiteral("র\u09CD\u200Dয")
      << "<p>" + kMark + QStringLiteral("র\u09CDয") + kEnd + QStringLiteral("াব</p>");
  // The empty string is passed as no highlight at all, and the content comes back unchanged.
  QTest::newRow("no highlight text") << "<p>a</p>" << "" << "<p>a</p>";
  // Text before the first tag belongs to no run and is never marked.
  QTest::newRow("text before the first tag is no run") << "world<p>x</p>" << "world" << "world<p>x</p>";
  // A text of joiners only folds to nothing and marks nothing.
  QTest::newRow("only a non-joiner") << "<h2>শুরুর কথা</h2>\n<p>শহরের</p>" << QStringLiteral("\u200C")
                                     << "<h2>শুরুর কথা</h2>\n<p>শহরের</p>";
  // A search text of joiners only folds to nothing, so nothing is marked.
  QTest::newRow("only joiners") << "<p>a</p>" << QStringLiteral("\u200D\u200C\u200D") << "<p>a</p>";
  // Only the text the reader shows is marked: references stay whole.
  QTest::newRow("a reference's name is no text") << "<p>Tom &amp; Jerry</p>" << "amp" << "<p>Tom &amp; Jerry</p>";
  // The search `& J` matches the decoded ampersand, and the marker wraps the whole `&amp;`
  // reference so it is never split.
  QTest::newRow("a reference is marked whole") << "<p>Tom &amp; Jerry</p>" << "& J"
                                               << "<p>Tom " + kMark + "&amp; J" + kEnd + "erry</p>";
  // The two numeric references decode to বই and are wrapped together as written.
  QTest::newRow("numeric references") << "<p>&#2476;&#x987; পড়ি</p>" << "বই"
                                      << "<p>" + kMark + "&#2476;&#x987;" + kEnd + " পড়ি</p>";
  // Inside `&ampD`, with no semicolon, `amp` is not matched; only the free-standing word is.
  QTest::newRow("a reference without its semicolon") << "<p>R&ampD amp</p>" << "amp"
                                                     << "<p>R&ampD " + kMark + "amp" + kEnd + "</p>";
  // `hell` inside `&hellip;` is not matched, so the reference is never cut; the later word is
  // marked.
  QTest::newRow("an unknown reference is never cut") << "<p>x &hellip; hell</p>" << "hell"
                                                     << "<p>x &hellip; " + kMark + "hell" + kEnd + "</p>";
  // An ampersand that starts no reference is literal text and matches as such.
  QTest::newRow("a bare ampersand is text") << "<p>AT&T</p>" << "T&T" << "<p>A" + kMark + "T&T" + kEnd + "</p>";
  // The `>` inside the quoted attribute value does not end the tag, so `world` stays inside the
  // attribute.
  QTest::newRow("a quoted > is inside its tag") << "<p><a title=\"a>world\">x</a></p>" << "world"
                                                << "<p><a title=\"a>world\">x</a></p>";
  // Comment and style contents are skipped; only the word in the paragraph's own text is marked.
  QTest::newRow("comments and styles are no text")
      << "<p><!-- world --><style>p>world{}</style>a world</p>" << "world"
      << "<p><!-- world --><style>p>world{}</style>a " + kMark + "world" + kEnd + "</p>";
  // An emoji is two UTF-16 units that match only together.
  QTest::newRow("an emoji") << QStringLiteral("<p>বই \U0001F4DA পড়ি</p>") << QStringLiteral("\U0001F4DA পড়ি")
                            << "<p>বই " + kMark + QStringLiteral("\U0001F4DA পড়ি") + kEnd + "</p>";
  // Two emoji side by side: only the second matches, so no match starts between the first one's
  // two halves.
  QTest::newRow("an emoji beside another one") << QStringLiteral("<p>\U0001F4D6\U0001F4DA</p>")
                                               << QStringLiteral("\U0001F4DA")
                                               << "<p>\U0001F4D6" + kMark + QStringLiteral("\U0001F4DA") + kEnd + "</p>";
  // A `<` followed by a space starts no tag, so the text after it is searched as usual.
  QTest::newRow("a < that starts no tag is text") << "<p>1 < 2 world</p>" << "world"
                                                  << "<p>1 < 2 " + kMark + "world" + kEnd + "</p>";
}

void TestPostView::highlight() {
  QFETCH(QString, content);
  QFETCH(QString, text);
  QFETCH(QString, expected);
  // Empty search text becomes `std::nullopt`, so the "no highlight text" row tests the
  // no-highlight path, not a search for an empty string.
  QCOMPARE(PostContent::highlight(content, text.isEmpty() ? std::nullopt : std::optional<QString>(text)), expected);
}

// A long body is restyled from the top in slices: the first rows at once,
// every row in the end, and a change while it runs starts it again.
void TestPostView::longBodyRestylesEveryBlock() {
  // The theme is a shared singleton, so it is reset before each theme test.
  ThemeProvider::resetForTest();
  ThemeProvider &theme = ThemeProvider::shared();
  theme.loadHtmlStyles(false);
  QString html;
  // 400 paragraphs, so the model has at least one row per paragraph.
  for (int i = 0; i < 400; ++i) html += QStringLiteral("<p>অনুচ্ছেদ %1</p>").arg(i);
  PostContentModel model;
  model.setPost(makePost(QStringLiteral("velisto"), QStringLiteral("post"), html));
  const int rows = model.rowCount();
  QVERIFY(rows >= 400);
  QList<int> restyled;
  // Collects every row that any `dataChanged` range covers, to see which rows were restyled.
  connect(&model, &QAbstractItemModel::dataChanged, &model, [&](const QModelIndex &from, const QModelIndex &to) {
    for (int row = from.row(); row <= to.row(); ++row) restyled << row;
  });
  // Each round restyles at the current font size, then switches size for the next round, so both
  // sizes are tested.
  for (double size : {23.0, 27.0}) {
    restyled.clear();
    theme.loadHtmlStyles(true);
    // Checked at once, without waiting: the restyle has already reported rows, starting from row
    // 0.
    QVERIFY(!restyled.isEmpty());
    QCOMPARE(restyled.first(), 0);
    // `QTRY_COMPARE` runs the event loop until every row has been reported at least once;
    // duplicates from restarted slices are removed by the set.
    QTRY_COMPARE(QSet<int>(restyled.cbegin(), restyled.cend()).size(), rows);
    // Waits for the size change to finish before the next round clears the list.
    QCoro::waitFor(theme.changeFontSize(size, false));
  }
  // Any row read now carries the current stylesheet, restyled or not.
  theme.loadHtmlStyles(true);
  // Read right after the restart, the last row already has the 27 px size, before any slice has
  // reached it.
  QVERIFY(model.data(model.index(rows - 1), PostContentModel::RichTextRole).toString().contains(QStringLiteral("font-size: 27px")));
  QTRY_COMPARE(QSet<int>(restyled.cbegin(), restyled.cend()).size(), rows);
  // Restores the default size so later tests read plain styles.
  QCoro::waitFor(theme.changeFontSize(18, false));
}

void TestPostView::modelFollowsTheTheme() {
  ThemeProvider::resetForTest();
  ThemeProvider &theme = ThemeProvider::shared();
  theme.loadHtmlStyles(false);
  PostContentModel model;
  // The highlight is set before the post, so the first block is built with its match marked.
  model.setHighlightText(QStringLiteral("বই"));
  model.setPost(makePost(QStringLiteral("velisto"), QStringLiteral("post"),
                         QStringLiteral("<p>আমার বই</p><sep></sep><img src=\"https://m.example/a.jpg\">")));
  // One row per block: the paragraph, the separator and the image.
  QCOMPARE(model.rowCount(), 3);
  const QModelIndex first = model.index(0);
  QCOMPARE(model.data(first, PostContentModel::KindRole).toString(), QStringLiteral("text"));
  const QString rich = model.data(first, PostContentModel::RichTextRole).toString();
  // A whole document: Qt applies the "body" rule (the article's font) only to a body that is there.
  QVERIFY2(rich.startsWith(QStringLiteral("<html><head><style>") + theme.htmlCss()), qPrintable(rich));
  // The match arrives as a yellow-on-black span inside a full HTML document, not as the raw
  // markers.
  QVERIFY2(rich.endsWith(QStringLiteral("</style></head><body><p>আমার <span style=\"background-color: yellow; "
                                        "color: black\">বই</span></p></body></html>")),
           qPrintable(rich));
  // The theme's stylesheet brings its own `figcaption` rule.
  QVERIFY(rich.contains(QStringLiteral("p.figcaption { ")));
  QCOMPARE(model.data(model.index(1), PostContentModel::KindRole).toString(), QStringLiteral("sep"));
  QCOMPARE(model.data(model.index(2), PostContentModel::ImageUrlRole).toUrl(), QUrl(QStringLiteral("https://m.example/a.jpg")));
  QCOMPARE(model.data(first, PostContentModel::JustifyRole).toBool(), false);
  // Rich text drops a document's first top margin; the view adds the paragraph's.
  QCOMPARE(model.data(first, PostContentModel::TopMarginRole).toDouble(), 20.0);
  // The separator row has no top margin, unlike the first text row's 20.
  QCOMPARE(model.data(model.index(1), PostContentModel::TopMarginRole).toDouble(), 0.0);
  // A heading keeps a gap from the picture or text above it.
  PostContentModel headed;
  headed.setPost(makePost(QStringLiteral("velisto"), QStringLiteral("post"), QStringLiteral("<h2>শিরোনাম</h2>")));
  // A heading row's top margin is the model's heading gap, and it carries the heading flag.
  QCOMPARE(headed.data(headed.index(0), PostContentModel::TopMarginRole).toDouble(), PostContentModel::kHeadingGap);
  QVERIFY(headed.data(headed.index(0), PostContentModel::HeadingRole).toBool());
  QVERIFY(!model.data(first, PostContentModel::HeadingRole).toBool());

  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  // Both theme changes reach the model as row updates.
  QCoro::waitFor(theme.changeFontSize(25, true));
  QCoro::waitFor(theme.changeJustifyContent(true, true));
  // Each change reports at least one range, so two or more are expected.
  QVERIFY(changed.count() >= 2);
  QVERIFY(model.data(first, PostContentModel::RichTextRole).toString().contains(QStringLiteral("font-size: 25px")));
  // Justify applies to the text row but not to the separator row.
  QCOMPARE(model.data(first, PostContentModel::JustifyRole).toBool(), true);
  QCOMPARE(model.data(model.index(1), PostContentModel::JustifyRole).toBool(), false);

  // A new highlight text rebuilds the blocks.
  model.setHighlightText(std::nullopt);
  // With the highlight cleared, the rebuilt first row no longer has the yellow span.
  QVERIFY(!model.data(first, PostContentModel::RichTextRole).toString().contains(QStringLiteral("yellow")));
  // Turns justify off again so later tests see the default.
  QCoro::waitFor(theme.changeJustifyContent(false, false));
}

void TestPostView::linksGoThroughTheLinkHandler() {
  // Post 998 of the sample links to the main site's post 1001 by its slug.
  const DbResult<std::optional<Post>> found = QCoro::waitFor(Methods::getSingleByID(998, QStringLiteral("velisto")));
  // The sample database must hold post 998 on this site; without it the test stops here.
  QVERIFY(found.value.has_value());
  Post post = *found.value;
  // An image is appended so the same post has both a linked text row and an image row.
  post.postContent += QStringLiteral("<img src=\"https://m.example/a.jpg\">");
  PostContentModel model;
  int readChanges = 0;
  // Counts read-state reports that reach this model.
  model.setOnReadChanged([&readChanges] { ++readChanges; });
  model.setPost(post);
  int link = -1, image = -1;
  // Finds the row of the last image block and the row of the last text block with a link.
  for (int row = 0; row < model.rowCount(); ++row) {
    const PostContentBlock &block = model.blocks().at(row);
    if (block.kind == u"image") image = row;
    if (block.html.contains(QStringLiteral("<a href="))) link = row;
  }
  QVERIFY(link >= 0 && image >= 0);

  const QString href = QStringLiteral("https://velisto.example/boi-porar-obhyas/");
  QVERIFY(model.blocks().at(link).html.contains(href));
  // A link to an article on the app's own site opens in the app: the router moves to the
  // single-post route with post 1001 as argument 1.
  model.openLink(href);
  AppRouter &router = AppRouter::shared();
  QTRY_COMPARE(router.currentRoute(), AppRouter::singleRouteName());
  QCOMPARE(router.argumentsAt(1).value(QStringLiteral("post")).value<Post>().id, qint64(1001));
  // Reporting on the router reaches the callback of the model that opened the link.
  router.reportReadChanged(1); // the linked reader reports to the first one's opener
  QCOMPARE(readChanges, 1);

  // A link elsewhere and a tapped image open in the desktop's browser.
  model.openLink(QStringLiteral("https://elsewhere.example/x"));
  // The model's image URL is sent to the opener just like an outside link.
  model.openImage(image);
  // Reads the record file as a list of opened targets. It returns an empty list while the file
  // does not exist, since `init` deleted it.
  const auto opened = [this] {
    QFile file(m_record);
    if (!file.open(QIODevice::ReadOnly)) return QStringList();
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  };
  // The opener runs asynchronously, so the test waits for both entries.
  QTRY_COMPARE(opened().size(), 2);
  QVERIFY(opened().contains(QStringLiteral("https://elsewhere.example/x")));
  QVERIFY(opened().contains(model.blocks().at(image).imageUrl.toString()));
  // External opens push no route: depth stays at the 2 from the in-app link.
  QCOMPARE(router.depth(), 2);

  // The pickers' previews: their links and frames do nothing (checked
  // before the frame below, whose launch comes after theirs).
  PostContentModel preview;
  // Set through the property system, as a page would set it, before the post is loaded.
  preview.setProperty("linksEnabled", false);
  preview.setPost(makePost(QStringLiteral("velisto"), QStringLiteral("post"),
                           QStringLiteral("<iframe src=\"https://frame.example/preview\"></iframe>")));
  preview.openLink(href);
  preview.openLink(QStringLiteral("https://elsewhere.example/preview"));
  // None of the preview's three actions may write to the record; the count of 3 below proves it.
  preview.openFrame(0);

  // A frame's source goes to the link handler too.
  PostContentModel frames;
  frames.setPost(makePost(QStringLiteral("velisto"), QStringLiteral("post"),
                          QStringLiteral("<iframe src=\"https://www.youtube.com/embed/short\"></iframe>")));
  // This frame has no video id, so it is a plain frame, and opening it sends its source to the
  // opener.
  frames.openFrame(0);
  QTRY_VERIFY(opened().contains(QStringLiteral("https://www.youtube.com/embed/short")));
  // Three entries: the two earlier opens and this frame, and none from the preview.
  QCOMPARE(opened().size(), 3);
  QCOMPARE(router.depth(), 2);
}

void TestPostView::authorRow_data() {
  QTest::addColumn<QString>("nicename"); // "<none>": no author
  QTest::addColumn<QString>("site");
  QTest::addColumn<bool>("tapDisabled");
  QTest::addColumn<bool>("trim");
  QTest::addColumn<bool>("hidden");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("tappable");
  const QString v = QStringLiteral("velisto");
  // One letter over the 30 that trimming keeps.
  const QString long31 = QString(31, u'ক');
  QTest::newRow("an author") << "rahim" << v << false << false << false << "রহিম উদ্দিন" << true;
  QTest::newRow("tap disabled") << "rahim" << v << true << false << false << "রহিম উদ্দিন" << false;
  // Some handles (`admin`, `not-found`, `t9rbQ`), no author, or a site's own handle on that site
  // hide the row, with an empty name and no tap.
  QTest::newRow("admin") << "admin" << v << false << false << true << "" << false;
  QTest::newRow("not-found") << "not-found" << v << false << false << true << "" << false;
  QTest::newRow("t9rbQ") << "t9rbQ" << v << false << false << true << "" << false;
  QTest::newRow("no author") << "<none>" << v << false << false << true << "" << false;
  // The handle equal to the post's site hides the author only on that site, as the next row shows.
  QTest::newRow("the seventh site's handle on its site")
      << "quorvaldenspire" << "quorvaldenspire" << false << false << true << "" << false;
  QTest::newRow("that handle elsewhere") << "quorvaldenspire" << v << false << false << false << "রহিম উদ্দিন" << true;
  // With trimming, 31 letters become the first 30 plus `...`; without it the name is whole.
  QTest::newRow("long name trimmed") << "long31" << v << false << true << false << QString(30, u'ক') + "..." << true;
  QTest::newRow("long name whole") << "long31" << v << false << false << false << long31 << true;
  // Exactly 30 letters are under the limit, so they stay even with trimming.
  QTest::newRow("30 characters stay") << "long30" << v << false << true << false << QString(30, u'ক') << true;
}

void TestPostView::authorRow() {
  QFETCH(QString, nicename);
  QFETCH(QString, site);
  QFETCH(bool, tapDisabled);
  QFETCH(bool, trim);
  QFETCH(bool, hidden);
  QFETCH(QString, name);
  QFETCH(bool, tappable);
  Post post = makePost(site);
  // For example, `long31` gives `mid(4)` as `31` and a display name of 31 ক.
  if (nicename == u"<none>") post.author.reset();
  else if (nicename.startsWith(QStringLiteral("long"))) post.author->displayName = QString(nicename.mid(4).toInt(), u'ক');
  else post.author->userNicename = nicename;
  const PostAuthorView view = PostViews::uiAuthor(post, tapDisabled, trim);
  QCOMPARE(view.hidden, hidden);
  QCOMPARE(view.name, name);
  QCOMPARE(view.tappable, tappable);
  // A hidden row keeps 2.5 of padding; a shown one has none.
  QCOMPARE(view.hiddenPadding, hidden ? 2.5 : 0.0);
  if (!hidden) QVERIFY(view.selectable);
}

// The archive label hides fewer authors than the reader row: `admin` and the site's own handle
// keep the name.
void TestPostView::authorLabel_data() {
  QTest::addColumn<QString>("nicename");
  QTest::addColumn<QString>("site");
  QTest::addColumn<bool>("hidden");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("tappable");
  const QString v = QStringLiteral("velisto");
  QTest::newRow("admin keeps the label") << "admin" << v << false << "রহিম উদ্দিন" << true;
  // With no author the label shows `...` and cannot be tapped.
  QTest::newRow("no author: dots, no tap") << "<none>" << v << false << "..." << false;
  QTest::newRow("not-found") << "not-found" << v << true << "" << false;
  QTest::newRow("t9rbQ") << "t9rbQ" << v << true << "" << false;
  QTest::newRow("the seventh site's handle keeps it")
      << "quorvaldenspire" << "quorvaldenspire" << false << "রহিম উদ্দিন" << true;
}

// Uses the archive variant, whose second argument disables tapping.
void TestPostView::authorLabel() {
  QFETCH(QString, nicename);
  QFETCH(QString, site);
  QFETCH(bool, hidden);
  QFETCH(QString, name);
  QFETCH(bool, tappable);
  Post post = makePost(site);
  if (nicename == u"<none>") post.author.reset();
  else post.author->userNicename = nicename;
  const PostAuthorView view = PostViews::uiAuthorForArchive(post, false);
  QCOMPARE(view.hidden, hidden);
  QCOMPARE(view.name, name);
  QCOMPARE(view.tappable, tappable);
  // The label is never selectable, unlike the reader row.
  QVERIFY(!view.selectable);
  QVERIFY(!PostViews::uiAuthorForArchive(post, true).tappable);
}

// Only an author the label can show opens anything, and opening pushes one route.
void TestPostView::authorTap() {
  AppRouter &router = AppRouter::shared();
  Post unknown = makePost();
  unknown.author->userNicename = QStringLiteral("not-found");
  Post none = makePost();
  none.author.reset();
  // An unknown handle, a missing author and a disabled tap all return false.
  QVERIFY(!PostViews::tapAuthor(unknown, false));
  QVERIFY(!PostViews::tapAuthor(none, false));
  QVERIFY(!PostViews::tapAuthor(makePost(), true));
  // None of the refused taps changed the route depth set up by `init`.
  QCOMPARE(router.depth(), 1);
  Post admin = makePost();
  admin.author->userNicename = QStringLiteral("admin"); // hidden in the reader, still opens from the label
  // `admin` is hidden in the reader but still opens from the label, pushing the author's page with
  // the post's site as argument.
  QVERIFY(PostViews::tapAuthor(admin, false));
  QCOMPARE(router.depth(), 2);
  QCOMPARE(router.argumentsAt(1).value(QStringLiteral("site")).toString(), QStringLiteral("velisto"));
}

void TestPostView::excerpt_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<QString>("content");
  QTest::addColumn<int>("length");
  QTest::addColumn<QString>("expected"); // "<none>": no excerpt
  // Posts of type `poster` have no excerpt at all.
  QTest::newRow("poster") << "poster" << "<p>a</p>" << 200 << "<none>";
  // Tags are stripped, the newline comes out as a space, and `&nbsp;` leaves nothing between A and
  // B.
  QTest::newRow("tags, entities and newlines") << "post" << "<p>Hello <b>world</b>\nagain</p>A&nbsp;B" << 200
                                               << "Hello world againAB";
  QTest::newRow("exactly the length stays whole") << "post" << QString(100, u'ক') << 100 << QString(100, u'ক');
  // 101 units: cut at 100 leaves 99 ক and a space, the space is trimmed, and `...` is added.
  QTest::newRow("one more is cut and trimmed") << "post" << QString(99, u'ক') + " খ" << 100 << QString(99, u'ক') + "...";
  // The default length comes from `kExcerptLength`; 250 letters come out as 200 plus `...`.
  QTest::newRow("default length") << "history" << QString(250, u'a') << PostViews::kExcerptLength
                                  << QString(200, u'a') + "...";
  // Empty content gives an empty excerpt, not a missing one.
  QTest::newRow("empty content") << "post" << "" << 200 << "";
  // Long bodies: only a head is stripped, and it must strip as the whole does.
  QTest::newRow("tags before the text fill the head")
      << "post" << QString("<i></i>").repeated(400) + QString(150, u'x') << 100 << QString(100, u'x') + "...";
  // The span's 2,000-unit title crosses the end of the head but counts for nothing. The text is 90
  // a and then 10 b before the cut.
  QTest::newRow("a tag open across the head's end")
      << "post" << "<p>" + QString(90, u'a') + "<span title=\"" + QString(2000, u'z') + "\">" + QString(50, u'b') + "</span>"
      << 100 << QString(90, u'a') + QString(10, u'b') + "...";
  // 10,000 letters come out at the length limit with `...` added.
  QTest::newRow("a huge body is cut") << "post" << "<p>" + QString(10000, u'ক') + "</p>" << 200 << QString(200, u'ক') + "...";
}

void TestPostView::excerpt() {
  QFETCH(QString, type);
  QFETCH(QString, content);
  QFETCH(int, length);
  QFETCH(QString, expected);
  const std::optional<QString> text = PostViews::uiExcerpt(makePost(QStringLiteral("velisto"), type, content), length);
  QCOMPARE(text.value_or(QStringLiteral("<none>")), expected);
}

void TestPostView::dates_data() {
  QTest::addColumn<QString>("site");
  QTest::addColumn<QString>("date");
  QTest::addColumn<QString>("expected");
  // The main site shows month, day and year.
  QTest::newRow("main site") << "velisto" << "2025-12-26T10:00:00" << "December 26, 2025";
  // This site shows only month and year.
  QTest::newRow("magazine: month and year") << "brenmoss" << "2025-12-26T10:00:00" << "December 2025";
  // 03:00 at +06:00 is 21:00 UTC the day before, so the shown day and year both step back.
  QTest::newRow("an offset shows the UTC date") << "pelun" << "2025-01-01T03:00:00+06:00" << "December 31, 2024";
  // A string that does not parse as a date gives an empty result.
  QTest::newRow("not a date") << "velisto" << "yesterday" << "";
}

void TestPostView::dates() {
  QFETCH(QString, site);
  QFETCH(QString, date);
  QFETCH(QString, expected);
  Post post = makePost(site);
  post.postDate = date;
  QCOMPARE(PostViews::uiDate(post), expected);
}

void TestPostView::readingTime_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<int>("minutes");
  QTest::addColumn<bool>("withSite");
  QTest::addColumn<QString>("expected"); // "<none>": no line
  QTest::newRow("seven") << "post" << 7 << true << "7 MIN READ";
  // Zero minutes is shown as one.
  QTest::newRow("zero shows one") << "series" << 0 << true << "1 MIN READ";
  // `poster` is not among the types that show a time.
  QTest::newRow("type outside the list") << "poster" << 7 << true << "<none>";
  // Without site data there is no type list, so no line is shown.
  QTest::newRow("no site description") << "post" << 7 << false << "<none>";
}

void TestPostView::readingTime() {
  QFETCH(QString, type);
  QFETCH(int, minutes);
  QFETCH(bool, withSite);
  QFETCH(QString, expected);
  std::optional<SiteData> site;
  if (withSite) {
    site = SiteData();
    // Only these three types show an estimate for the site.
    site->frontend.showPostEstTime = {QStringLiteral("post"), QStringLiteral("series"), QStringLiteral("history")};
  }
  Post post = makePost(QStringLiteral("velisto"), type);
  post.postEstimated = minutes;
  QCOMPARE(PostViews::uiEstimated(post, site).value_or(QStringLiteral("<none>")), expected);
}

// Covers the hidden case, both card styles and a rejected local source.
void TestPostView::thumbnail() {
  Post post = makePost();
  post.thumbnailUrl = QStringLiteral("https://media.example/t.jpg");
  // With `true` as the second argument, no thumbnail is shown at all.
  QVERIFY(PostViews::uiImage(post, true, ArticleCardStyle::horizontal, false).hidden);

  // A horizontal card shows a fixed 100 by 100 image with radius 10 and a border of 1, and cannot
  // be tapped.
  const PostThumbnailView light = PostViews::uiImage(post, false, ArticleCardStyle::horizontal, false);
  QVERIFY(!light.hidden && light.horizontal && !light.tapEnabled);
  QCOMPARE(light.source, QUrl(post.thumbnailUrl));
  QCOMPARE(light.width, 100.0);
  QCOMPARE(light.height, 100.0);
  QCOMPARE(light.radius, 10.0);
  QCOMPARE(light.borderWidth, 1.0);
  QCOMPARE(light.errorWidth, 100.0);
  // `true` as the last argument halves the border to 0.5.
  QCOMPARE(PostViews::uiImage(post, false, ArticleCardStyle::horizontal, true).borderWidth, 0.5);

  const PostThumbnailView vertical = PostViews::uiImage(post, false, ArticleCardStyle::vertical, false);
  QVERIFY(!vertical.horizontal && vertical.tapEnabled);
  // A vertical card has a width of -1, a height of 250 and a 150-high placeholder, and it can be
  // tapped.
  QCOMPARE(vertical.width, -1.0);
  QCOMPARE(vertical.height, 250.0);
  QCOMPARE(vertical.placeholderHeight, 150.0);

  // A local file URL is not loaded: the source comes back empty.
  post.thumbnailUrl = QStringLiteral("file:///home/user/secret.png");
  QVERIFY(PostViews::uiImage(post, false, ArticleCardStyle::vertical, false).source.isEmpty());
}

// Runs with a core application and no windows, which is why keys are sent straight to the document
// object.
QTEST_GUILESS_MAIN(TestPostView)
#include "tst_post_view.moc"
