// What Qt Quick does with a screen reader's press on the controls the views
// are built from, so the views answer each press with exactly one tap: the
// controls themselves never click on it; only Accessible.onPressAction
// handlers run, every one of them, including one declared in a component and
// another where the component is used.
#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace {

// The counters every probed control reports to.
const QByteArray kPrefix = "import QtQuick\nimport QtQuick.Controls\n"
                           "Item {\n"
                           "  id: root\n"
                           "  property int clicks\n"
                           "  property int toggles\n"
                           "  property int handled\n"
                           "  component Handled: AbstractButton {\n"
                           "    Accessible.role: Accessible.Button\n"
                           "    Accessible.onPressAction: root.handled++\n"
                           "  }\n";

} // namespace

class TestPressActions : public QObject {
  Q_OBJECT

  std::unique_ptr<QQmlEngine> m_engine;
  std::unique_ptr<QQuickWindow> m_window;

private slots:
  void initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    m_engine = std::make_unique<QQmlEngine>();
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(200, 200);
  }
  void cleanupTestCase() { QAccessible::setActive(false); }

  void onePressOneHandler_data() {
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("handled");
    QTest::addColumn<bool>("checkedAfter"); // the control's checked property after the action
    QTest::addColumn<bool>("offered");      // whether the control offers the action at all
    const QByteArray handler = " Accessible.onPressAction: root.handled++;";
    const QByteArray counts = " onClicked: root.clicks++; onToggled: root.toggles++;";
    const QString press = QAccessibleActionInterface::pressAction();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    struct Kind {
      const char *name;
      QByteArray head;
      bool checkable;
      bool pressOffered = true;
    };
    const QList<Kind> kinds{
        {"Button", "Button { text: 'b';", false},
        {"checkable Button", "Button { text: 'b'; checkable: true;", true},
        {"AbstractButton", "AbstractButton { Accessible.role: Accessible.Button; width: 20; height: 20;", false},
        {"ToolButton", "ToolButton { text: 'b';", false},
        {"TabButton", "TabButton { text: 'b'; checkable: false;", false, false},
        {"CheckBox", "CheckBox { text: 'b';", true},
        {"Switch", "Switch { text: 'b';", true},
        {"RadioButton", "RadioButton { text: 'b';", true},
        {"ItemDelegate", "ItemDelegate { text: 'b';", false, false},
    };
    for (bool active : {false, true}) {
      const char *mode = active ? "accessibility on" : "accessibility off";
      for (const Kind &kind : kinds) {
        // Without a handler the control does not click; a checkable one
        // only flips checked, past its toggled() and any binding.
        QTest::addRow("%s, %s", kind.name, mode) << kind.head + counts + "}" << press << active << 0 << kind.checkable
                                                   << kind.pressOffered;
        QTest::addRow("%s with a handler, %s", kind.name, mode)
            << kind.head + counts + handler + "}" << press << active << 1 << false << true;
      }
      QTest::addRow("MenuItem with a handler, %s", mode)
          << QByteArray("MenuItem { text: 'b'; onClicked: root.clicks++; onTriggered: root.toggles++;") + handler +
                 "}"
          << press << active << 1 << false << true;
      QTest::addRow("Rectangle and MouseArea with a handler, %s", mode)
          << "Rectangle { width: 20; height: 20; Accessible.role: Accessible.Button;" + handler +
                 " MouseArea { anchors.fill: parent; onClicked: root.clicks++ } }"
          << press << active << 1 << false << true;
      QTest::addRow("Item with a handler around a Button, %s", mode)
          << "Item { width: 20; height: 20; Accessible.role: Accessible.Button;" + handler +
                 " Button { onClicked: root.clicks++ } }"
          << press << active << 1 << false << true;
      // The double: the component's own handler and the one where it is used.
      QTest::addRow("handler in the component and in its use, %s", mode)
          << "Handled {" + counts + handler + "}" << press << active << 2 << false << true;
      // A toggle reaches only a toggle handler; a press handler is passed by.
      QTest::addRow("CheckBox toggled with a press handler, %s", mode)
          << "CheckBox { text: 'b';" + counts + handler + "}" << toggle << active << 0 << true << true;
      QTest::addRow("CheckBox toggled with a toggle handler, %s", mode)
          << "CheckBox { text: 'b';" + counts + " Accessible.onToggleAction: root.handled++ }" << toggle << active
          << 1 << false << true;
    }
  }
  void onePressOneHandler() {
    QFETCH(QByteArray, control);
    QFETCH(QString, action);
    QFETCH(bool, active);
    QFETCH(int, handled);
    QFETCH(bool, checkedAfter);
    QFETCH(bool, offered);
    QQmlComponent component(m_engine.get());
    component.setData(kPrefix + control + "\n}\n", QUrl());
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(root, qPrintable(component.errorString()));
    root->setParentItem(m_window->contentItem());
    // Controls take their accessible part when accessibility comes on, as
    // when a screen reader starts.
    QAccessible::setActive(active);
    QQuickItem *target = root->childItems().constFirst();
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(target);
    if (!face) {
      // A control without an attached Accessible is not on the bus until
      // accessibility is on: there is nothing to press.
      QVERIFY(!active && handled == 0);
      return;
    }
    QVERIFY(face->actionInterface());
    QCOMPARE(face->actionInterface()->actionNames().contains(action), offered);
    if (!offered) return;
    face->actionInterface()->doAction(action);
    QTest::qWait(0);
    QCOMPARE(root->property("handled").toInt(), handled);
    QCOMPARE(root->property("clicks").toInt(), 0);
    QCOMPARE(root->property("toggles").toInt(), 0);
    QCOMPARE(target->property("checked").toBool(), checkedAfter);
  }
};

QTEST_MAIN(TestPressActions)
#include "tst_press_actions.moc"
