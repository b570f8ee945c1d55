// The SearXNG gateway against a fake JSON engine of the test's own.
#include "fixtureindex.h"
#include "gadgetparser.h"
#include "testclient.h"

#include "server/searchserver.h"
#include "server/searchservice.h"
#include "server/upstream.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace server;

// Answers every request with a fixed HTTP response (or never, when silent), noting the targets.
class FakeEngine : public QObject
{
public:
    // Listens on a localhost port the system picks, and for each accepted socket collects bytes
    // until the header end "\r\n\r\n", records the request target and, unless silent, writes the
    // canned response and closes.
    FakeEngine()
    {
        // One newConnection signal can stand for several queued connections, so the loop drains
        // every pending one.
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                // A request can arrive over several readyRead calls, so bytes pile up per socket
                // until the blank line that ends the headers shows up.
                connect(s, &QTcpSocket::readyRead, s, [this, s]() {
                    m_buffer[s] += s->readAll();
                    if (!m_buffer[s].contains("\r\n\r\n"))
                        return;
                    // The target is the second space-separated word of the first line: "GET
                    // /search?q=x HTTP/1.1" gives "/search?q=x", and value() yields an empty array
                    // if the line has fewer words.
                    const QByteArray line = m_buffer[s].left(m_buffer[s].indexOf("\r\n"));
                    targets += line.split(' ').value(1);
                    // The target is recorded before this check, so a silent engine still counts
                    // requests but leaves the socket open and unanswered until the client gives
                    // up.
                    if (silent)
                        return;
                    s->write(response);
                    // Closing after the write marks the end of the response, matching the
                    // "Connection: close" header that answerJson puts in.
                    s->disconnectFromHost();
                });
                // Each socket deletes itself once the peer or this side has closed it.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system choose a free port; port() reports the one it picked.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }
    // Builds a complete HTTP response around json, with Content-Length taken from the byte size:
    // "{}" gives "Content-Length: 2".
    void answerJson(const QByteArray &json, int status = 200)
    {
        response = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(json.size()) + "\r\nConnection: close\r\n\r\n" + json;
    }

    // Public so a test can set a raw, non-JSON response directly, as failuresBecomeUnreachable
    // does.
    QByteArray response;
    bool silent = false;
    // Request targets in arrival order, one per request that reached its header end.
    QList<QByteArray> targets;

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffer;
};

class TestUpstream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void requestUrl_data();
    void requestUrl();
    void parse();
    void resultsBecomeAPage();
    void failuresBecomeUnreachable_data();
    void failuresBecomeUnreachable();
    void otherTypesStayLocal();

private:
    QByteArray search(const QUrl &upstream, const QByteArray &query, int timeoutMs = 3000);

    QTemporaryDir m_dir;
    QString m_db;
};

void TestUpstream::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_db = m_dir.filePath(QStringLiteral("index.sqlite"));
    QVERIFY(buildFixtureIndex(m_db));
}

// Builds a fresh service and server for each call, using the fixture index and the given upstream
// on a port of its own. It then sends one request line with no protocol version and returns
// everything the server sent before closing, or a short error text. The wait is the upstream
// timeout plus 5 seconds, so the server's own timeout runs out first.
QByteArray TestUpstream::search(const QUrl &upstream, const QByteArray &query, int timeoutMs)
{
    ServiceOptions so;
    so.dbPath = m_db;
    so.upstream = upstream;
    so.upstreamTimeoutMs = timeoutMs;
    SearchService service(so);
    QString error;
    if (!service.open(&error))
        return "open failed";
    ServerOptions options;
    options.port = 0;
    SearchServer srv(&service, options);
    if (!srv.listen(&error))
        return "listen failed";
    RawClient c(srv.port());
    if (!c.connected())
        return "not connected";
    c.send("GET /wp-bin/search?" + query + "\r\n");
    if (!c.waitClosed(timeoutMs + 5000))
        return "not closed";
    return c.received();
}

// An empty expected value means the parameter is absent, because queryItemValue returns an empty
// string for a missing key.
void TestUpstream::requestUrl_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QString>("q");
    QTest::addColumn<QString>("categories");
    QTest::addColumn<QString>("safesearch");
    QTest::newRow("web, all words") << QByteArray("t=w&s=red+apple&o=a") << QStringLiteral("red apple")
                                    << QStringLiteral("general") << QString();
    QTest::newRow("web, any word") << QByteArray("t=w&s=red+apple&o=o") << QStringLiteral("red OR apple")
                                   << QStringLiteral("general") << QString();
    QTest::newRow("news, phrase") << QByteArray("t=n&s=red+apple&o=p") << QStringLiteral("\"red apple\"")
                                  << QStringLiteral("news") << QString();
    // %26 and %3D decode to & and =, which must stay inside q instead of splitting into extra
    // query items.
    QTest::newRow("headlines, & and = kept in the value") << QByteArray("t=pc&s=A%26B%3DC")
                                                          << QStringLiteral("A&B=C") << QStringLiteral("news") << QString();
    QTest::newRow("kids: the strictest safe search") << QByteArray("t=y&s=dinosaurs") << QStringLiteral("dinosaurs")
                                                     << QStringLiteral("general") << QStringLiteral("2");
    QTest::newRow("product: reviews of the words") << QByteArray("t=pr&s=kettle") << QStringLiteral("kettle reviews")
                                                   << QStringLiteral("general") << QString();
}

// The base path "/base/" keeps its prefix, giving "/base/search". q is compared fully decoded, so
// spaces and quotes are checked as plain text.
void TestUpstream::requestUrl()
{
    QFETCH(QByteArray, query);
    QFETCH(QString, q);
    QFETCH(QString, categories);
    const QUrl url = upstreamSearchUrl(QUrl(QStringLiteral("http://searx.example:8888/base/")),
                                       decodeSearchQuery(query).query);
    QCOMPARE(url.path(), QStringLiteral("/base/search"));
    const QUrlQuery uq(url);
    QCOMPARE(uq.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), q);
    QCOMPARE(uq.queryItemValue(QStringLiteral("format")), QStringLiteral("json"));
    QCOMPARE(uq.queryItemValue(QStringLiteral("categories")), categories);
    QFETCH(QString, safesearch);
    QCOMPARE(uq.queryItemValue(QStringLiteral("safesearch")), safesearch);
}

// With 2 as the limit: "Red apples" is kept, the javascript: link is dropped, "Second" fills the
// second place and "Third" is left out. The engine list is still "alpha, beta".
void TestUpstream::parse()
{
    const UpstreamOutcome o = parseUpstreamJson(R"json({"results":[
        {"title":"Red apples","url":"https://apples.example.org/","content":"Orchard <b>news</b>","engine":"alpha",
         "publishedDate":"2026-12-01T10:00:00"},
        {"title":"Bad link","url":"javascript:alert(1)","engine":"alpha"},
        {"title":"Second","url":"http://second.example.org/","engine":"beta"},
        {"title":"Third","url":"http://third.example.org/","engine":"beta"}]})json", 2);
    QVERIFY(o.ok);
    QCOMPARE(o.results.size(), 2);
    QCOMPARE(o.results.at(0).paragraphs, (QStringList{"Orchard <b>news</b>", "2026-12-01T10:00:00"}));
    QCOMPARE(o.results.at(1).title, QStringLiteral("Second"));
    QCOMPARE(o.engines, QStringLiteral("alpha, beta"));
    // A top-level array, or a "results" value that is not an array, is a failure.
    QVERIFY(!parseUpstreamJson("[1,2]", 10).ok);
    QVERIFY(!parseUpstreamJson("{\"results\": 3}", 10).ok);

    // Failed engines are listed beside an otherwise successful answer.
    const UpstreamOutcome failed = parseUpstreamJson(
        R"json({"results":[],"unresponsive_engines":[["alpha","timeout"],["beta","HTTP error"]]})json", 10);
    QVERIFY(!failed.ok);
    QCOMPARE(failed.reason, QStringLiteral("The search engine could not be reached: alpha (timeout), beta (HTTP error)"));
    // One usable result is enough for success even when another engine did not respond.
    const UpstreamOutcome partial = parseUpstreamJson(R"json({"results":[
        {"title":"Kept","url":"http://kept.example.org/","engine":"beta"}],"unresponsive_engines":[["alpha","timeout"]]})json", 10);
    QVERIFY(partial.ok);
    QCOMPARE(partial.results.size(), 1);
}

// A full round trip through the fake engine. The '<' in the title comes back as U+2039, and with
// no base path in the upstream URL the target starts at "/search".
void TestUpstream::resultsBecomeAPage()
{
    FakeEngine engine;
    engine.answerJson(R"json({"query":"red apple","results":[
        {"title":"Red <HR> apples","url":"https://apples.example.org/","content":"Fresh.","engine":"fakeengine"}]})json");
    const QUrl upstream(QStringLiteral("http://127.0.0.1:%1").arg(engine.port()));
    const GadgetPage page = gadgetParse(search(upstream, "t=w&s=red+apple&o=a"));
    QCOMPARE(page.failure, QString());
    QCOMPARE(page.status, ::PageStatus::Results);
    QCOMPARE(gadgetTitles(page), QStringList{QStringLiteral("Red \u2039HR> apples")});
    QCOMPARE(page.engineLabel, QByteArray("SearXNG (fakeengine)"));
    QCOMPARE(gadgetHeader(page).first(), QStringLiteral("SEARCHTYPE=w"));
    QCOMPARE(engine.targets.size(), 1);
    QVERIFY2(engine.targets.first().startsWith("/search?q=red%20apple&format=json&categories=general"),
             engine.targets.first().constData());

    // Reuses the same engine with a new answer: an empty result list gives the Nothing status
    // instead of Unreachable.
    engine.answerJson(R"json({"results":[]})json");
    QCOMPARE(gadgetParse(search(upstream, "t=pc&s=nothing")).status, ::PageStatus::Nothing);
}

void TestUpstream::failuresBecomeUnreachable_data()
{
    QTest::addColumn<QByteArray>("response"); // empty: nobody listens
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QByteArray>("reasonStart");
    // An empty response marks the row where the test points at a port nothing listens on.
    QTest::newRow("nobody listens") << QByteArray() << false << QByteArray("The search engine could not be reached");
    QTest::newRow("server error") << QByteArray("HTTP/1.1 500 Oops\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                                  << false << QByteArray("The search engine could not be reached");
    QTest::newRow("not JSON") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello")
                              << false << QByteArray("The search engine sent an unreadable answer.");
    // The engine reads the request but never answers, so the 500 ms upstream timeout must fire.
    QTest::newRow("no answer in time") << QByteArray("x") << true
                                       << QByteArray("The search engine did not answer in time.");
}

void TestUpstream::failuresBecomeUnreachable()
{
    QFETCH(QByteArray, response);
    QFETCH(bool, silent);
    QFETCH(QByteArray, reasonStart);
    FakeEngine engine;
    engine.response = response;
    engine.silent = silent;
    quint16 port = engine.port();
    // The probe frees its port when it goes out of scope at the closing brace, before search runs,
    // so connecting to that port should be refused.
    if (response.isEmpty()) {
        // A port that was free a moment ago.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const QUrl upstream(QStringLiteral("http://127.0.0.1:%1").arg(port));
    const GadgetPage page = gadgetParse(search(upstream, "t=n&o=a&s=red", 500));
    // An empty failure means the reply parsed as a page; the upstream error shows up only in the
    // Unreachable status and the message.
    QCOMPARE(page.failure, QString());
    QCOMPARE(page.status, ::PageStatus::Unreachable);
    QVERIFY2(page.message.startsWith(reasonStart), page.message.constData());
}

// Types q and f are answered from the fixture index even though an upstream is set. The empty
// target list shows that no request reached the engine.
void TestUpstream::otherTypesStayLocal()
{
    FakeEngine engine;
    engine.answerJson(R"json({"results":[]})json");
    const QUrl upstream(QStringLiteral("http://127.0.0.1:%1").arg(engine.port()));
    QCOMPARE(gadgetTitles(gadgetParse(search(upstream, "t=q&s=acme"))), QStringList{"ACME Corporation (ACME)"});
    QCOMPARE(gadgetTitles(gadgetParse(search(upstream, "t=f&o=o&s=harbour"))), QStringList{"Harbour FAQ"});
    QVERIFY(engine.targets.isEmpty());
}

QTEST_MAIN(TestUpstream)
#include "tst_upstream.moc"
