// The real server program under a bounded soak: many concurrent clients, some of them turned away
// by the connection limits, and the server's resident memory must stay flat after a warm-up.
#include "fixtureindex.h"
#include "oneshotclient.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>


namespace {

const QString kServer = QStringLiteral(TRAWLIX_BINARY_DIR "/server/trawlix-server");

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Sends count requests from clients threads; returns how many were answered.
int send(quint16 port, int clients, int count)
{
    static const QList<QByteArray> requests = {
        "GET /wp-bin/search?t=s&s=image+editor HTTP/1.0\r\n\r\n",
        "GET /wp-bin/search?t=w&s=pixel&o=o\r\n",
        "GET /wp-bin/search?t=s&o=zdsl&s=plug-ins\r\n",
        "GET /wp-bin/search?t=p&pl=Smith\r\n",
        "GET /wp-bin/search?t=n&s=nothing+like+this\r\n",
        "GET /wp-bin/ads/trawlix-1.gif HTTP/1.1\r\nHost: x\r\n\r\n",
    };
    return fanOut(clients, count, [&](int i) { return askOnce(port, requests.at(i % requests.size())) > 0; });
}

} // namespace

class TestServerSoak : public QObject
{
    Q_OBJECT
private slots:
    void flatMemory_data();
    void flatMemory();
};

void TestServerSoak::flatMemory_data()
{
    QTest::addColumn<int>("perClient");
    QTest::addColumn<bool>("allAnswered");
    // Every client let in (all of them come from one address, and a connection counts until the
    // server has seen it close), and most of them turned away by the per-address limit (each
    // refused connection used to stay in memory).
    QTest::newRow("answered") << 1000 << true;
    QTest::newRow("refused") << 2 << false;
}

void TestServerSoak::flatMemory()
{
    QFETCH(int, perClient);
    QFETCH(bool, allAnswered);
    constexpr int kClients = 50;
    constexpr int kWarmup = 10000;
    constexpr int kRequests = 20000;
    // Flat means a few bytes per request (well under one over 100,000 requests, see
    // bench/server/run-bench.sh --soak); the bound leaves room for the allocator settling. A
    // refused socket that stays in memory costs about 1.4 KB. Under AddressSanitizer freed blocks
    // wait in per-thread caches and the quarantine, so the resident size wanders more with the load
    // of the machine (up to ~300 bytes per request seen with other tests running).
#if defined(__SANITIZE_ADDRESS__)
    constexpr double kBytesPerRequest = 700;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    constexpr double kBytesPerRequest = 700;
#else
    constexpr double kBytesPerRequest = 50;
#endif
#else
    constexpr double kBytesPerRequest = 50;
#endif

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("index.sqlite"));
    QVERIFY(buildFixtureIndex(db));

    const quint16 port = freePort();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    server.setStandardErrorFile(dir.filePath(QStringLiteral("server.log")));
    // Under AddressSanitizer freed memory is held back for a while; keep that small so that the
    // resident size says what the server keeps.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("quarantine_size_mb=0:thread_local_quarantine_size_kb=0"));
    server.setProcessEnvironment(env);
    server.start(kServer, {QStringLiteral("--db"), db, QStringLiteral("--port"), QString::number(port),
                           QStringLiteral("--max-per-client"), QString::number(perClient),
                           QStringLiteral("--max-connections"), QStringLiteral("1000"),
                           // What requests cost, not what reading this machine's sources adds.
                           QStringLiteral("--no-sources")});
    QVERIFY(server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&]() {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(1000);
        }(),
        30000);

    const int warm = send(port, kClients, kWarmup);
    const qint64 before = residentKb(server.processId());
    const int answered = send(port, kClients, kRequests);
    const qint64 after = residentKb(server.processId());
    const double perRequest = double(after - before) * 1024.0 / kRequests;
    qInfo("VmRSS %lld kB after %d warm-up requests, %lld kB after %d more (%d answered): %+.1f bytes per request",
          static_cast<long long>(before), kWarmup, static_cast<long long>(after), kRequests, answered, perRequest);

    server.terminate();
    QVERIFY(server.waitForFinished(30000) || (server.kill(), server.waitForFinished()));
    QFile log(dir.filePath(QStringLiteral("server.log")));
    if (log.open(QIODevice::ReadOnly) && answered < kRequests && allAnswered)
        qWarning("server log: %s", log.read(2000).constData());

    QVERIFY(before > 0 && after > 0);
    if (allAnswered)
        QVERIFY2(warm > kWarmup * 9 / 10 && answered > kRequests * 9 / 10, qPrintable(QString::number(answered)));
    else
        QVERIFY(answered < kRequests);
    QVERIFY2(perRequest < kBytesPerRequest, qPrintable(QStringLiteral("%1 bytes per request").arg(perRequest)));
}

QTEST_GUILESS_MAIN(TestServerSoak)
#include "tst_server_soak.moc"
