// The dial state table, the mapping from NetworkManager's states, the auto-connect entry and the
// dialer's place over the gadget.
#include "dialup/dialstatus.h"
#include "dialup/networkmanagerdialup.h"

#include <QDBusError>
#include <QTest>

using namespace dialup;

// Table-driven checks of pure functions. Each slot reads its rows from the _data slot of the same
// name.
class TestDialStatus : public QObject
{
    Q_OBJECT
private slots:
    void stateTexts_data();
    void stateTexts();
    void managerStates_data();
    void managerStates();
    void autoConnectEntry_data();
    void autoConnectEntry();
    void dialerPosition_data();
    void dialerPosition();
    void errorText_data();
    void errorText();
};

void TestDialStatus::stateTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("0 opening the port") << 0 << "Opening Port...";
    QTest::newRow("1") << 1 << "Port Opened";
    QTest::newRow("2 to 4 share dialing") << 4 << "Dialing...";
    // Some states have no text, so an empty string is expected rather than a fallback.
    QTest::newRow("6 has no text of its own") << 6 << "";
    QTest::newRow("7") << 7 << "Verifying username and password again...";
    QTest::newRow("8") << 8 << "Remote Access Server requesting callback number";
    QTest::newRow("10") << 10 << "Projecting network protocols...";
    QTest::newRow("12") << 12 << "Waiting for authentication acknowledgement...";
    // Several higher states reuse state 5's text, as 13 and 19 show.
    QTest::newRow("13 repeats 5") << 13 << "Verifying username and password...";
    QTest::newRow("19 repeats 5") << 19 << "Verifying username and password...";
    QTest::newRow("21") << 21 << "Logging onto network...";
    // Any state outside the known ranges reads "Disconnected", including 22, negative values and
    // kStateDisconnecting.
    QTest::newRow("22 is past the table") << 22 << "Disconnected";
    QTest::newRow("4096") << 4096 << "Entering interactive mode...";
    QTest::newRow("4099") << 4099 << "User password has expired";
    QTest::newRow("connected") << 8192 << "Connected";
    QTest::newRow("disconnected") << 8193 << "Disconnected";
    QTest::newRow("tearing down reads as any other") << kStateDisconnecting << "Disconnected";
    QTest::newRow("negative") << -1 << "Disconnected";
}

void TestDialStatus::stateTexts()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QCOMPARE(dialStatusText(state), text);
}

void TestDialStatus::managerStates_data()
{
    // Device and VPN states use -1 for none. The active connection's state comes first: 2 means
    // connected and 4 means disconnected, whatever the device state is.
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("vpn");
    QTest::addColumn<int>("state");
    // Active connection 1 activating, 2 activated, 3 deactivating, 4 deactivated.
    QTest::newRow("activating, no device yet") << 1 << -1 << -1 << kStateOpenPort;
    QTest::newRow("device disconnected still") << 1 << 30 << -1 << kStateOpenPort;
    QTest::newRow("device prepare") << 1 << 40 << -1 << kStateOpenPort;
    QTest::newRow("device config") << 1 << 50 << -1 << kStateConnectDevice;
    QTest::newRow("device need-auth") << 1 << 60 << -1 << kStateAuthenticate;
    QTest::newRow("device ip-config") << 1 << 70 << -1 << kStateAuthProject;
    QTest::newRow("device ip-check") << 1 << 80 << -1 << kStateProjected;
    QTest::newRow("device secondaries") << 1 << 90 << -1 << kStateLogonNetwork;
    // A failed device, 120, maps only to disconnecting while the connection is still activating.
    QTest::newRow("device failed ends nothing by itself") << 1 << 120 << -1 << kStateDisconnecting;
    QTest::newRow("activated whatever the device") << 2 << 30 << -1 << kStateConnected;
    QTest::newRow("deactivating is not gone yet") << 3 << 110 << -1 << kStateDisconnecting;
    QTest::newRow("deactivated") << 4 << 100 << -1 << kStateDisconnected;
    // An active state outside 1 to 4 counts as disconnected.
    QTest::newRow("out of range counts as gone") << 9 << -1 << -1 << kStateDisconnected;
    // While the connection is activating, a VPN state other than -1 decides the result instead of
    // the device state.
    QTest::newRow("vpn need-auth wins over its device") << 1 << 100 << 2 << kStateAuthenticate;
    QTest::newRow("vpn connect") << 1 << 100 << 3 << kStateConnectDevice;
    QTest::newRow("vpn ip-config-get") << 1 << 100 << 4 << kStateAuthProject;
    QTest::newRow("vpn activated") << 2 << 100 << 5 << kStateConnected;
}

void TestDialStatus::managerStates()
{
    QFETCH(int, active);
    QFETCH(int, device);
    QFETCH(int, vpn);
    QFETCH(int, state);
    QCOMPARE(dialStateFor(active, device, vpn), state);
}

void TestDialStatus::autoConnectEntry_data()
{
    QTest::addColumn<int>("useAutoConnect");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("entry");
    QTest::newRow("off") << 0 << "Nimbra Net"
                         << "";
    QTest::newRow("on") << 1 << "Nimbra Net"
                        << "Nimbra Net";
    // Any non-zero flag turns auto-connect on, and the script name is returned with its spaces
    // kept.
    QTest::newRow("any non-zero is on, blanks kept") << -1 << " Nimbra Net "
                                                     << " Nimbra Net ";
    // An empty script gives an empty entry even with auto-connect on.
    QTest::newRow("on without a script") << 1 << ""
                                         << "";
}

void TestDialStatus::autoConnectEntry()
{
    QFETCH(int, useAutoConnect);
    QFETCH(QString, script);
    QFETCH(QString, entry);
    QCOMPARE(getAutoConnectEntry(useAutoConnect, script), entry);
}

// The expected point is x = gadget.x + (gadget width - dialer width) / 2 and y = gadget.y +
// (gadget height - dialer height) / 3, using integer division. For example, (539-315)/2 = 112 and
// (552-41)/3 = 170.
void TestDialStatus::dialerPosition_data()
{
    QTest::addColumn<QRect>("gadget");
    QTest::addColumn<QSize>("dialer");
    QTest::addColumn<QPoint>("position");
    QTest::newRow("centred across, a third down")
        << QRect(100, 50, 539, 552) << QSize(315, 41) << QPoint(100 + 112, 50 + 170);
    QTest::newRow("compact gadget") << QRect(0, 0, 539, 462) << QSize(315, 41) << QPoint(112, 140);
    // The gadget is partly off screen and the result is not clamped: -300+112 = -188 and -20+170 =
    // 150.
    QTest::newRow("gadget partly off screen")
        << QRect(-300, -20, 539, 552) << QSize(315, 41) << QPoint(-188, 150);
}

void TestDialStatus::dialerPosition()
{
    QFETCH(QRect, gadget);
    QFETCH(QSize, dialer);
    QFETCH(QPoint, position);
    QCOMPARE(dialup::dialerPosition(gadget, dialer), position);
}

void TestDialStatus::errorText_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    // With no error the text is empty. Otherwise the bus's own message is shown, and a blank
    // message becomes "Unknown Error".
    QTest::newRow("no error") << int(QDBusError::NoError) << ""
                              << "";
    QTest::newRow("the bus's message")
        << int(QDBusError::AccessDenied) << "Not authorized to control networking."
        << "Not authorized to control networking.";
    QTest::newRow("no message") << int(QDBusError::Failed) << "  "
                                << "Unknown Error";
    // A missing service and a missing bus both give the same NetworkManager text, whatever the bus
    // message says.
    QTest::newRow("no NetworkManager")
        << int(QDBusError::ServiceUnknown) << "The name org.freedesktop.NetworkManager was not provided"
        << "NetworkManager, the connection manager, is not running, so the connection cannot be opened.";
    QTest::newRow("no bus")
        << int(QDBusError::Disconnected) << "Not connected to D-Bus server"
        << "NetworkManager, the connection manager, is not running, so the connection cannot be opened.";
}

void TestDialStatus::errorText()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(QString, text);
    const QDBusError error
        = type == int(QDBusError::NoError) ? QDBusError() : QDBusError(QDBusError::ErrorType(type), message);
    QCOMPARE(RasErrorText(error), text);
}

// These checks use no widgets, so a non-GUI application is enough.
QTEST_GUILESS_MAIN(TestDialStatus)
#include "tst_dialstatus.moc"
