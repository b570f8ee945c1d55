// The server program's gateway against engines of the test that never end their answer: one
// that drips a byte at a time, one that sends without end, one that announces a huge answer.
// Each search must end in words, in time, with the engine's connection closed by the server.
#include "gadgetparser.h"
#include "testclient.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

const QString kServer = QStringLiteral(TRAWLIX_BINARY_DIR "/server/trawlix-server");
constexpr int kUpstreamTimeoutMs = 3000;
// The most a well-behaved gateway lets through before it stops reading: its own cap and what the
// sockets hold on the way.
constexpr qint64 kMostTaken = 32 * 1024 * 1024;
// Where an engine that is read on for ever gives up, so that a failing test still ends.
constexpr qint64 kEngineGivesUp = qint64(2) * 1024 * 1024 * 1024;

enum class Behaviour { Drip, Endless, HugeLength };

// Answers the gateway's request with headers, then with the body the test asked for.
class HostileEngine : public QObject
{
public:
    explicit HostileEngine(Behaviour behaviour)
        : m_behaviour(behaviour)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                m_socket = s;
                connect(s, &QTcpSocket::readyRead, this, [this, s]() { read(s); });
                connect(s, &QTcpSocket::bytesWritten, this, [this](qint64 n) {
                    sent += n;
                    feed();
                });
                connect(s, &QTcpSocket::disconnected, this, [this]() { closedByPeer = true; });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
        m_drip.setInterval(200);
        connect(&m_drip, &QTimer::timeout, this, [this]() {
            if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
                m_socket->write(" ");
        });
    }
    quint16 port() const { return m_server.serverPort(); }

    qint64 sent = 0;
    bool closedByPeer = false;

private:
    void read(QTcpSocket *s)
    {
        m_request += s->readAll();
        if (m_answered || !m_request.contains("\r\n\r\n"))
            return;
        m_answered = true;
        switch (m_behaviour) {
        case Behaviour::Drip:
            // A valid answer, sent so slowly that silence never lasts long.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n{\"results\":[");
            m_drip.start();
            break;
        case Behaviour::Endless:
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n{\"results\":[");
            feed();
            break;
        case Behaviour::HugeLength:
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000000000\r\n"
                     "Connection: close\r\n\r\n{\"results\":[");
            feed();
            break;
        }
    }

    // Keeps the socket busy while the other end reads.
    void feed()
    {
        if (m_behaviour == Behaviour::Drip || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (sent > kEngineGivesUp) {
            m_socket->disconnectFromHost();
            return;
        }
        static const QByteArray chunk = QByteArray(R"({"title":"x","url":"http://x.test/"},)").repeated(2000);
        while (m_socket->bytesToWrite() < 1024 * 1024)
            m_socket->write(chunk);
    }

    Behaviour m_behaviour;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_request;
    bool m_answered = false;
    QTimer m_drip;
};

} // namespace

class TestServerHostileEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answerIsCutOff_data();
    void answerIsCutOff();

private:
    QTemporaryDir m_dir;
};

void TestServerHostileEngine::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestServerHostileEngine::answerIsCutOff_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("a byte now and then") << int(Behaviour::Drip) << QByteArray("The search engine did not answer in time.");
    QTest::newRow("an answer without end") << int(Behaviour::Endless)
                                           << QByteArray("The search engine's answer was too large.");
    QTest::newRow("a huge length announced") << int(Behaviour::HugeLength)
                                             << QByteArray("The search engine's answer was too large.");
}

void TestServerHostileEngine::answerIsCutOff()
{
    QFETCH(int, behaviour);
    QFETCH(QByteArray, message);
    HostileEngine engine{Behaviour(behaviour)};
    QVERIFY(engine.port() != 0);

    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(kServer, {QStringLiteral("serve"), QStringLiteral("--db"), m_dir.filePath(QStringLiteral("index.sqlite")),
                           QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--upstream"),
                           QStringLiteral("http://127.0.0.1:%1").arg(engine.port()), QStringLiteral("--upstream-timeout"),
                           QString::number(kUpstreamTimeoutMs)});
    QVERIFY2(server.waitForStarted(30000), qPrintable(server.errorString()));
    static const QRegularExpression serving(QStringLiteral(" on 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray output;
    quint16 port = 0;
    QDeadlineTimer started(60000);
    while (!port && !started.hasExpired() && server.state() == QProcess::Running) {
        server.waitForReadyRead(250);
        output += server.readAll();
        const auto match = serving.match(QString::fromUtf8(output));
        if (match.hasMatch())
            port = quint16(match.captured(1).toUInt());
    }
    QVERIFY2(port, output.constData());

    RawClient client(port);
    QVERIFY(client.connected());
    client.send("GET /wp-bin/search?t=w&s=red\r\n");
    // Well past the deadline: a gateway without one would still be reading.
    const bool answered = client.waitClosed(kUpstreamTimeoutMs + 30000);
    const GadgetPage page = gadgetParse(client.received());
    // The engine's side is closed by the server, not left to drip or stream on.
    QTRY_VERIFY_WITH_TIMEOUT(engine.closedByPeer, 10000);
    server.terminate();
    server.waitForFinished(10000);
    QVERIFY2(answered, "the gadget got no answer");
    QCOMPARE(page.failure, QString());
    QCOMPARE(int(page.status), int(::PageStatus::Unreachable));
    QCOMPARE(page.message, message);
    QVERIFY2(engine.sent < kMostTaken, QByteArray::number(engine.sent).constData());
}

QTEST_MAIN(TestServerHostileEngine)
#include "tst_server_hostileengine.moc"
