// The server over real sockets: request forms, limits, many clients, and every page it writes.
#include "fixtureindex.h"
#include "gadgetparser.h"
#include "oneshotclient.h"
#include "testclient.h"

#include "server/searchserver.h"
#include "server/searchservice.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

#include <sys/socket.h>

using namespace server;

// One SearchService over a fixture index is shared by every test. m_server is the default server,
// and tests that need other timeouts or limits start their own SearchServer on port 0 over the
// same service.
class TestProtocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void simpleRequestIsAnsweredAtOnce();
    void trailingBlankLineIsHarmless();
    void http10And11_data();
    void http10And11();
    void proxyForm();
    void oversizedRequestIsClosed();
    void silentClientIsClosed_data();
    void silentClientIsClosed();
    void blankLinesCountAgainstTheLimit_data();
    void blankLinesCountAgainstTheLimit();
    void slowSenderIsCutByTheDeadline();
    void controlCharactersAreBlanks_data();
    void controlCharactersAreBlanks();
    void halfClosingClientIsAnswered_data();
    void halfClosingClientIsAnswered();
    void manyClientsAtOnce();
    void connectionLimit_data();
    void connectionLimit();
    void perClientLimit();
    void quickClientIsNeverTurnedAway();
    void advertisementIsServed();
    void everyPageParses_data();
    void everyPageParses();

private:
    // Connects to port, or to m_server when port is 0, sends the whole request and returns
    // everything read until the server closes. When connecting or closing fails it returns the
    // text "not connected" or "not closed" instead, so the caller's page check fails and shows
    // that text.
    QByteArray fetch(const QByteArray &request, quint16 port = 0);

    QTemporaryDir m_dir;
    QString m_db;
    std::unique_ptr<SearchService> m_service;
    // Declared after m_service, so it is destroyed first and never outlives the service it points
    // to.
    std::unique_ptr<SearchServer> m_server;
};

void TestProtocol::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_db = m_dir.filePath(QStringLiteral("index.sqlite"));
    QVERIFY(buildFixtureIndex(m_db));
    ServiceOptions so;
    so.dbPath = m_db;
    so.threads = 2;
    m_service = std::make_unique<SearchService>(so);
    QString error;
    QVERIFY2(m_service->open(&error), qPrintable(error));
    ServerOptions options;
    // Port 0 lets the system choose a free port, which the tests read back through port().
    options.port = 0;
    options.silenceMs = 300; // the real default is 10 s
    options.maxPerClient = 1000; // every client of these tests comes from 127.0.0.1
    m_server = std::make_unique<SearchServer>(m_service.get(), options);
    QVERIFY2(m_server->listen(&error), qPrintable(error));
}

QByteArray TestProtocol::fetch(const QByteArray &request, quint16 port)
{
    RawClient c(port ? port : m_server->port());
    if (!c.connected())
        return "not connected";
    c.send(request);
    if (!c.waitClosed())
        return "not closed";
    return c.received();
}

void TestProtocol::simpleRequestIsAnsweredAtOnce()
{
    RawClient c(m_server->port());
    QVERIFY(c.connected());
    // One line and nothing more: the client keeps its side open and waits.
    c.send("GET /wp-bin/search?t=s&sp=MS-Windows95&s=image+editor\r\n");
    // A request line without an HTTP version gets no status line or headers, only the bare page,
    // so the server's close is the only thing that marks the end of the answer.
    QVERIFY(c.waitClosed(5000));
    QVERIFY2(c.received().startsWith("<SEARCHTYPE>s</SEARCHTYPE>\r\n"), c.received().left(100).constData());
    const GadgetPage page = gadgetParse(c.received());
    QCOMPARE(page.status, ::PageStatus::Results);
    QCOMPARE(gadgetTitles(page).size(), 4);
}

void TestProtocol::trailingBlankLineIsHarmless()
{
    // The extra CR LF after a simple request must neither be taken as a second request nor spoil
    // the page.
    const QByteArray page = fetch("GET /wp-bin/search?t=y&s=dinosaurs\r\n\r\n");
    QCOMPARE(gadgetTitles(gadgetParse(page)), QStringList{"Dinosaurs for kids"});
}

void TestProtocol::http10And11_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("hasBody");
    // Each row gives a full request, the status line and Content-Type expected, and whether a body
    // follows. The HEAD row expects the same headers with no body.
    QTest::newRow("1.0 search") << QByteArray("GET /wp-bin/search?t=q&s=ACME HTTP/1.0\r\nUser-Agent: t\r\n\r\n")
                                << QByteArray("HTTP/1.0 200 OK") << QByteArray("text/html; charset=utf-8") << true;
    QTest::newRow("1.1 search, as curl sends it")
        << QByteArray("GET /wp-bin/search?t=q&s=ACME HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n")
        << QByteArray("HTTP/1.1 200 OK") << QByteArray("text/html; charset=utf-8") << true;
    QTest::newRow("1.1 HEAD") << QByteArray("HEAD /wp-bin/search?t=q&s=ACME HTTP/1.1\r\nHost: x\r\n\r\n")
                              << QByteArray("HTTP/1.1 200 OK") << QByteArray("text/html; charset=utf-8") << false;
    QTest::newRow("1.1 advertisement") << QByteArray("GET /wp-bin/ads/trawlix-3.gif HTTP/1.1\r\nHost: x\r\n\r\n")
                                       << QByteArray("HTTP/1.1 200 OK") << QByteArray("image/gif") << true;
    QTest::newRow("1.0 unknown path") << QByteArray("GET /index.html HTTP/1.0\r\n\r\n")
                                      << QByteArray("HTTP/1.0 404 Not Found") << QByteArray("text/plain; charset=utf-8")
                                      << true;
    // A target that is neither a path nor an absolute URL gets a 400, still with a text body.
    QTest::newRow("1.1 bad target") << QByteArray("GET nowhere HTTP/1.1\r\n\r\n")
                                    << QByteArray("HTTP/1.1 400 Bad Request")
                                    << QByteArray("text/plain; charset=utf-8") << true;
}

void TestProtocol::http10And11()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, hasBody);
    // The headers arrive in two pieces: the answer waits for the blank line.
    RawClient c(m_server->port());
    QVERIFY(c.connected());
    // cut is the end of the request line including its CR LF. For "GET nowhere HTTP/1.1\r\n\r\n"
    // that is 20 + 2 = 22, so the first piece is the request line and the second piece is only the
    // blank line.
    const qsizetype cut = request.indexOf("\r\n") + 2;
    c.send(request.left(cut));
    // After 50 ms the connection must still be open with nothing written, because a request line
    // that carries a version has to wait for the blank line.
    QTest::qWait(50);
    QCOMPARE(c.socket()->state(), QAbstractSocket::ConnectedState);
    QVERIFY(c.received().isEmpty());
    c.send(request.mid(cut));
    QVERIFY(c.waitClosed());
    const QByteArray r = c.received();
    QVERIFY2(r.startsWith(QByteArray(statusLine + "\r\n")), r.left(60).constData());
    QVERIFY(r.contains(QByteArray("\r\nContent-Type: " + contentType + "\r\n")));
    const QByteArray body = responseBody(r);
    // 16 is the length of "Content-Length: ", so lenAt is where the digits start, and they are
    // parsed up to the next CR LF.
    const qsizetype lenAt = r.indexOf("Content-Length: ") + 16;
    const qsizetype length = r.mid(lenAt, r.indexOf("\r\n", lenAt) - lenAt).toLongLong();
    // Even HEAD must announce a positive length while sending no body.
    QVERIFY(length > 0);
    QCOMPARE(body.size(), hasBody ? length : 0);
    if (hasBody && contentType.startsWith("text/html"))
        QCOMPARE(gadgetTitles(gadgetParse(body)), QStringList{"ACME Corporation (ACME)"});
}

void TestProtocol::proxyForm()
{
    // What the gadget sends through a proxy, when the proxy passes it on unchanged.
    const QByteArray page = fetch("GET http://127.0.0.1:80/wp-bin/search?t=pr&s=kettle\r\n");
    const GadgetPage p = gadgetParse(page);
    QCOMPARE(gadgetTitles(p), QStringList{"Kettle review: the Boil-o-matic"});
    QVERIFY2(p.adUrl.startsWith("http://127.0.0.1:80/wp-bin/ads/"), p.adUrl.constData());

    // With HTTP/1.0 the same form gets a status line and a body, and the ad URL carries
    // localhost:8479 from the target.
    const QByteArray r = fetch("GET http://localhost:8479/wp-bin/search?t=pr&s=kettle HTTP/1.0\r\n\r\n");
    QVERIFY(r.startsWith("HTTP/1.0 200 OK\r\n"));
    QVERIFY(gadgetParse(responseBody(r)).adUrl.startsWith("http://localhost:8479/wp-bin/ads/"));
}

void TestProtocol::oversizedRequestIsClosed()
{
    // 9000 bytes of request, once without a line end and once with one, must each end in a close
    // with nothing written.
    for (const QByteArray &tail : {QByteArray(), QByteArray("\r\n")}) {
        RawClient c(m_server->port());
        QVERIFY(c.connected());
        c.send("GET /wp-bin/search?t=w&s=" + QByteArray(9000, 'a') + tail);
        QVERIFY(c.waitClosed(5000));
        QVERIFY(c.received().isEmpty());
    }
    // The server goes on serving.
    QCOMPARE(gadgetTitles(gadgetParse(fetch("GET /wp-bin/search?t=q&s=acme\r\n"))),
             QStringList{"ACME Corporation (ACME)"});
}

void TestProtocol::silentClientIsClosed_data()
{
    QTest::addColumn<QByteArray>("sent");
    // None of these rows ever completes a request, so only the 300 ms silence set in initTestCase
    // can end them.
    QTest::newRow("nothing at all") << QByteArray();
    QTest::newRow("half a request line") << QByteArray("GET /wp-bin/sea");
    QTest::newRow("headers without their end") << QByteArray("GET /wp-bin/search?t=q&s=x HTTP/1.1\r\nHost: a\r\n");
}

void TestProtocol::silentClientIsClosed()
{
    QFETCH(QByteArray, sent);
    RawClient c(m_server->port());
    QVERIFY(c.connected());
    if (!sent.isEmpty())
        c.send(sent);
    QVERIFY(c.waitClosed(5000));
    QVERIFY(c.received().isEmpty());
    // QTRY is used because the server's count may drop only after the client has already seen the
    // close.
    QTRY_COMPARE(m_server->openConnections(), 0);
}

void TestProtocol::blankLinesCountAgainstTheLimit_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("answered");
    QTest::newRow("a few blank lines, then a request") << QByteArray("\r\n\n\r\nGET /wp-bin/search?t=q&s=acme\r\n") << true;
    // 20000 LFs become 40000 bytes of CR LF and no request. In the next row, 4100 pairs make 8200
    // bytes of blank lines, and the request after them must never be answered.
    QTest::newRow("nothing but CR LF") << QByteArray(20000, '\n').replace("\n", "\r\n") << false;
    QTest::newRow("8 KB of blank lines, then a request")
        << QByteArray(QByteArray(4100, '\n').replace("\n", "\r\n") + "GET /wp-bin/search?t=q&s=acme\r\n") << false;
}

void TestProtocol::blankLinesCountAgainstTheLimit()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, answered);
    // Neither the silence nor the deadline may end these connections: only the size does.
    ServerOptions options;
    options.port = 0;
    options.silenceMs = 60000;
    options.deadlineMs = 60000;
    SearchServer patient(m_service.get(), options);
    QString error;
    QVERIFY2(patient.listen(&error), qPrintable(error));

    RawClient c(patient.port());
    QVERIFY(c.connected());
    // Sending in 1000-byte pieces spreads the input over many writes, and the size limit must hold
    // across them.
    for (qsizetype at = 0; at < sent.size(); at += 1000)
        c.send(sent.mid(at, 1000));
    QVERIFY(c.waitClosed(10000));
    if (answered)
        QCOMPARE(gadgetTitles(gadgetParse(c.received())), QStringList{"ACME Corporation (ACME)"});
    else
        QVERIFY(c.received().isEmpty());
    QTRY_COMPARE(patient.openConnections(), 0);
}

void TestProtocol::slowSenderIsCutByTheDeadline()
{
    ServerOptions options;
    options.port = 0;
    options.silenceMs = 60000;
    // The silence limit is far longer than the deadline, so only the 500 ms deadline can cut this
    // client.
    options.deadlineMs = 500;
    SearchServer strict(m_service.get(), options);
    QString error;
    QVERIFY2(strict.listen(&error), qPrintable(error));

    RawClient c(strict.port());
    QVERIFY(c.connected());
    c.send("GET /wp-bin/search?t=w&s=");
    // A byte every 100 ms keeps the line going, never finishing it.
    QTimer drip;
    // The state check keeps the timer from writing once the server has closed the socket.
    QObject::connect(&drip, &QTimer::timeout, [&c]() {
        if (c.socket()->state() == QAbstractSocket::ConnectedState)
            c.send("a");
    });
    // A byte every 100 ms never lets the 60 s silence limit run out.
    drip.start(100);
    QVERIFY(c.waitClosed(10000));
    drip.stop();
    QVERIFY(c.received().isEmpty());
    QTRY_COMPARE(strict.openConnections(), 0);

    // A request that arrives in time is answered as ever.
    QCOMPARE(gadgetTitles(gadgetParse(fetch("GET /wp-bin/search?t=q&s=acme\r\n", strict.port()))),
             QStringList{"ACME Corporation (ACME)"});
}

void TestProtocol::controlCharactersAreBlanks_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QStringList>("titles");
    // Percent-escaped control characters in any field must act as blanks: the search still finds
    // the same titles and shows no error message.
    QTest::newRow("NUL after the word") << QByteArray("t=q&s=ACME%00") << QStringList{"ACME Corporation (ACME)"};
    QTest::newRow("NUL between words") << QByteArray("t=w&s=tide%00tables") << QStringList{"Tide tables for the north coast"};
    QTest::newRow("NUL alone before the word") << QByteArray("t=y&s=%00dinosaurs") << QStringList{"Dinosaurs for kids"};
    QTest::newRow("escape, DEL and line breaks") << QByteArray("t=pr&s=%1Bkettle%7F%0D%0A")
                                                 << QStringList{"Kettle review: the Boil-o-matic"};
    // %C2%85 is the UTF-8 form of U+0085, a C1 control, which must count as a blank too.
    QTest::newRow("C1 control in UTF-8") << QByteArray("t=q&s=%C2%85ACME") << QStringList{"ACME Corporation (ACME)"};
    QTest::newRow("NUL in a last name") << QByteArray("t=p&pl=Smith%00&pf=Ann&po=") << QStringList{"Ann Smith"};
}

void TestProtocol::controlCharactersAreBlanks()
{
    QFETCH(QByteArray, query);
    QFETCH(QStringList, titles);
    const GadgetPage page = gadgetParse(fetch("GET /wp-bin/search?" + query + "\r\n"));
    QCOMPARE(page.message, QByteArray());
    QCOMPARE(page.status, ::PageStatus::Results);
    QCOMPARE(gadgetTitles(page), titles);
}

void TestProtocol::halfClosingClientIsAnswered_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("http");
    QTest::newRow("simple request") << QByteArray("GET /wp-bin/search?t=s&sp=MS-WindowsNT&s=zip\r\n") << false;
    QTest::newRow("HTTP/1.0") << QByteArray("GET /wp-bin/search?t=s&sp=MS-WindowsNT&s=zip HTTP/1.0\r\n\r\n") << true;
    QTest::newRow("bad request") << QByteArray("GET nowhere HTTP/1.0\r\n\r\n") << true;
}

void TestProtocol::halfClosingClientIsAnswered()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, http);
    // As "printf … | nc -q3" does: the request, then the end of what the client sends, while
    // it goes on reading. Several times over, since the answer races the end of the request.
    for (int round = 0; round < 20; ++round) {
        RawClient c(m_server->port());
        QVERIFY(c.connected());
        c.send(request);
        // Half-closes the socket: the server sees the end of input while the client can still read
        // the answer.
        QVERIFY(::shutdown(int(c.socket()->socketDescriptor()), SHUT_WR) == 0);
        QVERIFY(c.waitClosed());
        const QByteArray r = c.received();
        QVERIFY2(!r.isEmpty(), qPrintable(QStringLiteral("no answer in round %1").arg(round)));
        // For the bad request only the 400 status line is checked, since there is no page to
        // parse.
        if (request.contains("nowhere")) {
            QVERIFY2(r.startsWith("HTTP/1.0 400 Bad Request\r\n"), r.left(60).constData());
            continue;
        }
        // Simple requests get the bare page and HTTP ones get it behind headers. Sorting makes the
        // check independent of result order.
        QStringList titles = gadgetTitles(gadgetParse(http ? responseBody(r) : r));
        titles.sort();
        QCOMPARE(titles, (QStringList{"ZipMaster Anywhere", "ZipMaster NT"}));
    }
    QTRY_COMPARE(m_server->openConnections(), 0);
}

void TestProtocol::manyClientsAtOnce()
{
    constexpr int kClients = 100;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < kClients; ++i)
        clients.push_back(std::make_unique<RawClient>(m_server->port()));
    // Connected while the server runs (a blocking wait would keep it from accepting).
    auto allConnected = [&]() {
        for (auto &c : clients)
            if (c->socket()->state() != QAbstractSocket::ConnectedState)
                return false;
        return true;
    };
    // QTRY keeps the event loop turning, which the server needs in order to accept all 100
    // connections.
    QTRY_VERIFY_WITH_TIMEOUT(allConnected(), 10000);
    // Odd-numbered clients send a simple kids search that expects two titles. Even-numbered ones
    // send an HTTP/1.0 stock search that expects one title, read from the body.
    for (int i = 0; i < kClients; ++i)
        clients[i]->send(i % 2 ? QByteArray("GET /wp-bin/search?t=y&s=kids\r\n")
                               : QByteArray("GET /wp-bin/search?t=q&s=acme HTTP/1.0\r\n\r\n"));
    // Every request is sent before any answer is awaited, so the server holds all of them open at
    // once.
    for (int i = 0; i < kClients; ++i) {
        QVERIFY(clients[i]->waitClosed());
        const QByteArray body = i % 2 ? clients[i]->received() : responseBody(clients[i]->received());
        QCOMPARE(gadgetTitles(gadgetParse(body)).size(), i % 2 ? 2 : 1);
    }
    QTRY_COMPARE(m_server->openConnections(), 0);
}

void TestProtocol::connectionLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::newRow("a small limit") << 4;
    // The default from ServerOptions is enforced as well, not only a small limit.
    QTest::newRow("the default limit") << ServerOptions().maxConnections;
}

void TestProtocol::connectionLimit()
{
    QFETCH(int, limit);
    ServerOptions options;
    options.port = 0;
    options.maxConnections = limit;
    // The per-address limit is raised to the same value, because every idle client comes from one
    // address and must not be refused by that rule first.
    options.maxPerClient = limit;
    // A 20 s silence keeps the idle clients open for the whole test.
    options.silenceMs = 20000;
    SearchServer small(m_service.get(), options);
    QString error;
    QVERIFY(small.listen(&error));

    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < limit; ++i)
        idle.push_back(std::make_unique<RawClient>(small.port()));
    // The wait is allowed up to 20 s, since the default limit may mean many connections.
    QTRY_COMPARE_WITH_TIMEOUT(small.openConnections(), limit, 20000);
    // One more is closed at once, without an answer; the others stay open.
    RawClient extra(small.port());
    QVERIFY(extra.connected());
    extra.send("GET /wp-bin/search?t=q&s=acme\r\n");
    QVERIFY(extra.waitClosed(3000));
    QVERIFY(extra.received().isEmpty());
    // The refused connection is never counted, so the count stays at the limit.
    QCOMPARE(small.openConnections(), limit);
    for (auto &c : idle)
        QCOMPARE(c->socket()->state(), QAbstractSocket::ConnectedState);

    // The open ones are still served, and once they are gone the server serves again.
    idle[0]->send("GET /wp-bin/search?t=q&s=acme\r\n");
    QVERIFY(idle[0]->waitClosed());
    QCOMPARE(gadgetTitles(gadgetParse(idle[0]->received())).size(), 1);
    // Destroying the clients closes them. The count must fall to 0 before a new request is tried.
    idle.clear();
    QTRY_COMPARE_WITH_TIMEOUT(small.openConnections(), 0, 10000);
    QCOMPARE(gadgetTitles(gadgetParse(fetch("GET /wp-bin/search?t=q&s=acme\r\n", small.port()))).size(), 1);
}

void TestProtocol::perClientLimit()
{
    ServerOptions options;
    options.port = 0;
    options.maxPerClient = 3;
    options.silenceMs = 20000;
    options.deadlineMs = 20000;
    SearchServer shared(m_service.get(), options);
    QString error;
    QVERIFY(shared.listen(&error));
    // The clients connect from these two loopback addresses, which count as separate clients for
    // maxPerClient.
    const QHostAddress one(QStringLiteral("127.0.0.1"));
    const QHostAddress other(QStringLiteral("127.0.0.2"));

    std::vector<std::unique_ptr<RawClient>> idle;
    // These idle connections fill the whole quota of the first address.
    for (int i = 0; i < options.maxPerClient; ++i)
        idle.push_back(std::make_unique<RawClient>(shared.port(), one));
    QTRY_COMPARE_WITH_TIMEOUT(shared.openConnections(), options.maxPerClient, 10000);
    // One more from the same address is closed at once, without an answer.
    RawClient extra(shared.port(), one);
    QVERIFY(extra.connected());
    extra.send("GET /wp-bin/search?t=q&s=acme\r\n");
    QVERIFY(extra.waitClosed(3000));
    QVERIFY(extra.received().isEmpty());
    // Another address is served meanwhile.
    RawClient stranger(shared.port(), other);
    QVERIFY(stranger.connected());
    stranger.send("GET /wp-bin/search?t=q&s=acme\r\n");
    QVERIFY(stranger.waitClosed());
    QCOMPARE(gadgetTitles(gadgetParse(stranger.received())), QStringList{"ACME Corporation (ACME)"});

    // Once one of its connections has ended, the first address is served again.
    idle[0]->send("GET /wp-bin/search?t=q&s=acme\r\n");
    QVERIFY(idle[0]->waitClosed());
    QTRY_COMPARE(shared.openConnections(), options.maxPerClient - 1);
    RawClient again(shared.port(), one);
    QVERIFY(again.connected());
    again.send("GET /wp-bin/search?t=q&s=acme\r\n");
    QVERIFY(again.waitClosed());
    QCOMPARE(gadgetTitles(gadgetParse(again.received())), QStringList{"ACME Corporation (ACME)"});
}

// A client that asks again as soon as it has its answer: the ends of its earlier connections are
// seen before its next one is counted, so a low per-address limit never turns it away.
void TestProtocol::quickClientIsNeverTurnedAway()
{
    ServerOptions options;
    options.port = 0;
    // A limit of 2 would refuse the third request if closed connections were still counted.
    options.maxPerClient = 2;
    SearchServer strict(m_service.get(), options);
    QString error;
    QVERIFY(strict.listen(&error));
    const quint16 port = strict.port();
    std::atomic<int> answered{0};
    std::atomic<bool> done{false};
    // The client runs askOnce in its own thread, so this thread's event loop, which the server
    // runs on, keeps turning inside QTRY.
    std::thread client([&]() {
        for (int i = 0; i < 300; ++i) {
            const QByteArray request
                = i % 2 ? "GET /wp-bin/search?t=q&s=acme\r\n" : "GET /wp-bin/ads/trawlix-1.gif\r\n";
            // Only a positive result from askOnce counts as answered, and all 300 requests must be
            // answered.
            if (askOnce(port, request) > 0)
                ++answered;
        }
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 60000);
    client.join();
    QCOMPARE(answered.load(), 300);
}

void TestProtocol::advertisementIsServed()
{
    const GadgetPage page = gadgetParse(fetch("GET /wp-bin/search?t=q&s=acme\r\n"));
    QVERIFY(page.adUrl.startsWith("http://127.0.0.1:"));
    // Fetched the way the gadget fetches it: the path of the image URL in a simple request.
    const QByteArray path = page.adUrl.mid(page.adUrl.indexOf('/', 7));
    const QByteArray gif = fetch("GET " + path + "\r\n");
    QImage img;
    QVERIFY(img.loadFromData(gif, "GIF"));
    QVERIFY(img.width() > 0);
    // The advertisements take turns.
    const GadgetPage next = gadgetParse(fetch("GET /wp-bin/search?t=q&s=acme\r\n"));
    // Two searches in a row must carry different ad URLs.
    QVERIFY(next.adUrl != page.adUrl);
}

void TestProtocol::everyPageParses_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("headerStart");

    // The statuses are kept as int so they fit a data column.
    const int results = int(::PageStatus::Results);
    const int nothing = int(::PageStatus::Nothing);
    const int error = int(::PageStatus::Error);
    // headerStart is matched only as a prefix of the header fields joined with commas, so a row
    // may check just SEARCHTYPE.
    QTest::newRow("web, all") << QByteArray("t=w&s=tide+tables&o=a") << results
                              << QStringList{"Tide tables for the north coast"}
                              << QStringLiteral("SEARCHTYPE=w,SEARCHTEXT=tide tables,SEARCHOPERAND=a");
    QTest::newRow("web, phrase nothing") << QByteArray("t=w&s=tables+tide&o=p") << nothing << QStringList()
                                         << QStringLiteral("SEARCHTYPE=w,SEARCHTEXT=tables tide,SEARCHOPERAND=p");
    QTest::newRow("news postings, any") << QByteArray("t=n&o=o&s=ferry+snow") << results
                                        << QStringList{"Ferry timetable changes for winter",
                                                       "Snow expected in the valley"}
                                        << QStringLiteral("SEARCHTYPE=n,SEARCHTEXT=ferry snow,SEARCHOPERAND=o");
    QTest::newRow("news FAQs") << QByteArray("t=f&o=o&s=harbour") << results << QStringList{"Harbour FAQ"}
                               << QStringLiteral("SEARCHTYPE=f");
    QTest::newRow("people, e-mail") << QByteArray("t=p&pl=Smith&pf=Ann&po=") << results << QStringList{"Ann Smith"}
                                    << QStringLiteral("SEARCHTYPE=p,SEARCHLNAME=Smith,SEARCHFNAME=Ann,SEARCHORG=");
    QTest::newRow("people, postal") << QByteArray("t=p&o=s&pl=Smith&pf=&pc=Portland&ps=OR") << results
                                    << QStringList{"Carla Smith"}
                                    << QStringLiteral("SEARCHTYPE=p,SEARCHOPERAND=s,SEARCHLNAME=Smith");
    QTest::newRow("people, malformed") << QByteArray("t=p&o=s&pl=Smith&pf=&pc=Portland&ps=") << error
                                       << QStringList() << QStringLiteral("SEARCHTYPE=p");
    QTest::newRow("software, popular") << QByteArray("t=s&o=zdsl&sp=MS-WindowsNT&s=zip") << results
                                       << QStringList{"ZipMaster NT", "ZipMaster Anywhere"}
                                       << QStringLiteral("SEARCHTYPE=s,SEARCHTEXT=zip,SEARCHOPERAND=zdsl,"
                                                         "SEARCHPLATFORM=MS-WindowsNT");
    QTest::newRow("stocks") << QByteArray("t=q&s=ACME") << results << QStringList{"ACME Corporation (ACME)"}
                            << QStringLiteral("SEARCHTYPE=q");
    QTest::newRow("product, nothing") << QByteArray("t=pr&s=toaster") << nothing << QStringList() << QStringLiteral("SEARCHTYPE=pr");
    // SEARCHTYPE=Y is expected in upper case, although the request sent t=y.
    QTest::newRow("kids") << QByteArray("t=y&s=space") << results << QStringList{"Space for kids"}
                          << QStringLiteral("SEARCHTYPE=Y");
    QTest::newRow("headlines") << QByteArray("t=pc&s=harbour") << results << QStringList{"Harbour headline"}
                               << QStringLiteral("SEARCHTYPE=pc");
    // Angle brackets stored in a title must come out as U+2039 in the parsed page instead of
    // markup.
    QTest::newRow("markup in stored text") << QByteArray("t=w&s=brackets&o=a") << results
                                           << QStringList{QStringLiteral("Angle \u2039b>brackets\u2039/b> in title")}
                                           << QStringLiteral("SEARCHTYPE=w");
    // The title is still listed, while the link check below accepts only empty, http or mailto:
    // links.
    QTest::newRow("a javascript link is dropped") << QByteArray("t=w&s=dangerous&o=a") << results
                                                  << QStringList{"Dangerous link"} << QStringLiteral("SEARCHTYPE=w");
    // A missing or unknown type gives an error page whose header is not checked, since an empty
    // headerStart matches anything.
    QTest::newRow("no type") << QByteArray("s=x") << error << QStringList() << QString();
    QTest::newRow("unknown type") << QByteArray("t=%3CHR%3E&s=x") << error << QStringList() << QString();
}

void TestProtocol::everyPageParses()
{
    QFETCH(QByteArray, query);
    QFETCH(int, status);
    QFETCH(QStringList, titles);
    QFETCH(QString, headerStart);
    const QByteArray bytes = fetch("GET /wp-bin/search?" + query + "\r\n");
    const GadgetPage page = gadgetParse(bytes);
    // An empty failure means the gadget parser accepted the page as a whole.
    QCOMPARE(page.failure, QString());
    QCOMPARE(int(page.status), status);
    QStringList got = gadgetTitles(page);
    got.sort();
    titles.sort();
    QCOMPARE(got, titles);
    QVERIFY2(gadgetHeader(page).join(QLatin1Char(',')).startsWith(headerStart),
             qPrintable(gadgetHeader(page).join(QLatin1Char(','))));
    if (status == int(::PageStatus::Results)) {
        QVERIFY(page.adRow == 0);
        QCOMPARE(page.engineLabel, QByteArray("Trawlix local index"));
        // The loop starts at 1, skipping row 0, which adRow shows holds the advertisement.
        for (qsizetype i = 1; i < page.rows.size(); ++i) {
            const QByteArray link = page.rows.at(i).link;
            QVERIFY2(link.isEmpty() || link.startsWith("http") || link.startsWith("mailto:"), link.constData());
        }
    }
    // An error page must carry a message for the user.
    if (status == int(::PageStatus::Error))
        QVERIFY(!page.message.isEmpty());
}

QTEST_MAIN(TestProtocol)
#include "tst_protocol.moc"
