// The desktop's light/dark setting from the desktop portal: read at start
// and followed while the program runs, against a stand-in portal on a
// private session bus.
#include "test_env.h"

#include "shell/helper/desktop_brightness.h"
#include "shell/helper/desktop_portal_appearance.h"
#include "shell/model/app_theme_data.h"
#include "shell/provider/theme_provider.h"
#include "store/helper/user_pref.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using Brightness = DesktopBrightness::Brightness;

// The portal's settings interface, as much of it as the program asks.
class StandInPortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
  // Value answered by both reads and sent with each change. It starts at 1, which
  // colourSchemeValues maps to dark, so the first palette a following choice gets is "dark".
  uint scheme = 1;
  bool onlyRead = false; // a portal of version 1: no ReadOne
  // Each read is logged as "method namespace key", in call order, so the test can check which
  // method was tried first and which one answered.
  QStringList calls;

  // Keeps the connection that exported this object, so signals and hand-made error replies leave
  // from the portal's own bus name.
  explicit StandInPortal(QDBusConnection bus) : m_bus(std::move(bus)) {}

  // The value is stored before the signal is sent, so a read made after the signal arrives agrees
  // with it.
  void change(uint next) {
    scheme = next;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                     QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(scheme));
    m_bus.send(signal);
  }

public slots:
  // Taking the message lets the slot answer by hand. With onlyRead set, the reply is marked
  // delayed and an UnknownMethod error is sent instead, which is what a version 1 portal gives.
  // The empty value returned afterwards is not sent.
  QDBusVariant ReadOne(const QString &nameSpace, const QString &key, const QDBusMessage &message) {
    calls << QStringLiteral("ReadOne ") + nameSpace + QLatin1Char(' ') + key;
    if (onlyRead) {
      message.setDelayedReply(true);
      m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                          QStringLiteral("no ReadOne")));
      return {};
    }
    return QDBusVariant(scheme);
  }
  // Read wraps the value in one more variant.
  QDBusVariant Read(const QString &nameSpace, const QString &key) {
    calls << QStringLiteral("Read ") + nameSpace + QLatin1Char(' ') + key;
    return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
  }

private:
  QDBusConnection m_bus;
};

class TestDesktopPortal : public QObject {
  Q_OBJECT

  QProcess m_daemon;
  // Address printed by the private daemon. The portal connection and the program's session bus
  // both use it.
  QString m_address;

  // Saved under app_theme_data before each ThemeProvider loads. The light and dark themes have
  // different names, so the palette name shows which brightness won.
  static QString choiceFollowingTheDevice() {
    AppThemeData data = AppThemeData::DEFAULT;
    data.isSyncWithDevice = true;
    data.lightTheme = QStringLiteral("sepia");
    data.darkTheme = QStringLiteral("dark");
    return data.toJsonText();
  }

private slots:
  // --print-address makes the daemon write its address as the first line of output, and
  // QTRY_VERIFY waits until that line has arrived.
  void initTestCase() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) QSKIP("no dbus-daemon on this machine");
    m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    QVERIFY(m_daemon.waitForStarted());
    QTRY_VERIFY(m_daemon.canReadLine());
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
    // The program's session bus is this private one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    // Clears stored preferences and opens them again, so earlier runs leave no saved theme behind.
    QDir(TestEnv::appSupportDir()).removeRecursively();
    QCoro::waitFor(UserPref::shared().initFromMain());
  }
  void cleanupTestCase() {
    // After a QSKIP the daemon never started and its state is NotRunning, so there is nothing to
    // kill.
    if (m_daemon.state() != QProcess::NotRunning) {
      m_daemon.kill();
      m_daemon.waitForFinished();
    }
  }
  // QTest runs this after every test function and data row, so the shared appearance and
  // brightness helpers start again for each row of followsThePortal and for withoutAPortal.
  void cleanup() {
    DesktopPortalAppearance::resetForTest();
    DesktopBrightness::resetForTest();
  }

  void colourSchemeValues_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expected"); // -1: says nothing
    QTest::newRow("prefers dark") << QVariant(1u) << int(Brightness::dark);
    QTest::newRow("prefers light") << QVariant(2u) << int(Brightness::light);
    QTest::newRow("no preference") << QVariant(0u) << -1;
    QTest::newRow("unknown value") << QVariant(7u) << -1;
    QTest::newRow("not a number") << QVariant(QStringLiteral("dark")) << -1;
    QTest::newRow("Read's nested variant")
        << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u)))) << int(Brightness::dark);
  }
  void colourSchemeValues() {
    QFETCH(QVariant, value);
    QFETCH(int, expected);
    // An empty optional becomes -1, so "says nothing" can be compared in the same int column as a
    // brightness.
    const std::optional<Brightness> got = DesktopPortalAppearance::fromColorScheme(value);
    QCOMPARE(got ? int(*got) : -1, expected);
  }

  // Read at start, then every change while the program runs reaches the
  // palette of a choice that follows the device; ReadOne, or Read where the
  // portal is older.
  void followsThePortal_data() {
    QTest::addColumn<bool>("onlyRead");
    QTest::newRow("ReadOne") << false;
    QTest::newRow("Read") << true;
  }
  void followsThePortal() {
    QFETCH(bool, onlyRead);
    // A second, named connection owns the portal's service name. The program's calls therefore
    // travel across the private bus to this object.
    QDBusConnection portalBus = QDBusConnection::connectToBus(m_address, QStringLiteral("portal"));
    QVERIFY(portalBus.isConnected());
    StandInPortal portal(portalBus);
    portal.onlyRead = onlyRead;
    QVERIFY(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                     QDBusConnection::ExportAllSlots));
    QVERIFY(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    QCoro::waitFor(UserPref::shared().prefs()->setString(QStringLiteral("app_theme_data"), choiceFollowingTheDevice()));
    ThemeProvider theme(nullptr);
    QCoro::waitFor(theme.loadFromOnboarding());
    theme.ensureNotifyOnce();
    // The first read is asynchronous, hence QTRY. Scheme 1 means dark, so the dark theme is
    // chosen.
    QTRY_COMPARE(theme.palette().name(), QStringLiteral("dark"));
    // ReadOne is asked first even on the older portal. After its error, Read is the last call
    // made.
    QCOMPARE(portal.calls.first(), QStringLiteral("ReadOne org.freedesktop.appearance color-scheme"));
    if (onlyRead) QCOMPARE(portal.calls.last(), QStringLiteral("Read org.freedesktop.appearance color-scheme"));

    // The spy is made after the first load, so it counts only emissions caused by the signals
    // below.
    QSignalSpy changes(&theme, &ThemeProvider::changed);
    // 2 means light, so the palette should move to the choice's light theme, "sepia".
    portal.change(2);
    QTRY_COMPARE(theme.palette().name(), QStringLiteral("sepia"));
    QCOMPARE(changes.count(), 1);
    portal.change(1);
    QTRY_COMPARE(theme.palette().name(), QStringLiteral("dark"));

    // Not following the device: the portal changes nothing.
    AppThemeData direct = AppThemeData::DEFAULT;
    QCoro::waitFor(theme.changeTheme(direct));
    QCOMPARE(theme.palette().name(), QStringLiteral("green"));
    portal.change(2);
    // Nothing should change, so there is no condition to wait for. A fixed pause gives the signal
    // time to arrive.
    QTest::qWait(100);
    QCOMPARE(theme.palette().name(), QStringLiteral("green"));

    // Removing the service and the connection leaves the bus without a portal for withoutAPortal.
    portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
  }

  // No portal on the bus: the platform palette decides, as before.
  void withoutAPortal() {
    QCoro::waitFor(UserPref::shared().prefs()->setString(QStringLiteral("app_theme_data"), choiceFollowingTheDevice()));
    ThemeProvider theme(nullptr);
    QCoro::waitFor(theme.loadFromOnboarding());
    theme.ensureNotifyOnce();
    // Allows time for the failed portal lookup to finish before the helpers are checked.
    QTest::qWait(200);
    QVERIFY(!DesktopPortalAppearance::shared().brightness());
    // With no portal value, the current brightness is the one read from the application palette.
    QCOMPARE(DesktopBrightness::current(), DesktopBrightness::fromPalette(QGuiApplication::palette()));
  }
};

QTEST_MAIN(TestDesktopPortal)
#include "tst_desktop_portal.moc"
