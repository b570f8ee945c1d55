// The dialer against a mock NetworkManager on a private bus: the dial before a search, Cancel,
// failures and their boxes, and the hang-up at exit.
#include "dialup/dialer.h"
#include "dialup/dialupcontroller.h"
#include "dialup/networkmanagerdialup.h"
#include "mockdialup.h"

#include <QDBusObjectPath>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;

namespace {
// The text both the connection check and a dial report when a call to NetworkManager runs out of
// time.
const QString kSilentManager
    = QStringLiteral("NetworkManager, the connection manager, did not answer in time.");
}

// One call of the notification callback that init gives the controller; m_notes keeps them in
// order.
struct Note {
    QString title;
    QString text;
};

class TestDialer : public QObject
{
    Q_OBJECT
signals:
    // Emitted after each note is stored, so a QSignalSpy can wait for a box.
    void notified();

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void isConnected_data();
    void isConnected();
    void busConnectedAtFirstUse();
    void existingConnectionShowsNoDialer();
    void noAttempt_data();
    void noAttempt();
    void dialFollowsStatesToConnected();
    void connectionThatDropsFailsTheDial();
    void cancelWhileActivating_data();
    void cancelWhileActivating();
    void failedDialShowsRasError_data();
    void failedDialShowsRasError();
    void authenticationErrorReportedOnce();
    void exitHangUp_data();
    void exitHangUp();
    void failedHangUpIsReported_data();
    void failedHangUpIsReported();
    void placedOverTheGadget();
    void silentManagerAnswersAfterTheTimeout();
    void silentManagerFailsTheDial();
    void silentManagerIsNoFinishedHangUp();

private:
    QString label() const { return m_controller->dialer()->lblErrMsg->text(); }
    // Counts ActivateConnection calls in the mock's log: the program's and those made through
    // MockNetworkManager::activate, but not addActiveConnection.
    int activations() { return int(m_nm.mock->managerCalls(QStringLiteral("ActivateConnection")).size()); }
    // Dials "Nimbra Net" with the template's activation, which is complete at once.
    bool dialConnected();

    MockDialup m_nm;
    // Built anew in init and reset in cleanup before the mock and service stop, so it never
    // outlives the service it was given.
    std::unique_ptr<DialupController> m_controller;
    QList<Note> m_notes;
};

// One private bus for all tests; each test gets its own mock in init.
void TestDialer::initTestCase()
{
    MockDialup::startBus();
}

void TestDialer::cleanupTestCase()
{
    MockDialup::stopBus();
}

// Every test starts with a new mock, its profiles and a new controller, so no state or call log
// carries over.
void TestDialer::init()
{
    QString error;
    // Near misses first: only the exact id may be dialed.
    QVERIFY2(m_nm.start(&error, { QStringLiteral("Nimbra Net 2"), QStringLiteral("nimbra net") }),
        qPrintable(error));

    m_notes.clear();
    // The callback stores each box and signals it, instead of showing a real message box.
    m_controller = std::make_unique<DialupController>(
        *m_nm.service, [this](const QString &title, const QString &text) {
            m_notes.append({ title, text });
            emit notified();
        });
}

// The controller first, then the service and mock, in the order MockDialup::stop keeps.
void TestDialer::cleanup()
{
    m_controller.reset();
    m_nm.stop();
}

// True only when ready arrives within 10 s and the dialer holds a handle; ready without a dial, as
// when another connection is already up, gives false.
bool TestDialer::dialConnected()
{
    QSignalSpy ready(m_controller.get(), &DialupController::ready);
    m_controller->ensureConnection(1, QStringLiteral("Nimbra Net"));
    return ready.wait(10000) && !m_controller->dialer()->hConnection.isEmpty();
}

// Connection states 1, 2 and 3 are named by the row names below.
void TestDialer::isConnected_data()
{
    QTest::addColumn<QStringList>("active"); // "profile:state" of connections up before the query
    QTest::addColumn<bool>("connected");
    QTest::newRow("nothing active") << QStringList() << false;
    QTest::newRow("one activated") << QStringList { "office:2" } << true;
    QTest::newRow("still activating") << QStringList { "office:1" } << false;
    QTest::newRow("deactivating") << QStringList { "office:3" } << false;
    QTest::newRow("loopback does not count") << QStringList { "lo:2" } << false;
    QTest::newRow("loopback beside a real one") << QStringList { "lo:2", "office:2" } << true;
}

// The loopback profile is added for every row; "lo" rows use it and all others the office profile,
// with names t0, t1 and so on. The row "lo:2", "office:2" yields two active connections and true,
// because only the loopback one is ignored.
void TestDialer::isConnected()
{
    QFETCH(QStringList, active);
    QFETCH(bool, connected);
    const QString loopback = m_nm.mock->addProfile(QStringLiteral("lo"), QStringLiteral("loopback"));
    int n = 0;
    for (const QString &row : active) {
        const QStringList parts = row.split(u':');
        m_nm.mock->addActiveConnection(
            parts[0] == u"lo" ? loopback : m_nm.office, QStringLiteral("t%1").arg(n++), parts[1].toUInt());
    }
    QSignalSpy checked(m_nm.service.get(), &DialupService::connectionChecked);
    m_nm.service->IsConnected();
    QVERIFY(checked.isEmpty()); // the answer comes from the event loop
    QVERIFY(checked.wait(5000));
    QCOMPARE(checked.size(), 1);
    QCOMPARE(checked.first().at(0).toBool(), connected);
    // An empty second argument means the manager was asked without error.
    QCOMPARE(checked.first().at(1).toString(), QString());
}

// The factory's count stays 0 after construction and is 1 after two checks: the bus is opened at
// first use and kept.
void TestDialer::busConnectedAtFirstUse()
{
    // A gadget that never dials never connects to the system bus.
    int connects = 0;
    NetworkManagerDialup service([&connects] {
        ++connects;
        return MockNetworkManager::bus();
    });
    QCOMPARE(connects, 0);
    QSignalSpy checked(&service, &DialupService::connectionChecked);
    service.IsConnected();
    QVERIFY(checked.wait(5000));
    service.IsConnected();
    QVERIFY(checked.wait(5000));
    QCOMPARE(connects, 1);
}

// With the office connection already up, ensureConnection gives ready without a dial or a window.
void TestDialer::existingConnectionShowsNoDialer()
{
    m_nm.mock->activate(m_nm.office);
    QSignalSpy ready(m_controller.get(), &DialupController::ready);
    QSignalSpy failed(m_controller.get(), &DialupController::failed);
    m_controller->ensureConnection(1, QStringLiteral("Nimbra Net"));
    QVERIFY(ready.wait(5000));
    QCOMPARE(activations(), 1); // the test's own
    QVERIFY(!m_controller->dialer()->isVisible());
    // The entry is remembered even though nothing was dialed.
    QCOMPARE(m_controller->gEntryName, QStringLiteral("Nimbra Net"));
    QVERIFY(failed.isEmpty());
    QVERIFY(m_notes.isEmpty());
}

void TestDialer::noAttempt_data()
{
    QTest::addColumn<int>("useAutoConnect");
    QTest::addColumn<QString>("script");
    QTest::newRow("auto-connect off") << 0 << "Nimbra Net";
    QTest::newRow("empty script") << 1 << "";
    QTest::newRow("blank script") << 1 << "   ";
}

// Auto-connect off or a blank entry: ready comes without any call to NetworkManager and without a
// window.
void TestDialer::noAttempt()
{
    QFETCH(int, useAutoConnect);
    QFETCH(QString, script);
    QSignalSpy ready(m_controller.get(), &DialupController::ready);
    m_controller->ensureConnection(useAutoConnect, script);
    QVERIFY(ready.isEmpty()); // the answer comes from the event loop, like a dial's
    QVERIFY(ready.wait(5000));
    QCOMPARE(activations(), 0);
    QVERIFY(!m_controller->dialer()->isVisible());
    QVERIFY(m_nm.mock->activeConnections().isEmpty());
}

// Activations are stalled so the test can walk the device and connection through each state and
// check the label after each one.
void TestDialer::dialFollowsStatesToConnected()
{
    m_nm.mock->stallActivations();
    Dialer *dialer = m_controller->dialer();
    QSignalSpy dialed(m_nm.service.get(), &DialupService::dialed);
    QSignalSpy changed(m_nm.service.get(), &DialupService::statusChanged);
    QSignalSpy ready(m_controller.get(), &DialupController::ready);
    QSignalSpy failed(m_controller.get(), &DialupController::failed);
    QSignalSpy cancelled(m_controller.get(), &DialupController::cancelled);

    // Blanks around the entry are trimmed for the dial and kept in the messages.
    m_controller->ensureConnection(1, QStringLiteral(" Nimbra Net "));
    // Shown once NetworkManager has said that nothing is connected.
    QTRY_VERIFY(dialer->isVisible());
    QVERIFY(dialer->isModal());
    QCOMPARE(dialer->windowTitle(), QStringLiteral("Nimbra Dialer"));
    QCOMPARE(dialer->txtPhoneBookEntry->text(), QStringLiteral(" Nimbra Net "));
    // dialed may already have fired while QTRY_VERIFY was polling, so it is waited for only when
    // still empty.
    QVERIFY(!dialed.isEmpty() || dialed.wait(5000));
    const QString handle = dialed.first().at(1).toString();
    QCOMPARE(dialer->hConnection, handle);
    // The handle's Connection property is the path of "Nimbra Net" itself, proving that neither
    // near-miss profile was dialed.
    QCOMPARE(qvariant_cast<QDBusObjectPath>(
                 m_nm.mock->get(handle, MockNetworkManager::kActiveIface, QStringLiteral("Connection")))
                 .path(),
        m_nm.profile);
    QTRY_COMPARE(label(), QStringLiteral("Opening Port..."));

    // Each state change arrives as a signal; nothing polls.
    m_nm.mock->setProperty(
        m_nm.mock->device(), MockNetworkManager::kDeviceIface, QStringLiteral("State"), 50u);
    QVERIFY(changed.wait(5000));
    QTRY_COMPARE(label(), QStringLiteral("Dialing..."));
    m_nm.mock->setProperty(
        m_nm.mock->device(), MockNetworkManager::kDeviceIface, QStringLiteral("State"), 70u);
    QVERIFY(changed.wait(5000));
    QTRY_COMPARE(label(), QStringLiteral("Projecting network protocols..."));
    QVERIFY(ready.isEmpty());

    // Connection state 2, the "one activated" of isConnected_data, completes the dial.
    m_nm.mock->setProperty(handle, MockNetworkManager::kActiveIface, QStringLiteral("State"), 2u);
    QVERIFY(ready.wait(5000));
    // The two blanks come from "Connected to " followed by the untrimmed entry " Nimbra Net ".
    QCOMPARE(label(), QStringLiteral("Connected to  Nimbra Net "));
    QVERIFY(!dialer->isVisible());
    QVERIFY(!m_controller->UserDisconnected());
    QVERIFY(failed.isEmpty());
    QVERIFY(cancelled.isEmpty());
    QVERIFY(m_notes.isEmpty());
    QCOMPARE(ready.size(), 1);
    QCOMPARE(m_nm.mock->activeConnections(), QStringList { handle });
}

// A stalled dial whose connection moves to state 4 ends in failed with the label set, without a
// box and without counting as a user's Cancel.
void TestDialer::connectionThatDropsFailsTheDial()
{
    m_nm.mock->stallActivations();
    QSignalSpy dialed(m_nm.service.get(), &DialupService::dialed);
    QSignalSpy ready(m_controller.get(), &DialupController::ready);
    QSignalSpy failed(m_controller.get(), &DialupController::failed);
    m_controller->ensureConnection(1, QStringLiteral("Nimbra Net"));
    QVERIFY(dialed.wait(5000));
    const QString handle = m_controller->dialer()->hConnection;
    m_nm.mock->setProperty(handle, MockNetworkManager::kActiveIface, QStringLiteral("State"), 4u);
    QVERIFY(failed.wait(5000));
    QCOMPARE(label(), QStringLiteral("Could not connect to Nimbra Net"));
    QVERIFY(ready.isEmpty());
    QVERIFY(!m_controller->UserDisconnected());
    QVERIFY(m_notes.isEmpty());
}

void TestDialer::cancelWhileActivating_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "button";
    QTest::newRow("window closed") << "close";
    QTest::newRow("Cancel before the dial request is answered") << "early";
}

// Three ways to cancel. "early" cancels after both connection checks have been answered but before
// dialed arrives, so the connection may come up only after the Cancel.
void TestDialer::cancelWhileActivating()
{
    QFETCH(QString, how);
    m_nm.mock->stallActivations();
    Dialer *dialer = m_controller->dialer();
    QSignalSpy dialed(m_nm.service.get(), &DialupService::dialed);
    QSignalSpy ready(m_controller.get(), &DialupController::ready);
    QSignalSpy failed(m_controller.get(), &DialupController::failed);
    QSignalSpy cancelled(m_controller.get(), &DialupController::cancelled);

    QSignalSpy checked(m_nm.service.get(), &DialupService::connectionChecked);
    m_controller->ensureConnection(1, QStringLiteral("Nimbra Net"));
    if (how != u"early") {
        QVERIFY(dialed.wait(5000));
        QTRY_COMPARE(label(), QStringLiteral("Opening Port..."));
    } else {
        // The gadget's question, then the dialer's: the dial request has just gone out.
        while (checked.size() < 2)
            QVERIFY(checked.wait(5000));
        QVERIFY(dialed.isEmpty());
    }
    if (how == u"close")
        dialer->close();
    else
        QTest::mouseClick(dialer->cmdDisconnect, Qt::LeftButton);
    // Checked at once after the click, before any answer from NetworkManager.
    QCOMPARE(label(), QStringLiteral("Disconnecting..."));
    QVERIFY(m_controller->UserDisconnected());

    QVERIFY(cancelled.wait(5000));
    QCOMPARE(label(), QStringLiteral("Disconnected successfully"));
    QVERIFY(!dialer->isVisible());
    QVERIFY(dialer->hConnection.isEmpty());
    QVERIFY(m_controller->UserDisconnected());
    QVERIFY(ready.isEmpty());
    QVERIFY(failed.isEmpty());
    QVERIFY(m_notes.isEmpty());
    // Also a connection that came up after the Cancel is closed.
    QCOMPARE(m_nm.mock->managerCalls(QStringLiteral("DeactivateConnection")).size(), 1);
    QVERIFY(m_nm.mock->activeConnections().isEmpty());
}

void TestDialer::failedDialShowsRasError_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("managerRunning");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown entry") << "Nimbra Nett" << true
                                   << "There is no connection named \"Nimbra Nett\" in the network settings.";
    QTest::newRow("no NetworkManager")
        << "Nimbra Net" << false
        << "NetworkManager, the connection manager, is not running, so the connection cannot be opened.";
}

// Either a near-miss entry or no NetworkManager at all: both give one "RAS Error" box and leave
// the window open until Cancel, with no result signal before it.
void TestDialer::failedDialShowsRasError()
{
    QFETCH(QString, entry);
    QFETCH(bool, managerRunning);
    QFETCH(QString, reason);
    // Stopping the mock removes its name from the bus, which the service reports as not running.
    if (!managerRunning)
        m_nm.mock->stop();
    Dialer *dialer = m_controller->dialer();
    QSignalSpy notified(this, &TestDialer::notified);
    QSignalSpy ready(m_controller.get(), &DialupController::ready);
    QSignalSpy failed(m_controller.get(), &DialupController::failed);
    QSignalSpy cancelled(m_controller.get(), &DialupController::cancelled);

    m_controller->ensureConnection(1, entry);
    QVERIFY(notified.wait(5000));
    QCOMPARE(m_notes.size(), 1);
    QCOMPARE(m_notes[0].title, QStringLiteral("RAS Error"));
    QCOMPARE(m_notes[0].text, reason);
    QCOMPARE(label(), QStringLiteral("Could Not Establish Connection"));
    // The window waits for Cancel; no search has been let through.
    QVERIFY(dialer->isVisible());
    QVERIFY(ready.isEmpty() && failed.isEmpty() && cancelled.isEmpty());
    // The call log can only be read while the mock runs.
    if (managerRunning)
        QCOMPARE(activations(), 0);

    QTest::mouseClick(dialer->cmdDisconnect, Qt::LeftButton);
    QVERIFY(cancelled.wait(5000));
    QCOMPARE(label(), QStringLiteral("Disconnected successfully"));
    QVERIFY(m_controller->UserDisconnected());
    QVERIFY(ready.isEmpty());
    QCOMPARE(m_notes.size(), 1);
}

// The authentication failure is sent three times, twice by the connection and once by the device;
// only one box may follow, and the half-open connection must be deactivated once.
void TestDialer::authenticationErrorReportedOnce()
{
    m_nm.mock->stallActivations();
    QSignalSpy dialed(m_nm.service.get(), &DialupService::dialed);
    QSignalSpy ready(m_controller.get(), &DialupController::ready);
    QSignalSpy failed(m_controller.get(), &DialupController::failed);
    m_controller->ensureConnection(1, QStringLiteral("Nimbra Net"));
    QVERIFY(dialed.wait(5000));
    const QString handle = m_controller->dialer()->hConnection;

    // NetworkManager says it more than once: the connection, then the device.
    m_nm.mock->emitSignal(handle, MockNetworkManager::kActiveIface, QStringLiteral("StateChanged"),
        QStringLiteral("uu"), { 3u, 10u });
    m_nm.mock->emitSignal(handle, MockNetworkManager::kActiveIface, QStringLiteral("StateChanged"),
        QStringLiteral("uu"), { 3u, 10u });
    m_nm.mock->emitSignal(m_nm.mock->device(), MockNetworkManager::kDeviceIface,
        QStringLiteral("StateChanged"), QStringLiteral("uuu"), { 120u, 60u, 7u });
    QVERIFY(failed.wait(5000));
    QCOMPARE(m_notes.size(), 1);
    QCOMPARE(m_notes[0].title, QStringLiteral("RAS Authentication Error"));
    QCOMPARE(m_notes[0].text, QStringLiteral("The user name or password was not accepted."));
    QCOMPARE(label(), QStringLiteral("Could not connect to Nimbra Net"));
    QVERIFY(!m_controller->dialer()->isVisible());
    QVERIFY(!m_controller->UserDisconnected());
    QVERIFY(ready.isEmpty());
    QCOMPARE(m_nm.mock->managerCalls(QStringLiteral("DeactivateConnection")).size(), 1);
    QVERIFY(m_nm.mock->activeConnections().isEmpty());
}

void TestDialer::exitHangUp_data()
{
    // With false the office connection is active before the dial, so the dialer opens nothing.
    QTest::addColumn<bool>("dialerConnects"); // else the connection is someone else's from the start
    QTest::addColumn<int>("autoDisconnectFetch");
    QTest::newRow("dialer's connection, hang-up on") << true << 1;
    QTest::newRow("dialer's connection, hang-up off") << true << 0;
    QTest::newRow("nothing opened by the dialer") << false << 1;
}

// The connection is hung up at exit only when the dialer opened it and autoDisconnectFetch is set;
// the other program's connection always stays active.
void TestDialer::exitHangUp()
{
    QFETCH(bool, dialerConnects);
    QFETCH(int, autoDisconnectFetch);
    QString ours;
    QString theirs;
    if (dialerConnects) {
        QVERIFY(dialConnected());
        ours = m_controller->dialer()->hConnection;
        // Opened after the dialer's, so the two handles differ and only ours may be deactivated.
        theirs = m_nm.mock->activate(m_nm.office); // another program's, opened later
    } else {
        theirs = m_nm.mock->activate(m_nm.office);
        // dialConnected is false because ready came without a handle; the one activation is the
        // test's.
        QVERIFY(!dialConnected());
        QCOMPARE(activations(), 1);
    }
    QSignalSpy finished(m_controller.get(), &DialupController::exitHangUpFinished);
    m_controller->hangUpOnExit(autoDisconnectFetch);
    QVERIFY(finished.isEmpty()); // the window keeps running while it hangs up
    QVERIFY(finished.wait(5000));
    QVERIFY(m_notes.isEmpty());

    const QList<QVariantList> deactivated = m_nm.mock->managerCalls(QStringLiteral("DeactivateConnection"));
    if (dialerConnects && autoDisconnectFetch) {
        QCOMPARE(deactivated.size(), 1);
        QCOMPARE(deactivated[0].value(0).toString(), ours);
        QCOMPARE(m_nm.mock->activeConnections(), QStringList { theirs });
        QCOMPARE(label(), QStringLiteral("Disconnected successfully"));
        QVERIFY(m_controller->dialer()->hConnection.isEmpty());
    } else {
        QVERIFY(deactivated.isEmpty());
        // Ours and theirs stay active when hang-up is off; only theirs when the dialer opened
        // nothing.
        QCOMPARE(m_nm.mock->activeConnections().size(), dialerConnects ? 2 : 1);
        if (autoDisconnectFetch)
            QCOMPARE(label(), QStringLiteral("Disconnected successfully"));
    }
    QVERIFY(!m_controller->dialer()->isVisible());
}

void TestDialer::failedHangUpIsReported_data()
{
    QTest::addColumn<bool>("refused"); // else accepted and never carried out
    QTest::addColumn<QString>("text");
    QTest::newRow("never completes") << false << "Hanging up took too long";
    QTest::newRow("refused") << true << "Not authorized to control networking.";
}

// The hang-up is either refused with text or accepted and never carried out; the 300 ms hang-up
// timeout turns the second case into "Hanging up took too long". Both end with one box, the handle
// kept and the connection still active.
void TestDialer::failedHangUpIsReported()
{
    QFETCH(bool, refused);
    QFETCH(QString, text);
    QVERIFY(dialConnected());
    const QString ours = m_controller->dialer()->hConnection;
    if (refused)
        m_nm.mock->refuseDeactivations(text);
    else
        m_nm.mock->ignoreDeactivations();
    m_nm.service->setHangUpTimeout(300ms);
    QSignalSpy finished(m_controller.get(), &DialupController::exitHangUpFinished);
    m_controller->hangUpOnExit(1);
    QCOMPARE(label(), QStringLiteral("Disconnecting..."));
    QVERIFY(finished.isEmpty());
    QVERIFY(finished.wait(5000));
    QCOMPARE(m_notes.size(), 1);
    QCOMPARE(m_notes[0].title, QStringLiteral("RAS Hangup Error"));
    QCOMPARE(m_notes[0].text, text);
    QCOMPARE(label(), QStringLiteral("Could not disconnect"));
    QCOMPARE(m_controller->dialer()->hConnection, ours);
    QCOMPARE(m_nm.mock->activeConnections(), QStringList { ours });
}

void TestDialer::placedOverTheGadget()
{
    Dialer *dialer = m_controller->dialer();
    // The label sits inside the window's 315 x 41 size.
    QCOMPARE(dialer->size(), QSize(315, 41)); // 4725 x 615 twips
    QCOMPARE(dialer->lblErrMsg->geometry(), QRect(2, 21, 232, 17));
    m_controller->placeDialer(QRect(100, 50, 539, 552));
    // With the dialer's 315 x 41 size in the rule checked below: 112 = (539 - 315) / 2 and 170 =
    // (552 - 41) / 3 in integer division.
    QCOMPARE(dialer->frameGeometry().topLeft(), QPoint(100 + 112, 50 + 170));

    // Moved again after a drag, also while it is showing.
    m_nm.mock->stallActivations();
    m_controller->ensureConnection(1, QStringLiteral("Nimbra Net"));
    QTRY_VERIFY(dialer->isVisible());
    m_controller->placeDialer(QRect(400, 300, 539, 552));
    const QSize frame = dialer->frameGeometry().size();
    // Centred across the gadget's width and placed a third of the way down, using the frame size
    // of the shown window.
    QCOMPARE(dialer->frameGeometry().topLeft(),
        QPoint(400 + (539 - frame.width()) / 2, 300 + (552 - frame.height()) / 3));
}

// The active connection is added before the pause, since every call to a paused mock blocks. With
// a 300 ms call timeout both questions still get answers: the check reports the silent manager and
// the status counts as disconnected.
void TestDialer::silentManagerAnswersAfterTheTimeout()
{
    const QString handle = m_nm.mock->addActiveConnection(m_nm.office, QStringLiteral("t0"), 2);
    QVERIFY(!handle.isEmpty());
    m_nm.service->setCallTimeout(300ms);
    m_nm.mock->pause();
    QSignalSpy checked(m_nm.service.get(), &DialupService::connectionChecked);
    QSignalSpy status(m_nm.service.get(), &DialupService::dialStatus);
    m_nm.service->IsConnected();
    m_nm.service->GetDialStatus(handle);
    QVERIFY(checked.wait(5000));
    QCOMPARE(checked.first().at(0).toBool(), false);
    QCOMPARE(checked.first().at(1).toString(), kSilentManager);
    // The status may already have arrived while the spy waited for the check.
    QVERIFY(status.size() == 1 || status.wait(5000));
    QCOMPARE(status.first().at(0).toString(), handle);
    // A status that cannot be read counts as disconnected.
    const auto answer = status.first().at(1).value<dialup::DialStatus>();
    QCOMPARE(answer.state, dialup::kStateDisconnected);
    QCOMPARE(answer.text, QStringLiteral("Disconnected"));
}

void TestDialer::silentManagerFailsTheDial()
{
    m_nm.service->setCallTimeout(300ms);
    m_nm.mock->pause();
    Dialer *dialer = m_controller->dialer();
    QSignalSpy notified(this, &TestDialer::notified);
    QSignalSpy ready(m_controller.get(), &DialupController::ready);
    QSignalSpy failed(m_controller.get(), &DialupController::failed);
    QSignalSpy cancelled(m_controller.get(), &DialupController::cancelled);

    m_controller->ensureConnection(1, QStringLiteral("Nimbra Net"));
    // The controller counts as dialing at once, before NetworkManager has answered anything.
    QVERIFY(m_controller->isDialing());
    QVERIFY(notified.wait(5000));
    QCOMPARE(m_notes.size(), 1);
    QCOMPARE(m_notes[0].title, QStringLiteral("RAS Error"));
    QCOMPARE(m_notes[0].text, kSilentManager);
    QCOMPARE(label(), QStringLiteral("Could Not Establish Connection"));
    QVERIFY(dialer->isVisible());
    QVERIFY(ready.isEmpty() && failed.isEmpty() && cancelled.isEmpty());

    QTest::mouseClick(dialer->cmdDisconnect, Qt::LeftButton);
    QVERIFY(cancelled.wait(5000));
    QCOMPARE(label(), QStringLiteral("Disconnected successfully"));
    QVERIFY(ready.isEmpty());
    // Resumed before the call log is read, which would otherwise block; no activation was logged,
    // so the timed-out check stopped the dial before any request went out.
    m_nm.mock->resume();
    QCOMPARE(activations(), 0);
    QCOMPARE(m_notes.size(), 1);
}

// The mock stays paused while the hang-up runs: a 300 ms call timeout and a 1 s hang-up timeout
// report it as taking too long, and the handle is kept. cleanup's stop resumes the mock before
// ending it.
void TestDialer::silentManagerIsNoFinishedHangUp()
{
    QVERIFY(dialConnected());
    const QString ours = m_controller->dialer()->hConnection;
    m_nm.service->setCallTimeout(300ms);
    m_nm.service->setHangUpTimeout(1s);
    m_nm.mock->pause();
    QSignalSpy finished(m_controller.get(), &DialupController::exitHangUpFinished);
    m_controller->hangUpOnExit(1);
    QVERIFY(finished.wait(10000));
    QCOMPARE(m_notes.size(), 1);
    QCOMPARE(m_notes[0].title, QStringLiteral("RAS Hangup Error"));
    QCOMPARE(m_notes[0].text, QStringLiteral("Hanging up took too long"));
    QCOMPARE(label(), QStringLiteral("Could not disconnect"));
    QCOMPARE(m_controller->dialer()->hConnection, ours);
}

QTEST_MAIN(TestDialer)
#include "tst_dialer.moc"
