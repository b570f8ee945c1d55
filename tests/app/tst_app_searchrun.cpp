// The search run's own rules, its signals recorded: the dial-up step, the keys and the Start
// looks, with a loopback server taking the request.
#include "search/httptransfer.h"
#include "search/searchrun.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Look = SearchRun::StartLook;

// The dial-up line: answers at once with dialAnswer, or later through pendingDial.
struct RecordingDialUp final : SearchDialUp {
    // These two values are what useAutoConnect and connectScript hand back; the dialUpStep rows
    // expect a dial only when autoConnect is on and the script holds more than blanks.
    bool autoConnect = false;
    QString script;
    std::optional<bool> dialAnswer; // nullopt: the dial-up answers later, through pendingDial
    std::function<void(bool)> pendingDial;
    // Each entry passed to dialUp, in call order; an empty list after startSearch means the run
    // never tried to dial.
    QStringList dialled;

    bool useAutoConnect() override { return autoConnect; }
    QString connectScript() override { return script; }
    void dialUp(const QString &entry, std::function<void(bool)> done) override
    {
        dialled << entry;
        // With an answer set, done runs inside the dialUp call, so startSearch already knows the
        // outcome before it returns; with nullopt the callback waits in pendingDial until a test
        // calls it by hand.
        if (dialAnswer)
            done(*dialAnswer);
        else
            pendingDial = std::move(done);
    }
};

} // namespace

// init builds a new SearchRun for every test function and turns each of its signals into an entry
// of m_looks or m_log, so a test reads the order and count of what the run asked for.
class TestSearchRun : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void dialUpStep_data();
    void dialUpStep();
    void lateDialAnswerAfterCancelStartsNothing();
    void escapeCancelsAndSaysSo();
    void enterAndAltFFlashThenStart();
    void enterWhileBusyDoesNothing();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTcpServer> m_server;
    // One entry per readyRead chunk from the loopback server; tests only check that the first
    // chunk begins with the expected request line.
    QByteArrayList m_requests;
    RecordingDialUp m_dialUp;
    RunState m_runState;
    QList<Look> m_looks;
    // Text forms of the signals, built in init: "suspend", "resume", "tip N", "message ...",
    // "beep", a sound file name, "clear", "end animation" and "load ...".
    QStringList m_log;
    TransferState m_state;
    std::unique_ptr<HttpTransfer> m_http;
    // Holds references to m_runState, m_state and *m_http, so it must be destroyed before them;
    // cleanup resets it first.
    std::unique_ptr<SearchRun> m_run;
};

void TestSearchRun::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<QTcpServer>();
    // listen() with no port lets the system pick a free one, read back through serverPort below.
    QVERIFY(m_server->listen(QHostAddress::LocalHost));
    m_requests.clear();
    // Takes the request and keeps the connection open: the run stays busy.
    connect(m_server.get(), &QTcpServer::newConnection, this, [this] {
        QTcpSocket *s = m_server->nextPendingConnection();
        // The socket is never closed, so the transfer never sees an end and isBusy stays true for
        // the rest of the test.
        connect(s, &QTcpSocket::readyRead, this, [this, s] { m_requests << s->readAll(); });
    });
    // Assigning a fresh value clears dialled and pendingDial left by the previous test while
    // keeping the address handed to setDialUp below valid.
    m_dialUp = RecordingDialUp {};
    m_runState = RunState {};
    m_runState.fPathToDog = m_dir->path();
    m_runState.fServerBase = QStringLiteral("http://127.0.0.1:%1/wp-bin").arg(m_server->serverPort());
    m_looks.clear();
    m_log.clear();
    m_state = TransferState {};
    m_http = std::make_unique<HttpTransfer>(m_state, [] { return ProxyConfig {}; });
    // Each call yields a web search for the word "red"; dialUpStep expects it to reach the server
    // as "t=w&s=red&o=a".
    const auto form = [] {
        SearchParameters s;
        s.type = SearchType::Web;
        s.setText(SearchText::Word, QStringLiteral("red"));
        return s;
    };
    m_run = std::make_unique<SearchRun>(m_runState, m_state, *m_http, form);
    m_run->setDialUp(&m_dialUp);
    SearchRun *run = m_run.get();
    connect(run, &SearchRun::startLookChanged, this, [this](Look look) { m_looks << look; });
    connect(run, &SearchRun::backgroundWatcherPaused, this,
        [this](bool paused) { m_log << (paused ? QStringLiteral("suspend") : QStringLiteral("resume")); });
    connect(run, &SearchRun::tipRequested, this,
        [this](int tipNum) { m_log << QStringLiteral("tip %1").arg(tipNum); });
    connect(run, &SearchRun::messageRequested, this,
        [this](const QString &text) { m_log << QStringLiteral("message ") + text; });
    connect(run, &SearchRun::beepRequested, this, [this] { m_log << QStringLiteral("beep"); });
    connect(run, &SearchRun::soundRequested, this, [this](const QString &fileName) { m_log << fileName; });
    connect(run, &SearchRun::searchStarting, this, [this] { m_log << QStringLiteral("clear"); });
    connect(
        run, &SearchRun::animationEndRequested, this, [this] { m_log << QStringLiteral("end animation"); });
    connect(run, &SearchRun::pageArrived, this,
        [this](const QString &name) { m_log << QStringLiteral("load ") + name; });
}

void TestSearchRun::cleanup()
{
    // Torn down in reverse order of dependence: the run uses the transfer, and the transfer talks
    // to the server.
    m_run.reset();
    m_http.reset();
    m_server.reset();
}

void TestSearchRun::dialUpStep_data()
{
    QTest::addColumn<bool>("autoConnect");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("dialled");
    QTest::addColumn<bool>("started");

    // Four cases: dial-up off, dial-up on with a blank entry, dial-up on and answered, and dial-up
    // on but refused, which alone must start no search.
    QTest::newRow("auto-connect off: the entry is not dialled") << false << "Work" << true << QStringList() << true;
    QTest::newRow("auto-connect on, blank entry: no dial-up attempt") << true << "   " << true << QStringList() << true;
    QTest::newRow("auto-connect on: dialled first") << true << "Work" << true << QStringList {"Work"} << true;
    QTest::newRow("dial-up abandoned: no search") << true << "Work" << false << QStringList {"Work"} << false;
}

void TestSearchRun::dialUpStep()
{
    QFETCH(bool, autoConnect);
    QFETCH(QString, script);
    QFETCH(bool, answer);
    QFETCH(QStringList, dialled);
    QFETCH(bool, started);

    m_dialUp.autoConnect = autoConnect;
    m_dialUp.script = script;
    m_dialUp.dialAnswer = answer;
    // The spy is made before startSearch because the synchronous dial answer lets startFinished
    // fire inside that call.
    QSignalSpy finished(m_run.get(), &SearchRun::startFinished);
    QCOMPARE(m_run->startSearch(), started);
    QCOMPARE(m_dialUp.dialled, dialled);
    QCOMPARE(finished.count(), 1);
    // The first argument of the first emission is the success flag, which must match startSearch's
    // own return value.
    QCOMPARE(finished.at(0).at(0).toBool(), started);
    // The watcher runs again whatever the outcome.
    QCOMPARE(m_log.count(QStringLiteral("suspend")), 1);
    QCOMPARE(m_log.count(QStringLiteral("resume")), 1);
    QCOMPARE(m_run->isBusy(), started);
    // A started run is left showing the cancel look; a refused dial puts the button back to
    // normal.
    QCOMPARE(m_looks.constLast(), started ? Look::CancelArt : Look::Normal);
    if (started) {
        // The request only reaches the server through the event loop, so QTRY keeps spinning it
        // until one chunk has arrived.
        QTRY_COMPARE(m_requests.size(), 1);
        QVERIFY(m_requests.at(0).startsWith("GET /wp-bin/search?t=w&s=red&o=a\r\n"));
    }
}

void TestSearchRun::lateDialAnswerAfterCancelStartsNothing()
{
    // dialAnswer stays nullopt here, so the dial callback is parked and the run stays in its
    // starting state.
    m_dialUp.autoConnect = true;
    m_dialUp.script = QStringLiteral("Work");
    QVERIFY(m_run->startSearch());
    QVERIFY(m_dialUp.pendingDial);
    QVERIFY(m_run->starting());
    QVERIFY(m_run->handleEscape());
    QVERIFY(!m_run->starting());
    // The late answer says yes, yet the run must neither go busy nor emit searchStarting, whose
    // absence shows as no "clear" in the log.
    m_dialUp.pendingDial(true);
    QVERIFY(!m_run->isBusy());
    QVERIFY(!m_log.contains(QStringLiteral("clear")));
    QCOMPARE(m_looks.constLast(), Look::Normal);
    // Only the cancel resumed the watcher; the late answer must not resume it a second time.
    QCOMPARE(m_log.count(QStringLiteral("resume")), 1);
}

void TestSearchRun::escapeCancelsAndSaysSo()
{
    // Escape that no saved-search panel took says the search is cancelled, even with nothing
    // running. (A panel that takes Escape keeps it from the run: tst_app_keys.)
    QVERIFY(m_run->handleEscape());
    QCOMPARE(m_log.constLast(), QStringLiteral("tip 25"));
    // Exactly one look change, back to normal, whether or not anything was running.
    QCOMPARE(m_looks, QList<Look> {Look::Normal});
}

void TestSearchRun::enterAndAltFFlashThenStart()
{
    QSignalSpy finished(m_run.get(), &SearchRun::startFinished);
    QVERIFY(m_run->handleStartKey());
    QCOMPARE(m_looks, QList<Look> {Look::StartDown});
    QVERIFY(!m_run->isBusy()); // the press shows first; the start follows the flash
    // The flash ends on a timer, so the test waits up to two seconds for startFinished.
    QVERIFY(finished.wait(2000));
    // After the press the look goes to the cancel art twice, once as the flash ends and once as
    // the search starts, in this order.
    QCOMPARE(m_looks, (QList<Look> {Look::StartDown, Look::CancelArt, Look::CancelArt}));
    QVERIFY(m_run->isBusy());
    // (A saved-search panel that takes Enter keeps it from the run: tst_app_keys.)
}

void TestSearchRun::enterWhileBusyDoesNothing()
{
    QVERIFY(m_run->startSearch());
    QVERIFY(m_run->isBusy());
    // Looks are cleared after the start so that only changes caused by the clicks below are
    // counted.
    m_looks.clear();
    m_run->command1Click();
    QVERIFY(m_run->handleStartKey()); // consumed all the same
    QVERIFY(m_looks.isEmpty());
    QTRY_COMPARE(m_requests.size(), 1);
    // Stop: the sockets close at once, the end-of-run step only stops the figure.
    QSignalSpy ended(m_run.get(), &SearchRun::runEnded);
    // While busy, the Start button acts as stop: isBusy drops at once and runEnded follows later
    // through the event loop.
    m_run->startClicked();
    QVERIFY(!m_run->isBusy());
    QVERIFY(ended.wait(2000));
    QVERIFY(m_log.contains(QStringLiteral("end animation")));
    // No "load results" means pageArrived was not emitted for a results page after the stop.
    QVERIFY(!m_log.contains(QStringLiteral("load results")));
    QVERIFY(m_log.contains(QStringLiteral("FGCancel.wav")));
}

// QTEST_MAIN builds the application object and runs each private slot in declaration order,
// calling init before each one and cleanup after it.
QTEST_MAIN(TestSearchRun)
#include "tst_app_searchrun.moc"
