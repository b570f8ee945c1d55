// The dial-up step of a search through the assembled gadget, against a mock NetworkManager on a
// private bus: a manager that does not answer must leave the window free and end the dial with
// a message.
#include "app/desktoplinks.h"
#include "app/gadgetassembly.h"
#include "app/searchgadget.h"
#include "dialup/dialer.h"
#include "dialup/dialupcontroller.h"
#include "dialup/mockdialup.h"
#include "dialup/networkmanagerdialup.h"
#include "search/searchrun.h"
#include "support/gadgetharness.h"
#include "ui/buttons.h"
#include "ui/imagebutton.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString kSilentManager
    = QStringLiteral("NetworkManager, the connection manager, did not answer in time.");

// Answers every message box as a user would, and keeps what it said.
class BoxCatcher final : public QObject
{
    Q_OBJECT
public:
    struct Box {
        QString title;
        QString text;
    };

    BoxCatcher() { qApp->installEventFilter(this); }
    ~BoxCatcher() override { qApp->removeEventFilter(this); }

    QList<Box> boxes;

signals:
    void shown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(watched)) {
                boxes.append({ box->windowTitle(), box->text() });
                QPointer<QMessageBox> guard(box);
                QMetaObject::invokeMethod(
                    box,
                    [guard] {
                        if (guard)
                            guard->done(QMessageBox::Ok);
                    },
                    Qt::QueuedConnection);
                emit shown();
            }
        }
        return false;
    }
};

} // namespace

class TestDialupFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void silentManagerLeavesTheWindowResponsive();
    void escapeWhileAskingOpensNothing();
    void connectionAlreadyUpSearches();

private:
    void pressStart();
    Dialer *dialer() { return m_h->links().dialup().dialer(); }
    SearchRun &run() { return m_h->assembly().run(); }

    MockDialup m_nm;
    std::unique_ptr<GadgetHarness> m_h;
};

void TestDialupFaults::initTestCase()
{
    MockDialup::startBus();
}

void TestDialupFaults::cleanupTestCase()
{
    MockDialup::stopBus();
}

void TestDialupFaults::init()
{
    QString error;
    QVERIFY2(m_nm.start(&error), qPrintable(error));
    // Short, so that the test does not wait out the real five seconds.
    m_nm.service->setCallTimeout(1500ms);

    m_h = std::make_unique<GadgetHarness>();
    m_h->env().setUserValues("Internet",
        "\"(UseAutoConnect)\"=dword:00000001\r\n"
        "\"(ConnectScript)\"=\"Nimbra Net\"\r\n");
    m_h->start(15, m_nm.service.get());
    m_h->servePage(GadgetHarness::fixture(QStringLiteral("app/results.htm")));
}

void TestDialupFaults::cleanup()
{
    m_h.reset();
    m_nm.stop();
}

void TestDialupFaults::pressStart()
{
    QTest::keyClicks(m_h->child(QStringLiteral("word")), QStringLiteral("red apple"));
    QTest::mouseClick(m_h->gadget().buttons().button(GadgetButtons::Start), Qt::LeftButton);
}

void TestDialupFaults::silentManagerLeavesTheWindowResponsive()
{
    m_nm.mock->pause();
    BoxCatcher boxes;
    QSignalSpy boxShown(&boxes, &BoxCatcher::shown);
    QSignalSpy startFinished(&run(), &SearchRun::startFinished);

    // A timer due at once, started by the Start click itself: it fires only when the window's
    // thread is free again, and then NetworkManager must still be unanswered.
    QTimer tick;
    tick.setSingleShot(true);
    tick.setInterval(0);
    QSignalSpy ticked(&tick, &QTimer::timeout);
    connect(&m_h->gadget().buttons(), &GadgetButtons::startClicked, &tick, qOverload<>(&QTimer::start));
    bool stillAsking = false;
    connect(&tick, &QTimer::timeout, this, [&] {
        stillAsking = run().starting() && m_h->links().dialup().isDialing() && !dialer()->isVisible()
            && boxes.boxes.isEmpty();
    });

    pressStart();
    QVERIFY(ticked.wait(5000));
    QVERIFY2(stillAsking, "the window's thread was held while NetworkManager was asked");
    QVERIFY(m_h->server().requests.isEmpty());

    // After the time-out the dial ends with a message, and no search goes out.
    QVERIFY(boxShown.wait(15000));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("RAS Error"));
    QCOMPARE(boxes.boxes[0].text, kSilentManager);
    QTRY_COMPARE(dialer()->lblErrMsg->text(), QStringLiteral("Could Not Establish Connection"));
    QVERIFY(dialer()->isVisible());
    QVERIFY(startFinished.isEmpty());

    QTest::mouseClick(dialer()->cmdDisconnect, Qt::LeftButton);
    QVERIFY(startFinished.wait(5000));
    QCOMPARE(startFinished.first().at(0).toBool(), false);
    QCOMPARE(dialer()->lblErrMsg->text(), QStringLiteral("Disconnected successfully"));
    QVERIFY(!dialer()->isVisible());
    QVERIFY(!run().starting());
    QCOMPARE(m_h->startLook(), QString());
    QVERIFY(m_h->server().requests.isEmpty());
    QCOMPARE(boxes.boxes.size(), 1);
}

void TestDialupFaults::escapeWhileAskingOpensNothing()
{
    m_nm.mock->pause();
    BoxCatcher boxes;
    QSignalSpy checked(m_nm.service.get(), &DialupService::connectionChecked);
    pressStart();
    QVERIFY(run().starting());
    QTest::keyClick(m_h->child(QStringLiteral("word")), Qt::Key_Escape);
    QVERIFY(!run().starting());

    // The late answer belongs to a search that is off: no dialer, no box, no search.
    QVERIFY(checked.wait(15000));
    QVERIFY(!m_h->links().dialup().isDialing());
    QVERIFY(!dialer()->isVisible());
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(m_h->server().requests.isEmpty());
    QCOMPARE(m_h->startLook(), QString());
}

void TestDialupFaults::connectionAlreadyUpSearches()
{
    QVERIFY(!m_nm.mock->activate(m_nm.office).isEmpty());
    BoxCatcher boxes;
    QSignalSpy ended(&run(), &SearchRun::runEnded);
    pressStart();
    QVERIFY(ended.wait(10000));
    QVERIFY(!m_h->server().requests.isEmpty());
    QVERIFY(m_h->server().requests.first().startsWith("GET /wp-bin/search?"));
    QVERIFY(!dialer()->isVisible());
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(m_nm.mock->managerCalls(QStringLiteral("ActivateConnection")).size(), 1); // the test's own
}

QTEST_MAIN(TestDialupFaults)
#include "tst_app_dialupfaults.moc"
