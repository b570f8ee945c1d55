// The HTTP transfer against loopback peers: the bytes it sends, the file it writes, the status
// tips and flags, and how refused, silent, short, huge and failing answers end.
#include "peerprocess.h"
#include "search/httptransfer.h"
#include "search/requesttext.h"
#include "search/searchrequest.h"
#include "search/socketcontrol.h"
#include "settings/moxabelregistry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Runs HttpTransfer against loopback servers and checks the exact request bytes it writes, the
// file it leaves, the status tips and TransferState flags it sets, and how each kind of failure is
// reported. init gives every test row a fresh temporary folder, a fresh TransferState and a
// transfer that gets its proxy from m_proxy through a lambda, so a test sets m_proxy before
// calling startTransfer. Answers come from an in-process OneShotServer, a bare QTcpServer, or an
// out-of-process Python peer through peers::Peer, and QSignalSpy waits on the transfer's signals.
// ProxyConfig is registered as a metatype so it can serve as a QTest data column in setupFailures.
Q_DECLARE_METATYPE(ProxyConfig)

#if defined(__SANITIZE_ADDRESS__)
#define TRAWLIX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRAWLIX_TEST_ASAN 1
#endif
#endif

namespace {

// Answers one request: collects what the client sends up to the empty line, then writes the
// answer and closes.
class OneShotServer : public QObject
{
public:
    // The answer is fixed at construction and sent unchanged on every connection, so a test that
    // starts two transfers against one server gets the same bytes twice.
    explicit OneShotServer(QByteArray answer)
        : m_answer(std::move(answer))
    {
        // Port 0 lets the kernel pick a free loopback port, so no port is fixed in advance; port()
        // reports the chosen one.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *peer = m_server.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, peer, [this, peer] {
                // A request can arrive in several readyRead chunks, so the bytes pile up in
                // received and the answer waits for the blank line. Because received is never
                // cleared, a second connection's request is appended after the first.
                received += peer->readAll();
                if (!received.contains("\r\n\r\n"))
                    return;
                peer->write(m_answer);
                // disconnectFromHost closes only after the queued write is flushed, so the client
                // gets the whole answer and then end of stream, which is the only end marker these
                // answers carry.
                peer->disconnectFromHost();
            });
            // Each accepted socket deletes itself once the client side goes away.
            connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // Every request from every connection, concatenated in arrival order.
    QByteArray received;

private:
    QTcpServer m_server;
    QByteArray m_answer;
};

// Returns the marker "(missing)" when the file cannot be opened, so a missing file never compares
// equal to an expected empty array and shows up plainly in a failed QCOMPARE.
QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// A QVERIFY failure here returns only from this helper, and the calling test goes on after the
// failure is recorded.
void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Keeps the first argument of each emission and drops consecutive repeats. For example, emissions
// 15, 15, 16, 16 give {15, 16}, while 15, 16, 15 gives {15, 16, 15}.
QList<int> tips(const QSignalSpy &spy)
{
    QList<int> out;
    for (const auto &args : spy)
        if (out.isEmpty() || out.last() != args.at(0).toInt())
            out << args.at(0).toInt();
    return out;
}

// Reads the VmHWM line, the peak resident size in kB, and returns -1 when the file or line is
// absent. For example, "VmHWM:    123456 kB" becomes "    123456 kB" after mid(6), then "123456
// kB" after trimming, and the first space-separated part "123456" is the value.
qint64 peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QByteArray url(quint16 port, const char *path = "/page")
{
    return "http://127.0.0.1:" + QByteArray::number(port) + path;
}

} // namespace

class TestSearchTransfer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // These cases need only the in-process servers and check request bytes, limits, file handling
    // and the failures raised before any connection.
    void directRequestIsOneLineAndAnEmptyLine();
    void proxyRequest_data();
    void proxyRequest();
    void advertisementSocket();
    void emptyAnswerFailsAndLeavesFileUntouched_data();
    void emptyAnswerFailsAndLeavesFileUntouched();
    void requestLineLimit_data();
    void requestLineLimit();
    void sizeLimit_data();
    void sizeLimit();
    void partialThenSilentRemovesFile();
    void secondTransferTruncates();
    void statusLineStripped();
    void refusedStatusFails();
    void setupFailures_data();
    void setupFailures();
    void stopRequestedDropsTransfer();

    // These cases cover failures while connecting, reading or writing, several of them against
    // Python peers.
    void refusedConnection();
    void thisMachineIsReachedDirectly_data();
    void thisMachineIsReachedDirectly();
    void proxyThatCannotBeReached_data();
    void proxyThatCannotBeReached();
    void unresolvedHost();
    void connectTimeout();
    void silentServerTimesOut();
    void silentServerStopped();
    void closedAfterHalfTheBody();
    void unwritableTarget();
    void hugeBodyStreamsToFile();

    // These cases cover the proxy read from the settings store and the request built from a search
    // form.
    void proxyFromSettingsStore();
    void buildAndSendRequestStartsSearch();
    void referenceSendsNothing();

private:
    // A path inside the current row's temporary folder, which is "results.htm" unless another name
    // is given.
    QString target(const char *name = "results.htm") const { return m_dir->filePath(QLatin1String(name)); }

    QTemporaryDir m_home; // settings live here, never in the developer's home
    // Recreated in init and dropped in cleanup, so every row starts with an empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The tests read its flags right after calls on the transfer, so the transfer works on this
    // very object.
    TransferState m_state;
    ProxyConfig m_proxy;
    // Declared last, so it is destroyed before the state and proxy that it uses.
    std::unique_ptr<HttpTransfer> m_transfer;
};

// The XDG variables are set once, before any test creates a settings object, so the ProxyEnable
// and ProxyServer values written in proxyFromSettingsStore land in m_home.
void TestSearchTransfer::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_home.filePath(QStringLiteral("etc-xdg"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
}

void TestSearchTransfer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_state = TransferState {};
    m_state.gStopRequested = false; // the search run clears it before it starts a transfer
    m_proxy = ProxyConfig {};
    // The lambda reads m_proxy when the transfer asks for it, so a change to m_proxy made before
    // startTransfer takes effect.
    m_transfer = std::make_unique<HttpTransfer>(m_state, [this] { return m_proxy; });
}

// The transfer goes first, so any file it still holds in the folder is closed before the folder is
// deleted.
void TestSearchTransfer::cleanup()
{
    m_transfer.reset();
    m_dir.reset();
}

void TestSearchTransfer::directRequestIsOneLineAndAnEmptyLine()
{
    OneShotServer server("<html>page</html>\r\n");
    QSignalSpy tipSpy(m_transfer.get(), &HttpTransfer::statusTip);
    QSignalSpy connectedSpy(m_transfer.get(), &HttpTransfer::connected);
    QSignalSpy completed(m_transfer.get(), &HttpTransfer::completed);
    QSignalSpy failed(m_transfer.get(), &HttpTransfer::failed);

    // The arguments are URL, target file, the post flag, and the socket slot, which is 0 for a
    // page and 1 for an advertisement.
    m_transfer->startTransfer(url(server.port(), "/wp-bin/search?t=w&s=red++apple&o=a"), target(), 0, 0);
    // The busy flags are set synchronously, before the event loop has run once.
    QVERIFY(m_state.gSockBusy[0]);
    QVERIFY(m_state.isBusy());
    QCOMPARE(m_transfer->socket(0)->remoteDotAddr(), QStringLiteral("127.0.0.1"));
    // A dotted address goes only into remoteDotAddr, which leaves remoteHost empty.
    QCOMPARE(m_transfer->socket(0)->remoteHost(), QString());
    QCOMPARE(m_transfer->socket(0)->remotePort(), qint32(server.port()));
    QCOMPARE(m_transfer->socket(0)->tag(), target());

    QVERIFY(connectedSpy.wait(5000));
    QVERIFY(m_state.gSockConnected[0]);
    // gSockBusy is cleared once the request is written, while gSockConnected stays set.
    QVERIFY(!m_state.gSockBusy[0]); // the request has been sent
    QVERIFY(completed.wait(5000));
    // The request is a single "GET path" line with no version and no headers, then an empty line.
    // The plus signs in the query reach the server unchanged.
    QCOMPARE(server.received, QByteArray("GET /wp-bin/search?t=w&s=red++apple&o=a\r\n\r\n"));
    // completed carries the socket slot and the target path.
    QCOMPARE(completed.at(0).at(0).toInt(), 0);
    QCOMPARE(completed.at(0).at(1).toString(), target());
    QCOMPARE(readFile(target()), QByteArray("<html>page</html>\r\n"));
    QCOMPARE(tips(tipSpy), (QList<int> { 15, 16 }));
    QVERIFY(failed.isEmpty());
    QVERIFY(!m_state.isBusy());
    // The slot's file handle is reset to 0 once the transfer completes.
    QCOMPARE(m_state.gSockFile[0], 0);
}

// Through a proxy, the request line carries the absolute URL. When the URL has no port, ":80" is
// written after the host, and an explicit port is kept as it is.
void TestSearchTransfer::proxyRequest_data()
{
    QTest::addColumn<QByteArray>("proxyHost");
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("sent");

    QTest::newRow("port 80 written after the host")
        << QByteArray("127.0.0.1") << QByteArray("http://search.example/wp-bin/search?t=q&s=A%26B")
        << QByteArray("GET http://search.example:80/wp-bin/search?t=q&s=A%26B\r\n\r\n");
    QTest::newRow("proxy by name, port in the URL kept")
        << QByteArray("localhost") << QByteArray("http://search.example:8000/x")
        << QByteArray("GET http://search.example:8000/x\r\n\r\n");
}

void TestSearchTransfer::proxyRequest()
{
    QFETCH(QByteArray, proxyHost);
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, sent);

    OneShotServer proxy("through the proxy");
    m_proxy.enabled = true;
    m_proxy.server = proxyHost + ':' + QByteArray::number(proxy.port());
    QSignalSpy completed(m_transfer.get(), &HttpTransfer::completed);
    m_transfer->startTransfer(url, target(), 0, 0);
    // A dotted proxy host is stored as the dotted address, and a name is stored as the host name,
    // leaving the other field empty.
    const bool dotted = proxyHost == "127.0.0.1";
    QCOMPARE(m_transfer->socket(0)->remoteDotAddr(), dotted ? QString::fromLatin1(proxyHost) : QString());
    QCOMPARE(m_transfer->socket(0)->remoteHost(), dotted ? QString() : QString::fromLatin1(proxyHost));
    QCOMPARE(m_transfer->socket(0)->remotePort(), qint32(proxy.port()));
    QVERIFY(completed.wait(5000));
    QCOMPARE(proxy.received, sent);
    QCOMPARE(readFile(target()), QByteArray("through the proxy"));
}

void TestSearchTransfer::advertisementSocket()
{
    OneShotServer server(QByteArray("GIF89a\0\1\2", 9));
    QSignalSpy tipSpy(m_transfer.get(), &HttpTransfer::statusTip);
    QSignalSpy completed(m_transfer.get(), &HttpTransfer::completed);
    // Slot 1 is used while slot 0 stays idle, which is what the two busy checks below confirm.
    m_transfer->startTransfer(url(server.port(), "/ad.gif"), target("ad.gif"), 0, 1);
    QVERIFY(m_state.gSockBusy[1]);
    QVERIFY(!m_state.gSockBusy[0]);
    QVERIFY(completed.wait(5000));
    QCOMPARE(completed.at(0).at(0).toInt(), 1);
    // "Successfully retrieved advertising" is the run's to say, once the picture is on screen.
    QCOMPARE(tips(tipSpy), (QList<int> { 35, 36 }));
    QVERIFY(!m_state.isBusy());
}

// An answer that ends without a single body byte counts as empty, even after a full status line
// and headers, and this holds in both slots.
void TestSearchTransfer::emptyAnswerFailsAndLeavesFileUntouched_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("socket");
    QTest::newRow("closed without a byte") << QByteArray() << 0;
    QTest::newRow("a 200 status and headers, no body")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n") << 0;
    QTest::newRow("an empty advertisement") << QByteArray() << 1;
}

void TestSearchTransfer::emptyAnswerFailsAndLeavesFileUntouched()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, socket);

    // A page written beforehand shows whether the failed transfer touched the target file.
    writeFile(target(), "previous page");
    OneShotServer server(answer);
    QSignalSpy completed(m_transfer.get(), &HttpTransfer::completed);
    QSignalSpy failed(m_transfer.get(), &HttpTransfer::failed);
    m_transfer->startTransfer(url(server.port()), target(), 0, socket);
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.at(0).at(0).toInt(), socket);
    QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("The server sent an empty answer."));
    QCOMPARE(failed.at(0).at(2).value<HttpTransfer::FailureKind>(), HttpTransfer::FailureKind::Network);
    QVERIFY(completed.isEmpty());
    QVERIFY(!m_state.isBusy());
    // The old content survives, so the target is not truncated until a body byte arrives.
    QCOMPARE(readFile(target()), QByteArray("previous page"));
}

// The limit is on "GET " plus the path written after it, not counting CR LF. Through a proxy, the
// path is the absolute URL, ":80" included.
void TestSearchTransfer::requestLineLimit_data()
{
    QTest::addColumn<bool>("proxy");
    QTest::addColumn<int>("lineLength"); // "GET " + path, without CR LF
    QTest::addColumn<bool>("sent");
    QTest::newRow("direct, 8 KB exactly") << false << 8192 << true;
    QTest::newRow("direct, one byte more") << false << 8193 << false;
    QTest::newRow("proxy, 8 KB exactly") << true << 8192 << true;
    QTest::newRow("proxy, one byte more") << true << 8193 << false;
}

void TestSearchTransfer::requestLineLimit()
{
    QFETCH(bool, proxy);
    QFETCH(int, lineLength);
    QFETCH(bool, sent);

    OneShotServer server("page");
    QByteArray base = url(server.port(), "/s?q=");
    if (proxy) {
        m_proxy.enabled = true;
        m_proxy.server = "127.0.0.1:" + QByteArray::number(server.port());
        base = "http://search.example/s?q=";
    }
    // Counts what follows "GET " before the filler: "/s?q=" when direct, or the URL as
    // proxyRequestUrl rewrites it when going through the proxy.
    const int prefix = proxy ? int(proxyRequestUrl(base).size()) : int(QByteArray("/s?q=").size());
    // For example, the direct 8192 row gets 8192 - 4 - 5 = 8183 filler bytes, so "GET /s?q=" plus
    // the filler is exactly 8192 bytes.
    const QByteArray fill(lineLength - 4 - prefix, 'x');
    QSignalSpy completed(m_transfer.get(), &HttpTransfer::completed);
    QSignalSpy failed(m_transfer.get(), &HttpTransfer::failed);
    m_transfer->startTransfer(base + fill, target(), 0, 0);
    if (sent) {
        QVERIFY(completed.wait(5000));
        // The 4 extra bytes are the CR LF ending the line and the CR LF of the empty line.
        QCOMPARE(server.received.size(), lineLength + 4);
        return;
    }
    // Refused at once: no connection is even tried.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(
        failed.at(0).at(2).value<HttpTransfer::FailureKind>(), HttpTransfer::FailureKind::RequestTooLong);
    QVERIFY(!m_state.isBusy());
    // A short wait shows that no late completion follows the refusal.
    QVERIFY(!completed.wait(300));
    QVERIFY(server.received.isEmpty());
}

// The default limits are 64 MiB for slot 0 and 2 MiB for slot 1, and each row lowers the chosen
// slot's limit to 1000 bytes.
void TestSearchTransfer::sizeLimit_data()
{
    QTest::addColumn<int>("socket");
    QTest::addColumn<bool>("statusLine"); // the limit counts the document, not the headers
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("kept");
    QTest::newRow("page at the limit") << 0 << false << 1000 << true;
    QTest::newRow("page one byte past") << 0 << false << 1001 << false;
    QTest::newRow("page at the limit after headers") << 0 << true << 1000 << true;
    QTest::newRow("advertisement one byte past") << 1 << false << 1001 << false;
}

void TestSearchTransfer::sizeLimit()
{
    QFETCH(int, socket);
    QFETCH(bool, statusLine);
    QFETCH(int, size);
    QFETCH(bool, kept);

    QCOMPARE(m_transfer->sizeLimit(0), qint64(64) * 1024 * 1024);
    QCOMPARE(m_transfer->sizeLimit(1), qint64(2) * 1024 * 1024);
    m_transfer->setSizeLimit(socket, 1000);
    const QByteArray body(size, 'b');
    OneShotServer server(statusLine ? "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body : body);
    QSignalSpy completed(m_transfer.get(), &HttpTransfer::completed);
    QSignalSpy failed(m_transfer.get(), &HttpTransfer::failed);
    m_transfer->startTransfer(url(server.port()), target(), 0, socket);
    // Either signal ends the wait, and the row's expectation then decides which one it must be.
    QTRY_VERIFY_WITH_TIMEOUT(!completed.isEmpty() || !failed.isEmpty(), 5000);
    if (kept) {
        QVERIFY(failed.isEmpty());
        QCOMPARE(readFile(target()), body);
        return;
    }
    QCOMPARE(
        failed.at(0).at(2).value<HttpTransfer::FailureKind>(), HttpTransfer::FailureKind::AnswerTooLarge);
    // The failure message names the configured limit.
    QVERIFY2(failed.at(0).at(1).toString().contains(QLatin1String("1000 bytes")),
        qPrintable(failed.at(0).at(1).toString()));
    QVERIFY(completed.isEmpty());
    QVERIFY(!m_state.isBusy());
    // Nothing of it stays on disk.
    QVERIFY(!QFile::exists(target()));
}

// The bare server below writes half a page on each read and never closes, so only the idle timeout
// can end the transfer.
void TestSearchTransfer::partialThenSilentRemovesFile()
{
    // Half a document, then silence until the transfer gives up.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    connect(&server, &QTcpServer::newConnection, this, [&server] {
        QTcpSocket *peer = server.nextPendingConnection();
        connect(peer, &QTcpSocket::readyRead, peer, [peer] {
            peer->readAll();
            peer->write("<HTML>the first half");
        });
    });
    // 300 ms without data is enough to end the transfer here.
    m_transfer->setIdleTimeout(300);
    QSignalSpy data(m_transfer.get(), &HttpTransfer::dataArrived);
    QSignalSpy failed(m_transfer.get(), &HttpTransfer::failed);
    m_transfer->startTransfer(url(server.serverPort()), target(), 0, 0);
    // dataArrived proves the body had begun before the timeout struck.
    QVERIFY(data.wait(5000));
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.at(0).at(2).value<HttpTransfer::FailureKind>(), HttpTransfer::FailureKind::Network);
    // Unlike the empty-answer case, a started but unfinished body leaves no file.
    QVERIFY(!QFile::exists(target()));
}

// The second, shorter answer must replace the first one completely. If the file were not
// truncated, the tail "ng first answer" would remain after "short".
void TestSearchTransfer::secondTransferTruncates()
{
    QSignalSpy completed(m_transfer.get(), &HttpTransfer::completed);
    OneShotServer first("a long first answer");
    m_transfer->startTransfer(url(first.port()), target(), 0, 0);
    QVERIFY(completed.wait(5000));
    OneShotServer second("short");
    m_transfer->startTransfer(url(second.port()), target(), 0, 0);
    QVERIFY(completed.wait(5000));
    QCOMPARE(readFile(target()), QByteArray("short"));
}

// Everything up to and including the empty line after the headers is dropped, and only the body
// reaches the file.
void TestSearchTransfer::statusLineStripped()
{
    OneShotServer server(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nVia: 1.1 squid\r\n\r\n<html>body</html>");
    QSignalSpy completed(m_transfer.get(), &HttpTransfer::completed);
    m_transfer->startTransfer(url(server.port()), target(), 0, 0);
    QVERIFY(completed.wait(5000));
    QCOMPARE(readFile(target()), QByteArray("<html>body</html>"));
}

void TestSearchTransfer::refusedStatusFails()
{
    writeFile(target(), "previous page");
    peers::Peer peer;
    // The peer answers with the given status line.
    QVERIFY(peer.start(peers::python(),
        { peers::peerScript(), QStringLiteral("status"), QStringLiteral("HTTP/1.0 404 Not Found") }));
    QSignalSpy failed(m_transfer.get(), &HttpTransfer::failed);
    QSignalSpy completed(m_transfer.get(), &HttpTransfer::completed);
    m_transfer->startTransfer(url(peer.port()), target(), 0, 0);
    QVERIFY(failed.wait(5000));
    // The failure reason is the status line itself.
    QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("HTTP/1.0 404 Not Found"));
    QVERIFY(completed.isEmpty());
    QVERIFY(!m_state.isBusy());
    QCOMPARE(readFile(target()), QByteArray("previous page"));
}

// Every row is rejected inside startTransfer, before any socket is used.
void TestSearchTransfer::setupFailures_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<qint32>("post");
    QTest::addColumn<ProxyConfig>("proxy");
    QTest::addColumn<bool>("message");

    QTest::newRow("no slash after the host")
        << QByteArray("http://127.0.0.1") << 0 << ProxyConfig {} << false;
    QTest::newRow("port beyond 65535")
        << QByteArray("http://127.0.0.1:70000/") << 0 << ProxyConfig {} << false;
    // The proxy is switched on with an empty server string.
    QTest::newRow("proxy enabled but empty")
        << QByteArray("http://h/x") << 0 << ProxyConfig { true, {} } << false;
    QTest::newRow("dotted beyond four parts")
        << QByteArray("http://1.2.3.4.5/x") << 0 << ProxyConfig {} << false;
    QTest::newRow("post without ??") << QByteArray("http://127.0.0.1/cgi?a=1") << 1 << ProxyConfig {} << true;
}

void TestSearchTransfer::setupFailures()
{
    QFETCH(QByteArray, url);
    QFETCH(qint32, post);
    QFETCH(ProxyConfig, proxy);
    QFETCH(bool, message);

    m_proxy = proxy;
    QSignalSpy failed(m_transfer.get(), &HttpTransfer::failed);
    QSignalSpy messages(m_transfer.get(), &HttpTransfer::messageRequested);
    m_transfer->startTransfer(url, target(), post, 0);
    // Reported at once, and nothing is left busy.
    QCOMPARE(failed.size(), 1);
    QVERIFY(!m_state.isBusy());
    QCOMPARE(messages.size(), message ? 1 : 0);
    if (message)
        QCOMPARE(messages.at(0).at(0).toString(),
            QStringLiteral("Cannot find parameters in URL. Use ?? to seperate"));
}

// startTransfer does nothing while gStopRequested is set: started is never emitted and no flag
// turns busy.
void TestSearchTransfer::stopRequestedDropsTransfer()
{
    OneShotServer server("page");
    m_state.gStopRequested = true;
    QSignalSpy started(m_transfer.get(), &HttpTransfer::started);
    m_transfer->startTransfer(url(server.port()), target(), 0, 0);
    QVERIFY(started.isEmpty());
    QVERIFY(!m_state.isBusy());
}

void TestSearchTransfer::refusedConnection()
{
    // Nothing listens on this port, so the connection is refused and no file is created.
    const quint16 port = peers::freePort();
    QSignalSpy failed(m_transfer.get(), &HttpTransfer::failed);
    m_transfer->startTransfer(url(port), target(), 0, 0);
    QVERIFY(failed.wait(5000));
    QVERIFY2(failed.at(0).at(1).toString().contains(QLatin1String("refused"), Qt::CaseInsensitive),
        qPrintable(failed.at(0).at(1).toString()));
    QVERIFY(!m_state.isBusy());
    QVERIFY(!QFile::exists(target()));
}

void TestSearchTransfer::thisMachineIsReachedDirectly_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<bool>("throughProxy");
    QTest::newRow("127.0.0.1") << QByteArray("http://127.0.0.1:8479/wp-bin/search") << false;
    QTest::newRow("all of 127.0.0.0/8") << QByteArray("http://127.200.3.4/x") << false;
    QTest::newRow("localhost") << QByteArray("http://localhost:8479/x") << false;
    QTest::newRow("localhost, any case, final dot") << QByteArray("http://LocalHost.:8479/x") << false;
    QTest::newRow("::1") << QByteArray("http://[::1]:8479/x") << false;
    // The upper-cased name checks that the comparison ignores case.
    QTest::newRow("this machine's name")
        << "http://" + QHostInfo::localHostName().toUpper().toLatin1() + ":8479/x" << false;
    QTest::newRow("a name elsewhere") << QByteArray("http://search.example/x") << true;
    QTest::newRow("a name that only starts like localhost")
        << QByteArray("http://localhost.example/x") << true;
    QTest::newRow("an address elsewhere") << QByteArray("http://128.0.0.1/x") << true;
    QTest::newRow("an address that only starts with 127") << QByteArray("http://127.example/x") << true;
}

void TestSearchTransfer::thisMachineIsReachedDirectly()
{
    QFETCH(QByteArray, url);
    QFETCH(bool, throughProxy);
    QCOMPARE(HttpTransfer::throughProxy(ProxyConfig { true, "proxy.example:3128" }, url), throughProxy);
    // A disabled proxy carries nothing, whatever the URL.
    QVERIFY(!HttpTransfer::throughProxy(ProxyConfig { false, "proxy.example:3128" }, url));
    // A proxy on this machine may be asked to carry it, where that is wanted.
    QVERIFY(HttpTransfer::throughProxy(ProxyConfig { true, "127.0.0.1:3128", false }, url));
    if (throughProxy)
        return;

    // The transfer connects to the server itself, the proxy never asked.
    OneShotServer direct("direct");
    OneShotServer proxy("proxied");
    // The proxy is enabled and reachable, so the direct connection below is chosen by the target
    // alone.
    m_proxy = { true, "127.0.0.1:" + QByteArray::number(proxy.port()) };
    QSignalSpy completed(m_transfer.get(), &HttpTransfer::completed);
    // The QFETCH variable url hides the helper, hence the :: qualifier.
    m_transfer->startTransfer(::url(direct.port(), "/a"), target(), 0, 0);
    QVERIFY(completed.wait(5000));
    QCOMPARE(direct.received, QByteArray("GET /a\r\n\r\n"));
    QCOMPARE(proxy.received, QByteArray());
}

void TestSearchTransfer::proxyThatCannotBeReached_data()
{
    QTest::addColumn<QByteArray>("proxyHost");
    QTest::addColumn<bool>("viaProxy");
    QTest::newRow("proxy refuses") << QByteArray("127.0.0.1") << true;
    QTest::newRow("proxy host unknown") << QByteArray("no-such-proxy.invalid") << true;
    QTest::newRow("server refuses, no proxy") << QByteArray("127.0.0.1") << false;
}

void TestSearchTransfer::proxyThatCannotBeReached()
{
    QFETCH(QByteArray, proxyHost);
    QFETCH(bool, viaProxy);
    // freePort gives a port with no listener. For an unknown host name, the port never matters.
    const QByteArray endpoint = proxyHost + ':' + QByteArray::number(peers::freePort());
    // A 3 s connect timeout keeps a slow failure to resolve within the 10 s wait.
    m_transfer->setConnectTimeout(3000);
    m_proxy = { viaProxy, endpoint };
    QSignalSpy failed(m_transfer.get(), &HttpTransfer::failed);
    // Without a proxy, the URL targets the endpoint itself, so the server refusal is tested on the
    // same address.
    m_transfer->startTransfer(
        viaProxy ? QByteArray("http://search.example/x") : "http://" + endpoint + "/x", target(), 0, 0);
    QVERIFY(failed.wait(10000));
    const QString reason = failed.at(0).at(1).toString();
    const auto kind = failed.at(0).at(2).value<HttpTransfer::FailureKind>();
    if (viaProxy) {
        // A proxy that cannot be reached gets its own fixed message and the kind ProxyUnreachable,
        // while a direct refusal is Network and its reason starts with the endpoint.
        QCOMPARE(reason, QStringLiteral("The proxy %1 did not answer.").arg(QString::fromLatin1(endpoint)));
        QCOMPARE(kind, HttpTransfer::FailureKind::ProxyUnreachable);
    } else {
        QVERIFY2(
            reason.startsWith(QString::fromLatin1(endpoint)) && reason.contains(QLatin1String("refused")),
            qPrintable(reason));
        QCOMPARE(kind, HttpTransfer::FailureKind::Network);
    }
    QVERIFY(!m_state.isBusy());
}

void TestSearchTransfer::unresolvedHost()
{
    m_transfer->setConnectTimeout(3000);
    QSignalSpy failed(m_transfer.get(), &HttpTransfer::failed);
    // The .invalid top-level name is reserved and never resolves.
    m_transfer->startTransfer("http://no-such-host.invalid/x", target(), 0, 0);
    // The host name is recorded synchronously, before resolution begins.
    QCOMPARE(m_transfer->socket(0)->remoteHost(), QStringLiteral("no-such-host.invalid"));
    QVERIFY(failed.wait(10000));
    QVERIFY(!m_state.isBusy());
}

void TestSearchTransfer::connectTimeout()
{
    // A listener whose queue is full: the kernel drops further connection attempts, so the
    // connection is never made.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 lets the kernel choose; getsockname below reads the chosen port.
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // A backlog of 0 and no accept ever called lets the queue fill up at once.
    QCOMPARE(::listen(fd, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    const quint16 port = ntohs(address.sin_port);
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, port);
        // Each filler waits at most 300 ms. Some fillers may never connect, which only matters if
        // the queue stays open.
        fillers.back()->waitForConnected(300);
    }

    m_transfer->setConnectTimeout(500);
    QSignalSpy failed(m_transfer.get(), &HttpTransfer::failed);
    QSignalSpy connectedSpy(m_transfer.get(), &HttpTransfer::connected);
    m_transfer->startTransfer(url(port), target(), 0, 0);
    QVERIFY(failed.wait(5000));
    ::close(fd);
    QVERIFY(connectedSpy.isEmpty());
    QVERIFY2(failed.at(0).at(1).toString().startsWith(QLatin1String("No connection to 127.0.0.1:")),
        qPrintable(failed.at(0).at(1).toString()));
    QVERIFY(!m_state.isBusy());
    // After the timeout, the socket is left unconnected rather than still trying.
    QCOMPARE(m_transfer->socket(0)->state(), QAbstractSocket::UnconnectedState);
}

void TestSearchTransfer::silentServerTimesOut()
{
    peers::Peer peer;
    QVERIFY(peer.start(peers::python(), { peers::peerScript(), QStringLiteral("silent") }));
    // The idle timeout counts only after the connection is made, which the connected wait below
    // confirms.
    m_transfer->setIdleTimeout(500);
    QSignalSpy connectedSpy(m_transfer.get(), &HttpTransfer::connected);
    QSignalSpy failed(m_transfer.get(), &HttpTransfer::failed);
    m_transfer->startTransfer(url(peer.port()), target(), 0, 0);
    QVERIFY(connectedSpy.wait(5000));
    QVERIFY(m_state.gSockConnected[0]);
    QVERIFY(failed.wait(5000));
    // An idle timeout reports "No data from", unlike the "No connection to" of a connect timeout.
    QVERIFY2(failed.at(0).at(1).toString().startsWith(QLatin1String("No data from")),
        qPrintable(failed.at(0).at(1).toString()));
    QVERIFY(!m_state.isBusy());
    QVERIFY(!QFile::exists(target()));
}

void TestSearchTransfer::silentServerStopped()
{
    peers::Peer peer;
    QVERIFY(peer.start(peers::python(), { peers::peerScript(), QStringLiteral("silent") }));
    QSignalSpy connectedSpy(m_transfer.get(), &HttpTransfer::connected);
    QSignalSpy failed(m_transfer.get(), &HttpTransfer::failed);
    QSignalSpy completed(m_transfer.get(), &HttpTransfer::completed);
    m_transfer->startTransfer(url(peer.port()), target(), 0, 0);
    QVERIFY(connectedSpy.wait(5000));
    // cancelAll acts synchronously: it clears the busy flags, sets gStopRequested and disconnects
    // the socket before returning.
    m_transfer->cancelAll();
    QVERIFY(!m_state.isBusy());
    QVERIFY(m_state.gStopRequested);
    QCOMPARE(m_transfer->socket(0)->state(), QAbstractSocket::UnconnectedState);
    // A cancel is not a failure, and nothing arrives afterwards.
    QVERIFY(!failed.wait(300));
    QVERIFY(completed.isEmpty());
}

void TestSearchTransfer::closedAfterHalfTheBody()
{
    QByteArray page;
    // 4000 numbered lines make a page large enough for the peer to stop partway through.
    for (int i = 0; i < 4000; ++i)
        page += "<li>result " + QByteArray::number(i) + "</li>\r\n";
    writeFile(m_dir->filePath(QStringLiteral("page.htm")), page);
    peers::Peer peer;
    // The peer serves files from the given folder and closes after half of the body.
    QVERIFY(peer.start(peers::python(), { peers::peerScript(), QStringLiteral("half"), m_dir->path() }));
    QSignalSpy completed(m_transfer.get(), &HttpTransfer::completed);
    m_transfer->startTransfer(url(peer.port(), "/page.htm"), target(), 0, 0);
    QVERIFY(completed.wait(5000));
    // A close in the middle of the body still counts as completion, and the file holds exactly the
    // first page.size() / 2 bytes, using integer division.
    QCOMPARE(readFile(target()), page.left(page.size() / 2));
}

void TestSearchTransfer::unwritableTarget()
{
    OneShotServer server("page");
    QSignalSpy failed(m_transfer.get(), &HttpTransfer::failed);
    QSignalSpy completed(m_transfer.get(), &HttpTransfer::completed);
    // The parent folder does not exist, so the target cannot be created.
    const QString nowhere = m_dir->filePath(QStringLiteral("missing-folder/results.htm"));
    m_transfer->startTransfer(url(server.port()), nowhere, 0, 0);
    QVERIFY(failed.wait(5000));
    QVERIFY(failed.at(0).at(1).toString().startsWith(QLatin1String("Cannot write")));
    // Disk is the failure kind for a target that cannot be written.
    QCOMPARE(failed.at(0).at(2).value<HttpTransfer::FailureKind>(), HttpTransfer::FailureKind::Disk);
    QVERIFY(completed.isEmpty());
    QVERIFY(!m_state.isBusy());
}

void TestSearchTransfer::hugeBodyStreamsToFile()
{
    // 50 MiB is 800 full blocks of 64 KiB, so the last block is not cut short.
    constexpr qint64 size = 50 * 1024 * 1024;
    peers::Peer peer;
    QVERIFY(
        peer.start(peers::python(), { peers::peerScript(), QStringLiteral("big"), QString::number(size) }));
    QSignalSpy completed(m_transfer.get(), &HttpTransfer::completed);
    QSignalSpy failed(m_transfer.get(), &HttpTransfer::failed);
    const qint64 rssBefore = peakRssKb();
    m_transfer->startTransfer(url(peer.port()), target(), 0, 0);
    // The 60 s wait allows for 50 MiB over loopback on a slow machine.
    QVERIFY(completed.wait(60000));
    const qint64 rssAfter = peakRssKb();
    QVERIFY(failed.isEmpty());

    QFile file(target());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.size(), size);
    // The peer sends bytes i % 251 in blocks of 64 KiB.
    QByteArray block(65536, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i % 251);
    QCryptographicHash expected(QCryptographicHash::Sha256);
    for (qint64 sent = 0; sent < size; sent += block.size())
        expected.addData(QByteArrayView(block).first(std::min<qint64>(block.size(), size - sent)));
    QCryptographicHash got(QCryptographicHash::Sha256);
    // addData reads the opened file to its end.
    QVERIFY(got.addData(&file));
    QCOMPARE(got.result().toHex(), expected.result().toHex());

    // The body goes to the file as it comes: the peak memory of the process must not grow by
    // anything near the size of the body. AddressSanitizer keeps freed blocks unless told not to.
#ifdef TRAWLIX_TEST_ASAN
    if (!qEnvironmentVariable("ASAN_OPTIONS").contains(QLatin1String("quarantine_size_mb=0")))
        QSKIP("memory check needs ASAN_OPTIONS with quarantine_size_mb=0 (ctest sets it)");
#endif
    qInfo("peak RSS %lld kB before, %lld kB after", rssBefore, rssAfter);
    // The allowed growth is 20 * 1024 kB, which is 20 MiB, well under the 50 MiB body, so a body
    // held whole in memory would fail this check.
    QVERIFY2(rssAfter - rssBefore < 20 * 1024,
        qPrintable(QStringLiteral("peak RSS grew by %1 kB").arg(rssAfter - rssBefore)));
}

// Without a provider of its own, the transfer reads the proxy from the settings store afresh
// for every transfer.
void TestSearchTransfer::proxyFromSettingsStore()
{
    OneShotServer direct("direct");
    OneShotServer proxy("proxied");
    // Built with no provider, so the proxy must come from the settings store.
    HttpTransfer transfer(m_state);
    QSignalSpy completed(&transfer, &HttpTransfer::completed);

    transfer.startTransfer(url(direct.port(), "/a"), target(), 0, 0);
    QVERIFY(completed.wait(5000));
    QCOMPARE(readFile(target()), QByteArray("direct"));

    {
        // Each settings object lives only inside its block and is gone before the next transfer
        // reads the store.
        MoxabelRegistry settings;
        settings.SaveLong(QStringLiteral("Internet"), QStringLiteral("ProxyEnable"), 1);
        settings.SaveString(QStringLiteral("Internet"), QStringLiteral("ProxyServer"),
            "127.0.0.1:" + QByteArray::number(proxy.port()));
    }
    transfer.startTransfer("http://search.example/wp-bin/search?t=w&s=x&o=a", target(), 0, 0);
    QVERIFY(completed.wait(5000));
    // The request takes the proxy form, with ":80" added after the host.
    QCOMPARE(proxy.received, QByteArray("GET http://search.example:80/wp-bin/search?t=w&s=x&o=a\r\n\r\n"));
    QCOMPARE(readFile(target()), QByteArray("proxied"));

    {
        MoxabelRegistry settings;
        settings.SaveLong(QStringLiteral("Internet"), QStringLiteral("ProxyEnable"), 0);
    }
    transfer.startTransfer(url(direct.port(), "/b"), target(), 0, 0);
    QVERIFY(completed.wait(5000));
    // The direct server's received holds both of its requests, because OneShotServer keeps
    // appending across connections.
    QCOMPARE(direct.received, QByteArray("GET /a\r\n\r\nGET /b\r\n\r\n"));
}

void TestSearchTransfer::buildAndSendRequestStartsSearch()
{
    // The results folder must exist before the request is sent.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("searches/results")));
    OneShotServer server("<html>results</html>");
    SearchParameters form;
    form.type = SearchType::Stocks;
    // The "&" in the ticker is expected to reach the server percent-encoded, as "%26".
    form.setText(SearchText::TickerSymbol, QStringLiteral("A&B"));
    QSignalSpy tipSpy(m_transfer.get(), &HttpTransfer::statusTip);
    QSignalSpy completed(m_transfer.get(), &HttpTransfer::completed);
    const QString base = QStringLiteral("http://127.0.0.1:%1/wp-bin").arg(server.port());
    QVERIFY(buildAndSendRequest(form, base, m_dir->path(), *m_transfer));
    QVERIFY(completed.wait(5000));
    QCOMPARE(server.received, QByteArray("GET /wp-bin/search?t=q&s=A%26B\r\n\r\n"));
    // The folder made as "searches" is found under the name "Searches".
    const QString results = m_dir->filePath(QStringLiteral("searches/results/results.htm"));
    QCOMPARE(completed.at(0).at(1).toString(), results);
    QCOMPARE(readFile(results), QByteArray("<html>results</html>"));
    // Building the request adds a leading tip, 14, ahead of the two that the transfer emits.
    QCOMPARE(tips(tipSpy), (QList<int> { 14, 15, 16 }));
}

// A Reference search returns false before any transfer, tip or busy flag. The port-1 URL is never
// contacted.
void TestSearchTransfer::referenceSendsNothing()
{
    SearchParameters form;
    form.type = SearchType::Reference;
    QSignalSpy started(m_transfer.get(), &HttpTransfer::started);
    QSignalSpy tipSpy(m_transfer.get(), &HttpTransfer::statusTip);
    QVERIFY(
        !buildAndSendRequest(form, QStringLiteral("http://127.0.0.1:1/wp-bin"), m_dir->path(), *m_transfer));
    QVERIFY(started.isEmpty());
    QVERIFY(tipSpy.isEmpty());
    QVERIFY(!m_state.isBusy());
}

// Runs the tests without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSearchTransfer)
#include "tst_search_transfer.moc"
