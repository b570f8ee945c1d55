// The search run's own rules against a recording host: the dial-up step, the key precedence and
// the Start looks, with a loopback server taking the request.
#include "search/httptransfer.h"
#include "search/searchrun.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Look = SearchRunHost::StartLook;

struct RecordingHost final : SearchRunHost {
    QString pathToDog;
    QString serverBase;
    bool resultsValid = false;
    bool resultsOnDisplay = false;
    bool autoConnect = false;
    QString script;
    std::optional<bool> dialAnswer; // nullopt: the dial-up answers later, through pendingDial
    std::function<void(bool)> pendingDial;
    QStringList dialled;
    EscapeOutcome escape;
    bool enterTaken = false;
    QList<Look> looks;
    QStringList log;

    QString fPathToDog() const override { return pathToDog; }
    QString fServerBase() const override { return serverBase; }
    bool fResultsValid() const override { return resultsValid; }
    void setResultsValid(bool v) override { resultsValid = v; }
    bool fResultsOnDisplay() const override { return resultsOnDisplay; }
    void setResultsOnDisplay(bool v) override { resultsOnDisplay = v; }
    SearchFormState searchFormState() override
    {
        SearchFormState s;
        s.fCurrentType = 6;
        s.word = QStringLiteral("red");
        return s;
    }
    void suspendBackgroundWatcher() override { log << QStringLiteral("suspend"); }
    void resumeBackgroundWatcher() override { log << QStringLiteral("resume"); }
    void setStartLook(Look look) override { looks << look; }
    void ShowTip(int tipNum, const std::optional<QString> &) override { log << QStringLiteral("tip %1").arg(tipNum); }
    void showMessage(const QString &text) override { log << QStringLiteral("message ") + text; }
    void beep() override { log << QStringLiteral("beep"); }
    void playGadgetSound(const QString &fileName) override { log << fileName; }
    void raiseWindow() override { }
    void cancelTransientPanels() override { }
    void clearForNewSearch() override { log << QStringLiteral("clear"); }
    void endAnimation() override { log << QStringLiteral("end animation"); }
    void loadResultsPage(const QString &name) override { log << QStringLiteral("load ") + name; }
    bool DisplayAd(const QString &) override { return false; }
    bool useAutoConnect() override { return autoConnect; }
    QString connectScript() override { return script; }
    void dialUp(const QString &entry, std::function<void(bool)> done) override
    {
        dialled << entry;
        if (dialAnswer)
            done(*dialAnswer);
        else
            pendingDial = std::move(done);
    }
    bool savedSearchEnter() override { return enterTaken; }
    EscapeOutcome savedSearchEscape() override { return escape; }
};

} // namespace

class TestSearchRun : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void dialUpStep_data();
    void dialUpStep();
    void lateDialAnswerAfterCancelStartsNothing();
    void escapeLeavesOpenPanelsToThem();
    void enterAndAltFFlashThenStart();
    void enterWhileBusyDoesNothing();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTcpServer> m_server;
    QByteArrayList m_requests;
    RecordingHost m_host;
    TransferState m_state;
    std::unique_ptr<HttpTransfer> m_http;
    std::unique_ptr<SearchRun> m_run;
};

void TestSearchRun::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<QTcpServer>();
    QVERIFY(m_server->listen(QHostAddress::LocalHost));
    m_requests.clear();
    // Takes the request and keeps the connection open: the run stays busy.
    connect(m_server.get(), &QTcpServer::newConnection, this, [this] {
        QTcpSocket *s = m_server->nextPendingConnection();
        connect(s, &QTcpSocket::readyRead, this, [this, s] { m_requests << s->readAll(); });
    });
    m_host = RecordingHost {};
    m_host.pathToDog = m_dir->path();
    m_host.serverBase = QStringLiteral("http://127.0.0.1:%1/wp-bin").arg(m_server->serverPort());
    m_state = TransferState {};
    m_http = std::make_unique<HttpTransfer>(m_state, [] { return ProxyConfig {}; });
    m_run = std::make_unique<SearchRun>(m_host, m_state, *m_http);
}

void TestSearchRun::cleanup()
{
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

    m_host.autoConnect = autoConnect;
    m_host.script = script;
    m_host.dialAnswer = answer;
    QSignalSpy finished(m_run.get(), &SearchRun::startFinished);
    QCOMPARE(m_run->startSearch(), started);
    QCOMPARE(m_host.dialled, dialled);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), started);
    // The watcher runs again whatever the outcome.
    QCOMPARE(m_host.log.count(QStringLiteral("suspend")), 1);
    QCOMPARE(m_host.log.count(QStringLiteral("resume")), 1);
    QCOMPARE(m_run->isBusy(), started);
    QCOMPARE(m_host.looks.constLast(), started ? Look::CancelArt : Look::Normal);
    if (started) {
        QTRY_COMPARE(m_requests.size(), 1);
        QVERIFY(m_requests.at(0).startsWith("GET /wp-bin/search?t=w&s=red&o=a\r\n"));
    }
}

void TestSearchRun::lateDialAnswerAfterCancelStartsNothing()
{
    m_host.autoConnect = true;
    m_host.script = QStringLiteral("Work");
    QVERIFY(m_run->startSearch());
    QVERIFY(m_host.pendingDial);
    QVERIFY(m_run->starting());
    QVERIFY(m_run->handleEscape());
    QVERIFY(!m_run->starting());
    m_host.pendingDial(true);
    QVERIFY(!m_run->isBusy());
    QVERIFY(!m_host.log.contains(QStringLiteral("clear")));
    QCOMPARE(m_host.looks.constLast(), Look::Normal);
    QCOMPARE(m_host.log.count(QStringLiteral("resume")), 1);
}

void TestSearchRun::escapeLeavesOpenPanelsToThem()
{
    // A panel that closes on Escape: the search is not cancelled and nothing is said.
    m_host.escape = {true, false};
    QVERIFY(!m_run->handleEscape());
    QVERIFY(!m_host.log.contains(QStringLiteral("tip 25")));
    QVERIFY(m_host.looks.isEmpty());
    // No panel: Escape says the search is cancelled, even with nothing running.
    m_host.escape = {};
    QVERIFY(m_run->handleEscape());
    QCOMPARE(m_host.log.constLast(), QStringLiteral("tip 25"));
    QCOMPARE(m_host.looks, QList<Look> {Look::Normal});
}

void TestSearchRun::enterAndAltFFlashThenStart()
{
    QSignalSpy finished(m_run.get(), &SearchRun::startFinished);
    QVERIFY(m_run->handleStartKey());
    QCOMPARE(m_host.looks, QList<Look> {Look::StartDown});
    QVERIFY(!m_run->isBusy()); // the press shows first; the start follows the flash
    QVERIFY(finished.wait(2000));
    QCOMPARE(m_host.looks, (QList<Look> {Look::StartDown, Look::CancelArt, Look::CancelArt}));
    QVERIFY(m_run->isBusy());

    // A saved-search panel takes Enter: no second flash.
    m_run->cancelSearch();
    m_host.looks.clear();
    m_host.enterTaken = true;
    m_run->command1Click();
    QVERIFY(m_host.looks.isEmpty());
}

void TestSearchRun::enterWhileBusyDoesNothing()
{
    QVERIFY(m_run->startSearch());
    QVERIFY(m_run->isBusy());
    m_host.looks.clear();
    m_run->command1Click();
    QVERIFY(m_run->handleStartKey()); // consumed all the same
    QVERIFY(m_host.looks.isEmpty());
    QTRY_COMPARE(m_requests.size(), 1);
    // Stop: the sockets close at once, the end-of-run step only stops the figure.
    QSignalSpy ended(m_run.get(), &SearchRun::runEnded);
    m_run->startClicked();
    QVERIFY(!m_run->isBusy());
    QVERIFY(ended.wait(2000));
    QVERIFY(m_host.log.contains(QStringLiteral("end animation")));
    QVERIFY(!m_host.log.contains(QStringLiteral("load results")));
    QVERIFY(m_host.log.contains(QStringLiteral("FGCancel.wav")));
}

QTEST_MAIN(TestSearchRun)
#include "tst_app_searchrun.moc"
