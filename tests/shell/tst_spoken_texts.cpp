// What leaves the program for a screen reader: every text with ASCII
// digits (espeak-ng's output module dies on Bengali ones), what is shown
// keeping its own; a note told once, not again when its page comes back;
// menus named after their opener and counting their shown entries.
#include "qml_test_host.h"
#include "qml_warnings.h"

#include "shell/app_router.h"
#include "shell/back_navigation.h"
#include "shell/modal_popups.h"
#include "shell/spoken_note.h"
#include "shell/spoken_text.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Velisto_ShellPlugin)

namespace {

QQuickItem *named(QQuickItem *root, const QString &name) { return QmlTestHost::firstNamed(root, name); }

QQuickItem *popupItemOf(QObject *popup) {
  auto *content = popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
  return content ? content->parentItem() : nullptr;
}

} // namespace

class TestSpokenTexts : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;
  std::unique_ptr<QQmlEngine> m_engine;
  std::unique_ptr<QQuickWindow> m_window;

  QQuickItem *page() const { return BackNavigation::shared().page(); }
  std::unique_ptr<QQuickItem> make(const QByteArray &qml) {
    QQmlComponent component(m_engine.get());
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Velisto.Shell\n" + qml, QUrl());
    auto *made = qobject_cast<QQuickItem *>(component.create());
    if (!made) qWarning("%s", qPrintable(component.errorString()));
    else made->setParentItem(page());
    return std::unique_ptr<QQuickItem>(made);
  }

private slots:
  void initTestCase() {
    const std::optional<QString> error = QmlTestHost::prepareApp(m_dir, true);
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QVERIFY(QmlTestHost::loadSettingsAndTheme());
    m_engine = std::make_unique<QQmlEngine>();
    QmlTestHost::watchEngine(*m_engine);
    m_window = QmlTestHost::pageHostWindow(*m_engine, 600, 500, "LoadingScaffold { title: 'First' }");
    QVERIFY(m_window);
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QAccessible::setActive(true);
  }
  void cleanup() {
    const QStringList warnings = QmlTestHost::takeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
  }
  void cleanupTestCase() {
    QAccessible::setActive(false);
    m_window.reset();
    m_engine.reset();
  }

  void theSpokenFormMapsDigitsOnly_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("a track title") << QStringLiteral("ডেমো অডিও ১") << QStringLiteral("ডেমো অডিও 1");
    QTest::newRow("every digit") << QStringLiteral("০১২৩৪৫৬৭৮৯") << QStringLiteral("0123456789");
    QTest::newRow("a dash and a digit") << QStringLiteral("রোজার সন্ধ্যা — আলোচনা ২")
                                        << QStringLiteral("রোজার সন্ধ্যা — আলোচনা 2");
    // Precomposed letters stay as they are; only the digits change.
    QTest::newRow("no digit, U+09DC and U+09DF") << QStringLiteral("বইপড়া য়") << QStringLiteral("বইপড়া য়");
    QTest::newRow("ASCII") << QStringLiteral("App Zoom 1.0") << QStringLiteral("App Zoom 1.0");
  }
  void theSpokenFormMapsDigitsOnly() {
    QFETCH(QString, text);
    QFETCH(QString, spoken);
    QCOMPARE(SpokenText::forBus(text), spoken);
    QCOMPARE(SpokenText::forBus(text).size(), text.size());
  }

  // Names, descriptions, texts, dialog titles and notes as the bus reads
  // them; the item itself shows its own digits.
  void textsReachTheBusWithAsciiDigits_data() {
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<QString>("which"); // name, description, text (the text interface), dialog
    QTest::addColumn<QString>("shown"); // the item's own text property, kept; "" not checked
    QTest::addColumn<QString>("spoken");
    QTest::newRow("a track's button")
        << QByteArray("Button { objectName: 'target'; text: 'ডেমো অডিও ১'; Accessible.name: text }") << "name"
        << "ডেমো অডিও ১" << "ডেমো অডিও 1";
    QTest::newRow("a card's description")
        << QByteArray("Button { objectName: 'target'; text: 'Play'; Accessible.name: text\n"
                      "  Accessible.description: 'রোজার সন্ধ্যা — আলোচনা ২' }")
        << "description" << "" << "রোজার সন্ধ্যা — আলোচনা 2";
    QTest::newRow("a label") << QByteArray("Label { objectName: 'target'; text: '৫ মিনিট' }") << "name"
                             << "৫ মিনিট" << "5 মিনিট";
    QTest::newRow("a field's text")
        << QByteArray("TextField { objectName: 'target'; text: '১৯৭১'; Accessible.name: 'Year' }") << "text"
                                    << "১৯৭১" << "1971";
    QTest::newRow("a note") << QByteArray("SpokenNoteItem { text: 'পাওয়া গেছে ২২টি'; showing: true }") << "note"
                            << "" << "পাওয়া গেছে 22টি";
    QTest::newRow("a dialog's title")
        << QByteArray("AppPopup { objectName: 'target'; dialogTitle: 'Player ডেমো অডিও ১'\n"
                      "  dialogText: 'পর্ব ৩'; contentItem: Button { text: 'OK' } }")
        << "dialog" << "" << "Player ডেমো অডিও 1|পর্ব 3";
  }
  void textsReachTheBusWithAsciiDigits() {
    QFETCH(QByteArray, qml);
    QFETCH(QString, which);
    QFETCH(QString, shown);
    QFETCH(QString, spoken);
    auto holder = make("Item { width: 300; height: 300\n" + qml + " }");
    QVERIFY(holder);
    QQuickItem *target = named(holder.get(), which == u"note" ? QStringLiteral("spokenNote") : QStringLiteral("target"));
    QObject *popup = nullptr;
    if (!target) {
      popup = holder->findChild<QObject *>(QStringLiteral("target"));
      QVERIFY(popup && QMetaObject::invokeMethod(popup, "open"));
      QTRY_VERIFY(popup->property("opened").toBool());
      target = popupItemOf(popup);
    }
    QVERIFY(target);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(target);
    QVERIFY(face);
    if (which == u"name" || which == u"note") {
      QCOMPARE(face->text(QAccessible::Name), spoken);
    } else if (which == u"description") {
      QCOMPARE(face->text(QAccessible::Description), spoken);
    } else if (which == u"text") {
      QVERIFY(face->textInterface());
      QAccessibleTextInterface *text = face->textInterface();
      QCOMPARE(text->text(0, text->characterCount()), spoken);
      int start = 0, end = 0;
      QCOMPARE(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end), spoken);
      QCOMPARE(face->text(QAccessible::Value), spoken);
    } else {
      QCOMPARE(face->role(), QAccessible::Dialog);
      QCOMPARE(face->text(QAccessible::Name) + u'|' + face->text(QAccessible::Description), spoken);
    }
    if (!shown.isEmpty()) QCOMPARE(target->property("text").toString(), shown);
    if (popup) {
      QMetaObject::invokeMethod(popup, "close");
      QTRY_VERIFY(!popup->property("visible").toBool());
    }
  }

  // A text change the bus is told of carries the spoken form too.
  void textEventsReachTheBusWithAsciiDigits() {
    auto field = make("TextField { text: 'বই' }");
    QVERIFY(field);
    QStringList told;
    ModalPopups::setBusForTest([&told](QAccessibleEvent *event) {
      if (event->type() == QAccessible::TextInserted)
        told << static_cast<QAccessibleTextInsertEvent *>(event)->textInserted();
      else if (event->type() == QAccessible::TextRemoved)
        told << static_cast<QAccessibleTextRemoveEvent *>(event)->textRemoved();
      else if (event->type() == QAccessible::TextUpdated)
        told << static_cast<QAccessibleTextUpdateEvent *>(event)->textRemoved() + u'>' +
                    static_cast<QAccessibleTextUpdateEvent *>(event)->textInserted();
    });
    auto sink = qScopeGuard([] { ModalPopups::setBusForTest({}); });
    QAccessibleTextInsertEvent inserted(field.get(), 2, QStringLiteral(" ১২"));
    ModalPopups::tellTheBus(&inserted);
    QAccessibleTextRemoveEvent removed(field.get(), 2, QStringLiteral("২"));
    ModalPopups::tellTheBus(&removed);
    QAccessibleTextUpdateEvent updated(field.get(), 0, QStringLiteral("৩"), QStringLiteral("বই ৪"));
    ModalPopups::tellTheBus(&updated);
    QAccessibleTextInsertEvent plain(field.get(), 0, QStringLiteral("বই"));
    ModalPopups::tellTheBus(&plain);
    QCOMPARE(told, (QStringList{" 12", "2", "3>বই 4", "বই"}));
  }

  // A note is told once, as it starts showing; its page going and coming
  // back tells it neither as hidden nor as shown again. Said anew (while the
  // page is on screen or not), it is told again.
  void aNoteIsToldOnceWhenNew() {
    auto holder = make("Item { property bool saying: false\n"
                       "  SpokenNoteItem { text: 'Article marked as read'; showing: parent.saying } }");
    QVERIFY(holder);
    QQuickItem *note = named(holder.get(), QStringLiteral("spokenNote"));
    QVERIFY(note);
    QStringList told;
    ModalPopups::setBusForTest([&told, note](QAccessibleEvent *event) {
      if (event->object() != note) return;
      if (event->type() == QAccessible::ObjectShow) told << QStringLiteral("shown");
      if (event->type() == QAccessible::ObjectHide) told << QStringLiteral("hidden");
    });
    auto sink = qScopeGuard([] { ModalPopups::setBusForTest({}); });
    // Offscreen, Qt tells no bridge; told here as Qt tells it, at each change
    // of the note's visibility (its own or its page's).
    connect(note, &QQuickItem::visibleChanged, note, [note] {
      QAccessibleEvent event(note, note->isVisible() ? QAccessible::ObjectShow : QAccessible::ObjectHide);
      ModalPopups::tellTheBus(&event);
    });
    auto say = [&](bool on) { holder->setProperty("saying", on); };
    say(true);
    QCOMPARE(told, QStringList{"shown"});
    // The page leaves and comes back: nothing.
    holder->setVisible(false);
    holder->setVisible(true);
    QCOMPARE(told, QStringList{"shown"});
    // Taken back and said again on screen.
    say(false);
    say(true);
    QCOMPARE(told, (QStringList{"shown", "hidden", "shown"}));
    // Said anew while the page is away: told as the page comes back.
    holder->setVisible(false);
    say(false);
    say(true);
    holder->setVisible(true);
    QCOMPARE(told, (QStringList{"shown", "hidden", "shown", "shown"}));
    // Taken back while away: nothing to tell when it comes back.
    holder->setVisible(false);
    say(false);
    holder->setVisible(true);
    QCOMPARE(told, (QStringList{"shown", "hidden", "shown", "shown"}));
    say(true);
    QCOMPARE(told, (QStringList{"shown", "hidden", "shown", "shown", "shown"}));
  }

  // A popup menu is named after the control it opens from, whatever has the
  // focus (a screen reader's press does not move it), and counts its shown
  // entries only.
  void aMenuIsNamedAfterItsOpenerAndCountsShownEntries_data() {
    QTest::addColumn<QByteArray>("open");
    QTest::newRow("popup at the opener") << QByteArray("menu.popup(opener, 0, opener.height)");
    QTest::newRow("open inside the opener") << QByteArray("inner.open()");
  }
  void aMenuIsNamedAfterItsOpenerAndCountsShownEntries() {
    QFETCH(QByteArray, open);
    auto holder = make("Row { property alias menu: menu; property alias inner: inner\n"
                       "  function openIt() { " + open + " }\n"
                       "  Button { objectName: 'elsewhere'; text: 'Close the player'; Accessible.name: text }\n"
                       "  Button { id: opener; objectName: 'opener'; text: 'Album menu'; Accessible.name: text\n"
                       "    AppMenu { id: inner\n"
                       "      AppMenuItem { text: 'Hidden'; visible: false }\n"
                       "      AppMenuItem { text: 'Play' } AppMenuItem { text: 'Share' } } }\n"
                       "  AppMenu { id: menu\n"
                       "    AppMenuItem { text: 'Hidden'; visible: false }\n"
                       "    AppMenuItem { text: 'Play' } AppMenuItem { text: 'Share' } } }");
    QVERIFY(holder);
    named(holder.get(), QStringLiteral("elsewhere"))->forceActiveFocus();
    QObject *menu = holder->property(open.startsWith("inner") ? "inner" : "menu").value<QObject *>();
    QVERIFY(menu);
    // A screen reader's bridge has Qt Quick Controls put the menu's own item
    // on the bus; offscreen there is none, so it is put there as the bridge would.
    QQmlExpression onTheBus(qmlContext(holder.get()), popupItemOf(menu),
                            QStringLiteral("Accessible.role = Accessible.PopupMenu"));
    onTheBus.evaluate();
    QVERIFY(!onTheBus.hasError());
    QVERIFY(QMetaObject::invokeMethod(holder.get(), "openIt"));
    QTRY_VERIFY(menu->property("opened").toBool());
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(popupItemOf(menu));
    QVERIFY(face);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Album menu"));
    // The entries' parent on the bus holds the shown two, "1 of 2", "2 of 2".
    QObject *play = nullptr;
    for (QObject *entry : menu->findChildren<QObject *>())
      if (entry->inherits("QQuickMenuItem") && entry->property("text").toString() == u"Play") play = entry;
    QVERIFY(play);
    QAccessibleInterface *entry = QAccessible::queryAccessibleInterface(play);
    QVERIFY(entry && entry->parent());
    QCOMPARE(entry->parent()->childCount(), 2);
    QCOMPARE(entry->parent()->indexOfChild(entry), 0);
    QCOMPARE(entry->parent()->child(1)->text(QAccessible::Name), QStringLiteral("Share"));
    QMetaObject::invokeMethod(menu, "close");
    QTRY_VERIFY(!menu->property("visible").toBool());
  }

  // The theme picker's preview: its sample title is on the bus, a heading
  // as the reader's title is.
  void theThemePickersSampleTitleIsOnTheBus() {
    AppRouter::shared().pushNamed(QStringLiteral("/theme-picker"));
    const auto back = qScopeGuard([] { AppRouter::shared().pop(); });
    QQuickItem *title = nullptr;
    QTRY_VERIFY((title = named(page(), QStringLiteral("previewTitle"))) && title->isVisible() &&
                !title->property("text").toString().isEmpty());
    auto *text = title->property("textItem").value<QQuickItem *>();
    QVERIFY(text);
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(m_window.get());
    QTRY_VERIFY(QmlTestHost::onTheBusBelow(window, text));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(text);
    QCOMPARE(face->role(), QAccessible::Heading);
    QCOMPARE(face->text(QAccessible::Name), SpokenText::forBus(title->property("text").toString()));
  }
};

QTEST_MAIN(TestSpokenTexts)
#include "tst_spoken_texts.moc"
