// Without a service manager the gadget starts the user's own search server, on the port of the
// user's mirror list, and the first search finds it.
#include "app/gadgetassembly.h"
#include "app/ownserver.h"
#include "results/grid/resultsgrid.h"
#include "search/searchrun.h"
#include "support/gadgetharness.h"

#include <QFile>
#include <QTcpServer>
#include <QTest>
#include <csignal>

namespace {

char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() ? line.at(close + 2) : 0;
}

} // namespace

class TestOwnServer : public QObject
{
    Q_OBJECT
private slots:
    void portFromMirrorList_data();
    void portFromMirrorList();
    void firstSearchFindsStartedServer();
};

void TestOwnServer::portFromMirrorList_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<int>("port");
    QTest::newRow("the user's own port") << QByteArray("http://127.0.0.1:11000/wp-bin") << 11000;
    QTest::newRow("localhost") << QByteArray("http://localhost:11001/wp-bin") << 11001;
    QTest::newRow("IPv6 loopback") << QByteArray("http://[::1]:11002/wp-bin") << 11002;
    QTest::newRow("no port: 80") << QByteArray("http://127.0.0.1/wp-bin") << 80;
    QTest::newRow("another machine's server") << QByteArray("http://search.example:11000/wp-bin") << 0;
}

void TestOwnServer::portFromMirrorList()
{
    QFETCH(QByteArray, url);
    QFETCH(int, port);
    GadgetTestEnv env;
    GadgetTestEnv::writeFile(env.install() + QStringLiteral("/Channels/mirrors.ini"),
        "[Mirrors]\r\nSan Francisco=" + url + "\r\n");
    QCOMPARE(int(ownServerPort(env.install())), port);
}

void TestOwnServer::firstSearchFindsStartedServer()
{
    GadgetHarness h;
    const QString data = h.env().filePath(QStringLiteral("data"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    h.env().setMirrorPort(port);
    QCOMPARE(ownServerPort(h.env().install()), port);

    OwnServerStart start;
    start.program = QStringLiteral(TRAWLIX_BINARY_DIR "/server/trawlix-server");
    start.port = port;
    start.waitMs = 30000;
    // The test's own documents instead of this machine's package lists.
    start.refreshArguments = QStringList { QStringLiteral("refresh"), QStringLiteral("--lists"), data,
        QStringLiteral("--dpkg-status"), data + QStringLiteral("/none"), QStringLiteral("--sample"),
        QStringLiteral(TRAWLIX_TEST_DATA "/server/docs.csv") };
    start.logFile = data + QStringLiteral("/trawlix/server/trawlix-server.log");
    const std::optional<qint64> pid = startOwnServer(start);
    QVERIFY(pid);
    auto stop = qScopeGuard([&]() {
        ::kill(pid_t(*pid), SIGTERM);
        // Gone, or ended and waiting for the system to reap it.
        QTRY_VERIFY2(::kill(pid_t(*pid), 0) != 0 || processState(*pid) == 'Z',
            qPrintable(QString::number(*pid) + QLatin1Char(' ') + QLatin1Char(processState(*pid))));
    });
    // It answers now: a second start leaves it be.
    QVERIFY(!startOwnServer(start));

    // The refresh beside it imports the documents; then the gadget's first search finds them.
    auto log = [&]() {
        QFile f(start.logFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("documents"), 60000);
    h.start();
    QVERIFY(h.searchFor(QStringLiteral("word"), QStringLiteral("tide"), 30000));
    QVERIFY2(h.message() != SearchRun::kCannotConnectMessage, qPrintable(h.message()));
    QTRY_VERIFY(h.assembly().grid().rowCount() > 0);
}

QTEST_MAIN(TestOwnServer)
#include "tst_app_ownserver.moc"
