// The dialer's order of events on a fake service: boxes that run their own event loop, Cancel
// in the middle of other work, and a connection that appears before the dial.
#include "dialup/dialer.h"
#include "dialup/dialupcontroller.h"
#include "fakedialupservice.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Each slot gets a new fake service and controller from init, and cleanup removes them after it.
// Every slot drives the dial by hand through the fake's answer, state and hang-up calls, then
// checks the dialer's label, the controller's signals and the box titles it recorded.
class TestDialerLogic : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void authBoxOnceEvenWhenTheBoxRunsEvents();
    void cancelDuringTheAuthenticationHangUp();
    void connectionDropsDuringTheDial();
    void refusedHangUpAfterCancel();
    void cancelWhileAskingOpensNothing();
    void managerThatCannotBeAskedFailsTheDial();

private:
    // Reads the dialer's error label, whose text the tests use to follow each stage of the dial
    // and the hang-up.
    QString label() const { return m_controller->dialer()->lblErrMsg->text(); }

    std::unique_ptr<FakeDialupService> m_service;
    std::unique_ptr<DialupController> m_controller;
    // Collects the title of every box the controller asks for, in order, so a test can count boxes
    // and see which error each one showed.
    QStringList m_titles;
    // When set, this runs inside the box callback, so events can arrive while a box is still
    // "open", as they would under a real box's own event loop.
    std::function<void()> m_duringBox;
};

void TestDialerLogic::init()
{
    // Qt Test calls init before every slot, so the state recorded by the last test is cleared
    // here.
    m_titles.clear();
    m_duringBox = nullptr;
    m_service = std::make_unique<FakeDialupService>();
    // In place of real message boxes, the controller gets a callback that takes a title and a
    // text. The callback records only the title and then runs m_duringBox, if one is set.
    m_controller
        = std::make_unique<DialupController>(*m_service, [this](const QString &title, const QString &) {
              m_titles << title;
              if (m_duringBox)
                  m_duringBox();
          });
}

void TestDialerLogic::cleanup()
{
    // The controller goes first so it never outlives the service it was built on.
    m_controller.reset();
    m_service.reset();
}

void TestDialerLogic::authBoxOnceEvenWhenTheBoxRunsEvents()
{
    QSignalSpy failed(m_controller.get(), &DialupController::failed);
    m_controller->ensureConnection(1, QStringLiteral("Nimbra Net"));
    // Dialing is asynchronous, so the test polls until the fake has seen exactly one dial of the
    // entry.
    QTRY_COMPARE(m_service->dialedEntries, QStringList { "Nimbra Net" });
    m_service->answerDial(QStringLiteral("/ac/1"));
    // A real message box runs an event loop: more news arrives while it is open.
    m_duringBox = [this] {
        // This sends the same refusal again from inside the first box, before that box returns.
        m_service->setState(QStringLiteral("/ac/1"), dialup::kStateAuthNotify, QStringLiteral("refused"));
    };
    m_service->setState(QStringLiteral("/ac/1"), dialup::kStateAuthNotify, QStringLiteral("refused"));
    QTRY_COMPARE(m_titles, QStringList { "RAS Authentication Error" });
    // Two refusals still lead to one hang-up of the handle.
    QCOMPARE(m_service->hangUpHandles, QStringList { "/ac/1" });
    m_service->finishHangUp(QStringLiteral("/ac/1"));
    // The failure is reported only after the fake finishes the hang-up.
    QVERIFY(failed.wait(5000));
    QCOMPARE(label(), QStringLiteral("Could not connect to Nimbra Net"));
    // The second refusal, now handled after the hang-up, still opens no second box.
    QCOMPARE(m_titles.size(), 1);
}

void TestDialerLogic::cancelDuringTheAuthenticationHangUp()
{
    QSignalSpy failed(m_controller.get(), &DialupController::failed);
    QSignalSpy cancelled(m_controller.get(), &DialupController::cancelled);
    m_controller->ensureConnection(1, QStringLiteral("Nimbra Net"));
    QTRY_COMPARE(m_service->dialedEntries.size(), 1);
    m_service->answerDial(QStringLiteral("/ac/1"));
    m_service->setState(QStringLiteral("/ac/1"), dialup::kStateAuthNotify, QStringLiteral("refused"));
    QTRY_COMPARE(m_titles, QStringList { "RAS Authentication Error" });
    // This Cancel arrives while the hang-up started by the authentication error is still
    // outstanding.
    QTest::mouseClick(m_controller->dialer()->cmdDisconnect, Qt::LeftButton);
    QCOMPARE(label(), QStringLiteral("Disconnecting..."));
    // One hang-up serves both.
    QCOMPARE(m_service->hangUpHandles, QStringList { "/ac/1" });
    m_service->finishHangUp(QStringLiteral("/ac/1"));
    // The shared hang-up ends as a cancel, so the user's action wins over the dial's failure.
    QCOMPARE(cancelled.size(), 1);
    QCOMPARE(label(), QStringLiteral("Disconnected successfully"));
    QVERIFY(m_controller->UserDisconnected());
    // The dial's own end does not follow.
    QVERIFY(!m_controller->isDialing());
    QVERIFY(!m_controller->dialer()->isWorking());
    QVERIFY(failed.isEmpty());
}

void TestDialerLogic::connectionDropsDuringTheDial()
{
    // A dial that ends disconnected is a failed dial: the search must not start.
    QSignalSpy ready(m_controller.get(), &DialupController::ready);
    QSignalSpy failed(m_controller.get(), &DialupController::failed);
    m_controller->ensureConnection(1, QStringLiteral("Nimbra Net"));
    QTRY_COMPARE(m_service->dialedEntries.size(), 1);
    m_service->answerDial(QStringLiteral("/ac/7"));
    // State 2 falls in the 2 to 4 range that the state table shows as "Dialing...".
    m_service->setState(QStringLiteral("/ac/7"), 2);
    QTRY_COMPARE(label(), QStringLiteral("Dialing..."));
    m_service->setState(QStringLiteral("/ac/7"), dialup::kStateDisconnected);
    QTRY_COMPARE(label(), QStringLiteral("Could not connect to Nimbra Net"));
    QVERIFY(failed.wait(5000));
    QVERIFY(ready.isEmpty());
    // The line dropped by itself and not by the user, so this stays false.
    QVERIFY(!m_controller->UserDisconnected());
    // Gone by itself: the close has nothing of ours to hang up.
    QVERIFY(m_controller->dialer()->hConnection.isEmpty());
    QVERIFY(m_titles.isEmpty());
}

void TestDialerLogic::refusedHangUpAfterCancel()
{
    QSignalSpy cancelled(m_controller.get(), &DialupController::cancelled);
    m_controller->ensureConnection(1, QStringLiteral("Nimbra Net"));
    QTRY_COMPARE(m_service->dialedEntries.size(), 1);
    m_service->answerDial(QStringLiteral("/ac/1"));
    m_service->setState(QStringLiteral("/ac/1"), 2);
    QTRY_COMPARE(label(), QStringLiteral("Dialing..."));
    QTest::mouseClick(m_controller->dialer()->cmdDisconnect, Qt::LeftButton);
    // Two clicks still give a single hang-up request.
    QTest::mouseClick(m_controller->dialer()->cmdDisconnect, Qt::LeftButton); // a second click waits too
    QCOMPARE(m_service->hangUpHandles, QStringList { "/ac/1" });
    // A refused hang-up opens a hang-up error box and sets the label to "Could not disconnect",
    // and the cancel is still reported once.
    m_service->refuseHangUp(QStringLiteral("/ac/1"), QStringLiteral("Not authorized"));
    QCOMPARE(m_titles, QStringList { "RAS Hangup Error" });
    QCOMPARE(label(), QStringLiteral("Could not disconnect"));
    QCOMPARE(cancelled.size(), 1);
    // Still open, so the close can try again.
    QCOMPARE(m_controller->dialer()->hConnection, QStringLiteral("/ac/1"));
}

void TestDialerLogic::cancelWhileAskingOpensNothing()
{
    // Nothing is connected, but the dialer's own question is slow to come back.
    m_service->holdChecks = true;
    QSignalSpy cancelled(m_controller.get(), &DialupController::cancelled);
    m_controller->ensureConnection(1, QStringLiteral("Nimbra Net"));
    // The controller counts as dialing before the dialer window appears, and the window shows only
    // after the first check is answered.
    QVERIFY(m_controller->isDialing());
    QVERIFY(!m_controller->dialer()->isVisible());
    m_service->answerCheck();
    QVERIFY(m_controller->dialer()->isVisible());
    // One check is still held here, and the end of the test answers it late.
    QCOMPARE(m_service->heldChecks, 1);

    QTest::mouseClick(m_controller->dialer()->cmdDisconnect, Qt::LeftButton);
    QCOMPARE(label(), QStringLiteral("Disconnecting..."));
    // No handle exists yet, so Cancel hangs up an empty handle.
    QCOMPARE(m_service->hangUpHandles, QStringList { QString() });
    m_service->finishHangUp(QString());
    QCOMPARE(cancelled.size(), 1);
    QCOMPARE(label(), QStringLiteral("Disconnected successfully"));

    // The late answer dials nothing.
    m_service->answerCheck();
    // After the cancel, the late answer must not start a dial or leave the dialer working.
    QVERIFY(m_service->dialedEntries.isEmpty());
    QVERIFY(!m_controller->dialer()->isWorking());
    QVERIFY(m_titles.isEmpty());
}

void TestDialerLogic::managerThatCannotBeAskedFailsTheDial()
{
    // With checkError set, the fake's check fails with this message.
    m_service->checkError = QStringLiteral("NetworkManager, the connection manager, did not answer in time.");
    QSignalSpy ready(m_controller.get(), &DialupController::ready);
    QSignalSpy failed(m_controller.get(), &DialupController::failed);
    QSignalSpy cancelled(m_controller.get(), &DialupController::cancelled);
    m_controller->ensureConnection(1, QStringLiteral("Nimbra Net"));
    // The failed check shows one "RAS Error" box and leaves the dialer visible so the user can
    // close it.
    QTRY_COMPARE(m_titles, QStringList { "RAS Error" });
    QCOMPARE(label(), QStringLiteral("Could Not Establish Connection"));
    QVERIFY(m_controller->dialer()->isVisible());
    // Asked once, not dialled: the dial would only wait for the same silence again.
    QVERIFY(m_service->dialedEntries.isEmpty());

    // Closing it hangs up an empty handle, because nothing was dialled. This ends as a cancel,
    // with neither ready nor failed.
    QTest::mouseClick(m_controller->dialer()->cmdDisconnect, Qt::LeftButton);
    m_service->finishHangUp(QString());
    QCOMPARE(cancelled.size(), 1);
    QVERIFY(ready.isEmpty() && failed.isEmpty());
}

// The tests click widgets, so they need a GUI application.
QTEST_MAIN(TestDialerLogic)
#include "tst_dialerlogic.moc"
