/*
 * Unit tests for the reading views' shared helpers and small state objects, run by Qt Test. Each
 * data-driven pair has a _data slot that fills named columns, and a matching slot that fetches
 * them with QFETCH and runs once per row. Most tests build their own state object. Two pieces of
 * state are shared: placeholderSource points the asset root at a temporary folder and then
 * restores it, and confirmDialogResult resets the DialogService singleton before and after it
 * runs. The helpers covered include highlight splitting across case and Bengali spellings, escaped
 * rich text, border widths, site badges, alert colours, playlist URL checks, the placeholder
 * image, keyboard scroll targets, cover cropping, the input box and loading button, the expanding
 * section's animation, and confirm-dialog callbacks.
 */
#include "test_env.h"

#include "reading/components/dialog_service.h"
#include "reading/components/expanded_section_state.h"
#include "reading/components/input_box_state.h"
#include "reading/components/loading_button_state.h"
#include "reading/components/rounded_image_item.h"
#include "reading/components/shared_views.h"
#include "store/constants/const.h"
#include "store/helper/assets.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Runs = QList<HighlightRun>;
// Registering Runs as a metatype lets it be a QTest column type and pass through QFETCH;
// addColumn<Runs> needs this.
Q_DECLARE_METATYPE(Runs)

namespace {
// Builds an expected run left unmarked; the list of runs in each row reads as plain and marked
// pieces in text order.
HighlightRun plain(const QString &text) { return {text, false}; }
// Builds an expected run flagged as a match of the query.
HighlightRun marked(const QString &text) { return {text, true}; }
} // namespace

// Qt Test runs private slots in declaration order, calling each foo_data before foo. That order
// matters: placeholderSource restores the asset root before shippedPlaceholder reads the real
// asset.
class TestSharedViews : public QObject {
  Q_OBJECT

private slots:
  void highlightRuns_data();
  void highlightRuns();
  void highlightRichTextEscapesAndColours();
  void appInkBorderWidth_data();
  void appInkBorderWidth();
  void siteBadge();
  void alertTable_data();
  void alertTable();
  void playlistUrl_data();
  void playlistUrl();
  void placeholderSource();
  void shippedPlaceholder();
  void scrollKeys_data();
  void scrollKeys();
  void coverSourceRect_data();
  void coverSourceRect();
  void inputBoxClearAndSubmit();
  void inputBoxClearButton_data();
  void inputBoxClearButton();
  void loadingButton();
  void expandedSectionOpensOnCreation();
  void expandedSectionReversesFromMidway();
  void expandedSectionCurve();
  void confirmDialogResult();
};

// Each row gives a title, a query, the case rule and the runs expected back; the runs must also
// join back into the title exactly.
void TestSharedViews::highlightRuns_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("query");
  QTest::addColumn<bool>("ignoreCase");
  QTest::addColumn<Runs>("expected");

  const QString bangla = QStringLiteral("বাংলা ভাষা বাংলা");
  // U+09DC and U+09DF, precomposed, must come back unchanged.
  const QString rara = QStringLiteral("ব\u09DC স\u09DCক \u09DF");

  // With ignoreCase, "HELLO" matches both words, and the space between them becomes its own
  // unmarked run.
  QTest::newRow("both cases") << "Hello hello" << "HELLO" << true
                              << Runs{marked("Hello"), plain(" "), marked("hello")};
  QTest::newRow("case kept") << "Hello hello" << "hello" << false << Runs{plain("Hello "), marked("hello")};
  // An empty query marks nothing and returns the whole text as one run.
  QTest::newRow("empty query") << "Hello" << "" << true << Runs{plain("Hello")};
  // Empty text still yields one empty unmarked run, not an empty list.
  QTest::newRow("empty text") << "" << "a" << true << Runs{plain("")};
  // A query longer than the text cannot match, so the text comes back whole.
  QTest::newRow("query longer") << "Hi" << "Hi there" << true << Runs{plain("Hi")};
  // Matches are taken left to right without overlap: "aa" takes the first two letters, the single
  // remaining "a" is too short, and it stays plain.
  QTest::newRow("no overlap") << "aaa" << "aa" << true << Runs{marked("aa"), plain("a")};
  QTest::newRow("bengali") << bangla << QStringLiteral("বাংলা") << true
                           << Runs{marked(QStringLiteral("বাংলা")), plain(QStringLiteral(" ভাষা ")),
                                   marked(QStringLiteral("বাংলা"))};
  QTest::newRow("precomposed") << rara << QStringLiteral("\u09DC") << true
                               << Runs{plain(QStringLiteral("ব")), marked(QStringLiteral("\u09DC")),
                                       plain(QStringLiteral(" স")), marked(QStringLiteral("\u09DC")),
                                       plain(QStringLiteral("ক \u09DF"))};
  // "İ" lower-cases to two code units: cuts must still land in the text.
  QTest::newRow("longer lower case") << QStringLiteral("İİb") << "B" << true
                                     << Runs{plain(QStringLiteral("İİ")), marked("b")};
  // The lower-case form of İ is longer and contains "i". Since a cut cannot fall inside the source
  // character, the whole İ is marked.
  QTest::newRow("match inside expansion") << QStringLiteral("xİy") << "i" << true
                                          << Runs{plain("x"), marked(QStringLiteral("İ")), plain("y")};
  // U+1D400 is two UTF-16 code units; the runs must keep each pair whole on both sides of the
  // marked "x".
  QTest::newRow("surrogate pair") << QStringLiteral("\U0001D400x\U0001D400") << "X" << true
                                  << Runs{plain(QStringLiteral("\U0001D400")), marked("x"),
                                          plain(QStringLiteral("\U0001D400"))};
  // Matches touching the start and the end leave no empty runs at the edges.
  QTest::newRow("at both ends") << "ab ab" << "ab" << true << Runs{marked("ab"), plain(" "), marked("ab")};

  // ড়, ঢ়, য় match in either spelling; the mark covers the title's own code points.
  QTest::newRow("য় split typed") << QStringLiteral("সম\u09DFপাখি") << QStringLiteral("সম\u09AF\u09BC") << true
                                 << Runs{marked(QStringLiteral("সম\u09DF")), plain(QStringLiteral("পাখি"))};
  // The query uses the one-code-point letter, while the title stores consonant plus nukta. The
  // marked run spans the title's own three code units plus the vowel sign.
  QTest::newRow("ড় joined typed, split stored")
      << QStringLiteral("গো\u09A1\u09BCামলি") << QStringLiteral("\u09DCাম") << true
      << Runs{plain(QStringLiteral("গো")), marked(QStringLiteral("\u09A1\u09BCাম")), plain(QStringLiteral("লি"))};
  // The title stores U+09DD and the query spells it as two code points; the mark covers the
  // title's single code point.
  QTest::newRow("ঢ় split typed") << QStringLiteral("দৃ\u09DDতা") << QStringLiteral("দৃ\u09A2\u09BC") << true
                                 << Runs{marked(QStringLiteral("দৃ\u09DD")), plain(QStringLiteral("তা"))};
  // One query mixes both spellings against a title that also mixes them; the mark still ends on
  // the title's code points.
  QTest::newRow("mixed spellings")
      << QStringLiteral("পা\u09A1\u09BCা\u09DFনীল") << QStringLiteral("\u09DCা\u09AF\u09BC") << true
      << Runs{plain(QStringLiteral("পা")), marked(QStringLiteral("\u09A1\u09BCা\u09DF")), plain(QStringLiteral("নীল"))};
  // The query ends in the bare consonant without a nukta. Neither stored nukta form matches it, so
  // the nukta is not folded away.
  QTest::newRow("letter without nukta is another") << QStringLiteral("ব\u09A1\u09BC ব\u09DC") << QStringLiteral("ব\u09A1")
                                                   << true << Runs{plain(QStringLiteral("ব\u09A1\u09BC ব\u09DC"))};
  // ো/ৌ in one sign or two, a hasanta with or without a zero-width
  // (non-)joiner: the folded text is shorter or longer than the title, and
  // the mark still covers the title's own code points.
  QTest::newRow("ো in two signs stored, one typed")
      << QStringLiteral("ত\u09C7\u09BEরণ") << QStringLiteral("ত\u09CB") << true
      << Runs{marked(QStringLiteral("ত\u09C7\u09BE")), plain(QStringLiteral("রণ"))};
  // The title stores the vowel as one sign and the query types it as two. The mark spans ম, the
  // single sign and ন.
  QTest::newRow("ৌ in one sign stored, two typed")
      << QStringLiteral("ম\u09CCন ক") << QStringLiteral("\u09C7\u09D7ন") << true
      << Runs{marked(QStringLiteral("ম\u09CCন")), plain(QStringLiteral(" ক"))};
  // A query without the non-joiner matches both copies. The first marked run includes the stored
  // U+200C, so it is one code unit longer than the second.
  QTest::newRow("non-joiner stored, not typed")
      << QStringLiteral("অঙ\u09CD\u200Cক অঙ\u09CDক") << QStringLiteral("ঙ\u09CDক") << true
      << Runs{plain(QStringLiteral("অ")), marked(QStringLiteral("ঙ\u09CD\u200Cক")), plain(QStringLiteral(" অ")),
              marked(QStringLiteral("ঙ\u09CDক"))};
  // A joiner typed in the query but absent from the title does not prevent the match.
  QTest::newRow("joiner typed, not stored")
      << QStringLiteral("র\u09CDযাব") << QStringLiteral("র\u09CD\u200Dয") << true
      << Runs{marked(QStringLiteral("র\u09CDযা")), plain(QStringLiteral("ব"))};
  // A query made only of a joiner folds to nothing, so nothing is marked; hasHighlight below
  // agrees.
  QTest::newRow("joiner alone matches nothing") << QStringLiteral("ক\u200Cখ") << QStringLiteral("\u200C") << true
                                                << Runs{plain(QStringLiteral("ক\u200Cখ"))};
  // NFC writes क़ (an exclusion) as two code points: the fold is longer here.
  QTest::newRow("folded form longer") << QStringLiteral("x\u0958y") << QStringLiteral("\u0915\u093C") << true
                                      << Runs{plain("x"), marked(QStringLiteral("\u0958")), plain("y")};
  // Nukta folding still holds with case kept: the capital "A" pair is skipped, and the lower-case
  // pair matches despite its split spelling.
  QTest::newRow("nukta letters, case kept")
      << QStringLiteral("A\u09DF a\u09AF\u09BC") << QStringLiteral("a\u09DF") << false
      << Runs{plain(QStringLiteral("A\u09DF ")), marked(QStringLiteral("a\u09AF\u09BC"))};
}

void TestSharedViews::highlightRuns() {
  QFETCH(QString, text);
  QFETCH(QString, query);
  QFETCH(bool, ignoreCase);
  QFETCH(Runs, expected);
  // Guards the row's premise: the data must really lower-case to more code units, or the row would
  // not test cutting after expansion.
  if (QByteArray(QTest::currentDataTag()) == "longer lower case") QVERIFY(text.toLower().size() > text.size());
  const Runs runs = SharedViews::highlightRuns(text, query, ignoreCase);
  QCOMPARE(runs, expected);
  // For every row, the runs concatenated in order must rebuild the input, so nothing is dropped or
  // repeated.
  QString joined;
  for (const HighlightRun &run : runs) joined += run.text;
  QCOMPARE(joined, text);
}

void TestSharedViews::highlightRichTextEscapesAndColours() {
  // The input holds tags and an ampersand that must come out escaped. The query "B", ignoring
  // case, hits four letters: the b in "<b>", in "bold", the lone b, and in "</b>".
  const QString html = SharedViews::highlightedRichText(QStringLiteral("<b>bold & b</b>"), QStringLiteral("B"), true,
                                                        QColor(0xff, 0xff, 0x00));
  QVERIFY(!html.contains(QStringLiteral("<b>")));
  QVERIFY(html.contains(QStringLiteral("&lt;")));
  QVERIFY(html.contains(QStringLiteral("&amp;")));
  // Each of those four matches carries its own yellow background declaration, including the
  // letters inside the escaped tags, because they are shown as literal text.
  QCOMPARE(html.count(QStringLiteral("background-color: rgba(255,255,0,255)")), 4);
  // The marked text also carries a black foreground colour.
  QVERIFY(html.contains(QStringLiteral("color: #000000")));
  // No highlight when the query is empty, when the text is empty, or when the query is only
  // zero-width joiners; any ordinary letter counts even if it does not occur.
  QVERIFY(!SharedViews::hasHighlight(QStringLiteral("text"), QString()));
  QVERIFY(!SharedViews::hasHighlight(QString(), QStringLiteral("q")));
  QVERIFY(SharedViews::hasHighlight(QStringLiteral("text"), QStringLiteral("q")));
  QVERIFY(!SharedViews::hasHighlight(QStringLiteral("text"), QStringLiteral("\u200C\u200D")));
}

void TestSharedViews::appInkBorderWidth_data() {
  QTest::addColumn<QVariant>("color");
  QTest::addColumn<QVariant>("width");
  QTest::addColumn<bool>("isDark");
  QTest::addColumn<double>("expected");
  // Without a valid colour the width is 0 whatever width is given. A valid colour with no width
  // gives 1 in light mode and 0.5 in dark mode, and a given width is used as is.
  QTest::newRow("no colour, width given") << QVariant() << QVariant(3.0) << false << 0.0;
  QTest::newRow("invalid colour") << QVariant(QColor()) << QVariant(3.0) << false << 0.0;
  QTest::newRow("light default") << QVariant(QColor(Qt::red)) << QVariant() << false << 1.0;
  QTest::newRow("dark default") << QVariant(QColor(Qt::red)) << QVariant() << true << 0.5;
  QTest::newRow("given width") << QVariant(QColor(Qt::red)) << QVariant(2.0) << true << 2.0;
}

void TestSharedViews::appInkBorderWidth() {
  QFETCH(QVariant, color);
  QFETCH(QVariant, width);
  QFETCH(bool, isDark);
  QFETCH(double, expected);
  QCOMPARE(SharedViews::appInkBorderWidth(color, width, isDark), expected);
}

// For every known site, the title and colour match the constant tables; the table stores colours
// as ARGB numbers, hence fromRgba.
void TestSharedViews::siteBadge() {
  const auto titles = Const::SITES_TITLE();
  const auto colors = Const::SITES_COLOR();
  for (const QString &site : Const::SITES()) {
    QCOMPARE(SharedViews::siteTitle(site), titles.value(site));
    QCOMPARE(SharedViews::siteColor(site), QColor::fromRgba(colors.value(site)));
  }
  // One known title is pinned literally so a change to the table entry shows up here.
  QCOMPARE(SharedViews::siteTitle(QStringLiteral("brenmoss")), QStringLiteral("Brenmoss Magazine"));
  // An unknown site falls back to its own key as the title and still gets a valid colour.
  QCOMPARE(SharedViews::siteTitle(QStringLiteral("nosuchsite")), QStringLiteral("nosuchsite"));
  QVERIFY(SharedViews::siteColor(QStringLiteral("nosuchsite")).isValid());
}

void TestSharedViews::alertTable_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<QString>("background");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("border");
  QTest::addColumn<QString>("icon");
  // Each row gives the background, text and border colours and the icon name expected for one
  // alert type.
  QTest::newRow("danger") << "danger" << "#f8d7da" << "#721c24" << "#f5c6cb" << "error";
  QTest::newRow("warning") << "warning" << "#fff3cd" << "#856404" << "#ffeeba" << "warning";
  QTest::newRow("success") << "success" << "#d4edda" << "#155724" << "#c3e6cb" << "check_circle";
  QTest::newRow("info") << "info" << "#d1ecf1" << "#0c5460" << "#bee5eb" << "info";
  // Any unrecognised type falls back to the info colours and icon.
  QTest::newRow("unknown is info") << "bogus" << "#d1ecf1" << "#0c5460" << "#bee5eb" << "info";
}

void TestSharedViews::alertTable() {
  QFETCH(QString, type);
  QFETCH(QString, background);
  QFETCH(QString, text);
  QFETCH(QString, border);
  QFETCH(QString, icon);
  const xAlert alert;
  const AlertColor colors = alert.colorOf(type);
  QCOMPARE(colors.background, QColor(background));
  QCOMPARE(colors.text, QColor(text));
  QCOMPARE(colors.border, QColor(border));
  // All three colours are fully opaque.
  for (const QColor &c : {colors.background, colors.text, colors.border}) QCOMPARE(c.alpha(), 255);
  QCOMPARE(alert.iconOf(type), icon);
  // The colour table holds exactly the four named types; looking up an unknown type adds no entry.
  QCOMPARE(alert.colors.size(), 4);
}

void TestSharedViews::playlistUrl_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("valid");
  // Rows accept surrounding spaces and either http or https. They reject a missing or empty list
  // parameter, a watch page even when it has a list, another scheme, a missing host, and empty
  // input.
  QTest::newRow("playlist") << "https://www.youtube.com/playlist?list=PL123" << true;
  QTest::newRow("padded") << "  https://www.youtube.com/playlist?list=PL123 " << true;
  QTest::newRow("http") << "http://www.youtube.com/playlist?list=PL123" << true;
  // The hint shown to the user must itself pass the check.
  QTest::newRow("hint itself") << SharedViews::playlistUrlHint() << true;
  QTest::newRow("no list") << "https://www.youtube.com/playlist" << false;
  QTest::newRow("empty list") << "https://www.youtube.com/playlist?list=" << false;
  QTest::newRow("watch page") << "https://www.youtube.com/watch?v=abc&list=PL1" << false;
  QTest::newRow("other scheme") << "ftp://www.youtube.com/playlist?list=PL1" << false;
  QTest::newRow("no host") << "/playlist?list=PL1" << false;
  QTest::newRow("empty") << "" << false;
}

void TestSharedViews::playlistUrl() {
  QFETCH(QString, text);
  QFETCH(bool, valid);
  QCOMPARE(SharedViews::isPlaylistUrl(text), valid);
}

void TestSharedViews::placeholderSource() {
  // Pointing the asset root at an empty temporary folder shows that a missing file yields an empty
  // URL rather than a path.
  QTemporaryDir root;
  QVERIFY(root.isValid());
  Assets::setRootForTest(root.path());
  QVERIFY(SharedViews::placeholderImageSource().isEmpty());

  QVERIFY(QDir(root.path()).mkpath(QStringLiteral("assets/images")));
  const QString file = root.path() + QStringLiteral("/assets/images/placeholder.png");
  QImage image(6, 4, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  // Once a PNG exists at assets/images/placeholder.png under the root, the source becomes that
  // file's local URL.
  QVERIFY(image.save(file));
  QCOMPARE(SharedViews::placeholderImageSource(), QUrl::fromLocalFile(file));
  // Restores the default root so the next test sees the shipped assets.
  Assets::setRootForTest(QString());
}

// The program ships the picture: folder rows without a thumbnail show it.
void TestSharedViews::shippedPlaceholder() {
  const QUrl source = SharedViews::placeholderImageSource();
  // On failure, the message prints the path that was looked up.
  QVERIFY2(!source.isEmpty(), qPrintable(Assets::path(SharedViews::kPlaceholderAsset)));
  const QImage image(source.toLocalFile());
  QVERIFY(!image.isNull());
  // Wide enough to cover the 60 x 40 box at twice the pixel density.
  QVERIFY(image.width() >= 120 && image.height() >= 80);
  // A neutral picture: every pixel grey, light at the corner.
  const QColor corner = image.pixelColor(0, 0);
  QVERIFY(corner.lightness() > 200);
  // Samples every seventh pixel in each direction; a channel spread of at most 4 counts as grey.
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7) {
      const QColor c = image.pixelColor(x, y);
      QVERIFY(qAbs(c.red() - c.green()) <= 4 && qAbs(c.green() - c.blue()) <= 4);
    }
}

void TestSharedViews::scrollKeys_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<double>("from");
  // Geometry used by scrollKeys: content 1000 high from 0 in a 400-high view, so the furthest
  // position is 1000 - 400 = 600.
  QTest::addColumn<double>("expected"); // NaN: the key is not a scroll key
  // A list of 1000 shown 400 high, its content starting at 0.
  const double nan = qQNaN();
  // A line step is 40. A page step is 360, the view height less one line: page down from 100 gives
  // 460, and page up from 500 gives 140.
  QTest::newRow("down") << int(Qt::Key_Down) << 0 << 100.0 << 140.0;
  QTest::newRow("up") << int(Qt::Key_Up) << 0 << 100.0 << 60.0;
  // Results are clamped: up from 10 stops at 0, and page down from 500 stops at 600 instead of
  // 860.
  QTest::newRow("up at the top") << int(Qt::Key_Up) << 0 << 10.0 << 0.0;
  QTest::newRow("page down") << int(Qt::Key_PageDown) << 0 << 100.0 << 460.0;
  QTest::newRow("page down past the end") << int(Qt::Key_PageDown) << 0 << 500.0 << 600.0;
  QTest::newRow("page up") << int(Qt::Key_PageUp) << 0 << 500.0 << 140.0;
  QTest::newRow("home") << int(Qt::Key_Home) << 0 << 500.0 << 0.0;
  QTest::newRow("end") << int(Qt::Key_End) << 0 << 0.0 << 600.0;
  // Keys that do not scroll, and Control or Alt with a scroll key, give NaN; Shift is ignored, so
  // shift-down still moves 40.
  QTest::newRow("letter") << int(Qt::Key_A) << 0 << 100.0 << nan;
  QTest::newRow("tab") << int(Qt::Key_Tab) << 0 << 100.0 << nan;
  QTest::newRow("control end") << int(Qt::Key_End) << int(Qt::ControlModifier) << 0.0 << nan;
  QTest::newRow("alt down") << int(Qt::Key_Down) << int(Qt::AltModifier) << 0.0 << nan;
  QTest::newRow("shift down") << int(Qt::Key_Down) << int(Qt::ShiftModifier) << 0.0 << 40.0;
}

void TestSharedViews::scrollKeys() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(double, from);
  QFETCH(double, expected);
  // Arguments are key, modifiers, current position, content start, content height and view height.
  const double y = SharedViews::scrollTarget(key, modifiers, from, 0, 1000, 400);
  if (qIsNaN(expected)) QVERIFY(qIsNaN(y));
  else QCOMPARE(y, expected);
  // A list shorter than its view does not move; a header above 0 is reached.
  if (!qIsNaN(expected)) {
    // Content of 300 in a 400-high view has no room to move, so every scroll key stays at 0. With
    // the content starting at -50, Home goes to -50.
    QCOMPARE(SharedViews::scrollTarget(key, modifiers, 0, 0, 300, 400), 0.0);
    QCOMPARE(SharedViews::scrollTarget(Qt::Key_Home, 0, 100, -50, 1000, 400), -50.0);
  }
}

void TestSharedViews::coverSourceRect_data() {
  QTest::addColumn<QSizeF>("image");
  QTest::addColumn<QSizeF>("box");
  QTest::addColumn<QRectF>("expected");
  // The crop keeps the box's 3:2 ratio at the largest size that fits the image, centred. For 200
  // by 80, the height 80 gives width 120 and x = (200 - 120) / 2 = 40. For 60 by 100, the width 60
  // gives height 40 and y = 30.
  QTest::newRow("same ratio") << QSizeF(120, 80) << QSizeF(60, 40) << QRectF(0, 0, 120, 80);
  QTest::newRow("wider image") << QSizeF(200, 80) << QSizeF(60, 40) << QRectF(40, 0, 120, 80);
  QTest::newRow("taller image") << QSizeF(60, 100) << QSizeF(60, 40) << QRectF(0, 30, 60, 40);
  // A box with zero width gives a null rect.
  QTest::newRow("empty box") << QSizeF(60, 100) << QSizeF(0, 40) << QRectF();
}

void TestSharedViews::coverSourceRect() {
  QFETCH(QSizeF, image);
  QFETCH(QSizeF, box);
  QFETCH(QRectF, expected);
  QCOMPARE(RoundedImageItem::coverSourceRect(image, box), expected);
}

void TestSharedViews::inputBoxClearAndSubmit() {
  InputBox1State box;
  QStringList events;
  connect(&box, &InputBox1State::edited, this, [&](const QString &t) { events << QStringLiteral("changed:") + t; });
  connect(&box, &InputBox1State::cleared, this, [&] { events << QStringLiteral("clear"); });
  connect(&box, &InputBox1State::focusReleased, this, [&] { events << QStringLiteral("unfocus"); });
  connect(&box, &InputBox1State::focusRequested, this, [&] { events << QStringLiteral("focus"); });
  connect(&box, &InputBox1State::submitted, this, [&](const QString &t) { events << QStringLiteral("submitted:") + t; });

  // The clear button starts hidden, and the default corner radius is 5.
  QVERIFY(!box.showClearButton());
  QCOMPARE(box.radius(), 5.0);
  box.edit(QStringLiteral("abc"));
  QVERIFY(box.showClearButton());
  // Submitting releases focus before reporting the text.
  box.submit();
  QCOMPARE(events, (QStringList{"changed:abc", "unfocus", "submitted:abc"}));

  events.clear();
  // Clearing reports the empty text first, then the clear, then asks for focus back.
  box.clear();
  QCOMPARE(box.text(), QString());
  QVERIFY(!box.showClearButton());
  // The keys stay in the box: the user goes on typing where they cleared.
  QCOMPARE(events, (QStringList{"changed:", "clear", "focus"}));

  events.clear();
  // While disabled, editing and clearing emit nothing at all.
  box.setEnabled(false);
  box.edit(QStringLiteral("x"));
  box.clear();
  QVERIFY(events.isEmpty());
  // A negative radius is rejected and the default 5 is kept.
  box.setRadius(-1);
  QCOMPARE(box.radius(), 5.0);
}

void TestSharedViews::inputBoxClearButton_data() {
  QTest::addColumn<bool>("hasController");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("shown");
  QTest::addColumn<int>("notified"); // shown by the text, hidden again by the next setter
  // The button needs non-empty text, a controller and being enabled. In "kept text" the later
  // setters keep it shown, so only one change is seen. In the last two rows the text shows it and
  // the next setter hides it again, giving two.
  QTest::newRow("kept text") << true << true << "abc" << true << 1;
  QTest::newRow("kept, empty") << true << true << "" << false << 0;
  QTest::newRow("reported only") << false << true << "abc" << false << 2;
  QTest::newRow("disabled") << true << false << "abc" << false << 2;
}

void TestSharedViews::inputBoxClearButton() {
  QFETCH(bool, hasController);
  QFETCH(bool, enabled);
  QFETCH(QString, text);
  QFETCH(bool, shown);
  QFETCH(int, notified);
  InputBox1State box;
  QSignalSpy spy(&box, &InputBox1State::showClearButtonChanged);
  box.setText(text);
  box.setHasController(hasController);
  box.setEnabled(enabled);
  QCOMPARE(box.showClearButton(), shown);
  QCOMPARE(spy.size(), notified);
}

void TestSharedViews::loadingButton() {
  LoadingButtonState button;
  button.setColor(QColor(Qt::darkGreen));
  button.setPaddingLeft(8);
  button.setPaddingTop(3);
  QSignalSpy pressed(&button, &LoadingButtonState::pressed);

  // A normal press emits once, and the shown colour and paddings follow the values set.
  button.press();
  QCOMPARE(pressed.count(), 1);
  QCOMPARE(button.shownColor(), QColor(Qt::darkGreen));
  QCOMPARE(button.shownPaddingLeft(), 8.0);
  QCOMPARE(button.shownPaddingTop(), 3.0);

  // While loading, a press is ignored, the colour turns grey, and the set paddings are replaced by
  // 40 on the sides and 15 above and below.
  button.setIsLoading(true);
  button.press();
  QCOMPARE(pressed.count(), 1);
  QCOMPARE(button.shownColor(), QColor(0x9e, 0x9e, 0x9e));
  QCOMPARE(button.shownPaddingLeft(), 40.0);
  QCOMPARE(button.shownPaddingRight(), 40.0);
  QCOMPARE(button.shownPaddingTop(), 15.0);
  QCOMPARE(button.shownPaddingBottom(), 15.0);
}

void TestSharedViews::expandedSectionOpensOnCreation() {
  // Setting expand alone starts nothing; start() checks the flag and runs forward for the full
  // duration.
  ExpandedSectionState open;
  open.setExpand(true);
  QVERIFY(!open.running()); // nothing runs before the first check
  QSignalSpy finished(&open, &ExpandedSectionState::finished);
  open.start();
  QVERIFY(open.running());
  QCOMPARE(open.direction(), QAbstractAnimation::Forward);
  QCOMPARE(open.currentRunDurationMs(), ExpandedSectionState::kDurationMs);
  // Waits up to five seconds for the run to end at value and progress 1.
  QVERIFY(finished.wait(5000));
  QCOMPARE(open.value(), 1.0);
  QCOMPARE(open.progress(), 1.0);

  ExpandedSectionState closed;
  // A section that is not expanded does not run on start and stays at 0.
  closed.start();
  QVERIFY(!closed.running());
  QCOMPARE(closed.value(), 0.0);
  QCOMPARE(closed.progress(), 0.0);
}

void TestSharedViews::expandedSectionReversesFromMidway() {
  ExpandedSectionState section;
  section.setExpand(true);
  section.start();
  QTRY_VERIFY_WITH_TIMEOUT(section.value() > 0.3, 5000);
  // Flipping expand mid-run reverses from the current value, so the backward run is shorter than a
  // full one and ends at 0.
  section.setExpand(false);
  const double from = section.value();
  QVERIFY(from > 0.3 && from < 1.0);
  QVERIFY(section.running());
  QCOMPARE(section.direction(), QAbstractAnimation::Backward);
  QVERIFY(section.currentRunDurationMs() < ExpandedSectionState::kDurationMs);
  QSignalSpy finished(&section, &ExpandedSectionState::finished);
  QVERIFY(finished.wait(5000));
  QCOMPARE(section.value(), 0.0);
  QVERIFY(!section.running());
}

void TestSharedViews::expandedSectionCurve() {
  const QEasingCurve curve = ExpandedSectionState::fastOutSlowIn();
  // The curve must hit both ends exactly and never fall across 20 even steps.
  QCOMPARE(curve.valueForProgress(0.0), 0.0);
  QCOMPARE(curve.valueForProgress(1.0), 1.0);
  // cubic(0.4, 0.0, 0.2, 1.0) at the midpoint
  QVERIFY(qAbs(curve.valueForProgress(0.5) - 0.779) < 0.01);
  double last = 0;
  for (int i = 1; i <= 20; ++i) {
    const double v = curve.valueForProgress(i / 20.0);
    QVERIFY(v >= last);
    last = v;
  }
}

void TestSharedViews::confirmDialogResult() {
  // The service is a shared singleton, so it is reset here and again at the end to keep its state
  // from reaching other tests.
  DialogService::resetForTest();
  DialogService &service = DialogService::shared();
  int confirms = 0;
  int cancels = 0;
  service.showConfirm(QStringLiteral("Delete?"), QStringLiteral("The folder goes."), [&] { ++confirms; },
                      [&] { ++cancels; });
  QVERIFY(service.confirmOpen());
  QCOMPARE(service.confirmTitle(), QStringLiteral("Delete?"));
  QCOMPARE(service.confirmContent(), QStringLiteral("The folder goes."));

  // Each press calls its own callback once, and neither press closes the dialog.
  service.pressConfirm();
  service.pressCancel();
  QCOMPARE(confirms, 1);
  QCOMPARE(cancels, 1);
  QVERIFY(service.confirmOpen()); // the dialog never closes itself

  // A callback that closes it.
  service.showConfirm(QStringLiteral("Sure?"), QString(), [&] {
    ++confirms;
    service.closeConfirm();
  }, [&] { ++cancels; });
  // This confirm callback closes the dialog itself, so the later cancel finds it closed and calls
  // nothing.
  service.pressConfirm();
  QCOMPARE(confirms, 2);
  QVERIFY(!service.confirmOpen());
  service.pressCancel(); // closed: nothing to call
  QCOMPARE(cancels, 1);
  DialogService::resetForTest();
}

// QTEST_GUILESS_MAIN gives a core application whose event loop drives the animation timers and
// signal waits. The moc include is needed because this Q_OBJECT class is defined in the .cpp file.
QTEST_GUILESS_MAIN(TestSharedViews)
#include "tst_shared_views.moc"
